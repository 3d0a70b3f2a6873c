// Window objects, classes, messages, focus, painting and window DCs.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/dcinternal.h"
#include "platform/ui/uiinternal.h"

namespace krtui {
namespace {

// Keeps the windows of a headless UI in memory and implements the Win32 window calls on them, from
// creation and messages to focus, geometry, painting and scroll bars. One state object, reached
// through S(), owns the Wnd records by handle value, together with the classes, the posted queue,
// the focus and the creation order. Sending a message calls the window's procedure directly, while
// posted messages and paint marks wait for deliverPosted and paintPending. A handler may destroy
// windows, so a Wnd pointer must be looked up again with wnd(h) after a message is sent. Drawing
// goes to a bitmap per window that surfaceOf makes on demand.
struct ClassRec {
  std::u16string name;
  WNDPROC proc;
  HBRUSH background;
};

struct UiState {
  // Owns the records: erasing an entry frees the Wnd and its control state.
  std::map<uintptr_t, std::unique_ptr<Wnd>> wins;
  // Goes up by 4 for each window and does not return to old values on destruction or reset, so a
  // stale handle finds no record instead of a newer window.
  uintptr_t next = 0x40000000;
  std::vector<ClassRec> classes;
  std::deque<MSG> posted;
  HWND focus = nullptr;
  std::vector<HWND> order;  // creation order, for painting parents first
  // The one-pixel bitmaps behind DCs from GetDC(NULL), kept so that ReleaseDC can delete them.
  std::map<HDC, HBITMAP> screenDcs;
};

// The object is never deleted, so it stays usable while static destructors run at exit.
UiState& S() {
  static UiState* s = new UiState;
  return *s;
}

// Lowers ASCII and Latin-1 capitals by adding 32, as 0xC0 to 0xE0. 0xD7 is left out because it is
// the multiplication sign, not a letter. Characters outside these ranges compare exactly.
char16_t fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

// The result points into the classes vector, so a later registration may invalidate it; copy what
// is needed before sending messages.
ClassRec* findClass(const std::u16string& name) {
  registerBuiltinClasses();
  for (ClassRec& c : S().classes)
    if (compareNoCase(c.name, name) == 0) return &c;
  return nullptr;
}

POINT clientOrigin(const Wnd* w);

// Non-client margins of a top-level window: frame and caption.
RECT nonClient(const Wnd* w) {
  if (w->style & WS_CHILD) return RECT{0, 0, 0, 0};
  bool frame = (w->style & (WS_DLGFRAME | WS_THICKFRAME)) || (w->ex & WS_EX_DLGMODALFRAME);
  int fx = frame ? GetSystemMetrics(SM_CXDLGFRAME) : ((w->style & WS_BORDER) ? 1 : 0);
  int fy = frame ? GetSystemMetrics(SM_CYDLGFRAME) : ((w->style & WS_BORDER) ? 1 : 0);
  // WS_CAPTION is made of two bits, so both must be set. A captioned window gets margins of 3
  // left, 3 + 18 = 21 on top, and 3 right and below.
  int cap = (w->style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
  return RECT{fx, fy + cap, fx, fy};
}

// Adds offsets up the chain of parents to reach screen coordinates. A captioned dialog at (100,
// 50) has its client origin at (103, 71), and a child at (10, 20) in it starts at (113, 91).
POINT clientOrigin(const Wnd* w) {
  if (w->style & WS_CHILD) {
    const Wnd* p = wnd(w->parent);
    POINT o = p ? clientOrigin(p) : POINT{0, 0};
    return POINT{o.x + w->rc.left, o.y + w->rc.top};
  }
  RECT nc = nonClient(w);
  return POINT{w->rc.left + nc.left, w->rc.top + nc.top};
}

SIZE clientSize(const Wnd* w) {
  RECT nc = nonClient(w);
  LONG cx = w->rc.right - w->rc.left - nc.left - nc.right, cy = w->rc.bottom - w->rc.top - nc.top - nc.bottom;
  // A window smaller than its own frame reports an empty client area, not a negative one.
  return SIZE{std::max<LONG>(cx, 0), std::max<LONG>(cy, 0)};
}

void invalidateTree(Wnd* w, bool erase) {
  // Redraw switched off also shields the children, since the walk stops here.
  if (!w->redraw) return;
  w->needPaint = true;
  // An erase request sticks until the next paint, even if a later invalidation does not ask for
  // one.
  w->erase = w->erase || erase;
  for (HWND c : w->children)
    if (Wnd* cw = wnd(c)) invalidateTree(cw, erase);
}

void destroyTree(HWND h) {
  Wnd* w = wnd(h);
  // The dying mark stops a second destruction when a handler calls DestroyWindow on the same
  // window. It also keeps the record in place until this call erases it, so the lookups after the
  // messages below succeed.
  if (!w || w->dying) return;
  w->dying = true;
  UiState& s = S();
  if (s.focus == h) s.focus = nullptr;
  SendMessageW(h, WM_DESTROY, 0, 0);
  w = wnd(h);
  // Copied because each child removes itself from this vector as it goes. The parent hears
  // WM_DESTROY before its children are destroyed and WM_NCDESTROY after.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) destroyTree(c);
  SendMessageW(h, WM_NCDESTROY, 0, 0);
  w = wnd(h);
  if (Wnd* p = wnd(w->parent)) {
    auto& v = p->children;
    v.erase(std::remove(v.begin(), v.end(), h), v.end());
  }
  if (w->surface) DeleteObject(w->surface);
  if (w->ownFont) DeleteObject(w->ownFont);
  s.order.erase(std::remove(s.order.begin(), s.order.end(), h), s.order.end());
  // Comes last, as it frees w.
  s.wins.erase(reinterpret_cast<uintptr_t>(h));
}

HBITMAP surfaceOf(Wnd* w) {
  SIZE sz = clientSize(w);
  if (w->surface) {
    SIZE have = KrtBitmapSize(w->surface);
    // The bitmap is kept while the client size stays the same; after a resize a new one replaces
    // it and the old pixels are lost.
    if (have.cx == sz.cx && have.cy == sz.cy) return w->surface;
    if (!DeleteObject(w->surface)) return w->surface;  // a DC still draws on it
    w->surface = nullptr;
  }
  w->surface = KrtCreateScreenBitmap(std::max<LONG>(sz.cx, 1), std::max<LONG>(sz.cy, 1));
  return w->surface;
}

}  // namespace

Wnd* wnd(HWND h) {
  UiState& s = S();
  auto it = s.wins.find(reinterpret_cast<uintptr_t>(h));
  return it == s.wins.end() ? nullptr : it->second.get();
}

int compareNoCase(const std::u16string& a, const std::u16string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = fold(a[i]), y = fold(b[i]);
    // The first differing character decides; otherwise the shorter text sorts first, so "abc"
    // comes before "ABCD".
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool startsWithNoCase(const std::u16string& s, const std::u16string& prefix) {
  if (prefix.size() > s.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (fold(s[i]) != fold(prefix[i])) return false;
  return true;
}

std::u16string wideOf(LPCSTR s) { return s ? KrtAnsiToWide(s) : std::u16string(); }
std::string ansiOf(const std::u16string& s) { return KrtWideToAnsi(s); }

void notifyParent(HWND ctl, WORD code) {
  Wnd* w = wnd(ctl);
  // For a top-level window the parent field is the owner, which must not get control
  // notifications.
  if (!w || !(w->style & WS_CHILD)) return;
  SendMessageW(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code), reinterpret_cast<LPARAM>(ctl));
}

HDC paintBackground(HWND h, UINT msg, PAINTSTRUCT* ps) {
  HDC dc = BeginPaint(h, ps);
  if (!dc) return nullptr;
  Wnd* w = wnd(h);
  if (w->font) SelectObject(dc, w->font);
  // A top-level window has no parent to ask for colours, so it asks itself.
  HWND parent = (w->style & WS_CHILD) ? w->parent : h;
  LRESULT r = SendMessageW(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h));
  HBRUSH br = reinterpret_cast<HBRUSH>(r);
  // A parent that answers zero or something other than a brush gets the default colours, so
  // FillRect has a brush to work with.
  if (!br || GetObjectType(br) != OBJ_BRUSH) br = reinterpret_cast<HBRUSH>(DefWindowProcW(h, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
  RECT rc;
  GetClientRect(h, &rc);
  FillRect(dc, &rc, br);
  return dc;
}

void drawText(HDC dc, int x, int y, const std::u16string& text) {
  if (!text.empty()) TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

std::u16string withoutPrefix(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Skips the mark and keeps what follows: "&File" gives "File" and "A && B" gives "A & B". A
    // lone '&' at the end is dropped below.
    if (text[i] == u'&' && i + 1 < text.size()) ++i;  // "&&" shows one '&'
    else if (text[i] == u'&') continue;
    out.push_back(text[i]);
  }
  return out;
}

void deliverPosted() {
  UiState& s = S();
  // Messages posted while delivering wait for the next turn.
  size_t n = std::min<size_t>(s.posted.size(), 1000);
  // The queue is tested again on each round because a handler may empty it, for example through a
  // reset.
  for (size_t i = 0; i < n && !s.posted.empty(); ++i) {
    MSG m = s.posted.front();
    // Removed before sending, so a nested modal loop started by the handler does not deliver it
    // again.
    s.posted.pop_front();
    // Messages for windows destroyed since posting are dropped here.
    if (wnd(m.hwnd)) SendMessageW(m.hwnd, m.message, m.wParam, m.lParam);
  }
}

void paintPending() {
  // Works on a copy, as a paint handler may create or destroy windows. Hidden windows keep their
  // paint mark for when they are shown.
  std::vector<HWND> order = S().order;
  for (HWND h : order) {
    Wnd* w = wnd(h);
    if (w && w->needPaint && IsWindowVisible(h)) SendMessageW(h, WM_PAINT, 0, 0);
  }
}

}  // namespace krtui

using namespace krtui;

KRT_CPP_API int KrtLiveWindowCount() { return static_cast<int>(S().wins.size()); }

KRT_CPP_API HBITMAP KrtWindowBitmap(HWND h) {
  Wnd* w = wnd(h);
  return w ? surfaceOf(w) : nullptr;
}

KRT_CPP_API std::u16string KrtWindowClass(HWND h) {
  Wnd* w = wnd(h);
  return w ? w->cls : std::u16string();
}

void krtuiResetWindows() {
  UiState& s = S();
  s.posted.clear();
  // Handles are collected first because destroyTree erases from the map being walked. Children go
  // with their parents, and a window already destroyed by a handler is skipped by destroyTree.
  std::vector<HWND> tops;
  for (auto& [k, w] : s.wins)
    if (!(w->style & WS_CHILD)) tops.push_back(w->h);
  for (HWND h : tops) destroyTree(h);
  s.focus = nullptr;
}

KRT_API ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string name = wc->lpszClassName;
  // The lookup ignores case, so "Panel" and "PANEL" count as the same class, and built-in names
  // are taken as well.
  if (findClass(name)) {
    SetLastError(1410);  // class already exists
    return 0;
  }
  S().classes.push_back(ClassRec{name, wc->lpfnWndProc, wc->hbrBackground});
  return static_cast<ATOM>(0xC000 + S().classes.size());
}

KRT_API HWND CreateWindowExW(DWORD ex, LPCWSTR cls, LPCWSTR title, DWORD style, int x, int y, int cx, int cy,
                             HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
  if (!cls) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ClassRec* c = findClass(cls);
  // A child needs a live parent; a top-level window with a dead owner is still created, only
  // without one.
  if (!c || ((style & WS_CHILD) && !wnd(parent))) {
    SetLastError(c ? 1400 : 1407);  // invalid window handle / class not found
    return nullptr;
  }
  UiState& s = S();
  auto w = std::make_unique<Wnd>();
  HWND h = reinterpret_cast<HWND>(s.next);
  s.next += 4;
  w->h = h;
  w->parent = wnd(parent) ? parent : nullptr;
  w->cls = c->name;
  w->proc = c->proc;
  w->classBrush = c->background;
  w->style = style;
  w->ex = ex;
  // For a child the menu argument carries the control id.
  w->id = (style & WS_CHILD) ? static_cast<int>(reinterpret_cast<uintptr_t>(menu)) : 0;
  if (title) w->text = title;
  w->rc = RECT{x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
  w->inst = inst;
  Wnd* raw = w.get();
  // The record, the paint order and the parent's list are filled in before the first message, so
  // creation handlers can already use the handle and find the child.
  s.wins[reinterpret_cast<uintptr_t>(h)] = std::move(w);
  s.order.push_back(h);
  if (style & WS_CHILD) wnd(parent)->children.push_back(h);
  (void)raw;
  // Both creation messages carry param itself in lParam; no CREATESTRUCT is built. A zero answer
  // here cancels the creation, and the extra lookup covers a handler that destroyed the window
  // itself.
  if (!SendMessageW(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(param)) && wnd(h)) {
    destroyTree(h);
    return nullptr;
  }
  if (!wnd(h)) return nullptr;
  // Here only -1 means failure, unlike WM_NCCREATE where zero does.
  if (SendMessageW(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
    destroyTree(h);
    return nullptr;
  }
  if (!wnd(h)) return nullptr;
  if (style & WS_VISIBLE) invalidateTree(wnd(h), true);
  return h;
}

KRT_API BOOL DestroyWindow(HWND h) {
  if (!wnd(h)) {
    SetLastError(1400);
    return FALSE;
  }
  destroyTree(h);
  return TRUE;
}

KRT_API BOOL IsWindow(HWND h) { return wnd(h) != nullptr; }

// Runs synchronously on the caller's stack; a gone window answers 0, which callers cannot tell
// from a real zero.
KRT_API LRESULT SendMessageW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = wnd(h);
  if (!w || !w->proc) return 0;
  return w->proc(h, msg, wp, lp);
}

KRT_API LRESULT SendMessageA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Text-carrying messages convert between the ANSI code page and UTF-16.
  switch (msg) {
    case WM_SETTEXT:
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING:
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
      Wnd* w = wnd(h);
      bool lbData = w && (compareNoCase(w->cls, u"ListBox") == 0 || compareNoCase(w->cls, u"ComboBox") == 0);
      // The list message numbers carry text only for list and combo boxes; for other classes
      // lParam passes through untouched.
      if (msg != WM_SETTEXT && !lbData) return SendMessageW(h, msg, wp, lp);
      // The converted text lives only until the send returns, so a receiver must copy it rather
      // than keep the pointer.
      std::u16string t = wideOf(reinterpret_cast<LPCSTR>(lp));
      return SendMessageW(h, msg, wp, lp ? reinterpret_cast<LPARAM>(t.c_str()) : 0);
    }
    case WM_GETTEXT: {
      if (!lp || wp == 0) return 0;
      // Fetches the whole wide text first, since the limit in wp counts ANSI bytes. With "Hello"
      // and wp 4 the caller gets "Hel" and a result of 3.
      LRESULT n = SendMessageW(h, WM_GETTEXTLENGTH, 0, 0);
      std::u16string t(static_cast<size_t>(n) + 1, u'\0');
      SendMessageW(h, WM_GETTEXT, t.size(), reinterpret_cast<LPARAM>(t.data()));
      t.resize(std::char_traits<char16_t>::length(t.c_str()));
      std::string a = ansiOf(t);
      size_t k = std::min(a.size(), static_cast<size_t>(wp) - 1);
      std::memcpy(reinterpret_cast<char*>(lp), a.data(), k);
      reinterpret_cast<char*>(lp)[k] = 0;
      return static_cast<LRESULT>(k);
    }
    case LB_GETTEXT:
    case CB_GETLBTEXT: {
      LRESULT n = SendMessageW(h, msg == LB_GETTEXT ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, wp, 0);
      // A negative length, the answer for a bad index, goes back as it is; without a buffer the
      // call only reports the length.
      if (n < 0 || !lp) return n;
      std::u16string t(static_cast<size_t>(n) + 1, u'\0');
      SendMessageW(h, msg, wp, reinterpret_cast<LPARAM>(t.data()));
      t.resize(static_cast<size_t>(n));
      std::string a = ansiOf(t);
      // The message carries no buffer size, so the caller must provide room for the converted text
      // and its terminator.
      std::memcpy(reinterpret_cast<char*>(lp), a.c_str(), a.size() + 1);
      return static_cast<LRESULT>(a.size());
    }
    default: return SendMessageW(h, msg, wp, lp);
  }
}

KRT_API BOOL PostMessageW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (!wnd(h)) {
    SetLastError(1400);
    return FALSE;
  }
  S().posted.push_back(MSG{h, msg, wp, lp, 0, POINT{0, 0}});
  return TRUE;
}

