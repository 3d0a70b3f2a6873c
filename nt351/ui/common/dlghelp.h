// Dialog helpers both settings DLLs use: a template opened in the user's
// language, a dialog placed over the window that opened it, a control shown
// and enabled together, the output-paper list, and message boxes built from
// a caption and a text of the string table.
//
// Each DLL carries every dialog twice: the localised template n and the
// English template n + an offset, every text as a localised string n and an
// English string n + an offset; the offsets are the caller's (the template
// offset is 1000 in both DLLs).
#pragma once
#include "platform/base/wintypes.h"
#include "platform/ui/winuser.h"
#include "settings/devmode.h"
#include "settings/qvres.h"
#include "settings/userforms.h"

#define QV_ENGLISH_DIALOG_OFFSET 1000
#define QV_ID_HELP 10002  // every dialog's Help button

// A message to the dialog's control id.
inline LRESULT QVDlgSend(HWND hDlg, INT id, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
  return SendDlgItemMessageW(hDlg, id, msg, wp, lp);
}

// Removes the dialog's control id, when it has one.
inline void QVDlgDestroy(HWND hDlg, INT id) {
  if (HWND w = GetDlgItem(hDlg, id)) DestroyWindow(w);
}
// Checks or clears the dialog's check box id.
inline void QVDlgCheck(HWND hDlg, INT id, BOOL on) { CheckDlgButton(hDlg, id, on ? BST_CHECKED : BST_UNCHECKED); }

// 0 for users of the localised language (QVLangIsSupport), else offset.
UINT QVLangOffset(UINT englishOffset);

// DialogBoxParamW with template id in the user's language (id, or id +
// QV_ENGLISH_DIALOG_OFFSET); -1 when the template is missing or the dialog
// cannot be made. QVDialogBox passes parameter 0.
INT_PTR QVDialogBoxParam(HINSTANCE hModule, UINT id, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR QVDialogBox(HINSTANCE hModule, UINT id, HWND owner, DLGPROC proc);

// Moves the dialog to its parent's top left corner plus the caption height
// and the frame width (across) or height (down); negative coordinates
// become 0; the size stays; the dialog is shown.
void QVDlgSetPosition(HWND dlg);
// Centres the dialog over its parent's window rectangle (the screen when it
// has none); negative coordinates become 0; the size stays; it is shown.
void QVDlgSetCenter(HWND dlg);
// Shows and enables (show non-zero) or hides and disables the control; the
// result of EnableWindow.
BOOL QVDlgDispWindow(HWND dlg, INT id, BOOL show);
// Enables (on non-zero) or disables the control, shown or not; the result
// of EnableWindow (FALSE when the dialog has no such control).
BOOL QVDlgEnable(HWND dlg, INT id, BOOL on);

// Ends the dialog with the command's id when it is OK or Cancel; TRUE then.
BOOL QVDlgEndOkCancel(HWND dlg, WPARAM wParam);
// Ends the dialog with id once its use of help ends (vHelpDone). TRUE.
BOOL QVDlgEnd(HWND dlg, INT_PTR id);

// Fills drop-down list listId with the model's standard papers (model
// order), the user forms of the table (cbForms bytes, one entry per 64) and
// the user-defined size last, and selects the entry whose paper id is the
// devmode's output paper (byte 204): its index, or -1 when none matches or a
// name cannot be loaded or added.
INT QVDlgMakeOutputPaperList(HWND dlg, INT listId, const QVMODELINFO* model, const QVDEVMODE351* pdm,
                             const QVFORMENTRY* forms, DWORD cbForms);

// A message box owned by the active window: caption captionId and text
// textId of the module's string table, both + offset (read into 20 and 260
// characters; a missing string shows empty). The MessageBoxW result.
INT QVMessageBoxIds(HINSTANCE hModule, UINT captionId, UINT textId, UINT offset, UINT type);

// A version line ("Version 5.11") from a format of the string table (%u and
// %.Nu conversions of major and minor; anything else is copied as it
// stands), into out (cchOut characters, terminated).
void QVFormatVersion(LPCWSTR format, UINT major, UINT minor, LPWSTR out, INT cchOut);
