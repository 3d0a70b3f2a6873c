// Test support: a window's name held by somebody who never takes a
// connection, and a wait for a job that such a name might hold up.
#pragma once
#include <fcntl.h>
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

#include "platform/ipc/ipcname.h"

// The address of a caption's window in this process's namespace, through
// a descriptor of the names folder (a test's folder can be deeper than a
// socket address holds); the descriptor, to close once the address is
// used, or -1.
inline int WindowAddress(const char* caption, sockaddr_un* addr, socklen_t* len) {
  const std::string path = IpcNamePath('w', caption);
  const size_t slash = path.rfind('/');
  const int folder = slash == std::string::npos ? -1 : open(path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return -1;
  const std::string at = "/proc/self/fd/" + std::to_string(folder) + path.substr(slash);
  *addr = sockaddr_un{};
  addr->sun_family = AF_UNIX;
  std::memcpy(addr->sun_path, at.c_str(), std::min(at.size(), sizeof addr->sun_path - 1));
  *len = static_cast<socklen_t>(sizeof *addr);
  return folder;
}

// Binds the caption's window name and listens, taking no connection: the
// socket, -1 when the name cannot be had.
inline int ListenUnserved(const char* caption) {
  sockaddr_un addr;
  socklen_t len;
  const int folder = WindowAddress(caption, &addr, &len);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool ok = folder >= 0 && fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(fd, 0) == 0;
  if (folder >= 0) close(folder);
  if (ok) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// Takes the one place in the queue of a listener that takes no connection:
// the connection, which nobody takes; -1 when it cannot.
inline int FillQueue(const char* caption) {
  sockaddr_un addr;
  socklen_t len;
  const int folder = WindowAddress(caption, &addr, &len);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const bool ok = folder >= 0 && fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
  if (folder >= 0) close(folder);
  if (ok) return fd;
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
