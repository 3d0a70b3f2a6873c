// Paint set-up and the paint procedures: rectangles and spans cut at band
// boundaries into rectangle, spans, row and block items.
#include "win95/engine/paint.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "win95/engine/pattern.h"
#include "win95/engine/spans.h"

namespace {

struct RopCell {
  LONG code, kind;
};

// Effective code and operand kind for a requested code, by source and
// pattern (r = the requested code).
RopCell Rewrite(LONG r, bool S, bool P) {
  const LONG col = (S ? 2 : 0) + (P ? 1 : 0);  // no S no P, no S P, S no P, S P
  auto pick = [&](RopCell a, RopCell b, RopCell c, RopCell d) {
    const RopCell cells[4] = {a, b, c, d};
    return cells[col];
  };
  const RopCell R1{r, 1}, R0{r, 0};
  switch (r) {
    case 0: return RopCell{0, 1};
    case 5: case 165: case 245: return pick({85, 1}, R1, {85, 1}, R1);
    case 10: case 90: case 250: return pick({170, 2}, R1, {170, 2}, R1);
    case 15: case 95: case 175: return pick({255, 1}, R1, {255, 1}, R1);
    case 17: return pick({85, 1}, {85, 1}, R0, R0);
    case 34: case 102: case 238: return pick({170, 2}, {170, 2}, R0, R0);
    case 51: case 187: return pick({255, 1}, {255, 1}, R0, R0);
    case 68: case 136: case 204: return pick({0, 1}, {0, 1}, R0, R0);
    case 80: case 160: case 240: return pick({0, 1}, R1, {0, 1}, R1);
    case 85: case 255: return R1;
    case 168: return pick({0, 1}, {160, 1}, {136, 0}, R0);
    case 171: return pick({255, 1}, {175, 1}, {187, 0}, R0);
    case 184: return pick({0, 1}, {240, 1}, {136, 0}, R0);
    case 192: return pick({0, 1}, {0, 1}, {0, 0}, R0);
    case 226: return pick({170, 2}, {170, 2}, {34, 0}, R0);
    case 236: return pick({0, 1}, {160, 1}, {204, 0}, R0);
    case 239: return pick({0, 1}, {240, 1}, {255, 1}, R0);
    case 251: return pick({255, 1}, {255, 1}, {187, 0}, R0);
    case 252: return pick({0, 1}, {240, 1}, {204, 0}, R0);
    default: return RopCell{r, 2};
  }
}

LONG ItemStatus(LONG r) { return r < 0 ? PGE_ERR_BANDMEMORY : r; }

LONG Clamp(int64_t v, LONG lo, LONG hi) { return v < lo ? lo : v > hi ? hi : static_cast<LONG>(v); }

// Keeps a pixel range inside the page; false when nothing is left.
bool ClipRange(PageObject* page, LONG* x0, LONG* x1, LONG* y0, LONG* y1) {
  if (*x0 < 0) *x0 = 0;
  if (*x1 > page->width - 1) *x1 = page->width - 1;
  if (*y0 < 0) *y0 = 0;
  if (*y1 > page->height - 1) *y1 = page->height - 1;
  return *x0 <= *x1 && *y0 <= *y1;
}

// One band piece of a row range.
struct Piece {
  LONG band, row, rows, y;  // band index, first row in band, row count, first device row
  BandEntry* entry;
  LONG top;  // band x band rows
};

// Walks the band pieces of rows y0..y1, making each band's context first.
template <typename F>
LONG ForPieces(PageObject* page, LONG y0, LONG y1, bool plain, F&& f) {
  const LONG R = page->bandRows;
  LONG r = 0;
  for (LONG y = y0; y <= y1 && r == 0;) {
    Piece p;
    p.band = y / R;
    p.row = y % R;
    p.rows = R - p.row;
    if (p.rows > y1 - y + 1) p.rows = y1 - y + 1;
    p.y = y;
    p.entry = &page->bands[p.band];
    p.top = p.band * R;
    LONG e = plain ? EnsureBandContextPlain(p.entry, p.band, page) : EnsureBandContext(p.entry, p.band, page);
    if (e != 0) {
      r = e < 0 ? PGE_ERR_BANDMEMORY : e;
      break;
    }
    page->activeBand = static_cast<SHORT>(p.band);
    r = f(p);
    y += p.rows;
  }
  page->activeBand = -1;
  return r;
}

LONG Dwords(LONG x0, LONG x1) { return x1 / 32 - x0 / 32 + 1; }

// ---- Procedures without source ----

LONG RectFill(LONG x0, LONG x1, LONG y0, LONG y1, PageObject* page) {
  if (!ClipRange(page, &x0, &x1, &y0, &y1)) return 0;
  const RectSpec base{static_cast<BYTE>(x0 % 32), static_cast<BYTE>(31 - x1 % 32), static_cast<WORD>(x0 / 32), 0,
                      static_cast<WORD>(Dwords(x0, x1))};
  return ForPieces(page, y0, y1, false, [&](const Piece& p) {
    RectSpec rect = base;
    rect.row = static_cast<BYTE>(p.row);
    return ItemStatus(PutRect(p.entry, p.top, rect, static_cast<BYTE>(p.rows - 1), page));
  });
}

LONG SpanFill(LONG x0, LONG x1, LONG y, PageObject* page) {
  LONG y1 = y;
  if (!ClipRange(page, &x0, &x1, &y, &y1)) return 0;
  return ForPieces(page, y, y, false, [&](const Piece& p) {
    BandSpan s{};
    s.startBit = static_cast<BYTE>(x0 % 32);
    s.startColumn = static_cast<WORD>(x0 / 32);
    s.endSkipBits = static_cast<BYTE>(31 - x1 % 32);
    s.row = static_cast<BYTE>(p.row);
    s.dwords = static_cast<WORD>(Dwords(x0, x1));
    return AddSpan(p.entry, p.top, s, page);
  });
}

// ---- 1-bit sources ----

const SourceDescriptor& Src(const PageObject* page) { return page->drawing->source; }

bool SourceBit(const SourceDescriptor& s, LONG stride, LONG x, LONG y) {
  const BYTE* row = s.bits + static_cast<size_t>(y) * stride;
  return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Sets bits b0..b1 of a row (bit 0 the high bit of byte 0).
void SetBits(BYTE* row, LONG b0, LONG b1) {
  if (b0 > b1) return;
  const LONG j0 = b0 >> 3, j1 = b1 >> 3;
  const BYTE first = static_cast<BYTE>(0xFF >> (b0 & 7)), last = static_cast<BYTE>(0xFF << (7 - (b1 & 7)));
  if (j0 == j1) {
    row[j0] |= first & last;
    return;
  }
  row[j0] |= first;
  if (j1 > j0 + 1) std::memset(row + j0 + 1, 0xFF, static_cast<size_t>(j1 - j0 - 1));
  row[j1] |= last;
}

// ORs n bits of a source row (bytes long) from its bit c into a row from
// its bit b, eight bytes at a time inside, a byte at a time at the ends;
// bits of the source's bytes outside c..c+n-1 are left out.
void OrShiftedBits(BYTE* out, LONG b, const BYTE* src, LONG bytes, LONG c, LONG n) {
  static_assert(std::endian::native == std::endian::little, "a word's first byte is its low byte, swapped to the top");
  if (n <= 0) return;
  const LONG k = c - b;  // source bit of an output bit, less the output bit
  const LONG kq = k >> 3, s = k & 7;
  const LONG j0 = b >> 3, j1 = (b + n - 1) >> 3;
  auto at = [&](LONG i) -> unsigned { return i >= 0 && i < bytes ? src[i] : 0u; };
  auto put = [&](LONG j) {
    unsigned v = ((at(j + kq) << s) | (at(j + kq + 1) >> (8 - s))) & 0xFF;
    if (j == j0) v &= 0xFFu >> (b & 7);
    if (j == j1) v &= (0xFFu << (7 - ((b + n - 1) & 7))) & 0xFF;
    out[j] |= static_cast<BYTE>(v);
  };
  put(j0);
  LONG j = j0 + 1;
  // Past the first output byte every source byte read lies at or after the
  // source's first (bit c); the words stop before the last output byte.
  for (; j + 8 <= j1 && j + kq + 8 < bytes; j += 8) {
    uint64_t v, o;
    std::memcpy(&v, src + j + kq, 8);
    v = __builtin_bswap64(v);
    if (s) v = (v << s) | (src[j + kq + 8] >> (8 - s));
    std::memcpy(&o, out + j, 8);
    o |= __builtin_bswap64(v);
    std::memcpy(out + j, &o, 8);
  }
  for (; j <= j1; ++j) put(j);
}

}  // namespace

namespace {

// The device columns x0..x1 of an upright picture as runs of one source
// column each, in device order: an enlargement's row is then made from its
// source row a run at a time, not a pixel at a time.
struct ColumnSpans {
  LONG count;
  LONG* column;  // count source columns
  LONG* length;  // and the device pixels each covers
};

void FreeColumnSpans(ColumnSpans* c) {
  EngFree(c->column);
  *c = ColumnSpans{};
}

// False when the picture is not scaled upright, the runs would be hardly
// longer than a pixel, or memory runs out: then rows are sampled pixel by
// pixel.
bool MakeColumnSpans(const PageObject* page, LONG x0, LONG x1, ColumnSpans* c) {
  *c = ColumnSpans{};
  const SourceDescriptor& s = Src(page);
  const LONG* m = page->samplingTransform;
  if (m[1] != 0 || m[2] != 0 || m[0] == 0 || m[0] == 0x10000) return false;
  const LONG n = x1 - x0 + 1;
  int64_t sx = int64_t(x0) * m[0] + m[4];
  LONG count = 0, last = -1;
  for (LONG k = 0; k < n; ++k, sx += m[0]) {
    const LONG col = Clamp(sx >> 16, 0, s.width - 1);
    if (col != last) ++count, last = col;
  }
  if (count * 4 > n) return false;
  c->column = static_cast<LONG*>(EngAlloc(sizeof(LONG) * 2 * static_cast<size_t>(count)));
  if (!c->column) return false;
  c->length = c->column + count;
  sx = int64_t(x0) * m[0] + m[4];
  last = -1;
  for (LONG k = 0; k < n; ++k, sx += m[0]) {
    const LONG col = Clamp(sx >> 16, 0, s.width - 1);
    if (col != last) {
      c->column[c->count] = col;
      c->length[c->count++] = 0;
      last = col;
    }
    ++c->length[c->count - 1];
  }
  return true;
}

// Rows of one band piece by sampling, through the column runs when there
// are some.
void SampleRowsBy(const ColumnSpans* spans, PageObject* page, LONG x0, LONG x1, LONG y, LONG rows, BYTE* out) {
  const SourceDescriptor& s = Src(page);
  const LONG* m = page->samplingTransform;
  const LONG stride = SourceRowBytes(&s);
  const LONG D = Dwords(x0, x1), base = (x0 / 32) * 32;
  // Without rotation or shear every row samples the same source columns:
  // a row that falls on the source row of the one before is its copy (an
  // enlargement's rows mostly are).
  const bool upright = m[1] == 0 && m[2] == 0;
  LONG lastRow = -1;
  for (LONG i = 0; i < rows; ++i) {
    const LONG dy = y + i;
    int64_t sx = int64_t(x0) * m[0] + int64_t(dy) * m[2] + m[4];
    int64_t sy = int64_t(x0) * m[1] + int64_t(dy) * m[3] + m[5];
    BYTE* row = out + static_cast<size_t>(i) * D * 4;
    if (m[0] != 0) {
      const LONG srow = Clamp(sy >> 16, 0, s.height - 1);
      if (upright && srow == lastRow) {
        std::memcpy(row, row - static_cast<size_t>(D) * 4, static_cast<size_t>(D) * 4);
        continue;
      }
      lastRow = srow;
      if (upright && m[0] == 0x10000) {
        // One to one across: source column x + t for pixel x, the source's
        // edge columns repeated beyond it; the row is the source row shifted.
        const int64_t t = (m[4] >> 16);
        const BYTE* srcRow = s.bits + static_cast<size_t>(srow) * stride;
        const int64_t inL = std::max<int64_t>(x0, -t), inR = std::min<int64_t>(x1, int64_t(s.width) - 1 - t);
        const int64_t leftEnd = std::min<int64_t>(x1, -t - 1), rightStart = std::max<int64_t>(x0, int64_t(s.width) - t);
        if (leftEnd >= x0 && SourceBit(s, stride, 0, srow)) SetBits(row, x0 - base, static_cast<LONG>(leftEnd) - base);
        if (rightStart <= x1 && SourceBit(s, stride, s.width - 1, srow))
          SetBits(row, static_cast<LONG>(rightStart) - base, x1 - base);
        if (inL <= inR)
          OrShiftedBits(row, static_cast<LONG>(inL) - base, srcRow, stride, static_cast<LONG>(inL + t),
                        static_cast<LONG>(inR - inL + 1));
        continue;
      }
      if (spans) {
        // Neighbouring runs of set source bits join into one span of ink.
        LONG at = x0 - base, from = -1;
        for (LONG j = 0; j < spans->count; ++j) {
          const bool ink = SourceBit(s, stride, spans->column[j], srow);
          if (ink && from < 0) from = at;
          if (!ink && from >= 0) SetBits(row, from, at - 1), from = -1;
          at += spans->length[j];
        }
        if (from >= 0) SetBits(row, from, at - 1);
        continue;
      }
      for (LONG x = x0; x <= x1; ++x, sx += m[0])
        if (SourceBit(s, stride, Clamp(sx >> 16, 0, s.width - 1), srow))
          row[(x - base) >> 3] |= static_cast<BYTE>(0x80 >> ((x - base) & 7));
    } else {
      const LONG scol = Clamp(sx >> 16, 0, s.width - 1);
      for (LONG x = x0; x <= x1; ++x, sy += m[1])
        if (SourceBit(s, stride, scol, Clamp(sy >> 16, 0, s.height - 1)))
          row[(x - base) >> 3] |= static_cast<BYTE>(0x80 >> ((x - base) & 7));
    }
  }
}

}  // namespace

// Builds rows of one band piece by sampling; rows x dwords dwords at out.
LONG SampleRows(PageObject* page, LONG x0, LONG x1, LONG y, LONG rows, BYTE* out) {
  ColumnSpans spans;
  const bool bySpans = MakeColumnSpans(page, x0, x1, &spans);
  SampleRowsBy(bySpans ? &spans : nullptr, page, x0, x1, y, rows, out);
  FreeColumnSpans(&spans);
  return 0;
}

namespace {

// Paints pixels x0..x1 of rows y0..y1 from data that `make` builds for each
// band piece into a block of its own: kind 1 one plane, kind 2 two; row
// items for the span procedures (rowItems), block items for the areas.
// make(page, x0, x1, y, rows, out) fills rows x dwords dwords at out (for
// two planes, plane 2 after plane 1) and gives 0, or PGE_ERR_NOMEMORY.
template <typename Make>
LONG PaintMadeRows(LONG x0, LONG x1, LONG y0, LONG y1, BYTE kind, bool rowItems, Make&& make, PageObject* page) {
  if (!ClipRange(page, &x0, &x1, &y0, &y1)) return 0;
  const LONG D = Dwords(x0, x1);
  return ForPieces(page, y0, y1, kind == 2, [&](const Piece& p) -> LONG {
    const size_t bytes = static_cast<size_t>(p.rows) * D * 4 * kind;
    void* block = NewPaintBlock(bytes);
    if (!block) return PGE_ERR_NOMEMORY;
    BYTE* data = PaintBlockData(block);
    const BYTE left = static_cast<BYTE>(x0 % 32), right = static_cast<BYTE>(31 - x1 % 32);
    const ItemPosition pos{0, static_cast<WORD>(x0 / 32), static_cast<BYTE>(p.row)};
    LONG r = make(page, x0, x1, p.y, p.rows, data);
    if (r == 0)
      r = ItemStatus(rowItems ? PutRow(p.entry, kind, p.top, data, left, right, pos, static_cast<WORD>(D),
                                       static_cast<LONG>(bytes), page)
                              : PutBlock(p.entry, kind, p.top, data, left, right, pos, static_cast<WORD>(D),
                                         static_cast<BYTE>(p.rows - 1), static_cast<LONG>(bytes), page));
    if (r != 0) {
      EngFree(block);
      return r;
    }
    return KeepPaintBlock(p.entry, block, page);
  });
}

// The column runs are made once for all the band pieces of the area.
LONG SampledArea(LONG x0, LONG x1, LONG y0, LONG y1, PageObject* page) {
  ColumnSpans spans{};
  bool made = false, bySpans = false;
  const LONG r = PaintMadeRows(x0, x1, y0, y1, 1, false,
                               [&](PageObject* pg, LONG a, LONG b, LONG y, LONG rows, BYTE* out) -> LONG {
                                 if (!made) bySpans = MakeColumnSpans(pg, a, b, &spans), made = true;
                                 SampleRowsBy(bySpans ? &spans : nullptr, pg, a, b, y, rows, out);
                                 return 0;
                               },
                               page);
  FreeColumnSpans(&spans);
  return r;
}
LONG SampledSpan(LONG x0, LONG x1, LONG y, PageObject* page) {
  return PaintMadeRows(x0, x1, y, y, 1, true, SampleRows, page);
}

// Translation only: the source is copied (or referred to) row by row.
LONG TranslatedArea(LONG x0, LONG x1, LONG y0, LONG y1, PageObject* page) {
  if (!ClipRange(page, &x0, &x1, &y0, &y1)) return 0;
  const SourceDescriptor& s = Src(page);
  const LONG tx = page->samplingTransform[4] >> 16, ty = page->samplingTransform[5] >> 16;
  const LONG d = Clamp(int64_t(x0) + tx, 0, s.width - 1), e = Clamp(int64_t(x1) + tx, 0, s.width - 1);
  const LONG firstRow = Clamp(int64_t(y0) + ty, 0, s.height - 1);
  const LONG D = (x1 - x0 + 32) / 32;
  const LONG stride = SourceRowBytes(&s);
  if (page->imageShare) page->imageOwnership = 2;
  LONG srcRow = firstRow;
  return ForPieces(page, y0, y1, false, [&](const Piece& p) -> LONG {
    const LONG o = p.rows;
    const bool direct = D >= s.rowLength && srcRow + o <= s.height && e / 32 < s.rowLength;
    LONG r;
    if (!direct) {
      const size_t bytes = static_cast<size_t>(o) * D * 4;
      void* block = NewPaintBlock(bytes);
      if (!block) return PGE_ERR_NOMEMORY;
      ShiftedRowCopy(&s, PaintBlockData(block), D * 4, d, e, srcRow, srcRow + o - 1);
      r = PutBlock(p.entry, 1, p.top, PaintBlockData(block), 0, static_cast<BYTE>(31 - (e - d) % 32),
                   ItemPosition{static_cast<BYTE>(x0 % 32), static_cast<WORD>(x0 / 32), static_cast<BYTE>(p.row)},
                   static_cast<WORD>(D), static_cast<BYTE>(o - 1), static_cast<LONG>(bytes), page);
      if (r != 0) {
        EngFree(block);
        return ItemStatus(r);
      }
      r = KeepPaintBlock(p.entry, block, page);
    } else {
      const BYTE left = static_cast<BYTE>(d % 32);
      const BYTE shift = static_cast<BYTE>(((x0 - left) % 32 + 32) % 32);
      const LONG dw = e / 32 - d / 32 + 1;
      const BYTE* data = s.bits + static_cast<size_t>(srcRow) * stride + static_cast<size_t>(d / 32) * 4;
      const LONG memBytes = page->imageShare ? o * dw * 4 : 0;
      r = ItemStatus(PutBlock(p.entry, 1, p.top, data, left, static_cast<BYTE>(31 - e % 32),
                              ItemPosition{shift, static_cast<WORD>(x0 / 32), static_cast<BYTE>(p.row)},
                              static_cast<WORD>(dw), static_cast<BYTE>(o - 1), memBytes, page));
      if (r == 0 && page->imageShare && !(p.entry->context && p.entry->context->raster))
        r = AddSharedBitmap(&p.entry->resources, page->imageShare);
    }
    srcRow += o;
    return r;
  });
}

// Quarter and half turns: the strip of the source that maps onto a band
// piece is copied out and turned.
LONG TurnedArea(LONG index, LONG x0, LONG x1, LONG y0, LONG y1, PageObject* page) {
  if (!ClipRange(page, &x0, &x1, &y0, &y1)) return 0;
  const SourceDescriptor& s = Src(page);
  const LONG tx = page->samplingTransform[4] >> 16, ty = page->samplingTransform[5] >> 16;
  const LONG D = (x1 - x0 + 32) / 32;
  return ForPieces(page, y0, y1, false, [&](const Piece& p) -> LONG {
    const LONG o = p.rows, y = p.y, span = x1 - x0 + 1;
    LONG c0, c1, r0, r1, w, h;
    if (index == 5) {
      c0 = tx - y - o + 1, c1 = tx - y, r0 = x0 + ty, r1 = x1 + ty, w = o, h = span;
    } else if (index == 6) {
      c0 = tx - x1, c1 = tx - x0, r0 = ty - y - o + 1, r1 = ty - y, w = span, h = o;
    } else {
      c0 = tx + y, c1 = tx + y + o - 1, r0 = ty - x1, r1 = ty - x0, w = o, h = span;
    }
    (void)c1;
    const LONG stripStride = (w + 31) / 32 * 4;
    BYTE* strip = static_cast<BYTE*>(EngAllocZero(static_cast<size_t>(stripStride) * h));
    if (!strip) return PGE_ERR_NOMEMORY;
    ShiftedRowCopy(&s, strip, stripStride, c0, c0 + w - 1, r0, r1);
    const size_t bytes = static_cast<size_t>(o) * D * 4;
    void* block = NewPaintBlock(bytes);
    if (!block) {
      EngFree(strip);
      return PGE_ERR_NOMEMORY;
    }
    BYTE* dst = PaintBlockData(block);
    if (index == 5) RotateQuarter(strip, stripStride, w, h, dst, D * 4);
    else if (index == 6) RotateHalf(strip, stripStride, w, h, dst, D * 4);
    else RotateThreeQuarter(strip, stripStride, w, h, dst, D * 4);
    EngFree(strip);
    LONG r = PutBlock(p.entry, 1, p.top, dst, 0, static_cast<BYTE>(31 - (x1 - x0) % 32),
                      ItemPosition{static_cast<BYTE>(x0 % 32), static_cast<WORD>(x0 / 32), static_cast<BYTE>(p.row)},
                      static_cast<WORD>(D), static_cast<BYTE>(o - 1), static_cast<LONG>(bytes), page);
    if (r != 0) {
      EngFree(block);
      return ItemStatus(r);
    }
    return KeepPaintBlock(p.entry, block, page);
  });
}
LONG QuarterArea(LONG x0, LONG x1, LONG y0, LONG y1, PageObject* page) { return TurnedArea(5, x0, x1, y0, y1, page); }
LONG HalfArea(LONG x0, LONG x1, LONG y0, LONG y1, PageObject* page) { return TurnedArea(6, x0, x1, y0, y1, page); }
LONG ThreeQuarterArea(LONG x0, LONG x1, LONG y0, LONG y1, PageObject* page) {
  return TurnedArea(7, x0, x1, y0, y1, page);
}

// ---- Gray images ----

}  // namespace

LONG GraySample(const SourceDescriptor& s, LONG x, LONG y, const BYTE* correction) {
  const BYTE* row = s.bits + static_cast<size_t>(y) * s.rowLength;
  LONG v;
  switch (s.bitsPerPixel) {
    case 1: v = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0; break;
    case 2: v = ((row[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 85; break;
    case 4: v = ((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15) * 17; break;
    default: v = row[x]; break;
  }
  return correction ? correction[v] : v;
}

namespace {

LONG Round16(int64_t v) { return static_cast<LONG>((v + 0x8000) >> 16); }

// The screen laid out for screening a row: for every screen row, the three
// thresholds of each column sorted (low, middle, high) and held below 255,
// over a period of columns that is a multiple of both the screen's width and
// 8, and 64 columns more so that 64 columns can be read from any byte
// boundary. A pixel of gray g then prints n of its levels where n of the
// thresholds are at least g; white (255) prints none, black (0) all three.
// Without a screen, thresholds of 0: black prints all levels, the rest none.
struct ScreenLayout {
  BYTE* table;   // rows x 3 x stride: low, middle, high
  LONG period;   // columns; the table starts at column 0
  LONG stride;   // period + 64
  LONG rows;
  LONG width;
};

constexpr LONG kMaxLaidOutColumns = 4096;

// False when the screen is too large to lay out (then the pixels are
// screened one by one from the screen itself) or memory runs out.
bool LayOutScreen(const DefaultScreen* scr, ScreenLayout* L) {
  const LONG sw = scr && scr->bytesPerRow >= 3 && scr->rows > 0 ? scr->bytesPerRow / 3 : 0;
  L->width = sw ? sw : 1;
  L->rows = sw ? scr->rows : 1;
  LONG period = L->width;
  while (period % 8) period += L->width;
  L->period = period;
  if (period > kMaxLaidOutColumns) return false;
  L->stride = period + 64;
  L->table = static_cast<BYTE*>(EngAlloc(static_cast<size_t>(L->rows) * 3 * L->stride));
  if (!L->table) {
    L->period = 0;
    return false;
  }
  for (LONG r = 0; r < L->rows; ++r) {
    BYTE* lo = L->table + static_cast<size_t>(r) * 3 * L->stride;
    BYTE* mid = lo + L->stride;
    BYTE* hi = mid + L->stride;
    for (LONG c = 0; c < L->stride; ++c) {
      BYTE t[3] = {0, 0, 0};
      if (sw) {
        const BYTE* cell = scr->thresholds + static_cast<size_t>(r) * scr->bytesPerRow + 3 * (c % sw);
        for (int i = 0; i < 3; ++i) t[i] = cell[i] < 254 ? cell[i] : 254;
      }
      if (t[0] > t[1]) std::swap(t[0], t[1]);
      if (t[1] > t[2]) std::swap(t[1], t[2]);
      if (t[0] > t[1]) std::swap(t[0], t[1]);
      lo[c] = t[0], mid[c] = t[1], hi[c] = t[2];
    }
  }
  return true;
}

// Screens n samples of device row dy from column x (x - bx is the row's
// first column, bx < 32) into the row's two planes, ORing the bits in.
void ScreenRow(const ScreenLayout& L, LONG dy, LONG x, LONG bx, const BYTE* g, LONG n, BYTE* q1, BYTE* q2) {
  const BYTE* lo = L.table + static_cast<size_t>(dy % L.rows) * 3 * L.stride;
  const BYTE* mid = lo + L.stride;
  const BYTE* hi = mid + L.stride;
  LONG c = x % L.period;  // table column of sample k
  LONG k = 0, bit = bx;
  auto one = [&]() {
    const BYTE v = g[k];
    const unsigned m1 = v <= mid[c], m2 = (v <= lo[c]) ^ m1 ^ (v <= hi[c]);
    const BYTE mask = static_cast<BYTE>(0x80 >> (bit & 7));
    if (m1) q1[bit >> 3] |= mask;
    if (m2) q2[bit >> 3] |= mask;
    ++k, ++bit;
    if (++c == L.period) c = 0;
  };
  while (k < n && (bit & 7)) one();
#if defined(__SSE2__) && defined(__x86_64__)
  const __m128i weights = _mm_set_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m128i zero = _mm_setzero_si128();
  // 16 pixels: for each plane, the two output bytes in the low bits of the
  // two halves (each lane keeps its pixel's bit of the byte; the sum of a
  // half's eight lanes, their bits apart, is the byte).
  auto sixteen = [&](const BYTE* v16, LONG col, __m128i* s1, __m128i* s2) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v16));
    const __m128i tl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo + col));
    const __m128i tm = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + col));
    const __m128i th = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi + col));
    // v <= t exactly where max(v, t) is t.
    const __m128i el = _mm_cmpeq_epi8(_mm_max_epu8(v, tl), tl);
    const __m128i em = _mm_cmpeq_epi8(_mm_max_epu8(v, tm), tm);
    const __m128i eh = _mm_cmpeq_epi8(_mm_max_epu8(v, th), th);
    *s1 = _mm_sad_epu8(_mm_and_si128(em, weights), zero);
    *s2 = _mm_sad_epu8(_mm_and_si128(_mm_xor_si128(_mm_xor_si128(el, em), eh), weights), zero);
  };
  // Four sums of 16 pixels into the eight bytes of 64 pixels.
  auto gather = [&](__m128i a, __m128i b, __m128i c2, __m128i d) {
    const __m128i u = _mm_or_si128(_mm_or_si128(a, _mm_slli_epi64(b, 16)),
                                   _mm_or_si128(_mm_slli_epi64(c2, 32), _mm_slli_epi64(d, 48)));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_or_si128(u, _mm_slli_epi64(_mm_unpackhi_epi64(u, u), 8))));
  };
  auto orInto = [](BYTE* p, uint64_t bits) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    w |= bits;
    std::memcpy(p, &w, 8);
  };
  for (; k + 64 <= n; k += 64, bit += 64) {
    __m128i a1, a2, b1, b2, c1, c2, d1, d2;
    sixteen(g + k, c, &a1, &a2);
    sixteen(g + k + 16, c + 16, &b1, &b2);
    sixteen(g + k + 32, c + 32, &c1, &c2);
    sixteen(g + k + 48, c + 48, &d1, &d2);
    orInto(q1 + (bit >> 3), gather(a1, b1, c1, d1));
    orInto(q2 + (bit >> 3), gather(a2, b2, c2, d2));
    c += 64;
    while (c >= L.period) c -= L.period;
  }
  for (; k + 16 <= n; k += 16, bit += 16) {
    __m128i s1, s2;
    sixteen(g + k, c, &s1, &s2);
    const unsigned b1 = static_cast<unsigned>(_mm_cvtsi128_si32(s1)) | (static_cast<unsigned>(_mm_extract_epi16(s1, 4)) << 8);
    const unsigned b2 = static_cast<unsigned>(_mm_cvtsi128_si32(s2)) | (static_cast<unsigned>(_mm_extract_epi16(s2, 4)) << 8);
    BYTE* o1 = q1 + (bit >> 3);
    BYTE* o2 = q2 + (bit >> 3);
    o1[0] = static_cast<BYTE>(o1[0] | b1);
    o1[1] = static_cast<BYTE>(o1[1] | (b1 >> 8));
    o2[0] = static_cast<BYTE>(o2[0] | b2);
    o2[1] = static_cast<BYTE>(o2[1] | (b2 >> 8));
    c += 16;
    while (c >= L.period) c -= L.period;
  }
