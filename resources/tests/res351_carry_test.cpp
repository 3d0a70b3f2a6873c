// Two libraries that carry the set, loaded like driver DLLs, hold the same
// bytes under their own module handles.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/module.h"
#include "resources/res351.h"

namespace {

std::vector<BYTE> Bytes(HMODULE m, WORD type, WORD id) {
  HRSRC r = FindResourceA(m, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
  if (r == nullptr) return {};
  const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(m, r)));
  return std::vector<BYTE>(p, p + SizeofResource(m, r));
}

TEST(Res351Carry, BothCarriersHoldIdenticalBytes) {
  HMODULE a = LoadLibraryA("res351_carrier_a.dll");
  HMODULE b = LoadLibraryA("res351_carrier_b.dll");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a, b);
  const struct {
    WORD type, id;
    size_t size;
  } cases[] = {{513, 1, 150}, {514, 1, 381}, {514, 2, 395}, {515, 1, 138}, {515, 2, 138}, {523, 1, 0}};
  for (const auto& c : cases) {
    const std::vector<BYTE> x = Bytes(a, c.type, c.id), y = Bytes(b, c.type, c.id);
    ASSERT_FALSE(x.empty()) << c.type << "/" << c.id;
    if (c.size) {
      EXPECT_EQ(x.size(), c.size) << c.type << "/" << c.id;
    }
    EXPECT_EQ(x, y) << c.type << "/" << c.id;
  }
  // String tables too: the paper names of both languages.
  WCHAR w[64];
  EXPECT_EQ(LoadStringW(a, 20409, w, 64), 15);
  EXPECT_EQ(std::u16string(w), u"A4 210 x 297 mm");
  EXPECT_EQ(LoadStringW(b, 10400, w, 64), 9);
  EXPECT_EQ(std::u16string(w), u"Sin Papel");
  // The test program itself carries nothing.
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(514)), nullptr);
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_TRUE(FreeLibrary(b));
}

}  // namespace
