// Band rendering: the interpreter of band items. It keeps a raster state,
// walks the items and hands each drawing item to the blitter of the current
// raster operation, on plane 1 and, for a two-plane band, on plane 2.
//
// Items come from the engine itself, but every drawing item is still checked
// against the planes before it is drawn: one that would reach outside the
// band draws nothing.
#include <cstring>

#include "win95/engine/blit.h"
#include "win95/engine/engine.h"

namespace {

// Pattern used when an operation reads the pattern and none was selected:
// solid ink, both planes (what a black colour without a screen means).
const DWORD kSolidTile[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};

// Both counts are divisors in SetPatternPhase and SpanPass, so a missing pattern must be replaced
// before either takes a remainder. PatternPass puts the old pointer back when its pass ends, so a
// null pointer brings the fallback in again on the next pass.
void EnsurePattern(RasterState* rs) {
  if (!rs->patternBits || rs->patternDwords <= 0 || rs->patternRows <= 0) {
    rs->patternBits = reinterpret_cast<const BYTE*>(kSolidTile);
    rs->patternDwords = 1;
    rs->patternRows = 1;
    rs->patternBitsKind = 2;
  }
}

// Pattern phase for the destination column x and band row y; plane 2 uses
// the tile's second plane when the tile has one. unitScale is 4 for the
// byte blitters (k and the column in bytes), else 1.
void SetPatternPhase(RasterState* rs, LONG x, LONG y, bool plane2, BlitDest* d, LONG byteInDword = 0) {
  EnsurePattern(rs);
  const LONG k = rs->patternDwords;
  // The phase moves the tile against the band: with phase 5 and 8 tile rows, band row 6 uses tile
  // row 11 % 8 = 3, which for k = 1 starts 12 bytes into the tile.
  const LONG prow = (rs->patternPhase + y) % rs->patternRows;
  d->patternColumn = x % k;
  d->patternRow = prow;
  // PatternPass has already moved patternBits to the second plane's tile where that applies, so
  // the same arithmetic serves both planes.
  const BYTE* base = rs->patternBits;
  (void)byteInDword;
  rs->currentPatternRow = base + static_cast<size_t>(prow) * k * 4;
  (void)plane2;
}

// Tile base for a plane pass (plane 2 of a two-plane tile lies after plane 1).
struct PatternPass {
  RasterState* rs;
  const BYTE* savedBits;
  bool shifted;
  PatternPass(RasterState* r, bool plane2) : rs(r), savedBits(r->patternBits), shifted(false) {
    // Both kinds are tested because RenderPatternSelect sets patternKind even when no record
    // matches, while the bits stay those of an earlier pattern; a tile without a second plane must
    // not be read past its end.
    if (plane2 && rs->patternNeeded && rs->patternKind == 2 && rs->patternBitsKind == 2 && rs->patternBits) {
      // For 8 rows of one dword the second plane's tile starts 32 bytes on.
      rs->patternBits += static_cast<size_t>(rs->patternRows) * rs->patternDwords * 4;
      shifted = true;
    }
  }
  // Without this the offset would add up from one plane 2 pass to the next, and plane 1 would then
  // read the wrong tile.
  ~PatternPass() { rs->patternBits = savedBits; }
};

// Units a shifted row touches, counted from the destination pointer.
LONG TouchedUnits(LONG n, LONG L, LONG s, LONG R, LONG w) {
  // L and R are pixels skipped at the two ends, s the shift and w the unit width in bits. Two
  // dwords shifted by 4 with no skips end at bit 67 and touch 3 units; with R = 8 they end at bit
  // 59 and touch 2.
  if (n <= 0) return 0;
  LONG p0 = L + s;
  LONG pend = w * n - 1 - R + s;
  LONG first = p0 / w;
  LONG last = pend / w;
  // When the skips use up the whole row, the result is still one unit, never zero or less.
  if (last < first) last = first;
  return last - first + 1;
}

bool RowFits(const RasterState* rs, LONG column, LONG row, LONG rows, LONG units) {
  // A row may end exactly at the band's edge: column 70 with 3 units fits W = 73 but not W = 72.
  return column >= 0 && row >= 0 && rows >= 0 && row + rows <= rs->rows && column + units <= rs->W;
}

// Does no checking of its own, so RowFits must have passed first. With W = 100, row 2 and column 3
// give byte offset 812.
BYTE* DestAt(DWORD* plane, const RasterState* rs, LONG column, LONG row) {
  return reinterpret_cast<BYTE*>(plane) + (static_cast<size_t>(row) * rs->W + column) * 4;
}

bool ConstantSource(const RasterState* rs) { return rs->rop == 0 || rs->rop == 255; }

// The row buffer filled with ink (ROP 0) or paper (ROP 255), null for any
// other operation. The caller has checked that `bytes` fit in it.
const BYTE* FilledRow(RasterState* rs, LONG bytes) {
  if (!ConstantSource(rs)) return nullptr;
  std::memset(rs->rowBuffer, rs->rop == 0 ? 0xFF : 0x00, static_cast<size_t>(bytes));
  return rs->rowBuffer;
}

// Must hold before FilledRow is called, as that writes `bytes` bytes into the row buffer. Other
// operations read the item's own data, so the buffer's size does not limit them.
bool SourceFits(const RasterState* rs, LONG bytes) { return !ConstantSource(rs) || bytes <= rs->rowBufferBytes; }

BYTE BlitIndex(const RasterState* rs) { return kRopMap[rs->rop & 0xFF]; }

// Recomputes the values derived from the shift together; leftEdge must already be set. Shift 20
// with leftEdge 3 gives shiftLeftPlus 23, shiftComplement 12, and 4 for both shift16 and
// byteShift. A shift of 0 gives a complement of 32, which is not a valid shift count for a 32-bit
// value.
void SetShift(RasterState* rs, BYTE shift) {
  rs->shift = shift & 31;
  rs->shiftLeftPlus = static_cast<BYTE>(rs->leftEdge + rs->shift);
  rs->shiftComplement = static_cast<BYTE>(32 - rs->shift);
  rs->shift16 = shift & 15;
  rs->byteShift = shift & 7;
}

bool TwoPlanes(const RasterState* rs) { return rs->kind == 2 && rs->plane2; }

// One row of 32-bit units on one plane.
void BlitRow32(RasterState* rs, DWORD* plane, bool plane2, const BYTE* src, LONG dwords, LONG column, LONG row) {
  // Must stay alive until the blitter returns, since its destructor takes the plane 2 tile offset
  // away again.
  PatternPass pass(rs, plane2);
  BlitSource s{src, dwords, src, dwords};
  BlitDest d{DestAt(plane, rs, column, row), 0, 0};
  if (rs->patternNeeded) SetPatternPhase(rs, column, row, plane2, &d);
  kRowBlit32[BlitIndex(rs)](&s, &d, rs);
}

// Takes the whole run of neighbouring row items and leaves rs->item at the first item of another
// kind, where RenderStep goes on.
void RenderRows(RasterState* rs) {
  const BYTE* it = rs->item;
  while (it[0] == 0x01 || it[0] == 0x02) {
    ItemRow r;
    std::memcpy(&r, it, sizeof r);
    // Has to come before this item draws on plane 1: plane 2 starts as a copy of what earlier
    // items drew, and this item then brings its own data for it.
    if (r.code == 0x02 && rs->kind != 2 && rs->plane2) MakeTwoPlane(rs);
    SetShift(rs, r.shift);
    rs->column = r.column;
    rs->row = r.row;
    const LONG n = r.dwords;
    // For blitters 2 and 5 the fit test counts no shift, so a row of 2 dwords with shift 4 is
    // measured as 2 units and not 3.
    const LONG s = BlitIndex(rs) == 2 || BlitIndex(rs) == 5 ? 0 : rs->shift;
    if (RowFits(rs, r.column, r.row, 1, TouchedUnits(n, rs->leftEdge, s, rs->rightEdge, 32)) &&
        SourceFits(rs, n * 4)) {
      const BYTE* fill = FilledRow(rs, n * 4);
      const BYTE* src1 = fill ? fill : r.data;
      BlitRow32(rs, rs->plane1, false, src1, n, r.column, r.row);
      if (TwoPlanes(rs)) {
        // A 0x02 item holds its plane 2 row straight after the n dwords of plane 1; a 0x01 item in
        // a two-plane band draws the same row on both planes.
        const BYTE* src2 = fill ? fill : (r.code == 0x02 ? r.data + static_cast<size_t>(n) * 4 : r.data);
        BlitRow32(rs, rs->plane2, true, src2, n, r.column, r.row);
      }
    }
    it += sizeof(ItemRow);
  }
  rs->item = it;
}

void RenderBlocks(RasterState* rs) {
  const BYTE* it = rs->item;
  while (it[0] == 0x11 || it[0] == 0x12) {
    ItemBlock b;
    std::memcpy(&b, it, sizeof b);
    if (b.code == 0x12 && rs->kind != 2 && rs->plane2) MakeTwoPlane(rs);
    SetShift(rs, b.shift);
    rs->column = b.column;
    rs->row = b.row;
    const LONG n = b.dwords;
    const LONG rows = b.rowsMinus1 + 1;
    const LONG s = BlitIndex(rs) == 2 || BlitIndex(rs) == 5 ? 0 : rs->shift;
    // The block is tested as a whole, so one that overhangs the band by a single row draws none of
    // its rows.
    if (RowFits(rs, b.column, b.row, rows, TouchedUnits(n, rs->leftEdge, s, rs->rightEdge, 32)) &&
        SourceFits(rs, n * 4)) {
      const BYTE* fill = FilledRow(rs, n * 4);
      const size_t stride = static_cast<size_t>(n) * 4;
      for (LONG i = 0; i < rows; ++i) {
        const BYTE* src1 = fill ? fill : b.data + i * stride;
        BlitRow32(rs, rs->plane1, false, src1, n, b.column, b.row + i);
      }
      if (TwoPlanes(rs)) {
        // Plane 2 follows all the rows of plane 1, not each row in turn: with 3 dwords and 8 rows
        // it starts 96 bytes on.
        const BYTE* base2 = b.code == 0x12 ? b.data + rows * stride : b.data;
        for (LONG i = 0; i < rows; ++i) {
          const BYTE* src2 = fill ? fill : base2 + i * stride;
          BlitRow32(rs, rs->plane2, true, src2, n, b.column, b.row + i);
        }
      }
    }
    it += sizeof(ItemBlock);
  }
  rs->item = it;
}

void SpanPass(RasterState* rs, DWORD* plane, bool plane2, const BandSpan* spans, WORD count) {
  PatternPass pass(rs, plane2);
  const BYTE idx = BlitIndex(rs);
  // Values no accepted span can continue from, so the first one drawn works out both its pattern
  // column and its pattern row.
  LONG prevColumn = -1, prevRow = -2;
  BlitDest d{nullptr, 0, 0};
  for (WORD i = 0; i < count; ++i) {
    const BandSpan& sp = spans[i];
    // A rejected span leaves the previous position alone, so the next one is still compared with
    // the span that d's pattern position belongs to.
    if (!RowFits(rs, sp.startColumn, sp.row, 1, sp.dwords)) continue;
    d.dest = DestAt(plane, rs, sp.startColumn, sp.row);
    if (!rs->patternNeeded) {
      kSpanBlit[idx](sp.dwords, 0, sp.endSkipBits, sp.startBit, &d, rs);
    } else {
      EnsurePattern(rs);
      if (sp.startColumn != prevColumn) d.patternColumn = sp.startColumn % rs->patternDwords;
      // Spans mostly matter here as a run of successive rows, where stepping replaces the
      // division. With phase 6 and 8 tile rows, band row 1 uses tile row 7 and row 2 steps to 8,
      // which wraps to 0, the same as (6 + 2) % 8. The blitters must leave d's pattern fields
      // unchanged for this to hold.
      if (sp.row != prevRow + 1 || prevRow < 0) {
        d.patternRow = (rs->patternPhase + sp.row) % rs->patternRows;
      } else if (++d.patternRow >= rs->patternRows) {
        d.patternRow = 0;
      }
      rs->currentPatternRow = rs->patternBits + static_cast<size_t>(d.patternRow) * rs->patternDwords * 4;
      kSpanPatternBlit[idx](sp.dwords, 0, sp.endSkipBits, sp.startBit, &d, rs);
    }
    prevColumn = sp.startColumn;
    prevRow = sp.row;
  }
}

void RenderSpans(RasterState* rs) {
  const BYTE* it = rs->item;
  while (it[0] == DL_SPANS) {
    ItemSpans s;
    std::memcpy(&s, it, sizeof s);
    // The item holds just a pointer to the spans, so their buffer has to live until the list has
    // been rendered.
    if (s.spans) {
      SpanPass(rs, rs->plane1, false, s.spans, s.count);
      if (TwoPlanes(rs)) SpanPass(rs, rs->plane2, true, s.spans, s.count);
    }
    it += sizeof(ItemSpans);
  }
  rs->item = it;
}

void RectPass(RasterState* rs, DWORD* plane, bool plane2, const ItemRect& r) {
  PatternPass pass(rs, plane2);
  BlitDest d{DestAt(plane, rs, r.column, r.row), 0, 0};
  // Sets the phase of the top left corner alone; the blitter gets the row count and takes the
  // lower rows from there.
  if (rs->patternNeeded) SetPatternPhase(rs, r.column, r.row, plane2, &d);
  kRectBlit[BlitIndex(rs)](r.rowsMinus1 + 1, r.dwords, &d, rs);
}

void RenderRects(RasterState* rs) {
  const BYTE* it = rs->item;
  // Each rectangle brings its own edge skips, while row and block items use those set by DL_EDGES,
  // so these are put back at the end.
  const BYTE savedLeft = rs->leftEdge, savedRight = rs->rightEdge;
  while (it[0] == DL_RECT) {
    ItemRect r;
    std::memcpy(&r, it, sizeof r);
    rs->column = r.column;
    rs->row = r.row;
    rs->leftEdge = r.leftSkip & 31;
    rs->rightEdge = r.rightSkip & 31;
    if (RowFits(rs, r.column, r.row, r.rowsMinus1 + 1, r.dwords)) {
      RectPass(rs, rs->plane1, false, r);
      if (TwoPlanes(rs)) RectPass(rs, rs->plane2, true, r);
    }
    it += sizeof(ItemRect);
  }
  rs->leftEdge = savedLeft;
  rs->rightEdge = savedRight;
  rs->item = it;
}

// Replaces the planes outright, without regard to the raster operation, and does so only for a
// bitmap of exactly the band's size.
void RenderBandBitmap(RasterState* rs) {
  ItemBandBitmap b;
  std::memcpy(&b, rs->item, sizeof b);
  if (b.code == 0x62 && rs->kind != 2 && rs->plane2) MakeTwoPlane(rs);
  rs->column = rs->row = 0;
  if (b.dwords == rs->W && b.rows == rs->rows && b.plane1) {
    const size_t bytes = static_cast<size_t>(rs->W) * rs->rows * 4;
    // The item may point at the plane itself; memcpy must not be given overlapping areas, and
    // there is nothing to copy then.
    if (b.plane1 != rs->plane1) std::memcpy(rs->plane1, b.plane1, bytes);
    if (TwoPlanes(rs)) {
      const DWORD* src2 = (b.code == 0x62 && b.plane2) ? b.plane2 : b.plane1;
      if (src2 != rs->plane2) std::memcpy(rs->plane2, src2, bytes);
    }
  }
  rs->item += sizeof(ItemBandBitmap);
}

void RenderPatternSelect(RasterState* rs) {
  ItemPatternSelect p;
  std::memcpy(&p, rs->item, sizeof p);
  rs->patternKind = p.kind;
  rs->patternId = p.id;
  rs->patternPhase = p.rowPhase;
  // The first record with the same kind and id wins. Without a match the former tile and its sizes
  // stay in use with the new phase.
  for (const PatternRecord* r = rs->output ? rs->output->patterns : nullptr; r; r = r->next) {
    if (r->kind == p.kind && r->id == p.id) {
      rs->patternBits = r->bits;
      rs->patternDwords = r->dwordsPerRow;
      rs->patternRows = r->rowsMinus1 + 1;
      rs->patternBitsKind = r->kind;
      break;
    }
  }
  rs->item += sizeof(ItemPatternSelect);
}

void ImagePass(RasterState* rs, DWORD* plane, bool plane2, const ItemImagePlace& m, const BYTE* src,
               size_t stride, LONG rows, LONG column, LONG byteInDword, bool constant) {
  PatternPass pass(rs, plane2);
  const BlitRowProc proc = kRowBlit8[BlitIndex(rs)];
  for (LONG i = 0; i < rows; ++i) {
    BlitSource s{constant ? src : src + i * stride, m.byteCount, constant ? src : src + i * stride, m.byteCount};
    BlitDest d{DestAt(plane, rs, column, m.row + i) + byteInDword, 0, 0};
    LONG savedK = rs->patternDwords;
    if (rs->patternNeeded) {
      SetPatternPhase(rs, column, m.row + i, plane2, &d);
      d.patternColumn = d.patternColumn * 4 + byteInDword;
      // The byte blitters count the pattern's width in bytes. For k = 2, column 5 and byte 3, the
      // pattern column is 1 * 4 + 3 = 7 of 8.
      rs->patternDwords = rs->patternDwords * 4;
      if (d.patternColumn >= rs->patternDwords) d.patternColumn %= rs->patternDwords;
    }
    proc(&s, &d, rs);
    // Restored after each row, because SetPatternPhase takes the width in dwords again for the
    // next one.
    rs->patternDwords = savedK;
  }
}

void RenderImagePlace(RasterState* rs) {
  const BYTE* it = rs->item;
  const BYTE savedLeft = rs->leftEdge, savedRight = rs->rightEdge;
  while (it[0] == DL_IMAGE_PLACE) {
    ItemImagePlace m;
    std::memcpy(&m, it, sizeof m);
    // Moved on before the checks, so that a `continue` cannot meet the same item again.
    it += sizeof(ItemImagePlace);
    const DownloadRecord* rec = nullptr;
    for (const DownloadRecord* d = rs->output ? rs->output->downloads : nullptr; d; d = d->next) {
      if (d->id == m.id) {
        rec = d;
        break;
      }
    }
    if (!rec || !rec->tile) continue;
    // One bit per pixel, rounded up to whole bytes: a width of 100 gives 13.
    const size_t stride = (static_cast<size_t>(rec->width) + 7) / 8;
    const LONG rows = m.rowsMinus1 + 1;
    // Whole dwords of the skip move both the source pointer and the destination column; the rest
    // goes to byteOffset. A skip of 6 bytes gives q = 1 and byteOffset 2.
    const LONG q = m.leftSkipBytes / 4;
    const BYTE byteOffset = static_cast<BYTE>(m.leftSkipBytes - 4 * q);
    // The source must lie inside the tile.
    if (m.firstSourceRow + rows > rec->height || q * 4 + byteOffset + m.byteCount > static_cast<LONG>(stride) ||
        m.byteCount == 0)
      continue;
    const BYTE* src = rec->tile + m.firstSourceRow * stride + q * 4;
    rs->byteShift = m.shift & 7;
    rs->leftEdge = m.leftSkipBits & 7;
    rs->rightEdge = m.rightSkipBits & 7;
    rs->byteOffset = byteOffset;
    const LONG shift = byteOffset * 8 + m.shift;
    rs->shiftLeftPlus = static_cast<BYTE>(rs->byteShift + rs->leftEdge);
    rs->shiftComplement = static_cast<BYTE>(8 - rs->byteShift);
    rs->row = m.row;
    // With byteOffset 2, shift 20 and 3 skipped bits, the first pixel is at bit 16 + 20 + 3 = 39:
    // one column further on, at bit 7, so byteInDword is 0.
    const LONG column = m.column + q + ((shift + rs->leftEdge) >> 5);
    rs->column = column;
    // The first destination pixel lies in this byte of its dword.
    const LONG byteInDword = ((shift + rs->leftEdge) & 31) >> 3;
    const LONG touched = TouchedUnits(m.byteCount, rs->leftEdge, rs->byteShift, rs->rightEdge, 8);
    // Turns bytes into the dwords RowFits expects, rounded up: starting at byte 3 and touching 4
    // bytes takes 2 dwords.
    const LONG units = (byteInDword + touched + 3) / 4;
    if (RowFits(rs, column, m.row, rows, units) && SourceFits(rs, static_cast<LONG>(stride))) {
      const BYTE* fill = FilledRow(rs, static_cast<LONG>(stride));
      const BYTE* s1 = fill ? fill : src;
      // The filled row is used from its first byte, so the tile's byte offset does not apply to
      // it.
      if (fill) rs->byteOffset = 0;
      ImagePass(rs, rs->plane1, false, m, s1, stride, rows, column, byteInDword, fill != nullptr);
      if (TwoPlanes(rs)) ImagePass(rs, rs->plane2, true, m, s1, stride, rows, column, byteInDword, fill != nullptr);
    }
    rs->byteOffset = 0;
  }
  // The image edges were masked to 0..7 within a byte; later row and block items need the 32-bit
  // unit edges back.
  rs->leftEdge = savedLeft;
  rs->rightEdge = savedRight;
  rs->item = it;
}

}  // namespace

