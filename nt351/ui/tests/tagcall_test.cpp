// The tag-store wrappers against the built tagstore module.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nt351/ui/common/tagcall.h"
#include "platform/base/globalmem.h"
#include "platform/base/paths.h"
#include "platform/spooler/spooler.h"
#include "settings/stamp.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as stored, so two reads can be compared exactly. A file that cannot
// be opened gives an empty string, not an error.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole file. The string's own length is written, so zero bytes inside it survive,
// and the stream closes on return, so the next store call finds the bytes in the file.
void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class TagCall : public ::testing::Test {
 protected:
  void SetUp() override {
    char16_t name[] = u"ZARVO KRT-4100 Advanced";
    ASSERT_TRUE(OpenPrinterW(name, &printer_, nullptr));
    // A fresh store for every test.
    fs::remove_all(Store());
    // Counted after the open, so blocks that belong to the open handle are part of the baseline.
    live_ = KrtGlobalLiveBlocks();
  }
  void TearDown() override {
    // Checked before ClosePrinter, because the baseline was taken with a handle open. A wrapper
    // that leaves a global block behind fails here.
    EXPECT_EQ(KrtGlobalLiveBlocks(), live_);
    ClosePrinter(printer_);
  }
  static std::string Store() { return KrtStateDir("tagstore"); }
  // Asks twice: a null buffer gives only the count, then a buffer of that size is filled and the
  // count must agree. An empty store gives n = 0, where data() may be null and the second call is
  // one more count query.
  std::vector<WORD> Ids() {
    WORD n = QVCallTAGGetSubID(printer_, nullptr, QV_TAG_KIND_STAMP);
    std::vector<WORD> ids(n);
    EXPECT_EQ(QVCallTAGGetSubID(printer_, ids.data(), QV_TAG_KIND_STAMP), n);
    return ids;
  }
  // The zeroed buffer makes the result an empty string when the call writes no name. shipped
  // receives the raw return value, 1 for a shipped entry and 0 for a user's.
  std::string Name(WORD id, INT* shipped = nullptr) {
    char buf[QV_TAG_NAME_SIZE] = {};
    INT r = QVCallTAGGetSubName(printer_, id, buf, QV_TAG_KIND_STAMP);
    if (shipped) *shipped = r;
    return buf;
  }
  HANDLE printer_ = nullptr;
  LONG live_ = 0;
};

TEST_F(TagCall, ShippedDefinitionsAreThereFromTheStart) {
  EXPECT_EQ(Ids(), (std::vector<WORD>{0, 1, 2, 3, 4}));
  INT shipped = -5;
  EXPECT_EQ(Name(1, &shipped), "Confidential");
  EXPECT_EQ(shipped, 1);
  EXPECT_EQ(QVCallTAGGetIDFromName(printer_, "Draft", QV_TAG_KIND_STAMP), 2);
  // The lookup is case-sensitive.
  EXPECT_EQ(QVCallTAGGetIDFromName(printer_, "draft", QV_TAG_KIND_STAMP), QV_TAG_NO_ID);

  QVSTAMPREC rec, def;
  QVInitStampRec(&def);
  ASSERT_EQ(QVCallTAGGetSubstance(printer_, 1, &rec, sizeof rec, QV_TAG_KIND_STAMP), 1);
  // Entry 1 holds the very bytes QVInitStampRec produces, so a change to those defaults needs the
  // same change in the shipped file.
  EXPECT_EQ(0, std::memcmp(&rec, &def, sizeof rec));
  ASSERT_EQ(QVCallTAGGetSubstance(printer_, 0, &rec, sizeof rec, QV_TAG_KIND_STAMP), 1);  // the default entry
  EXPECT_EQ(rec.entryId, 0);
  EXPECT_EQ(QVCallTAGGetSubstance(printer_, 1, &rec, 100, QV_TAG_KIND_STAMP), 0);  // not its size
  EXPECT_EQ(QVCallTAGGetSubstance(printer_, 77, &rec, sizeof rec, QV_TAG_KIND_STAMP), 0);
  EXPECT_EQ(QVCallTAGSubDelete(printer_, 1, QV_TAG_KIND_STAMP), 0);  // shipped entries stay
  EXPECT_EQ(Ids().size(), 5u);
  // Merging into a complete store succeeds and adds no second copy of an entry.
  EXPECT_EQ(QVCallTAGMergeDat(printer_, 1), 1);
  EXPECT_EQ(Ids().size(), 5u);
}

