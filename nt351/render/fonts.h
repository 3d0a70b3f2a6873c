// Device fonts: the DLL-wide glyph set, the per-record font table built from
// the font resources (directories 519, metrics 520), and the conversion of a
// metrics resource into the engine's IFIMETRICS.
#pragma once
#include "nt351/render/core/glyphset.h"
#include "nt351/render/core/fontxform.h"
#include "nt351/render/core/pfmifi.h"
#include "nt351/render/pdev.h"
#include "platform/gdi/fontobj.h"

#define QV_MAX_DEVFONTS 256   // records of a device record's font table
#define QV_FONT_CMD_SIZE QV_PFM_CMD_MAX  // bytes of a selection command a record holds

// One device font of a device record.
typedef struct QVFONTREC {
  INT number;        // n; the record is valid when this equals its place
  WORD metricsId;    // its 520 resource
  WORD codeTableId;  // its 521 resource, 0 none
  INT vertical;      // always 0 here
  IFIMETRICS* pIFI;  // GlobalAlloc block, NULL when the font has no metrics
  WORD* pWidths;     // GlobalAlloc copy of a variable-pitch font's widths
  WORD cmdLength;
  BYTE cmd[QV_FONT_CMD_SIZE];
} QVFONTREC, *PQVFONTREC;

void QVLocInitGlyphSet(void);
BOOL QVLocCreateGlyphSet(void);
void QVLocFreeGlyphSet(void);
FD_GLYPHSET* QVLocReturnGlyphSet(PQVPDEV351 pdev, ULONG iFace);

// Loads the device fonts of the record: with 1 the model's built-in fonts and
// then the font cards, with 0 only the font cards after the built-in ones.
// Returns the total number of device fonts, 0 on failure.
INT QVLocLoadIFIMetrics(PQVPDEV351 pdev, INT withBuiltin);
// Frees every font record (1) or only the font-card fonts (0).
void QVLocFreeIFIMetrics(PQVPDEV351 pdev, INT all);

// A new IFIMETRICS for font record n from its metrics resource (cb bytes),
// filling the record's widths, command and code table id; NULL when the
// resource is damaged or memory is short.
IFIMETRICS* PFMtoIFI(PQVPDEV351 pdev, const BYTE* res, DWORD cb, INT flags, INT n);

// The font record of a valid font number, else NULL.
PQVFONTREC QVFontRecord(PQVPDEV351 pdev, ULONG iFace);
