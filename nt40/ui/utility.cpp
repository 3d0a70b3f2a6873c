// The Utility pages and the status-monitor launch: one button on each that
// starts the printer's status monitor for this printer; the printer's page
// runs the bidirectional equipment check first. The monitor's path is read
// from the registry and it is started directly, never through a shell, with
// the printer, driver, port and model as quoted arguments.
#include <cstdio>
#include <cstring>

#include "nt351/ui/common/dlghelp.h"
#include "nt40/ui/entry40.h"
#include "nt40/ui/prtset40.h"
#include "nt40/ui/sheet40.h"
#include "platform/base/globalmem.h"
#include "platform/base/handles.h"
#include "platform/base/registry.h"
#include "platform/ipc/process.h"
#include "platform/outside/statusmon/statusmon.h"
#include "settings/nt40/qvsvc40.h"
#include "settings/qvcommon.h"

namespace {

enum : INT {
  kPrtLabel = 10400,
  kPrtButton = 10401,
  kPrtText = 10403,
  kDocLabel = 11100,
  kDocButton = 11101,
  kDocText = 11103,
};

constexpr BYTE kModelUtilityButton = 0x08;  // model flag byte 77: the status-monitor button works
constexpr WORD kUtilityBitmap = 30141;
constexpr INT kNameChars = 33;              // a name of PRINTER_INFO_2 as QVGetPrinterPortName gives it
constexpr DWORD kStartupInfoSize = 68;      // the size the monitor's start names in its STARTUPINFO

struct UtilityPage {
  WORD kind;
  INT label, button, text;
  BOOL runsCheck;  // the printer's page runs the equipment check first
};

const UtilityPage kPrtPage = {QV_PAGE_UTILITY_PRT, kPrtLabel, kPrtButton, kPrtText, TRUE};
const UtilityPage kDocPage = {QV_PAGE_UTILITY_DOC, kDocLabel, kDocButton, kDocText, FALSE};

void InitUtilityPage(HWND hDlg, PQVUIDATA r, const UtilityPage& p) {
  if (r->hUtilityIcon == nullptr) r->hUtilityIcon = LoadBitmapW(QVModule40(), MAKEINTRESOURCEW(kUtilityBitmap));
  SendDlgItemMessageW(hDlg, p.button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(r->hUtilityIcon));
  if (r->pModel->bFlagsB & kModelUtilityButton) return;
  for (INT id : {p.button, p.label, p.text}) QVDlgEnable(hDlg, id, FALSE);
}

// The launch for the page's button, the button released whatever came of it.
BOOL OnQSM2Display(HWND hDlg, PQVUIDATA r, INT button) {
  WCHAR printer[kNameChars] = {}, driver[kNameChars] = {}, port[kNameChars] = {};
  BOOL started = FALSE;
  if (QVGetPrinterPortName(r->hPrinter, printer, 2) && QVGetPrinterPortName(r->hPrinter, driver, 3) &&
      QVGetPrinterPortName(r->hPrinter, port, 1)) {
    LPSTR a = QVUnicodeToMultibyte(printer);
    LPSTR b = QVUnicodeToMultibyte(driver);
    LPSTR c = QVUnicodeToMultibyte(port);
    if (a != nullptr && b != nullptr && c != nullptr) started = QVBIDIExecute(a, b, c);
    for (LPSTR s : {a, b, c})
      if (s != nullptr) GlobalFree(s);
  }
  SendDlgItemMessageW(hDlg, button, BM_SETCHECK, BST_UNCHECKED, 0);
  return started;
}

INT_PTR UtilityProc(const UtilityPage& p, HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  BOOL handled = FALSE;
  const INT_PTR done = QVPageFrame(hDlg, msg, wParam, lParam, QVPageDef(p.kind), &handled);
  PQVUIDATA r = QVPageRecord(hDlg);
  if (r == nullptr || r->pModel == nullptr) return handled ? done : FALSE;
  if (msg == WM_INITDIALOG) {
    InitUtilityPage(hDlg, r, p);
    return TRUE;
  }
  if (msg != WM_COMMAND || handled || LOWORD(wParam) != p.button || HIWORD(wParam) != BN_CLICKED)
    return handled ? done : FALSE;
  // A check that brought the record to the printer's report has the
  // Printer Setup and Option Equipment pages read it again.
  if (p.runsCheck && QVEquipmentCheck(r) == 1)
    r->wDevRefreshBits |= static_cast<WORD>(QV_DEVREFRESH_PRINTER | QV_DEVREFRESH_EQUIPMENT);
  OnQSM2Display(hDlg, r, p.button);
  return TRUE;
}

}  // namespace

BOOL GetQSM2Name(LPSTR path) {
  if (path == nullptr) return FALSE;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, KRT_STATUSMON_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return FALSE;
  CHAR value[QV_QSM2_PATH_BYTES] = {};
  DWORD type = 0, size = sizeof value;
  const LONG rc = RegQueryValueExA(key, KRT_STATUSMON_VALUE, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
  RegCloseKey(key);
  // A path only as a string ended inside its buffer.
  if (rc != ERROR_SUCCESS || type != REG_SZ || size == 0 || std::memchr(value, 0, size) == nullptr) return FALSE;
  if (value[0] == 0) return FALSE;
  std::memcpy(path, value, sizeof value);
  return TRUE;
}

BOOL ExecuteQSM2(LPCSTR program, LPSTR commandLine) {
  STARTUPINFOA si{};
  si.cb = kStartupInfoSize;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return FALSE;
  // The monitor runs on its own; nothing of it is kept here.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return TRUE;
}

BOOL QVBIDIExecute(LPCSTR printer, LPCSTR driver, LPCSTR port) {
  if (printer == nullptr || driver == nullptr || port == nullptr) return FALSE;
  CHAR program[QV_QSM2_PATH_BYTES] = {};
  if (!GetQSM2Name(program)) return FALSE;
  // Each name is one quoted argument, which a double quote inside it
  // would break.
  for (LPCSTR s : {static_cast<LPCSTR>(program), printer, driver, port})
    if (std::strchr(s, '"') != nullptr) return FALSE;
  LPCSTR model = std::strchr(driver, ' ');
  model = model != nullptr ? model + 1 : driver + std::strlen(driver);
  CHAR line[QV_QSM2_PATH_BYTES] = {};
  const INT n = std::snprintf(line, sizeof line, "\"%s\" /P \"%s\" /D \"%s\" /O \"%s\" /M \"%s\"", program, printer,
                              driver, port, model);
  if (n < 0 || n >= static_cast<INT>(sizeof line)) return FALSE;  // a line cut short would name other things
  return ExecuteQSM2(program, line);
}

INT_PTR CALLBACK fnUtilityPrtPage(HWND h, UINT m, WPARAM w, LPARAM l) { return UtilityProc(kPrtPage, h, m, w, l); }
INT_PTR CALLBACK fnUtilityDocPage(HWND h, UINT m, WPARAM w, LPARAM l) { return UtilityProc(kDocPage, h, m, w, l); }
