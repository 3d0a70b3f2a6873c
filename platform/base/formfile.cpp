/*
 * Judges whether a file can be sent as a page-language form, and answers with the reason as text,
 * where empty means no fault. The checks build on each other: the header size is read first, and
 * it fixes where the commands start and how many bytes they have. Reads use pread, so the
 * descriptor's file position stays where its owner left it.
 */
#include "platform/base/formfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/base/statefile.h"

namespace {

// Reaching the end of the file early still returns true, so callers must compare *got with what
// they asked for.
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

std::string CannotRead(int err) { return "cannot be read: " + KrtErrnoText(err); }

}  // namespace

std::string KrtFormCommandsFault(unsigned long long count, int first) {
  if (count > KRT_FORM_COMMANDS_MAX)
    return "holds " + std::to_string(count) + " bytes of commands, more than a page holds (at most " +
           std::to_string(KRT_FORM_COMMANDS_MAX) + ")";
  // The count is tested first because first holds no real byte when there are no commands.
  if (count == 0 || first == KRT_FORM_COMMAND_LEAD) return "";
  char at[8];
  std::snprintf(at, sizeof at, "0x%02x", first & 0xFF);
  return std::string("holds no page-language commands (they begin with byte ") + at + ", not GS)";
}

std::string KrtFormHeaderFault(int fd, unsigned long long size, bool withHeader, unsigned long long* header) {
  *header = 0;
  if (!withHeader) return "";
  BYTE head[4];
  size_t got = 0;
  if (!ReadAt(fd, head, 4, 0, &got)) return CannotRead(errno);
  if (got != 4) return "has no header size in its " + std::to_string(size) + " bytes";
  unsigned long long h = 0;
  // Little-endian: bytes 10 01 00 00 give 0x110, or 272. The size includes these four bytes, hence
  // the minimum of 4; a header filling the whole file passes.
  for (int k = 0; k < 4; ++k) h |= static_cast<unsigned long long>(head[k]) << (8 * k);
  if (h < 4 || h > size)
    return "has a header size of " + std::to_string(h) + " outside its " + std::to_string(size) + " bytes";
  *header = h;
  return "";
}

std::string KrtFormContentFault(int fd, unsigned long long size, bool withHeader, unsigned long long* header) {
  std::string why = KrtFormHeaderFault(fd, size, withHeader, header);
  if (!why.empty()) return why;
  BYTE first = 0;
  size_t got = 0;
  if (!ReadAt(fd, &first, 1, static_cast<off_t>(*header), &got)) return CannotRead(errno);
  // With size 100 and header 16, 84 bytes of commands are judged.
  return KrtFormCommandsFault(got == 1 ? size - *header : 0, first);
}

// On success the caller owns the descriptor and must close it.
int KrtOpenFormFile(const std::string& path, bool withHeader, unsigned long long* header, unsigned long long* size,
                    std::string* why) {
  std::string own;
  if (why == nullptr) why = &own;
  struct stat st{};
  const int fd = KrtOpenPlainFile(path, &st, why);
  if (fd < 0) return -1;
  *size = static_cast<unsigned long long>(st.st_size);
  *why = KrtFormContentFault(fd, *size, withHeader, header);
  if (why->empty()) return fd;
  ::close(fd);
  return -1;
}

std::string KrtFormFileFault(const std::string& path, bool withHeader) {
  unsigned long long header = 0, size = 0;
  std::string why;
  const int fd = KrtOpenFormFile(path, withHeader, &header, &size, &why);
  if (fd >= 0) ::close(fd);
  return why;
}

std::string KrtFormTargetFault(const std::string& path) {
  struct stat st{};
  // lstat judges a symbolic link itself, not its target; a path it cannot examine reports no
  // fault.
  if (::lstat(path.c_str(), &st) != 0) return "";
  return KrtFileKindText(st.st_mode);
}