#endif
  while (k < n) one();
}

// The same for a screen too large to lay out, pixel by pixel from the
// screen itself.
void ScreenRowDirect(const DefaultScreen* scr, LONG dy, LONG x, LONG bx, const BYTE* g, LONG n, BYTE* q1,
                     BYTE* q2) {
  const LONG sw = scr->bytesPerRow / 3;
  const BYTE* srow = scr->thresholds + static_cast<size_t>(dy % scr->rows) * scr->bytesPerRow;
  LONG sc = x % sw;
  for (LONG k = 0; k < n; ++k) {
    const LONG v = g[k];
    const BYTE* t = srow + 3 * sc;
    LONG lv = 0;
    if (v == 0) lv = 3;
    else if (v != 255) lv = (t[0] >= v) + (t[1] >= v) + (t[2] >= v);
    const LONG b = bx + k;
    const BYTE mask = static_cast<BYTE>(0x80 >> (b & 7));
    if (lv >= 2) q1[b >> 3] |= mask;
    if (lv & 1) q2[b >> 3] |= mask;
    if (++sc == sw) sc = 0;
  }
}

// An upright enlargement's source columns as runs: the device row's samples
// are source columns first, first + 1, ... each taken runs[j] times (columns
// that never step back and never skip one). Between pairFrom and pairTo every
// run is two, the common doubling, which is widened 16 samples at a time.
struct ColumnRuns {
  LONG first;
  LONG count;
  LONG* runs;
  LONG pairFrom, pairTo;
};