TEST_F(TagCall, UserEntriesAreStoredChangedAndDeleted) {
  QVSTAMPREC rec;
  QVInitStampRec(&rec);
  // Five bytes: the four letters and the terminating zero.
  std::memcpy(rec.source, "Mine", 5);
  rec.density = 77;
  QVCallTAGSubInsert(printer_, &rec, "My Mark", sizeof rec, QV_TAG_KIND_STAMP);
  // The id is looked up by name, which also shows that the insert took effect.
  const WORD id = QVCallTAGGetIDFromName(printer_, "My Mark", QV_TAG_KIND_STAMP);
  ASSERT_NE(id, QV_TAG_NO_ID);
  EXPECT_EQ(Ids(), (std::vector<WORD>{0, 1, 2, 3, 4, id}));
  INT shipped = -5;
  EXPECT_EQ(Name(id, &shipped), "My Mark");
  EXPECT_EQ(shipped, 0);

  QVSTAMPREC back;
  ASSERT_EQ(QVCallTAGGetSubstance(printer_, id, &back, sizeof back, QV_TAG_KIND_STAMP), 1);
  EXPECT_EQ(0, std::memcmp(&back, &rec, sizeof rec));
  rec.angle = -30;
  ASSERT_EQ(QVCallTAGSubChange(printer_, id, &rec, sizeof rec, QV_TAG_KIND_STAMP), 1);

  // Another process (a restart) reads what is in the files.
  EXPECT_TRUE(fs::exists(Store() + "/marklist.DAT"));
  // User entries live in uprset1.STM, apart from the shipped ones in marklist.DAT.
  EXPECT_TRUE(fs::exists(Store() + "/uprset1.STM"));
  // The new handle replaces the closed one in printer_, so TearDown still has one open handle to
  // close and the block count can match.
  ClosePrinter(printer_);
  char16_t name[] = u"ZARVO KRT-4100 Advanced";
  ASSERT_TRUE(OpenPrinterW(name, &printer_, nullptr));
  ASSERT_EQ(QVCallTAGGetSubstance(printer_, id, &back, sizeof back, QV_TAG_KIND_STAMP), 1);
  EXPECT_EQ(back.angle, -30);
  EXPECT_EQ(back.density, 77);

  // A shipped entry's record may be changed (its placement and density).
  QVSTAMPREC conf;
  ASSERT_EQ(QVCallTAGGetSubstance(printer_, 1, &conf, sizeof conf, QV_TAG_KIND_STAMP), 1);
  conf.position = 3;
  ASSERT_EQ(QVCallTAGSubChange(printer_, 1, &conf, sizeof conf, QV_TAG_KIND_STAMP), 1);
  ASSERT_EQ(QVCallTAGGetSubstance(printer_, 1, &back, sizeof back, QV_TAG_KIND_STAMP), 1);
  EXPECT_EQ(back.position, 3);

  // A record that prints nothing (unknown kind, size 0) is kept as it is.
  rec.kind = 7;
  rec.size = 0;
  ASSERT_EQ(QVCallTAGSubChange(printer_, id, &rec, sizeof rec, QV_TAG_KIND_STAMP), 1);
  ASSERT_EQ(QVCallTAGGetSubstance(printer_, id, &back, sizeof back, QV_TAG_KIND_STAMP), 1);
  EXPECT_EQ(0, std::memcmp(&back, &rec, sizeof rec));

  ASSERT_EQ(QVCallTAGSubDelete(printer_, id, QV_TAG_KIND_STAMP), 1);
  EXPECT_EQ(QVCallTAGGetIDFromName(printer_, "My Mark", QV_TAG_KIND_STAMP), QV_TAG_NO_ID);
  EXPECT_EQ(Ids().size(), 5u);
}

