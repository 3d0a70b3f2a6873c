/*
 * Checks text conversion between code page bytes and UTF-16 in both directions, through two
 * families of calls. The first takes a code page and reports failure as a 0 result plus the last
 * error; the run-time forms return a status and count bytes on both sides. The expected ANSI bytes
 * rest on the ANSI code page being 1252, which the helper test confirms. The last error is shared
 * state, so several checks reset it before a call that has to fail.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"

namespace {

// Both fields spell the same text, and the test demands equality in both directions, so only text
// that converts without loss belongs here.
struct RoundTrip {
  UINT cp;
  std::string bytes;
  std::u16string wide;
};

TEST(CodePage, RoundTripsInEachCodePage) {
  const RoundTrip cases[] = {
      {CP_ACP, "Selecci\xF3n \x80 \x9F", u"Selección € Ÿ"},
      {1252, "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},  // undefined bytes keep their value
      {CP_OEMCP, "\xA4\xA5\x82", u"ñÑé"},
      {CP_UTF8, "Selecci\xC3\xB3n \xE2\x82\xAC \xF0\x9F\x98\x80", u"Selección € \U0001F600"},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.cp);
    // A null destination of size 0 asks for the needed length, in UTF-16 units and without a
    // terminator because the source length is explicit. The UTF-8 row turns 19 bytes into 14
    // units: its last character takes 4 bytes but 2 units.
    INT n = MultiByteToWideChar(c.cp, 0, c.bytes.data(), INT(c.bytes.size()), nullptr, 0);
    ASSERT_EQ(n, INT(c.wide.size()));
    std::u16string w(size_t(n), u'\0');
    ASSERT_EQ(MultiByteToWideChar(c.cp, 0, c.bytes.data(), INT(c.bytes.size()), w.data(), n), n);
    EXPECT_EQ(w, c.wide);
    INT m = WideCharToMultiByte(c.cp, 0, w.data(), n, nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(m, INT(c.bytes.size()));
    std::string b(size_t(m), '\0');
    ASSERT_EQ(WideCharToMultiByte(c.cp, 0, w.data(), n, b.data(), m, nullptr, nullptr), m);
    EXPECT_EQ(b, c.bytes);
  }
}

TEST(CodePage, UnmappableCharactersBecomeTheDefaultCharacter) {
  const char16_t* text = u"A\u0101\u4E2D\U0001F600z";  // ā, a CJK ideograph, a surrogate pair
  char out[16] = {};
  BOOL used = FALSE;
  INT n = WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof out, nullptr, &used);
  EXPECT_EQ(n, 7);  // A ? ? ? ? z NUL: each surrogate unit is a character of its own
  EXPECT_STREQ(out, "A????z");
  EXPECT_TRUE(used);
  // used still holds TRUE from the call before, so this also shows that a clean conversion writes
  // FALSE.
  n = WideCharToMultiByte(CP_ACP, 0, u"abc", -1, out, sizeof out, "#", &used);
  EXPECT_FALSE(used);
  // With an explicit length no NUL is written, so the result has to be cut by n and not read as a
  // C string.
  n = WideCharToMultiByte(CP_ACP, 0, u"a\u0101", 2, out, sizeof out, "#", &used);
  EXPECT_EQ(std::string(out, size_t(n)), "a#");
  EXPECT_TRUE(used);
}

TEST(CodePage, TerminatorSizeQueriesAndShortBuffers) {
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, nullptr, 0, nullptr, nullptr), 4);
  WCHAR w[3];
  SetLastError(0);
  // The text needs 4 units with its NUL and there is room for 3: the call fails outright and does
  // not cut the text.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, w, 3), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  char b[3];
  // The euro sign takes 3 bytes in UTF-8, one more than the room given.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", 1, b, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

  struct Bad {
    UINT cp;
    const char* src;
    INT n;
  };
  // In order: no source, a zero length, a negative length other than -1, and a code page that is
  // not supported.
  for (Bad c : {Bad{CP_ACP, nullptr, 3}, Bad{CP_ACP, "x", 0}, Bad{CP_ACP, "x", -2}, Bad{932, "x", 1}}) {
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(c.cp, 0, c.src, c.n, w, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  BOOL used;
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"x", 1, b, 3, nullptr, &used), 0);  // no default char in UTF-8
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(CodePage, MalformedUtf8) {
  const char bad[] = "a\xC3(\xED\xA0\x80z";  // a cut sequence and an encoded surrogate
  WCHAR w[16];
  INT n = MultiByteToWideChar(CP_UTF8, 0, bad, -1, w, 16);
  ASSERT_GT(n, 0);
  EXPECT_EQ(w[0], u'a');
  EXPECT_EQ(w[1], 0xFFFD);
  EXPECT_EQ(w[2], u'(');
  // n counts the NUL, so the last character sits at n - 2. Indexing from the end avoids fixing how
  // many replacement characters the encoded surrogate yields.
  EXPECT_EQ(w[n - 2], u'z');
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad, -1, w, 16), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  char b[8];
  const WCHAR lone[] = {u'a', 0xD800, u'b'};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, b, 8, nullptr, nullptr), 0);
  // Without the strict flag the lone surrogate becomes U+FFFD, which is 3 bytes: 1 + 3 + 1 = 5.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, b, 8, nullptr, nullptr), 5);
  // The literal is split because a b straight after \xBD would be read as another hex digit.
  EXPECT_EQ(std::string(b, 5), "a\xEF\xBF\xBD" "b");
}

// The run-time forms count bytes on both sides, as the settings library's
// conversions expect: size of n wide bytes, then N of n + 2 bytes into
// size + 1 bytes.
TEST(CodePage, RunTimeFormsCountBytes) {
  const char16_t* src = u"Bandeja \u00D1\u4E2D";
  // The text is 10 units long: 8 for the word and its space, then two more characters.
  ULONG wbytes = 10 * 2;
  ULONG size = 0;
  ASSERT_EQ(RtlUnicodeToMultiByteSize(&size, src, wbytes), STATUS_SUCCESS);
  EXPECT_EQ(size, 10u);
  char out[11];
  std::memset(out, 'x', sizeof out);
  ULONG written = 0;
  // The two extra source bytes are the terminator. As out was filled with x, the NUL that ends the
  // string can only come from this call.
  ASSERT_EQ(RtlUnicodeToMultiByteN(out, size + 1, &written, src, wbytes + 2), STATUS_SUCCESS);
  EXPECT_EQ(written, 11u);
  EXPECT_STREQ(out, "Bandeja \xD1?");

  // A short destination is cut at a whole character and is not an error.
  char small[4];
  ASSERT_EQ(RtlUnicodeToMultiByteN(small, 4, &written, src, wbytes), STATUS_SUCCESS);
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(std::string(small, 4), "Band");

  const char* ansi = "Auto Selecci\xF3n";
  ULONG n = ULONG(std::strlen(ansi));
  ASSERT_EQ(RtlMultiByteToUnicodeSize(&size, ansi, n), STATUS_SUCCESS);
  EXPECT_EQ(size, n * 2);
  WCHAR w[16];
  ASSERT_EQ(RtlMultiByteToUnicodeN(w, size + 2, &written, ansi, n + 1), STATUS_SUCCESS);
  EXPECT_EQ(written, (n + 1) * 2);
  EXPECT_EQ(std::u16string(w), u"Auto Selección");
  ASSERT_EQ(RtlMultiByteToUnicodeN(w, 7, &written, ansi, n), STATUS_SUCCESS);  // odd room: 3 characters
  EXPECT_EQ(written, 6u);

  EXPECT_EQ(RtlUnicodeToMultiByteSize(nullptr, src, 2), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(RtlMultiByteToUnicodeN(w, 16, &written, nullptr, 3), STATUS_INVALID_PARAMETER);
}

TEST(CodePage, Helpers) {
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(KrtWideToUtf8(KrtUtf8ToWide("\xC3\xB1 \xF0\x9F\x98\x80")), "\xC3\xB1 \xF0\x9F\x98\x80");
  // Byte 0x80 is the euro sign in 1252, hence three UTF-8 bytes.
  EXPECT_EQ(KrtAnsiToUtf8("\xF1\x80"), "\xC3\xB1\xE2\x82\xAC");
  EXPECT_EQ(KrtUtf8ToAnsi("\xC3\xB1\xE4\xB8\xAD"), "\xF1?");
  EXPECT_EQ(lstrlenW(u"abc"), 3);
  EXPECT_EQ(lstrlenW(nullptr), 0);
}

}  // namespace
