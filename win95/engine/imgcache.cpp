// The image cache: slots of 1-bit tiles turned by the current matrix, their
// versions with download ids, placement by band items, and the page-end
// bookkeeping that deletes dropped versions in the printer.
#include "win95/engine/imgcache.h"

#include <cstring>

#include "win95/engine/filldisp.h"
#include "win95/engine/image.h"
#include "win95/engine/job.h"
#include "win95/engine/paint.h"
#include "win95/engine/spans.h"

namespace {

constexpr LONG kMaxCacheSide = 248;

CacheTable* TableOf(EngineInstance* inst) { return static_cast<CacheTable*>(inst->cacheTable); }

// Download records that still point at a tile about to be freed lose the
// pointer: a version never sent is then never defined; one that was sent
// still gets its delete item.
void ForgetTile(EngineInstance* inst, const BYTE* bits) {
  if (!inst->output) return;
  for (DownloadRecord* d = inst->output->downloads; d; d = d->next)
    if (d->tile == bits) d->tile = nullptr;
}

void FreeVersions(EngineInstance* inst, OrientationTile* t) {
  while (t) {
    OrientationTile* next = t->link;
    ForgetTile(inst, OrientationBits(t));
    EngFree(t);
    t = next;
  }
}

// Marks a dropped version deleted and keeps it until the page's bands are out.
void Retire(CacheTable* table, OrientationTile* t, BandContext* ctx, EngineInstance* inst) {
  while (t) {
    OrientationTile* next = t->link;
    MarkImageDownloadDeleted(ctx, t->cacheId, inst);
    t->link = table->retired;
    table->retired = t;
    t = next;
  }
}

}  // namespace

KRT_EXPORT DWORD PGESetImageCacheInfo(WORD count, PGEHANDLE inst) {
  if (!IsLiveInstance(inst)) return PGE_ERR_PARAM;
  if (!inst->cacheTable) {
    // Ids are slot + k x slots below 65536: the count is kept within int16.
    inst->cacheSlots = static_cast<SHORT>(count > 0x7FFF ? 0x7FFF : count);
    inst->cacheEnabled = 1;
  }
  return PGE_OK;
}

KRT_EXPORT DWORD PGESetImageCache(WORD kind, SHORT width, SHORT height, WORD, const BYTE* bits, WORD* id,
                                  PGEHANDLE inst) {
  if (!IsLiveInstance(inst) || !bits || !id) return PGE_ERR_PARAM;
  // Between pages there is no current matrix: the tile is taken unturned.
  TransformRecord identity;
  SetIdentityTransform(&identity);
  const GraphicsState* gs = TopGState(inst);
  const TransformRecord* matrix = gs ? &gs->transform : &identity;
  if (width < 1 || height < 1 || width > kMaxCacheSide || height > kMaxCacheSide) return PGE_ERR_PARAM;
  if (!inst->cacheEnabled) return PGE_ERR_NOMEMORY;
  CacheTable* table = TableOf(inst);
  bool made = false;
  LONG slot = 0;
  if (!table) {
    if (inst->cacheSlots < 1) return PGE_ERR_PARAM;  // a table needs a slot
    table = static_cast<CacheTable*>(
        EngAllocZero(offsetof(CacheTable, slots) + sizeof(CacheSlot) * static_cast<size_t>(inst->cacheSlots)));
    if (!table) {
      inst->cacheEnabled = 0;
      return PGE_ERR_NOMEMORY;
    }
    table->count = inst->cacheSlots;
    inst->cacheTable = table;
    made = true;
  } else {
    while (slot < table->count && table->slots[slot].used) ++slot;
    if (slot == table->count) return PGE_ERR_PARAM;
  }
  OrientationTile* t = BuildOrientationTile(width, height, bits, matrix);
  if (t && (t->width > kMaxCacheSide || t->height > kMaxCacheSide)) {
    EngFree(t);
    t = nullptr;
  }
  if (!t) {
    inst->cacheEnabled = 0;
    if (made) {
      EngFree(table);
      inst->cacheTable = nullptr;
    }
    return PGE_ERR_NOMEMORY;
  }
  CacheSlot& s = table->slots[slot];
  LONG next = slot;
  if (s.head && LONG(s.head->cacheId) + table->count < 65536) next = s.head->cacheId + table->count;
  t->cacheId = static_cast<WORD>(next);
  t->kind = kind;
  t->link = s.head;
  s.head = t;
  s.used = 1;
  *id = static_cast<WORD>(slot);
  const LONG stride = (t->width + 7) / 8;
  if (AddImageDownload(static_cast<BYTE>(t->width), static_cast<BYTE>(t->height),
                       static_cast<WORD>(stride * t->height), OrientationBits(t), t->cacheId, kind, inst) != 0) {
    s.head = t->link;
    EngFree(t);
    s.used = 0;
    inst->cacheEnabled = 0;
    return PGE_ERR_NOMEMORY;
  }
  return PGE_OK;
}

