// Test support: a fixture that plays the 16-bit driver (libbridge32.so
// loaded, thunk connected) and a producer that writes ring records.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/ipc/process.h"
#include "platform/ipc/section.h"
#include "platform/ipc/thunk.h"
#include "platform/ipc/window.h"
#include "platform/spooler/spooler.h"
#include "win95/bridge/brthunk.h"
#include "win95/bridge/ringwriter.h"


// In the tests wParam is the number of records in the batch; a batch of 0 returns 0.
inline constexpr UINT kReplayRecords = WM_USER + 1;
// Answers 512 whatever its arguments, and 0 once the window is gone.
inline constexpr UINT kReplayQuery = WM_USER + 2;

class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string p = "brt" + std::to_string(getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Set before dlopen, because loading the library runs its constructor, which connects the
    // 32-bit half of the thunk.
    setenv("KRT_IPC_PREFIX", p.c_str(), 1);
    // The environment outlives a test: a program set by an earlier one would still be started
    // here.
    unsetenv("KRT_PGREPLAY");
    std::string lib = KrtDriverDir() + "/libbridge32.so";
    module_ = dlopen(lib.c_str(), RTLD_NOW);
    ASSERT_NE(module_, nullptr) << dlerror();
    THUNKDATA16 mine{kBrthunkSignature, kBrthunkChecksum};
    ASSERT_TRUE(ThunkConnect16(kBridgeModule32, &mine));
  }
  void TearDown() override {
    // A replay program left running by a failed test is ended here.
    for (DWORD pid : pids_)
      if (kill(static_cast<pid_t>(pid), 0) == 0) kill(static_cast<pid_t>(pid), SIGKILL);
    // Reaped before dlclose, whose destructor clears away what dead replay programs left.
    IpcReapChildren(5000);
    // Null when SetUp failed to load the library; TearDown still runs then.
    if (module_) dlclose(module_);
  }
  DWORD Call(WORD index, DWORD arg) {
    // A call that leaves the result unwritten shows up as this value, which fails the range check
    // in Start.
    DWORD r = 0xDEADBEEF;
    EXPECT_TRUE(ThunkCall16(kBridgeModule32, index, arg, &r));
    return r;
  }
  HWND Start(DWORD id) {
    DWORD w = Call(BRTHUNK_START_REPLAY, id);
    EXPECT_LT(w, 0x10000u);
    HWND h = reinterpret_cast<HWND>(static_cast<uintptr_t>(w));
    if (h) pids_.push_back(IpcGetWindowProcessId(h));
    return h;
  }

  void* module_ = nullptr;
  std::vector<DWORD> pids_;
};

inline std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

