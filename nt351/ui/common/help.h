// Context help of the settings dialogs: F1 anywhere in a dialog presses its
// Help button (id 10002), and the Help buttons open the DLL's help file from
// the printer-driver directory.
//
// Every dialog calls vHelpInit when it opens and vHelpDone once when it
// ends, whether it showed help or not. The first vHelpInit installs the
// thread's message-filter hook; the vHelpDone that brings the count back to
// 0 removes it and, when any of those dialogs showed help, closes the help
// file once. vHelpRelease, on the DLL's detach, removes a hook left behind.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/ui/winuser.h"

#define QV_HELP_PATH_CHARS MAX_PATH

void vHelpInit(void);
void vHelpDone(HWND hwnd);
void vHelpRelease(void);
// For the pages of a property sheet, where a page that is never applied or
// cancelled never ends its use: ends every user at once, closing help when
// exactly one was using it.
void vHelpDoneAll(HWND hwnd);
// The message-filter hook: WM_KEYDOWN of F1 posts WM_COMMAND 10002 to the
// dialog that holds the window (its first ancestor that is no child).
LRESULT CALLBACK GetMsgProc(int code, WPARAM wParam, LPARAM lParam);
// WinHelpW(hwnd, "<driver directory>\<fileName>", command, data). No help
// when the directory cannot be read or the path would not fit 260
// characters with its terminator.
void vShowHelpFile(HWND hwnd, LPCWSTR fileName, UINT command, ULONG_PTR data, HANDLE hPrinter);
// The driver directory of the printer's server in a fresh global block the
// caller frees (GlobalFree), or NULL.
LPWSTR GetDriverDirectory(HANDLE hPrinter);
// For tests: the number of dialogs holding the hook.
INT QVHelpUsers(void);
