// Brushes: the driver's copy of each non-solid brush, and the set-up of the
// printer for a fill or stroke with a brush (fill rule, colour or gray
// level, hatch pattern downloaded once per page, background, logic mode).
#pragma once
#include "nt351/render/core/devrec.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/clipobj.h"

// The driver's realisation of a brush: header, pattern bits (patterns
// only), then the colour table.
typedef struct QVRBRUSH {
  DWORD width;       // pattern width in pixels
  DWORD height;      // pattern rows
  DWORD format;      // BMF_* of the pattern
  DWORD flags;       // the pattern bitmap's flags
  DWORD palSize;     // colour table entries
  DWORD palOffset;   // from the start of the record
  DWORD hatch;       // below 6 a hatch style, 6 and above a pattern
  DWORD reserved;
} QVRBRUSH, *PQVRBRUSH;
static_assert(sizeof(QVRBRUSH) == 32 && offsetof(QVRBRUSH, hatch) == 24);

// QVPatFill results.
#define QV_PAT_FAIL 0
#define QV_PAT_READY 1
#define QV_PAT_DONE 4096

// ROP kinds.
#define QV_ROPKIND_BLT 0
#define QV_ROPKIND_PATH 1
#define QV_ROPKIND_TEXT 2
#define QV_ROPKIND_TEXT2 3

// Hatch patterns in the engine's hatch order, rows top to bottom, most
// significant bit leftmost, 1 = line.
extern const BYTE HatchPattern[6][32];     // 16 x 16
extern const BYTE HatchPattern32[6][128];  // 32 x 32

// The realisation of a brush (iHatch below 6 a hatch style, 6 and above
// the pattern psoPattern): the record above, made with the engine's brush
// memory. FALSE when the pattern has no bits or the record would be too large.
BOOL QVRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoPattern, XLATEOBJ* pxlo, ULONG iHatch);
// How a fill or stroke uses its brush.
typedef struct QVPATFILLOPT {
  INT inverse;       // 1: the brush's two colours swapped (the inverting ROPs)
  INT pathFlag;      // 1: a path's fill or stroke, 0: a bit-block fill
  INT drawObject;    // object number of the selection commands (0 fill, 1 line or source)
  INT ropKind;       // QV_ROPKIND_*: how the ROP maps onto the logic mode
  SURFOBJ* psoMask;  // mask of a pattern bitmap drawn as a source, or NULL
  POINTL* pptlMask;
} QVPATFILLOPT;

// Prepares a fill or stroke with a brush: QV_PAT_FAIL, QV_PAT_READY (the
// caller sends its geometry) or QV_PAT_DONE (nothing more to send: drawn
// already, or to be drawn by the engine).
INT QVPatFill(QVDEV* dev, INT fillMode, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG rop, RECTL* prclTrg,
              CLIPOBJ* pco, const QVPATFILLOPT* opt);
// Paints the opaque background under a hatch; the outcome is the printer
// state's brush-background marker.
void DrawBackground(QVDEV* dev, ULONG lineColor, const QVRBRUSH* prb, CLIPOBJ* pco, ULONG rop, RECTL* prclTrg,
                    const QVPATFILLOPT* opt);
// 1 when the printer's logic mode takes the ROP3.
BOOL QVIsLogicRop3(INT rop3);
