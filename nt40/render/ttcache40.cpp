// The glyph cells of the TrueType download cache: sizing, bank and queues.
// The budget is the command generation's, with the terms rendr40 keeps for
// exactly 300 dpi.
#include "nt40/render/ttcache40.h"

#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/overlay.h"
#include "nt351/render/core/raster.h"
#include "nt351/render/core/ttcache.h"

namespace {

// The core's view of the job with the cache mode as its capability bits.
struct SizingView {
  // This is a copy and not a pointer, because MakeView changes capability bits that must stay as
  // they are in the job.
  QVMODELCAPS caps;
  QVPAGEGEOM page;
  QVOVLREC ovl;
  QVDEV dev;
  QVTTSIZING sz;
};

// The view's dev points at caps, page and ovl inside the same SizingView, so fill the view where
// it will be used and do not copy it afterwards: the copy's dev would still point into the first
// one.
void MakeView(const QVPDEV40* p, SizingView* v) {
  const QVPAGE40& g = p->geom;
  v->caps = p->caps;
  // Both reserve bits are cleared first so that cacheMode alone decides them: 2 sets the half
  // reserve, 3 the block reserve, and other values leave both off whatever the model's caps1
  // holds.
  v->caps.caps1 &= ~(QV_CAP_TT_HALF_RESERVE | QV_CAP_TT_RESERVE_BLOCKS);
  if (g.cacheMode == 2) v->caps.caps1 |= QV_CAP_TT_HALF_RESERVE;
  if (g.cacheMode == 3) v->caps.caps1 |= QV_CAP_TT_RESERVE_BLOCKS;
  v->page = QVPAGEGEOM{};
  v->page.xRes = static_cast<LONG>(g.dpiX);
  v->page.yRes = static_cast<LONG>(g.dpiY);
  v->page.printWidth = static_cast<LONG>(g.printWidth);
  v->page.printHeight = static_cast<LONG>(g.printHeight);
  v->ovl = p->ovl;
  v->ovl.ovlTooLarge = 0;
  v->dev = QVDEV{};
  v->dev.caps = &v->caps;
  v->dev.page = &v->page;
  v->dev.ovl = &v->ovl;
  v->sz.installedKB = g.memoryTotal;
  v->sz.modelKB = g.memoryInstalled;
  v->sz.cacheKind = g.cacheMode == 0 ? 1 : 0;
  // The value -1 keeps "no overlay to print" apart from an overlay file of size 0.
  v->sz.overlayBytes = QVOvlIsPrint(&p->ovl, QV_OVL_ANY) ? static_cast<LONG>(p->ovlFileSize) : -1;
  v->sz.exact300 = 1;
}

}  // namespace

// A null q is allocated from the pool and then belongs to the caller. A given q is only reset,
// which forgets its links without freeing any cell.
QVTTQUEUE40* CreateQueue(QVTTQUEUE40* q) {
  if (q == nullptr) q = static_cast<QVTTQUEUE40*>(QV40PoolAlloc(sizeof(QVTTQUEUE40)));
  if (q) *q = QVTTQUEUE40{};
  return q;
}

// Chains the array in index order and numbers it from 1: a count of 3 gives cells 1, 2, 3 with
// head and cursor on 1 and tail on 3. Only number and links are written; glyph, size and fontKey
// mean nothing until a glyph is stored.
QVTTQUEUE40* ConfigBlankBank(QVTTCELL40* cells, ULONG cellSize, ULONG count, QVTTQUEUE40* q) {
  if (cells == nullptr || cellSize < 13 || count == 0) return nullptr;
  q = CreateQueue(q);
  if (q == nullptr) return nullptr;
  for (ULONG i = 0; i < count; ++i) {
    cells[i].cellNumber = static_cast<WORD>(i + 1);
    cells[i].prev = i ? &cells[i - 1] : nullptr;
    cells[i].next = i + 1 < count ? &cells[i + 1] : nullptr;
  }
  q->head = q->cursor = &cells[0];
  q->tail = &cells[count - 1];
  return q;
}

