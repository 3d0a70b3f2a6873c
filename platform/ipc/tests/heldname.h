// Test support: a window's name held by somebody who never takes a
// connection, and a wait for a job that such a name might hold up.
#pragma once
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

// The address of the first slot of a caption's window in this process's
// namespace (KRT_IPC_PREFIX); its length.
inline socklen_t WindowAddress(const char* caption, sockaddr_un* addr) {
  const char* prefix = std::getenv("KRT_IPC_PREFIX");
  const std::string name = std::string("krt-window:") + (prefix ? prefix : "") + ":" + caption;
  *addr = sockaddr_un{};
  addr->sun_family = AF_UNIX;
  const size_t n = std::min(name.size(), sizeof addr->sun_path - 1);
  std::memcpy(addr->sun_path + 1, name.data(), n);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

// Binds the caption's window name and listens, taking no connection: the
// socket, -1 when the name cannot be had.
inline int ListenUnserved(const char* caption) {
  sockaddr_un addr;
  const socklen_t len = WindowAddress(caption, &addr);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(fd, 0) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// Takes the one place in the queue of a listener that takes no connection:
// the connection, which nobody takes; -1 when it cannot.
inline int FillQueue(const char* caption) {
  sockaddr_un addr;
  const socklen_t len = WindowAddress(caption, &addr);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// Waits up to ms for the child, the leader of its own process group, to
// end; a child still running then is ended with its group. True when it
// ended by itself; *status gets its wait status.
inline bool EndsWithin(pid_t child, int ms, int* status) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (waitpid(child, status, WNOHANG) == child) return true;
    usleep(10000);
  }
  // Its group is asked to end first: a replay program killed outright
  // leaves its shared section behind, one that ends on a signal removes it.
  // Whatever of the group is still there after 5 s is killed.
  kill(-child, SIGTERM);
  bool reaped = false;
  for (int waited = 0; waited < 5000 && (!reaped || kill(-child, 0) == 0); waited += 10) {
    reaped = reaped || waitpid(child, status, WNOHANG) == child;
    usleep(10000);
  }
  kill(-child, SIGKILL);
  if (!reaped) waitpid(child, status, 0);
  return false;
}
