// Scripted dialogs on the test templates in resources/dialogs.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/module.h"
#include "platform/gdi/dc.h"
#include "platform/ui/uiscript.h"
#include "platform/ui/winuser.h"

using namespace krtui;

namespace {

// Plays scripted users against modal dialogs, message boxes and file dialogs, then checks
// messages, painting, results and the event log. A test fills a Fixture and passes it with its
// steps to run(); TestProc gets the pointer with WM_INITDIALOG, stores it in the window and logs
// into it. The steps play while the modal call is still running, so checks on live controls sit in
// Probe steps and the rest follow its return. Script and log are global to the process, so the
// Dialogs fixture resets them around each test. The dialog compiler test at the end runs an
// external tool and needs none of this.
constexpr int kControls = 100, kControlsEn = 1100, kInner = 110;

// Carries orders to TestProc and observations back. The dialog holds a bare pointer to it, so it
// must live until the modal call returns.
struct Fixture {
  std::vector<std::pair<int, int>> commands;  // id, notification
  std::vector<std::pair<int, int>> scrolls;   // code, position
  std::vector<int> helpIds;                   // WM_HELP control ids
  // Makes TestProc swallow IDCANCEL, so that the dialog stays open.
  bool refuseCancel = false;
  // Zero means the dialog is not ended during WM_INITDIALOG, so a result of 0 cannot be asked for
  // here.
  INT_PTR endInInit = 0;
  // Null leaves static controls their default colours. The test that creates the brush also
  // deletes it.
  HBRUSH staticBrush = nullptr;
  std::function<void(HWND)> onInit;
  std::function<bool(HWND, int)> onCommand;  // true: handled
};

INT_PTR CALLBACK TestProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_INITDIALOG) {
    // Stored before onInit runs, so commands raised during initialization already find the
    // Fixture. Messages that arrive before this one find null and are left unhandled.
    SetWindowLongPtrW(h, GWLP_USERDATA, lp);
    auto* f = reinterpret_cast<Fixture*>(lp);
    if (f && f->onInit) f->onInit(h);
    if (f && f->endInInit) EndDialog(h, f->endInInit);
    return TRUE;
  }
  auto* f = reinterpret_cast<Fixture*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (!f) return FALSE;
  switch (m) {
    case WM_COMMAND: {
      int id = LOWORD(wp);
      // Logged before anyone handles it, so refused and overridden commands are counted as well.
      f->commands.push_back({id, HIWORD(wp)});
      if (f->onCommand && f->onCommand(h, id)) return TRUE;
      // BN_CLICKED is 0, so a command posted with nothing but an id, as HelpHook does, also reads
      // as a click.
      if (HIWORD(wp) == BN_CLICKED && (id == IDOK || id == IDCANCEL)) {
        if (id == IDCANCEL && f->refuseCancel) return TRUE;
        EndDialog(h, id);
      }
      return TRUE;
    }
    case WM_HSCROLL:
      // HIWORD is unsigned: a position of -20 arrives as 65516, and the cast to SHORT restores the
      // sign.
      f->scrolls.push_back({LOWORD(wp), static_cast<SHORT>(HIWORD(wp))});
      return TRUE;
    case WM_HELP:
      f->helpIds.push_back(reinterpret_cast<HELPINFO*>(lp)->iCtrlId);
      return TRUE;
    case WM_CTLCOLORSTATIC:
      // For the WM_CTLCOLOR messages a dialog procedure returns the brush itself, not TRUE with a
      // value in DWLP_MSGRESULT.
      if (f->staticBrush) return reinterpret_cast<INT_PTR>(f->staticBrush);
      return FALSE;
  }
  return FALSE;
}

// The script must be set first, because DialogBoxParamW returns only after the dialog has ended.
INT_PTR run(Fixture& f, const std::vector<KrtStep>& steps, int id = kControls, HWND owner = nullptr) {
  KrtSetScript(steps);
  return DialogBoxParamW(nullptr, MAKEINTRESOURCEW(id), owner, TestProc, reinterpret_cast<LPARAM>(&f));
}

bool saw(const Fixture& f, int id, int code) {
  for (auto& c : f.commands)
    if (c.first == id && c.second == code) return true;
  return false;
}

