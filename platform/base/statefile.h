// Files of the state folder: whole-file reads that refuse what is not a
// plain file of a sane size, whole-file replacement through an exclusive
// temporary, and cross-process locks. None of them follows a symbolic link
// in the file's own name, so a planted link cannot send a write out of the
// folder or make a reader wait on a pipe or a device.
#pragma once
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

// What lies at a name when it is no plain file, in words: "a folder",
// "a named pipe", "a character device", "a block device", "a socket", "a
// symbolic link" (mode's file type, as lstat gives it); "" for a plain file.
KRT_CPP_API std::string KrtFileKindText(mode_t mode);
// A file's permission bits as the messages show them, four octal digits
// ("0775").
KRT_CPP_API std::string KrtModeText(mode_t mode);

// Opens path with oflags (its access mode, O_CREAT, O_EXCL, O_TRUNC; mode
// for a file it makes) without waiting on a pipe or a device and without
// following a link in its own name, and keeps it only when it is a plain
// file: the descriptor (close-on-exec), with *st filled when st is given,
// or -1 with errno set: ELOOP a link, EISDIR a folder, EINVAL a pipe,
// device or socket (and *refused, when given, the type of what lies there:
// S_IFLNK, S_IFDIR, ...), else what open reported (*refused 0).
KRT_CPP_API int KrtOpenPlainFileAs(const std::string& path, int oflags, unsigned mode, struct stat* st,
                                   mode_t* refused);

// KrtOpenPlainFileAs to read, with, when why is given, the cause of a
// failure in words: "is <what lies there>" (KrtFileKindText) when it is no
// plain file, else "cannot be read: <the system's text>".
KRT_CPP_API int KrtOpenPlainFile(const std::string& path, struct stat* st, std::string* why);

// What makes a file or folder of the state folder, as its descriptor's
// status st shows it, one that another user could have written: "" when it
// belongs to this user (the effective one) and neither its group nor others
// may write to it; else "<path> belongs to <owner> (uid N), not to <user>
// (uid M)" or "<path> is writable by other users (mode 0NNN)", and, with
// remedy, what the user may do about it.
KRT_CPP_API std::string KrtStateOwnerFault(const struct stat& st, const std::string& path, bool remedy);
// The same for a file at path in the state folder (KrtInStateFolder; ""
// for any other path): the state folder and each folder down to the
// file's, looked at by descriptor, then the file as st shows it (when
// given).
KRT_CPP_API std::string KrtStateFileFault(const std::string& path, const struct stat* st);

// Reads the whole regular file at path, at most max_bytes long. false with
// *err an errno value: ENOENT (missing), ELOOP (a link), EISDIR (a folder),
// EINVAL (a pipe or device), EFBIG (larger than max_bytes), EPERM (a file
// of the state folder that KrtStateOwnerFault refuses), or what open/read
// reported.
KRT_CPP_API bool KrtReadStateFile(const std::string& path, size_t max_bytes, std::vector<BYTE>* out, int* err);

// Creates a new file beside path (same folder) with an unpredictable name,
// exclusively and not through a link, with the given mode. Returns the
// descriptor (close-on-exec) and its name, or -1 with errno set.
KRT_CPP_API int KrtCreateTempBeside(const std::string& path, unsigned mode, std::string* tmp_name);

// Writes all size bytes to fd, again after an interrupted or short write;
// false with errno set (EIO for a write that took nothing).
KRT_CPP_API bool KrtWriteAll(int fd, const void* data, size_t size);

// Replaces path whole: an exclusive temporary in the same folder, flushed,
// renamed over it (readers see the old bytes or the new, never a mix). A
// folder, pipe or device at path is refused (EINVAL). false with errno set;
// the temporary is gone.
KRT_CPP_API bool KrtWriteStateFile(const std::string& path, const void* data, size_t size, unsigned mode = 0600);

// Creates dir and its parents like KrtMakeDirs, then checks that dir itself
// is a real folder and not a link to one. false with errno set (ENOENT,
// making nothing, where it would make a home folder that is not there:
// KrtMakesMissingHome).
KRT_CPP_API bool KrtMakeStateDirs(const std::string& dir);

// A name as one file name of the state folder: letters, digits, blanks and
// "-_()" stay, "." too except in first place, and every other byte becomes
// %XX, so no name is "." or "..", holds a separator or begins with "=".
KRT_CPP_API std::string KrtEscapeFileName(const std::string& utf8);

// The system's own text for an errno value ("No space left on device").
KRT_CPP_API std::string KrtErrnoText(int err);
// "<what>: <system text>", the form every failure report takes.
KRT_CPP_API std::string KrtFailureText(const std::string& what, int err);
// "<path>: <why>" for a KrtReadStateFile that failed with err: what lies
// at path when it is no plain file ("is a named pipe", KrtFileKindText),
// a file over max_bytes and one another user could have written
// (KrtStateOwnerFault) in words, anything else in the system's text.
KRT_CPP_API std::string KrtStateReadFailureText(const std::string& path, int err, size_t max_bytes);
// Says "<program>: <text>" on stderr (KrtSay) the first time this process meets a fault
// in the state folder's file at path: a module that is loaded again for
// each call still says it once.
KRT_CPP_API void KrtSayStateFault(const std::string& path, const std::string& text);

// An exclusive cross-process lock on the file at path (created 0600 if
// missing, as a plain file only: never through a link, and without waiting
// on a pipe or a device put there), held until the object goes. A lock not
// had within timeout_ms leaves held() false; why() then says so.
class KRT_CPP_API KrtFileLock {
 public:
  explicit KrtFileLock(const std::string& path, int timeout_ms = 30000);
  ~KrtFileLock();
  KrtFileLock(const KrtFileLock&) = delete;
  KrtFileLock& operator=(const KrtFileLock&) = delete;
  bool held() const { return fd_ >= 0; }
  // Why the lock is not held, "" when it is: "<path>: is <what lies
  // there>" (KrtFileKindText) when it is no plain file, "<path>: held
  // elsewhere for more than <n> s" when the wait ran out, else "<path>:
  // <the system's text>".
  const std::string& why() const { return why_; }

 private:
  int fd_ = -1;
  std::string why_;
};
