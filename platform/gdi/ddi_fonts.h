// Engine side of the device fonts: what the engine learns about a PDEV's
// device fonts once the PDEV is complete (DrvQueryFont for faces 1, 2, ...
// until the driver refuses one, and each face's glyph set), and fonts
// realised at a size and angle as FONTOBJs whose transform maps the font's
// notional units to device pixels.
#pragma once
#include "platform/gdi/ddi_host.h"
#include "platform/gdi/fontobj.h"

// Asks the driver for its device fonts (after DrvCompletePDEV) and keeps
// what it answers until KrtDdiForgetDeviceFonts. A driver without
// DrvQueryFont has none.
KRT_API void KrtDdiQueryDeviceFonts(KRT_DDI_PDEV* pdev);
// Drops what the engine kept about the PDEV's device fonts (before
// DrvDisablePDEV frees the driver's records).
KRT_API void KrtDdiForgetDeviceFonts(KRT_DDI_PDEV* pdev);

// Number of device fonts the driver offered.
KRT_API ULONG KrtDdiDeviceFontCount(KRT_DDI_PDEV* pdev);
// The driver's IFIMETRICS and glyph set of face iFace (1 to the count), or
// NULL.
KRT_API const IFIMETRICS* KrtDdiDeviceFontMetrics(KRT_DDI_PDEV* pdev, ULONG iFace);
KRT_API const FD_GLYPHSET* KrtDdiDeviceFontGlyphSet(KRT_DDI_PDEV* pdev, ULONG iFace);

// Realises device font iFace with an em of emPixels device pixels, its
// baseline turned angle tenths of a degree counter-clockwise (y pointing
// down the page), and the simulations flSim (FO_SIM_BOLD, FO_SIM_ITALIC).
// NULL with ERROR_INVALID_PARAMETER for an unknown face or an em below 1.
KRT_API FONTOBJ* KrtDdiRealizeDeviceFont(KRT_DDI_PDEV* pdev, ULONG iFace, LONG emPixels, LONG angle, FLONG flSim);
// The same with the characters widened or narrowed to an average width of
// avgWidthPixels along the baseline (0: the face's own proportions).
KRT_API FONTOBJ* KrtDdiRealizeDeviceFontWidth(KRT_DDI_PDEV* pdev, ULONG iFace, LONG emPixels, LONG avgWidthPixels,
                                              LONG angle, FLONG flSim);
KRT_API void KrtDdiFreeFont(FONTOBJ* pfo);

// The driver's DrvQueryFontData and DrvGetGlyphMode for a realised font;
// -1 (or FO_HGLYPHS) with ERROR_INVALID_FUNCTION when it lists none.
KRT_API LONG KrtDdiQueryFontData(KRT_DDI_PDEV* pdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv,
                                 ULONG cjSize);
KRT_API ULONG KrtDdiGetGlyphMode(KRT_DDI_PDEV* pdev, FONTOBJ* pfo);
