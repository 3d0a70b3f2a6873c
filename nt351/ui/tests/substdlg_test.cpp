// The font-substitution dialogs and the text dialog played by scripts, with
// the TrueType faces the tests install: the table each writes to the
// printer data (read back as the graphics driver reads it), the lines they
// show, and what the text dialog leaves in the settings.
#include <cstring>

#include "nt351/ui/tests/dialogcase.h"
#include "settings/ttstable.h"

namespace {

using namespace krtui;
using namespace dlgcase;

// Drives the substitution dialogs and the text dialog by script and checks the lines shown, the
// messages and what is stored. For substitution, SetUp fixes the installed faces, Store may give
// the printer a table, Open or Edit runs a dialog, and Stored reads the table back. For the text
// dialog, a row of cases pairs starting settings and steps with the expected end, changes and
// messages. The font list and the write failure are set outside the fixtures' objects, so they
// have to be put back after use.
enum : int {
  kTable = 10401, kTTName = 10403, kFonts = 10405, kDefault = 10000, kShow = 11101,
  kCache = 11001, kSubst = 11002, kShowButton = 11003, kBaseLine = 11004,
  kEquipSubst = 10307,
};
constexpr UINT kMsgReplace = 10204, kMsgSameName = 10205;

// One table entry as text. Comparing strings ignores what lies behind the terminators in the
// fixed-size name fields.
struct Pair {
  std::u16string tt, dev;
  bool operator==(const Pair&) const = default;
};

// The zeroed entry supplies the terminators, as just the characters are copied, two bytes apiece.
// A name must therefore have at most 31 characters to fit its 32 places with a terminator.
QVTTSENTRY Entry(const Pair& p) {
  QVTTSENTRY e{};
  std::memcpy(e.szTTFace, p.tt.data(), p.tt.size() * 2);
  std::memcpy(e.szDevFace, p.dev.data(), p.dev.size() * 2);
  return e;
}

// Reads a list box line by line, a tab parting the TrueType face from its printer face. LB_GETTEXT
// takes no buffer size, so a line has to fit in the 160 places. A control that is not there gives
// no lines.
std::vector<std::u16string> Lines(HWND d, int id) {
  std::vector<std::u16string> v;
  const LRESULT n = SendDlgItemMessageW(d, id, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char16_t buf[160] = {};
    SendDlgItemMessageW(d, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    v.push_back(buf);
  }
  return v;
}

// Fixture for the printer's substitution table. Its rows depend on the font list set in SetUp:
// seven names go in, and the vertical face and the second Arial drop out, which leaves the five
// rows named by the constants below the class.
class SubstDialogs : public DialogHost {
 protected:
  void SetUp() override {
    DialogHost::SetUp();
    // Installed faces: three with default pairs, one named like a printer
    // face, a vertical face, one twice, and one no table names.
    KrtSetFontList({u"Arial", u"Courier New", u"Times New Roman", u"Courier SWC", u"@Vertical", u"Arial",
                    u"DejaVu Sans"});
  }
  // Undoes both settings even when a test stopped half way; otherwise the next test would see
  // these faces or have its printer writes refused.
  void TearDown() override {
    KrtSetFontList({});
    KrtSpoolerFailSetDataAfter(0);
    DialogHost::TearDown();
  }
  // The printer's table as the graphics driver reads it; "none" and
  // "broken" for the other answers.
  std::vector<Pair> Stored(INT* held = nullptr) {
    // Table and count start empty, so an answer without a table skips the loop and gives an empty
    // list.
    PQVTTSENTRY table = nullptr;
    DWORD count = 0;
    const INT got = QVReadTTSTable(&QVTTSUserIO, printer_, &table, &count);
    if (held) *held = got;
    std::vector<Pair> v;
    for (DWORD i = 0; i < count; ++i)
      v.push_back({reinterpret_cast<const char16_t*>(table[i].szTTFace),
                   reinterpret_cast<const char16_t*>(table[i].szDevFace)});
    // Released after the loop, because the strings in v are copies and no longer point into the
    // table.
    if (table) QVTTSUserIO.release(table);
    return v;
  }
  // Writes the pairs in the order given, duplicates included, which lets a test store two entries
  // for one face. A failed write ends this helper but not the test that called it.
  void Store(const std::vector<Pair>& pairs) {
    std::vector<QVTTSENTRY> t;
    for (const Pair& p : pairs) t.push_back(Entry(p));
    ASSERT_TRUE(QVWriteTTSTable(printer_, t.data(), static_cast<DWORD>(t.size()), QV_TTS_EMPTY_KEEP));
  }
  // Runs one dialog on fresh settings and checks that the script was used up. Permission 1 lets
  // the dialog edit the table, 0 just shows it. The local param can be handed over by address
  // because the call returns after the dialog has closed.
  INT_PTR Open(UINT id, DLGPROC proc, DWORD permission, const std::vector<KrtStep>& steps, INT cards = 0) {
    // Clears the log first, so the messages and opened dialogs read after a run belong to that run
    // alone.
    KrtUiReset();
    KrtSetScript(steps);
    dm_ = Default(model_.model);
    // Cards get ids counting up from 513: with two cards, 513 and 514.
    for (INT k = 0; k < cards; ++k) dm_.dwFontCards[k] = static_cast<DWORD>(513 + k);
    dm_.lFontCardCount = cards;
    QVDLGPARAM param{&dm_, model_.model, u"KRT", permission, printer_, nullptr, 0, 0, 0};
    const INT_PTR r = QVDialogBoxParam(QVModule(), id, nullptr, proc, reinterpret_cast<LPARAM>(&param));
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
    EXPECT_EQ(KrtScriptLeft(), 0u);
    return r;
  }
  INT_PTR Edit(const std::vector<KrtStep>& steps, INT cards = 0) {
    return Open(QV_DLG_SUBSTITUTE, FnSubstituteDialog, 1, steps, cards);
  }
  // The step keeps the pointer and fills the vector when the script reaches it, so the vector must
  // outlive the run and is read after it.
  KrtStep See(std::vector<std::u16string>* lines, int id = kTable) {
    return Probe([lines, id](HWND d) { *lines = Lines(d, id); });
  }
  ModelBlock model_{1, {}};
  QVDEVMODE351 dm_{};
};

// Lines of the list: installed order, each face once, no vertical face.
const int kArial = 0, kCourierNew = 1, kTimes = 2, kCourierSWC = 3, kDejaVu = 4;

TEST_F(SubstDialogs, ChosenFontsAreWrittenInReverseListOrder) {
  std::vector<std::u16string> lines;
  // The lines are taken before the first change, so they show the table as the dialog opened it.
  EXPECT_EQ(Edit({See(&lines),
                  Select(kTable, kArial), Pick(kFonts, u"Dutch801 SWM"),
                  Select(kTable, kDejaVu), Pick(kFonts, u"Letter Gothic SWC"),
                  Select(kTable, kCourierNew), Pick(kFonts, 0),
                  Click(IDOK)}),
            IDOK);
  // With no table of its own the printer starts from the model's pairs.
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"Arial\tSwiss721 SWM", u"Courier New\tCourier SWC",
                                                u"Times New Roman\tDutch801 SWM", u"Courier SWC\tCourier SWC",
                                                u"DejaVu Sans\tSin Fuentes Sustitutas"}));
  // Written from the last row up: DejaVu Sans, then Times New Roman, which keeps the model's pair,
  // then Arial. Courier SWC has no entry because a printer face bears its name, and Courier New
  // has none because row 0 of the font list means no substitute.
  EXPECT_EQ(Stored(), (std::vector<Pair>{{u"DejaVu Sans", u"Letter Gothic SWC"},
                                         {u"Times New Roman", u"Dutch801 SWM"},
                                         {u"Arial", u"Dutch801 SWM"}}));
  // The bytes: 128 per entry, UTF-16 names ending inside their 32 places.
  std::u16string n(u"QVTTSTable");
  DWORD type = 0, needed = 0;
  // With no buffer the call does not hand over data but still tells the type and the size needed,
  // here 3 x 128 = 384 bytes.
  GetPrinterDataW(printer_, n.data(), &type, nullptr, 0, &needed);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(needed, 3u * 128);
  EXPECT_TRUE(MessagesShown().empty());
}

