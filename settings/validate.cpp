// Bringing a devmode into the range of its printer model: installed options
// against the model record, paper source and paper made supported, and
// enumerated fields forced into their ranges. Corrections are silent; only
// the paper steps can fail.
#include <climits>
#include <cstring>

#include "platform/base/globalmem.h"
#include "settings/devmode.h"
#include "settings/modelwalk.h"
#include "settings/qvcommon.h"
#include "settings/qvres.h"
#include "settings/userforms.h"

namespace {

// The count comes from the devmode, so it is cut to the array's size before the scan; zero or a
// negative count means nothing is installed.
bool Installed(const QVDEVMODE351* pdm, INT source) {
  LONG n = pdm->lOptSourceCount;
  if (n > QV_OPT_SOURCES) n = QV_OPT_SOURCES;
  for (LONG i = 0; i < n; ++i)
    if (static_cast<INT>(pdm->dwOptSources[i]) == source) return true;
  return false;
}

// The exclusive pair list as words (2 per pair); NULL when there is none.
const WORD* ExclWords(const QVMODELINFO* model, INT* words) {
  *words = 0;
  // The record's size is tested first, so that sExclCount and sExclIndex are not read from a block
  // too short to hold them.
  if (QVModelSize(model) < sizeof(QVMODELINFO) || model->sExclCount <= 0) return nullptr;
  const WORD* w = QVModelList(model, QVModelSize(model), model->sExclIndex, 2 * model->sExclCount);
  if (w != nullptr) *words = 2 * model->sExclCount;
  return w;
}

void RemoveAt(PQVDEVMODE351 pdm, LONG j) {
  // Closes the gap and keeps the order, which matters because earlier entries win over later ones
  // in QVExclOPSList.
  for (LONG k = j; k + 1 < pdm->lOptSourceCount; ++k) pdm->dwOptSources[k] = pdm->dwOptSources[k + 1];
  --pdm->lOptSourceCount;
}

// Removes the partners of source b (the installed entry at position at)
// found in the installed list from position `from` on.
void Exclude(PQVDEVMODE351 pdm, const WORD* words, INT e, LONG at, LONG from) {
  // Taken before the loop, since removals can shift the entry to another position.
  const DWORD b = pdm->dwOptSources[at];
  for (INT k = 0; k < e; ++k) {
    if (words[k] != b) continue;
    // A pair works both ways: the partner of an even word is the one after it, that of an odd word
    // the one before. For words 4 and 5 holding 7 and 9, source 7 removes 9 and source 9 removes
    // 7.
    const WORD partner = (k % 2 == 0) ? words[k + 1] : words[k - 1];
    for (LONG j = from; j < pdm->lOptSourceCount; ++j) {
      if (j == at || pdm->dwOptSources[j] != partner) continue;
      RemoveAt(pdm, j);
      // A removal in front of the protected entry moves it down by one; without this step the j ==
      // at test would guard its neighbour instead.
      if (j < at) --at;
      break;
    }
  }
}

// Paper width or length in 0.1 mm from dots, rounded; a size above the
// field's range is taken at its largest value.
SHORT DotsToMM(DWORD dots, SHORT dpi) {
  const LONG v = QVDotsTo01mm(dots, dpi, TRUE);
  return static_cast<SHORT>(v > SHRT_MAX ? SHRT_MAX : v);
}

bool IsUserForm(INT paper) {
  // 66 is kept out of the form numbers, so QVValidatePaper sizes it through QVGetPaperMMSize and
  // builds no form table for it.
  return paper >= QV_PAPER_FORM_FIRST && paper <= QV_PAPER_FORM_LAST && paper != 66;
}

}  // namespace

