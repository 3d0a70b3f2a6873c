// Font records of the device-driver interface: what a driver tells the
// engine about a font (IFIMETRICS with its simulation entries, the glyph set
// FD_GLYPHSET), what it answers about a realised font (GLYPHDATA,
// FD_DEVICEMETRICS), and the engine objects it is handed (FONTOBJ, XFORMOBJ).
//
// IFIMETRICS, FONTSIM, FONTDIFF and FD_DEVICEMETRICS keep the system's byte
// layouts (offsets inside IFIMETRICS are 32-bit). FD_GLYPHSET keeps its
// 16-byte header and 8-byte runs: a run names its handles by a 32-bit offset
// from the start of the set instead of a pointer, so cjThis stays
// 16 + 8 x runs. GLYPHDATA and FONTOBJ live in one process and hold native
// pointers.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"

typedef SHORT FWORD;
typedef LONG PTRDIFF32;  // offset from the start of the record that holds it
#define HGLYPH_INVALID 0xFFFFFFFFu

typedef struct POINTFIX {
  FIX x;
  FIX y;
} POINTFIX, *PPOINTFIX;

typedef struct POINTE {
  FLOAT x;
  FLOAT y;
} POINTE, *PPOINTE;

// A 64-bit quantity kept as its two halves (low first).
typedef struct QUADPART {
  DWORD LowPart;
  LONG HighPart;
} QUADPART;

typedef struct POINTQF {
  QUADPART x;
  QUADPART y;
} POINTQF, *PPOINTQF;

#pragma pack(push, 4)
typedef struct PANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
} PANOSE;

typedef struct IFIMETRICS {
  ULONG cjThis;
  ULONG cjIfiExtra;
  PTRDIFF32 dpwszFamilyName;
  PTRDIFF32 dpwszStyleName;
  PTRDIFF32 dpwszFaceName;
  PTRDIFF32 dpwszUniqueName;
  PTRDIFF32 dpFontSim;
  LONG lEmbedId;
  LONG lItalicAngle;
  LONG lCharBias;
  PTRDIFF32 dpCharSets;
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  USHORT usWinWeight;
  ULONG flInfo;
  USHORT fsSelection;
  USHORT fsType;
  FWORD fwdUnitsPerEm;
  FWORD fwdLowestPPEm;
  FWORD fwdWinAscender;
  FWORD fwdWinDescender;
  FWORD fwdMacAscender;
  FWORD fwdMacDescender;
  FWORD fwdMacLineGap;
  FWORD fwdTypoAscender;
  FWORD fwdTypoDescender;
  FWORD fwdTypoLineGap;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  FWORD fwdCapHeight;
  FWORD fwdXHeight;
  FWORD fwdSubscriptXSize;
  FWORD fwdSubscriptYSize;
  FWORD fwdSubscriptXOffset;
  FWORD fwdSubscriptYOffset;
  FWORD fwdSuperscriptXSize;
  FWORD fwdSuperscriptYSize;
  FWORD fwdSuperscriptXOffset;
  FWORD fwdSuperscriptYOffset;
  FWORD fwdUnderscoreSize;
  FWORD fwdUnderscorePosition;
  FWORD fwdStrikeoutSize;
  FWORD fwdStrikeoutPosition;
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  POINTL ptlBaseline;
  POINTL ptlAspect;
  POINTL ptlCaret;
  RECTL rclFontBox;
  BYTE achVendId[4];
  ULONG cKerningPairs;
  ULONG ulPanoseCulture;
  PANOSE panose;
} IFIMETRICS, *PIFIMETRICS;

// Offsets (from the FONTSIM) of the FONTDIFF of each simulation, 0 = none.
typedef struct FONTSIM {
  PTRDIFF32 dpBold;
  PTRDIFF32 dpItalic;
  PTRDIFF32 dpBoldItalic;
} FONTSIM, *PFONTSIM;

typedef struct FONTDIFF {
  BYTE jReserved1;
  BYTE jReserved2;
  BYTE jReserved3;
  BYTE bWeight;
  USHORT usWinWeight;
  USHORT fsSelection;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  POINTL ptlCaret;
} FONTDIFF, *PFONTDIFF;

typedef struct FD_DEVICEMETRICS {
  FLONG flRealizedType;
  POINTE pteBase;
  POINTE pteSide;
  LONG lD;
  FIX fxMaxAscender;
  FIX fxMaxDescender;
  POINTL ptlUnderline1;
  POINTL ptlStrikeOut;
  POINTL ptlULThickness;
  POINTL ptlSOThickness;
  ULONG cxMax;
  ULONG cyMax;
  ULONG cjGlyphMax;
  FLOAT fdxQuantized[4];  // eXX, eXY, eYX, eYY
  LONG lNonLinearExtLeading;
  LONG lNonLinearIntLeading;
  LONG lNonLinearMaxCharWidth;
  LONG lNonLinearAvgCharWidth;
  LONG lMinA;
  LONG lMinC;
  LONG lMinD;
  LONG alReserved[1];
} FD_DEVICEMETRICS, *PFD_DEVICEMETRICS;
// The leading part, through cxMax, that a driver of the older engine
// reports.
#define FD_DEVICEMETRICS_LEAD 68

