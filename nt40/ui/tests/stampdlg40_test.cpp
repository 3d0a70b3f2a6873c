// setup40's Watermark dialog, played by scripts: what each run leaves in
// the working devmode's record, its bitmap copy and the printer's tag store.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nt351/render/tests/bmpwrite.h"
#include "nt40/ui/stamp40.h"
#include "nt40/ui/tests/host40.h"
#include "platform/gdi/dc.h"
#include "settings/nt40/qvsvc40.h"

using namespace krtui;

namespace {


// A one-bit bitmap, black in its left half.
std::string MonoBmp(int w, int h) {
  // Pixels are palette indices pushed row by row, 0 for black and 1 for white. At width 64,
  // columns 0 to 31 are black and 32 to 63 white.
  qvtest::BmpSpec b;
  b.bpp = 1;
  b.width = w;
  b.height = h;
  b.palette = {{0, 0, 0}, {255, 255, 255}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.index.push_back(x < w / 2 ? 0 : 1);
  return qvtest::BmpFile(b);
}

// The fixture opens a record on the shared store, plays scripts against the dialog and puts the
// store back. Tests prepare an entry with Store or AddUser, point Rec() at it, run Play, then
// compare Rec(), the working copy, with Entry(), what the store holds.
class StampDlg40 : public Setup40Host {
 protected:
  void SetUp() override {
    Setup40Host::SetUp();
    Make(kModel4100, kModel4100);
    Open();
    // The store is the driver directory's, shared by the tests: keep the
    // shipped entries as they are and put them back afterwards.
    WORD n = r_->tag.pfnGetSubID(r_->hTag, nullptr, QVTAG_KIND_STAMP);
    // The id list takes two calls: a null buffer returns the count, then a buffer of that size is
    // filled. Nothing may be added to the store between them.
    std::vector<WORD> ids(n);
    r_->tag.pfnGetSubID(r_->hTag, ids.data(), QVTAG_KIND_STAMP);
    for (WORD id : ids)
      if (id < QVTAG_FIRST_USER_ID) shipped_.push_back({id, Entry(id)});
  }
  void TearDown() override {
    // The store is reached through the record, so the restoring has to be finished before
    // FreeUiData. Without a record there is no handle to restore through.
    if (r_) {
      for (auto& [id, rec] : shipped_) r_->tag.pfnSubChange(r_->hTag, id, &rec, sizeof rec, QVTAG_KIND_STAMP);
      // The ids are read again because the test may have added entries since SetUp. Those from
      // QVTAG_FIRST_USER_ID up are deleted, which keeps later tests that count or name the entries
      // right.
      WORD n = r_->tag.pfnGetSubID(r_->hTag, nullptr, QVTAG_KIND_STAMP);
      std::vector<WORD> ids(n);
      r_->tag.pfnGetSubID(r_->hTag, ids.data(), QVTAG_KIND_STAMP);
      for (WORD id : ids)
        if (id >= QVTAG_FIRST_USER_ID) r_->tag.pfnSubDelete(r_->hTag, id, QVTAG_KIND_STAMP);
      FreeUiData(r_);
    }
    // Write and the tests record names as the driver side spells them, so they are converted here,
    // as Write does when it creates a file.
    for (const std::string& f : files_) std::remove(Native(f).c_str());
    Setup40Host::TearDown();
  }
  void Open() {
    r_ = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
    ASSERT_NE(r_, nullptr);
    ASSERT_NE(r_->hTag, nullptr);
  }
  // The id is added to the failure text because several tests read more than one entry.
  QVSTAMPREC Entry(WORD id) {
    QVSTAMPREC rec{};
    EXPECT_EQ(r_->tag.pfnGetSubstance(r_->hTag, id, &rec, sizeof rec, QVTAG_KIND_STAMP), 1) << id;
    return rec;
  }
  // Changes the store only. The working record in the devmode keeps its old content until the
  // dialog or the test itself changes it.
  void Store(WORD id, const QVSTAMPREC& rec) {
    ASSERT_EQ(r_->tag.pfnSubChange(r_->hTag, id, &rec, sizeof rec, QVTAG_KIND_STAMP), 1);
  }
  // Adds an entry with default layout and returns the id the store gave it, or QVTAG_NO_ID, which
  // the bitmap test checks for.
  WORD AddUser(const char* name, WORD kind, const std::string& source) {
    QVSTAMPREC rec;
    QVInitStampRec(&rec);
    rec.kind = kind;
    std::memset(rec.source, 0, sizeof rec.source);
    // The copy brings no terminator; the zeroes laid down just before supply it. The source
    // therefore has to be shorter than the field.
    std::memcpy(rec.source, source.data(), source.size());
    return r_->tag.pfnSubInsert(r_->hTag, &rec, name, sizeof rec, QVTAG_KIND_STAMP);
  }
  // A file under the state folder (removed afterwards).
  std::string Write(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the path is handed back.
    std::ofstream(Native(path), std::ios::binary) << bytes;
    files_.push_back(path);
    return path;
  }
  std::string UserFile(const char* name) { return std::string(std::getenv("KRT_ROOT")) + "/" + name; }
  QVSTAMPREC& Rec() { return r_->pDevmode->watermark; }
  // Runs one whole dialog. The steps are queued first because DialogBoxParamW returns only when
  // the dialog has ended, so a script has to finish with a step that closes it, such as OK or
  // Cancel.
  INT_PTR Play(const std::vector<KrtStep>& steps) {
    KrtUiReset();
    KrtSetScript(steps);
    const INT_PTR end = DialogBoxParamW(QVModule40(), MAKEINTRESOURCEW(QV_DLG_STAMP + 1000), nullptr, fnStampDlg,
                                        reinterpret_cast<LPARAM>(r_));
    // Steps left over mean the dialog closed sooner than the script expected; this is how a test
    // notices that an OK was accepted where it should have been refused.
    EXPECT_EQ(KrtScriptLeft(), 0u);
    return end;
  }
  static std::vector<std::u16string> Messages() {
    std::vector<std::u16string> out;
    for (const KrtEvent& e : KrtUiEventsOf(KrtEventKind::MessageBox)) out.push_back(e.text);
    return out;
  }
  static bool On(HWND h, int id) { return IsWindowEnabled(GetDlgItem(h, id)) != FALSE; }
  static bool Shown(HWND h, int id) { return IsWindowVisible(GetDlgItem(h, id)) != FALSE; }
  static std::u16string Text(HWND h, int id) {
    WCHAR t[300] = {};
    GetDlgItemTextW(h, id, t, 300);
    return t;
  }
  static std::pair<LONG, LONG> Range(HWND h, int id) {
    return {static_cast<LONG>(SendDlgItemMessageW(h, id, TBM_GETRANGEMIN, 0, 0)),
            static_cast<LONG>(SendDlgItemMessageW(h, id, TBM_GETRANGEMAX, 0, 0))};
  }
  // Counts the preview's pixels of exactly colour c over the frame's client area. A neighbouring
  // shade is not counted, so callers have to give the blended colour itself.
  static int Inked(HWND h, COLORREF c) {
    HWND frame = GetDlgItem(h, QV_ID_STAMP_FRAME);
    RECT rc{};
    GetClientRect(frame, &rc);
    HBITMAP bm = KrtWindowBitmap(frame);
    int n = 0;
    for (int y = 0; y < rc.bottom; ++y)
      for (int x = 0; x < rc.right; ++x) n += KrtBitmapColor(bm, x, y) == c;
    return n;
  }
  PQVUIDATA r_ = nullptr;
  std::vector<std::pair<WORD, QVSTAMPREC>> shipped_;
  std::vector<std::string> files_;
};

TEST_F(StampDlg40, LocationAndAngleEndInTheRecordAndItsEntry) {
  // Top-Right: no turn, the angle edit off, offsets only into the page.
  Rec().entryId = 2;
  // The flag starts as the opposite of what is expected, so a probe that never ran fails the test.
  bool angleOn = true;
  std::pair<LONG, LONG> x, y;
  // The ranges are read after the location is picked and before the scroll, since they depend on
  // the corner. At the top right x runs from -50 to 0 and y from 0 to 50, so -30 is a position the
  // slider can take.
  EXPECT_EQ(Play({Pick(QV_ID_STAMP_LOCATION, 2), Probe([&](HWND h) {
                    angleOn = On(h, QV_ID_STAMP_ANGLE);
                    x = Range(h, QV_ID_STAMP_XOFFSET);
                    y = Range(h, QV_ID_STAMP_YOFFSET);
                  }),
                  Scroll(QV_ID_STAMP_XOFFSET, TB_THUMBPOSITION, -30), Click(IDOK)}),
            1);
  EXPECT_FALSE(angleOn);
  EXPECT_EQ(x, (std::pair<LONG, LONG>{-50, 0}));
  EXPECT_EQ(y, (std::pair<LONG, LONG>{0, 50}));
  // OK has to write the same values to both places: the devmode's record and the store's entry.
  for (const QVSTAMPREC& rec : {Rec(), Entry(2)}) {
    EXPECT_EQ(rec.position, QVSTAMP_POS_TOPRIGHT);
    EXPECT_EQ(rec.angle, 0);
    EXPECT_EQ(rec.offsetX, -30);
    EXPECT_EQ(rec.entryId, 2);
  }

  // A typed angle out of -180..180 is taken back; the ends are kept.
  struct Case {
    const char16_t* typed;
    SHORT angle;
    const char16_t* shown;
  } cases[] = {{u"200", 25, u"25"}, {u"-180", -180, u"-180"}, {u"180", 180, u"180"}};
  // Each round puts 25 back into entry 3, so the angle left by the round before cannot pass for a
  // result. Typed 200 shows 25 again and stores 25; typed -180 and 180 are shown and stored as
  // typed.
  for (const Case& c : cases) {
    // The narrowing goes character by character, which is enough for digits and a minus sign.
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    QVSTAMPREC centred = Entry(3);
    centred.angle = 25;
    Store(3, centred);
    Rec().entryId = 3;
    std::u16string shown;
    EXPECT_EQ(Play({Type(QV_ID_STAMP_ANGLE, c.typed), Probe([&](HWND h) { shown = Text(h, QV_ID_STAMP_ANGLE); }),
                    Click(IDOK)}),
              1);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(Rec().angle, c.angle);
    EXPECT_EQ(Entry(3).angle, c.angle);
  }
}

TEST_F(StampDlg40, AShippedBitmapKeepsItsRelativeNameAndTakesTheNewLayout) {
  // The path is memory the caller frees with GlobalFree. Write has made its own string of it by
  // then, so logo stays valid afterwards.
  LPSTR full = QVMakeFullPath("logo.bmp");
  ASSERT_NE(full, nullptr);
  const std::string logo = Write(full, MonoBmp(64, 32));
  GlobalFree(full);
  QVSTAMPREC shipped = Entry(2);
  shipped.kind = QVSTAMP_KIND_BITMAP;
  std::memset(shipped.source, 0, sizeof shipped.source);
  // The store holds the bare name, while the file itself was written to the full path that
  // QVMakeFullPath gave for it.
  std::strcpy(shipped.source, "logo.bmp");
  shipped.textColor[0] = 255;  // red
  Store(2, shipped);
  Rec().entryId = 2;

  // These start as the opposite of the expected values, and the text as "?", so that a skipped
  // probe cannot look like a pass.
  bool fileOn = true, densityOn = false, textShown = true;
  std::u16string fileText = u"?";
  int light = 0;
  // The preview is probed right after the density step, before size and location change. Half
  // density mixes the red mark evenly with white: red stays 255, while green and blue go from 0 to
  // about 128, hence RGB(255, 128, 128).
  EXPECT_EQ(Play({Probe([&](HWND h) {
                    fileOn = On(h, QV_ID_STAMP_FILE);
                    fileText = Text(h, QV_ID_STAMP_FILE);
                    densityOn = On(h, QV_ID_STAMP_DENSITY);
                    textShown = Shown(h, QV_ID_STAMP_TEXT);
                  }),
                  Scroll(QV_ID_STAMP_DENSITY, TB_THUMBPOSITION, 50), Probe([&](HWND h) {
                    // The red mark at half density.
                    light = Inked(h, RGB(255, 128, 128));
                  }),
                  Pick(QV_ID_STAMP_LOCATION, 4), Scroll(QV_ID_STAMP_SIZE, TB_THUMBPOSITION, 30), Click(IDOK)}),
            1);
  // A shipped entry keeps its file out of the user's hands, disabled and not even named, but
  // allows a density; a user's bitmap in the next test is the other way round.
  EXPECT_FALSE(fileOn);
  EXPECT_EQ(fileText, u"");
  EXPECT_TRUE(densityOn);
  EXPECT_FALSE(textShown);
  // Only a lower bound is asked for, enough to show that the mark was drawn in the blended colour.
  EXPECT_GT(light, 20);
  const QVSTAMPREC stored = Entry(2);
  // The dialog may resolve the name to find the file, but the full path must not reach the store
  // or the devmode.
  EXPECT_STREQ(stored.source, "logo.bmp");
  EXPECT_EQ(stored.kind, QVSTAMP_KIND_BITMAP);
  EXPECT_EQ(stored.density, 50);
  EXPECT_EQ(stored.position, QVSTAMP_POS_BOTTOMRIGHT);
  EXPECT_EQ(stored.size, 30);
  EXPECT_STREQ(Rec().source, "logo.bmp");
  // The printer prints from a copy of the file.
  const std::string copy = r_->pDevmode->watermarkBitmap;
  // Stops here on an empty name, which would otherwise be queued for removal and read as a file.
  ASSERT_NE(copy, "");
  files_.push_back(copy);
  EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(logo));
}

TEST_F(StampDlg40, AUserBitmapIsChosenThroughTheFileDialogAndCopiedOnOk) {
  const std::string a = Write(UserFile("mine-a.bmp"), MonoBmp(40, 20));
  const WORD mine = AddUser("Mine", QVSTAMP_KIND_BITMAP, a);
  ASSERT_NE(mine, QVTAG_NO_ID);
  Rec().entryId = mine;
  // The second bitmap has other proportions, so its bytes differ from the first's and the copy
  // shows which file was taken.
  const std::string b = Write(UserFile("mine-b.bmp"), MonoBmp(20, 40));
  bool densityOn = true, textKindOn = false;
  std::u16string shownFile;
  // The File step answers the dialog that the click before it opens, so the two have to stay next
  // to each other.
  EXPECT_EQ(Play({Probe([&](HWND h) {
                    // The three controls are joined with "or", so a single enabled one makes the
                    // check below fail.
                    densityOn = On(h, QV_ID_STAMP_DENSITY) || On(h, 11808) || On(h, 11809);
                    textKindOn = On(h, QV_ID_STAMP_TEXTKIND);
                  }),
                  Click(QV_ID_STAMP_REFERENCE), File(Wide(b)),
                  Probe([&](HWND h) { shownFile = Text(h, QV_ID_STAMP_FILE); }), Click(IDOK)}),
            1);
  EXPECT_FALSE(densityOn);  // a user's bitmap is drawn as it is
  EXPECT_TRUE(textKindOn);  // and the entry may become a text
  EXPECT_EQ(shownFile, Wide(b));
  EXPECT_EQ(std::string(Entry(mine).source), b);
  const std::string copy = r_->pDevmode->watermarkBitmap;
  ASSERT_NE(copy, "");
  files_.push_back(copy);
  EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(b));

