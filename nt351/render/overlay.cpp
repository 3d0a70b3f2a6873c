// Overlay-form state tests and the form-file writer.
#include "nt351/render/overlay.h"

#include "platform/base/file.h"
#include "platform/base/globalmem.h"
#include "settings/qvres.h"

// Answers which overlay state the record is in, loads model capabilities into it and writes form
// bytes to disk. With ovlOn set, macroId separates a macro from a form to print, so those two
// tests never both succeed.
INT QVOvlIsMacro(PQVPDEV351 pdev) { return pdev->ovlOn && pdev->macroId != -1 ? 1 : 0; }

BOOL QVOvlIsPrint(PQVPDEV351 pdev, WORD pageSelection) {
  return pdev->ovlOn && pdev->ovlKind == QV_OVL_KIND_PRINT && pdev->macroId == -1 &&
         (pageSelection == QV_OVL_ANY || static_cast<WORD>(pdev->pageSelection) == pageSelection);
}

BOOL QVOvlIsCreate(PQVPDEV351 pdev, WORD fileKind) {
  return pdev->ovlOn && pdev->ovlKind == QV_OVL_KIND_CREATE &&
         (fileKind == QV_OVL_ANY || static_cast<WORD>(pdev->fileKind) == fileKind);
}

INT QVOvlChangeCapabilities(PQVPDEV351 pdev) {
  if (pdev->functionLevel < 1 || pdev->functionLevel > 3) return 0;
  auto* model = static_cast<PQVMODELINFO>(QVGetResource(1, QVRES_MODELINFO));
  if (model == nullptr) return 0;
  // The size is checked before any field is read, so a short resource leaves the record unchanged.
  if (GlobalSize(model) < sizeof(QVMODELINFO)) {
    GlobalFree(model);
    return 0;
  }
  pdev->greyCaps = model->sUnused66;
  pdev->rasterCaps = model->sCompress;
  pdev->caps1 = model->dwCapFlags;
  GlobalFree(model);
  return 1;
}

INT QVOvlWriteFormFile(HANDLE hFile, const BYTE* bytes, DWORD count, LPDWORD written) {
  DWORD n = 0;
  // The count is handed back even when the write fails; success also needs the flush to succeed.
  BOOL ok = WriteFile(hFile, bytes, count, &n, nullptr);
  if (written) *written = n;
  return ok && FlushFileBuffers(hFile) ? 1 : 0;
}
