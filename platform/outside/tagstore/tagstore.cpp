// tagstore: named entries of several kinds in two kinds of data file.
//
// The shipped definitions live in the file named like marklist.DAT, the
// user's entries of kind k in the file the user pattern names with %d = k.
// Both files have one format:
//   "KTAG", u32 version 1, u32 entry count, then per entry
//   u16 id, u16 kind, u16 flags (bit 0 shipped), u16 name bytes,
//   u32 data bytes, the name (ANSI, no terminator), the data.
// Every file is replaced whole (an exclusive temporary, then rename), and
// one that does not read back exactly is never written over: the call that
// met it fails. Changes hold a cross-process lock on "<marklist>.lock".
//
// The folder the caller names is translated like any Windows path, except
// that the driver directory itself (read-only install folder) maps to
// <state root>/tagstore, so the store lives with the rest of the state.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/statefile.h"
#include "platform/base/wintypes.h"
#include "platform/outside/tagstore/tagstore.h"

namespace {

constexpr BYTE kMagic[4] = {'K', 'T', 'A', 'G'};
constexpr DWORD kVersion = 1;
constexpr WORD kShipped = 1;
constexpr size_t kNameMax = QVTAG_NAME_SIZE - 1;

struct Entry {
  WORD id = 0, kind = 0, flags = 0;
  std::string name;
  std::vector<BYTE> data;
};

struct Store {
  DWORD magic = 0x54414753;  // recognises a live store handle
  std::string mark_path;     // native
  std::string user_dir, user_prefix, user_suffix;  // user file: dir/prefix<kind>suffix
  std::vector<Entry> shipped;
  std::map<WORD, std::vector<Entry>> user;  // loaded kinds only
};

// --- files -------------------------------------------------------------------

void PutU16(std::vector<BYTE>* b, WORD v) {
  b->push_back(static_cast<BYTE>(v));
  b->push_back(static_cast<BYTE>(v >> 8));
}
void PutU32(std::vector<BYTE>* b, DWORD v) {
  PutU16(b, static_cast<WORD>(v));
  PutU16(b, static_cast<WORD>(v >> 16));
}

// The largest store file there can be: 0xFFFE entries of a full name and
// the largest record are far more than any store holds; past this size a
// file is damaged and not read into memory.
constexpr size_t kFileMax = 64u * 1024 * 1024;

// A regular file only, not through a link, of a sane size; *missing when
// there is none (a pipe, device or oversized file is damaged, not missing).
bool ReadAll(const std::string& path, std::vector<BYTE>* out, bool* missing) {
  int err = 0;
  bool ok = KrtReadStateFile(path, kFileMax, out, &err);
  *missing = !ok && err == ENOENT;
  return ok;
}

// false: the file is damaged (entries untouched).
bool Parse(const std::vector<BYTE>& b, std::vector<Entry>* entries) {
  size_t at = 0;
  auto u16 = [&](WORD* v) {
    if (at + 2 > b.size()) return false;
    *v = static_cast<WORD>(b[at] | (b[at + 1] << 8));
    at += 2;
    return true;
  };
  auto u32 = [&](DWORD* v) {
    WORD lo, hi;
    if (!u16(&lo) || !u16(&hi)) return false;
    *v = lo | (DWORD(hi) << 16);
    return true;
  };
  if (b.size() < 4 || std::memcmp(b.data(), kMagic, 4) != 0) return false;
  at = 4;
  DWORD version, count;
  if (!u32(&version) || version != kVersion || !u32(&count)) return false;
  std::vector<Entry> got;
  for (DWORD i = 0; i < count; ++i) {
    Entry e;
    WORD name_len;
    DWORD data_len;
    if (!u16(&e.id) || !u16(&e.kind) || !u16(&e.flags) || !u16(&name_len) || !u32(&data_len)) return false;
    if (name_len > kNameMax || data_len > 0xFFFF || at + name_len + data_len > b.size()) return false;
    e.name.assign(reinterpret_cast<const char*>(&b[at]), name_len);
    at += name_len;
    e.data.assign(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + data_len));
    at += data_len;
    got.push_back(std::move(e));
  }
  if (at != b.size()) return false;
  *entries = std::move(got);
  return true;
}

