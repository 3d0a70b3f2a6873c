// The band set: per-band display lists with their memory and render-cost
// budgets, the switch of a band to host raster when a budget runs out, the
// resource lists that keep item data alive, and the download and pattern
// records of the output state.
#include <cstring>

#include "win95/engine/blit.h"
#include "win95/engine/engine.h"

namespace {

// Render-cost coefficients per display-list printer type. The unused ones
// are carried as the printer types list them.
struct BudgetRecord {
  LONG rowDword;        // per dword of a row item
  LONG blockDword;      // per dword of a block item
  LONG unused2, unused3, unused4;
  LONG largeRectByte;   // per byte of a large rectangle
  LONG fixedItem;       // per fixed-size item
  LONG bandLimit;       // the band's limit
  LONG unused8;
};
static_assert(sizeof(BudgetRecord) == 9 * sizeof(LONG));
// BudgetFor indexes the rows by mode number, 0 to 4. The values follow the field order, so the
// eighth column is the band limit: 2290187 for mode 0, 1147960 for mode 1.
constexpr BudgetRecord kBudgets[5] = {
    {5, 5, 9, 5, 2, 2, 10, 2290187, 687056},
    {5, 5, 9, 5, 2, 2, 10, 1147960, 430485},
    {8, 8, 16, 8, 2, 2, 10, 3218365, 1206887},
    {5, 5, 9, 5, 2, 2, 10, 1648679, 494603},
    {8, 8, 16, 8, 2, 2, 10, 2326498, 872436},
};

// The low 16 bits of the mode pick the record, so 0x10002 gives record 2; a value above 4 gets
// record 1 instead of an index past the table.
const BudgetRecord& BudgetFor(LONG mode) {
  LONG m = mode & 0xFFFF;
  return (m >= 0 && m <= 4) ? kBudgets[m] : kBudgets[1];
}

// The items lie in the same allocation as the node, so one EngFree releases both. Two positions
// run side by side: writePos moves by the item sizes in memory, formatPos by the format's sizes,
// starting behind the format's node header.
ListNode* NewNode(size_t itemSpace) {
  ListNode* n = static_cast<ListNode*>(EngAlloc(sizeof(ListNode) + itemSpace));
  if (!n) return nullptr;
  n->next = nullptr;
  n->writePos = NodeItems(n);
  n->plane1 = n->plane2 = nullptr;
  n->formatPos = kNodeHeaderBytes;
  n->capacity = static_cast<LONG>(itemSpace);
  NodeItems(n)[0] = 0x80;
  return n;
}

// Leaves writePos where it is, so a list can be closed twice, and an item stored later simply
// overwrites the end.
void WriteEnd(ListNode* node) {
  ItemLink end{DL_LINK, 0, kLinkEnd, nullptr};
  std::memcpy(node->writePos, &end, sizeof end);
}

// Draws the list gathered so far into a new bitmap and replaces its nodes with a single node
// holding a bitmap item. Everything is allocated before the first old node is freed, so a return
// of -1 leaves the list intact and still open for items.
LONG ConvertToRaster(BandContext* ctx, EngineInstance* inst) {
  WriteEnd(ctx->last);
  const size_t bytes = static_cast<size_t>(ctx->bitmapBytes);
  // Plane 2 is read only once the band has two planes, and taking the
  // second plane copies all of plane 1 into it first: it needs no clearing.
  DWORD* p1 = static_cast<DWORD*>(EngAllocZero(bytes));
  DWORD* p2 = static_cast<DWORD*>(EngAlloc(bytes));
  const LONG rowBuf = RasterScratchBytes(ctx->dwordsPerRow, ctx->rows, inst->output->mode);
  RasterState* rs = (p1 && p2) ? CreateRasterState(p1, p2, ctx->dwordsPerRow, ctx->rows, rowBuf, inst->output)
                               : nullptr;
  ListNode* rnode = rs ? NewNode(kSmallNodeItemSpace) : nullptr;
  // The planes are freed apart from the raster state, as in FreeBandContext: they belong to the
  // node, and the raster state just borrows them.
  if (!rnode) {
    if (rs) FreeRasterState(rs);
    EngFree(p1);
    EngFree(p2);
    return -1;
  }
  rs->item = NodeItems(ctx->first);
  RenderList(rs);
  for (ListNode* n = ctx->first; n;) {
    ListNode* next = n->next;
    EngFree(n);
    n = next;
  }
  rnode->plane1 = p1;
  rnode->plane2 = p2;
  ItemBandBitmap bb{};
  // Kind 1 gives 0x61 and kind 2 gives 0x62. StoreItem turns the first into the second if the band
  // gains its second plane later.
  bb.code = static_cast<BYTE>(0x60 + rs->kind);
  bb.dwords = static_cast<WORD>(ctx->dwordsPerRow);
  bb.rows = static_cast<BYTE>(ctx->rows);
  bb.plane1 = p1;
  bb.plane2 = p2;
  std::memcpy(rnode->writePos, &bb, sizeof bb);
  rnode->writePos += sizeof bb;
  rnode->formatPos += ItemFormatSize(bb.code);
  ctx->first = ctx->last = rnode;
  // The totals restart at figures for the raster node, so nodes and data charged before the switch
  // no longer count. GetSpace does not consult the budgets again once ctx->raster is set.
  ctx->memoryUsed = kRasterNodeBytes;
  ctx->renderCost = 2;
  ctx->raster = rs;
  return 0;
}

// Where the next item of `code` goes: into the list (immediate false) or the
// scratch space to be rendered at once. Null when memory ran out.
BYTE* GetSpace(BandContext* ctx, BYTE code, EngineInstance* inst, bool* immediate) {
  *immediate = false;
  if (ctx->raster) {
    *immediate = true;
    return inst->output->scratch;
  }
  // A total equal to its limit still passes. The cost of the new item is not yet included, so the
  // item that exceeds the cost limit is itself stored and the next one brings the switch. Row,
  // block and span data are charged to memoryUsed before this call and do count here. With
  // keepList set the list grows past both limits.
  if ((ctx->memoryUsed > ctx->memoryLimit || ctx->renderCost > ctx->costLimit) && !ctx->keepList) {
    if (ConvertToRaster(ctx, inst) != 0) return nullptr;
    *immediate = true;
    return inst->output->scratch;
  }
  const LONG fmt = ItemFormatSize(code);
  // The format's sizes decide; the node's own room (items here are wider)
  // always suffices for them, and is checked all the same.
  const size_t used = static_cast<size_t>(ctx->last->writePos - NodeItems(ctx->last));
  // Room for a link and one byte more is held back, so a full node can still take the link to the
  // next node or the end from WriteEnd.
  const bool room = used + static_cast<size_t>(ItemMemorySize(code)) + sizeof(ItemLink) + 1 <=
                    static_cast<size_t>(ctx->last->capacity);
  if (ctx->last->formatPos + fmt <= kNodeItemLimit && room) return ctx->last->writePos;
  // The node is charged before it exists, so that the limit is tested with it included. After a
  // successful switch nothing is taken back, as ConvertToRaster has set memoryUsed anew.
  ctx->memoryUsed += kListNodeBytes;
  if (ctx->memoryUsed > ctx->memoryLimit && !ctx->keepList) {
    if (ConvertToRaster(ctx, inst) != 0) {
      ctx->memoryUsed -= kListNodeBytes;
      return nullptr;
    }
    *immediate = true;
    return inst->output->scratch;
  }
  ListNode* fresh = NewNode(kNodeItemSpace);
  if (!fresh) {
    ctx->memoryUsed -= kListNodeBytes;
    return nullptr;
  }
  ItemLink link{DL_LINK, 0, kLinkContinue, NodeItems(fresh)};
  std::memcpy(ctx->last->writePos, &link, sizeof link);
  ctx->last->next = fresh;
  ctx->last = fresh;
  return fresh->writePos;
}

bool IsKind2(BYTE code) { return code == 0x02 || code == 0x12; }

// Stores (or renders at once) an item whose bytes are `item`.
LONG StoreItem(BandContext* ctx, const void* item, BYTE code, int64_t cost, EngineInstance* inst) {
  bool immediate = false;
  BYTE* at = GetSpace(ctx, code, inst, &immediate);
  if (!at) return -1;
  const size_t size = static_cast<size_t>(ItemMemorySize(code));
  std::memcpy(at, item, size);
  if (immediate) {
    RasterState* rs = ctx->raster;
    // Byte 2 of a pattern select is its kind, so a pattern of kind 2 needs the second plane just
    // as a row or block of kind 2 does.
    bool two = IsKind2(code) || (code == DL_PATTERN_SELECT && static_cast<const BYTE*>(item)[2] == 2);
    if (two && rs->kind != 2 && rs->plane2) {
      MakeTwoPlane(rs);
      BYTE* head = NodeItems(ctx->first);
      if (head[0] == 0x61) head[0] = 0x62;
    }
    // The scratch space holds one item at a time, closed by 0x80. The next immediate item
    // overwrites it, so it must be rendered before this returns.
    at[size] = 0x80;
    rs->item = at;
    RenderStep(rs);
    return 1;
  }
  ctx->last->writePos += size;
  ctx->last->formatPos += ItemFormatSize(code);
  ctx->renderCost += cost;
  return 0;
}

// Rows, blocks, spans and rectangles cost double under a rop of cost class 2. AddRopItem sets the
// class for the items that follow it.
LONG ClassFactor(const BandContext* ctx) { return ctx->costClass == 2 ? 2 : 1; }

void ReleaseEntry(const ResourceEntry& e) {
  if (e.kind == 0) {
    EngFree(e.ptr);
  } else {
    ShareRecord* s = static_cast<ShareRecord*>(e.ptr);
    if (!s) return;
    s->count--;
    // The bitmap goes when its last reference is released and nothing is pending on it; while
    // pending is not zero the record stays allocated even at count 0.
    if (s->count <= 0 && s->pending == 0) {
      EngFree(s->bits);
      EngFree(s);
    }
  }
}

// entryBytes is in the format's measure: 128 makes 16 entries, 64 makes 8. The fields capacity and
// used keep that measure, so used / 8 is the index of the next free entry.
ResourceChunk* NewChunk(LONG entryBytes) {
  // The format's entries are 8 bytes; here one entry holds a native pointer.
  LONG entries = entryBytes / 8;
  ResourceChunk* c = static_cast<ResourceChunk*>(
      EngAllocZero(offsetof(ResourceChunk, entries) + sizeof(ResourceEntry) * static_cast<size_t>(entries)));
  if (!c) return nullptr;
  c->capacity = entryBytes;
  c->used = 0;
  return c;
}

// Fills the newest chunk, which is at the head of the list, and puts a fresh one before it when it
// is full. If 16 entries cannot be had, 8 are tried. On failure the list is unchanged and ptr
// stays with the caller.
LONG AddResource(ResourceList* list, void* ptr, LONG kind) {
  ResourceChunk* c = *list;
  if (!c || c->used + 8 > c->capacity) {
    ResourceChunk* fresh = NewChunk(128);
    if (!fresh) fresh = NewChunk(64);
    if (!fresh) return PGE_ERR_NOMEMORY;
    fresh->next = c;
    *list = c = fresh;
  }
  c->entries[c->used / 8] = ResourceEntry{ptr, kind};
  c->used += 8;
  return 0;
}

}  // namespace

