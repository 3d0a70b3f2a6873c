#include "platform/base/statefile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/base/paths.h"
#include "platform/base/say.h"

std::string KrtFileKindText(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "something other than a plain file";
}

std::string KrtModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

int KrtOpenPlainFileAs(const std::string& path, int oflags, unsigned mode, struct stat* st, mode_t* refused) {
  struct stat own{};
  struct stat* s = st ? st : &own;
  mode_t kind = 0;
  // Non-blocking open: a pipe without a writer must not hold the reader.
  int fd = ::open(path.c_str(), oflags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, static_cast<mode_t>(mode));
  int err = fd < 0 ? errno : 0;
  struct stat ls{};
  // A link in the name's last place is told from a loop in the folders
  // above it, which the refusal to follow reports alike; a folder, or a
  // socket, refuses the open itself.
  if (fd < 0 && (err == ELOOP || err == EISDIR || err == ENXIO) && ::lstat(path.c_str(), &ls) == 0 &&
      (err == ELOOP ? S_ISLNK(ls.st_mode) : !S_ISREG(ls.st_mode)))
    kind = ls.st_mode & S_IFMT;
  if (kind && err == ENXIO) err = EINVAL;
  // The descriptor itself is checked, so the name cannot be swapped for
  // something else between the open and the look.
  if (fd >= 0 && ::fstat(fd, s) != 0) err = errno;
  if (fd >= 0 && !err && !S_ISREG(s->st_mode)) {
    kind = s->st_mode & S_IFMT;
    err = S_ISDIR(s->st_mode) ? EISDIR : EINVAL;
  }
  if (fd >= 0 && err) {
    ::close(fd);
    fd = -1;
  }
  if (refused) *refused = kind;
  if (fd < 0) errno = err;
  return fd;
}

int KrtOpenPlainFile(const std::string& path, struct stat* st, std::string* why) {
  mode_t kind = 0;
  const int fd = KrtOpenPlainFileAs(path, O_RDONLY, 0, st, &kind);
  if (fd < 0 && why) {
    const int err = errno;
    *why = kind ? "is " + KrtFileKindText(kind) : "cannot be read: " + KrtErrnoText(err);
    errno = err;
  }
  return fd;
}

namespace {

std::string user_name(uid_t uid) {
  const passwd* pw = ::getpwuid(uid);
  return pw && pw->pw_name && *pw->pw_name ? std::string(pw->pw_name) : "uid " + std::to_string(uid);
}

std::string user_text(uid_t uid) {
  const std::string name = user_name(uid), id = "uid " + std::to_string(uid);
  return name == id ? id : name + " (" + id + ")";
}

}  // namespace

std::string KrtStateOwnerFault(const struct stat& st, const std::string& path, bool remedy) {
  if (st.st_uid != ::geteuid()) {
    return path + " belongs to " + user_text(st.st_uid) + ", not to " + user_text(::geteuid()) +
           (remedy ? "; remove it, or give it to " + user_name(::geteuid()) + " (chown), to use the state folder" : "");
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    return path + " is writable by other users (mode " + KrtModeText(st.st_mode) + ")" +
           (remedy ? "; take their write permission away (chmod go-w) to use the state folder" : "");
  }
  return "";
}

std::string KrtStateFileFault(const std::string& path, const struct stat* st) {
  if (!KrtInStateFolder(path)) return "";
  // Each folder from the state folder down to the file's own, opened one
  // in the other: a folder another user may write in lets that user swap
  // what lies in it. One that is not there, or a link, is left for the
  // read to name.
  const std::string root = KrtStateRoot();
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string at = root, fault;
  size_t from = root.size() + 1;
  for (;;) {
    struct stat ds;
    if (dir < 0 || ::fstat(dir, &ds) != 0) break;
    fault = KrtStateOwnerFault(ds, at, at != root);
    if (!fault.empty()) {
      if (at == root) fault = "the state folder " + fault + "; KRT_ROOT names the state folder to use";
      break;
    }
    const size_t slash = path.find('/', from);
    if (slash == std::string::npos || from > path.size()) break;
    const std::string name = path.substr(from, slash - from);
    at = path.substr(0, slash);
    from = slash + 1;
    const int next = name.empty() ? -1 : ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    dir = next;
  }
  if (dir >= 0) ::close(dir);
  if (fault.empty() && st && path != root) fault = KrtStateOwnerFault(*st, path, true);
  return fault;
}

