// Device fonts of rendr40: the font table of a PDEV, built from the font
// directories (519) and metrics (520) of the model and its font cards, and
// the prebuilt IFIMETRICS (522) the engine is handed.
#pragma once
#include "nt40/render/pdev40.h"
#include "platform/gdi/fontobj.h"

#define QV40_SELECT_MAX 100        // bytes of a select command an entry stores
#define QV40_DBCS_CODETABLE 20     // code-table id of a double-byte font
#define QV40_VERTICAL_IFI 2000     // IFI id offset of a vertical variant
#define QV40_CHARSET_DBCS 0xFFFF   // character-set word of a double-byte font

// One device font.
typedef struct QVFONTENTRY40 {
  ULONG index;       // its font number
  WORD kind;
  WORD fontId;       // its 520 resource
  WORD codeTableId;  // its 521 resource, 0 none, 20 double-byte
  ULONG vertical;
  ULONG height;      // maximum height in model pixels
  WORD ifiId;        // its 522 resource
  WORD selectLength; // bytes stored in select
  BYTE select[QV40_SELECT_MAX];
} QVFONTENTRY40;

// Builds the font table: with resident fonts (1) the model's and then the
// font cards', else only the font cards' after the resident ones. Returns
// fontCount, 0 on failure (the table is then freed).
ULONG QVLoadIFIMetrics(PQVPDEV40 pdev, INT withResident);
void QVFreeIFIMetrics(PQVPDEV40 pdev);
// Fills height, select and codeTableId of an entry from its metrics
// resource of cb bytes; a damaged resource leaves them 0.
void QVPFMtoIFI(QVFONTENTRY40* entry, LONG xRes, LONG yRes, const BYTE* metrics, DWORD cb);
// The prebuilt IFIMETRICS of an IFI id inside the module, or NULL.
IFIMETRICS* GetIFIMetrics(HANDLE module, ULONG ifiId);
// The entry of face iFace (1 to fontCount), else NULL.
QVFONTENTRY40* QVFontEntry40(PQVPDEV40 pdev, ULONG iFace);
// The double-byte glyph set (driver40.cpp); NULL unless double-byte
// operation built it.
FD_GLYPHSET* QVSJGlyphSet(void);
