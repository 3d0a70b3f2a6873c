// Devmodes of earlier driver versions: a record of each old layout, built
// here byte by byte at the offsets that release used, converts to the
// current fields; malformed and short records are refused.
#include "settings/olddevmode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/globalmem.h"
#include "platform/spooler/spooler.h"
#include "settings/qvres.h"
#include "settings/tests/qvtest_res.h"

namespace {

using Bytes = std::vector<BYTE>;
// Marks a field that a layout does not have. No offset is negative, so it cannot be mistaken for
// one.
constexpr SHORT X = -1;

// Copied as bytes because fields may lie at unaligned offsets. The offset is not checked, so the
// caller must keep the whole value inside the record.
void Put16(Bytes& b, size_t at, WORD v) { std::memcpy(&b[at], &v, 2); }
void Put32(Bytes& b, size_t at, DWORD v) { std::memcpy(&b[at], &v, 4); }
WORD Get16(const void* p, size_t at) {
  WORD v;
  std::memcpy(&v, static_cast<const BYTE*>(p) + at, 2);
  return v;
}
DWORD Get32(const void* p, size_t at) {
  DWORD v;
  std::memcpy(&v, static_cast<const BYTE*>(p) + at, 4);
  return v;
}

// Fields of a record read by offset (the record is packed).
std::u16string WStr(const void* rec, size_t at, size_t chars) {
  std::u16string out;
  // Stops at a zero or after chars units, whichever comes first. A field without a terminator
  // therefore comes back at full length, which lets a test tell 31 characters from 32.
  for (size_t i = 0; i < chars; ++i) {
    WORD c = Get16(rec, at + 2 * i);
    if (!c) break;
    out.push_back(static_cast<char16_t>(c));
  }
  return out;
}
std::string AStr(const void* rec, size_t at, size_t bytes) {
  const char* p = reinterpret_cast<const char*>(rec) + at;
  // Bounded by the field size for the same reason: an unterminated name yields all its bytes
  // instead of running into the next field.
  return std::string(p, strnlen(p, bytes));
}
SHORT I16(const void* p, size_t at) { return static_cast<SHORT>(Get16(p, at)); }
LONG I32(const void* p, size_t at) { return static_cast<LONG>(Get32(p, at)); }

// An old record of exactly the bytes its header claims.
Bytes OldRecord(WORD version, WORD spec, WORD size, WORD extra) {
  // Zeroed, so whatever a test does not set reads as 0. The offsets that follow are those of
  // DEVMODEW, whose device name takes the first 64 bytes.
  Bytes b(size + extra, 0);
  Put16(b, 64, spec);
  Put16(b, 66, version);
  Put16(b, 68, size);
  Put16(b, 70, extra);
  // Only these three fields are announced. The print quality and form name below are filled in
  // without their bits, and the tests expect both to be taken all the same.
  Put32(b, 72, DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES);
  Put16(b, 76, 2);   // landscape
  Put16(b, 78, 5);   // legal
  Put16(b, 86, 3);   // copies
  Put16(b, 90, static_cast<WORD>(-3));
  const char16_t form[] = u"Legal";
  // sizeof counts the terminator, so 12 bytes are copied.
  std::memcpy(&b[102], form, sizeof form);
  return b;
}

// Holds the printer, the model and its default devmode. def_ is the reference for everything an
// old record does not supply, so the tests compare with it rather than with fixed values.
class OldDevmodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QVTestModule();
    char name[] = "ZARVO KRT-4100 Advanced";
    ASSERT_TRUE(OpenPrinterA(name, &printer_, nullptr));
    model_ = static_cast<QVMODELINFO*>(QVGetResource(1, QVRES_MODELINFO));
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(QVGetDefDevmode(&def_, model_, printer_), 1);
    // Taken last, so the model block is part of the baseline and only what a conversion leaves
    // behind counts as a leak.
    live_ = KrtGlobalLiveBlocks();
  }
  void TearDown() override {
    EXPECT_EQ(KrtGlobalLiveBlocks(), live_) << "global blocks leaked";
    GlobalFree(model_);
    ClosePrinter(printer_);
  }
  INT Merge(const Bytes& old, QVDEVMODE351* out) {
    // A copy of exactly the given size: reading past it is a sanitizer report.
    BYTE* copy = static_cast<BYTE*>(std::malloc(old.size() ? old.size() : 1));
    std::memcpy(copy, old.data(), old.size());
    // The output is filled with junk first, so a field the conversion forgot to write differs from
    // both the old value and the default.
    std::memset(out, 0xCD, sizeof *out);
    INT r = QVMergeOldDevmodeEx(out, copy, static_cast<DWORD>(old.size()), printer_);
    // Freed before the caller looks at the result, so the converted record must not depend on the
    // old one's memory.
    std::free(copy);
    return r;
  }
  HANDLE printer_ = nullptr;
  QVMODELINFO* model_ = nullptr;
  QVDEVMODE351 def_{};
  LONG live_ = 0;
};

