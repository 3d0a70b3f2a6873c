// Trackbars and up-down controls, moved by script steps inside a dialog.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/commctrl.h"
#include "platform/ui/uiscript.h"
#include "platform/ui/winuser.h"

using namespace krtui;

namespace {

constexpr int kControls = 100, kEdit = 301, kTrack = 801, kVTrack = 802, kSpin = 803;

struct Seen {
  UINT msg;
  int code, pos, id;
  LONG ctlPos;  // what the control answers while its parent is told
};

struct Played {
  std::vector<Seen> seen;
  // The parent's answer to each arrow press (UDN_DELTAPOS), which may also
  // change the proposed delta; none: allowed as proposed.
  std::function<LRESULT(NMUPDOWN*)> onDelta;
  LONG spinAtOk = 0;
  std::u16string buddyAtOk;
};

INT_PTR CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_INITDIALOG) {
    SetWindowLongPtrW(h, GWLP_USERDATA, lp);
    CreateWindowExW(0, TRACKBAR_CLASSW, u"", WS_CHILD | WS_VISIBLE | TBS_HORZ, 10, 150, 100, 20, h,
                    reinterpret_cast<HMENU>(kTrack), nullptr, nullptr);
    CreateWindowExW(0, TRACKBAR_CLASSW, u"", WS_CHILD | WS_VISIBLE | TBS_VERT, 120, 150, 20, 40, h,
                    reinterpret_cast<HMENU>(kVTrack), nullptr, nullptr);
    HWND spin = CreateWindowExW(0, UPDOWN_CLASSW, u"", WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT, 90, 50, 10, 12, h,
                                reinterpret_cast<HMENU>(kSpin), nullptr, nullptr);
    SendDlgItemMessageW(h, kTrack, TBM_SETRANGE, TRUE, MAKELONG(-50, 50));
    SendDlgItemMessageW(h, kTrack, TBM_SETPAGESIZE, 0, 10);
    SendDlgItemMessageW(h, kTrack, TBM_SETPOS, TRUE, 70);  // held within the range
    SendDlgItemMessageW(h, kVTrack, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(h, kEdit)), 0);
    SendMessageW(spin, UDM_SETRANGE, 0, MAKELONG(180, static_cast<WORD>(-180)));
    SendMessageW(spin, UDM_SETPOS, 0, MAKELONG(25, 0));
    return TRUE;
  }
  auto* r = reinterpret_cast<Played*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (!r) return FALSE;
  switch (m) {
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMUPDOWN*>(lp);
      if (nm->hdr.code != UDN_DELTAPOS) return FALSE;
      // What the buddy shows while the parent is asked.
      const LONG shown = static_cast<INT>(GetDlgItemInt(h, kEdit, nullptr, TRUE));
      r->seen.push_back({m, nm->iDelta, nm->iPos, static_cast<int>(nm->hdr.idFrom), shown});
      SetWindowLongPtrW(h, DWLP_MSGRESULT, r->onDelta ? r->onDelta(nm) : 0);
      return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      HWND c = reinterpret_cast<HWND>(lp);
      const int id = GetDlgCtrlID(c);
      const LONG pos = static_cast<LONG>(id == kSpin ? static_cast<SHORT>(LOWORD(SendMessageW(c, UDM_GETPOS, 0, 0)))
                                                     : SendMessageW(c, TBM_GETPOS, 0, 0));
      r->seen.push_back({m, LOWORD(wp), static_cast<SHORT>(HIWORD(wp)), id, pos});
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        const LRESULT p = SendDlgItemMessageW(h, kSpin, UDM_GETPOS, 0, 0);
        r->spinAtOk = HIWORD(p) ? 9999 : static_cast<SHORT>(LOWORD(p));
        WCHAR buf[16] = {};
        GetDlgItemTextW(h, kEdit, buf, 16);
        r->buddyAtOk = buf;
        EndDialog(h, IDOK);
      }
      return TRUE;
  }
  return FALSE;
}

Played PlayWith(const std::vector<KrtStep>& steps, std::function<LRESULT(NMUPDOWN*)> onDelta) {
  Played r;
  r.onDelta = std::move(onDelta);
  KrtUiReset();
  KrtSetScript(steps);
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kControls), nullptr, Proc, reinterpret_cast<LPARAM>(&r)), IDOK);
  EXPECT_EQ(KrtLiveWindowCount(), 0);
  KrtUiReset();
  return r;
}

Played Play(const std::vector<KrtStep>& steps) { return PlayWith(steps, nullptr); }

TEST(PositionControls, TrackbarMovesItsThumbAndTellsItsParent) {
  Played r = Play({Scroll(kTrack, TB_THUMBPOSITION, -20), Scroll(kTrack, TB_PAGEUP), Scroll(kTrack, TB_TOP),
                Scroll(kTrack, TB_THUMBTRACK, -80), Scroll(kVTrack, TB_LINEDOWN), Click(IDOK)});
  const std::vector<std::vector<int>> want = {
      // message, code, position in wParam, control position
      {WM_HSCROLL, TB_THUMBPOSITION, -20, -20}, {WM_HSCROLL, TB_ENDTRACK, 0, -20},
      {WM_HSCROLL, TB_PAGEUP, 0, -30},          {WM_HSCROLL, TB_ENDTRACK, 0, -30},
      {WM_HSCROLL, TB_TOP, 0, -50},             {WM_HSCROLL, TB_ENDTRACK, 0, -50},
      {WM_HSCROLL, TB_THUMBTRACK, -50, -50},    {WM_HSCROLL, TB_ENDTRACK, 0, -50},
      {WM_VSCROLL, TB_LINEDOWN, 0, 1},          {WM_VSCROLL, TB_ENDTRACK, 0, 1},
  };
  ASSERT_EQ(r.seen.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(static_cast<int>(r.seen[i].msg), want[i][0]) << i;
    EXPECT_EQ(r.seen[i].code, want[i][1]) << i;
    EXPECT_EQ(r.seen[i].pos, want[i][2]) << i;
    EXPECT_EQ(r.seen[i].ctlPos, want[i][3]) << i;
  }
}