// Puts c before the cursor and moves the cursor onto it. In a queue that has cells, a null cursor
// stands past the end, so c becomes the tail. c must already be out of its old queue, since its
// former neighbours are not updated.
void InsertEntry(QVTTCELL40* c, QVTTQUEUE40* q) {
  if (q->head == nullptr) {
    q->head = q->tail = q->cursor = c;
    c->next = c->prev = nullptr;
    return;
  }
  QVTTCELL40* at = q->cursor;
  QVTTCELL40* before = at ? at->prev : q->tail;
  c->next = at;
  c->prev = before;
  if (before)
    before->next = c;
  else
    q->head = c;
  if (at)
    at->prev = c;
  else
    q->tail = c;
  q->cursor = c;
}

// A null c means the cell at the cursor. A given c must belong to q: membership is not checked,
// and a cell from another queue would corrupt the head or tail of both.
QVTTCELL40* TakeEntry(QVTTCELL40* c, QVTTQUEUE40* q) {
  if (q->head == nullptr) return nullptr;
  if (c == nullptr) c = q->cursor;
  if (c == nullptr) return nullptr;
  if (c->prev)
    c->prev->next = c->next;
  else
    q->head = c->next;
  if (c->next)
    c->next->prev = c->prev;
  else
    q->tail = c->prev;
  // Taking the tail while the cursor is on it leaves the cursor null, which InsertEntry reads as
  // the end of the queue.
  if (q->cursor == c) q->cursor = c->next;
  c->next = c->prev = nullptr;
  return c;
}

LONG QVTTBudget40(const QVPDEV40* p) {
  SizingView v;
  MakeView(p, &v);
  return QVTTBudget(&v.dev, &v.sz);
}

// Cells and record go together because the queues in the record link into the cell array; budget,
// limit and use counts return to zero as well.
void QVTTFreeCells40(QVTTCACHE40* tt) {
  if (tt->cells) QV40PoolFree(tt->cells);
  *tt = QVTTCACHE40{};
}

BOOL QVTTSizeCache40(PQVPDEV40 p, BOOL* formNoRoom) {
  SizingView v;
  MakeView(p, &v);
  const LONG budget = QVTTOverlayBudget(&v.dev, &v.sz);
  // MakeView cleared this flag in the copy, so if it is set now, the budget call above set it.
  if (formNoRoom) *formNoRoom = v.ovl.ovlTooLarge ? TRUE : FALSE;
  // Counted in signed arithmetic: a budget of two cells or less leaves no
  // cell to hand out, and the job runs without the cache.
  const LONG n = QVTTEntryCount(&v.page, budget);
  QVTTCACHE40& tt = p->tt;
  // This clears the whole record, so it has to come before the new budget and limit are stored.
  QVTTFreeCells40(&tt);
  if (n < 1) {
    p->fontFlags &= ~QV40FF_TTCACHE;
    return FALSE;
  }
  tt.budget = static_cast<ULONG>(budget);
  tt.cellLimit = static_cast<ULONG>(n);
  // At most cellLimit cells are in use at once, and the bank hands out and takes back at its
  // front, so the last two cells are never reached. Their numbers stay free for QVChangeCashNo.
  const ULONG count = tt.cellLimit + 2;
  tt.cells = static_cast<QVTTCELL40*>(QV40PoolAlloc(count * static_cast<ULONG>(sizeof(QVTTCELL40))));
  CreateQueue(&tt.queueA);
  CreateQueue(&tt.queueB);
  CreateQueue(&tt.queueC);
  if (tt.cells == nullptr || ConfigBlankBank(tt.cells, sizeof(QVTTCELL40), count, &tt.bank) == nullptr) {
    QVTTFreeCells40(&tt);
    p->fontFlags &= ~QV40FF_TTCACHE;
    return FALSE;
  }
  return TRUE;
}

// --- The cells on the printer and the glyph writers -----------------------------------

