// Test-support decoding of display-list blocks: the block envelope (with the
// whole-block compression), the printer's item format, the row compressor and
// the band codec, and a small printer model that draws the items of a job's
// blocks into band bitmaps so that a test can compare the printed page with
// the page that was drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/streamdecode/streamdecode.h"

namespace krtdecode {

// Row-compressed data (starting with 0x1C 0x1C) back into rows of bytes.
// *used: bytes of `src` the stream took (its final word included).
bool DecodeRowCompressed(const uint8_t* src, size_t n, std::vector<uint8_t>* out, size_t* bytesPerRow,
                         size_t* rows, std::string* error, size_t* used = nullptr);

// Band-codec output (16-byte header, then commands) back into rows of dwords.
bool DecodeBandCodec(const uint8_t* src, size_t n, std::vector<uint8_t>* out, size_t* bitsPerRow, size_t* rows,
                     std::string* error);

// One display-list block: its band number and its data (decompressed when
// the block was sent compressed).
struct DlBlock {
  long long band = 0;
  bool packed = false;
  std::vector<uint8_t> data;
};
bool DecodeDlBlock(const Item& command, DlBlock* block, std::string* error);

struct DlSpan {
  uint8_t startBit = 0, endSkip = 0, row = 0;
  uint16_t column = 0, dwords = 0;
};

// One wire item, its fields as numbers and its bitmap data decompressed.
struct DlItem {
  uint8_t code = 0;
  uint8_t bits = 0;        // shift, or the right skip bits of a rectangle
  uint16_t column = 0;
  uint8_t row = 0;
  uint32_t dwords = 0;     // dwords per row (packed blocks: bytes per row / 4)
  uint32_t rows = 1;
  uint8_t rop = 0, left = 0, right = 0;  // raster operation; edge or skip bits
  uint16_t key = 0;        // pattern key, image id
  uint8_t phase = 0;
  uint8_t width = 0, height = 0, kind = 0;
  uint8_t byteCount = 0, firstSourceRow = 0, rightSkip = 0, leftSkip = 0;
  std::vector<DlSpan> spans;
  std::vector<uint8_t> plane1, plane2;  // bitmap data (two-level bitmaps: split into planes)
  size_t offset = 0;                    // where the item starts in the block data
  size_t size = 0;                      // its bytes on the wire
};
bool DecodeDlItems(const uint8_t* data, size_t n, std::vector<DlItem>* items, std::string* error);

// The printer: keeps downloaded images and patterns across blocks, draws each
// block's items into its band and keeps plane 1 of every band as the page.
struct DlPrinter {
  size_t dwordsPerRow = 0;
  size_t bandRows = 0;
  long long bandPosition = 0;  // from the last band-area header
  std::map<uint16_t, DlItem> images;
  std::map<uint16_t, DlItem> patterns;
  PageBitmap page;             // plane 1, 1 = black
  std::vector<long long> bandsSeen;  // band index of every block, in order
  size_t blocks = 0, packedBlocks = 0;
  std::map<uint8_t, size_t> codes;   // wire items seen, by code

  void Begin(size_t dwords, size_t rowsPerBand, size_t pageRows);
  bool Feed(const std::vector<Item>& items, std::string* error);
};

}  // namespace krtdecode