TEST_F(SubstDialogs, NothingChosenKeepsThePrintersTable) {
  Store({{u"Arial", u"Dutch801 SWM"}});
  // Clearing Arial leaves no row with a pair. OK then ends normally but does not replace the
  // stored table with an empty one, so the old Arial entry is still there below.
  EXPECT_EQ(Edit({Select(kTable, kArial), Pick(kFonts, 0), Select(kTable, kCourierNew), Pick(kFonts, 0),
                  Select(kTable, kTimes), Pick(kFonts, 0), Click(IDOK)}),
            IDOK);
  EXPECT_EQ(Stored(), (std::vector<Pair>{{u"Arial", u"Dutch801 SWM"}}));
  // Cancel writes nothing whatever was chosen.
  EXPECT_EQ(Edit({Select(kTable, kArial), Pick(kFonts, u"Courier SWC"), Click(IDCANCEL)}), IDCANCEL);
  EXPECT_EQ(Stored(), (std::vector<Pair>{{u"Arial", u"Dutch801 SWM"}}));
}

TEST_F(SubstDialogs, DefaultReplacesTheShownPairsOnlyOnYes) {
  Store({{u"Arial", u"Dutch801 SWM"}, {u"Arial", u"Courier SWC"}});
  std::vector<std::u16string> first, kept, replaced;
  std::u16string name;
  // No is answered first, so that the lines can be compared with the opening ones before Yes
  // replaces them.
  EXPECT_EQ(Edit({See(&first), Click(kDefault), Answer(IDNO), See(&kept), Click(kDefault), Answer(IDYES),
                  See(&replaced), Probe([&](HWND d) {
                    char16_t b[64] = {};
                    GetDlgItemTextW(d, kTTName, b, 64);
                    name = b;
                  }),
                  Click(IDCANCEL)}),
            IDCANCEL);
  // Two entries for one face: the first shows.
  EXPECT_EQ(first[kArial], u"Arial\tDutch801 SWM");
  // A printer that has a table gets no pairs from the model: a face missing from it shows no
  // substitute until Default is confirmed.
  EXPECT_EQ(first[kCourierNew], u"Courier New\tSin Fuentes Sustitutas");
  EXPECT_EQ(kept, first);
  EXPECT_EQ(replaced[kArial], u"Arial\tSwiss721 SWM");
  EXPECT_EQ(replaced[kCourierNew], u"Courier New\tCourier SWC");
  EXPECT_EQ(replaced[kTimes], u"Times New Roman\tDutch801 SWM");
  // After the replacement the name field shows the first row again.
  EXPECT_EQ(name, u"Arial");
  EXPECT_EQ(MessagesShown(), (std::vector<UINT>{kMsgReplace, kMsgReplace}));
  // Nothing is stored before OK.
  EXPECT_EQ(Stored(), (std::vector<Pair>{{u"Arial", u"Dutch801 SWM"}, {u"Arial", u"Courier SWC"}}));
}

