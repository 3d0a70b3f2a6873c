// Message boxes, help, message-filter hooks and the file-open dialog: what
// the user is shown is recorded, and the answer comes from the script.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/ui/uiinternal.h"

namespace krtui {
namespace {

// Answers message boxes and file dialogs from a script of steps, and records each one as an event.
// MessageBoxW and openFileName look at the next step, pop it when it is of a kind they can use,
// and otherwise record a fault and fall back to a default answer or to cancel. Installed
// message-filter hooks are kept in one list, newest first, and get to see each message box's
// answer. The hook list, the handle counter and the last dialog error are plain shared state with
// no locking, so the calls belong on one thread.
struct Hook {
  HHOOK h;
  int type;
  HOOKPROC proc;
};

std::vector<Hook>& hooks() {  // most recently installed first
  static std::vector<Hook>* v = new std::vector<Hook>;
  return *v;
}
// Handles are plain numbers 4 apart, 0x50000000 and then 0x50000004. They are only compared, and
// are not reused after a hook is removed.
uintptr_t g_nextHook = 0x50000000;
// Cleared when a file dialog starts. After a FALSE result, 0 therefore means cancelled and
// anything else names the failure.
DWORD g_dlgError = 0;

// The mask drops icon and default-button bits. The result is never empty, since an unknown type
// gets OK alone, and fallback relies on that for its front().
std::vector<int> buttonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

// What a user who walks away gets: Cancel when the box has it, else No,
// else the first button.
int fallback(const std::vector<int>& b) {
  // Ignore is looked for as well, so an Abort/Retry/Ignore box yields IDIGNORE rather than its
  // first button, Abort. Yes/No yields IDNO, and a lone OK yields IDOK.
  for (int want : {IDCANCEL, IDNO, IDIGNORE})
    if (std::find(b.begin(), b.end(), want) != b.end()) return want;
  return b.front();
}

// Only a regular file counts; a directory or a path with no native form does not.
bool fileExists(const std::u16string& path) {
  std::string native = KrtNativePath(path.c_str());
  struct stat st;
  return !native.empty() && stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The script's choice in a file dialog: true with a path, false on cancel.
bool choosePath(HWND owner, DWORD flags, std::u16string* out) {
  // Ends in any case, because each further pass has popped a step.
  for (;;) {
    KrtStep s;
    if (!nextStep(&s)) {
      KrtEvent e{KrtEventKind::ScriptRanOut};
      e.note = "file dialog";
      record(e);
      return false;
    }
    if (s.kind == KrtStepKind::FileCancel) {
      popStep();
      return false;
    }
    // The step is not popped, so it remains for the window it was meant for.
    if (s.kind != KrtStepKind::File) {
      KrtEvent e{KrtEventKind::ScriptError};
      e.note = "file dialog open, next step is not a file answer";
      record(e);
      return false;
    }
    popStep();
    if ((flags & OFN_FILEMUSTEXIST) && !fileExists(s.text)) {
      // The dialog refuses a file that does not exist and waits for another.
      KrtEvent e{KrtEventKind::ScriptError};
      e.text = s.text;
      e.note = "file does not exist";
      record(e);
      // The next step answers the same dialog, as a user would who tries another name.
      continue;
    }
    *out = s.text;
    return true;
  }
}

// Index of the file name after the last separator of either kind: C:\dir/a.txt gives 7, and a bare
// name gives 0.
template <class C>
size_t nameOffset(const std::basic_string<C>& p) {
  size_t k = p.find_last_of(static_cast<C>('\\'));
  size_t k2 = p.find_last_of(static_cast<C>('/'));
  if (k == std::basic_string<C>::npos || (k2 != std::basic_string<C>::npos && k2 > k)) k = k2;
  return k == std::basic_string<C>::npos ? 0 : k + 1;
}

template <class C, class OFN>
BOOL fillResult(OFN* ofn, const std::basic_string<C>& path) {
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
    g_dlgError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  // Sizes count characters of the caller's set, with one for the terminator. A path of 12
  // characters needs 13, and a buffer of 8 receives the number 13 in place of a path.
  if (path.size() + 1 > ofn->nMaxFile) {
    // The size needed goes into the buffer's first two bytes when they fit.
    if (ofn->nMaxFile * sizeof(C) >= 2) {
      WORD need = static_cast<WORD>(std::min<size_t>(path.size() + 1, 0xFFFF));
      std::memcpy(ofn->lpstrFile, &need, 2);
    }
    g_dlgError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::memcpy(ofn->lpstrFile, path.c_str(), (path.size() + 1) * sizeof(C));
  size_t off = nameOffset(path);
  ofn->nFileOffset = static_cast<WORD>(off);
  size_t dot = path.find_last_of(static_cast<C>('.'));
  // A dot before the file name belongs to a directory. C:\x\a.txt gives 7, the t after the dot,
  // while C:\a.b\file gives 11, the index of the terminator.
  ofn->nFileExtension = static_cast<WORD>(dot != std::basic_string<C>::npos && dot >= off ? dot + 1 : path.size());
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
    // Cut to fit with its terminator: a.txt in a title buffer of 5 becomes a.tx. This does not
    // fail the call.
    size_t n = std::min<size_t>(path.size() - off, ofn->nMaxFileTitle - 1);
    std::memcpy(ofn->lpstrFileTitle, path.c_str() + off, n * sizeof(C));
    ofn->lpstrFileTitle[n] = 0;
  }
  return TRUE;
}

}  // namespace

bool runMsgFilter(int code, MSG* msg) {
  // Works on a copy, as a hook may install or remove hooks while it runs.
  std::vector<Hook> chain = hooks();
  // Calls only the newest filter; older ones run if it passes the message on through
  // CallNextHookEx.
  for (const Hook& h : chain)
    if (h.type == WH_MSGFILTER) return h.proc(code, 0, reinterpret_cast<LPARAM>(msg)) != 0;
  return false;
}

}  // namespace krtui

using namespace krtui;

KRT_CPP_API int KrtLiveHookCount() { return static_cast<int>(hooks().size()); }

KRT_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::vector<int> buttons = buttonsOf(type);
  KrtEvent e{KrtEventKind::MessageBox};
  e.hwnd = owner;
  e.text = text ? text : u"";
  e.caption = caption ? caption : u"Error";
  e.flags = type;
  int answer;
  // What the script did wrong at the box is told after the box itself, so
  // that a report names the message before the fault it caused.
  std::vector<KrtEvent> faults;
  KrtStep s;
  if (!nextStep(&s)) {
    KrtEvent r{KrtEventKind::ScriptRanOut};
    r.note = "message box";
    faults.push_back(r);
    answer = fallback(buttons);
  } else if (s.kind != KrtStepKind::Answer) {
    KrtEvent r{KrtEventKind::ScriptError};
    r.note = "message box open, next step is not an answer";
    faults.push_back(r);
    answer = fallback(buttons);
  } else {
    popStep();
    if (std::find(buttons.begin(), buttons.end(), s.code) == buttons.end()) {
      KrtEvent r{KrtEventKind::ScriptError};
      r.note = "answer " + std::to_string(s.code) + " is not a button of the box";
      r.id = s.code;
      faults.push_back(r);
      answer = fallback(buttons);
    } else {
      answer = s.code;
    }
  }
  // Hooks see the answer as a WM_COMMAND carrying the button id. It is already settled, and their
  // result is not used.
  MSG m{nullptr, WM_COMMAND, static_cast<WPARAM>(answer), 0, 0, POINT{0, 0}};
  runMsgFilter(MSGF_MESSAGEBOX, &m);
  e.result = answer;
  // Recorded after the hooks have run, so events they cause come before the box's own.
  record(e);
  for (const KrtEvent& f : faults) record(f);
  return answer;
}

