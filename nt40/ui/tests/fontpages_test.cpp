// The Font Substitution page of the device sheet and the Font page of the
// document sheet, as the spooler opens them: what the scripts leave in the
// printer data (read back as a new sheet and the graphics drivers read it)
// and in the devmode the sheet hands back.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "nt40/ui/entry40.h"
#include "nt40/ui/sheet40.h"
#include "nt40/ui/subst40.h"
#include "nt40/ui/tests/pages_host.h"
#include "platform/base/module.h"
#include "platform/gdi/dc.h"
#include "platform/spooler/drvui.h"
#include "settings/fontdir.h"
#include "settings/nt40/qvsvc40.h"
#include "settings/ttstable.h"

using namespace krtui;

namespace {

// The device-sheet tests store a substitution table, drive the sheet with a script and read the
// table back two ways: through the reader used by the graphics drivers and through a fresh sheet
// record. Armed write failures show both that an unchanged list is not written and that a failed
// save leaves the old table. The document-sheet tests patch an input devmode with Start, pass it
// through the sheet with Run and check the devmode that comes back. Page contents are captured
// inside the scripts, since the controls are gone once the sheet closes.
constexpr int kSubstPage = 2, kFontPage = 3;
enum : int { kList = 10301, kFace = 10303, kCombo = 10305 };
enum : int { kGroup = 10800, kAsBitmap = 10801, kSubst = 10802, kShowTable = 10803, kCaching = 10804,
             kQuickPrint = 10805, kBaseline = 10806 };
const std::u16string kNone = u"No Substitution";
const std::u16string kNotStored = u"The font substitution table could not be saved. The printer keeps its previous table.";


std::vector<std::u16string> Lines(HWND h, int id) { return ListLines(h, id); }
std::vector<std::u16string> ComboItems(HWND h, int id) { return ListLines(h, id, true); }

bool Has(const std::vector<std::u16string>& v, const std::u16string& s) {
  for (const auto& x : v)
    if (x == s) return true;
  return false;
}

// Lengths are in characters and exclude the terminator, hence the doubling to bytes; the zeroed
// entry supplies the terminator. Both names must be shorter than their fields.
QVTTSENTRY Entry(const char16_t* tt, const char16_t* dev) {
  QVTTSENTRY e{};
  std::memcpy(e.szTTFace, tt, std::char_traits<char16_t>::length(tt) * 2);
  std::memcpy(e.szDevFace, dev, std::char_traits<char16_t>::length(dev) * 2);
  return e;
}

// The pairs of a table as "face=printer font".
std::vector<std::u16string> Pairs(const QVTTSENTRY* t, DWORD n) {
  // An entry with two empty names comes out as "=", the form the cleared-table test looks for.
  // With n at 0 the pointer is not touched.
  std::vector<std::u16string> v;
  for (DWORD k = 0; k < n; ++k) v.push_back(std::u16string(t[k].szTTFace) + u"=" + t[k].szDevFace);
  return v;
}

class FontPages : public Setup40Host {
 protected:
  void SetUp() override {
    Setup40Host::SetUp();
    Make("KRT fonts", kModel4100);
    // Leaves four rows in the list: 0 Arial, 1 Courier New, 2 Times New Roman, 3 Zeta. The second
    // Arial and the @ face are there to be filtered out. The row numbers in the scripts rely on
    // this order.
    KrtSetFontList({u"Arial", u"Arial", u"@Arial Unicode", u"Courier New", u"Times New Roman", u"Zeta"});
  }
  void TearDown() override {
    KrtSetFontList({});
    // Some tests end with a failure still armed, so it is cleared here along with the font list
    // and any replaced resource before the base class takes the host down.
    KrtSpoolerFailSetDataAfter(0);
    KrtRestoreResources(QVModule40());
    Setup40Host::TearDown();
  }
  BOOL DeviceSheet(const std::vector<KrtStep>& steps) {
    KrtUiReset();
    KrtSetScript(steps);
    const BOOL ok = PrinterProperties(nullptr, printer_);
    // Every step must have been used up; steps left over mean the sheet closed earlier than the
    // script expected. The sheet's own result goes back to the caller, as tests that cancel or arm
    // a failure do not check it.
    EXPECT_EQ(KrtScriptLeft(), 0u);
    return ok;
  }
  // The printer's table as the graphics drivers read it.
  std::vector<std::u16string> Stored(INT* state = nullptr) {
    PQVTTSENTRY t = nullptr;
    DWORD n = 0;
    const INT s = QVReadTTSTable(&QVTTSUserIO, printer_, &t, &n);
    if (state != nullptr) *state = s;
    // The pairs are copied out before the table is released through the same I/O set that read it.
    std::vector<std::u16string> v = Pairs(t, n);
    if (t != nullptr) QVTTSUserIO.release(t);
    return v;
  }
  // The table a new sheet record starts from.
  std::vector<std::u16string> Reopened() {
    // Takes the route by which a sheet loads its record, so it can be compared with what Stored
    // reads for the drivers.
    PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DEVICE);
    EXPECT_NE(r, nullptr);
    if (r == nullptr) return {};
    std::vector<std::u16string> v = Pairs(r->pSubstTable, r->wSubstCount);
    FreeUiData(r);
    return v;
  }
  void StoreTable(const std::vector<QVTTSENTRY>& t) {
    ASSERT_TRUE(QVWriteTTSTable(printer_, t.data(), static_cast<DWORD>(t.size()), QV_TTS_EMPTY_KEEP));
  }
  static std::vector<std::u16string> Messages() { return MessageTexts(); }
};

