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

#include "platform/base/cleanup.h"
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

constexpr char kRuntimeRule[] = "a runtime folder is used only when it is this user's own, mode 0700";

// The runtime folder the session gave, open, where XDG_RUNTIME_DIR names
// one the base-directory rule takes: an absolute path to a folder of this
// user's own that nobody else may enter (mode 0700), so that nobody else can
// make, swap or fill what is made in it. -1 with *passed_over saying why
// it is not taken ("" when the variable is not set).
int RuntimeFolder(std::string* passed_over) {
  passed_over->clear();
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (!run || !*run) return -1;
  const std::string named = std::string("XDG_RUNTIME_DIR ") + run + " is not used: ";
  if (run[0] != '/') {
    *passed_over = named + "it is no absolute path";
    return -1;
  }
  const int fd = open(run, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *passed_over = named + KrtErrnoText(errno);
    return -1;
  }
  struct stat st;
  std::string why;
  if (fstat(fd, &st) != 0) {
    why = KrtErrnoText(errno);
  } else if (st.st_uid != geteuid()) {
    why = "it belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  } else if ((st.st_mode & 07777) != S_IRWXU) {
    why = "its mode is " + KrtModeText(st.st_mode);
  }
  if (why.empty()) return fd;
  close(fd);
  *passed_over = named + why + " (" + kRuntimeRule + ")";
  return -1;
}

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
  if (st.st_mode & (S_IRWXG | S_IRWXO))
    return path + ": the folder is open to other users (mode " + KrtModeText(st.st_mode) + ")" + kFolderRule;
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

// Opens the base folder: "krt" in the runtime folder where it is taken,
// else "ipc" in the state folder (which must itself serve). The descriptor
// with *path, or -1 as OpenChecked; *passed_over as RuntimeFolder, and
// where the names are kept instead.
int OpenBase(bool create, std::string* path, std::string* why, std::string* passed_over) {
  const int run = RuntimeFolder(passed_over);
  if (run >= 0) {
    *path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/krt";
    const int fd = OpenChecked(run, "krt", *path, create, why);
    const int err = errno;
    close(run);
    errno = err;
    return fd;
  }
  const std::string root = KrtStateRoot();
  *path = root + "/ipc";
  if (!passed_over->empty()) *passed_over += "; the names this user's processes meet by are kept in " + *path;
  if (const std::string fault = KrtStateRootFault(); !fault.empty()) {
    *why = fault;
    errno = EACCES;
    return -1;
  }
  const int r = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (r < 0 || fstat(r, &st) != 0 || !KrtStateOwnerFault(st, root, false).empty()) {
    *why = r < 0 ? KrtFailureText(root, errno) : "the state folder " + KrtStateOwnerFault(st, root, false);
    if (r >= 0) close(r);
    errno = EACCES;
    return -1;
  }
  const int fd = OpenChecked(r, "ipc", *path, create, why);
  const int err = errno;
  close(r);
  errno = err;
  return fd;
}

}  // namespace

Folder::~Folder() { Close(); }

Folder::Folder(Folder&& o) noexcept : fd_(o.fd_), up_(o.up_), ns_(std::move(o.ns_)), path_(std::move(o.path_)) {
  o.fd_ = o.up_ = -1;
}

Folder& Folder::operator=(Folder&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = o.fd_;
    up_ = o.up_;
    ns_ = std::move(o.ns_);
    path_ = std::move(o.path_);
    o.fd_ = o.up_ = -1;
  }
  return *this;
}

void Folder::Close() {
  if (fd_ >= 0) close(fd_);
  if (up_ >= 0) close(up_);
  fd_ = up_ = -1;
  ns_.clear();
  path_.clear();
}

bool Folder::Open(bool create, std::string* why_out, std::string* passed_out) {
  Close();
  std::string base, own_why, own_passed;
  std::string* why = why_out ? why_out : &own_why;
  const int b = OpenBase(create, &base, why, passed_out ? passed_out : &own_passed);
  if (b < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return false;
  }
  const std::string ns = NamespaceName();
  if (ns.empty()) {
    fd_ = b;
    path_ = base;
    return true;
  }
  fd_ = OpenChecked(b, ns, base + "/" + ns, create, why);
  if (fd_ < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    close(b);
    return false;
  }
  up_ = b;
  ns_ = ns;
  path_ = base + "/" + ns;
  return true;
}