KRT_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  std::u16string t = wideOf(text), c = wideOf(caption);
  // A null caption is passed on as null, so that MessageBoxW puts in its default title instead of
  // an empty one.
  return MessageBoxW(owner, t.c_str(), caption ? c.c_str() : nullptr, type);
}

KRT_API BOOL WinHelpW(HWND hwnd, LPCWSTR file, UINT cmd, ULONG_PTR data) {
  KrtEvent e{KrtEventKind::Help};
  e.hwnd = hwnd;
  e.text = file ? file : u"";
  e.flags = cmd;
  e.result = static_cast<INT_PTR>(data);
  // For these two commands data is a pointer to a table of control id and help context pairs; for
  // others it is recorded as a number.
  if ((cmd == HELP_WM_HELP || cmd == HELP_CONTEXTMENU) && data != 0) {
    // The pop-up shows the context the table gives the window's control.
    const DWORD* pairs = reinterpret_cast<const DWORD*>(data);
    e.id = GetDlgCtrlID(hwnd);
    e.result = 0;
    // The table ends at a pair of two zeros, with 4096 pairs as the limit. With {100, 5001, 101,
    // 5002, 0, 0}, control 101 gives 5002, and a control not listed gives 0.
    for (int k = 0; k < 4096 && (pairs[2 * k] != 0 || pairs[2 * k + 1] != 0); ++k)
      if (static_cast<int>(pairs[2 * k]) == e.id) {
        e.result = static_cast<INT_PTR>(pairs[2 * k + 1]);
        break;
      }
  }
  record(e);
  return TRUE;
}

