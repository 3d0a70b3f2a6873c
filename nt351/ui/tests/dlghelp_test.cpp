// The dialog helpers, messages, help and the version box, on test dialogs
// that use them the way the settings dialogs do. These run in the test
// program's own copy of the code.
#include <cstring>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt351/ui/tests/host.h"
#include "platform/base/globalmem.h"
#include "resources/res351.h"
#include "resources/ressetup351.h"

namespace {

using namespace krtui;

// The first template is run with ParentProc or with ChildProc directly, the second opens from the
// child button, so one script can nest two dialogs.
constexpr UINT kHelpDialog = 3100, kChildDialog = 3200;
constexpr int kIdChild = 503, kIdEdit = 502, kIdList = 504;
// The two contexts differ so that a recorded help event tells which of the two dialogs answered.
constexpr ULONG_PTR kParentContext = QV_HELP_DOCUMENT, kChildContext = QV_HELP_DUPLEX;

// The dialog procedures are plain callbacks and get no fixture, so the printer handle reaches them
// through this variable. SetUp fills it before a dialog runs.
HANDLE g_printer = nullptr;

// A dialog of the settings family: help initialised when it opens, released
// once when it ends; Help shows its context; the child button opens the
// child dialog.
INT_PTR CALLBACK ChildProc(HWND h, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    // Counts this dialog as a user of help. The count is given back by vHelpDone in the closing
    // branch below, so an opened dialog has to leave through OK or Cancel to keep the two in
    // balance.
    vHelpInit();
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wp)) {
    // F1 arrives here too: the scripts press the key without clicking Help, and this command is
    // where the context is given to vShowHelp.
    case QV_ID_HELP: vShowHelp(h, HELP_CONTEXT, kChildContext, g_printer); return TRUE;
    case IDOK:
    case IDCANCEL:
      // Help is released while the window still exists, then the dialog ends with the button's own
      // id. The tests compare that id with what QVDialogBox returns.
      vHelpDone(h);
      EndDialog(h, LOWORD(wp));
      return TRUE;
    default: return FALSE;
  }
}

// Takes the child button and Help itself and hands the rest to ChildProc, which keeps the help
// count and closes the dialog. Help has to be caught before that call, or the parent would show
// the child's context.
INT_PTR CALLBACK ParentProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND && LOWORD(wp) == kIdChild) {
    // The call returns when the child has closed, so the child's help use begins and ends inside
    // the parent's.
    QVDialogBox(QVModule(), kChildDialog, h, ChildProc);
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(wp) == QV_ID_HELP) {
    vShowHelp(h, HELP_CONTEXT, kParentContext, g_printer);
    return TRUE;
  }
  // Positions the window and falls through on purpose: ChildProc must still see WM_INITDIALOG to
  // register the help user.
  if (msg == WM_INITDIALOG) QVDlgSetPosition(h);
  return ChildProc(h, msg, wp, lp);
}

// Runs the dialogs on the host's printer and reads back the help events they leave.
class DlgHelp : public Setup351Host {
 protected:
  void SetUp() override {
    Setup351Host::SetUp();
    g_printer = printer_;
  }
  // Gives the contexts of the help events with this command, in the order they were recorded. The
  // event keeps the command in flags and the context in result.
  std::vector<ULONG_PTR> Helps(UINT command) {
    std::vector<ULONG_PTR> v;
    for (const KrtEvent& e : KrtUiEventsOf(KrtEventKind::Help))
      if (e.flags == command) v.push_back(static_cast<ULONG_PTR>(e.result));
    return v;
  }
};