TEST(PositionControls, UpDownAsksItsParentBeforeEachArrowPress) {
  // From 25 (shown in the buddy): up allowed; down refused; up with the
  // delta raised to 10 by the parent; then a typed 175 is where the next
  // press starts, held at the end of the range.
  int press = 0;
  std::vector<KrtStep> steps = {Arrow(kSpin, true), Arrow(kSpin, false), Arrow(kSpin, true), Type(kEdit, u"175"),
                                Arrow(kSpin, true), Click(IDOK)};
  Played r = PlayWith(steps, [&](NMUPDOWN* nm) -> LRESULT {
    ++press;
    if (press == 2) return 1;
    if (press >= 3) nm->iDelta = 10;
    return 0;
  });
  const std::vector<std::vector<int>> want = {
      // message, code (iDelta of a question), position in wParam (iPos), control position (buddy)
      {WM_NOTIFY, 1, 25, 25},   {WM_VSCROLL, SB_THUMBPOSITION, 26, 26},  {WM_VSCROLL, SB_ENDSCROLL, 26, 26},
      {WM_NOTIFY, -1, 26, 26},  {WM_VSCROLL, SB_ENDSCROLL, 26, 26},
      {WM_NOTIFY, 1, 26, 26},   {WM_VSCROLL, SB_THUMBPOSITION, 36, 36},  {WM_VSCROLL, SB_ENDSCROLL, 36, 36},
      {WM_NOTIFY, 1, 175, 175}, {WM_VSCROLL, SB_THUMBPOSITION, 180, 180}, {WM_VSCROLL, SB_ENDSCROLL, 180, 180},
  };
  ASSERT_EQ(r.seen.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(static_cast<int>(r.seen[i].msg), want[i][0]) << i;
    EXPECT_EQ(r.seen[i].code, want[i][1]) << i;
    EXPECT_EQ(r.seen[i].pos, want[i][2]) << i;
    EXPECT_EQ(r.seen[i].ctlPos, want[i][3]) << i;
    EXPECT_EQ(r.seen[i].id, kSpin) << i;
  }
  EXPECT_EQ(r.spinAtOk, 180);
  EXPECT_EQ(r.buddyAtOk, u"180");
  // A text script presses the arrows too.
  std::vector<KrtStep> parsed;
  std::string err;
  ASSERT_TRUE(KrtParseScript("arrow 803 up\narrow 803 down\n", &parsed, &err)) << err;
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0].code, SB_LINEUP);
  EXPECT_EQ(parsed[1].code, SB_LINEDOWN);
  EXPECT_FALSE(KrtParseScript("arrow 803 sideways\n", &parsed, &err));
}

TEST(PositionControls, UpDownFollowsAndFillsItsBuddy) {
  // A typed number in range is the position; text out of range reports an
  // error in the high word; steps stop at the ends.
  Played r = Play({Type(kEdit, u"-180"), Click(IDOK)});
  EXPECT_EQ(r.spinAtOk, -180);
  r = Play({Type(kEdit, u"200"), Click(IDOK)});
  EXPECT_EQ(r.spinAtOk, 9999);
  r = Play({Type(kEdit, u"180"), Scroll(kSpin, SB_LINEUP), Click(IDOK)});
  EXPECT_EQ(r.spinAtOk, 180);
}

TEST(PositionControls, EditUndoesTheLastRunOfTyping) {
  // The angle edit's way: a typed value out of range is taken back.
  std::vector<std::u16string> texts;
  bool couldUndoAfterSet = true;
  Play({Probe([&](HWND h) {
          HWND e = GetDlgItem(h, kEdit);
          SetWindowTextW(e, u"25");
          couldUndoAfterSet = SendMessageW(e, EM_CANUNDO, 0, 0) != 0;
        }),
        Type(kEdit, u"200"), Probe([&](HWND h) {
          HWND e = GetDlgItem(h, kEdit);
          auto text = [&] {
            WCHAR buf[16] = {};
            GetWindowTextW(e, buf, 16);
            texts.push_back(buf);
          };
          text();
          SendMessageW(e, EM_UNDO, 0, 0);  // the whole run of typing goes
          text();
          SendMessageW(e, EM_UNDO, 0, 0);  // and comes back
          text();
          SendMessageW(e, EM_EMPTYUNDOBUFFER, 0, 0);
          SendMessageW(e, EM_UNDO, 0, 0);
          text();
        }),
        Click(IDOK)});
  EXPECT_FALSE(couldUndoAfterSet);  // text set by the program is not undone
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"200", u"25", u"200", u"200"}));
}

}  // namespace
