// Barcode fonts: a TrueType family of the "ZARVO" faces is printed as a
// barcode. This part recognises the face, checks the size and the angle,
// splits a glyph string into runs on one line made of the face's
// characters, classifies each run, and fixes the font layout the driver
// relies on: the glyph index of each character code, the character code of
// each bar and text role, and the cell and module widths.
#pragma once
#include "nt351/render/core/devrec.h"
#include "platform/base/module.h"
#include "platform/gdi/fontobj.h"
#include "platform/gdi/strobj.h"

// The face ids: string ids of the family names in the driver's string table.
#define QV_BAR_FIRST_FACE 500
#define QV_BAR_LAST_FACE 525
#define QV_BAR_NAME_PREFIX u"ZARVO"
#define QV_BAR_NAME_CHARS 64

// QVBARCheckCount results.
#define QV_BAR_NOT_CLASS 0  // one glyph outside the face's characters
#define QV_BAR_BARCODE 1    // a run that makes a barcode
#define QV_BAR_TEXT 2       // a run that breaks the symbology's rules

// The barcode state of one text-output call.
typedef struct QVBARREC {
  WORD faceId;
  INT barCount;
  INT textCount;
  DWORD parity;
  INT scratch;
  WORD barStart;
  WORD textStart;
  WORD heightLeft;
  WORD cellWidth;
  WORD emSize;
  WORD pieceHeight;
  WORD totalWidth;
  WORD sum1;
  WORD sum3;
  WORD runLength;
  INT barStep;
  BYTE glyphTable[256];
  LONG angle;
  // The symbology routines' scratch bytes (the Code 128 waiting digit, the
  // ITF pair, the NW-7 start and stop, the ITF pair counter), kept with the
  // call's record so that no two device contexts share them.
  BYTE barCode[2];
  BYTE ocrb;
  // The call's characters, one a glyph, for the notes of what prints as
  // glyphs; NULL: not known (the glyphs stand for them).
  LPCWSTR wtext;
} QVBARREC;

// The glyph a character of the barcode's alphabet is drawn with; the character
// indexes the table as the byte it is, never as a signed char.
inline BYTE QVBARGlyphOf(const QVBARREC* rec, char c) { return rec->glyphTable[static_cast<BYTE>(c)]; }

// a / b rounded half up; 0 for b 0.
ULONG QVuldiv(ULONG a, ULONG b);
// Copies exactly n bytes.
void QVStrcpyn(BYTE* dst, const BYTE* src, INT n);

// The face id whose family name in the module's string table equals name
// exactly, 0 when none does or a name cannot be loaded.
WORD QVBARFaceOf(HINSTANCE module, LPCWSTR name, const QVBARHOOKS* hooks = nullptr);
// The face id of a font's family (one beginning "ZARVO"), 0 for none.
WORD QVBARFamilyFace(HINSTANCE module, const IFIMETRICS* pifi, const QVBARHOOKS* hooks = nullptr);
// Em height in pixels of a font object's transform.
WORD QVBAREmSize(XFORMOBJ* pxo, const IFIMETRICS* pifi);

// 0 when the point size of the record's em size on this page is outside the
// face's range.
INT QVBARSizeCheck(const QVPAGEGEOM* geom, const QVBARREC* rec);
// The point size of the record's em size on this page, in tenths of a
// point rounded; -1 without a resolution.
LONG QVBARPointSize(const QVPAGEGEOM* geom, const QVBARREC* rec);
// The sizes a face prints as a barcode, in tenths of a point: from *least
// on, up to *most (0: no largest).
void QVBARSizeRange(WORD face, LONG* least, LONG* most);
// The layout advance in pixels of one character of the face.
LONG QVBARScreenWidths(const QVBARREC* rec, const GLYPHPOS* gp);
// 1 when glyph index stands where its predecessor's advance put it.
INT QVBARLineCheck(const QVBARREC* rec, const GLYPHPOS* pgp, INT index);
// 1 when the glyph is one of the face's barcode characters.
INT QVBARInClass(const QVBARREC* rec, HGLYPH hg);
// Writes the run table of count glyphs (zeroed by the caller); 1 when some
// run is a candidate barcode.
INT QVBARSplitRuns(const QVBARREC* rec, const GLYPHPOS* pgp, ULONG count, LONG* runs);
// Classifies the run of *entry whose glyphs start at run (QV_BAR_*).
INT QVBARCheckCount(QVBARREC* rec, const LONG* entry, const GLYPHPOS* run);
// The number of characters a face's symbology takes (the check digit it
// adds not counted), 0 for a face that takes runs of any length.
LONG QVBARTakes(WORD face);
// The character (32 to 126) a glyph of the record's face is typed as, -1
// for none.
INT QVBARCharOf(const QVBARREC* rec, INT glyph);

