// Loading and storing the device halftone information.
#include "nt351/ui/common/halftone.h"

#include "platform/base/module.h"
#include "platform/spooler/spooler.h"
#include "settings/htinfo.h"

namespace {

DWORD HTUIFlags = 0;
DEVHTINFO CurDevHTInfo{};
DEVHTINFO DefDevHTInfo = QVDefDevHTInfo;
constexpr ULONG kDialogDpi = 300;
// The two pointers lead to the static blocks above, so what a dialog writes through pAdjHTInfo
// lands directly in CurDevHTInfo.
DEVHTADJDATA DevHTAdjData{0, kDialogDpi, kDialogDpi, &DefDevHTInfo, &CurDevHTInfo};

}  // namespace

void vGetDeviceHTData(HANDLE hPrinter, const DEVHTINFO* pDefault) {
  if (pDefault != nullptr)
    DefDevHTInfo = *pDefault;
  else
    DefDevHTInfo.HTPatternSize = PickDefaultHTPatSize(kDialogDpi, kDialogDpi, FALSE);
  // The default has to be settled before this read, because a failed read copies it into the
  // current block. The mark set then makes the next bSaveDeviceHTData write the block even if the
  // user edits nothing.
  if (!QVReadDevHTInfo(hPrinter, &CurDevHTInfo)) {
    CurDevHTInfo = DefDevHTInfo;
    HTUIFlags |= QV_HTUI_DEVICE_CHANGED;
  }
  DevHTAdjData.DeviceXDPI = DevHTAdjData.DeviceYDPI = kDialogDpi;
  DevHTAdjData.pDefHTInfo = &DefDevHTInfo;
  DevHTAdjData.pAdjHTInfo = &CurDevHTInfo;
}

BOOL bSaveDeviceHTData(HANDLE hPrinter, BOOL force) {
  if (!(HTUIFlags & QV_HTUI_DEVICE_CHANGED) && !force) return TRUE;
  WCHAR name[] = QV_REG_HTINFO;
  if (SetPrinterDataW(hPrinter, name, REG_BINARY, reinterpret_cast<LPBYTE>(&CurDevHTInfo), sizeof CurDevHTInfo) !=
      ERROR_SUCCESS)
    return FALSE;
  // Cleared after the write has succeeded, so a failed save stays marked and the next call tries
  // again. The colour bit is left alone.
  HTUIFlags &= ~static_cast<DWORD>(QV_HTUI_DEVICE_CHANGED);
  return TRUE;
}

namespace {

// An export of the halftone interface, with the library that holds it.
struct HtuiCall {
  // A failed load is not reported here: Find then returns NULL, so callers need to test just the
  // function pointer.
  HMODULE lib = LoadLibraryA(KRT_HTUI_DLL);
  FARPROC Find(const char* name) const { return lib != nullptr ? GetProcAddress(lib, name) : nullptr; }
  HtuiCall() = default;
  ~HtuiCall() {
    if (lib != nullptr) FreeLibrary(lib);
  }
  // A copy would free the same library load twice.
  HtuiCall(const HtuiCall&) = delete;
  HtuiCall& operator=(const HtuiCall&) = delete;
};

}  // namespace

LONG vDoColorAdjUI(LPSTR title, PCOLORADJUSTMENT pca, BOOL colour, BOOL permission) {
  // Must outlive the call through fn, since its destructor unloads the library that holds the
  // code.
  HtuiCall htui;
  auto fn = reinterpret_cast<PFN_HTUI_ColorAdjustment>(htui.Find("HTUI_ColorAdjustment"));
  if (fn == nullptr) return -1;
  // The fifth argument asks for monochrome only, hence the inverted colour flag.
  const LONG r = fn(title, nullptr, nullptr, pca, colour ? FALSE : TRUE, permission);
  if (r >= 1) HTUIFlags |= QV_HTUI_COLOR_CHANGED;
  return r;
}

LONG vDoDeviceHTDataUI(LPSTR deviceName, BOOL colour, BOOL permission) {
  DevHTAdjData.DeviceFlags = colour ? DEVHTADJF_COLOR_DEVICE : 0;
  // A copy, so that the swap for a read-only dialog does not stay behind in DevHTAdjData. Its
  // pointers still reach the static blocks.
  DEVHTADJDATA data = DevHTAdjData;
  if (!permission) {
    data.pDefHTInfo = data.pAdjHTInfo;
    data.pAdjHTInfo = nullptr;
  }
  HtuiCall htui;
  auto fn = reinterpret_cast<PFN_HTUI_DeviceColorAdjustment>(htui.Find("HTUI_DeviceColorAdjustment"));
  if (fn == nullptr) return -1;
  const LONG r = fn(deviceName, &data);
  if (r >= 1) HTUIFlags |= QV_HTUI_DEVICE_CHANGED;
  return r;
}

DEVHTINFO* QVCurDevHTInfo(void) { return &CurDevHTInfo; }
const DEVHTINFO* QVDefaultDevHTInfo(void) { return &DefDevHTInfo; }
DWORD QVHTUIFlags(void) { return HTUIFlags; }

void QVResetHTUIState(void) {
  HTUIFlags = 0;
  DefDevHTInfo = QVDefDevHTInfo;
  CurDevHTInfo = DEVHTINFO{};
  DevHTAdjData = DEVHTADJDATA{0, kDialogDpi, kDialogDpi, &DefDevHTInfo, &CurDevHTInfo};
}