// LB_GETTEXT is given no buffer size, so test items must stay shorter than 64 characters.
std::u16string itemText(HWND h, int id, int i) {
  WCHAR buf[64] = {};
  SendDlgItemMessageW(h, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
  return buf;
}

void fillList(HWND h, int id, std::initializer_list<const char16_t*> items) {
  for (const char16_t* s : items) SendDlgItemMessageW(h, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override { KrtUiReset(); }
  void TearDown() override {
    // Counted before the reset, which could otherwise hide a window that a test left behind.
    EXPECT_EQ(KrtLiveWindowCount(), 0);
    KrtUiReset();
  }
};

// A scripted case: what the dialog starts with, what the user does, and what
// must hold just before the dialog is confirmed.
struct Case {
  const char* name;
  // May be null when the template's own state is enough; TestProc then skips it.
  std::function<void(HWND)> init;
  std::vector<KrtStep> steps;
  std::function<void(HWND, Fixture&)> check;
};

// Each case runs in its own dialog. Its check is appended as a probe just before the click on
// IDOK, while the controls still exist.
TEST_F(Dialogs, ScriptedControlCases) {
  std::vector<Case> cases = {
      {"auto against manual check boxes", nullptr, {Click(221), Click(222)},
       [](HWND h, Fixture& f) {
         // 221 flips its own mark when clicked, while 222 only reports the click.
         EXPECT_EQ(IsDlgButtonChecked(h, 221), BST_CHECKED);
         EXPECT_EQ(IsDlgButtonChecked(h, 222), BST_UNCHECKED);  // the program decides
         EXPECT_TRUE(saw(f, 221, BN_CLICKED));
         EXPECT_TRUE(saw(f, 222, BN_CLICKED));
       }},
      {"radio groups",
       [](HWND h) {
         CheckDlgButton(h, 201, BST_CHECKED);
         CheckDlgButton(h, 211, BST_CHECKED);
       },
       {Click(203), Click(212)},
       [](HWND h, Fixture& f) {
         // 201 was checked at the start; the click on 203 clears it, as both are in one automatic
         // group.
         EXPECT_EQ(IsDlgButtonChecked(h, 201), BST_UNCHECKED);
         EXPECT_EQ(IsDlgButtonChecked(h, 203), BST_CHECKED);
         EXPECT_EQ(IsDlgButtonChecked(h, 211), BST_CHECKED);  // other group, manual: untouched
         EXPECT_EQ(IsDlgButtonChecked(h, 212), BST_UNCHECKED);
         EXPECT_TRUE(saw(f, 212, BN_CLICKED));
       }},
      {"sorted order, case-insensitive", [](HWND h) { fillList(h, 401, {u"pear", u"Apple", u"banana", u"apple"}); },
       {Select(401, 2)},
       [](HWND h, Fixture& f) {
         // Apple and apple compare equal without case, so they keep the order in which they were
         // added.
         EXPECT_EQ(itemText(h, 401, 0), u"Apple");
         EXPECT_EQ(itemText(h, 401, 1), u"apple");
         EXPECT_EQ(itemText(h, 401, 2), u"banana");
         EXPECT_EQ(itemText(h, 401, 3), u"pear");
         EXPECT_EQ(SendDlgItemMessageW(h, 401, LB_GETCURSEL, 0, 0), 2);
         EXPECT_TRUE(saw(f, 401, LBN_SELCHANGE));
       }},
      {"multiple selection and caret", [](HWND h) { fillList(h, 402, {u"a", u"b", u"c", u"d"}); },
       {Toggle(402, 1), Toggle(402, 3), Toggle(402, 1)},
       [](HWND h, Fixture&) {
         // Item 1 is switched on and off again, which leaves only item 3 selected. The caret stays
         // on item 1, the last one touched.
         EXPECT_EQ(SendDlgItemMessageW(h, 402, LB_GETSELCOUNT, 0, 0), 1);
         EXPECT_EQ(SendDlgItemMessageW(h, 402, LB_GETSEL, 3, 0), 1);
         EXPECT_EQ(SendDlgItemMessageW(h, 402, LB_GETCARETINDEX, 0, 0), 1);
         INT sel[4] = {};
         EXPECT_EQ(SendDlgItemMessageW(h, 402, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(sel)), 1);
         EXPECT_EQ(sel[0], 3);
         // LB_SETCURSEL is for single-selection lists, so a multiple-selection list refuses it.
         EXPECT_EQ(SendDlgItemMessageW(h, 402, LB_SETCURSEL, 0, 0), LB_ERR);
       }},
      {"exact against prefix search",
       [](HWND h) {
         for (const char16_t* s : {u"Letter", u"Letter Small", u"Legal"})
           SendDlgItemMessageW(h, 501, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
         fillList(h, 402, {u"Letter", u"Letter Small", u"Legal"});
       },
       {Pick(501, u"LEGAL")},
       [](HWND h, Fixture& f) {
         // A start of -1 searches from the first item; any other start is itself looked at last.
         auto find = [&](UINT msg, int start, const char16_t* s) {
           return SendDlgItemMessageW(h, 402, msg, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s));
         };
         EXPECT_EQ(find(LB_FINDSTRING, -1, u"letter"), 0);
         EXPECT_EQ(find(LB_FINDSTRING, 0, u"letter"), 1);  // starts after the given item
         EXPECT_EQ(find(LB_FINDSTRING, 1, u"LETTER"), 0);  // and wraps
         EXPECT_EQ(find(LB_FINDSTRINGEXACT, -1, u"letter small"), 1);
         EXPECT_EQ(find(LB_FINDSTRINGEXACT, -1, u"Lett"), LB_ERR);
         EXPECT_EQ(find(LB_FINDSTRING, -1, u"Lx"), LB_ERR);
         // Picking by text ignores case too: LEGAL finds Legal, the third item added.
         EXPECT_EQ(SendDlgItemMessageW(h, 501, CB_GETCURSEL, 0, 0), 2);
         EXPECT_TRUE(saw(f, 501, CBN_SELCHANGE));
         WCHAR buf[32];
         EXPECT_EQ(GetDlgItemTextW(h, 501, buf, 32), 5u);
         EXPECT_EQ(std::u16string(buf), u"Legal");
       }},
      {"edit limit on typing, read-only edit", [](HWND h) { SendDlgItemMessageW(h, 301, EM_LIMITTEXT, 5, 0); },
       {Type(301, u"abcdefgh"), Type(302, u"xyz")},
       [](HWND h, Fixture& f) {
         WCHAR buf[32];
         GetDlgItemTextW(h, 301, buf, 32);
         // Of the eight letters typed the first five fit; the rest are dropped and reported with
         // EN_MAXTEXT.
         EXPECT_EQ(std::u16string(buf), u"abcde");
         EXPECT_TRUE(saw(f, 301, EN_MAXTEXT));
         EXPECT_TRUE(saw(f, 301, EN_CHANGE));
         GetDlgItemTextW(h, 302, buf, 32);
         // The template's text is still there, so typing did not reach the read-only edit.
         EXPECT_EQ(std::u16string(buf), u"fijo");
         SetDlgItemTextW(h, 301, u"longer than five");  // the program is not limited
         EXPECT_EQ(GetWindowTextLengthW(GetDlgItem(h, 301)), 16);
       }},
      {"destroyed, disabled and hidden controls",
       [](HWND h) { DestroyWindow(GetDlgItem(h, 222)); },
       {Click(222), Click(231), Click(232)},
       [](HWND h, Fixture& f) {
         EXPECT_EQ(GetDlgItem(h, 222), nullptr);
         EXPECT_FALSE(saw(f, 231, BN_CLICKED));
         EXPECT_FALSE(saw(f, 232, BN_CLICKED));
         // A step that cannot be carried out is logged with its reason and the script goes on. The
         // three notes come in script order: 222, 231, 232.
         auto ignored = KrtUiEventsOf(KrtEventKind::StepIgnored);
         ASSERT_EQ(ignored.size(), 3u);
         EXPECT_NE(ignored[0].note.find("no such control"), std::string::npos);
         EXPECT_NE(ignored[1].note.find("disabled"), std::string::npos);
         EXPECT_NE(ignored[2].note.find("hidden"), std::string::npos);
       }},
      {"scroll bar reports code and signed position", nullptr,
       {Scroll(601, SB_THUMBPOSITION, -20), Scroll(601, SB_LINERIGHT, 99)},
       [](HWND h, Fixture& f) {
         ASSERT_EQ(f.scrolls.size(), 2u);
         EXPECT_EQ(f.scrolls[0], std::make_pair(SB_THUMBPOSITION, -20));
         // The 99 is lost on purpose: a line code carries no position, so the dialog sees 0.
         EXPECT_EQ(f.scrolls[1], std::make_pair(SB_LINERIGHT, 0));
       }},
      {"Enter clicks the default button set by DM_SETDEFID",
       [](HWND h) { SendMessageW(h, DM_SETDEFID, 10002, 0); },
       {Key(301, VK_RETURN)},
       [](HWND h, Fixture& f) {
         // The key went to edit 301, yet the click lands on 10002. TestProc does not end on that
         // id, so the dialog is still open for this check.
         EXPECT_TRUE(saw(f, 10002, BN_CLICKED));
         // Only the low word is the id; the high word holds the DC_HASDEFID mark.
         EXPECT_EQ(LOWORD(SendMessageW(h, DM_GETDEFID, 0, 0)), 10002);
         // Moving the default must also take the default style away from the old button.
         EXPECT_EQ(GetWindowLongW(GetDlgItem(h, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
       }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without it the events of one case would count in the next, for example in the check for
    // exactly three ignored steps.
    KrtUiReset();
    Fixture f;
    f.onInit = c.init;
    // Proves that the probe ran; a dialog that ended early would otherwise pass without being
    // checked.
    bool checked = false;
    std::vector<KrtStep> steps = c.steps;
    steps.push_back(Probe([&](HWND h) {
      c.check(h, f);
      checked = true;
    }));
    steps.push_back(Click(IDOK));
    EXPECT_EQ(run(f, steps), IDOK);
    EXPECT_TRUE(checked);
    EXPECT_EQ(KrtScriptLeft(), 0u);
  }
}

TEST_F(Dialogs, DestroyedWindowIsGone) {
  Fixture f;
  HWND gone = nullptr;
  f.onInit = [&](HWND h) {
    // The handle is kept past its destruction on purpose, to see how later calls treat it.
    gone = GetDlgItem(h, 301);
    DestroyWindow(gone);
  };
  run(f, {Probe([&](HWND h) {
            EXPECT_FALSE(IsWindow(gone));
            EXPECT_EQ(SendMessageW(gone, WM_GETTEXTLENGTH, 0, 0), 0);
            EXPECT_EQ(SetDlgItemTextW(h, 301, u"x"), FALSE);
          }),
          Click(IDOK)});
}

TEST_F(Dialogs, EndDialogInInitDialogEndsUnshown) {
  Fixture f;
  f.endInInit = 7;
  // 7 is the value given to EndDialog, so the click on 221 is never played.
  EXPECT_EQ(run(f, {Click(221)}), 7);
  EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::DialogShown).empty());
  EXPECT_EQ(KrtScriptLeft(), 1u);  // the user never saw it
}

TEST_F(Dialogs, NestedDialogWithMessageBox) {
  Fixture outer, inner;
  HWND outerWnd = nullptr;
  INT_PTR innerResult = 0;
  int answer = 0;
  inner.onCommand = [&](HWND h, int id) {
    if (id != 121) return false;
    answer = MessageBoxW(h, u"Sure?", u"Question", MB_YESNO | MB_ICONEXCLAMATION);
    return true;
  };
  outer.onInit = [&](HWND h) { outerWnd = h; };
  outer.onCommand = [&](HWND h, int id) {
    if (id != 120) return false;
    innerResult = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kInner), h, TestProc, reinterpret_cast<LPARAM>(&inner));
    return true;
  };
  bool outerDisabled = false;
  // All loops draw from one queue. Click(120) opens the inner dialog, Click(121) its message box,
  // and Answer closes the box. The next probe and IDOK belong to the inner dialog, the last two
  // steps to the outer one again.
  INT_PTR r = run(outer, {Click(120), Click(121), Answer(IDYES),
                          Probe([&](HWND h) { outerDisabled = !IsWindowEnabled(outerWnd); }), Click(IDOK),
                          Probe([&](HWND h) { EXPECT_EQ(h, outerWnd); }), Click(IDOK)});
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(innerResult, IDOK);
  EXPECT_EQ(answer, IDYES);
  // Sampled while the inner dialog was open: a modal dialog disables its owner.
  EXPECT_TRUE(outerDisabled);
  auto boxes = KrtUiEventsOf(KrtEventKind::MessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Sure?");
  EXPECT_EQ(boxes[0].caption, u"Question");
  EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION));
  EXPECT_EQ(boxes[0].result, IDYES);
  // Only the two dialogs count here; the message box has its own kind of event.
  EXPECT_EQ(KrtUiEventsOf(KrtEventKind::DialogShown).size(), 2u);
}

TEST_F(Dialogs, MessageBoxAnswerItLacksIsAScriptError) {
  EXPECT_EQ(KrtLiveWindowCount(), 0);
  KrtSetScript({Answer(IDYES)});
  // A box with only OK cannot return IDYES, so it reports a script error and returns IDOK.
  EXPECT_EQ(MessageBoxW(nullptr, u"Done", u"Info", MB_OK), IDOK);
  EXPECT_EQ(KrtUiEventsOf(KrtEventKind::ScriptError).size(), 1u);
  // Without a step the box takes the answer of a user who walks away.
  EXPECT_EQ(MessageBoxW(nullptr, u"Again?", u"Q", MB_YESNO), IDNO);
  // The wrong answer above was used up, so this box found the script empty.
  EXPECT_EQ(KrtUiEventsOf(KrtEventKind::ScriptRanOut).size(), 1u);
}

// A hook procedure gets no user pointer, so it needs a global to pass the call on.
HHOOK g_hook;
// Turns F1 into command 10002 on the dialog, whichever control has the focus.
LRESULT CALLBACK HelpHook(int code, WPARAM wp, LPARAM lp) {
  auto* m = reinterpret_cast<MSG*>(lp);
  // A negative code must go straight to the next hook, without a look at the message.
  if (code >= 0 && m->message == WM_KEYDOWN && m->wParam == VK_F1) {
    // The control may sit several levels deep, so the climb goes on until a window without
    // WS_CHILD is found.
    HWND h = m->hwnd;
    while (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) h = GetParent(h);
    PostMessageW(h, WM_COMMAND, 10002, 0);
    // Zero lets the message go on to the dialog, which is why WM_HELP arrives there as well.
    return 0;
  }
  return CallNextHookEx(g_hook, code, wp, lp);
}

TEST_F(Dialogs, F1InEditInGroupBoxReachesHook) {
  Fixture f;
  HWND dlg = nullptr;
  f.onInit = [&](HWND h) {
    dlg = h;
    // Installed during WM_INITDIALOG, so the hook is in place before the first step plays.
    g_hook = SetWindowsHookExW(WH_MSGFILTER, HelpHook, nullptr, 0);
  };
  f.onCommand = [&](HWND h, int id) {
    if (id == 10002) WinHelpW(h, u"C:\\drivers\\test.HLP", HELP_CONTEXT, 117);
    return id == 10002;
  };
  EXPECT_EQ(run(f, {Key(311, VK_F1), Click(IDOK)}), IDOK);
  // The hook outlives the dialog, so the test has to remove it itself.
  EXPECT_EQ(KrtLiveHookCount(), 1);
  EXPECT_TRUE(UnhookWindowsHookEx(g_hook));
  EXPECT_EQ(KrtLiveHookCount(), 0);
  auto help = KrtUiEventsOf(KrtEventKind::Help);
  ASSERT_EQ(help.size(), 1u);
  // The help call names the dialog and not the edit, which shows that the hook climbed the whole
  // way.
  EXPECT_EQ(help[0].hwnd, dlg);
  EXPECT_EQ(help[0].flags, static_cast<UINT>(HELP_CONTEXT));
  EXPECT_EQ(help[0].result, 117);
  EXPECT_EQ(f.helpIds, std::vector<int>{311});  // WM_HELP climbed to the dialog as well
}

TEST_F(Dialogs, ScriptThatRunsOutCancels) {
  Fixture f;
  // After the click nothing is left, so the loop cancels as a user would. The dialog accepts the
  // first cancel, hence no forced end.
  EXPECT_EQ(run(f, {Click(221)}), IDCANCEL);
  EXPECT_EQ(KrtUiEventsOf(KrtEventKind::ScriptRanOut).size(), 1u);
  EXPECT_EQ(KrtUiEventsOf(KrtEventKind::CancelSent).size(), 1u);
  EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ForcedEnd).empty());
}