// False when the columns are not such runs (reduced, mirrored) or memory
// runs out; then the columns are gathered one by one.
bool MakeColumnRuns(const LONG* columns, LONG n, ColumnRuns* R) {
  for (LONG k = 1; k < n; ++k)
    if (columns[k] != columns[k - 1] && columns[k] != columns[k - 1] + 1) return false;
  R->first = columns[0];
  R->count = columns[n - 1] - columns[0] + 1;
  R->runs = static_cast<LONG*>(EngAlloc(sizeof(LONG) * static_cast<size_t>(R->count)));
  if (!R->runs) return false;
  std::fill(R->runs, R->runs + R->count, 0);
  for (LONG k = 0; k < n; ++k) ++R->runs[columns[k] - R->first];
  // The longest stretch of doubled columns.
  R->pairFrom = R->pairTo = 0;
  for (LONG j = 0; j < R->count;) {
    if (R->runs[j] != 2) {
      ++j;
      continue;
    }
    LONG e = j;
    while (e < R->count && R->runs[e] == 2) ++e;
    if (e - j > R->pairTo - R->pairFrom) R->pairFrom = j, R->pairTo = e;
    j = e;
  }
  return true;
}

// One device row's samples from source row src through the runs; out has 8
// bytes of room past the row's end.
void SampleRuns(const ColumnRuns& R, const BYTE* src, const BYTE* corr, BYTE* out) {
  const BYTE* p = src + R.first;
  auto runs = [&](LONG j, LONG end) {
    for (; j < end; ++j) {
      const BYTE v = corr ? corr[p[j]] : p[j];
      const uint64_t w = v * 0x0101010101010101ull;
      for (LONG r = R.runs[j]; r > 0; r -= 8) {
        std::memcpy(out, &w, 8);
        out += r < 8 ? r : 8;
      }
    }
  };
  runs(0, R.pairFrom);
  LONG j = R.pairFrom;
#if defined(__SSE2__) && defined(__x86_64__)
  for (; j + 8 <= R.pairTo; j += 8, out += 16) {
    uint64_t eight;
    if (corr) {
      eight = 0;
      for (int b = 0; b < 8; ++b) eight |= uint64_t(corr[p[j + b]]) << (8 * b);
    } else {
      std::memcpy(&eight, p + j, 8);
    }
    const __m128i v = _mm_cvtsi64_si128(static_cast<long long>(eight));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, v));
  }