// 1 when the font is a barcode face at a size and an angle it prints at;
// fills the record's face, em size, angle, glyph table and cell width.
INT QVBARCheckFont(HINSTANCE module, const QVPAGEGEOM* geom, const IFIMETRICS* pifi, XFORMOBJ* pxo,
                   QVBARREC* rec, const QVBARHOOKS* hooks = nullptr);
// The glyph table of the record's face.
void QVBARGlyphToChar(QVBARREC* rec);
// QVBARScreenToBar modes.
#define QV_BAR_MODE_TEXT 0         // EAN/UPC: the text of a digit
#define QV_BAR_MODE_BAR 1          // the bar of an input character
#define QV_BAR_MODE_ALT 2          // text of a character; UPC-E B bar; postal check bar
#define QV_BAR_MODE_CHECK_BAR 3    // the bar of a check value (Code 128: of a symbol value)
#define QV_BAR_MODE_CHECK_TEXT 4   // the text of a check value

// The glyph of a role: arg is the glyph of an input character, or a check
// or symbol value for the check modes and the postal check bar. barCode holds
// the glyphs of the two digits of an ITF pair bar. Glyph 1 for an argument outside every
// range.
BYTE QVBARScreenToBar(INT arg, const QVBARREC* rec, INT mode, const BYTE barCode[2]);

// The check value of an input character's glyph.
INT QVBARCheckChar(INT glyph, const QVBARREC* rec);
// The modulus-10 check digit of the record's sums.
INT QVBARMod10(const QVBARREC* rec);
// JAN-8 / EAN-8: one character of a run (n characters left, counting down
// to 1) into the bar and human-readable strings.
void QVBARJAN8(INT n, QVBARREC* rec, const BYTE* glyph, BYTE* bars, BYTE* text);
// JAN-13 / EAN-13 likewise; the first digit picks the parity sets.
void QVBARJAN13(INT n, QVBARREC* rec, const BYTE* glyph, BYTE* bars, BYTE* text);

// UPC-A: the first digit and the check digit get long bars and small texts.
void QVBARUPCA(INT n, QVBARREC* rec, const BYTE* glyph, BYTE* bars, BYTE* text);
// UPC-E: six digits of number system 0, the last choosing the expansion;
// the check digit picks the parity sets.
void QVBARUPCE(INT n, QVBARREC* rec, const BYTE* glyph, BYTE* bars, BYTE* text);
// Adds a UPC-E digit (n characters left) to the sum of the weight it has in
// the expanded UPC-A number.
void QVBARCheckUPCEToUPCA(INT glyph, QVBARREC* rec, INT n);
// Code 39 between start/stop bars, the modulus-43 check before the stop.
void QVBARCODE39(INT n, QVBARREC* rec, const BYTE* glyph, BYTE* bars, BYTE* text);
// Code 128 in code sets B and C, digit pairs in C, the modulus-103 check.
void QVBARCODE128(INT n, QVBARREC* rec, const BYTE* glyph, BYTE* bars, BYTE* text);
// The code B bar of the tens (which 1) or units (which 2) digit of a code C
// pair bar; glyph 1 when the glyph is no pair bar.
BYTE QVBARCodeCToCodeB(INT glyph, const QVBARREC* rec, INT which);
// Interleaved 2 of 5: digit pairs, a leading zero for an odd count.
void QVBARINTER25(INT n, QVBARREC* rec, const BYTE* glyph, BYTE* bars, BYTE* text);
// NW-7 / Codabar with start and stop letters and the modulus-16 check.
void QVBARNW7(INT n, QVBARREC* rec, const BYTE* glyph, BYTE* bars, BYTE* text);
// The Japan Post customer barcode: 20 data slots, the modulus-19 check.
void QVBARPOST(INT n, QVBARREC* rec, const BYTE* glyph, BYTE* bars, BYTE* text);
// Converts the run of *entry glyphs at run into the bar and human-readable
// strings (4 bytes per character each); drops the check bar and the text
// line of the faces without them.
void QVBARChange(QVBARREC* rec, const GLYPHPOS* run, const LONG* entry, BYTE* bars, BYTE* text);

// The record's cell width from its em size.
void QVBARFontWidths(QVBARREC* rec);
// The module width of the face.
LONG QVBARBaseFontWidths(const QVBARREC* rec);
// One cell width per glyph of the bar string (rec->barCount glyphs) and of
// the human-readable string (rec->textCount); sets the total width.
void QVBARCharWidths(QVBARREC* rec, const BYTE* bars, const BYTE* text, const LONG* base, WORD* barWidths,
                     WORD* textWidths);