  // Cancel after a switch of kind keeps the switch (the backup is renewed)
  // and writes nothing into the store.
  EXPECT_EQ(Play({Click(QV_ID_STAMP_TEXTKIND), Type(QV_ID_STAMP_TEXT, u"Private"), Click(IDCANCEL)}), 1);
  EXPECT_EQ(Rec().kind, QVSTAMP_KIND_TEXT);
  EXPECT_EQ(Entry(mine).kind, QVSTAMP_KIND_BITMAP);
  // OK with a text mark copies nothing and empties the copy's name.
  EXPECT_EQ(Play({Click(QV_ID_STAMP_TEXTKIND), Type(QV_ID_STAMP_TEXT, u"Private"), Click(IDOK)}), 1);
  EXPECT_STREQ(Entry(mine).source, "Private");
  EXPECT_EQ(Entry(mine).kind, QVSTAMP_KIND_TEXT);
  EXPECT_STREQ(r_->pDevmode->watermarkBitmap, "");
}

TEST_F(StampDlg40, EmptyTextOrFileKeepsTheDialogOpen) {
  const WORD mine = AddUser("Mine", QVSTAMP_KIND_TEXT, "Mine");
  Rec().entryId = mine;
  // The first OK meets an emptied text and the second a bitmap kind with no file. Both have to
  // leave the dialog open, or the later steps would remain and Play would report them.
  EXPECT_EQ(Play({Type(QV_ID_STAMP_TEXT, u"\b"), Click(IDOK), Click(QV_ID_STAMP_BITMAPKIND), Click(IDOK),
                  Click(IDCANCEL)}),
            1);
  // The whole list is compared, so one message for each refused OK, in this order, and nothing
  // else.
  EXPECT_EQ(Messages(), (std::vector<std::u16string>{u"Please enter text to be printed as watermark.",
                                                     u"Please select file."}));
  EXPECT_STREQ(Entry(mine).source, "Mine");
}

