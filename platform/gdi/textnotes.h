// What a graphics driver printed of a document's text otherwise than the
// document asked for it, so that the application printing the job can tell
// its user: characters printed as "." by the printer's font standing in for
// a TrueType font that has no code for them, or as a printer font's default
// character by a printer font asked for by name, characters printed as the
// empty box of a face that has no glyph for them, and barcode text printed
// as plain glyph images. The engine keeps the notes of a device context
// from the start of its document to the start of the next; a driver tells
// them through the engine's device handle it was given.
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
#define KRT_NOTE_BAR_CAUSES 3

// The distinct characters kept of each kind; more are counted, not kept.
#define KRT_NOTE_MAX_CHARS 16

typedef struct KRT_TEXTNOTES {
  ULONG chars[KRT_NOTE_CHAR_KINDS];      // characters printed so
  ULONG keptCount[KRT_NOTE_CHAR_KINDS];  // distinct characters kept in kept
  ULONG kept[KRT_NOTE_CHAR_KINDS][KRT_NOTE_MAX_CHARS];  // the first distinct ones, as code points
  BOOL more[KRT_NOTE_CHAR_KINDS];        // a character not kept came after them
  ULONG barcodes[KRT_NOTE_BAR_CAUSES];   // barcode strings printed as glyphs
  // Of the strings printed as glyphs for their size: the size of the one
  // furthest outside its face's sizes and those sizes, in tenths of a
  // point (most 0 when the face has no largest size).
  LONG barSize, barLeast, barMost;
} KRT_TEXTNOTES;

// A character (a code point) printed as kind says, on the device context of
// the engine's device handle hdev; a NULL handle is nobody's.
KRT_API void KrtEngNoteChar(HDEV hdev, ULONG kind, ULONG codePoint);
// The same kept in a record of the caller's (a road that draws its text
// itself).
KRT_API void KrtTextNotesAddChar(KRT_TEXTNOTES* notes, ULONG kind, ULONG codePoint);
// A barcode string printed as glyph images for cause; for KRT_NOTE_BAR_SIZE
// with its size and its face's least and most sizes (tenths of a point,
// most 0 for none).
KRT_API void KrtEngNoteBarcode(HDEV hdev, ULONG cause, LONG size, LONG least, LONG most);
