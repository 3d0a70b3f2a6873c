// DrvDeviceCapabilities: applications' questions about the printer (papers,
// their sizes and names, sources, devmode sizes and versions, copies),
// answered from the settings in use, the model resources and the forms
// database. The printer is opened for use only, for the one call.
#include <cstring>

#include "nt351/ui/dlgshared.h"
#include "nt351/ui/setup351.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "settings/modelwalk.h"
#include "settings/olddevmode.h"
#include "settings/qvcommon.h"

namespace {

constexpr DWORD kFail = GDI_ERROR;
constexpr INT kNameChars = 32;
constexpr INT kPaperNameChars = 64;
constexpr INT kBinNameChars = 24;
constexpr DWORD kOrientation = 90;
constexpr INT kMaxSources = 64 + QV_OPT_SOURCES;

// Everything one call holds, released on every road out.
struct Call {
  HANDLE hPrinter = nullptr;
  QVMODELINFO* model = nullptr;
  PQVFORMENTRY forms = nullptr;
  QVPAPERSIZE* sizes = nullptr;
  BYTE* names = nullptr;
  CHAR (*text)[QV_SOURCE_NAME_CHARS] = nullptr;
  ~Call() {
    if (text != nullptr) GlobalFree(text);
    if (names != nullptr) GlobalFree(names);
    if (sizes != nullptr) GlobalFree(sizes);
    if (forms != nullptr) GlobalFree(forms);
    if (model != nullptr) GlobalFree(model);
    if (hPrinter != nullptr) ClosePrinter(hPrinter);
  }
};

DWORD Invalid() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return kFail;
}

// The settings the answers come from. TRUE, or FALSE with *result the
// failure to give.
bool Settings(Call* call, const DEVMODEW* given, PQVDEVMODE351 work, DWORD* result) {
  *result = kFail;
  bool have = false;
  if (given != nullptr) {
    // Only a record whose four version fields say it is whole is taken
    // whole; any other goes to the converter with the size it claims.
    have = QVTakeCallerDevmode(given, work, call->hPrinter) != FALSE;
    if (!have) std::memset(work, 0, sizeof *work);
  }
  WCHAR driver[kNameChars + 1] = {};
  if (!QVGetPrinterInfo(call->hPrinter, driver)) return false;
  if (have) {
    if (!QVIsCurrentDevmode(&work->dm) || QVWStrncmp(work->szModelName, driver, kNameChars) != 0) {
      *result = Invalid();
      return false;
    }
    return true;
  }
  if (QVGetRegDevmode(call->hPrinter, work)) return true;
  std::memset(work, 0, sizeof *work);
  QVMODELINFO* model = QVModelFromName(driver);
  if (model == nullptr) return false;
  const bool ok = QVGetDefDevmode(work, model, call->hPrinter) != 0;
  GlobalFree(model);
  return ok;
}

// The model of the settings, their form name and the printer's installed
// options, for the list answers.
bool Prepare(Call* call, PQVDEVMODE351 work) {
  call->model = QVModelFromName(work->szModelName);
  if (call->model == nullptr) return false;
  if (!QVSetFormName(call->model, work, call->hPrinter)) return false;
  QVMergeRegData(call->hPrinter, work);
  return true;
}

INT ModelPaperCount(const QVMODELINFO* model) { return model->sStdPaperCount + model->sExtPaperCount; }

// The row of resource 513 for a paper, or NULL.
const QVPAPERSIZE* SizeRow(const QVPAPERSIZE* rows, DWORD count, INT id) {
  for (DWORD i = 0; i < count && rows[i].wPaperID != 0; ++i)
    if (rows[i].wPaperID == id) return &rows[i];
  return nullptr;
}

void PutWide(LPWSTR slot, INT chars, LPCWSTR text) {
  INT i = 0;
  for (; text[i] && i < chars - 1; ++i) slot[i] = text[i];
  for (; i < chars; ++i) slot[i] = 0;
}