#endif
  runs(j, R.count);
}

// What the rows x0..x1 of one gray picture share from band piece to band
// piece: the samples of the last device row, the screen laid out, and for
// upright 8-bit pictures the source column of each device column.
struct GrayPlan {
  BYTE* samples;
  ScreenLayout layout;
  bool laidOut;
  LONG* columns;
  ColumnRuns runs;
  bool byRuns;
  const BYTE* row;  // the samples of the last device row made
  LONG prevX, prevY;
};

void CloseGrayPlan(GrayPlan* g) {
  EngFree(g->runs.runs);
  EngFree(g->columns);
  EngFree(g->layout.table);
  EngFree(g->samples);
  *g = GrayPlan{};
}

// For `rows` device rows to come: 0, or PGE_ERR_NOMEMORY (nothing held).
LONG OpenGrayPlan(PageObject* page, LONG x0, LONG x1, LONG rows, GrayPlan* g) {
  *g = GrayPlan{};
  g->prevX = g->prevY = -1;
  const SourceDescriptor& s = Src(page);
  const LONG* m = page->samplingTransform;
  const DefaultScreen* scr = static_cast<const DefaultScreen*>(page->screen);
  const LONG n = x1 - x0 + 1;
  g->samples = static_cast<BYTE*>(EngAlloc(static_cast<size_t>(n) + 8));
  if (!g->samples) return PGE_ERR_NOMEMORY;
  g->row = g->samples;
  g->laidOut = LayOutScreen(scr, &g->layout);
  if (!g->laidOut && g->layout.period == 0) {  // not too large: out of memory
    CloseGrayPlan(g);
    return PGE_ERR_NOMEMORY;
  }
  // Without shear every device row takes the same source columns.
  if (m[1] == 0 && m[2] == 0 && s.bitsPerPixel == 8 && m[0] != 0x10000 && rows > 1) {
    g->columns = static_cast<LONG*>(EngAlloc(sizeof(LONG) * static_cast<size_t>(n)));
    int64_t sx = int64_t(x0) * m[0] + m[4];
    for (LONG k = 0; g->columns && k < n; ++k, sx += m[0]) g->columns[k] = Clamp(Round16(sx), 0, s.width - 1);
  }
  g->byRuns = g->columns && MakeColumnRuns(g->columns, n, &g->runs);
  return 0;
}

