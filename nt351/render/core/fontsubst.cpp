// Font substitution: the stand-in device font and the substitution writers.
#include "nt351/render/core/fontsubst.h"

#include <cstring>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/glyphset.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/textnote.h"
#include "platform/base/globalmem.h"

namespace {

// dpwszFamilyName is a byte offset from the start of the metrics, and 0 means no name. The result
// points into ifi and lives only as long as it does.
const WCHAR* FamilyOf(const IFIMETRICS* ifi) {
  if (ifi == nullptr || ifi->dpwszFamilyName == 0) return nullptr;
  return reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFamilyName);
}

// Wide names equal, each read at most max characters.
bool SameName(const WCHAR* a, const WCHAR* b, size_t max) {
  for (size_t i = 0; i < max; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  // Reaching max without a difference counts as equal, so a 32-character table name that fills its
  // field needs no terminator.
  return true;
}

// For names compared in full; the terminating zero alone ends the loop.
const size_t kUnbounded = static_cast<size_t>(-1);
const size_t kEntryChars = 32;

bool Vertical(const WCHAR* name) { return name[0] == u'@'; }

const FONTSIM* SimOf(const IFIMETRICS* ifi) {
  if (ifi->dpFontSim == 0) return nullptr;
  return reinterpret_cast<const FONTSIM*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpFontSim);
}

// Keeps the lower score, the lower number on ties (numbers come in order).
void Keep(LONG n, INT score, LONG* best, INT* bestScore) {
  // Font numbers start at 1, so 0 in best means nothing was found yet and the first candidate is
  // taken whatever its score.
  if (*best == 0 || score < *bestScore) {
    *best = n;
    *bestScore = score;
  }
}

}  // namespace

// Lower is better. Only attributes the text asks for can cost anything, and a missing style and a
// missing simulation add up separately. Plain text therefore scores 0 against every font, and the
// first candidate wins. pfo may be null; then the metrics alone decide.
INT QVCheckFontAttribute(const IFIMETRICS* tt, const IFIMETRICS* dv, FONTOBJ* pfo) {
  const bool italic = (pfo && (pfo->flFontType & FO_SIM_ITALIC)) || (tt->fsSelection & FM_SEL_ITALIC);
  const bool bold = (pfo && (pfo->flFontType & FO_SIM_BOLD)) || (tt->fsSelection & FM_SEL_BOLD);
  const FONTSIM* sim = SimOf(dv);
  INT score = 0;
  if (italic) {
    if (!(dv->fsSelection & FM_SEL_ITALIC)) score += QV_SCORE_NOT_ITALIC;
    if (sim == nullptr || sim->dpItalic == 0) score += QV_SCORE_NO_ITALIC_SIM;
  }
  if (bold) {
    if (!(dv->fsSelection & FM_SEL_BOLD)) score += QV_SCORE_NOT_BOLD;
    if (sim == nullptr || sim->dpBold == 0) score += QV_SCORE_NO_BOLD_SIM;
  }
  return score;
}

// Returns the 1-based number of the best font, or 0 for none. The whole name is compared,
// including a leading @, so a vertical face matches only a vertical one.
LONG QVSameFamilyFont(const QVFONTLIST* list, const IFIMETRICS* ttIfi, FONTOBJ* pfo) {
  const WCHAR* family = FamilyOf(ttIfi);
  if (family == nullptr) return 0;
  LONG best = 0;
  INT bestScore = 0;
  for (LONG n = 1; n <= list->count; ++n) {
    const IFIMETRICS* dv = list->fonts[n - 1];
    const WCHAR* name = FamilyOf(dv);
    if (name && SameName(name, family, kUnbounded)) Keep(n, QVCheckFontAttribute(ttIfi, dv, pfo), &best, &bestScore);
  }
  return best;
}

