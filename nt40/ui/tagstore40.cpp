// Where setup40 finds the tag store and its files: the "2" subfolder of the
// local printer-driver directory.
#include <cstring>

#include "nt40/ui/setup40.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"

namespace {

constexpr char kSubfolder[] = "\\2\\";
constexpr size_t kPathBytes = MAX_PATH;

// A new global block "<driver directory>\2\<name>", or NULL.
LPSTR DriverSubfolderPath(LPCSTR name) {
  if (name == nullptr) return nullptr;
  DWORD needed = 0;
  // The size query: a call that succeeds without a buffer is no answer.
  if (GetPrinterDriverDirectoryA(nullptr, nullptr, 1, nullptr, 0, &needed) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return nullptr;
  const size_t tail = std::strlen(kSubfolder) + std::strlen(name);
  // The size reported counts the terminator. For "C:\D" needed is 5, and "\2\" with "a.DAT" adds
  // 8: the block has 14 bytes, the finished path takes 13.
  auto* path = static_cast<LPSTR>(GlobalAlloc(GPTR, needed + tail + 1));
  if (path == nullptr) return nullptr;
  // The path may have changed since the size query, so this call can fail too, and the block is
  // then released.
  if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(path), needed, &needed)) {
    GlobalFree(path);
    return nullptr;
  }
  path[needed] = 0;
  std::strcat(path, kSubfolder);
  std::strcat(path, name);
  // The caller frees the block with GlobalFree.
  return path;
}

}  // namespace

// The buffer must hold MAX_PATH bytes, as no size is passed. A longer path gives FALSE and leaves
// it untouched; the first argument is ignored.
BOOL QVGetModuleName(LPVOID, LPSTR buffer) {
  if (buffer == nullptr) return FALSE;
  LPSTR path = DriverSubfolderPath("tagstore.DLL");
  if (path == nullptr) return FALSE;
  const size_t n = std::strlen(path);
  const BOOL fits = n < kPathBytes;
  if (fits) std::memcpy(buffer, path, n + 1);
  GlobalFree(path);
  return fits;
}

// NULL when the path cannot be built or the library does not load.
HMODULE GetTagDll(void) {
  CHAR path[kPathBytes] = {};
  if (!QVGetModuleName(nullptr, path)) return nullptr;
  return LoadLibraryA(path);
}

LPSTR QVMakeFullPath(LPCSTR fileName) { return DriverSubfolderPath(fileName); }

HANDLE OpenTagFiles(const QVTAGPROCS* procs) {
  if (procs->pfnOpenTag == nullptr) return nullptr;
  LPSTR marks = QVMakeFullPath("marklist.DAT");
  // The %d is passed on unexpanded.
  LPSTR users = QVMakeFullPath("uprset%d.STM");
  HANDLE store = nullptr;
  // Only an answer of 1 counts as opened; with any other the handle is reset to NULL.
  if (marks != nullptr && users != nullptr && procs->pfnOpenTag(marks, users, &store) != 1) store = nullptr;
  // Either path may have failed alone, so each is checked and freed by itself.
  if (marks != nullptr) GlobalFree(marks);
  if (users != nullptr) GlobalFree(users);
  return store;
}
