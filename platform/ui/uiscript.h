// The user of the headless dialogs: a script of steps that the modal loops
// play, and a record of what the user saw (dialogs, message boxes, help,
// file dialogs) and of the steps that could not be carried out.
//
// Each turn of a modal loop delivers the posted messages and pending
// WM_PAINT, then plays the next step on the topmost dialog. A step on a
// control that is gone, hidden or disabled does nothing, as for a user, and
// is recorded. When the script runs out the loop records it and sends the
// dialog Cancel; after three refusals it ends the dialog with IDCANCEL.
// Message boxes and file dialogs take their answer from the next step.
//
// Text scripts hold one step a line ('#' starts a comment):
//   click ID | pick ID INDEX | pick ID "TEXT" | select ID INDEX | toggle ID INDEX
//   type ID "TEXT" | focus ID | scroll ID CODE [POS] | arrow ID up|down
//   key ID F1|Enter|Esc|NUMBER
//   answer ok|cancel|yes|no|abort|retry|ignore|NUMBER | file "PATH" | file cancel
//   close | probe NAME | context ID | hold KEY | release KEY
// CODE is a number or a name (lineleft, lineright, pageleft, pageright,
// thumbposition, thumbtrack, left, right, endscroll; up/down forms too).
// Texts are UTF-8 with \" and \\ escapes. hold and release press or let
// go a key (home, shift, ctrl or a number) for GetKeyState until the next
// release or KrtUiReset.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/winuser.h"

enum class KrtStepKind { Click, Pick, Select, Toggle, Type, Focus, Scroll, Key, Answer, File, FileCancel, Close, Probe, Context, Hold };

struct KrtStep {
  KrtStepKind kind = KrtStepKind::Close;
  int id = 0;             // control id (Key: 0 = the control with the focus)
  int index = -1;         // Pick, Select, Toggle
  bool byText = false;    // Pick by text (exact, case-insensitive)
  std::u16string text;    // Pick, Type, File
  int code = 0;           // Scroll code, Key and Hold virtual key, Answer id
  int pos = 0;            // Scroll thumb position; Hold: 1 press, 0 let go
  std::string probeName;  // a text script's probe
  std::function<void(HWND)> probe;
  int line = 0;           // line of a text script (0 for C++ lists)
};

namespace krtui {
KRT_CPP_API KrtStep Click(int id);
KRT_CPP_API KrtStep Pick(int id, int index);
KRT_CPP_API KrtStep Pick(int id, const std::u16string& text);
KRT_CPP_API KrtStep Select(int id, int index);
KRT_CPP_API KrtStep Toggle(int id, int index);
KRT_CPP_API KrtStep Type(int id, const std::u16string& text);
KRT_CPP_API KrtStep Focus(int id);
KRT_CPP_API KrtStep Scroll(int id, int code, int pos = 0);
// A press of an up-down control's up or down arrow (a scroll step of
// SB_LINEUP or SB_LINEDOWN).
KRT_CPP_API KrtStep Arrow(int id, bool up);
KRT_CPP_API KrtStep Key(int id, int vk);
KRT_CPP_API KrtStep Answer(int button);
KRT_CPP_API KrtStep File(const std::u16string& path);
KRT_CPP_API KrtStep FileCancel();
KRT_CPP_API KrtStep Close();
KRT_CPP_API KrtStep Probe(std::function<void(HWND)> fn);
// A right-click on the control: WM_CONTEXTMENU with the control as wParam.
KRT_CPP_API KrtStep Context(int id);
// A key held down (or let go) from this step on, as GetKeyState sees it.
KRT_CPP_API KrtStep Hold(int vk, bool down = true);
}  // namespace krtui

enum class KrtEventKind {
  DialogShown,    // hwnd, text = caption
  DialogEnded,    // hwnd, result
  MessageBox,     // hwnd = owner, text, caption, flags, result
  Help,           // hwnd, text = file, flags = command, result = data; for HELP_WM_HELP and
                  // HELP_CONTEXTMENU id = the window's control id, result = the context its
                  // table (pairs of DWORDs ending in 0, 0) gives it, 0 when none
  FileDialog,     // hwnd = owner, text = chosen path ("" on cancel), flags, result = returned BOOL
  StepIgnored,    // a step on a gone, hidden or disabled control; note says why
  ScriptError,    // a step that cannot apply (no such item, answer the box lacks...)
  ScriptRanOut,   // hwnd = the dialog (or NULL at a message box / file dialog)
  CancelSent,     // the loop sent Cancel to a dialog left without steps
  ForcedEnd,      // the dialog refused Cancel and was ended
};

struct KrtEvent {
  KrtEventKind kind;
  HWND hwnd = nullptr;
  int id = 0;  // control id of a step, dialog template id when known
  std::u16string text, caption;
  UINT flags = 0;
  INT_PTR result = 0;
  std::string note;
};

// Replaces the script (and forgets the steps left of the previous one).
KRT_CPP_API void KrtSetScript(const std::vector<KrtStep>& steps);
KRT_CPP_API size_t KrtScriptLeft();
// Text scripts; false with a message naming the line on a bad line.
KRT_CPP_API bool KrtParseScript(const std::string& text, std::vector<KrtStep>* out, std::string* error);
KRT_CPP_API bool KrtLoadScriptFile(const std::string& native_path, std::vector<KrtStep>* out, std::string* error);
// Code that a text script's "probe NAME" runs with the topmost dialog.
KRT_CPP_API void KrtRegisterProbe(const std::string& name, std::function<void(HWND)> fn);

KRT_CPP_API const std::vector<KrtEvent>& KrtUiEvents();
KRT_CPP_API std::vector<KrtEvent> KrtUiEventsOf(KrtEventKind kind);
// Clears the script, the record, the probes and the posted messages, and
// destroys the windows left over.
KRT_CPP_API void KrtUiReset();
KRT_CPP_API int KrtLiveHookCount();
KRT_CPP_API int KrtLiveWindowCount();
// The bitmap holding a window's client pixels (made on first use).
KRT_CPP_API HBITMAP KrtWindowBitmap(HWND hwnd);
// A window class name ("Button", "Edit", ...), empty for a bad handle.
KRT_CPP_API std::u16string KrtWindowClass(HWND hwnd);