TEST_F(DlgHelp, F1AnywhereReachesTheDialogAndTheHookGoesWithTheLastDialog) {
  KrtSetScript({Key(kIdEdit, VK_F1),  // an edit inside a group box
                Click(kIdChild), Key(0, VK_F1), Click(IDOK),
                Key(kIdEdit, VK_F1),  // the parent still has its help after the child closed
                Probe([](HWND h) {
                  // Two dialogs were opened and the child has closed, so exactly the parent's use
                  // is left. A count of 0 here would mean the child had released its parent's help
                  // as well.
                  EXPECT_EQ(QVHelpUsers(), 1);
                  // Placed below and right of the caption of the window it opened from (here the screen).
                  RECT r;
                  GetWindowRect(h, &r);
                  EXPECT_EQ(r.left, GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CXDLGFRAME));
                  EXPECT_EQ(r.top, GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYDLGFRAME));
                }),
                Click(IDOK)});
  EXPECT_EQ(QVDialogBox(QVModule(), kHelpDialog, nullptr, ParentProc), IDOK);
  // The order is the point: the first F1 goes to the parent, the second to the child on top of it,
  // the third to the parent again.
  EXPECT_EQ(Helps(HELP_CONTEXT), (std::vector<ULONG_PTR>{kParentContext, kChildContext, kParentContext}));
  // Both dialogs call vHelpDone, yet help is closed once, because the child's release still leaves
  // a user.
  EXPECT_EQ(Helps(HELP_QUIT).size(), 1u);
  const std::vector<KrtEvent> helps = KrtUiEventsOf(KrtEventKind::Help);
  ASSERT_FALSE(helps.empty());
  const std::u16string file = helps[0].text;
  // The last 13 characters are the separator, the 8 letters of the name and the 4 of the
  // extension, so the directory in front does not matter. A shorter text would make the start
  // position wrap and substr throw.
  EXPECT_EQ(file.substr(file.size() - 13), u"\\setup351.HLP");
  EXPECT_EQ(QVHelpUsers(), 0);
  EXPECT_EQ(KrtLiveHookCount(), 0);

  // Without help shown: the hook goes all the same, and help is not closed.
  KrtUiReset();
  // The first Cancel closes the child and the second the parent. No F1 is pressed, so even a
  // HELP_QUIT event would fail the check for an empty list.
  KrtSetScript({Click(kIdChild), Click(IDCANCEL), Click(IDCANCEL)});
  EXPECT_EQ(QVDialogBox(QVModule(), kHelpDialog, nullptr, ParentProc), IDCANCEL);
  EXPECT_EQ(KrtLiveHookCount(), 0);
  EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::Help).empty());

  // A dialog left open when the DLL detaches: the hook goes with it.
  vHelpInit();
  // A single vHelpInit without any dialog is enough to set the hook, which leaves one user open
  // for the detach to clear.
  EXPECT_EQ(KrtLiveHookCount(), 1);
  DllInitialize(QVModule(), QV_DLL_PROCESS_DETACH, nullptr);
  EXPECT_EQ(KrtLiveHookCount(), 0);
  EXPECT_EQ(QVHelpUsers(), 0);
  // Attaches again so that tests run later in this process do not start from a detached module.
  DllInitialize(QVModule(), QV_DLL_PROCESS_ATTACH, nullptr);
}