// ---- Contexts ----

BandContext* CreateBandContext(LONG width, LONG rows, LONG bandBytes, EngineInstance* inst) {
  BandContext* ctx = static_cast<BandContext*>(EngAllocZero(sizeof(BandContext)));
  if (!ctx) return nullptr;
  ListNode* n = NewNode(kNodeItemSpace);
  if (!n) {
    EngFree(ctx);
    return nullptr;
  }
  ctx->first = ctx->last = n;
  // Rounds up to whole dwords: 4960 pixels make 155, 4961 make 156. With 128 rows the bitmap then
  // takes 128 * 155 * 4 = 79360 bytes.
  ctx->dwordsPerRow = (width + 31) / 32;
  ctx->rows = static_cast<WORD>(rows);
  ctx->bitmapBytes = rows * ctx->dwordsPerRow * 4;
  ctx->memoryLimit = bandBytes + 2048;
  ctx->costLimit = BudgetFor(inst->output->mode).bandLimit;
  ctx->memoryUsed = kListBaseMemory;
  ctx->raster = nullptr;
  ctx->renderCost = 0;
  // Set here because EnsureBandContextPlain stores no first rop item, and ClassFactor needs a
  // class before any rop has been added.
  ctx->costClass = kRopCost[kRopMap[kRopInitial]];
  ctx->keepList = 0;
  ctx->twoLevel = 0;
  return ctx;
}

