// setup40's watermark: the Layout page's controls over the store and the
// devmode's flags, and the bitmap's copy that OK writes.
#include <cstring>
#include <fstream>
#include <iterator>

#include "nt40/ui/stamp40.h"
#include "nt40/ui/tests/host40.h"
#include "platform/base/module.h"

namespace {

// The fixture owns one sheet record and, once Page has run, a frame dialog with the page inside
// it. Open has to come first, since the handlers under test work on the record it fills; the
// bitmap test never calls Page, as copying needs no controls.
class Stamp40 : public Setup40Host {
 protected:
  // The printer's name varies while the model stays the same, so one test can set up two printers
  // of one model. A failed ASSERT leaves only this helper, not the test that called it.
  void Open(const char* name = kModel4100) {
    Make(name, kModel4100);
    r_ = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
    ASSERT_NE(r_, nullptr);
    ASSERT_NE(r_->hTag, nullptr);
  }
  // The page goes before the frame that is its parent, and the record before the base class clears
  // up. The handles are tested because a test may skip Page or may have freed the record itself.
  void TearDown() override {
    if (page_) DestroyWindow(page_);
    if (frame_) DestroyWindow(frame_);
    if (r_) FreeUiData(r_);
    Setup40Host::TearDown();
  }
  void Page() {
    // Both dialogs have a null dialog procedure, so nothing answers the page's messages; the tests
    // call the handlers directly.
    frame_ = CreateDialogParamW(QVModule40(), MAKEINTRESOURCEW(2999), nullptr, nullptr, 0);
    page_ = CreateDialogParamW(QVModule40(), MAKEINTRESOURCEW(2005), frame_, nullptr, 0);
    ASSERT_NE(page_, nullptr);
  }
  bool On(int id) const { return IsWindowEnabled(GetDlgItem(page_, id)) != FALSE; }
  bool Checked(int id) const { return IsDlgButtonChecked(page_, id) == BST_CHECKED; }
  // Gives two characters a control, in the fixed order switch, setting button, first page.
  // "ExE.Ex" reads: switch enabled and checked, button enabled, first-page box enabled and
  // checked.
  std::string Controls() const {
    std::string s;
    for (int id : {QV_ID_STAMP_ON, QV_ID_STAMP_SET, QV_ID_STAMP_FIRSTPAGE})
      s += std::string(On(id) ? "E" : "-") + (Checked(id) ? "x" : ".");
    return s;
  }
  QVSTAMPREC Entry(WORD id) {
    QVSTAMPREC rec{};
    EXPECT_EQ(r_->tag.pfnGetSubstance(r_->hTag, id, &rec, sizeof rec, QVTAG_KIND_STAMP), 1);
    return rec;
  }
  PQVUIDATA r_ = nullptr;
  HWND frame_ = nullptr, page_ = nullptr;
};

TEST_F(Stamp40, LayoutControlsFollowTheStoreAndTheFlags) {
  Open();
  Page();
  PQVDEVMODE40 dm = r_->pDevmode;
  struct Case {
    const char* name;
    WORD entry, flags, features;
    WORD wantEntry, wantFlags;
    const char* controls;  // switch, setting button, first page: Enabled/-, checked x/.
  } cases[] = {
      {"on, first page", 2, 0x300, 0, 2, 0x300, "ExE.Ex"},
      {"off", 2, 0, 0, 2, 0, "E.-.-."},
      {"entry not in the store", 999, 0x300, 0, 1, 0, "E.-.-."},
      {"raster graphics", 2, 0x100, QV40F_RASTER, 2, 0x100, "-x-.-."},
  };
  // A missing entry gives up its flags as well as its id: 999 with 0x300 becomes entry 1 with 0.
  // Raster graphics only disables the controls: 0x100 stays in the devmode and the switch stays
  // checked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With the first-page box cleared and the three controls enabled, each "-" in the result is
    // InitializeStamp's doing. The switch's check is left from the case before, so "off" must
    // actively clear what "on, first page" set.
    CheckDlgButton(page_, QV_ID_STAMP_FIRSTPAGE, BST_UNCHECKED);
    for (int id : {QV_ID_STAMP_ON, QV_ID_STAMP_SET, QV_ID_STAMP_FIRSTPAGE}) EnableWindow(GetDlgItem(page_, id), TRUE);
    // The filler makes the memcmp below meaningful: a byte that InitializeStamp did not copy from
    // the store would still be 0x55.
    std::memset(&dm->watermark, 0x55, sizeof dm->watermark);
    dm->watermark.entryId = c.entry;
    dm->watermarkFlags = c.flags;
    // Only the raster bit is replaced; the devmode's other feature bits stay as FillUiData set
    // them.
    dm->featureFlags = static_cast<WORD>((dm->featureFlags & ~QV40F_RASTER) | c.features);
    InitializeStamp(page_, r_);
    EXPECT_EQ(dm->watermark.entryId, c.wantEntry);
    EXPECT_EQ(dm->watermarkFlags, c.wantFlags);
    QVSTAMPREC want = Entry(c.wantEntry);
    EXPECT_EQ(std::memcmp(&dm->watermark, &want, sizeof want), 0);  // the store's copy
    EXPECT_EQ(Controls(), c.controls);
  }
  // The last case left the raster bit set, which disables the switch.
  dm->featureFlags &= static_cast<WORD>(~QV40F_RASTER);
  // The switch clears the first-page bit and enables what it needs.
  dm->watermarkFlags = 0;
  // The handlers are called without a click, and the flags step through 0, 0x100, 0x300 and back
  // to 0. The last step takes away 0x200 along with 0x100, so no first-page bit survives without
  // the switch.
  OnStampMarkCheck(page_, r_, QV_ID_STAMP_ON);
  EXPECT_EQ(dm->watermarkFlags, 0x100);
  EXPECT_TRUE(On(QV_ID_STAMP_SET));
  EXPECT_TRUE(On(QV_ID_STAMP_FIRSTPAGE));
  OnOnly1PprintCheck(page_, r_, QV_ID_STAMP_FIRSTPAGE);
  EXPECT_EQ(dm->watermarkFlags, 0x300);
  OnStampMarkCheck(page_, r_, QV_ID_STAMP_ON);
  EXPECT_EQ(dm->watermarkFlags, 0);
  EXPECT_FALSE(On(QV_ID_STAMP_SET));
  dm->watermarkFlags = 0x300;
  // With raster graphics on, the default must end with the three controls disabled and unchecked,
  // though both flags were set before.
  dm->featureFlags |= QV40F_RASTER;
  DefaultStamp(page_, r_);
  EXPECT_EQ(dm->watermarkFlags, 0);
  EXPECT_EQ(Controls(), "-.-.-.");
}


