// QVMergeDevEnv: an application's settings taken into the printer's
// current settings field by field, each only when the model accepts it.
#include <algorithm>
#include <cstring>

#include "nt351/ui/setup351.h"
#include "platform/base/globalmem.h"
#include "settings/modelwalk.h"
#include "settings/qvcommon.h"

namespace {

// Merges a source devmode into the current one in place. QVMergeDevEnv first gets the form list,
// then runs MergePrivate over the driver's own fields when both records are for the same model.
// The public fields follow, each tested against dmFields, dmSize and the model, and MergeDuplex
// then settles duplex from both parts. The QVValidate calls come after these and work on the
// merged record, so their order matters. The zoom paper and the orientation are taken last, once
// validation has passed.
bool Bool01(DWORD v) { return v == 0 || v == 1; }

// A count from the source, kept within the list it fills and the model's
// own count.
LONG Clamp(LONG v, LONG list, LONG model) {
  // A negative model count is treated as 0, so the bounds cannot cross. With v 9, list 4 and model
  // 3 the result is 3; with v -2 it is 0.
  const LONG hi = std::min(list, model < 0 ? 0 : model);
  return v < 0 ? 0 : (v > hi ? hi : v);
}

// Walks the model's media entries until QVModelMedia reports no more. The ids are WORDs, so a
// media value above 65535 matches none of them.
bool IsMedia(const QVMODELINFO* model, DWORD media) {
  WORD id = 0;
  for (INT k = 0; QVModelMedia(model, k, &id, nullptr); ++k)
    if (id == media) return true;
  return false;
}

// Both records must belong to the same model, because lists and counts are copied entry for entry.
// A checked field that fails its test keeps the current value.
void MergePrivate(PQVDEVMODE351 cur, const QVDEVMODE351* src, const QVMODELINFO* model) {
  // The count is clamped before the copy because it also sets how many entries are copied.
  // QVValidateOFCList has to wait until both count and list are in place.
  cur->lFontCardCount = Clamp(src->lFontCardCount, QV_FONT_CARDS, model->sFontCardCount);
  std::copy_n(src->dwFontCards, cur->lFontCardCount, cur->dwFontCards);
  QVValidateOFCList(model, cur);
  cur->lOptSourceCount = Clamp(src->lOptSourceCount, QV_OPT_SOURCES, model->sOptSourceCount);
  std::copy_n(src->dwOptSources, cur->lOptSourceCount, cur->dwOptSources);

  if (Bool01(src->dwCompress)) cur->dwCompress = src->dwCompress;
  if (Bool01(src->dwGraphicsMode)) cur->dwGraphicsMode = src->dwGraphicsMode;
  cur->dwReserved196 = 0;
  if (Bool01(src->dwBaseLineAdj)) cur->dwBaseLineAdj = src->dwBaseLineAdj;
  if (Bool01(src->dwManualFeedOpt)) cur->dwManualFeedOpt = src->dwManualFeedOpt;
  if (Bool01(src->dwOverlay)) cur->dwOverlay = src->dwOverlay;
  cur->wOverlayNo = src->wOverlayNo;
  // The name up to its terminator, within the field and terminated there.
  const void* nul = std::memchr(src->szOverlayName, 0, QV_OVERLAY_NAME_SIZE - 1);
  // With no terminator in the first QV_OVERLAY_NAME_SIZE - 1 bytes, that many are copied and the
  // last byte becomes the terminator. An empty name gives length 0, so just the terminator is
  // written.
  const size_t len = nul ? static_cast<size_t>(static_cast<const CHAR*>(nul) - src->szOverlayName)
                         : QV_OVERLAY_NAME_SIZE - 1;
  std::memcpy(cur->szOverlayName, src->szOverlayName, len);
  cur->szOverlayName[len] = 0;
  cur->dwMemory = src->dwMemory;
  cur->dwTTCache = src->dwTTCache;
  if (Bool01(src->dwJobSZ)) cur->dwJobSZ = src->dwJobSZ;
  cur->dwJobRI = src->dwJobRI;
  if (Bool01(src->dwJobSN)) cur->dwJobSN = src->dwJobSN;
  if (IsMedia(model, src->dwMedia)) cur->dwMedia = src->dwMedia;
  // Top and left offsets are judged separately, both limits included, so one out of range does not
  // hold back the other.
  for (auto field : {&QVDEVMODE351::lOffsetTop, &QVDEVMODE351::lOffsetLeft})
    if (src->*field >= model->sOffsetMin && src->*field <= model->sOffsetMax) cur->*field = src->*field;
  if (model->sZoom != 0 && Bool01(src->dwZoom)) cur->dwZoom = src->dwZoom;
  if (src->dwFontSubst == 0 || src->dwFontSubst == QV_FONTSUBST_ON) cur->dwFontSubst = src->dwFontSubst;
  // The number of output papers comes from the model's standard and extended papers, capped at the
  // array size, and not from the source.
  std::copy_n(src->dwOutPaper, Clamp(model->sStdPaperCount + model->sExtPaperCount, QV_OUT_PAPERS, QV_OUT_PAPERS),
              cur->dwOutPaper);
  // The cap is applied while the count is still unsigned. Cast first, 0xFFFFFFFF would become -1
  // and Clamp would make it 0; this way it becomes QV_TRAY_PAPERS and is then held to the model's
  // source count.
  const LONG trays = static_cast<LONG>(std::min<DWORD>(src->dwTrayCount, QV_TRAY_PAPERS));
  cur->dwTrayCount = static_cast<DWORD>(Clamp(trays, QV_TRAY_PAPERS, model->sStdSourceCount + model->sOptSourceCount));
  std::copy_n(src->TrayPaper, cur->dwTrayCount, cur->TrayPaper);
  cur->ca = src->ca;
  if (src->dm.dmPaperSize == DMPAPER_USER) {
    cur->dwUserUnit = src->dwUserUnit;
    // Negative model limits are raised to 0 before the cast, since as a DWORD they would turn into
    // huge values. Width and length are accepted or refused together: a good width with a length
    // that is too long gives the model's default for both.
    const bool fits = src->dwUserWidth >= static_cast<DWORD>(std::max<SHORT>(model->sMinUserWidth, 0)) &&
                      src->dwUserWidth <= static_cast<DWORD>(std::max<SHORT>(model->sMaxWidth, 0)) &&
                      src->dwUserLength >= static_cast<DWORD>(std::max<SHORT>(model->sMinUserLength, 0)) &&
                      src->dwUserLength <= static_cast<DWORD>(std::max<SHORT>(model->sMaxLength, 0));
    cur->dwUserWidth = fits ? src->dwUserWidth : static_cast<DWORD>(model->sDefUserWidth);
    cur->dwUserLength = fits ? src->dwUserLength : static_cast<DWORD>(model->sDefUserLength);
    // The public size is in tenths of a millimetre, 254 to the inch. A width of 2400 at 400 dpi
    // gives 254 * 2400 / 400 = 1524, or 152.4 mm.
    cur->dm.dmPaperWidth = static_cast<SHORT>(QVrdiv(254 * static_cast<LONG>(cur->dwUserWidth), model->sResX));
    cur->dm.dmPaperLength = static_cast<SHORT>(QVrdiv(254 * static_cast<LONG>(cur->dwUserLength), model->sResY));
  }
  if (Bool01(src->dwHighSpeed)) cur->dwHighSpeed = src->dwHighSpeed;
  if (Bool01(src->dwFineshade)) cur->dwFineshade = src->dwFineshade;
  if (src->sFsDensity >= 1 && src->sFsDensity <= 4) cur->sFsDensity = src->sFsDensity;
  if (src->sFsBright >= 1 && src->sFsBright <= 5) cur->sFsBright = src->sFsBright;
  cur->dwDuplex = src->dwDuplex;
  cur->dwDuplexStart = src->dwDuplexStart;
  cur->dwBindMarginFront = src->dwBindMarginFront;
  cur->dwBindMarginBack = src->dwBindMarginBack;
  // MergeDuplex runs later and reads this binding word from cur, so for the same model it starts
  // from the source's value.
  cur->dwBindEdge = src->dwBindEdge;
  cur->dwDuplexWord = src->dwDuplexWord;
  cur->dwRotate180 = src->dwRotate180;
  cur->wZoomX = src->wZoomX;
  cur->wZoomY = src->wZoomY;
  cur->dwLayout = src->dwLayout;
  cur->dwLayoutOrder = src->dwLayoutOrder;
  cur->dwPagesPerSheet = src->dwPagesPerSheet;
  cur->dwBookbind = src->dwBookbind;
  cur->wDensity = src->wDensity;
  cur->Panel.wStandby = src->Panel.wStandby;
  cur->Panel.wTrayPaper = src->Panel.wTrayPaper;
  cur->Panel.wTimeOut = src->Panel.wTimeOut;
  cur->Panel.wSpeed = src->Panel.wSpeed;
  cur->Panel.wBidi = src->Panel.wBidi;
  cur->Panel.wBuffer = src->Panel.wBuffer;
  cur->Panel.lTonerError = src->Panel.lTonerError;
  cur->Panel.lAutoContinue = src->Panel.lAutoContinue;
  cur->Panel.lPageProtect = src->Panel.lPageProtect;
  cur->lOverlayHandle = src->lOverlayHandle;
  cur->wOverlayKind = src->wOverlayKind;
  cur->wOverlayFileKind = src->wOverlayFileKind;
  cur->wFormLevel = src->wFormLevel;
  cur->dwZoomMode = src->dwZoomMode;
  cur->dwFitPlace = src->dwFitPlace;
  cur->dwStamp = src->dwStamp;
  cur->dwStampFirstOnly = src->dwStampFirstOnly;
  cur->Stamp = src->Stamp;
  cur->wOutTrayCount = src->wOutTrayCount;
  std::memcpy(cur->wOutTrays, src->wOutTrays, sizeof cur->wOutTrays);
  cur->wOutTray = src->wOutTray;
  cur->wManualFeed = src->wManualFeed;
}

// dmPrintQuality as the source asks for it: a resolution in dpi becomes
// the class it falls in; the model's resolution class says which it takes.
bool TakeQuality(const QVMODELINFO* model, SHORT asked, SHORT* out) {
  // Negative values are already DMRES classes and pass through. With sResX 600, 600 becomes high,
  // 300 medium and 299 low.
  INT q = asked;
  if (q >= 0) q = q >= model->sResX ? DMRES_HIGH : (q < model->sResX / 2 ? DMRES_LOW : DMRES_MEDIUM);
  // The classes are negative, from high at -4 to low at -2, so a larger number is a coarser class.
  // One resolution allows high alone, two add medium and three add low; another count refuses
  // everything. On false, *out is not written.
  const INT lowest = model->sResCount == 1 ? DMRES_HIGH : model->sResCount == 2 ? DMRES_MEDIUM
                     : model->sResCount == 3 ? DMRES_LOW : 0;
  if (lowest == 0 || q < DMRES_HIGH || q > lowest) return false;
  *out = static_cast<SHORT>(q);
  return true;
}

// With a duplex unit of 1, dmDuplex is followed only if its field bit is set; otherwise duplex
// stays as it is. A unit of 0 forces simplex whatever the bit says.
void MergeDuplex(PQVDEVMODE351 cur, const QVDEVMODE351* src, DWORD fields) {
  if ((fields & DM_DUPLEX) && src->dwDuplexUnit == 1) {
    // The source's orientation is used because cur receives its own only at the end of
    // QVMergeDevEnv.
    const bool landscape = src->dm.dmOrientation == DMORIENT_LANDSCAPE;
    // Binding word: 1 (top) when asked for, else 0 unless it is 2.
    auto edge = [&](bool top) { cur->dwBindEdge = top ? 1 : (cur->dwBindEdge == 2 ? 2 : 0); };
    switch (src->dm.dmDuplex) {
      case DMDUP_VERTICAL:
        cur->dm.dmDuplex = DMDUP_VERTICAL;
        cur->dwDuplex = 1;
        // Portrait with vertical duplex gives word 0, or keeps 2, while landscape gives 1.
        // Horizontal duplex is the reverse.
        edge(landscape);
        break;
      case DMDUP_HORIZONTAL:
        cur->dm.dmDuplex = DMDUP_HORIZONTAL;
        cur->dwDuplex = 1;
        edge(!landscape);
        break;
      case DMDUP_SIMPLEX:
        cur->dm.dmDuplex = DMDUP_SIMPLEX;
        cur->dwDuplex = 0;
        break;
      default: break;
    }
  } else if (src->dwDuplexUnit == 0) {
    cur->dm.dmDuplex = DMDUP_SIMPLEX;
    cur->dwDuplex = 0;
  }
}

}  // namespace

