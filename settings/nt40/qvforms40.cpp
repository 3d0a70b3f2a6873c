// The NT 4.0 forms information record and the forms-service calls.
#include "settings/nt40/qvforms40.h"

#include <cstring>
#include <initializer_list>

#include "settings/nt40/qvsvc40.h"
#include "platform/base/bufhandle.h"
#include "platform/base/file.h"
#include "platform/base/handles.h"
#include "platform/outside/formsvc/formsvc.h"
#include "settings/dllcall.h"
#include "settings/qvcommon.h"
#include "settings/formsearch.h"

namespace {

// Close callback of the name handles: the buffer belongs to its handle and goes when the handle is
// closed.
BOOL CloseName(void* object) {
  QV40Free(object);
  return TRUE;
}
const KrtHandleKind kFormNameKind = {"form paper name", &CloseName};

// Returns the handle as a DWORD, because that is how the record carries it in dwName; 0 means
// failure. Until the handle exists the buffer has no other owner, so it is freed by hand on that
// path.
DWORD NewName() {
  void* buf = QV40Alloc(QV40_FORM_NAME_SIZE);
  if (buf == nullptr) return 0;
  HANDLE h = KrtHandleAlloc(&kFormNameKind, buf);
  if (h == nullptr) {
    QV40Free(buf);
    return 0;
  }
  return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(h));
}

HANDLE Handle(DWORD v) { return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(v)); }

// Loads formsvc from the "2" subfolder of the driver directory for one call.
template <typename Fn, typename R, typename... A>
R CallFormSvc40(HANDLE hPrinter, LPCSTR exportName, R missing, A... args) {
  // Each wrapper below chooses its own value for missing, the answer its callers get when the
  // service cannot be called.
  return QVCallDLLExport<Fn>(&QVLoadDLL40, hPrinter, QV40_FORMSVC_DLL, exportName, missing, args...);
}

}  // namespace

// Looks the handle up under our own kind. QVFormSetPaper uses a null result to tell that a name
// buffer is not one made by NewName.
LPSTR QVFormNameBuffer(DWORD handle) {
  return handle ? static_cast<LPSTR>(KrtHandleObject(Handle(handle), &kFormNameKind)) : nullptr;
}

// Fills the sizes and the id first and the name last. FALSE can therefore come back with the sizes
// already set, when only the name could not be written.
BOOL QVFormSetPaper(HANDLE module, const QVMODELINFO40* model, INT paperId, INT nameSize, PQVFORMPAPER40 entry) {
  if (model == nullptr || entry == nullptr) return FALSE;
  PQVPAPERTABLE40 table = QVGetPaperTable40(module);
  WORD w = 0, l = 0;
  DWORD pw = 0, pl = 0;
  // All lookups must succeed before anything is stored. Otherwise the entry becomes the user size
  // with zero dimensions, never a mix of both.
  if (table != nullptr && QVGetPaperMMSize(paperId, table, &w, &l) &&
      QVGetPaperImageSize(paperId, table, &pw, &pl, model->wResX)) {
    entry->wWidth = w;
    entry->wLength = l;
    // The printable size comes in dots and is stored in 0.1 mm like the paper size: 4800 dots at
    // 600 dpi are 8 inches, so 2032.
    entry->wPrintWidth = static_cast<WORD>(QVDotsTo01mm(pw, model->wResX, FALSE));
    entry->wPrintLength = static_cast<WORD>(QVDotsTo01mm(pl, model->wResY, FALSE));
    entry->wPaperId = static_cast<WORD>(paperId);
  } else {
    entry->wWidth = entry->wLength = entry->wPrintWidth = entry->wPrintLength = 0;
    entry->wPaperId = QV40_FORM_USER;
  }
  const BOOL english = QV40Svc()->langIsSupportString() ? FALSE : TRUE;
  WCHAR name[64] = {};
  // Chosen by the id just stored, not by paperId, so a paper that was not found gets the user-size
  // name.
  const INT n = entry->wPaperId == QV40_FORM_USER ? QVLoadString(module, QV40_STR_USER_SIZE, name, 64, english)
                                                  : QVGetPaperNameString(module, paperId, table, name, 64, english);
  // The name lookup above was the last use of the table.
  QV40Free(table);
  // The name goes to a buffer of the record, or to one the forms service
  // named with its size, and never past either.
  INT room = QV40_FORM_NAME_SIZE;
  LPSTR out = QVFormNameBuffer(entry->dwName);
  if (out == nullptr) {
    DWORD bytes = 0;
    out = entry->dwName ? static_cast<LPSTR>(KrtBufferOf32(entry->dwName, &bytes)) : nullptr;
    // Clamped so that a very large size does not turn negative as an INT.
    room = bytes < 0x7FFFFFFF ? static_cast<INT>(bytes) : 0x7FFFFFFF;
  }
  if (n == 0 || out == nullptr || nameSize <= 0 || room <= 0) return FALSE;
  LPSTR ansi = QVUnicodeToMultibyte40(name);
  if (ansi == nullptr) return FALSE;
  // The smaller limit wins and includes the terminator: with nameSize 32 and room 16, at most 15
  // bytes of the name are copied.
  const INT cap = nameSize < room ? nameSize : room;
  INT k = 0;
  for (; k < cap - 1 && ansi[k] != 0; ++k) out[k] = ansi[k];
  out[k] = 0;
  QV40Free(ansi);
  return TRUE;
}

