// Display-list output of a band: the band-area header, the pending image and
// pattern definitions, the band's items in the printer's item format (every
// number big-endian, every item a whole number of dwords), the deletions and
// the pattern reset, in blocks of at most one buffer each. An item never
// straddles blocks; whole blocks are row-compressed unless an item inside
// already carries compressed data.
#include <cstring>

#include "win95/engine/blit.h"
#include "win95/engine/dlcomp.h"
#include "win95/engine/dlist.h"
#include "win95/engine/outstream.h"

namespace {

constexpr BYTE GS = 0x1D;
// The header text takes 15 bytes besides the band number, which leaves 17 for its digits.
constexpr LONG kHeaderRoom = 32;

// The upper five bits hold a bit count and the lower eleven a column: 3 and 5 give 0x1805. Larger
// values are cut off, not reported.
WORD PositionWord(BYTE bits, WORD column) {
  return static_cast<WORD>((bits & 0x1F) << 11 | (column & 0x7FF));
}

LONG Pad4(LONG n) { return (4 - (n & 3)) & 3; }

// Valid only after BeginBlock, which sets headerLength; the length depends on the digits of the
// band number.
BYTE* Data(BlockBuffer* b) { return b->start + b->headerLength; }

// Room check: claims n data bytes, or reports that they do not fit.
bool Room(BlockBuffer* b, LONG n) {
  // The sum is taken in 64 bits so a large item cannot wrap past the test. On failure the used
  // count is unchanged.
  if (n < 0 || b->used + static_cast<int64_t>(n) > b->capacity) return false;
  b->used += n;
  return true;
}

// Writes big-endian without any bounds check, so the bytes must have been claimed with Room first.
struct Writer {
  BYTE* p;
  void U8(DWORD v) { *p++ = static_cast<BYTE>(v); }
  void U16(DWORD v) {
    U8(v >> 8);
    U8(v);
  }
  void U32(DWORD v) {
    U16(v >> 16);
    U16(v);
  }
  void Bytes(const void* src, size_t n) {
    if (n) std::memcpy(p, src, n);
    p += n;
  }
  void Zeros(LONG n) {
    for (LONG i = 0; i < n; ++i) U8(0);
  }
};

// Starts an empty block with six zeros as the length. The real length is known only at the flush,
// when SetDigits overwrites the zeros from the right.
void BeginBlock(BlockBuffer* b, LONG bandNumber) {
  char* p = reinterpret_cast<char*>(b->start);
  *p++ = static_cast<char>(GS);
  std::memcpy(p, "000000", 6);
  p += 6;
  b->digitsEnd = static_cast<LONG>(p - reinterpret_cast<char*>(b->start));
  std::memcpy(p, ";0;", 3);
  p += 3;
  p = WriteDecimal(p, bandNumber);
  std::memcpy(p, "cdb{I", 5);
  p += 5;
  b->headerLength = static_cast<LONG>(p - reinterpret_cast<char*>(b->start));
  b->used = 0;
  b->itemCompressed = 0;
}

// Right-aligned over the zeros: 1234 becomes 001234. The value must not exceed six digits, which
// the cap in BlockCapacity ensures.
void SetDigits(BlockBuffer* b, LONG value) {
  char digits[24];
  char* end = WriteDecimal(digits, value);
  const LONG n = static_cast<LONG>(end - digits);
  std::memcpy(b->start + b->digitsEnd - n, digits, static_cast<size_t>(n));
}

// Writes the block but does not reset it, so BeginBlock has to follow before more data is added.
// An empty block writes nothing at all.
void FlushBlock(BlockBuffer* b, bool compress, EngineInstance* inst) {
  if (b->used == 0) return;
  FlushPassThroughQueue(inst);
  const LONG used = b->used;
  BYTE* data = Data(b);
  // The data is compressed as rows of one dword, so each item dword is compared with the dword
  // before it. The row limit is the one RowCompress accepts.
  if (compress && used / 4 <= 0x10000) {
    // Data made of literals alone would grow by a quarter and overrun this room, so RowCompress
    // gives up and the block goes out plain.
    const LONG cap = 2 + used + used / 5;
    BYTE* packed = static_cast<BYTE*>(EngAlloc(static_cast<size_t>(cap)));
    LONG len = 0;
    if (packed && RowCompress(data, 4, used / 4, packed, cap, &len) == 0 && int64_t(len) * 100 <= int64_t(used) * 95) {
      SetDigits(b, len + 2);
      // The packed form is one dword, made of the code and three bytes of the original data,
      // followed by the compressor's output without its first two bytes. That is 4 + len - 2
      // bytes, hence the length of len + 2 above.
      const BYTE first[4] = {kWholeBlockPacked, data[1], data[2], data[3]};
      SpoolWrite(inst, b->start, static_cast<size_t>(b->headerLength));
      SpoolWrite(inst, first, 4);
      SpoolWrite(inst, packed + 2, static_cast<size_t>(len - 2));
      EngFree(packed);
      return;
    }
    EngFree(packed);
  }
  SetDigits(b, used);
  SpoolWrite(inst, b->start, static_cast<size_t>(b->headerLength + used));
}

// Eight header bytes, the tile, then padding to a dword: a tile of 13 bytes takes 8 + 13 + 3 = 24.
LONG ImageDefineSize(const DownloadRecord* d) { return 8 + d->length + Pad4(8 + d->length); }
// Kind 2 carries two planes: 8 rows of one dword take 8 + 8 * 2 * 4 = 72 bytes. The rows are whole
// dwords, so no padding is needed.
LONG PatternDefineSize(const PatternRecord* p) {
  return 8 + (p->rowsMinus1 + 1) * static_cast<LONG>(p->kind == 2 ? 2 : 1) * p->dwordsPerRow * 4;
}

// Row-compresses each plane of rows x bytesPerRow bytes; true when every
// plane compressed to at most 95 % of one plane's bytes. packed[i] and len[i]
// are the results (the caller frees packed).
bool PackPlanes(const BYTE* data, LONG bytesPerRow, LONG rows, int planes, BYTE* packed[2], LONG len[2]) {
  // Each plane has to pass the 95 % test by itself; a good first plane does not make up for a poor
  // second one. The loop goes on after a failure, so both entries may hold memory even when the
  // result is false.
  const LONG planeBytes = bytesPerRow * rows;
  const LONG cap = planeBytes + planeBytes / 5;
  bool ok = true;
  for (int i = 0; i < planes; ++i) {
    packed[i] = static_cast<BYTE*>(EngAlloc(static_cast<size_t>(cap)));
    len[i] = 0;
    if (!packed[i] || RowCompress(data + static_cast<size_t>(i) * planeBytes, bytesPerRow, rows, packed[i], cap,
                                  &len[i]) != 0)
      ok = false;
    else if (int64_t(len[i]) * 20 > int64_t(planeBytes) * 19)
      ok = false;
  }
  return ok;
}

// Writes a bitmap block (compressed when that was chosen). Full: nothing kept.
bool WriteBlock(BlockBuffer* b, BYTE shift, WORD column, BYTE row, WORD dwords, BYTE rowsMinus1, int planes,
                const BYTE* data, bool tryPack) {
  const LONG rows = rowsMinus1 + 1;
  const LONG bytesPerRow = dwords * 4;
  const LONG planeBytes = bytesPerRow * rows;
  BYTE* packed[2] = {nullptr, nullptr};
  LONG len[2] = {0, 0};
  bool fits;
  if (tryPack && PackPlanes(data, bytesPerRow, rows, planes, packed, len)) {
    // Tells OutputBandDisplayList not to row-compress the whole block again when it is flushed.
    b->itemCompressed = 1;
    // Eight bytes of item header and four of length, then the padded plane; a second plane brings
    // its own length. With len[0] = 10 and one plane the size is 12 + 10 + 2 = 24.
    LONG size = 12 + len[0] + Pad4(len[0]);
    if (planes == 2) size += 4 + len[1] + Pad4(len[1]);
    const LONG at = b->used;
    fits = Room(b, size);
    if (fits) {
      Writer w{Data(b) + at};
      w.U8(planes == 2 ? 0x22 : 0x21);
      w.U16(PositionWord(shift, column));
      w.U8(row);
      // The packed form gives the row width in bytes, the plain form below in dwords.
      w.U16(static_cast<DWORD>(bytesPerRow));
      w.U8(rowsMinus1);
      w.U8(0);
      for (int i = 0; i < planes; ++i) {
        if (i) w.U32(static_cast<DWORD>(len[i]));
        else w.U32(static_cast<DWORD>(len[0]));
        w.Bytes(packed[i], static_cast<size_t>(len[i]));
        w.Zeros(Pad4(len[i]));
      }
    }
  } else {
    const LONG at = b->used;
    // Planes are whole dwords, so the plain item needs no padding.
    fits = Room(b, 8 + planeBytes * planes);
    if (fits) {
      Writer w{Data(b) + at};
      w.U8(planes == 2 ? 0x12 : 0x11);
      w.U16(PositionWord(shift, column));
      w.U8(row);
      w.U16(dwords);
      w.U8(rowsMinus1);
      w.U8(0);
      w.Bytes(data, static_cast<size_t>(planeBytes) * planes);
    }
  }
  EngFree(packed[0]);
  EngFree(packed[1]);
  return fits;
}

// Writes one of three shapes: a single plane, two planes as a ROP item plus a two-plane block, or
// two planes merged into two-bit pixels. False means no room, and the caller repeats the whole
// call with an empty block; true also covers a bitmap that was dropped.
bool WriteBandBitmap(BlockBuffer* b, const ItemBandBitmap& bb, bool twoPlanes, LONG planeForm) {
  const LONG dwords = bb.dwords, rows = bb.rows;
  const LONG planeBytes = dwords * 4 * rows;
  const BYTE* p1 = reinterpret_cast<const BYTE*>(bb.plane1);
  // With no second plane the first serves as both, so each merged pixel comes out as 0 or 3.
  const BYTE* p2 = reinterpret_cast<const BYTE*>(bb.plane2 ? bb.plane2 : bb.plane1);
  if (!twoPlanes) {
    BYTE* packed = static_cast<BYTE*>(EngAlloc(static_cast<size_t>(planeBytes)));
    LONG len = 0;
    bool fits;
    // The capacity is the plane's own size, so the codec's result, with its 16-byte header, is
    // used only if it is no longer than the raw rows.
    if (packed && BandCodecCompress(p1, dwords * 32, rows, packed, planeBytes, &len) == 0) {
      b->itemCompressed = 1;
      const LONG at = b->used;
      fits = Room(b, 8 + len + Pad4(len));
      if (fits) {
        Writer w{Data(b) + at};
        w.U8(0x71);
        w.U16(static_cast<DWORD>(dwords));
        w.U8(static_cast<DWORD>(rows));
        w.U32(static_cast<DWORD>(len));
        w.Bytes(packed, static_cast<size_t>(len));
        w.Zeros(Pad4(len));
      }
    } else {
      const LONG at = b->used;
      fits = Room(b, 4 + planeBytes);
      if (fits) {
        Writer w{Data(b) + at};
        w.U8(0x61);
        w.U16(static_cast<DWORD>(dwords));
        w.U8(static_cast<DWORD>(rows));
        w.Bytes(p1, static_cast<size_t>(planeBytes));
      }
    }
    EngFree(packed);
    return fits;
  }
  if (planeForm) {
    // Both planes as one two-plane block over the band, copied in.
    BYTE* both = static_cast<BYTE*>(EngAlloc(static_cast<size_t>(planeBytes) * 2));
    if (!both) return true;  // nothing can be written for it
    std::memcpy(both, p1, static_cast<size_t>(planeBytes));
    std::memcpy(both + planeBytes, p2, static_cast<size_t>(planeBytes));
    const LONG at = b->used;
    bool fits = Room(b, 4);
    if (fits) {
      Writer w{Data(b) + at};
      w.U8(DL_ROP);
      w.U8(0xCC);
      w.U16(0);
      fits = WriteBlock(b, 0, 0, 0, static_cast<WORD>(dwords), static_cast<BYTE>(rows - 1), 2, both, true);
      // The ROP item and the block go together. Winding back to before the ROP keeps the retry
      // from leaving a stray one in the flushed block.
      if (!fits) b->used = at;
    }
    EngFree(both);
    return fits;
  }
  // Two bits per pixel make a merged row twice as long as a plane row.
  const LONG mergedRow = dwords * 8;
  BYTE* merged = static_cast<BYTE*>(EngAlloc(static_cast<size_t>(mergedRow) * rows));
  if (!merged) return true;  // the bitmap is dropped
  for (LONG r = 0; r < rows; ++r)
    MergePlanes(p1 + static_cast<size_t>(r) * dwords * 4, p2 + static_cast<size_t>(r) * dwords * 4, dwords,
                merged + static_cast<size_t>(r) * mergedRow);
  // The two halves are coded separately and an odd row goes to the upper one: 25 rows split into
  // 13 and 12. A single row leaves the lower half empty, which rules out the packed form.
  const LONG upper = rows - rows / 2, lower = rows / 2;
  const LONG upperBytes = upper * mergedRow, lowerBytes = lower * mergedRow;
  BYTE* codec[2] = {static_cast<BYTE*>(EngAlloc(static_cast<size_t>(upperBytes))),
                    lowerBytes ? static_cast<BYTE*>(EngAlloc(static_cast<size_t>(lowerBytes))) : nullptr};
  LONG len[2] = {0, 0};
  const bool packed = codec[0] && codec[1] &&
                      BandCodecCompress(merged, dwords * 64, upper, codec[0], upperBytes, &len[0]) == 0 &&
                      BandCodecCompress(merged + upperBytes, dwords * 64, lower, codec[1], lowerBytes, &len[1]) == 0;
  bool fits;
  const LONG at = b->used;
  if (packed) {
    b->itemCompressed = 1;
    // Item header, then for each half its length, data and padding. If either half fails to
    // compress, both go out raw in the form below.
    fits = Room(b, 4 + 4 + len[0] + Pad4(len[0]) + 4 + len[1] + Pad4(len[1]));
    if (fits) {
      Writer w{Data(b) + at};
      w.U8(0x72);
      w.U16(static_cast<DWORD>(dwords));
      w.U8(static_cast<DWORD>(rows));
      for (int i = 0; i < 2; ++i) {
        w.U32(static_cast<DWORD>(len[i]));
        w.Bytes(codec[i], static_cast<size_t>(len[i]));
        w.Zeros(Pad4(len[i]));
      }
    }
  } else {
    fits = Room(b, 4 + mergedRow * rows);
    if (fits) {
      Writer w{Data(b) + at};
      w.U8(0x62);
      w.U16(static_cast<DWORD>(dwords));
      w.U8(static_cast<DWORD>(rows));
      w.Bytes(merged, static_cast<size_t>(mergedRow) * rows);
    }
  }
  EngFree(codec[0]);
  EngFree(codec[1]);
  EngFree(merged);
  return fits;
}

// Encodes the item at `it`; returns the next item. *full: the item did not
// fit and nothing of it stayed. *done: the end item.
const BYTE* EncodeItem(const BYTE* it, BlockBuffer* b, bool* done, bool* full, LONG planeForm, const BandContext* ctx) {
  *full = false;
  const BYTE code = it[0];
  const LONG at = b->used;
  // The writer has no target until fixed() has claimed the room, so a case must not write before
  // that call succeeds.
  Writer w{nullptr};
  // Claims an item's full size in one step and aims the writer at it. If it does not fit, nothing
  // is claimed, and the case returns the same item so that it can be tried again in a new block.
  auto fixed = [&](LONG n) {
    if (!Room(b, n)) {
      *full = true;
      return false;
    }
    w.p = Data(b) + at;
    return true;
  };
  switch (code) {
    case DL_ROP: {
      ItemRop r;
      // Items are copied out instead of being read through a cast pointer, so their alignment in
      // the list does not matter.
      std::memcpy(&r, it, sizeof r);
      if (fixed(4)) {
        w.U8(DL_ROP); w.U8(r.rop); w.U16(0);
      }
      return *full ? it : it + sizeof r;
    }
    case DL_EDGES: {
      ItemEdges e;
      std::memcpy(&e, it, sizeof e);
      if (fixed(4)) {
        w.U8(DL_EDGES); w.U8(e.leftSkip); w.U8(e.rightSkip); w.U8(0);
      }
      return *full ? it : it + sizeof e;
    }
    case DL_PATTERN_SELECT: {
      ItemPatternSelect s;
      std::memcpy(&s, it, sizeof s);
      if (fixed(4)) {
        w.U8(DL_PATTERN_SELECT); w.U8(s.rowPhase);
        // Bit 14 tells kind 2 from the others and the id keeps 14 bits, so id 5 of kind 2 is
        // 0x4005. It must be built like the key in the pattern definition, or the selection would
        // name another pattern.
        w.U16(static_cast<DWORD>((s.kind == 2 ? 0x4000 : 0) | (s.id & 0x3FFF)));
      }
      return *full ? it : it + sizeof s;
    }
    case DL_RECT: {
      ItemRect r;
      std::memcpy(&r, it, sizeof r);
      if (fixed(8)) {
        w.U8(DL_RECT); w.U8(r.leftSkip); w.U16(PositionWord(r.rightSkip, r.column));
        w.U8(r.row); w.U16(r.dwords); w.U8(r.rowsMinus1);
      }
      return *full ? it : it + sizeof r;
    }
    case DL_IMAGE_PLACE: {
      ItemImagePlace m;
      std::memcpy(&m, it, sizeof m);
      if (fixed(12)) {
        w.U8(DL_IMAGE_PLACE); w.U16(PositionWord(m.shift, m.column)); w.U8(m.row);
        w.U8(m.byteCount); w.U8(m.rowsMinus1); w.U8(m.firstSourceRow);
        // Whole bytes above, odd bits in the low three: 2 bytes and 3 bits give 19.
        w.U8(static_cast<DWORD>(m.rightSkipBytes << 3 | (m.rightSkipBits & 7)));
        w.U8(static_cast<DWORD>(m.leftSkipBytes << 3 | (m.leftSkipBits & 7)));
        w.U16(m.id); w.U8(0);
      }
      return *full ? it : it + sizeof m;
    }
    case 0x01: case 0x02: {
      ItemRow r;
      std::memcpy(&r, it, sizeof r);
      const LONG planes = code == 0x02 ? 2 : 1;
      // The second plane's row directly follows the first in the item's data.
      const LONG bytes = r.dwords * 4 * planes;
      if (fixed(8 + bytes)) {
        w.U8(code); w.U16(PositionWord(r.shift, r.column)); w.U8(r.row); w.U16(r.dwords); w.U16(0);
        w.Bytes(r.data, static_cast<size_t>(bytes));
      }
      return *full ? it : it + sizeof r;
    }
    case 0x11: case 0x12: {
      ItemBlock k;
      std::memcpy(&k, it, sizeof k);
      // Only blocks larger than the threshold in dwords, counted for one plane, are worth a
      // compression attempt.
      const bool tryPack = int64_t(k.rowsMinus1 + 1) * k.dwords > b->threshold;
      if (!WriteBlock(b, k.shift, k.column, k.row, k.dwords, k.rowsMinus1, code == 0x12 ? 2 : 1, k.data, tryPack)) {
        *full = true;
        return it;
      }
      return it + sizeof k;
    }
    case DL_SPANS: {
      ItemSpans s;
      std::memcpy(&s, it, sizeof s);
      // Six bytes per span after a four-byte header, then padding: three spans take 4 + 18 + 2 =
      // 24.
      const LONG size = 4 + 6 * s.count + Pad4(4 + 6 * s.count);
      if (fixed(size)) {
        w.U8(DL_SPANS); w.U16(s.count); w.U8(0);
        for (WORD i = 0; i < s.count; ++i) {
          const BandSpan& sp = s.spans[i];
          w.U8(sp.startBit); w.U16(PositionWord(sp.endSkipBits, sp.startColumn)); w.U8(sp.row); w.U16(sp.dwords);
        }
        w.Zeros(Pad4(4 + 6 * s.count));
      }
      return *full ? it : it + sizeof s;
    }
    case 0x61: case 0x62: {
      ItemBandBitmap bb;
      std::memcpy(&bb, it, sizeof bb);
      // A one-plane code is still written as two planes when the band's raster is of kind 2.
      const bool two = code == 0x62 || (ctx->raster && ctx->raster->kind == 2);
      if (!WriteBandBitmap(b, bb, two, planeForm)) {
        *full = true;
        return it;
      }
      return it + sizeof bb;
    }
    case DL_LINK: {
      ItemLink l;
      std::memcpy(&l, it, sizeof l);
      // A continuing link jumps to the next stretch of items and writes nothing; any other link
      // ends the list.
      if (l.count == kLinkContinue && l.next) return l.next;
      *done = true;
      return it;
    }
    default:  // nothing else is ever stored; treat it as the end
      *done = true;
      return it;
  }
}

// Whether the band's list places the image with this download id.
bool BandPlaces(const BandContext* ctx, WORD id) {
  // Walks the list by the same links as EncodeItem, but only steps over the items by their memory
  // size.
  const BYTE* it = NodeItems(ctx->first);
  for (;;) {
    const BYTE code = it[0];
    if (code == DL_LINK) {
      ItemLink l;
      std::memcpy(&l, it, sizeof l);
      if (l.count != kLinkContinue || !l.next) return false;
      it = l.next;
      continue;
    }
    const LONG size = ItemMemorySize(code);
    // An unknown code has no size to step by, so the search ends here; it could not advance
    // otherwise.
    if (size <= 0) return false;
    if (code == DL_IMAGE_PLACE) {
      ItemImagePlace m;
      std::memcpy(&m, it, sizeof m);
      if (m.id == id) return true;
    }
    it += size;
  }
}

}  // namespace

