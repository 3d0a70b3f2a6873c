/*
 * Turns the display-list blocks of a job back into items and draws them into a page bitmap.
 * DlPrinter::Feed walks the stream in order: DecodeDlBlock unwraps a block, DecodeDlItems cuts it
 * into items, calling the two decompressors for packed bitmaps, and a Drawer applies them to one
 * band at a time. Images and patterns live in the DlPrinter and outlast a band, while raster
 * operation, edges and chosen pattern live in the Drawer and start afresh when the band changes.
 * Begin has to set the page and band sizes before Feed.
 */
#include "tools/streamdecode/dldecode.h"

#include <cstring>

namespace krtdecode {

namespace {

uint32_t BE16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t BE32(const uint8_t* p) { return BE16(p) << 16 | BE16(p + 2); }

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Bits from the least significant bit of 16-bit big-endian words upwards.
struct BitReader {
  const uint8_t* p;
  size_t n;
  size_t pos = 0;  // next word
  uint32_t word = 0;
  int left = 0;
  bool ok = true;
  // Past the last whole word a read returns 0 and clears ok, and left stays 0, so later reads fail
  // too. A caller can therefore read a whole code and test ok once, but must do so before using
  // the value.
  uint32_t Bit() {
    if (!left) {
      if (pos + 2 > n) {
        ok = false;
        return 0;
      }
      word = BE16(p + pos);
      pos += 2;
      left = 16;
    }
    uint32_t b = word & 1;
    word >>= 1;
    --left;
    return b;
  }
  // The first bit read becomes the lowest, so bits 1, 0, 1 give 5.
  uint32_t Bits(int k) {
    uint32_t v = 0;
    for (int i = 0; i < k; ++i) v |= Bit() << i;
    return v;
  }
};

}  // namespace

// Builds each row from runs, copied from the row above or from 1 to 3 bytes back, and from single
// bytes. The size outputs are set once the header passes, so a later failure leaves them set and
// *out only partly filled.
bool DecodeRowCompressed(const uint8_t* src, size_t n, std::vector<uint8_t>* out, size_t* bytesPerRow, size_t* rows,
                         std::string* error, size_t* used) {
  out->clear();
  if (n < 6 || src[0] != 0x1C || src[1] != 0x1C) return Fail(error, "row-compressed data without its header");
  const size_t B = BE16(src + 2);
  // The header stores the row count minus one, so 0 means one row and R is never 0.
  const size_t R = BE16(src + 4) + 1;
  if (B == 0) return Fail(error, "row-compressed data of zero bytes per row");
  // Every row takes at least three bits; no bitmap of the format passes 16 MB.
  if (R > (n - 6) * 8 / 3 + 1 || uint64_t(B) * R > (uint64_t(1) << 24))
    return Fail(error, "row-compressed data claims more rows than it can hold");
  if (bytesPerRow) *bytesPerRow = B;
  if (rows) *rows = R;
  out->assign(B * R, 0);
  // The slots start as 0 to 15 and carry over from row to row. Only a byte sent in full replaces a
  // slot, in turn, so the seventeenth such byte overwrites slot 0 again.
  uint8_t cache[16];
  for (int i = 0; i < 16; ++i) cache[i] = static_cast<uint8_t>(i);
  int replace = 0;
  BitReader r{src + 6, n - 6};
  for (size_t y = 0; y < R; ++y) {
    uint8_t* row = out->data() + y * B;
    const uint8_t* above = y ? row - B : nullptr;
    size_t i = 0;
    while (i < B) {
      if (r.Bit()) {
        // The bits after the run bit choose the source: 0 is the row above, 10 one byte left, 110
        // two and 111 three.
        int rel = 0;  // 0 above, else k places left
        if (r.Bit()) {
          rel = 1;
          if (r.Bit()) rel = r.Bit() ? 3 : 2;
        }
        // Length codes: 0 is 1, 10 is 2, 1100 is 3, 1101 is 4, 11110 is 5, 111110 is 6, 111111 is
        // 7, and 1110 leads into 7-bit chunks.
        size_t g;
        if (!r.Bit()) {
          g = 1;
        } else if (!r.Bit()) {
          g = 2;
        } else if (!r.Bit()) {
          g = r.Bit() ? 4 : 3;
        } else if (!r.Bit()) {
          // A chunk of 127 means another follows: 127 then 3 makes 130, and exactly 127 needs a
          // closing 0. A sum of 0 stands for the rest of the row.
          size_t sum = 0, chunk;
          do {
            chunk = r.Bits(7);
            sum += chunk;
          } while (chunk == 127 && r.ok);
          g = sum ? sum : B - i;
        } else if (!r.Bit()) {
          g = 5;
        } else {
          g = r.Bit() ? 7 : 6;
        }
        // Has to come before the range checks, because bits missing at the end read as 0 and could
        // pass for a valid short run.
        if (!r.ok) return Fail(error, "row-compressed data ends inside a row");
        if (g > B - i) return Fail(error, "row-compressed run past the row end");
        if (rel && i < static_cast<size_t>(rel)) return Fail(error, "row-compressed run refers left of the row");
        // Has to go byte by byte: with rel 1, a longer run reads bytes it has just written and so
        // repeats the last one. The first row has nothing above it and takes zeros.
        for (size_t j = 0; j < g; ++j, ++i) row[i] = rel ? row[i - rel] : (above ? above[i] : 0);
        continue;
      }
      uint8_t d;
      if (!r.Bit()) {
        d = cache[r.Bits(4)];
      } else {
        d = static_cast<uint8_t>(r.Bits(8));
        cache[replace] = d;
        replace = (replace + 1) & 15;
      }
      if (!r.ok) return Fail(error, "row-compressed data ends inside a row");
      row[i++] = d;
    }
  }
  if (used) *used = 6 + r.pos;
  return true;
}

// Each command copies dwords from an earlier place, then adds literal dwords, and may not cross a
// row end. The length in the header includes its own 16 bytes and limits all reading; input beyond
// it is ignored. Zero rows are accepted and give empty output.
bool DecodeBandCodec(const uint8_t* src, size_t n, std::vector<uint8_t>* out, size_t* bitsPerRow, size_t* rows,
                     std::string* error) {
  out->clear();
  if (n < 16) return Fail(error, "band codec output shorter than its header");
  if (BE32(src) != 0) return Fail(error, "band codec method is not 0");
  const uint32_t bits = BE32(src + 4), R = BE32(src + 8), total = BE32(src + 12);
  if (bits == 0 || bits % 32) return Fail(error, "band codec row is not whole dwords");
  if (total < 16 || total > n) return Fail(error, "band codec length runs past its data");
  // A command byte with its counts covers at most about a thousand bytes; no
  // band of the format is larger than 64 MB.
  if (uint64_t(bits) / 8 * R > uint64_t(total) * 1100 + 65536 || uint64_t(bits) / 8 * R > (uint64_t(1) << 26))
    return Fail(error, "band codec claims more rows than its data can hold");
  if (bitsPerRow) *bitsPerRow = bits;
  if (rows) *rows = R;
  const size_t W = bits / 32;
  out->assign(W * 4 * R, 0);
  uint8_t* o = out->data();
  size_t p = 16;
  auto byte = [&](uint8_t* v) {
    if (p >= total) return false;
    *v = src[p++];
    return true;
  };
  // Adds bytes to base up to and including the first that is not 255: base 7 followed by 255 and 4
  // gives 266.
  auto count = [&](size_t base, size_t* v) {
    *v = base;
    uint8_t e;
    do {
      if (!byte(&e)) return false;
      *v += e;
    } while (e == 255);
    return true;
  };
  // Rows to go up for ref 3 to 7. If that would pass the top, the row directly above is used: ref
  // 5 means 6 rows up, but at y = 4 it reads row 3.
  static const size_t kUp[5] = {1, 3, 6, 8, 12};
  for (size_t y = 0; y < R; ++y) {
    uint8_t* row = o + y * W * 4;
    size_t x = 0;
    while (x < W) {
      uint8_t cmd;
      if (!byte(&cmd)) return Fail(error, "band codec ends inside a row");
      // 0x2A is 001 010 10: copy 1, ref 2, lit 2. Longer counts follow the command byte, copy
      // before lit. A command with both at zero moves nothing but still uses up input, so the loop
      // ends.
      size_t copy = cmd >> 5, ref = (cmd >> 2) & 7, lit = cmd & 3;
      if (copy == 7 && !count(7, &copy)) return Fail(error, "band codec ends inside a count");
      if (lit == 3 && !count(3, &lit)) return Fail(error, "band codec ends inside a count");
      if (copy + lit > W - x) return Fail(error, "band codec command past the row end");
      for (size_t j = 0; j < copy; ++j, ++x) {
        const uint8_t* from;
        if (ref < 3) {
          if (x < ref + 1) return Fail(error, "band codec refers left of the row");
          from = row + (x - ref - 1) * 4;
        } else {
          if (y == 0) return Fail(error, "band codec refers above the first row");
          const size_t up = kUp[ref - 3] <= y ? kUp[ref - 3] : 1;
          from = row - up * W * 4 + x * 4;
        }
        // Copying one dword at a time lets a left reference run into dwords just written; ref 0
        // repeats the previous dword this way.
        std::memcpy(row + x * 4, from, 4);
      }
      // One flags byte serves up to four dwords, with a bit for each 16-bit half from the lowest
      // up. Five literals therefore need a second flags byte, whose spare bits are ignored.
      for (size_t g = 0; g < lit; g += 4) {
        uint8_t flags;
        if (!byte(&flags)) return Fail(error, "band codec ends inside literals");
        for (size_t k = 0; k < 4 && g + k < lit; ++k, ++x) {
          for (int half = 0; half < 2; ++half) {
            uint8_t* unit = row + x * 4 + half * 2;
            // Counted from the start of the output, not of the row, so a reference can reach back
            // into earlier rows.
            const size_t P = static_cast<size_t>(unit - o) / 2;
            if (flags >> (2 * k + half) & 1) {
              if (!byte(&unit[0]) || !byte(&unit[1])) return Fail(error, "band codec ends inside a literal");
            } else {
              uint8_t b;
              if (!byte(&b)) return Fail(error, "band codec ends inside a reference");
              // The second half reaches one unit further, so byte 1 there means distance 2, the
              // same half of the dword before. Distances run from 1 to 255 for the first half and
              // from 2 to 256 for the second.
              const size_t dist = half ? size_t(b) + 1 : b;
              if (b == 0 || dist > P) return Fail(error, "band codec unit reference out of range");
              std::memcpy(unit, o + (P - dist) * 2, 2);
            }
          }
        }
      }
    }
  }
  return true;
}

// The band number is the third parameter, relative to the position that Feed adds. A first byte of
// 0xB0 marks compressed data and cannot be mistaken for a plain block, as DecodeDlItems knows no
// item of that code.
bool DecodeDlBlock(const Item& c, DlBlock* block, std::string* error) {
  if (c.kind != Kind::Command || c.name != "cdb{I" || c.params.size() != 3 || c.params[0].size() != 6 ||
      c.params[1] != "0")
    return Fail(error, "not a display-list block command");
  block->band = c.Num(2);
  block->packed = false;
  const std::vector<uint8_t>& d = c.data;
  if (!d.empty() && d[0] == 0xB0) {
    if (d.size() < 8) return Fail(error, "compressed block too short");
    // From byte 4 on, the block is row-compressed data lacking its two leading 0x1C bytes, which
    // DecodeRowCompressed insists on.
    std::vector<uint8_t> stream = {0x1C, 0x1C};
    stream.insert(stream.end(), d.begin() + 4, d.end());
    size_t B = 0, R = 0, used = 0;
    if (!DecodeRowCompressed(stream.data(), stream.size(), &block->data, &B, &R, error, &used)) return false;
    if (B != 4) return Fail(error, "compressed block rows are not 4 bytes");
    if (used != stream.size()) return Fail(error, "compressed block has bytes after its rows");
    // These indexes exist because rows are 4 bytes and there is at least one. Byte 0 cannot be
    // compared, as the mark takes its place.
    if (block->data[1] != d[1] || block->data[2] != d[2] || block->data[3] != d[3])
      return Fail(error, "compressed block's plain bytes differ from its rows");
    block->packed = true;
    return true;
  }
  if (d.size() % 4) return Fail(error, "block data is not whole dwords");
  block->data = d;
  return true;
}

namespace {

// Rounds up to whole dwords: 5 becomes 8, and 8 stays 8.
size_t Padded(size_t n) { return (n + 3) & ~size_t(3); }

// Each pixel is two bits, leftmost first; the high bit goes to p1 and the low bit to p2. Bytes
// 0x1B 0x00 hold levels 0, 1, 2, 3 and four zeros, giving 0x30 and 0x50.
void SplitLevels(const std::vector<uint8_t>& merged, std::vector<uint8_t>* p1, std::vector<uint8_t>* p2) {
  p1->assign(merged.size() / 2, 0);
  p2->assign(merged.size() / 2, 0);
  for (size_t i = 0; i < p1->size(); ++i) {
    const uint32_t v = uint32_t(merged[2 * i]) << 8 | merged[2 * i + 1];
    uint8_t a = 0, b = 0;
    for (int px = 0; px < 8; ++px) {
      const uint32_t level = (v >> (14 - 2 * px)) & 3;
      a = static_cast<uint8_t>(a << 1 | (level >> 1));
      b = static_cast<uint8_t>(b << 1 | (level & 1));
    }
    (*p1)[i] = a;
    (*p2)[i] = b;
  }
}

}  // namespace

// Each case sets size to the item's full length, at least 4, so the loop moves on. An empty block
// is valid and yields no items. After a failure *items keeps those decoded before it.
bool DecodeDlItems(const uint8_t* d, size_t n, std::vector<DlItem>* items, std::string* error) {
  items->clear();
  size_t p = 0;
  while (p < n) {
    DlItem it;
    it.offset = p;
    it.code = d[p];
    const size_t left = n - p;
    const uint8_t* q = d + p;
    auto need = [&](size_t k) { return k <= left; };
    // Splits a 16-bit field into five upper and eleven lower bits: 0x2803 gives bits 5 and column
    // 3.
    auto pos = [&](const uint8_t* w, uint8_t* bits, uint16_t* column) {
      const uint32_t v = BE16(w);
      *bits = static_cast<uint8_t>(v >> 11);
      *column = static_cast<uint16_t>(v & 0x7FF);
    };
    size_t size = 0;
    const std::string at = " at block offset " + std::to_string(p);
    switch (it.code) {
      case 0x01: case 0x02: {
        if (!need(8)) return Fail(error, "short row item" + at);
        pos(q + 1, &it.bits, &it.column);
        it.row = q[3];
        it.dwords = BE16(q + 4);
        const size_t bytes = it.dwords * 4;
        size = 8 + bytes * (it.code == 0x02 ? 2 : 1);
        if (!need(size)) return Fail(error, "row data past the block" + at);
        it.plane1.assign(q + 8, q + 8 + bytes);
        if (it.code == 0x02) it.plane2.assign(q + 8 + bytes, q + 8 + 2 * bytes);
        break;
      }
      case 0x11: case 0x12: {
        if (!need(8)) return Fail(error, "short block item" + at);
        pos(q + 1, &it.bits, &it.column);
        it.row = q[3];
        it.dwords = BE16(q + 4);
        it.rows = q[6] + 1u;
        const size_t bytes = size_t(it.dwords) * 4 * it.rows;
        size = 8 + bytes * (it.code == 0x12 ? 2 : 1);
        if (!need(size)) return Fail(error, "block data past the block" + at);
        it.plane1.assign(q + 8, q + 8 + bytes);
        if (it.code == 0x12) it.plane2.assign(q + 8 + bytes, q + 8 + 2 * bytes);
        break;
      }
      case 0x21: case 0x22: {
        if (!need(12)) return Fail(error, "short packed block" + at);
        pos(q + 1, &it.bits, &it.column);
        it.row = q[3];
        const uint32_t bytesPerRow = BE16(q + 4);
        it.rows = q[6] + 1u;
        if (bytesPerRow % 4) return Fail(error, "packed block rows are not whole dwords" + at);
        it.dwords = bytesPerRow / 4;
        // Each plane is a 4-byte length, the data and a pad to whole dwords. The length leaves out
        // the pad, so 10 bytes of data take 4 + 12.
        size = 8;
        for (int plane = 0; plane < (it.code == 0x22 ? 2 : 1); ++plane) {
          if (!need(size + 4)) return Fail(error, "packed block plane past the block" + at);
          const size_t len = BE32(q + size);
          // The subtraction cannot wrap, since need(size + 4) has just passed; adding a large len
          // to size could where size_t has 32 bits.
          if (len > left - size - 4) return Fail(error, "packed block plane past the block" + at);
          std::vector<uint8_t>* dst = plane ? &it.plane2 : &it.plane1;
          size_t B = 0, R = 0, used = 0;
          if (!DecodeRowCompressed(q + size + 4, len, dst, &B, &R, error, &used)) return false;
          if (B != bytesPerRow || R != it.rows) return Fail(error, "packed block plane of another size" + at);
          if (used != len) return Fail(error, "packed block plane length differs from its rows" + at);
          size += 4 + Padded(len);
          if (size > left) return Fail(error, "packed block pad past the block" + at);
        }
        break;
      }
      case 0x50: {
        if (!need(4)) return Fail(error, "short spans item" + at);
        const size_t count = BE16(q + 1);
        // Three spans take 4 + 18 = 22 bytes, padded to 24.
        size = Padded(4 + 6 * count);
        if (!need(size)) return Fail(error, "spans past the block" + at);
        for (size_t i = 0; i < count; ++i) {
          const uint8_t* s = q + 4 + 6 * i;
          DlSpan sp;
          sp.startBit = s[0];
          pos(s + 1, &sp.endSkip, &sp.column);
          sp.row = s[3];
          sp.dwords = static_cast<uint16_t>(BE16(s + 4));
          it.spans.push_back(sp);
        }
        break;
      }
      case 0x51:
        size = 8;
        if (!need(size)) return Fail(error, "short rectangle item" + at);
        it.left = q[1];
        pos(q + 2, &it.right, &it.column);
        it.row = q[4];
        it.dwords = BE16(q + 5);
        it.rows = q[7] + 1u;
        break;
      case 0x61: case 0x62: {
        if (!need(4)) return Fail(error, "short band bitmap" + at);
        it.dwords = BE16(q + 1);
        // Stored as it is, not minus one as in the block items, so 0 can occur here.
        it.rows = q[3];
        const size_t bytes = size_t(it.dwords) * 4 * it.rows * (it.code == 0x62 ? 2 : 1);
        size = 4 + bytes;
        if (!need(size)) return Fail(error, "band bitmap past the block" + at);
        std::vector<uint8_t> raw(q + 4, q + 4 + bytes);
        if (it.code == 0x61) it.plane1 = raw;
        else SplitLevels(raw, &it.plane1, &it.plane2);
        break;
      }
      case 0x71: case 0x72: {
        if (!need(4)) return Fail(error, "short packed band bitmap" + at);
        it.dwords = BE16(q + 1);
        it.rows = q[3];
        size = 4;
        std::vector<uint8_t> merged;
        // A two-level bitmap comes as two stacked parts, the first taking any odd row: 15 rows
        // split into 8 and 7. Each part is coded at double width, two bits per pixel, and
        // SplitLevels needs them joined again.
        const int halves = it.code == 0x72 ? 2 : 1;
        for (int h = 0; h < halves; ++h) {
          if (!need(size + 4)) return Fail(error, "packed band bitmap past the block" + at);
          const size_t len = BE32(q + size);
          if (len > left - size - 4) return Fail(error, "packed band bitmap past the block" + at);
          std::vector<uint8_t> part;
          size_t bits = 0, R = 0;
          if (!DecodeBandCodec(q + size + 4, len, &part, &bits, &R, error)) return false;
          const size_t wantRows = halves == 1 ? it.rows : (h == 0 ? it.rows - it.rows / 2 : it.rows / 2);
          if (bits != it.dwords * 32u * halves || R != wantRows)
            return Fail(error, "packed band bitmap of another size" + at);
          merged.insert(merged.end(), part.begin(), part.end());
          size += 4 + Padded(len);
          if (size > left) return Fail(error, "packed band bitmap pad past the block" + at);
        }
        if (halves == 1) it.plane1 = merged;
        else SplitLevels(merged, &it.plane1, &it.plane2);
        break;
      }
      case 0x80: size = 4; if (!need(size)) return Fail(error, "short item" + at); it.rop = q[1]; break;
      case 0x81: size = 4; if (!need(size)) return Fail(error, "short item" + at); it.left = q[1]; it.right = q[2]; break;
      case 0x82: {
        if (!need(8)) return Fail(error, "short pattern definition" + at);
        it.dwords = q[1];
        it.rows = BE16(q + 2) + 1u;
        it.key = static_cast<uint16_t>(BE16(q + 4));
        // The same key bit tells Draw to switch to two planes when the pattern is selected.
        it.kind = (it.key & 0x4000) ? 2 : 1;
        const size_t bytes = size_t(it.dwords) * 4 * it.rows;
        size = 8 + bytes * it.kind;
        if (!need(size)) return Fail(error, "pattern tile past the block" + at);
        it.plane1.assign(q + 8, q + 8 + bytes);
        if (it.kind == 2) it.plane2.assign(q + 8 + bytes, q + 8 + 2 * bytes);
        break;
      }
      case 0x83: size = 4; if (!need(size)) return Fail(error, "short item" + at); it.phase = q[1]; it.key = static_cast<uint16_t>(BE16(q + 2)); break;
      case 0x84: size = 4; if (!need(size)) return Fail(error, "short item" + at); break;
      case 0x90: {
        if (!need(8)) return Fail(error, "short image definition" + at);
        it.width = q[1];
        it.height = q[2];
        const size_t len = BE16(q + 3);
        it.kind = q[5];
        it.key = static_cast<uint16_t>(BE16(q + 6));
        size = Padded(8 + len);
        if (!need(size)) return Fail(error, "image data past the block" + at);
        // A 10 by 12 image needs 2 * 12 = 24 bytes. Draw relies on this match when it finds image
        // rows from width and height alone.
        if (len != size_t((it.width + 7) / 8) * it.height) return Fail(error, "image data of another size" + at);
        it.plane1.assign(q + 8, q + 8 + len);
        break;
      }
      case 0x91:
        size = 12;
        if (!need(size)) return Fail(error, "short image placement" + at);
        pos(q + 1, &it.bits, &it.column);
        it.row = q[3];
        it.byteCount = q[4];
        it.rows = q[5] + 1u;
        it.firstSourceRow = q[6];
        it.rightSkip = q[7];
        it.leftSkip = q[8];
        it.key = static_cast<uint16_t>(BE16(q + 9));
        break;
      case 0x92: size = 4; if (!need(size)) return Fail(error, "short item" + at); it.key = static_cast<uint16_t>(BE16(q + 1)); break;
      default:
        return Fail(error, "unknown item code " + std::to_string(it.code) + at);
    }
    it.size = size;
    items->push_back(std::move(it));
    p += size;
  }
  return true;
}

// ---- The printer model ----

namespace {

// Ink form of a ternary raster operation (the codes are defined with 1 = white).
bool Ink(uint8_t rop, bool p, bool s, bool d) {
  // Inputs and result are inverted. For rop 136, which has bits 3 and 7 set, no source and no
  // destination ink give index 3 or 7 and no ink; other inputs give ink, so it acts as source OR
  // destination.
  const int index = (!p) << 2 | (!s) << 1 | (!d);
  return !((rop >> index) & 1);
}

// The highest bit of a byte is its leftmost pixel: x = 10 is bit 5 of byte 1.
bool GetBit(const uint8_t* row, size_t x) { return (row[x / 8] >> (7 - x % 8)) & 1; }
void SetBit(uint8_t* row, size_t x, bool v) {
  const uint8_t m = static_cast<uint8_t>(0x80 >> (x % 8));
  row[x / 8] = static_cast<uint8_t>(v ? row[x / 8] | m : row[x / 8] & ~m);
}

}  // namespace

// Blanks the page. Images, patterns, the band position and the counters are left alone and carry
// over when it is called again.
void DlPrinter::Begin(size_t dwords, size_t rowsPerBand, size_t pageRows) {
  dwordsPerRow = dwords;
  bandRows = rowsPerBand;
  page = PageBitmap{};
  page.bytesPerRow = dwords * 4;
  page.rows = pageRows;
  page.bits.assign(page.bytesPerRow * pageRows, 0);
  bandsSeen.clear();
}

namespace {

struct Drawer {
  DlPrinter* pr;
  std::vector<uint8_t> p1, p2;  // the band being drawn
  int kind = 1;
  uint8_t rop = 136, left = 0, right = 0;
  // Points into pr->patterns, whose nodes stay put when other keys are added. Defining the same
  // key again changes the tile in place.
  const DlItem* pattern = nullptr;
  uint8_t phase = 0;
  size_t B = 0, R = 0;

