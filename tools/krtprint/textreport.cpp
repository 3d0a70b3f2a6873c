// What a job printed of its text otherwise than asked, said after the job.
#include "tools/krtprint/textreport.h"

#include <algorithm>
#include <cstdio>

#include "nt351/render/core/barcode.h"
#include "nt351/render/core/textout.h"
#include "platform/base/codepage.h"
#include "platform/base/quote.h"
#include "platform/gdi/engdraw.h"
#include "platform/gdi/ttfont.h"

namespace krtprint {
namespace {

// "N character(s) printed as WHAT (WHY): "a", "b", ..."
std::string CharLine(const KRT_TEXTNOTES& n, ULONG kind, const char* what, const char* why) {
  std::string line = "krtprint: " + std::to_string(n.chars[kind]) + " character(s) printed as " + what + " (" + why +
                     "): ";
  const ULONG kept = std::min<ULONG>(n.keptCount[kind], KRT_NOTE_MAX_CHARS);
  for (ULONG i = 0; i < kept; ++i) {
    const ULONG cp = n.kept[kind][i];
    // A control character is named by its code, not written to the terminal.
    char code[16];
    std::snprintf(code, sizeof code, "U+%04lX", static_cast<unsigned long>(cp));
    line += (i ? ", " : "") + (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) ? std::string(code) : "\"" + KrtCodePointToUtf8(cp) + "\"");
  }
  if (n.more[kind]) line += ", ...";
  return line;
}

std::string Points(LONG tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " pt"; }

const char kNotBarcode[] = "krtprint: barcode text printed as plain glyphs, not as barcodes: ";

}  // namespace

std::vector<std::string> TextNoteLines(const KRT_TEXTNOTES& n) {
  std::vector<std::string> lines;
  if (n.chars[KRT_NOTE_DOT])
    lines.push_back(CharLine(n, KRT_NOTE_DOT, "\".\"",
                             "the printer's font standing in for their TrueType font has no code for them") +
                    "; raster graphics mode prints them (--set graphics-mode=raster), and so does their TrueType "
                    "font downloaded as glyphs (--set font-substitution=off)");
  if (n.chars[KRT_NOTE_DOT_NOFACE])
    lines.push_back(CharLine(n, KRT_NOTE_DOT_NOFACE, "\".\"",
                             "the printer's font standing in for their TrueType font has no code for them, and the "
                             "TrueType font no glyph"));
  if (n.chars[KRT_NOTE_DEFAULT])
    lines.push_back(CharLine(n, KRT_NOTE_DEFAULT, "the printer font's default character",
                             "the printer's font has no code for them") +
                    "; raster graphics mode prints them (--set graphics-mode=raster)");
  if (n.chars[KRT_NOTE_BOX])
    lines.push_back(CharLine(n, KRT_NOTE_BOX, "empty boxes", "their font has no glyph for them"));
  if (n.barcodes[KRT_NOTE_BAR_SIZE]) {
    const std::string sizes = n.barMost > 0 ? "outside the " + Points(n.barLeast) + " to " + Points(n.barMost) +
                                                  " their face prints as a barcode at"
                                            : "below the " + Points(n.barLeast) +
                                                  " from which their face prints as a barcode";
    lines.push_back(kNotBarcode + std::string("their size on the page, ") + Points(n.barSize) + ", is " + sizes);
  }
  if (n.barcodes[KRT_NOTE_BAR_ANGLE])
    lines.push_back(kNotBarcode + std::string("they are turned by other than a quarter turn"));
  if (n.barcodes[KRT_NOTE_BAR_RASTER])
    lines.push_back(kNotBarcode + std::string("raster graphics mode draws every font as glyphs; vector graphics mode "
                                              "prints them as barcodes (--set graphics-mode=vector)"));
  return lines;
}

void ReportTextNotes(const KRT_TEXTNOTES& notes) {
  for (const std::string& line : TextNoteLines(notes)) std::fprintf(stderr, "%s\n", line.c_str());
}

void ReportMissingFaces(const std::vector<Request>& requests, const std::vector<int>& undrawn, double dpiY) {
  std::vector<std::string> said;
  for (const Request& r : requests) {
    if (r.verb != "text" || r.font.empty() || std::find(said.begin(), said.end(), r.font) != said.end() ||
        std::find(undrawn.begin(), undrawn.end(), r.line) != undrawn.end())
      continue;
    std::u16string used;
    if (KrtEngHasFace(TextFont(r, dpiY), &used)) continue;
    said.push_back(r.font);
    std::fprintf(stderr,
                 "krtprint: text in %s printed in \"%s\": no font of that name is on this machine, in the state "
                 "folder's fonts/ folder or in the printer\n",
                 KrtQuoted(r.font).c_str(), KrtWideToUtf8(used).c_str());
  }
}

void ReportWin95Text(HINSTANCE module, const std::vector<Request>& requests, const std::vector<int>& undrawn,
                     double dpiY) {
  KRT_TEXTNOTES notes{};
  bool barcodes = false;
  for (const Request& r : requests) {
    if (r.verb != "text" || std::find(undrawn.begin(), undrawn.end(), r.line) != undrawn.end()) continue;
    const std::u16string face = KrtUtf8ToWide(r.font);
    if (QVBARFaceOf(module, reinterpret_cast<LPCWSTR>(face.c_str())) != 0) barcodes = true;
    // The glyphs the engine lays the text out in, as it draws its masks.
    const LOGFONTW lf = TextFont(r, dpiY);
    const std::u16string text = KrtUtf8ToWide(r.text);
    KrtDrawOp op;
    FONTOBJ* pfo = nullptr;
    if (text.empty() || !KrtEngTextOp(0, 0, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<ULONG>(text.size()),
                                      &lf, 0, &op))
      continue;
    STROBJ* pstro = KrtEngTextStrObj(op, POINTL{0, 0}, &pfo);
    if (pstro == nullptr) continue;
    // A long string's glyphs come in batches, as the engine hands them out.
    QVForEachBatch(pstro, [&](ULONG count, const GLYPHPOS* pgp, LPCWSTR w) {
      for (ULONG i = 0, units = 1; w != nullptr && i < count; i += units) {
        const ULONG cp = KrtCodePointAt(w, count, i, &units);
        if (pgp[i].hg == 0 && !(cp >= 0xDC00 && cp <= 0xDFFF)) KrtTextNotesAddChar(&notes, KRT_NOTE_BOX, cp);
      }
      return true;
    });
    KrtEngFreeStrObj(pstro);
  }
  ReportTextNotes(notes);
  if (barcodes)
    std::fprintf(stderr, "%sthe Windows 95 road draws every font as glyphs; the NT roads print them as barcodes in "
                 "vector graphics mode\n", kNotBarcode);
}

}  // namespace krtprint
