// What a job printed of its text otherwise than asked, said after the job.
#include "tools/krtprint/textreport.h"

#include <algorithm>
#include <cstdio>

#include "nt351/render/core/barcode.h"
#include "nt351/render/core/textnote.h"
#include "nt351/render/core/textout.h"
#include "platform/base/codepage.h"
#include "platform/base/quote.h"
#include "platform/gdi/engdraw.h"
#include "platform/gdi/ttfont.h"

namespace krtprint {
namespace {

// Turns what is known about text printed otherwise than asked into "krtprint: ..." lines on
// stderr. The wording sits in one place, TextNoteLines, which ReportTextNotes prints. It takes
// notes handed in by the caller, or those ReportWin95Text gathers itself by laying the page's text
// out a second time from the requests. ReportMissingFaces stands apart: it keeps no notes and
// looks only at the font names the requests ask for. Both functions that walk the requests skip
// the lines listed as undrawn, so nothing is said of text that was not drawn.
bool IsControl(ULONG cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

// A character as the notes show it: a control character by its code, not
// written to the terminal.
std::string Shown(ULONG cp) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04lX", static_cast<unsigned long>(cp));
  return IsControl(cp) ? std::string(code) : KrtCodePointToUtf8(cp);
}

// "N character(s) printed as WHAT (WHY): "a", "b", ..."
std::string CharLine(const KRT_TEXTNOTES& n, ULONG kind, const char* what, const char* why) {
  // The number is the full count for this kind, while the characters listed after it are only
  // those kept, so the two may differ.
  std::string line = "krtprint: " + std::to_string(n.chars[kind]) + " character(s) printed as " + what + " (" + why +
                     "): ";
  // Bounded by the array's size as well as by its count, so the loop cannot read past the kept
  // characters.
  const ULONG kept = std::min<ULONG>(n.keptCount[kind], KRT_NOTE_MAX_CHARS);
  for (ULONG i = 0; i < kept; ++i) {
    const ULONG cp = n.kept[kind][i];
    // A control character's code goes without quotes, to tell it from printed text: an e and a
    // bell read as "e", U+0007.
    line += (i ? ", " : "") + (IsControl(cp) ? Shown(cp) : "\"" + Shown(cp) + "\"");
  }
  if (n.more[kind]) line += ", ...";
  return line;
}

// Sizes are held in tenths of a point: 125 gives "12.5 pt".
std::string Points(LONG tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " pt"; }

// Why a barcode string printed as glyphs, and what it would take.
std::string BarWhy(const KRT_BARNOTE& b) {
  // Any cause without a case of its own gets the postal code wording, so a new cause needs a case
  // here.
  switch (b.cause) {
    case KRT_NOTE_BAR_SIZE:
      // A zero most means the face has no upper limit to tell, so only the least size is named.
      // With least 60, most 120 and size 150 the line says 15.0 pt is outside the 6.0 pt to 12.0
      // pt.
      return "its size on the page, " + Points(b.size) + ", is " +
             (b.most > 0 ? "outside the " + Points(b.least) + " to " + Points(b.most) +
                               " its face prints as a barcode at"
                         : "below the " + Points(b.least) + " from which its face prints as a barcode");
    case KRT_NOTE_BAR_ANGLE: return "it is turned by other than a quarter turn";
    case KRT_NOTE_BAR_RASTER:
      return "raster graphics mode draws every font as glyphs; vector graphics mode prints it as a barcode "
             "(--set graphics-mode=vector)";
    case KRT_NOTE_BAR_ROAD:
      return "the Windows 95 road draws every font as glyphs; the NT roads print it as a barcode in vector graphics "
             "mode";
    case KRT_NOTE_BAR_LENGTH:
      return "its face takes " + std::to_string(b.takes) + " digits, to which it adds the check digit, not " +
             std::to_string(b.has);
    case KRT_NOTE_BAR_CHAR: return "\"" + Shown(b.codePoint) + "\" is not one of the characters its face encodes";
    case KRT_NOTE_BAR_STARTSTOP:
      return "its face takes the letters A to D only as its start and stop, at its ends";
    default:
      return "its face takes a postal code of 7 digits (a hyphen after the third allowed), then the address's "
             "digits and letters";
  }
}

std::string BarLine(const KRT_BARNOTE& b) {
  std::string text;
  for (ULONG i = 0; i < b.textCount && i < KRT_NOTE_BAR_TEXT; ++i) text += Shown(b.text[i]);
  if (b.textCut) text += "...";
  std::u16string face;
  // The name ends at its first zero or at the array's end, so a name that fills the array needs no
  // terminator.
  for (ULONG i = 0; i < KRT_NOTE_BAR_FACE && b.face[i] != 0; ++i) face += static_cast<char16_t>(b.face[i]);
  return "krtprint: barcode text \"" + text + "\" in \"" + KrtWideToUtf8(face) +
         "\" printed as plain glyphs, not as a barcode: " + BarWhy(b);
}

}  // namespace

std::vector<std::string> TextNoteLines(const KRT_TEXTNOTES& notes) {
  // A refused run still held for a string that never came is said too.
  const KRT_TEXTNOTES n = KrtTextNotesFinal(&notes);
  // Stays empty when there is nothing to tell, and then nothing is printed.
  std::vector<std::string> lines;
  // Kept apart from the next kind because here the TrueType font can still help, so the line can
  // offer two settings.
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
  for (ULONG i = 0; i < n.barCount && i < KRT_NOTE_MAX_BARS; ++i) lines.push_back(BarLine(n.bars[i]));
  if (n.barMore) lines.push_back("krtprint: more barcode text printed as plain glyphs than these lines name");
  return lines;
}

void ReportTextNotes(const KRT_TEXTNOTES& notes) {
  for (const std::string& line : TextNoteLines(notes)) std::fprintf(stderr, "%s\n", line.c_str());
}

// Tells each missing font once, by its exact name, however many text lines ask for it.
void ReportMissingFaces(const std::vector<Request>& requests, const std::vector<int>& undrawn, double dpiY) {
  std::vector<std::string> said;
  for (const Request& r : requests) {
    if (r.verb != "text" || r.font.empty() || std::find(said.begin(), said.end(), r.font) != said.end() ||
        std::find(undrawn.begin(), undrawn.end(), r.line) != undrawn.end())
      continue;
    std::u16string used;
    // On failure, used holds the face the text was printed in, which the message names.
    if (KrtEngHasFace(TextFont(r, dpiY), &used)) continue;
    said.push_back(r.font);
    std::fprintf(stderr,
                 "krtprint: text in %s printed in \"%s\": no font of that name is on this machine, in the state "
                 "folder's fonts/ folder or in the printer\n",
                 KrtQuoted(r.font).c_str(), KrtWideToUtf8(used).c_str());
  }
}

void ReportWin95Text(HINSTANCE module, const std::vector<Request>& requests, const std::vector<int>& undrawn,
                     const FrameGeometry& geo) {
  // Falls back to 600 dpi where the geometry gives no resolution.
  const double dpiX = geo.logX > 0 ? geo.logX : 600, dpiY = geo.logY > 0 ? geo.logY : 600;
  KRT_TEXTNOTES notes{};
  std::vector<RECTL> clip;  // the page's clip region, none: the whole page
  // A glyph lands on paper where its origin lies on the page (the
  // printable area) and inside the clip.
  const auto lands = [&](const POINTL& p) {
    // The right and bottom limits are exclusive: with a printWidth of 4760, x 4759 lands and 4760
    // does not.
    if (p.x < 0 || p.y < 0 || p.x >= geo.printWidth || p.y >= geo.printHeight) return false;
    return clip.empty() || std::any_of(clip.begin(), clip.end(), [&](const RECTL& c) {
             return p.x >= c.left && p.y >= c.top && p.x < c.right && p.y < c.bottom;
           });
  };
  bool inPage = false;
  for (const Request& r : requests) {
    // A clip lasts no longer than its page.
    if (r.verb == "page" || !inPage) clip.clear();
    inPage = true;
    const auto& n = r.numbers;
    if (r.verb == "clip") {
      // A later clip replaces the earlier one; the two are not intersected.
      clip = ClipRects(r, dpiX, dpiY);
      continue;
    }
    if (r.verb != "text" || std::find(undrawn.begin(), undrawn.end(), r.line) != undrawn.end()) continue;
    const std::u16string face = KrtUtf8ToWide(r.font);
    const bool barcode = QVBARFaceOf(module, reinterpret_cast<LPCWSTR>(face.c_str())) != 0;
    // The glyphs the engine lays the text out in, as it draws its masks.
    const LOGFONTW lf = TextFont(r, dpiY);
    const std::u16string text = KrtUtf8ToWide(r.text);
    KrtDrawOp op;
    FONTOBJ* pfo = nullptr;
    if (text.empty() || !KrtEngTextOp(Pixels(n[0], dpiX), Pixels(n[1], dpiY), reinterpret_cast<LPCWSTR>(text.c_str()),
                                      static_cast<ULONG>(text.size()), &lf, 0, &op))
      continue;
    STROBJ* pstro = KrtEngTextStrObj(op, POINTL{0, 0}, &pfo);
    if (pstro == nullptr) continue;
    // Lets a string give at most one barcode note, decided by where its first glyph lands.
    bool first = true;
    // A long string's glyphs come in batches, as the engine hands them out.
    QVForEachBatch(pstro, [&](ULONG count, const GLYPHPOS* pgp, LPCWSTR w) {
      if (first && count > 0 && barcode && lands(pgp[0].ptl)) {
        KRT_BARNOTE note{};
        note.cause = KRT_NOTE_BAR_ROAD;
        KrtBarNoteSetFace(&note, reinterpret_cast<LPCWSTR>(face.c_str()));
        // Takes the whole string, not just this batch's part of it.
        QVBarNoteText(&note, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<ULONG>(text.size()));
        KrtTextNotesAddBarcode(&notes, &note);
      }
      // An empty batch leaves the first glyph still to come.
      first = first && count == 0;
      // Steps by the UTF-16 units the character took, so a surrogate pair is looked at once, by
      // its first unit's glyph.
      for (ULONG i = 0, units = 1; w != nullptr && i < count; i += units) {
        const ULONG cp = KrtCodePointAt(w, count, i, &units);
        // A zero glyph handle means the font has no glyph. A low surrogate standing alone is
        // passed over, as it is only the second half of a character.
        if (pgp[i].hg == 0 && !(cp >= 0xDC00 && cp <= 0xDFFF) && lands(pgp[i].ptl))
          KrtTextNotesAddChar(&notes, KRT_NOTE_BOX, cp);
      }
      return true;
    });
    // Every string object obtained above is released here, so the batch callback must not keep its
    // pointers.
    KrtEngFreeStrObj(pstro);
  }
  // Goes through the same wording as notes handed in from elsewhere, after all pages have been
  // walked, so counts cover the whole job.
  ReportTextNotes(notes);
}

}  // namespace krtprint
