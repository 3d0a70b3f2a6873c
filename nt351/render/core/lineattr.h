// Line width, end cap, join and dash pattern of a stroke, sent before the
// path only when they changed since the last stroke.
#pragma once
#include "nt351/render/core/devrec.h"
#include "platform/gdi/lineattrs.h"
#include "platform/gdi/xformobj.h"

// Width command and dash pattern; 1, or 0 when the dash pattern cannot be
// set (the dash cache is then freed).
INT QVSetLineAttrs(QVDEV* dev, LINEATTRS* pla, XFORMOBJ* pxo);
// Defines and selects the dash pattern (or the solid line); 1, or 0 when
// the dash cache cannot be allocated (nothing of the definition is sent).
INT QVSetLineStyle(QVDEV* dev, LINEATTRS* pla, const XFORM* pxf);
// A geometric length in whole device pixels, at least 1.
LONG QVTransLength(const XFORM* pxf, FLOAT length);
// Device pixels of one cosmetic style unit.
LONG QVGetReso(QVDEV* dev);
// Integer length of the vector (x, y).
LONG QVHypot(LONG x, LONG y);
// Frees the dash cache and forgets the pattern it held.
void QVFreeDashCache(QVDEV* dev);