TEST_F(Dialogs, DialogRefusingCancelIsEnded) {
  Fixture f;
  f.refuseCancel = true;
  EXPECT_EQ(run(f, {Close(), Key(0, VK_ESCAPE)}), IDCANCEL);
  // Two refusals come from the script, Close and Escape. Three more come from the cancels sent
  // after it ran out, and only then is the dialog ended by force.
  EXPECT_EQ(std::count(f.commands.begin(), f.commands.end(), std::make_pair(IDCANCEL, BN_CLICKED)), 2 + 3);
  EXPECT_EQ(KrtUiEventsOf(KrtEventKind::CancelSent).size(), 3u);
  EXPECT_EQ(KrtUiEventsOf(KrtEventKind::ForcedEnd).size(), 1u);
}

TEST_F(Dialogs, ControlColourAnswerIsWhatTheControlPaints) {
  Fixture f;
  f.staticBrush = CreateSolidBrush(RGB(200, 0, 0));
  run(f, {Probe([&](HWND h) {
            HBITMAP bm = KrtWindowBitmap(GetDlgItem(h, 701));
            // Past the end of its text (whose cell takes the DC's background colour).
            EXPECT_EQ(KrtBitmapColor(bm, 190, 10), RGB(200, 0, 0));
            // The owner draws inside a black frame (a preview); the frame's
            // own repaint keeps that drawing.
            HWND frameWnd = GetDlgItem(h, 702);
            HDC dc = GetDC(frameWnd);
            // The square covers pixels 4 to 19, so the later sample at 5,5 lies in it, while 0,0
            // lies on the frame.
            RECT in{4, 4, 20, 20};
            FillRect(dc, &in, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
            ReleaseDC(frameWnd, dc);
            // The result is read in the next probe, so the loop gets a chance to repaint the frame
            // in between.
            InvalidateRect(frameWnd, nullptr, TRUE);
          }),
          Probe([&](HWND h) {
            HBITMAP frame = KrtWindowBitmap(GetDlgItem(h, 702));
            EXPECT_EQ(KrtBitmapColor(frame, 0, 0), RGB(0, 0, 0));
            EXPECT_EQ(KrtBitmapColor(frame, 5, 5), RGB(128, 128, 128));
          }),
          Click(IDOK)});
  // Success shows that the brush still belonged to the test after the dialog had used it.
  EXPECT_TRUE(DeleteObject(f.staticBrush));
}

TEST_F(Dialogs, PreviewOnAPaletteScreen) {
  // A preview as the watermark dialog draws it: a window DC of a frame, a
  // white page, a one-entry reserved palette and rotated text in its colour.
  KrtSetScreenDepth(8);
  Fixture f;
  const COLORREF mark = RGB(255, 60, 60);
  run(f, {Probe([&](HWND h) {
            HWND frame = GetDlgItem(h, 702);
            HDC dc = GetDC(frame);
            ASSERT_NE(dc, nullptr);
            EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
            RECT rc;
            GetClientRect(frame, &rc);
            HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
            Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
            // The single entry is PC_RESERVED and holds exactly the mark colour, so the text
            // should come out in that colour and not in a near match.
            LOGPALETTE lp{0x300, 1, {{GetRValue(mark), GetGValue(mark), GetBValue(mark), PC_RESERVED}}};
            HPALETTE pal = CreatePalette(&lp);
            HPALETTE oldPal = SelectPalette(dc, pal, FALSE);
            RealizePalette(dc);
            // An escapement of 900 tenths of a degree turns the text by 90 degrees, so it runs
            // upwards and has to start near the bottom edge.
            HFONT font = CreateFontW(30, 15, 900, 900, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, nullptr);
            HGDIOBJ oldFont = SelectObject(dc, font);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, mark);
            EXPECT_TRUE(TextOutA(dc, 10, rc.bottom - 4, "ABC", 3));
            // The old objects go back first, since a font or palette must not be deleted while it
            // is selected into a DC.
            SelectObject(dc, oldFont);
            SelectPalette(dc, oldPal, FALSE);
            SelectObject(dc, oldBrush);
            ReleaseDC(frame, dc);
            EXPECT_TRUE(DeleteObject(font));
            EXPECT_TRUE(DeleteObject(pal));
            HBITMAP bm = KrtWindowBitmap(frame);
            // Counts only exact matches; more than 20 proves that glyphs were drawn without tying
            // the test to their shape.
            int inked = 0;
            for (int y = 0; y < rc.bottom; ++y)
              for (int x = 0; x < rc.right; ++x) inked += KrtBitmapColor(bm, x, y) == mark;
            EXPECT_GT(inked, 20);
            EXPECT_EQ(KrtBitmapColor(bm, 0, 0), RGB(0, 0, 0));
            // Rectangle draws its outline at rc.right - 1, so one pixel further in is already the
            // white page.
            EXPECT_EQ(KrtBitmapColor(bm, rc.right - 2, 1), RGB(255, 255, 255));
          }),
          Click(IDOK)});
  // Put back by hand, so that the palette depth does not carry over into later tests.
  KrtSetScreenDepth(32);
}