// Rebuilds the card list in place, in its own order, from the cards the model knows and has slots
// for, and leaves the slots they take in dwFontSlots.
void QVValidateOFCList(const QVMODELINFO* model, PQVDEVMODE351 pdm) {
  pdm->dwFontSlots = 0;
  if (pdm->lFontCardCount <= 0 || model->sFontSlots <= 0 || model->sFontCardCount <= 0) {
    pdm->lFontCardCount = 0;
    return;
  }
  LONG limit = pdm->lFontCardCount;
  if (limit > model->sFontSlots) limit = model->sFontSlots;
  // Duplicates are looked up in this copy, because the list itself is overwritten as cards are
  // accepted. The scan covers the whole array: the stored count limits how many cards are kept,
  // not which positions are looked at.
  DWORD original[QV_FONT_CARDS];
  std::memcpy(original, pdm->dwFontCards, sizeof original);
  LONG accepted = 0;
  DWORD used = 0;
  for (INT i = 0; i < QV_FONT_CARDS && accepted < limit; ++i) {
    bool dup = false;
    for (INT k = 0; k < i && !dup; ++k) dup = original[k] == original[i];
    if (dup) continue;
    WORD id, slots;
    for (INT p = 0; QVModelPair(model, model->sFontCardCount, model->sFontCardIndex, p, &id, &slots); ++p) {
      // A card that does not fit is passed over, not the end of the list: with 4 slots and 3 used,
      // a card of 2 is skipped and a later card of 1 is still taken.
      if (id != original[i] || used + slots > static_cast<DWORD>(model->sFontSlots)) continue;
      used += slots;
      pdm->dwFontCards[accepted++] = original[i];
      break;
    }
  }
  pdm->lFontCardCount = accepted;
  pdm->dwFontSlots = used;
}

// Keeps the first occurrence of each optional source the model offers, in the list's order, then
// drops those that exclude one another. dmDefaultSource should already hold the wanted source,
// since it decides who wins there.
void QVValidateOPSList(const QVMODELINFO* model, PQVDEVMODE351 pdm) {
  if (pdm->lOptSourceCount <= 0 || model->sOptSourceCount <= 0) {
    pdm->lOptSourceCount = 0;
    return;
  }
  LONG limit = pdm->lOptSourceCount;
  if (limit > model->sOptSourceCount) limit = model->sOptSourceCount;
  DWORD original[QV_OPT_SOURCES];
  std::memcpy(original, pdm->dwOptSources, sizeof original);
  LONG kept = 0;
  for (INT i = 0; i < QV_OPT_SOURCES && kept < limit; ++i) {
    bool dup = false;
    for (INT k = 0; k < i && !dup; ++k) dup = original[k] == original[i];
    if (dup || !QVModelHasSource(model, true, static_cast<INT>(original[i]))) continue;
    pdm->dwOptSources[kept++] = original[i];
  }
  pdm->lOptSourceCount = kept;
  if (kept != 0) QVExclOPSList(model, pdm);
}

// Gives the word index, not the pair number, of the first pair that starts with a source the model
// has without an option. QVExclOPSList uses the pairs before it, QVValidateSource those from it
// on.
INT QVGetExclSPSOffset(const QVMODELINFO* model) {
  INT words = 0;
  const WORD* w = ExclWords(model, &words);
  if (w == nullptr) return -1;
  for (INT k = 0; k < words; k += 2)
    if (QVModelHasSource(model, false, w[k])) return k;
  return -1;
}

void QVExclOPSList(const QVMODELINFO* model, PQVDEVMODE351 pdm) {
  INT words = 0;
  const WORD* w = ExclWords(model, &words);
  if (pdm->lOptSourceCount < 2 || model->sOptSourceCount < 2 || w == nullptr) return;
  if (pdm->lOptSourceCount > QV_OPT_SOURCES) pdm->lOptSourceCount = QV_OPT_SOURCES;
  INT e = QVGetExclSPSOffset(model);
  // Without such a pair the whole list sets options against options.
  if (e < 0) e = words;
  // The selected source wins first, over every other entry.
  LONG selected = -1;
  for (LONG i = 0; i < pdm->lOptSourceCount; ++i)
    if (static_cast<LONG>(pdm->dwOptSources[i]) == pdm->dm.dmDefaultSource) {
      selected = i;
      break;
    }
  DWORD selectedId = 0;
  if (selected >= 0) {
    selectedId = pdm->dwOptSources[selected];
    // Searches from position 0, so partners installed ahead of the selected source go too.
    Exclude(pdm, w, e, selected, 0);
  }
  // Then earlier entries over later ones.
  for (LONG i = 0; i < pdm->lOptSourceCount; ++i) {
    // Compared by id because the removals above may have moved the entry. It needs no second pass:
    // its partners are gone, which also means no other entry can remove it below.
    if (selected >= 0 && pdm->dwOptSources[i] == selectedId) continue;
    // Positions after i alone can go, so i stays valid. With A, B, C installed and the pairs A-B
    // and B-C, A removes B, and C stays because B is no longer there to exclude it.
    Exclude(pdm, w, e, i, i + 1);
  }
}