TEST_F(TagCall, MissingModuleOrStoreGivesTheFailureValuesAndKeepsTheData) {
  QVSTAMPREC rec;
  QVInitStampRec(&rec);
  QVCallTAGSubInsert(printer_, &rec, "Kept", sizeof rec, QV_TAG_KIND_STAMP);
  const WORD id = QVCallTAGGetIDFromName(printer_, "Kept", QV_TAG_KIND_STAMP);
  ASSERT_NE(id, QV_TAG_NO_ID);

  // No module in the driver directory.
  const std::string drivers = KrtDriverDir();
  const std::string empty = KrtStateDir("no-drivers");
  // The printer stays open while the directory changes, and the calls below fail at once, so a
  // module found earlier is not used again. Only EXPECT checks stand before the setenv that
  // restores the path, so a failed check cannot skip it.
  setenv("KRT_DRIVER_DIR", empty.c_str(), 1);
  char name[QV_TAG_NAME_SIZE];
  EXPECT_EQ(QVCallTAGGetSubID(printer_, nullptr, QV_TAG_KIND_STAMP), 0);
  EXPECT_EQ(QVCallTAGGetIDFromName(printer_, "Kept", QV_TAG_KIND_STAMP), QV_TAG_NO_ID);
  // The failure value is -1 because 0 and 1 already tell a user entry from a shipped one.
  EXPECT_EQ(QVCallTAGGetSubName(printer_, id, name, QV_TAG_KIND_STAMP), -1);
  EXPECT_EQ(QVCallTAGGetSubstance(printer_, id, &rec, sizeof rec, QV_TAG_KIND_STAMP), 0);
  EXPECT_EQ(QVCallTAGSubChange(printer_, id, &rec, sizeof rec, QV_TAG_KIND_STAMP), 0);
  EXPECT_EQ(QVCallTAGSubDelete(printer_, id, QV_TAG_KIND_STAMP), 0);
  EXPECT_EQ(QVCallTAGMergeDat(printer_, 1), 0);
  setenv("KRT_DRIVER_DIR", drivers.c_str(), 1);

  // No printer.
  EXPECT_EQ(QVCallTAGGetSubName(nullptr, id, name, QV_TAG_KIND_STAMP), -1);
  EXPECT_EQ(QVCallTAGGetIDFromName(nullptr, "Kept", QV_TAG_KIND_STAMP), QV_TAG_NO_ID);

  // A damaged store does not open, and is not written over.
  const std::string marks = Store() + "/marklist.DAT";
  const std::string good = Slurp(marks);
  // Losing three bytes leaves the last entry's record incomplete.
  Spit(marks, good.substr(0, good.size() - 3));
  // An unreadable store gives 0 here, where a missing module gives QV_TAG_NO_ID. 0 is also the id
  // of the default entry.
  EXPECT_EQ(QVCallTAGGetIDFromName(printer_, "Kept", QV_TAG_KIND_STAMP), 0);
  EXPECT_EQ(QVCallTAGGetSubName(printer_, id, name, QV_TAG_KIND_STAMP), 0);
  EXPECT_EQ(QVCallTAGMergeDat(printer_, 1), 0);
  EXPECT_EQ(Slurp(marks), good.substr(0, good.size() - 3));
  Spit(marks, good);

  // Nothing was lost.
  EXPECT_EQ(QVCallTAGGetIDFromName(printer_, "Kept", QV_TAG_KIND_STAMP), id);
  EXPECT_EQ(QVCallTAGGetSubName(printer_, id, name, QV_TAG_KIND_STAMP), 0);
  EXPECT_STREQ(name, "Kept");

  // A damaged user file keeps the shipped entries readable and stays as it is.
  const std::string users = Store() + "/uprset1.STM";
  // Has the four opening letters of a store file, but no valid header after them.
  Spit(users, "KTAG junk");
  EXPECT_EQ(QVCallTAGGetIDFromName(printer_, "Confidential", QV_TAG_KIND_STAMP), 1);
  QVCallTAGSubInsert(printer_, &rec, "Another", sizeof rec, QV_TAG_KIND_STAMP);
  EXPECT_EQ(Slurp(users), "KTAG junk");
}