// Frees the nodes, the planes hung on them and the raster state. The data that items point to is
// left alone; ReleaseResources and FreeResourceList deal with that.
void FreeBandContext(BandContext* ctx, EngineInstance*) {
  if (!ctx) return;
  for (ListNode* n = ctx->first; n;) {
    ListNode* next = n->next;
    if (n->plane1 || n->plane2) {
      EngFree(n->plane1);
      EngFree(n->plane2);
    }
    EngFree(n);
    n = next;
  }
  if (ctx->raster) FreeRasterState(ctx->raster);
  EngFree(ctx);
}

void CloseBandList(BandContext* ctx) {
  if (ctx) WriteEnd(ctx->last);
}

// Bars the switch to raster: GetSpace then ignores both limits, and ForceBandRaster and
// RenderBandIntoBitmap answer -2.
void KeepBandList(BandContext* ctx) {
  if (ctx) ctx->keepList = 1;
}

LONG ForceBandRaster(BandContext* ctx, EngineInstance* inst) {
  if (ctx->keepList) return -2;
  CloseBandList(ctx);
  if (ctx->raster) return 0;
  return ConvertToRaster(ctx, inst) == 0 ? 0 : -1;
}

// Draws into the caller's bitmap through a temporary raster state without a second plane, and
// keeps the context's list. It writes no end link itself, so CloseBandList must have been called
// first.
LONG RenderBandIntoBitmap(BandContext* ctx, DWORD* bitmap, EngineInstance* inst) {
  if (ctx->keepList) return -2;
  RasterState* rs = CreateRasterState(bitmap, nullptr, ctx->dwordsPerRow, ctx->rows, ctx->dwordsPerRow * 4,
                                      inst->output);
  if (!rs) return -1;
  rs->item = NodeItems(ctx->first);
  RenderList(rs);
  FreeRasterState(rs);
  return 0;
}

