#include "platform/ipc/section.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/ipc/ipcname.h"

namespace {

struct Section {
  bool used = false;
  int fd = -1;
  DWORD size = 0;
  bool creator = false;
  std::string shm_name;
};

struct View {
  void* addr;
  size_t size;
};

struct Table {
  std::mutex lock;
  std::vector<Section> sections;  // handle n is sections[n - 1]
  std::vector<View> views;
};

Table& table() {
  static Table* t = new Table;
  return *t;
}

// "/krt.<prefix>.<name>" with '/' (not allowed inside a shm name) replaced.
bool ShmName(LPCSTR name, std::string* out) {
  if (!name || !*name) return false;
  std::string s = "/krt." + krt_ipc::Prefix() + ".";
  for (const char* p = name; *p; ++p) s += (*p == '/') ? '_' : *p;
  if (s.size() > 250) return false;
  *out = s;
  return true;
}

HANDLE AddSection(Table& t, Section s) {
  for (size_t i = 0; i < t.sections.size(); ++i) {
    if (!t.sections[i].used) {
      t.sections[i] = std::move(s);
      t.sections[i].used = true;
      return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(i + 1));
    }
  }
  if (t.sections.size() >= 0xFFFE) return nullptr;  // must stay a 16-bit value
  s.used = true;
  t.sections.push_back(std::move(s));
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(t.sections.size()));
}

Section* Find(Table& t, HANDLE h) {
  uintptr_t n = reinterpret_cast<uintptr_t>(h);
  if (n == 0 || n > t.sections.size() || !t.sections[n - 1].used) return nullptr;
  return &t.sections[n - 1];
}

}  // namespace

HANDLE IpcCreateSection(LPCSTR name, DWORD size) {
  std::string shm;
  if (!ShmName(name, &shm)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int fd = shm_open(shm.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (ftruncate(fd, size) != 0) {
    close(fd);
    shm_unlink(shm.c_str());
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  HANDLE h = AddSection(t, Section{true, fd, size, true, shm});
  if (!h) {
    close(fd);
    shm_unlink(shm.c_str());
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return h;
}

HANDLE IpcOpenSection(LPCSTR name) {
  std::string shm;
  if (!ShmName(name, &shm)) {
    SetLastError(ERROR_INVALID_NAME);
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
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  HANDLE h = AddSection(t, Section{true, fd, static_cast<DWORD>(st.st_size), false, shm});
  if (!h) {
    close(fd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return h;
}

LPVOID IpcMapView(HANDLE section) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  Section* s = Find(t, section);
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
  Table& t = table();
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
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  Section* s = Find(t, section);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  close(s->fd);
  if (s->creator) shm_unlink(s->shm_name.c_str());
  *s = Section{};
  return TRUE;
}

DWORD IpcSectionSize(HANDLE section) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  Section* s = Find(t, section);
  return s ? s->size : 0;
}

BOOL IpcSectionExists(LPCSTR name) {
  std::string shm;
  if (!ShmName(name, &shm)) return FALSE;
  int fd = shm_open(shm.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return FALSE;
  close(fd);
  return TRUE;
}