TEST_F(SubstDialogs, AFaceNamedLikeAPrinterFaceKeepsIt) {
  std::u16string picked;
  EXPECT_EQ(Edit({Select(kTable, kCourierSWC), Pick(kFonts, u"Dutch801 SWM"), Answer(IDOK), Probe([&](HWND d) {
                    // Reads the text of the row now selected, which shows whether the refused
                    // choice was taken back in the font list itself.
                    picked = ItemText(d, kFonts, static_cast<int>(SendDlgItemMessageW(d, kFonts, CB_GETCURSEL, 0, 0)));
                  }),
                  Click(IDOK)}),
            IDOK);
  EXPECT_EQ(picked, u"Courier SWC");
  EXPECT_EQ(MessagesShown(), (std::vector<UINT>{kMsgSameName}));
  // The graphics driver takes the same-name face by itself: no entry.
  for (const Pair& p : Stored()) EXPECT_NE(p.tt, u"Courier SWC");
}

TEST_F(SubstDialogs, PrinterFontsOfModelAndCardsEachOnce) {
  std::vector<std::u16string> fonts;
  EXPECT_EQ(Edit({Probe([&](HWND d) { fonts = Items(d, kFonts); }), Click(IDCANCEL)}, 1), IDCANCEL);
  // One row for no substitute, 21 faces of the model and 4 of the card, 26 in all. The model's
  // faces fill rows 1 to 21, so the card's begin at row 22.
  ASSERT_EQ(fonts.size(), 1u + 21 + 4);
  EXPECT_EQ(fonts[0], u"Sin Fuentes Sustitutas");
  EXPECT_EQ(fonts[1], u"Courier SWC");
  EXPECT_EQ(fonts[22], u"Courier");  // the card's face beside the model's "Courier SWC"
}