TEST_F(FontPages, TheListShowsEachTrueTypeFaceBesideItsPrinterFont) {
  StoreTable({Entry(u"Arial", u"Swiss721 SWM"), Entry(u"Zeta", u"No Such Printer Font")});
  std::vector<std::u16string> lines, fonts;
  std::u16string face;
  // Row 3 is Zeta, whose stored printer font does not exist. Cancel ends the script, so nothing is
  // saved.
  DeviceSheet({Pick(KRT_SHEET_PAGE_LIST, kSubstPage), Select(kList, 3), OnPage(kList, [&](HWND page) {
                             lines = Lines(page, kList);
                             fonts = ComboItems(page, kCombo);
                             face = [&] {
                               WCHAR t[64] = {};
                               GetDlgItemTextW(page, kFace, t, 64);
                               return std::u16string(t);
                             }();
                           }),
                           Click(IDCANCEL)});
  // The vertical face and the repeat are left out; a printer font the
  // printer does not have shows as none.
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"Arial\tSwiss721 SWM", u"Courier New\t" + kNone,
                                                u"Times New Roman\t" + kNone, u"Zeta\t" + kNone}));
  EXPECT_EQ(face, u"Zeta");
  ASSERT_FALSE(fonts.empty());
  // "No Substitution" is item 0 of the combo box, which is why other tests clear a face by picking
  // item 0.
  EXPECT_EQ(fonts[0], kNone);
  EXPECT_TRUE(Has(fonts, u"Courier SWC"));
}

TEST_F(FontPages, ApplyWritesTheTableOnlyWhenTheListChanged) {
  StoreTable({Entry(u"Arial", u"Swiss721 SWM")});
  // Courier New takes a printer font: both values are written, the count
  // after the table.
  ASSERT_TRUE(DeviceSheet({Pick(KRT_SHEET_PAGE_LIST, kSubstPage), Select(kList, 1), Pick(kCombo, u"Courier SWC"),
                           Click(IDOK)}));
  const std::vector<std::u16string> want = {u"Arial=Swiss721 SWM", u"Courier New=Courier SWC"};
  EXPECT_EQ(Stored(), want);
  // The value is nothing but the entries, two of them here; the count is kept in a value of its
  // own.
  EXPECT_EQ(Value(QV_REG_TTS_TABLE).size(), 2 * sizeof(QVTTSENTRY));
  EXPECT_EQ(Reopened(), want);

  // Unchanged: the sheet's first printer-data write after its permission
  // probe fails, and it is not the table's.
  KrtSpoolerFailSetDataAfter(2);
  DeviceSheet({Pick(KRT_SHEET_PAGE_LIST, kSubstPage), Click(IDOK)});
  EXPECT_FALSE(Has(Messages(), kNotStored));
  EXPECT_EQ(Stored(), want);
}

