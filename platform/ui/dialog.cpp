// Dialogs: templates, the dialog manager's default behaviour, the modal
// loop that plays the script, and the GetDlgItem family.
#include <algorithm>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/base/quote.h"
#include "platform/ui/dlgtemplate.h"
#include "platform/ui/uiinternal.h"

namespace krtui {
namespace {

// One control as read from the template: the fixed record, then the two strings that follow it in
// the byte stream, class name first and text second.
struct ItemT {
  KRT_DLGITEM item;
  std::u16string cls, text;
};

// The template unpacked into owned strings, so nothing here points back into the caller's bytes
// once parsing is done.
struct TemplateT {
  KRT_DLGHEADER head;
  std::u16string caption, face;
  std::vector<ItemT> items;
};

// Reads UTF-16 units from *off up to a zero unit and leaves *off just past that zero, where the
// next field starts. It fails when the bytes end before the zero, or on a string longer than 4096
// units.
bool readString(const BYTE* p, size_t size, size_t* off, std::u16string* out) {
  out->clear();
  for (;;) {
    if (*off + 2 > size) return false;
    char16_t c;
    // Copied rather than read through a cast pointer, because the offset may be odd or otherwise
    // unaligned.
    std::memcpy(&c, p + *off, 2);
    *off += 2;
    if (!c) return true;
    if (out->size() >= 4096) return false;
    out->push_back(c);
  }
}

// Walks the bytes in order: header, caption, face, then for each control a fixed record and its
// two strings, with no padding between them. Each read is checked against size first. On failure
// *t may be partly filled, so the caller has to discard it.
bool parseTemplate(const void* bytes, size_t size, TemplateT* t) {
  const BYTE* p = static_cast<const BYTE*>(bytes);
  if (!p || size < sizeof(KRT_DLGHEADER)) return false;
  std::memcpy(&t->head, p, sizeof t->head);
  if (t->head.magic != KRT_DLG_MAGIC || t->head.version != KRT_DLG_VERSION) return false;
  size_t off = sizeof t->head;
  if (!readString(p, size, &off, &t->caption) || !readString(p, size, &off, &t->face)) return false;
  for (WORD i = 0; i < t->head.controlCount; ++i) {
    ItemT it;
    if (off + sizeof(KRT_DLGITEM) > size) return false;
    std::memcpy(&it.item, p + off, sizeof it.item);
    off += sizeof it.item;
    if (!readString(p, size, &off, &it.cls) || !readString(p, size, &off, &it.text)) return false;
    t->items.push_back(std::move(it));
  }
  return true;
}

// Membership matters as well as order: EndDialog treats a dialog that is not in this list as
// modeless and hides it.
std::vector<HWND> g_modal;  // the modal dialogs, innermost last

// For these messages the dialog procedure's return value is itself the answer (a focus choice or a
// brush). For others it merely says whether the message was handled, and the answer is in
// msgResult.
bool specialResult(UINT msg) {
  return msg == WM_INITDIALOG || (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC);
}

// Looks at the child's own style bits, not at whether it shows on screen, so it also works while
// the dialog is still hidden, as it is during WM_INITDIALOG.
HWND firstTabStop(HWND dlg) {
  Wnd* w = wnd(dlg);
  if (!w) return nullptr;
  for (HWND c : w->children) {
    Wnd* cw = wnd(c);
    if (cw && (cw->style & WS_TABSTOP) && !(cw->style & WS_DISABLED) && (cw->style & WS_VISIBLE)) return c;
  }
  return nullptr;
}

// Keeps one plain push button drawn as the default. If 1 was the default and id is 2, button 1
// goes back to BS_PUSHBUTTON and button 2 becomes BS_DEFPUSHBUTTON. Other button types keep their
// style, and defId is stored even when no button has that id.
void setDefaultButton(HWND dlg, int id) {
  Wnd* w = wnd(dlg);
  if (!w) return;
  for (HWND c : w->children) {
    Wnd* cw = wnd(c);
    if (!cw || compareNoCase(cw->cls, u"Button") != 0) continue;
    DWORD t = cw->style & BS_TYPEMASK;
    if (t == BS_DEFPUSHBUTTON && cw->id != id) SendMessageW(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    if (t == BS_PUSHBUTTON && cw->id == id) SendMessageW(c, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  }
  w->defId = id;
}

// Builds the window and its controls, then sends WM_INITDIALOG. Null means creation failed. A
// handle that comes back can already be dead, because the procedure may destroy the dialog during
// WM_INITDIALOG, so callers test it with IsWindow.
HWND createFromTemplate(const void* bytes, size_t size, HWND owner, DLGPROC proc, LPARAM param, int templateId,
                        bool modal) {
  TemplateT t;
  if (!parseTemplate(bytes, size, &t)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  registerBuiltinClasses();
  // Where the dialog goes: template units from the owner's client origin
  // (the screen without an owner), or centred.
  POINT org{0, 0};
  if (owner && IsWindow(owner)) ClientToScreen(owner, &org);
  // Created hidden whatever the template asks, so that nothing shows before the controls exist and
  // WM_INITDIALOG has run. The template's WS_VISIBLE is looked at again at the end.
  DWORD style = t.head.style & ~WS_VISIBLE;
  bool child = (style & WS_CHILD) != 0;
  int cx = duX(t.head.cx), cy = duY(t.head.cy);
  HWND h = CreateWindowExW(t.head.exStyle, u"#32770", t.caption.c_str(), style, 0, 0, 0, 0,
                           child ? owner : (IsWindow(owner) ? owner : nullptr), nullptr, nullptr, nullptr);
  if (!h) return nullptr;
  Wnd* w = wnd(h);
  w->isDialog = true;
  w->templateId = templateId;
  RECT nc{0, 0, 0, 0};
  {
    // Window size from the client size the template gives.
    w->rc = RECT{0, 0, cx, cy};
    RECT cr;
    GetClientRect(h, &cr);
    // The window is briefly given the client size to measure what the frame takes. With cx 200 and
    // a measured client width of 194, nc.right is 6, and a window 206 wide then has the 200
    // wanted.
    nc = RECT{0, 0, cx - cr.right, cy - cr.bottom};
  }
  // A child dialog's position is relative to its parent, so the owner's screen origin is added
  // just for the others.
  int wx = child ? duX(t.head.x) : org.x + duX(t.head.x), wy = child ? duY(t.head.y) : org.y + duY(t.head.y);
  int ww = cx + nc.right, wh = cy + nc.bottom;
  // Centring replaces the template's x and y. A 400 wide dialog over an owner spanning 100 to 900
  // starts at 100 + (800 - 400) / 2 = 300.
  if (t.head.style & DS_CENTER) {
    RECT pr{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner && IsWindow(owner) && !child) GetWindowRect(owner, &pr);
    wx = pr.left + ((pr.right - pr.left) - ww) / 2;
    wy = pr.top + ((pr.bottom - pr.top) - wh) / 2;
  }
  w->rc = RECT{wx, wy, wx + ww, wy + wh};
  if (t.head.pointSize) {
    LOGFONTW lf{};
    // Points to pixels at 96 dpi, rounded to nearest by the added 36: 8 points give 804 / 72 = 11.
    // The minus sign asks for character height rather than cell height.
    lf.lfHeight = -(t.head.pointSize * 96 + 36) / 72;
    lf.lfWeight = FW_NORMAL;
    // Stops one short of the array, so the zero left by the initialiser ends the name even when
    // the face is too long.
    for (size_t i = 0; i < t.face.size() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = t.face[i];
    w->ownFont = CreateFontIndirectW(&lf);
    w->font = w->ownFont;
  }
  // The procedure hears its controls from their creation on (an owner-drawn
  // list asks for its item height then).
  w->dlgProc = proc;
  for (const ItemT& it : t.items) {
    const KRT_DLGITEM& d = it.item;
    HWND c = CreateWindowExW(d.exStyle, it.cls.c_str(), it.text.c_str(), d.style | WS_CHILD, duX(d.x), duY(d.y),
                             duX(d.cx), duY(d.cy), h, reinterpret_cast<HMENU>(static_cast<uintptr_t>(d.id)), nullptr,
                             nullptr);
    // Creating a control can call the dialog procedure, which may destroy the dialog. The new
    // control is then gone too, and nothing is left to clean up.
    if (!IsWindow(h)) return nullptr;
    // One control that cannot be created, for instance of an unknown class, fails the whole
    // dialog. The error is set after DestroyWindow so that the teardown cannot overwrite it.
    if (!c) {
      DestroyWindow(h);
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    if (Wnd* cw = wnd(c); cw && w->font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(w->font), FALSE);
    // Looked up again because WM_SETFONT has just run the control's code.
    Wnd* cw = wnd(c);
    // With several default push buttons in the template, the last one decides defId.
    if (cw && compareNoCase(cw->cls, u"Button") == 0 && (cw->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      w->defId = cw->id;
  }
  w = wnd(h);
  w->dlgProc = proc;
  if (w->font) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(w->font), FALSE);
  // Listed before WM_INITDIALOG, so that an EndDialog call from that handler already sees a modal
  // dialog, and a box opened from it finds this one as the innermost.
  if (modal) g_modal.push_back(h);
  HWND first = firstTabStop(h);
  // A nonzero answer asks for the default focus. Zero means the handler has set the focus itself,
  // and it is then left alone.
  LRESULT focus = SendMessageW(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  // The dead handle is returned on purpose: dialogBox needs its value to take the entry out of
  // g_modal.
  if (!IsWindow(h)) return h;
  w = wnd(h);
  if (focus && !w->ended) {
    // Searched afresh, since the handler may have hidden, disabled or destroyed the control found
    // before.
    HWND f = firstTabStop(h);
    if (f) SetFocus(f);
  }
  // A modal dialog is shown by runModal instead, and one already ended stays hidden.
  if (!modal && (t.head.style & WS_VISIBLE) && !w->ended) ShowWindow(h, SW_SHOW);
  return h;
}

HWND cancelButton(HWND dlg) { return GetDlgItem(dlg, IDCANCEL); }

// Sends the command as a button click would. If no control has the id, the command still goes out,
// with a null handle as lParam.
void sendCommand(HWND dlg, int id) {
  HWND b = GetDlgItem(dlg, id);
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(b));
}

std::string stepName(const KrtStep& s) {
  // Indexed by the step kind's value, so the names have to stay in the order of the KrtStepKind
  // enumerators.
  static const char* names[] = {"click", "pick",   "select", "toggle", "type", "focus", "scroll",
                                "key",   "answer", "file",   "file cancel", "close", "probe", "context"};
  return names[static_cast<int>(s.kind)];
}

// For a step whose control is missing, hidden or disabled, where a user could not have acted
// either. The step is noted and the script goes on.
void ignored(const KrtStep& s, HWND dlg, const char* why) {
  KrtEvent e{KrtEventKind::StepIgnored};
  e.hwnd = dlg;
  e.id = s.id;
  e.note = stepName(s) + " " + std::to_string(s.id) + ": " + why;
  record(e);
}

// For a step that makes no sense where it is played, such as a pick on something that is not a
// drop-down list. It too is recorded without stopping the script.
void scriptError(const KrtStep& s, HWND dlg, const std::string& why) {
  KrtEvent e{KrtEventKind::ScriptError};
  e.hwnd = dlg;
  e.id = s.id;
  e.note = stepName(s) + (s.line ? " (line " + std::to_string(s.line) + ")" : "") + ": " + why;
  record(e);
}

// Why a pick or select found no item: what was asked, and the items the
// control has, so that the script can be mended from the message.
std::string noSuchItem(const KrtStep& s, HWND c, bool combo) {
  constexpr int kItemsNamed = 30;
  const int count = static_cast<int>(SendMessageW(c, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
  std::string why = s.byText ? "no item " + KrtQuoted(KrtWideToUtf8(s.text))
                             : "no item " + std::to_string(s.index) + " (items count from 0)";
  if (count <= 0) return why + ": control " + std::to_string(s.id) + " has no items";
  why += "; the items of " + std::to_string(s.id) + " are";
  for (int k = 0; k < count && k < kItemsNamed; ++k) {
    const LRESULT n = SendMessageW(c, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(k), 0);
    // Room for the reported length plus the terminator added below. A negative length, the
    // control's error answer, becomes an empty string instead of a huge size.
    std::u16string text(n > 0 ? static_cast<size_t>(n) : 0, u'\0');
    text.push_back(u'\0');
    SendMessageW(c, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(text.data()));
    why += std::string(k ? ", " : " ") + std::to_string(k) + " " + KrtQuoted(KrtWideToUtf8(text.c_str()));
  }
  if (count > kItemsNamed) why += ", ... (" + std::to_string(count) + " items)";
  return why;
}

// Input through the hooks first; true when it goes on to the window.
bool input(HWND to, UINT msg, WPARAM wp, LPARAM lp) {
  MSG m{to, msg, wp, lp, 0, POINT{0, 0}};
  // A filter that returns nonzero has taken the message, and the window must not get it.
  return !runMsgFilter(MSGF_DIALOGBOX, &m);
}

void mouseClick(HWND c) {
  if (input(c, WM_LBUTTONDOWN, 0, 0)) SendMessageW(c, WM_LBUTTONDOWN, 0, 0);
  // The button-down handler may have destroyed the control. The up message is offered to the hooks
  // separately, so a filter that swallows the down does not stop it.
  if (IsWindow(c) && input(c, WM_LBUTTONUP, 0, 0)) SendMessageW(c, WM_LBUTTONUP, 0, 0);
}

// Acts as the dialog manager does: Enter and Escape turn into commands and are not passed to the
// control as key messages, while other keys go to the focused control, or to the dialog without
// one.
void pressKey(HWND dlg, HWND c, int vk) {
  HWND target = c ? c : dlg;
  if (!input(target, WM_KEYDOWN, static_cast<WPARAM>(vk), 0)) return;
  if (vk == VK_RETURN) {
    LRESULT code = c ? SendMessageW(c, WM_GETDLGCODE, 0, 0) : 0;
    // Enter on a focused push button presses that button, even when another one is the default.
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
      SendMessageW(c, BM_CLICK, 0, 0);
      return;
    }
    Wnd* w = wnd(dlg);
    HWND def = GetDlgItem(dlg, w->defId);
    // A disabled default button beeps and sends nothing. If no control has the default id, the
    // command is sent all the same.
    if (def && !IsWindowEnabled(def)) {
      MessageBeep(0);
      return;
    }
    sendCommand(dlg, w->defId);
    return;
  }
  if (vk == VK_ESCAPE) {
    HWND cancel = cancelButton(dlg);
    // Same rule as for Enter: a disabled cancel button blocks Escape, a missing one does not.
    if (cancel && !IsWindowEnabled(cancel)) {
      MessageBeep(0);
      return;
    }
    sendCommand(dlg, IDCANCEL);
    return;
  }
  SendMessageW(target, WM_KEYDOWN, static_cast<WPARAM>(vk), 0);
}

// The control a step names: a child of the dialog, else a control of a
// child dialog (the pages of a property sheet).
HWND stepTarget(HWND dlg, int id) {
  // A direct child wins over one with the same id on a page. Pages that are not visible are
  // skipped, so an id used on several pages finds the one being shown.
  if (HWND c = GetDlgItem(dlg, id)) return c;
  Wnd* w = wnd(dlg);
  if (!w) return nullptr;
  for (HWND child : w->children) {
    Wnd* cw = wnd(child);
    if (cw && cw->isDialog && IsWindowVisible(child))
      if (HWND c = stepTarget(child, id)) return c;
  }
  return nullptr;
}

// Plays one step. Kinds that need no control come first; the rest find their target, check that a
// user could reach it, and offer the input to the hooks before the control sees it.
void playStep(HWND dlg, const KrtStep& s) {
  if (s.kind == KrtStepKind::Close) {
    SendMessageW(dlg, WM_CLOSE, 0, 0);
    return;
  }
  if (s.kind == KrtStepKind::Hold) {
    holdKey(s.code, s.pos != 0);
    return;
  }
  if (s.kind == KrtStepKind::Probe) {
    if (s.probe) s.probe(dlg);
    else scriptError(s, dlg, "no probe named '" + s.probeName + "'");
    return;
  }
  // These steps answer a message box or a file dialog, so one that arrives at an ordinary dialog
  // is out of place in the script.
  if (s.kind == KrtStepKind::Answer || s.kind == KrtStepKind::File || s.kind == KrtStepKind::FileCancel) {
    scriptError(s, dlg, "no message box or file dialog is open");
    return;
  }
  HWND c = nullptr;
  // A key step with id 0 goes wherever the focus is. That may be nowhere, and pressKey then uses
  // the dialog itself.
  if (s.kind == KrtStepKind::Key && s.id == 0) {
    c = GetFocus();
  } else {
    c = stepTarget(dlg, s.id);
    if (!c) return ignored(s, dlg, "no such control");
    if (!IsWindowVisible(c)) return ignored(s, dlg, "hidden");
    if (!IsWindowEnabled(c)) return ignored(s, dlg, "disabled");
  }
  switch (s.kind) {
    case KrtStepKind::Click: mouseClick(c); break;
    case KrtStepKind::Focus:
      if (input(c, WM_LBUTTONDOWN, 0, 0)) SetFocus(c);
      break;
    case KrtStepKind::Pick: {
      // The control is asked whether it supports this kind of step, so that a wrong id is reported
      // instead of sending it a message it would not understand.
      if (!SendMessageW(c, UIM_HANDLES, static_cast<WPARAM>(KrtStepKind::Pick), 0))
        return scriptError(s, dlg, "control " + std::to_string(s.id) + " is not a drop-down list");
      int index = s.index;
      // Searching from -1 covers the list from its first item. A text that is not found gives a
      // negative index, which the range check below catches.
      if (s.byText) index = static_cast<int>(SendMessageW(c, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                          reinterpret_cast<LPARAM>(s.text.c_str())));
      int count = static_cast<int>(SendMessageW(c, CB_GETCOUNT, 0, 0));
      if (index < 0 || index >= count) return scriptError(s, dlg, noSuchItem(s, c, true));
      if (!input(c, WM_LBUTTONDOWN, 0, 0)) break;
      SetFocus(c);
      // Moving the focus runs handlers in the dialog, and these may have destroyed the control.
      if (IsWindow(c)) SendMessageW(c, UIM_PICK, static_cast<WPARAM>(index), 0);
      break;
    }
    case KrtStepKind::Select:
    case KrtStepKind::Toggle: {
      if (!SendMessageW(c, UIM_HANDLES, static_cast<WPARAM>(s.kind), 0))
        return scriptError(s, dlg, "control " + std::to_string(s.id) + " is not a list box");
      int count = static_cast<int>(SendMessageW(c, LB_GETCOUNT, 0, 0));
      if (s.index < 0 || s.index >= count) return scriptError(s, dlg, noSuchItem(s, c, false));
      if (!input(c, WM_LBUTTONDOWN, 0, 0)) break;
      SetFocus(c);
      if (IsWindow(c))
        SendMessageW(c, UIM_SELECT, static_cast<WPARAM>(s.index), s.kind == KrtStepKind::Toggle ? 1 : 0);
      break;
    }
    case KrtStepKind::Type: {
      if (!SendMessageW(c, UIM_HANDLES, static_cast<WPARAM>(KrtStepKind::Type), 0))
        return scriptError(s, dlg, "control " + std::to_string(s.id) + " takes no typing");
      if (!input(c, WM_LBUTTONDOWN, 0, 0)) break;
      SetFocus(c);
      // The user selects what is there and types over it.
      SendMessageW(c, EM_SETSEL, 0, -1);
      for (char16_t ch : s.text) {
        if (!IsWindow(c)) break;
        // Characters are offered to the hooks one by one, so a filter can drop some and let others
        // through.
        if (input(c, WM_CHAR, ch, 0)) SendMessageW(c, WM_CHAR, ch, 0);
      }
      break;
    }
    case KrtStepKind::Scroll:
      if (!SendMessageW(c, UIM_HANDLES, static_cast<WPARAM>(KrtStepKind::Scroll), 0))
        return scriptError(s, dlg, "control " + std::to_string(s.id) + " does not scroll");
      if (input(c, WM_LBUTTONDOWN, 0, 0)) SendMessageW(c, UIM_SCROLL, static_cast<WPARAM>(s.code), s.pos);
      break;
    case KrtStepKind::Key:
      // A key step that names a control moves the focus there first, as a user would have to.
      if (c && c != dlg && s.id != 0) SetFocus(c);
      pressKey(dlg, c, s.code);
      break;
    case KrtStepKind::Context:
      // A right-click: the menu is asked of the control, which passes it on
      // to its dialog with itself as wParam.
      if (input(c, WM_RBUTTONUP, 0, 0)) SendMessageW(c, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(c), MAKELPARAM(-1, -1));
      break;
    default: break;
  }
}

}  // namespace

LRESULT CALLBACK DialogClassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return DefDlgProcW(h, msg, wp, lp); }

// Runs a created dialog until it ends, then destroys it and returns its result. Script steps take
// the place of user input; once they run out, the dialog is cancelled and, if it refuses, ended by
// force.
INT_PTR runModal(HWND dlg, HWND owner) {
  // createFromTemplate has already listed a dialog made as modal. One that comes here another way
  // is added, so that EndDialog and topModal know it.
  if (std::find(g_modal.begin(), g_modal.end(), dlg) == g_modal.end()) g_modal.push_back(dlg);
  // The owner (its top-level window) is disabled while the dialog runs.
  HWND top = owner;
  while (top && (GetWindowLongW(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
  // Remembers whether the owner was enabled. One that was already disabled, say by an outer
  // dialog, must stay so when this one ends.
  bool reenable = top && IsWindow(top) && IsWindowEnabled(top);
  if (reenable) EnableWindow(top, FALSE);
  Wnd* w = wnd(dlg);
  // A dialog ended during WM_INITDIALOG is never shown and skips the loop, but its DialogEnded
  // event is still recorded.
  if (w && !w->ended) {
    ShowWindow(dlg, SW_SHOW);
    KrtEvent e{KrtEventKind::DialogShown};
    e.hwnd = dlg;
    e.id = w->templateId;
    e.text = w->text;
    record(e);
  }
  int refusals = 0;
  bool ranOut = false;
  // The window is looked up again on each pass, because any message or step may have destroyed it.
  while ((w = wnd(dlg)) && !w->ended) {
    // Posted messages and painting come before the next step, so the step meets the dialog in its
    // settled state. A command posted by WM_CLOSE also arrives here and may end the loop.
    deliverPosted();
    paintPending();
    if (!(w = wnd(dlg)) || w->ended) break;
    KrtStep s;
    if (!ranOut && nextStep(&s)) {
      // Taken off the script before it is played: the step may open another modal dialog, whose
      // own loop must go on with the following step and not repeat this one.
      popStep();
      playStep(dlg, s);
      continue;
    }
    if (!ranOut) {
      // From here on this loop reads no more steps, and the event is recorded once.
      ranOut = true;
      KrtEvent e{KrtEventKind::ScriptRanOut};
      e.hwnd = dlg;
      e.id = w->templateId;
      record(e);
    }
    // Cancel is sent up to three times. A dialog still open on the pass after the third is ended
    // with IDCANCEL, so a procedure that ignores cancel cannot hang the run.
    if (refusals >= 3) {
      KrtEvent e{KrtEventKind::ForcedEnd};
      e.hwnd = dlg;
      e.id = w->templateId;
      record(e);
      EndDialog(dlg, IDCANCEL);
      break;
    }
    ++refusals;
    KrtEvent e{KrtEventKind::CancelSent};
    e.hwnd = dlg;
    e.id = w->templateId;
    record(e);
    sendCommand(dlg, IDCANCEL);
  }
  // A dialog destroyed without EndDialog has no stored result left and counts as cancelled, with
  // template id 0.
  INT_PTR result = (w = wnd(dlg)) ? w->result : IDCANCEL;
  int tid = w ? w->templateId : 0;
  // The owner is enabled before the dialog is destroyed, the order Windows needs for activation to
  // return to it.
  if (reenable && IsWindow(top)) EnableWindow(top, TRUE);
  // Removed by value, not popped, since it need not be the last entry.
  g_modal.erase(std::remove(g_modal.begin(), g_modal.end(), dlg), g_modal.end());
  if (IsWindow(dlg)) DestroyWindow(dlg);
  KrtEvent e{KrtEventKind::DialogEnded};
  e.hwnd = dlg;
  e.id = tid;
  e.result = result;
  record(e);
  return result;
}

INT_PTR dialogBox(const void* bytes, size_t size, HWND owner, DLGPROC proc, LPARAM param, int templateId) {
  HWND dlg = createFromTemplate(bytes, size, owner, proc, param, templateId, true);
  if (!dlg) return -1;
  // The dialog was destroyed in its own WM_INITDIALOG. It is still listed, so its entry is removed
  // before reporting failure.
  if (!IsWindow(dlg)) {
    g_modal.erase(std::remove(g_modal.begin(), g_modal.end(), dlg), g_modal.end());
    return -1;
  }
  return runModal(dlg, owner);
}

bool findTemplate(HINSTANCE inst, LPCWSTR name, const void** bytes, DWORD* size) {
  HRSRC r = FindResourceW(inst, name, MAKEINTRESOURCEW(RT_DIALOG_ID));
  if (!r) return false;
  HGLOBAL g = LoadResource(inst, r);
  *size = SizeofResource(inst, r);
  *bytes = g ? LockResource(g) : nullptr;
  return *bytes && *size;
}

HWND topModal() { return g_modal.empty() ? nullptr : g_modal.back(); }

}  // namespace krtui

// Forgets the modal dialogs without destroying their windows.
void krtuiResetDialogs() { krtui::g_modal.clear(); }

using namespace krtui;

// Asks the dialog procedure first and applies the defaults below when it leaves the message
// unhandled. The window may be gone after that call, so it is looked up again before use.
KRT_API LRESULT DefDlgProcW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = wnd(h);
  if (!w) return 0;
  if (w->isDialog && w->dlgProc) {
    // Cleared before each call, so a procedure that returns nonzero without setting a result
    // answers 0 and not the value of an earlier message.
    w->msgResult = 0;
    INT_PTR r = w->dlgProc(h, msg, wp, lp);
    if (specialResult(msg)) {
      // A zero for a colour message means no brush was chosen and falls through to the defaults.
      // For WM_INITDIALOG zero is a real answer and is returned as it is.
      if (r || msg == WM_INITDIALOG) return r;
    } else if (r) {
      w = wnd(h);
      return w ? w->msgResult : 0;
    }
    if (!(w = wnd(h))) return 0;
  }
  switch (msg) {
    case WM_INITDIALOG: return 0;
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(h, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return 0;
      }
      // Closing becomes a cancel command, which leaves the procedure to decide whether to end. It
      // is posted, so the dialog is still there when WM_CLOSE returns.
      PostMessageW(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wp);
      LRESULT r = SendMessageW(h, WM_CTLCOLORDLG, wp, reinterpret_cast<LPARAM>(h));
      HBRUSH br = reinterpret_cast<HBRUSH>(r);
      // The procedure may answer with something that is not a brush, so the handle's type is
      // checked before it is used to fill.
      if (!br || GetObjectType(br) != OBJ_BRUSH) br = GetSysColorBrush(COLOR_BTNFACE);
      RECT rc;
      GetClientRect(h, &rc);
      FillRect(dc, &rc, br);
      return 1;
    }
    case WM_SETFOCUS: {
      // Focus given to the dialog itself is passed on to the control that had it last, or to the
      // first tab stop if that control is gone.
      HWND f = (w->lastFocus && IsWindow(w->lastFocus)) ? w->lastFocus : firstTabStop(h);
      if (f) SetFocus(f);
      return 0;
    }
    case DM_GETDEFID: return MAKELONG(static_cast<WORD>(w->defId), DC_HASDEFID);
    case DM_SETDEFID: setDefaultButton(h, static_cast<int>(wp)); return TRUE;
    case WM_COMMAND: return 0;
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

KRT_API LONG GetDialogBaseUnits(void) { return MAKELONG(8, 16); }

KRT_API BOOL MapDialogRect(HWND, LPRECT r) {
  if (!r) return FALSE;
  *r = RECT{duX(r->left), duY(r->top), duX(r->right), duY(r->bottom)};
  return TRUE;
}

KRT_API INT_PTR DialogBoxParamW(HINSTANCE inst, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  const void* bytes;
  DWORD size;
  if (!findTemplate(inst, name, &bytes, &size)) return -1;
  // A numeric resource name doubles as the template id that the recorded events carry. A name
  // given as a string leaves it 0.
  int id = IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<uintptr_t>(name)) : 0;
  return dialogBox(bytes, size, owner, proc, param, id);
}

KRT_API INT_PTR DialogBoxParamA(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  // A numeric name is not a pointer to text and must be passed on unconverted.
  if (IS_INTRESOURCE(name)) return DialogBoxParamW(inst, reinterpret_cast<LPCWSTR>(name), owner, proc, param);
  std::u16string w = wideOf(name);
  return DialogBoxParamW(inst, w.c_str(), owner, proc, param);
}

KRT_API INT_PTR KrtDialogBoxBytes(const void* bytes, DWORD size, HWND owner, DLGPROC proc, LPARAM param) {
  return dialogBox(bytes, size, owner, proc, param, 0);
}

KRT_API HWND CreateDialogParamW(HINSTANCE inst, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  const void* bytes;
  DWORD size;
  if (!findTemplate(inst, name, &bytes, &size)) return nullptr;
  int id = IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<uintptr_t>(name)) : 0;
  HWND h = createFromTemplate(bytes, size, owner, proc, param, id, false);
  // Turns a dialog that was destroyed while being set up into a plain null for the caller.
  return IsWindow(h) ? h : nullptr;
}

KRT_API HWND KrtCreateDialogBytes(const void* bytes, DWORD size, HWND owner, DLGPROC proc, LPARAM param) {
  HWND h = createFromTemplate(bytes, size, owner, proc, param, 0, false);
  return IsWindow(h) ? h : nullptr;
}

// Marks the dialog as ended and stores the result, but destroys nothing. The modal loop notices
// the mark once the current handler returns, so code after this call can still use the controls.
KRT_API BOOL EndDialog(HWND h, INT_PTR result) {
  Wnd* w = wnd(h);
  if (!w || !w->isDialog) return FALSE;
  w->ended = true;
  w->result = result;
  // A modeless dialog has no loop to end; it is hidden as the system does.
  if (std::find(g_modal.begin(), g_modal.end(), h) == g_modal.end()) ShowWindow(h, SW_HIDE);
  return TRUE;
}

KRT_API HWND GetDlgItem(HWND dlg, int id) {
  Wnd* w = wnd(dlg);
  if (!w) return nullptr;
  for (HWND c : w->children) {
    Wnd* cw = wnd(c);
    // Ids are compared by their low 16 bits, so -1 finds a control stored as 65535. With duplicate
    // ids the first child wins, and a control being destroyed is passed over.
    if (cw && !cw->dying && static_cast<WORD>(cw->id) == static_cast<WORD>(id)) return c;
  }
  return nullptr;
}

KRT_API int GetDlgCtrlID(HWND h) {
  Wnd* w = wnd(h);
  return w && (w->style & WS_CHILD) ? w->id : 0;
}

KRT_API LRESULT SendDlgItemMessageW(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SendMessageW(c, msg, wp, lp) : 0;
}

KRT_API LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SendMessageA(c, msg, wp, lp) : 0;
}

KRT_API BOOL SetDlgItemTextW(HWND dlg, int id, LPCWSTR s) { return SetWindowTextW(GetDlgItem(dlg, id), s); }
KRT_API BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR s) { return SetWindowTextA(GetDlgItem(dlg, id), s); }

KRT_API UINT GetDlgItemTextW(HWND dlg, int id, LPWSTR s, int n) {
  // Emptied first, so the caller has a terminated string even when the control does not exist.
  if (s && n > 0) s[0] = 0;
  HWND c = GetDlgItem(dlg, id);
  return c ? static_cast<UINT>(GetWindowTextW(c, s, n)) : 0;
}

KRT_API UINT GetDlgItemTextA(HWND dlg, int id, LPSTR s, int n) {
  if (s && n > 0) s[0] = 0;
  HWND c = GetDlgItem(dlg, id);
  return c ? static_cast<UINT>(GetWindowTextA(c, s, n)) : 0;
}

// Accepts spaces, a minus sign if signed, digits and spaces again, with nothing else around them.
// Any failure returns 0 with *ok FALSE, so *ok is what tells a failure from a real 0.
KRT_API UINT GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL isSigned) {
  if (ok) *ok = FALSE;
  HWND c = GetDlgItem(dlg, id);
  if (!c) return 0;
  WCHAR buf[64] = {};
  GetWindowTextW(c, buf, 64);
  size_t i = 0;
  while (buf[i] == u' ') ++i;
  bool neg = false;
  if (isSigned && buf[i] == u'-') {
    neg = true;
    ++i;
  }
  if (buf[i] < u'0' || buf[i] > u'9') return 0;
  unsigned long long v = 0;
  for (; buf[i] >= u'0' && buf[i] <= u'9'; ++i) {
    v = v * 10 + static_cast<unsigned>(buf[i] - u'0');
    // Checked after each digit, so v cannot overflow. The signed limit is one above the largest
    // positive value, to let -2147483648 through; the same number without a minus is rejected
    // further down.
    if (v > (isSigned ? 0x80000000ULL : 0xFFFFFFFFULL)) return 0;
  }
  while (buf[i] == u' ') ++i;
  if (buf[i] != 0) return 0;
  if (isSigned && !neg && v > 0x7FFFFFFFULL) return 0;
  if (ok) *ok = TRUE;
  // A negative value is returned as its 32-bit pattern: "-5" gives 4294967291, which the caller
  // casts back to int.
  return neg ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

KRT_API BOOL SetDlgItemInt(HWND dlg, int id, UINT v, BOOL isSigned) {
  // The same bits read either way: 4294967295 is written as -1 when signed. The text is plain
  // ASCII, so it can be widened character by character.
  std::string s = isSigned ? std::to_string(static_cast<INT>(v)) : std::to_string(v);
  std::u16string w(s.begin(), s.end());
  return SetDlgItemTextW(dlg, id, w.c_str());
}

KRT_API BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return FALSE;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return TRUE;
}

KRT_API UINT IsDlgButtonChecked(HWND dlg, int id) {
  return static_cast<UINT>(SendDlgItemMessageW(dlg, id, BM_GETCHECK, 0, 0));
}

KRT_API BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
  Wnd* w = wnd(dlg);
  if (!w) return FALSE;
  for (HWND c : w->children) {
    Wnd* cw = wnd(c);
    // The group is chosen by id range, not by position or WS_GROUP. One pass checks the wanted
    // button and clears the others.
    if (cw && cw->id >= first && cw->id <= last) SendMessageW(c, BM_SETCHECK, cw->id == check, 0);
  }
  return TRUE;
}

KRT_API HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL prev) {
  Wnd* w = wnd(dlg);
  if (!w || w->children.empty()) return nullptr;
  auto& v = w->children;
  int n = static_cast<int>(v.size());
  int at = static_cast<int>(std::find(v.begin(), v.end(), ctl) - v.begin());
  // With no valid starting control the search begins just outside the list, so that going forward
  // tries the first child first and going back tries the last.
  if (at >= n) at = prev ? 0 : n - 1;
  for (int k = 1; k <= n; ++k) {
    // Wraps both ways; the added n is needed because % keeps the sign. Of 4 children, going back
    // from 0 gives -1, then 3. At k = n the starting control itself is tried.
    int i = ((at + (prev ? -k : k)) % n + n) % n;
    Wnd* cw = wnd(v[static_cast<size_t>(i)]);
    if (cw && (cw->style & WS_TABSTOP) && (cw->style & WS_VISIBLE) && !(cw->style & WS_DISABLED)) return cw->h;
  }
  return ctl;
}

KRT_API HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL prev) {
  Wnd* w = wnd(dlg);
  Wnd* cw = wnd(ctl);
  if (!w || !cw) return nullptr;
  auto& v = w->children;
  int n = static_cast<int>(v.size());
  int at = static_cast<int>(std::find(v.begin(), v.end(), ctl) - v.begin());
  if (at >= n) return nullptr;
  int start = at;
  while (start > 0 && !(wnd(v[static_cast<size_t>(start)])->style & WS_GROUP)) --start;
  int end = at + 1;
  while (end < n && !(wnd(v[static_cast<size_t>(end)])->style & WS_GROUP)) ++end;
  // The group runs from the nearest WS_GROUP child at or before ctl up to the next one. With
  // WS_GROUP on 1 and 4 and ctl at 3, it is 1 to 3, len is 3, and the next item after 3 wraps to
  // 1.
  int len = end - start;
  for (int k = 1; k < len; ++k) {
    int i = start + (((at - start) + (prev ? -k : k)) % len + len) % len;
    Wnd* x = wnd(v[static_cast<size_t>(i)]);
    if (x && (x->style & WS_VISIBLE) && !(x->style & WS_DISABLED)) return x->h;
  }
  // No other member can take the focus, so the caller stays where it is.
  return ctl;
}

// The innermost modal dialog counts as active. With none open the answer is null, even if modeless
// dialogs exist.
KRT_API HWND GetActiveWindow(void) {
  if (HWND t = topModal()) return t;
  return nullptr;
}

KRT_API HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
  HRSRC r = FindResourceW(hInstance, lpIconName, MAKEINTRESOURCEW(RT_ICON_ID));
  if (!r || SizeofResource(hInstance, r) == 0) return nullptr;
  HGLOBAL g = LoadResource(hInstance, r);
  // The handle is simply the address of the locked resource data; no separate icon object is made.
  return g ? static_cast<HICON>(const_cast<void*>(LockResource(g))) : nullptr;
}
