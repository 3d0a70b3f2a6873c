// The halftone pattern size by resolution, and the stored halftone block
// taken only when it has exactly its size.
#include <gtest/gtest.h>

#include <vector>

#include "platform/spooler/spooler.h"
#include "settings/htinfo.h"

namespace {

// The smaller of the two resolutions decides: 900 x 1200 gives 9, as 900 does. Lower bounds count
// as inside, so 179 gives 3 and 180 gives 5. The smaller flag goes one size down, from 5 to 3 at
// 300.
TEST(HtInfo, PatternSizeBySmallerResolution) {
  struct Case {
    ULONG x, y;
    BOOL smaller;
    ULONG size;
  } cases[] = {{179, 600, FALSE, 3}, {180, 180, FALSE, 5}, {300, 300, FALSE, 5}, {399, 900, FALSE, 5},
               {600, 600, FALSE, 7}, {900, 1200, FALSE, 9},  {1200, 1200, FALSE, 11}, {2399, 2400, FALSE, 13},
               {2400, 2400, FALSE, 15}, {9600, 9600, FALSE, 15}, {300, 300, TRUE, 3},  {2400, 2400, TRUE, 13}};
  for (const Case& c : cases)
    EXPECT_EQ(PickDefaultHTPatSize(c.x, c.y, c.smaller), c.size) << c.x << "x" << c.y << " " << c.smaller;
  // The built-in block has to agree with the picker at 300 dpi, so both change together.
  EXPECT_EQ(QVDefDevHTInfo.HTPatternSize, PickDefaultHTPatSize(300, 300, FALSE));
}

TEST(HtInfo, StoredBlockOnlyAtItsSize) {
  char name[] = "ZARVO KRT-4100 Advanced";
  KrtDeletePrinter(name);
  PRINTER_DEFAULTSA def{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterA(name, &h, &def));
  DEVHTINFO out{}, mark{};
  // A marker that shows whether a refused read touched the caller's block.
  mark.HTPatternSize = 42;
  out = mark;
  EXPECT_FALSE(QVReadDevHTInfo(h, &out));  // none stored
  WCHAR value[] = QV_REG_HTINFO;
  for (size_t size : {size_t(128), size_t(133), sizeof(DEVHTINFO)}) {
    // Every byte is 9, so an accepted block reads back as 0x09090909, while a refused one leaves
    // 42.
    std::vector<BYTE> bytes(size, 9);
    ASSERT_EQ(SetPrinterDataW(h, value, REG_BINARY, bytes.data(), static_cast<DWORD>(size)),
              static_cast<DWORD>(ERROR_SUCCESS));
    out = mark;
    EXPECT_EQ(QVReadDevHTInfo(h, &out), size == sizeof(DEVHTINFO) ? TRUE : FALSE) << size;
    EXPECT_EQ(out.HTPatternSize, size == sizeof(DEVHTINFO) ? 0x09090909u : 42u) << size;
  }
  ClosePrinter(h);
}

}  // namespace
