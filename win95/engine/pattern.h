// Halftone patterns and tiles. A gray level becomes a two-plane tile (four
// levels per pixel) from the three-threshold default screen; a user screen is
// used alone or combined with the gray tile. Every distinct pattern of a page
// gets a page-wide id and one download. The tile builder turns user bitmaps
// by the four right-angle orientations of the matrix.
#pragma once

#include "win95/engine/drawstate.h"

// Gray levels: 0 black, 255 white.
struct GrayTile {
  GrayTile* next;
  BYTE level;
  // plane 1 then plane 2, rows x dwords dwords each, follow the record
};
inline DWORD* GrayTilePlanes(GrayTile* t) { return reinterpret_cast<DWORD*>(t + 1); }
inline const DWORD* GrayTilePlanes(const GrayTile* t) { return reinterpret_cast<const DWORD*>(t + 1); }

struct GrayTileCache {
  SHORT width;  // pixels: 32 x dwords
  SHORT rows;
  SHORT dwordsPerRow;
  LONG tileBytes;  // both planes
  GrayTile* tiles;
};

struct CombinedTile {
  CombinedTile* next;
  SHORT width;
  SHORT rows;
  SHORT dwordsPerRow;
  BYTE level;
  LONG dataBytes;  // both planes
  // plane 1 then plane 2 follow
};
inline DWORD* CombinedPlanes(CombinedTile* t) { return reinterpret_cast<DWORD*>(t + 1); }

struct ScreenTileEntry {
  ScreenTileEntry* next;
  SHORT width;
  SHORT dwordsPerRow;
  SHORT rows;
  LONG dwordCount;
  BYTE* bits;
};

// Per instance, until PGEEnd.
struct HalftoneCaches {
  GrayTileCache gray;      // width 0 until first use
  ScreenTileEntry* screens;  // user screens, per job
};

// A user bitmap under the orientation of the matrix; rows of (width + 7) / 8
// bytes follow the record.
struct OrientationTile {
  OrientationTile* link;
  SHORT width;
  SHORT height;
  LONG kind;
  WORD cacheId;
  WORD flag;
  float xOffset;
  float yOffset;
};
inline BYTE* OrientationBits(OrientationTile* t) { return reinterpret_cast<BYTE*>(t + 1); }

// Pattern keys.
constexpr WORD kKeyGray = 0xC000;      // + level, kind 2
constexpr WORD kKeyWhite = 0x40FF;     // kind 1
constexpr WORD kKeyScreen = 0x2000;    // the user screen alone, kind 1
constexpr WORD kKeyCombined = 0xE000;  // + level, kind 2

// The gray tile for a level, cached per instance; null when memory runs out.
const GrayTile* MakeGrayTile(LONG level, PageObject* page);
// Sets the page's current pattern from its gray level and the state's user
// screen. 0, or PGE_ERR_NOMEMORY when a combined tile cannot be made.
LONG SelectPagePattern(const GraphicsState* gs, PageObject* page);
// The pattern id for the key and bits (a new record is downloaded once);
// sets the page's current pattern. -1 when memory runs out.
LONG FindOrAddPattern(WORD key, SHORT width, SHORT rows, const BYTE* bits, PageObject* page);
const CombinedTile* CombineScreenAndGray(const ScreenTile* screen, const GrayTile* gray, PageObject* page);
// The bits to keep for a user screen: an identical cached tile's (the new
// bits are freed) or the new bits, now cached. Null when memory runs out
// (the new bits are freed).
BYTE* CacheScreenTile(BYTE* bits, SHORT width, SHORT dwordsPerRow, SHORT rows, EngineInstance* inst);
// A source of w x h pixels (rows of (w + 7) / 8 bytes) turned by the matrix;
// null for no memory or a matrix outside the four right-angle forms.
OrientationTile* BuildOrientationTile(LONG width, LONG height, const BYTE* bits, const TransformRecord* t);
// Turns a 1-bit strip: pixel (x, y) of a w x h source (rows of srcStride
// bytes) goes to the destination (rows of dstStride bytes, zeroed by the
// caller) at quarter (y, w - 1 - x), three-quarter (h - 1 - y, x) or half
// (w - 1 - x, h - 1 - y).
void RotateQuarter(const BYTE* src, LONG srcStride, LONG w, LONG h, BYTE* dst, LONG dstStride);
void RotateThreeQuarter(const BYTE* src, LONG srcStride, LONG w, LONG h, BYTE* dst, LONG dstStride);
void RotateHalf(const BYTE* src, LONG srcStride, LONG w, LONG h, BYTE* dst, LONG dstStride);

void FreeGrayTiles(EngineInstance* inst);
// Frees the page's combined tiles (once its last band is written).
void FreeCombinedTiles(PageObject* page);
// At the page's end, before FreeCombinedTiles: forgets the download records
// that still refer to the page's combined tiles.
void DropUnclosedPatterns(PageObject* page);
