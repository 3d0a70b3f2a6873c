// The status-monitor stand-in, started as the settings DLL starts it: the
// arguments it got, the printer-information block it leaves under
// HKEY_CURRENT_USER for the report file, byte for byte, and a command line
// of another form.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/paths.h"
#include "platform/base/registry.h"
#include "platform/base/statefile.h"
#include "platform/ipc/process.h"
#include "platform/outside/statusmon/statusmon.h"

namespace {

namespace fs = std::filesystem;

class StatusMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = KrtStateRoot() + "/statusmon";
    fs::remove_all(dir_);
    // The program from a folder whose name has blanks.
    const std::string folder = KrtStateRoot() + "/Program Files/ZARVO Monitor";
    fs::create_directories(folder);
    program_ = folder + "/status monitor";
    fs::copy_file(KRT_STATUSMON_PATH, program_, fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    fs::remove_all(KrtStateRoot() + "/Program Files");
  }
  void Report(const std::string& text) {
    ASSERT_TRUE(KrtMakeStateDirs(dir_));
    ASSERT_TRUE(KrtWriteStateFile(dir_ + "/report", text.data(), text.size()));
  }
  // Runs the program with the command line; its exit status.
  DWORD Run(const std::string& line) {
    std::string copy = line;
    STARTUPINFOA si{};
    si.cb = 68;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessA(program_.c_str(), copy.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    if (pi.hProcess == nullptr) return 999;
    EXPECT_EQ(IpcWaitForProcess(pi.hProcess, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 999;
    IpcGetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
  }
  // The arguments of each recorded run.
  std::vector<std::vector<std::string>> Runs() {
    std::vector<std::vector<std::string>> runs;
    if (!fs::exists(dir_ + "/runs")) return runs;
    for (const auto& f : fs::directory_iterator(dir_ + "/runs")) {
      std::vector<BYTE> bytes;
      int err = 0;
      EXPECT_TRUE(KrtReadStateFile(f.path().string(), 4096, &bytes, &err));
      std::vector<std::string> args;
      std::string cur;
      for (BYTE b : bytes) {
        if (b == 0) {
          args.push_back(cur);
          cur.clear();
        } else {
          cur += static_cast<char>(b);
        }
      }
      runs.push_back(args);
    }
    return runs;
  }
  // The block and its size value under the printer's key, or empty.
  std::vector<BYTE> Block(const std::string& keyName, DWORD* size) {
    HKEY k = nullptr;
    char key[300];
    std::snprintf(key, sizeof key, KRT_PRINTERINFO_KEY, keyName.c_str());
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return {};
    DWORD type = 0, cb = sizeof *size;
    EXPECT_EQ(RegQueryValueExA(k, KRT_PRINTERINFO_SIZE_VALUE, nullptr, &type, reinterpret_cast<LPBYTE>(size), &cb),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    std::vector<BYTE> v(4096);
    cb = static_cast<DWORD>(v.size());
    EXPECT_EQ(RegQueryValueExA(k, KRT_PRINTERINFO_VALUE, nullptr, &type, v.data(), &cb), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    v.resize(cb);
    RegCloseKey(k);
    return v;
  }
  std::string dir_, program_;
};

void Put(std::vector<BYTE>* b, DWORD v) {
  for (int k = 0; k < 4; ++k) b->push_back(static_cast<BYTE>(v >> (8 * k)));
}

TEST_F(StatusMonitor, RecordsItsArgumentsAndWritesTheBlockTheReportAsksFor) {
  Report("sources 9 13 0\ncards 2\ncard 80010000 Bar Code Card\nmemory 8192\nduplex 1\n");
  EXPECT_EQ(Run("\"" + program_ + "\" /P \"Office\\KRT\" /D \"ZARVO\" /O \"LPT1:\" /M \"\""), 0u);
  const std::vector<std::vector<std::string>> runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{program_, "/P", "Office\\KRT", "/D", "ZARVO", "/O", "LPT1:", "/M", ""}));

  std::vector<BYTE> want;
  for (DWORD v : {48u, 1u, 0u, 0u, 0u, 3u, 48u, 2u, 60u, 8192u, 0u, 1u}) Put(&want, v);
  for (DWORD p : {9u, 13u, 0u}) Put(&want, p);
  Put(&want, 0x80010000u);
  const char name[32] = "Bar Code Card";
  want.insert(want.end(), name, name + 32);
  DWORD size = 0;
  // The key names the printer with its backslash as a comma.
  EXPECT_EQ(Block("Office,KRT", &size), want);
  EXPECT_EQ(size, want.size());

  // Parts the report leaves out are not in the block.
  Report("memory 4096\n");
  EXPECT_EQ(Run("\"" + program_ + "\" /P \"Office\\KRT\" /D \"ZARVO KRT\" /O \"LPT1:\" /M \"KRT\""), 0u);
  want.clear();
  for (DWORD v : {48u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 4096u, 0u, 0u}) Put(&want, v);
  EXPECT_EQ(Block("Office,KRT", &size), want);
  EXPECT_EQ(size, 48u);
}

TEST_F(StatusMonitor, WithoutAReportOrWithAnotherCommandLineItWritesNoBlock) {
  EXPECT_EQ(Run("\"" + program_ + "\" /P \"KRT none\" /D \"ZARVO KRT\" /O \"LPT1:\" /M \"KRT\""), 0u);
  DWORD size = 0;
  EXPECT_TRUE(Block("KRT none", &size).empty());
  Report("memory 4096\n");
  EXPECT_EQ(Run("\"" + program_ + "\" /P \"KRT none\" /D \"ZARVO KRT\""), 2u);
  Report("colour 1\n");
  EXPECT_EQ(Run("\"" + program_ + "\" /P \"KRT none\" /D \"ZARVO KRT\" /O \"LPT1:\" /M \"KRT\""), 2u);
  EXPECT_TRUE(Block("KRT none", &size).empty());
  EXPECT_EQ(Runs().size(), 3u);  // every run is recorded
}

// A line read only in part would put a block of other values than the
// report's under the printer's key.
TEST_F(StatusMonitor, AReportLineItCannotReadWholeWritesNoBlock) {
  for (const char* report : {"sources 9 x 1\n", "sources 9 -13\n", "memory -1\n", "memory 4294967296\n",
                             "memory 8192 KB\n", "cards\n", "cards 2 3\n", "duplex 1x\n", "card x80010000 Card\n",
                             "card 100000000 Card\n"}) {
    SCOPED_TRACE(report);
    Report(report);
    EXPECT_EQ(Run("\"" + program_ + "\" /P \"KRT part\" /D \"ZARVO KRT\" /O \"LPT1:\" /M \"KRT\""), 2u);
    DWORD size = 0;
    EXPECT_TRUE(Block("KRT part", &size).empty());
  }
  // The largest values are read whole.
  Report("memory 4294967295\ncards 1\ncard FFFFFFFF Card\n");
  EXPECT_EQ(Run("\"" + program_ + "\" /P \"KRT whole\" /D \"ZARVO KRT\" /O \"LPT1:\" /M \"KRT\""), 0u);
  DWORD size = 0;
  const std::vector<BYTE> block = Block("KRT whole", &size);
  ASSERT_EQ(block.size(), 48u + 4u + 32u);
  EXPECT_EQ(std::memcmp(block.data() + 36, "\xFF\xFF\xFF\xFF", 4), 0);  // memory
  EXPECT_EQ(std::memcmp(block.data() + 48, "\xFF\xFF\xFF\xFF", 4), 0);  // the card's state
}

}  // namespace
