// tagstore: named entries of several kinds in two kinds of data file.
//
// The shipped definitions live in the file named like marklist.DAT, the
// user's entries of kind k in the file the user pattern names with %d = k
// (format in tagfile.h). Every file is replaced whole (an exclusive temporary, then rename), and
// one that does not read back exactly is never written over: the call that
// met it fails. Changes hold a cross-process lock on "<marklist>.lock".
//
// The folder the caller names is translated like any Windows path, except
// that the driver directory itself (read-only install folder) maps to
// <state root>/tagstore, so the store lives with the rest of the state; the
// driver directory's own marklist.DAT is what that store is first made
// from and what a merge puts back.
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
#include "platform/outside/tagstore/tagfile.h"
#include "platform/outside/tagstore/tagstore.h"

namespace {

using namespace krttag;

struct Store {
  DWORD magic = 0x54414753;  // recognises a live store handle
  std::string mark_path;     // native
  std::string ship_path;     // native shipped file of the driver directory, or empty
  std::string ship_folder;   // the marklist's folder as the caller wrote it, with its separator
  std::string user_dir, user_prefix, user_suffix;  // user file: dir/prefix<kind>suffix
  std::vector<Entry> shipped;
  std::map<WORD, std::vector<Entry>> user;  // loaded kinds only
};

// --- the shipped definitions ----------------------------------------------------

// What the printer's store starts from and merges back: the shipped file
// of the driver directory when the store lives there (the definitions
// built in when that file is missing or damaged), each shipped bitmap
// named in the folder the caller gave.
std::vector<Entry> Shipped(const Store* s) {
  std::vector<Entry> defs;
  std::vector<BYTE> bytes;
  bool missing = false;
  if (s->ship_path.empty() || !ReadAll(s->ship_path, &bytes, &missing) || !Parse(bytes, &defs))
    defs = ShippedDefinitions();
  PlaceShippedBitmaps(&defs, s->ship_folder);
  return defs;
}

// --- paths ---------------------------------------------------------------------------

// Splits "dir\name" (either separator) and maps the folder to a native one;
// *folder is the folder as written (with its separator), *installed the
// native folder in the driver directory that was mapped (else empty).
bool MapPath(LPCSTR path, std::string* dir, std::string* name, std::string* folder = nullptr,
             std::string* installed = nullptr) {
  if (path == nullptr) return false;
  std::string p(path);
  size_t cut = p.find_last_of("\\/");
  if (cut == std::string::npos || cut + 1 >= p.size()) return false;
  *name = KrtAnsiToUtf8(p.substr(cut + 1));
  std::string native = KrtNativePath(p.substr(0, cut + 1).c_str());
  if (native.empty()) return false;
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (folder) *folder = p.substr(0, cut + 1);
  if (installed) installed->clear();
  std::string drivers = KrtDriverDir();
  if (native == drivers || native.rfind(drivers + "/", 0) == 0) {
    if (installed) *installed = native;
    native = KrtStateDir("tagstore") + native.substr(drivers.size());
  }
  *dir = native;
  return name->find('/') == std::string::npos && *name != "." && *name != "..";
}

// The entries of one of the store's files; false when it is damaged. The
// caller then fails and the file is kept as it is, for whoever mends it;
// stderr says so once a process, since the user otherwise sees only an
// empty list or a refused change.
bool Load(const std::string& path, std::vector<Entry>* entries, bool* missing) {
  std::vector<BYTE> bytes;
  std::string why;
  if (ReadAll(path, &bytes, missing, &why)) {
    if (Parse(bytes, entries)) return true;
    why = path + ": damaged (not a tag store file of this version)";
  } else if (*missing) {
    return false;
  }
  KrtSayStateFault(path, why + "; the tag store leaves it as it is and does without its entries");
  return false;
}

std::string UserPath(const Store* s, WORD kind) {
  return s->user_dir + "/" + s->user_prefix + std::to_string(kind) + s->user_suffix;
}

// The user entries of a kind, read on first use; NULL when the file is damaged.
std::vector<Entry>* User(Store* s, WORD kind) {
  auto it = s->user.find(kind);
  if (it != s->user.end()) return &it->second;
  bool missing = false;
  std::vector<Entry> entries;
  if (!Load(UserPath(s, kind), &entries, &missing) && !missing) return nullptr;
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
    if (!ok_) {
      KrtSayStateFault(s->mark_path + ".lock", lock_.why() + "; the tag store leaves it as it is and changes no entry");
      return;
    }
    bool missing = false;
    std::vector<Entry> shipped;
    if (Load(s->mark_path, &shipped, &missing)) s->shipped = std::move(shipped);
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
  std::string mark_dir, mark_name, user_dir, user_name, folder, installed;
  if (!MapPath(pszMarkList, &mark_dir, &mark_name, &folder, &installed) || !MapPath(pszUserSet, &user_dir, &user_name)) return 0;
  // The user pattern is a file name with one "%d" for the kind, nothing else
  // that a formatter would read.
  size_t pct = user_name.find('%');
  if (pct == std::string::npos || user_name.compare(pct, 2, "%d") != 0 ||
      user_name.find('%', pct + 1) != std::string::npos)
    return 0;
  auto* s = new Store;
  s->mark_path = mark_dir + "/" + mark_name;
  if (!installed.empty()) s->ship_path = installed + "/" + mark_name;
  s->ship_folder = folder;
  s->user_dir = user_dir;
  s->user_prefix = user_name.substr(0, pct);
  s->user_suffix = user_name.substr(pct + 2);
  bool missing = false;
  if (!Load(s->mark_path, &s->shipped, &missing) && (!missing || !Write(s->mark_path, s->shipped = Shipped(s)))) {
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
    if (e.kind == kind) all.push_back(e.id);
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
  for (const Entry& def : Shipped(s)) {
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
