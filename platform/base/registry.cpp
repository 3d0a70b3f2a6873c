// The registry over the state folder: one folder per key, one file per
// value ("=" and the escaped name: an escaped key name never begins with
// "=", so values and subkeys cannot meet).
#include "platform/base/registry.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/environment.h"
#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/base/statefile.h"

namespace {

// Serves the Reg* calls from files. The A and W entry points turn names into UTF-8 and hand over
// to OpenOrCreate, Query or Set, which first use Resolve to turn the handle into a folder, a
// machine flag and access rights. Key names are then walked folder by folder, and value names
// become one file path through ValuePath. String data is kept as UTF-16, so the A calls convert it
// on the way in and out. An open handle holds a path, not a lock, so its key's folder may vanish
// while it is open; OpenOrCreate and Set check for that.
constexpr size_t kMaxNameChars = 255;  // a key or value name
constexpr size_t kMaxFileName = 255;   // an escaped name on disk
// The rights that need the administrator setting when the key lies under HKEY_LOCAL_MACHINE.
// MayWrite refuses if even one is among those wanted, so KEY_ALL_ACCESS is refused there without
// it.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | KRT_KEY_DELETE | WRITE_DAC |
                                WRITE_OWNER;

// What a handle owns: allocated in NewHandle, freed by CloseKeyObject. Resolve gives out copies,
// so a caller may change its own without touching the open key.
struct Key {
  bool machine = false;  // under HKEY_LOCAL_MACHINE
  std::string folder;    // native folder of the key
  REGSAM access = 0;
};

// Counts the handles NewHandle gave out and that are not yet closed; the predefined roots are not
// in it. Atomic, as handles may be opened and closed on several threads.
std::atomic<LONG> g_open{0};

// Reached through kKeyKind when a key handle is destroyed. Its decrement pairs with the increment
// in NewHandle, which comes after the handle exists, so a failed allocation leaves the count
// alone.
BOOL CloseKeyObject(void* object) {
  delete static_cast<Key*>(object);
  --g_open;
  return TRUE;
}

const KrtHandleKind kKeyKind = {"registry key", &CloseKeyObject};

// Makes key and value names case-insensitive for A to Z: "Printers" and "PRINTERS" both become
// "printers". Bytes of multi-byte UTF-8 characters pass unchanged, so other letters keep their
// case.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// lstat does not follow links, so a symbolic link to a folder does not count as a key.
bool IsRealFolder(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The key a handle stands for: a predefined root (full rights; writing the
// machine's asks the administrator setting at each call) or an open key.
bool Resolve(HKEY h, Key* out) {
  const ULONG_PTR v = reinterpret_cast<ULONG_PTR>(h);
  if (v == 0x80000001u || v == 0x80000002u) {
    out->machine = v == 0x80000002u;
    out->folder = KrtStateDir("registry") + (out->machine ? "/HKEY_LOCAL_MACHINE" : "/HKEY_CURRENT_USER");
    out->access = KEY_ALL_ACCESS;
    // When the root's folder cannot be made this is false, and the callers report
    // ERROR_INVALID_HANDLE, as for an unknown handle.
    return KrtMakeStateDirs(out->folder);
  }
  const Key* k = static_cast<const Key*>(KrtHandleFind(h, &kKeyKind));
  if (!k) return false;
  *out = *k;
  return true;
}

bool MayWrite(const Key& k, REGSAM wanted) {
  return (wanted & kWriteRights) == 0 || !k.machine || KrtIsAdministrator();
}

// The folders of a subkey path ("a\b\c"; a trailing back slash is allowed,
// a leading one or an empty name is not).
LONG SplitPath(const std::string& utf8, std::vector<std::string>* parts) {
  parts->clear();
  if (utf8.empty()) return ERROR_SUCCESS;
  if (utf8[0] == '\\') return ERROR_BAD_PATHNAME;
  size_t start = 0;
  while (start < utf8.size()) {
    size_t end = utf8.find('\\', start);
    if (end == std::string::npos) end = utf8.size();
    std::string name = utf8.substr(start, end - start);
    if (name.empty()) return ERROR_BAD_PATHNAME;
    // The limit is in UTF-16 units of the name as given; the escaped file name has its own limit
    // in bytes, checked below.
    if (KrtUtf8ToWide(name).size() > kMaxNameChars) return ERROR_INVALID_PARAMETER;
    std::string file = KrtEscapeFileName(LowerAscii(name));
    if (file.size() > kMaxFileName) return ERROR_FILENAME_EXCED_RANGE;
    parts->push_back(file);
    // Steps over the separator. For "a\b\" the third start equals the size and the loop ends,
    // which allows the trailing back slash; "a\\b" gives an empty second name and is refused
    // above.
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

// The name is lowered before it is escaped, the same order as in SplitPath. Query and Set both
// come here, so a value is found again under the name it was written with.
std::string ValuePath(const Key& k, const std::string& name_utf8) {
  return k.folder + "/=" + KrtEscapeFileName(LowerAscii(name_utf8));
}

LONG NewHandle(const Key& k, PHKEY out) {
  Key* obj = new Key(k);
  HANDLE h = KrtHandleAlloc(&kKeyKind, obj);
  if (!h) {
    delete obj;
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  ++g_open;
  *out = static_cast<HKEY>(h);
  return ERROR_SUCCESS;
}

// Walks from the parent key down the subkey path, making missing folders when create is set. An
// empty path gives a second handle to the parent key itself. The new handle carries the rights in
// sam, not the parent's. If a later step fails, folders already made stay.
LONG OpenOrCreate(HKEY parent, const std::string& sub, REGSAM sam, bool create, PHKEY out, LPDWORD disposition) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  Key k;
  if (!Resolve(parent, &k)) return ERROR_INVALID_HANDLE;
  std::vector<std::string> parts;
  if (LONG e = SplitPath(sub, &parts); e != ERROR_SUCCESS) return e;
  // Tested before the walk, so asking for write rights under the machine root fails with access
  // denied even when the subkey does not exist.
  if (!MayWrite(k, sam)) return ERROR_ACCESS_DENIED;
  if (!IsRealFolder(k.folder)) return ERROR_KEY_DELETED;
  bool made = false;
  for (const std::string& p : parts) {
    const std::string next = k.folder + "/" + p;
    if (!IsRealFolder(next)) {
      struct stat st{};
      // A file or link in the key's place is not replaced, even when creating.
      if (!create || lstat(next.c_str(), &st) == 0) return ERROR_FILE_NOT_FOUND;  // missing, or not a key
      if (!MayWrite(k, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      // EEXIST is accepted because another process may make the same folder between the check and
      // mkdir; the next line makes sure that it is a folder.
      if (mkdir(next.c_str(), 0700) != 0 && errno != EEXIST) return static_cast<LONG>(KrtErrorFromErrno(errno));
      if (!IsRealFolder(next)) return ERROR_FILE_NOT_FOUND;
      // One new level is enough: with "a" there and "b" missing, "a\b" reports
      // REG_CREATED_NEW_KEY.
      made = true;
    }
    k.folder = next;
  }
  k.access = sam;
  if (LONG e = NewHandle(k, out); e != ERROR_SUCCESS) return e;
  if (disposition) *disposition = made ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Reads a value file: four bytes of type, then the data. With data null it gives the size needed
// in *cb; with a buffer too small it sets type and size, copies nothing and returns
// ERROR_MORE_DATA. With cb null too, it reports the type alone.
LONG Query(HKEY h, const std::string& name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cb, bool ansi) {
  Key k;
  if (!Resolve(h, &k)) return ERROR_INVALID_HANDLE;
  if (reserved || (data && !cb)) return ERROR_INVALID_PARAMETER;
  if ((k.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  std::vector<BYTE> file;
  int err = 0;
  if (!KrtReadStateFile(ValuePath(k, name), 4 + KRT_REG_MAX_VALUE_BYTES, &file, &err))
    return err == ENOENT || err == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_READ_FAULT;
  if (file.size() < 4) return ERROR_READ_FAULT;  // damaged: not even its type
  DWORD t = 0;
  std::memcpy(&t, file.data(), 4);
  std::vector<BYTE> bytes(file.begin() + 4, file.end());
  // Converted before the size is taken, so an A caller is told the ANSI length: "AB" with its
  // terminator is 6 bytes on disk and 3 here. An odd last byte is dropped by the division.
  if (ansi && IsStringType(t)) {
    std::u16string w(bytes.size() / 2, u'\0');
    if (!w.empty()) std::memcpy(w.data(), bytes.data(), w.size() * 2);
    const std::string a = KrtWideToAnsi(w);
    bytes.assign(a.begin(), a.end());
  }
  if (type) *type = t;
  if (!cb) return ERROR_SUCCESS;
  const DWORD size = static_cast<DWORD>(bytes.size());
  const DWORD room = *cb;
  *cb = size;
  if (!data) return ERROR_SUCCESS;
  if (room < size) return ERROR_MORE_DATA;
  if (size) std::memcpy(data, bytes.data(), size);
  return ERROR_SUCCESS;
}

// Writes type and data as one file, in the layout Query reads: a REG_DWORD makes 8 bytes. The data
// is stored as passed, with no terminator added to strings.
LONG Set(HKEY h, const std::string& name, DWORD reserved, DWORD type, const BYTE* data, DWORD cb) {
  Key k;
  if (!Resolve(h, &k)) return ERROR_INVALID_HANDLE;
  if (reserved) return ERROR_INVALID_PARAMETER;
  if (!data && cb) return ERROR_NOACCESS;
  if (cb > KRT_REG_MAX_VALUE_BYTES) return ERROR_INVALID_PARAMETER;
  // The administrator setting is asked again here, so a machine key opened for writing does not
  // stay writable once the setting is gone.
  if ((k.access & KEY_SET_VALUE) == 0 || !MayWrite(k, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // The 1 added is the "=" that ValuePath puts before the escaped name.
  if (KrtUtf8ToWide(name).size() > kMaxNameChars || KrtEscapeFileName(LowerAscii(name)).size() + 1 > kMaxFileName)
    return ERROR_INVALID_PARAMETER;
  if (!IsRealFolder(k.folder)) return ERROR_KEY_DELETED;
  std::vector<BYTE> file(4 + size_t(cb));
  std::memcpy(file.data(), &type, 4);
  if (cb) std::memcpy(file.data() + 4, data, cb);
  if (!KrtWriteStateFile(ValuePath(k, name), file.data(), file.size()))
    return errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
  return ERROR_SUCCESS;
}

// A null name becomes the empty one: the key itself for a subkey, the unnamed value for a value.
std::string AnsiName(LPCSTR s) { return s ? KrtAnsiToUtf8(s) : std::string(); }

}  // namespace

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  if (ulOptions) return ERROR_INVALID_PARAMETER;
  return OpenOrCreate(hKey, AnsiName(lpSubKey), samDesired, false, phkResult, nullptr);
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  if (ulOptions) return ERROR_INVALID_PARAMETER;
  return OpenOrCreate(hKey, KrtWideToUtf8(lpSubKey), samDesired, false, phkResult, nullptr);
}

// The class, options and security attributes are ignored.
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR, DWORD, REGSAM samDesired,
                     LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (Reserved) return ERROR_INVALID_PARAMETER;
  return OpenOrCreate(hKey, AnsiName(lpSubKey), samDesired, true, phkResult, lpdwDisposition);
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR, DWORD, REGSAM samDesired,
                     LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (Reserved) return ERROR_INVALID_PARAMETER;
  return OpenOrCreate(hKey, KrtWideToUtf8(lpSubKey), samDesired, true, phkResult, lpdwDisposition);
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
  return Query(hKey, AnsiName(lpValueName), lpReserved, lpType, lpData, lpcbData, true);
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
  return Query(hKey, KrtWideToUtf8(lpValueName), lpReserved, lpType, lpData, lpcbData, false);
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  // The string is built with its length, so the null characters inside a REG_MULTI_SZ survive the
  // conversion. Set then applies its size limit to the UTF-16 bytes. Null data skips this and is
  // left for Set to judge.
  if (IsStringType(dwType) && lpData) {
    const std::u16string w = KrtAnsiToWide(std::string(reinterpret_cast<const char*>(lpData), cbData));
    return Set(hKey, AnsiName(lpValueName), Reserved, dwType, reinterpret_cast<const BYTE*>(w.data()),
               static_cast<DWORD>(w.size() * 2));
  }
  return Set(hKey, AnsiName(lpValueName), Reserved, dwType, lpData, cbData);
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  return Set(hKey, KrtWideToUtf8(lpValueName), Reserved, dwType, lpData, cbData);
}

LONG RegCloseKey(HKEY hKey) {
  const ULONG_PTR v = reinterpret_cast<ULONG_PTR>(hKey);
  // The predefined roots have no object behind them, so closing one does nothing and it can still
  // be used.
  if (v == 0x80000001u || v == 0x80000002u) return ERROR_SUCCESS;
  // Looked up by kind first, so that a handle of another kind is refused rather than closed.
  if (!KrtHandleFind(hKey, &kKeyKind)) return ERROR_INVALID_HANDLE;
  CloseHandle(hKey);
  return ERROR_SUCCESS;
}

LONG KrtRegOpenKeys(void) { return g_open; }
