// The property-sheet service on the headless dialogs: the page lifecycle
// as a sheet callback and its pages see it, help and the context menu,
// owner-drawn list boxes, image lists and resource bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/module.h"
#include "platform/gdi/dc.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/compstui.h"
#include "platform/ui/uiscript.h"

using namespace krtui;

namespace {

constexpr WORD kPage = 1130;  // English template of the test page

// What one test page should answer. The page window holds a raw pointer to its PageState, so the
// vector of pages must not be resized while a sheet is open.
struct PageState {
  int index = 0;
  // PageProc hands these back as the answers to PSN_KILLACTIVE and PSN_APPLY. The defaults let the
  // page be left and applied.
  LRESULT killActive = FALSE, apply = PSNRET_NOERROR;
  int refuseCancel = 0;  // this many PSN_QUERYCANCEL answered TRUE
  bool setResultAtApply = false;
};

// Shared by the sheet callback and its pages, which append to one log. The tests compare that log
// to check the order of calls across both.
struct SheetLog {
  std::vector<std::string> log;
  std::vector<PageState> pages;
  LONG initResult = 1;
  int addFailures = 0;
  // Saved at INIT so that a page can call the service later, from inside its own PSN_APPLY.
  PROPSHEETUI_INFO* info = nullptr;
  void Log(const std::string& s) { log.push_back(s); }
};

// Lets PageProc log before its window has any user data, as happens with WM_MEASUREITEM. It must
// be set before a page is created. Its address also serves KrtModuleOf to find the module that
// holds the test's resources.
SheetLog* g_run = nullptr;

std::string Code(UINT c) {
  switch (c) {
    case PSN_SETACTIVE: return "setactive";
    case PSN_KILLACTIVE: return "killactive";
    case PSN_APPLY: return "apply";
    case PSN_HELP: return "help";
    case PSN_QUERYCANCEL: return "querycancel";
    // An unexpected notification is logged with its number, so it shows up as a difference in the
    // log comparison.
    default: return "notify " + std::to_string(c);
  }
}

INT_PTR CALLBACK PageProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  // The user data is null until WM_INITDIALOG stores it, so a "p?:" entry in the log means that a
  // message came too early.
  auto* st = reinterpret_cast<PageState*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  const std::string me = st ? "p" + std::to_string(st->index) + ":" : "p?:";
  switch (m) {
    // This comes while the list box is being created, before WM_INITDIALOG, so the entry carries
    // no page number and st must not be used. The height of 40 returns in the draw entries as
    // "h40".
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      mi->itemHeight = 40;
      g_run->Log("measure " + std::to_string(mi->CtlID));
      return TRUE;
    }
    case WM_INITDIALOG: {
      // A property page receives its whole descriptor here, not the bare lParam, so the PageState
      // is one step further on, in desc->lParam.
      auto* desc = reinterpret_cast<PROPSHEETPAGEW*>(lp);
      EXPECT_EQ(desc->dwSize, sizeof(PROPSHEETPAGEW));
      SetWindowLongPtrW(h, GWLP_USERDATA, desc->lParam);
      st = reinterpret_cast<PageState*>(desc->lParam);
      g_run->Log("p" + std::to_string(st->index) + ":init");
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const PSHNOTIFY*>(lp);
      g_run->Log(me + Code(n->hdr.code));
      LRESULT answer = 0;
      if (n->hdr.code == PSN_KILLACTIVE) answer = st->killActive;
      if (n->hdr.code == PSN_APPLY) {
        answer = st->apply;
        // Calls the service while it is still waiting for this page's answer to PSN_APPLY. The
        // value identifies the page: page 0 sends 100 and page 1 sends 101.
        if (st->setResultAtApply)
          g_run->info->pfnComPropSheet(g_run->info->hComPropSheet, CPSFUNC_SET_RESULT, 0, 100 + st->index);
      }
      // The count runs down with each refusal, so with refuseCancel at 1 the first Cancel is
      // refused and the second closes the sheet.
      if (n->hdr.code == PSN_QUERYCANCEL && st->refuseCancel > 0) {
        --st->refuseCancel;
        answer = TRUE;
      }
      // A dialog procedure's return value only says that the message was handled. The answer
      // itself travels in DWLP_MSGRESULT, and it is written for every notification so that no
      // earlier answer is left standing.
      SetWindowLongPtrW(h, DWLP_MSGRESULT, answer);
      return TRUE;
    }
    case WM_HELP:
      g_run->Log(me + "wm_help " + std::to_string(reinterpret_cast<HELPINFO*>(lp)->iCtrlId));
      return TRUE;
    case WM_CONTEXTMENU:
      g_run->Log(me + "contextmenu " + std::to_string(GetDlgCtrlID(reinterpret_cast<HWND>(wp))));
      return TRUE;
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      g_run->Log(me + "draw " + std::to_string(di->itemID) + ((di->itemState & ODS_SELECTED) ? " selected" : "") +
                 " h" + std::to_string(di->rcItem.bottom - di->rcItem.top));
      return TRUE;
    }
    default: return FALSE;
  }
}