typedef struct WCRUN {
  WCHAR wcLow;
  USHORT cGlyphs;
  ULONG dpHandles;  // offset of this run's HGLYPHs from the start of the set
} WCRUN, *PWCRUN;

typedef struct FD_GLYPHSET {
  ULONG cjThis;  // header and runs; the handles that follow are not counted
  FLONG flAccel;
  ULONG cGlyphsSupported;
  ULONG cRuns;
  WCRUN awcrun[1];
} FD_GLYPHSET, *PFD_GLYPHSET;
#pragma pack(pop)

static_assert(sizeof(POINTFIX) == 8 && sizeof(POINTE) == 8 && sizeof(POINTQF) == 16 &&
              offsetof(POINTQF, y) == 8 && offsetof(QUADPART, HighPart) == 4);
static_assert(sizeof(PANOSE) == 10);
static_assert(sizeof(IFIMETRICS) == 184 && offsetof(IFIMETRICS, dpFontSim) == 24 &&
              offsetof(IFIMETRICS, jWinCharSet) == 44 && offsetof(IFIMETRICS, flInfo) == 48 &&
              offsetof(IFIMETRICS, fwdUnitsPerEm) == 56 && offsetof(IFIMETRICS, fwdAveCharWidth) == 76 &&
              offsetof(IFIMETRICS, fwdUnderscoreSize) == 100 && offsetof(IFIMETRICS, chFirstChar) == 108 &&
              offsetof(IFIMETRICS, wcFirstChar) == 112 && offsetof(IFIMETRICS, ptlBaseline) == 120 &&
              offsetof(IFIMETRICS, rclFontBox) == 144 && offsetof(IFIMETRICS, achVendId) == 160 &&
              offsetof(IFIMETRICS, panose) == 172);
static_assert(sizeof(FONTSIM) == 12 && sizeof(FONTDIFF) == 20 && offsetof(FONTDIFF, bWeight) == 3 &&
              offsetof(FONTDIFF, usWinWeight) == 4 && offsetof(FONTDIFF, ptlCaret) == 12);
static_assert(FD_DEVICEMETRICS_LEAD == offsetof(FD_DEVICEMETRICS, cxMax) + 4 && offsetof(FD_DEVICEMETRICS, lD) == 20 &&
              offsetof(FD_DEVICEMETRICS, fxMaxAscender) == 24 && offsetof(FD_DEVICEMETRICS, ptlUnderline1) == 32 &&
              offsetof(FD_DEVICEMETRICS, ptlSOThickness) == 56 && offsetof(FD_DEVICEMETRICS, cxMax) == 64);
static_assert(sizeof(FD_DEVICEMETRICS) == 124 && offsetof(FD_DEVICEMETRICS, lNonLinearExtLeading) == 92 &&
              offsetof(FD_DEVICEMETRICS, lMinD) == 116);
static_assert(sizeof(WCRUN) == 8 && offsetof(WCRUN, dpHandles) == 4);
static_assert(offsetof(FD_GLYPHSET, awcrun) == 16 && sizeof(FD_GLYPHSET) == 24);

// The handles of run i of a glyph set.
inline const HGLYPH* KrtGlyphSetHandles(const FD_GLYPHSET* gs, ULONG run) {
  return reinterpret_cast<const HGLYPH*>(reinterpret_cast<const BYTE*>(gs) + gs->awcrun[run].dpHandles);
}
// The handle of Unicode value wc, or HGLYPH_INVALID when no run covers it.
inline HGLYPH KrtGlyphSetLookup(const FD_GLYPHSET* gs, WCHAR wc) {
  for (ULONG i = 0; i < gs->cRuns; ++i) {
    const WCRUN& r = gs->awcrun[i];
    if (wc >= r.wcLow && wc - r.wcLow < r.cGlyphs) return KrtGlyphSetHandles(gs, i)[wc - r.wcLow];
  }
  return HGLYPH_INVALID;
}

// What a glyph query answers.
typedef struct GLYPHDATA {
  void* gdf;  // glyph bits or path; NULL for device fonts
  HGLYPH hg;
  FIX fxD;   // advance width
  FIX fxA;   // pre-bearing
  FIX fxAB;  // advance of the black box
  FIX fxInkTop;
  FIX fxInkBottom;
  RECTL rclInk;
  POINTQF ptqD;  // advance vector
} GLYPHDATA, *PGLYPHDATA;
static_assert(sizeof(GLYPHDATA) == 64 && offsetof(GLYPHDATA, hg) == 8 && offsetof(GLYPHDATA, rclInk) == 32 &&
              offsetof(GLYPHDATA, ptqD) == 48);

