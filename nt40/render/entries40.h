// Entry points of rendr40 listed in its function table, and the device
// set-up they share.
#pragma once
#include "nt40/render/pdev40.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/fontobj.h"
#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvmodel40.h"
#include "settings/nt40/qvprop40.h"

DHPDEV DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                     ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, LPWSTR pwszDataFile, LPWSTR pwszDeviceName,
                     HANDLE hDriver);
void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
void DrvDisablePDEV(DHPDEV dhpdev);
HSURF DrvEnableSurface(DHPDEV dhpdev);
void DrvDisableSurface(DHPDEV dhpdev);
BOOL DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
// Answers 0 for every escape (escape40.cpp).
ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);

// The driver's copy of a hatch or pattern brush (brush40.cpp).
BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                     ULONG iHatch);

// The line and the path entry points (vpath40.cpp).
BOOL DrvLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* prclBounds,
               MIX mix);
BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix);
BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions);
BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mix, FLONG flOptions);

// Colour, bit-block and stretch output (bitblt40.cpp), text (text40.cpp),
// the font queries (fontquery40.cpp) and the document and page cycle with
// banding (doc40.cpp). A record without the magic is refused with
// ERROR_INVALID_PARAMETER.
ULONG DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc);
BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode);
BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
PVOID DrvQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
PVOID DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid);
LONG DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv, ULONG cjSize);
BOOL DrvSendPage(SURFOBJ* pso);
BOOL DrvStartPage(SURFOBJ* pso);
BOOL DrvEndDoc(SURFOBJ* pso, FLONG fl);
BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
ULONG DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);
BOOL DrvStartBanding(SURFOBJ* pso, POINTL* pptl);
BOOL DrvNextBand(SURFOBJ* pso, POINTL* pptl);
BOOL DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs);

// --- device set-up (enable40.cpp) -----------------------------------------------------

// Fills the record from the model, the property, the devmode and the form
// base; FALSE when the paper is not in the form base or a form being
// created needs capabilities the model cannot give.
BOOL QVSetPDevice(HANDLE hPrinter, PQVPDEV40 pdev, const QVMODELINFO40* model, const QVDEVPROPERTY* property,
                  const QVDEVMODE40* pdm, const QVFORMBASE40* formBase, const QVPAPERTABLE40* paperTable);
// The engine's GDIINFO, built in a local record and copied out, at most
// cjCaps bytes; the zoomed printable size replaces printWidth/printHeight.
void QVSetGDIINFO(PQVPDEV40 pdev, const QVDEVMODE40* pdm, const QVFORMBASE40* formBase, ULONG cjCaps,
                  ULONG* pCaps, GDIINFO* out);
// The DEVINFO (at most cjDevInfo bytes) and the device palette; FALSE when
// the palette cannot be made.
BOOL QVSetDevInfo(DEVINFO* pdi, ULONG cjDevInfo, PQVPDEV40 pdev, const GDIINFO* pgdi);
// Paper, source and output paper once the device information exists.
BOOL QVAdjustPDevice(HANDLE hPrinter, PQVPDEV40 pdev, const QVMODELINFO40* model, const QVDEVPROPERTY* property,
                     const QVDEVMODE40* pdm, const QVFORMBASE40* formBase, const QVPAPERTABLE40* paperTable);
BOOL QVMarginCentering(PQVPDEV40 pdev, const QVMODELINFO40* model, const QVDEVMODE40* pdm,
                       const QVFORMBASE40* formBase, const QVPAPERTABLE40* paperTable);
BOOL QVPaperSizeCheck(PQVPDEV40 pdev, const QVMODELINFO40* model, const QVDEVMODE40* pdm,
                      const QVFORMBASE40* formBase, const QVPAPERTABLE40* paperTable);
// Frees a non-null module handle.
void QVFreeModule(HANDLE hModule);
// The gray-level count of a model word: a value outside 2..101 (a damaged
// table) counts as 101, every percentage a level.
ULONG QVGrayLevels(ULONG modelValue);

// The driver-wide glyph sets (driver40.cpp).
FD_GLYPHSET* QVAnsiGlyphSet(void);