void OutputBand(LONG band, BandContext* ctx, LONG planeForm, EngineInstance* inst) {
  if (IsHostRaster(inst->output->mode)) OutputBandHostRaster(band, ctx, inst);
  else OutputBandDisplayList(band, ctx, planeForm, inst);
}

// ---- Items ----

LONG AddRopItem(BandContext* ctx, BYTE rop, EngineInstance* inst) {
  ctx->costClass = kRopCost[kRopMap[rop]];
  ItemRop it{DL_ROP, rop};
  return StoreItem(ctx, &it, DL_ROP, BudgetFor(inst->output->mode).fixedItem, inst);
}

LONG AddEdgesItem(BandContext* ctx, BYTE leftSkip, BYTE rightSkip, EngineInstance* inst) {
  ItemEdges it{DL_EDGES, leftSkip, rightSkip};
  return StoreItem(ctx, &it, DL_EDGES, BudgetFor(inst->output->mode).fixedItem, inst);
}

LONG AddPatternSelectItem(BandContext* ctx, BYTE kind, WORD id, BYTE rowPhase, EngineInstance* inst) {
  ItemPatternSelect it{DL_PATTERN_SELECT, rowPhase, kind, 0, id};
  if (kind == 2) ctx->twoLevel = 1;
  return StoreItem(ctx, &it, DL_PATTERN_SELECT, BudgetFor(inst->output->mode).fixedItem, inst);
}

// The item holds the data pointer, not a copy, so the bytes must live until the item is drawn or
// output. Kind 2 is charged half of dataBytes. In mode 0 a row of 155 dwords costs 155 * 5 * 4 =
// 3100, or 6200 in cost class 2.
LONG AddRowItem(BandContext* ctx, BYTE kind, ItemPosition pos, const BYTE* data, WORD dwords, LONG dataBytes,
                EngineInstance* inst) {
  const BYTE code = kind == 2 ? 0x02 : 0x01;
  ItemRow it{code, pos.shift, pos.column, pos.row, 0, dwords, data};
  const int64_t add = dataBytes / (kind == 2 ? 2 : 1);
  ctx->memoryUsed += add;
  int64_t cost = int64_t(dwords) * BudgetFor(inst->output->mode).rowDword * 4 * ClassFactor(ctx);
  LONG r = StoreItem(ctx, &it, code, cost, inst);
  if (r < 0) ctx->memoryUsed -= add;
  if (r >= 0 && kind == 2) ctx->twoLevel = 1;
  return r;
}

