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
#include <string_view>

namespace krttools {

// Hears the bytes read so far of a long input.
using ReadProgressFn = std::function<void(size_t bytes)>;
// Hears each piece of an input as it is read; false stops the reading.
using ReadPieceFn = std::function<bool(std::string_view piece)>;

// Reads what fd holds to its end, or until onPiece stops it, piece by
// piece; 0, else the system's error.
inline int ReadPieces(int fd, const ReadPieceFn& onPiece) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0 || !onPiece(std::string_view(buf, static_cast<size_t>(n)))) return 0;
  }
}

// The pieces of an input gathered into *out, which starts empty.
inline ReadPieceFn GatherInto(std::string* out, const ReadProgressFn& onRead) {
  out->clear();
  return [out, onRead](std::string_view piece) {
    out->append(piece);
    if (onRead) onRead(out->size());
    return true;
  };
}

// Reads the file piece by piece; false with "<path>: <reason>" in *error.
// A folder is refused ("Is a directory"); pipes and devices are read to
// their end like files.
inline bool ReadInputFilePieces(const std::string& path, const ReadPieceFn& onPiece, std::string* error) {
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
  const int err = ReadPieces(fd, onPiece);
  ::close(fd);
  return err == 0 || fail(err);
}

// Reads the file into *out; false with "<path>: <reason>" in *error, as
// ReadInputFilePieces.
inline bool ReadInputFile(const std::string& path, std::string* out, std::string* error,
                          const ReadProgressFn& onRead = {}) {
  return ReadInputFilePieces(path, GatherInto(out, onRead), error);
}

// The name of a tool's input as its messages give it: "-" is standard input.
inline std::string InputName(const std::string& arg) { return arg == "-" ? "standard input" : arg; }

// Reads the input a tool's FILE argument names, "-" being standard input,
// piece by piece.
inline bool ReadInputArgumentPieces(const std::string& arg, const ReadPieceFn& onPiece, std::string* error) {
  if (arg != "-") return ReadInputFilePieces(arg, onPiece, error);
  const int err = ReadPieces(STDIN_FILENO, onPiece);
  if (err != 0) *error = "standard input: " + std::string(std::strerror(err));
  return err == 0;
}

// Reads the input a tool's FILE argument names, "-" being standard input.
inline bool ReadInputArgument(const std::string& arg, std::string* out, std::string* error,
                              const ReadProgressFn& onRead = {}) {
  return ReadInputArgumentPieces(arg, GatherInto(out, onRead), error);
}

}  // namespace krttools