bool Folder::Keep(Folder* into) const {
  into->Close();
  if (fd_ < 0) return false;
  // An open of its own, so that its lock is apart from this one's.
  into->fd_ = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  into->up_ = up_ >= 0 ? fcntl(up_, F_DUPFD_CLOEXEC, 0) : -1;
  if (into->fd_ < 0 || (up_ >= 0 && into->up_ < 0)) {
    into->Close();
    return false;
  }
  into->ns_ = ns_;
  into->path_ = path_;
  return true;
}

bool Folder::Lock() {
  for (int waited = 0; fd_ >= 0;) {
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      // A namespace folder that its last name's remover took away while
      // this one waited for the lock holds nothing any more: made anew, in
      // the base folder this one was opened in.
      struct stat st;
      if (fstat(fd_, &st) == 0 && st.st_nlink > 0) return true;
      if (up_ < 0) break;
      std::string why;
      close(fd_);
      fd_ = OpenChecked(up_, ns_, path_, true, &why);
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

void Folder::Unlock() {
  if (fd_ >= 0) flock(fd_, LOCK_UN);
}

std::string Folder::At(const std::string& file) const {
  return "/proc/self/fd/" + std::to_string(fd_) + "/" + file;
}

bool Folder::SocketAddress(const std::string& file, sockaddr_un* addr, socklen_t* len) const {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  const std::string at = At(file);
  if (file.empty() || fd_ < 0 || at.size() + 1 > sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, at.c_str(), at.size() + 1);
  *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at.size() + 1);
  return true;
}

void Folder::RemoveIfEmpty() {
  if (up_ >= 0 && fd_ >= 0) unlinkat(up_, ns_.c_str(), AT_REMOVEDIR);  // refused while a name is left
}

std::string FileName(char kind, const char* name) {
  if (!name || !*name) return "";
  std::string file = std::string(1, kind) + "." + KrtEscapeFileName(name);
  return file.size() > NAME_MAX ? "" : file;
}

void RemoveName(Folder* f, const std::string& file, const std::string& also) {
  if (f->fd() < 0 || file.empty()) return;
  // Without the folder's lock (not had in time) the name still goes; only
  // the folder stays.
  const bool locked = f->Lock();
  unlinkat(f->fd(), file.c_str(), 0);
  if (!also.empty()) unlinkat(f->fd(), also.c_str(), 0);
  if (locked) f->RemoveIfEmpty();
  f->Close();
}

std::string WindowLockFile(const std::string& socket_file) { return kWindowLock + socket_file.substr(1); }

bool SocketIsStale(const Folder& f, const std::string& file) {
  sockaddr_un addr;
  socklen_t len;
  if (!f.SocketAddress(file, &addr, &len)) return false;
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return false;
  int r;
  do r = connect(s, reinterpret_cast<sockaddr*>(&addr), len);
  while (r != 0 && errno == EINTR);
  const bool refused = r != 0 && errno == ECONNREFUSED;
  close(s);
  if (!refused) return false;
  const std::string lock = WindowLockFile(file);
  struct stat st;
  return fstatat(f.fd(), lock.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || KrtFileUnheld(f.fd(), lock.c_str());
}

bool SectionIsStale(const Folder& f, const std::string& file) { return KrtFileUnheld(f.fd(), file.c_str()); }

bool RemoveIfStale(const Folder& f, const std::string& file) {
  if (file.size() <= 2 || file[1] != '.') return false;
  if (file[0] == kWindowLock) {
    KrtRemoveUnheldFile(f.fd(), file.c_str());
    return false;
  }
  const bool stale = file[0] == kWindowName ? SocketIsStale(f, file) : file[0] == kSectionName && SectionIsStale(f, file);
  if (!stale || unlinkat(f.fd(), file.c_str(), 0) != 0) return false;
  if (file[0] == kWindowName) KrtRemoveUnheldFile(f.fd(), WindowLockFile(file).c_str());
  return true;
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
  std::string fault, passed_over;
  krt_ipc::Folder f;
  const bool open = f.Open(true, &fault, &passed_over);
  // A runtime folder passed over is said once: the names then go where
  // nobody expected them to, or would not go at all.
  if (!passed_over.empty())
    KrtSayStateFault("XDG_RUNTIME_DIR", passed_over);
  if (!open) {
    if (why) *why = fault;
    return "";
  }
  return f.path();
}

std::string IpcNamePath(char kind, const char* name) {
  std::string why;
  const std::string folder = IpcNameFolder(&why), file = krt_ipc::FileName(kind, name);
  return folder.empty() || file.empty() ? "" : folder + "/" + file;
}