// Also cleans up a half-built record: a name that is 0 was never created and is skipped. Closing
// the handles frees the name buffers, so this must happen before the record itself goes.
void QVFormDeletePInfo(PQVFORMPINFO40 info) {
  if (info == nullptr) return;
  for (DWORD h : {info->Paper.dwName, info->PhysPaper.dwName})
    if (h != 0) CloseHandle(Handle(h));
  QV40Free(info);
}

// The caller owns the result and releases it with QVFormDeletePInfo. Paper describes the page as
// laid out, PhysPaper the sheet it is printed on; they differ only when the two ids do.
PQVFORMPINFO40 QVFormCreatePInfo(HANDLE module, const QVMODELINFO40* model, INT resolution, INT orientation,
                                 INT paperId, INT printedPaperId, BOOL layoutOn, INT layoutKind, const LONG* zoom,
                                 INT commandLevel, BOOL rasterOn) {
  if (model == nullptr) return nullptr;
  auto* info = static_cast<PQVFORMPINFO40>(QV40Alloc(sizeof(QVFORMPINFO40)));
  if (info == nullptr) return nullptr;
  info->wOrientation = orientation == 1 ? 1 : 2;
  // Both names are set before the first failure is tested, so QVFormDeletePInfo finds either a
  // handle or 0 in each.
  info->Paper.dwName = NewName();
  info->PhysPaper.dwName = NewName();
  if (info->Paper.dwName == 0 || info->PhysPaper.dwName == 0 ||
      !QVFormSetPaper(module, model, paperId, QV40_FORM_NAME_SIZE, &info->Paper) ||
      !QVFormSetPaper(module, model, printedPaperId, QV40_FORM_NAME_SIZE, &info->PhysPaper)) {
    QVFormDeletePInfo(info);
    return nullptr;
  }
  // Kinds 1 and 2 put two pages on a sheet and kind 3 puts four; any other kind, or layout
  // switched off, gives 0.
  info->wPagesPerSheet = !layoutOn ? 0 : (layoutKind == 1 || layoutKind == 2) ? 2 : layoutKind == 3 ? 4 : 0;
  info->wZoom = zoom ? static_cast<WORD>(zoom[0]) : 0;
  info->wResolution = static_cast<WORD>(resolution);
  info->wWord46 = info->wWord48 = 2;
  info->wCommandLevel = static_cast<WORD>(commandLevel);
  info->wModelId = model->wModelId;
  info->wRaster = rasterOn ? 3 : 0;
  return info;
}

DWORD QVCallSearchForm(HANDLE hPrinter, PQVFORMPINFO40 info, WORD level, const WORD* levels, LONG form, WORD* macro,
                       LPSTR path) {
  // 1 without the service, as the interface has it: callers see by
  // QVFormSearchNamed that no form was named.
  return CallFormSvc40<PFN_QVSearchForm40>(hPrinter, "QVSearchForm", DWORD(1), info, level, levels, form, macro,
                                            path);
}

// The fallback 0 counts as a failure in QVFormSetDatas, which accepts only 1.
INT QVCallGetOverlayForm(HANDLE hPrinter, PQVFORMPINFO40 info, LPCSTR name, LONG form, LPSTR path) {
  return CallFormSvc40<PFN_QVGetOverlayForm40>(hPrinter, "QVGetOverlayForm", INT(0), info, name, form, path);
}

INT QVCallSetFormConfirm40(HANDLE hPrinter, HWND owner, PQVFORMPINFO40 info, LPCSTR config, LONG form, WORD mode) {
  return CallFormSvc40<PFN_QVSetFormConfirm40>(hPrinter, "QVSetFormConfirm", INT(0), owner, info, 0, config, form,
                                                mode);
}

INT QVCallErrorForm40(HANDLE hPrinter, LONG form, LPCSTR path) {
  return CallFormSvc40<PFN_QVErrorForm40>(hPrinter, "QVErrorForm", INT(0), form, path);
}

INT QVCallGetFormListNum40(HANDLE hPrinter) {
  return CallFormSvc40<PFN_QVGetFormListNum>(hPrinter, "QVGetFormListNum", INT(0));
}