INT QVSupportSource(const QVMODELINFO* model, const QVDEVMODE351* pdm) {
  const INT s = pdm->dm.dmDefaultSource;
  // An optional source counts here when it is installed, whereas QVDevSupportSource accepts one
  // the model merely offers.
  return (Installed(pdm, s) || QVModelHasSource(model, false, s)) ? 1 : 0;
}

INT QVDevSupportSource(const QVMODELINFO* model, INT source) {
  return (QVModelHasSource(model, false, source) || QVModelHasSource(model, true, source)) ? 1 : 0;
}

// Prefers the current source if a tray entry gives it this paper, then the first entry with the
// paper, then the first entry with a paper at all, and last the current source unchanged. The
// devmode is not modified.
LONG QVChangeSource(const QVDEVMODE351* pdm, LONG paperId, const QVMODELINFO*) {
  DWORD n = pdm->dwTrayCount < QV_TRAY_PAPERS ? pdm->dwTrayCount : QV_TRAY_PAPERS;
  LONG def = pdm->dm.dmDefaultSource;
  for (DWORD i = 0; i < n; ++i)
    if (pdm->TrayPaper[i].wSource == def && pdm->TrayPaper[i].wPaper == paperId) return def;
  for (DWORD i = 0; i < n; ++i)
    if (pdm->TrayPaper[i].wPaper == paperId) return pdm->TrayPaper[i].wSource;
  for (DWORD i = 0; i < n; ++i)
    if (pdm->TrayPaper[i].wPaper != 0) return pdm->TrayPaper[i].wSource;
  return def;
}

BOOL QVIsCurrentDevmode(const DEVMODEW* dm) {
  // Each of the four must match exactly, so a devmode of a newer version fails just as an older
  // one does.
  return dm->dmSpecVersion == QV_SPEC_VERSION && dm->dmDriverVersion == QV_DRIVER_VERSION &&
         dm->dmSize == QV_DEVMODE_PUBLIC && dm->dmDriverExtra == QV_DEVMODE_EXTRA;
}

// Settles the source against the final option list, so it belongs after QVValidateOPSList. An
// unsupported source becomes the model's default, and that too can then give way to an installed
// option.
INT QVValidateSource(const QVMODELINFO* model, PQVDEVMODE351 pdm) {
  INT a = QVSupportSource(model, pdm) ? pdm->dm.dmDefaultSource : model->sDefSource;
  INT words = 0;
  const WORD* w = ExclWords(model, &words);
  const INT e = QVGetExclSPSOffset(model);
  if (pdm->lOptSourceCount > 0 && e >= 0 && w != nullptr) {
    INT k = e;
    while (k < words && w[k] != a) k += 2;
    // Follows one unbroken run of pairs with the same first word, so the pairs of a source must be
    // adjacent. With pairs (1,5) and (1,6), source 1 and option 6 installed, the result is 6.
    for (; k < words && w[k] == a; k += 2) {
      if (Installed(pdm, w[k + 1])) {
        a = w[k + 1];
        break;
      }
    }
  }
  pdm->dm.dmDefaultSource = static_cast<SHORT>(a);
  return 1;
}

