// The standard controls: buttons (push, default, check, radio, group box),
// static texts, icons and frames, edits, list boxes, drop-down lists and
// scroll bars. Each is its own window procedure.
#include <algorithm>
#include <cstring>

#include "platform/gdi/dc.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/uiinternal.h"

namespace krtui {
namespace {

// Implements the built-in control classes as window procedures over a Wnd and a state record for
// each window. A procedure handles its control's own messages and hands the rest to
// DefWindowProcW; visible changes mostly call invalidate, and WM_PAINT draws from the state. User
// actions end in a notification to the parent, whose handler may destroy the control, so several
// paths look the window up again before going on. List boxes and combo boxes share ListState and
// listCommon. registerBuiltinClasses binds class names to procedures and has to run before windows
// of these classes are created.
void invalidate(HWND h) { InvalidateRect(h, nullptr, TRUE); }

// --- Buttons -----------------------------------------------------------------------
struct ButtonState : CtlState {
  UINT check = BST_UNCHECKED;
  // Set while the button is held down, or by BM_SETSTATE; only the picture button draws it.
  bool pushed = false;
  HANDLE image = nullptr;
  bool imageIsBitmap = false;
};

// The type is one number in the masked bits and not a set of flags, so it is compared with ==.
DWORD buttonType(const Wnd* w) { return w->style & BS_TYPEMASK; }
bool isRadio(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

// The controls of h's group: from the nearest WS_GROUP sibling at or before
// it to the next WS_GROUP sibling.
std::vector<HWND> groupOf(HWND h) {
  Wnd* w = wnd(h);
  std::vector<HWND> out;
  Wnd* p = w ? wnd(w->parent) : nullptr;
  if (!p) return out;
  auto& v = p->children;
  auto it = std::find(v.begin(), v.end(), h);
  if (it == v.end()) return out;
  // Walks back to the group's first control, or to the first child when no WS_GROUP is met. With
  // children A (group), B, C (group), D, the answer for B is A, B and for D it is C, D.
  size_t start = static_cast<size_t>(it - v.begin());
  while (start > 0 && !(wnd(v[start])->style & WS_GROUP)) --start;
  for (size_t i = start; i < v.size(); ++i) {
    // The first control carries WS_GROUP itself, so only a later one ends the group.
    if (i > start && (wnd(v[i])->style & WS_GROUP)) break;
    out.push_back(v[i]);
  }
  return out;
}

void buttonClick(HWND h) {
  Wnd* w = wnd(h);
  if (!w || (w->style & WS_DISABLED)) return;
  DWORD t = buttonType(w);
  ButtonState* s = state<ButtonState>(h);
  switch (t) {
    case BS_GROUPBOX: return;
    case BS_AUTOCHECKBOX: s->check = s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    // Runs 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
    case BS_AUTO3STATE: s->check = (s->check + 1) % 3; break;
    case BS_AUTORADIOBUTTON: {
      // An automatic radio button checks itself and clears the others of
      // its group.
      for (HWND o : groupOf(h)) {
        Wnd* ow = wnd(o);
        // The class is compared too, because the same low style bits mean something else on a
        // control that is not a button.
        if (o != h && ow && isRadio(buttonType(ow)) && compareNoCase(ow->cls, u"Button") == 0)
          SendMessageW(o, BM_SETCHECK, BST_UNCHECKED, 0);
      }
      s->check = BST_CHECKED;
      break;
    }
    // Buttons without an automatic type keep their check; the owner changes it on BN_CLICKED if it
    // wants to.
    default: break;
  }
  invalidate(h);
  // Sent last: the handler then reads the new check state, and nothing here touches the window
  // afterwards.
  notifyParent(h, BN_CLICKED);
}

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = wnd(h);
  if (!w) return 0;
  ButtonState* s = state<ButtonState>(h);
  DWORD t = buttonType(w);
  switch (msg) {
    case BM_GETCHECK: return (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_GROUPBOX) ? 0 : s->check;
    case BM_SETCHECK:
      if (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_GROUPBOX) return 0;
      // Three-state types keep two bits, the others one, so setting 2 (indeterminate) on a plain
      // check box leaves it unchecked.
      s->check = (t == BS_3STATE || t == BS_AUTO3STATE) ? (wp & 3) : (wp & 1);
      invalidate(h);
      return 0;
    case BM_GETSTATE: return s->check | (s->pushed ? BST_PUSHED : 0) | (GetFocus() == h ? BST_FOCUS : 0);
    case BM_SETSTATE: s->pushed = wp != 0; invalidate(h); return 0;
    case BM_SETSTYLE:
      // Only the low word, with the button's own styles, is replaced; the WS_ bits in the high
      // word stay.
      w->style = (w->style & 0xFFFF0000) | LOWORD(wp);
      if (LOWORD(lp)) invalidate(h);
      return 0;
    case BM_CLICK:
      // Goes through the mouse messages, so a click from a program moves the focus and obeys
      // WS_DISABLED as a user's click does.
      SendMessageW(h, WM_LBUTTONDOWN, 0, 0);
      SendMessageW(h, WM_LBUTTONUP, 0, 0);
      return 0;
    case BM_SETIMAGE: {
      // The previous handle goes back to the caller. The button deletes neither image, so
      // ownership stays outside.
      HANDLE old = s->image;
      s->image = reinterpret_cast<HANDLE>(lp);
      s->imageIsBitmap = wp == IMAGE_BITMAP;
      invalidate(h);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    case WM_LBUTTONDOWN:
      if (t == BS_GROUPBOX || (w->style & WS_DISABLED)) return 0;
      SetFocus(h);
      // The focus change notifies other code, which may destroy this button; s must not be touched
      // then.
      if (!wnd(h)) return 0;
      s->pushed = true;
      return 0;
    case WM_LBUTTONUP:
      if (t == BS_GROUPBOX || (w->style & WS_DISABLED)) return 0;
      s->pushed = false;
      buttonClick(h);
      return 0;
    case WM_GETDLGCODE:
      // These answers tell the dialog code how the keyboard treats the button, such as which one
      // is the default and which are radio buttons.
      if (t == BS_GROUPBOX) return DLGC_STATIC;
      if (isRadio(t)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (t == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      return DLGC_BUTTON;
    // Focus notifications are sent only to owners that asked for them with BS_NOTIFY; clicks are
    // always reported.
    case WM_SETFOCUS: if (w->style & BS_NOTIFY) notifyParent(h, BN_SETFOCUS); return 0;
    case WM_KILLFOCUS: if (w->style & BS_NOTIFY) notifyParent(h, BN_KILLFOCUS); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = paintBackground(h, t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC, &ps);
      if (!dc) return 0;
      RECT rc;
      GetClientRect(h, &rc);
      if (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_GROUPBOX)
        FrameRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      if ((w->style & BS_BITMAP) && s->imageIsBitmap && s->image != nullptr &&
          (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON)) {
        // A picture button: its bitmap centred in place of the text; shown
        // pressed it sits one pixel lower right inside a second frame.
        const HBITMAP bm = static_cast<HBITMAP>(s->image);
        const SIZE sz = KrtBitmapSize(bm);
        const int off = s->pushed ? 1 : 0;
        if (HDC src = KrtCreateDCOnBitmap(bm)) {
          // In a client area 40 wide, a bitmap 16 wide starts at (40 - 16) / 2 = 12, or at 13
          // while pressed.
          BitBlt(dc, (rc.right - sz.cx) / 2 + off, (rc.bottom - sz.cy) / 2 + off, sz.cx, sz.cy, src, 0, 0, SRCCOPY);
          DeleteDC(src);
        }
        if (s->pushed) {
          RECT in{1, 1, rc.right - 1, rc.bottom - 1};
          FrameRect(dc, &in, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
        EndPaint(h, &ps);
        return 0;
      }
      // Check boxes and radio buttons start their text at 16 to clear the box, which ends at 12.
      int x = (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON) ? 4 : (t == BS_GROUPBOX ? 6 : 16);
      if (t != BS_GROUPBOX && t != BS_PUSHBUTTON && t != BS_DEFPUSHBUTTON) {
        RECT box{1, 1, 12, 12};
        FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // Any non-zero check fills the square, so the indeterminate state looks the same as the
        // checked one.
        if (s->check) {
          RECT in{4, 4, 9, 9};
          FillRect(dc, &in, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
      }
      drawText(dc, x, 1, withoutPrefix(w->text));
      EndPaint(h, &ps);
      return 0;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

// --- Statics -----------------------------------------------------------------------------
struct StaticState : CtlState {
  // Two separate slots: setting an image of another kind does not replace the icon.
  HANDLE icon = nullptr, image = nullptr;
};

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = wnd(h);
  if (!w) return 0;
  StaticState* s = state<StaticState>(h);
  DWORD t = w->style & SS_TYPEMASK;
  switch (msg) {
    case STM_SETICON: { HANDLE old = s->icon; s->icon = reinterpret_cast<HANDLE>(wp); invalidate(h); return reinterpret_cast<LRESULT>(old); }
    case STM_GETICON: return reinterpret_cast<LRESULT>(s->icon);
    case STM_SETIMAGE: {
      // IMAGE_ICON shares its slot with STM_SETICON, so either message returns what the other one
      // set.
      HANDLE& slot = wp == IMAGE_ICON ? s->icon : s->image;
      HANDLE old = slot;
      slot = reinterpret_cast<HANDLE>(lp);
      invalidate(h);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE: return reinterpret_cast<LRESULT>(wp == IMAGE_ICON ? s->icon : s->image);
    case WM_LBUTTONUP:
      // A static is silent unless SS_NOTIFY asks for clicks.
      if ((w->style & SS_NOTIFY) && !(w->style & WS_DISABLED)) notifyParent(h, STN_CLICKED);
      return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      RECT rc;
      GetClientRect(h, &rc);
      if (t >= SS_BLACKFRAME && t <= SS_WHITEFRAME) {
        // A frame draws its border only: what the owner drew inside stays.
        HDC fdc = BeginPaint(h, &ps);
        HBRUSH b = CreateSolidBrush(t == SS_BLACKFRAME ? RGB(0, 0, 0) : t == SS_GRAYFRAME ? RGB(128, 128, 128) : RGB(255, 255, 255));
        FrameRect(fdc, &rc, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
      }
      HDC dc = paintBackground(h, WM_CTLCOLORSTATIC, &ps);
      if (!dc) return 0;
      COLORREF frame = t == SS_BLACKRECT || t == SS_BLACKFRAME ? RGB(0, 0, 0)
                       : t == SS_GRAYRECT || t == SS_GRAYFRAME ? RGB(128, 128, 128)
                                                               : RGB(255, 255, 255);
      if (t >= SS_BLACKRECT && t <= SS_WHITERECT) {
        HBRUSH b = CreateSolidBrush(frame);
        FillRect(dc, &rc, b);
        // An icon or bitmap static gets its background only; the remaining types draw their text.
        DeleteObject(b);
      } else if (t != SS_ICON && t != SS_BITMAP) {
        drawText(dc, 0, 0, (w->style & SS_NOPREFIX) ? w->text : withoutPrefix(w->text));
      }
      EndPaint(h, &ps);
      return 0;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

// --- Edits ---------------------------------------------------------------------------------
struct EditState : CtlState {
  size_t limit = 0x7FFFFFFE;
  // Character positions in either order, start above end included; users of the pair take the
  // smaller and larger first.
  size_t selStart = 0, selEnd = 0;
  bool modified = false;
  // One level of undo: the text before the last edit by the user, a run of
  // typed characters counting as one edit. Undoing swaps it with the text,
  // so a second undo brings the edit back.
  std::u16string undoText;
  // typing is true while the last edit was a typed character, so that the next one joins the same
  // undo step.
  bool canUndo = false, typing = false;
};

// Keeps the text as it is before a user's edit; a run of typing keeps the
// text before its first character.
void editKeepUndo(HWND h, bool typed) {
  EditState* s = state<EditState>(h);
  // Typing "a" and "b" after "x" saves "x" at the first key and leaves it at the second. Undo then
  // gives "x", and a second undo gives "xab". This must run before the text changes.
  if (!(typed && s->typing)) {
    s->undoText = wnd(h)->text;
    s->canUndo = true;
  }
  s->typing = typed;
}

void editChanged(HWND h) {
  // Both come after the text has changed, so a parent that reads the control in its handler gets
  // the new text.
  notifyParent(h, EN_UPDATE);
  notifyParent(h, EN_CHANGE);
  invalidate(h);
}

// Puts text in place of the selection, as much as the limit allows; false
// when nothing fitted.
bool editReplace(HWND h, const std::u16string& in, bool enforceLimit) {
  Wnd* w = wnd(h);
  EditState* s = state<EditState>(h);
  size_t a = std::min(s->selStart, s->selEnd), b = std::max(s->selStart, s->selEnd);
  // The text may be shorter now than when the selection was set, so both ends are held to its
  // length.
  a = std::min(a, w->text.size());
  b = std::min(b, w->text.size());
  std::u16string add = in;
  // room is the length that stays once the selection is gone. With limit 5, text "abcd" and "bc"
  // selected it is 2, so 3 characters fit and "wxyz" goes in as "wxy", giving "awxyd".
  size_t room = w->text.size() - (b - a);
  if (enforceLimit) {
    // The comparison keeps the unsigned difference from wrapping when the program has set a text
    // longer than the limit.
    size_t fit = s->limit > room ? s->limit - room : 0;
    if (add.size() > fit) {
      add.resize(fit);
      notifyParent(h, EN_MAXTEXT);
      // The parent may have destroyed the edit while handling EN_MAXTEXT.
      if (!wnd(h)) return false;
      // Nothing fits: the selected text stays and the caller sends no change notifications.
      if (add.empty()) return false;
    }
  }
  w = wnd(h);
  w->text.replace(a, b - a, add);
  s->selStart = s->selEnd = a + add.size();
  s->modified = true;
  return true;
}

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = wnd(h);
  if (!w) return 0;
  EditState* s = state<EditState>(h);
  switch (msg) {
    // A limit of 0 stands for the largest one. Text already present is not cut.
    case EM_LIMITTEXT: s->limit = wp ? wp : 0x7FFFFFFE; return 0;
    case EM_CANUNDO: return s->canUndo ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER:
      s->canUndo = s->typing = false;
      s->undoText.clear();
      return 0;
    case EM_UNDO: {
      if (!s->canUndo) return TRUE;
      std::swap(w->text, s->undoText);
      // The next typed character starts an undo step of its own instead of joining the run that
      // was just undone.
      s->typing = false;
      s->selStart = s->selEnd = w->text.size();
      s->modified = true;
      editChanged(h);
      return TRUE;
    }
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(s->limit);
    case EM_SETREADONLY:
      if (wp)
        w->style |= ES_READONLY;
      else
        w->style &= ~ES_READONLY;
      invalidate(h);
      return TRUE;
    case EM_SETSEL: {
      // Moving the selection ends a run of typing, so typing at the new place can be undone
      // separately.
      s->typing = false;
      LONG a = static_cast<LONG>(wp), b = static_cast<LONG>(lp);
      size_t n = w->text.size();
      // A negative start removes the selection and puts the caret at the end.
      if (a < 0) {
        s->selStart = s->selEnd = n;
        return 0;
      }
      s->selStart = std::min<size_t>(static_cast<size_t>(a), n);
      // A negative end reaches to the end of the text, so 0 and -1 select everything.
      s->selEnd = b < 0 ? n : std::min<size_t>(static_cast<size_t>(b), n);
      return 0;
    }
    case EM_GETSEL: {
      size_t a = std::min(s->selStart, s->selEnd), b = std::max(s->selStart, s->selEnd);
      if (wp) *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(a);
      if (lp) *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(b);
      // The return value has room for 16 bits of each position; the DWORDs behind the pointers get
      // the wider values.
      return MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b));
    }
    case EM_REPLACESEL:
      // wParam says whether this replacement can be undone. Either way a run of typing ends here.
      if (wp) editKeepUndo(h, false);
      else s->typing = false;
      if (editReplace(h, lp ? reinterpret_cast<LPCWSTR>(lp) : u"", true)) editChanged(h);
      return 0;
    case EM_GETMODIFY: return s->modified;
    case EM_SETMODIFY: s->modified = wp != 0; return 0;
    case EM_GETLINECOUNT: return 1;
    case WM_SETTEXT:
      // Text set by the program is not held to the typing limit.
      w->text = lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
      s->selStart = s->selEnd = 0;
      s->modified = false;
      s->canUndo = s->typing = false;
      s->undoText.clear();
      // A multiline edit sends no EN_UPDATE or EN_CHANGE when its text is set by WM_SETTEXT.
      if (!(w->style & ES_MULTILINE)) editChanged(h);
      return TRUE;
    case WM_CHAR: {
      if (w->style & ES_READONLY) {
        MessageBeep(0);
        return 0;
      }
      char16_t c = static_cast<char16_t>(wp);
      if (c == VK_BACK) {
        // Without a selection, backspace first selects the character before the caret, so both
        // cases become one deletion. At position 0 nothing is selected and nothing happens.
        if (s->selStart == s->selEnd && s->selStart > 0) s->selStart -= 1;
        if (s->selStart != s->selEnd) {
          editKeepUndo(h, true);
          // A deletion only shortens the text, so the limit is not applied.
          if (editReplace(h, u"", false)) editChanged(h);
        }
        return 0;
      }
      // Control characters other than backspace are dropped without a beep.
      if (c < 0x20) return 0;
      if ((w->style & ES_NUMBER) && (c < u'0' || c > u'9')) {
        MessageBeep(0);
        return 0;
      }
      // Only the letters a to z and A to Z change case, by the fixed distance of 32 between them;
      // accented letters pass unchanged.
      if ((w->style & ES_UPPERCASE) && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
      if ((w->style & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      editKeepUndo(h, true);
      if (editReplace(h, std::u16string(1, c), true)) editChanged(h);
      return 0;
    }
    case WM_LBUTTONDOWN: SetFocus(h); return 0;
    case WM_SETFOCUS: notifyParent(h, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: notifyParent(h, EN_KILLFOCUS); return 0;
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // A read-only edit paints as a static does.
      HDC dc = paintBackground(h, (w->style & ES_READONLY) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, &ps);
      if (!dc) return 0;
      drawText(dc, 1, 1, (w->style & ES_PASSWORD) ? std::u16string(w->text.size(), u'*') : w->text);
      EndPaint(h, &ps);
      return 0;
    }
    // Tells the sender which kind of scripted user step this control accepts; an edit takes
    // typing.
    case UIM_HANDLES: return wp == static_cast<WPARAM>(KrtStepKind::Type);
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

// --- Item lists (list boxes and the list of a combo box) -----------------------------------------
struct Item {
  std::u16string text;
  LONG_PTR data = 0;
  // Used by multiple-selection lists only; a single-selection list keeps its choice in
  // ListState::cur.
  bool sel = false;
};

struct ListState : CtlState {
  std::vector<Item> items;
  // cur is the single selection, with -1 for none. caret is the item last acted on, and top is the
  // first item painted.
  int cur = -1, caret = 0, top = 0, anchor = -1;
  int itemHeight = 16;  // an owner-drawn list asks its parent once
  std::vector<int> tabs;
};

int find(const ListState* s, int start, const std::u16string& what, bool exact) {
  int n = static_cast<int>(s->items.size());
  if (n == 0) return -1;
  // The search starts after start and wraps round, so start itself is tried last. With 4 items and
  // start 2 the order is 3, 0, 1, 2; a start of -1 begins at item 0.
  int from = (start < 0 || start >= n) ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    int i = (from + k) % n;
    const std::u16string& t = s->items[static_cast<size_t>(i)].text;
    if (exact ? compareNoCase(t, what) == 0 : startsWithNoCase(t, what)) return i;
  }
  return -1;
}

int insertItem(ListState* s, int at, const std::u16string& text, bool sorted) {
  if (s->items.size() >= 32767) return LB_ERRSPACE;
  int n = static_cast<int>(s->items.size());
  if (sorted) {
    at = n;
    // Stops at the first item that sorts after the new text, so equal texts keep the order in
    // which they were added. The list is taken to be in order already.
    for (int i = 0; i < n; ++i)
      if (compareNoCase(text, s->items[static_cast<size_t>(i)].text) < 0) {
        at = i;
        break;
      }
  } else if (at < 0 || at > n) {
    // Only -1 means append; another position outside the list is an error and inserts nothing.
    if (at != -1) return LB_ERR;
    at = n;
  }
  s->items.insert(s->items.begin() + at, Item{text, 0, false});
  // Keeps the selection on the same item: with cur 2, an insertion at 1 makes it 3.
  if (s->cur >= at) ++s->cur;
  return at;
}

LRESULT listCommon(HWND h, ListState* s, UINT msg, WPARAM wp, LPARAM lp, bool sorted, bool* handled) {
  *handled = true;
  // The count and index are taken once for both control kinds. An LB_ERR returned here serves
  // combo boxes too, as CB_ERR has the same value, -1.
  int n = static_cast<int>(s->items.size());
  int i = static_cast<int>(static_cast<LONG_PTR>(wp));
  // A null string pointer counts as an empty text.
  auto text = [&]() { return lp ? std::u16string(reinterpret_cast<LPCWSTR>(lp)) : std::u16string(); };
  switch (msg) {
    case LB_ADDSTRING: case CB_ADDSTRING: invalidate(h); return insertItem(s, -1, text(), sorted);
    // An explicit position wins over the sort style, so inserting may leave a sorted list out of
    // order.
    case LB_INSERTSTRING: case CB_INSERTSTRING: invalidate(h); return insertItem(s, i, text(), false);
    case LB_DELETESTRING: case CB_DELETESTRING:
      if (i < 0 || i >= n) return LB_ERR;
      s->items.erase(s->items.begin() + i);
      // Deleting the selected item leaves no selection; deleting one before it moves the index
      // down with its item. No selection notification is sent.
      if (s->cur == i) s->cur = -1;
      else if (s->cur > i) --s->cur;
      if (s->caret >= static_cast<int>(s->items.size())) s->caret = std::max(0, static_cast<int>(s->items.size()) - 1);
      invalidate(h);
      return static_cast<LRESULT>(s->items.size());
    case LB_RESETCONTENT: case CB_RESETCONTENT:
      s->items.clear();
      s->cur = -1;
      s->caret = s->top = 0;
      invalidate(h);
      return 0;
    case LB_GETCOUNT: case CB_GETCOUNT: return n;
    case LB_GETTEXTLEN: case CB_GETLBTEXTLEN:
      return (i < 0 || i >= n) ? LB_ERR : static_cast<LRESULT>(s->items[static_cast<size_t>(i)].text.size());
    case LB_GETTEXT: case CB_GETLBTEXT: {
      // No buffer size comes with this message. The caller needs room for the length answered by
      // the text length message plus the terminating zero, which is copied too.
      if (i < 0 || i >= n || !lp) return LB_ERR;
      const std::u16string& t = s->items[static_cast<size_t>(i)].text;
      std::memcpy(reinterpret_cast<LPWSTR>(lp), t.c_str(), (t.size() + 1) * sizeof(WCHAR));
      return static_cast<LRESULT>(t.size());
    }
    case LB_GETITEMDATA: case CB_GETITEMDATA: return (i < 0 || i >= n) ? LB_ERR : s->items[static_cast<size_t>(i)].data;
    case LB_SETITEMDATA: case CB_SETITEMDATA:
      if (i < 0 || i >= n) return LB_ERR;
      s->items[static_cast<size_t>(i)].data = lp;
      return TRUE;
    case LB_FINDSTRING: case CB_FINDSTRING: return find(s, i, text(), false);
    case LB_FINDSTRINGEXACT: case CB_FINDSTRINGEXACT: return find(s, i, text(), true);
    // Clearing the flag lets the caller's own switch take the message; the 0 is then not used as
    // an answer.
    default: *handled = false; return 0;
  }
}

LRESULT CALLBACK ListBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = wnd(h);
  if (!w) return 0;
  ListState* s = state<ListState>(h);
  bool multi = (w->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
  bool handled;
  // Shared messages are answered first. Item count and index are computed again below for the
  // messages only a list box has.
  LRESULT r = listCommon(h, s, msg, wp, lp, (w->style & LBS_SORT) != 0, &handled);
  if (handled) return r;
  int n = static_cast<int>(s->items.size());
  int i = static_cast<int>(static_cast<LONG_PTR>(wp));
  switch (msg) {
    case LB_SETCURSEL:
      if (multi) return LB_ERR;
      // Both -1 and an index past the end return LB_ERR, but -1 is the regular way to clear the
      // selection and goes on to repaint.
      if (i < -1 || i >= n) {
        s->cur = -1;
        return LB_ERR;
      }
      s->cur = i;
      if (i >= 0) s->caret = i;
      invalidate(h);
      return i < 0 ? LB_ERR : i;
    // A multiple-selection list has no single choice, so it answers the caret item.
    case LB_GETCURSEL: return multi ? s->caret : s->cur;
    case LB_SETSEL: {
      if (!multi) return LB_ERR;
      // Here the index is in lParam and wParam is the new state; -1 applies it to all items and
      // leaves the caret where it is.
      int idx = static_cast<int>(lp);
      if (idx == -1) {
        for (Item& it : s->items) it.sel = wp != 0;
      } else {
        if (idx < 0 || idx >= n) return LB_ERR;
        s->items[static_cast<size_t>(idx)].sel = wp != 0;
        s->caret = idx;
      }
      invalidate(h);
      return 0;
    }
    case LB_GETSEL:
      if (i < 0 || i >= n) return LB_ERR;
      return multi ? (s->items[static_cast<size_t>(i)].sel ? 1 : 0) : (s->cur == i ? 1 : 0);
    case LB_GETSELCOUNT: {
      if (!multi) return LB_ERR;
      return std::count_if(s->items.begin(), s->items.end(), [](const Item& it) { return it.sel; });
    }
    case LB_GETSELITEMS: {
      if (!multi) return LB_ERR;
      int k = 0;
      auto* out = reinterpret_cast<INT*>(lp);
      // wParam is the capacity of the caller's array. Copying stops when it is full, and a null
      // array yields 0.
      for (int j = 0; j < n && k < i && out; ++j)
        if (s->items[static_cast<size_t>(j)].sel) out[k++] = j;
      return k;
    }
    case LB_SELITEMRANGE: {
      if (!multi) return LB_ERR;
      int a = LOWORD(lp), b = HIWORD(lp);
      // The two ends may come in either order. Ends past the last item are cut off: with 5 items,
      // the range 3 to 9 changes items 3 and 4.
      for (int j = std::min(a, b); j <= std::max(a, b) && j < n; ++j) s->items[static_cast<size_t>(j)].sel = wp != 0;
      invalidate(h);
      return 0;
    }
    case LB_SELECTSTRING: {
      if (multi) return LB_ERR;
      int k = find(s, i, lp ? reinterpret_cast<LPCWSTR>(lp) : u"", false);
      // A failed search leaves the present selection alone.
      if (k >= 0) {
        s->cur = s->caret = k;
        invalidate(h);
      }
      return k;
    }
    case LB_SETCARETINDEX:
      if (i < 0 || i >= n) return LB_ERR;
      s->caret = i;
      return 0;
    case LB_GETCARETINDEX: return n ? s->caret : 0;
    case LB_SETTOPINDEX:
      // An index past the end is refused once the list holds items.
      if (i < 0 || (i >= n && n > 0)) return LB_ERR;
      s->top = i;
      return 0;
    case LB_GETTOPINDEX: return s->top;
    case LB_SETTABSTOPS: {
      if (!(w->style & LBS_USETABSTOPS)) return FALSE;
      s->tabs.clear();
      const INT* t = reinterpret_cast<const INT*>(lp);
      // wParam is the number of stops; they are copied, so the caller's array is not needed later.
      for (int j = 0; t && j < i; ++j) s->tabs.push_back(t[j]);
      return TRUE;
    }
    case UIM_SELECT: {
      // The user clicks an item: a single list selects it; a multiple list
      // toggles it (lParam 1) or selects it alone (lParam 0).
      if (i < 0 || i >= n) return 0;
      if (!multi) {
        s->cur = s->caret = i;
      } else if (lp) {
        s->items[static_cast<size_t>(i)].sel = !s->items[static_cast<size_t>(i)].sel;
        s->caret = i;
      } else {
        for (Item& it : s->items) it.sel = false;
        s->items[static_cast<size_t>(i)].sel = true;
        s->caret = i;
      }
      invalidate(h);
      // Only a user's click reports LBN_SELCHANGE; the LB_ messages that set the selection do not.
      // It is sent last, as the parent may destroy the list.
      if (w->style & LBS_NOTIFY) notifyParent(h, LBN_SELCHANGE);
      return 1;
    }
    case UIM_HANDLES:
      return wp == static_cast<WPARAM>(KrtStepKind::Select) || wp == static_cast<WPARAM>(KrtStepKind::Toggle);
    case WM_LBUTTONDOWN: SetFocus(h); return 0;
    case WM_SETFOCUS: notifyParent(h, LBN_SETFOCUS); return 0;
    case WM_KILLFOCUS: notifyParent(h, LBN_KILLFOCUS); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_CREATE:
      if (w->style & LBS_OWNERDRAWFIXED) {
        RECT rc;
        GetClientRect(h, &rc);
        // The height is filled in before asking, so a parent that ignores the message leaves rows
        // of 16 pixels.
        MEASUREITEMSTRUCT mi{ODT_LISTBOX, static_cast<UINT>(w->id), 0, static_cast<UINT>(rc.right), 16, 0};
        SendMessageW(w->parent, WM_MEASUREITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&mi));
        // Zero or a value of 0x8000 and above is not taken over; the row height must be positive,
        // or the painting loop would not move down the window.
        if (mi.itemHeight > 0 && mi.itemHeight < 0x8000) s->itemHeight = static_cast<int>(mi.itemHeight);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = paintBackground(h, WM_CTLCOLORLISTBOX, &ps);
      if (!dc) return 0;
      if (w->style & LBS_OWNERDRAWFIXED) {
        // The parent draws each item into the list's own pixels.
        RECT rc;
        GetClientRect(h, &rc);
        // A row is drawn when its top edge lies inside the client area, so the last one may be cut
        // off. With rows of 16 and a height of 40, the rows at 0, 16 and 32 are drawn.
        for (int j = s->top; j < n && (j - s->top) * s->itemHeight < rc.bottom; ++j) {
          const int y = (j - s->top) * s->itemHeight;
          DRAWITEMSTRUCT di{ODT_LISTBOX, static_cast<UINT>(w->id), static_cast<UINT>(j), ODA_DRAWENTIRE,
                            s->cur == j ? static_cast<UINT>(ODS_SELECTED) : 0u, h, dc,
                            RECT{0, y, rc.right, y + s->itemHeight},
                            static_cast<ULONG_PTR>(s->items[static_cast<size_t>(j)].data)};
          // SendMessageW returns only after the parent has drawn, so the record on the stack and
          // the paint DC are valid for the whole call.
          SendMessageW(w->parent, WM_DRAWITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&di));
        }
      } else {
        for (int j = s->top; j < n && (j - s->top) < 64; ++j)
          drawText(dc, 2, 1 + (j - s->top) * 16, s->items[static_cast<size_t>(j)].text);
      }
      EndPaint(h, &ps);
      return 0;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

LRESULT CALLBACK ComboBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = wnd(h);
  if (!w) return 0;
  ListState* s = state<ListState>(h);
  bool handled;
  LRESULT r = listCommon(h, s, msg, wp, lp, (w->style & CBS_SORT) != 0, &handled);
  if (handled) return r;
  int n = static_cast<int>(s->items.size());
  int i = static_cast<int>(static_cast<LONG_PTR>(wp));
  // The two low style bits hold the combo type. An editable combo keeps its text in w->text; a
  // drop-down list has no text of its own and derives it from the selected item.
  bool editable = (w->style & 3) != CBS_DROPDOWNLIST;
  switch (msg) {
    case CB_SETCURSEL:
      // An index outside the list, -1 included, clears the selection and the editable text with
      // it.
      if (i < 0 || i >= n) {
        s->cur = -1;
        if (editable) w->text.clear();
        invalidate(h);
        return CB_ERR;
      }
      s->cur = i;
      if (editable) w->text = s->items[static_cast<size_t>(i)].text;
      invalidate(h);
      return i;
    case CB_GETCURSEL: return s->cur;
    case CB_SELECTSTRING: {
      int k = find(s, i, lp ? reinterpret_cast<LPCWSTR>(lp) : u"", false);
      // Goes through CB_SETCURSEL so that an editable combo's text follows the selection.
      if (k >= 0) SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(k), 0);
      return k;
    }
    case CB_SHOWDROPDOWN: return TRUE;
    case CB_GETDROPPEDSTATE: return FALSE;
    case CB_LIMITTEXT: return TRUE;
    case WM_SETTEXT:
      // Setting the text of a drop-down list selects the item with exactly that text, ignoring
      // case; without such an item it fails and the selection stays.
      if (!editable) {
        int k = find(s, -1, lp ? reinterpret_cast<LPCWSTR>(lp) : u"", true);
        if (k < 0) return CB_ERR;
        s->cur = k;
        invalidate(h);
        return TRUE;
      }
      return DefWindowProcW(h, msg, wp, lp);
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      if (editable) return DefWindowProcW(h, msg, wp, lp);
      std::u16string t = s->cur >= 0 ? s->items[static_cast<size_t>(s->cur)].text : std::u16string();
      if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(t.size());
      if (!lp || wp == 0) return 0;
      // One place is kept for the terminating zero: with a buffer of 5, "Portrait" comes out as
      // "Port" and the answer is 4.
      size_t k = std::min(t.size(), static_cast<size_t>(wp) - 1);
      std::memcpy(reinterpret_cast<LPWSTR>(lp), t.data(), k * sizeof(WCHAR));
      reinterpret_cast<LPWSTR>(lp)[k] = 0;
      return static_cast<LRESULT>(k);
    }
    case UIM_PICK: {
      // The user opens the list and clicks an item.
      if (i < 0 || i >= n) return 0;
      notifyParent(h, CBN_DROPDOWN);
      // The parent may destroy the combo or refill its list while handling CBN_DROPDOWN.
      // CB_SETCURSEL checks the index again against the new list.
      if (!wnd(h)) return 0;
      // Compared before CB_SETCURSEL overwrites cur; afterwards the two would always match.
      bool changed = s->cur != i;
      SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      notifyParent(h, CBN_SELENDOK);
      if (!wnd(h)) return 0;
      notifyParent(h, CBN_CLOSEUP);
      if (!wnd(h)) return 0;
      // Picking the item already selected opens and closes the list without CBN_SELCHANGE. The
      // property sheet's frame switches pages on this notification.
      if (changed) notifyParent(h, CBN_SELCHANGE);
      return 1;
    }
    case UIM_HANDLES: return wp == static_cast<WPARAM>(KrtStepKind::Pick);
    case WM_LBUTTONDOWN: SetFocus(h); return 0;
    case WM_SETFOCUS: notifyParent(h, CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS: notifyParent(h, CBN_KILLFOCUS); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = paintBackground(h, editable ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX, &ps);
      if (!dc) return 0;
      if (s->cur >= 0) drawText(dc, 2, 1, s->items[static_cast<size_t>(s->cur)].text);
      EndPaint(h, &ps);
      return 0;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

// --- Scroll bars -----------------------------------------------------------------------------
struct ScrollState : CtlState {
  ScrollData d;
};

void clampPos(ScrollData& d) {
  // The last position leaves a full page in view: for 0 to 100 with page 10 it is 100 - 9 = 91,
  // and with page 0 it is 100.
  int top = d.max - std::max<int>(static_cast<int>(d.page) - 1, 0);
  // A page larger than the range puts top below min. The inner max then holds the position at min
  // and keeps the bounds of std::clamp in order.
  d.pos = std::clamp(d.pos, d.min, std::max(d.min, top));
}

LRESULT CALLBACK ScrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = wnd(h);
  if (!w) return 0;
  ScrollState* s = state<ScrollState>(h);
  switch (msg) {
    case WM_CREATE: s->d = ScrollData{0, 0, 0, 0}; return 0;
    case SBM_SETPOS: {
      // The previous position is the answer, so it is saved before being overwritten.
      int old = s->d.pos;
      s->d.pos = static_cast<int>(static_cast<LONG_PTR>(wp));
      clampPos(s->d);
      if (lp) invalidate(h);
      return old;
    }
    case SBM_GETPOS: return s->d.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      int old = s->d.pos;
      s->d.min = static_cast<int>(static_cast<LONG_PTR>(wp));
      s->d.max = static_cast<int>(lp);
      // A narrower range can leave the old position outside it, so it is moved in at once.
      clampPos(s->d);
      invalidate(h);
      return old;
    }
    case SBM_GETRANGE:
      if (wp) *reinterpret_cast<INT*>(wp) = s->d.min;
      if (lp) *reinterpret_cast<INT*>(lp) = s->d.max;
      return 0;
    case SBM_SETSCROLLINFO: {
      auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
      if (!si) return 0;
      // Only fields named in fMask are taken over. Clamping waits until all are stored, so a new
      // position is measured against the new range and page, not the old ones.
      if (si->fMask & SIF_RANGE) {
        s->d.min = si->nMin;
        s->d.max = si->nMax;
      }
      if (si->fMask & SIF_PAGE) s->d.page = si->nPage;
      if (si->fMask & SIF_POS) s->d.pos = si->nPos;
      clampPos(s->d);
      invalidate(h);
      return s->d.pos;
    }
    case SBM_GETSCROLLINFO: {
      auto* si = reinterpret_cast<SCROLLINFO*>(lp);
      if (!si) return FALSE;
      if (si->fMask & SIF_RANGE) {
        si->nMin = s->d.min;
        si->nMax = s->d.max;
      }
      if (si->fMask & SIF_PAGE) si->nPage = s->d.page;
      if (si->fMask & SIF_POS) si->nPos = s->d.pos;
      // No separate drag position is kept, so the tracking position equals the current one.
      if (si->fMask & SIF_TRACKPOS) si->nTrackPos = s->d.pos;
      return TRUE;
    }
    case UIM_SCROLL: {
      // The owner moves the thumb itself, as with a real scroll bar.
      WORD code = static_cast<WORD>(wp);
      // Only the two thumb codes carry a position, in the 16 bits of the high word; for line and
      // page steps it is 0.
      WORD pos = (code == SB_THUMBPOSITION || code == SB_THUMBTRACK) ? static_cast<WORD>(static_cast<SHORT>(lp)) : 0;
      UINT m = (w->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
      SendMessageW(w->parent, m, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(h));
      return 1;
    }
    case UIM_HANDLES: return wp == static_cast<WPARAM>(KrtStepKind::Scroll);
    // A raw mouse press does nothing and takes no focus; user scrolling arrives as UIM_SCROLL.
    case WM_LBUTTONDOWN: return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = paintBackground(h, WM_CTLCOLORSCROLLBAR, &ps);
      if (!dc) return 0;
      EndPaint(h, &ps);
      return 0;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

LRESULT CALLBACK DialogClassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

void registerBuiltinClasses() {
  static bool done = false;
  // Calls after the first return here, so callers need not track whether the classes are
  // registered.
  if (done) return;
  done = true;
  struct { const char16_t* name; WNDPROC proc; } classes[] = {
      {u"Button", ButtonProc},       {u"Static", StaticProc},       {u"Edit", EditProc},
      {u"ListBox", ListBoxProc},     {u"ComboBox", ComboBoxProc},   {u"ScrollBar", ScrollBarProc},
      {u"#32770", DialogClassProc},  {TRACKBAR_CLASSW, TrackbarProc}, {UPDOWN_CLASSW, UpDownProc},
  };
  for (auto& c : classes) {
    // Fields not set below stay zero, so these classes bring no cursor, icon or background brush.
    WNDCLASSW wc{};
    wc.lpfnWndProc = c.proc;
    wc.lpszClassName = c.name;
    RegisterClassW(&wc);
  }
}

}  // namespace krtui