LONG QVTableFont(const QVFONTLIST* list, const IFIMETRICS* ttIfi, FONTOBJ* pfo, const QVTTSENTRY* table,
                 DWORD count) {
  const WCHAR* family = FamilyOf(ttIfi);
  if (family == nullptr || table == nullptr) return 0;
  const bool vertical = Vertical(family);
  // Table names are compared without the @ on either side: with an entry Foo to Bar, @Foo finds
  // the device font @Bar, while Foo finds Bar.
  if (vertical) ++family;
  LONG best = 0;
  INT bestScore = 0;
  for (DWORD e = 0; e < count; ++e) {
    const QVTTSENTRY& entry = table[e];
    // The search goes on after a match, because a face may have several entries. The best score
    // over all of them wins, and on a tie the font of the earlier entry stays.
    if (!SameName(entry.szTTFace, family, kEntryChars)) continue;
    for (LONG n = 1; n <= list->count; ++n) {
      const IFIMETRICS* dv = list->fonts[n - 1];
      const WCHAR* name = FamilyOf(dv);
      if (name == nullptr || Vertical(name) != vertical) continue;
      if (vertical) ++name;
      if (SameName(entry.szDevFace, name, kEntryChars)) Keep(n, QVCheckFontAttribute(ttIfi, dv, pfo), &best, &bestScore);
    }
  }
  return best;
}

// Tries the font's own family first, then the table the printer holds, then the built-in one. A
// table that was read from the printer is final: if it yields 0, the built-in table is not asked.
LONG QVGetSubstFontID(const QVFONTLIST* list, FONTOBJ* pfo, const QVSUBSTSOURCE* src) {
  const IFIMETRICS* tt = pfo ? FONTOBJ_pifi(pfo) : nullptr;
  if (tt == nullptr || tt->dpwszFamilyName == 0 || list == nullptr || list->count <= 0) return 0;
  const LONG same = QVSameFamilyFont(list, tt, pfo);
  if (same) return same;
  PQVTTSENTRY table = nullptr;
  DWORD count = 0;
  // A table the printer holds but that cannot be read substitutes nothing.
  const INT held = QVReadTTSTable(src->io, src->hPrinter, &table, &count);
  if (held == QV_TTS_HELD) {
    const LONG found = QVTableFont(list, tt, pfo, table, count);
    // Each table goes back through the source it came from. The result is only a number, so it
    // outlives the table.
    src->io->release(table);
    return found;
  }
  if (held != QV_TTS_NONE || src->builtIn == nullptr) return 0;
  table = src->builtIn(src->ctx, &count);
  if (table == nullptr) return 0;
  const LONG found = QVTableFont(list, tt, pfo, table, count);
  src->release(src->ctx, table);
  return found;
}

// Gives one byte per character, with a dot for those that have no device code, so index i still
// matches glyph i. The caller frees the result with GlobalFree.
LPSTR QVSubstConvert(LPCWSTR text, ULONG count) {
  // The extra byte stays zero from GPTR and terminates the string, which Start measures with
  // strlen.
  auto* out = static_cast<LPSTR>(GlobalAlloc(GPTR, static_cast<SIZE_T>(count) + 1));
  if (out == nullptr) return nullptr;
  for (ULONG i = 0; i < count; ++i) {
    BYTE b = 0;
    out[i] = static_cast<CHAR>(QVDeviceCodeOf(text[i], &b) ? b : '.');
  }
  return out;
}

