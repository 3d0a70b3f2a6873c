// The engine's conversions in a named code page: Shift-JIS one character at
// a time, codes without a character, what fits, and the other code pages.
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/eng40.h"

namespace {

std::u16string ToWide(UINT cp, const std::string& mb, INT room, INT* result) {
  std::u16string w(64, u'\x5555');
  *result = EngMultiByteToWideChar(cp, reinterpret_cast<LPWSTR>(w.data()), room, const_cast<LPSTR>(mb.data()),
                                   INT(mb.size()));
  w.resize(*result > 0 ? size_t(*result) / 2 : 0);
  return w;
}

std::string ToMultiByte(UINT cp, const std::u16string& w, INT room, INT* result) {
  std::string mb(64, '\x55');
  *result = EngWideCharToMultiByte(cp, reinterpret_cast<LPWSTR>(const_cast<char16_t*>(w.data())), INT(w.size() * 2),
                                   mb.data(), room);
  mb.resize(*result > 0 ? size_t(*result) : 0);
  return mb;
}

TEST(EngCodePage, ShiftJisBothWays) {
  struct {
    UINT cp;
    std::string mb;
    INT room;
    std::u16string wide;
  } cases[] = {
      {932, "A\x82\xA0\xB1", 64, u"A\u3042\uFF71"},
      {0xFFFF, "\x88\x9F\x5C", 64, u"\u4E9C\\"},  // the code page a double-byte engine reports
      {932, "\x85\x40" "B", 64, std::u16string(u"\0B", 2)},  // a code without a character
      {932, "\x80\xA0", 64, std::u16string(2, u'\0')},
      {932, "C\x82", 64, std::u16string(u"C\0", 2)},  // a lead byte without its trail
      {932, "\x82\xA0\x82\xA2", 2, u"\u3042"},  // what fits
      {1252, "\x80" "e", 64, u"\u20ACe"},
      {1252, "abc", 4, u"ab"},
  };
  for (const auto& c : cases) {
    INT r = 0;
    EXPECT_EQ(ToWide(c.cp, c.mb, c.room, &r), c.wide) << c.cp << " " << c.mb;
    EXPECT_EQ(r, INT(c.wide.size() * 2));
  }
  struct {
    UINT cp;
    std::u16string wide;
    INT room;
    std::string mb;
  } back[] = {
      {932, u"A\u3042\uFF71", 64, "A\x82\xA0\xB1"},
      {932, u"\u7E8A", 64, "\xFA\x5C"},  // the code a shared character converts back to
      {932, u"\u20AC", 64, "?"},
      {932, u"\u3042\u3044", 3, "\x82\xA0"},  // a character that does not fit whole
      {1252, u"\u20AC", 64, "\x80"},
      {65001, u"a\u3042", 3, "a"},
  };
  for (const auto& c : back) {
    INT r = 0;
    EXPECT_EQ(ToMultiByte(c.cp, c.wide, c.room, &r), c.mb) << c.cp;
    EXPECT_EQ(r, INT(c.mb.size()));
  }
}

TEST(EngCodePage, RefusedArguments) {
  WCHAR w[4];
  CHAR mb[4] = "ab";
  EXPECT_EQ(EngMultiByteToWideChar(4242, w, 8, mb, 2), -1);
  EXPECT_EQ(EngWideCharToMultiByte(4242, w, 8, mb, 4), -1);
  EXPECT_EQ(EngMultiByteToWideChar(932, nullptr, 8, mb, 2), -1);
  EXPECT_EQ(EngMultiByteToWideChar(932, w, 8, nullptr, 2), -1);
  EXPECT_EQ(EngMultiByteToWideChar(932, w, -2, mb, 2), -1);
  EXPECT_EQ(EngWideCharToMultiByte(932, w, 8, nullptr, 4), -1);
  EXPECT_EQ(EngMultiByteToWideChar(932, w, 8, mb, 0), 0);
}

}  // namespace