KRT_API BOOL PostMessageA(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return PostMessageW(h, msg, wp, lp); }

KRT_API LRESULT CallWindowProcW(WNDPROC fn, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return fn ? fn(h, msg, wp, lp) : 0;
}

KRT_API LRESULT DefWindowProcW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = wnd(h);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT:
      w->text = lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
      if (w->style & WS_VISIBLE) invalidateTree(w, true);
      return TRUE;
    case WM_GETTEXT: {
      if (!lp || wp == 0) return 0;
      // One place is kept for the terminator, and the result counts the characters without it.
      size_t n = std::min(w->text.size(), static_cast<size_t>(wp) - 1);
      std::memcpy(reinterpret_cast<LPWSTR>(lp), w->text.data(), n * sizeof(WCHAR));
      reinterpret_cast<LPWSTR>(lp)[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) invalidateTree(w, true);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
    case WM_SETREDRAW:
      w->redraw = wp != 0;
      // Invalidations made while redraw was off left no mark, so the whole tree is marked when it
      // comes back on.
      if (w->redraw) invalidateTree(w, true);
      return 0;
    case WM_CLOSE: DestroyWindow(h); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // An empty paint cycle still clears the paint mark; without it paintPending would send
      // WM_PAINT on every turn.
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      // The class brush erases; a class without one (the controls) paints
      // its own background, or leaves it.
      HBRUSH b = w->classBrush;
      uintptr_t v = reinterpret_cast<uintptr_t>(b);
      // A class may give a colour index plus one in place of a brush: 16 selects system colour 15.
      // The plus one keeps colour 0 apart from no brush.
      if (v && v <= 31) b = GetSysColorBrush(static_cast<int>(v - 1));  // COLOR_x + 1
      if (!b) return 0;
      RECT rc;
      GetClientRect(h, &rc);
      FillRect(reinterpret_cast<HDC>(wp), &rc, b);
      return 1;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
      HDC dc = reinterpret_cast<HDC>(wp);
      bool white = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(white ? COLOR_WINDOW : COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(white ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    case WM_KEYDOWN:
      if (wp == VK_F1) {
        // Help starts at the focused control and carries its id; the WM_HELP case then passes it
        // up to the top-level window.
        HELPINFO hi{sizeof(HELPINFO), HELPINFO_WINDOW, w->id, h, 0, POINT{0, 0}};
        SendMessageW(h, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
      }
      return 0;
    case WM_HELP:
    case WM_CONTEXTMENU:
      // Help and the context menu climb from a control to the window that
      // owns it.
      if (w->style & WS_CHILD) return SendMessageW(w->parent, msg, wp, lp);
      return 0;
    case WM_NOTIFY: return 0;
    default: return 0;
  }
}

KRT_API LONG_PTR GetWindowLongPtrW(HWND h, int i) {
  Wnd* w = wnd(h);
  if (!w) {
    SetLastError(1400);
    return 0;
  }
  switch (i) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->inst);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent);
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->ex);
    case GWLP_USERDATA: return w->user;
    case GWLP_ID: return w->id;
    default:
      // The dialog slots exist only for dialogs; for other windows these indexes end in error
      // 1413.
      if (w->isDialog) {
        if (i == DWLP_MSGRESULT) return w->msgResult;
        if (i == DWLP_DLGPROC) return reinterpret_cast<LONG_PTR>(w->dlgProc);
        if (i == DWLP_USER) return w->dlgUser;
      }
      SetLastError(1413);  // invalid index
      return 0;
  }
}

