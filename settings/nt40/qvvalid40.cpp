// Validation of the NT 4.0 devmode against the model table, the device
// property record and the form base. It never fails: every value out of
// range becomes the default for it.
#include <cstring>

#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvsvc40.h"
#include "settings/qvcommon.h"

namespace {

// Ends a string field inside itself when nothing else does.
template <typename C, size_t N>
void Terminate(C (&field)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (field[i] == 0) return;
  // Reached only when the whole field holds no zero. The last element is then lost, so a
  // 260-character path without an end keeps 259.
  field[N - 1] = 0;
}

LONG Clamp(LONG v, LONG lo, LONG hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Compares the first word of each group of stride words, so with a stride of 2 it reads words 0,
// 2, 4 and so on. A null table counts as an empty list, and every value is then refused.
bool InList(const QVMODELINFO40* model, INT index, INT count, INT stride, WORD value) {
  const WORD* w = QV40ModelWords(model, index, count * stride);
  for (INT k = 0; w != nullptr && k < count; ++k)
    if (w[k * stride] == value) return true;
  return false;
}

// Leaves name as it was when the lookup fails. On success all 32 characters are copied, so the
// target must be a full 32-character field.
void FormName(const QVFORMBASE40* base, INT id, WCHAR* name /* 32 */) {
  WCHAR n[32] = {};
  if (QVGetFormName(id, base, n)) std::memcpy(name, n, sizeof n);
}

}  // namespace

BOOL QVSupportPaper(INT formId, const QVFORMBASE40* formBase, BOOL usableOnly) {
  if (formBase == nullptr) return FALSE;
  // The user form is accepted before the lookup, so it passes even with usableOnly set and even if
  // the base has no entry for it.
  if (formId == QV40_FORM_USER) return TRUE;
  const QVFORMENTRY40* e = QV40FindForm(formBase, formId);
  // The first entry of that id decides; an unusable one refuses when asked.
  if (e == nullptr) return FALSE;
  return (usableOnly && (e->wSizeFlags & QV40SIZE_OUTSIDE)) ? FALSE : TRUE;
}

BOOL QVSupportSource(const QVMODELINFO40* model, INT source, const QVDEVPROPERTY* property) {
  const WORD optCount = property ? (property->optSourceCount < 5 ? property->optSourceCount : 5) : 0;
  for (INT k = 0; k < model->wStdSrcCount; ++k) {
    const QVSOURCE40* s = QV40ModelSource(model, FALSE, k);
    if (s == nullptr) break;
    if (s->wSource != source) continue;
    if (source != QV40_SOURCE_AUTO) return TRUE;
    // Two standard sources and no optional one give 2 > 2, so automatic is refused there; one
    // optional source more and it passes.
    if (optCount + model->wStdSrcCount > 2) return TRUE;
  }
  for (WORD i = 0; i < optCount; ++i)
    if (property->optSources[i] == source) return TRUE;
  return FALSE;
}

void QVValidateSource(const QVMODELINFO40* model, PQVDEVMODE40 pdm, const QVDEVPROPERTY* property) {
  if (!QVSupportSource(model, pdm->dm.dmDefaultSource, property))
    pdm->dm.dmDefaultSource = static_cast<SHORT>(model->wDefSource);
}

void QVValidateResolution(const QVMODELINFO40* model, PQVDEVMODE40 pdm) {
  INT cls = model->wResCount;
  // With this flag the count is halved, so 4 entries make class 2.
  if (model->bFlagsB & QV40B_CLASS_RES) cls /= 2;
  const LONG q = pdm->dm.dmPrintQuality, res = model->wResX;
  // Stays -4 for a class other than 2 or 3 and for a quality that no branch below accepts, such as
  // 0 or -7.
  SHORT out = -4;
  if (cls == 2) {
    if (q > 0)
      out = q < res ? -3 : -4;
    else if (q == -1 || q == -2)
      out = -3;
    else if (q == -3 || q == -4)
      out = static_cast<SHORT>(q);
  } else if (cls == 3) {
    // A positive quality is in dots per inch. With res 1200, 1200 and up gives -4, 600 to 1199
    // gives -3 and anything lower -2.
    if (q > 0)
      out = q >= res ? -4 : (q >= res / 2 ? -3 : -2);
    else if (q == -1)
      out = -2;
    else if (q == -2 || q == -3 || q == -4)
      out = static_cast<SHORT>(q);
  }
  pdm->dm.dmPrintQuality = out;
}

// Rewrites the user form entry inside the caller's form base, so later lookups of that id return
// this devmode's custom size. The last devmode validated against a base decides its user form.
void QVSetUserForm(PQVFORMBASE40 formBase, const QVDEVMODE40* pdm) {
  QVFORMENTRY40* user = const_cast<QVFORMENTRY40*>(QV40FindForm(formBase, QV40_FORM_USER));
  if (user == nullptr) return;
  const bool mm = pdm->customUnit == 1;
  user->dwWidth = static_cast<DWORD>(mm ? pdm->customWidth : Convertmminch(pdm->customWidth, FALSE));
  user->dwLength = static_cast<DWORD>(mm ? pdm->customLength : Convertmminch(pdm->customLength, FALSE));
  user->rcPrint[0] = user->rcPrint[1] = 50;
  // The size is unsigned, so without the test a side under 50 would wrap to a huge value. A width
  // of 2100 gives a printable area from 50 to 2050.
  user->rcPrint[2] = user->dwWidth > 50 ? user->dwWidth - 50 : 0;
  user->rcPrint[3] = user->dwLength > 50 ? user->dwLength - 50 : 0;
}

void QVValidatePaper(const QVMODELINFO40* model, PQVDEVMODE40 pdm, PQVFORMBASE40 formBase) {
  // Must come before the size lookup below, which reads the user form from the base and would
  // otherwise return an earlier size.
  QVSetUserForm(formBase, pdm);
  if (!QVSupportPaper(static_cast<WORD>(pdm->dm.dmPaperSize), formBase, FALSE))
    pdm->dm.dmPaperSize = static_cast<SHORT>(model->wDefPaper);
  if (pdm->dm.dmFields & DM_FORMNAME) {
    // dmFormName may fill all 32 characters, so the copy has one more and always ends in a zero.
    WCHAR name[33] = {};
    std::memcpy(name, pdm->dm.dmFormName, sizeof pdm->dm.dmFormName);
    // The name can only veto the paper, not choose it: an unknown one brings the default, while a
    // known one leaves dmPaperSize alone even if it belongs to another form. The name is then
    // rewritten from the id.
    if (QVGetFormId(formBase, name) == 0) pdm->dm.dmPaperSize = static_cast<SHORT>(model->wDefPaper);
  }
  const WORD id = static_cast<WORD>(pdm->dm.dmPaperSize);
  FormName(formBase, id, pdm->dm.dmFormName);
  WORD w = 0, l = 0;
  if (QVGetFormMMSize(id, formBase, &w, &l)) {
    pdm->dm.dmPaperWidth = static_cast<SHORT>(w);
    pdm->dm.dmPaperLength = static_cast<SHORT>(l);
  }
}

void QVValidateZoom(const QVMODELINFO40* model, PQVDEVMODE40 pdm, const QVFORMBASE40* formBase) {
  const WORD paper = static_cast<WORD>(pdm->dm.dmPaperSize);
  if ((pdm->featureFlags & QV40F_ZOOM) && QVSupportPaper(pdm->zoomPaperId, formBase, TRUE)) {
    FormName(formBase, pdm->zoomPaperId, pdm->zoomPaperName);
    if (pdm->flagsB & QV40B_ZOOM_PERCENT) {
      // Summed in 64 bits because two factors of 0x7FFFFFFF would overflow a LONG. A pair of -100
      // and 500 has a mean of 200, passes both tests and is then clamped to 50 and 350.
      const LONGLONG mean = (static_cast<LONGLONG>(pdm->zoomX) + pdm->zoomY) / 2;
      if (mean < 50) pdm->zoomX = pdm->zoomY = 50;
      if (mean > 200) pdm->zoomX = pdm->zoomY = 200;
      // The mean alone lets one side run wild; each side stays printable.
      pdm->zoomX = Clamp(pdm->zoomX, 50, 350);
      pdm->zoomY = Clamp(pdm->zoomY, 50, 350);
    } else {
      LONG r[2];
      QVGetZoomRatio(formBase, pdm->zoomPaperId, paper, r);
      pdm->zoomX = pdm->zoomY = r[0] < r[1] ? r[0] : r[1];
    }
    return;
  }
  // Zoom is off from here, yet paper, name and factors are still filled in from the default paper,
  // so the zoom fields agree with one another.
  pdm->featureFlags &= static_cast<WORD>(~QV40F_ZOOM);
  pdm->zoomPaperId = model->wDefPaper;
  FormName(formBase, pdm->zoomPaperId, pdm->zoomPaperName);
  LONG r[2];
  QVGetZoomRatio(formBase, pdm->zoomPaperId, paper, r);
  pdm->zoomX = pdm->zoomY = r[0] < r[1] ? r[0] : r[1];
  pdm->flagsB &= static_cast<WORD>(~QV40B_ZOOM_PERCENT);
}

void QVValidatePaperType(const QVMODELINFO40* model, PQVDEVMODE40 pdm) {
  if (!InList(model, model->wMediaIndex, model->wMediaCount, 2, pdm->mediaType)) pdm->mediaType = 0;
}

void QVValidateStampMark(PQVDEVMODE40 pdm) {
  const WORD f = pdm->watermarkFlags;
  if (f != 0 && f != 0x100 && f != 0x200 && f != 0x300) pdm->watermarkFlags = 0;
  QVSTAMPREC& s = pdm->watermark;
  if (s.kind > 1) s.kind = QVSTAMP_KIND_TEXT;
  if (s.layer > 1) s.layer = QVSTAMP_LAYER_BACK;
  Terminate(s.source);
  // sizeof counts the closing zero, so 13 bytes go in; whatever follows in the field is kept.
  if (s.source[0] == 0) std::memcpy(s.source, "Confidential", sizeof "Confidential");
  if (s.fontId == 0) s.fontId = 24;
  s.style &= 0x3;
  DWORD colour;
  // A value over 0xFFFFFF has its top byte in use, and all four bytes are then zeroed, not just
  // that one.
  std::memcpy(&colour, s.textColor, 4);
  if (colour > 0xFFFFFF) std::memset(s.textColor, 0, 4);
  if (s.density > 100) s.density = 20;
  if (s.angle < -180 || s.angle > 180) s.angle = 25;
  if (s.position > 4) s.position = QVSTAMP_POS_CENTRE;
  if (s.size < 0 || s.size > 100) s.size = 50;
  if (s.offsetX < -50 || s.offsetX > 50) s.offsetX = 0;
  if (s.offsetY < -50 || s.offsetY > 50) s.offsetY = 0;
  Terminate(pdm->watermarkBitmap);
}

// Runs after orientation and zoom are settled, because it reads both: orientation picks the layout
// defaults, and the zoom flag clears n-up.
void QVLocValidateDevMode(const QVMODELINFO40* model, PQVDEVMODE40 pdm, const QVDEVPROPERTY* property) {
  const bool portrait = pdm->dm.dmOrientation == 1;
  if (property != nullptr && (property->unitFlags & QV40_UNIT_DUPLEX)) {
    pdm->dm.dmFields |= DM_DUPLEX;
  } else {
    // With the unit present DM_DUPLEX is set whatever the record said, while the layout bit is
    // only ever cleared here, not set.
    pdm->dm.dmFields &= ~static_cast<DWORD>(DM_DUPLEX);
    pdm->layoutFlags &= static_cast<WORD>(~QV40L_DUPLEX);
  }
  if (!(model->bFlagsA & QV40A_OVERLAY)) pdm->layoutFlags &= static_cast<WORD>(~QV40L_OVERLAY);
  if (!(model->bFlagsA & (QV40A_LAYOUT0_A | QV40A_LAYOUT0_B))) pdm->layoutFlags &= static_cast<WORD>(~QV40L_BIT0);
  if (pdm->bindingEdge > 2) pdm->bindingEdge = portrait ? 0 : 1;
  if (pdm->bindingFront < model->sFrontMin || pdm->bindingFront > model->sFrontMax) pdm->bindingFront = 0;
  if (pdm->bindingBack < model->sBackMin || pdm->bindingBack > model->sBackMax) pdm->bindingBack = 0;
  if (pdm->duplexMode > 1) pdm->duplexMode = 0;
  if (pdm->upsideDown > 1) pdm->upsideDown = 0;
  if (pdm->featureFlags & QV40F_ZOOM) pdm->layoutFlags &= static_cast<WORD>(~QV40L_NUP);
  const WORD kind = pdm->layoutKind;
  if ((pdm->layoutFlags & QV40L_NUP) && kind >= 1 && kind <= 3) {
    if (kind == 1 || kind == 2) {
      if (portrait && pdm->layoutOrder == 6) pdm->layoutOrder = 4;
      if (!portrait) pdm->layoutOrder = 6;
    }
    if (kind == 1 || kind == 3) pdm->layoutOption = portrait ? 1 : 2;
    if (kind == 2) {
      // Portrait keeps options below 2 and landscape those from 2 up; a value from the other side
      // moves to the nearest one of its own.
      if (portrait && pdm->layoutOption >= 2) pdm->layoutOption = 1;
      if (!portrait && pdm->layoutOption < 2) pdm->layoutOption = 2;
    }
    return;
  }
  pdm->layoutKind = 1;
  pdm->layoutOrder = portrait ? 4 : 6;
  pdm->layoutOption = portrait ? 1 : 2;
}

void QVValidateDevMode(const QVMODELINFO40* model, PQVDEVMODE40 pdm, const QVDEVPROPERTY* property, HANDLE hPrinter,
                       PQVFORMBASE40 formBase, const QVPAPERTABLE40* paperTable) {
  (void)hPrinter;
  (void)paperTable;
  if (model == nullptr || pdm == nullptr) return;
  // Every string field ends inside itself, whatever the record brought.
  Terminate(pdm->zoomPaperName);
  Terminate(pdm->modelName);
  Terminate(pdm->ovlFileName);
  Terminate(pdm->watermarkBitmap);
  Terminate(pdm->watermark.source);
  Terminate(pdm->uiDll);

  QVValidateSource(model, pdm, property);
  pdm->dm.dmTTOption = 1;
  if (pdm->dm.dmOrientation != 1 && pdm->dm.dmOrientation != 2) pdm->dm.dmOrientation = 1;
  QVValidateResolution(model, pdm);
  if (pdm->dm.dmCopies < 1 || pdm->dm.dmCopies > static_cast<LONG>(model->wMaxCopies)) pdm->dm.dmCopies = 1;
  if (pdm->dm.dmScale < 50 || pdm->dm.dmScale > 200) pdm->dm.dmScale = 100;

  if (!(model->bFlagsA & QV40A_DBCS_QUICK)) pdm->featureFlags &= static_cast<WORD>(~QV40F_DBCS_QUICK);
  if (model->wCompressLevel < 3) pdm->featureFlags &= static_cast<WORD>(~QV40F_COMPRESS);
  if (model->wHalftoneLevels == 0) pdm->featureFlags &= static_cast<WORD>(~(QV40F_FINESHADE | QV40F_HIGHSPEED));
  if (model->wTTCache == 0) pdm->featureFlags &= static_cast<WORD>(~QV40F_TTCACHE);

  if (pdm->customUnit != QV40_CUSTOM_INCH && pdm->customUnit != QV40_CUSTOM_MM) pdm->customUnit = QV40_CUSTOM_MM;
  {
    LONG minW, minL, maxW, maxL;
    // The limits depend on the unit, so customUnit has to be valid first, and the clamped size has
    // to be ready before QVValidatePaper writes it into the user form.
    QV40UnitSizeLimits(model, pdm->customUnit, &minW, &minL, &maxW, &maxL);
    pdm->customWidth = static_cast<WORD>(Clamp(pdm->customWidth, minW, maxW));
    pdm->customLength = static_cast<WORD>(Clamp(pdm->customLength, minL, maxL));
  }
  QVValidatePaper(model, pdm, formBase);
  QVValidateZoom(model, pdm, formBase);

  if (pdm->fontSubst != 0 && pdm->fontSubst != 2) pdm->fontSubst = 0;
  if (pdm->enhHalftoneA < 1 || pdm->enhHalftoneA > 4) pdm->enhHalftoneA = 2;
  if (pdm->enhHalftoneB < 1 || pdm->enhHalftoneB > 5) pdm->enhHalftoneB = 3;
  // Keeps only bits set in the model's low byte, which also drops the high byte; bits 3 and 4 then
  // go for every model.
  pdm->panelFlags &= static_cast<WORD>(model->wFlagsC & 0xFF);
  pdm->panelFlags &= static_cast<WORD>(~0x18);
  if (pdm->topOffset < model->sTopMin || pdm->topOffset > model->sTopMax) pdm->topOffset = 0;
  if (pdm->leftOffset < model->sLeftMin || pdm->leftOffset > model->sLeftMax) pdm->leftOffset = 0;
  QVValidatePaperType(model, pdm);
  QVValidateStampMark(pdm);
  QVLocValidateDevMode(model, pdm, property);
}