LONG AddBlockItem(BandContext* ctx, BYTE kind, ItemPosition pos, const BYTE* data, WORD dwords, BYTE rowsMinus1,
                  LONG dataBytes, EngineInstance* inst) {
  const BYTE code = kind == 2 ? 0x12 : 0x11;
  ItemBlock it{code, pos.shift, pos.column, pos.row, 0, dwords, rowsMinus1, 0, data};
  const int64_t add = dataBytes / (kind == 2 ? 2 : 1);
  ctx->memoryUsed += add;
  int64_t e = int64_t(dwords) * (rowsMinus1 + 1) * 4;
  // Small blocks count double: 3 dwords by 4 rows are 48 bytes, counted as 96, which costs 480 in
  // mode 0, while 52 bytes cost 260.
  if (e < 50) e *= 2;
  int64_t cost = e * BudgetFor(inst->output->mode).blockDword * ClassFactor(ctx);
  LONG r = StoreItem(ctx, &it, code, cost, inst);
  if (r < 0) ctx->memoryUsed -= add;
  if (r >= 0 && kind == 2) ctx->twoLevel = 1;
  return r;
}

LONG AddSpansItem(BandContext* ctx, const BandSpan* spans, WORD count, EngineInstance* inst) {
  ItemSpans it{DL_SPANS, 0, count, spans};
  const int64_t add = int64_t(count & 0x1FFF) * 8;
  ctx->memoryUsed += add;
  int64_t b = 0;
  for (WORD i = 0; i < count; ++i) b += spans[i].dwords;
  // The factor per dword falls in steps as the total grows: 12 dwords cost 12 * 64 = 768, 13 cost
  // 13 * 32 = 416, 25 cost 25 * 12 = 300 and 50 cost 50 * 8 = 400, before the class factor.
  int64_t m = (4 * b >= 200) ? 8 : (4 * b >= 100) ? 12 : (4 * b >= 52) ? 32 : 64;
  LONG r = StoreItem(ctx, &it, DL_SPANS, b * m * ClassFactor(ctx), inst);
  if (r < 0) ctx->memoryUsed -= add;
  return r;
}

LONG AddRectItem(BandContext* ctx, RectSpec rect, BYTE rowsMinus1, EngineInstance* inst) {
  ItemRect it{DL_RECT, rect.leftSkip, rect.rightSkip, 0, rect.column, rect.row, 0, rect.dwords, rowsMinus1, 0};
  int64_t b = int64_t(rect.dwords) * (rowsMinus1 + 1) * 4;
  // A rectangle of 100 bytes costs 700, but one of 104 bytes costs 208 with the coefficient 2, so
  // the cost drops at the threshold.
  int64_t cost = (b > 100 ? b * BudgetFor(inst->output->mode).largeRectByte : b * 7) * ClassFactor(ctx);
  return StoreItem(ctx, &it, DL_RECT, cost, inst);
}

LONG AddImagePlaceItem(BandContext* ctx, ItemPosition pos, WORD id, PlacementBytes pl, BYTE byteCount,
                       BYTE rowsMinus1, EngineInstance* inst) {
  ItemImagePlace it{DL_IMAGE_PLACE, pos.shift, pos.column, pos.row, byteCount, rowsMinus1,
                    pl.firstSourceRow, pl.rightSkipBytes, pl.rightSkipBits, pl.leftSkipBytes,
                    pl.leftSkipBits, id};
  return StoreItem(ctx, &it, DL_IMAGE_PLACE, BudgetFor(inst->output->mode).fixedItem, inst);
}

// The record goes to the head of the output's list, newest first. It keeps the bits by pointer, so
// they must stay valid as long as the record is in use.
LONG AddPatternDownload(BYTE dwordsPerRow, WORD rowsMinus1, const BYTE* bits, LONG kind, WORD id,
                        EngineInstance* inst) {
  PatternRecord* p = static_cast<PatternRecord*>(EngAllocZero(sizeof(PatternRecord)));
  if (!p) return -1;
  p->bits = bits;
  p->dwordsPerRow = dwordsPerRow;
  p->rowsMinus1 = rowsMinus1;
  p->kind = kind;
  p->id = id;
  p->sent = 0;
  p->next = inst->output->patterns;
  inst->output->patterns = p;
  return 0;
}

LONG RequestPatternReset(BandContext* ctx, EngineInstance* inst) {
  inst->output->patternResetPending = 1;
  return (ctx && ctx->raster) ? 1 : 0;
}