  void Start() {
    B = pr->dwordsPerRow * 4;
    R = pr->bandRows;
    p1.assign(B * R, 0);
    p2.assign(B * R, 0);
    kind = 1;
    rop = 136;
    left = right = 0;
    pattern = nullptr;
    phase = 0;
  }
  // Until the first two-plane item only p1 is drawn, so the copy gives p2 the same history. Both
  // planes are then drawn until Start.
  void TwoPlanes() {
    if (kind == 2) return;
    kind = 2;
    p2 = p1;
  }
  // Pattern pixel at band pixel (x, y) of a plane; solid ink without a pattern.
  bool PatternAt(int plane, size_t x, size_t y) const {
    if (!pattern || pattern->dwords == 0 || pattern->rows == 0) return true;
    const std::vector<uint8_t>& tile = (plane == 2 && pattern->kind == 2) ? pattern->plane2 : pattern->plane1;
    const size_t k = pattern->dwords;
    // Tiling is tied to the band, not to the object drawn, so neighbouring objects line up. With 8
    // rows and phase 3, y = 6 uses tile row 1; with two dwords, x = 70 uses unit 0, bit 6.
    const size_t prow = (phase + y) % pattern->rows;
    const size_t unit = (x / 32) % k;
    return GetBit(tile.data() + prow * k * 4 + unit * 4, x % 32);
  }
  // One pixel of both planes in use; src1/src2 the source bit per plane.
  void Pixel(size_t x, size_t y, bool s1, bool s2) {
    // Clips to the band, so callers may pass rows and columns beyond it.
    if (x >= B * 8 || y >= R) return;
    uint8_t* r1 = p1.data() + y * B;
    SetBit(r1, x, Ink(rop, PatternAt(1, x, y), s1, GetBit(r1, x)));
    if (kind == 2) {
      uint8_t* r2 = p2.data() + y * B;
      SetBit(r2, x, Ink(rop, PatternAt(2, x, y), s2, GetBit(r2, x)));
    }
  }
  // A row of source pixels L..n*32-1-R; the item's column is the unit that
  // holds the first destination pixel.
  void SourceRow(const uint8_t* s1, const uint8_t* s2, size_t n, size_t column, size_t shift, size_t y,
                 size_t L, size_t Rb) {
    if (n == 0 || L + Rb >= n * 32) return;
    // The mask drops a carry into the next unit because column already counts it: L = 5 with shift
    // 30 starts at bit 3. With n = 2 and Rb = 4, source pixels 5 to 59 are drawn.
    const size_t first = column * 32 + ((L + shift) & 31);
    for (size_t p = L; p + Rb < n * 32 && first + (p - L) < B * 8; ++p) {
      const bool a = GetBit(s1, p);
      Pixel(first + (p - L), y, a, s2 ? GetBit(s2, p) : a);
    }
  }
  // The source is solid ink. Column 2, n = 1, L = 4 and Rb = 8 cover pixels 68 to 87.
  void Span(size_t column, size_t y, size_t n, size_t L, size_t Rb) {
    if (n == 0) return;
    for (size_t p = L; p + Rb < n * 32 && column * 32 + p < B * 8; ++p) Pixel(column * 32 + p, y, true, true);
  }

