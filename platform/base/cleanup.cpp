#include "platform/base/cleanup.h"

#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// A slot holds any path the system can open: a state folder deep in the
// user's tree gives spool paths far longer than a file name.
struct Slot {
  std::atomic<int> state{0};  // 0 free, 1 being written, 2 file, 3 shared memory
  char name[PATH_MAX];
};
Slot g_slots[16];

void OnSignal(int sig) {
  // Only async-signal-safe calls here.
  for (Slot& s : g_slots) {
    int st = s.state.load();
    if (st == 2) ::unlink(s.name);
    if (st == 3) ::shm_unlink(s.name);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void KrtCleanupName(LPCSTR name, BOOL shm, BOOL add) {
  if (!name) return;
  size_t n = std::strlen(name);
  if (n == 0 || n >= sizeof g_slots[0].name) return;
  const int kind = shm ? 3 : 2;
  if (!add) {
    for (Slot& s : g_slots)
      if (s.state.load() == kind && std::strcmp(s.name, name) == 0) s.state.store(0);
    return;
  }
  for (Slot& s : g_slots) {
    int expect = 0;
    if (s.state.compare_exchange_strong(expect, 1)) {
      std::memcpy(s.name, name, n + 1);
      s.state.store(kind);
      return;
    }
  }
}

void KrtInstallSignalCleanup(void) {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    // A signal ignored when the program started stays ignored: a job started
    // under nohup, or in the background of a script, must outlive the hangup
    // or the interrupt its starter meant it to.
    struct sigaction was {};
    if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}
