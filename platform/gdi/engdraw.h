// Drawing requests as the engine carries them: the application-level
// drawing interface makes them, journals keep them, and the dispatcher
// offers each one to the driver's hooked entry point before the engine
// draws it into a bitmap itself (shapes through cairo, text through the
// device contexts' FreeType text, images and bit-block copies by our own
// code). Coordinates are device pixels of the page; colours are gray
// levels (0 black, 255 white) that the engine halftones on 1-bpp surfaces
// with a screen fixed to the page, so a band draws the same bits as the
// whole page.
#pragma once
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/gditypes.h"

enum KrtDrawKind { KRT_DRAW_RECT = 1, KRT_DRAW_PATH, KRT_DRAW_TEXT, KRT_DRAW_IMAGE };
enum KrtPathType { KRT_PT_MOVE = 0, KRT_PT_LINE, KRT_PT_BEZIER, KRT_PT_CLOSE };
enum KrtCap { KRT_CAP_ROUND = 0, KRT_CAP_SQUARE, KRT_CAP_FLAT };
enum KrtJoin { KRT_JOIN_ROUND = 0, KRT_JOIN_BEVEL, KRT_JOIN_MITER };

struct KrtPathPoint {
  double x, y;
  int type;  // KrtPathType; a Bézier is three KRT_PT_BEZIER points
};

struct KrtDrawOp {
  int kind = 0;
  // Rectangle (filled, right and bottom exclusive) or image destination.
  RECTL rect{};
  // Path: outline of penWidth pixels (0: none), optional fill.
  std::vector<KrtPathPoint> path;
  LONG penWidth = 0;
  BYTE penGray = 0;
  BOOL fill = FALSE;
  BYTE fillGray = 0;
  BOOL winding = FALSE;
  // Vector attributes of a path: dash and gap lengths in pixels (empty:
  // solid), end cap and join (KRT_CAP_*, KRT_JOIN_*), a hatch fill (HS_*
  // in fillGray on white, -1: solid) and the clip region (page rectangles,
  // empty: none). A path with any of them is drawn through the engine's
  // path objects (engpathops.h).
  std::vector<double> dashes;
  int cap = KRT_CAP_SQUARE;
  int join = KRT_JOIN_MITER;
  int hatch = -1;
  std::vector<RECTL> clip;
  // Text: top-left of the text cell; lf.lfHeight in pixels (negative: em).
  LONG x = 0, y = 0;
  std::u16string text;
  LOGFONTW lf{};
  BYTE textGray = 0;
  // Image: 1 bpp (1 = white) or 8 bpp gray rows, top-down.
  std::vector<BYTE> image;
  LONG imageWidth = 0, imageHeight = 0, imageStride = 0, imageBpp = 0;
};

// An image request's picture as the engine hands it to a driver: a
// top-down bitmap over the request's bits and the colour translation of its
// black and white, or gray ramp, entries (colors holds 256).
struct KrtEngImageSource {
  SURFOBJ so{};
  ULONG colors[256];
  XLATEOBJ xlo{};
};
KRT_CPP_API void KrtEngImageSourceOf(const KrtDrawOp& op, KrtEngImageSource* src);

// The text request (x, y the cell's top-left corner, lf.lfHeight in
// pixels) as the engine carries it, with the box it may touch; FALSE with
// ERROR_INVALID_PARAMETER for no text, more than 4096 characters, a height
// of 0 or beyond 20000 pixels, or text that cannot be measured.
KRT_CPP_API BOOL KrtEngTextOp(LONG x, LONG y, LPCWSTR text, ULONG cch, const LOGFONTW* lf, BYTE gray,
                              KrtDrawOp* out);
// The page area an operation may touch (inclusive-exclusive), used to skip
// bands it cannot reach.
KRT_CPP_API RECTL KrtEngOpBounds(const KrtDrawOp& op);
// The engine's own drawing of op into a bitmap surface: op's page
// coordinates less shift, clipped to clip (NULL: the surface). FALSE for a
// surface without bits or an unknown operation.
KRT_CPP_API BOOL KrtEngDrawOp(SURFOBJ* pso, const KrtDrawOp& op, POINTL shift, const RECTL* clip);
// What the engine does with a drawing request on a surface: a journal
// records it (text is offered to the driver first when it hooked text); a
// bitmap or device surface offers it to the hooked driver entry point and
// the engine draws into a bitmap where the driver did not hook the call or
// declined it. FALSE when nothing could take it.
KRT_CPP_API BOOL KrtEngDispatch(SURFOBJ* pso, const KrtDrawOp& op, POINTL shift, const RECTL* clip);
// The same for a request the caller gives up: a journal keeps it without a
// copy (a page-sized picture's bits are not copied again).
KRT_CPP_API BOOL KrtEngDispatch(SURFOBJ* pso, KrtDrawOp&& op, POINTL shift, const RECTL* clip);
