// Double-byte helpers in the single-byte locale, and the Shift-JIS to JIS
// pair conversion.
#include <gtest/gtest.h>

#include "platform/base/globalmem.h"
#include "settings/qvloc.h"

namespace {

// Checks the double-byte text helpers where no byte is a lead byte, and the conversion of
// Shift-JIS pairs to JIS. QVLocGetStringType returns a type and stores the length of the run that
// begins at the start index; here that run reaches the end of the text. It allocates while
// converting each character, so the live-block count and the failure countdown can both observe
// it.
TEST(QVLoc, SingleByteLocaleMakesEveryRunOrdinary) {
  for (int b = 0; b < 256; ++b) EXPECT_EQ(QVLocIsFirstChar(static_cast<BYTE>(b)), 0) << b;
  EXPECT_EQ(QVLocGetCharSet(), 0);

  const char16_t text[] = u"Hola \u00F1\uF040\u3042z";  // 9 characters
  const INT count = 9;
  const LONG live = KrtGlobalLiveBlocks();
  for (INT start = 0; start < count; ++start) {
    // Preset to -1 so that a stored length can be told from an untouched one.
    INT run = -1;
    EXPECT_EQ(QVLocGetStringType(text, count, start, &run), 1) << start;
    EXPECT_EQ(run, count - start);
  }
  INT run = -1;
  EXPECT_EQ(QVLocGetStringType(text, count, count, &run), 0);  // at the end
  EXPECT_EQ(run, 0);
  EXPECT_EQ(QVLocGetStringType(text, count, count + 3, &run), 0);
  EXPECT_EQ(QVLocGetStringType(text, 0, 0, &run), 0);
  EXPECT_EQ(QVLocGetStringType(nullptr, count, 0, &run), 0);
  EXPECT_EQ(run, 0);
  EXPECT_EQ(QVLocGetStringType(text, count, -1, &run), 0);
  EXPECT_EQ(QVLocGetStringType(text, count, 0, nullptr), 0);

  EXPECT_EQ(QVLocIsAllGaiji(text, count), 0);
  EXPECT_EQ(QVLocIsAllGaiji(u"\uF040", 1), 0);
  EXPECT_EQ(QVLocIsAllGaiji(text, 0), 0);
  EXPECT_EQ(QVLocIsAllGaiji(nullptr, 3), 0);
  EXPECT_EQ(KrtGlobalLiveBlocks(), live);  // every conversion freed
}

TEST(QVLoc, ConversionFailureStopsTheRun) {
  const char16_t text[] = u"abc";
  INT run = -1;
  KrtGlobalFailAfter(1);
  EXPECT_EQ(QVLocGetStringType(text, 3, 0, &run), 0);
  EXPECT_EQ(run, 0);
  KrtGlobalFailAfter(2);  // the second character cannot be converted
  EXPECT_EQ(QVLocGetStringType(text, 3, 0, &run), 0);
  EXPECT_EQ(run, 1);  // keeps the characters counted so far
  KrtGlobalFailAfter(0);
}

TEST(QVLoc, ShiftJisToJis) {
  // Each lead byte covers two JIS rows, and a trail of 0x9F or more selects the second: 0x82 0x7E
  // gives row 0x23, 0x82 0x9F gives row 0x24. Trail 0x7F is unused, so 0x7E maps to 0x5F and 0x80
  // to 0x60, without a gap.
  struct Case {
    BYTE s1, s2, j1, j2;
  } cases[] = {
      {0x81, 0x40, 0x21, 0x21}, {0x88, 0x9F, 0x30, 0x21}, {0x82, 0x9F, 0x24, 0x21},
      {0x82, 0xA0, 0x24, 0x22}, {0x82, 0x7E, 0x23, 0x5F}, {0x82, 0x80, 0x23, 0x60},
      {0x82, 0x9E, 0x23, 0x7E}, {0x82, 0xFC, 0x24, 0x7E}, {0x9F, 0xFC, 0x5E, 0x7E},
      {0xE0, 0x40, 0x5F, 0x21}, {0xEF, 0xFC, 0x7E, 0x7E},
      // outside the mapping
      {0xFA, 0x40, 0x21, 0x26}, {0xFB, 0xFC, 0x21, 0x26}, {0xFC, 0x4B, 0x21, 0x26},
      {0xFC, 0x4C, 0x21, 0x21}, {0xF0, 0x40, 0x21, 0x21}, {0x81, 0x7F, 0x21, 0x21},
      {0x81, 0x3F, 0x21, 0x21}, {0x81, 0xFD, 0x21, 0x21},
  };
  for (const Case& c : cases) {
    const BYTE in[2] = {c.s1, c.s2};
    BYTE out[2] = {0, 0};
    // The return value repeats the second JIS byte.
    EXPECT_EQ(QVLocMotherToJis(in, out), c.j2) << std::hex << int(c.s1) << int(c.s2);
    EXPECT_EQ(out[0], c.j1) << std::hex << int(c.s1) << int(c.s2);
    EXPECT_EQ(out[1], c.j2);
  }
  const BYTE in[2] = {0x81, 0x40};
  BYTE out[2] = {7, 7};
  EXPECT_EQ(QVLocMotherToJis(nullptr, out), 0);
  EXPECT_EQ(QVLocMotherToJis(in, nullptr), 0);
  // With a null source the output is not written.
  EXPECT_EQ(out[0], 7);
}

}  // namespace