KRT_EXPORT DWORD PGEPutImageCache(LONG x, LONG y, WORD id, PGEHANDLE inst) {
  GraphicsState* gs = TopGState(inst);
  PageObject* page = CurrentPage(inst);
  if (!gs || !page) return PGE_ERR_PARAM;
  CacheTable* table = TableOf(inst);
  if (!table || id >= table->count || !table->slots[id].used || !table->slots[id].head) return PGE_ERR_PARAM;
  const OrientationTile* t = table->slots[id].head;
  const FPoint p = MapPoint(&gs->transform, static_cast<float>(x), static_cast<float>(y));
  const float fx = p.x - t->xOffset, fy = p.y - t->yOffset;
  // Far outside the page: nothing to place (and no integer overflow below).
  if (!(fx > -1e6f && fx < 1e6f && fy > -1e6f && fy < 1e6f)) return PGE_OK;
  const LONG X = static_cast<LONG>(fx), Y = static_cast<LONG>(fy);
  const LONG w = t->width, h = t->height;
  const LONG box[4] = {X * 8, (X + w) * 8, Y * 8, (Y + h) * 8};
  const LONG cls = ClassifyBox(box, gs->clipBox, gs->clip);
  if (cls == kBoxOutside) return PGE_OK;
  const LONG stride = (w + 7) / 8;
  LONG status = PGE_OK;
  if (cls == kBoxInside && ClipIsBox(gs->clip) && X >= 0 && Y >= 0 && Y + h <= page->bandCount * page->bandRows &&
      (X + w + 31) / 32 <= page->dwordsPerRow) {
    SourceDescriptor src{OrientationBits(const_cast<OrientationTile*>(t)), w, h, static_cast<SHORT>(stride),
                         kRowsBytes, 1};
    status = PaintSetup(&src, nullptr, gs, page);
    if (status) return status;
    if (page->operandKind == kOperandNothing) return PGE_OK;
    if (page->operandKind == kOperandNoSource) {
      // The logical function ignores the tile: its box is painted as an
      // area, which the band items of a placement could not draw.
      status = PaintArea(X, X + w - 1, Y, Y + h - 1, page);
      if (status == 0) status = FlushAllSpans(page);
      return static_cast<DWORD>(status);
    }
    const LONG B = page->bandRows;
    LONG band = Y / B, rowInBand = Y % B, left = h, sourceRow = 0;
    while (left > 0 && band < page->bandCount) {
      const LONG take = left < B - rowInBand ? left : B - rowInBand;
      BandEntry* e = &page->bands[band];
      page->activeBand = static_cast<SHORT>(band);
      LONG r = EnsureBandContext(e, band, page);
      if (r == 0) r = SyncRopAndPattern(e, band * B, page);
      if (r == 0) {
        const PlacementBytes pl{static_cast<BYTE>(sourceRow), 0, static_cast<BYTE>(8 * stride - w), 0, 0};
        r = AddImagePlaceItem(e->context, ItemPosition{static_cast<BYTE>(X % 32), static_cast<WORD>(X / 32),
                                                       static_cast<BYTE>(rowInBand)},
                              t->cacheId, pl, static_cast<BYTE>(stride), static_cast<BYTE>(take - 1), inst);
        if (r == 1) {
          ReleaseResources(&e->resources);
          r = 0;
        }
      }
      if (r) {
        status = r == -1 ? PGE_ERR_BANDMEMORY : static_cast<LONG>(r & 0xFFFF);
        break;
      }
      left -= take;
      sourceRow += take;
      rowInBand = 0;
      ++band;
    }
    page->activeBand = -1;
  } else {
    // Through the image pipeline, as a mask the client keeps, one device
    // pixel per tile pixel, at the pixel the band items would use (no extra
    // translation). The state's transform is restored exactly.
    const TransformRecord saved = gs->transform;
    const PGEMatrix shift{1, 0, 0, 1, 0, 0};
    BuildTransform(&shift, &gs->transform);
    const PGEBitmap mask{OrientationBits(const_cast<OrientationTile*>(t)), w, h, static_cast<WORD>(stride), 1, 0, 0};
    const float m[6] = {1, 0, 0, 1, static_cast<float>(X), static_cast<float>(Y)};
    page->imageOwnership = 0;
    page->imageShare = nullptr;
    status = PlaceImage(&mask, m, true, gs, page);
    gs->transform = saved;
  }
  return static_cast<DWORD>(status);
}

KRT_EXPORT DWORD PGEClearImageCache(WORD id, PGEHANDLE inst) {
  if (!IsLiveInstance(inst)) return PGE_ERR_PARAM;
  CacheTable* table = TableOf(inst);
  if (!table || id >= table->count) return PGE_ERR_PARAM;
  table->slots[id].used = 0;  // versions stay until the page ends
  return PGE_OK;
}

void EndPageCache(BandContext* ctx, EngineInstance* inst) {
  CacheTable* table = TableOf(inst);
  if (table) {
    for (LONG i = 0; i < table->count; ++i) {
      CacheSlot& s = table->slots[i];
      if (!s.head) continue;
      if (s.used) {
        Retire(table, s.head->link, ctx, inst);
        s.head->link = nullptr;
      } else {
        Retire(table, s.head, ctx, inst);
        s.head = nullptr;
      }
    }
  }
  inst->cacheEnabled = 1;
}

void FreeRetiredCacheImages(EngineInstance* inst) {
  CacheTable* table = TableOf(inst);
  if (!table) return;
  FreeVersions(inst, table->retired);
  table->retired = nullptr;
}

void FreeCache(EngineInstance* inst) {
  CacheTable* table = TableOf(inst);
  if (!table) return;
  for (LONG i = 0; i < table->count; ++i) FreeVersions(inst, table->slots[i].head);
  FreeVersions(inst, table->retired);
  EngFree(table);
  inst->cacheTable = nullptr;
}