// Where the fields checked here lie in each old layout.
struct Layout {
  const char* name;
  WORD version, spec, size, extra;
  // Byte offsets from the start of the record, or X where the layout lacks the field. The private
  // part starts at dmSize, so layouts with a 212-byte public part have their first private fields
  // 24 bytes later: the zoom paper at 228 instead of 204.
  SHORT compression, zoomPaper, outPapers, userWidth, manualFeed, srcCount, srcIds, trayCount, tray;
  BYTE trayKind;  // 0 u16 pairs, 1 u32 pairs, 2 u32 pairs as many as counted
  SHORT colour, overlayName, memory, fsDensity, zoomX, pages, standby, avoidError, modelName, handle, stamp, dll;
  // How many 32-bit output paper slots the layout holds, from outPapers on.
  int outSlots;
};
// Each row's size and extra add up to the whole record: A is 188 + 268 = 456 bytes, J is 188 +
// 1100 = 1288, where its last field, 30 bytes at 1258, ends. A changed offset must stay below that
// sum, as the test writes without a check.
const Layout kLayouts[] = {
    {"A 3.80", 0x350, 0x320, 188, 268, 188, 204, 208, X, 428, 320, 324, 344, 348, 2, 432, X, X, X, X, X, X, X, X, X,
     X, X, 20},
    {"B 3.81", 0x351, 0x320, 188, 768, 188, 204, 208, 292, 928, 340, 344, 364, 368, 1, 932, X, X, X, X, X, X, X, X,
     X, X, X, 20},
    {"C 3.82", 0x352, 0x320, 188, 832, 188, 204, 208, 292, 928, 340, 344, 364, 368, 1, 932, X, X, X, X, X, X, X, 956,
     X, X, X, 20},
    {"D 3.90", 0x35A, 0x320, 188, 820, 188, 204, 208, 292, 648, 340, 344, 364, 368, 0, 652, 688, X, X, X, X, X, X,
     944, X, X, X, 20},
    {"E 4.00", 0x400, 0x320, 188, 588, 188, 204, 208, 292, 408, 340, 344, 364, 368, 0, 412, 448, 704, X, X, X, X, X,
     712, X, X, X, 20},
    {"F 4.11", 0x40B, 0x400, 212, 660, 212, 228, 232, 316, 332, 368, 372, 392, 396, 0, 436, 472, 728, 740, X, X, X,
     X, 808, X, X, X, 20},
    {"G 4.21", 0x415, 0x400, 212, 684, 212, 228, 232, 316, 332, 368, 372, 392, 396, 0, 436, 472, 728, 740, 808, 820,
     X, X, 832, X, X, X, 20},
    {"H 4.24", 0x418, 0x320, 188, 728, 188, 204, 208, 332, 348, 384, 388, 408, 412, 0, 452, 488, 748, 760, 828, 840,
     X, X, 852, X, X, X, 30},
    {"I 4.50", 0x432, 0x320, 188, 756, 188, 204, 208, 332, 348, 384, 388, 408, 412, 0, 452, 488, 748, 760, 828, 840,
     850, X, 880, X, X, X, 30},
    {"J 5.03", 0x503, 0x320, 188, 1100, 188, 204, 208, 332, 344, 380, 384, 404, 408, 0, 448, 478, 740, 752, 820, 832,
     842, 872, 876, 940, 972, 1258, 30},
};

