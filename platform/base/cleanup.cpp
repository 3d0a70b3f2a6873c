#include "platform/base/cleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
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

// How long a maker waits at most for a sweep to let its new file go.
constexpr int kHoldWaitMs = 5000;

int KrtHoldFile(int fd) {
  const int hold = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (hold < 0) return -1;
  // A sweep that opened the file before the lock was asked for takes it
  // first and removes the file: the file is then no more. A sweep holds it
  // for a moment only; the wait for it is bounded all the same.
  int r = -1;
  for (int waited = 0; (r = ::flock(hold, LOCK_SH | LOCK_NB)) != 0 && (errno == EWOULDBLOCK || errno == EINTR);
       ++waited) {
    if (waited >= kHoldWaitMs) {
      errno = ETIMEDOUT;
      break;
    }
    ::usleep(1000);
  }
  struct stat st;
  if (r == 0 && ::fstat(hold, &st) == 0 && st.st_nlink > 0) return hold;
  const int err = r == 0 ? ENOENT : errno;
  ::close(hold);
  errno = err;
  return -1;
}

// How often a maker makes its file anew that a sweep took from it.
constexpr int kMakeAttempts = 3;

int KrtMakeHeldFile(std::string* path, bool unique, int* hold, bool* made) {
  const std::string pattern = *path;
  *hold = -1;
  for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
    *path = pattern;
    const int fd = unique ? ::mkostemps(path->data(), 4, O_CLOEXEC)
                          : ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    *made = fd >= 0;
    if (fd < 0) {
      const int err = errno;
      *path = pattern;
      errno = err;
      return -1;
    }
    *hold = KrtHoldFile(fd);
    if (*hold >= 0) return fd;
    const int err = errno;
    ::close(fd);
    if (err != ENOENT) {
      ::unlink(path->c_str());
      errno = err;
      return -1;
    }
  }
  errno = ENOENT;
  return -1;
}

namespace {

// The file, opened without following a link, with its lock taken when
// nobody else holds it: its descriptor, else -1. What is no plain file (a
// link, a pipe, a device) holds no lock and is not opened: the folder's
// own descriptor stands for it.
int TakeUnheld(int dir, LPCSTR name, struct stat* st) {
  if (::fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (!S_ISREG(st->st_mode)) return ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, st) == 0) return fd;
  ::close(fd);
  return -1;
}

}  // namespace

BOOL KrtFileUnheld(int dir, LPCSTR name) {
  struct stat st;
  const int fd = name ? TakeUnheld(dir, name, &st) : -1;
  if (fd < 0) return FALSE;
  ::close(fd);
  return TRUE;
}

BOOL KrtRemoveUnheldFile(int dir, LPCSTR name) {
  struct stat st, now;
  const int fd = name ? TakeUnheld(dir, name, &st) : -1;
  if (fd < 0) return FALSE;
  // Only the file whose lock was had goes, not one made under its name since.
  const bool same = ::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
                    now.st_ino == st.st_ino;
  const bool removed = same && ::unlinkat(dir, name, 0) == 0;
  ::close(fd);
  return removed ? TRUE : FALSE;
}