LONG AddImageDownload(BYTE width, BYTE height, WORD length, const BYTE* tile, WORD id, LONG kind,
                      EngineInstance* inst) {
  DownloadRecord* d = static_cast<DownloadRecord*>(EngAllocZero(sizeof(DownloadRecord)));
  if (!d) return -1;
  d->tile = tile;
  d->width = width;
  d->height = height;
  d->kind = kind;
  d->id = id;
  d->length = length;
  d->next = inst->output->downloads;
  inst->output->downloads = d;
  return 0;
}

// Marks the first record with this id that is not yet deleted. That is the newest one, since
// AddImageDownload adds at the head. If all matches are already marked, or none exists, nothing
// changes. The record stays linked.
LONG MarkImageDownloadDeleted(BandContext* ctx, WORD id, EngineInstance* inst) {
  DownloadRecord* hit = nullptr;
  for (DownloadRecord* d = inst->output->downloads; d; d = d->next) {
    if (d->id != id) continue;
    if (!d->deleted) {
      hit = d;
      break;
    }
    if (!hit) hit = d;
  }
  if (hit) hit->deleted = 1;
  return (ctx && ctx->raster) ? 1 : 0;
}

// ---- Band entries ----

namespace {
// Creates the context on a band's first use; later calls return 0 at once. In host raster mode the
// first rop item is left out and the band becomes a bitmap straight away. On failure
// entry->context is null again, so a later call can start over.
LONG EnsureCommon(BandEntry* entry, LONG band, PageObject* page, bool firstRop) {
  if (entry->context) return 0;
  EngineInstance* inst = page->instance;
  BandContext* ctx = CreateBandContext(page->width, page->bandRows, page->bandBytes, inst);
  if (!ctx) return PGE_ERR_NOMEMORY;
  entry->context = ctx;
  const bool host = IsHostRaster(page->mode);
  if (firstRop && !host) {
    LONG r = AddRopItem(ctx, static_cast<BYTE>(kRopInitial), inst);
    if (r < 0) {
      FreeBandContext(ctx, inst);
      entry->context = nullptr;
      return r;
    }
  }
  if (band < page->dirtyFirst) page->dirtyFirst = band;
  if (band > page->dirtyLast) page->dirtyLast = band;
  if (host) {
    // A band that cannot get its bitmap here has nowhere to draw: it goes
    // again, and the caller learns that memory ran out.
    if (ForceBandRaster(ctx, inst) == -1) {
      FreeBandContext(ctx, inst);
      entry->context = nullptr;
      return -1;
    }
  }
  return 0;
}

// The listed codes have two equal hex digits, such as 0x11 or 0xCC: ternary raster operations
// whose result does not depend on the pattern. For them SyncPattern stores nothing and leaves
// lastPattern alone.
bool RopSkipsPattern(LONG rop) {
  switch (rop & 0xFF) {
    case 0: case 17: case 34: case 51: case 68: case 85: case 102: case 136:
    case 187: case 204: case 238: case 255:
      return true;
    default:
      return false;
  }
}

// Runs an item operation for an entry: releases the band's resources when
// the item was drawn at once.
LONG Settle(BandEntry* entry, LONG r) {
  // When an item was drawn at once, the items before it are in the bitmap too, so their data can
  // go. Turning 1 into 0 lets callers take any nonzero result as a failure.
  if (r == 1) {
    ReleaseResources(&entry->resources);
    return 0;
  }
  return r;
}
}  // namespace

LONG EnsureBandContext(BandEntry* entry, LONG band, PageObject* page) {
  return EnsureCommon(entry, band, page, true);
}

LONG EnsureBandContextPlain(BandEntry* entry, LONG band, PageObject* page) {
  return EnsureCommon(entry, band, page, false);
}

LONG SyncRop(BandEntry* entry, PageObject* page) {
  if (page->rop == entry->lastRop) return 0;
  LONG r = Settle(entry, AddRopItem(entry->context, static_cast<BYTE>(page->rop), page->instance));
  // Noted only on success, so a rop that could not be stored is tried again by the next call.
  if (r == 0) entry->lastRop = page->rop;
  return r;
}

