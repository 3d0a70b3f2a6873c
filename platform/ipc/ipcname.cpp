#include "platform/ipc/ipcname.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/base/statefile.h"
#include "platform/ipc/process.h"

namespace krt_ipc {
namespace {

constexpr char kNamespacePrefix[] = "n.";  // a namespace's folder in the base folder
constexpr int kLockWaitMs = 5000;
constexpr char kFolderRule[] =
    "; this user's shared sections and windows are kept only in a folder of its own, mode 0700";

// The base folder: the user's runtime folder where the session has one,
// else the state folder's.
std::string BaseFolder() { return KrtNamesBaseFolder(); }

std::string NamespaceName() {
  const char* p = std::getenv("KRT_IPC_PREFIX");
  return p && *p ? kNamespacePrefix + KrtEscapeFileName(p) : std::string();
}

// What is wrong with a folder that opened as fd, for a message; "" when it
// is this user's own and closed to everybody else.
std::string Fault(int fd, const std::string& path) {
  struct stat st;
  if (fstat(fd, &st) != 0) return path + ": " + KrtErrnoText(errno);
  if (st.st_uid != geteuid())
    return path + ": the folder belongs to another user (uid " + std::to_string(st.st_uid) + ")" + kFolderRule;
  if (st.st_mode & (S_IRWXG | S_IRWXO)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return path + ": the folder is open to other users (mode " + mode + ")" + kFolderRule;
  }
  return "";
}

// Opens the folder name of the folder dir (AT_FDCWD: a path), never
// through a link, making it (mode 0700) when it is missing and create is
// set. -1 with *why, or with errno ENOENT and no why when it is missing.
int OpenChecked(int dir, const std::string& name, const std::string& path, bool create, std::string* why) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      *why = Fault(fd, path);
      if (why->empty()) return fd;
      close(fd);
      errno = EACCES;
      return -1;
    }
    const int err = errno;
    if (err == ENOENT && create && (mkdirat(dir, name.c_str(), 0700) == 0 || errno == EEXIST)) continue;
    if (err == ENOENT && !create) {
      why->clear();
      errno = ENOENT;
      return -1;
    }
    struct stat st;
    if ((err == ELOOP || err == ENOTDIR) && fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      *why = path + (S_ISLNK(st.st_mode) ? ": is a symbolic link" : ": is no folder") + kFolderRule;
    else
      *why = path + ": " + KrtErrnoText(err == ENOENT ? errno : err);
    errno = EACCES;
    return -1;
  }
  *why = path + ": " + KrtErrnoText(ENOENT);
  errno = EACCES;
  return -1;
}

// Opens the folder at path (its base, and the namespace's own under it when
// one is given): the descriptor, -1 as OpenChecked.
int OpenFolderAt(const std::string& base, const std::string& ns, bool create, std::string* why) {
  const int b = OpenChecked(AT_FDCWD, base, base, create, why);
  if (b < 0 || ns.empty()) return b;
  const int fd = OpenChecked(b, ns, base + "/" + ns, create, why);
  const int err = errno;
  close(b);
  errno = err;
  return fd;
}

}  // namespace

Folder::~Folder() {
  if (fd_ >= 0) close(fd_);
}

bool Folder::Open(bool create) {
  if (fd_ >= 0) close(fd_);
  const std::string base = BaseFolder(), ns = NamespaceName();
  std::string why;
  fd_ = OpenFolderAt(base, ns, create, &why);
  if (fd_ < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return false;
  }
  path_ = ns.empty() ? base : base + "/" + ns;
  removable_ = !ns.empty();
  return true;
}

bool Folder::OpenPath(const std::string& path) {
  if (fd_ >= 0) close(fd_);
  std::string why;
  fd_ = OpenChecked(AT_FDCWD, path, path, false, &why);
  if (fd_ < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return false;
  }
  const size_t up = path.rfind('/');
  path_ = path;
  removable_ = path.compare(up == std::string::npos ? 0 : up + 1, 2, kNamespacePrefix) == 0;
  named_ = true;
  return true;
}

