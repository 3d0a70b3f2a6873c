/*
 * Maps the Windows module and resource calls onto the dynamic loader. One process-wide registry
 * holds a record per loaded object, and a handle is simply the address of its record; a resource
 * handle is likewise the address of a list entry inside a record. Libraries enter through
 * LoadLibrary or, often earlier, through KrtModuleOf called from their own constructors, and both
 * paths meet in record_for. Resources are then registered on the record and found by type and
 * name. Records are never deleted, so a stale handle can be tested, and the registry lock is
 * released before any call into the loader.
 */
#include "platform/base/module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/base/strblock.h"

namespace {

// One resource, whose address is the HRSRC given out. Type and name are each either an integer or
// a string: when the string is set, the integer is stored as 0.
struct ResEntry {
  WORD type;
  WORD id;
  std::string type_name;  // upper case; empty for an integer type
  std::string name;       // upper case; empty for an integer id
  // Not owned by the entry: it points into the registering library or into Module::owned, and may
  // be NULL when size is 0.
  const BYTE* data;
  DWORD size;
  // Hidden entries are skipped by lookups but still occupy their key, so registering the same key
  // again does not bring them back.
  bool hidden = false;
  bool added_by_test = false;  // made by KrtReplaceResource; goes on restore
  std::unique_ptr<std::vector<BYTE>> replacement;
};

// refs counts LoadLibrary calls only. The main program and objects known just through KrtModuleOf
// or GetModuleHandle have refs 0 and a NULL dl, although they are live.
struct Module {
  const void* link = nullptr;  // the loader's record of the object; NULL once unloaded
  std::string path;            // native, canonical
  std::string file;            // base name of path
  void* main_dl = nullptr;     // dlopen(NULL) handle for the main program
  void* dl = nullptr;          // our dlopen handle while refs > 0
  LONG refs = 0;
  std::list<ResEntry> resources;  // a list: HRSRC values stay put
  // Bytes the platform owns for this module (string blocks, replaced
  // resources); kept until exit so pointers handed out never dangle.
  std::vector<std::unique_ptr<std::vector<BYTE>>> owned;
};

struct Registry {
  // Serialises LoadLibrary and FreeLibrary, dlopen and dlclose included, so
  // that an unload and a new load of one library cannot interleave. It is
  // recursive because a library's constructor may load another. The loader
  // calls constructors with its own lock held, and those take `lock`, so
  // `lock` is never held across a loader call.
  std::recursive_mutex loader;
  // Guards everything below, including the contents of each Module. It is not recursive, so
  // main_module, module_or_main and record_from_dl, which take it themselves, must be called
  // without it. Where both locks are needed, loader is taken first.
  std::mutex lock;
  std::vector<std::unique_ptr<Module>> modules;  // never shrinks: HMODULE values stay valid to test
  // The entries an HRSRC may refer to. A handle is looked up here by address before it is
  // dereferenced, so an entry must leave this set before its list node is freed.
  std::unordered_set<const ResEntry*> live_entries;
  Module* main = nullptr;
};

Registry& reg() {
  static Registry* r = new Registry;  // lookups may run during exit
  return *r;
}

HMODULE handle_of(Module* m) { return reinterpret_cast<HMODULE>(m); }

// A live record, or NULL. Caller holds the lock.
Module* live(Registry& r, HMODULE h) {
  // The handle is compared, not dereferenced, so any value may be passed in. A record whose
  // library is unloaded is still found but gives NULL, because its link is cleared.
  for (auto& m : r.modules)
    if (handle_of(m.get()) == h) return m->link ? m.get() : nullptr;
  return nullptr;
}

// Records are matched by path text, so links and ".." have to be resolved to one spelling. A path
// that cannot be resolved is returned unchanged.
std::string canonical(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf)) return buf;
  return path;
}

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The cast matters: toupper is undefined for negative values, which UTF-8 bytes above 0x7F become
// where char is signed.
std::string upper(const std::string& s) {
  std::string u = s;
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// Finds or makes the record of a loaded object. Caller holds the lock.
Module* record_for(Registry& r, const void* link, const std::string& path) {
  // Live objects are matched by loader record first. Only then is an unloaded record with the same
  // path revived, which makes its old HMODULE valid again and keeps the bytes it owns.
  for (auto& m : r.modules)
    if (m->link == link) return m.get();
  for (auto& m : r.modules)
    if (!m->link && m->path == path) {  // the same library loaded again
      m->link = link;
      return m.get();
    }
  auto m = std::make_unique<Module>();
  m->link = link;
  m->path = path;
  m->file = base_name(path);
  r.modules.push_back(std::move(m));
  return r.modules.back().get();
}

std::string self_exe() {
  char buf[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, size_t(n));
}

Module* main_module() {
  Registry& r = reg();
  {
    // The lock is dropped again before dlopen. Two threads may therefore both get past this test,
    // which is why r.main is tested a second time before it is set.
    std::lock_guard<std::mutex> g(r.lock);
    if (r.main) return r.main;
  }
  void* dl = dlopen(nullptr, RTLD_NOW);
  link_map* lm = nullptr;
  if (!dl || dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0 || !lm) return nullptr;
  std::string exe = self_exe();
  std::lock_guard<std::mutex> g(r.lock);
  if (!r.main) {
    r.main = record_for(r, lm, exe);
    r.main->main_dl = dl;
  }
  return r.main;
}

// Takes the lock itself and returns with it released. The pointer remains usable because records
// are never freed, but the module may be unloaded by the time the caller locks again.
Module* module_or_main(Registry& r, HMODULE h) {
  if (!h) return main_module();
  std::lock_guard<std::mutex> g(r.lock);
  return live(r, h);
}

// The record of a library the loader already holds (opened by dl handle).
Module* record_from_dl(void* dl) {
  link_map* lm = nullptr;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0 || !lm) return nullptr;
  // The loader gives the main program an empty name, so its path comes from /proc instead.
  std::string path = lm->l_name && *lm->l_name ? canonical(lm->l_name) : self_exe();
  Registry& r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  return record_for(r, lm, path);
}

