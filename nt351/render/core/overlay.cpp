// Overlay-form state tests and the form-file writer.
#include "nt351/render/core/overlay.h"

#include "platform/base/file.h"
#include "platform/base/globalmem.h"
#include "settings/qvres.h"

INT QVOvlIsMacro(const QVOVLREC* ovl) { return ovl->ovlOn && ovl->macroId != -1 ? 1 : 0; }

BOOL QVOvlIsPrint(const QVOVLREC* ovl, WORD pageSelection) {
  return ovl->ovlOn && ovl->ovlKind == QV_OVL_KIND_PRINT && ovl->macroId == -1 &&
         (pageSelection == QV_OVL_ANY || static_cast<WORD>(ovl->pageSelection) == pageSelection);
}

BOOL QVOvlIsCreate(const QVOVLREC* ovl, WORD fileKind) {
  return ovl->ovlOn && ovl->ovlKind == QV_OVL_KIND_CREATE &&
         (fileKind == QV_OVL_ANY || static_cast<WORD>(ovl->fileKind) == fileKind);
}

BOOL QVOvlIsSameCommandLevel(const QVOVLREC* ovl, const WORD* levels, INT count) {
  LONG best = 0;
  for (INT i = 0; levels && i < count; ++i)
    if (levels[i] > best) best = levels[i];
  return ovl->functionLevel == best;
}

INT QVOvlChangeCapabilities(const QVOVLREC* ovl, QVMODELCAPS* caps) {
  if (ovl->functionLevel < 1 || ovl->functionLevel > 3) return 0;
  auto* model = static_cast<PQVMODELINFO>(QVGetResource(1, QVRES_MODELINFO));
  if (model == nullptr) return 0;
  if (GlobalSize(model) < sizeof(QVMODELINFO)) {
    GlobalFree(model);
    return 0;
  }
  caps->greyCaps = model->sUnused66;
  caps->rasterCaps = model->sCompress;
  caps->caps1 = model->dwCapFlags;
  GlobalFree(model);
  return 1;
}

INT QVOvlWriteFormFile(HANDLE hFile, const BYTE* bytes, DWORD count, LPDWORD written) {
  DWORD n = 0;
  BOOL ok = WriteFile(hFile, bytes, count, &n, nullptr);
  if (written) *written = n;
  return ok && FlushFileBuffers(hFile) ? 1 : 0;
}

// Registering the printed form as printer macro is not in place yet: the
// form counts as registered.
INT QVOvlRegistOverlay(QVOVLREC*, LPCSTR) { return 1; }