// The service calls this for each stage of the sheet, with the stage in info->Reason. lParamInit
// is the SheetLog pointer that was passed when the sheet was opened, and the meaning of lParam
// changes with the reason.
LONG CALLBACK SheetProc(PROPSHEETUI_INFO* info, LPARAM lParam) {
  SheetLog* r = reinterpret_cast<SheetLog*>(info->lParamInit);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      r->Log("INIT");
      r->info = info;
      for (PageState& p : r->pages) {
        // The descriptor's lParam points into r->pages, which already has its final size at this
        // point.
        PROPSHEETPAGEW d{sizeof(PROPSHEETPAGEW), PSP_HASHELP, KrtModuleOf(&g_run), MAKEINTRESOURCEW(kPage),
                         nullptr, nullptr, PageProc, reinterpret_cast<LPARAM>(&p), nullptr, nullptr};
        const LONG_PTR page = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                                    reinterpret_cast<LPARAM>(&d), 0);
        d.lParam = 0;  // the service keeps its own copy
        // A failed addition is counted and the loop goes on, so the sheet can still open with the
        // pages that were accepted.
        if (page == 0) ++r->addFailures;
      }
      // A descriptor of another size is refused.
      PROPSHEETPAGEW odd{sizeof(PROPSHEETPAGEW) - 4};
      EXPECT_EQ(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&odd), 0), 0);
      // The caller receives this value if no page sets a result later, which is why a plain OK
      // ends with 7.
      info->Result = 7;
      return r->initResult;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* h = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      EXPECT_EQ(h->cbSize, sizeof(PROPSHEETUI_INFO_HEADER));
      h->pTitle = u"Sheet";
      r->Log("HEADER");
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto* sr = reinterpret_cast<SETRESULT_INFO*>(lParam);
      r->Log("SET_RESULT " + std::to_string(sr->Result));
      // Each call overwrites the one before, so the last page to set a result decides what the
      // caller gets.
      info->Result = static_cast<ULONG_PTR>(sr->Result);
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY: r->Log("DESTROY"); return 1;
    default: return -1;
  }
}

// Loads the property-sheet library and points g_run at a fresh run_ for each test. Tests open a
// sheet through Open, or call sheet_ themselves when they need to prepare the pages first.
class Sheet : public ::testing::Test {
 protected:
  void SetUp() override {
    KrtUiReset();
    lib_ = LoadLibraryA(KRT_COMPSTUI_DLL);
    ASSERT_NE(lib_, nullptr);
    sheet_ = reinterpret_cast<PFN_CommonPropertySheetUIW>(
        reinterpret_cast<void*>(GetProcAddress(lib_, "CommonPropertySheetUIW")));
    failAdd_ = reinterpret_cast<PFN_KrtCompstuiFailAddAfter>(
        reinterpret_cast<void*>(GetProcAddress(lib_, "KrtCompstuiFailAddAfter")));
    ASSERT_NE(sheet_, nullptr);
    ASSERT_NE(failAdd_, nullptr);
    g_run = &run_;
  }
  void TearDown() override {
    // Puts the setting back to 0 after a test that changed it. This has to come before
    // FreeLibrary, while the function pointer is still valid.
    failAdd_(0);
    FreeLibrary(lib_);
    g_run = nullptr;
    // A closed sheet must have destroyed its frame and every page it made.
    EXPECT_EQ(KrtLiveWindowCount(), 0);
    KrtUiReset();
  }
  LONG Open(int pages, const std::vector<KrtStep>& steps, DWORD* result) {
    // The pages get their final number before the sheet starts, because SheetProc hands out
    // pointers to the elements. Settings already made on run_, such as initResult, are kept.
    run_.pages.resize(static_cast<size_t>(pages));
    for (int k = 0; k < pages; ++k) run_.pages[static_cast<size_t>(k)].index = k;
    KrtSetScript(steps);
    return sheet_(nullptr, SheetProc, reinterpret_cast<LPARAM>(&run_), result);
  }
  // Drops the entries that begin with the prefix. The tests use it to leave out the "measure"
  // lines, which come from creating the list box and not from the page lifecycle.
  static std::vector<std::string> Without(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& s : log)
      if (s.rfind(prefix, 0) != 0) out.push_back(s);
    return out;
  }
  HMODULE lib_ = nullptr;
  PFN_CommonPropertySheetUIW sheet_ = nullptr;
  PFN_KrtCompstuiFailAddAfter failAdd_ = nullptr;
  SheetLog run_;
};