TEST_F(StampDlg40, DefaultTakesTheLayoutOfEntryZero) {
  // Entry 0 is changed in the shared store itself; SetUp has saved it with the shipped entries and
  // TearDown writes it back.
  QVSTAMPREC def = Entry(0);
  def.layer = 0;
  def.density = 77;
  def.angle = 0;
  def.position = QVSTAMP_POS_BOTTOMLEFT;
  def.size = 40;
  def.offsetX = 10;
  def.offsetY = -20;
  def.textColor[2] = 255;
  Store(0, def);
  const WORD mine = AddUser("Mine", QVSTAMP_KIND_TEXT, "Mine");
  QVSTAMPREC before = Entry(mine);
  // Bold and density 5 differ from what the default should leave, so it is visible that both were
  // replaced.
  before.style = QVSTAMP_STYLE_BOLD;
  before.density = 5;
  Store(mine, before);
  Rec().entryId = mine;
  bool front = false;
  EXPECT_EQ(Play({Click(QV_ID_STAMP_DEFAULT), Probe([&](HWND h) { front = IsDlgButtonChecked(h, QV_ID_STAMP_FRONT); }),
                  Click(IDOK)}),
            1);
  // Layer 0 appears in the dialog as the front button checked.
  EXPECT_TRUE(front);
  const QVSTAMPREC got = Entry(mine);
  // The id, kind and text have to remain the entry's own; the fields after them come from entry 0.
  // For density that is 5 before and 77 after.
  EXPECT_EQ(got.entryId, mine);
  EXPECT_EQ(got.kind, QVSTAMP_KIND_TEXT);
  EXPECT_STREQ(got.source, "Mine");
  EXPECT_EQ(got.layer, 0);
  EXPECT_EQ(got.density, 77);
  EXPECT_EQ(got.position, QVSTAMP_POS_BOTTOMLEFT);
  EXPECT_EQ(got.size, 40);
  EXPECT_EQ(got.offsetX, 10);
  EXPECT_EQ(got.offsetY, -20);
  EXPECT_EQ(got.textColor[2], 255);
  // Bold was set above, so 0 shows that the style is reset along with the layout.
  EXPECT_EQ(got.style, 0);
}