TEST_F(OldDevmodeTest, EveryOldLayoutConvertsToTheCurrentFields) {
  const size_t papers = static_cast<size_t>(model_->sStdPaperCount + model_->sExtPaperCount);
  // With 23 papers both limits are reached below: 20-slot layouts supply 20 values, while 30-slot
  // layouts supply only 23. Another count could leave one of them untested.
  ASSERT_EQ(papers, 23u);
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    Bytes b = OldRecord(l.version, l.spec, l.size, l.extra);
    Put32(b, l.compression, 0);
    Put32(b, l.zoomPaper, 8);
    for (int i = 0; i < l.outSlots; ++i) Put32(b, l.outPapers + 4 * i, 100 + i);
    if (l.userWidth != X) Put32(b, l.userWidth, 4321);
    Put32(b, l.manualFeed, 1);
    Put32(b, l.srcCount, 1);
    Put32(b, l.srcIds, 2);
    Put32(b, l.trayCount, 3);
    // All ten entries are written although the count says 3, so the check below can tell a layout
    // that copies the whole table from one that stops at the count.
    for (int i = 0; i < 10; ++i) {
      if (l.trayKind == 0) {
        Put16(b, l.tray + 4 * i, static_cast<WORD>(10 + i));
        Put16(b, l.tray + 4 * i + 2, static_cast<WORD>(20 + i));
      } else {
        // Here each half of a pair takes 32 bits, so entries are 8 bytes apart. The current record
        // keeps 16-bit halves 4 bytes apart, so these values have to be narrowed.
        Put32(b, l.tray + 8 * i, 10 + i);
        Put32(b, l.tray + 8 * i + 4, 20 + i);
      }
    }
    Put16(b, l.colour + 16, 55);  // contrast
    if (l.overlayName != X) std::memcpy(&b[l.overlayName], "LETTERHEAD", 11);
    if (l.memory != X) Put32(b, l.memory, 12288);
    if (l.fsDensity != X) Put16(b, l.fsDensity, 4);
    if (l.zoomX != X) Put16(b, l.zoomX, 150);
    if (l.pages != X) Put32(b, l.pages, 4);
    if (l.standby != X) Put16(b, l.standby, 7);
    if (l.avoidError != X) Put32(b, l.avoidError, 1);
    if (l.modelName != X) std::memcpy(&b[l.modelName], u"Old Model", 20);
    if (l.handle != X) Put32(b, l.handle, static_cast<DWORD>(-5));
    // One byte only; its neighbour stays 0, so the 16-bit read of the result gives 0x77.
    if (l.stamp != X) b[l.stamp] = 0x77;
    if (l.dll != X) std::memcpy(&b[l.dll], "DLLName32=OLD.DLL", 18);

    QVDEVMODE351 out;
    ASSERT_EQ(Merge(b, &out), 1);
    // Header as current, public fields taken.
    EXPECT_EQ(Get16(&out, 66), 0x50B);
    EXPECT_EQ(Get16(&out, 64), 0x320);
    EXPECT_EQ(Get16(&out, 68), 188);
    EXPECT_EQ(Get16(&out, 70), 1128);
    // The old record's device name is all zero, so this shows that the name comes from the current
    // defaults.
    EXPECT_EQ(std::memcmp(&out, &def_, 64), 0) << "device name";
    EXPECT_EQ(I16(&out, 76), 2);
    EXPECT_EQ(I16(&out, 78), 5);
    EXPECT_EQ(I16(&out, 86), 3);
    EXPECT_EQ(I16(&out, 90), -3);
    EXPECT_EQ(WStr(&out, 102, 32), u"Legal");

    EXPECT_EQ(Get32(&out, 188), 0u);
    EXPECT_EQ(Get32(&out, 204), 8u);
    // Slots past the smaller of the two limits must keep their defaults, even when the old record
    // has values for them, as the last seven of a 30-slot layout do.
    const size_t slots = std::min(papers, static_cast<size_t>(l.outSlots));
    for (size_t i = 0; i < QV_OUT_PAPERS; ++i)
      EXPECT_EQ(Get32(&out, 208 + 4 * i), i < slots ? 100 + i : Get32(&def_, 208 + 4 * i)) << "slot " << i;
    EXPECT_EQ(Get32(&out, 332), l.userWidth != X ? 4321u : Get32(&def_, 332));
    EXPECT_EQ(Get32(&out, 344), 1u);
    EXPECT_EQ(I32(&out, 380), 1);
    EXPECT_EQ(Get32(&out, 384), 2u);
    EXPECT_EQ(Get32(&out, 404), 3u);
    // Layout A takes only the 3 counted entries and leaves the other seven at their defaults; the
    // rest take all ten, whatever the count says.
    const int entries = l.trayKind == 2 ? 3 : 10;
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(Get16(&out, 408 + 4 * i), i < entries ? 10 + i : Get16(&def_, 408 + 4 * i)) << "tray " << i;
      EXPECT_EQ(Get16(&out, 410 + 4 * i), i < entries ? 20 + i : Get16(&def_, 410 + 4 * i)) << "tray " << i;
    }
    EXPECT_EQ(I16(&out, 464), 55);
    EXPECT_EQ(AStr(&out, 478, 262), l.overlayName != X ? "LETTERHEAD" : AStr(&def_, 478, 262));
    EXPECT_EQ(Get32(&out, 740), l.memory != X ? 12288u : Get32(&def_, 740));
    EXPECT_EQ(I16(&out, 752), l.fsDensity != X ? 4 : I16(&def_, 752));
    EXPECT_EQ(Get16(&out, 820), l.zoomX != X ? 150 : Get16(&def_, 820));
    EXPECT_EQ(Get32(&out, 832), l.pages != X ? 4u : Get32(&def_, 832));
    EXPECT_EQ(Get16(&out, 842), l.standby != X ? 7 : Get16(&def_, 842));
    EXPECT_EQ(I32(&out, 872), l.avoidError != X ? 1 : I32(&def_, 872));
    EXPECT_EQ(WStr(&out, 876, 32), l.modelName != X ? u"Old Model" : WStr(&def_, 876, 32));
    EXPECT_EQ(I32(&out, 940), l.handle != X ? -5 : I32(&def_, 940));
    EXPECT_EQ(Get16(&out, 972), l.stamp != X ? 0x77 : Get16(&def_, 972));
    EXPECT_EQ(AStr(&out, 1258, 30), l.dll != X ? "DLLName32=OLD.DLL" : AStr(&def_, 1258, 30));
    // Fields that first appeared in 5.11, and byte 196, keep the defaults.
    EXPECT_EQ(std::memcmp(reinterpret_cast<BYTE*>(&out) + 1288, reinterpret_cast<BYTE*>(&def_) + 1288, 26), 0);
    EXPECT_EQ(Get32(&out, 196), Get32(&def_, 196));
  }
}