TEST_F(FontPages, AFailedWriteKeepsThePreviousTableAndTheSheetOpen) {
  StoreTable({Entry(u"Arial", u"Swiss721 SWM")});
  // With 3 the new table has already been written when the count fails, so the check on Stored
  // also demands that the previous table be put back.
  for (LONG failing : {2, 3}) {  // after the permission probe: the table's write, then the count's
    SCOPED_TRACE(failing);
    // Starts with all these bits set, so the check on QV_DEVBIT_SUBST fails if the probe never
    // reaches the page.
    DWORD bits = 0xFFFF;
    KrtSpoolerFailSetDataAfter(failing);
    // The first OK tries to save and fails, and Answer closes the message. The probe and Cancel
    // can then only run if the sheet has stayed open.
    DeviceSheet({Pick(KRT_SHEET_PAGE_LIST, kSubstPage), Select(kList, 1), Pick(kCombo, u"Courier SWC"), Click(IDOK),
                 Answer(IDOK), OnPage(kList, [&](HWND page) { bits = QVPageRecord(page)->dwDevPageBits; }),
                 Click(IDCANCEL)});
    // Disarmed before the table is read back and before the next round stores anything.
    KrtSpoolerFailSetDataAfter(0);
    EXPECT_EQ(Messages(), std::vector<std::u16string>{kNotStored});
    EXPECT_EQ(bits & QV_DEVBIT_SUBST, 0u);  // the page has not applied
    EXPECT_EQ(Stored(), std::vector<std::u16string>{u"Arial=Swiss721 SWM"});
  }
}

TEST_F(FontPages, ATableClearedEverywhereStaysCleared) {
  StoreTable({Entry(u"Arial", u"Swiss721 SWM"), Entry(u"Times New Roman", u"Dutch801 SWM")});
  // Picks item 0 for rows 0 and 2, the only faces that have a printer font, so no pair is left
  // when OK is clicked.
  ASSERT_TRUE(DeviceSheet({Pick(KRT_SHEET_PAGE_LIST, kSubstPage), Select(kList, 0), Pick(kCombo, 0), Select(kList, 2),
                           Pick(kCombo, 0), Click(IDOK)}));
  // One entry no face can match: the printer has a table, not the default.
  INT state = 0;
  // Were the table left empty, the model's default pairs could come back on the next opening; the
  // single "=" entry stands for "cleared on purpose".
  EXPECT_EQ(Stored(&state), std::vector<std::u16string>{u"="});
  EXPECT_EQ(state, QV_TTS_HELD);
  EXPECT_EQ(Reopened(), std::vector<std::u16string>{u"="});
  std::vector<std::u16string> lines;
  KrtSpoolerFailSetDataAfter(2);  // a write of the table would show
  DeviceSheet({Pick(KRT_SHEET_PAGE_LIST, kSubstPage), OnPage(kList, [&](HWND page) { lines = Lines(page, kList); }),
               Click(IDOK)});
  EXPECT_FALSE(Has(Messages(), kNotStored));
  for (const auto& line : lines) EXPECT_NE(line.find(kNone), std::u16string::npos) << std::string(line.begin(), line.end());
}

TEST_F(FontPages, DefaultAsksAndWithoutPermissionTheListIsOnlyBrowsed) {
  StoreTable({Entry(u"Arial", u"Courier SWC")});
  std::vector<std::u16string> before, after;
  // The first question is answered No and the second Yes, so two messages are expected, and the
  // second reading of the list shows the state after both.
  DeviceSheet({Pick(KRT_SHEET_PAGE_LIST, kSubstPage), OnPage(kList, [&](HWND page) { before = Lines(page, kList); }),
               Click(QV_ID_DEFAULT), Answer(IDNO), Click(QV_ID_DEFAULT), Answer(IDYES),
               OnPage(kList, [&](HWND page) { after = Lines(page, kList); }), Click(IDCANCEL)});
  EXPECT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[0],
            u"The current Font Substitution table will be replaced by the default font substitution table. Do you want "
            u"to proceed?");
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before[0], u"Arial\tCourier SWC");
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after[0], u"Arial\tSwiss721 SWM");  // the model's pair

  Make("KRT fonts", kModel4100, false);
  // Both start as true so that a false can only come from the probe.
  bool comboOn = true, defaultOn = true;
  std::u16string face;
  // The selection step must still work on a printer without the permission: the face text has to
  // follow to row 2, Times New Roman, while the combo box and the Default button are off.
  DeviceSheet({Pick(KRT_SHEET_PAGE_LIST, kSubstPage), Select(kList, 2), OnPage(kList, [&](HWND page) {
                 comboOn = IsWindowEnabled(GetDlgItem(page, kCombo));
                 defaultOn = IsWindowEnabled(GetDlgItem(page, QV_ID_DEFAULT));
                 WCHAR t[64] = {};
                 GetDlgItemTextW(page, kFace, t, 64);
                 face = t;
               }),
               Click(IDCANCEL)});
  EXPECT_FALSE(comboOn);
  EXPECT_FALSE(defaultOn);
  EXPECT_EQ(face, u"Times New Roman");
}

