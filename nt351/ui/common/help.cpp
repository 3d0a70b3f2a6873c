// The F1 hook, the help-file path and the count of dialogs that use them.
#include "nt351/ui/common/help.h"

#include "nt351/ui/common/dlghelp.h"
#include "platform/base/globalmem.h"
#include "settings/qvcommon.h"
#include "settings/qvres.h"

namespace {

HHOOK hHook = nullptr;
INT nHelpUsers = 0;
bool bHelpShown = false;  // since the hook was installed
WCHAR szHelpPath[QV_HELP_PATH_CHARS] = {};

// Zeroes the count as well, so a vHelpDone that comes later stops at its first test. bHelpShown is
// left for the caller to read and clear.
void RemoveHook() {
  if (hHook != nullptr) UnhookWindowsHookEx(hHook);
  hHook = nullptr;
  nHelpUsers = 0;
}

}  // namespace

void vHelpInit(void) {
  // The count rises even if the hook could not be installed, so later dialogs do not try again
  // until it is back at 0.
  if (nHelpUsers == 0 && hHook == nullptr) {
    hHook = SetWindowsHookExW(WH_MSGFILTER, GetMsgProc, QVGetModule(), 0);
    bHelpShown = false;
  }
  ++nHelpUsers;
}

void vHelpDone(HWND hwnd) {
  if (nHelpUsers <= 0) return;
  if (--nHelpUsers > 0) return;
  RemoveHook();
  // Uses the path kept from the last vShowHelpFile that reached WinHelpW.
  if (bHelpShown) WinHelpW(hwnd, szHelpPath, HELP_QUIT, 0);
  bHelpShown = false;
}

void vHelpDoneAll(HWND hwnd) {
  // Read before RemoveHook, which sets the count to 0.
  const bool last = nHelpUsers == 1;
  RemoveHook();
  if (last) WinHelpW(hwnd, szHelpPath, HELP_QUIT, 0);
  bHelpShown = false;
}

void vHelpRelease(void) {
  RemoveHook();
  bHelpShown = false;
}

INT QVHelpUsers(void) { return nHelpUsers; }

LRESULT CALLBACK GetMsgProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code < 0) return CallNextHookEx(hHook, code, wParam, lParam);
  const MSG* msg = reinterpret_cast<const MSG*>(lParam);
  if (msg != nullptr && msg->message == WM_KEYDOWN && msg->wParam == VK_F1) {
    // The climb stops at the first window without WS_CHILD, so F1 in an edit field inside a dialog
    // page reaches the outer dialog.
    HWND h = msg->hwnd;
    while (h != nullptr && (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) && GetParent(h) != nullptr) h = GetParent(h);
    if (h != nullptr) PostMessageW(h, WM_COMMAND, QV_ID_HELP, 0);
  }
  return 0;
}

void vShowHelpFile(HWND hwnd, LPCWSTR fileName, UINT command, ULONG_PTR data, HANDLE hPrinter) {
  LPWSTR dir = GetDriverDirectory(hPrinter);
  if (dir == nullptr || fileName == nullptr) {
    if (dir != nullptr) GlobalFree(dir);
    return;
  }
  // QVWStrlen counts bytes, so half of it is the number of characters.
  const INT dirLen = QVWStrlen(dir) / 2, nameLen = QVWStrlen(fileName) / 2;
  // The two ones are the backslash and the terminator: a directory of 200 characters leaves room
  // for a file name of 58.
  if (dirLen + 1 + nameLen + 1 <= QV_HELP_PATH_CHARS) {
    QVWStrcpy(szHelpPath, dir);
    szHelpPath[dirLen] = u'\\';
    QVWStrcpy(szHelpPath + dirLen + 1, fileName);
    WinHelpW(hwnd, szHelpPath, command, data);
    bHelpShown = true;
  }
  GlobalFree(dir);
}

LPWSTR GetDriverDirectory(HANDLE hPrinter) {
  WCHAR dir[MAX_PATH] = {};
  if (!QVGetDriverDirectory(hPrinter, dir)) return nullptr;
  // The length is already in bytes; 2 more hold the terminator.
  const INT bytes = QVWStrlen(dir) + 2;
  auto* block = static_cast<LPWSTR>(GlobalAlloc(GPTR, static_cast<SIZE_T>(bytes)));
  if (block != nullptr) QVWStrcpy(block, dir);
  return block;
}
