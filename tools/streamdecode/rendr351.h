// Test-support decoding of rendr351's images: the plain and run-length bit
// images, the row-delta raster rows, the gray band codes, and the pages
// rebuilt from them at their positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/streamdecode/streamdecode.h"

namespace krtdecode {

// Run-length image data back into exactly `expected` bytes. False when the
// data codes fewer or more bytes.
bool DecodeRunLength(const uint8_t* src, size_t n, size_t expected, std::vector<uint8_t>* out, std::string* error);

// The gray band code: method 1 (row differences, lossless) or 0 / 16 (4x4
// block transform, lossy: the pixels the printer would show) back into
// rows x width 8-bit pixels (as coded, i.e. after any inversion).
bool DecodeGrayBand(const uint8_t* src, size_t n, int method, size_t width, size_t rows, std::vector<uint8_t>* out,
                    std::string* error);

// A gray-scale image as the printer receives it: where it was placed (the
// last absolute X and Y before its header), its conversion kind (10 row
// differences, 11 block transform), the size it is sent at and printed at,
// its pixels as coded (a block-transformed band as the printer would show
// it), and how many of its bands came plain and coded.
struct GrayImage351 {
  long long x = 0, y = 0;
  int kind = 0;
  long long width = 0, height = 0, targetWidth = 0, targetHeight = 0;
  size_t plainBands = 0, codedBands = 0;
  std::vector<uint8_t> pixels;  // width x height
  int At(long long px, long long py) const { return pixels[static_cast<size_t>(py * width + px)]; }
};

// Every gray-scale image of a job's items, in order. False on a band
// outside an image, a plain band of the wrong length, a band that does not
// decode, or an image whose bands do not fill it.
bool GrayImages351(const std::vector<Item>& items, std::vector<GrayImage351>* out, std::string* error);

// One printed page: 1 = black, rows of bytesPerRow bytes.
struct Page351 {
  long long width = 0, height = 0;  // from the page's clip command
  size_t bytesPerRow = 0;
  std::vector<uint8_t> bits;
  int copies = 0;         // the copies command that ended the sheet
  size_t images = 0;      // image commands on the page
  size_t compressed = 0;  // of which run-length or row-delta
  size_t cellDownloads = 0, cellDeletes = 0, cellDraws = 0;  // glyph cells
  size_t formExecutions = 0;  // overlay forms executed on the page
  // The origins ("loE" x;y) the page set-ups moved to on this sheet, in
  // order: one per logical page when several pages share the sheet.
  std::vector<std::pair<long long, long long>> origins;
  // Where the sheet's first origin lies on the picture: the logical pages
  // are drawn at their origins relative to it, on a picture as large as
  // they are together (0, 0 unless a later page lies left of or above it).
  long long originX = 0, originY = 0;
  size_t vectorDraws = 0;  // vector-mode figures, paths and rectangles drawn
  size_t textGlyphs = 0;   // device-font characters drawn (when a text drawer draws them)
  // Vector-mode commands whose effect the printer model does not draw, by
  // what they asked, with how often each came: the page may differ from
  // the print there.
  std::map<std::string, size_t> notModelled;
  bool Black(long long x, long long y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return (bits[static_cast<size_t>(y) * bytesPerRow + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
  }
};

// A glyph cell the printer keeps: its bitmap, 1 = black.
struct Cell351 {
  long long width = 0, height = 0;
  std::vector<uint8_t> bits;
  bool compressed = false;  // it came run-length coded
};

// An overlay form defined as printer macro ("bmM" .. "emM").
struct Form351 {
  long long number = 0;
  size_t offset = 0;      // of its (last) definition
  size_t commands = 0;    // commands it holds
  size_t executions = 0;  // "smM" of it
};

// The job's items with the form definitions taken out and each execution
// ("smM", kept) followed by the commands of its form. False on a definition
// inside a definition, an end without a definition, a definition not
// ended, an execution of a form not defined before, or more items than any
// job holds.
bool ExpandForms351(const std::vector<Item>& items, std::vector<Item>* out, std::vector<Form351>* forms,
                    std::string* error);

// Decodes a job's pages as its items come, one page at a time: each page
// is handed to the sink when its form feed arrives and not kept after
// that. Forms are drawn where they are executed, as DecodePages351 says.
// The sink returns false (with a message) to stop the decoding.
using PageSink351 = std::function<bool(const Page351& page, std::string* error)>;
// A character of device-font text as the printer's font makes it: 1-bit
// rows of (width + 7) / 8 bytes, 1 = black, its corner at x, y on the page
// being drawn.
struct Glyph351 {
  long long x = 0, y = 0, width = 0, rows = 0;
  std::vector<uint8_t> bits;
};
// The printer's resident fonts: handed every item the page decoder draws
// (forms expanded, a run of bytes cut at its form feeds), it follows the
// font selection and the position and gives the characters of each run of
// text, which the decoder draws through the printer model as it draws
// every other object. It is handed the size of the page being drawn (0 by
// 0 between pages) and may leave out what lies off it.
using TextDrawer351 =
    std::function<void(const Item& it, long long pageWidth, long long pageHeight, std::vector<Glyph351>* glyphs)>;
struct PageDecoder351;
PageDecoder351* StartPages351(PageSink351 sink, TextDrawer351 text = {});
// False with a message on the faults DecodePages351 and ExpandForms351
// refuse; the message does not name the item, the caller knows it.
bool FeedPages351(PageDecoder351* d, const Item& it, std::string* error);
// At the end of the stream: the forms seen (when `forms` is given), a page
// not ended by a form feed handed to the sink; false on a form definition
// or row-delta data left open.
bool FinishPages351(PageDecoder351* d, std::vector<Form351>* forms, std::string* error);
void FreePages351(PageDecoder351* d);

// The job's pages: images and glyph cells placed at the current position
// (X, Y, moved by H and V, kept by "1mP" and taken back by "1;0cP"), each
// page ended by a form feed; an executed form draws where it is executed.
// Several logical pages of one sheet (page set-ups at other origins before
// the form feed) are each drawn on their own and laid onto one page at
// their origins relative to the sheet's first.
// Cells outlive pages. Unknown commands are not
// an error here. False on a malformed or misplaced image, a cell outside the
// declared cells, or a draw or delete of an empty cell.
bool DecodePages351(const std::vector<Item>& items, std::vector<Page351>* pages, std::string* error);

}  // namespace krtdecode