namespace {

constexpr ULONG kMaxCellBytes = 0xFFFF;
constexpr INT kRunLength = 3;  // compression mode of a glyph's run-length form
constexpr LONG kCompressAbove = 35;  // rows of a glyph image worth compressing

// Only bits 8 to 15 of the handle count: 0x0041 goes to queueA, 0x3042 to queueB, 0x4E00 to
// queueC. Lookup and insertion both use this, so a glyph is searched for in the queue that holds
// it.
QVTTQUEUE40* ClassOf(QVTTCACHE40* tt, HGLYPH hg) {
  const ULONG high = hg & 0xFF00;
  return high == 0 ? &tt->queueA : high == 0x3000 ? &tt->queueB : &tt->queueC;
}

// Inserted at the front: every caller puts the cursor on the head first.
void ToFront(QVTTCELL40* c, QVTTQUEUE40* q) {
  q->cursor = q->head;
  InsertEntry(c, q);
}

bool CacheOn(const QVPDEV40* p) { return (p->fontFlags & QV40FF_TTCACHE) && p->tt.cells != nullptr; }

const GLYPHBITS* Fetch(FONTOBJ* pfo, HGLYPH hg) {
  PVOID pv = nullptr;
  if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, &pv) != 1 || pv == nullptr) return nullptr;
  return static_cast<const GLYPHBITS*>(static_cast<GLYPHDATA*>(pv)->gdf);
}

// The bits that came with the string, else those fetched by handle.
const GLYPHBITS* Given(const GLYPHPOS& gp, FONTOBJ* pfo) {
  if (gp.pgdf && gp.pgdf->pgb) return gp.pgdf->pgb;
  return Fetch(pfo, gp.hg);
}

// Rows are one bit per pixel, rounded up to whole bytes: 13 by 20 gives 2 * 20 = 40. Zero means
// nothing to draw, and the size limits keep the product within a ULONG.
ULONG Bytes(const GLYPHBITS* gb) {
  const LONG w = gb->sizlBitmap.cx, h = gb->sizlBitmap.cy;
  if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) return 0;
  return static_cast<ULONG>((w + 7) / 8) * static_cast<ULONG>(h);
}

// Downloads and draws the glyph when it can be cached; false otherwise.
bool Cached(PQVPDEV40 p, HGLYPH hg, FONTOBJ* pfo, const GLYPHBITS* gb, ULONG s) {
  // A glyph as large as the budget is turned away here; otherwise the eviction would empty the
  // whole cache for it.
  if (!CacheOn(p) || pfo->iUniq == 0 || s >= kMaxCellBytes || s >= p->tt.budget) return false;
  const LONG w = gb->sizlBitmap.cx, h = gb->sizlBitmap.cy, r = (w + 7) / 8;
  ULONG size = s;
  BOOL compressed = FALSE;
  if (p->fontFlags & QV40FF_COMPRESS) {
    const DWORD packed = QVCompImage(&p->chnl, gb->aj, 0, r, static_cast<WORD>(w), static_cast<WORD>(h), 0);
    // Packing must save more than 8 bytes: for 100 raw bytes, 91 packed is used (99 < 100) and 92
    // is not.
    if (packed + 8 < s) {
      size = packed;
      compressed = TRUE;
    }
  }
  QVTTCCacheDrawCharactor(&p->chnl, &p->tt, pfo, hg, gb->aj, r, w, h, size, compressed, kRunLength);
  return true;
}

// The glyph as images of at most 0xFFFF bytes each: placed at (x, y + rows
// sent), or followed by a move down by their rows when relative.
void Images(PQVPDEV40 p, const GLYPHBITS* gb, LONG x, LONG y, bool relative) {
  const LONG w = gb->sizlBitmap.cx, h = gb->sizlBitmap.cy, r = (w + 7) / 8;
  const LONG per = QVStripRows(w, h);
  QVDEV* dev = QVDevice40(p);
  for (LONG sent = 0; per > 0 && sent < h; sent += per) {
    const LONG rows = h - sent < per ? h - sent : per;
    if (!relative) QVSetCP(&p->ps, &p->chnl, x, y + sent);
    // Compression is decided by the height of the whole glyph, not of the strip, so a short last
    // strip is treated like the others.
    QVOutputImage(dev, gb->aj + static_cast<size_t>(sent) * static_cast<size_t>(r), 0, r, static_cast<WORD>(w),
                  static_cast<WORD>(rows), h > kCompressAbove, QV_IMAGE_GLYPH);
    if (relative) QVPrintChnl(&p->chnl, GS_V_V, static_cast<INT>(rows));
  }
}

}  // namespace