void MakeTwoPlane(RasterState* rs) {
  // The change goes one way and happens once: a second copy would wipe out what has been drawn on
  // plane 2 since. Without a second plane the band stays at one.
  if (!rs->plane2 || rs->kind == 2) return;
  rs->kind = 2;
  std::memcpy(rs->plane2, rs->plane1, static_cast<size_t>(rs->W) * rs->rows * 4);
}

// The planes remain the caller's, and rs->item is left null, so the caller must point it at a list
// before RenderStep. Returns null, with nothing left allocated, when memory runs out.
RasterState* CreateRasterState(DWORD* plane1, DWORD* plane2, LONG dwords, LONG rows, LONG rowBufferBytes,
                               OutputState* out) {
  RasterState* rs = static_cast<RasterState*>(EngAllocZero(sizeof(RasterState)));
  if (!rs) return nullptr;
  // Bands share their instance's scratch (every use fills what it reads);
  // a larger need than it holds gets a buffer of its own.
  if (out && out->rowScratch && rowBufferBytes <= out->rowScratchBytes) {
    rs->rowBuffer = out->rowScratch;
  } else {
    rs->rowBuffer = static_cast<BYTE*>(EngAllocZero(static_cast<size_t>(rowBufferBytes)));
    if (!rs->rowBuffer) {
      EngFree(rs);
      return nullptr;
    }
    // Tells FreeRasterState to free the buffer; the shared scratch must outlive this state.
    rs->ownsRowBuffer = 1;
  }
  rs->rowBufferBytes = rowBufferBytes;
  rs->plane1 = plane1;
  rs->plane2 = plane2;
  rs->W = dwords;
  rs->rows = rows;
  rs->rop = kRopInitial;
  rs->patternNeeded = RopNeedsPattern(kRopInitial) ? 1 : 0;
  rs->kind = 1;
  rs->patternKind = 1;
  rs->output = out;
  return rs;
}