// Patterns are compared by their bits pointer. A missing pattern is noted without an item, so the
// earlier one is selected anew when it comes back.
LONG SyncPattern(BandEntry* entry, LONG bandTop, PageObject* page) {
  if (RopSkipsPattern(page->rop)) return 0;
  const PatternCacheRecord* pat = page->pattern;
  const BYTE* bits = pat ? pat->bits : nullptr;
  if (bits == entry->lastPattern) return 0;
  if (!pat) {
    entry->lastPattern = nullptr;
    return 0;
  }
  BYTE kind = (pat->key & 0x8000) ? 2 : 1;
  // The phase is the pattern row that falls on the band's first row: with 8 rows and a band top of
  // 130 it is 130 % 8 = 2.
  BYTE phase = static_cast<BYTE>(pat->rows > 0 ? bandTop % pat->rows : 0);
  LONG r = Settle(entry, AddPatternSelectItem(entry->context, kind, pat->id, phase, page->instance));
  if (r == 0) entry->lastPattern = bits;
  return r;
}

LONG SyncRopAndPattern(BandEntry* entry, LONG bandTop, PageObject* page) {
  LONG r = SyncRop(entry, page);
  if (r) return r;
  return SyncPattern(entry, bandTop, page);
}

// The edges, rop and pattern items come first because they set the state the row is drawn with.
// Each of them may be drawn at once and so release entry->resources, so data must not depend on
// that list to stay alive during the call.
LONG PutRow(BandEntry* entry, BYTE kind, LONG bandTop, const BYTE* data, BYTE leftSkip, BYTE rightSkip,
            ItemPosition pos, WORD dwords, LONG dataBytes, PageObject* page) {
  LONG r = Settle(entry, AddEdgesItem(entry->context, leftSkip, rightSkip, page->instance));
  if (r) return r;
  if ((r = SyncRopAndPattern(entry, bandTop, page))) return r;
  return Settle(entry, AddRowItem(entry->context, kind, pos, data, dwords, dataBytes, page->instance));
}

LONG PutBlock(BandEntry* entry, BYTE kind, LONG bandTop, const BYTE* data, BYTE leftSkip, BYTE rightSkip,
              ItemPosition pos, WORD dwords, BYTE rowsMinus1, LONG dataBytes, PageObject* page) {
  LONG r = Settle(entry, AddEdgesItem(entry->context, leftSkip, rightSkip, page->instance));
  if (r) return r;
  if ((r = SyncRopAndPattern(entry, bandTop, page))) return r;
  return Settle(entry,
                AddBlockItem(entry->context, kind, pos, data, dwords, rowsMinus1, dataBytes, page->instance));
}

// No edges item is needed, as the rectangle item carries its own left and right skips.
LONG PutRect(BandEntry* entry, LONG bandTop, RectSpec rect, BYTE rowsMinus1, PageObject* page) {
  LONG r = SyncRopAndPattern(entry, bandTop, page);
  if (r) return r;
  return Settle(entry, AddRectItem(entry->context, rect, rowsMinus1, page->instance));
}

// ---- Resource lists ----

LONG AddOwnedBlock(ResourceList* list, void* block) { return AddResource(list, block, 0); }

LONG AddSharedBitmap(ResourceList* list, ShareRecord* share) {
  LONG r = AddResource(list, share, 1);
  // Counted only once the entry is stored, so that each count taken here is matched by one
  // ReleaseEntry.
  if (r == 0) share->count++;
  return r;
}

// Releases the entries from the newest chunk to the oldest, but keeps the oldest chunk for reuse,
// so the list does not become null. FreeResourceList is the call that gives up everything.
void ReleaseResources(ResourceList* list) {
  ResourceChunk* c = *list;
  if (!c) return;
  while (c) {
    for (LONG i = 0; i < c->used / 8; ++i) ReleaseEntry(c->entries[i]);
    c->used = 0;
    ResourceChunk* next = c->next;
    if (next) EngFree(c);
    else break;
    c = next;
  }
  // c is the oldest chunk: keep it, emptied, at two entries.
  if (c->capacity != 16) {
    ResourceChunk* small = static_cast<ResourceChunk*>(
        EngResize(c, offsetof(ResourceChunk, entries) + 2 * sizeof(ResourceEntry), 0));
    // If the chunk cannot be resized, it stays in use with its old capacity.
    if (small) {
      c = small;
      c->capacity = 16;
    }
  }
  c->next = nullptr;
  c->used = 0;
  *list = c;
}

void FreeResourceList(ResourceList* list) {
  for (ResourceChunk* c = *list; c;) {
    for (LONG i = 0; i < c->used / 8; ++i) ReleaseEntry(c->entries[i]);
    ResourceChunk* next = c->next;
    EngFree(c);
    c = next;
  }
  *list = nullptr;
}
