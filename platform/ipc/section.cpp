#include "platform/ipc/section.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/cleanup.h"
#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/ipc/ipcfailure.h"
#include "platform/ipc/ipcname.h"

namespace {

struct Section {
  int fd = -1;
  DWORD size = 0;
  bool creator = false;
  krt_ipc::Folder folder;  // the creator's: the folder its file was made in, kept open
  std::string file;        // the section's file
  std::string path;        // and its whole path, for messages
};

struct View {
  void* addr;
  size_t size;
};

// Handles come from the process's handle table (word handles, so that a
// 16-bit caller can carry them); the lock guards the sections' fields and
// the views.
struct State {
  std::mutex lock;
  std::vector<View> views;
};

State& state() {
  static State* s = new State;
  return *s;
}

// The creator's close takes the name away: the name goes before the
// descriptor (and with it the creator's lock), so that nobody takes the
// live section for one left by a creator that is gone.
void Release(Section* s) {
  if (s->creator) {
    KrtCleanupName(s->folder.At(s->file).c_str(), FALSE, FALSE);
    krt_ipc::RemoveName(&s->folder, s->file);
  }
  close(s->fd);
}

BOOL CloseSection(void* object) {
  auto* s = static_cast<Section*>(object);
  {
    std::lock_guard<std::mutex> g(state().lock);
    Release(s);
  }
  delete s;
  return TRUE;
}

const KrtHandleKind kSectionKind = {"section", &CloseSection};

// A handle for the section; NULL (the descriptor closed, the name removed
// when it was ours) when the table is full.
HANDLE AddSection(Section s) {
  auto* object = new Section(std::move(s));
  HANDLE h = KrtHandleAllocWord(&kSectionKind, object);
  if (!h) {
    Release(object);
    delete object;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return h;
}

Section* Find(HANDLE h) { return static_cast<Section*>(KrtHandleFind(h, &kSectionKind)); }

// The section's file name; false (ERROR_INVALID_NAME) for an empty or
// overlong name.
bool FileOf(LPCSTR name, std::string* file) {
  *file = krt_ipc::FileName(krt_ipc::kSectionName, name);
  if (!file->empty()) return true;
  SetLastError(ERROR_INVALID_NAME);
  return false;
}

// This user's section file in the folder: a plain file of this user,
// opened read/write, never through a link; -1 when there is none.
int OpenOurs(const krt_ipc::Folder& f, const std::string& file, struct stat* st) {
  const int fd = openat(f.fd(), file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, st) == 0 && S_ISREG(st->st_mode) && st->st_uid == geteuid()) return fd;
  close(fd);
  errno = EACCES;  // no section of this user's
  return -1;
}

// Makes the section's file of size bytes: its descriptor, holding the
// creator's lock, and *kept, the folder it is in, opened for the creator to
// remove it there; -1 with the last error set.
int MakeFile(const std::string& file, DWORD size, krt_ipc::Folder* kept) {
  // Under the folder's lock: a name left by a creator that is gone is
  // removed and made anew by one maker only.
  krt_ipc::Folder f;
  if (!f.Open(true) || !f.Lock()) return -1;
  if (!f.Keep(kept)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  int fd = -1, err = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    fd = openat(f.fd(), file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) break;
    err = errno;
    if (err != EEXIST || !krt_ipc::RemoveIfStale(f, file)) break;
  }
  if (fd < 0) {
    if (err != EEXIST) krt_ipc::NoteFailure(f.path() + "/" + file, err);
    SetLastError(err == EEXIST ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
    return -1;
  }
  // The file's blocks are taken now: a view of a file whose disk is full
  // would fault on a page the disk cannot hold.
  if (const int e = posix_fallocate(fd, 0, size); e != 0) {
    krt_ipc::NoteFailure(f.path() + "/" + file, e);
    unlinkat(f.fd(), file.c_str(), 0);
    close(fd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  // Held until the descriptor closes, by this process only: it marks the
  // name as alive (SectionIsStale).
  flock(fd, LOCK_SH);
  KrtCleanupName(kept->At(file).c_str(), FALSE, TRUE);
  return fd;
}

}  // namespace

HANDLE IpcCreateSection(LPCSTR name, DWORD size) {
  krt_ipc::ClearFailure();
  std::string file;
  if (!FileOf(name, &file)) return nullptr;
  if (size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  krt_ipc::Folder folder;
  const int fd = MakeFile(file, size, &folder);
  if (fd < 0) return nullptr;
  const std::string path = folder.path() + "/" + file;
  return AddSection(Section{fd, size, true, std::move(folder), file, path});
}

HANDLE IpcOpenSection(LPCSTR name) {
  krt_ipc::ClearFailure();
  std::string file;
  if (!FileOf(name, &file)) return nullptr;
  krt_ipc::Folder f;
  struct stat st;
  const int fd = f.Open(false) ? OpenOurs(f, file, &st) : -1;
  if (fd < 0) {
    if (!f.path().empty()) krt_ipc::NoteFailure(f.path() + "/" + file, errno);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (st.st_size <= 0 || st.st_size > 0x7FFFFFFF) {
    close(fd);
    SetLastError(ERROR_FILE_INVALID);
    return nullptr;
  }
  return AddSection(Section{fd, static_cast<DWORD>(st.st_size), false, krt_ipc::Folder(), file, f.path() + "/" + file});
}

LPVOID IpcMapView(HANDLE section) {
  State& t = state();
  std::lock_guard<std::mutex> g(t.lock);
  Section* s = Find(section);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  krt_ipc::ClearFailure();
  void* p = mmap(nullptr, s->size, PROT_READ | PROT_WRITE, MAP_SHARED, s->fd, 0);
  if (p == MAP_FAILED) {
    krt_ipc::NoteFailure(s->path, errno);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  t.views.push_back(View{p, s->size});
  return p;
}

BOOL IpcUnmapView(LPCVOID view) {
  State& t = state();
  std::lock_guard<std::mutex> g(t.lock);
  for (size_t i = 0; i < t.views.size(); ++i) {
    if (t.views[i].addr == view) {
      munmap(t.views[i].addr, t.views[i].size);
      t.views.erase(t.views.begin() + static_cast<std::ptrdiff_t>(i));
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_ADDRESS);
  return FALSE;
}

BOOL IpcCloseSection(HANDLE section) {
  if (!Find(section)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(section);
}

DWORD IpcSectionSize(HANDLE section) {
  std::lock_guard<std::mutex> g(state().lock);
  Section* s = Find(section);
  return s ? s->size : 0;
}

BOOL IpcRemoveStaleSection(LPCSTR name) {
  std::string file;
  krt_ipc::Folder f;
  if (!FileOf(name, &file) || !f.Open(false) || !f.Lock()) return FALSE;
  const bool removed = krt_ipc::RemoveIfStale(f, file);
  if (removed) f.RemoveIfEmpty();
  return removed ? TRUE : FALSE;
}

BOOL IpcSectionExists(LPCSTR name) {
  std::string file;
  krt_ipc::Folder f;
  struct stat st;
  if (!FileOf(name, &file) || !f.Open(false)) return FALSE;
  const int fd = OpenOurs(f, file, &st);
  if (fd >= 0) close(fd);
  return fd >= 0 ? TRUE : FALSE;
}
