// Path drawing requests turned into the engine objects of a path call: the
// PATHOBJ of the request's points, its clip region, fill and stroke
// brushes, line attributes and transform. The dispatcher offers them to the
// driver's hooked path entry points; the engine's own drawing of a request
// with vector attributes (dashes, caps, joins, hatches, a clip) uses them
// too, so both roads draw the same thing.
#pragma once
#include "platform/gdi/engdraw.h"

// TRUE when the driver hooked the call the request needs and drew it.
KRT_CPP_API BOOL KrtEngOfferPath(SURFOBJ* pso, FLONG hooks, const KrtDrawOp& op, POINTL shift);
// True for a path request whose drawing needs the engine's path objects.
KRT_CPP_API bool KrtEngPathHasVectorAttrs(const KrtDrawOp& op);
// The engine's drawing of a path request into a bitmap, through the path
// objects: op's page coordinates less shift, clipped to clip (surface
// coordinates, NULL: the surface) and to the request's own clip.
KRT_CPP_API BOOL KrtEngDrawPathObjects(SURFOBJ* pso, const KrtDrawOp& op, POINTL shift, const RECTL* clip);