KRT_API BOOL WinHelpA(HWND hwnd, LPCSTR file, UINT cmd, ULONG_PTR data) {
  std::u16string f = wideOf(file);
  return WinHelpW(hwnd, file ? f.c_str() : nullptr, cmd, data);
}

KRT_API HHOOK SetWindowsHookExW(int type, HOOKPROC proc, HINSTANCE, DWORD) {
  if (type != WH_MSGFILTER || !proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HHOOK h = reinterpret_cast<HHOOK>(g_nextHook);
  g_nextHook += 4;
  // Put in front, because runMsgFilter and CallNextHookEx both read the list as newest to oldest.
  hooks().insert(hooks().begin(), Hook{h, type, proc});
  return h;
}

KRT_API HHOOK SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE inst, DWORD tid) {
  return SetWindowsHookExW(type, proc, inst, tid);
}

KRT_API BOOL UnhookWindowsHookEx(HHOOK h) {
  auto& v = hooks();
  auto it = std::find_if(v.begin(), v.end(), [&](const Hook& x) { return x.h == h; });
  if (it == v.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  v.erase(it);
  return TRUE;
}

// Takes the caller's own handle and runs the next older hook of the same type. The last in the
// chain gets 0, as does a hook that has removed itself first.
KRT_API LRESULT CallNextHookEx(HHOOK h, int code, WPARAM wp, LPARAM lp) {
  std::vector<Hook> chain = hooks();
  auto it = std::find_if(chain.begin(), chain.end(), [&](const Hook& x) { return x.h == h; });
  if (it == chain.end()) return 0;
  int type = it->type;
  for (++it; it != chain.end(); ++it)
    if (it->type == type) return it->proc(code, wp, lp);
  return 0;
}

namespace {

// The file dialog of either character set: the path chosen, written into the
// caller's buffer in its characters, and the event the script sees.
template <class C, class OFN>
BOOL openFileName(OFN* ofn) {
  g_dlgError = 0;
  if (!ofn || ofn->lStructSize < sizeof(OFN)) {
    g_dlgError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  std::u16string path;
  bool chosen = choosePath(ofn->hwndOwner, ofn->Flags, &path);
  BOOL ok = FALSE;
  if (chosen) {
    // The ANSI caller's path is converted before it is measured, so its buffer is checked against
    // the converted length.
    if constexpr (std::is_same_v<C, char>)
      ok = fillResult<char>(ofn, KrtWideToAnsi(path));
    else
      ok = fillResult<char16_t>(ofn, path);
  }
  KrtEvent e{KrtEventKind::FileDialog};
  e.hwnd = ofn->hwndOwner;
  // The event keeps the chosen path even when the buffer was too small; the result of 0 tells that
  // case apart.
  e.text = chosen ? path : u"";
  // Decided at compile time, since a narrow title cannot be assigned to the UTF-16 caption.
  if constexpr (std::is_same_v<C, char>)
    e.caption = wideOf(ofn->lpstrTitle);
  else
    e.caption = ofn->lpstrTitle ? ofn->lpstrTitle : u"";
  e.flags = ofn->Flags;
  e.result = ok;
  // Faults from choosePath are already recorded by now, so here they come before the dialog's
  // event, unlike in MessageBoxW.
  record(e);
  return ok;
}

}  // namespace

KRT_API BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return openFileName<char16_t>(ofn); }

KRT_API BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return openFileName<char>(ofn); }

KRT_API DWORD CommDlgExtendedError(void) { return g_dlgError; }