// Device rows y .. y + rows - 1 of the plan's picture into two planes.
void GrayPlanRows(GrayPlan* g, PageObject* page, LONG x0, LONG x1, LONG y, LONG rows, BYTE* planes) {
  const SourceDescriptor& s = Src(page);
  const LONG* m = page->samplingTransform;
  const DefaultScreen* scr = static_cast<const DefaultScreen*>(page->screen);
  const BYTE* corr = page->correction;
  const LONG n = x1 - x0 + 1, D = Dwords(x0, x1), base = (x0 / 32) * 32;
  BYTE* samples = g->samples;
  const LONG* columns = g->columns;
  const size_t plane = static_cast<size_t>(rows) * D * 4;
  for (LONG i = 0; i < rows; ++i) {
    const LONG dy = y + i;
    int64_t sx = int64_t(x0) * m[0] + int64_t(dy) * m[2] + m[4];
    int64_t sy = int64_t(x0) * m[1] + int64_t(dy) * m[3] + m[5];
    const LONG fx = Clamp(Round16(sx), 0, s.width - 1), fy = Clamp(Round16(sy), 0, s.height - 1);
    if (fx != g->prevX || fy != g->prevY) {
      g->row = samples;
      if (m[1] == 0) {
        // The common case: one source row for the whole device row.
        const BYTE* src = s.bits + static_cast<size_t>(fy) * s.rowLength;
        const int64_t first = Round16(sx);
        if (m[0] == 0x10000 && s.bitsPerPixel == 8 && first >= 0 && first + n <= s.width) {
          // One to one inside the source: the source row itself, or mapped.
          if (!corr) {
            g->row = src + first;
          } else {
            for (LONG k = 0; k < n; ++k) samples[k] = corr[src[first + k]];
          }
        } else if (g->byRuns) {
          SampleRuns(g->runs, src, corr, samples);
        } else if (s.bitsPerPixel == 8 && columns) {
          if (corr) {
            for (LONG k = 0; k < n; ++k) samples[k] = corr[src[columns[k]]];
          } else {
            for (LONG k = 0; k < n; ++k) samples[k] = src[columns[k]];
          }
        } else if (s.bitsPerPixel == 8) {
          for (LONG k = 0; k < n; ++k, sx += m[0]) {
            const BYTE v = src[Clamp(Round16(sx), 0, s.width - 1)];
            samples[k] = corr ? corr[v] : v;
          }
        } else {
          for (LONG k = 0; k < n; ++k, sx += m[0])
            samples[k] = static_cast<BYTE>(GraySample(s, Clamp(Round16(sx), 0, s.width - 1), fy, corr));
        }
      } else {
        for (LONG k = 0; k < n; ++k) {
          const LONG px = Clamp(Round16(sx), 0, s.width - 1), py = Clamp(Round16(sy), 0, s.height - 1);
          samples[k] = static_cast<BYTE>(GraySample(s, px, py, corr));
          sx += m[0];
          sy += m[1];
        }
      }
      g->prevX = fx;
      g->prevY = fy;
    }
    // Screen the row: the screen column follows the device column, the
    // screen row the device row.
    BYTE* q1 = planes + static_cast<size_t>(i) * D * 4;
    if (g->laidOut) ScreenRow(g->layout, dy, x0, x0 - base, g->row, n, q1, q1 + plane);
    else ScreenRowDirect(scr, dy, x0, x0 - base, g->row, n, q1, q1 + plane);
  }
}

}  // namespace