TEST_F(DlgHelp, MessagesInBothLanguages) {
  // The type field does two jobs. Its MB_YESNO bit chooses the function to call and the answer to
  // give, and the whole value is what the box's flags must equal. The French rows expect the
  // English texts.
  struct Case {
    const char* lang;
    UINT id;
    UINT type;
    const char16_t *caption, *text;
  } cases[] = {
      {"es", QV_MSG_SETUP_ERROR, MB_ICONEXCLAMATION, u"¡ERROR!", u"Error ajuste de Impresora"},
      {"en", QV_MSG_SETUP_ERROR, MB_ICONEXCLAMATION, u"ERROR!", u"Printer setup error!"},
      // The dialogs' own failures, in the words of the printer-setup ones.
      {"es", QV_MSG_INIT_FAILED, MB_ICONEXCLAMATION, u"¡ERROR!",
       u"Error inicializando la ventana de diálogo de Ajustes de Impresora"},
      {"es", 10303, MB_ICONEXCLAMATION, u"¡ERROR!", u"Error ajuste de Impresora"},
      {"es", 10214, MB_YESNO | MB_ICONEXCLAMATION, u"¡CUIDADO!",
       u"No se puede imprimir en Dúplex con el papel seleccionado"},
      {"fr", QV_MSG_BAD_PARAMETER, MB_ICONEXCLAMATION, u"ERROR!", u"Input parameter is INVALID !!"},
      {"es", QV_MSG_BAD_PARAMETER, MB_YESNO | MB_ICONEXCLAMATION, u"¡ERROR!",
       u"el parámetro de Entrada es INCORRECTO !!"},
      {"es", 10201, MB_ICONEXCLAMATION, u"¡CUIDADO!", u""},  // a warning whose text is missing
      {"en", 10201, MB_YESNO | MB_ICONEXCLAMATION, u"WARNING!", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + std::to_string(c.id));
    // The last argument makes setenv overwrite, which is needed because the previous case has
    // already set the variable.
    setenv("KRT_LANG", c.lang, 1);
    KrtUiReset();
    // The answer is queued before the call, since the message box waits for it.
    KrtSetScript({Answer(c.type & MB_YESNO ? IDYES : IDOK)});
    // The bit test binds before the conditional. MB_ICONEXCLAMATION is 0x30 and MB_YESNO is 4, so
    // 0x30 & 4 is 0 and calls QVErrorDisp, while 0x34 & 4 is 4 and calls QVErrorDispYN.
    EXPECT_EQ(c.type & MB_YESNO ? QVErrorDispYN(c.id) : QVErrorDisp(c.id), c.type & MB_YESNO ? IDYES : IDOK);
    const std::vector<KrtEvent> boxes = KrtUiEventsOf(KrtEventKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, c.caption);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].flags, c.type);
  }
}

TEST_F(DlgHelp, VersionBoxInTheUsersLanguageCentredTwiceTheSame) {
  // The template and the product string both depend on the language, and French takes the English
  // pair.
  struct Case {
    const char* lang;
    int templateId;
    WORD product;
  } cases[] = {{"es", 1999, 30000}, {"en", 2999, 40000}, {"fr", 2999, 40000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("KRT_LANG", c.lang, 1);
    // Filled by the probe, once for each opening, so that the two placements can be compared after
    // the rounds.
    std::vector<RECT> rects;
    for (int round = 0; round < 2; ++round) {
      KrtUiReset();
      // Capturing by reference is sound here because the script is played inside QVDialogBox
      // below, while c and rects still exist.
      KrtSetScript({Probe([&](HWND h) {
                      WCHAR text[100] = {};
                      GetDlgItemTextW(h, 19902, text, 100);
                      EXPECT_EQ(std::u16string(text), u"Version 5.11");
                      GetDlgItemTextW(h, 19901, text, 100);
                      EXPECT_EQ(std::u16string(text), KrtResSetup351String(c.product));
                      EXPECT_EQ(GetFocus(), GetDlgItem(h, IDOK));
                      RECT r;
                      GetWindowRect(h, &r);
                      rects.push_back(r);
                    }),
                    Click(IDOK)});
      // The dialog is asked for by its general id, and the shown event below must carry the
      // template of the language instead.
      EXPECT_EQ(QVDialogBox(QVModule(), QV_DLG_ABOUT, nullptr, FnAboutDialog), IDOK);
      const std::vector<KrtEvent> shown = KrtUiEventsOf(KrtEventKind::DialogShown);
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].id, c.templateId);
    }
    // Stops the test if a probe did not run, since both elements are read next.
    ASSERT_EQ(rects.size(), 2u);
    // RECT is four LONGs without padding, so comparing the bytes compares the four edges.
    EXPECT_EQ(std::memcmp(&rects[0], &rects[1], sizeof(RECT)), 0);
    // Centred on the screen (no parent), the template's size kept.
    const LONG w = rects[0].right - rects[0].left;
    // For example, a box 440 wide on a screen 1024 wide starts at (1024 - 440) / 2 = 292.
    EXPECT_EQ(rects[0].left, (GetSystemMetrics(SM_CXSCREEN) - w) / 2);
    EXPECT_GE(w, 440);
  }
}