KRT_API LONG_PTR SetWindowLongPtrW(HWND h, int i, LONG_PTR v) {
  Wnd* w = wnd(h);
  if (!w) {
    SetLastError(1400);
    return 0;
  }
  // Read before the change to give the usual return value. A result of 0 can be a real old value
  // as well as a failure.
  LONG_PTR old = GetWindowLongPtrW(h, i);
  switch (i) {
    // Takes effect with the next message; the returned old procedure can be called through
    // CallWindowProcW.
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(v); break;
    case GWLP_HINSTANCE: w->inst = reinterpret_cast<HINSTANCE>(v); break;
    case GWL_STYLE: w->style = static_cast<DWORD>(v); break;
    case GWL_EXSTYLE: w->ex = static_cast<DWORD>(v); break;
    case GWLP_USERDATA: w->user = v; break;
    case GWLP_ID: w->id = static_cast<int>(v); break;
    default:
      if (w->isDialog && i == DWLP_MSGRESULT) w->msgResult = v;
      else if (w->isDialog && i == DWLP_DLGPROC) w->dlgProc = reinterpret_cast<DLGPROC>(v);
      else if (w->isDialog && i == DWLP_USER) w->dlgUser = v;
      else {
        SetLastError(1413);
        return 0;
      }
  }
  return old;
}