// Kind 1 looks in the standard papers, 2 in the further ones, anything else in both. User forms
// are accepted for each kind when a table is passed, and a null table just leaves them out.
INT QVSupportPaper(const QVMODELINFO* model, INT paperId, INT kind, const QVFORMENTRY* forms, INT formCount) {
  INT count, index;
  if (kind == 1) {
    count = model->sStdPaperCount;
    index = model->sStdPaperIndex;
  } else if (kind == 2) {
    count = model->sExtPaperCount;
    index = model->sExtPaperIndex;
  } else {
    // The further papers follow the standard ones in the pool.
    count = model->sStdPaperCount + model->sExtPaperCount;
    index = model->sStdPaperIndex;
  }
  WORD id;
  for (INT p = 0; QVModelPair(model, count, index, p, &id, nullptr); ++p)
    if (id == paperId) return 1;
  if (forms != nullptr && paperId > QV_PAPER_USER)
    for (INT i = 0; i < formCount; ++i)
      if (forms[i].wFormID == paperId) return 1;
  return 0;
}

INT QVValidatePaper(const QVMODELINFO* model, PQVDEVMODE351 pdm, HANDLE hPrinter) {
  PQVFORMENTRY forms = nullptr;
  INT count = 0;
  // Enumerating the forms is needed just for a paper in the form range. If it fails, the devmode's
  // paper is left as it was.
  if (IsUserForm(pdm->dm.dmPaperSize)) {
    forms = QVGetFormBase(hPrinter, model, &count);
    if (forms == nullptr) return -1;
  }
  // The default paper may be of another sort than the rejected one, so the size below is chosen by
  // the paper now in force. A default that is a user form gives -1 when no table was built for it.
  if (!QVSupportPaper(model, pdm->dm.dmPaperSize, 3, forms, count)) pdm->dm.dmPaperSize = model->sDefPaper;
  const INT paper = pdm->dm.dmPaperSize;
  INT result = -1;
  if (paper == QV_PAPER_USER) {
    // 4960 dots at 600 dpi are 2099.7 tenths of a millimetre, stored as 2100.
    pdm->dm.dmPaperWidth = DotsToMM(pdm->dwUserWidth, model->sResX);
    pdm->dm.dmPaperLength = DotsToMM(pdm->dwUserLength, model->sResY);
    result = 1;
  } else if (!IsUserForm(paper)) {
    LONG w = 0, l = 0;
    result = QVGetPaperMMSize(paper, &w, &l);
    if (result == 1) {
      pdm->dm.dmPaperWidth = static_cast<SHORT>(w);
      pdm->dm.dmPaperLength = static_cast<SHORT>(l);
    }
  } else if (forms != nullptr) {
    for (INT i = 0; i < count; ++i)
      if (forms[i].wFormID == paper) {
        pdm->dm.dmPaperWidth = static_cast<SHORT>(forms[i].dwWidth);
        pdm->dm.dmPaperLength = static_cast<SHORT>(forms[i].dwLength);
        result = 1;
        break;
      }
  }
  if (forms != nullptr) GlobalFree(forms);
  return result;
}

// Checks the output paper of each model paper, standard ones first and further ones after, by
// position. The form table is built on each call because an entry may name a user form.
INT QVValidateDef80List(const QVMODELINFO* model, PQVDEVMODE351 pdm, HANDLE hPrinter) {
  INT count = 0;
  PQVFORMENTRY forms = QVGetFormBase(hPrinter, model, &count);
  if (forms == nullptr) return -1;
  const INT slots = model->sStdPaperCount + model->sExtPaperCount;
  for (INT j = 0; j < slots && j < QV_OUT_PAPERS; ++j) {
    // Kind 1: a further paper is not accepted as output. A rejected entry takes the second value
    // of the model's pair at the same position, or stays if that pair cannot be read.
    if (QVSupportPaper(model, static_cast<INT>(pdm->dwOutPaper[j]), 1, forms, count)) continue;
    WORD second;
    if (QVModelPaper(model, j, nullptr, &second)) pdm->dwOutPaper[j] = second;
  }
  GlobalFree(forms);
  return 1;
}