TEST_F(FontPages, DoubleByteModelFontsOnlyForTheLocalisedSet) {
  // The model's directory with its first face marked double-byte.
  HRSRC res = FindResourceW(QVModule40(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(QV40RES_FONTDIR));
  ASSERT_NE(res, nullptr);
  const BYTE* shipped = static_cast<const BYTE*>(LockResource(LoadResource(QVModule40(), res)));
  // Works on a copy, since the bytes of a locked resource are not for writing.
  std::vector<BYTE> dir(shipped, shipped + SizeofResource(QVModule40(), res));
  std::string first;
  // Entries start at offset 2 and each size leads to the next; a size of 0 ends the walk.
  for (DWORD p = 2, size = 0; (size = QVFontDirEntrySize(dir.data(), static_cast<DWORD>(dir.size()), p)) != 0; p += size) {
    const std::string face = QVFontDirEntryFace(dir.data() + p, size);
    if (first.empty()) first = face;
    // A face can fill several entries, and all those with the first face's name are marked. One
    // left unmarked could keep the name in the English list.
    if (face == first) dir[p + QV_FONTDIR_CHARSET_AT] = dir[p + QV_FONTDIR_CHARSET_AT + 1] = 0xFF;
  }
  ASSERT_TRUE(KrtReplaceResource(QVModule40(), QV40RES_FONTDIR, 1, dir.data(), static_cast<DWORD>(dir.size())));
  for (const char* lang : {"en", "es"}) {
    SCOPED_TRACE(lang);
    setenv("KRT_LANG", lang, 1);
    std::vector<std::u16string> fonts;
    DeviceSheet({Pick(KRT_SHEET_PAGE_LIST, kSubstPage), OnPage(kList, [&](HWND page) { fonts = ComboItems(page, kCombo); }),
                 Click(IDCANCEL)});
    EXPECT_EQ(Has(fonts, Wide(first)), std::string(lang) == "es");
  }
}

// --- the Font page ----------------------------------------------------------------------

class FontPage : public FontPages {
 protected:
  // Start sets up in_, which Run then hands to the sheet, so it has to be called first. in_ stays
  // available for comparing with the result.
  void Start(const std::function<void(QVDEVMODE40*)>& patch) { DocStart(printer_, "KRT fonts", &in_, patch); }
  QVDEVMODE40 Run(const std::vector<KrtStep>& steps) { return DocRun(printer_, "KRT fonts", &in_, steps); }
  QVDEVMODE40 in_{};
};

TEST_F(FontPage, RasterModeLeavesOnlyThePreviewAndVersionInfo) {
  Start([](QVDEVMODE40* dm) { dm->featureFlags |= QV40F_RASTER; });
  std::string on;
  Run({Pick(KRT_SHEET_PAGE_LIST, kFontPage), OnPage(kGroup, [&](HWND page) {
         // The casts give the braced list one element type; the unnamed enum's constants and the
         // int ids would not deduce together.
         for (int id : {int{kGroup}, int{kAsBitmap}, int{kSubst}, int{kShowTable}, int{kCaching}, QV_ID_DEFAULT,
                        QV_ID_VERSION, QV_ID_PREVIEW})
           on += IsWindowEnabled(GetDlgItem(page, id)) ? "E" : "-";
       }),
       Click(IDOK)});
  // One letter per id in the order of the loop: the first six are disabled, version information
  // and preview enabled.
  EXPECT_EQ(on, "------EE");
}

TEST_F(FontPage, CachingTurnsABookletIntoTwoPagesOnce) {
  Start([](QVDEVMODE40* dm) {
    dm->featureFlags &= static_cast<WORD>(~(QV40F_TTCACHE | QV40F_ZOOM));
    dm->layoutFlags |= QV40L_NUP;
    // Kind 2 with the N-up flag is the layout that clashes with caching; the expected outcome is
    // kind 1.
    dm->layoutKind = 2;
  });
  WORD refresh = 0;
  // Three clicks turn caching on, off and on again. Only the first raises the question, because by
  // the third the layout is already kind 1, so one message is expected and caching ends up on.
  QVDEVMODE40 out = Run({Pick(KRT_SHEET_PAGE_LIST, kFontPage), Click(kCaching), Answer(IDOK), Click(kCaching),
                         Click(kCaching), OnPage(kGroup, [&](HWND page) { refresh = QVPageRecord(page)->wDocRefreshBits; }),
                         Click(IDOK)});
  EXPECT_EQ(Messages(), std::vector<std::u16string>{u"Print Layout Setting is not available. \nDo you want to proceed?"});
  EXPECT_EQ(out.layoutKind, 1);
  EXPECT_NE(out.featureFlags & QV40F_TTCACHE, 0);
  EXPECT_NE(refresh & QV_DOCREFRESH_LAYOUT, 0);
}

TEST_F(FontPage, DefaultSetsSubstitutionAndCaching) {
  Start([](QVDEVMODE40* dm) {
    dm->fontSubst = 0;
    dm->featureFlags &= static_cast<WORD>(~QV40F_TTCACHE);
  });
  bool tableOn = false;
  QVDEVMODE40 out = Run({Pick(KRT_SHEET_PAGE_LIST, kFontPage), Click(QV_ID_DEFAULT),
                         OnPage(kGroup, [&](HWND page) { tableOn = IsWindowEnabled(GetDlgItem(page, kShowTable)); }),
                         Click(IDOK)});
  EXPECT_TRUE(tableOn);
  // Default takes fontSubst from 0 to 2, and with it the button for the table becomes available.
  EXPECT_EQ(out.fontSubst, 2);
  EXPECT_NE(out.featureFlags & QV40F_TTCACHE, 0);
  // Caching is switched on here too, but through Default the layout must stay what it was in in_.
  EXPECT_EQ(out.layoutKind, in_.layoutKind);
}

TEST_F(FontPage, DoubleByteBoxesAndTheReadOnlyTable) {
  // English: both boxes are destroyed; localised: the baseline box is there,
  // hidden (the model has no quick print).
  for (const char* lang : {"en", "es"}) {
    SCOPED_TRACE(lang);
    setenv("KRT_LANG", lang, 1);
    Start([](QVDEVMODE40*) {});
    bool quick = true, baseline = false, baselineShown = true;
    Run({Pick(KRT_SHEET_PAGE_LIST, kFontPage), OnPage(kGroup, [&](HWND page) {
           quick = GetDlgItem(page, kQuickPrint) != nullptr;
           baseline = GetDlgItem(page, kBaseline) != nullptr;
           // In English the control does not exist and a null window counts as not visible, so the
           // same check serves both languages.
           baselineShown = IsWindowVisible(GetDlgItem(page, kBaseline));
         }),
         Click(IDOK)});
    EXPECT_FALSE(quick);
    EXPECT_EQ(baseline, std::string(lang) == "es");
    EXPECT_FALSE(baselineShown);
  }
  setenv("KRT_LANG", "en", 1);

  StoreTable({Entry(u"Times New Roman", u"Dutch801 SWM")});
  // Mode 2 is the one in which the button for the table is enabled, as the Default test shows.
  Start([](QVDEVMODE40* dm) { dm->fontSubst = 2; });
  std::vector<std::u16string> lines;
  bool comboShown = true;
  // The table opens as a dialog of its own, so a plain probe reads it by its own control ids. The
  // first OK closes that dialog, the second the sheet.
  Run({Pick(KRT_SHEET_PAGE_LIST, kFontPage), Click(kShowTable), Probe([&](HWND dlg) {
         lines = Lines(dlg, 12101);
         comboShown = IsWindowVisible(GetDlgItem(dlg, 12102));
       }),
       Click(IDOK), Click(IDOK)});
  EXPECT_FALSE(comboShown);
  // Arial stays without a printer font although the model pairs it with one by default: a stored
  // table replaces the default pairs and is not merged with them.
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"Arial\t" + kNone, u"Courier New\t" + kNone,
                                                u"Times New Roman\tDutch801 SWM", u"Zeta\t" + kNone}));
}

}  // namespace