LONG GrayRows(PageObject* page, LONG x0, LONG x1, LONG y, LONG rows, BYTE* planes) {
  GrayPlan g;
  if (const LONG r = OpenGrayPlan(page, x0, x1, rows, &g)) return r;
  GrayPlanRows(&g, page, x0, x1, y, rows, planes);
  CloseGrayPlan(&g);
  return 0;
}

namespace {

// One plan for all the band pieces of the area: the screen, the columns and
// the last row's samples are made once, not again for every band.
LONG GrayArea(LONG x0, LONG x1, LONG y0, LONG y1, PageObject* page) {
  GrayPlan plan{};
  bool open = false;
  const LONG rowsAhead = y1 - y0 + 1;
  const LONG r = PaintMadeRows(x0, x1, y0, y1, 2, false,
                               [&](PageObject* pg, LONG a, LONG b, LONG y, LONG rows, BYTE* out) -> LONG {
                                 if (!open) {
                                   if (const LONG e = OpenGrayPlan(pg, a, b, rowsAhead, &plan)) return e;
                                   open = true;
                                 }
                                 GrayPlanRows(&plan, pg, a, b, y, rows, out);
                                 return 0;
                               },
                               page);
  if (open) CloseGrayPlan(&plan);
  return r;
}
LONG GraySpan(LONG x0, LONG x1, LONG y, PageObject* page) {
  return PaintMadeRows(x0, x1, y, y, 2, true, GrayRows, page);
}

struct ProcPair {
  PaintAreaProc area;
  PaintSpanProc span;
};
const ProcPair kProcs[10] = {
    {RectFill, SpanFill},           {TranslatedArea, SampledSpan}, {nullptr, nullptr}, {nullptr, nullptr},
    {SampledArea, SampledSpan},     {QuarterArea, SampledSpan},    {HalfArea, SampledSpan},
    {ThreeQuarterArea, SampledSpan}, {GrayArea, GraySpan},          {nullptr, nullptr},
};

LONG Setup(const SourceDescriptor* source, const LONG* transform, const GraphicsState* gs, PageObject* page,
           LONG rop) {
  PageDrawing* d = page->drawing;
  if (source) {
    d->source = *source;
  } else {
    d->source = SourceDescriptor{};
    d->source.bitsPerPixel = 1;
  }
  page->source = source ? &d->source : nullptr;
  static const LONG kIdentity[6] = {0x10000, 0, 0, 0x10000, 0, 0};
  std::memcpy(page->samplingTransform, transform ? transform : kIdentity, sizeof page->samplingTransform);
  const LONG r = SelectPagePattern(gs, page);
  RewriteRop(rop, page);
  ChooseProcedures(page);
  return r;
}

}  // namespace