// "x.dll" -> {"libx.so", "lib<lower x>.so"}; "libx.so" stays.
std::vector<std::string> library_files(const std::string& base) {
  std::string lower = base;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t so = lower.find(".so");
  // Only ".so" at the end or before another dot counts as a library name: "libx.so.1" stays, while
  // "x.something" goes on to become "libx.so".
  if (so != std::string::npos && (so + 3 == lower.size() || lower[so + 3] == '.')) return {base};
  // The dot's position serves both spellings, since lowering the case byte by byte keeps the
  // length. "Abc.DLL" gives "libAbc.so" and then "libabc.so"; "abc.dll" gives one name, and ".dll"
  // none.
  size_t dot = base.rfind('.');
  std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
  std::string lstem = dot == std::string::npos ? lower : lower.substr(0, dot);
  if (stem.empty()) return {};
  std::vector<std::string> out = {"lib" + stem + ".so"};
  if (lstem != stem) out.push_back("lib" + lstem + ".so");
  return out;
}

bool is_file(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder keeps its trailing separator, so "/x.dll" splits into "/" and "x.dll" and the root is
// not mistaken for a missing folder.
void split_name(const std::string& name, std::string* dir, std::string* base) {
  size_t slash = name.find_last_of("/\\");
  if (slash == std::string::npos) {
    dir->clear();
    *base = name;
  } else {
    *dir = name.substr(0, slash + 1);
    *base = name.substr(slash + 1);
  }
}

// length is the caller's own character count, passed separately because the UTF-8 form can be
// longer and would trip the MAX_PATH limit too early.
HMODULE load_library(const std::string& name_utf8, size_t length) {
  if (name_utf8.empty() || length > MAX_PATH) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::string dir, base;
  split_name(name_utf8, &dir, &base);
  // A bare name is looked for in the driver directory alone; the loader's own search path is not
  // used, as dlopen later gets a full path.
  std::string folder = dir.empty() ? KrtDriverDir() : KrtNativePath(KrtUtf8ToWide(dir).c_str());
  if (folder.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string full;
  // The spelling as given is tried before the lower-case one, and the first regular file wins.
  for (const std::string& f : library_files(base)) {
    std::string candidate = folder + "/" + f;
    if (is_file(candidate)) {
      full = canonical(candidate);
      break;
    }
  }
  if (full.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Only the loader lock is held across dlopen: constructors call back in.
  std::lock_guard<std::recursive_mutex> serial(reg().loader);
  // RTLD_NOW makes an unresolved symbol fail here and not at some later call; RTLD_LOCAL keeps the
  // library's symbols from satisfying those of libraries loaded afterwards.
  void* dl = dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  // The library's constructors have already run and may have made the record and registered
  // resources through KrtModuleOf. Both routes use the loader's link_map as the key, so this finds
  // that same record.
  Module* m = record_from_dl(dl);
  if (!m) {
    dlclose(dl);
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  Registry& r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  m->dl = dl;  // every LoadLibrary holds one loader reference
  ++m->refs;
  return handle_of(m);
}

// Forgets every resource of a module. Caller holds the lock.
void drop_resources(Registry& r, Module* m) {
  for (ResEntry& e : m->resources) {
    r.live_entries.erase(&e);
    // Replacement bytes move to the module instead of being freed, because LoadResource may have
    // handed out a pointer to them.
    if (e.replacement) m->owned.push_back(std::move(e.replacement));
  }
  m->resources.clear();
}

// An integer or string resource name as given to FindResource.
struct ResKey {
  // Used only when name is empty.
  WORD id = 0;
  std::string name;  // upper case
};

template <typename Ch>
ResKey key_of(const Ch* p) {
  ResKey k;
  // A pointer value below 0x10000 is the integer itself, as MAKEINTRESOURCE makes it, and must not
  // be read as text.
  if (IS_INTRESOURCE(p)) {
    k.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(p));
    return k;
  }
  std::string s;
  if constexpr (sizeof(Ch) == 1)
    s = KrtAnsiToUtf8(p);
  else
    s = KrtWideToUtf8(reinterpret_cast<LPCWSTR>(p));
  // "#123" becomes the integer 123. "#12a" and "#70000" stay string names, the first for its
  // trailing letter and the second because it does not fit a WORD.
  if (s.size() > 1 && s[0] == '#') {
    char* end = nullptr;
    unsigned long v = std::strtoul(s.c_str() + 1, &end, 10);
    if (end && !*end && v <= 0xFFFF) {
      k.id = static_cast<WORD>(v);
      return k;
    }
  }
  k.name = upper(s);
  return k;
}

// An integer key must also check that the entry has no string type, since string-typed entries
// store 0 as their integer. name_matches follows the same rule.
bool type_matches(const ResEntry& e, const ResKey& t) {
  return t.name.empty() ? (e.type_name.empty() && e.type == t.id) : e.type_name == t.name;
}
bool name_matches(const ResEntry& e, const ResKey& n) {
  return n.name.empty() ? (e.name.empty() && e.id == n.id) : e.name == n.name;
}

// Lookups pass false for include_hidden; registering, hiding and replacing pass true, so that they
// see each key that is taken. Caller holds the lock.
ResEntry* find_entry(Module* m, const ResKey& type, const ResKey& name, bool include_hidden) {
  for (ResEntry& e : m->resources)
    if ((include_hidden || !e.hidden) && type_matches(e, type) && name_matches(e, name)) return &e;
  return nullptr;
}

HRSRC find_resource(HMODULE h, const ResKey& name, const ResKey& type) {
  Registry& r = reg();
  // Done before locking, because main_module takes the same lock.
  Module* m = h ? nullptr : main_module();
  std::lock_guard<std::mutex> g(r.lock);
  if (h) m = live(r, h);
  if (!m) {
    SetLastError(h ? ERROR_INVALID_HANDLE : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  if (ResEntry* e = find_entry(m, type, name, false)) return reinterpret_cast<HRSRC>(e);
  // A second pass only picks the error code. Hidden entries do not count, so hiding the last
  // resource of a type reports the whole type as missing.
  bool type_seen = false;
  for (const ResEntry& e : m->resources) type_seen = type_seen || (!e.hidden && type_matches(e, type));
  SetLastError(type_seen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

// Stands in for a NULL data pointer, so that LoadResource on an empty resource still returns
// non-NULL and is not taken for a failure.
const BYTE kEmpty[2] = {0, 0};

const BYTE* entry_data(const ResEntry& e) {
  const BYTE* d = e.replacement ? e.replacement->data() : e.data;
  return d ? d : kEmpty;
}
// A replacement decides the size even when it is empty; the original size does not show through.
DWORD entry_size(const ResEntry& e) { return e.replacement ? static_cast<DWORD>(e.replacement->size()) : e.size; }

// A string of a string table: its code units, or false when missing.
bool find_string(HINSTANCE h, UINT id, std::u16string* text, const BYTE** raw) {
  if (id > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  ResKey type, name;
  type.id = RT_STRING_ID;
  // String tables come in blocks of 16 numbered from 1: id 35 gives (35 >> 4) + 1 = 3, the block
  // for ids 32 to 47.
  name.id = static_cast<WORD>((id >> 4) + 1);
  Registry& r = reg();
  Module* m = h ? nullptr : main_module();
  std::lock_guard<std::mutex> g(r.lock);
  if (h) m = live(r, h);
  ResEntry* e = m ? find_entry(m, type, name, false) : nullptr;
  const BYTE* p = nullptr;
  int n = e ? KrtFindInStringBlock(entry_data(*e), entry_size(*e), static_cast<WORD>(id), &p) : -1;
  // Zero and negative results end alike, so callers cannot tell an empty string from a missing
  // one.
  if (n <= 0) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  text->resize(size_t(n));
  std::memcpy(text->data(), p, size_t(n) * 2);  // block data need not be aligned
  // Points into the block itself, not into text, so it outlives this call; LoadStringW hands it
  // out when cch is 0.
  if (raw) *raw = p;
  return true;
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return load_library(KrtAnsiToUtf8(name), std::strlen(name));
}

HMODULE LoadLibraryW(LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return load_library(KrtWideToUtf8(name), static_cast<size_t>(lstrlenW(name)));
}

// On the last reference the resources are set aside, the library is closed without the registry
// lock, and the loader is then asked whether the object is really gone. The loader lock is held
// throughout, so no LoadLibrary can revive the record halfway.
BOOL FreeLibrary(HMODULE h) {
  Registry& r = reg();
  std::lock_guard<std::recursive_mutex> serial(r.loader);
  void* dl = nullptr;
  std::string path;
  Module* m = nullptr;
  bool last = false;
  std::list<ResEntry> parked;  // the resources, out of reach while the library may be unmapped
  {
    std::lock_guard<std::mutex> g(r.lock);
    m = live(r, h);
    if (!m) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (m->refs == 0) return TRUE;  // not counted by LoadLibrary
    dl = m->dl;
    last = --m->refs == 0;
    if (last) {
      m->dl = nullptr;
      path = m->path;
      for (const ResEntry& e : m->resources) r.live_entries.erase(&e);
      // Splicing moves list nodes without copying them, so entry addresses, and with them the
      // HRSRC values, are unchanged if the resources are put back below.
      parked.splice(parked.end(), m->resources);
    }
  }
  // Called without the registry lock, since the library's destructors may call back, for example
  // into KrtUnregisterResources. The record still counts as live at this point.
  dlclose(dl);  // each LoadLibrary took one loader reference
  if (!last) return TRUE;
  // RTLD_NOLOAD loads nothing and succeeds only if the object is still resident. It does take a
  // reference on success, hence the dlclose after it.
  void* still = dlopen(path.c_str(), RTLD_NOLOAD | RTLD_LAZY);
  if (still) dlclose(still);
  std::lock_guard<std::mutex> g(r.lock);
  if (still) {
    // Held elsewhere (linked in, or opened by plain dlopen): its data is
    // still mapped and its constructor will not run again.
    for (const ResEntry& e : parked) r.live_entries.insert(&e);
    // Placed ahead of anything registered in the meantime, so the earlier entries win a lookup.
    m->resources.splice(m->resources.begin(), parked);
  } else {
    for (ResEntry& e : parked)
      if (e.replacement) m->owned.push_back(std::move(e.replacement));
    // From here on live() rejects the handle, until record_for meets the same path again.
    m->link = nullptr;
  }
  return TRUE;
}

FARPROC GetProcAddress(HMODULE h, LPCSTR name) {
  Registry& r = reg();
  // A value below 0x10000 is an ordinal, not a string, so it is turned down before dlsym could
  // read it. A NULL module does not mean the main program here; it fails as an invalid handle.
  if (!name || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* dl = nullptr;
  std::string path;
  {
    std::lock_guard<std::mutex> g(r.lock);
    Module* m = live(r, h);
    if (!m) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    dl = m->main_dl ? m->main_dl : m->dl;
    path = m->path;
  }
  bool probe = false;
  if (!dl) {
    // A module that LoadLibrary did not open has no handle of ours, so a temporary one is taken on
    // the resident object. Closing it after dlsym leaves the symbol valid for as long as the other
    // holder keeps the library loaded.
    dl = dlopen(path.c_str(), RTLD_NOLOAD | RTLD_LAZY);
    probe = dl != nullptr;
  }
  void* sym = dl ? dlsym(dl, name) : nullptr;
  if (probe) dlclose(dl);
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

namespace {
HMODULE module_handle(const std::string& name) {
  Registry& r = reg();
  std::string dir, base;
  split_name(name, &dir, &base);
  std::vector<std::string> files = library_files(base);
  // Resolved the same way as the stored paths, since the comparison below is on text. This also
  // drops the trailing separator.
  std::string native = dir.empty() ? std::string() : canonical(KrtNativePath(KrtUtf8ToWide(dir).c_str()));
  {
    std::lock_guard<std::mutex> g(r.lock);
    for (auto& m : r.modules) {
      if (!m->link) continue;
      for (const std::string& f : files)
        if (m->file == f && (native.empty() || m->path == native + "/" + f)) return handle_of(m.get());
    }
  }
  // Loaded by the loader without us (a linked-in library): ask it.
  for (const std::string& f : files) {
    void* dl = dlopen((native.empty() ? f : native + "/" + f).c_str(), RTLD_NOLOAD | RTLD_LAZY);
    if (!dl) continue;
    Module* m = record_from_dl(dl);
    // Gives back the reference the probe took. The record is returned with refs untouched, so
    // FreeLibrary on it does nothing unless LoadLibrary counted it.
    dlclose(dl);
    if (m) return handle_of(m);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

template <typename Ch>
DWORD copy_out(const std::basic_string<Ch>& s, Ch* buf, DWORD n) {
  if (!buf || n == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The terminator needs room too: "abc" with n = 4 copies everything and returns 3, while n = 3
  // stores "ab" and also returns 3. The last error is what separates the two, so it is set on
  // success as well.
  if (s.size() < n) {
    s.copy(buf, s.size());
    buf[s.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(s.size());
  }
  s.copy(buf, n - 1);
  buf[n - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return n;
}

bool module_path(HMODULE h, std::string* path) {
  Registry& r = reg();
  Module* m = module_or_main(r, h);
  if (!m) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
  }
  // The lock is taken anew to copy the path, because module_or_main has already released it.
  std::lock_guard<std::mutex> g(r.lock);
  *path = m->path;
  return true;
}
}  // namespace

HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) return handle_of(main_module());
  return module_handle(KrtAnsiToUtf8(name));
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return handle_of(main_module());
  return module_handle(KrtWideToUtf8(name));
}

DWORD GetModuleFileNameA(HMODULE h, LPSTR buf, DWORD n) {
  std::string p;
  if (!module_path(h, &p)) return 0;
  // Converted before copying, so that n and the result count ANSI bytes; the wide version counts
  // UTF-16 units.
  return copy_out(KrtUtf8ToAnsi(p), buf, n);
}

DWORD GetModuleFileNameW(HMODULE h, LPWSTR buf, DWORD n) {
  std::string p;
  if (!module_path(h, &p)) return 0;
  return copy_out(KrtUtf8ToWide(p), buf, n);
}

HMODULE KrtModuleOf(const void* address) {
  Dl_info info;
  link_map* lm = nullptr;
  // dladdr1 yields the same link_map that dlinfo gives for a handle, so a library asking from its
  // constructor gets the record LoadLibrary will return.
  if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) || !lm) return nullptr;
  Module* main = main_module();
  Registry& r = reg();
  {
    std::lock_guard<std::mutex> g(r.lock);
    if (main && main->link == lm) return handle_of(main);
  }
  // Resolved outside the lock because it touches the file system. If another thread makes the
  // record meanwhile, record_for finds it.
  std::string path = lm->l_name && *lm->l_name ? canonical(lm->l_name) : self_exe();
  std::lock_guard<std::mutex> g(r.lock);
  return handle_of(record_for(r, lm, path));
}

BOOL KrtRegisterResources(HMODULE module, const KRT_RESOURCE* table, DWORD count) {
  Registry& r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  Module* m = live(r, module);
  if (!m || (!table && count)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The whole table is checked before the first entry is added, so a bad row leaves the module
  // unchanged.
  for (DWORD i = 0; i < count; ++i) {
    const KRT_RESOURCE& t = table[i];
    if ((!t.type && !t.type_name) || (!t.id && !t.name) || (!t.data && t.size)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  for (DWORD i = 0; i < count; ++i) {
    const KRT_RESOURCE& t = table[i];
    ResKey type, name;
    type.id = t.type;
    if (t.type_name) type.name = upper(t.type_name);
    name.id = t.id;
    if (t.name) name.name = upper(t.name);
    if (find_entry(m, type, name, true)) continue;  // the first registration stands
    ResEntry e;
    // When a row gives both an integer and a string, the string wins and the integer is cleared,
    // as type_matches and name_matches expect.
    e.type = t.type_name ? 0 : t.type;
    e.id = t.name ? 0 : t.id;
    e.type_name = type.name;
    e.name = name.name;
    e.data = t.data;
    e.size = t.size;
    m->resources.push_back(std::move(e));
    // The address is taken from the list, not from e, because the list node is what lives on.
    r.live_entries.insert(&m->resources.back());
  }
  return TRUE;
}

BOOL KrtUnregisterResources(HMODULE module) {
  Registry& r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  Module* m = live(r, module);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  drop_resources(r, m);
  return TRUE;
}

BOOL KrtRegisterStrings(HMODULE module, const KRT_STRING* strings, DWORD count) {
  if (!strings && count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::pair<WORD, std::u16string>> list;
  // A NULL text is treated as an empty string.
  for (DWORD i = 0; i < count; ++i) list.emplace_back(strings[i].id, strings[i].text ? strings[i].text : u"");
  std::vector<KrtStringBlock> blocks = KrtBuildStringBlocks(list);
  Registry& r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  Module* m = live(r, module);
  if (!m) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ResKey type;
  type.id = RT_STRING_ID;
  // All blocks are checked before any is added. A clash is by block, not by id: id 20 falls in
  // block 2, so it is refused if that block exists, even when the block has no string 20.
  for (const KrtStringBlock& b : blocks) {
    ResKey name;
    name.id = b.block_id;
    if (find_entry(m, type, name, true)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
  }
  for (KrtStringBlock& b : blocks) {
    // The bytes go to the module first and the entry then points at them. Each vector sits behind
    // its own pointer, so growth of owned does not move the data.
    m->owned.push_back(std::make_unique<std::vector<BYTE>>(std::move(b.bytes)));
    ResEntry e;
    e.type = RT_STRING_ID;
    e.id = b.block_id;
    e.data = m->owned.back()->data();
    e.size = static_cast<DWORD>(m->owned.back()->size());
    m->resources.push_back(std::move(e));
    r.live_entries.insert(&m->resources.back());
  }
  return TRUE;
}

BOOL KrtHideResource(HMODULE module, WORD type, WORD id) {
  Registry& r = reg();
  Module* m = module_or_main(r, module);
  std::lock_guard<std::mutex> g(r.lock);
  ResKey t, n;
  t.id = type;
  n.id = id;
  // Finds hidden entries too, so hiding twice succeeds. An HRSRC obtained earlier goes on working,
  // as the entry stays in live_entries.
  ResEntry* e = m ? find_entry(m, t, n, true) : nullptr;
  if (!e) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return FALSE;
  }
  e->hidden = true;
  return TRUE;
}

BOOL KrtReplaceResource(HMODULE module, WORD type, WORD id, const void* data, DWORD size) {
  Registry& r = reg();
  Module* m = module_or_main(r, module);
  std::lock_guard<std::mutex> g(r.lock);
  if (!m || !type || !id || (!data && size)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ResKey t, n;
  t.id = type;
  n.id = id;
  ResEntry* e = find_entry(m, t, n, true);
  if (!e) {
    ResEntry fresh;
    fresh.type = type;
    fresh.id = id;
    fresh.data = nullptr;
    fresh.size = 0;
    // Tells KrtRestoreResources to remove the entry entirely, as there is no original to go back
    // to.
    fresh.added_by_test = true;
    m->resources.push_back(std::move(fresh));
    e = &m->resources.back();
    r.live_entries.insert(e);
  }
  // An earlier replacement is kept, not freed, for callers that still hold its pointer.
  if (e->replacement) m->owned.push_back(std::move(e->replacement));
  const BYTE* b = static_cast<const BYTE*>(data);
  // The bytes are copied, so the caller may free its buffer. NULL with size 0 gives an empty
  // resource.
  e->replacement = std::make_unique<std::vector<BYTE>>(b, b + size);
  e->hidden = false;
  return TRUE;
}

void KrtRestoreResources(HMODULE module) {
  Registry& r = reg();
  Module* only = nullptr;
  if (module) {
    only = module_or_main(r, module);
    // An unknown handle must stop here, because a NULL only would restore every module.
    if (!only) return;
  }
  std::lock_guard<std::mutex> g(r.lock);
  for (auto& m : r.modules) {
    if (only && m.get() != only) continue;
    for (auto it = m->resources.begin(); it != m->resources.end();) {
      it->hidden = false;
      // Moving the replacement away leaves it NULL, which is what makes entry_data and entry_size
      // return the original again.
      if (it->replacement) m->owned.push_back(std::move(it->replacement));
      if (it->added_by_test) {
        // Taken out of the set while the node still exists, so that no freed address is left
        // looking valid.
        r.live_entries.erase(&*it);
        it = m->resources.erase(it);
      } else {
        ++it;
      }
    }
  }
}

HRSRC FindResourceA(HMODULE h, LPCSTR name, LPCSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return find_resource(h, key_of(name), key_of(type));
}

HRSRC FindResourceW(HMODULE h, LPCWSTR name, LPCWSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return find_resource(h, key_of(name), key_of(type));
}

HGLOBAL LoadResource(HMODULE, HRSRC res) {
  Registry& r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  auto* e = reinterpret_cast<const ResEntry*>(res);
  // The set is searched by address alone, so a stale HRSRC is refused without being read. The
  // module argument is ignored, since the entry is enough.
  if (!res || !r.live_entries.count(e)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return const_cast<BYTE*>(entry_data(*e));
}

DWORD SizeofResource(HMODULE, HRSRC res) {
  Registry& r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  auto* e = reinterpret_cast<const ResEntry*>(res);
  if (!res || !r.live_entries.count(e)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return entry_size(*e);
}

LPVOID LockResource(HGLOBAL data) { return data; }
BOOL FreeResource(HGLOBAL) { return FALSE; }

INT LoadStringW(HINSTANCE h, UINT id, LPWSTR buf, INT cch) {
  if (!buf || cch < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string text;
  const BYTE* raw = nullptr;
  if (!find_string(h, id, &text, &raw)) {
    // With cch 0 the buffer is left untouched on failure, so the caller's pointer keeps its old
    // value.
    if (cch > 0) buf[0] = 0;
    return 0;
  }
  if (cch == 0) {
    const BYTE* p = raw;
    // Copied bytewise because buf is only known to be aligned for characters, not for a pointer.
    std::memcpy(buf, &p, sizeof p);  // the caller gave room for a pointer
    return static_cast<INT>(text.size());
  }
  // One place is kept for the terminator: a string of 5 units with cch 4 gives 3 units and returns
  // 3.
  size_t n = text.size() < size_t(cch) ? text.size() : size_t(cch) - 1;
  text.copy(buf, n);
  buf[n] = 0;
  return static_cast<INT>(n);
}

INT LoadStringA(HINSTANCE h, UINT id, LPSTR buf, INT cch) {
  if (!buf || cch <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string text;
  if (!find_string(h, id, &text, nullptr)) {
    buf[0] = 0;
    return 0;
  }
  // Converted in full before cutting, since cch counts bytes of the ANSI text and not UTF-16
  // units.
  std::string a = KrtWideToAnsi(text);
  size_t n = a.size() < size_t(cch) ? a.size() : size_t(cch) - 1;
  a.copy(buf, n);
  buf[n] = 0;
  return static_cast<INT>(n);
}
