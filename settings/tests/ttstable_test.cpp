// The printer's substitution table: what the reader takes as a table, and
// the writer's order, which never leaves a count that names a table it does
// not describe.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/globalmem.h"
#include "platform/spooler/spooler.h"
#include "settings/ttstable.h"

namespace {

// Drives QVReadTTSTable and QVWriteTTSTable through one printer handle and checks the two stored
// values, the count and the table, byte for byte. Each looped case drops both values first, so it
// starts with no table. Write failures are armed by number just before the write under test and
// disarmed right after it. TearDown compares the live global blocks with the figure from SetUp, so
// a table handed out by the reader has to be released within the test.
QVTTSENTRY Entry(const std::u16string& tt, const std::u16string& dev) {
  QVTTSENTRY e{};
  std::memcpy(e.szTTFace, tt.data(), tt.size() * 2);
  std::memcpy(e.szDevFace, dev.data(), dev.size() * 2);
  return e;
}

class TTSTable : public ::testing::Test {
 protected:
  // The printer is deleted before it is opened, so values stored by an earlier test cannot show up
  // here. The block count is read last, which puts whatever the open handle holds into the
  // baseline.
  void SetUp() override {
    KrtSpoolerSetAdministrator(TRUE);
    KrtDeletePrinter(kName);
    char name[] = "ZARVO KRT-4100 Advanced";
    PRINTER_DEFAULTSA def{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterA(name, &h_, &def));
    live_ = KrtGlobalLiveBlocks();
  }
  // Disarms the write failure first, because an assertion can leave a test with it still armed.
  // The blocks are compared while the handle is open, as they were when the baseline was taken.
  void TearDown() override {
    KrtSpoolerFailSetDataAfter(0);
    EXPECT_EQ(KrtGlobalLiveBlocks(), live_);
    ClosePrinter(h_);
    KrtDeletePrinter(kName);
  }
  void Put(const char16_t* value, DWORD type, const void* data, DWORD size) {
    std::u16string n(value);
    ASSERT_EQ(SetPrinterDataW(h_, n.data(), type, static_cast<LPBYTE>(const_cast<void*>(data)), size),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  // The result is ignored: a case may drop a value that was never stored.
  void Drop(const char16_t* value) {
    std::u16string n(value);
    DeletePrinterDataW(h_, n.data());
  }
  // A value's bytes, or "missing".
  std::string Value(const char16_t* value) {
    std::u16string n(value);
    DWORD type = 0, needed = 0;
    // The null buffer of size 0 only asks for the size. An existing value of no bytes therefore
    // gives an empty string, distinct from "missing".
    if (GetPrinterDataW(h_, n.data(), &type, nullptr, 0, &needed) == ERROR_FILE_NOT_FOUND) return "missing";
    std::string bytes(needed, '\0');
    GetPrinterDataW(h_, n.data(), &type, reinterpret_cast<LPBYTE>(bytes.data()), needed, &needed);
    return bytes;
  }
  // Comparing raw bytes works because Entry zeroes the whole record first, so the room behind each
  // name is 0 on both sides.
  static std::string Bytes(const std::vector<QVTTSENTRY>& t) {
    return std::string(reinterpret_cast<const char*>(t.data()), t.size() * sizeof(QVTTSENTRY));
  }
  static std::string Count(DWORD c) { return std::string(reinterpret_cast<const char*>(&c), 4); }
  static constexpr const char* kName = "ZARVO KRT-4100 Advanced";
  HANDLE h_ = nullptr;
  LONG live_ = 0;
};

// A count that is absent, zero or not four bytes long means no table. With a usable count, the
// table must be exactly count entries long: three counted need 384 bytes, so the 256 stored are
// broken, and so are they for a count of one.
TEST_F(TTSTable, ReaderTakesOnlyAWholeTable) {
  const std::vector<QVTTSENTRY> two = {Entry(u"Arial", u"Dutch801 SWM"), Entry(u"Arial", u"Swiss721 SWM")};
  struct Case {
    const char* what;
    bool count;
    DWORD value, cbCount;
    size_t tableBytes;  // of the two entries' bytes; SIZE_MAX: no table value
    INT result;
  } cases[] = {
      {"no values at all", false, 0, 4, SIZE_MAX, QV_TTS_NONE},
      {"a count of 0", true, 0, 4, 256, QV_TTS_NONE},
      {"a count of two bytes", true, 2, 2, 256, QV_TTS_NONE},
      {"a count of eight bytes", true, 2, 8, 256, QV_TTS_NONE},
      {"two entries", true, 2, 4, 256, QV_TTS_HELD},
      {"three counted, two stored", true, 3, 4, 256, QV_TTS_BROKEN},
      {"one counted, two stored", true, 1, 4, 256, QV_TTS_BROKEN},
      {"a count and no table", true, 2, 4, SIZE_MAX, QV_TTS_BROKEN},
      {"a count past any table", true, QV_TTS_MAX_ENTRIES + 1, 4, 256, QV_TTS_BROKEN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drop(QV_REG_TTS_COUNT);
    Drop(QV_REG_TTS_TABLE);
    if (c.count) {
      // Eight bytes, so that the oversized count has real bytes to store; the short one takes the
      // first two.
      BYTE raw[8] = {};
      std::memcpy(raw, &c.value, 4);
      Put(QV_REG_TTS_COUNT, REG_DWORD, raw, c.cbCount);
    }
    if (c.tableBytes != SIZE_MAX) Put(QV_REG_TTS_TABLE, REG_BINARY, two.data(), static_cast<DWORD>(c.tableBytes));
    // Neither start value is a valid answer, so the checks below show that the reader clears both
    // outputs when it holds no table.
    PQVTTSENTRY table = reinterpret_cast<PQVTTSENTRY>(1);
    DWORD count = 77;
    EXPECT_EQ(QVReadTTSTable(&QVTTSUserIO, h_, &table, &count), c.result);
    if (c.result == QV_TTS_HELD) {
      ASSERT_EQ(count, 2u);
      EXPECT_EQ(std::memcmp(table, two.data(), 256), 0);
      QVTTSUserIO.release(table);
    } else {
      EXPECT_EQ(table, nullptr);
      EXPECT_EQ(count, 0u);
    }
  }
}

TEST_F(TTSTable, WriterStoresTheTableBeforeItsCount) {
  const std::vector<QVTTSENTRY> old = {Entry(u"Arial", u"Swiss721 SWM")};
  const std::vector<QVTTSENTRY> now = {Entry(u"Courier New", u"Courier SWC"), Entry(u"Arial", u"Dutch801 SWM")};
  struct Case {
    const char* what;
    bool before;    // a table is stored first
    LONG failAt;    // the write that fails: 1 the table, 2 the count, 0 none
    BOOL result;
    bool changed;   // both values hold the new table
  } cases[] = {
      {"both written", true, 0, TRUE, true},
      {"the table refused: nothing changes", true, 1, FALSE, false},
      {"the count refused: the old table put back", true, 2, FALSE, false},
      {"the count refused, no table before: none after", false, 2, FALSE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drop(QV_REG_TTS_COUNT);
    Drop(QV_REG_TTS_TABLE);
    if (c.before) {
      // Done before the failure is armed, so failAt counts only the writes of the call under test.
      ASSERT_TRUE(QVWriteTTSTable(h_, old.data(), 1, QV_TTS_EMPTY_KEEP));
    }
    const std::string countBefore = Value(QV_REG_TTS_COUNT), tableBefore = Value(QV_REG_TTS_TABLE);
    KrtSpoolerFailSetDataAfter(c.failAt);
    EXPECT_EQ(QVWriteTTSTable(h_, now.data(), 2, QV_TTS_EMPTY_KEEP), c.result);
    // Disarmed before the next case, whose own setup write must go through.
    KrtSpoolerFailSetDataAfter(0);
    if (c.changed) {
      EXPECT_EQ(Value(QV_REG_TTS_COUNT), Count(2));
      EXPECT_EQ(Value(QV_REG_TTS_TABLE), Bytes(now));
    } else {
      EXPECT_EQ(Value(QV_REG_TTS_COUNT), countBefore);
      EXPECT_EQ(Value(QV_REG_TTS_TABLE), tableBefore);
    }
    // The comparison above would also pass if Drop had left a table behind; this pins the value as
    // absent.
    if (!c.before) {
      EXPECT_EQ(Value(QV_REG_TTS_TABLE), "missing");
    }
  }
}

TEST_F(TTSTable, AnEmptyChoiceKeepsTheOldTableOrStoresABlankEntry) {
  const std::vector<QVTTSENTRY> old = {Entry(u"Arial", u"Swiss721 SWM")};
  ASSERT_TRUE(QVWriteTTSTable(h_, old.data(), 1, QV_TTS_EMPTY_KEEP));
  // Success here does not mean that something was written: both values stay as they were.
  EXPECT_TRUE(QVWriteTTSTable(h_, nullptr, 0, QV_TTS_EMPTY_KEEP));
  EXPECT_EQ(Value(QV_REG_TTS_COUNT), Count(1));
  EXPECT_EQ(Value(QV_REG_TTS_TABLE), Bytes(old));
  // Cleared: one entry that names no TrueType face, read back as a table
  // (not as "no table", which would bring the model's default back).
  EXPECT_TRUE(QVWriteTTSTable(h_, nullptr, 0, QV_TTS_EMPTY_BLANK));
  EXPECT_EQ(Value(QV_REG_TTS_COUNT), Count(1));
  EXPECT_EQ(Value(QV_REG_TTS_TABLE), std::string(sizeof(QVTTSENTRY), '\0'));
  PQVTTSENTRY table = nullptr;
  DWORD count = 0;
  // The blank entry passes the reader's size check like a real one, one entry counted and one
  // stored, so callers must expect an empty face name.
  ASSERT_EQ(QVReadTTSTable(&QVTTSUserIO, h_, &table, &count), QV_TTS_HELD);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(table[0].szTTFace[0], 0);
  QVTTSUserIO.release(table);
}

}  // namespace
