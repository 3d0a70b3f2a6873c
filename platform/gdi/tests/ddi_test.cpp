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
// more; no handle is nobody's.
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
}

// Barcode strings are kept once each, the first sixteen, a later one
// marked as more; a held run is dropped when continued, and kept when
// another note follows or the notes are read; a face and a text are cut
// to what is kept.
TEST(DriverHost, TextNotesKeepBarcodeStrings) {
  KRT_DDI_PDEV dc{};
  const HDEV h = KrtDdiDeviceHandle(&dc);
  const KRT_TEXTNOTES& n = dc.textNotes;
  auto note = [](ULONG cause, ULONG first) {
    KRT_BARNOTE b{};
    b.cause = cause;
    KrtBarNoteSetFace(&b, reinterpret_cast<LPCWSTR>(u"ZARVO JAN-13"));
    for (ULONG c = first; c < first + 3; ++c) KrtBarNoteAddChar(&b, c);
    return b;
  };
  const KRT_BARNOTE a = note(KRT_NOTE_BAR_SIZE, '1');
  KrtEngNoteBarcode(h, &a);
  KrtEngNoteBarcode(h, &a);
  KRT_BARNOTE bigger = a;
  bigger.size = 300;
  KrtEngNoteBarcode(h, &bigger);
  EXPECT_EQ(n.barCount, 2u);

  const KRT_BARNOTE held = note(KRT_NOTE_BAR_LENGTH, '4');
  KrtEngHoldBarcode(h, &held);
  EXPECT_EQ(n.barCount, 2u);
  KrtEngDropHeldBarcode(h);
  EXPECT_EQ(KrtTextNotesFinal(&n).barCount, 2u);
  KrtEngHoldBarcode(h, &held);
  EXPECT_EQ(KrtTextNotesFinal(&n).barCount, 3u);
  const KRT_BARNOTE other = note(KRT_NOTE_BAR_CHAR, 'X');
  KrtEngNoteBarcode(h, &other);
  ASSERT_EQ(n.barCount, 4u);
  EXPECT_FALSE(n.haveHeld);
  EXPECT_EQ(n.bars[2].cause, static_cast<ULONG>(KRT_NOTE_BAR_LENGTH));
  EXPECT_EQ(n.bars[3].text[0], static_cast<ULONG>('X'));

  for (ULONG i = 0; n.barCount < KRT_NOTE_MAX_BARS; ++i) {
    const KRT_BARNOTE more = note(KRT_NOTE_BAR_ANGLE, 0x100 + i);
    KrtEngNoteBarcode(h, &more);
  }
  EXPECT_FALSE(n.barMore);
  const KRT_BARNOTE last = note(KRT_NOTE_BAR_ANGLE, 'a');
  KrtEngNoteBarcode(h, &last);
  EXPECT_TRUE(n.barMore);
  EXPECT_EQ(n.barCount, static_cast<ULONG>(KRT_NOTE_MAX_BARS));
  const KRT_BARNOTE bad = note(KRT_NOTE_BAR_CAUSES, '1');  // no such cause
  KrtEngNoteBarcode(nullptr, &a);
  KrtEngHoldBarcode(h, &bad);
  EXPECT_FALSE(n.haveHeld);

  KRT_BARNOTE b{};
  KrtBarNoteSetFace(&b, reinterpret_cast<LPCWSTR>(u"ZARVO A face name longer than the kept thirty-one"));
  EXPECT_EQ(b.face[KRT_NOTE_BAR_FACE - 1], 0);
  EXPECT_EQ(b.face[KRT_NOTE_BAR_FACE - 2], static_cast<WCHAR>(u't'));
  for (ULONG c = 0; c <= KRT_NOTE_BAR_TEXT; ++c) KrtBarNoteAddChar(&b, '0' + c % 10);
  EXPECT_EQ(b.textCount, static_cast<ULONG>(KRT_NOTE_BAR_TEXT));
  EXPECT_TRUE(b.textCut);
}

}  // namespace