LONG PaintSetup(const SourceDescriptor* source, const LONG* transform, const GraphicsState* gs, PageObject* page) {
  return Setup(source, transform, gs, page, gs->fillRop);
}

LONG PaintSetupStroke(const SourceDescriptor* source, const LONG* transform, const GraphicsState* gs,
                      PageObject* page) {
  return Setup(source, transform, gs, page, gs->strokeRop);
}

void RewriteRop(LONG requested, PageObject* page) {
  const RopCell c = Rewrite(requested & 0xFF, page->source != nullptr, page->pattern != nullptr);
  page->rop = c.code;
  page->operandKind = c.kind;
  page->requestedRop = requested & 0xFF;
}

void ChooseProcedures(PageObject* page) {
  PageDrawing* d = page->drawing;
  LONG index = 0;
  if (page->operandKind != kOperandNoSource && page->source) {
    const LONG* m = page->samplingTransform;
    const LONG fmt = d->source.rowFormat;
    if (fmt == kRowsGray) index = 8;
    else if (m[0] == 0x10000 && m[1] == 0 && m[2] == 0 && m[3] == 0x10000) index = fmt == kRowsDwords ? 1 : 4;
    else if (fmt != kRowsDwords) index = 4;
    else if (m[0] == 0 && m[1] == 0x10000 && m[2] == -0x10000 && m[3] == 0) index = 5;
    else if (m[0] == -0x10000 && m[1] == 0 && m[2] == 0 && m[3] == -0x10000) index = 6;
    else if (m[0] == 0 && m[1] == -0x10000 && m[2] == 0x10000 && m[3] == 0) index = 7;
    else index = 4;
  }
  d->procIndex = index;
  d->area = kProcs[index].area;
  d->span = kProcs[index].span;
}

