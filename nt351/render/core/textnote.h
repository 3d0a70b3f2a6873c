// Notes of text a device printed otherwise than the document asked for it,
// told to the engine through the device's engine handle (the engine keeps
// them for the application printing the job): characters the printer's
// font standing in for a TrueType font has no code for (printed as "."),
// characters the TrueType face has no glyph for (its empty box), and barcode
// text printed as plain glyphs. Characters are noted only where they land
// on paper: a glyph whose origin lies off the page or outside the clip
// prints nowhere (the device's note area, devrec.h).
#pragma once
#include "nt351/render/core/devrec.h"
#include "platform/gdi/fontobj.h"
#include "platform/gdi/strobj.h"
#include "platform/gdi/textnotes.h"

// The single-byte device code of a Unicode character; FALSE when the
// printer's fonts have none (a substituted string prints it as ".").
BOOL QVDeviceCodeOf(WCHAR ch, BYTE* code);

// A run of a substituted string about to go out in the device font, its
// glyphs the TrueType font's: each character without a device code prints
// as ".", noted as one the TrueType face has or has not.
void QVNoteSubstText(QVDEV* dev, ULONG count, const GLYPHPOS* pgp, LPCWSTR wtext);
// A device-font string about to go out: a character without a device code
// prints as the font's default character.
void QVNoteDeviceText(QVDEV* dev, ULONG count, const GLYPHPOS* pgp, LPCWSTR wtext);
// Glyph images of a TrueType font about to go out: glyph 0, the face's
// empty box, stands for a character the face lacks.
void QVNoteMissingGlyphs(QVDEV* dev, ULONG count, const GLYPHPOS* pgp, LPCWSTR wtext, FONTOBJ* pfo);
// Where the glyphs of a string the device draws itself land: on the
// surface pso, inside the clip (a complex one by its bounds until a pass
// for one of its rectangles narrows it, QVNoteClipRect). Until the next
// string.
void QVNoteArea(QVDEV* dev, const SURFOBJ* pso, const CLIPOBJ* pco);
void QVNoteClipRect(QVDEV* dev, const RECTL& clip);
// A barcode note of cause for the font's face (its family name), its text
// still empty.
KRT_BARNOTE QVBarNoteOf(ULONG cause, FONTOBJ* pfo);
// The note's text: the characters of wtext (count units).
void QVBarNoteText(KRT_BARNOTE* note, LPCWSTR wtext, ULONG count);
// A barcode string printed as glyphs; held: it may yet be continued by the
// next string; drop: the string continued the held one.
void QVNoteBarcode(QVDEV* dev, const KRT_BARNOTE& note);
void QVHoldBarcode(QVDEV* dev, const KRT_BARNOTE& note);
void QVDropHeldBarcode(QVDEV* dev);
// A string the engine draws for the device in raster mode on surface pso
// under clip pco: its missing glyphs, and a barcode face's text as glyphs.
// Of a page drawn band by band only the glyphs whose origins lie in this
// band count, the string itself in the band of its first glyph.
void QVNoteEngineText(QVDEV* dev, HINSTANCE module, SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco);
