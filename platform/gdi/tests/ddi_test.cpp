// Engine palettes and the driver host's refusals.
#include <gtest/gtest.h>

#include "platform/base/lasterror.h"
#include "platform/gdi/ddi_host.h"

namespace {

TEST(EnginePalette, KeepsModeAndEntriesUntilDeleted) {
  LONG live = KrtPaletteLiveCount();
  ULONG entries[3] = {0x000000, 0x808080, 0xFFFFFF};
  HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 3, entries, 0, 0, 0);
  HPALETTE fields = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F);
  HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  ASSERT_NE(indexed, nullptr);
  ASSERT_NE(fields, nullptr);
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(KrtPaletteLiveCount(), live + 3);
  // The handle survives the 32-bit round trip DEVINFO makes it take.
  EXPECT_EQ(KrtPaletteFromValue(KrtPaletteValue(indexed)), indexed);
  ULONG mode = 0, got[4] = {};
  EXPECT_EQ(KrtPaletteQuery(indexed, &mode, 2, got), 3u);
  EXPECT_EQ(mode, static_cast<ULONG>(PAL_INDEXED));
  EXPECT_EQ(got[1], 0x808080u);
  EXPECT_EQ(got[2], 0u);  // only cMax entries are copied
  EXPECT_EQ(KrtPaletteQuery(fields, &mode, 4, got), 3u);
  EXPECT_EQ(mode, static_cast<ULONG>(PAL_BITFIELDS));
  EXPECT_EQ(got[0], 0xF800u);
  EXPECT_EQ(KrtPaletteQuery(rgb, &mode, 4, got), 0u);
  EXPECT_EQ(mode, static_cast<ULONG>(PAL_RGB));
  EXPECT_TRUE(EngDeletePalette(indexed));
  EXPECT_FALSE(EngDeletePalette(indexed));
  mode = 99;
  EXPECT_EQ(KrtPaletteQuery(indexed, &mode, 4, got), 0u);
  EXPECT_EQ(mode, 99u);
  EXPECT_TRUE(EngDeletePalette(fields));
  EXPECT_TRUE(EngDeletePalette(rgb));
  EXPECT_EQ(KrtPaletteLiveCount(), live);
}

TEST(EnginePalette, RefusesBadRequests) {
  ULONG one = 0;
  SetLastError(0);
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, &one, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 2, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(EngCreatePalette(0x40, 0, nullptr, 0, 0, 0), nullptr);
  EXPECT_FALSE(EngDeletePalette(nullptr));
}

TEST(DriverHost, MissingDriverOrArgumentsAreRefused) {
  SetLastError(0);
  EXPECT_EQ(KrtDdiLoadDriver(u"nosuchdriver.dll", DDI_DRIVER_VERSION_351), nullptr);
  EXPECT_NE(GetLastError(), 0u);
  SetLastError(0);
  EXPECT_EQ(KrtDdiLoadDriver(nullptr, DDI_DRIVER_VERSION_351), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(KrtDdiFunction(nullptr, 0), nullptr);
  EXPECT_EQ(KrtDdiEnablePDEV(nullptr, nullptr, u"x", nullptr), nullptr);
  KrtDdiUnloadDriver(nullptr);
  KrtDdiDisablePDEV(nullptr);
}

}  // namespace
