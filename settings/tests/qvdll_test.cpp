// Companion DLLs load from the printer's driver directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/base/globalmem.h"
#include "platform/base/module.h"
#include "platform/spooler/spooler.h"
#include "settings/qvcommon.h"

namespace {

class QVDll : public ::testing::Test {
 protected:
  void SetUp() override {
    WCHAR name[] = u"ZARVO KRT-4100 Advanced";
    ASSERT_TRUE(OpenPrinterW(name, &printer_, nullptr));
    live_ = KrtGlobalLiveBlocks();
  }
  void TearDown() override {
    EXPECT_EQ(KrtGlobalLiveBlocks(), live_);  // the printer block is freed on every path
    ClosePrinter(printer_);
  }
  HANDLE printer_ = nullptr;
  LONG live_ = 0;
};

TEST_F(QVDll, LoadsFromTheDriverDirectory) {
  // The host library itself lies in the driver directory of the tests.
  HMODULE m = QVLoadDLL(printer_, u"platform.DLL");
  ASSERT_NE(m, nullptr);
  EXPECT_GT(reinterpret_cast<ULONG_PTR>(m), 32u);
  EXPECT_NE(GetProcAddress(m, "GlobalAlloc"), nullptr);
  EXPECT_TRUE(QVFreeDLL(m));
}

TEST_F(QVDll, FailuresGiveNull) {
  EXPECT_EQ(QVLoadDLL(printer_, u"nosuchmodule.DLL"), nullptr);
  EXPECT_EQ(QVLoadDLL(printer_, nullptr), nullptr);
  EXPECT_EQ(QVLoadDLL(nullptr, u"platform.DLL"), nullptr);
  // A path that would not fit in 260 characters is refused before loading.
  const std::u16string longName(300, u'x');
  EXPECT_EQ(QVLoadDLL(printer_, longName.c_str()), nullptr);
  // An allocation failure for the printer block.
  KrtGlobalFailAfter(1);
  EXPECT_EQ(QVLoadDLL(printer_, u"platform.DLL"), nullptr);
  KrtGlobalFailAfter(0);
}

TEST_F(QVDll, DriverDirectoryTooLongForThePath) {
  const char* old = std::getenv("KRT_DRIVER_DIR");
  const std::string saved = old ? old : "";
  setenv("KRT_DRIVER_DIR", ("/tmp/" + std::string(270, 'd')).c_str(), 1);
  EXPECT_EQ(QVLoadDLL(printer_, u"platform.DLL"), nullptr);
  if (old)
    setenv("KRT_DRIVER_DIR", saved.c_str(), 1);
  else
    unsetenv("KRT_DRIVER_DIR");
}

}  // namespace