bool Write(const std::string& path, const std::vector<Entry>& entries) {
  std::vector<BYTE> b(kMagic, kMagic + 4);
  PutU32(&b, kVersion);
  PutU32(&b, static_cast<DWORD>(entries.size()));
  for (const Entry& e : entries) {
    PutU16(&b, e.id);
    PutU16(&b, e.kind);
    PutU16(&b, e.flags);
    PutU16(&b, static_cast<WORD>(e.name.size()));
    PutU32(&b, static_cast<DWORD>(e.data.size()));
    b.insert(b.end(), e.name.begin(), e.name.end());
    b.insert(b.end(), e.data.begin(), e.data.end());
  }
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && !KrtMakeDirs(path.substr(0, slash))) return false;
  // An exclusive temporary of an unpredictable name, renamed over the file.
  return KrtWriteStateFile(path, b.data(), b.size(), 0644);
}

// --- the shipped definitions ------------------------------------------------------

Entry Stamp(WORD id, const char* name, const char* text) {
  QVSTAMPREC rec;
  QVInitStampRec(&rec);
  rec.entryId = id;
  std::memset(rec.source, 0, sizeof rec.source);
  std::memcpy(rec.source, text, std::strlen(text));
  Entry e;
  e.id = id;
  e.kind = QVTAG_KIND_STAMP;
  e.flags = kShipped;
  e.name = name;
  const BYTE* p = reinterpret_cast<const BYTE*>(&rec);
  e.data.assign(p, p + sizeof rec);
  return e;
}

// Entry 0 is the default settings; the others are the shipped watermarks.
std::vector<Entry> ShippedDefinitions() {
  return {Stamp(0, "Default", "Confidential"), Stamp(1, "Confidential", "Confidential"), Stamp(2, "Draft", "Draft"),
          Stamp(3, "Copy", "Copy")};
}

// --- paths ---------------------------------------------------------------------------

// Splits "dir\name" (either separator) and maps the folder to a native one.
bool MapPath(LPCSTR path, std::string* dir, std::string* name) {
  if (path == nullptr) return false;
  std::string p(path);
  size_t cut = p.find_last_of("\\/");
  if (cut == std::string::npos || cut + 1 >= p.size()) return false;
  *name = KrtAnsiToUtf8(p.substr(cut + 1));
  std::string native = KrtNativePath(p.substr(0, cut + 1).c_str());
  if (native.empty()) return false;
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  std::string drivers = KrtDriverDir();
  if (native == drivers || native.rfind(drivers + "/", 0) == 0)
    native = KrtStateDir("tagstore") + native.substr(drivers.size());
  *dir = native;
  return name->find('/') == std::string::npos && *name != "." && *name != "..";
}

std::string UserPath(const Store* s, WORD kind) {
  return s->user_dir + "/" + s->user_prefix + std::to_string(kind) + s->user_suffix;
}

// The user entries of a kind, read on first use; NULL when the file is damaged.
std::vector<Entry>* User(Store* s, WORD kind) {
  auto it = s->user.find(kind);
  if (it != s->user.end()) return &it->second;
  std::vector<BYTE> bytes;
  bool missing = false;
  std::vector<Entry> entries;
  if (!ReadAll(UserPath(s, kind), &bytes, &missing)) {
    if (!missing) return nullptr;
  } else if (!Parse(bytes, &entries)) {
    return nullptr;
  }
  return &(s->user[kind] = std::move(entries));
}

Store* Live(HANDLE h) {
  Store* s = static_cast<Store*>(h);
  return (s != nullptr && s->magic == 0x54414753) ? s : nullptr;
}

// The entry with this id and kind, and the list (and file) it lives in.
Entry* Find(Store* s, WORD id, WORD kind, std::vector<Entry>** list, bool* shipped) {
  for (Entry& e : s->shipped)
    if (e.id == id && e.kind == kind) {
      if (list) *list = &s->shipped;
      if (shipped) *shipped = true;
      return &e;
    }
  std::vector<Entry>* u = User(s, kind);
  if (u == nullptr) return nullptr;
  for (Entry& e : *u)
    if (e.id == id) {
      if (list) *list = u;
      if (shipped) *shipped = false;
      return &e;
    }
  return nullptr;
}