// Picking page 2 goes straight there from page 0, so page 1 is never created and appears nowhere
// in the log. On OK the current page is asked first with killactive, then the pages that exist are
// applied in page order: p0, then p2.
TEST_F(Sheet, PagesAreMadeWhenFirstShownAndAppliedInOrder) {
  DWORD result = 0;
  EXPECT_EQ(Open(3, {Pick(KRT_SHEET_PAGE_LIST, 2), Click(IDOK)}, &result), CPSUI_OK);
  EXPECT_EQ(Without(run_.log, "measure"),
            (std::vector<std::string>{"INIT", "HEADER", "p0:init", "p0:setactive", "p0:killactive", "p2:init",
                                      "p2:setactive", "p2:killactive", "p0:apply", "p2:apply", "DESTROY"}));
  EXPECT_EQ(result, 7u);  // the Result the callback left
}

// Where an invalid page leaves the sheet is shown by who answers the Cancel that follows. With
// PSNRET_INVALID from page 1 the sheet switches from page 0 to page 1, so p1 gets setactive and
// then querycancel. With PSNRET_INVALID_NOCHANGEPAGE no setactive follows, and p0 is asked.
TEST_F(Sheet, AnswersOfThePagesKeepTheSheetOpen) {
  struct Case {
    const char* what;
    std::function<void(SheetLog&)> set;
    std::vector<KrtStep> steps;
    LONG returned;
    std::vector<std::string> log;
  } cases[] = {
      {"killactive keeps the page",
       [](SheetLog& r) { r.pages[0].killActive = TRUE; },
       {Pick(KRT_SHEET_PAGE_LIST, 1), Probe([](HWND f) {
          // After the refused change the list must name page 0 again, or it would disagree with
          // the page on view.
          EXPECT_EQ(SendDlgItemMessageW(f, KRT_SHEET_PAGE_LIST, CB_GETCURSEL, 0, 0), 0);
        }),
        Click(IDCANCEL)},
       CPSUI_CANCEL,
       {"INIT", "HEADER", "p0:init", "p0:setactive", "p0:killactive", "p0:querycancel", "DESTROY"}},
      {"an invalid page is shown",
       [](SheetLog& r) { r.pages[1].apply = PSNRET_INVALID; },
       {Pick(KRT_SHEET_PAGE_LIST, 1), Pick(KRT_SHEET_PAGE_LIST, 0), Click(IDOK), Click(IDCANCEL)},
       CPSUI_CANCEL,
       {"INIT", "HEADER", "p0:init", "p0:setactive", "p0:killactive", "p1:init", "p1:setactive", "p1:killactive",
        "p0:setactive", "p0:killactive", "p0:apply", "p1:apply", "p1:setactive", "p1:querycancel", "DESTROY"}},
      {"an invalid page that keeps the current one",
       [](SheetLog& r) { r.pages[0].apply = PSNRET_INVALID_NOCHANGEPAGE; },
       {Click(IDOK), Click(IDCANCEL)},
       CPSUI_CANCEL,
       {"INIT", "HEADER", "p0:init", "p0:setactive", "p0:killactive", "p0:apply", "p0:querycancel", "DESTROY"}},
      {"cancel refused once",
       [](SheetLog& r) { r.pages[0].refuseCancel = 1; },
       {Click(IDCANCEL), Click(IDCANCEL)},
       CPSUI_CANCEL,
       {"INIT", "HEADER", "p0:init", "p0:setactive", "p0:querycancel", "p0:querycancel", "DESTROY"}},
      {"help goes to the current page",
       [](SheetLog&) {},
       {Click(IDHELP), Click(IDOK)},
       CPSUI_OK,
       {"INIT", "HEADER", "p0:init", "p0:setactive", "p0:help", "p0:killactive", "p0:apply", "DESTROY"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The assignment replaces the contents but not the object, so g_run stays valid. The pages
    // must be resized before c.set runs, since the cases index into them.
    run_ = SheetLog{};
    KrtUiReset();
    run_.pages.resize(2);
    for (int k = 0; k < 2; ++k) run_.pages[static_cast<size_t>(k)].index = k;
    c.set(run_);
    KrtSetScript(c.steps);
    DWORD result = 0;
    EXPECT_EQ(sheet_(nullptr, SheetProc, reinterpret_cast<LPARAM>(&run_), &result), c.returned);
    EXPECT_EQ(Without(run_.log, "measure"), c.log);
    // Checked inside the loop because the next case's KrtUiReset clears the events.
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
  }
}

// "SET_RESULT 100" stands between the apply entries of p0 and p1, which shows that the callback
// runs within the page's own call and is not put off until the sheet closes.
TEST_F(Sheet, SetResultCallsTheCallbackAtOnce) {
  run_.pages.resize(2);
  run_.pages[0].index = 0;
  run_.pages[1].index = 1;
  run_.pages[0].setResultAtApply = run_.pages[1].setResultAtApply = true;
  KrtSetScript({Pick(KRT_SHEET_PAGE_LIST, 1), Click(IDOK)});
  DWORD result = 0;
  EXPECT_EQ(sheet_(nullptr, SheetProc, reinterpret_cast<LPARAM>(&run_), &result), CPSUI_OK);
  EXPECT_EQ(Without(run_.log, "measure"),
            (std::vector<std::string>{"INIT", "HEADER", "p0:init", "p0:setactive", "p0:killactive", "p1:init",
                                      "p1:setactive", "p1:killactive", "p0:apply", "SET_RESULT 100", "p1:apply",
                                      "SET_RESULT 101", "DESTROY"}));
  // 101 from page 1 has replaced both the 7 left at INIT and the 100 from page 0.
  EXPECT_EQ(result, 101u);
}

TEST_F(Sheet, FailedInitAndFailedAdditions) {
  run_.initResult = 0;
  // A recognisable starting value, to show that a sheet that fails at INIT leaves the caller's
  // result alone.
  DWORD result = 0xDEAD;
  EXPECT_EQ(Open(1, {}, &result), ERR_CPSUI_GETLASTERROR);
  EXPECT_EQ(result, 0xDEADu);
  // With INIT refused, the callback is asked for no header and gets no DESTROY, so a callback must
  // not count on DESTROY to clean up after its own failed INIT.
  EXPECT_EQ(run_.log, (std::vector<std::string>{"INIT"}));
  // Also brings initResult back to 1, without which the second sheet would fail too.
  run_ = SheetLog{};
  // Two additions succeed and the third of the three pages fails, giving one failure. The wrongly
  // sized descriptor that SheetProc tries afterwards is not counted in addFailures.
  failAdd_(2);
  EXPECT_EQ(Open(3, {Click(IDOK)}, &result), CPSUI_OK);
  EXPECT_EQ(run_.addFailures, 1);
}

// F1 on a control reaches the page as WM_HELP after the message-filter
// hooks saw the key; a right-click as WM_CONTEXTMENU with the control.
TEST_F(Sheet, HelpAndContextMenuReachThePage) {
  // Static because a hook procedure must be a lambda without captures. It is set to 0 separately
  // so that running the test again in the same process starts afresh.
  static int hookSawF1 = 0;
  hookSawF1 = 0;
  HHOOK hook = SetWindowsHookExW(WH_MSGFILTER, [](int code, WPARAM, LPARAM lp) -> LRESULT {
    const MSG* m = reinterpret_cast<const MSG*>(lp);
    // A negative code means that a hook must not process the message. The hook returns 0, which
    // lets the key go on to become the page's WM_HELP.
    if (code >= 0 && m->message == WM_KEYDOWN && m->wParam == VK_F1) ++hookSawF1;
    return 0;
  }, nullptr, 0);
  DWORD result = 0;
  EXPECT_EQ(Open(1, {Key(131, VK_F1), Context(133), Click(IDOK)}, &result), CPSUI_OK);
  UnhookWindowsHookEx(hook);
  EXPECT_EQ(hookSawF1, 1);
  const auto log = Without(run_.log, "measure");
  EXPECT_NE(std::find(log.begin(), log.end(), "p0:wm_help 131"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "p0:contextmenu 133"), log.end());
}

// An owner-drawn list box asks its parent for the item height when it is
// made and has the parent draw each item into its pixels.
TEST_F(Sheet, OwnerDrawnListBox) {
  DWORD result = 0;
  EXPECT_EQ(Open(1, {Click(IDOK)}, &result), CPSUI_OK);
  // Entries 0 and 1 are INIT and HEADER. The full log is used here, since Without would remove the
  // very line being checked.
  EXPECT_EQ(run_.log[2], "measure 132");  // before the page's WM_INITDIALOG
  EXPECT_EQ(run_.log[3], "p0:init");
}

// Creates the page directly, without the sheet service, so that the drawing can be checked alone.
TEST(OwnerDraw, ItemsAreDrawnByTheParent) {
  KrtUiReset();
  SheetLog run;
  g_run = &run;
  PageState st;
  HWND frame = CreateWindowExW(0, u"#32770", u"frame", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  // PageProc expects a descriptor in WM_INITDIALOG, so one is built by hand around st. st must
  // outlive the page window, which keeps a pointer to it.
  PROPSHEETPAGEW d{sizeof(PROPSHEETPAGEW), 0, nullptr, nullptr, nullptr, nullptr, PageProc,
                   reinterpret_cast<LPARAM>(&st), nullptr, nullptr};
  HWND page = CreateDialogParamW(KrtModuleOf(&g_run), MAKEINTRESOURCEW(kPage), frame, PageProc,
                                 reinterpret_cast<LPARAM>(&d));
  ASSERT_NE(page, nullptr);
  HWND list = GetDlgItem(page, 132);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u""));
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u""));
  // Selecting the second item gives one item of each kind: item 0 is drawn plain and item 1 with
  // ODS_SELECTED.
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  ShowWindow(frame, SW_SHOW);
  ShowWindow(page, SW_SHOW);
  // Makes the list box paint now, so that the draw entries are in the log before it is searched.
  // The frame and the page have to be visible first.
  UpdateWindow(list);
  EXPECT_NE(std::find(run.log.begin(), run.log.end(), "p0:draw 0 h40"), run.log.end());
  EXPECT_NE(std::find(run.log.begin(), run.log.end(), "p0:draw 1 selected h40"), run.log.end());
  DestroyWindow(frame);
  g_run = nullptr;
  KrtUiReset();
}