bool KrtReadStateFile(const std::string& path, size_t max_bytes, std::vector<BYTE>* out, int* err) {
  int e = 0;
  int* ep = err ? err : &e;
  out->clear();
  struct stat st;
  int fd = KrtOpenPlainFile(path, &st, nullptr);
  if (fd < 0) {
    *ep = errno;
    return false;
  }
  // What another user could have written steers nothing of this user's:
  // the file opened is the file looked at.
  if (!KrtStateFileFault(path, &st).empty()) {
    ::close(fd);
    *ep = EPERM;
    return false;
  }
  if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
    ::close(fd);
    *ep = EFBIG;
    return false;
  }
  out->reserve(static_cast<size_t>(st.st_size));
  BYTE chunk[8192];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *ep = errno;
      ::close(fd);
      out->clear();
      return false;
    }
    if (n == 0) break;
    if (out->size() + static_cast<size_t>(n) > max_bytes) {  // grew while read
      *ep = EFBIG;
      ::close(fd);
      out->clear();
      return false;
    }
    out->insert(out->end(), chunk, chunk + n);
  }
  ::close(fd);
  return true;
}

int KrtCreateTempBeside(const std::string& path, unsigned mode, std::string* tmp_name) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char rnd[12];
    if (::getrandom(rnd, sizeof rnd, 0) != static_cast<ssize_t>(sizeof rnd)) {
      // No entropy source: the clock and the process still make a name
      // nobody can plant in advance for certain; O_EXCL keeps it safe.
      timespec ts{};
      ::clock_gettime(CLOCK_MONOTONIC, &ts);
      unsigned long long v = static_cast<unsigned long long>(ts.tv_nsec) ^
                             (static_cast<unsigned long long>(::getpid()) << 32) ^ static_cast<unsigned>(attempt);
      for (unsigned char& c : rnd) {
        c = static_cast<unsigned char>(v);
        v = v * 6364136223846793005ull + 1442695040888963407ull;
      }
    }
    std::string name = path + ".tmp-";
    for (unsigned char c : rnd) name += kDigits[c % 36];
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, KrtCreationMode(name, mode));
    if (fd >= 0) {
      *tmp_name = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool KrtWriteAll(int fd, const void* data, size_t size) {
  const BYTE* p = static_cast<const BYTE*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool KrtWriteStateFile(const std::string& path, const void* data, size_t size, unsigned mode) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  std::string tmp;
  int fd = KrtCreateTempBeside(path, mode, &tmp);
  if (fd < 0) return false;
  int err = KrtWriteAll(fd, data, size) ? 0 : errno;
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  // rename replaces a link itself, never the file it points to.
  if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(tmp.c_str());
    errno = err;
    return false;
  }
  return true;
}

bool KrtMakeStateDirs(const std::string& dir) {
  if (KrtMakesMissingHome(dir)) {
    errno = ENOENT;
    return false;
  }
  if (!KrtMakeDirs(dir)) return false;
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
    return false;
  }
  return true;
}

std::string KrtErrnoText(int err) {
  char buf[256];
  // The GNU strerror_r returns the text (maybe not in buf).
  return std::string(::strerror_r(err, buf, sizeof buf));
}

std::string KrtFailureText(const std::string& what, int err) { return what + ": " + KrtErrnoText(err); }

std::string KrtStateReadFailureText(const std::string& path, int err, size_t max_bytes) {
  if (err == EFBIG) return path + ": too large for its kind (more than " + std::to_string(max_bytes) + " bytes)";
  // The read refused what lies there: said by its kind, looked at anew
  // only for the words.
  struct stat st{};
  if (err == EPERM) {
    const std::string fault = KrtStateFileFault(path, ::lstat(path.c_str(), &st) == 0 ? &st : nullptr);
    if (!fault.empty()) return fault;
  }
  if ((err == EINVAL || err == EISDIR || err == ELOOP) && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return path + ": is " + KrtFileKindText(st.st_mode);
  if (err == EINVAL) return path + ": not a regular file";
  if (err == ELOOP) return path + ": is a symbolic link";
  return KrtFailureText(path, err);
}

void KrtSayStateFault(const std::string& path, const std::string& text) {
  static std::mutex mutex;
  static std::set<std::string> said;
  std::lock_guard<std::mutex> hold(mutex);
  if (said.insert(path).second) KrtSay("%s\n", text.c_str());
}

KrtFileLock::KrtFileLock(const std::string& path, int timeout_ms) {
  mode_t kind = 0;
  const int fd = KrtOpenPlainFileAs(path, O_RDWR | O_CREAT, 0600, nullptr, &kind);
  if (fd < 0) {
    const int e = errno;
    why_ = kind ? path + ": is " + KrtFileKindText(kind) : KrtFailureText(path, e);
    errno = e;
    return;
  }
  // Polled so that a holder that hangs cannot hold this process for good.
  for (int waited = 0;; waited += 5) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (waited >= timeout_ms) {
      errno = ETIMEDOUT;
      break;
    }
    ::usleep(5000);
  }
  const int e = errno;
  why_ = e == ETIMEDOUT ? path + ": held elsewhere for more than " + std::to_string((timeout_ms + 999) / 1000) + " s"
                        : KrtFailureText(path, e);
  ::close(fd);
  errno = e;
}

KrtFileLock::~KrtFileLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::string KrtEscapeFileName(const std::string& utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                 c == '-' || c == '_' || c == '(' || c == ')' || (c == '.' && i != 0);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}
