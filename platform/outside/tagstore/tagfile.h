// The tag store's data files and its shipped definitions, shared by the
// store module and by the build step that writes the shipped file into the
// driver directory.
//
// Both kinds of file (marklist.DAT with the shipped definitions, the user
// files uprset%d.STM) have one format:
//   "KTAG", u32 version 1, u32 entry count, then per entry
//   u16 id, u16 kind, u16 flags (bit 0 shipped), u16 name bytes,
//   u32 data bytes, the name (ANSI, no terminator), the data.
#pragma once
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/outside/tagstore/tagstore.h"

namespace krttag {

constexpr WORD kShipped = 1;
constexpr size_t kNameMax = QVTAG_NAME_SIZE - 1;
// The bitmap the shipped bitmap entry names, beside marklist.DAT.
constexpr const char* kShippedBitmap = "KRTMARK.BMP";

struct Entry {
  WORD id = 0, kind = 0, flags = 0;
  std::string name;
  std::vector<BYTE> data;
};

// A regular file only, not through a link, of a sane size; *missing when
// there is none (a pipe, device or oversized file is damaged, not missing),
// else *why (when given) names the file and the reason.
bool ReadAll(const std::string& path, std::vector<BYTE>* out, bool* missing, std::string* why = nullptr);
// false: the bytes are no store file (entries untouched).
bool Parse(const std::vector<BYTE>& b, std::vector<Entry>* entries);
// The whole file through an exclusive temporary renamed into place.
bool Write(const std::string& path, const std::vector<Entry>& entries);

// Entry 0 (the default settings), the shipped texts and the shipped bitmap,
// whose record names kShippedBitmap without a folder.
std::vector<Entry> ShippedDefinitions();
// The shipped bitmap's file: 64 x 64 pixels, 1 bpp.
std::vector<BYTE> ShippedBitmap();
// A shipped bitmap entry naming a file without a folder names it in folder
// (as the store's caller wrote it, with its separator) from then on.
void PlaceShippedBitmaps(std::vector<Entry>* entries, const std::string& folder);

}  // namespace krttag
