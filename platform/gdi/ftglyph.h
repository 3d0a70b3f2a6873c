// The engine's one FreeType road, shared by the device contexts' text and
// the TrueType font objects handed to drivers: the TrueType files of the
// machine and of the state root's fonts/ folder, logical fonts realised on
// them, and glyphs rendered without smoothing (a pixel is ink or not),
// turned by the font's escapement and laid out along the baseline.
// Internal to the platform library.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/fontobj.h"
#include "platform/gdi/printerfonts.h"

namespace krtft {

// A logical font realised on a face at its size and angle.
struct Realized {
  FT_Face face = nullptr;
  uint64_t faceId = 0;                        // the face's serial: never the same for two faces
  std::string path;                           // the font file
  std::u16string family;                      // the family it is realised as (an offered file's is not its own)
  bool bold = false, italic = false;          // asked for
  bool fileBold = false, fileItalic = false;  // what the file is
  double emX = 0, emY = 0;                    // pixels
  double cosA = 1, sinA = 0;                  // escapement
  int ascent = 0, descent = 0, avgWidth = 0;
  // A printer face set on its free twin: laid out as the printer sets it,
  // in its cell and widths (LayOut, Measure). The style a bold one
  // emboldens, when that is another file.
  const krtprinterfonts::PrinterFace* printer = nullptr;
  FT_Face emboldened = nullptr;
  // The face asked for is none the engine has: family is the one it sets
  // the text in instead.
  bool standIn = false;
};

// Realises lf; the face's size and transform are set by each call below.
// A face is shared by every realisation on its file, the device contexts'
// and the engine's font objects alike: these calls take the faces' lock
// while they size, turn and load it.
bool Realize(const LOGFONTW& lf, Realized* out);

// One glyph rendered: rows of (width + 7) / 8 bytes, top row first, most
// significant bit leftmost, 1 = ink; its top-left corner is (left, -top)
// from the pen; the pen then moves by the advance (26.6, y up).
struct MonoGlyph {
  int left = 0, top = 0;
  unsigned width = 0, rows = 0;
  std::vector<uint8_t> bits;
  long advX = 0, advY = 0;
};
// Glyph index gi of the realised face, turned by its angle. False when the
// face has no such glyph or it cannot be rendered.
bool RenderGlyph(const Realized& r, FT_UInt gi, MonoGlyph* out);

// A glyph of a laid-out string: its index and its pen position in whole
// pixels (the baseline point its bitmap hangs from).
struct Placed {
  FT_UInt index = 0;
  long x = 0, y = 0;
  MonoGlyph glyph;
};
// Lays out text from the baseline origin (x, y): each character's glyph at
// the pen, the pen moved by its advance (a printer face's the printer's;
// characters the face cannot render are skipped).
void LayOut(const Realized& r, const std::u16string& text, double x, double y, std::vector<Placed>* out);

// The pen's move past character c of a realised printer face, in whole
// pixels on a y-down page: the printer's width turned by the escapement,
// each part rounded as the printer's driver rounds it.
POINTL PrinterAdvance(const Realized& r, char16_t c);

// Unrotated advance of the string in 26.6 units.
long Measure(const Realized& r, const std::u16string& text);

// Where a face puts its underline and strike-out, in font units (y up
// from the baseline): its post table's underline and its OS/2 table's
// strike-out (0 without the table).
struct BarMetrics {
  long underlinePosition = 0, underlineSize = 0;
  long strikeoutPosition = 0, strikeoutSize = 0;
};
BarMetrics FaceBars(FT_Face face);

// A run of text as laid out: the first glyph's pen, the pen after the last
// glyph and the baseline's start, in pixels; the baseline's turn; pixels
// per font unit.
struct BarRun {
  long firstX = 0, firstY = 0;
  double endX = 0, endY = 0;
  double baseX = 0, baseY = 0;
  double cosA = 1, sinA = 0;
  double scale = 0;
};
// The underline and strike-out rectangles asked for under and through the
// run, into out (two at most) followed by an all-zero rectangle; the count.
// A run turned by a quarter, half or three-quarter turn gets them turned
// with it; a run at any other angle gets none. The engine's text and the
// device contexts' text both draw these.
ULONG Bars(const BarRun& run, const BarMetrics& m, bool underline, bool strikeout, RECTL out[3]);

// The files the realisations choose from (the state root's folder listed
// again when the root changed).
struct FileInfo {
  std::string path;
  std::u16string family;
  std::string style;
  bool bold = false, italic = false;
};
std::vector<FileInfo> Files();

// The transform of an engine TrueType realisation, or NULL (ttfont.cpp).
XFORMOBJ* TrueTypeXform(FONTOBJ* pfo);
// The driver's metrics of a realised device font, or NULL (ddi_fonts.cpp).
IFIMETRICS* DeviceFontMetrics(FONTOBJ* pfo);

// The pixel a pen position falls in (the same wherever the origin of the
// bitmap lies).
inline long PixelOf(double v) { return static_cast<long>(std::floor(v + 0.5)); }

}  // namespace krtft