TEST_F(TagCall, MergeBringsBackTheShippedDefinitions) {
  EXPECT_EQ(Ids().size(), 5u);
  // A store whose shipped file lists nothing.
  Spit(Store() + "/marklist.DAT", std::string("KTAG\x01\0\0\0\0\0\0\0", 12));
  // The header just written is "KTAG", four bytes starting with 1, and a four-byte entry count,
  // here 0. Its length of 12 is passed because the literal holds zero bytes and would otherwise
  // end after the fifth byte.
  EXPECT_EQ(Ids().size(), 0u);
  EXPECT_EQ(QVCallTAGMergeDat(printer_, 1), 1);
  EXPECT_EQ(Ids(), (std::vector<WORD>{0, 1, 2, 3, 4}));
  // The shipped bitmap entry names the bitmap shipped beside marklist.DAT.
  QVSTAMPREC logo;
  ASSERT_EQ(QVCallTAGGetSubstance(printer_, 4, &logo, sizeof logo, QV_TAG_KIND_STAMP), 1);
  EXPECT_EQ(logo.kind, QVSTAMP_KIND_BITMAP);
  EXPECT_EQ(std::string(logo.source), KrtDriverDir() + "\\KRTMARK.BMP");
  EXPECT_EQ(Slurp(KrtDriverDir() + "/KRTMARK.BMP").substr(0, 2), "BM");
}

// The printer's store is first made from the driver directory's own
// marklist.DAT, and a merge puts back what that file lists.
TEST_F(TagCall, TheStoreStartsFromTheShippedFileOfTheDriverDirectory) {
  // Both paths are taken before KRT_DRIVER_DIR changes; drivers is what goes back in at the end.
  const std::string drivers = KrtDriverDir(), dir = KrtStateDir("other-drivers");
  // create_symlink throws when the name exists, so a link left by an earlier run goes first.
  fs::remove(dir + "/libtagstore.so");
  fs::create_symlink(drivers + "/libtagstore.so", dir + "/libtagstore.so");
  QVSTAMPREC rec;
  QVInitStampRec(&rec);
  rec.kind = QVSTAMP_KIND_BITMAP;
  std::memset(rec.source, 0, sizeof rec.source);
  // Copies the eight characters without a terminator; the memset supplies it.
  std::memcpy(rec.source, "MINE.BMP", 8);
  // Builds one entry as it stands in the file: four 16-bit words, low byte first (id, kind, 1,
  // name length), four fixed bytes, the name without a terminator, and the raw record. Entry 9,
  // "Ours", starts with 09 00 and has 04 00 as its name length.
  auto entry = [](WORD id, const std::string& name, const QVSTAMPREC& r) {
    std::string e;
    for (WORD w : {id, WORD(QV_TAG_KIND_STAMP), WORD(1), WORD(name.size())}) e += std::string{char(w & 0xFF), char(w >> 8)};
    e += std::string("\x1e\x01\0\0", 4) + name + std::string(reinterpret_cast<const char*>(&r), sizeof r);
    return e;
  };
  // The count of 2 in the header matches the two entries after it. The gap between 0 and 9 shows
  // that ids come from the file, not from positions.
  Spit(dir + "/marklist.DAT", std::string("KTAG\x01\0\0\0\x02\0\0\0", 12) + entry(0, "Default", rec) + entry(9, "Ours", rec));
  // Set before the first store call: SetUp removed the store, so the Ids() below makes it from
  // this directory.
  setenv("KRT_DRIVER_DIR", dir.c_str(), 1);
  EXPECT_EQ(Ids(), (std::vector<WORD>{0, 9}));
  EXPECT_EQ(Name(9), "Ours");
  QVSTAMPREC back;
  ASSERT_EQ(QVCallTAGGetSubstance(printer_, 9, &back, sizeof back, QV_TAG_KIND_STAMP), 1);
  EXPECT_EQ(std::string(back.source), dir + "\\MINE.BMP");
  Spit(Store() + "/marklist.DAT", std::string("KTAG\x01\0\0\0\0\0\0\0", 12));
  EXPECT_EQ(QVCallTAGMergeDat(printer_, 1), 1);
  // Getting these two ids back, not the usual five, shows that the merge reads the directory now
  // in force.
  EXPECT_EQ(Ids(), (std::vector<WORD>{0, 9}));
  setenv("KRT_DRIVER_DIR", drivers.c_str(), 1);
  // Removes the link, not the module it points to.
  fs::remove_all(dir);
}

}  // namespace