TEST_F(StampDlg40, FontsAreTakenByFaceNameWhateverRepeats) {
  // The same card twice: its faces come again in the id table but once in
  // the combo, so later faces' items do not line up with the table.
  r_->pProperty->fontCardCount = 3;
  r_->pProperty->fontCards[0] = 513;
  r_->pProperty->fontCards[1] = 513;
  r_->pProperty->fontCards[2] = 514;
  // The list is built here only to learn the face's ids, which the dialog's results are compared
  // with.
  ASSERT_TRUE(QVDevFontMakeList(r_));
  const auto* list = static_cast<const QVDEVFONT*>(r_->pFontList);
  const INT roman = QVDevFontGetPosByName(r_, u"ZARVO Roman P");
  ASSERT_GE(roman, 0);
  // The face is copied by value because the list it lies in is freed on the next line.
  const QVDEVFONT face = list[roman];
  QVDevFontFreeList(r_);
  // Ids of zero would let the comparisons below pass on a font that was never set.
  ASSERT_NE(face.wRegularId, 0);
  ASSERT_NE(face.wBoldId, 0);

  const WORD mine = AddUser("Mine", QVSTAMP_KIND_TEXT, "Mine");
  Rec().entryId = mine;
  // Counts the combo's rows that read "Courier". With card 513 in two slots, a combo filled
  // straight from the table would show the face twice.
  int picked = 0;
  EXPECT_EQ(Play({Pick(QV_ID_STAMP_FONT, u"ZARVO Roman P"), Probe([&](HWND h) {
                    const int n = static_cast<int>(SendDlgItemMessageW(h, QV_ID_STAMP_FONT, CB_GETCOUNT, 0, 0));
                    for (int i = 0; i < n; ++i) {
                      WCHAR t[64] = {};
                      SendDlgItemMessageW(h, QV_ID_STAMP_FONT, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(t));
                      picked += std::u16string(t) == u"Courier";
                    }
                  }),
                  Click(IDOK)}),
            1);
  EXPECT_EQ(picked, 1);  // a repeated face is listed once
  EXPECT_EQ(Entry(mine).fontId, face.wRegularId);
  // The entry is still regular from the first run, so one click turns bold on. The font id has to
  // follow it from the regular face to the bold one, besides the style bit.
  EXPECT_EQ(Play({Pick(QV_ID_STAMP_FONT, u"ZARVO Roman P"), Click(QV_ID_STAMP_BOLD), Click(IDOK)}), 1);
  EXPECT_EQ(Entry(mine).fontId, face.wBoldId);
  EXPECT_EQ(Entry(mine).style, QVSTAMP_STYLE_BOLD);
}

