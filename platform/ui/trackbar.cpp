// The common controls with a position: trackbars and up-down controls.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/ui/commctrl.h"
#include "platform/ui/uiinternal.h"

namespace krtui {
namespace {

// --- Trackbars -------------------------------------------------------------------
struct TrackState : CtlState {
  LONG min = 0, max = 100, pos = 0, page = 20, line = 1, ticFreq = 1;
};

// With min above max the upper bound becomes min, since std::clamp needs ordered bounds. Setting
// min to 200 while max is still 100 therefore puts pos at 200, and raising max to 300 afterwards
// leaves it there.
void clampTrack(TrackState* s) { s->pos = std::clamp(s->pos, s->min, std::max(s->min, s->max)); }

}  // namespace

LRESULT CALLBACK TrackbarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = wnd(h);
  if (!w) return 0;
  // Made on the first message; the cast inside state is unchecked, so the window's ctl must have
  // been made by this class.
  TrackState* s = state<TrackState>(h);
  switch (msg) {
    case TBM_GETPOS: return s->pos;
    case TBM_GETRANGEMIN: return s->min;
    case TBM_GETRANGEMAX: return s->max;
    case TBM_GETPAGESIZE: return s->page;
    case TBM_SETPOS:
      s->pos = static_cast<LONG>(lp);
      clampTrack(s);
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETRANGE:
      // The range comes as two signed 16-bit halves, so a low word of 0xFFF6 gives a minimum of
      // -10. TBM_SETRANGEMIN and TBM_SETRANGEMAX take wider values.
      s->min = static_cast<SHORT>(LOWORD(lp));
      s->max = static_cast<SHORT>(HIWORD(lp));
      clampTrack(s);
      return 0;
    case TBM_SETRANGEMIN: s->min = static_cast<LONG>(lp); clampTrack(s); return 0;
    case TBM_SETRANGEMAX: s->max = static_cast<LONG>(lp); clampTrack(s); return 0;
    case TBM_SETPAGESIZE: { LONG old = s->page; s->page = static_cast<LONG>(lp); return old; }
    case TBM_SETLINESIZE: { LONG old = s->line; s->line = static_cast<LONG>(lp); return old; }
    case TBM_GETLINESIZE: return s->line;
    // Kept at 1 or more because TBM_GETNUMTICS divides by it.
    case TBM_SETTICFREQ: s->ticFreq = std::max<LONG>(1, static_cast<LONG>(wp)); return 0;
    case TBM_GETNUMTICS: {
      const LONG span = s->max - s->min;
      // Counts both ends plus the ticks strictly between them: 0 to 100 with a frequency of 10
      // gives 2 + 99 / 10 = 11. An empty or inverted range counts as one tick.
      return span <= 0 ? 1 : 2 + (span - 1) / s->ticFreq;
    }
    case UIM_HANDLES: return wp == static_cast<WPARAM>(KrtStepKind::Scroll);
    case UIM_SCROLL: {
      // Unlike a scroll bar, the trackbar moves its own thumb and then
      // tells its parent.
      const WORD code = static_cast<WORD>(wp);
      switch (code) {
        case TB_LINEUP: s->pos -= s->line; break;
        case TB_LINEDOWN: s->pos += s->line; break;
        case TB_PAGEUP: s->pos -= s->page; break;
        case TB_PAGEDOWN: s->pos += s->page; break;
        case TB_THUMBPOSITION:
        case TB_THUMBTRACK: s->pos = static_cast<LONG>(lp); break;
        case TB_TOP: s->pos = s->min; break;
        case TB_BOTTOM: s->pos = s->max; break;
        default: break;
      }
      // The cases above may overshoot either end; one clamp here covers them all before the parent
      // hears of the move.
      clampTrack(s);
      const UINT m = (w->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
      // Only the thumb codes carry a position, cut to 16 bits. TBM_GETPOS gives the parent the
      // full value for the other codes.
      const WORD shown = (code == TB_THUMBPOSITION || code == TB_THUMBTRACK) ? static_cast<WORD>(s->pos) : 0;
      // Copied out because the parent's handler may destroy the trackbar, which frees w and s.
      HWND parent = w->parent;
      SendMessageW(parent, m, MAKEWPARAM(code, shown), reinterpret_cast<LPARAM>(h));
      // Closes the step with TB_ENDTRACK, unless the step was that code itself and the parent has
      // just received it.
      if (IsWindow(h) && code != TB_ENDTRACK) SendMessageW(parent, m, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(h));
      return 1;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

namespace {

// --- Up-down controls ----------------------------------------------------------------
struct UpDownState : CtlState {
  LONG lower = 100, upper = 0, pos = 0;  // the system's default range runs downward
  HWND buddy = nullptr;
};

// The range may run either way, and std::clamp needs ordered bounds: the default of lower 100 and
// upper 0 gives 0 here and 100 from highOf.
LONG lowOf(const UpDownState* s) { return std::min(s->lower, s->upper); }
LONG highOf(const UpDownState* s) { return std::max(s->lower, s->upper); }

void showInBuddy(HWND h, UpDownState* s) {
  Wnd* w = wnd(h);
  if (!w || !s->buddy || !(w->style & UDS_SETBUDDYINT) || !IsWindow(s->buddy)) return;
  std::string n = std::to_string(s->pos);
  SetWindowTextW(s->buddy, wideOf(n.c_str()).c_str());
}

// The buddy's text as the position: FALSE when it is no number in range.
BOOL readBuddy(UpDownState* s) {
  // Without a live buddy the stored pos is the only source, so it counts as valid.
  if (!s->buddy || !IsWindow(s->buddy)) return TRUE;
  Wnd* b = wnd(s->buddy);
  std::string t = ansiOf(b->text);
  if (t.empty()) return FALSE;
  char* end = nullptr;
  long v = std::strtol(t.c_str(), &end, 10);
  // The whole text must be the number: "12" passes, "12x" and "12 " do not. On failure pos keeps
  // its last good value.
  if (end == t.c_str() || *end != 0 || v < lowOf(s) || v > highOf(s)) return FALSE;
  s->pos = static_cast<LONG>(v);
  return TRUE;
}

}  // namespace

LRESULT CALLBACK UpDownProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = wnd(h);
  if (!w) return 0;
  UpDownState* s = state<UpDownState>(h);
  switch (msg) {
    case UDM_SETRANGE:
      // The low word is the upper end and the high word the lower one, while UDM_SETRANGE32 takes
      // lower first in wParam.
      s->upper = static_cast<SHORT>(LOWORD(lp));
      s->lower = static_cast<SHORT>(HIWORD(lp));
      return 0;
    case UDM_SETRANGE32: s->lower = static_cast<LONG>(wp), s->upper = static_cast<LONG>(lp); return 0;
    case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(s->upper), static_cast<WORD>(s->lower));
    case UDM_GETRANGE32:
      if (wp) *reinterpret_cast<INT*>(wp) = s->lower;
      if (lp) *reinterpret_cast<INT*>(lp) = s->upper;
      return 0;
    case UDM_SETPOS: {
      LONG old = s->pos;
      s->pos = std::clamp<LONG>(static_cast<SHORT>(LOWORD(lp)), lowOf(s), highOf(s));
      showInBuddy(h, s);
      return old;
    }
    case UDM_GETPOS: {
      const BOOL ok = readBuddy(s);
      // The high word is the error flag; on an unreadable buddy the low word still holds the last
      // good position.
      return MAKELONG(static_cast<WORD>(s->pos), ok ? 0 : 1);
    }
    case UDM_SETBUDDY: {
      HWND old = s->buddy;
      s->buddy = reinterpret_cast<HWND>(wp);
      showInBuddy(h, s);
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(s->buddy);
    case UIM_HANDLES: return wp == static_cast<WPARAM>(KrtStepKind::Scroll);
    case UIM_SCROLL: {
      // Takes up what the user typed before stepping: with pos 5 and "8" in the buddy, an up arrow
      // in a rising range goes to 9.
      readBuddy(s);
      const WORD code = static_cast<WORD>(wp);
      const UINT m = (w->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
      HWND parent = w->parent;
      auto tell = [&](WORD what) {
        SendMessageW(parent, m, MAKEWPARAM(what, static_cast<WORD>(s->pos)), reinterpret_cast<LPARAM>(h));
      };
      // The buddy is updated before the parent is told, so a handler reading its text sees the new
      // number.
      auto moveTo = [&](LONG pos) {
        s->pos = std::clamp(pos, lowOf(s), highOf(s));
        showInBuddy(h, s);
        tell(SB_THUMBPOSITION);
      };
      if (code == SB_THUMBPOSITION) {
        moveTo(static_cast<LONG>(lp));
        return 1;
      }
      if (code != SB_LINEUP && code != SB_LINEDOWN) return 1;
      // Up moves toward the upper end, whichever way the range runs.
      const LONG step = s->upper >= s->lower ? 1 : -1;
      NMUPDOWN nm{};
      nm.hdr.hwndFrom = h;
      nm.hdr.idFrom = static_cast<UINT_PTR>(w->id);
      nm.hdr.code = UDN_DELTAPOS;
      nm.iPos = static_cast<int>(s->pos);
      nm.iDelta = static_cast<int>(code == SB_LINEUP ? step : -step);
      const LRESULT refused =
          SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&nm));
      // The notification handler may have destroyed the control, and then s and w are gone.
      if (!IsWindow(h)) return 1;
      // The parent may have changed iDelta in the structure, so it is read back here. A nonzero
      // answer leaves the position alone.
      if (!refused) moveTo(s->pos + nm.iDelta);
      if (IsWindow(h)) tell(SB_ENDSCROLL);
      return 1;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace krtui
