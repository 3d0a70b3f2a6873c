// What a graphics driver printed of a document's text otherwise than the
// document asked for it, so that the application printing the job can tell
// its user: characters printed as "." by the printer's font standing in for
// a TrueType font that has no code for them, or as a printer font's default
// character by a printer font asked for by name, characters printed as the
// empty box of a face that has no glyph for them, and barcode text printed
// as plain glyph images. The engine keeps the notes of a device context
// from the start of its document to the start of the next; a driver tells
// them through the engine's device handle it was given. Only what lands on
// the page and inside the clip is noted: text that prints nowhere lost
// nothing the page shows.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"

// The ways a character printed otherwise than asked.
#define KRT_NOTE_DOT 0         // "." in a printer font; the TrueType face has the character
#define KRT_NOTE_DOT_NOFACE 1  // "." in a printer font; the TrueType face has it neither
#define KRT_NOTE_BOX 2         // the empty box of a face without the character
#define KRT_NOTE_DEFAULT 3     // a printer font's default character: the font has no code for it
#define KRT_NOTE_CHAR_KINDS 4

// Why barcode text printed as plain glyph images.
#define KRT_NOTE_BAR_SIZE 0    // its size lies outside the sizes its face prints as a barcode
#define KRT_NOTE_BAR_ANGLE 1   // it is turned by other than a quarter turn
#define KRT_NOTE_BAR_RASTER 2  // raster graphics mode: the engine draws every font as glyphs
#define KRT_NOTE_BAR_LENGTH 3  // its symbology takes another number of characters
#define KRT_NOTE_BAR_CHAR 4    // a character outside its symbology's set
#define KRT_NOTE_BAR_STARTSTOP 5  // a start or stop character other than at its ends
#define KRT_NOTE_BAR_LAYOUT 6  // not laid out as its symbology takes (a postal code)
#define KRT_NOTE_BAR_ROAD 7    // the road draws every font as the engine's glyphs
#define KRT_NOTE_BAR_CAUSES 8

// The distinct characters kept of each kind; more are counted, not kept.
#define KRT_NOTE_MAX_CHARS 16
// The distinct barcode strings kept; more are marked, not kept.
#define KRT_NOTE_MAX_BARS 16
// What is kept of a barcode string's face (its terminating 0 included) and
// of its text.
#define KRT_NOTE_BAR_FACE 32
#define KRT_NOTE_BAR_TEXT 20

// A barcode string (or a word of one) printed as glyph images, and why.
typedef struct KRT_BARNOTE {
  ULONG cause;                     // KRT_NOTE_BAR_*
  WCHAR face[KRT_NOTE_BAR_FACE];   // its face's family name
  ULONG text[KRT_NOTE_BAR_TEXT];   // its first characters, as code points
  ULONG textCount;                 // characters in text
  BOOL textCut;                    // more characters followed them
  // KRT_NOTE_BAR_SIZE: its size on the page and its face's least and most
  // sizes, in tenths of a point (most 0 when the face has no largest).
  LONG size, least, most;
  // KRT_NOTE_BAR_LENGTH: the characters its symbology takes, and it has.
  ULONG takes, has;
  ULONG codePoint;                 // KRT_NOTE_BAR_CHAR: the first character outside the set
} KRT_BARNOTE;

typedef struct KRT_TEXTNOTES {
  ULONG chars[KRT_NOTE_CHAR_KINDS];      // characters printed so
  ULONG keptCount[KRT_NOTE_CHAR_KINDS];  // distinct characters kept in kept
  ULONG kept[KRT_NOTE_CHAR_KINDS][KRT_NOTE_MAX_CHARS];  // the first distinct ones, as code points
  BOOL more[KRT_NOTE_CHAR_KINDS];        // a character not kept came after them
  KRT_BARNOTE bars[KRT_NOTE_MAX_BARS];   // the first distinct barcode strings printed as glyphs
  ULONG barCount;                        // strings kept in bars
  BOOL barMore;                          // a string not kept came after them
  // The last string's refused last run, which the next string may continue
  // into a barcode (a barcode typed over several calls): kept as a note
  // once another note follows or the notes are read, dropped when it is
  // continued.
  KRT_BARNOTE held;
  BOOL haveHeld;
} KRT_TEXTNOTES;

// A character (a code point) printed as kind says, on the device context of
// the engine's device handle hdev; a NULL handle is nobody's.
KRT_API void KrtEngNoteChar(HDEV hdev, ULONG kind, ULONG codePoint);
// The same kept in a record of the caller's (a road that draws its text
// itself).
KRT_API void KrtTextNotesAddChar(KRT_TEXTNOTES* notes, ULONG kind, ULONG codePoint);
// A barcode string printed as glyph images (one noted before alike in
// every respect, its size included, is not kept again); a held one is kept
// first.
KRT_API void KrtEngNoteBarcode(HDEV hdev, const KRT_BARNOTE* note);
KRT_API void KrtTextNotesAddBarcode(KRT_TEXTNOTES* notes, const KRT_BARNOTE* note);
// A refused last run of a string that the next string may continue: held
// (a run held before is kept first). Drop: the next string continued it.
KRT_API void KrtEngHoldBarcode(HDEV hdev, const KRT_BARNOTE* note);
KRT_API void KrtEngDropHeldBarcode(HDEV hdev);
// The notes with their held string kept.
KRT_API KRT_TEXTNOTES KrtTextNotesFinal(const KRT_TEXTNOTES* notes);
// A barcode note's face (cut to what is kept) and one character more of its
// text (past KRT_NOTE_BAR_TEXT only marked as cut).
KRT_API void KrtBarNoteSetFace(KRT_BARNOTE* note, LPCWSTR face);
KRT_API void KrtBarNoteAddChar(KRT_BARNOTE* note, ULONG codePoint);
