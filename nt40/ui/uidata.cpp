// The sheet record: building and releasing it, the devmode handed back to
// the caller, the tray names, the check for settings the printer cannot
// carry out together, and the tentative-change pair.
#include <cstring>

#include "nt351/ui/common/halftone.h"
#include "nt40/ui/setup40.h"
#include "nt40/ui/stamp40.h"
#include "platform/base/globalmem.h"
#include "platform/base/heap.h"
#include "platform/base/module.h"
#include "platform/gdi/dc.h"
#include "settings/nt40/qvsvc40.h"
#include "settings/qvcommon.h"
#include "settings/ttstable.h"

namespace {

constexpr SIZE_T kHeapInitial = 8192;
constexpr WORD kLongPaper = 4318;           // 0.1 mm: 17 inches
constexpr BYTE kModelLongPaper = 0x10;      // model flag byte 77
constexpr SHORT kHighResolution = -4;
constexpr SHORT kSourceManual = 3;

template <class T>
void FreeBlock(T*& p) {
  if (p != nullptr) QV40Free(p);
  p = nullptr;
}

// The substitution table the printer holds, else the model's default.
bool LoadSubstTable(PQVUIDATA r) {
  PQVTTSENTRY table = nullptr;
  DWORD count = 0;
  const INT held = QVReadTTSTable(&QVTTSUserIO, r->hPrinter, &table, &count);
  if (held == QV_TTS_BROKEN) return false;
  if (held == QV_TTS_HELD) {
    // The count is kept in 16 bits; a larger one is no table of ours.
    if (count > 0xFFFF) {
      QVTTSUserIO.release(table);
      return false;
    }
    r->pSubstTable = table;
    r->wSubstCount = static_cast<WORD>(count);
    return true;
  }
  DWORD n = 0;
  r->pSubstTable = static_cast<PQVTTSENTRY>(QVGetDefaultSubstTable(QVModule40(), r->hPrinter, r->pModel->wSubstTableId, &n));
  if (r->pSubstTable == nullptr || n > 0xFFFF) return false;
  r->wSubstCount = static_cast<WORD>(n);
  return true;
}

// The store of the driver directory's "2" subfolder, kept open for the
// record's life. Nothing here fails the record.
void OpenTagStore(PQVUIDATA r) {
  r->hTagDll = GetTagDll();
  QVTagGetProcs(r->hTagDll, &r->tag);
  r->hTag = OpenTagFiles(&r->tag);
}

// The form that is printed: the zoom's output paper when zoom is on.
WORD PrintedForm(const QVDEVMODE40* pdm) {
  return (pdm->featureFlags & QV40F_ZOOM) ? pdm->zoomPaperId : static_cast<WORD>(pdm->dm.dmPaperSize);
}

// Bytes of the form table: its count word and its entries. (Counting one
// entry more than the table holds would read and write past its block.)
SIZE_T FormsBytes(const QVFORMBASE40* forms) {
  return offsetof(QVFORMBASE40, Entry) + static_cast<SIZE_T>(forms->wCount) * sizeof(QVFORMENTRY40);
}

}  // namespace

PQVMODELINFO40 GetLogPrinter(HANDLE hPrinter, LPWSTR nameOut) {
  WCHAR name[32] = {};
  if (!QVGetDriverInfo(hPrinter, name)) return nullptr;
  if (nameOut != nullptr) std::memcpy(nameOut, name, sizeof name);
  LPSTR ansi = QVUnicodeToMultibyte40(name);
  if (ansi == nullptr) return nullptr;
  const INT id = QVGetPrinterID(QVModule40(), ansi);
  QV40Free(ansi);
  if (id < 1) return nullptr;
  return static_cast<PQVMODELINFO40>(QVGetResource(QVModule40(), id, QV40RES_MODEL));
}

