/*
 * Implements the Win32 file, directory and file-mapping calls with Linux system calls. The
 * exported functions make native paths with KrtNativePath and pass them to lower-case workers,
 * which the A and W forms share. Open files and mappings are heap records behind handles of two
 * kinds, released by close_file and close_mapping. A mapping has a descriptor of its own, and
 * views are kept by address in a locked table, so a view outlives its mapping handle and a mapping
 * outlives its file handle. fail() sets the last error and returns false in one step, for use in
 * return statements.
 */
#include "platform/base/file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/base/statefile.h"

namespace {

// can_read and can_write record the access asked for, which may be less than the descriptor
// allows; the read and write calls go by them. native is kept for the removal at close.
struct File {
  int fd;
  bool can_read;
  bool can_write;
  bool delete_on_close;
  std::string native;
};

// The mapping owns fd. protect limits which views may be made, and on_close with ctx, when set,
// lets the maker of the mapping release data of its own.
struct Mapping {
  int fd;
  ULONGLONG size;
  DWORD protect;
  void (*on_close)(void*);
  void* ctx;
};

// The record is freed, and a delete-on-close name removed, even when close reports an error; the
// handle is gone either way.
BOOL close_file(void* p) {
  auto* f = static_cast<File*>(p);
  BOOL ok = ::close(f->fd) == 0 ? TRUE : FALSE;
  if (f->delete_on_close) ::unlink(f->native.c_str());
  delete f;
  if (!ok) SetLastError(ERROR_INVALID_HANDLE);
  return ok;
}

BOOL close_mapping(void* p) {
  auto* m = static_cast<Mapping*>(p);
  if (m->fd >= 0) ::close(m->fd);
  if (m->on_close) m->on_close(m->ctx);
  delete m;
  return TRUE;
}

const KrtHandleKind kFileKind = {"file", &close_file};
const KrtHandleKind kMappingKind = {"file mapping", &close_mapping};

std::atomic<KrtNamedMappingProvider> g_named_provider{nullptr};

// munmap needs a length, while UnmapViewOfFile is given just an address, so the length is kept
// under the view's base.
struct Views {
  std::mutex lock;
  std::map<const void*, size_t> by_base;
};
// Allocated once and never freed, so the table still exists for calls made while static objects
// are being destroyed.
Views& views() {
  static Views* v = new Views;
  return *v;
}

// ENOENT means a missing folder rather than a missing file when the parent
// is not there.
DWORD error_for_missing(const std::string& native, int err) {
  if (err != ENOENT) return KrtErrorFromErrno(err);
  // For /a/b/c.txt the parent looked at is /a/b. A name without a slash, or one directly under the
  // root, has no parent worth testing, so it counts as a missing file.
  size_t slash = native.rfind('/');
  if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
  struct stat st;
  std::string parent = native.substr(0, slash);
  return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

bool fail(DWORD code) {
  SetLastError(code);
  return false;
}

File* file_of(HANDLE h) { return static_cast<File*>(KrtHandleObject(h, &kFileKind)); }

HANDLE create_file(const std::string& native, DWORD access, DWORD disposition, DWORD flags) {
  if (native.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  bool rd = (access & (GENERIC_READ | GENERIC_ALL | 0x0001)) != 0;
  bool wr = (access & (GENERIC_WRITE | GENERIC_ALL | 0x0002 | 0x0004)) != 0;
  int oflags = O_CLOEXEC;
  bool truncate = false;
  switch (disposition) {
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: oflags |= O_CREAT; truncate = true; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: oflags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      // TRUNCATE_EXISTING demands write access from the caller; CREATE_ALWAYS does not.
      if (!wr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      truncate = true;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  if (truncate) oflags |= O_TRUNC;
  // O_TRUNC needs a writable descriptor, so CREATE_ALWAYS with read access alone opens O_RDWR;
  // can_write stays false and WriteFile still refuses. Write access alone gives O_WRONLY.
  oflags |= (wr || truncate) ? (rd || !wr ? O_RDWR : O_WRONLY) : O_RDONLY;
  const bool plain = (flags & KRT_FILE_FLAG_PLAIN_FILE) != 0;
  struct stat st;
  // Asked before the open, which may itself create the file. For a plain file lstat looks at a
  // link itself and not at its target.
  bool existed = (plain ? ::lstat(native.c_str(), &st) : ::stat(native.c_str(), &st)) == 0;
  // open would accept a directory for reading, so it is refused here.
  if (existed && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const mode_t mode = KrtCreationMode(native, (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666);
  mode_t refused = 0;
  int fd = plain ? KrtOpenPlainFileAs(native, oflags, mode, &st, &refused) : ::open(native.c_str(), oflags, mode);
  if (fd < 0) {
    // EEXIST comes from O_EXCL, thus from CREATE_NEW. For a plain file, a refusal or ELOOP counts
    // as denied access and must be tested before the general errno mapping.
    SetLastError(errno == EEXIST                        ? ERROR_FILE_EXISTS
                 : plain && (refused || errno == ELOOP) ? ERROR_ACCESS_DENIED
                                                        : error_for_missing(native, errno));
    return INVALID_HANDLE_VALUE;
  }
  auto* f = new File{fd, rd, wr, (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0, native};
  HANDLE h = KrtHandleAlloc(&kFileKind, f);
  // No handle owns the descriptor yet, so it and the record are released here.
  if (!h) {
    ::close(fd);
    delete f;
    return INVALID_HANDLE_VALUE;
  }
  // Success sets the last error too: with these two dispositions the caller learns from
  // ERROR_ALREADY_EXISTS that the file was there before.
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                       : ERROR_SUCCESS);
  return h;
}

// Joins the halves as unsigned 64-bit: OffsetHigh 1 and Offset 16 give 4294967312.
off_t overlapped_offset(const OVERLAPPED* o) {
  return static_cast<off_t>((static_cast<ULONGLONG>(o->OffsetHigh) << 32) | o->Offset);
}

// Copies the contents and passes on the permission bits. The source is opened and checked before
// the destination is touched, so a missing source leaves an existing target alone.
bool copy_file(const std::string& from, const std::string& to, bool fail_if_exists) {
  if (from.empty() || to.empty()) return fail(ERROR_PATH_NOT_FOUND);
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(error_for_missing(from, errno));
  struct stat st, dst;
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(in);
    return fail(ERROR_ACCESS_DENIED);
  }
  if (::stat(to.c_str(), &dst) == 0) {
    if (fail_if_exists) {
      ::close(in);
      return fail(ERROR_FILE_EXISTS);
    }
    if (dst.st_dev == st.st_dev && dst.st_ino == st.st_ino) {  // truncating it would lose the data
      ::close(in);
      return fail(ERROR_SHARING_VIOLATION);
    }
  }
  // O_EXCL repeats the existence test within the open itself, which covers a file that appeared
  // after the stat.
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (fail_if_exists ? O_EXCL : O_TRUNC),
                   KrtCreationMode(to, st.st_mode & 0777));
  if (out < 0) {
    // close may change errno, so it is saved first.
    int e = errno;
    ::close(in);
    return fail(e == EEXIST ? ERROR_FILE_EXISTS : error_for_missing(to, e));
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // 0 is the end of the source, a negative count an error.
      ok = n == 0;
      if (!ok) SetLastError(ERROR_READ_FAULT);
      break;
    }
    if (!KrtWriteAll(out, buf, static_cast<size_t>(n))) {
      ok = false;
      SetLastError(KrtErrorFromErrno(errno));  // EIO (a write that took nothing): ERROR_WRITE_FAULT
      break;
    }
  }
  ::close(in);
  // Delayed write errors can surface at close, so a failed close fails the copy; an error met
  // earlier keeps its own code.
  if (::close(out) != 0 && ok) ok = fail(ERROR_WRITE_FAULT);
  // No partial destination is left behind. This also holds when an existing file was being
  // overwritten, as its old contents went at the open.
  if (!ok) ::unlink(to.c_str());
  return ok;
}

bool move_file(const std::string& from, const std::string& to, DWORD flags) {
  if (from.empty() || to.empty()) return fail(ERROR_PATH_NOT_FOUND);
  struct stat st;
  // lstat, so a symbolic link is moved itself, even one whose target is gone. st also decides
  // below whether a copy may stand in for the rename.
  if (::lstat(from.c_str(), &st) != 0) return fail(error_for_missing(from, errno));
  int r;
  if (flags & MOVEFILE_REPLACE_EXISTING) {
    r = ::rename(from.c_str(), to.c_str());
  } else {
    // The kernel tests and renames in one step; a plain rename would silently replace the target.
    r = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (r != 0 && errno == EEXIST) return fail(ERROR_ALREADY_EXISTS);
    if (r != 0 && errno == EINVAL) {  // file system without RENAME_NOREPLACE
      struct stat d;
      if (::lstat(to.c_str(), &d) == 0) return fail(ERROR_ALREADY_EXISTS);
      r = ::rename(from.c_str(), to.c_str());
    }
  }
  if (r == 0) return true;
  // EXDEV means the two paths lie on different file systems. Just a regular file is copied across;
  // a directory or a link falls through to the error.
  if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && S_ISREG(st.st_mode)) {
    // The source is removed after a complete copy alone; on failure copy_file has already set the
    // last error.
    if (!copy_file(from, to, (flags & MOVEFILE_REPLACE_EXISTING) == 0)) return false;
    ::unlink(from.c_str());
    return true;
  }
  // The source was found above, so ENOENT is taken to concern the destination's folder.
  return fail(errno == ENOENT ? error_for_missing(to, errno) : KrtErrorFromErrno(errno));
}

DWORD attributes(const std::string& native) {
  struct stat st;
  if (native.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (::stat(native.c_str(), &st) != 0) {
    SetLastError(error_for_missing(native, errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  // Tested first, so a directory without write permission is still reported as a directory. For
  // the rest the owner's write bit decides, whoever the caller is.
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

bool create_directory(const std::string& native) {
  if (native.empty()) return fail(ERROR_PATH_NOT_FOUND);
  if (::mkdir(native.c_str(), KrtCreationMode(native, 0777)) == 0) return true;
  if (errno == EEXIST) return fail(ERROR_ALREADY_EXISTS);
  // mkdir gives ENOENT when a parent is missing, so the parent needs no separate look.
  return fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : KrtErrorFromErrno(errno));
}

bool remove_directory(const std::string& native) {
  if (native.empty()) return fail(ERROR_PATH_NOT_FOUND);
  if (::rmdir(native.c_str()) == 0) return true;
  return fail(errno == ENOTDIR ? ERROR_DIRECTORY : error_for_missing(native, errno));
}

bool delete_file(const std::string& native) {
  if (native.empty()) return fail(ERROR_PATH_NOT_FOUND);
  struct stat st;
  // lstat lets a symbolic link to a directory be deleted, since unlink removes the link and not
  // its target.
  if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
  if (::unlink(native.c_str()) == 0) return true;
  return fail(error_for_missing(native, errno));
}

// Takes over fd: it is closed with the handle, or at once when no handle can be had. In that
// failure on_close is not called, so ctx stays the caller's to release.
HANDLE new_mapping(int fd, ULONGLONG size, DWORD protect, void (*on_close)(void*), void* ctx) {
  auto* m = new Mapping{fd, size, protect, on_close, ctx};
  HANDLE h = KrtHandleAlloc(&kMappingKind, m);
  if (!h) {
    if (fd >= 0) ::close(fd);
    delete m;
  }
  return h;
}

HANDLE create_mapping(HANDLE hFile, DWORD flProtect, DWORD high, DWORD low, const std::u16string* name) {
  // The low byte holds the page protection; section flags above it are dropped, so SEC_COMMIT |
  // PAGE_READWRITE counts as PAGE_READWRITE. A provider still gets the full value.
  DWORD protect = flProtect & 0xFF;
  if (protect != PAGE_READONLY && protect != PAGE_READWRITE && protect != PAGE_WRITECOPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ULONGLONG size = (static_cast<ULONGLONG>(high) << 32) | low;
  // A name, even an empty one, sends the request to the provider, file handle included; its result
  // is returned as it is.
  if (name) {
    KrtNamedMappingProvider provider = g_named_provider.load();
    if (!provider) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return nullptr;
    }
    return provider(hFile, flProtect, size, name->c_str());
  }
  // No file behind it: the section is an anonymous memory file that starts zero-filled. It has no
  // length to fall back on, so a size of 1 to 2^40 bytes must be given.
  if (hFile == INVALID_HANDLE_VALUE) {
    if (size == 0 || size > (ULONGLONG(1) << 40)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    int fd = ::memfd_create("krt-section", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      if (fd >= 0) ::close(fd);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return new_mapping(fd, size, protect, nullptr, nullptr);
  }
  File* f = file_of(hFile);
  if (!f) return nullptr;
  // mmap needs a readable descriptor even for a writable view. PAGE_WRITECOPY asks for no write
  // access, as private changes do not reach the file.
  if (!f->can_read || (protect == PAGE_READWRITE && !f->can_write)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    SetLastError(KrtErrorFromErrno(errno));
    return nullptr;
  }
  ULONGLONG file_size = static_cast<ULONGLONG>(st.st_size);
  // Size 0 means the file's present length; an empty file then leaves nothing to map.
  if (size == 0) size = file_size;
  if (size == 0) {
    SetLastError(ERROR_FILE_INVALID);
    return nullptr;
  }
  // A larger size extends the file, under PAGE_READWRITE alone: a 100-byte file mapped with size
  // 4096 becomes 4096 bytes long. Touching pages that lie wholly past a file's end would raise
  // SIGBUS.
  if (size > file_size) {
    if (protect != PAGE_READWRITE) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (::ftruncate(f->fd, static_cast<off_t>(size)) != 0) {
      SetLastError(ERROR_DISK_FULL);
      return nullptr;
    }
  }
  // The duplicate lets the caller close the file handle while the mapping lives on.
  int fd = ::fcntl(f->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return new_mapping(fd, size, protect, nullptr, nullptr);
}

}  // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE) {
  return create_file(KrtNativePath(lpFileName), dwDesiredAccess, dwCreationDisposition, dwFlagsAndAttributes);
}

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE) {
  return create_file(KrtNativePath(lpFileName), dwDesiredAccess, dwCreationDisposition, dwFlagsAndAttributes);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD n, LPDWORD lpRead, LPOVERLAPPED lpOverlapped) {
  if (lpRead) *lpRead = 0;
  File* f = file_of(hFile);
  if (!f) return FALSE;
  if (!f->can_read) return fail(ERROR_ACCESS_DENIED);
  if (!lpBuffer && n) return fail(ERROR_INVALID_PARAMETER);
  auto* p = static_cast<char*>(lpBuffer);
  DWORD done = 0;
  off_t at = lpOverlapped ? overlapped_offset(lpOverlapped) : 0;
  // One read may return fewer bytes than asked, so it repeats until n are in or the file ends.
  // With an OVERLAPPED, pread uses its offset and leaves the file position alone.
  while (done < n) {
    ssize_t r = lpOverlapped ? ::pread(f->fd, p + done, n - done, at + done) : ::read(f->fd, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail(errno == EIO ? ERROR_READ_FAULT : KrtErrorFromErrno(errno));
    // The end of the file is success with a smaller count: asking for 100 bytes with 30 left gives
    // TRUE and 30.
    if (r == 0) break;
    done += static_cast<DWORD>(r);
  }
  if (lpRead) *lpRead = done;
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD n, LPDWORD lpWritten, LPOVERLAPPED lpOverlapped) {
  if (lpWritten) *lpWritten = 0;
  File* f = file_of(hFile);
  if (!f) return FALSE;
  if (!f->can_write) return fail(ERROR_ACCESS_DENIED);
  if (!lpBuffer && n) return fail(ERROR_INVALID_PARAMETER);
  auto* p = static_cast<const char*>(lpBuffer);
  DWORD done = 0;
  off_t at = lpOverlapped ? overlapped_offset(lpOverlapped) : 0;
  while (done < n) {
    ssize_t w = lpOverlapped ? ::pwrite(f->fd, p + done, n - done, at + done) : ::write(f->fd, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as an error, or the loop might never end. The bytes
    // written before it are still reported.
    if (w <= 0) {
      if (lpWritten) *lpWritten = done;
      return fail(w < 0 ? KrtErrorFromErrno(errno) : ERROR_WRITE_FAULT);
    }
    done += static_cast<DWORD>(w);
  }
  if (lpWritten) *lpWritten = done;
  return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  File* f = file_of(hFile);
  if (!f) return INVALID_SET_FILE_POINTER;
  // Without the high half the distance is a signed 32-bit number, so -1 steps back one byte. With
  // it the low half is plain bits: high 0 and low -1 mean 4294967295 forward.
  LONGLONG dist = lpDistanceToMoveHigh
                      ? static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
                                              static_cast<DWORD>(lDistanceToMove))
                      : static_cast<LONGLONG>(lDistanceToMove);
  int whence = dwMoveMethod == FILE_BEGIN ? SEEK_SET : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
                                                     : dwMoveMethod == FILE_END     ? SEEK_END
                                                                                    : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  off_t pos = ::lseek(f->fd, static_cast<off_t>(dist), whence);
  if (pos < 0) {
    SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : KrtErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<ULONGLONG>(pos) >> 32);
  // A position whose low half is 0xFFFFFFFF looks like the failure value; the cleared last error
  // tells the two apart.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(static_cast<ULONGLONG>(pos) & 0xFFFFFFFFu);
}

// The handle keeps ownership: the descriptor must not be closed by the caller and ends with the
// handle.
int KrtFileDescriptor(HANDLE hFile) {
  const File* f = file_of(hFile);
  return f ? f->fd : -1;
}

BOOL SetEndOfFile(HANDLE hFile) {
  File* f = file_of(hFile);
  if (!f) return FALSE;
  if (!f->can_write) return fail(ERROR_ACCESS_DENIED);
  // Moving by 0 yields the current position, which becomes the length: the file is cut there or
  // extended with zeros.
  off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(f->fd, pos) != 0) return fail(KrtErrorFromErrno(errno));
  return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  File* f = file_of(hFile);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    SetLastError(KrtErrorFromErrno(errno));
    return INVALID_FILE_SIZE;
  }
  auto size = static_cast<ULONGLONG>(st.st_size);
  // A size of 4294967301 gives 1 here and 5 as the result.
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL FlushFileBuffers(HANDLE hFile) {
  File* f = file_of(hFile);
  if (!f) return FALSE;
  if (!f->can_write) return fail(ERROR_ACCESS_DENIED);
  return ::fsync(f->fd) == 0 ? TRUE : fail(ERROR_WRITE_FAULT);
}

BOOL DeleteFileA(LPCSTR p) { return delete_file(KrtNativePath(p)); }
BOOL DeleteFileW(LPCWSTR p) { return delete_file(KrtNativePath(p)); }
BOOL CopyFileA(LPCSTR a, LPCSTR b, BOOL f) { return copy_file(KrtNativePath(a), KrtNativePath(b), f != FALSE); }
BOOL CopyFileW(LPCWSTR a, LPCWSTR b, BOOL f) { return copy_file(KrtNativePath(a), KrtNativePath(b), f != FALSE); }
// Refuses an existing destination but may cross file systems by copying. The Ex forms do either as
// their flags say.
BOOL MoveFileA(LPCSTR a, LPCSTR b) { return move_file(KrtNativePath(a), KrtNativePath(b), MOVEFILE_COPY_ALLOWED); }
BOOL MoveFileW(LPCWSTR a, LPCWSTR b) { return move_file(KrtNativePath(a), KrtNativePath(b), MOVEFILE_COPY_ALLOWED); }
BOOL MoveFileExA(LPCSTR a, LPCSTR b, DWORD fl) { return move_file(KrtNativePath(a), KrtNativePath(b), fl); }
BOOL MoveFileExW(LPCWSTR a, LPCWSTR b, DWORD fl) { return move_file(KrtNativePath(a), KrtNativePath(b), fl); }
DWORD GetFileAttributesA(LPCSTR p) { return attributes(KrtNativePath(p)); }
DWORD GetFileAttributesW(LPCWSTR p) { return attributes(KrtNativePath(p)); }
BOOL CreateDirectoryA(LPCSTR p, LPSECURITY_ATTRIBUTES) { return create_directory(KrtNativePath(p)); }
BOOL CreateDirectoryW(LPCWSTR p, LPSECURITY_ATTRIBUTES) { return create_directory(KrtNativePath(p)); }
BOOL RemoveDirectoryA(LPCSTR p) { return remove_directory(KrtNativePath(p)); }
BOOL RemoveDirectoryW(LPCWSTR p) { return remove_directory(KrtNativePath(p)); }

namespace {
// The step through UINT prevents sign extension on 64-bit: -1 becomes 0xFFFFFFFF and not
// INVALID_HANDLE_VALUE.
HANDLE from_hfile(HFILE h) { return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(static_cast<UINT>(h))); }
}  // namespace

HFILE _lopen(LPCSTR lpPathName, INT iReadWrite) {
  // The low two bits choose the access, and 3 is taken as reading; the remaining bits are ignored.
  DWORD mode = iReadWrite & 3;
  DWORD access = mode == OF_WRITE ? GENERIC_WRITE : mode == OF_READWRITE ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  HANDLE h = create_file(KrtNativePath(lpPathName), access, OPEN_EXISTING, 0);
  // Handle values fit in 31 bits, so they survive the trip through an INT.
  return h == INVALID_HANDLE_VALUE ? HFILE_ERROR : static_cast<HFILE>(reinterpret_cast<ULONG_PTR>(h));
}

UINT _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes) {
  DWORD n = 0;
  if (!ReadFile(from_hfile(hFile), lpBuffer, uBytes, &n, nullptr)) return static_cast<UINT>(HFILE_ERROR);
  return n;
}

LONG _llseek(HFILE hFile, LONG lOffset, INT iOrigin) {
  if (iOrigin < 0 || iOrigin > 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HFILE_ERROR;
  }
  DWORD pos = SetFilePointer(from_hfile(hFile), lOffset, nullptr, static_cast<DWORD>(iOrigin));
  // The value alone does not prove failure, as a valid position can equal it; the last error
  // decides.
  if (pos == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return HFILE_ERROR;
  return static_cast<LONG>(pos);
}

HFILE _lclose(HFILE hFile) {
  // The kind is checked first, so a value that names something other than a file is not closed
  // here.
  if (!KrtHandleObject(from_hfile(hFile), &kFileKind)) return HFILE_ERROR;
  return CloseHandle(from_hfile(hFile)) ? 0 : HFILE_ERROR;
}

HANDLE CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect, DWORD high, DWORD low, LPCSTR lpName) {
  if (!lpName) return create_mapping(hFile, flProtect, high, low, nullptr);
  std::u16string name = KrtAnsiToWide(lpName);
  return create_mapping(hFile, flProtect, high, low, &name);
}

HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect, DWORD high, DWORD low,
                          LPCWSTR lpName) {
  if (!lpName) return create_mapping(hFile, flProtect, high, low, nullptr);
  std::u16string name(lpName);
  return create_mapping(hFile, flProtect, high, low, &name);
}

LPVOID MapViewOfFile(HANDLE hMap, DWORD access, DWORD offHigh, DWORD offLow, SIZE_T bytes) {
  auto* m = static_cast<Mapping*>(KrtHandleObject(hMap, &kMappingKind));
  if (!m) return nullptr;
  int prot, flags = MAP_SHARED;
  // Copy access is matched as an exact value and gives private pages whose changes stay in this
  // process. The other two are tested as bits, write first, because a write view can also be read.
  if (access == FILE_MAP_COPY) {
    prot = PROT_READ | PROT_WRITE;
    flags = MAP_PRIVATE;
  } else if (access & FILE_MAP_WRITE) {
    if (m->protect != PAGE_READWRITE) return fail(ERROR_ACCESS_DENIED), nullptr;
    prot = PROT_READ | PROT_WRITE;
  } else if (access & FILE_MAP_READ) {
    prot = PROT_READ;
  } else {
    return fail(ERROR_INVALID_PARAMETER), nullptr;
  }
  ULONGLONG offset = (static_cast<ULONGLONG>(offHigh) << 32) | offLow;
  // Windows places views at 64 KiB steps, which also meets mmap's page alignment.
  if (offset % 65536) return fail(ERROR_MAPPED_ALIGNMENT), nullptr;
  // Must come before the subtractions below, which would wrap for an offset past the end.
  if (offset >= m->size) return fail(ERROR_INVALID_PARAMETER), nullptr;
  // 0 maps the rest: a size of 100000 at offset 65536 gives 34464 bytes.
  ULONGLONG len = bytes ? bytes : m->size - offset;
  if (len > m->size - offset) return fail(ERROR_INVALID_PARAMETER), nullptr;
  void* p = ::mmap(nullptr, len, prot, flags, m->fd, static_cast<off_t>(offset));
  if (p == MAP_FAILED) return fail(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  Views& v = views();
  std::lock_guard<std::mutex> g(v.lock);
  v.by_base[p] = len;
  return p;
}

BOOL UnmapViewOfFile(LPCVOID base) {
  Views& v = views();
  size_t len;
  {
    std::lock_guard<std::mutex> g(v.lock);
    auto it = v.by_base.find(base);
    // Just the exact base that MapViewOfFile returned is found, not an address inside the view.
    if (it == v.by_base.end()) return fail(ERROR_INVALID_ADDRESS);
    len = it->second;
    // The entry goes before munmap: once the range is free, another thread's mmap may get the same
    // address and record it, and erasing later would drop that new entry.
    v.by_base.erase(it);
  }
  ::munmap(const_cast<void*>(base), len);
  return TRUE;
}

// Takes over fd from the call on: it is closed even when the arguments are refused. on_close
// belongs to the finished handle and does not run for a failed call.
HANDLE KrtCreateMappingHandle(int fd, ULONGLONG size, DWORD flProtect, void (*on_close)(void*), void* ctx) {
  DWORD protect = flProtect & 0xFF;
  if (fd < 0 || size == 0 ||
      (protect != PAGE_READONLY && protect != PAGE_READWRITE && protect != PAGE_WRITECOPY)) {
    if (fd >= 0) ::close(fd);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return new_mapping(fd, size, protect, on_close, ctx);
}

// Looked up anew at each named request, so a change affects later calls; with NULL they fail with
// ERROR_NOT_SUPPORTED.
void KrtSetNamedMappingProvider(KrtNamedMappingProvider provider) { g_named_provider.store(provider); }
