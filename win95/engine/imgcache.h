// The image cache: small 1-bit tiles defined once, downloaded once per
// version and placed by a short band item.
#pragma once

#include "win95/engine/drawstate.h"
#include "win95/engine/pattern.h"

// One slot of the cache: its newest version first (older ones follow
// through the versions' links), and whether the client holds the slot.
struct CacheSlot {
  OrientationTile* head;
  SHORT used;
};

// The instance's slot table (EngineInstance::cacheTable).
struct CacheTable {
  // Versions dropped at a page end: their tiles stay until the page's last
  // band has been written, since its items and definitions refer to them.
  OrientationTile* retired;
  LONG count;
  CacheSlot slots[1];
};

// Frees the versions retired at the page end once its bands are written.
void FreeRetiredCacheImages(EngineInstance* inst);
// Frees every version of every slot and the table (at PGEEnd).
void FreeCache(EngineInstance* inst);
