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

namespace {

// The notes of a device context's text keep the first sixteen different
// characters of each kind and count every one; a later one is marked as
// more; of the barcode strings refused for their size, the one furthest
// outside its face's sizes is kept; no handle is nobody's.
TEST(DriverHost, TextNotesCountAndKeep) {
  KRT_DDI_PDEV dc{};
  const HDEV h = KrtDdiDeviceHandle(&dc);
  for (ULONG c = 0x4E00; c < 0x4E00 + KRT_NOTE_MAX_CHARS; ++c) KrtEngNoteChar(h, KRT_NOTE_BOX, c);
  KrtEngNoteChar(h, KRT_NOTE_BOX, 0x4E00);
  const KRT_TEXTNOTES& n = dc.textNotes;
  EXPECT_EQ(n.chars[KRT_NOTE_BOX], KRT_NOTE_MAX_CHARS + 1u);
  EXPECT_EQ(n.keptCount[KRT_NOTE_BOX], static_cast<ULONG>(KRT_NOTE_MAX_CHARS));
  EXPECT_FALSE(n.more[KRT_NOTE_BOX]);
  KrtEngNoteChar(h, KRT_NOTE_BOX, 0x1F600);
  EXPECT_TRUE(n.more[KRT_NOTE_BOX]);
  EXPECT_EQ(n.kept[KRT_NOTE_BOX][KRT_NOTE_MAX_CHARS - 1], 0x4E00u + KRT_NOTE_MAX_CHARS - 1);
  EXPECT_EQ(n.chars[KRT_NOTE_DOT], 0u);
  KrtEngNoteChar(h, KRT_NOTE_CHAR_KINDS, 0x20AC);  // no such kind
  KrtEngNoteChar(nullptr, KRT_NOTE_DOT, 0x20AC);
  EXPECT_EQ(n.chars[KRT_NOTE_DOT], 0u);

  KrtEngNoteBarcode(h, KRT_NOTE_BAR_SIZE, 500, 599, 0);
  KrtEngNoteBarcode(h, KRT_NOTE_BAR_SIZE, 300, 359, 0);  // nearer its least
  KrtEngNoteBarcode(h, KRT_NOTE_BAR_SIZE, 250, 79, 115);  // further above its most
  KrtEngNoteBarcode(h, KRT_NOTE_BAR_RASTER, 0, 0, 0);
  EXPECT_EQ(n.barcodes[KRT_NOTE_BAR_SIZE], 3u);
  EXPECT_EQ(n.barcodes[KRT_NOTE_BAR_RASTER], 1u);
  EXPECT_EQ(n.barSize, 250);
  EXPECT_EQ(n.barLeast, 79);
  EXPECT_EQ(n.barMost, 115);
}

}  // namespace