TEST_F(StampDlg40, WithoutTheDeviceFacesOkAndCancelChangeNothing) {
  // A font card the driver has no directory for: no face list.
  r_->pProperty->fontCardCount = 1;
  r_->pProperty->fontCards[0] = 999;
  const WORD mine = AddUser("Mine", QVSTAMP_KIND_BITMAP, "");
  Rec().entryId = mine;
  Rec().kind = QVSTAMP_KIND_TEXT;  // differs from the store's: no reload happens
  // A name that either way of closing could wrongly clear or replace; the comparison of the whole
  // devmode would catch it.
  std::strcpy(r_->pDevmode->watermarkBitmap, "kept");
  // The snapshots are taken after the last change made by the test, since they are compared byte
  // for byte after each run.
  const QVDEVMODE40 before = *r_->pDevmode;
  const QVSTAMPREC stored = Entry(mine);
  for (int end : {IDOK, IDCANCEL}) {
    EXPECT_EQ(Play({Click(end)}), 1);
    EXPECT_EQ(std::memcmp(r_->pDevmode, &before, sizeof before), 0);
    const QVSTAMPREC now = Entry(mine);
    EXPECT_EQ(std::memcmp(&now, &stored, sizeof now), 0);
    // OK closes without a message even though the stored entry is a bitmap with an empty file
    // name.
    EXPECT_TRUE(Messages().empty());
  }
}

