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
#include "platform/ipc/ipcname.h"

namespace {

struct Section {
  int fd = -1;
  DWORD size = 0;
  bool creator = false;
  std::string shm_name;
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

BOOL CloseSection(void* object) {
  auto* s = static_cast<Section*>(object);
  {
    std::lock_guard<std::mutex> g(state().lock);
    close(s->fd);
    if (s->creator) {
      shm_unlink(s->shm_name.c_str());
      KrtCleanupName(s->shm_name.c_str(), TRUE, FALSE);
    }
  }
  delete s;
  return TRUE;
}

const KrtHandleKind kSectionKind = {"section", &CloseSection};

// Shared-memory names are one folder for every user of the machine, so a
// name another user made first (left behind, or planted) must not stop us:
// a section lives in the first of a few slots, "/krt.<prefix>.<name>" then
// the same with ".1", ".2", ..., that is free or ours. Creator and opener
// walk the same slots and skip those owned by somebody else.
constexpr int kSlots = 8;

// The name of slot k of a section, '/' (not allowed inside a shm name)
// replaced.
bool ShmName(LPCSTR name, int slot, std::string* out) {
  if (!name || !*name) return false;
  std::string s = "/krt." + krt_ipc::Prefix() + ".";
  for (const char* p = name; *p; ++p) s += (*p == '/') ? '_' : *p;
  if (slot > 0) s += "." + std::to_string(slot);
  if (s.size() > 250) return false;
  *out = s;
  return true;
}

enum SlotState { kSlotFree, kSlotOurs, kSlotForeign };

// Whether a slot's name is unused, held by a section of ours, or taken by
// another user (whose object we may not be able to open at all).
SlotState SlotOf(const std::string& shm) {
  int fd = shm_open(shm.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return errno == ENOENT ? kSlotFree : kSlotForeign;
  struct stat st;
  const bool ours = fstat(fd, &st) == 0 && st.st_uid == geteuid();
  close(fd);
  return ours ? kSlotOurs : kSlotForeign;
}

// The slot holding our section of that name: its name, or false when none
// of the slots holds one of ours.
bool FindOurs(LPCSTR name, std::string* out) {
  for (int k = 0; k < kSlots; ++k) {
    std::string shm;
    if (!ShmName(name, k, &shm)) return false;
    switch (SlotOf(shm)) {
      case kSlotOurs:
        *out = shm;
        return true;
      case kSlotFree:
      case kSlotForeign:
        break;
    }
  }
  return false;
}

// A handle for the section; NULL (the descriptor closed, the name removed
// when it was ours) when the table is full.
HANDLE AddSection(Section s) {
  auto* object = new Section(std::move(s));
  HANDLE h = KrtHandleAllocWord(&kSectionKind, object);
  if (!h) {
    close(object->fd);
    if (object->creator) {
      shm_unlink(object->shm_name.c_str());
      KrtCleanupName(object->shm_name.c_str(), TRUE, FALSE);
    }
    delete object;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return h;
}

Section* Find(HANDLE h) { return static_cast<Section*>(KrtHandleFind(h, &kSectionKind)); }

// A creator holds a shared lock on its section for as long as it lives, so
// a name whose lock anybody can take exclusively was left by a process that
// is gone (killed before it could remove it). Such a name is removed.
bool RemoveIfStale(const std::string& shm) {
  int fd = shm_open(shm.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return false;
  bool stale = flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (stale) shm_unlink(shm.c_str());
  close(fd);
  return stale;
}

}  // namespace

HANDLE IpcCreateSection(LPCSTR name, DWORD size) {
  std::string shm;
  if (!ShmName(name, 0, &shm)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A live section of ours with that name makes this one a duplicate; one
  // left by a creator that is gone is removed first.
  std::string existing;
  if (FindOurs(name, &existing) && !RemoveIfStale(existing)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return nullptr;
  }
  int fd = -1;
  int err = EEXIST;
  for (int k = 0; k < kSlots; ++k) {
    if (!ShmName(name, k, &shm)) break;
    fd = shm_open(shm.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) break;
    err = errno;
    if (err != EEXIST) break;  // taken by somebody else: try the next slot
  }
  if (fd < 0) {
    SetLastError(err == EEXIST ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Held until the descriptor closes, by this process only: it marks the
  // name as alive (RemoveIfStale).
  flock(fd, LOCK_SH);
  KrtCleanupName(shm.c_str(), TRUE, TRUE);
  if (ftruncate(fd, size) != 0) {
    close(fd);
    shm_unlink(shm.c_str());
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return AddSection(Section{fd, size, true, shm});
}

HANDLE IpcOpenSection(LPCSTR name) {
  std::string shm;
  if (!ShmName(name, 0, &shm)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (!FindOurs(name, &shm)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  int fd = shm_open(shm.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_size > 0x7FFFFFFF) {
    close(fd);
    SetLastError(ERROR_FILE_INVALID);
    return nullptr;
  }
  return AddSection(Section{fd, static_cast<DWORD>(st.st_size), false, shm});
}

LPVOID IpcMapView(HANDLE section) {
  State& t = state();
  std::lock_guard<std::mutex> g(t.lock);
  Section* s = Find(section);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* p = mmap(nullptr, s->size, PROT_READ | PROT_WRITE, MAP_SHARED, s->fd, 0);
  if (p == MAP_FAILED) {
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
  std::string shm;
  return FindOurs(name, &shm) && RemoveIfStale(shm) ? TRUE : FALSE;
}

BOOL IpcSectionExists(LPCSTR name) {
  std::string shm;
  return FindOurs(name, &shm) ? TRUE : FALSE;
}
