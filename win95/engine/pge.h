// PGE: the page-graphics interface of pdlgen95.
//
// A client opens one spooler job (PGEStartDoc), creates an engine instance
// for a page geometry, resolution and output mode (PGEInit), draws pages
// (PGENewPage ... PGEClosePage / PGEDisposePage) and ends (PGEEnd, then
// PGEEndDoc or PGEAbortDoc). The engine renders every page band by band and
// writes it to the spooler.
//
// Every function is exported by its plain name (no decoration) and takes the
// engine instance last. Every function but PGEInit returns a 32-bit result
// whose low 16 bits are the status; callers look at the low half only
// (PGEStatusOf). 16-bit arguments are taken by their low half.
#pragma once

#include "platform/base/wintypes.h"

// ---- Status codes (low half of every result but PGEInit's) ----
constexpr WORD PGE_OK = 0x0000;
constexpr WORD PGE_ERR_NOMEMORY = 0xFF01;         // an allocation failed
constexpr WORD PGE_ERR_PARAM = 0xFF02;            // argument out of range, no cache slot, image too large
constexpr WORD PGE_ERR_NOCURRENTPOINT = 0xFF03;   // a segment needs a current point and there is none
constexpr WORD PGE_ERR_NOPATH = 0xFF04;           // Fill, Clip or ClosePath without a current path
constexpr WORD PGE_ERR_GSTATEUNDERFLOW = 0xFF05;  // PopGState on the page's first graphics state
constexpr WORD PGE_ERR_SPOOLER = 0xFF07;          // a spooler call failed
constexpr WORD PGE_ERR_BANDMEMORY = 0xFFFF;       // a band list or the pass-through queue could not grow

inline WORD PGEStatusOf(DWORD result) { return static_cast<WORD>(result & 0xFFFFu); }

// ---- Output modes (PGEInit; only the low 16 bits count) ----
constexpr WORD PGE_MODE_DISPLAYLIST = 0x0000;      // 0..4: display list for printer type 0..4
constexpr WORD PGE_MODE_DISPLAYLIST_LAST = 0x0004;
constexpr WORD PGE_MODE_BANDBUFFER = 0xFF00;       // refused by PGEInit
constexpr WORD PGE_MODE_BANDRASTER = 0xFF01;       // refused by PGEInit
constexpr WORD PGE_MODE_HOSTRASTER = 0xFFFF;       // every band rendered here, sent as compressed raster

// PGEStartDoc document mode 1: a direct-channel document.
constexpr DWORD PGE_DOC_CHANNEL = 1;

// Fill rules (PGEFill, PGEClip).
constexpr WORD PGE_FILL_EVENODD = 0;
constexpr WORD PGE_FILL_WINDING = 1;

// ---- Argument records (packed, little-endian, as the client lays them out) ----
#pragma pack(push, 1)

typedef struct PGEPoint {
  LONG x;
  LONG y;
} PGEPoint;

typedef struct PGESpan {
  LONG x0;
  LONG x1;
} PGESpan;

typedef struct PGEBox {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} PGEBox;

// An ellipse box and two direction points.
typedef struct PGEArcBox {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
  LONG startX;
  LONG startY;
  LONG endX;
  LONG endY;
} PGEArcBox;

typedef struct PGEMatrix {
  LONG a;
  LONG b;
  LONG c;
  LONG d;
  LONG tx;
  LONG ty;
} PGEMatrix;

// Four control points of a cubic Bezier curve on 0..255.
typedef struct PGEColorCurve {
  LONG x0, y0;
  LONG x1, y1;
  LONG x2, y2;
  LONG x3, y3;
} PGEColorCurve;

typedef struct PGERGB {
  BYTE red;
  BYTE green;
  BYTE blue;
} PGERGB;

// Image descriptor. It never leaves the process (the replay program builds
// it from a ring record), so the bits are a native pointer: 22 bytes here,
// where the 32-bit layout had 18. Rows top first, most significant bit first.
typedef struct PGEBitmap {
  const BYTE* bits;
  LONG width;         // pixels
  LONG height;        // rows
  WORD bytesPerRow;
  BYTE bitsPerPixel;
  BYTE pad;
  WORD reserved;      // must be 0 for PGEPutImage
} PGEBitmap;

#pragma pack(pop)

static_assert(sizeof(PGEPoint) == 8);
static_assert(sizeof(PGESpan) == 8);
static_assert(sizeof(PGEBox) == 16);
static_assert(sizeof(PGEArcBox) == 32 && offsetof(PGEArcBox, startX) == 16 && offsetof(PGEArcBox, endY) == 28);
static_assert(sizeof(PGEMatrix) == 24 && offsetof(PGEMatrix, tx) == 16);
static_assert(sizeof(PGEColorCurve) == 32 && offsetof(PGEColorCurve, x3) == 24);
static_assert(sizeof(PGERGB) == 3);
static_assert(sizeof(PGEBitmap) == 22 && offsetof(PGEBitmap, width) == 8 && offsetof(PGEBitmap, bytesPerRow) == 16 &&
              offsetof(PGEBitmap, bitsPerPixel) == 18 && offsetof(PGEBitmap, reserved) == 20);

// ---- Engine instance: opaque to the client, one per PGEInit ----
typedef struct EngineInstance EngineInstance;
typedef EngineInstance* PGEHANDLE;