TEST_F(Stamp40, OkCopiesOnlyABitmapUnderANameOfItsOwn) {
  const std::string root = std::getenv("KRT_ROOT");
  const std::string a = root + "/mark-a.bmp", b = root + "/mark-b.bmp";
  // The two files differ in content, so a copy taken from the wrong printer's bitmap shows up in
  // the byte comparisons.
  std::ofstream(a, std::ios::binary) << "BM bitmap of the first printer";
  std::ofstream(b, std::ios::binary) << "BM bitmap of the second printer";
  Open("First");
  PQVDEVMODE40 dm = r_->pDevmode;
  dm->watermark.kind = QVSTAMP_KIND_BITMAP;
  std::strcpy(dm->watermark.source, a.c_str());
  // No window is passed: the source, the kind and the printer all come from the record.
  StampBitMapMoving(nullptr, r_);
  const std::string first = dm->watermarkBitmap;
  ASSERT_NE(first, "");
  EXPECT_NE(first.find("STAMP-"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(first), ReadFileBytes(a));
  // Open overwrites r_, so the first record is freed here. Setting it to null keeps TearDown from
  // freeing it again should the second Open fail early.
  FreeUiData(r_);
  r_ = nullptr;

  Open("Second");
  dm = r_->pDevmode;
  dm->watermark.kind = QVSTAMP_KIND_BITMAP;
  std::strcpy(dm->watermark.source, b.c_str());
  StampBitMapMoving(nullptr, r_);
  const std::string second = dm->watermarkBitmap;
  ASSERT_NE(second, "");
  EXPECT_NE(second, first);
  EXPECT_EQ(ReadFileBytes(second), ReadFileBytes(b));
  EXPECT_EQ(ReadFileBytes(first), ReadFileBytes(a));  // the first printer's copy is untouched

  // A text mark naming an existing file copies nothing.
  dm->watermark.kind = QVSTAMP_KIND_TEXT;
  // The source names a file that exists, so only the kind can stop the copy. The field still holds
  // the second copy's name and must be emptied.
  std::strcpy(dm->watermark.source, a.c_str());
  StampBitMapMoving(nullptr, r_);
  EXPECT_STREQ(dm->watermarkBitmap, "");
  // A bitmap that cannot be read leaves the field empty.
  dm->watermark.kind = QVSTAMP_KIND_BITMAP;
  std::strcpy(dm->watermark.source, (root + "/missing.bmp").c_str());
  // The text case has just emptied the field; without this filler an untouched field would pass as
  // a cleared one.
  std::strcpy(dm->watermarkBitmap, "stale");
  StampBitMapMoving(nullptr, r_);
  EXPECT_STREQ(dm->watermarkBitmap, "");
  std::remove(a.c_str());
  std::remove(b.c_str());
  // The copies' names come from the driver side and go through Native before a host call; the two
  // sources were built from the host's root already.
  std::remove(Native(first).c_str());
  std::remove(Native(second).c_str());
}

}  // namespace
