// Device-font text: selecting a printer font at the size, slant and angle of
// a realised font (incrementally: a command goes out only when its value
// changed), writing a string's character codes at a fixed pitch or glyph by
// glyph with four-pass emboldening, the code translation of a font's code
// table, relative moves turned into the text direction, and the rectangle
// intersection of the clipped text paths.
#pragma once
#include "nt351/render/core/devrec.h"
#include "platform/gdi/fontobj.h"
#include "platform/gdi/strobj.h"

// The double-byte character set of a driver whose device fonts are all
// single-byte: no BYTE character set equals it.
#define QV_NO_DBCS_CHARSET 0xFFFF

// Text commands.
#define GS_V_hmF GS "%dhmF"          // character height
#define GS_V_wmF GS "%dwmF"          // character width (fixed pitch)
#define GS_V_slF GS "%dslF"          // slant, 346 or 0
#define GS_V_roF GS "%droF"          // rotation, whole degrees
#define GS_V_coP GS "%d;%dcoP"       // character offset
#define GS_V_pP GS "%d;%dpP"         // pitch of the string's advance
#define GS_C_2_2ssF GS "2;2ssF"      // vertical writing of a double-byte font
#define GS_C_0_1mcF GS "0;1mcF"      // close the full-width font of a pair
#define GS_C_0_2mcF GS "0;2mcF"      // close the half-width font of a pair
#define GS_C_1_1mcF GS "1;1mcF"      // to the full-width font
#define GS_C_1_2mcF GS "1;2mcF"      // to the half-width font
#define QV_SLANT_ITALIC 346
#define QV_SLANT_VERTICAL 14         // slant of a vertical double-byte font, degrees

// The double-byte selection's force flags and results.
#define QV_SEL_COMMAND 1
#define QV_SEL_HEIGHT 2
#define QV_SEL_WIDTH 4
#define QV_SEL_SLANT 8
#define QV_SEL_ALL (QV_SEL_COMMAND | QV_SEL_HEIGHT | QV_SEL_WIDTH | QV_SEL_SLANT)

// One device font as the selection and the writers see it; each driver
// makes it from its own font record.
typedef struct QVDEVFONT {
  LONG number;               // font number, from 1
  WORD codeTableId;          // code-translation table, 0 none
  LONG vertical;             // 1 for a vertical double-byte font
  const IFIMETRICS* pIFI;    // the font's own metrics
  const BYTE* cmd;           // selection command
  WORD cmdLength;
} QVDEVFONT;

// A code-translation table: kind byte, a reserved byte, first and last code,
// then the kind's entries.
typedef struct QVCODETABLE {
  const BYTE* bytes;
  DWORD size;
} QVCODETABLE;

// Where the writers get a code table: fills *table and returns TRUE, or
// FALSE when the table is missing; release gives it back.
typedef struct QVCODESOURCE {
  BOOL (*load)(void* ctx, WORD id, QVCODETABLE* table);
  void (*release)(void* ctx, QVCODETABLE* table);
  void* ctx;
} QVCODESOURCE;
// The code tables of the DLL's own resources (type 521).
extern const QVCODESOURCE QvResourceCodes;

// The text state of a fresh page set-up: no font, single-byte, nothing sent.
void QVResetTextState(QVTEXTSTATE* ts);

// 1 with out the intersection when it is not empty (right above left and
// bottom below top), else 0.
INT QVIntersectRect(RECTL* out, const RECTL* a, const RECTL* b);

// The bytes to send for *code in a font of these metrics: a code outside
// chFirstChar..chLastChar becomes chDefaultChar (in *code too); a code the
// table covers gives its entry, else the code itself. *len gets the count;
// NULL with *len 0 when the table's entry lies outside it.
const BYTE* QVTransCode(const IFIMETRICS* pifi, BYTE* code, const QVCODETABLE* table, DWORD* len);

// A relative move of (dx, dy) pixels turned into the text direction of the
// transform: GS "%dH" for a non-zero x part, GS "%dV" for a non-zero y part.
void QVRelativeMove(QVDEV* dev, LONG dx, LONG dy, XFORMOBJ* pxo);

