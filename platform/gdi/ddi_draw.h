// The application's side of the engine: a device context on a printer's
// graphics DLL, its document and page calls in the order the engine makes
// them to the driver and the spooler, and the drawing requests of an
// application (rectangles, lines, polygons, Béziers, text, images) that the
// engine turns into the driver's hooked calls or its own drawing.
// Coordinates are device pixels of the printable page (origin top-left);
// gray levels run from 0 (black) to 255 (white).
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi_host.h"

// DrvEndDoc flag of an aborted document.
#define ED_ABORTDOC 0x00000001

// DrvEnablePDEV, DrvCompletePDEV and DrvEnableSurface, as the engine makes
// a printer device context. NULL with the driver's error.
KRT_API KRT_DDI_PDEV* KrtDdiCreateDC(KRT_DDI_DRIVER* drv, const DEVMODEW* pdm, LPCWSTR pwszDeviceName,
                                     HANDLE hPrinter);
// DrvEnableSurface on a PDEV (once); FALSE when the driver returns none.
KRT_API BOOL KrtDdiEnableSurface(KRT_DDI_PDEV* pdev);
// DrvDisableSurface when a surface was enabled.
KRT_API void KrtDdiDisableSurface(KRT_DDI_PDEV* pdev);
// The surface the driver gave the engine, as the engine holds it locked
// while it is enabled (NULL none).
KRT_API SURFOBJ* KrtDdiSurface(KRT_DDI_PDEV* pdev);

// StartDocPrinter, then DrvStartDoc with the job id. pOutputFile (may be
// NULL) receives the job's bytes in place of the printer's port. FALSE
// when the spooler gives no job or the driver fails (the job is then
// aborted).
KRT_API BOOL KrtDdiStartDoc(KRT_DDI_PDEV* pdev, LPCWSTR docName, LPCWSTR pOutputFile);
// StartPagePrinter, then DrvStartPage. FALSE when the driver fails: the
// document is then aborted, as the engine does.
KRT_API BOOL KrtDdiStartPage(KRT_DDI_PDEV* pdev);
// DrvSendPage, then EndPagePrinter; the driver's result.
KRT_API BOOL KrtDdiSendPage(KRT_DDI_PDEV* pdev);
// DrvEndDoc, then EndDocPrinter (an open page is sent first).
KRT_API BOOL KrtDdiEndDoc(KRT_DDI_PDEV* pdev);
// DrvEndDoc with ED_ABORTDOC, then AbortPrinter: the job leaves no output.
KRT_API BOOL KrtDdiAbortDoc(KRT_DDI_PDEV* pdev);
// An application's escape (QUERYESCSUPPORT, PASSTHROUGH, ...): DrvEscape on
// the device context's surface with the caller's buffers, at any time
// between the device context's creation and its end; the driver's result.
// 0 with ERROR_INVALID_PARAMETER when there is no surface, ERROR_INVALID_FUNCTION
// when the driver lists no DrvEscape.
KRT_API ULONG KrtDdiEscape(KRT_DDI_PDEV* pdev, ULONG iEsc, ULONG cjIn, const void* pvIn, ULONG cjOut, void* pvOut);

typedef struct KRT_DRAWSTYLE {
  LONG penWidth;  // outline width in pixels, 0 = no outline
  BYTE penGray;
  BOOL fill;
  BYTE fillGray;
  // Vector attributes, zero for none: a hatch fill (HS_* + 1) in fillGray
  // on white; dash and gap lengths in pixels; end cap and join (KRT_CAP_* +
  // 1, KRT_JOIN_* + 1; 0: square and mitre); the winding fill rule; the clip
  // region (cClip page rectangles, right and bottom exclusive).
  LONG hatch;
  ULONG cDashes;
  const LONG* dashes;
  BYTE cap, join;
  BOOL winding;
  ULONG cClip;
  const RECTL* clip;
} KRT_DRAWSTYLE;

// The device context's clip region: cClip page rectangles (right and
// bottom exclusive), 0 for none. Every later drawing request (rectangles,
// lines, paths, text and images) is clipped to it, together with a clip
// of its own style, and the driver gets it as the clip object of each
// call. FALSE with ERROR_INVALID_PARAMETER for more than KRT_DDI_MAX_CLIP
// rectangles or none given for a count.
#define KRT_DDI_MAX_CLIP 1000
KRT_API BOOL KrtDdiSetClip(KRT_DDI_PDEV* pdev, const RECTL* rects, ULONG cClip);

// Drawing requests inside a page; FALSE with ERROR_INVALID_PARAMETER
// outside a page or for bad arguments.
// Rectangle [left, right) x [top, bottom).
KRT_API BOOL KrtDdiRectangle(KRT_DDI_PDEV* pdev, const RECTL* prcl, const KRT_DRAWSTYLE* style);
KRT_API BOOL KrtDdiLine(KRT_DDI_PDEV* pdev, LONG x0, LONG y0, LONG x1, LONG y1, LONG width, BYTE gray);
// A closed polygon of n >= 3 points.
KRT_API BOOL KrtDdiPolygon(KRT_DDI_PDEV* pdev, const POINTL* pts, ULONG n, const KRT_DRAWSTYLE* style);
// An open polyline of n >= 2 points, stroked with the style's pen.
KRT_API BOOL KrtDdiPolyline(KRT_DDI_PDEV* pdev, const POINTL* pts, ULONG n, const KRT_DRAWSTYLE* style);
// Connected cubic Béziers: a start point and three points for each curve
// (n = 3k + 1, k >= 1); a filled curve is closed.
KRT_API BOOL KrtDdiBezier(KRT_DDI_PDEV* pdev, const POINTL* pts, ULONG n, const KRT_DRAWSTYLE* style);
// Text whose cell's top-left corner is (x, y), in the logical font lf
// (height in pixels).
KRT_API BOOL KrtDdiText(KRT_DDI_PDEV* pdev, LONG x, LONG y, LPCWSTR text, ULONG cch, const LOGFONTW* lf,
                        BYTE gray);
// An image of width x height pixels, 1 bpp (bit 7 leftmost, 1 = white) or
// 8 bpp gray, top-down rows of stride bytes, stretched to prclDest.
KRT_API BOOL KrtDdiImage(KRT_DDI_PDEV* pdev, const RECTL* prclDest, const BYTE* bits, LONG width, LONG height,
                         LONG stride, ULONG bpp);