PQVUIDATA FillUiData(HANDLE hPrinter, const DEVMODEW* pdmIn, WORD mode) {
  // 1. The heap and the record on it.
  HANDLE heap = HeapCreate(HEAP_NO_SERIALIZE, kHeapInitial, 0);
  if (heap == nullptr) return nullptr;
  auto* r = static_cast<PQVUIDATA>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(QVUIDATA)));
  if (r == nullptr) {
    HeapDestroy(heap);
    return nullptr;
  }
  r->hHeap = heap;
  r->hPrinter = hPrinter;
  r->wFontCurrent = 0xFFFF;
  HANDLE module = QVModule40();
  auto fail = [&]() -> PQVUIDATA {
    FreeUiData(r);
    return nullptr;
  };

  // 2. Model table and name, paper table, form table.
  r->pModel = GetLogPrinter(hPrinter, r->szModelName);
  if (r->pModel == nullptr) return fail();
  r->pPaperTable = QVGetPaperTable40(module);
  if (r->pPaperTable == nullptr) return fail();
  r->pForms = QVGetFormBase(module, hPrinter, r->pModel);
  if (r->pForms == nullptr) return fail();

  // 3. The device property record with the printer's name.
  r->pProperty = static_cast<PQVDEVPROPERTY>(QV40Alloc(sizeof(QVDEVPROPERTY)));
  if (r->pProperty == nullptr) return fail();
  QVLoadDeviceProperty(module, r->pModel, r->pForms, hPrinter, r->pProperty);

  // 4. The working devmode (left zeroed for the device sheet).
  r->pDevmode = static_cast<PQVDEVMODE40>(QV40Alloc(sizeof(QVDEVMODE40)));
  if (r->pDevmode == nullptr) return fail();
  if (mode != QV_UI_DEVICE) {
    if (!QVStartDevmode40(module, pdmIn, hPrinter, r->pModel, r->pForms, r->pDevmode)) return fail();
    QVValidateDevMode(r->pModel, r->pDevmode, r->pProperty, hPrinter, r->pForms, r->pPaperTable);
  }

  // 5. The font-substitution table.
  if (!LoadSubstTable(r)) return fail();

  // 6. Mode, language, halftone data.
  r->wMode = mode;
  r->dwLocalised = QVLangIsSupport() ? 1 : 0;
  vGetDeviceHTData(hPrinter, nullptr);

  // 7. The tag store.
  OpenTagStore(r);
  return r;
}

void FreeUiData(PQVUIDATA r) {
  if (r == nullptr) return;
  if (r->hTag != nullptr && r->tag.pfnCloseTag != nullptr) r->tag.pfnCloseTag(r->hTag);
  r->hTag = nullptr;
  if (r->hTagDll != nullptr) FreeLibrary(r->hTagDll);
  FreeBlock(r->pPaperTable);
  FreeBlock(r->pModel);
  FreeBlock(r->pForms);
  FreeBlock(r->pProperty);
  FreeBlock(r->pDevmode);
  FreeBlock(r->pSubstTable);
  // What the Watermark dialog leaves: its preview bitmap and font-id table
  // (and, after a dialog that was not ended, its faces and button fonts).
  QVStampFreeDib(&r->stampDib);
  QVDevFontFreeList(r);
  FreeBlock(r->pFontIds);
  if (r->hBoldFont != nullptr) DeleteObject(r->hBoldFont);
  if (r->hItalicFont != nullptr) DeleteObject(r->hItalicFont);
  for (HBITMAP& b : r->hBitmaps)
    if (b != nullptr) DeleteObject(b);
  if (r->hUtilityIcon != nullptr) DeleteObject(r->hUtilityIcon);
  if (r->hPatternList != nullptr) ImageList_Destroy(r->hPatternList);
  if (r->hPreviewList != nullptr) ImageList_Destroy(r->hPreviewList);
  HeapDestroy(r->hHeap);  // the record and the page descriptors with it
}

BOOL ConvertDevmodeOut(const QVDEVMODE40* ours, const DEVMODEW* pdmIn, DEVMODEW* pdmOut) {
  if (ours == nullptr || pdmOut == nullptr) return FALSE;
  if (pdmIn == nullptr) {
    std::memcpy(pdmOut, ours, static_cast<size_t>(ours->dm.dmSize) + ours->dm.dmDriverExtra);
    return TRUE;
  }
  const DEVMODEW& o = ours->dm;
  const WORD spec = pdmIn->dmSize >= o.dmSize ? o.dmSpecVersion : pdmIn->dmSpecVersion;
  const WORD size = pdmIn->dmSize >= o.dmSize ? o.dmSize : pdmIn->dmSize;
  const WORD driver = pdmIn->dmDriverExtra >= o.dmDriverExtra ? o.dmDriverVersion : pdmIn->dmDriverVersion;
  const WORD extra = pdmIn->dmDriverExtra >= o.dmDriverExtra ? o.dmDriverExtra : pdmIn->dmDriverExtra;
  pdmOut->dmSpecVersion = spec;
  pdmOut->dmSize = size;
  pdmOut->dmDriverVersion = driver;
  pdmOut->dmDriverExtra = extra;
  return ConvertDevmode(&o, pdmOut) > 0;
}

