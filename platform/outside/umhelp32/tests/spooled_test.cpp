// The module as the spooler runs it for a printer whose printer data names
// it: the port receives the module's output, a job the module refuses is
// not delivered and says why, and a module that cannot be loaded stops
// the job before it starts.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/spooler/spooler.h"

namespace fs = std::filesystem;

namespace {

std::string Rec(uint32_t code, uint32_t value) {
  std::string r = "begin ";
  for (uint32_t v : {code, value})
    for (int k = 0; k < 4; ++k) r += static_cast<char>((v >> (8 * k)) & 0xFF);
  return r;
}

std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class Spooled : public ::testing::Test {
 protected:
  void SetUp() override {
    KrtSpoolerSetAdministrator(TRUE);
    KrtSpoolerBypassUserModeDriver(FALSE);
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = KrtStateRoot() + "/output/test-out/" + test;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    name_ = "Module " + test;
    KrtDeletePrinter(name_.c_str());
    ASSERT_TRUE(KrtCreatePrinter(name_.c_str(), "ZARVO KRT-4100 Advanced", ("file:" + dir_ + "/port.prn").c_str()));
    std::u16string n = W(name_);
    PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(n.data(), &h_, &def));
  }
  void TearDown() override {
    KrtSpoolerBypassUserModeDriver(FALSE);
    if (h_) ClosePrinter(h_);
    KrtDeletePrinter(name_.c_str());
    EXPECT_EQ(KrtSpoolerOpenHandles(), 0);
  }
  void NameModule(const std::u16string& module) {
    std::u16string value = u"SPLUserModePrinterDriver";
    ASSERT_EQ(SetPrinterDataW(h_, value.data(), REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t*>(module.c_str())),
                              static_cast<DWORD>((module.size() + 1) * 2)),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  // The job's writes, each one WritePrinter as the driver's channel
  // flushes; whether it ended delivered.
  bool Job(const std::vector<std::string>& writes) {
    std::u16string doc = u"job";
    DOC_INFO_1W di{doc.data(), nullptr, nullptr};
    if (!StartDocPrinterW(h_, 1, reinterpret_cast<LPBYTE>(&di))) return false;
    bool ok = true;
    for (const std::string& w : writes) {
      DWORD written = 0;
      ok = ok && WritePrinter(h_, const_cast<char*>(w.data()), static_cast<DWORD>(w.size()), &written) &&
           written == w.size();
    }
    return EndDocPrinter(h_) && ok;
  }
  std::string Port() const {
    std::ifstream f(dir_ + "/port.prn", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
  }
  std::string dir_, name_;
  HANDLE h_ = nullptr;
};

const std::vector<std::string> kJob = {"START", Rec(20, 0), "PAGE\x1d" "1coO\x0c", Rec(30, 0), "END"};

TEST_F(Spooled, ThePortReceivesTheModulesOutput) {
  NameModule(u"umhelp32.dll");
  ASSERT_TRUE(Job(kJob)) << KrtSpoolerLastFailure();
  EXPECT_EQ(Port(), "STARTPAGE\x1d" "1coO\x0c" "END");
  // With the module bypassed the driver's own stream arrives as written.
  KrtSpoolerBypassUserModeDriver(TRUE);
  ASSERT_TRUE(Job(kJob)) << KrtSpoolerLastFailure();
  std::string raw;
  for (const std::string& w : kJob) raw += w;
  EXPECT_EQ(Port(), raw);
}

TEST_F(Spooled, ARefusedJobIsNotDeliveredAndSaysWhy) {
  NameModule(u"umhelp32.dll");
  ASSERT_TRUE(Job({"OLD"}));
  EXPECT_FALSE(Job({"START", Rec(20, 0), "PAGE", Rec(77, 0), "END"}));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_NE(std::string(KrtSpoolerLastFailure()).find("umhelp32: unknown record 77/0"), std::string::npos)
      << KrtSpoolerLastFailure();
  EXPECT_EQ(Port(), "OLD");
  // A write that is not one whole record is the printer's data, delivered.
  ASSERT_TRUE(Job({"START", Rec(30, 0).substr(0, 9)})) << KrtSpoolerLastFailure();
  EXPECT_EQ(Port(), "START" + Rec(30, 0).substr(0, 9));
}

// The settings the handle's jobs are printed with (ResetPrinterW, as the
// engine sets a device context's devmode) reach the module: the eject it
// adds to a sheet the job leaves half filled carries their copy count.
TEST_F(Spooled, TheJobsSettingsReachTheModule) {
  NameModule(u"umhelp32.dll");
  const std::vector<std::string> halfSheet = {"START", Rec(20, 0), "PAGE", Rec(30, 0), "END"};
  ASSERT_TRUE(Job(halfSheet)) << KrtSpoolerLastFailure();
  EXPECT_EQ(Port(), "STARTPAGE\x1d" "1coO\x0c" "END");
  std::vector<BYTE> dm(220, 0);
  dm[68] = 220;                 // dmSize
  dm[86] = 3;                   // dmCopies
  PRINTER_DEFAULTSW defaults{nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), 0};
  ASSERT_TRUE(ResetPrinterW(h_, &defaults));
  ASSERT_TRUE(Job(halfSheet)) << KrtSpoolerLastFailure();
  EXPECT_EQ(Port(), "STARTPAGE\x1d" "3coO\x0c" "END");
}

TEST_F(Spooled, AModuleThatCannotBeLoadedStopsTheJob) {
  NameModule(u"nosuchmodule.dll");
  std::u16string doc = u"job";
  DOC_INFO_1W di{doc.data(), nullptr, nullptr};
  EXPECT_EQ(StartDocPrinterW(h_, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_NE(std::string(KrtSpoolerLastFailure()).find("\"nosuchmodule.dll\" cannot be loaded"), std::string::npos)
      << KrtSpoolerLastFailure();
  EXPECT_FALSE(fs::exists(dir_ + "/port.prn"));
}

}  // namespace
