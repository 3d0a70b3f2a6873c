// Paint set-up and paint procedures. Every painting operation ends in device
// rectangles and horizontal spans of whole pixels: the set-up fixes once per
// operation the source, its 16.16 sampling transform, the page's pattern and
// the effective raster operation, and picks an area procedure (rectangles)
// and a span procedure (single rows). The procedures cut at band boundaries
// and add the band items.
#pragma once

#include "win95/engine/drawstate.h"
#include "win95/engine/spans.h"

// Row formats of a source.
constexpr LONG kRowsDwords = 0;
constexpr LONG kRowsWords = 1;
constexpr LONG kRowsBytes = 2;
constexpr LONG kRowsGray = 3;  // gray image, rows of bytes

struct SourceDescriptor {
  const BYTE* bits;
  LONG width, height;  // pixels
  SHORT rowLength;     // in units of the row format
  LONG rowFormat;
  BYTE bitsPerPixel;   // 1 for formats 0 to 2; 1, 2, 4 or 8 for format 3
};

// Operand kinds.
constexpr LONG kOperandSource = 0;
constexpr LONG kOperandNoSource = 1;
constexpr LONG kOperandNothing = 2;  // the operation leaves the destination as it is

// Device pixels x0..x1 (inclusive) of rows y0..y1, or of row y. 0,
// PGE_ERR_NOMEMORY or PGE_ERR_BANDMEMORY.
typedef LONG (*PaintAreaProc)(LONG x0, LONG x1, LONG y0, LONG y1, PageObject* page);
typedef LONG (*PaintSpanProc)(LONG x0, LONG x1, LONG y, PageObject* page);

// Page drawing state beside the PageObject's own paint fields.
struct PageDrawing {
  SourceDescriptor source;
  PaintAreaProc area;
  PaintSpanProc span;
  LONG procIndex;
};

// Sets up a painting operation with the state's fill (or stroke) raster
// operation; source null for none, transform null for the identity. 0 or the
// failure of the pattern selection.
LONG PaintSetup(const SourceDescriptor* source, const LONG* transform, const GraphicsState* gs, PageObject* page);
LONG PaintSetupStroke(const SourceDescriptor* source, const LONG* transform, const GraphicsState* gs,
                      PageObject* page);
void RewriteRop(LONG requested, PageObject* page);
void ChooseProcedures(PageObject* page);

inline LONG PaintArea(LONG x0, LONG x1, LONG y0, LONG y1, PageObject* page) {
  return page->drawing->area(x0, x1, y0, y1, page);
}
inline LONG PaintSpan(LONG x0, LONG x1, LONG y, PageObject* page) { return page->drawing->span(x0, x1, y, page); }

// Copies whole destination rows from pixel x of each source row (rows of the
// row format), shifting left by x mod 8; bytes past the source read as 0.
void ShiftedRowCopy(const SourceDescriptor* src, BYTE* dest, LONG destStride, LONG x, LONG lastX, LONG firstRow,
                    LONG lastRow);
// Samples pixels x0..x1 of rows y..y + rows - 1 of the set-up 1-bit source
// into rows x (x1 / 32 - x0 / 32 + 1) dwords at out, ORing the bits in: 0.
LONG SampleRows(PageObject* page, LONG x0, LONG x1, LONG y, LONG rows, BYTE* out);
// Gray of pixel (x, y) of a gray image (0..255 at every depth), after the
// correction table when there is one.
LONG GraySample(const SourceDescriptor& s, LONG x, LONG y, const BYTE* correction);
// Screens pixels x0..x1 of rows y..y + rows - 1 of the set-up gray image
// into two planes of rows x (x1 / 32 - x0 / 32 + 1) dwords at planes (plane 2
// after plane 1), ORing the bits in: 0 or PGE_ERR_NOMEMORY.
LONG GrayRows(PageObject* page, LONG x0, LONG x1, LONG y, LONG rows, BYTE* planes);
// Bytes per source row of a descriptor.
LONG SourceRowBytes(const SourceDescriptor* src);
