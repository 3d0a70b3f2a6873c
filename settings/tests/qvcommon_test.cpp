// Common helpers: exact results callers rely on, and bad input.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/globalmem.h"
#include "settings/qvcommon.h"
#include "settings/tests/qvtest_res.h"

namespace {

// Pins the exact results of the string, memory, arithmetic, trigonometry, language and code-page
// helpers, using literal inputs and outputs. The tests do not depend on each other, but some touch
// process-wide state: the QVLanguage fixture puts KRT_LANG back after its test, and the
// allocation-failure test switches the countdown off before it ends. Converted strings come back
// as blocks that the caller releases with GlobalFree, so a live-block count taken before and after
// shows whether any was lost.
TEST(QVStrings, LengthsCopiesAndComparisons) {
  EXPECT_EQ(QVWStrlen(u"abc"), 6);  // bytes, not characters
  EXPECT_EQ(QVWStrlen(u""), 0);
  EXPECT_EQ(QVWStrlen(nullptr), 0);
  EXPECT_EQ(QVStrlen("abc"), 3);
  EXPECT_EQ(QVStrlen(nullptr), 0);

  // Left uninitialized, so the text compared below can only have come from the copy.
  WCHAR w[8];
  EXPECT_EQ(QVWStrcpy(w, u"abc"), 4);  // terminator counted
  EXPECT_EQ(std::u16string(w), u"abc");
  EXPECT_EQ(QVWStrcpy(nullptr, u"abc"), 0);
  // A null source copies as an empty string: only the terminator is written, hence 1. A null
  // destination gives 0.
  EXPECT_EQ(QVWStrcpy(w, nullptr), 1);
  EXPECT_EQ(w[0], 0);
  char a[8];
  EXPECT_EQ(QVStrcpy(a, "xy"), 3);
  EXPECT_STREQ(a, "xy");
  EXPECT_EQ(QVStrcpy(nullptr, "xy"), 0);

  // Equal or different, never an ordering.
  EXPECT_EQ(QVWStrcmp(u"a", u"b"), 1);
  EXPECT_EQ(QVWStrcmp(u"b", u"a"), 1);
  EXPECT_EQ(QVWStrcmp(u"ab", u"ab"), 0);
  // A prefix counts as different, because one string ends where the other goes on.
  EXPECT_EQ(QVWStrcmp(u"ab", u"abc"), 1);
  // Null and the empty string compare equal.
  EXPECT_EQ(QVWStrcmp(nullptr, u""), 0);
  EXPECT_EQ(QVStrcmp("a", "b"), 1);
  EXPECT_EQ(QVStrcmp("b", "a"), 1);
  EXPECT_EQ(QVStrcmp("same", "same"), 0);
  EXPECT_EQ(QVStrcmp(nullptr, "x"), 1);

  EXPECT_EQ(QVWStrncmp(u"abcX", u"abcY", 3), 0);
  EXPECT_EQ(QVWStrncmp(u"abcX", u"abcY", 4), 1);
  EXPECT_EQ(QVWStrncmp(u"ab", u"ab", 10), 0);   // both end together
  EXPECT_EQ(QVWStrncmp(u"ab", u"abc", 10), 1);
  // With a count of 0 nothing is compared, so even different strings are equal.
  EXPECT_EQ(QVWStrncmp(u"a", u"b", 0), 0);

  // A writable array, because the conversion works in place.
  char up[] = "abz\xE9Q1";
  QVStrUpper(up);
  EXPECT_STREQ(up, "ABZ\xE9Q1");  // bytes above 0x7F stay
  QVStrUpper(nullptr);
}

TEST(QVMemory, ForwardByteCopyAndFill) {
  BYTE b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Source and destination overlap. Byte 0 goes to 1, then the new byte 1 goes to 2, and so on, so
  // bytes 1 to 4 all become 1; a copy that allowed for overlap would give 1, 1, 2, 3, 4.
  QVMemcpy(b + 1, b, 4);  // forward copy repeats the first byte
  const BYTE want[8] = {1, 1, 1, 1, 1, 6, 7, 8};
  EXPECT_EQ(std::memcmp(b, want, 8), 0);
  QVMemset(b, 0xAB, 3);
  EXPECT_EQ(b[0], 0xAB);
  EXPECT_EQ(b[2], 0xAB);
  EXPECT_EQ(b[3], 1);
  // Null destinations are ignored; the check is that these calls return.
  QVMemcpy(nullptr, b, 4);
  QVMemset(nullptr, 0, 4);
}

TEST(QVArithmetic, RoundingDivisionAndAbs) {
  // Halves round upward, not away from zero: 5 / 2 = 2.5 gives 3, but -5 / 2 = -2.5 gives -2.
  struct Case {
    LONG a, b, want;
  } cases[] = {
      {5, 2, 3},   {4, 3, 1},    {-5, 2, -2}, {7, 2, 4},     {6, 4, 2},    {1, 3, 0},
      {2, 3, 1},   {0, 5, 0},    {10, 5, 2},  {2970 * 254, 600, 1257},    // 1257.3 -> 1257
      {5, 0, 0},   // no division by zero
      {INT_MIN, -1, INT_MAX},   // clamped, not overflowed
  };
  for (const Case& c : cases) EXPECT_EQ(QVrdiv(c.a, c.b), c.want) << c.a << " / " << c.b;
  // The NT 4.0 graphics DLL's unsigned form: the same rule, no sign.
  const struct {
    DWORD a, b, want;
  } ucases[] = {{5, 2, 3}, {4, 3, 1}, {1, 3, 0}, {0xFFFFFFFFu, 2, 0x80000000u}, {0xFFFFFFFFu, 0xFFFFFFFEu, 1},
                {0x80000000u, 3, 0x2AAAAAABu}, {7, 0, 0}};
  // 0xFFFFFFFF / 2 is 2147483647.5 and rounds to 0x80000000. Adding half the divisor first in 32
  // bits would wrap and lose this result.
  for (const auto& c : ucases) EXPECT_EQ(QVrdivU(c.a, c.b), c.want) << c.a << " / " << c.b;
  EXPECT_EQ(QVlabs(-7), 7);
  EXPECT_EQ(QVlabs(7), 7);
  // The magnitude does not fit in a LONG, so the value comes back unchanged; callers cannot count
  // on a result of 0 or more.
  EXPECT_EQ(QVlabs(INT_MIN), INT_MIN);
}

TEST(QVTrig, SineAndCosine) {
  struct Case {
    // Results are scaled by 10000 and rounded: the sine of 1 degree is 0.01745, which gives 175.
    // Angles beyond a full turn fold back, so -390 behaves as -30.
    INT deg, sin, cos;
  } cases[] = {
      {0, 0, 10000},       {30, 5000, 8660},   {-30, -5000, 8660}, {90, 10000, 0},
      {180, 0, -10000},    {270, -10000, 0},   {360, 0, 10000},    {450, 10000, 0},
      {45, 7071, 7071},    {1, 175, 9998},     {-390, -5000, 8660}, {720 + 60, 8660, 5000},
      {INT_MIN, -7880, -6157},  // 2^31 mod 360 = 128: no overflow taking the magnitude
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QVSin(c.deg), c.sin) << c.deg;
    EXPECT_EQ(QVCos(c.deg), c.cos) << c.deg;
  }
  // The whole table: sine and cosine agree with the floating-point values.
  for (INT d = -720; d <= 720; ++d) {
    const double r = d * 3.14159265358979323846 / 180.0;
    // Rounding to a whole number is off by at most 0.5; the extra 1e-6 absorbs floating-point
    // noise.
    EXPECT_NEAR(QVSin(d), std::sin(r) * 10000, 0.5 + 1e-6) << d;
    EXPECT_NEAR(QVCos(d), std::cos(r) * 10000, 0.5 + 1e-6) << d;
  }
}

class QVLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    QVTestModule();
    const char* old = std::getenv("KRT_LANG");
    // Copied at once, since a later setenv may invalidate the pointer from getenv.
    saved_ = old ? old : "";
    had_ = old != nullptr;
  }
  void TearDown() override {
    // An unset variable must become unset again, not empty, so had_ is kept apart from the text.
    if (had_)
      setenv("KRT_LANG", saved_.c_str(), 1);
    else
      unsetenv("KRT_LANG");
  }
  std::string saved_;
  bool had_ = false;
};

TEST_F(QVLanguage, SpanishUsersGetSpanishStrings) {
  // The language part decides, not the region: es_MX is supported while ca_ES is not.
  struct Case {
    const char* lang;
    INT support;
  } cases[] = {{"es_MX", 1}, {"es", 1}, {"ca_ES", 0}, {"ca", 0}, {"en_US", 0}};
  for (const Case& c : cases) {
    setenv("KRT_LANG", c.lang, 1);
    EXPECT_EQ(QVLangIsSupport(), c.support) << c.lang;
    EXPECT_EQ(QVLangIsSupportString(), c.support) << c.lang;
  }
  // Texts that differ between the sets show which set was read.
  const struct {
    const char* lang;
    UINT id;
    const char16_t* want;
    const char* ansi;
  } texts[] = {
      {"es_MX", 10400, u"Sin Papel", "Sin Papel"},
      {"es_MX", 10401, u"LT 8.5 x 11 pulg", "LT 8.5 x 11 pulg"},
      {"ca", 10400, u"No paper", "No paper"},
      {"en", 10401, u"LT 8.5 x 11 in", "LT 8.5 x 11 in"},
      {"en", 10656, u"User Defined Size", "User Defined Size"},
      {"es", 10656, u"Definido por el Usuario", "Definido por el Usuario"},
  };
  for (const auto& t : texts) {
    setenv("KRT_LANG", t.lang, 1);
    WCHAR w[64] = {};
    // The returned length leaves out the terminator, unlike the count from QVWStrcpy.
    EXPECT_EQ(QVLoadStringW(QVGetModule(), t.id, w, 64), static_cast<INT>(std::u16string(t.want).size()));
    EXPECT_EQ(std::u16string(w), t.want) << t.lang << " " << t.id;
    char a[64] = {};
    EXPECT_EQ(QVLoadStringA(QVGetModule(), t.id, a, 64), static_cast<INT>(std::strlen(t.ansi)));
    EXPECT_STREQ(a, t.ansi);
  }
  setenv("KRT_LANG", "en", 1);
  WCHAR w[4];
  EXPECT_EQ(QVLoadStringW(QVGetModule(), 10400, w, 4), 3);  // short buffer: cut and terminated
  EXPECT_EQ(std::u16string(w), u"No ");
  EXPECT_EQ(QVLoadStringW(QVGetModule(), 9999, w, 4), 0);   // missing string
  EXPECT_EQ(QVLoadStringW(QVGetModule(), 10400, nullptr, 4), 0);
  EXPECT_EQ(QVLoadStringW(QVGetModule(), 10400, w, 0), 0);
  char a[4];
  EXPECT_EQ(QVLoadStringA(QVGetModule(), 10400, nullptr, 4), 0);
  EXPECT_EQ(QVLoadStringA(QVGetModule(), 10400, a, -1), 0);
}

