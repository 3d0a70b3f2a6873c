// Paper questions the settings dialogs share: which papers take duplex
// printing, and the sizes of the selected and the zoom output paper.
#include "nt351/ui/setup351.h"
#include "platform/base/globalmem.h"
#include "settings/modelcaps.h"
#include "settings/qvcommon.h"

namespace {

// Papers that cannot go through the duplex unit.
constexpr INT kSimplexOnly[] = {QV_PAPER_USER, 37, 20, 27, 28, 513};
constexpr INT kA3Plus = 517;

DWORD Pack(LONG width, LONG length) {
  return (static_cast<DWORD>(width) & 0xFFFF) | (static_cast<DWORD>(length) << 16);
}

// A user form's entry, or NULL when the id lies outside the table.
const QVFORMENTRY* Form(INT id, const QVFORMENTRY* forms, DWORD cbForms) {
  if (forms == nullptr || id < QV_PAPER_FORM_FIRST || id > QV_PAPER_FORM_LAST) return nullptr;
  const DWORD k = static_cast<DWORD>(id - QV_PAPER_FORM_FIRST);
  return k < cbForms / sizeof(QVFORMENTRY) ? &forms[k] : nullptr;
}

}  // namespace

INT QVIsDuplexPaper(INT paperId, const QVMODELINFO* model) {
  for (INT id : kSimplexOnly)
    if (paperId == id) return 0;
  if (paperId == kA3Plus && model != nullptr && (model->dwCapFlags & QV_CAP_A3PLUS_SIMPLEX)) return 0;
  return 1;
}

namespace {

// The size and name of paper id: a user form's from the table, the
// user-defined size as given, else the paper table's and the string table's.
// 1, or 0 when it has no size or its name cannot be converted.
INT PaperOf(INT id, const QVFORMENTRY* forms, DWORD cbForms, LONG userWidth, LONG userLength, DWORD* size,
            LPWSTR name) {
  LONG w = userWidth, l = userLength;
  const QVFORMENTRY* f = Form(id, forms, cbForms);
  if (id >= QV_PAPER_FORM_FIRST && id <= QV_PAPER_FORM_LAST) {
    if (f == nullptr) return 0;
    w = static_cast<LONG>(f->dwWidth);
    l = static_cast<LONG>(f->dwLength);
  } else if (id != QV_PAPER_USER && QVGetPaperMMSize(id, &w, &l) != 1) {
    return 0;
  }
  if (name != nullptr) {
    name[0] = 0;
    if (f != nullptr) {
      CHAR ansi[QV_FORM_ENTRY_NAME + 1] = {};
      for (INT i = 0; i < QV_FORM_ENTRY_NAME && f->szName[i]; ++i) ansi[i] = f->szName[i];
      LPWSTR wide = QVMultibyteToUnicode(ansi);
      if (wide == nullptr) return 0;
      INT i = 0;
      for (; wide[i] && i < QV_PAPER_NAME_CHARS; ++i) name[i] = wide[i];
      name[i] = 0;
      GlobalFree(wide);
    } else {
      QVLoadStringW(QVModule(), static_cast<UINT>(QVSTR_PAPER_BASE + id), name, QV_PAPER_NAME_CHARS + 1);
    }
  }
  if (size != nullptr) *size = Pack(w, l);
  return 1;
}

}  // namespace

INT QVGetSelectPaper(const QVDEVMODE351* pdm, const QVFORMENTRY* forms, DWORD cbForms, DWORD* size, LPWSTR name) {
  return PaperOf(pdm->dm.dmPaperSize, forms, cbForms, pdm->dm.dmPaperWidth, pdm->dm.dmPaperLength, size, name);
}

INT QVGetOutputPaper(const QVDEVMODE351* pdm, const QVMODELINFO* model, const QVFORMENTRY* forms, DWORD cbForms,
                     DWORD* size, LPWSTR name) {
  const INT id = static_cast<SHORT>(pdm->dwZoomPaper & 0xFFFF);
  LONG w = 0, l = 0;
  if (id == QV_PAPER_USER) {
    // The user-defined size in dots, to 0.1 mm rounded half up.
    if (model == nullptr || model->sResX < 1 || model->sResY < 1) return 0;
    w = QVrdiv(static_cast<LONG>(pdm->dwUserWidth) * 254, model->sResX);
    l = QVrdiv(static_cast<LONG>(pdm->dwUserLength) * 254, model->sResY);
  }
  return PaperOf(id, forms, cbForms, w, l, size, name);
}
