// Font substitution at print time: the device font that stands in for a
// TrueType font (the same family among the device fonts, else the pairs of
// a substitution table, the nearest style winning), and the writers that
// print the TrueType string's Unicode text in it as device codes.
#pragma once
#include "nt351/render/core/textout.h"
#include "settings/qvres.h"
#include "settings/ttstable.h"

// Style score of a device font for a TrueType font (lower is better).
#define QV_SCORE_NOT_ITALIC 32
#define QV_SCORE_NOT_BOLD 16
#define QV_SCORE_NO_ITALIC_SIM 2
#define QV_SCORE_NO_BOLD_SIM 1
INT QVCheckFontAttribute(const IFIMETRICS* ttIfi, const IFIMETRICS* devIfi, FONTOBJ* pfo);

// The device fonts a lookup may choose from: fonts[n - 1] is the metrics of
// font number n, NULL for a font without metrics.
typedef struct QVFONTLIST {
  const IFIMETRICS* const* fonts;
  LONG count;
} QVFONTLIST;

// The device font (from 1) whose family equals the TrueType font's, the
// nearest style first and the lower number on ties; 0 when none.
LONG QVSameFamilyFont(const QVFONTLIST* list, const IFIMETRICS* ttIfi, FONTOBJ* pfo);
// The device font the table's entries for the TrueType family name, or 0.
// A vertical family ("@" first) only meets vertical device fonts, each
// compared without its "@".
LONG QVTableFont(const QVFONTLIST* list, const IFIMETRICS* ttIfi, FONTOBJ* pfo, const QVTTSENTRY* table,
                 DWORD count);

// Where the lookup finds its tables: the printer's through io, and the
// model's built-in table, which builtIn hands out (NULL: none) and release
// gives back.
typedef struct QVSUBSTSOURCE {
  const QVTTSIO* io;
  HANDLE hPrinter;
  PQVTTSENTRY (*builtIn)(void* ctx, DWORD* count);
  void (*release)(void* ctx, PQVTTSENTRY table);
  void* ctx;
} QVSUBSTSOURCE;

// The device font (from 1) that prints the TrueType font: one of the same
// family, else the one the printer's substitution table (printer data
// "QVNumberTTSTable" and "QVTTSTable") or, when the printer has none, the
// built-in table names for it; 0 for none (also when the printer's table is
// there but damaged).
LONG QVGetSubstFontID(const QVFONTLIST* list, FONTOBJ* pfo, const QVSUBSTSOURCE* src);

// Unicode text of count characters as device codes, one byte each ("." for
// a character the device codes lack), NUL-terminated, in a block of
// GlobalAlloc; NULL when memory is short.
LPSTR QVSubstConvert(LPCWSTR text, ULONG count);

// A substituted run at the string's fixed pitch (half the increment forward,
// the whole increment negated when reversed), ending at the position
// (0, 0) / glyph by glyph at the glyphs' positions. count characters of
// wtext; FALSE without text, when the code table is missing or memory is
// short.
BOOL QVSubstFastWriteStrings(QVDEV* dev, ULONG count, FONTOBJ* pfo, STROBJ* pstro, const QVDEVFONT* rec,
                             const IFIMETRICS* ttIfi, XFORMOBJ* pxo, LPCWSTR wtext, const QVCODESOURCE* codes);
BOOL QVSubstWriteStrings(QVDEV* dev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, const QVDEVFONT* rec,
                         const IFIMETRICS* ttIfi, XFORMOBJ* pxo, LPCWSTR wtext, const QVCODESOURCE* codes);
