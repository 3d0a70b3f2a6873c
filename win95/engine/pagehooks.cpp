// What a page needs of the drawing state, the image cache and the halftone
// patterns at its start and end. The first graphics state is made by the
// graphics-state code, the pattern records go in the pattern code; here the
// page's drawing work is freed once its bands are written.
#include "win95/engine/engine.h"
#include "win95/engine/imgcache.h"
#include "win95/engine/paint.h"
#include "win95/engine/path.h"
#include "win95/engine/pattern.h"
#include "win95/engine/spans.h"

// Runs when every band of the page has been written or dropped: the tiles
// and blocks that band items referred to can go now.
void FreePageWork(PageObject* page) {
  FreeRetiredCacheImages(page->instance);
  DropUnclosedPatterns(page);
  FreeCombinedTiles(page);
  FreeOrphanSpanBuffers(page);
  PoolFreeAll(page);
  EngFree(page->drawing);
  page->drawing = nullptr;
}

void FreeInstanceCaches(EngineInstance* inst) {
  FreeGrayTiles(inst);
  FreeCache(inst);
}