bool Folder::Lock() {
  for (int waited = 0; fd_ >= 0;) {
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      // A namespace folder that its last name's remover took away while
      // this one waited for the lock holds nothing any more: made anew.
      struct stat st;
      if (fstat(fd_, &st) == 0 && st.st_nlink > 0) return true;
      if (named_ || !Open(true)) return false;
      continue;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (waited >= kLockWaitMs) {
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    usleep(1000);
    ++waited;
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

bool Folder::SocketAddress(const std::string& file, sockaddr_un* addr, socklen_t* len) const {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  std::string at = path_ + "/" + file;
  if (at.size() + 1 > sizeof addr->sun_path) at = "/proc/self/fd/" + std::to_string(fd_) + "/" + file;
  if (file.empty() || at.size() + 1 > sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, at.c_str(), at.size() + 1);
  *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at.size() + 1);
  return true;
}

void Folder::RemoveIfEmpty() {
  if (removable_ && fd_ >= 0) rmdir(path_.c_str());  // refused while a name is left
}

std::string FileName(char kind, const char* name) {
  if (!name || !*name) return "";
  std::string file = std::string(1, kind) + "." + KrtEscapeFileName(name);
  return file.size() > NAME_MAX ? "" : file;
}

void RemoveName(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  const std::string folder = path.substr(0, slash), file = path.substr(slash + 1);
  Folder f;
  // Without the folder's lock (not had in time) the name still goes; only
  // the folder stays.
  const bool locked = f.OpenPath(folder) && f.Lock();
  unlink(path.c_str());
  if (locked) f.RemoveIfEmpty();
}

bool SocketIsStale(const Folder& f, const std::string& file) {
  sockaddr_un addr;
  socklen_t len;
  if (!f.SocketAddress(file, &addr, &len)) return false;
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return false;
  int r;
  do r = connect(s, reinterpret_cast<sockaddr*>(&addr), len);
  while (r != 0 && errno == EINTR);
  const bool stale = r != 0 && errno == ECONNREFUSED;
  close(s);
  return stale;
}

bool SectionIsStale(const Folder& f, const std::string& file) {
  const int fd = openat(f.fd(), file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool stale = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return stale;
}

bool RemoveIfStale(const Folder& f, const std::string& file) {
  const bool stale = file.size() > 2 && file[1] == '.' &&
                     (file[0] == kWindowName ? SocketIsStale(f, file) : file[0] == kSectionName && SectionIsStale(f, file));
  return stale && unlinkat(f.fd(), file.c_str(), 0) == 0;
}

}  // namespace krt_ipc

DWORD IpcRemoveStaleNames(void) {
  krt_ipc::Folder f;
  if (!f.Open(false) || !f.Lock()) return 0;
  const int list = dup(f.fd());
  DIR* d = list >= 0 ? fdopendir(list) : nullptr;
  if (!d) {
    if (list >= 0) close(list);
    return 0;
  }
  std::vector<std::string> files;
  while (const dirent* e = readdir(d)) files.push_back(e->d_name);
  closedir(d);
  DWORD removed = 0;
  for (const std::string& file : files)
    if (krt_ipc::RemoveIfStale(f, file)) ++removed;
  f.RemoveIfEmpty();
  return removed;
}

std::string IpcNameFolder(std::string* why) {
  std::string fault;
  const std::string base = krt_ipc::BaseFolder(), ns = krt_ipc::NamespaceName();
  const int fd = krt_ipc::OpenFolderAt(base, ns, true, &fault);
  if (fd < 0) {
    if (why) *why = fault;
    return "";
  }
  close(fd);
  return ns.empty() ? base : base + "/" + ns;
}

std::string IpcNamePath(char kind, const char* name) {
  std::string why;
  const std::string folder = IpcNameFolder(&why), file = krt_ipc::FileName(kind, name);
  return folder.empty() || file.empty() ? "" : folder + "/" + file;
}
