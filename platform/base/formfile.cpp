#include "platform/base/formfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/base/statefile.h"

namespace {

// What a file that is not a regular file is, in words.
std::string KindText(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return S_ISREG(mode) ? "" : "not a regular file";
}

bool ReadAt(int fd, BYTE* out, size_t n, off_t at, size_t* got) {
  *got = 0;
  while (*got < n) {
    const ssize_t r = ::pread(fd, out + *got, n - *got, at + static_cast<off_t>(*got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;
    *got += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

std::string KrtFormCommandsFault(unsigned long long count, int first) {
  if (count > KRT_FORM_COMMANDS_MAX)
    return "holds " + std::to_string(count) + " bytes of commands, more than a page holds (at most " +
           std::to_string(KRT_FORM_COMMANDS_MAX) + ")";
  if (count == 0 || first == KRT_FORM_COMMAND_LEAD) return "";
  char at[8];
  std::snprintf(at, sizeof at, "0x%02x", first & 0xFF);
  return std::string("holds no page-language commands (they begin with byte ") + at + ", not GS)";
}

std::string KrtFormFileFault(const std::string& path, bool withHeader) {
  int err = 0;
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return "cannot be read: " + KrtErrnoText(errno);
  if (!S_ISREG(st.st_mode)) return "is " + KindText(st.st_mode);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno == ELOOP ? "is " + KindText(S_IFLNK) : "cannot be read: " + KrtErrnoText(errno);
  std::string why;
  BYTE head[4];
  size_t got = 0;
  unsigned long long header = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (!S_ISREG(st.st_mode)) {
    why = "is " + KindText(st.st_mode);
  } else if (withHeader && !ReadAt(fd, head, 4, 0, &got)) {
    err = errno;
  } else if (withHeader && got != 4) {
    why = "has no header size in its " + std::to_string(st.st_size) + " bytes";
  } else {
    const unsigned long long size = static_cast<unsigned long long>(st.st_size);
    for (int k = 0; withHeader && k < 4; ++k) header |= static_cast<unsigned long long>(head[k]) << (8 * k);
    if (withHeader && (header < 4 || header > size)) {
      why = "has a header size of " + std::to_string(header) + " outside its " + std::to_string(size) + " bytes";
    } else if (!ReadAt(fd, head, 1, static_cast<off_t>(header), &got)) {
      err = errno;
    } else {
      why = KrtFormCommandsFault(got == 1 ? size - header : 0, head[0]);
    }
  }
  ::close(fd);
  return err ? "cannot be read: " + KrtErrnoText(err) : why;
}

std::string KrtFormTargetFault(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return "";
  return KindText(st.st_mode);
}
