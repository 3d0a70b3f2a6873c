// Path drawing requests turned into the engine objects of a path call: the
// PATHOBJ of the request's points, its clip region, fill and stroke
// brushes, line attributes and transform. The dispatcher offers them to the
// driver's hooked path entry points; the engine's own drawing of a request
// with vector attributes (dashes, caps, joins, hatches, a clip) uses them
// too, so both roads draw the same thing.
#pragma once
#include "platform/gdi/engdraw.h"

// The clip object of a request's call: its clip rectangles (page
// coordinates less shift) within bounds, or bounds alone when it has none;
// NULL when none of its clip lies within bounds (nothing of it shows).
// The caller deletes it (KrtClipDelete).
KRT_CPP_API CLIPOBJ* KrtEngOpClip(const KrtDrawOp& op, POINTL shift, RECTL bounds);
// TRUE when the driver hooked the call the request needs and drew it.
KRT_CPP_API BOOL KrtEngOfferPath(SURFOBJ* pso, FLONG hooks, const KrtDrawOp& op, POINTL shift);
// True for a path request whose drawing needs the engine's path objects.
KRT_CPP_API bool KrtEngPathHasVectorAttrs(const KrtDrawOp& op);
// The engine's drawing of a path request into a bitmap, or onto a device
// surface through the driver's DrvCopyBits, through the path objects: op's page coordinates less shift, clipped to clip (surface
// coordinates, NULL: the surface) and to the request's own clip.
KRT_CPP_API BOOL KrtEngDrawPathObjects(SURFOBJ* pso, const KrtDrawOp& op, POINTL shift, const RECTL* clip);
