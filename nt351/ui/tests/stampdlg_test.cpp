// The watermark dialog against the built tag store: the displays of a
// position, a shipped or a user entry, bold and italic on the faces of the
// model, the file choice, the defaults, and OK writing the record to the
// store (a shipped bitmap keeping its file) or staying when it cannot.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "nt351/ui/common/tagcall.h"
#include "nt351/ui/stampdlg.h"
#include "nt351/ui/tests/dialogcase.h"
#include "platform/base/paths.h"

namespace {

namespace fs = std::filesystem;
using namespace krtui;
using namespace dlgcase;

// Plays scripted clicks, picks and scrolls in the watermark dialog, looks into it between steps,
// and compares what is left in the devmode and on disk. The fixture wipes the store directory
// before and after a test and collects the model's faces; a test may then add or change entries
// before Play runs the dialog on dm_. During a run MarkOf shows the record being edited, and after
// OK dm_ and Stored show the two results, which may differ for a shipped entry. User entries go in
// before Play because the scripts pick them by row, and rows follow the store's order.
constexpr int kEntries = 11802, kBitmapRadio = 11806, kFile = 11809, kReference = 11811,
              kTextEdit = 11814, kTextShown = 11815, kFaces = 11817, kBold = 11818, kItalic = 11819,
              kAngles = 11822, kPositions = 11824, kOffsetX = 11827, kDensity = 11836, kBack = 11843,
              kNumberX = 11844, kDefault = 10000;
// Ids in the store, as put in Stamp.entryId and passed to Stored, not list rows. For the shipped
// entries the two happen to agree: Confidential has id 1 and is found at row 1.
constexpr WORD kConfidential = 1, kLogo = 4;

// BM_GETSTATE also reports check and focus bits, so the mask is needed: a released button that has
// the focus must still count as not pushed.
bool Pushed(HWND d, int id) { return (SendDlgItemMessageW(d, id, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; }
PQVSTAMPREC MarkOf(HWND d) { return &RecordOf(d)->pdm->Stamp; }

// Holds the settings under test and the model's faces. The tests use an index in fonts_ as a row
// of the dialog's face list, so fonts_ has to keep the order in which QVDevFontMakeList gives the
// faces.
class StampDialog : public DialogHost {
 protected:
  void SetUp() override {
    DialogHost::SetUp();
    // The store lives on disk, so entries left by an earlier run would shift the rows and counts
    // the tests expect.
    fs::remove_all(KrtStateDir("tagstore"));
    dm_ = Default(model_.model);
    QVDEVFONTCTX ctx{&dm_, model_.model, nullptr, nullptr, 0};
    // A fatal failure here in SetUp keeps the test body from running with an empty fonts_.
    ASSERT_EQ(QVDevFontMakeList(&ctx), 1);
    // Copied by value, because the list in ctx is given back on the next line while the tests go
    // on using the faces.
    for (WORD i = 0; i < ctx.wDevFontCount; ++i) fonts_.push_back(ctx.pDevFont[i]);
    QVDevFontFreeList(&ctx);
  }
  void TearDown() override {
    fs::remove_all(KrtStateDir("tagstore"));
    DialogHost::TearDown();
  }
  // Returns a reference into fonts_, not a copy, since FaceIndex works out the row from its
  // address. An unknown name records a failure and gives the first face, so the caller can carry
  // on.
  const QVDEVFONT& FaceNamed(const char16_t* name) {
    for (const QVDEVFONT& f : fonts_)
      if (std::u16string(reinterpret_cast<const char16_t*>(f.szFace)) == name) return f;
    ADD_FAILURE() << "no such face";
    return fonts_.front();
  }
  // The distance from the start of fonts_ is the row: the third face gives 2. A missing name gives
  // 0, along with the failure FaceNamed has recorded.
  INT FaceIndex(const char16_t* name) { return static_cast<INT>(&FaceNamed(name) - fonts_.data()); }
  // The record starts zeroed, and the check does not stop the test, so the caller still gets a
  // record to compare after a failed read.
  QVSTAMPREC Stored(WORD id) {
    QVSTAMPREC r{};
    EXPECT_EQ(QVCallTAGGetSubstance(printer_, id, &r, sizeof r, QV_TAG_KIND_STAMP), 1);
    return r;
  }
  // Starts from the initial record and changes just kind and source. The whole source field is
  // cleared first: strlen leaves out the terminator, and a longer initial text would otherwise
  // show behind a shorter new one. The source must therefore be shorter than the field. The id
  // returned is what goes into Stamp.entryId.
  WORD AddUser(const char* name, WORD kind, const char* source) {
    QVSTAMPREC r;
    QVInitStampRec(&r);
    r.kind = kind;
    std::memset(r.source, 0, sizeof r.source);
    std::memcpy(r.source, source, std::strlen(source));
    return QVCallTAGSubInsert(printer_, &r, name, sizeof r, QV_TAG_KIND_STAMP);
  }
  // Steps left over mean the dialog closed earlier than the script expected, so that counts as a
  // failure even when the end code is right. The checks are EXPECT ones because ASSERT cannot be
  // used in a function that returns a value.
  INT_PTR Play(const std::vector<KrtStep>& steps) {
    const INT_PTR r = Run(QV_DLG_STAMP, FnStampDialog, model_.model, &dm_, steps);
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
    EXPECT_EQ(KrtScriptLeft(), 0u);
    return r;
  }
  std::string Bitmap(const char* name) {
    const std::string path = KrtStateRoot() + "/" + name;
    // Overwriting lets a copy left by an earlier run stand in the way without an exception.
    fs::copy_file(KrtDriverDir() + "/KRTMARK.BMP", path, fs::copy_options::overwrite_existing);
    return path;
  }
  ModelBlock model_{1, {}};
  QVDEVMODE351 dm_{};
  std::vector<QVDEVFONT> fonts_;
};

TEST_F(StampDialog, OpensOnTheStoredEntryWithItsListsAndFace) {
  dm_.Stamp.entryId = kConfidential;
  dm_.Stamp.size = 77;  // the store's record is what the dialog shows
  std::vector<std::u16string> entries;
  EXPECT_EQ(Play({Probe([&](HWND d) {
                    entries = Items(d, kEntries);
                    EXPECT_EQ(Selected(d, kEntries), 1);
                    EXPECT_EQ(SendDlgItemMessageW(d, kAngles, CB_GETCOUNT, 0, 0), 361);
                    // A row is the angle plus 180, so the 361 rows run from -180 to 180 and the
                    // stored 25 degrees sits at row 205.
                    EXPECT_EQ(Selected(d, kAngles), 25 + 180);
                    EXPECT_EQ(Items(d, kPositions),
                              (std::vector<std::u16string>{u"Centro", u"Arriba-Izquierda", u"Arriba-Derecha",
                                                           u"Abajo-Izquierda", u"Abajo-Derecha"}));
                    // The stored size, not the 77 put in the devmode above.
                    EXPECT_EQ(MarkOf(d)->size, 50);
                    // Font id 1 is no face of the model: the first face's regular id.
                    EXPECT_EQ(Selected(d, kFaces), 0);
                    EXPECT_EQ(MarkOf(d)->fontId, fonts_[0].wRegularId);
                    EXPECT_FALSE(Visible(d, kNumberX));
                    EXPECT_TRUE(On(d, kBack));
                  }),
                  Click(IDCANCEL)}),
            IDCANCEL);
  // Every entry of the store in its order, the default entry too.
  EXPECT_EQ(entries, (std::vector<std::u16string>{u"Default", u"Confidential", u"Draft", u"Copy", u"Logo"}));
}

TEST_F(StampDialog, CornerPositionZeroesOffsetsAndAngle) {
  Play({Probe([](HWND d) { EXPECT_TRUE(Enabled(d, kAngles)); }), Scroll(kOffsetX, SB_RIGHT),
        Probe([](HWND d) {
          // SB_RIGHT goes straight to the end of the bar, which is 50 here.
          EXPECT_EQ(MarkOf(d)->offsetX, 50);
          EXPECT_EQ(Text(d, kNumberX), u"50");
        }),
        Pick(kPositions, 3),
        Probe([](HWND d) {
          EXPECT_EQ(MarkOf(d)->offsetX, 0);
          EXPECT_EQ(MarkOf(d)->angle, 0);
          // Angle 0 is row 0 + 180, so the list follows the record even while it is disabled.
          EXPECT_EQ(Selected(d, kAngles), 180);
          EXPECT_FALSE(Enabled(d, kAngles));
        }),
        // Bottom-left: X runs 0..50, so a step left stays at 0.
        Scroll(kOffsetX, SB_LINELEFT), Probe([](HWND d) { EXPECT_EQ(MarkOf(d)->offsetX, 0); }),
        Scroll(kOffsetX, SB_THUMBTRACK, 20), Pick(kPositions, 0),
        Probe([](HWND d) {
          EXPECT_TRUE(Enabled(d, kAngles));
          // Going back to the centre frees the angle list but restores neither the old offset nor
          // the 20 tracked in the corner.
          EXPECT_EQ(MarkOf(d)->offsetX, 0);
          EXPECT_EQ(MarkOf(d)->angle, 0);
        }),
        Pick(kAngles, 0), Probe([](HWND d) { EXPECT_EQ(MarkOf(d)->angle, -180); }), Click(IDCANCEL)});
}

TEST_F(StampDialog, ShippedTextIsReadOnlyAndKeepsItsKind) {
  // Added before the dialog opens, it follows the five shipped entries and so is row 5 in the
  // script.
  const WORD mine = AddUser("Mine", QVSTAMP_KIND_TEXT, "Private");
  Play({Probe([](HWND d) {
          EXPECT_TRUE(Visible(d, kTextShown));
          EXPECT_FALSE(Visible(d, kTextEdit));
          EXPECT_EQ(Text(d, kTextShown), u"Confidential");
          EXPECT_FALSE(Enabled(d, kBitmapRadio));
        }),
        Pick(kEntries, 5),
        Probe([&](HWND d) {
          // The record takes the store's id of the picked entry, not its row.
          EXPECT_EQ(MarkOf(d)->entryId, mine);
          EXPECT_TRUE(Visible(d, kTextEdit));
          EXPECT_EQ(Text(d, kTextEdit), u"Private");
          EXPECT_TRUE(Enabled(d, kBitmapRadio));
        }),
        Click(kBitmapRadio),
        Probe([](HWND d) {
          EXPECT_EQ(MarkOf(d)->kind, QVSTAMP_KIND_BITMAP);
          EXPECT_TRUE(Visible(d, kReference));
          EXPECT_FALSE(Visible(d, kFaces));
          // A user bitmap has no density.
          EXPECT_FALSE(Enabled(d, kDensity));
        }),
        Click(IDCANCEL)});
}

TEST_F(StampDialog, BoldAndItalicFollowTheStylesOfTheFace) {
  const QVDEVFONT& incised = FaceNamed(u"Incised 901 SWC");
  const QVDEVFONT& clarendon = FaceNamed(u"Clarendon Condensed SWC");
  const INT i = FaceIndex(u"Incised 901 SWC"), c = FaceIndex(u"Clarendon Condensed SWC");
  Play({Pick(kFaces, i), Click(kItalic),
        Probe([&](HWND d) {
          // In these checks style 2 goes with the italic id and style 1 with the bold id; style
          // and fontId have to change together.
          EXPECT_EQ(MarkOf(d)->style, 2);
          EXPECT_EQ(MarkOf(d)->fontId, incised.wItalicId);
          EXPECT_TRUE(Pushed(d, kItalic));
        }),
        // No bold italic: B stays released.
        Click(kBold),
        Probe([&](HWND d) {
          // The refused click must leave both style and font id as they were, not just the button.
          EXPECT_EQ(MarkOf(d)->style, 2);
          EXPECT_EQ(MarkOf(d)->fontId, incised.wItalicId);
          EXPECT_FALSE(Pushed(d, kBold));
          EXPECT_EQ(GetFocus(), GetDlgItem(d, kFaces));
        }),
        Click(kItalic), Click(kBold),
        Probe([&](HWND d) {
          // With italic released first, bold alone is a style this face has, so the same click is
          // now taken.
          EXPECT_EQ(MarkOf(d)->style, 1);
          EXPECT_EQ(MarkOf(d)->fontId, incised.wBoldId);
          EXPECT_TRUE(Pushed(d, kBold));
        }),
        // A face of bold alone takes it, with both buttons off.
        Pick(kFaces, c),
        Probe([&](HWND d) {
          EXPECT_EQ(MarkOf(d)->style, 1);
          EXPECT_EQ(MarkOf(d)->fontId, clarendon.wBoldId);
          EXPECT_FALSE(Enabled(d, kBold));
          EXPECT_FALSE(Enabled(d, kItalic));
        }),
        Click(IDCANCEL)});
}

TEST_F(StampDialog, FileChoiceAndOkOnAShippedBitmap) {
  const std::string other = Bitmap("other.bmp");
  // Read before the run, because OK rewrites this entry and the old source is needed for the
  // comparison.
  const QVSTAMPREC logo = Stored(kLogo);
  dm_.Stamp.entryId = kLogo;
  // The cancelled file choice comes first, to show that it leaves the source alone before the
  // second one replaces it.
  EXPECT_EQ(Play({Probe([](HWND d) { EXPECT_TRUE(Visible(d, kFile)); }), Click(kReference), FileCancel(),
                  Probe([&](HWND d) { EXPECT_EQ(std::string(MarkOf(d)->source), std::string(logo.source)); }),
                  Click(kReference), File(std::u16string(other.begin(), other.end())),
                  Probe([&](HWND d) {
                    EXPECT_EQ(Text(d, kFile).size(), other.size());
                    EXPECT_NE(RecordOf(d), nullptr);
                  }),
                  Scroll(kDensity, SB_RIGHT), Click(IDOK)}),
            IDOK);
  // The devmode carries the new file; the store keeps its own with the rest.
  EXPECT_EQ(std::string(dm_.Stamp.source), other);
  EXPECT_EQ(dm_.dwStampShipped, 1u);
  const QVSTAMPREC after = Stored(kLogo);
  EXPECT_EQ(std::string(after.source), std::string(logo.source));
  EXPECT_EQ(after.density, 100);
  // Taking the devmode's record and putting back just the source makes the byte comparison cover
  // the other fields too, so a field lost on the way to the store fails here.
  QVSTAMPREC want = dm_.Stamp;
  std::memcpy(want.source, logo.source, sizeof want.source);
  EXPECT_EQ(std::memcmp(&after, &want, sizeof want), 0);
  const std::vector<KrtEvent> files = KrtUiEventsOf(KrtEventKind::FileDialog);
  // Both openings are logged, the cancelled one too; the fatal check also guards files[1] below.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].text, std::u16string(other.begin(), other.end()));
}

TEST_F(StampDialog, DefaultsKeepTextFileAndEntry) {
  const WORD mine = AddUser("Mine", QVSTAMP_KIND_TEXT, "Private");
  // Entry 0 is changed first, so the values seen after the Default button must come from the store
  // and cannot be fixed ones. The bold font id and style 1 are set as a pair.
  QVSTAMPREC def = Stored(0);
  def.angle = -90;
  def.density = 35;
  def.fontId = FaceNamed(u"Incised 901 SWC").wBoldId;
  def.style = 1;
  ASSERT_EQ(QVCallTAGSubChange(printer_, 0, &def, sizeof def, QV_TAG_KIND_STAMP), 1);
  dm_.Stamp.entryId = mine;
  EXPECT_EQ(Play({Type(kTextEdit, u"Typed"), Pick(kPositions, 2), Click(kDefault),
                  Probe([&](HWND d) {
                    EXPECT_EQ(Selected(d, kFaces), FaceIndex(u"Incised 901 SWC"));
                    EXPECT_EQ(Selected(d, kPositions), 0);
                    // The default's -90 degrees, at row 90.
                    EXPECT_EQ(Selected(d, kAngles), -90 + 180);
                    EXPECT_TRUE(Pushed(d, kBold));
                    EXPECT_EQ(Text(d, kTextEdit), u"Typed");
                  }),
                  Click(IDOK)}),
            IDOK);
  // Default copies settings from entry 0 but not its identity: OK still writes to the user's
  // entry.
  EXPECT_EQ(dm_.Stamp.entryId, mine);
  EXPECT_STREQ(dm_.Stamp.source, "Typed");
  EXPECT_EQ(dm_.Stamp.density, 35);
  EXPECT_EQ(dm_.Stamp.kind, QVSTAMP_KIND_TEXT);
  EXPECT_EQ(dm_.dwStampShipped, 0u);
  const QVSTAMPREC stored = Stored(mine);
  // For a user entry the store and the devmode end up equal byte for byte, source included, unlike
  // the shipped bitmap above.
  EXPECT_EQ(std::memcmp(&stored, &dm_.Stamp, sizeof dm_.Stamp), 0);
}

TEST_F(StampDialog, OkRefusesAnEmptySourceAndAStoreThatDoesNotWrite) {
  const WORD mine = AddUser("Mine", QVSTAMP_KIND_TEXT, "Private");
  dm_.Stamp.entryId = mine;
  const QVDEVMODE351 before = dm_;
  EXPECT_EQ(Play({Type(kTextEdit, u"\b"), Click(IDOK), Answer(IDOK), Click(kBitmapRadio), Click(IDOK), Answer(IDOK),
                  Click(IDCANCEL)}),
            IDCANCEL);
  // The emptied text gives the first message and the bitmap without a file the second. The dialog
  // stays open after both, or the later steps could not run.
  EXPECT_EQ(MessagesShown(), (std::vector<UINT>{10224, 10223}));
  // A store that cannot change: the error, and the dialog stays.
  const std::string lock = KrtStateDir("tagstore") + "/marklist.DAT.lock";
  // A directory in place of the lock file keeps the store from opening it as a file. Whatever
  // stands there is removed first, as create_directories cannot replace a file.
  fs::remove(lock);
  fs::create_directories(lock);
  EXPECT_EQ(Play({Click(IDOK), Answer(IDOK), Click(IDCANCEL)}), IDCANCEL);
  EXPECT_EQ(MessagesShown(), std::vector<UINT>{10303});
  EXPECT_EQ(dm_.dwStampShipped, before.dwStampShipped);
}

TEST_F(StampDialog, UserListSavesTheEditedMarkAndReloads) {
  Play({Pick(kPositions, 1), Click(11803), Type(11903, u"Corner"), Click(11904),
        Probe([&](HWND d) {
          const std::vector<std::u16string> names = Items(d, kEntries);
          // Fatal, since names[5] would read past the end if the new entry were missing.
          ASSERT_EQ(names.size(), 6u);
          EXPECT_EQ(names[5], u"Corner");
          // Saving under a new name leaves the dialog on the entry it was editing.
          EXPECT_EQ(MarkOf(d)->entryId, kConfidential);
        }),
        Click(IDCANCEL)});
  // The dialog ended with Cancel, yet the entry is found: the user list writes at once and does
  // not wait for OK.
  const WORD corner = QVCallTAGGetIDFromName(printer_, "Corner", QV_TAG_KIND_STAMP);
  ASSERT_NE(corner, QV_TAG_NO_ID);
  EXPECT_EQ(Stored(corner).position, QVSTAMP_POS_TOPLEFT);
}

}  // namespace

namespace {

// Through the spooler's road: the option dialog of
// DrvAdvancedDocumentProperties turns the watermark on and picks "Draft"
// in the watermark dialog; the devmode given back holds exactly the
// store's record in the face the dialog chose, and its shipped flag.
TEST_F(StampDialog, AdvancedPropertiesGiveTheChosenWatermarkRecord) {
  QVDEVMODE351 in{}, out{};
  ASSERT_EQ(TheDll().docProps(nullptr, printer_, nullptr, &in.dm, nullptr, QV_DM_COPY), 1);
  // Set before the call because the dialogs run inside it. The first IDOK closes the watermark
  // dialog, the second the option dialog.
  KrtSetScript({Click(10813), Click(10814), Pick(kEntries, u"Draft"), Pick(kPositions, 2), Click(IDOK), Click(IDOK)});
  ASSERT_EQ(TheDll().advProps(nullptr, printer_, nullptr, &out.dm, &in.dm), IDOK);
  EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
  QVSTAMPREC want = Stored(2);
  EXPECT_EQ(want.position, QVSTAMP_POS_TOPRIGHT);  // stored by the dialog's OK
  want.fontId = fonts_[0].wRegularId;
  // Compared as raw bytes at a fixed offset and length, so a shift in the layout of the devmode
  // fails here, which a comparison through the Stamp field would miss.
  const BYTE* got = reinterpret_cast<const BYTE*>(&out) + 972;
  EXPECT_EQ(std::vector<BYTE>(got, got + 286),
            std::vector<BYTE>(reinterpret_cast<const BYTE*>(&want), reinterpret_cast<const BYTE*>(&want) + 286));
  EXPECT_EQ(out.dwStamp, 1u);
  EXPECT_EQ(out.dwStampShipped, 1u);
}

}  // namespace