// Single-byte selection at the font object's size, slant and angle; force
// sends everything. pifi is the metrics the font object was realised from
// (the device font's own, or the substituted TrueType font's). 1 when
// anything was sent.
INT QVUSFontSelect(QVDEV* dev, FONTOBJ* pfo, XFORMOBJ* pxo, const QVDEVFONT* rec, const IFIMETRICS* pifi, INT force);
// The full-width / half-width halves of a double-byte pair; the flags of
// what was sent (QV_SEL_*).
INT QVZENFontSelect(QVDEV* dev, FONTOBJ* pfo, XFORMOBJ* pxo, const QVDEVFONT* rec, const IFIMETRICS* pifi,
                    INT force);
INT QVHANFontSelect(QVDEV* dev, FONTOBJ* pfo, XFORMOBJ* pxo, const QVDEVFONT* rec, const IFIMETRICS* pifi,
                    INT force);
// Selects the device font on the printer as the text state requires. 1.
INT QVSelectFont(QVDEV* dev, FONTOBJ* pfo, const QVDEVFONT* rec, const IFIMETRICS* pifi, XFORMOBJ* pxo);

// The emboldening passes: pass 0 keeps the position, the later ones go back
// to it and step one pixel in the text direction.
INT QVBoldPasses(FONTOBJ* pfo, const IFIMETRICS* pifi, BOOL deviceBold);
void QVStartPass(QVDEV* dev, INT pass, INT passes, XFORMOBJ* pxo);
// The glyphs of a device-font writer with their passes: each pass over the
// whole string (rendr351), or all passes of one glyph before the next
// (QV_TEXT_RULES_40). before(i) goes out ahead of glyph i (in every pass
// of rendr351's order), write(i) in every pass.
template <class Before, class Write>
void QVWritePasses(QVDEV* dev, ULONG count, INT passes, XFORMOBJ* pxo, Before&& before, Write&& write) {
  if (dev->caps->textRules == QV_TEXT_RULES_40) {
    for (ULONG i = 0; i < count; ++i) {
      before(i);
      for (INT pass = 0; pass < passes; ++pass) {
        QVStartPass(dev, pass, passes, pxo);
        write(i);
      }
    }
    return;
  }
  for (INT pass = 0; pass < passes; ++pass) {
    QVStartPass(dev, pass, passes, pxo);
    for (ULONG i = 0; i < count; ++i) {
      before(i);
      write(i);
    }
  }
}
// Where a device-font string leaves the position: (0, 0) for rendr351,
// untouched under QV_TEXT_RULES_40.
void QVEndDeviceString(QVDEV* dev);

// A device-font batch at the string's fixed pitch (default placement) /
// glyph by glyph at the glyphs' positions; each ends at the position (0, 0).
// FALSE when the font's code table is missing.
BOOL QVPDFastWriteStrings(QVDEV* dev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, STROBJ* pstro, const QVDEVFONT* rec,
                          const IFIMETRICS* pifi, XFORMOBJ* pxo, const QVCODESOURCE* codes);
BOOL QVPDWriteStrings(QVDEV* dev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, const QVDEVFONT* rec,
                      const IFIMETRICS* pifi, XFORMOBJ* pxo, const QVCODESOURCE* codes);

// Calls each(count, glyphs, text) for the string's batches in order (the
// whole string when its glyphs come in pgp), each with its own characters
// (NULL when the string has none); each returns false to stop. False when a
// batch runs past the string.
template <class Each>
bool QVForEachBatch(STROBJ* pstro, Each&& each) {
  if (pstro->pgp) {
    each(pstro->cGlyphs, pstro->pgp, static_cast<LPCWSTR>(pstro->pwszOrg));
    return true;
  }
  STROBJ_vEnumStart(pstro);
  ULONG c = 0, at = 0;
  PGLYPHPOS pg = nullptr;
  BOOL more;
  do {
    more = STROBJ_bEnum(pstro, &c, &pg);
    if (c == 0) break;
    if (at + c > pstro->cGlyphs) return false;
    if (!each(c, pg, pstro->pwszOrg ? static_cast<LPCWSTR>(pstro->pwszOrg + at) : nullptr)) return true;
    at += c;
  } while (more);
  return true;
}