// The store lists its default entry 0 with the others; the name list
// leaves it out and shows every other entry.
TEST_F(StampDlg40, TheNameListLeavesOutTheDefaultEntry) {
  Rec().entryId = 1;
  const WORD stored = r_->tag.pfnGetSubID(r_->hTag, nullptr, QVTAG_KIND_STAMP);
  std::vector<std::u16string> names;
  std::vector<LRESULT> ids;
  EXPECT_EQ(Play({Probe([&](HWND h) {
                    const LRESULT n = SendDlgItemMessageW(h, QV_ID_STAMP_NAME, CB_GETCOUNT, 0, 0);
                    for (LRESULT i = 0; i < n; ++i) {
                      WCHAR t[QVTAG_NAME_SIZE] = {};
                      SendDlgItemMessageW(h, QV_ID_STAMP_NAME, CB_GETLBTEXT, static_cast<WPARAM>(i),
                                          reinterpret_cast<LPARAM>(t));
                      names.push_back(t);
                      // A row's item data is its entry's id, which is how the test can look for
                      // entry 0 itself and not only for a missing name.
                      ids.push_back(SendDlgItemMessageW(h, QV_ID_STAMP_NAME, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
                    }
                  }),
                  Click(IDCANCEL)}),
            1);
  // One fewer than the store's count means that exactly one entry is left out; the check for id 0
  // below tells which.
  EXPECT_EQ(names.size() + 1, stored);
  // Sorted because the order of the rows is not what is tested. The exact list also relies on
  // earlier tests having removed their own entries.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Confidential", u"Copy", u"Draft", u"Logo"}));
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0), 0);
}