void MergePlanes(const BYTE* plane1, const BYTE* plane2, LONG dwords, BYTE* merged) {
  for (LONG i = 0; i < dwords * 4; ++i) {
    const BYTE a = plane1[i], c = plane2[i];
    WORD v = 0;
    // Bit pairs are gathered from the leftmost pixel on. Plane bytes 0x80 and 0xC0 give the pixels
    // 3, 1, 0 and so on, which is 0xD000.
    for (int bit = 7; bit >= 0; --bit) v = static_cast<WORD>(v << 2 | ((a >> bit) & 1) << 1 | ((c >> bit) & 1));
    // High byte first, so the pixels keep their order in memory.
    merged[2 * i] = static_cast<BYTE>(v >> 8);
    merged[2 * i + 1] = static_cast<BYTE>(v);
  }
}

LONG BlockCapacity(const BandContext* ctx, LONG largestDefinition) {
  const bool two = (ctx->raster && ctx->raster->kind == 2) || ctx->twoLevel;
  // A two-level band with a raster and 20000 bitmap bytes gives 40000 + 5000 - 5 = 44995. The
  // six-digit limit is applied last, so it wins even over the largest definition.
  int64_t size = int64_t(ctx->bitmapBytes) * (two ? 2 : 1) + (ctx->raster ? 5000 : 1000);
  int64_t cap = size - 5;
  if (cap < largestDefinition) cap = largestDefinition;
  if (cap > kMaxBlockData) cap = kMaxBlockData;
  return static_cast<LONG>(cap);
}

