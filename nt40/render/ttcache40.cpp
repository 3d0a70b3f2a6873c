// The glyph cells of the TrueType download cache: sizing, bank and queues.
// The budget is the command generation's, with the terms rendr40 keeps for
// exactly 300 dpi.
#include "nt40/render/ttcache40.h"

#include "nt351/render/core/overlay.h"
#include "nt351/render/core/ttcache.h"

namespace {

// The core's view of the job with the cache mode as its capability bits.
struct SizingView {
  QVMODELCAPS caps;
  QVPAGEGEOM page;
  QVOVLREC ovl;
  QVDEV dev;
  QVTTSIZING sz;
};

void MakeView(const QVPDEV40* p, SizingView* v) {
  const QVPAGE40& g = p->geom;
  v->caps = p->caps;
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
  v->sz.overlayBytes = QVOvlIsPrint(&p->ovl, QV_OVL_ANY) ? static_cast<LONG>(p->ovlFileSize) : -1;
  v->sz.exact300 = 1;
}

}  // namespace

QVTTQUEUE40* CreateQueue(QVTTQUEUE40* q) {
  if (q == nullptr) q = static_cast<QVTTQUEUE40*>(QV40PoolAlloc(sizeof(QVTTQUEUE40)));
  if (q) *q = QVTTQUEUE40{};
  return q;
}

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
  if (q->cursor == c) q->cursor = c->next;
  c->next = c->prev = nullptr;
  return c;
}

LONG QVTTBudget40(const QVPDEV40* p) {
  SizingView v;
  MakeView(p, &v);
  return QVTTBudget(&v.dev, &v.sz);
}

void QVTTFreeCells40(QVTTCACHE40* tt) {
  if (tt->cells) QV40PoolFree(tt->cells);
  *tt = QVTTCACHE40{};
}

BOOL QVTTSizeCache40(PQVPDEV40 p, BOOL* formNoRoom) {
  SizingView v;
  MakeView(p, &v);
  const LONG budget = QVTTOverlayBudget(&v.dev, &v.sz);
  if (formNoRoom) *formNoRoom = v.ovl.ovlTooLarge ? TRUE : FALSE;
  // Counted in signed arithmetic: a budget of two cells or less leaves no
  // cell to hand out, and the job runs without the cache.
  const LONG n = QVTTEntryCount(&v.page, budget);
  QVTTCACHE40& tt = p->tt;
  QVTTFreeCells40(&tt);
  if (n < 1) {
    p->fontFlags &= ~QV40FF_TTCACHE;
    return FALSE;
  }
  tt.budget = static_cast<ULONG>(budget);
  tt.cellLimit = static_cast<ULONG>(n);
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
