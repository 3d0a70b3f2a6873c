// The NT 4.0 forms information record and the forms-service calls.
#include "nt40/render/settings/qvforms40.h"

#include <cstring>
#include <initializer_list>

#include "nt40/render/settings/qvsvc40.h"
#include "platform/base/handles.h"
#include "platform/base/module.h"
#include "settings/qvcommon.h"

namespace {

// Serves as the handle kind's close callback, so a name buffer belongs to its handle and goes with
// it.
BOOL _CloseName(void* object) {
  QV40Free(object);
  return TRUE;
}
const KrtHandleKind kFormNameKind = {"form paper name", &_CloseName};

// Wraps a fresh name buffer in a handle, because the record's dwName is a DWORD and not a pointer.
// Returns 0 if either allocation fails, with nothing left allocated.
DWORD _NewName() {
  void* buf = QV40Alloc(QV40_FORM_NAME_SIZE);
  if (buf == nullptr) return 0;
  HANDLE h = KrtHandleAlloc(&kFormNameKind, buf);
  if (h == nullptr) {
    QV40Free(buf);
    return 0;
  }
  // Keeps only the low 32 bits; _Handle widens them back with zeros, so handle values must fit in
  // a DWORD.
  return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(h));
}

HANDLE _Handle(DWORD v) { return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(v)); }

// Works in tenths of a millimetre, 254 to the inch: 4800 dots at 600 dpi give 2032. The division
// truncates, and a dpi of 0 gives 0.
WORD _DotsTo01mm(DWORD dots, WORD dpi) { return dpi ? static_cast<WORD>(dots * 254 / dpi) : 0; }

// Loads the forms service for this one call and frees it afterwards. The caller's "missing" value
// comes back when the DLL does not load or lacks the export.
template <typename Fn, typename R, typename... A>
R _CallFormSvc40(HANDLE hPrinter, const char* exportName, R missing, A... args) {
  HMODULE dll = QVLoadDLL40(hPrinter, QV40_FORMSVC_DLL);
  // Module values below 33, null included, count as load failures.
  if (reinterpret_cast<UINT_PTR>(dll) < 33) return missing;
  R result = missing;
  if (FARPROC proc = GetProcAddress(dll, exportName)) result = reinterpret_cast<Fn>(proc)(args...);
  QVFreeDLL(dll);
  return result;
}

}  // namespace

LPSTR QVFormNameBuffer(DWORD handle) {
  return handle ? static_cast<LPSTR>(KrtHandleObject(_Handle(handle), &kFormNameKind)) : nullptr;
}

// Fills the sizes, the id and the name text behind entry->dwName, which must already hold a handle
// from _NewName. FALSE can come back after the sizes and id have been written.
BOOL QVFormSetPaper(HANDLE module, const QVMODELINFO40* model, INT paperId, INT nameSize, PQVFORMPAPER40 entry) {
  if (model == nullptr || entry == nullptr) return FALSE;
  PQVPAPERTABLE40 table = QVGetPaperTable40(module);
  WORD w = 0, l = 0;
  DWORD pw = 0, pl = 0;
  if (table != nullptr && QVGetPaperMMSize(paperId, table, &w, &l) &&
      QVGetPaperImageSize(paperId, table, &pw, &pl, model->wResX)) {
    entry->wWidth = w;
    entry->wLength = l;
    entry->wPrintWidth = _DotsTo01mm(pw, model->wResX);
    entry->wPrintLength = _DotsTo01mm(pl, model->wResY);
    entry->wPaperId = static_cast<WORD>(paperId);
  } else {
    entry->wWidth = entry->wLength = entry->wPrintWidth = entry->wPrintLength = 0;
    entry->wPaperId = QV40_FORM_USER;
  }
  const BOOL english = QV40Svc()->langIsSupportString() ? FALSE : TRUE;
  WCHAR name[64] = {};
  // Tests the id just stored, so a paper whose table or sizes were not found gets the user-size
  // string and a null table never reaches the name lookup.
  const INT n = entry->wPaperId == QV40_FORM_USER ? QVLoadString(module, QV40_STR_USER_SIZE, name, 64, english)
                                                  : QVGetPaperNameString(module, paperId, table, name, 64, english);
  // The name lookup above still reads the table, and the returns below would leak it.
  QV40Free(table);
  LPSTR out = QVFormNameBuffer(entry->dwName);
  if (n == 0 || out == nullptr || nameSize <= 0) return FALSE;
  LPSTR ansi = QVUnicodeToMultibyte40(name);
  if (ansi == nullptr) return FALSE;
  const INT cap = nameSize < QV40_FORM_NAME_SIZE ? nameSize : QV40_FORM_NAME_SIZE;
  INT k = 0;
  // Stops at cap - 1 to leave room for the terminator; a nameSize of 1 yields an empty string.
  for (; k < cap - 1 && ansi[k] != 0; ++k) out[k] = ansi[k];
  out[k] = 0;
  QV40Free(ansi);
  return TRUE;
}

