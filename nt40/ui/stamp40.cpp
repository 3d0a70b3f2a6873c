// setup40's watermark controls of the Layout page and the bitmap's copy.
#include "nt40/ui/stamp40.h"

#include <cstring>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/stampcopy.h"
#include "platform/base/globalmem.h"

BOOL QVStampReadEntry(const QVUIDATA* r, WORD id, QVSTAMPREC* out) {
  QVSTAMPREC rec;
  if (r->hTag == nullptr || r->tag.pfnGetSubstance == nullptr ||
      r->tag.pfnGetSubstance(r->hTag, id, &rec, sizeof rec, QVTAG_KIND_STAMP) != 1)
    return FALSE;
  // A record saved under a new name carries the id of the entry it was
  // made from: read back, it names the entry it now comes from.
  rec.entryId = id;
  *out = rec;
  return TRUE;
}

BOOL QVStampShipped(const QVUIDATA* r, WORD id) {
  CHAR name[QVTAG_NAME_SIZE] = {};
  return r->hTag != nullptr && r->tag.pfnGetSubName != nullptr &&
         r->tag.pfnGetSubName(r->hTag, id, name, QVTAG_KIND_STAMP) == 1;
}

namespace {

bool ReadEntry(const QVUIDATA* r, WORD id, QVSTAMPREC* out) { return QVStampReadEntry(r, id, out) != FALSE; }



}  // namespace

void InitializeStamp(HWND hwnd, PQVUIDATA record) {
  PQVDEVMODE40 dm = record->pDevmode;
  QVSTAMPREC rec;
  if (ReadEntry(record, dm->watermark.entryId, &rec)) {
    dm->watermark = rec;
  } else {
    dm->watermark.entryId = 1;
    if (ReadEntry(record, 1, &rec))
      dm->watermark = rec;
    else
      QVInitStampRec(&dm->watermark);
    dm->watermarkFlags &= static_cast<WORD>(~(QV_STAMP_FLAG_ON | QV_STAMP_FLAG_FIRSTPAGE));
  }
  const bool on = (dm->watermarkFlags & QV_STAMP_FLAG_ON) != 0;
  if (dm->watermarkFlags & QV_STAMP_FLAG_FIRSTPAGE) CheckDlgButton(hwnd, QV_ID_STAMP_FIRSTPAGE, BST_CHECKED);
  if (!on) {
    QVDlgEnable(hwnd, QV_ID_STAMP_FIRSTPAGE, FALSE);
    QVDlgEnable(hwnd, QV_ID_STAMP_SET, FALSE);
  }
  CheckDlgButton(hwnd, QV_ID_STAMP_ON, on ? BST_CHECKED : BST_UNCHECKED);
  if (QVUIRaster(record)) {
    QVDlgEnable(hwnd, QV_ID_STAMP_ON, FALSE);
    QVDlgEnable(hwnd, QV_ID_STAMP_FIRSTPAGE, FALSE);
    QVDlgEnable(hwnd, QV_ID_STAMP_SET, FALSE);
  } else {
    QVDlgEnable(hwnd, QV_ID_STAMP_ON, TRUE);
  }
}

void DefaultStamp(HWND hwnd, PQVUIDATA record) {
  record->pDevmode->watermarkFlags = 0;
  CheckDlgButton(hwnd, QV_ID_STAMP_FIRSTPAGE, BST_UNCHECKED);
  CheckDlgButton(hwnd, QV_ID_STAMP_ON, BST_UNCHECKED);
  QVDlgEnable(hwnd, QV_ID_STAMP_FIRSTPAGE, FALSE);
  QVDlgEnable(hwnd, QV_ID_STAMP_SET, FALSE);
  QVDlgEnable(hwnd, QV_ID_STAMP_ON, QVUIRaster(record) ? FALSE : TRUE);
}

void OnStampMarkCheck(HWND hwnd, PQVUIDATA record, WORD) {
  WORD& flags = record->pDevmode->watermarkFlags;
  flags ^= QV_STAMP_FLAG_ON;
  flags &= static_cast<WORD>(~QV_STAMP_FLAG_FIRSTPAGE);
  CheckDlgButton(hwnd, QV_ID_STAMP_FIRSTPAGE, BST_UNCHECKED);
  const BOOL on = (flags & QV_STAMP_FLAG_ON) ? TRUE : FALSE;
  QVDlgEnable(hwnd, QV_ID_STAMP_FIRSTPAGE, on);
  QVDlgEnable(hwnd, QV_ID_STAMP_SET, on);
}

void OnOnly1PprintCheck(HWND, PQVUIDATA record, WORD) { record->pDevmode->watermarkFlags ^= QV_STAMP_FLAG_FIRSTPAGE; }

void StampBitMapMoving(HWND, PQVUIDATA record) {
  PQVDEVMODE40 dm = record->pDevmode;
  LPSTR into = QVMakeFullPath("");
  if (into == nullptr) return;  // no driver directory: 928 stays
  char copy[sizeof dm->watermarkBitmap] = {};
  if (dm->watermark.kind == QVSTAMP_KIND_BITMAP) {
    char source[QV_STAMP_SOURCE_SIZE + 1] = {};
    std::memcpy(source, dm->watermark.source, QV_STAMP_SOURCE_SIZE);
    QVStampCopyBitmap(source, into, copy, sizeof copy);
  }
  std::memcpy(dm->watermarkBitmap, copy, sizeof copy);
  GlobalFree(into);
}