TEST_F(SubstDialogs, LongNamesAndRefusedWritesStoreNothing) {
  Store({{u"Arial", u"Dutch801 SWM"}});
  // A face of 32 characters or more has no room in an entry.
  const std::u16string longName(32, u'L'), fits(31, u'F');
  // Adds a line behind the dialog's back. The name is captured by value because the step runs
  // after this helper has returned.
  auto add = [](const std::u16string& name) {
    return Probe([name](HWND d) {
      const LRESULT at = SendDlgItemMessageW(d, kTable, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
      // The item data is the row in the font list, and row 1 there is Courier SWC, the face
      // expected for the added name below.
      SendDlgItemMessageW(d, kTable, LB_SETITEMDATA, static_cast<WPARAM>(at), 1);
    });
  };
  // The three pairs of the model are cleared so that the added lines are the sole candidates for
  // the new table.
  EXPECT_EQ(Edit({Select(kTable, kArial), Pick(kFonts, 0), Select(kTable, kCourierNew), Pick(kFonts, 0),
                  Select(kTable, kTimes), Pick(kFonts, 0), add(longName), add(fits), Click(IDOK)}),
            IDOK);
  // The name of 32 characters is left out without stopping OK, while the one of 31 goes in and
  // replaces the old table.
  EXPECT_EQ(Stored(), (std::vector<Pair>{{fits, u"Courier SWC"}}));
  // The count refused: the dialog stays open and the table is as before.
  KrtSpoolerFailSetDataAfter(2);
  // That the Cancel step is still used, and gives the end code, shows that the refused OK did not
  // close the dialog.
  EXPECT_EQ(Edit({Select(kTable, kArial), Pick(kFonts, u"Courier SWC"), Click(IDOK), Click(IDCANCEL)}), IDCANCEL);
  KrtSpoolerFailSetDataAfter(0);
  EXPECT_EQ(Stored(), (std::vector<Pair>{{fits, u"Courier SWC"}}));
}

TEST_F(SubstDialogs, WithoutPermissionTheTableIsOnlyShown) {
  // Both start as true, so a probe that never ran would fail the checks below.
  bool fontsOn = true, defaultOn = true;
  EXPECT_EQ(Open(QV_DLG_SUBSTITUTE, FnSubstituteDialog, 0, {Probe([&](HWND d) {
                                                              fontsOn = Enabled(d, kFonts);
                                                              defaultOn = Enabled(d, kDefault);
                                                            }),
                                                            Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_FALSE(fontsOn);
  EXPECT_FALSE(defaultOn);
  // The equipment dialog of a user opens the read-only table instead.
  Store({{u"Arial", u"Dutch801 SWM"}, {u"Times New Roman", u"No Such Face"}});
  std::vector<std::u16string> shown;
  // IDOK closes the table opened from the equipment dialog and IDCANCEL then closes the equipment
  // dialog itself.
  EXPECT_EQ(Open(QV_DLG_EQUIPMENT, FnEquipmentDialog, 0,
                 {Click(kEquipSubst), See(&shown, kShow), Click(IDOK), Click(IDCANCEL)}),
            IDCANCEL);
  // The log lists the dialogs in the order they opened, so the second id tells which table dialog
  // was chosen.
  std::vector<UINT> opened;
  for (const KrtEvent& e : KrtUiEventsOf(KrtEventKind::DialogShown)) opened.push_back(static_cast<UINT>(e.id));
  EXPECT_EQ(opened, (std::vector<UINT>{QV_DLG_EQUIPMENT, QV_DLG_SHOW_TTS}));
  // Sorted; a printer face the printer lacks shows no substitution.
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"Arial\tDutch801 SWM", u"Courier New\tSin Fuentes Sustitutas",
                                                u"Courier SWC\tSin Fuentes Sustitutas",
                                                u"DejaVu Sans\tSin Fuentes Sustitutas",
                                                u"Times New Roman\tSin Fuentes Sustitutas"}));
  // With permission the equipment dialog edits it.
  EXPECT_EQ(Open(QV_DLG_EQUIPMENT, FnEquipmentDialog, 1, {Click(kEquipSubst), Click(IDCANCEL), Click(IDCANCEL)}),
            IDCANCEL);
  opened.clear();
  for (const KrtEvent& e : KrtUiEventsOf(KrtEventKind::DialogShown)) opened.push_back(static_cast<UINT>(e.id));
  EXPECT_EQ(opened, (std::vector<UINT>{QV_DLG_EQUIPMENT, QV_DLG_SUBSTITUTE}));
}

TEST_F(SubstDialogs, ABrokenPrinterTableFailsTheOpening) {
  std::u16string count(u"QVNumberTTSTable");
  DWORD three = 3;
  // A count of three with no table stored beside it is a contradiction, which the reader reports
  // as broken, unlike a printer that has neither value.
  ASSERT_EQ(SetPrinterDataW(printer_, count.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&three), 4),
            static_cast<DWORD>(ERROR_SUCCESS));
  // The read-only dialog gives its message and ends with -1 without opening for further steps. The
  // editing dialog on the next line does stay open after the message, as its Cancel step shows.
  EXPECT_EQ(Open(QV_DLG_SHOW_TTS, FnShowTTSDialog, 0, {Answer(IDOK)}), -1);
  EXPECT_EQ(Edit({Answer(IDOK), Click(IDCANCEL)}), IDCANCEL);
  EXPECT_EQ(MessagesShown(), (std::vector<UINT>{10308}));
}

