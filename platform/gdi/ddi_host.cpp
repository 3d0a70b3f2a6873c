// Engine side of the device-driver interface.
#include "platform/gdi/ddi_host.h"

#include "platform/gdi/ddi_draw.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/spooler/spooler.h"
#include "platform/gdi/ddi_fonts.h"
#include "platform/gdi/eng40.h"

// Loads a printer graphics DLL, collects the functions it offers into a table by index, and
// enables, resets, restarts and disables PDEVs through that table. A PDEV holds a plain pointer to
// its driver, so it has to be disabled before the driver is unloaded. Its device fonts are queried
// once it is complete and forgotten before the driver disables it. The remaining functions gather
// notes on characters and barcodes in fixed-size lists without duplicates, where one barcode note
// can be held back until it is kept or dropped.
KRT_API KRT_DDI_DRIVER* KrtDdiLoadDriver(LPCWSTR name, ULONG iEngineVersion) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HMODULE mod = LoadLibraryW(name);
  if (mod == nullptr) return nullptr;
  auto enable = reinterpret_cast<PFN_DrvEnableDriver>(reinterpret_cast<PFN>(GetProcAddress(mod, "DrvEnableDriver")));
  if (enable == nullptr) {
    // FreeLibrary may change the last error, so the reason for the failure is saved across it.
    DWORD err = GetLastError();
    FreeLibrary(mod);
    SetLastError(err);
    return nullptr;
  }
  DRVENABLEDATA ded{};
  // Cleared first so that a driver which fails without setting an error can be recognised; that
  // case is reported as ERROR_INVALID_FUNCTION.
  SetLastError(ERROR_SUCCESS);
  if (!enable(iEngineVersion, sizeof ded, &ded)) {
    DWORD err = GetLastError();
    FreeLibrary(mod);
    SetLastError(err ? err : ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  auto* drv = new (std::nothrow) KRT_DDI_DRIVER{};
  if (drv == nullptr) {
    FreeLibrary(mod);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  drv->module = mod;
  DWORD n = GetModuleFileNameW(mod, drv->fileName, MAX_PATH);
  // A result of MAX_PATH means the path was cut short. The name is then left empty, and
  // EngGetDriverName answers NULL for it.
  if (n >= MAX_PATH) drv->fileName[0] = 0;
  drv->iDriverVersion = ded.iDriverVersion;
  drv->iEngineVersion = iEngineVersion;
  drv->cFunctions = ded.c;
  // A count without a table is refused; a count of 0 passes and leaves the function table all
  // null.
  bool bad = ded.c != 0 && ded.pdrvfn == nullptr;
  for (ULONG i = 0; !bad && i < ded.c; ++i) {
    // The index comes from the driver and is checked before it selects a slot to write. If an
    // index is listed twice, the later entry wins.
    if (ded.pdrvfn[i].iFunc > INDEX_LAST)
      bad = true;
    else
      drv->pfn[ded.pdrvfn[i].iFunc] = ded.pdrvfn[i].pfn;
  }
  if (bad) {
    // The driver is already enabled at this point, so it is unloaded through the path that calls
    // DrvDisableDriver. The error is set afterwards because those calls may change it.
    KrtDdiUnloadDriver(drv);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return drv;
}

KRT_API PFN KrtDdiFunction(const KRT_DDI_DRIVER* drv, ULONG index) {
  // A null driver also gives NULL, so KrtDdiEnablePDEV catches a null drv with its test for
  // missing functions.
  if (drv == nullptr || index > INDEX_LAST) return nullptr;
  return drv->pfn[index];
}

KRT_API void KrtDdiUnloadDriver(KRT_DDI_DRIVER* drv) {
  if (drv == nullptr) return;
  // Looked up as an export of the DLL, not in the function table; a DLL without it is simply
  // freed.
  auto disable = reinterpret_cast<PFN_DrvDisableDriver>(reinterpret_cast<PFN>(GetProcAddress(drv->module, "DrvDisableDriver")));
  if (disable) disable();
  FreeLibrary(drv->module);
  delete drv;
}

namespace {

// The name of the printer's driver, as the engine names the device.
bool DriverName(HANDLE hPrinter, std::u16string* out) {
  DWORD needed = 0;
  // This call only asks for the size, which covers the strings behind the structure too. pName
  // points into buf, so it is copied out before buf goes away.
  GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_2W)) return false;
  std::vector<BYTE> buf(needed);
  auto* info = reinterpret_cast<DRIVER_INFO_2W*>(buf.data());
  if (!GetPrinterDriverW(hPrinter, nullptr, 2, buf.data(), needed, &needed) || info->pName == nullptr) return false;
  *out = info->pName;
  return true;
}

}  // namespace

KRT_API KRT_DDI_PDEV* KrtDdiEnablePDEV(KRT_DDI_DRIVER* drv, const DEVMODEW* pdm, LPCWSTR pwszDeviceName,
                                       HANDLE hPrinter) {
  auto enable = reinterpret_cast<PFN_DrvEnablePDEV>(KrtDdiFunction(drv, INDEX_DrvEnablePDEV));
  auto complete = reinterpret_cast<PFN_DrvCompletePDEV>(KrtDdiFunction(drv, INDEX_DrvCompletePDEV));
  if (enable == nullptr || complete == nullptr) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  auto* pdev = new (std::nothrow) KRT_DDI_PDEV{};
  if (pdev == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  pdev->driver = drv;
  // The driver receives its own copy of the name: it may not write into the
  // caller's string.
  WCHAR name[MAX_PATH] = {};
  std::u16string driverName;
  // driverName is declared outside this statement because pwszDeviceName points into it until the
  // copy below. If the lookup fails, the driver gets an empty name.
  if (pwszDeviceName == nullptr && DriverName(hPrinter, &driverName)) pwszDeviceName = driverName.c_str();
  if (pwszDeviceName) {
    size_t n = 0;
    while (n + 1 < MAX_PATH && pwszDeviceName[n]) ++n;
    // At most MAX_PATH - 1 characters are copied, so the zeroed array always supplies the
    // terminator.
    std::memcpy(name, pwszDeviceName, n * sizeof(WCHAR));
  }
  // From the NT 4.0 interface on, the engine's device handle travels in
  // the slot of the older drivers' data file.
  LPWSTR dataFileOrDevice = drv->iEngineVersion >= DDI_DRIVER_VERSION_400
                                ? reinterpret_cast<LPWSTR>(KrtDdiDeviceHandle(pdev))
                                : nullptr;
  SetLastError(ERROR_SUCCESS);
  pdev->dhpdev = enable(const_cast<DEVMODEW*>(pdm), nullptr, HS_DDI_MAX, pdev->patterns, sizeof pdev->gdiinfo,
                        reinterpret_cast<ULONG*>(&pdev->gdiinfo), sizeof pdev->devinfo, &pdev->devinfo,
                        dataFileOrDevice, name, hPrinter);
  // No handle means there is nothing to pass to DrvDisablePDEV, so only the engine's own structure
  // is deleted.
  if (pdev->dhpdev == nullptr) {
    DWORD err = GetLastError();
    delete pdev;
    SetLastError(err ? err : ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  pdev->hPrinter = hPrinter;
  // The device context's settings are those of its printer's jobs, as the
  // engine opens a device context's printer with its devmode: the spooler
  // hands them to the printer's user-mode driver module with each job.
  if (pdm != nullptr && hPrinter != nullptr) {
    PRINTER_DEFAULTSW defaults{nullptr, const_cast<DEVMODEW*>(pdm), 0};
    ResetPrinterW(hPrinter, &defaults);
  }
  complete(pdev->dhpdev, KrtDdiDeviceHandle(pdev));
  KrtDdiQueryDeviceFonts(pdev);
  return pdev;
}

KRT_API void KrtDdiDisablePDEV(KRT_DDI_PDEV* pdev) {
  if (pdev == nullptr) return;
  // The surface and the font list go first, as both depend on driver data that DrvDisablePDEV may
  // free. The clip array belongs to the PDEV and is deleted with it.
  KrtDdiDisableSurface(pdev);
  KrtDdiForgetDeviceFonts(pdev);
  auto disable = reinterpret_cast<PFN_DrvDisablePDEV>(KrtDdiFunction(pdev->driver, INDEX_DrvDisablePDEV));
  if (disable) disable(pdev->dhpdev);
  delete[] pdev->clip;
  delete pdev;
}

KRT_API KRT_DDI_PDEV* KrtDdiResetPDEV(KRT_DDI_PDEV* old, const DEVMODEW* pdm) {
  if (old == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The old PDEV is not taken apart until the driver has accepted the reset, so a failure up to
  // that point leaves it with the caller. No name is passed, so it is looked up from the printer
  // handle.
  KRT_DDI_PDEV* pdev = KrtDdiEnablePDEV(old->driver, pdm, nullptr, old->hPrinter);
  if (pdev == nullptr) return nullptr;
  auto reset = KRT_DDI_FN(old->driver, DrvResetPDEV);
  SetLastError(ERROR_SUCCESS);
  if (reset && !reset(old->dhpdev, pdev->dhpdev)) {
    DWORD err = GetLastError();
    KrtDdiDisablePDEV(pdev);
    SetLastError(err ? err : ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  // Read now because old is deleted before the answer is needed.
  const bool hadSurface = old->hsurf != nullptr;
  pdev->jobId = old->jobId;
  pdev->inDoc = old->inDoc;
  pdev->inPage = old->inPage;
  // The document goes on on the new PDEV: disabling the old one must not
  // end or abort it.
  old->inDoc = old->inPage = FALSE;
  old->jobId = 0;
  // The device context keeps its clip region.
  pdev->clip = old->clip;
  pdev->cClip = old->cClip;
  // Notes gathered so far, a held barcode note included, continue on the new PDEV.
  pdev->textNotes = old->textNotes;
  // The array now belongs to the new PDEV; if old kept the pointer, disabling it would free the
  // array under its new owner.
  old->clip = nullptr;
  old->cClip = 0;
  KrtDdiDisablePDEV(old);
  if (hadSurface && !KrtDdiEnableSurface(pdev)) {
    DWORD err = GetLastError();
    KrtDdiDisablePDEV(pdev);
    SetLastError(err ? err : ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  return pdev;
}

KRT_API BOOL KrtDdiRestartPDEV(KRT_DDI_PDEV* pdev, const DEVMODEW* pdm) {
  if (pdev == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto restart = KRT_DDI_FN(pdev->driver, DrvRestartPDEV);
  if (restart == nullptr) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  // The driver writes to copies, which are taken over only when it succeeds, so a refusal leaves
  // the engine's records as they were.
  GDIINFO gi = pdev->gdiinfo;
  DEVINFO di = pdev->devinfo;
  HSURF patterns[HS_DDI_MAX];
  std::memcpy(patterns, pdev->patterns, sizeof patterns);
  SetLastError(ERROR_SUCCESS);
  if (!restart(pdev->dhpdev, const_cast<DEVMODEW*>(pdm), HS_DDI_MAX, patterns, sizeof gi,
               reinterpret_cast<ULONG*>(&gi), sizeof di, &di)) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  pdev->gdiinfo = gi;
  pdev->devinfo = di;
  std::memcpy(pdev->patterns, patterns, sizeof patterns);
  // The kept font pointers date from before the restart, so they are dropped and the driver is
  // asked again.
  KrtDdiForgetDeviceFonts(pdev);
  KrtDdiQueryDeviceFonts(pdev);
  return TRUE;
}

KRT_API LPWSTR EngGetDriverName(HANDLE hdev) {
  auto* pdev = reinterpret_cast<KRT_DDI_PDEV*>(hdev);
  if (pdev == nullptr || pdev->driver == nullptr || pdev->driver->fileName[0] == 0) return nullptr;
  return pdev->driver->fileName;
}

KRT_API void KrtEngNoteChar(HDEV hdev, ULONG kind, ULONG codePoint) {
  auto* pdev = reinterpret_cast<KRT_DDI_PDEV*>(hdev);
  if (pdev) KrtTextNotesAddChar(&pdev->textNotes, kind, codePoint);
}

// chars counts every occurrence, while kept lists each code point once. When the list is full, a
// repeat of a listed code point only raises the count; a new one sets more.
KRT_API void KrtTextNotesAddChar(KRT_TEXTNOTES* notes, ULONG kind, ULONG codePoint) {
  if (notes == nullptr || kind >= KRT_NOTE_CHAR_KINDS) return;
  KRT_TEXTNOTES& n = *notes;
  ++n.chars[kind];
  ULONG& kept = n.keptCount[kind];
  for (ULONG i = 0; i < kept && i < KRT_NOTE_MAX_CHARS; ++i)
    if (n.kept[kind][i] == codePoint) return;
  if (kept < KRT_NOTE_MAX_CHARS)
    n.kept[kind][kept++] = codePoint;
  else
    n.more[kind] = TRUE;
}

namespace {

// Text is compared only as far as it is stored, and the face only up to its terminator, since
// leftovers behind either do not make two notes different.
bool SameBarNote(const KRT_BARNOTE& a, const KRT_BARNOTE& b) {
  if (a.cause != b.cause || a.textCount != b.textCount || a.textCut != b.textCut || a.size != b.size ||
      a.least != b.least || a.most != b.most || a.takes != b.takes || a.has != b.has || a.codePoint != b.codePoint)
    return false;
  for (ULONG i = 0; i < a.textCount && i < KRT_NOTE_BAR_TEXT; ++i)
    if (a.text[i] != b.text[i]) return false;
  for (ULONG i = 0; i < KRT_NOTE_BAR_FACE; ++i) {
    if (a.face[i] != b.face[i]) return false;
    if (a.face[i] == 0) break;
  }
  return true;
}

// A repeated note takes no slot, and barMore is set only when a new note finds the list full.
void KeepBarNote(KRT_TEXTNOTES* n, const KRT_BARNOTE& note) {
  if (note.cause >= KRT_NOTE_BAR_CAUSES) return;
  for (ULONG i = 0; i < n->barCount && i < KRT_NOTE_MAX_BARS; ++i)
    if (SameBarNote(n->bars[i], note)) return;
  if (n->barCount < KRT_NOTE_MAX_BARS)
    n->bars[n->barCount++] = note;
  else
    n->barMore = TRUE;
}

void KeepHeld(KRT_TEXTNOTES* n) {
  if (!n->haveHeld) return;
  n->haveHeld = FALSE;
  KeepBarNote(n, n->held);
}

KRT_TEXTNOTES* NotesOf(HDEV hdev) {
  auto* pdev = reinterpret_cast<KRT_DDI_PDEV*>(hdev);
  return pdev ? &pdev->textNotes : nullptr;
}

}  // namespace

KRT_API void KrtTextNotesAddBarcode(KRT_TEXTNOTES* notes, const KRT_BARNOTE* note) {
  if (notes == nullptr || note == nullptr) return;
  // A note still held arrived before this one, so it is kept first and the list stays in order of
  // arrival.
  KeepHeld(notes);
  KeepBarNote(notes, *note);
}

KRT_API void KrtEngNoteBarcode(HDEV hdev, const KRT_BARNOTE* note) { KrtTextNotesAddBarcode(NotesOf(hdev), note); }

KRT_API void KrtEngHoldBarcode(HDEV hdev, const KRT_BARNOTE* note) {
  KRT_TEXTNOTES* n = NotesOf(hdev);
  // An unusable note is refused before the held one is touched.
  if (n == nullptr || note == nullptr || note->cause >= KRT_NOTE_BAR_CAUSES) return;
  // Holding a second note keeps the first instead of replacing it: hold A, hold B, then drop
  // leaves A in the list and B gone.
  KeepHeld(n);
  n->held = *note;
  n->haveHeld = TRUE;
}

KRT_API void KrtEngDropHeldBarcode(HDEV hdev) {
  KRT_TEXTNOTES* n = NotesOf(hdev);
  if (n) n->haveHeld = FALSE;
}

KRT_API KRT_TEXTNOTES KrtTextNotesFinal(const KRT_TEXTNOTES* notes) {
  // Works on a copy: the result counts a held note as kept, while the original still holds it and
  // can yet drop it. NULL gives empty notes.
  KRT_TEXTNOTES n = notes ? *notes : KRT_TEXTNOTES{};
  KeepHeld(&n);
  return n;
}

KRT_API void KrtBarNoteSetFace(KRT_BARNOTE* note, LPCWSTR face) {
  if (note == nullptr) return;
  ULONG i = 0;
  // The bound leaves room for the terminator, so a long name is cut; a null face gives an empty
  // string.
  for (; face != nullptr && face[i] != 0 && i + 1 < KRT_NOTE_BAR_FACE; ++i) note->face[i] = face[i];
  note->face[i] = 0;
}

// Characters beyond the array are not stored, and textCut records that some were lost.
KRT_API void KrtBarNoteAddChar(KRT_BARNOTE* note, ULONG codePoint) {
  if (note == nullptr) return;
  if (note->textCount < KRT_NOTE_BAR_TEXT)
    note->text[note->textCount++] = codePoint;
  else
    note->textCut = TRUE;
}