// Turns a quality code or a dpi figure into a code from -4 to -2 that the model's number of
// resolutions allows. With three resolutions and sResX 600, 250 gives -2, 300 gives -3 and 600
// gives -4; with two, 250 gives -3.
void QVValidateResolution(const QVMODELINFO* model, PQVDEVMODE351 pdm) {
  const INT q = pdm->dm.dmPrintQuality, n = model->sResCount, x = model->sResX;
  INT r;
  if (q >= -4 && q <= -1) {
    if (n == 2)
      r = (q == -1 || q == -2) ? -3 : q;
    else if (n == 3)
      r = q == -1 ? -2 : q;
    else
      r = -4;
  } else if (q >= 0) {
    if (n == 2)
      r = q < x ? -3 : -4;
    else if (n == 3)
      r = q < x / 2 ? -2 : (q < x ? -3 : -4);
    else
      r = -4;
  } else {
    r = -4;
  }
  pdm->dm.dmPrintQuality = static_cast<SHORT>(r);
}

// Takes codes and dpi figures alike, so it also works on a devmode that has not been through
// QVValidateResolution. With three resolutions and sResX 600, 600 gives 0, 300 gives 1 and 299
// gives 2.
INT QVGetResFactor(const QVMODELINFO* model, const QVDEVMODE351* pdm) {
  const INT q = pdm->dm.dmPrintQuality, n = model->sResCount, x = model->sResX;
  INT s;
  if (q == -4)
    s = 0;
  else if (q == -3)
    s = 1;
  else if (q == -2 || q == -1)
    s = 2;
  else if (q >= 0)
    s = q < x / 2 ? 2 : (q < x ? 1 : 0);
  else
    s = 0;
  if (n == 1) s = 0;
  // Two resolutions have no third step, so the coarsest request falls back to 1.
  if (n == 2 && s == 2) s = 1;
  return s;
}

INT QVValidateDevMode(const QVMODELINFO* model, PQVDEVMODE351 pdm, HANDLE hPrinter) {
  QVValidateOFCList(model, pdm);
  // Must come before the option list is checked, because QVExclOPSList lets this source win. One
  // the model merely offers passes here; QVValidateSource replaces it later if it is not
  // installed.
  if (!QVDevSupportSource(model, pdm->dm.dmDefaultSource)) pdm->dm.dmDefaultSource = model->sDefSource;
  QVValidateOPSList(model, pdm);
  QVValidateSource(model, pdm);
  INT r = QVValidatePaper(model, pdm, hPrinter);
  // Fonts and sources are already corrected at this point, while the fields below keep their old
  // values.
  if (r < 0) return r;
  if (pdm->dm.dmOrientation != DMORIENT_PORTRAIT && pdm->dm.dmOrientation != DMORIENT_LANDSCAPE)
    pdm->dm.dmOrientation = DMORIENT_PORTRAIT;
  QVValidateResolution(model, pdm);
  // A count out of range becomes 1 rather than the nearest limit: with a maximum of 99, 100 copies
  // turn into 1.
  if (pdm->dm.dmCopies < 1 || pdm->dm.dmCopies > model->sMaxCopies) pdm->dm.dmCopies = 1;
  if (pdm->dwCompress > 1) pdm->dwCompress = model->sCompress != 0 ? 1 : 0;
  if (pdm->dwGraphicsMode > 1) pdm->dwGraphicsMode = 0;
  if (pdm->dwZoom > 1 || (pdm->dwZoom == 1 && model->sZoom == 0)) pdm->dwZoom = 0;
  if (pdm->dwBaseLineAdj > 1) pdm->dwBaseLineAdj = 1;
  // 0 and 2 are the values kept; 1 becomes 2 as well.
  if (pdm->dwFontSubst != 0 && pdm->dwFontSubst != 2) pdm->dwFontSubst = 2;
  // Reads the forms database again, so it can fail even though the paper step succeeded; the three
  // fields below are then left unchecked.
  r = QVValidateDef80List(model, pdm, hPrinter);
  if (r < 0) return r;
  if (pdm->dwFineshade > 1) pdm->dwFineshade = 0;
  if (pdm->sFsDensity < 1 || pdm->sFsDensity > 4) pdm->sFsDensity = 2;
  if (pdm->sFsBright < 1 || pdm->sFsBright > 5) pdm->sFsBright = 3;
  return 1;
}
