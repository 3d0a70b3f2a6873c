// The common course of the path entry points of both drivers: a stroke, a
// fill or both set up with their brushes and line attributes, written
// through the clip by the driver's own path writer, or handed back to the
// engine for what the printer cannot take. Each driver supplies what it
// does its own way as a table of functions.
#pragma once
#include "nt351/render/core/devrec.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/clipobj.h"
#include "platform/gdi/lineattrs.h"
#include "platform/gdi/pathobj.h"
#include "platform/gdi/xformobj.h"

// Draw-object kinds handed to prepare.
#define QV_PATHKIND_FILL 1
#define QV_PATHKIND_LINE 2

typedef struct QVPATHDRV {
  QVDEV* dev;
  void* ctx;
  // Selects the brush for the fill (object 0) or the stroke (object 1):
  // QV_PAT_FAIL, QV_PAT_READY or QV_PAT_DONE (the engine draws).
  INT (*patFill)(void* ctx, INT object, INT fillMode, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix, RECTL* prcl,
                 CLIPOBJ* pco);
  // Before a brush is selected, with the mix and the kind of drawing; NULL
  // when the driver keeps neither.
  void (*prepare)(void* ctx, ULONG mix, INT kind);
  // After a brush has been selected for the printer to draw with; NULL when
  // the driver sends nothing there.
  void (*selected)(void* ctx);
  // Writes the path through the clip in a path mode (QV_PATH_*): TRUE, or
  // FALSE on failure.
  BOOL (*clipAndPath)(void* ctx, PATHOBJ* ppo, CLIPOBJ* pco, INT mode, FLONG flOptions);
  // TRUE when the path goes out as path commands, which the printer's size
  // limit does not concern.
  BOOL (*pathCommands)(void* ctx, CLIPOBJ* pco);
  // TRUE when a winding fill is to be drawn by the engine.
  BOOL (*windingToEngine)(void* ctx);
  // 1: the brush's bounds are the path's with right and bottom exclusive,
  // 0: inclusive (the path bounds shifted to whole pixels).
  INT boundsExclusive;
} QVPATHDRV;

BOOL QVStrokePath(const QVPATHDRV* drv, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                  POINTL* pptlBrushOrg, LINEATTRS* pla, ULONG mix);
BOOL QVFillPath(const QVPATHDRV* drv, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                ULONG mix, FLONG flOptions);
BOOL QVStrokeAndFillPath(const QVPATHDRV* drv, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                         BRUSHOBJ* pboStroke, LINEATTRS* pla, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, ULONG mix,
                         FLONG flOptions);
