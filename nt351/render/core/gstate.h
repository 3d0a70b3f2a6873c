// The state-setting commands of the vector output: colour and gray level,
// hatch selection, the gray colour space of Fineshade output, background
// mode, logic (ROP) mode, fill rule, clip rectangle, current position and
// the halftone adjustment. Each keeps the value last sent in the printer
// state and sends a command only when the value changes (the current
// position excepted).
#pragma once
#include "nt351/render/core/devrec.h"


// Forgets every cached state value (the page set-up, the end of a page,
// after an overlay form or a watermark), so the next command that needs a
// state sends it again; frees the dash cache.
void QVForgetGState(QVDEV* dev);
// After a form or a watermark changed the printer's drawing state: the
// gray colour space left (unless Fineshade keeps it), the halftone
// adjustment, each colour slot whose kind and value are known sent again
// as a percentage, the colour of the model's gray capability and the
// model's screen mode, which is then the mode in force.
void QVResendDrawState(QVDEV* dev);
// Darkness 0..255 of the colour the drawing state is put back to: the
// model's gray capability read as a colour.
LONG QVGrayCapsDarkness(QVDEV* dev);
// The model's screen mode: the ROP logic mode where the model has it, else
// the plain one; recorded as the mode in force.
void QVSendScreenMode(QVDEV* dev);
// The printer's resolution after the resolution shift.
LONG QVEffRes(const QVPAGEGEOM* page);
// 1 while the printer's ROP logic mode (GS "2tsE") is in force.
inline BOOL QVRopLogic(const QVPRNSTATE* ps) { return ps->textScreenMode == 1; }

LONG QVGetGrayComp(ULONG color);
// Percentage of black 0..100 (result) and darkness 0..255 (255 black).
LONG QVGetGrayScale(ULONG color, LONG graySteps, LONG* darkness);
// A hatch pattern (hatch below 6) or a gray percentage for a draw object.
void QVSetGrayScale(QVDEV* dev, ULONG color, INT object, INT hatch);
// A solid colour for a draw object; close 1 leaves the gray colour space
// first and selects a percentage.
void QVSetSolidGrayScale(QVDEV* dev, ULONG color, INT object, INT close);
// Colour slot 1 as a gray percentage (the page strips use 100).
void QVSetPFBColor(QVDEV* dev, INT percentage);
// Background mode: 1 transparent, 2 opaque, 100.
void QVSetBkMode(QVDEV* dev, INT mode);
// Logic command for a draw object (0..3); raw 1: code is a ROP3, else a
// ROP2. Sent only in the printer's ROP logic mode.
void QVSetLogicMode(QVDEV* dev, INT code, INT object, INT raw);
// ROP3 of a ROP2 code (1..16); any other code gives 0xAA (no-op).
BYTE ChangeRop2Code(INT rop2);
// Fill rule: 2 winding, anything else alternate.
void QVSetFillMode(QVDEV* dev, INT mode);
// Clip rectangle, cut to the printable page; NULL or an empty result: the
// whole page. The command's right and bottom are one past the rectangle's
// (capped at the page size where the page geometry asks for it).
void QVDoClipRect(const QVPAGEGEOM* page, QVPRNSTATE* ps, QVCHNL* chnl, const RECTL* prcl);
void QVSetCP(QVPRNSTATE* ps, QVCHNL* chnl, LONG x, LONG y);
// Screen and brightness commands of Fineshade.
void QVOutputPGIAdjust(QVDEV* dev);
// The pattern number of hatch or dash pattern n: moved past the page's
// own numbers while an overlay form is being created.
INT QVPatternNumber(QVDEV* dev, INT n);