TEST_F(OldDevmodeTest, CurrentRecordWithEnlargedPublicPartMovesItsPrivatePart) {
  Bytes b = OldRecord(0x50B, 0x320, 212, 1128);
  // The pattern repeats only after 256 bytes, so a private part copied from 24 bytes too early or
  // too late would not match.
  for (size_t i = 212; i < b.size(); ++i) b[i] = static_cast<BYTE>(i * 13);
  QVDEVMODE351 out;
  ASSERT_EQ(Merge(b, &out), 1);
  EXPECT_EQ(Get16(&out, 68), 188);
  EXPECT_EQ(Get16(&out, 70), 1128);
  // Equal up to dmSize at offset 68, which changes from 212 to 188 and so cannot be compared with
  // the old bytes.
  EXPECT_EQ(std::memcmp(&out, b.data(), 68), 0);
  EXPECT_EQ(std::memcmp(reinterpret_cast<BYTE*>(&out) + 188, b.data() + 212, 1128), 0);
}

TEST_F(OldDevmodeTest, PublicPartOnlyForOtherVersions) {
  // 5.10: the public fields its dmFields allow, and dmPrintQuality.
  Bytes b = OldRecord(0x50A, 0x320, 188, 1128);
  // Leaves only the orientation announced, so the paper 5 and the 3 copies in the record must be
  // ignored. The length and width set next have no bit either, yet are expected to be taken.
  Put32(b, 72, DM_ORIENTATION);
  Put16(b, 80, 1234);
  Put16(b, 82, 567);
  b[300] = 0x5A;  // private bytes are not read
  QVDEVMODE351 out;
  ASSERT_EQ(Merge(b, &out), 1);
  EXPECT_EQ(I16(&out, 76), 2);
  EXPECT_EQ(I16(&out, 78), I16(&def_, 78));
  EXPECT_EQ(I16(&out, 86), I16(&def_, 86));
  EXPECT_EQ(I16(&out, 80), 1234);
  EXPECT_EQ(I16(&out, 82), 567);
  EXPECT_EQ(I16(&out, 90), -3);
  EXPECT_EQ(WStr(&out, 102, 32), u"Legal");
  // The entire private part equals the defaults, although the record has one of the current
  // length.
  EXPECT_EQ(std::memcmp(reinterpret_cast<BYTE*>(&out) + 188, reinterpret_cast<BYTE*>(&def_) + 188, 1128), 0);

  // 5.11 whose size is not the current one nor the 212-byte form.
  b = OldRecord(0x50B, 0x320, 188, 1100);
  // 1100 is not the current 1128, so the private part is not used. All three bits are set this
  // time, so paper and copies do come through.
  ASSERT_EQ(Merge(b, &out), 1);
  EXPECT_EQ(I16(&out, 78), 5);
  EXPECT_EQ(I16(&out, 86), 3);
  EXPECT_EQ(std::memcmp(reinterpret_cast<BYTE*>(&out) + 188, reinterpret_cast<BYTE*>(&def_) + 188, 1128), 0);
}