// Another process may change the store too. A change takes the store's
// cross-process lock and starts from the files as they are now, so no
// change made meanwhile is lost; false when they no longer read.
class Change {
 public:
  Change(Store* s, WORD kind) : lock_(s->mark_path + ".lock") {
    ok_ = lock_.held();
    if (!ok_) return;
    std::vector<BYTE> bytes;
    bool missing = false;
    std::vector<Entry> shipped;
    if (ReadAll(s->mark_path, &bytes, &missing) && Parse(bytes, &shipped)) s->shipped = std::move(shipped);
    else if (!missing) ok_ = false;
    s->user.erase(kind);
  }
  bool ok() const { return ok_; }

 private:
  KrtFileLock lock_;
  bool ok_ = false;
};

bool Save(Store* s, const std::vector<Entry>* list, WORD kind) {
  return list == &s->shipped ? Write(s->mark_path, s->shipped) : Write(UserPath(s, kind), *list);
}

}  // namespace

KRT_EXPORT INT QVTAGOpenTag(LPCSTR pszMarkList, LPCSTR pszUserSet, HANDLE* phTag) {
  if (phTag == nullptr) return 0;
  *phTag = nullptr;
  std::string mark_dir, mark_name, user_dir, user_name;
  if (!MapPath(pszMarkList, &mark_dir, &mark_name) || !MapPath(pszUserSet, &user_dir, &user_name)) return 0;
  // The user pattern is a file name with one "%d" for the kind, nothing else
  // that a formatter would read.
  size_t pct = user_name.find('%');
  if (pct == std::string::npos || user_name.compare(pct, 2, "%d") != 0 ||
      user_name.find('%', pct + 1) != std::string::npos)
    return 0;
  auto* s = new Store;
  s->mark_path = mark_dir + "/" + mark_name;
  s->user_dir = user_dir;
  s->user_prefix = user_name.substr(0, pct);
  s->user_suffix = user_name.substr(pct + 2);
  std::vector<BYTE> bytes;
  bool missing = false;
  if (ReadAll(s->mark_path, &bytes, &missing)) {
    if (!Parse(bytes, &s->shipped)) {
      delete s;
      return 0;
    }
  } else if (!missing || !Write(s->mark_path, s->shipped = ShippedDefinitions())) {
    delete s;
    return 0;
  }
  *phTag = s;
  return 1;
}

KRT_EXPORT INT QVTAGCloseTag(HANDLE hTag) {
  Store* s = Live(hTag);
  if (s == nullptr) return 0;
  s->magic = 0;
  delete s;
  return 1;
}

KRT_EXPORT WORD QVTAGGetSubID(HANDLE hTag, WORD* ids, WORD kind) {
  Store* s = Live(hTag);
  if (s == nullptr) return 0;
  std::vector<WORD> all;
  for (const Entry& e : s->shipped)
    if (e.kind == kind && e.id != 0) all.push_back(e.id);
  if (std::vector<Entry>* u = User(s, kind))
    for (const Entry& e : *u) all.push_back(e.id);
  if (all.size() > 0xFFFE) all.resize(0xFFFE);
  if (ids != nullptr)
    for (size_t i = 0; i < all.size(); ++i) ids[i] = all[i];
  return static_cast<WORD>(all.size());
}

KRT_EXPORT WORD QVTAGGetIDFromName(HANDLE hTag, LPCSTR name, WORD kind) {
  Store* s = Live(hTag);
  if (s == nullptr || name == nullptr) return QVTAG_NO_ID;
  for (const Entry& e : s->shipped)
    if (e.kind == kind && e.name == name) return e.id;
  if (std::vector<Entry>* u = User(s, kind))
    for (const Entry& e : *u)
      if (e.name == name) return e.id;
  return QVTAG_NO_ID;
}

KRT_EXPORT INT QVTAGGetSubName(HANDLE hTag, WORD id, LPSTR name, WORD kind) {
  Store* s = Live(hTag);
  if (s == nullptr || name == nullptr) return -1;
  bool shipped = false;
  const Entry* e = Find(s, id, kind, nullptr, &shipped);
  if (e == nullptr) return -1;
  std::memcpy(name, e->name.c_str(), e->name.size() + 1);
  return shipped ? 1 : 0;
}