INT QVCallGetFormList40(HANDLE hPrinter, HWND owner, INT first, INT last, DWORD* filled, LONG* forms, LPSTR names) {
  return CallFormSvc40<PFN_QVGetFormList>(hPrinter, "QVGetFormList", INT(0), owner, first, last, 0, filled, forms,
                                          names);
}

INT QVCallFormDetailsDlg40(HANDLE hPrinter, HWND owner, PQVFORMPINFO40 info, WORD formService, LPCSTR config,
                           LPCSTR port, LONG* form) {
  return CallFormSvc40<PFN_QVFormDetailsDlg40>(hPrinter, "QVFormDetailsDlg", INT(0), owner, info, formService, 0,
                                               config, port, form);
}

INT QVCallCreateFormDlg40(HANDLE hPrinter, HWND owner, PQVFORMPINFO40 info, LPCSTR config, LONG* form,
                          WORD* createKind, WORD* level) {
  return CallFormSvc40<PFN_QVCreateFormDlg40>(hPrinter, "QVCreateFormDlg", INT(0), owner, info, 0, config, form,
                                              createKind, level);
}

// Gives -1 without the service, where the other dialog calls here give 0.
INT QVCallEntryFormEditDlg40(HANDLE hPrinter, HWND owner, PQVFORMPINFO40 info, LPCSTR config, LONG* form) {
  return CallFormSvc40<PFN_QVEntryFormEditDlg40>(hPrinter, "QVEntryFormEditDlg", INT(-1), owner, info, 0, config,
                                                 form);
}

INT QVCallSetDevOverlay(HANDLE hPrinter, PQVFORMPINFO40 info, WORD levelCount, const WORD* levels, WORD mode,
                        WORD selector, LPCSTR name, WORD number, WORD modeWord, LPCSTR text1, LPCSTR text2,
                        LONG* form) {
  const INT r = CallFormSvc40<PFN_QVSetDevOverlay40>(hPrinter, "QVSetDevOverlay", INT(0), info, levelCount, levels,
                                                     mode, selector, name, number, modeWord, text1, text2, form);
  // Any answer other than 1, the fallback included, is reported as 0, so callers may treat the
  // result as a plain yes or no.
  return r == 1 ? 1 : 0;
}

// Keeps pointer and count in step: a null list always comes with a count of 0, so callers may test
// either. Callers here only read the list and do not free it.
const WORD* QVFormCommandLevels(const QVMODELINFO40* m, INT* n) {
  *n = m->wCmdLevelCount;
  const WORD* w = QV40ModelList(m, m->wCmdLevelIndex, *n, 1);
  if (w == nullptr) *n = 0;
  return w;
}

INT QVCopyCommandLevels(const QVMODELINFO40* model, WORD* levels, INT max) {
  INT n = 0;
  const WORD* w = QVFormCommandLevels(model, &n);
  // Returns the number copied, not the number the model has: with 3 levels and max 2 the first two
  // are copied and 2 comes back. A negative max copies nothing.
  if (n > max) n = max > 0 ? max : 0;
  if (n > 0) std::memcpy(levels, w, static_cast<size_t>(n) * sizeof(WORD));
  return n;
}

WORD QVLastCommandLevel(const QVMODELINFO40* model, WORD current) {
  INT n = 0;
  const WORD* w = QVFormCommandLevels(model, &n);
  // Last in list order, which is not compared for size; a model without a list keeps the caller's
  // level.
  return n > 0 ? w[n - 1] : current;
}

// Translates the devmode's quality code into the model's dpi. 0xFFFF means that no entry matched
// or that the model has no readable table.
WORD QVGetResolution(const QVMODELINFO40* model, const QVDEVMODE40* pdm) {
  constexpr INT kEntryWords = 4;  // quality code, dpi, class flag, string id
  if (model == nullptr || pdm == nullptr || model->wResCount == 0) return 0xFFFF;
  const WORD* w = QV40ModelWords(model, model->wResIndex, model->wResCount * kEntryWords);
  if (w == nullptr) return 0xFFFF;
  // Only entries with class flag 0 take part. The code is compared as a signed number, because
  // dmPrintQuality is one: a stored 0xFFFC has to equal -4, not 65532.
  for (INT k = 0; k < model->wResCount; ++k, w += kEntryWords)
    if (w[2] == 0 && static_cast<SHORT>(w[0]) == pdm->dm.dmPrintQuality) return w[1];
  return 0xFFFF;
}

