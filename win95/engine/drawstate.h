// The graphics state: everything that shapes the next drawing operation (the
// transform, the path, the clip, the line attributes, the colour with its
// halftone pattern, the screens, the gray correction and the two logical
// functions). The states of a page form a stack; a pushed state shares the
// parent's dash arrays, correction table, clip and screen tile, and owns them
// only once it replaces them (ownership by level).
#pragma once

#include "win95/engine/engine.h"
#include "win95/engine/path.h"
#include "win95/engine/xform.h"

struct Trapezoid;  // clip regions (the fill code)

// A default halftone screen: three threshold bytes per pixel.
struct DefaultScreen {
  SHORT bytesPerRow;  // three times the width in pixels
  SHORT rows;
  SHORT unused;
  const BYTE* thresholds;  // rows x bytesPerRow
};

// The user screen set by PGESetScreen; all zero for none.
struct ScreenTile {
  const BYTE* bits;
  SHORT width;  // pixels, a multiple of 32
  SHORT height;
  SHORT dwordsPerRow;
};

constexpr LONG kFixedTooLarge = -1;  // a 16.16 copy whose value is above 16383

struct GraphicsState {
  GraphicsState* next;  // the state below
  SHORT level;
  LONG pageWidth, pageHeight;
  TransformRecord transform;
  PathRecord path;
  SHORT sealed;
  float currentX, currentY;
  Trapezoid* clipOwned;
  Trapezoid* clip;     // null: the whole page
  LONG clipBox[4];     // 1/8 pixel: min x, max x, min y, max y
  float clipBoxF[4];   // pixels, same order
  float halfWidth;
  SHORT dashCount;
  float* dashLengths;
  SHORT dashStartIndex;
  SHORT dashStartOn;
  float dashStartRemainder;
  SHORT dashLevel;
  SHORT dashFixed;
  LONG cap;
  LONG join;
  float miterLimit;
  float flatness;
  PGERGB color;
  ScreenTile screenTile;
  const struct GrayTile* colorPattern;  // gray tile of the current colour (pattern.h)
  float miterWidth;
  DefaultScreen defaultScreen;
  SHORT correctionLevel;
  LONG correctionCurve[8];
  BYTE* correctionTable;
  LONG fillRop;
  LONG strokeRop;
  LONG halfWidthFixed;
  LONG* dashLengthsFixed;
  LONG dashStartRemainderFixed;
  LONG miterLimitFixed;
  LONG flatnessFixed;
  LONG miterWidthFixed;
};

GraphicsState* NewGraphicsState(PageObject* page);
GraphicsState* CopyGraphicsState(GraphicsState* parent, PageObject* page);
void FreeGraphicsState(GraphicsState* gs, PageObject* page);
void GrayOfColor(const PGERGB* rgb, PageObject* page);