// The 32-bit forms: DWL_DLGPROC and DWL_USER are the 32-bit offsets 4 and 8.
static int longPtrIndex(HWND h, int i) {
  Wnd* w = wnd(h);
  // With 8-byte pointers, index 8 is DWL_USER in the 32-bit form but DWLP_DLGPROC in the pointer
  // form, so it has to be translated before the shared functions see it.
  if (w && w->isDialog && i == DWL_DLGPROC) return DWLP_DLGPROC;
  if (w && w->isDialog && i == DWL_USER) return DWLP_USER;
  return i;
}

KRT_API LONG GetWindowLongW(HWND h, int i) { return static_cast<LONG>(GetWindowLongPtrW(h, longPtrIndex(h, i))); }
KRT_API LONG SetWindowLongW(HWND h, int i, LONG v) {
  return static_cast<LONG>(SetWindowLongPtrW(h, longPtrIndex(h, i), v));
}

KRT_API BOOL SetWindowTextW(HWND h, LPCWSTR s) {
  if (!wnd(h)) return FALSE;
  // A null text clears the caption.
  return SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s ? s : u"")) ? TRUE : FALSE;
}

KRT_API BOOL SetWindowTextA(HWND h, LPCSTR s) {
  std::u16string t = wideOf(s);
  return SetWindowTextW(h, t.c_str());
}

