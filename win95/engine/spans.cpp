// Span buffers of band entries and the blocks of item data that the paint
// procedures make: both are referred to by stored band items, so each goes
// to its band's resource list, or, when that cannot grow, waits for the
// page's end on the page's orphan list.
#include "win95/engine/spans.h"

#include <cstring>

namespace {

struct SpanBuffer {
  SpanBuffer* orphanNext;  // link while no resource list holds the buffer
  WORD count;
  WORD pad[3];
  BandSpan spans[kSpanBufferSpans];
};
constexpr size_t kSpanHeader = offsetof(SpanBuffer, spans);

LONG SpanFirst(const BandSpan& s) { return LONG(s.startColumn) * 32 + s.startBit; }
LONG SpanLast(const BandSpan& s) { return (LONG(s.startColumn) + s.dwords - 1) * 32 + 31 - s.endSkipBits; }
BandSpan SpanOf(LONG first, LONG last, BYTE row) {
  BandSpan s{};
  s.startBit = static_cast<BYTE>(first % 32);
  s.startColumn = static_cast<WORD>(first / 32);
  s.endSkipBits = static_cast<BYTE>(31 - last % 32);
  s.row = row;
  s.dwords = static_cast<WORD>(last / 32 - first / 32 + 1);
  return s;
}

LONG ItemStatus(LONG r) { return r < 0 ? PGE_ERR_BANDMEMORY : r; }

}  // namespace

// ---- Blocks that band items refer to ----

void* NewPaintBlock(size_t dataBytes) { return EngAllocZero(kPaintBlockHeader + dataBytes); }

LONG KeepPaintBlock(BandEntry* entry, void* block, PageObject* page) {
  if (entry->context && entry->context->raster) {
    // The item was drawn at once: nothing refers to the block any more.
    EngFree(block);
    return 0;
  }
  if (AddOwnedBlock(&entry->resources, block) == 0) return 0;
  // No resource list can take it, but a stored item refers to it: it waits
  // for the page's end, when every band has been written.
  *static_cast<void**>(block) = page->orphanBlocks;
  page->orphanBlocks = block;
  return PGE_ERR_NOMEMORY;
}

void FreeOrphanSpanBuffers(PageObject* page) {
  for (void* b = page->orphanBlocks; b;) {
    void* next = *static_cast<void**>(b);
    EngFree(b);
    b = next;
  }
  page->orphanBlocks = nullptr;
}

// ---- Span buffers ----

LONG FlushSpans(BandEntry* entry, PageObject* page) {
  SpanBuffer* buf = static_cast<SpanBuffer*>(entry->spanBuffer);
  LONG r = ItemStatus(SyncRopAndPattern(entry, entry->spanRow, page));
  if (!buf) return r;
  entry->spanBuffer = nullptr;
  if (r != 0 || buf->count == 0) {
    EngFree(buf);
    return r;
  }
  if (buf->count < kSpanBufferSpans) {
    void* small = EngResize(buf, kSpanHeader + sizeof(BandSpan) * buf->count, 0);
    if (small) buf = static_cast<SpanBuffer*>(small);
  }
  const LONG s = AddSpansItem(entry->context, buf->spans, buf->count, page->instance);
  if (s < 0) {
    EngFree(buf);
    return PGE_ERR_BANDMEMORY;
  }
  if (s == 1) {
    ReleaseResources(&entry->resources);
    EngFree(buf);
    return 0;
  }
  if (AddOwnedBlock(&entry->resources, buf) == 0) return 0;
  buf->orphanNext = static_cast<SpanBuffer*>(page->orphanBlocks);
  page->orphanBlocks = buf;
  return PGE_ERR_NOMEMORY;
}

LONG AddSpan(BandEntry* entry, LONG bandTop, const BandSpan& span, PageObject* page) {
  SpanBuffer* buf = static_cast<SpanBuffer*>(entry->spanBuffer);
  const LONG req = page->requestedRop & 0xFF;
  if ((req == 0x5A || req == 0xA5) && buf) {
    // The inverting operations must not invert a pixel twice in one paint.
    const LONG f = SpanFirst(span), l = SpanLast(span);
    for (WORD i = 0; i < buf->count; ++i) {
      BandSpan& b = buf->spans[i];
      if (b.row != span.row) continue;
      const LONG bf = SpanFirst(b), bl = SpanLast(b);
      if (f <= bl + 1 && l >= bf - 1) {
        b = SpanOf(f < bf ? f : bf, l > bl ? l : bl, b.row);
        return 0;
      }
    }
  }
  if (buf && buf->count >= kSpanBufferSpans) {
    LONG r = FlushSpans(entry, page);
    if (r) return r;
    buf = nullptr;
  }
  if (!buf) {
    buf = static_cast<SpanBuffer*>(EngAllocZero(sizeof(SpanBuffer)));
    if (!buf) return PGE_ERR_NOMEMORY;
    entry->spanBuffer = buf;
    entry->spanRow = bandTop;
  }
  buf->spans[buf->count++] = span;
  return 0;
}

LONG FlushAllSpans(PageObject* page) {
  for (LONG i = 0; i < page->bandCount; ++i) {
    BandEntry* e = &page->bands[i];
    if (!e->spanBuffer) continue;
    LONG r = FlushSpans(e, page);
    if (r) return r;
  }
  return 0;
}