TEST_F(StampDlg40, PresetSaveListsTheNewEntryAndTheLayoutButtonReloads) {
  Rec().entryId = 1;
  LRESULT before = 0, after = 0;
  // The preset click opens a second dialog, which takes the typing and the save; the last probe
  // counts in the Watermark dialog again. The counts are taken within one run, so the row has to
  // appear without reopening.
  EXPECT_EQ(Play({Probe([&](HWND h) { before = SendDlgItemMessageW(h, QV_ID_STAMP_NAME, CB_GETCOUNT, 0, 0); }),
                  Click(QV_ID_STAMP_PRESET), Type(QV_ID_PRESET_NAME, u"Later"), Click(QV_ID_PRESET_SAVE),
                  Probe([&](HWND h) { after = SendDlgItemMessageW(h, QV_ID_STAMP_NAME, CB_GETCOUNT, 0, 0); }),
                  Click(IDCANCEL)}),
            1);
  EXPECT_EQ(after, before + 1);

  // The Layout page's button: the dialog, then the controls from the store.
  KrtUiReset();
  HWND frame = CreateDialogParamW(QVModule40(), MAKEINTRESOURCEW(2999), nullptr, nullptr, 0);
  HWND page = CreateDialogParamW(QVModule40(), MAKEINTRESOURCEW(2005), frame, nullptr, 0);
  ASSERT_NE(page, nullptr);
  r_->pDevmode->watermarkFlags = QV_STAMP_FLAG_ON;
  // The script is set directly and not through Play, because OnStampMarkSetButton opens the dialog
  // itself.
  KrtSetScript({Pick(QV_ID_STAMP_NAME, u"Draft"), Click(IDOK)});
  OnStampMarkSetButton(page, r_);
  // "Draft" is entry 2, while the record started at 1. The switch shows as checked because the
  // flag was set before the call.
  EXPECT_EQ(Rec().entryId, 2);
  EXPECT_EQ(IsDlgButtonChecked(page, QV_ID_STAMP_ON), BST_CHECKED);
  // These windows belong to the test, not to the fixture, and the child goes before its parent.
  DestroyWindow(page);
  DestroyWindow(frame);
}

}  // namespace