TEST_F(OldDevmodeTest, LayoutWithTheWrongPublicPartGivesTheDefaults) {
  // 3.80, 456 bytes, but dmSpecVersion 0x400: the plain model defaults.
  Bytes b = OldRecord(0x350, 0x400, 188, 268);
  Put32(b, 188, 0);
  QVDEVMODE351 out;
  ASSERT_EQ(Merge(b, &out), 1);
  // Nothing of the record survives, not even its landscape orientation. A result of 1 therefore
  // means that out is usable, not that the old settings were taken.
  EXPECT_EQ(std::memcmp(&out, &def_, sizeof out), 0);
}

TEST_F(OldDevmodeTest, CountsAreCappedAndStringsTerminated) {
  Bytes b = OldRecord(0x40B, 0x400, 212, 660);  // layout F
  // The current record has room for five sources, from 384 up to the tray count at 404, so 40 must
  // become 5 or the copy would run into the tray table.
  Put32(b, 368, 40);                             // optional sources
  for (int i = 0; i < 6; ++i) Put32(b, 372 + 4 * i, 2);
  // A negative count becomes 0.
  Put32(b, 340, static_cast<DWORD>(-3));         // font cards
  // Capped at 10, the entries that fit between 408 and 448 in the current record.
  Put32(b, 392, 99);                             // tray table
  // Fills the old field right up to the next one at 728. The current field is 262 bytes long, so
  // all 256 characters fit with a terminator.
  std::memset(&b[472], 'A', 256);                // overlay name without terminator
  // Old and current names both have 32 units, so the last character gives way to the terminator
  // and 31 remain.
  for (int i = 0; i < 32; ++i) Put16(b, 808 + 2 * i, 'M');  // model name filling its field
  for (int i = 0; i < 32; ++i) Put16(b, 102 + 2 * i, 'F');  // form name filling its field
  QVDEVMODE351 out;
  ASSERT_EQ(Merge(b, &out), 1);
  EXPECT_EQ(I32(&out, 380), 5);
  EXPECT_EQ(I32(&out, 352), 0);
  EXPECT_EQ(Get32(&out, 404), 10u);
  EXPECT_EQ(AStr(&out, 478, 262), std::string(256, 'A'));
  EXPECT_EQ(WStr(&out, 876, 32), std::u16string(31, u'M'));
  EXPECT_EQ(WStr(&out, 102, 32), std::u16string(31, u'F'));

  // Layout J's overlay name fills all 262 bytes.
  b = OldRecord(0x500, 0x320, 188, 1100);
  // The old field is as long as the current one here, so one character is lost and 261 remain.
  std::memset(&b[478], 'B', 262);
  ASSERT_EQ(Merge(b, &out), 1);
  EXPECT_EQ(AStr(&out, 478, 262), std::string(261, 'B'));
}