// --- Geometry: all lengths in device pixels ----------------------------------------

// White modules before (front) and after (back) the bars of a bar glyph, or
// the side bearings of a text glyph in 1/N of its cell, by offset row and
// glyph index.
WORD QVBARFrontOffset(INT row, INT glyph);
WORD QVBARBackOffset(INT row, INT glyph);
// The offset row of a face, -1 for none.
INT QVBAROffsetRow(WORD face);
// Sets the bar start, text start, piece height and height left from the
// bar cell widths; the number of height passes.
INT QVBARCalHeight(QVBARREC* rec, const WORD* barWidths);
// Places bar glyph i along the writing direction from the run's first
// glyph (bars[0] starts as a copy of it).
void QVBARBarPos(const QVBARREC* rec, GLYPHPOS* bars, const WORD* barWidths, INT i);
// Shifts every bar glyph by the white modules its image leaves out.
void QVBARBarWidthOffset(GLYPHPOS* bars, const QVBARREC* rec, const WORD* barWidths);
// The extra drop of a short EAN/UPC data bar at the far angles.
LONG QVBARBarOffset(INT glyph, const QVBARREC* rec);
// Places every bar glyph across the writing direction for height pass j
// from the run's first glyph position; reduces the height left.
void QVBARHeightControl(QVBARREC* rec, POINTL first, GLYPHPOS* bars, INT pass);
// Places human-readable glyph i: along from the run's first glyph, across
// from bar glyph 0 as the last height pass left it.
void QVBAROCRBPos(const QVBARREC* rec, POINTL first, const GLYPHPOS* bars, GLYPHPOS* text, const WORD* textWidths,
                  INT i);
// The distance of human-readable glyph i from the bars across the writing
// direction.
LONG QVBAROCRBOffset(INT glyph, const QVBARREC* rec, INT i);
// Centres every human-readable glyph in its cell.
void QVBAROCRBWidthOffset(GLYPHPOS* text, const QVBARREC* rec, const WORD* textWidths);
// The barcode's rectangle (left, top, right, bottom as the corners stand,
// not ordered) of the clip: g is bar glyph 0 plus its image origin.
RECTL QVBARClipRect(const QVBARREC* rec, POINTL g);
// Clips the output to the barcode's rectangle when that rectangle leaves
// the current clip rectangle.
void QVBARClip(QVDEV* dev, const QVBARREC* rec, POINTL g);

// --- Continuation across calls ---------------------------------------------------

// Sets the continue flag: the call, in the face last drawn, starts where
// the saved run's next glyph would stand.
void QVBARContCheck(QVBARCONT* cont, const QVBARREC* rec, const GLYPHPOS* pgp, ULONG count);
// Saves the run's first glyph position, its image origin, the count and
// the predicted next position (the glyphs are in cont->backUp already).
void QVBARSetLastPos(QVBARCONT* cont, const QVBARREC* rec, LONG count, const GLYPHPOS* run, POINTL origin);
// Forgets the saved run.
void QVBARClearLast(QVBARCONT* cont);
// Code 128 width units of the first n saved glyphs (a digit 1, others 2);
// 1 for the other faces.
LONG QVBARUnitAllCount(const QVBARREC* rec, const QVBARCONT* cont, LONG n);
// The working glyphs of a call (work holds count + cont->savedCount
// entries): with the continue flag the saved glyphs first, placed between
// the saved first position and the call's first glyph, and the first run
// grown by them. The number of working glyphs.
ULONG QVBARMakepgpBackUp(QVBARCONT* cont, ULONG count, const QVBARREC* rec, GLYPHPOS* work, const GLYPHPOS* pgp,
                         LONG* runs);
// Paints the continued barcode's area white before it is drawn again.
void QVBAREraseArea(QVDEV* dev, const QVBARREC* rec, POINTL g, INT erase);

// --- Recognition and drawing of a call ---------------------------------------------

// Recognition of a call's string with its continuation: the continue flag
// cleared and set again when the call continues the device's saved run.
INT QVBARCheck(HINSTANCE module, QVDEV* dev, const GLYPHPOS* pgp, ULONG count, FONTOBJ* pfo, XFORMOBJ* pxo,
               QVBARREC* rec, LONG* runs);
// Draws a recognised string run by run: barcodes as bars and their
// human-readable line, other runs and characters as their glyph images;
// keeps the last run for the next call. erase: the area of a continued
// barcode is painted through the logic mode. FALSE on a failure.
BOOL QVBARImageOut(QVDEV* dev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, XFORMOBJ* pxo, QVBARREC* rec, LONG* runs,
                   INT erase);