TEST_F(Dialogs, DlgItemIntAndWindowLongs) {
  Fixture f;
  run(f, {Probe([&](HWND h) {
            // Starts as TRUE, so the first call has to clear it to pass.
            BOOL ok = TRUE;
            SetDlgItemTextW(h, 301, u"12x");
            // A failed read also returns 0; only the flag tells it from a real zero.
            EXPECT_EQ(GetDlgItemInt(h, 301, &ok, FALSE), 0u);
            EXPECT_FALSE(ok);
            SetDlgItemTextW(h, 301, u"-12");
            EXPECT_EQ(static_cast<INT>(GetDlgItemInt(h, 301, &ok, TRUE)), -12);
            EXPECT_TRUE(ok);
            // The text is still -12, which an unsigned read must refuse.
            EXPECT_EQ(GetDlgItemInt(h, 301, &ok, FALSE), 0u);
            // Larger than the biggest signed value, 2147483647, so a signed path would garble it.
            SetDlgItemInt(h, 301, 4000000000u, FALSE);
            EXPECT_EQ(GetDlgItemInt(h, 301, &ok, FALSE), 4000000000u);
            EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&f));
            EXPECT_TRUE(GetWindowLongW(GetDlgItem(h, 231), GWL_STYLE) & WS_DISABLED);
            SetWindowLongPtrW(h, DWLP_MSGRESULT, 55);
            EXPECT_EQ(GetWindowLongPtrW(h, DWLP_MSGRESULT), 55);
            EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 18);
            RECT r{0, 0, 4, 8};
            // Four horizontal units are one average character width and eight vertical units one
            // character height. The result of 8 by 16 pixels therefore pins both for the dialog's
            // font.
            MapDialogRect(h, &r);
            EXPECT_EQ(r.right, 8);
            EXPECT_EQ(r.bottom, 16);
          }),
          Click(IDOK)});
}