// --- Flags and modes ------------------------------------------------------
// IFIMETRICS flInfo.
#define FM_INFO_TECH_TRUETYPE 0x00000001
#define FM_INFO_TECH_BITMAP 0x00000002
#define FM_INFO_TECH_STROKE 0x00000004
#define FM_INFO_TECH_OUTLINE_NOT_TRUETYPE 0x00000008
#define FM_INFO_ARB_XFORMS 0x00000010
#define FM_INFO_1BPP 0x00000020
#define FM_INFO_4BPP 0x00000040
#define FM_INFO_8BPP 0x00000080
#define FM_INFO_16BPP 0x00000100
#define FM_INFO_24BPP 0x00000200
#define FM_INFO_32BPP 0x00000400
#define FM_INFO_INTEGER_WIDTH 0x00000800
#define FM_INFO_CONSTANT_WIDTH 0x00001000
#define FM_INFO_NOT_CONTIGUOUS 0x00002000
#define FM_INFO_RIGHT_HANDED 0x00080000
#define FM_INFO_OPTICALLY_FIXED_PITCH 0x00400000
// IFIMETRICS fsSelection.
#define FM_SEL_ITALIC 0x0001
#define FM_SEL_UNDERSCORE 0x0002
#define FM_SEL_STRIKEOUT 0x0010
#define FM_SEL_BOLD 0x0020
// IFIMETRICS fsType.
#define FM_NO_EMBEDDING 0x0002
// PANOSE weights.
#define PAN_WEIGHT_LIGHT 3
#define PAN_WEIGHT_BOOK 5
#define PAN_WEIGHT_MEDIUM 6
#define PAN_WEIGHT_BOLD 8

// DrvQueryFontTree modes.
#define QFT_LIGATURES 1
#define QFT_KERNPAIRS 2
#define QFT_GLYPHSET 3
// DrvQueryFontData modes.
#define QFD_GLYPHANDBITMAP 1
#define QFD_GLYPHANDOUTLINE 2
#define QFD_MAXEXTENTS 3
// DrvQueryAdvanceWidths modes.
#define QAW_GETWIDTHS 0
#define QAW_GETEASYWIDTHS 1
// DrvGetGlyphMode answers.
#define FO_HGLYPHS 0
#define FO_GLYPHBITS 1
#define FO_PATHOBJ 2

// FONTOBJ flFontType.
#define FO_TYPE_RASTER 0x00000001
#define FO_TYPE_DEVICE 0x00000002
#define FO_TYPE_TRUETYPE 0x00000004
#define FO_SIM_BOLD 0x00002000
#define FO_SIM_ITALIC 0x00004000

// XFORMOBJ_bApplyXform modes.
#define XF_LTOL 0
#define XF_INV_LTOL 1
#define XF_LTOFX 2
#define XF_INV_FXTOL 3

// --- Engine objects ---------------------------------------------------------
// The transform of a realised font, from the font's notional units (y
// pointing down, like the device) to device pixels. Only the engine makes
// one; drivers use it through XFORMOBJ_bApplyXform.
typedef struct XFORMOBJ {
  ULONG ulReserved;
  double m11, m12, m21, m22;  // device = (x m11 + y m21, x m12 + y m22)
} XFORMOBJ, *PXFORMOBJ;

// A font the engine realised at a size and angle for one device.
typedef struct FONTOBJ {
  ULONG iUniq;    // unique per realisation
  ULONG iFace;    // device font number, 1 to the number of device fonts
  ULONG cxMax;
  FLONG flFontType;  // FO_TYPE_* and FO_SIM_*
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZE sizLogResPpi;
  ULONG ulStyleSize;
  PVOID pvConsumer;
  PVOID pvProducer;
} FONTOBJ, *PFONTOBJ;

// The notional-to-device transform of a realised font, or NULL.
KRT_API XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo);
// The IFIMETRICS of a realised font: an engine (TrueType) font's own, a
// device font's as its driver gave them (DrvQueryFont); NULL for anything
// else.
KRT_API IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo);
// Glyph definitions of an engine font by handle: with FO_GLYPHBITS and one
// handle, *ppvGlyph gets that glyph's GLYPHDATA, whose gdf is its
// GLYPHBITS (kept by the realisation until the font is freed). The count
// of glyphs returned: 1, or 0 for another mode or count, an unknown handle
// or a font that is not the engine's.
KRT_API ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph);
// Transforms cPoints POINTLs: XF_LTOL to POINTLs (rounded), XF_LTOFX to
// POINTFIXes (28.4, rounded). FALSE for another mode or a NULL argument.
KRT_API BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut);
