// Pictures krtprint places on a page: PNG files, PBM (1 bit) and PGM
// (gray) files in their plain and raw forms, and the built-in pictures of
// the demonstration document. Every picture becomes 1-bpp rows (bit 7
// leftmost, 1 = white) or 8-bpp gray rows (0 black), top-down.
#pragma once
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace krtprint {

struct Picture {
  std::vector<BYTE> bits;
  LONG width = 0, height = 0, stride = 0;
  ULONG bpp = 0;  // 1 or 8
};

// Largest picture side, and number of pixels, taken from a file: a whole
// page of the largest paper (8.5 x 14 in) at 600 dpi, 5100 x 8400 pixels,
// fits either way round.
constexpr LONG kMaxPictureSide = 20000;
constexpr long long kMaxPicturePixels = 5100LL * 8400;

// The picture of a file, chosen by its contents (PNG signature, P1/P4 PBM,
// P2/P5 PGM). False with a message for a missing, unknown, malformed or
// cut-short file or one larger than kMaxPictureSide on a side or
// kMaxPicturePixels in all.
bool LoadPictureFile(const std::string& path, Picture* out, std::string* error);
// The same from bytes in memory.
bool DecodePicture(const std::vector<BYTE>& data, const std::string& name, Picture* out, std::string* error);
// Built-in pictures: "gradient", "checker", "photo" (a photo-like gray
// scene) and "logo" (a 1-bit emblem). False for another name.
bool BuiltinPicture(const std::string& name, Picture* out);
// Whether the name is a built-in picture's, which no file of that name
// stands in for.
bool IsBuiltinPicture(const std::string& name);

}  // namespace krtprint