// A 4-bit packed DIB of width 8 and height 4: left half colour 1, right half
// colour 15 (white).
std::vector<BYTE> Dib(size_t cut = 0) {
  // The size is a 40-byte header, 16 colours of 4 bytes and 4 rows of 4 bytes, 120 in all. Eight
  // pixels of 4 bits fill exactly 4 bytes, so the rows need no padding.
  std::vector<BYTE> b(sizeof(BITMAPINFOHEADER) + 16 * 4 + 4 * 4, 0);
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 8, 4, 1, 4, BI_RGB, 0, 0, 0, 16, 0};
  std::memcpy(b.data(), &h, sizeof h);
  RGBQUAD* t = reinterpret_cast<RGBQUAD*>(b.data() + sizeof h);
  // RGBQUAD stores blue, green, red in that order, so the 255 in third place is red.
  t[1] = RGBQUAD{0, 0, 255, 0};        // red
  t[15] = RGBQUAD{255, 255, 255, 0};  // white
  BYTE* bits = b.data() + sizeof h + 16 * 4;
  // Each byte holds two pixels: two bytes of 0x11 are four pixels of colour 1, and two of 0xFF are
  // four of colour 15.
  for (int y = 0; y < 4; ++y) bits[y * 4] = bits[y * 4 + 1] = 0x11, bits[y * 4 + 2] = bits[y * 4 + 3] = 0xFF;
  // Shortens the data from the end while the header still promises four full rows. A cut of 3
  // leaves 117 bytes, with the last row incomplete.
  b.resize(b.size() - cut);
  return b;
}

