// TrueType glyph download cache: glyph bitmaps the engine renders are
// downloaded once into numbered cells of the printer's memory and then
// drawn by cell number; a budget of printer memory and a number of cells
// bound the cache, and the least recently used glyphs are deleted from the
// printer when room is needed. Glyphs that are not cached go out as images.
// The cache lives for one document (sized at the document's start, freed at
// the job end).
#pragma once
#include "nt351/render/core/devrec.h"
#include "nt351/render/core/jobctl.h"
#include "platform/gdi/strobj.h"

// Command templates.
// Download (byte count, cell, width, height, 0) or delete (0, cell, 0, 0, 0).
#define GS_V_dbLI GS "%ul;%d;%d;%d;%ddb{I"
#define GS_V_ddbI GS "%ddbI"                // draw a cell at the current position
#define GS_C_1mP GS "1mP"                   // keep the current position
#define GS_C_1_0cP GS "1;0cP"               // go back to it
#define GS_V_H GS "%dH"                     // relative moves
#define GS_V_V GS "%dV"

// Glyphs of this many bytes or more are never cached.
#define QV_TT_MAX_CELL 0xFFFF

// What the sizing reads besides the device's records.
typedef struct QVTTSIZING {
  DWORD installedKB;   // printer memory
  DWORD modelKB;       // the model's standard memory
  LONG cacheKind;      // 1 budget = installed memory, otherwise computed
  LONG overlayBytes;   // the local overlay copy when an overlay is printed, else -1
  LONG exact300;       // 1: the 300-dpi terms hold at exactly 300 dpi only (rendr40), else at 300 dpi and below
} QVTTSIZING;

// The budget before the overlay is taken off: steps by the memory beyond
// the model's standard memory, the page size, and the clamps of the
// resolution.
LONG QVTTBudget(const QVDEV* dev, const QVTTSIZING* sz);
// The budget with the overlay copy taken off it, or the overlay-too-large
// flag set when the copy does not fit.
LONG QVTTOverlayBudget(QVDEV* dev, const QVTTSIZING* sz);
// Slots for a budget at the device's resolution (below 1 when none fit).
LONG QVTTEntryCount(const QVPAGEGEOM* page, LONG budget);
// Sizes and allocates the document's cache (dev->tt), the overlay copy
// taken off the budget (the overlay-too-large flag set instead when it does
// not fit). Download is turned off for the document (job->ttDownload 0)
// when not a single cell fits or the table cannot be had. TRUE when the
// cache is ready.
BOOL QVTTSetUpCache(QVDEV* dev, const QVTTSIZING* sz);
// Unlocks and frees the table; the cache is then empty and has no table.
void QVTTFreeCache(QVTTCACHE* tt);
// Hands a document's cache to another device (a device record reset in the
// middle of a job): its budget, cells and memory pass on with every entry
// cleared, so no glyph counts as downloaded; the old device keeps nothing
// of it.
void QVTTHandOverCache(QVTTCACHE* to, QVTTCACHE* from);
// Forgets every glyph of the cache, keeping its budget, cells and memory:
// no glyph counts as downloaded any more.
void QVTTEmptyCache(QVTTCACHE* tt);

// The cells the page set-up announces for n slots (the numbers 1010 and
// 1020 are skipped).
LONG QVTTDeclaredCells(LONG n);
// The cell of a slot (slots 1010 and 1020 move past the reserved numbers).
LONG QVChangeCashNo(const QVTTCACHE* tt, LONG slot);

// 1 with *slot and *prev (-1 when it is the head) when the glyph of the
// font is cached, else 0.
INT QVTTSearchInCashTable(const QVTTCACHE* tt, DWORD glyph, DWORD font, LONG* prev, LONG* slot);
// Moves a found entry to the head of the use list.
void QVTTReviseLink(QVTTCACHE* tt, LONG prev, LONG slot);
// Deletes least recently used glyphs from the printer until the bytes in
// use are within the budget; the slot freed last, or -1 when the list is
// empty.
LONG QVTTThrowAwayLastOne(QVDEV* dev);
// Stores a glyph of byte count bytes (after compression) in a slot, making
// room from the least recently used end, and downloads it into the slot's
// cell. The slot, or -1 when the glyph can never fit (it is then sent as an
// image; nothing is evicted for it).
LONG QVTTLinkToTable(QVDEV* dev, DWORD font, DWORD glyph, const BYTE* bits, LONG bytesPerRow, LONG width,
                     LONG height, DWORD bytes, BOOL compressed);

// The byte count of a glyph's download (w x h pixels, rows of (w + 7) / 8
// bytes): a large glyph (192 pixels or more in either direction per 300
// dpi of the resolution fields) goes compressed when the model compresses
// glyphs and the run-length form with its header is smaller.
DWORD QVTTDownloadSize(const QVDEV* dev, const BYTE* bits, LONG w, LONG h, BOOL* compressed);

// Glyphs at their own positions (baseline position plus the origin of the
// entry's glyph definition; the bits are fetched from the font by handle).
// FALSE when a glyph's bits cannot be had.
BOOL QVTTImageOut(QVDEV* dev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, XFORMOBJ* pxo);
// The same with origin, when given, standing for every entry's glyph image
// origin (glyphs of an earlier call, drawn where they were drawn then).
BOOL QVTTImageOutAt(QVDEV* dev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, XFORMOBJ* pxo, const POINTL* origin);
// The glyph image origin an entry is drawn with; FALSE when the glyph's
// bits cannot be had.
BOOL QVTTGlyphOrigin(const GLYPHPOS* gp, FONTOBJ* pfo, POINTL* origin);
// Glyphs of a fixed-pitch string from the current position, which the
// caller has set to the first glyph's; the position ends at (0, 0).
BOOL QVFixedTTImageOut(QVDEV* dev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, XFORMOBJ* pxo, STROBJ* pstro);