TEST_F(Dialogs, TemplateLoadsInEachLanguageWithTheSameIds) {
  // Opens one template, collects its caption and the ids of its children in window order, and
  // closes it with IDOK.
  auto ids = [](int templ, std::u16string* caption) {
    std::vector<int> out;
    Fixture f;
    KrtSetScript({Probe([&](HWND h) {
                    WCHAR buf[64];
                    GetWindowTextW(h, buf, 64);
                    *caption = buf;
                    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                      out.push_back(GetDlgCtrlID(c));
                  }),
                  Click(IDOK)});
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(templ), nullptr, TestProc, reinterpret_cast<LPARAM>(&f)),
              IDOK);
    return out;
  };
  std::u16string es, en;
  std::vector<int> a = ids(kControls, &es), b = ids(kControlsEn, &en);
  EXPECT_EQ(es, u"Prueba de controles");
  EXPECT_EQ(en, u"Control test");
  EXPECT_EQ(a.size(), 23u);
  // Compares the order as well as the ids, so a control that moved in one language fails too.
  EXPECT_EQ(a, b);
  // An unknown template id gives -1, which no button returns, and opens nothing.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4242), nullptr, TestProc, 0), -1);
  const char garbage[] = "KDLG-not-a-template";
  EXPECT_EQ(KrtDialogBoxBytes(garbage, sizeof garbage, nullptr, TestProc, 0), -1);
}