LONG SourceRowBytes(const SourceDescriptor* src) {
  switch (src->rowFormat) {
    case kRowsDwords: return src->rowLength * 4;
    case kRowsWords: return src->rowLength * 2;
    default: return src->rowLength;
  }
}

void ShiftedRowCopy(const SourceDescriptor* src, BYTE* dest, LONG destStride, LONG x, LONG lastX, LONG firstRow,
                    LONG lastRow) {
  (void)lastX;  // whole destination rows are copied
  const LONG stride = SourceRowBytes(src);
  const LONG srcBytes = (src->width + 7) / 8 < stride ? (src->width + 7) / 8 : stride;
  const LONG byte0 = x >= 0 ? x / 8 : -((-x + 7) / 8);
  const LONG s = x - byte0 * 8;  // x mod 8, also for negative x
  auto at = [&](const BYTE* row, LONG i) -> LONG { return (i >= 0 && i < srcBytes) ? row[i] : 0; };
  for (LONG r = firstRow; r <= lastRow; ++r) {
    BYTE* out = dest + static_cast<size_t>(r - firstRow) * destStride;
    if (r < 0 || r >= src->height) {
      std::memset(out, 0, static_cast<size_t>(destStride));
      continue;
    }
    const BYTE* row = src->bits + static_cast<size_t>(r) * stride;
    for (LONG i = 0; i < destStride; ++i) {
      const LONG b = at(row, byte0 + i);
      out[i] = static_cast<BYTE>(s ? ((b << s) | (at(row, byte0 + i + 1) >> (8 - s))) : b);
    }
  }
}