// ---- The 48 functions (alphabetical, as their ordinals run) ----
KRT_EXPORT DWORD PGEAbortDoc(PGEHANDLE inst);
KRT_EXPORT DWORD PGEArcTo(const PGEArcBox* box, PGEHANDLE inst);
KRT_EXPORT DWORD PGEBezier3To(const PGEPoint* points /* control, control, end */, PGEHANDLE inst);
KRT_EXPORT DWORD PGEBowPath(const PGEArcBox* box, PGEHANDLE inst);
KRT_EXPORT DWORD PGEClearClip(PGEHANDLE inst);
KRT_EXPORT DWORD PGEClearImageCache(WORD cacheId, PGEHANDLE inst);
KRT_EXPORT DWORD PGEClip(WORD fillRule, PGEHANDLE inst);
KRT_EXPORT DWORD PGEClosePage(PGEHANDLE inst);
KRT_EXPORT DWORD PGEClosePath(PGEHANDLE inst);
KRT_EXPORT DWORD PGEDisposePage(PGEHANDLE inst);
KRT_EXPORT DWORD PGEDotPaint(LONG x, LONG y, PGEHANDLE inst);
KRT_EXPORT DWORD PGEEllipsePath(const PGEBox* box, PGEHANDLE inst);
KRT_EXPORT DWORD PGEEnd(PGEHANDLE inst);
KRT_EXPORT DWORD PGEEndDoc(PGEHANDLE inst);
KRT_EXPORT DWORD PGEFanPath(const PGEArcBox* box, PGEHANDLE inst);
KRT_EXPORT DWORD PGEFill(WORD fillRule, PGEHANDLE inst);
// NULL unless 1 <= bandRows <= 255, 1 <= width <= 65504, height >= 1 and the
// mode is 0..4 or PGE_MODE_HOSTRASTER.
KRT_EXPORT PGEHANDLE PGEInit(LONG width, LONG height, SHORT bandRows, SHORT resolution, SHORT screenFrequency,
                             WORD mode);
KRT_EXPORT DWORD PGELinesTo(const PGEPoint* points, WORD count, PGEHANDLE inst);
KRT_EXPORT DWORD PGEMoveTo(LONG x, LONG y, PGEHANDLE inst);
KRT_EXPORT DWORD PGENewPage(WORD bandMode, PGEHANDLE inst);
KRT_EXPORT DWORD PGENewPath(PGEHANDLE inst);
KRT_EXPORT DWORD PGENextBand(SHORT advance, PGEHANDLE inst);
KRT_EXPORT DWORD PGEPassThrough(WORD length, const BYTE* bytes, PGEHANDLE inst);
KRT_EXPORT DWORD PGEPopGState(PGEHANDLE inst);
KRT_EXPORT DWORD PGEPushGState(PGEHANDLE inst);
KRT_EXPORT DWORD PGEPutImage(const PGEBitmap* image, LONG x, LONG y, LONG destWidth, LONG destHeight, PGEHANDLE inst);
KRT_EXPORT DWORD PGEPutImageCache(LONG x, LONG y, WORD cacheId, PGEHANDLE inst);
KRT_EXPORT DWORD PGEPutImageMask(const PGEBitmap* mask, LONG x, LONG y, LONG destWidth, LONG destHeight,
                                 WORD ownership, PGEHANDLE inst);
// block: 16 bytes the engine does not read.
KRT_EXPORT DWORD PGEPutPDLBlock(WORD length, const BYTE* bytes, const void* block, PGEHANDLE inst);
KRT_EXPORT DWORD PGERectPath(LONG x, LONG y, LONG width, LONG height, PGEHANDLE inst);
KRT_EXPORT DWORD PGERoundRectPath(LONG x, LONG y, LONG width, LONG height, LONG radiusX, LONG radiusY,
                                  PGEHANDLE inst);
KRT_EXPORT DWORD PGEScanLines(const PGESpan* spans, LONG y, WORD count, PGEHANDLE inst);
KRT_EXPORT DWORD PGESealedPath(PGEHANDLE inst);
KRT_EXPORT DWORD PGESetColor(const PGERGB* color, PGEHANDLE inst);
KRT_EXPORT DWORD PGESetColorCorrection(const PGEColorCurve* curve /* or NULL */, PGEHANDLE inst);
// byteLength is not read.
KRT_EXPORT DWORD PGESetImageCache(WORD kind, SHORT width, SHORT height, WORD byteLength, const BYTE* bits,
                                  WORD* cacheId, PGEHANDLE inst);
KRT_EXPORT DWORD PGESetImageCacheInfo(WORD slotCount, PGEHANDLE inst);
KRT_EXPORT DWORD PGESetLineCap(WORD cap, PGEHANDLE inst);
KRT_EXPORT DWORD PGESetLineDash(const LONG* lengths, WORD count, LONG offset, PGEHANDLE inst);
KRT_EXPORT DWORD PGESetLineJoin(WORD join, PGEHANDLE inst);
KRT_EXPORT DWORD PGESetLineWidth(LONG width, PGEHANDLE inst);
KRT_EXPORT DWORD PGESetLogicalFunc(WORD rop3, PGEHANDLE inst);
KRT_EXPORT DWORD PGESetLogicalFuncStroke(WORD rop3, PGEHANDLE inst);
KRT_EXPORT DWORD PGESetMatrix(const PGEMatrix* matrix, PGEHANDLE inst);
KRT_EXPORT DWORD PGESetMiterLimit(LONG limit, PGEHANDLE inst);
KRT_EXPORT DWORD PGESetScreen(const PGEBitmap* tile /* or NULL */, PGEHANDLE inst);
// printer: spooler printer name; output: when given, receives the job's bytes.
// inst is not read.
KRT_EXPORT DWORD PGEStartDoc(DWORD docMode, const char* printer, const char* document, const char* output,
                             PGEHANDLE inst);
KRT_EXPORT DWORD PGEStroke(PGEHANDLE inst);