TEST_F(Dialogs, TruncatedTemplatesAreRefused) {
  HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(kInner), MAKEINTRESOURCEW(RT_DIALOG_ID));
  ASSERT_NE(r, nullptr);
  DWORD size = SizeofResource(nullptr, r);
  const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, r)));
  ASSERT_GT(size, 28u);
  // Tries each shorter length from 0 to size - 1, so a cut inside any field has to be noticed.
  for (DWORD n = 0; n < size; ++n) {
    // A copy of exactly n bytes, so that reading past it is caught.
    std::vector<BYTE> cut(bytes, bytes + n);
    EXPECT_EQ(KrtDialogBoxBytes(cut.data(), n, nullptr, TestProc, 0), -1) << n;
  }
  // A refused template must not leave windows that were created before the cut was found.
  EXPECT_EQ(KrtLiveWindowCount(), 0);
  Fixture f;
  KrtSetScript({Click(IDOK)});
  // The full bytes do load, so the refusals above are due to the cut and not to the template.
  EXPECT_EQ(KrtDialogBoxBytes(bytes, size, nullptr, TestProc, reinterpret_cast<LPARAM>(&f)), IDOK);
}

TEST_F(Dialogs, TextScripts) {
  std::vector<KrtStep> steps;
  std::string err;
  ASSERT_TRUE(KrtParseScript("# a comment\n"
                             "click 221\n"
                             "pick 501 \"Le\\\"gal\"\n"
                             "pick 501 2\n"
                             "toggle 402 1\n"
                             "type 301 \"a b\"\n"
                             "scroll 601 thumbposition -5\n"
                             "key 311 F1\n"
                             "answer yes\n"
                             "file \"C:\\\\x.bmp\"\n"
                             "file cancel\n"
                             "probe look\n"
                             "close\n",
                             &steps, &err))
      << err;
  // Thirteen lines make twelve steps, because the first is only a comment.
  ASSERT_EQ(steps.size(), 12u);
  // The C++ literal puts \" into the script, which the parser turns into a plain quote.
  EXPECT_EQ(steps[1].text, u"Le\"gal");
  EXPECT_TRUE(steps[1].byText);
  EXPECT_EQ(steps[2].index, 2);
  EXPECT_EQ(steps[5].code, SB_THUMBPOSITION);
  EXPECT_EQ(steps[5].pos, -5);
  EXPECT_EQ(steps[6].code, VK_F1);
  EXPECT_EQ(steps[7].code, IDYES);
  EXPECT_EQ(steps[8].text, u"C:\\x.bmp");
  EXPECT_EQ(steps[9].kind, KrtStepKind::FileCancel);
  EXPECT_EQ(steps[10].line, 12);
  EXPECT_FALSE(KrtParseScript("click 1\nwiggle 3\n", &steps, &err));
  EXPECT_NE(err.find("line 2"), std::string::npos);
  EXPECT_FALSE(KrtParseScript("type 301 unquoted\n", &steps, &err));

  // A text script file drives a dialog, probe by name.
  std::string path = std::string(std::getenv("KRT_ROOT") ? std::getenv("KRT_ROOT") : "/tmp") + "/look.script";
  // Mixes a CR LF ending, a trailing comment and plain line ends, all of which the parser must
  // accept. The click on 1 is IDOK and ends the dialog.
  std::ofstream(path) << "click 221\r\nprobe look   # see the box\nclick 1\n";
  ASSERT_TRUE(KrtLoadScriptFile(path, &steps, &err)) << err;
  EXPECT_FALSE(KrtLoadScriptFile(path + ".missing", &steps, &err));
  // A folder is no script (it would read as an empty one).
  const std::string folder = path.substr(0, path.rfind('/'));
  EXPECT_FALSE(KrtLoadScriptFile(folder, &steps, &err));
  EXPECT_NE(err.find(folder), std::string::npos) << err;
  ASSERT_TRUE(KrtLoadScriptFile(path, &steps, &err)) << err;
  bool looked = false;
  // Registered after the script was loaded, which works because the name is looked up when the
  // step plays.
  KrtRegisterProbe("look", [&](HWND h) { looked = IsDlgButtonChecked(h, 221) == BST_CHECKED; });
  Fixture f;
  EXPECT_EQ(run(f, steps), IDOK);
  EXPECT_TRUE(looked);
}