void FreeRasterState(RasterState* rs) {
  if (!rs) return;
  if (rs->ownsRowBuffer) EngFree(rs->rowBuffer);
  EngFree(rs);
}

// Returns 0 after handling one item or a run of like items, having moved rs->item on, and -1 at
// the list's end, where rs->item stays put.
LONG RenderStep(RasterState* rs) {
  const BYTE* it = rs->item;
  const BYTE code = it[0];
  // Plane 2 must exist before anything is drawn with a two-plane pattern, or its second tile would
  // have nowhere to go.
  if ((code == 0x62 || (code == DL_PATTERN_SELECT && it[2] == 2)) && rs->kind != 2 && rs->plane2) MakeTwoPlane(rs);
  switch (code) {
    case 0x01: case 0x02: RenderRows(rs); return 0;
    case 0x11: case 0x12: RenderBlocks(rs); return 0;
    case DL_SPANS: RenderSpans(rs); return 0;
    case DL_RECT: RenderRects(rs); return 0;
    case 0x61: case 0x62: RenderBandBitmap(rs); return 0;
    case DL_ROP:
      rs->rop = it[1];
      // Kept in step with rop, since the passes go by this flag when they set up the pattern.
      rs->patternNeeded = RopNeedsPattern(rs->rop) ? 1 : 0;
      rs->item += sizeof(ItemRop);
      return 0;
    case DL_EDGES:
      rs->leftEdge = it[1] & 31;  // pixels of a 32-bit unit
      rs->rightEdge = it[2] & 31;
      rs->item += sizeof(ItemEdges);
      return 0;
    case DL_PATTERN_SELECT: RenderPatternSelect(rs); return 0;
    case DL_LINK: {
      ItemLink l;
      std::memcpy(&l, it, sizeof l);
      // A link either ends the list or leads to its next piece; a null pointer counts as the end
      // too.
      if (l.count == kLinkEnd || !l.next) return -1;
      rs->item = l.next;
      return 0;
    }
    case DL_IMAGE_PLACE: RenderImagePlace(rs); return 0;
    default:
      // The size of an unknown item is not known, so it cannot be skipped and rendering stops
      // here.
      return -1;  // nothing else is ever stored in a band list
  }
}

void RenderList(RasterState* rs) {
  while (RenderStep(rs) != -1) {
  }
}