KRT_EXPORT WORD QVTAGGetSubstance(HANDLE hTag, WORD id, LPVOID buffer, WORD size, WORD kind) {
  Store* s = Live(hTag);
  if (s == nullptr || buffer == nullptr) return 0;
  const Entry* e = Find(s, id, kind, nullptr, nullptr);
  if (e == nullptr || e->data.size() != size) return 0;
  std::memcpy(buffer, e->data.data(), size);
  return 1;
}

KRT_EXPORT WORD QVTAGSubChange(HANDLE hTag, WORD id, LPCVOID record, WORD size, WORD kind) {
  Store* s = Live(hTag);
  if (s == nullptr || (record == nullptr && size != 0)) return 0;
  Change change(s, kind);
  if (!change.ok()) return 0;
  std::vector<Entry>* list = nullptr;
  Entry* e = Find(s, id, kind, &list, nullptr);
  if (e == nullptr) return 0;
  std::vector<BYTE> old = e->data;
  const BYTE* p = static_cast<const BYTE*>(record);
  e->data.assign(p, p + size);
  if (!Save(s, list, kind)) {
    e->data = old;
    return 0;
  }
  return 1;
}

KRT_EXPORT WORD QVTAGSubDelete(HANDLE hTag, WORD id, WORD kind) {
  Store* s = Live(hTag);
  if (s == nullptr) return 0;
  Change change(s, kind);
  if (!change.ok()) return 0;
  std::vector<Entry>* list = nullptr;
  bool shipped = false;
  Entry* e = Find(s, id, kind, &list, &shipped);
  if (e == nullptr || shipped) return 0;
  std::vector<Entry> before = *list;
  list->erase(list->begin() + (e - list->data()));
  if (!Save(s, list, kind)) {
    *list = before;
    return 0;
  }
  return 1;
}

KRT_EXPORT WORD QVTAGSubInsert(HANDLE hTag, LPCVOID record, LPCSTR name, WORD size, WORD kind) {
  Store* s = Live(hTag);
  if (s == nullptr || name == nullptr || (record == nullptr && size != 0)) return QVTAG_NO_ID;
  const size_t len = strnlen(name, kNameMax + 1);
  if (len == 0 || len > kNameMax) return QVTAG_NO_ID;
  Change change(s, kind);
  if (!change.ok()) return QVTAG_NO_ID;
  std::vector<Entry>* u = User(s, kind);
  if (u == nullptr) return QVTAG_NO_ID;
  WORD id = QVTAG_FIRST_USER_ID;
  for (const Entry& e : *u)
    if (e.id >= id) id = static_cast<WORD>(e.id + 1);
  if (id >= QVTAG_NO_ID) return QVTAG_NO_ID;
  Entry e;
  e.id = id;
  e.kind = kind;
  e.name.assign(name, len);
  const BYTE* p = static_cast<const BYTE*>(record);
  e.data.assign(p, p + size);
  u->push_back(e);
  if (!Save(s, u, kind)) {
    u->pop_back();
    return QVTAG_NO_ID;
  }
  return id;
}

KRT_EXPORT WORD QVTAGMergeDat(HANDLE hTag, WORD mode) {
  Store* s = Live(hTag);
  if (s == nullptr) return 0;
  Change change(s, QVTAG_KIND_STAMP);
  if (!change.ok()) return 0;
  bool added = false;
  for (const Entry& def : ShippedDefinitions()) {
    bool present = false;
    for (const Entry& e : s->shipped) present = present || (e.id == def.id && e.kind == def.kind);
    if (!present) {
      s->shipped.push_back(def);
      added = true;
    }
  }
  if (added && !Write(s->mark_path, s->shipped)) return 0;
  return 1;
}

// The store's format version. The settings DLLs require both exports but
// call neither; the version never changes here.
KRT_EXPORT WORD QVTAGGetVersion(HANDLE hTag) { return Live(hTag) != nullptr ? 1 : 0; }

KRT_EXPORT WORD QVTAGSetVersion(HANDLE hTag, WORD version) { return Live(hTag) != nullptr && version == 1 ? 1 : 0; }