// Cells 1010 and 1020 get spare numbers on the printer. With a limit of 1020 they become 1021 and
// 1022; with 1019, 1010 would land on 1020 and so moves to 1021. Every command naming a cell must
// use this mapping, or download, drawing and release would disagree.
LONG QVChangeCashNo(const QVTTCACHE40* tt, ULONG cell) {
  const ULONG spare = tt->cellLimit + 1;
  if (cell == 1010) return static_cast<LONG>(spare == 1020 ? spare + 1 : spare);
  if (cell == 1020) return static_cast<LONG>(spare + 1);
  return static_cast<LONG>(cell);
}

// A hit needs both the glyph handle and the font's iUniq to match. The cell is drawn at the
// current position and moved to the front, which keeps each queue in order of last use.
BOOL QVTTCOutputCachedChar(QVCHNL* chnl, QVTTCACHE40* tt, HGLYPH hg, FONTOBJ* pfo) {
  QVTTQUEUE40* q = ClassOf(tt, hg);
  for (QVTTCELL40* c = q->head; c; c = c->next) {
    if (c->glyph != hg || c->fontKey != pfo->iUniq) continue;
    QVPrintChnl(chnl, GS_V_ddbI, static_cast<INT>(QVChangeCashNo(tt, c->cellNumber)));
    TakeEntry(c, q);
    ToFront(c, q);
    return TRUE;
  }
  return FALSE;
}

// Frees the least recently used cell, from queueC first, then queueA, then queueB, until one more
// cell and the new bytes fit. The total must stay below the budget: 900 used plus 100 new against
// 1000 still evicts.
void QVTTCThrowAwaySomeOne(QVTTCACHE40* tt, QVCHNL* chnl, ULONG bytes) {
  while (tt->usedCells >= tt->cellLimit || tt->usedBytes + bytes >= tt->budget) {
    QVTTQUEUE40* q = tt->queueC.tail ? &tt->queueC : tt->queueA.tail ? &tt->queueA : &tt->queueB;
    QVTTCELL40* c = q->tail ? TakeEntry(q->tail, q) : nullptr;
    if (c == nullptr) return;  // nothing left to free
    ToFront(c, &tt->bank);
    QVPrintChnl(chnl, GS_V_dbLI, 0u, static_cast<INT>(QVChangeCashNo(tt, c->cellNumber)), 0, 0, 0);
    tt->usedCells--;
    // c->size is the size counted at download, packed or raw, so the total returns to what it was.
    tt->usedBytes -= c->size;
  }
}

void QVTTCCacheDrawCharactor(QVCHNL* chnl, QVTTCACHE40* tt, FONTOBJ* pfo, HGLYPH hg, const BYTE* bits, LONG rowBytes,
                             LONG width, LONG height, ULONG bytes, BOOL compressed, INT mode) {
  // Room is made before a cell is taken, so the bank's front cell may be the one just released.
  QVTTCThrowAwaySomeOne(tt, chnl, bytes);
  QVTTCELL40* c = tt->bank.head ? TakeEntry(tt->bank.head, &tt->bank) : nullptr;
  if (c == nullptr) return;
  c->glyph = hg;
  c->size = bytes;
  c->fontKey = pfo->iUniq;
  tt->usedCells++;
  tt->usedBytes += bytes;
  ToFront(c, ClassOf(tt, hg));
  const INT cell = static_cast<INT>(QVChangeCashNo(tt, c->cellNumber));
  if (compressed) QVPrintChnl(chnl, GS_V_bcI, mode);
  // The byte count is announced before the data, so it must equal what follows: the packed size
  // Cached measured, or rowBytes * height.
  QVPrintChnl(chnl, GS_V_dbLI, static_cast<UINT>(bytes), cell, static_cast<INT>(width), static_cast<INT>(height), 0);
  if (compressed) {
    QVCompImage(chnl, bits, 0, rowBytes, static_cast<WORD>(width), static_cast<WORD>(height), 1);
    // Back to mode 0, so that the next uncompressed glyph is not read as run-length data.
    QVPrintChnl(chnl, GS_V_bcI, 0);
  } else {
    for (LONG r = 0; r < height; ++r)
      QVWriteBYTEChnl(chnl, bits + static_cast<size_t>(r) * static_cast<size_t>(rowBytes),
                      static_cast<DWORD>(rowBytes));
  }
  // The download only fills the cell; this command, the same one a cache hit sends, draws it.
  QVPrintChnl(chnl, GS_V_ddbI, cell);
}

