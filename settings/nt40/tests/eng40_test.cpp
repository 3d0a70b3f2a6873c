// The engine services the NT 4.0 settings run on in kernel mode.
#include <cstring>
#include <vector>

#include "settings/nt40/tests/qv40test.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"

namespace {

TEST(Eng40, PoolAndUserMemory) {
  // Counts are compared with this starting value, so blocks already live elsewhere in the process
  // do not matter.
  const LONG live = KrtEngLiveBlocks();
  auto* p = static_cast<BYTE*>(EngAllocMem(0, 100, 0x6D767144));
  auto* u = static_cast<BYTE*>(EngAllocUserMem(64, 0));
  ASSERT_NE(p, nullptr);
  ASSERT_NE(u, nullptr);
  // The block was requested with flags 0, not FL_ZERO_MEMORY, and must still read as zeros.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
  EXPECT_EQ(KrtEngMemSize(p), 100u);
  // Pool and user memory share one counter, so the two allocations raise it by 2.
  EXPECT_EQ(KrtEngLiveBlocks(), live + 2);
  EngFreeMem(p);
  EngFreeUserMem(u);
  EngFreeMem(nullptr);
  EXPECT_EQ(KrtEngLiveBlocks(), live);
  EXPECT_EQ(EngAllocMem(FL_ZERO_MEMORY, 0, 0), nullptr);
  EXPECT_EQ(KrtEngMemSize(nullptr), 0u);
}

TEST(Eng40, ModulesAndResources) {
  // A carrier of the NT 4.0 set in the driver directory, as rendr40 loads
  // its own file for its resources.
  WCHAR path[] = u"res40_carrier_a.dll";
  HANDLE m = EngLoadModule(path);
  if (m == nullptr) GTEST_SKIP() << "carrier not built";
  ULONG size = 0;
  auto* model = static_cast<const BYTE*>(EngFindResource(m, 1, 514, &size));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(size, 346u);
  EXPECT_EQ(model[2], 1);
  // size still holds 346 from the successful lookup; a failed one must reset it to 0.
  EXPECT_EQ(EngFindResource(m, 3, 514, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(EngFindResource(m, 0, 514, &size), nullptr);
  EXPECT_EQ(EngFindResource(nullptr, 1, 514, &size), nullptr);
  EngFreeModule(m);
  EXPECT_EQ(EngLoadModule(nullptr), nullptr);
}

class Eng40Printer : public Svc40Test {};
INSTANTIATE_TEST_SUITE_P(Kernel, Eng40Printer, ::testing::Values(&QV40KernelServices));

TEST_P(Eng40Printer, PrinterInformationDataAndForms) {
  HANDLE h = Printer1();
  DWORD needed = 0;
  // Clearing the last error first proves that the 122 (insufficient buffer) comes from this size
  // query.
  SetLastError(0);
  EXPECT_FALSE(EngGetPrinter(h, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), 122u);
  ASSERT_GT(needed, 0u);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EngGetPrinter(h, 2, buf.data(), needed, &needed));
  // The buffer just held level 2, so this refusal is about the level, not the room.
  EXPECT_FALSE(EngGetPrinter(h, 1, buf.data(), needed, &needed));
  const BYTE value[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"QVTest"), REG_BINARY, const_cast<BYTE*>(value), 10), 0u);
  BYTE small[4];
  DWORD type = 0;
  // The error is the return value here, not the last error, and needed reports the full 10 bytes.
  EXPECT_EQ(EngGetPrinterData(h, const_cast<LPWSTR>(u"QVTest"), &type, small, 4, &needed), ERROR_MORE_DATA);
  EXPECT_EQ(needed, 10u);
  DWORD returned = 0;
  EXPECT_FALSE(EngEnumForms(h, 1, nullptr, 0, &needed, &returned));
  std::vector<BYTE> forms(needed);
  ASSERT_TRUE(EngEnumForms(h, 1, forms.data(), needed, &needed, &returned));
  ASSERT_GT(returned, 0u);
  // pName points into the forms buffer, which must outlive f.
  const auto* f = reinterpret_cast<const FORM_INFO_1W*>(forms.data());
  EXPECT_EQ(std::u16string(f[0].pName), u"Letter");
  EXPECT_EQ(f[0].Size.cx, 215900);  // micrometres
  EXPECT_FALSE(EngEnumForms(h, 2, forms.data(), needed, &needed, &returned));
}

TEST(Eng40, CodePagesConversionsAndLastError) {
  USHORT oem = 0, ansi = 0;
  EngGetCurrentCodePage(&oem, &ansi);
  EXPECT_EQ(oem, 850);
  EXPECT_EQ(ansi, 1252);
  KrtEngSetCodePage(0xFFFF, 0);
  EXPECT_EQ(GETACP(), 0xFFFF);
  // The code page is shared state, so 850 is put back for the tests that follow.
  KrtEngSetCodePage(850, 0);
  EXPECT_EQ(GETACP(), 850);
  WCHAR w[8] = {};
  ULONG n = 0;
  // The literal is split because the hex escape would otherwise take the following "a" as another
  // digit.
  CHAR text[] = "Ma\xF1" "ana";
  EngMultiByteToUnicodeN(w, sizeof w, &n, text, 6);
  // Lengths are in bytes: 6 characters give 12.
  EXPECT_EQ(n, 12u);
  EXPECT_EQ(std::u16string(w), u"Ma\u00F1ana");
  CHAR back[4] = {};
  EngUnicodeToMultiByteN(back, 3, &n, w, 12);  // cut to what fits
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(back, 3), "Ma\xF1");
  EngSetLastError(1234);
  EXPECT_EQ(GetLastError(), 1234u);
}

}  // namespace
