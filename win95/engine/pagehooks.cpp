// What a page needs of the drawing state, the image cache and the halftone
// patterns at its start and end. These hold the page's first graphics state
// and the page-end bookkeeping for an engine whose drawing calls keep no
// cache, pattern or path state of their own yet.
#include "win95/engine/engine.h"

struct GraphicsState {
  GraphicsState* previous;
  const void* screen;       // default halftone screen
  const BYTE* correction;   // gray correction table, null for none
};

GraphicsState* CreateFirstGState(PageObject*) {
  return static_cast<GraphicsState*>(EngAllocZero(sizeof(GraphicsState)));
}

void FreeGStates(GraphicsState* top) {
  while (top) {
    GraphicsState* prev = top->previous;
    EngFree(top);
    top = prev;
  }
}

const void* GStateScreen(const GraphicsState* gs) { return gs ? gs->screen : nullptr; }
const BYTE* GStateCorrection(const GraphicsState* gs) { return gs ? gs->correction : nullptr; }

// Image cache page end: with no slot table there is nothing to retire; the
// cache is usable again on the next page.
void EndPageCache(BandContext*, EngineInstance* inst) { inst->cacheEnabled = 1; }

// Pattern page end: the page's pattern records go, and when the page had any,
// the printer is told to drop their definitions with the last band.
void ClosePagePatterns(PageObject* page, BandContext* lastBand, EngineInstance* inst) {
  const bool any = page->patternRecords != nullptr;
  for (PatternCacheRecord* r = page->patternRecords; r;) {
    PatternCacheRecord* next = r->next;
    EngFree(r);
    r = next;
  }
  page->patternRecords = nullptr;
  page->pattern = nullptr;
  if (any) RequestPatternReset(lastBand, inst);
}

void FreePageWork(PageObject*) {}

void FreeInstanceCaches(EngineInstance*) {}