TEST(QVCodePage, RoundTripsThroughAnsi) {
  const char16_t* texts[] = {u"", u"Auto Selecci\u00F3n", u"A4 210 x 297 mm", u"\u00C1\u00E9\u00ED\u00F1\u00FC"};
  for (const char16_t* t : texts) {
    const LONG live = KrtGlobalLiveBlocks();
    LPSTR a = QVUnicodeToMultibyte(t);
    ASSERT_NE(a, nullptr);
    // Every character in these texts takes one byte in the code page, so doubling the byte length
    // gives the UTF-16 length in bytes.
    EXPECT_EQ(QVStrlen(a) * 2, QVWStrlen(t));
    LPWSTR back = QVMultibyteToUnicode(a);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::u16string(back), std::u16string(t));
    GlobalFree(a);
    GlobalFree(back);
    EXPECT_EQ(KrtGlobalLiveBlocks(), live);
  }
  LPSTR a = QVUnicodeToMultibyte(u"Selecci\u00F3n");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a, "Selecci\xF3n");  // system code page byte
  GlobalFree(a);

  EXPECT_EQ(QVUnicodeToMultibyte(nullptr), nullptr);
  EXPECT_EQ(QVMultibyteToUnicode(nullptr), nullptr);
}

TEST(QVCodePage, CountedConversion) {
  INT n = 3;
  LPSTR a = QVMultiUnicodeToMultibyte(u"abcdef", &n);  // no terminator needed in the source
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a, "abc");
  EXPECT_EQ(n, 3);
  // Three bytes plus the added terminator.
  EXPECT_EQ(GlobalSize(a), 4u);
  GlobalFree(a);
  n = 0;
  a = QVMultiUnicodeToMultibyte(u"x", &n);
  // A count of 0 still gives a block, holding an empty string, that must be freed.
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a, "");
  GlobalFree(a);
  n = -1;
  EXPECT_EQ(QVMultiUnicodeToMultibyte(u"x", &n), nullptr);
  // A refused call leaves the count as it was.
  EXPECT_EQ(n, -1);
  EXPECT_EQ(QVMultiUnicodeToMultibyte(nullptr, &n), nullptr);
  EXPECT_EQ(QVMultiUnicodeToMultibyte(u"x", nullptr), nullptr);
}

TEST(QVCodePage, AllocationFailureGivesNull) {
  const LONG live = KrtGlobalLiveBlocks();
  // 1 makes the very next allocation fail. The countdown is set again before each call, and 0
  // switches it off.
  KrtGlobalFailAfter(1);
  EXPECT_EQ(QVUnicodeToMultibyte(u"abc"), nullptr);
  KrtGlobalFailAfter(1);
  EXPECT_EQ(QVMultibyteToUnicode("abc"), nullptr);
  KrtGlobalFailAfter(1);
  INT n = 3;
  EXPECT_EQ(QVMultiUnicodeToMultibyte(u"abc", &n), nullptr);
  EXPECT_EQ(n, 3);
  KrtGlobalFailAfter(0);
  EXPECT_EQ(KrtGlobalLiveBlocks(), live);
}

}  // namespace
