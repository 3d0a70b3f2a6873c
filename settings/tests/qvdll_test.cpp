// Companion DLLs load from the printer's driver directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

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

// The NT 4.0 settings DLL looks in the "2" subfolder of the driver directory.
TEST_F(QVDll, Nt40LoaderUsesTheSubfolder) {
  const char* old = std::getenv("KRT_DRIVER_DIR");
  ASSERT_NE(old, nullptr);
  const std::string saved = old;
  char tmpl[] = "/tmp/krt-dll40-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  ASSERT_EQ(mkdir((dir + "/2").c_str(), 0700), 0);
  ASSERT_EQ(symlink((saved + "/libplatform.so").c_str(), (dir + "/2/libplatform.so").c_str()), 0);
  setenv("KRT_DRIVER_DIR", dir.c_str(), 1);
  // Not in the directory itself, found in its subfolder.
  EXPECT_EQ(QVLoadDLL(printer_, u"platform.DLL"), nullptr);
  HMODULE m = QVLoadDLL40(printer_, u"platform.DLL");
  EXPECT_NE(m, nullptr);
  if (m) {
    EXPECT_TRUE(QVFreeDLL(m));
  }
  EXPECT_EQ(QVLoadDLL40(printer_, u"nosuchmodule.DLL"), nullptr);
  setenv("KRT_DRIVER_DIR", saved.c_str(), 1);
  unlink((dir + "/2/libplatform.so").c_str());
  rmdir((dir + "/2").c_str());
  rmdir(dir.c_str());
}

}  // namespace
