// Whole input files named on a tool's command line, read with a message
// that names the file and gives the system's own reason.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace krttools {

// Hears the bytes read so far of a long input.
using ReadProgressFn = std::function<void(size_t bytes)>;

// Reads what fd holds to its end into *out; 0, else the system's error.
inline int ReadToEnd(int fd, std::string* out, const ReadProgressFn& onRead = {}) {
  out->clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    out->append(buf, static_cast<size_t>(n));
    if (onRead) onRead(out->size());
  }
}

// Reads the file into *out; false with "<path>: <reason>" in *error. A
// folder is refused ("Is a directory"); pipes and devices are read to their
// end like files.
inline bool ReadInputFile(const std::string& path, std::string* out, std::string* error,
                          const ReadProgressFn& onRead = {}) {
  auto fail = [&](int err) {
    *error = path + ": " + std::strerror(err);
    return false;
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return fail(err);
  }
  const int err = ReadToEnd(fd, out, onRead);
  ::close(fd);
  return err == 0 || fail(err);
}

// The name of a tool's input as its messages give it: "-" is standard input.
inline std::string InputName(const std::string& arg) { return arg == "-" ? "standard input" : arg; }

// Reads the input a tool's FILE argument names, "-" being standard input.
inline bool ReadInputArgument(const std::string& arg, std::string* out, std::string* error,
                              const ReadProgressFn& onRead = {}) {
  if (arg != "-") return ReadInputFile(arg, out, error, onRead);
  const int err = ReadToEnd(STDIN_FILENO, out, onRead);
  if (err != 0) *error = "standard input: " + std::string(std::strerror(err));
  return err == 0;
}

}  // namespace krttools
