// The colour and raster-operation model of rendr40: a mirror, in the
// printer-state record, of the colour space, screen mode, selection,
// background mode and raster operation last sent, and the operations that
// compare a request with it and send a command only when the printer's
// state has to change; and the translation of the engine's ROP4 codes and
// pen mixes into the raster operations the printer takes.
#pragma once
#include "nt351/render/core/devrec.h"
#include "nt40/render/pdev40.h"

// Initialises the mirror at a full page set-up and sends the colour-space
// and screen-mode commands: colour space 1 with Fineshade, else 0; screen
// mode 2 on a ROP3 printer, else 1. The current position becomes (0, 0) and
// the clip rectangle the whole page (printWidth x printHeight); no clip path
// is held any more.
void QVPrnStateSetUp(QVPRNSTATE* ps, QVCHNL* chnl, BOOL fineshade, BOOL rop3Printer, LONG printWidth,
                     LONG printHeight);
// Commands that reached the printer behind the mirror's back (an overlay
// form's, a watermark's) may have set any drawing mode: the raster
// operation and draw-object kind, the background mode, the fill rule, the
// selection and 8-bit colour, the clip path held. Each is forgotten, so
// that it goes out again before it is next used.
void QVPrnStateForget(QVPRNSTATE* ps);

// Selects a gray level, colour (three bytes red, green, blue) or downloaded
// pattern for an object (0 or 1).
void QVSelectPenOrBrush(const QVPAGE40* geom, QVPRNSTATE* ps, QVCHNL* chnl, const QVOVLREC* ovl, BOOL resendScreen,
                        INT colorSpace, INT object, BOOL byPattern, const BYTE* color, WORD pattern);
// Background mode: 2 stays 2, 100 (opaque) is sent as 1, anything else
// (transparent) as 0.
void QVSetBkMode(QVPRNSTATE* ps, QVCHNL* chnl, INT mode);
void QVSetDrawObjectAndROP(QVPRNSTATE* ps, QVCHNL* chnl, INT rop3, INT kind);
void QVSetScreenMode(QVPRNSTATE* ps, QVCHNL* chnl, INT mode);
// Colour space 0 (percentages) or 1 (8-bit values); with resendScreen the
// screen mode goes out again after a change.
void QVChangeColorSpace(QVPRNSTATE* ps, QVCHNL* chnl, INT space, BOOL resendScreen);
// The current ROP4 and the foreground pen mix as raster operations.
void QVNewSelectRop3(QVROP4REC* rop, QVPRNSTATE* ps, QVCHNL* chnl);
void QVNewSelectRop2(const QVPENMIX* pen, QVPRNSTATE* ps, QVCHNL* chnl);

// The translations themselves: the ROP3 code and draw-object kind of a
// ROP4 (flags: the ROP4 record's flags, bit 2 consumed), and the ROP3 code
// of a pen mix.
void QVRop4ToRop3(ULONG rop4, ULONG* flags, INT* rop3, INT* kind);
INT QVRop2ToRop3(ULONG mix);