// Most rows change one header value of layout A. The one with dmSize 200 keeps the total at 456
// bytes, so a check of the total alone would let it pass. Version 0x351 with layout A's sizes
// shows that version and size must belong together.
TEST_F(OldDevmodeTest, RecordsThatAreNotOfAKnownReleaseAreRefused) {
  struct Case {
    const char* what;
    Bytes record;
    // Taken off after the header is built, so the header still claims the full size. The last row
    // leaves 70 bytes, ending just before dmDriverExtra.
    DWORD cut;  // bytes removed from the end
  } cases[] = {
      {"unknown version", OldRecord(0x300, 0x320, 188, 268), 0},
      {"unknown dmSpecVersion", OldRecord(0x350, 0x30A, 188, 268), 0},
      {"unknown dmSize", OldRecord(0x350, 0x320, 200, 256), 0},
      {"unknown dmDriverExtra", OldRecord(0x350, 0x320, 188, 270), 0},
      {"layout total wrong", OldRecord(0x351, 0x320, 188, 268), 0},
      {"shorter than claimed", OldRecord(0x503, 0x320, 188, 1100), 1},
      {"current record shorter than claimed", OldRecord(0x50B, 0x320, 212, 1128), 100},
      {"header cut off", OldRecord(0x350, 0x320, 188, 268), 456 - 70},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.record.resize(c.record.size() - c.cut);
    QVDEVMODE351 out;
    EXPECT_EQ(Merge(c.record, &out), 0);
  }
  QVDEVMODE351 out;
  Bytes b = OldRecord(0x350, 0x320, 188, 268);
  // Each call lacks one argument while the record itself is a valid layout A, so the 0 is due to
  // the missing pointer.
  EXPECT_EQ(QVMergeOldDevmodeEx(&out, b.data(), static_cast<DWORD>(b.size()), nullptr), 0) << "no printer";
  EXPECT_EQ(QVMergeOldDevmodeEx(nullptr, b.data(), static_cast<DWORD>(b.size()), printer_), 0);
  EXPECT_EQ(QVMergeOldDevmodeEx(&out, nullptr, 456, printer_), 0);
  // The header's own size, for callers that have no count.
  EXPECT_EQ(QVMergeOldDevmode(&out, reinterpret_cast<const DEVMODEW*>(b.data()), printer_), 1);
  EXPECT_EQ(QVMergeOldDevmode(&out, nullptr, printer_), 0);
}

}  // namespace
