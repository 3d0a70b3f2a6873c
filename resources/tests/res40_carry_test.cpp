// The NT 4.0 set: two carrying libraries hold the same bytes, the key
// resources have the sizes and words the drivers read, and strings come as
// string blocks that the engine's resource lookup and LoadString both read.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvmodel40.h"
#include "settings/nt40/qvprop40.h"
#include "platform/base/module.h"
#include "platform/base/strblock.h"
#include "platform/gdi/eng40.h"
#include "resources/res40.h"

namespace {

std::vector<BYTE> Bytes(HMODULE m, WORD type, WORD id) {
  ULONG size = 0;
  auto* p = static_cast<const BYTE*>(EngFindResource(m, id, type, &size));
  return p ? std::vector<BYTE>(p, p + size) : std::vector<BYTE>();
}

TEST(Res40Carry, BothCarriersHoldIdenticalBytes) {
  HMODULE a = LoadLibraryA("res40_carrier_a.dll");
  HMODULE b = LoadLibraryA("res40_carrier_b.dll");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const struct {
    WORD type, id;
    size_t size;
  } cases[] = {{514, 1, 346}, {514, 2, 356}, {513, 1025, 650}, {515, 1026, 0},
               {523, 1, 1316}, {523, 2, 1316}, {524, 1, 848}, {524, 2, 848}};
  for (const auto& c : cases) {
    const std::vector<BYTE> x = Bytes(a, c.type, c.id), y = Bytes(b, c.type, c.id);
    ASSERT_FALSE(x.empty()) << c.type << "/" << c.id;
    if (c.size) {
      EXPECT_EQ(+x.size(), c.size) << c.type << "/" << c.id;
    }
    EXPECT_EQ(x, y) << c.type << "/" << c.id;
  }
  // The string block the engine lookup finds is the one LoadString reads.
  ULONG size = 0;
  auto* block = static_cast<const BYTE*>(EngFindResource(a, (20021 >> 4) + 1, RT_STRING_ID, &size));
  ASSERT_NE(block, nullptr);
  const BYTE* text = nullptr;
  const int n = KrtFindInStringBlock(block, size, 20021, &text);
  WCHAR w[64];
  ASSERT_EQ(LoadStringW(a, 20021, w, 64), n);
  EXPECT_EQ(std::memcmp(w, text, size_t(n) * 2), 0);
  EXPECT_EQ(std::u16string(w), u"Tama\u00F1o definido por el usuario");
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_TRUE(FreeLibrary(b));
}

TEST(Res40Images, KeyWordsOfTheModelTablesAndDefaults) {
  const std::vector<BYTE>* m2 = KrtRes40Image(514, 2);
  ASSERT_NE(m2, nullptr);
  auto word = [&](const std::vector<BYTE>& v, size_t w) { return WORD(v[2 * w] | (v[2 * w + 1] << 8)); };
  // Word area: the memory list of model 2 at index 77, its media list at 90.
  EXPECT_EQ(word(*m2, 63), 5);
  EXPECT_EQ(word(*m2, 64), 77);
  EXPECT_EQ(word(*m2, 82 + 77), 8192);
  EXPECT_EQ(word(*m2, 69), 90);
  EXPECT_EQ(word(*m2, 82 + 95), 54);
  EXPECT_EQ((*m2)[76], 0xDA);
  EXPECT_EQ((*m2)[77], 0xEF);
  EXPECT_EQ((*m2)[78], 1);
  const std::vector<BYTE>* d = KrtRes40Image(523, 1);
  ASSERT_NE(d, nullptr);
  QVDEVMODE40 dm;
  std::memcpy(&dm, d->data(), sizeof dm);
  EXPECT_EQ(+dm.dm.dmDriverVersion, QV40_RES_DRIVER_VERSION);
  EXPECT_EQ(+dm.mark, QV40_DEVMODE_MARK);
  EXPECT_EQ(+dm.watermark.fontId, 24);
  EXPECT_STREQ(dm.watermark.source, "Confidential");
  EXPECT_EQ(+dm.featureFlags, 0xC1);
  EXPECT_EQ(std::u16string(dm.modelName), u"ZARVO KRT-4100 Advanced");
  // Models' defaults differ in the model name only (and the device name).
  QVDEVMODE40 dm2;
  std::memcpy(&dm2, KrtRes40Image(523, 2)->data(), sizeof dm2);
  std::memcpy(dm2.modelName, dm.modelName, sizeof dm.modelName);
  std::memcpy(dm2.dm.dmDeviceName, dm.dm.dmDeviceName, sizeof dm.dm.dmDeviceName);
  EXPECT_EQ(std::memcmp(&dm, &dm2, sizeof dm), 0);
  QVDEVPROPERTY p;
  std::memcpy(&p, KrtRes40Image(524, 2)->data(), sizeof p);
  EXPECT_EQ(+p.memoryInstalled, 8192u);
  EXPECT_EQ(+p.panelWords[2], 60);
}

}  // namespace