// --- the text dialog ---------------------------------------------------------------------

using TextCase = ModelDialogCase;

// Runs a case through PlayCase, handing it a function that opens the text dialog on the settings
// and steps it is given.
class TextDialog : public DialogHost {
 protected:
  void Play(const TextCase& c) {
    PlayCase(c, c.modelPatch, [](const QVMODELINFO* model, QVDEVMODE351* dm, const std::vector<KrtStep>& steps) {
      KrtUiReset();
      KrtSetScript(steps);
      // There is no printer handle here, so the cases leave the table button unclicked; the test
      // that opens the table uses Run instead.
      QVDLGPARAM param{dm, model, u"KRT", 0, nullptr, nullptr, 0, 0, 0};
      return QVDialogBoxParam(QVModule(), QV_DLG_TEXT, nullptr, FnTextDialog, reinterpret_cast<LPARAM>(&param));
    });
  }
};


TEST_F(TextDialog, Cases) {
  // Layout and bookbinding together with the cache off: the state in which turning the cache on
  // brings the message.
  auto layoutBook = [](QVDEVMODE351* d) {
    d->dwTTCache = 0;
    d->dwLayout = 1;
    d->dwBookbind = 2;
  };
  // Substitution is on (2), but graphics mode 1 still keeps the table button off at the opening.
  auto rasterSubst = [](QVDEVMODE351* d) {
    d->dwGraphicsMode = 1;
    d->dwFontSubst = 2;
  };
  const TextCase cases[] = {
      {"the cache turned on with layout and bookbinding drops bookbinding", 1, {}, layoutBook,
       {Click(kCache), Answer(IDOK), Expect([](HWND d) { return On(d, kCache); }, "cache on"), Click(IDOK)},
       IDOK,
       [](QVDEVMODE351* d) {
         // The expected changes from the start: the cache goes on and bookbinding is dropped,
         // while the layout stays at 1.
         d->dwTTCache = 1;
         d->dwBookbind = 0;
       },
       {QV_MSG_NO_LAYOUT}},
      {"the cache turned off asks nothing", 2, {},
       [](QVDEVMODE351* d) {
         // The same layout and bookbinding, but with the cache on at the start, so the click turns
         // it off: no message, and bookbinding stays.
         d->dwTTCache = 1;
         d->dwLayout = 1;
         d->dwBookbind = 2;
       },
       {Click(kCache), Click(IDOK)}, IDOK, [](QVDEVMODE351* d) { d->dwTTCache = 0; }, {}},
      {"raster mode opens with the table button off; substitution toggles it", 1, {}, rasterSubst,
       {Expect([](HWND d) { return On(d, kSubst) && !Enabled(d, kShowButton); }, "button off in raster"),
        Click(kSubst), Expect([](HWND d) { return !On(d, kSubst) && !Enabled(d, kShowButton); }, "off"),
        Click(kSubst), Expect([](HWND d) { return Enabled(d, kShowButton); }, "on again"), Click(IDOK)},
       IDOK, {}, {}},
      {"Default sets cache, substitution and base line", 2, {},
       [](QVDEVMODE351* d) {
         // The three settings start off, so that what Default does to them can be told from what
         // was there.
         d->dwTTCache = 0;
         d->dwFontSubst = 0;
         d->dwBaseLineAdj = 0;
       },
       {Expect([](HWND d) { return !Enabled(d, kShowButton); }, "no substitution: no table"), Click(kDefault),
        Expect([](HWND d) { return On(d, kCache) && On(d, kSubst) && Enabled(d, kShowButton); }, "shown"),
        Click(IDOK)},
       IDOK,
       [](QVDEVMODE351* d) {
         d->dwTTCache = 1;
         d->dwFontSubst = 2;
         d->dwBaseLineAdj = 1;
       },
       {}},
      {"the base-line box is hidden on both models", 1, {}, {},
       {Expect([](HWND d) { return !Visible(d, kBaseLine); }, "hidden"), Click(IDOK)}, IDOK, {}, {}},
      {"a model that offers it shows and toggles it", 1,
       [](std::vector<BYTE>* m) {
         // Clears bit 0x08 and keeps the other flags, for instance 0x0F becomes 0x07. With that
         // bit set the base-line box is hidden, as the case before shows. The flags are copied out
         // because the model is a plain block of bytes here.
         DWORD flags = 0;
         std::memcpy(&flags, m->data() + offsetof(QVMODELINFO, dwDlgFlags), 4);
         PutAt<DWORD>(m, offsetof(QVMODELINFO, dwDlgFlags), flags & ~DWORD(0x08));
       },
       [](QVDEVMODE351* d) { d->dwBaseLineAdj = 0; }, {Click(kBaseLine), Click(IDOK)}, IDOK,
       [](QVDEVMODE351* d) { d->dwBaseLineAdj = 1; }, {}},
      {"Cancel ends with Cancel (the caller drops the copy)", 1, {}, {}, {Click(kSubst), Click(IDCANCEL)}, IDCANCEL,
       [](QVDEVMODE351* d) { d->dwFontSubst = d->dwFontSubst == 2 ? 0 : 2; }, {}},
  };
  for (const TextCase& c : cases) Play(c);
}

TEST_F(TextDialog, ShowsTheTableReadOnly) {
  // One installed face gives a table of one line, and the printer's lack of a table of its own
  // brings in the model's pair for it.
  KrtSetFontList({u"Arial"});
  ModelBlock model(1, {});
  QVDEVMODE351 dm = Default(model.model);
  // Substitution on and graphics mode 0 together make the table button usable at the opening; in
  // raster mode the click would meet a disabled button.
  dm.dwFontSubst = 2;
  dm.dwGraphicsMode = 0;
  std::vector<std::u16string> shown;
  EXPECT_EQ(Run(QV_DLG_TEXT, FnTextDialog, model.model, &dm,
                {Click(kShowButton), Probe([&](HWND d) { shown = Lines(d, kShow); }), Click(IDOK), Click(IDOK)}),
            IDOK);
  // Put back here because this fixture, unlike the substitution one, has no TearDown that does it.
  // It comes before the check, so a mismatch cannot skip it.
  KrtSetFontList({});
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"Arial\tSwiss721 SWM"}));
}

}  // namespace