WORD TrayIdToNamestringId(const QVMODELINFO40* model, WORD sourceId) {
  if (model == nullptr) return 0;
  for (BOOL optional : {FALSE, TRUE}) {
    const INT n = optional ? model->wOptSrcCount : model->wStdSrcCount;
    for (INT k = 0; k < n; ++k) {
      const QVSOURCE40* s = QV40ModelSource(model, optional, k);
      if (s == nullptr) break;
      if (s->wSource == sourceId) return s->wStringId;
    }
  }
  return 0;
}

WORD QVGetOutputTrayStringID(const QVMODELINFO40* model, WORD trayId) {
  if (model == nullptr) return 0;
  const WORD lists[2][2] = {{model->wStdTrayCount, model->wStdTrayIndex}, {model->wOptTrayCount, model->wOptTrayIndex}};
  for (const auto& l : lists) {
    const WORD* w = QV40ModelList(model, l[1], l[0], 2);
    for (INT k = 0; w != nullptr && k < l[0]; ++k)
      if (w[2 * k] == trayId) return w[2 * k + 1];
  }
  return 0;
}

BOOL IsPoorDevmode(const QVUIDATA* r, WORD* flags) {
  if (flags != nullptr) *flags = 0;
  const QVDEVMODE40* pdm = r->pDevmode;
  const WORD form = PrintedForm(pdm);
  auto found = [&](WORD bit) {
    if (flags != nullptr) *flags = bit;
    return TRUE;
  };
  // Such paper must come from the manual feed at 300 dpi.
  if ((r->pModel->bFlagsB & kModelLongPaper) &&
      (pdm->dm.dmDefaultSource != kSourceManual || pdm->dm.dmPrintQuality == kHighResolution)) {
    WORD width = 0, length = 0;
    if (QVGetFormMMSize(form, r->pForms, &width, &length) && length >= kLongPaper) return found(QV_POOR_LONG_PAPER);
  }
  if (pdm->layoutFlags & QV40L_DUPLEX) {
    if (!QVIsDuplexPaper(QVGetPrnFormId(form, r->pForms)) || pdm->mediaType != 0) return found(QV_POOR_DUPLEX);
    return FALSE;
  }
  if ((pdm->layoutFlags & QV40L_NUP) && pdm->layoutKind == 2) return found(QV_POOR_TWO_UP);
  return FALSE;
}

BOOL BackupPrivateData(PQVUIDATA r, PQVDEVMODE40* devmodeOut, PQVFORMBASE40* formsOut) {
  auto* dm = static_cast<PQVDEVMODE40>(HeapAlloc(r->hHeap, HEAP_ZERO_MEMORY, sizeof(QVDEVMODE40)));
  auto* forms = static_cast<PQVFORMBASE40>(HeapAlloc(r->hHeap, HEAP_ZERO_MEMORY, FormsBytes(r->pForms)));
  if (dm == nullptr || forms == nullptr) {
    if (dm != nullptr) HeapFree(r->hHeap, 0, dm);
    if (forms != nullptr) HeapFree(r->hHeap, 0, forms);
    return FALSE;
  }
  std::memcpy(dm, r->pDevmode, sizeof *dm);
  std::memcpy(forms, r->pForms, FormsBytes(r->pForms));
  r->pSavedDevmode = r->pDevmode;
  r->pSavedForms = r->pForms;
  r->pDevmode = dm;
  r->pForms = forms;
  if (devmodeOut != nullptr) *devmodeOut = dm;
  if (formsOut != nullptr) *formsOut = forms;
  return TRUE;
}

void RestorePrivateData(PQVUIDATA r, PQVDEVMODE40* devmodeInOut, PQVFORMBASE40* formsInOut, BOOL keep) {
  if (r->pSavedDevmode == nullptr || r->pSavedForms == nullptr) return;  // nothing tentative
  PQVDEVMODE40 copy = r->pDevmode;
  PQVFORMBASE40 forms = r->pForms;
  if (keep) {
    std::memcpy(r->pSavedDevmode, copy, sizeof *copy);
    std::memcpy(r->pSavedForms, forms, FormsBytes(r->pSavedForms));
  }
  r->pDevmode = r->pSavedDevmode;
  r->pForms = r->pSavedForms;
  r->pSavedDevmode = nullptr;
  r->pSavedForms = nullptr;
  HeapFree(r->hHeap, 0, copy);
  HeapFree(r->hHeap, 0, forms);
  if (devmodeInOut != nullptr) *devmodeInOut = r->pDevmode;
  if (formsInOut != nullptr) *formsInOut = r->pForms;
}