// Also accepts a half-built record: name handles that are 0 are skipped.
void QVFormDeletePInfo(PQVFORMPINFO40 info) {
  if (info == nullptr) return;
  for (DWORD h : {info->Paper.dwName, info->PhysPaper.dwName})
    if (h != 0) CloseHandle(_Handle(h));
  QV40Free(info);
}

// The caller owns the result and releases it with QVFormDeletePInfo; null means that nothing was
// kept.
PQVFORMPINFO40 QVFormCreatePInfo(HANDLE module, const QVMODELINFO40* model, INT resolution, INT orientation,
                                 INT paperId, INT printedPaperId, BOOL layoutOn, INT layoutKind, const LONG* zoom,
                                 INT commandLevel, BOOL rasterOn) {
  if (model == nullptr) return nullptr;
  auto* info = static_cast<PQVFORMPINFO40>(QV40Alloc(sizeof(QVFORMPINFO40)));
  if (info == nullptr) return nullptr;
  info->wOrientation = orientation == 1 ? 1 : 2;
  // Both handles are stored before either is checked, so the failure path below never reads an
  // unset one.
  info->Paper.dwName = _NewName();
  info->PhysPaper.dwName = _NewName();
  if (info->Paper.dwName == 0 || info->PhysPaper.dwName == 0 ||
      !QVFormSetPaper(module, model, paperId, QV40_FORM_NAME_SIZE, &info->Paper) ||
      !QVFormSetPaper(module, model, printedPaperId, QV40_FORM_NAME_SIZE, &info->PhysPaper)) {
    QVFormDeletePInfo(info);
    return nullptr;
  }
  // Kinds 1 and 2 give two pages, kind 3 gives four; any other kind, or layout off, gives 0.
  info->wPagesPerSheet = !layoutOn ? 0 : (layoutKind == 1 || layoutKind == 2) ? 2 : layoutKind == 3 ? 4 : 0;
  info->wZoom = zoom ? static_cast<WORD>(zoom[0]) : 0;
  info->wResolution = static_cast<WORD>(resolution);
  info->wWord46 = info->wWord48 = 2;
  info->wCommandLevel = static_cast<WORD>(commandLevel);
  info->wModelId = model->wModelId;
  info->wRaster = rasterOn ? 3 : 0;
  return info;
}

// Returns 1 when the service cannot be reached, whereas QVCallGetOverlayForm returns 0.
DWORD QVCallSearchForm(HANDLE hPrinter, PQVFORMPINFO40 info, WORD level, const WORD* levels, LONG form, WORD* macro,
                       LPSTR path) {
  return _CallFormSvc40<PFN_QVSearchForm40>(hPrinter, "QVSearchForm", DWORD(1), info, level, levels, form, macro,
                                            path);
}

INT QVCallGetOverlayForm(HANDLE hPrinter, PQVFORMPINFO40 info, LPCSTR name, LONG form, LPSTR path) {
  return _CallFormSvc40<PFN_QVGetOverlayForm40>(hPrinter, "QVGetOverlayForm", INT(0), info, name, form, path);
}