// Judges by the last four characters alone, folding ASCII lower case by hand so the locale has no
// say: form.gvy gives 2, and a path shorter than four characters gives 0.
INT QVFormGetFileType(LPCSTR path) {
  const size_t n = path != nullptr ? std::strlen(path) : 0;
  if (n < 4) return 0;
  char ext[5] = {};
  for (size_t k = 0; k < 4; ++k) {
    const char c = path[n - 4 + k];
    ext[k] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (std::strcmp(ext, ".GVX") == 0) return 1;
  if (std::strcmp(ext, ".GVY") == 0) return 2;
  return 0;
}

// Counts the data without its header. A type 2 file starts with a DWORD that is subtracted: 10000
// bytes with a first value of 256 give 9744. A file that cannot be opened gives 0, just like an
// empty one.
DWORD GetFileSize(LPCSTR path) {
  if (path == nullptr) return 0;
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN | KRT_FILE_FLAG_PLAIN_FILE, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  DWORD header = 0;
  if (QVFormGetFileType(path) == 2) {
    DWORD got = 0;
    // If the four bytes cannot be read in full, no header is assumed and the whole file counts.
    if (!ReadFile(f, &header, sizeof header, &got, nullptr) || got != sizeof header) header = 0;
  }
  // The two-argument overload is the platform call on the open handle, not this function again.
  const DWORD size = GetFileSize(f, nullptr);
  CloseHandle(f);
  // A header value larger than the file would wrap the unsigned subtraction below.
  if (size == INVALID_FILE_SIZE || header > size) return 0;
  return size - header;
}

// Builds the record from the devmode for QVFormSetDatas, and the caller must delete it. Without
// zoom both ratios are 100 and both papers are the same; with zoom, dmPaperSize 8 and zoomPaperId
// 9 give a page of paper 8 printed on paper 9.
PQVFORMPINFO40 QVFormPageRecord(HANDLE module, const QVMODELINFO40* model, const QVDEVMODE40* pdm) {
  if (model == nullptr || pdm == nullptr) return nullptr;
  const BOOL zoom = (pdm->featureFlags & QV40F_ZOOM) != 0;
  const LONG ratios[2] = {zoom ? pdm->zoomX : 100, zoom ? pdm->zoomY : 100};
  return QVFormCreatePInfo(module, model, QVGetResolution(model, pdm), pdm->dm.dmOrientation, pdm->dm.dmPaperSize,
                           zoom ? pdm->zoomPaperId : pdm->dm.dmPaperSize, (pdm->layoutFlags & QV40L_NUP) != 0,
                           pdm->layoutKind, ratios, pdm->commandLevel, (pdm->featureFlags & QV40F_RASTER) != 0);
}

// Refreshes the overlay fields of the devmode from the forms service. For kind 1 a form that is
// not found still returns 1 and just prints none; for kind 2 it is an error and returns 0. Any
// other kind leaves the overlay fields alone and returns 1.
INT QVFormSetDatas(HANDLE module, HANDLE hPrinter, PQVDEVMODE40 pdm, const QVMODELINFO40* model) {
  PQVFORMPINFO40 info = QVFormPageRecord(module, model, pdm);
  if (info == nullptr) return 0;
  INT result = 1;
  constexpr size_t kPath = sizeof pdm->ovlFileName;
  if (pdm->ovlKind == 1) {
    INT n = 0;
    const WORD* levels = QVFormCommandLevels(model, &n);
    // Macro and path are reset before the search, so results of an earlier job cannot pass for a
    // form found now.
    pdm->ovlMacro = 0xFFFF;
    pdm->ovlFileName[0] = 0;
    DWORD r = QVCallSearchForm(hPrinter, info, pdm->commandLevel, levels, pdm->ovlForm, &pdm->ovlMacro,
                               pdm->ovlFileName);
    // A search that named no form (not found, or no service) prints none.
    if (!QVFormSearchNamed(r, pdm->ovlMacro, pdm->ovlFileName)) {
      r = 0;
      pdm->ovlFileName[0] = 0;
    }
    // The service wrote this path, so the last byte is forced to 0 before GetFileSize reads it as
    // a string.
    pdm->ovlFileName[kPath - 1] = 0;
    pdm->ovlFileSize = GetFileSize(pdm->ovlFileName);
    // One DWORD carries three answers. For 0x02580102 the low two bits give placement 2, the
    // second byte gives 1 and the high word gives resolution 600.
    pdm->ovlPlacement = static_cast<WORD>(r & 0x3);
    pdm->ovlWord636 = static_cast<WORD>((r >> 8) & 0xFF);
    pdm->ovlResolution = static_cast<WORD>(r >> 16);
  } else if (pdm->ovlKind == 2) {
    if (QVCallGetOverlayForm(hPrinter, info, "", pdm->ovlForm, pdm->ovlFileName) != 1) {
      // Terminated here as well as after the branch, because the error call reads the path first.
      pdm->ovlFileName[kPath - 1] = 0;
      QVCallErrorForm40(hPrinter, pdm->ovlForm, pdm->ovlFileName);
      result = 0;
    }
    pdm->ovlFileName[kPath - 1] = 0;
  }
  // The record and its name handles must live until the last service call that was given them, so
  // every branch ends here.
  QVFormDeletePInfo(info);
  return result;
}