TEST(ImageLists, ResourceBitmapsAndMaskedDraws) {
  KrtUiReset();
  HMODULE m = KrtModuleOf(&g_run);
  const std::vector<BYTE> dib = Dib(), cut = Dib(3);
  // 700 is the whole bitmap and 701 the cut one, while 702 is not added. Loading must fail for the
  // last two in the same way, with a null handle.
  ASSERT_TRUE(KrtReplaceResource(m, RT_BITMAP_ID, 700, dib.data(), static_cast<DWORD>(dib.size())));
  ASSERT_TRUE(KrtReplaceResource(m, RT_BITMAP_ID, 701, cut.data(), static_cast<DWORD>(cut.size())));
  EXPECT_EQ(LoadBitmapW(m, MAKEINTRESOURCEW(701)), nullptr);
  EXPECT_EQ(LoadBitmapW(m, MAKEINTRESOURCEW(702)), nullptr);
  HBITMAP bmp = LoadBitmapW(m, MAKEINTRESOURCEW(700));
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(KrtBitmapColor(bmp, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(KrtBitmapColor(bmp, 7, 3), RGB(255, 255, 255));

  // Taken as a starting point, so that the check at the end does not depend on lists that exist
  // already.
  const LONG lists = KrtLiveImageLists();
  // Images of 4 x 4: one red, one white; the image is its own mask.
  HIMAGELIST il = ImageList_Create(4, 4, ILC_MASK | ILC_COLOR4, 2, 0);
  ASSERT_NE(il, nullptr);
  // The return value is the index of the first image added. The bitmap is 8 wide and an image is
  // 4, so one call adds two. In the mask, white marks clear pixels and red marks solid ones.
  EXPECT_EQ(ImageList_Add(il, bmp, bmp), 0);
  EXPECT_EQ(ImageList_GetImageCount(il), 2);
  ImageList_SetBkColor(il, RGB(0, 0, 255));
  HBITMAP target = KrtCreateScreenBitmap(8, 4);
  HDC dc = KrtCreateDCOnBitmap(target);
  RECT all{0, 0, 8, 4};
  // Black differs from red, white and the blue background, so a pixel that a draw left alone can
  // be told from one it painted.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_TRUE(ImageList_Draw(il, 0, dc, 0, 0, ILD_NORMAL));
  EXPECT_TRUE(ImageList_Draw(il, 1, dc, 4, 0, ILD_TRANSPARENT));
  // With two images, the valid indices are 0 and 1.
  EXPECT_FALSE(ImageList_Draw(il, 2, dc, 0, 0, ILD_NORMAL));
  EXPECT_EQ(KrtBitmapColor(target, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(KrtBitmapColor(target, 5, 1), RGB(0, 0, 0));  // all of image 1 is clear
  ImageList_Draw(il, 1, dc, 4, 0, ILD_NORMAL);
  EXPECT_EQ(KrtBitmapColor(target, 5, 1), RGB(0, 0, 255));  // the background where it is clear
  const auto& draws = KrtImageDraws();
  // Four draws were asked for, but the refused one with index 2 is not recorded. Entry 1 is
  // therefore the transparent draw at x 4.
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[1].index, 1);
  EXPECT_EQ(draws[1].x, 4);
  EXPECT_EQ(draws[1].style, static_cast<UINT>(ILD_TRANSPARENT));
  DeleteDC(dc);
  DeleteObject(target);
  DeleteObject(bmp);
  EXPECT_TRUE(ImageList_Destroy(il));
  // A destroyed list is no longer recognised, so a second call reports failure and the live count
  // is not lowered twice.
  EXPECT_FALSE(ImageList_Destroy(il));
  EXPECT_EQ(KrtLiveImageLists(), lists);
  // The replaced resources belong to the test module itself and would otherwise remain for later
  // tests.
  KrtRestoreResources(m);
  KrtUiReset();
  EXPECT_TRUE(KrtImageDraws().empty());
}

}  // namespace