TEST_F(Dialogs, APictureButtonShowsItsBitmapAndLooksPressed) {
  Fixture f;
  HWND button = nullptr;
  // A gray square of 8 by 8 pixels. The test owns it and deletes it after the dialog has gone.
  HBITMAP picture = KrtCreateScreenBitmap(8, 8);
  HDC pdc = KrtCreateDCOnBitmap(picture);
  RECT all{0, 0, 8, 8};
  FillRect(pdc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  DeleteDC(pdc);
  const COLORREF gray = RGB(128, 128, 128), black = RGB(0, 0, 0);
  COLORREF up[3] = {}, down[3] = {};
  // Centred in the 40 pixel button, the picture starts at (40 - 8) / 2 = 16 and covers 16 to 23.
  // Pressed, it moves by one to 17 to 24. So 16,16 is gray only at rest, and 24,24 only when
  // pressed.
  auto look = [&](COLORREF* out) {
    HBITMAP bm = KrtWindowBitmap(button);
    out[0] = KrtBitmapColor(bm, 1, 1);    // the second frame
    out[1] = KrtBitmapColor(bm, 16, 16);  // the picture's corner at rest
    out[2] = KrtBitmapColor(bm, 24, 24);  // and pressed
  };
  run(f, {Probe([&](HWND h) {
            // Made as a child of the dialog, so it goes away with it and TearDown finds no window
            // left.
            button = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_BITMAP, 10, 10, 40, 40,
                                     h, reinterpret_cast<HMENU>(900), nullptr, nullptr);
            SendMessageW(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
          }),
          Probe([&](HWND) {
            // Looks in a later step than the one that created the button, and changes the state
            // only after the first look.
            look(up);
            SendMessageW(button, BM_SETSTATE, TRUE, 0);
          }),
          Probe([&](HWND) { look(down); }), Click(IDOK)});
  EXPECT_NE(up[0], black);
  EXPECT_EQ(up[1], gray);
  EXPECT_NE(up[2], gray);
  EXPECT_EQ(down[0], black);
  EXPECT_NE(down[1], gray);
  EXPECT_EQ(down[2], gray);
  EXPECT_TRUE(DeleteObject(picture));
}

TEST_F(Dialogs, HeldKeysLastUntilReleasedOrReset) {
  std::vector<KrtStep> steps;
  std::string err;
  EXPECT_FALSE(KrtParseScript("hold\n", &steps, &err));
  EXPECT_FALSE(KrtParseScript("release nokey\n", &steps, &err));
  ASSERT_TRUE(KrtParseScript("hold home\nhold shift\nhold ctrl\nprobe keys\nrelease shift\nprobe keys\nclick 1\n",
                             &steps, &err))
      << err;
  std::vector<std::string> seen;
  KrtRegisterProbe("keys", [&](HWND) {
    std::string s;
    // One letter per key in the order Home, Shift, Ctrl; a negative state means held.
    for (int vk : {VK_HOME, VK_SHIFT, VK_CONTROL}) s += GetKeyState(vk) < 0 ? 'D' : 'u';
    seen.push_back(s);
  });
  // Parsing a hold step presses nothing; the key goes down when the step is played.
  EXPECT_EQ(GetKeyState(VK_HOME), 0);
  Fixture f;
  EXPECT_EQ(run(f, steps), IDOK);
  // The second probe runs after Shift alone was released, hence DuD.
  EXPECT_EQ(seen, (std::vector<std::string>{"DDD", "DuD"}));
  KrtUiReset();
  // The script never released Home or Ctrl, so it is the reset that lets them go.
  EXPECT_EQ(GetKeyState(VK_HOME), 0);
  EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
}

TEST_F(Dialogs, FileDialogFromScript) {
  std::string dir = std::getenv("KRT_ROOT") ? std::getenv("KRT_ROOT") : "/tmp";
  std::string real = dir + "/pick.bmp";
  std::ofstream(real) << "BM";
  // Widens byte by byte, which is right only while the path is plain ASCII.
  std::u16string realW(real.begin(), real.end());
  char buf[300];
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = buf;
  ofn.nMaxFile = sizeof buf;
  ofn.Flags = OFN_FILEMUSTEXIST;
  // A missing file is refused and the next answer taken.
  KrtSetScript({File(u"/no/such/file.bmp"), File(realW)});
  std::snprintf(buf, sizeof buf, "old.bmp");
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(std::string(buf), real);
  // Both offsets are indexes into the returned path: one points at the file name, the other just
  // past the dot.
  EXPECT_EQ(std::string(buf + ofn.nFileOffset), "pick.bmp");
  EXPECT_EQ(std::string(buf + ofn.nFileExtension), "bmp");
  // The one error is the missing first file, refused because of OFN_FILEMUSTEXIST.
  EXPECT_EQ(KrtUiEventsOf(KrtEventKind::ScriptError).size(), 1u);

  KrtSetScript({FileCancel()});
  std::snprintf(buf, sizeof buf, "old.bmp");
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(std::string(buf), "old.bmp");
  // Zero tells a cancelled dialog from a failed one, as both return FALSE.
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  // Too long for the buffer: fails, writes only the size needed.
  char small[12];
  // The filler shows later which bytes were written.
  std::memset(small, 'z', sizeof small);
  ofn.lpstrFile = small;
  // Less than the real 12 bytes, so a write past the stated size shows up as a changed z.
  ofn.nMaxFile = 8;
  ofn.Flags = 0;
  KrtSetScript({File(u"C:\\a\\long\\name.bmp")});
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  WORD need;
  std::memcpy(&need, small, 2);
  // The path has 18 characters, and the closing null makes 19. The size comes back as a WORD in
  // the first two bytes.
  EXPECT_EQ(need, 19);
  for (size_t i = 2; i < sizeof small; ++i) EXPECT_EQ(small[i], 'z');
}

#ifdef KRT_DLGC_PATH
TEST(DialogCompiler, RefusesLanguagesThatDiffer) {
  std::string dir = std::getenv("KRT_ROOT") ? std::getenv("KRT_ROOT") : "/tmp";
  // Writes the source, runs the compiler and returns its exit status with what it wrote to stderr.
  // The temporary stream is closed at the end of its statement, so the text is on disk before the
  // tool starts.
  auto compile = [&](const std::string& src) {
    std::string in = dir + "/t.dlg", out = dir + "/t.cpp", log = dir + "/t.log";
    std::ofstream(in) << src;
    std::string cmd = std::string(KRT_DLGC_PATH) + " -o " + out + " " + in + " 2> " + log;
    int rc = std::system(cmd.c_str());
    std::ifstream l(log);
    std::string msg((std::istreambuf_iterator<char>(l)), std::istreambuf_iterator<char>());
    return std::make_pair(rc, msg);
  };
  const std::string es = "lang es 50 \"A\" 0 0 10 10\n control 1 Button BS_PUSHBUTTON 0 0 5 5 \"Si\"\nend\n";
  // Captions may differ between the languages; ids and classes may not, as the next two cases
  // show.
  EXPECT_EQ(compile(es + "lang en 1050 \"A\" 0 0 10 10\n control 1 Button 0 0 0 5 5 \"Yes\"\nend\n").first, 0);
  auto id = compile(es + "lang en 1050 \"A\" 0 0 10 10\n control 2 Button 0 0 0 5 5 \"Yes\"\nend\n");
  EXPECT_NE(id.first, 0);
  EXPECT_NE(id.second.find("differs between the languages"), std::string::npos) << id.second;
  auto cls = compile(es + "lang en 1050 \"A\" 0 0 10 10\n control 1 Static 0 0 0 5 5 \"Yes\"\nend\n");
  EXPECT_NE(cls.first, 0);
  EXPECT_NE(compile(es).first, 0);  // one language only
  // Here the controls agree and only the shared template id is at fault.
  auto same = compile(es + "lang en 50 \"A\" 0 0 10 10\n control 1 Button 0 0 0 5 5 \"Yes\"\nend\n");
  EXPECT_NE(same.second.find("both languages use template id 50"), std::string::npos) << same.second;
  auto unknown = compile(es + "lang en 1050 \"A\" 0 0 10 10\n control 1 Button BS_BOGUS 0 0 5 5 \"Y\"\nend\n");
  EXPECT_NE(unknown.second.find("t.dlg:5: unknown name 'BS_BOGUS'"), std::string::npos) << unknown.second;
}
#endif

}  // namespace