KRT_API int GetWindowTextW(HWND h, LPWSTR s, int n) {
  if (!s || n <= 0) return 0;
  // Leaves an empty string when the window is gone and nothing answers.
  s[0] = 0;
  return static_cast<int>(SendMessageW(h, WM_GETTEXT, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(s)));
}

KRT_API int GetWindowTextA(HWND h, LPSTR s, int n) {
  if (!s || n <= 0) return 0;
  s[0] = 0;
  return static_cast<int>(SendMessageA(h, WM_GETTEXT, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(s)));
}

KRT_API int GetWindowTextLengthW(HWND h) { return static_cast<int>(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0)); }

KRT_API HWND GetParent(HWND h) {
  Wnd* w = wnd(h);
  return w ? w->parent : nullptr;
}

KRT_API HWND GetWindow(HWND h, UINT cmd) {
  Wnd* w = wnd(h);
  if (!w) return nullptr;
  // The parent field serves both roles, so the style decides whether it is an owner.
  if (cmd == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : w->parent;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  // Siblings are known only through a parent's child list, in creation order; top-level windows
  // get NULL for the sibling commands.
  Wnd* p = (w->style & WS_CHILD) ? wnd(w->parent) : nullptr;
  if (!p) return nullptr;
  auto& v = p->children;
  auto it = std::find(v.begin(), v.end(), h);
  switch (cmd) {
    case GW_HWNDFIRST: return v.front();
    case GW_HWNDLAST: return v.back();
    case GW_HWNDNEXT: return (it != v.end() && it + 1 != v.end()) ? *(it + 1) : nullptr;
    case GW_HWNDPREV: return (it != v.begin() && it != v.end()) ? *(it - 1) : nullptr;
    default: return nullptr;
  }
}

// NULL stands for the screen here, and GetDC and MapWindowPoints accept it as such.
KRT_API HWND GetDesktopWindow(void) { return nullptr; }

KRT_API BOOL EnableWindow(HWND h, BOOL enable) {
  Wnd* w = wnd(h);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  // Acts only on a real change: disabling an enabled window compares 0 with 1 and goes on,
  // disabling it again compares 1 with 1 and sends nothing.
  if (wasDisabled != !enable) {
    if (!enable && S().focus == h) S().focus = nullptr;
    SendMessageW(h, WM_ENABLE, enable ? TRUE : FALSE, 0);
    if (Wnd* x = wnd(h)) invalidateTree(x, true);
  }
  return wasDisabled;
}

KRT_API BOOL IsWindowEnabled(HWND h) {
  Wnd* w = wnd(h);
  return w && !(w->style & WS_DISABLED);
}

KRT_API BOOL ShowWindow(HWND h, int cmd) {
  Wnd* w = wnd(h);
  if (!w) return FALSE;
  BOOL was = (w->style & WS_VISIBLE) != 0;
  bool show = cmd != SW_HIDE;
  // Repeating the current state sends no message and marks nothing for painting.
  if (static_cast<bool>(was) != show) {
    if (show)
      w->style |= WS_VISIBLE;
    else
      w->style &= ~WS_VISIBLE;
    SendMessageW(h, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (Wnd* x = wnd(h)) {
      if (show) invalidateTree(x, true);
      // A hidden child uncovers its parent, which must repaint that area.
      if (!show && x->parent && (x->style & WS_CHILD))
        if (Wnd* p = wnd(x->parent)) invalidateTree(p, true);
    }
  }
  return was;
}

KRT_API BOOL IsWindowVisible(HWND h) {
  // Each parent up to the top-level window must be visible; a hidden owner does not hide the
  // window it owns.
  for (Wnd* w = wnd(h); w; w = (w->style & WS_CHILD) ? wnd(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return FALSE;
  return wnd(h) != nullptr;
}

KRT_API HWND SetFocus(HWND h) {
  UiState& s = S();
  HWND old = s.focus;
  if (h == old) return old;
  if (h && !wnd(h)) return nullptr;
  // Set before the messages go out, so GetFocus in a WM_KILLFOCUS handler already gives the new
  // window.
  s.focus = h;
  if (old && wnd(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
  // The old window's handler may have destroyed h or moved the focus elsewhere; then h gets no
  // WM_SETFOCUS.
  if (h && wnd(h) && s.focus == h) {
    // The dialog remembers which of its controls had the focus.
    Wnd* w = wnd(h);
    // Climbs from the control and stops at the nearest dialog, so nested dialogs each keep their
    // own.
    for (Wnd* p = wnd(w->parent); p && (w->style & WS_CHILD); w = p, p = wnd(p->parent))
      if (p->isDialog) {
        p->lastFocus = h;
        break;
      }
    SendMessageW(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  return old;
}

KRT_API HWND GetFocus(void) { return wnd(S().focus) ? S().focus : nullptr; }

KRT_API BOOL GetWindowRect(HWND h, LPRECT r) {
  Wnd* w = wnd(h);
  if (!w || !r) return FALSE;
  if (w->style & WS_CHILD) {
    Wnd* p = wnd(w->parent);
    POINT o = p ? clientOrigin(p) : POINT{0, 0};
    *r = RECT{o.x + w->rc.left, o.y + w->rc.top, o.x + w->rc.right, o.y + w->rc.bottom};
  } else {
    *r = w->rc;
  }
  return TRUE;
}

KRT_API BOOL GetClientRect(HWND h, LPRECT r) {
  Wnd* w = wnd(h);
  if (!w || !r) return FALSE;
  SIZE s = clientSize(w);
  *r = RECT{0, 0, s.cx, s.cy};
  return TRUE;
}

KRT_API BOOL SetWindowPos(HWND h, HWND, int x, int y, int cx, int cy, UINT flags) {
  Wnd* w = wnd(h);
  if (!w) return FALSE;
  RECT r = w->rc;
  if (!(flags & SWP_NOMOVE)) {
    // The far edges are computed from the old width and height before left and top change. Moving
    // {10, 10, 60, 30} to (100, 0) gives {100, 0, 150, 20}.
    r.right = x + (r.right - r.left);
    r.bottom = y + (r.bottom - r.top);
    r.left = x;
    r.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::max(cx, 0);
    r.bottom = r.top + std::max(cy, 0);
  }
  // WM_SIZE goes out only when the size really differs, not on a pure move.
  bool sized = (r.right - r.left) != (w->rc.right - w->rc.left) || (r.bottom - r.top) != (w->rc.bottom - w->rc.top);
  w->rc = r;
  if (sized) {
    SIZE s = clientSize(w);
    SendMessageW(h, WM_SIZE, 0, MAKELPARAM(s.cx, s.cy));
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(h, SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(h, SW_HIDE);
  // Looked up again because the size and show messages may have destroyed the window.
  if (Wnd* x2 = wnd(h); x2 && !(flags & SWP_NOREDRAW)) invalidateTree(x2, true);
  return TRUE;
}

KRT_API BOOL MoveWindow(HWND h, int x, int y, int cx, int cy, BOOL repaint) {
  return SetWindowPos(h, nullptr, x, y, cx, cy, SWP_NOZORDER | (repaint ? 0 : SWP_NOREDRAW));
}

KRT_API BOOL ClientToScreen(HWND h, LPPOINT p) {
  Wnd* w = wnd(h);
  if (!w || !p) return FALSE;
  POINT o = clientOrigin(w);
  p->x += o.x;
  p->y += o.y;
  return TRUE;
}

KRT_API BOOL ScreenToClient(HWND h, LPPOINT p) {
  Wnd* w = wnd(h);
  if (!w || !p) return FALSE;
  POINT o = clientOrigin(w);
  p->x -= o.x;
  p->y -= o.y;
  return TRUE;
}

KRT_API int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT n) {
  // A handle that is NULL or gone keeps origin (0, 0), so its points count as screen coordinates.
  POINT a = {0, 0}, b = {0, 0};
  if (Wnd* w = wnd(from)) a = clientOrigin(w);
  if (Wnd* w = wnd(to)) b = clientOrigin(w);
  for (UINT i = 0; pts && i < n; ++i) {
    pts[i].x += a.x - b.x;
    pts[i].y += a.y - b.y;
  }
  return MAKELONG(static_cast<WORD>(a.x - b.x), static_cast<WORD>(a.y - b.y));
}

// The rectangle is not used: the whole client area and all children are marked. A NULL handle
// marks the windows of the entire UI.
KRT_API BOOL InvalidateRect(HWND h, const RECT*, BOOL erase) {
  if (!h) {
    for (auto& [k, w] : S().wins) invalidateTree(w.get(), erase != 0);
    return TRUE;
  }
  Wnd* w = wnd(h);
  if (!w) return FALSE;
  invalidateTree(w, erase != 0);
  return TRUE;
}

KRT_API BOOL ValidateRect(HWND h, const RECT*) {
  Wnd* w = wnd(h);
  if (!w) return FALSE;
  w->needPaint = false;
  w->erase = false;
  return TRUE;
}

KRT_API BOOL UpdateWindow(HWND h) {
  Wnd* w = wnd(h);
  if (!w) return FALSE;
  if (w->needPaint && IsWindowVisible(h)) SendMessageW(h, WM_PAINT, 0, 0);
  return TRUE;
}

KRT_API HDC BeginPaint(HWND h, LPPAINTSTRUCT ps) {
  Wnd* w = wnd(h);
  if (!w || !ps) return nullptr;
  *ps = PAINTSTRUCT{};
  HDC dc = KrtCreateDCOnBitmap(surfaceOf(w));
  ps->hdc = dc;
  GetClientRect(h, &ps->rcPaint);
  bool erase = w->erase;
  // Cleared before the erase message, so an invalidation made by its handler survives for the next
  // turn.
  w->needPaint = false;
  w->erase = false;
  // fErase tells the caller that the background still needs erasing, because WM_ERASEBKGND
  // answered 0.
  if (erase) ps->fErase = !SendMessageW(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  return dc;
}

KRT_API BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  // Each BeginPaint needs this call: a DC left alive keeps surfaceOf from replacing the bitmap
  // after a resize.
  if (ps && ps->hdc) DeleteDC(ps->hdc);
  return TRUE;
}

KRT_API HDC GetDC(HWND h) {
  if (!h) {
    // There is no real screen, so its DC draws on a single pixel.
    HBITMAP b = KrtCreateScreenBitmap(1, 1);
    HDC dc = KrtCreateDCOnBitmap(b);
    S().screenDcs[dc] = b;
    return dc;
  }
  Wnd* w = wnd(h);
  return w ? KrtCreateDCOnBitmap(surfaceOf(w)) : nullptr;
}

KRT_API int ReleaseDC(HWND, HDC dc) {
  auto& m = S().screenDcs;
  auto it = m.find(dc);
  if (!DeleteDC(dc)) return 0;
  if (it != m.end()) {
    // The bitmap goes after its DC, since it cannot be deleted while a DC still holds it.
    DeleteObject(it->second);
    m.erase(it);
  }
  return 1;
}

// --- Scroll bars of a window (SB_HORZ, SB_VERT) or a scroll-bar control (SB_CTL) ---
KRT_API int SetScrollInfo(HWND h, int bar, LPCSCROLLINFO si, BOOL redraw) {
  if (!si) return 0;
  if (bar == SB_CTL) return static_cast<int>(SendMessageW(h, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(si)));
  Wnd* w = wnd(h);
  if (!w || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  ScrollData& d = w->bars[bar];
  if (si->fMask & SIF_RANGE) {
    d.min = si->nMin;
    d.max = si->nMax;
  }
  if (si->fMask & SIF_PAGE) d.page = si->nPage;
  if (si->fMask & SIF_POS) d.pos = si->nPos;
  // The highest position at which the last page still ends at max: with max 100 and page 10 it is
  // 100 - 9 = 91. A page of 0 or 1 leaves max itself.
  int top = d.max - std::max<int>(static_cast<int>(d.page) - 1, 0);
  // Runs whichever fields were set, so a larger page or smaller range can pull the position back,
  // here from 95 to 91.
  d.pos = std::clamp(d.pos, d.min, std::max(d.min, top));
  return d.pos;
}

KRT_API BOOL GetScrollInfo(HWND h, int bar, LPSCROLLINFO si) {
  if (!si) return FALSE;
  if (bar == SB_CTL) return static_cast<BOOL>(SendMessageW(h, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(si)));
  Wnd* w = wnd(h);
  if (!w || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
  const ScrollData& d = w->bars[bar];
  if (si->fMask & SIF_RANGE) {
    si->nMin = d.min;
    si->nMax = d.max;
  }
  if (si->fMask & SIF_PAGE) si->nPage = d.page;
  if (si->fMask & SIF_POS) si->nPos = d.pos;
  // No drag is tracked apart from the position, so both values are the same.
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = d.pos;
  return TRUE;
}

KRT_API int SetScrollPos(HWND h, int bar, int pos, BOOL redraw) {
  SCROLLINFO old{sizeof old, SIF_POS, 0, 0, 0, 0, 0};
  // On failure old.nPos stays 0, which is then the result.
  GetScrollInfo(h, bar, &old);
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(h, bar, &si, redraw);
  return old.nPos;
}

KRT_API int GetScrollPos(HWND h, int bar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(h, bar, &si) ? si.nPos : 0;
}

KRT_API BOOL SetScrollRange(HWND h, int bar, int mn, int mx, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_RANGE, mn, mx, 0, 0, 0};
  if (!wnd(h)) return FALSE;
  // Only the range is in the mask; page and position stay, though the position may be clamped into
  // the new range.
  SetScrollInfo(h, bar, &si, redraw);
  return TRUE;
}

KRT_API BOOL GetScrollRange(HWND h, int bar, LPINT mn, LPINT mx) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(h, bar, &si)) return FALSE;
  if (mn) *mn = si.nMin;
  if (mx) *mx = si.nMax;
  return TRUE;
}

KRT_API BOOL MessageBeep(UINT) { return TRUE; }

// Fixed values give the same layout on every machine; nonClient builds its margins from the dialog
// frame of 3 and the caption of 18.
KRT_API int GetSystemMetrics(int i) {
  switch (i) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: return 1024;
    case SM_CYSCREEN: return 768;
    case SM_CYFULLSCREEN: return 768 - 18;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return 16;
    case SM_CYVTHUMB: case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return 18;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 18;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    default: return 0;
  }
}

KRT_API DWORD GetSysColor(int i) {
  switch (i) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: case COLOR_BTNTEXT: case COLOR_WINDOWFRAME: return RGB(0, 0, 0);
    case COLOR_BTNFACE: case COLOR_SCROLLBAR: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW: case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_BACKGROUND: return RGB(0, 128, 128);
    default: return RGB(192, 192, 192);
  }
}

KRT_API HBRUSH GetSysColorBrush(int i) {
  static std::map<int, HBRUSH>* brushes = new std::map<int, HBRUSH>;
  auto it = brushes->find(i);
  // A cached handle is checked before reuse and replaced when it no longer names a brush.
  if (it != brushes->end() && GetObjectType(it->second) == OBJ_BRUSH) return it->second;
  HBRUSH b = CreateSolidBrush(GetSysColor(i));
  krtdc::markStock(b);  // system colour brushes belong to the system
  (*brushes)[i] = b;
  return b;
}