BOOL QVTTImageOut(PQVPDEV40 p, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, XFORMOBJ*, const POINTL* origin) {
  if (count && (pgp == nullptr || pfo == nullptr)) return FALSE;
  for (ULONG i = 0; i < count; ++i) {
    const GLYPHPOS& gp = pgp[i];
    const GLYPHBITS* e = Given(gp, pfo);
    if (e == nullptr) return FALSE;
    const LONG x = gp.ptl.x, y = gp.ptl.y;
    // For example, x = -20 with width 20 is skipped, while width 21 still reaches the page.
    if (x <= 0 && x + e->sizlBitmap.cx <= 0) continue;  // wholly left of the page
    const POINTL eo = origin ? *origin : e->ptlOrigin;
    if (CacheOn(p) && pfo->iUniq) {
      // The position is set before the lookup because a hit and a fresh download both draw at the
      // current position.
      QVSetCP(&p->ps, &p->chnl, x + eo.x, y + eo.y);
      if (QVTTCOutputCachedChar(&p->chnl, &p->tt, gp.hg, pfo)) continue;
    }
    const GLYPHBITS* g = Fetch(pfo, gp.hg);
    if (g == nullptr) return FALSE;
    const ULONG s = Bytes(g);
    if (s == 0 || Cached(p, gp.hg, pfo, g, s)) continue;
    const POINTL go = origin ? *origin : g->ptlOrigin;
    Images(p, g, x + go.x, y + go.y, false);
  }
  return TRUE;
}

BOOL QVFixedTTImageOut(PQVPDEV40 p, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, XFORMOBJ*, STROBJ* pstro) {
  // An empty run succeeds even with null pointers, which is why the lines below test count before
  // reading pstro.
  if (count && (pgp == nullptr || pfo == nullptr || pstro == nullptr)) return FALSE;
  LONG inc = count ? static_cast<LONG>(pstro->ulCharInc) : 0;
  // An increment of 12 on a reversed horizontal string gives dx = -12 and dy = 0.
  if (count && (pstro->flAccel & SO_REVERSED)) inc = -inc;
  const LONG dx = count && (pstro->flAccel & SO_HORIZONTAL) ? inc : 0;
  const LONG dy = count && (pstro->flAccel & SO_VERTICAL) ? inc : 0;
  QVCHNL* c = &p->chnl;
  auto keepAndMove = [&](const GLYPHBITS* gb) {
    QVPrintChnl(c, GS_C_1mP);
    if (gb->ptlOrigin.x) QVPrintChnl(c, GS_V_H, static_cast<INT>(gb->ptlOrigin.x));
    if (gb->ptlOrigin.y) QVPrintChnl(c, GS_V_V, static_cast<INT>(gb->ptlOrigin.y));
  };
  for (ULONG i = 0; i < count; ++i) {
    const GLYPHPOS& gp = pgp[i];
    bool drawn = false;
    if (CacheOn(p) && pfo->iUniq) {
      const GLYPHBITS* e = Given(gp, pfo);
      if (e == nullptr) return FALSE;
      keepAndMove(e);
      drawn = QVTTCOutputCachedChar(c, &p->tt, gp.hg, pfo) != FALSE;
    }
    if (!drawn) {
      const GLYPHBITS* g = Fetch(pfo, gp.hg);
      if (g == nullptr) return FALSE;
      const ULONG s = Bytes(g);
      if (!(s && Cached(p, gp.hg, pfo, g, s))) {
        keepAndMove(g);
        // A glyph without bits (a space) still takes its advance, so the
        // glyphs after it stand where they belong.
        if (s) Images(p, g, 0, 0, true);
      }
    }
    QVPrintChnl(c, GS_C_1_0cP);
    if (dx) QVPrintChnl(c, GS_V_H, static_cast<INT>(dx));
    if (dy) QVPrintChnl(c, GS_V_V, static_cast<INT>(dy));
  }
  return TRUE;
}