TEST_F(DlgHelp, VersionLineFormat) {
  // The numbers 5 and 11 are used up in order. A precision pads with zeros, so %.3u turns 11 into
  // 011, and %% gives one percent sign. %s is copied as it stands and uses up no number, so the %u
  // after it still gets 5. A third %u finds no number left and is copied too.
  struct Case {
    const char16_t* format;
    const char16_t* want;
  } cases[] = {{u"Version %u.%.2u", u"Version 5.11"}, {u"%u.%.3u%%", u"5.011%"}, {u"v%s %u", u"v%s 5"},
               {u"%u %u %u", u"5 11 %u"}};
  for (const Case& c : cases) {
    WCHAR out[32];
    QVFormatVersion(c.format, 5, 11, out, 32);
    EXPECT_EQ(std::u16string(out), c.want);
  }
  // Room for 4 characters includes the terminator, so the text is cut to three.
  WCHAR small[4];
  QVFormatVersion(u"Version %u.%.2u", 5, 11, small, 4);
  EXPECT_EQ(std::u16string(small), u"Ver");
}

TEST_F(DlgHelp, OutputPaperListEndsWithTheCustomSize) {
  auto* model = static_cast<QVMODELINFO*>(QVGetResource(1, QVRES_MODELINFO));
  ASSERT_NE(model, nullptr);
  // The indexes below rest on this count: standard papers take 0 to 16, the two forms 17 and 18,
  // and the custom size 19, which makes 20 entries.
  ASSERT_EQ(model->sStdPaperCount, 17);
  QVFORMENTRY forms[2] = {};
  forms[0].wFormID = 257;
  std::strcpy(forms[0].szName, "Sobre");
  forms[1].wFormID = 258;
  std::memset(forms[1].szName, 'F', sizeof forms[1].szName);  // unterminated: cut to its field
  // Covers the last entry, the first and last standard papers, the second form, and a paper that
  // is not in the list. That one gives -1, the value CB_GETCURSEL returns when nothing is
  // selected.
  struct Case {
    DWORD paper;
    INT index;
  } cases[] = {{QV_PAPER_USER, 19}, {9, 0}, {518, 16}, {258, 18}, {12, -1}};
  for (const Case& c : cases) {
    KrtUiReset();
    KrtSetScript({Probe([&](HWND h) {
                    QVDEVMODE351 dm{};
                    dm.dwZoomPaper = c.paper;
                    // The forms are passed with their size in bytes, not their number. The index
                    // returned must also be the entry selected in the list.
                    EXPECT_EQ(QVDlgMakeOutputPaperList(h, kIdList, model, &dm, forms, sizeof forms), c.index);
                    EXPECT_EQ(SendDlgItemMessageW(h, kIdList, CB_GETCOUNT, 0, 0), 20);
                    EXPECT_EQ(SendDlgItemMessageW(h, kIdList, CB_GETCURSEL, 0, 0), c.index);
                    WCHAR text[64] = {};
                    SendDlgItemMessageW(h, kIdList, CB_GETLBTEXT, 19, reinterpret_cast<LPARAM>(text));
                    EXPECT_EQ(std::u16string(text), KrtRes351String(QVSTR_USER_SIZE));
                    SendDlgItemMessageW(h, kIdList, CB_GETLBTEXT, 18, reinterpret_cast<LPARAM>(text));
                    EXPECT_EQ(std::u16string(text), std::u16string(32, u'F'));
                    // Hidden and disabled together, and back.
                    QVDlgDispWindow(h, kIdChild, FALSE);
                    EXPECT_FALSE(IsWindowVisible(GetDlgItem(h, kIdChild)) || IsWindowEnabled(GetDlgItem(h, kIdChild)));
                    QVDlgDispWindow(h, kIdChild, TRUE);
                    EXPECT_TRUE(IsWindowVisible(GetDlgItem(h, kIdChild)) && IsWindowEnabled(GetDlgItem(h, kIdChild)));
                  }),
                  Click(IDCANCEL)});
    QVDialogBox(QVModule(), kHelpDialog, nullptr, ChildProc);
  }
  // QVGetResource gave this record as a global block, and the caller frees it.
  GlobalFree(model);
}

}  // namespace
