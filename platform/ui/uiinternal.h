// Window records shared by the files of the headless UI. A control class is
// a window procedure registered by name; its state hangs off the window as
// a CtlState. New classes (trackbars, up-down, list views, a sheet host)
// come in the same way, without touching the existing ones.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/uiscript.h"
#include "platform/ui/winuser.h"

namespace krtui {

// Private messages the modal loop sends to a control to play a user step;
// a class that does not know one ignores it (DefWindowProc returns 0).
constexpr UINT UIM_PICK = 0x7FF0;    // wParam index: choose a list item, with notifications
constexpr UINT UIM_SELECT = 0x7FF1;  // wParam index, lParam 1 = toggle
constexpr UINT UIM_SCROLL = 0x7FF2;  // wParam code, lParam thumb position
constexpr UINT UIM_HANDLES = 0x7FF3; // returns 1 when the class takes the step kind in wParam

struct CtlState {
  virtual ~CtlState() = default;
};

struct ScrollData {
  int min = 0, max = 100, pos = 0;
  UINT page = 0;
};

struct Wnd {
  HWND h = nullptr;
  HWND parent = nullptr;  // child: the parent; top-level: the owner
  std::u16string cls;
  WNDPROC proc = nullptr;
  DWORD style = 0, ex = 0;
  int id = 0;
  std::u16string text;
  RECT rc{};  // child: in the parent's client area; top-level: on the screen
  LONG_PTR user = 0;
  HFONT font = nullptr;
  HBRUSH classBrush = nullptr;  // erases the background (none for controls)
  HINSTANCE inst = nullptr;
  std::vector<HWND> children;
  bool redraw = true, needPaint = false, erase = false, dying = false;
  HBITMAP surface = nullptr;
  ScrollData bars[2];
  std::unique_ptr<CtlState> ctl;
  // Dialogs.
  bool isDialog = false;
  DLGPROC dlgProc = nullptr;
  LONG_PTR msgResult = 0, dlgUser = 0;
  bool ended = false;
  INT_PTR result = 0;
  int defId = IDOK;
  HWND lastFocus = nullptr;
  HFONT ownFont = nullptr;
  int templateId = 0;
};

Wnd* wnd(HWND h);  // NULL for a gone window
void registerBuiltinClasses();
// Trackbars and up-down controls (trackbar.cpp).
LRESULT CALLBACK TrackbarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK UpDownProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
// A control's state of its class, made on first use; NULL for a gone window.
template <class T>
T* state(HWND h) {
  Wnd* w = wnd(h);
  if (!w) return nullptr;
  if (!w->ctl) w->ctl = std::make_unique<T>();
  return static_cast<T*>(w->ctl.get());
}
void notifyParent(HWND ctl, WORD code);
// Paints the client with the brush the parent answers to msg (WM_CTLCOLOR*);
// returns the DC, selected with the control's font, for the caller to draw
// text on and release.
HDC paintBackground(HWND h, UINT ctlColorMsg, PAINTSTRUCT* ps);
void drawText(HDC dc, int x, int y, const std::u16string& text);
// A caption as shown: '&' marks the mnemonic and is not drawn.
std::u16string withoutPrefix(const std::u16string& text);
// Case-insensitive compare and prefix test of item texts.
int compareNoCase(const std::u16string& a, const std::u16string& b);
bool startsWithNoCase(const std::u16string& s, const std::u16string& prefix);
std::u16string wideOf(LPCSTR s);
std::string ansiOf(const std::u16string& s);
// Dialog-unit conversion with the fixed base units.
inline int duX(int v) { return v * 2; }
inline int duY(int v) { return v * 2; }
// The record.
void record(KrtEvent e);
// Runs the message-filter hooks on an input message; true when one took it.
bool runMsgFilter(int code, MSG* msg);
// Script access for message boxes and file dialogs.
bool nextStep(KrtStep* out);  // peeks
void popStep();
bool anyPending();
// A Hold step: the key as GetKeyState reports it from now on.
void holdKey(int vk, bool down);
void deliverPosted();
void paintPending();
// Runs a created dialog modally until it ends (for DialogBoxParamW and a
// property-sheet host); destroys it and returns its result.
INT_PTR runModal(HWND dlg, HWND owner);
// The innermost modal dialog, or NULL.
HWND topModal();

}  // namespace krtui