  bool Draw(const DlItem& it, std::string* error) {
    switch (it.code) {
      case 0x80: rop = it.rop; break;
      // Applies to later row and block items until changed; spans, rectangles and images bring
      // their own limits.
      case 0x81: left = it.left; right = it.right; break;
      case 0x83: {
        const int k = (it.key & 0x4000) ? 2 : 1;
        if (k == 2) TwoPlanes();
        // An unknown key is no error: PatternAt then answers solid ink.
        auto f = pr->patterns.find(it.key);
        pattern = f == pr->patterns.end() ? nullptr : &f->second;
        phase = it.phase;
        break;
      }
      case 0x01: case 0x02:
        if (it.code == 0x02) TwoPlanes();
        SourceRow(it.plane1.data(), it.code == 0x02 ? it.plane2.data() : nullptr, it.dwords, it.column, it.bits,
                  it.row, left, right);
        break;
      case 0x11: case 0x12: case 0x21: case 0x22: {
        const bool two = it.code == 0x12 || it.code == 0x22;
        if (two) TwoPlanes();
        for (size_t r = 0; r < it.rows; ++r) {
          const size_t off = r * it.dwords * 4;
          SourceRow(it.plane1.data() + off, two ? it.plane2.data() + off : nullptr, it.dwords, it.column, it.bits,
                    it.row + r, left, right);
        }
        break;
      }
      case 0x50:
        for (const DlSpan& s : it.spans) Span(s.column, s.row, s.dwords, s.startBit, s.endSkip);
        break;
      case 0x51:
        for (size_t r = 0; r < it.rows; ++r) Span(it.column, it.row + r, it.dwords, it.left, it.right);
        break;
      case 0x61: case 0x62: case 0x71: case 0x72: {
        const bool two = it.code == 0x62 || it.code == 0x72;
        if (two) TwoPlanes();
        // The bitmap replaces the whole band, whatever the raster operation, pattern and edges.
        // Its size must match exactly because Pixel goes on indexing the planes by B and R.
        if (it.dwords * 4 != B || it.rows != R) return Fail(error, "band bitmap of another size than the band");
        p1 = it.plane1;
        if (kind == 2) p2 = two ? it.plane2 : it.plane1;
        break;
      }
      case 0x91: {
        auto f = pr->images.find(it.key);
        if (f == pr->images.end()) return Fail(error, "placement of image " + std::to_string(it.key) + " never defined");
        const DlItem& img = f->second;
        const size_t stride = (img.width + 7u) / 8;
        // With leftSkip 11, byteCount 2 and rightSkip 5, one byte and 3 bits are skipped and image
        // pixels 11 to 18 are drawn.
        const size_t Lbytes = it.leftSkip >> 3, Lbits = it.leftSkip & 7;
        const size_t Rbits = (it.rightSkip >> 3) * 8u + (it.rightSkip & 7);
        if (it.firstSourceRow + it.rows > img.height || Lbytes + it.byteCount > stride)
          return Fail(error, "placement outside image " + std::to_string(it.key));
        for (size_t r = 0; r < it.rows; ++r) {
          const uint8_t* src = img.plane1.data() + (it.firstSourceRow + r) * stride;
          for (size_t t = Lbytes * 8 + Lbits; t + Rbits < (Lbytes + it.byteCount) * 8; ++t) {
            const bool a = GetBit(src, t);
            // t counts from the image's left edge, so column and bits place that edge, not the
            // first pixel drawn.
            Pixel(it.column * 32 + it.bits + t, it.row + r, a, a);
          }
        }
        break;
      }
      default: break;
    }
    return true;
  }
};

}  // namespace

bool DlPrinter::Feed(const std::vector<Item>& items, std::string* error) {
  Drawer dr{this};
  long long current = -1;
  // Copies plane 1 to the page, cutting rows below its end. Feed's error returns skip this, so the
  // band in progress then stays off the page while earlier bands are on it.
  auto finish = [&]() {
    if (current < 0) return;
    const size_t top = static_cast<size_t>(current) * bandRows;
    for (size_t r = 0; r < bandRows && top + r < page.rows; ++r)
      std::memcpy(page.bits.data() + (top + r) * page.bytesPerRow, dr.p1.data() + r * dr.B, dr.B);
  };
  for (const Item& c : items) {
    if (c.kind != Kind::Command) continue;
    if (c.name == "lbaI") {
      // Kept in the object, so it holds for later blocks and later Feed calls. Position 8 and
      // block band 2 give band 10, which starts at row 160 with 16 rows per band.
      bandPosition = c.Num(1);
      continue;
    }
    if (c.name != "cdb{I") continue;
    DlBlock block;
    if (!DecodeDlBlock(c, &block, error)) return false;
    ++blocks;
    if (block.packed) ++packedBlocks;
    const long long band = bandPosition + block.band;
    if (band < 0 || band > (1 << 20)) return Fail(error, "block for a band outside the page");
    // Blocks in a row for one band share the drawing state. On a change, finish has to run before
    // current is overwritten, as it takes the row position from it.
    if (band != current) {
      finish();
      current = band;
      dr.Start();
      // A band drawn again (after a client block) starts from what it holds.
      const size_t top = static_cast<size_t>(band) * bandRows;
      for (size_t r = 0; r < bandRows && top + r < page.rows; ++r)
        std::memcpy(dr.p1.data() + r * dr.B, page.bits.data() + (top + r) * page.bytesPerRow, dr.B);
      // Added only when the band changes, so consecutive blocks for the same band give one entry.
      bandsSeen.push_back(band);
    }
    std::vector<DlItem> decoded;
    // The whole block is decoded before its first item is drawn, so a malformed block draws
    // nothing.
    if (!DecodeDlItems(block.data.data(), block.data.size(), &decoded, error)) return false;
    for (const DlItem& it : decoded) {
      ++codes[it.code];
      switch (it.code) {
        case 0x90: images[it.key] = it; break;
        case 0x92: images.erase(it.key); break;
        case 0x82: patterns[it.key] = it; break;
        // The Drawer's pointer has to go with the map, or it would dangle.
        case 0x84: patterns.clear(); dr.pattern = nullptr; break;
        default:
          if (!dr.Draw(it, error)) return false;
      }
    }
  }
  // No change of band follows the last one, so it is written out here.
  finish();
  return true;
}

}  // namespace krtdecode