// The paper lists: the model's papers with the user forms before the last
// one (the user-defined size) when the settings offer them.
DWORD Papers(Call* call, const QVDEVMODE351* work, WORD index, LPVOID out) {
  const QVMODELINFO* model = call->model;
  DWORD rowCount = 0;
  if (index == DC_PAPERSIZE && out != nullptr) {
    call->sizes = static_cast<QVPAPERSIZE*>(QVGetResource(1, QVRES_PAPERSIZE));
    if (call->sizes == nullptr) return kFail;
    rowCount = static_cast<DWORD>(GlobalSize(GlobalHandle(call->sizes)) / sizeof(QVPAPERSIZE));
  }
  INT formCount = 0;
  if (work->dwUserForms == 1) {
    // A forms database that cannot be read fails the answer: a list
    // without the forms would look complete.
    call->forms = QVGetFormBase(call->hPrinter, model, &formCount);
    if (call->forms == nullptr) return kFail;
  }
  const INT papers = ModelPaperCount(model);
  DWORD n = 0;
  auto* ids = static_cast<WORD*>(out);
  auto* pairs = static_cast<LONG*>(out);
  auto* names = static_cast<WCHAR*>(out);
  for (INT j = 0; j < papers; ++j) {
    WORD id = 0;
    if (!QVModelPaper(model, j, &id, nullptr)) return kFail;
    if (j == papers - 1) {
      for (INT f = 0; f < formCount; ++f, ++n) {
        if (out == nullptr) continue;
        const QVFORMENTRY& form = call->forms[f];
        if (index == DC_PAPERS) {
          ids[n] = static_cast<WORD>(QV_PAPER_FORM_FIRST + f);
        } else if (index == DC_PAPERSIZE) {
          pairs[2 * n] = static_cast<LONG>(form.dwWidth);
          pairs[2 * n + 1] = static_cast<LONG>(form.dwLength);
        } else {
          CHAR name[QV_FORM_ENTRY_NAME + 1] = {};
          std::memcpy(name, form.szName, QV_FORM_ENTRY_NAME);
          LPWSTR wide = QVMultibyteToUnicode(name);
          if (wide == nullptr) return kFail;
          PutWide(names + n * kPaperNameChars, kPaperNameChars, wide);
          GlobalFree(wide);
        }
      }
    }
    if (out != nullptr) {
      if (index == DC_PAPERS) {
        ids[n] = id;
      } else if (index == DC_PAPERSIZE) {
        if (id == QV_PAPER_USER) {
          if (model->sResX < 1 || model->sResY < 1) return kFail;
          pairs[2 * n] = QVrdiv(static_cast<LONG>(work->dwUserWidth) * 254, model->sResX);
          pairs[2 * n + 1] = QVrdiv(static_cast<LONG>(work->dwUserLength) * 254, model->sResY);
        } else if (const QVPAPERSIZE* row = SizeRow(call->sizes, rowCount, id)) {
          pairs[2 * n] = row->wWidth;
          pairs[2 * n + 1] = row->wLength;
        }
      } else {
        WCHAR name[kPaperNameChars] = {};
        if (QVLoadStringW(QVModule(), QVSTR_PAPER_BASE + id, name, kPaperNameChars) == 0) return kFail;
        PutWide(names + n * kPaperNameChars, kPaperNameChars, name);
      }
    }
    ++n;
  }
  return n;
}

// The source lists, as the document dialog shows them.
DWORD Sources(Call* call, const QVDEVMODE351* work, WORD index, LPVOID out) {
  const bool named = index == DC_BINNAMES && out != nullptr;
  if (named) {
    call->names = static_cast<BYTE*>(QVGetResource(call->model->sModelID, QVRES_SOURCENAMES));
    if (call->names == nullptr) return kFail;
    call->text = static_cast<CHAR(*)[QV_SOURCE_NAME_CHARS]>(GlobalAlloc(GPTR, kMaxSources * QV_SOURCE_NAME_CHARS));
    if (call->text == nullptr) return kFail;
  }
  const DWORD cbNames = named ? static_cast<DWORD>(GlobalSize(GlobalHandle(call->names))) : 0;
  INT ids[kMaxSources];
  const INT n = QVShownSources(call->model, work, call->names, cbNames, ids, named ? call->text : nullptr,
                               kMaxSources);
  if (n < 0) return kFail;
  if (out == nullptr) return static_cast<DWORD>(n);
  for (INT i = 0; i < n; ++i) {
    if (index == DC_BINS) {
      static_cast<WORD*>(out)[i] = static_cast<WORD>(ids[i]);
      continue;
    }
    LPWSTR wide = QVMultibyteToUnicode(call->text[i]);
    if (wide == nullptr) return kFail;
    // A longer name is cut to what its slot holds with its terminator.
    PutWide(static_cast<WCHAR*>(out) + i * kBinNameChars, kBinNameChars, wide);
    GlobalFree(wide);
  }
  return static_cast<DWORD>(n);
}

}  // namespace

KRT_EXPORT DWORD DrvDeviceCapabilities(LPWSTR pPrinterName, LPWSTR, WORD iIndex, LPVOID pOutput,
                                       const DEVMODEW* pdm) {
  Call call;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (pPrinterName == nullptr || !OpenPrinterW(pPrinterName, &call.hPrinter, &access)) {
    call.hPrinter = nullptr;
    return kFail;
  }
  QVDEVMODE351 work{};
  DWORD failed = kFail;
  if (!Settings(&call, pdm, &work, &failed)) return failed;
  switch (iIndex) {
    case DC_PAPERS:
    case DC_PAPERSIZE:
    case DC_PAPERNAMES:
    case DC_BINS:
    case DC_BINNAMES:
    case DC_COPIES:
      if (!Prepare(&call, &work)) return kFail;
      break;
    default: break;
  }
  switch (iIndex) {
    case DC_FIELDS: return work.dm.dmFields;
    case DC_PAPERS:
    case DC_PAPERSIZE:
    case DC_PAPERNAMES: return Papers(&call, &work, iIndex, pOutput);
    case DC_BINS:
    case DC_BINNAMES: return Sources(&call, &work, iIndex, pOutput);
    case DC_DUPLEX: return (work.dm.dmFields & DM_DUPLEX) ? static_cast<DWORD>(work.dm.dmDuplex) : 0;
    case DC_SIZE: return work.dm.dmSize;
    case DC_EXTRA: return work.dm.dmDriverExtra;
    case DC_VERSION: return work.dm.dmSpecVersion;
    case DC_DRIVER: return work.dm.dmDriverVersion;
    case DC_ORIENTATION: return kOrientation;
    case DC_COPIES: return static_cast<DWORD>(static_cast<LONG>(call.model->sMaxCopies));
    default: return kFail;
  }
}