// Returns 1 on success, -1 when there is no form list, and otherwise the negative result of a
// validator. Without a form list cur is untouched, but after a failed validation it already holds
// the merged fields.
LONG QVMergeDevEnv(PQVDEVMODE351 cur, const QVDEVMODE351* src, BOOL sameModel, const QVMODELINFO* model,
                   HANDLE hPrinter) {
  INT formCount = 0;
  PQVFORMENTRY forms = QVGetFormBase(hPrinter, model, &formCount);
  if (forms == nullptr) return -1;
  const DWORD fields = src->dm.dmFields;
  const WORD size = src->dm.dmSize;
  if (sameModel) MergePrivate(cur, src, model);

  // The size limits ask that dmSize reach the end of the field read. In the wide DEVMODE,
  // dmOrientation ends at byte 78, dmPaperSize at 80, dmCopies at 88, dmDefaultSource at 90 and
  // dmPrintQuality at 92.
  if ((fields & DM_DEFAULTSOURCE) && size >= 90 && QVDevSupportSource(model, src->dm.dmDefaultSource))
    cur->dm.dmDefaultSource = src->dm.dmDefaultSource;
  if ((fields & DM_PAPERSIZE) && size >= 80 && QVSupportPaper(model, src->dm.dmPaperSize, 3, forms, formCount)) {
    cur->dm.dmPaperSize = src->dm.dmPaperSize;
    LONG w = 0, l = 0;
    // User paper is left out because its dimensions do not come from the paper table; for the same
    // model MergePrivate has already worked them out.
    if (src->dm.dmPaperSize != DMPAPER_USER && QVGetPaperMMSize(src->dm.dmPaperSize, &w, &l) == 1) {
      cur->dm.dmPaperWidth = static_cast<SHORT>(w);
      cur->dm.dmPaperLength = static_cast<SHORT>(l);
    }
  }
  if ((fields & DM_PRINTQUALITY) && size >= 92) {
    SHORT q;
    if (TakeQuality(model, src->dm.dmPrintQuality, &q)) cur->dm.dmPrintQuality = q;
  } else {
    cur->dm.dmPrintQuality = src->dm.dmPrintQuality;
  }
  if ((fields & DM_COPIES) && size >= 88 && src->dm.dmCopies >= 1 && src->dm.dmCopies <= model->sMaxCopies)
    cur->dm.dmCopies = src->dm.dmCopies;
  MergeDuplex(cur, src, fields);

  // The validators need the merged lists, source and paper, so they follow all of those. The last
  // one runs only if the source check passed.
  QVValidateOPSList(model, cur);
  LONG r = QVValidateSource(model, cur);
  if (r >= 0) r = QVValidateDef80List(model, cur, hPrinter);
  // Freed before the result is tested, so both returns below release the form list. It must not be
  // used after this point.
  GlobalFree(forms);
  if (r < 0) return r;
  cur->dwZoomPaper = src->dwZoomPaper;
  if ((fields & DM_ORIENTATION) && size >= 78 &&
      (src->dm.dmOrientation == DMORIENT_PORTRAIT || src->dm.dmOrientation == DMORIENT_LANDSCAPE))
    cur->dm.dmOrientation = src->dm.dmOrientation;
  return 1;
}