// The order matters: definitions go out before the items that use them, and deletions and the
// pattern reset after, because this band's items may still refer to what they remove.
void OutputBandDisplayList(LONG band, BandContext* ctx, LONG planeForm, EngineInstance* inst) {
  OutputState* out = inst->output;
  LONG largest = 0;
  for (const DownloadRecord* d = out->downloads; d; d = d->next)
    if (!d->sent && d->tile && ImageDefineSize(d) > largest) largest = ImageDefineSize(d);
  for (const PatternRecord* p = out->patterns; p; p = p->next)
    if (!p->sent && PatternDefineSize(p) > largest) largest = PatternDefineSize(p);
  BlockBuffer b{};
  b.capacity = BlockCapacity(ctx, largest);
  b.start = static_cast<BYTE*>(EngAlloc(static_cast<size_t>(b.capacity) + kHeaderRoom));
  // Nothing has been marked sent or freed yet, so without a buffer all definitions and deletions
  // stay pending.
  if (!b.start) return;
  // A tenth of the band's dwords: 150 per row and 256 rows give 3840.
  b.threshold = static_cast<LONG>(int64_t(ctx->dwordsPerRow) * ctx->rows / 10);
  if (!out->headerWritten) {
    FlushPassThroughQueue(inst);
    WriteBandAreaHeader(inst);
  }
  const LONG number = band - out->bandPosition;
  BeginBlock(&b, number);

  // Definitions. One that cannot fit even an empty block (only past the
  // six-digit limit) is dropped: marked sent, never written.
  for (DownloadRecord* d = out->downloads; d; d = d->next) {
    if (d->sent) continue;
    // A version dropped before it was ever sent is defined only for this
    // band's own placements of it; one whose tile is gone, never.
    if (!d->tile || (d->deleted && !BandPlaces(ctx, d->id))) continue;
    const LONG size = ImageDefineSize(d);
    if (b.used + size > b.capacity) {
      FlushBlock(&b, true, inst);
      BeginBlock(&b, number);
    }
    const LONG at = b.used;
    if (Room(&b, size)) {
      Writer w{Data(&b) + at};
      w.U8(DL_IMAGE_DEFINE); w.U8(d->width); w.U8(d->height); w.U16(d->length);
      w.U8(static_cast<DWORD>(d->kind)); w.U16(d->id);
      w.Bytes(d->tile, d->length);
      w.Zeros(Pad4(8 + d->length));
    }
    d->sent = 1;
  }
  for (PatternRecord* p = out->patterns; p; p = p->next) {
    if (p->sent) continue;
    const LONG size = PatternDefineSize(p);
    if (b.used + size > b.capacity) {
      FlushBlock(&b, true, inst);
      BeginBlock(&b, number);
    }
    const LONG at = b.used;
    if (Room(&b, size)) {
      Writer w{Data(&b) + at};
      const WORD key = static_cast<WORD>((p->kind == 2 ? 0x4000 : 0) | (p->id & 0x3FFF));
      w.U8(DL_PATTERN_DEFINE); w.U8(p->dwordsPerRow); w.U16(p->rowsMinus1); w.U16(key); w.U16(0);
      w.Bytes(p->bits, static_cast<size_t>(size - 8));
    }
    p->sent = 1;
  }
  // Definitions get blocks of their own, so a compressed item later on cannot keep them from being
  // row-compressed.
  FlushBlock(&b, true, inst);
  BeginBlock(&b, number);

  // The band's items.
  const BYTE* it = ctx ? NodeItems(ctx->first) : nullptr;
  bool done = it == nullptr;
  while (!done) {
    bool full = false;
    const BYTE* next = EncodeItem(it, &b, &done, &full, planeForm, ctx);
    if (full) {
      // The same item is encoded again in a fresh block. The second attempt starts with an empty
      // block, so it either fits or falls through to the skip, and the loop cannot hang.
      if (b.used != 0) {
        FlushBlock(&b, !b.itemCompressed, inst);
        BeginBlock(&b, number);
        continue;
      }
      // Too large even for an empty block (only past the six-digit limit):
      // it can never go out, so it is stepped over instead of retried.
      next = it + ItemMemorySize(it[0]);
    }
    if (!next) break;
    it = next;
  }
  FlushBlock(&b, !b.itemCompressed, inst);
  BeginBlock(&b, number);

  // Deletions of dropped cache versions, then the pattern reset.
  for (DownloadRecord** pp = &out->downloads; *pp;) {
    DownloadRecord* d = *pp;
    if (!d->deleted) {
      pp = &d->next;
      continue;
    }
    // A version that was never sent is unknown to the printer and is just freed, with no delete
    // item.
    if (d->sent) {
      if (!Room(&b, 4)) {
        FlushBlock(&b, true, inst);
        BeginBlock(&b, number);
        // Cannot fail here: the block is empty and its capacity is far above four bytes.
        Room(&b, 4);
      }
      // Room has already moved the used count, so the claimed dword lies just behind it.
      Writer w{Data(&b) + b.used - 4};
      w.U8(DL_IMAGE_DELETE); w.U16(d->id); w.U8(0);
    }
    *pp = d->next;
    EngFree(d);
  }
  if (out->patternResetPending) {
    if (!Room(&b, 4)) {
      FlushBlock(&b, true, inst);
      BeginBlock(&b, number);
      Room(&b, 4);
    }
    Writer w{Data(&b) + b.used - 4};
    w.U8(DL_PATTERN_RESET); w.U8(0); w.U16(0);
    out->patternResetPending = 0;
    // The records are freed together with the reset item, so a pattern needed later has to be
    // recorded and defined anew.
    for (PatternRecord* p = out->patterns; p;) {
      PatternRecord* next = p->next;
      EngFree(p);
      p = next;
    }
    out->patterns = nullptr;
  }
  FlushBlock(&b, true, inst);
  EngFree(b.start);
}