namespace {

// What both writers set up: the passes, the code table and the text.
struct SubstRun {
  const QVCODESOURCE* src;
  QVCODETABLE table{};
  bool loaded = false;
  LPSTR text = nullptr;
  ULONG length = 0;
  INT passes = 1;
  SubstRun(const QVCODESOURCE* s) : src(s ? s : &QvResourceCodes) {}
  // Runs on every return of the writers, so a Start that fails halfway still gives back the table
  // or text it already obtained.
  ~SubstRun() {
    if (loaded) src->release(src->ctx, &table);
    if (text) GlobalFree(text);
  }
  // Must succeed before Write is called. It sends nothing to the channel, so a writer that returns
  // FALSE here has not begun its output.
  bool Start(FONTOBJ* pfo, const QVDEVFONT* rec, const IFIMETRICS* ttIfi, LPCWSTR wtext, ULONG count) {
    passes = QVBoldPasses(pfo, ttIfi, (rec->pIFI->fsSelection & FM_SEL_BOLD) != 0);
    // Id 0 means the font has no code table, which is no failure; Write then passes a null table.
    // An id that cannot be loaded fails the run.
    if (rec->codeTableId) {
      loaded = src->load(src->ctx, rec->codeTableId, &table) != FALSE;
      if (!loaded) return false;
    }
    if (wtext == nullptr) return false;
    text = QVSubstConvert(wtext, count);
    if (text == nullptr) return false;
    length = static_cast<ULONG>(std::strlen(text));
    if (length > count) length = count;
    return true;
  }
  void Write(QVDEV* dev, const IFIMETRICS* ttIfi, ULONG i) const {
    BYTE code = static_cast<BYTE>(text[i]);
    DWORD len = 0;
    const BYTE* bytes = QVTransCode(ttIfi, &code, loaded ? &table : nullptr, &len);
    if (bytes && len) QVWriteBYTEChnl(dev->chnl, bytes, len);
  }
};

}  // namespace

BOOL QVSubstFastWriteStrings(QVDEV* dev, ULONG count, FONTOBJ* pfo, STROBJ* pstro, const QVDEVFONT* rec,
                             const IFIMETRICS* ttIfi, XFORMOBJ* pxo, LPCWSTR wtext, const QVCODESOURCE* codes) {
  SubstRun run(codes);
  if (!run.Start(pfo, rec, ttIfi, wtext, count)) return FALSE;
  // Shared by reference with the callback below, so the pitch goes out once for the whole string
  // and not for each character or pass.
  bool first = true;
  QVWritePasses(
      dev, run.length, run.passes, pxo,
      [&](ULONG) {
        if (!first) return;
        // Forward the printer takes half the increment; reversed text goes
        // back by the whole of it, as the device fonts' own strings do, or
        // (rendr40) by half of it as well.
        const LONG half = static_cast<LONG>(pstro->ulCharInc >> 1);
        // With an increment of 25 the pitch is 12 forward; reversed it is -12 under the rendr40
        // rules and -25 otherwise.
        LONG pitch = half;
        if (pstro->flAccel & SO_REVERSED)
          pitch = dev->caps->textRules == QV_TEXT_RULES_40 ? -half : -static_cast<LONG>(pstro->ulCharInc);
        QVPrintChnl(dev->chnl, GS_V_pP, (pstro->flAccel & SO_HORIZONTAL) ? static_cast<INT>(pitch) : 0,
                    (pstro->flAccel & SO_VERTICAL) ? static_cast<INT>(pitch) : 0);
        first = false;
      },
      [&](ULONG i) { run.Write(dev, ttIfi, i); });
  // Ends the string once, after all passes. QVSubstWriteStrings has no such call, as it sets no
  // pitch and places the glyphs one by one.
  QVEndDeviceString(dev);
  return TRUE;
}

// For text whose glyphs have their own positions. pgp must hold an entry for each converted
// character, since the same index selects the position and the byte.
BOOL QVSubstWriteStrings(QVDEV* dev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, const QVDEVFONT* rec,
                         const IFIMETRICS* ttIfi, XFORMOBJ* pxo, LPCWSTR wtext, const QVCODESOURCE* codes) {
  SubstRun run(codes);
  if (!run.Start(pfo, rec, ttIfi, wtext, count)) return FALSE;
  QVWritePasses(
      dev, run.length, run.passes, pxo,
      [&](ULONG i) {
        // Glyph 0 sends no position of its own here; the later ones are placed from pgp.
        if (i) QVSetCP(dev->ps, dev->chnl, pgp[i].ptl.x, pgp[i].ptl.y);
      },
      [&](ULONG i) { run.Write(dev, ttIfi, i); });
  return TRUE;
}
