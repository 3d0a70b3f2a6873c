// setup351's loader entry, its module handle, messages, help and the
// version box.
#include "nt351/ui/setup351.h"

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "platform/base/module.h"
#include "resources/res351.h"
#include "resources/ressetup351.h"
#include "settings/qvcommon.h"

// The model data and paper names travel inside the DLL with the same bytes
// as in the graphics DLL; setup351's own strings beside them.
KRT_RES351_CARRY()
KRT_RESSETUP351_CARRY()

namespace {

constexpr UINT kCaptionWarning = 10200;
constexpr UINT kCaptionError = 10300;
constexpr UINT kStrVersion = 200;
constexpr UINT kStrProduct = 30000;
constexpr UINT kVersionMajor = 5, kVersionMinor = 11;
constexpr INT kIdProductLine = 19901, kIdVersionLine = 19902;

HINSTANCE hDllModule = nullptr;  // kept by DllInitialize

INT Message(UINT id, UINT type) {
  return QVMessageBoxIds(QVModule(), id < kCaptionError ? kCaptionWarning : kCaptionError, id,
                         QVLangOffset(QV_ENGLISH_STRING_OFFSET), type);
}

}  // namespace

HINSTANCE QVModule(void) {
  if (hDllModule == nullptr) {
    hDllModule = KrtModuleOf(reinterpret_cast<const void*>(&DllInitialize));
    QVSetModule(hDllModule);
  }
  return hDllModule;
}

KRT_EXPORT BOOL DllInitialize(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == QV_DLL_PROCESS_ATTACH) {
    hDllModule = module;
    QVSetModule(module);
  } else if (reason == QV_DLL_PROCESS_DETACH) {
    // A dialog that never ended must not leave the hook pointing into an
    // unloaded library.
    vHelpRelease();
  }
  return TRUE;
}

// The platform's loader unloads a library without a detach call: the hook
// goes with the library all the same.
__attribute__((destructor)) static void ReleaseHelpOnUnload() { vHelpRelease(); }

INT QVErrorDisp(UINT id) { return Message(id, MB_ICONEXCLAMATION); }

INT QVErrorDispYN(UINT id) { return Message(id, MB_YESNO | MB_ICONEXCLAMATION); }

void vShowHelp(HWND hwnd, UINT command, ULONG_PTR context, HANDLE hPrinter) {
  vShowHelpFile(hwnd, QV_HELP_FILE, command, context, hPrinter);
}

BOOL QVDlgColor(UINT msg, WPARAM wParam, INT_PTR* result) {
  switch (msg) {
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      *result = reinterpret_cast<INT_PTR>(GetStockObject(LTGRAY_BRUSH));
      return TRUE;
    default: return FALSE;
  }
}

KRT_EXPORT INT_PTR CALLBACK FnAboutDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
  if (INT_PTR brush = 0; QVDlgColor(msg, wParam, &brush)) return brush;
  switch (msg) {
    case WM_INITDIALOG: {
      WCHAR text[260] = {}, format[64] = {};
      QVLoadStringW(QVModule(), kStrProduct, text, 260);
      SetDlgItemTextW(hDlg, kIdProductLine, text);
      LoadStringW(QVModule(), kStrVersion, format, 64);
      QVFormatVersion(format, kVersionMajor, kVersionMinor, text, 260);
      SetDlgItemTextW(hDlg, kIdVersionLine, text);
      QVDlgSetCenter(hDlg);
      SetFocus(GetDlgItem(hDlg, IDOK));
      return FALSE;
    }
    case WM_COMMAND: return QVDlgEndOkCancel(hDlg, wParam);
    default: return FALSE;
  }
}
