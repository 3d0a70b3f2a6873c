#include "platform/base/paths.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/statefile.h"


namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string strip_trailing_slashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The state root, and the home folder it is made under when it comes from
// HOME ("" when KRT_ROOT or XDG_STATE_HOME names it): a home is the user's,
// never made here, so the root is made only under one that is there.
std::string root_path(std::string* home_of = nullptr) {
  if (home_of) home_of->clear();
  std::string r = env("KRT_ROOT");
  if (!r.empty()) {
    // A relative folder is taken from the current one, so that the paths
    // the state folder hands out and stores for later runs (a new
    // printer's port among them) name it wherever they are read.
    char cwd[4096];
    if (r[0] != '/' && getcwd(cwd, sizeof cwd)) r = strip_trailing_slashes(cwd) + "/" + r;
    return strip_trailing_slashes(r);
  }
  std::string xdg = env("XDG_STATE_HOME");
  if (!xdg.empty() && xdg[0] == '/') return strip_trailing_slashes(xdg) + "/krt";
  std::string home = env("HOME");
  if (home.empty()) {
    if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir ? pw->pw_dir : "";
  }
  if (home.empty()) home = "/tmp";
  home = strip_trailing_slashes(home);
  if (home_of) *home_of = home;
  return home + "/.local/state/krt";
}

bool is_folder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Lexical join of "rest" (components split by '/') under base: "." and empty
// components vanish, ".." removes the last component but never base itself.
std::string join_confined(const std::string& base, const std::string& rest) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = rest.find('/', i);
    if (j == std::string::npos) j = rest.size();
    std::string c = rest.substr(i, j - i);
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.push_back(c);
    }
    i = j + 1;
  }
  std::string out = base;
  for (const std::string& p : parts) out += "/" + p;
  return out;
}

// A relative name taken from base (the current folder, as the system
// names it) as the system takes it: ".." goes up a folder, above base too,
// from what the name reaches there, a link first followed as the system
// follows it ("link/.." is the folder the link's target lies in), and up to
// "/" at most; "." and empty components vanish.
std::string join_relative(const std::string& base, const std::string& rest) {
  std::string out = base;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = rest.find('/', i);
    if (j == std::string::npos) j = rest.size();
    const std::string c = rest.substr(i, j - i);
    i = j + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      const std::string real = KrtResolvedPath(out);
      if (!real.empty()) out = real;
      const size_t slash = out.find_last_of('/');
      out = slash == 0 || slash == std::string::npos ? "/" : out.substr(0, slash);
      continue;
    }
    out += (out == "/" ? "" : "/") + c;
  }
  return out;
}

bool valid_share_part(const std::string& s) { return !s.empty() && s != "." && s != ".."; }

// The translation proper, on UTF-8 text.
std::string translate(const std::string& in) {
  if (in.empty()) return std::string();
  bool windows_rooted = in[0] == '\\';
  std::string s = in;
  for (char& c : s)
    if (c == '\\') c = '/';
  if (s.rfind("//?/", 0) == 0 && s.size() >= 6 && std::isalpha(static_cast<unsigned char>(s[4])) && s[5] == ':') {
    s = s.substr(4);  // "\\?\C:\..." is just "C:\..."
    windows_rooted = false;
  }
  if (s.size() >= 2 && s[0] == '/' && s[1] == '/') {
    if (s.rfind("//./", 0) == 0 || s.rfind("//?/", 0) == 0) return std::string();
    size_t a = s.find_first_not_of('/', 2);
    if (a == std::string::npos || a != 2) return std::string();
    size_t b = s.find('/', a);
    if (b == std::string::npos) return std::string();
    std::string server = s.substr(a, b - a);
    size_t c = s.find('/', b + 1);
    std::string share = s.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
    if (!valid_share_part(server) || !valid_share_part(share)) return std::string();
    std::string base = KrtStateRoot() + "/unc/" + server + "/" + share;
    if (!KrtMakesMissingHome(base)) KrtMakeDirs(base);
    return join_confined(base, c == std::string::npos ? std::string() : s.substr(c + 1));
  }
  if (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) {
    std::string base = KrtStateRoot() + "/drives/" + static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    if (!KrtMakesMissingHome(base)) KrtMakeDirs(base);
    return join_confined(base, s.substr(2));
  }
  if (s[0] == '/') {
    if (!windows_rooted) return s;  // a native path
    std::string base = KrtStateRoot() + "/drives/c";
    if (!KrtMakesMissingHome(base)) KrtMakeDirs(base);
    return join_confined(base, s);
  }
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return std::string();
  return join_relative(strip_trailing_slashes(cwd), s);
}

std::string temp_dir() {
  std::string t = env("TMPDIR");
  if (t.empty() || t[0] != '/') t = "/tmp";
  t = strip_trailing_slashes(t);
  if (t.back() != '/') t += '/';
  return t;
}

// GetTempFileName on UTF-8 text; the result has the form of the given path.
UINT temp_file_name(const std::string& path, const std::string& prefix, UINT unique, std::string* out) {
  std::string dir = translate(path);
  struct stat st;
  if (unique == 0 && (dir.empty() || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  std::string head = path;
  if (!head.empty() && head.back() != '\\' && head.back() != '/') {
    bool windows = head.find('\\') != std::string::npos || (head.size() >= 2 && head[1] == ':');
    head += windows ? '\\' : '/';
  }
  std::u16string pre = KrtUtf8ToWide(prefix);
  head += KrtWideToUtf8(pre.substr(0, 3));
  char hex[16];
  if (unique != 0) {
    std::snprintf(hex, sizeof hex, "%X", unique & 0xFFFF);
    *out = head + hex + ".TMP";
    return unique;
  }
  UINT start = static_cast<UINT>((static_cast<unsigned long>(getpid()) * 2654435761u) ^ std::time(nullptr)) & 0xFFFF;
  for (UINT k = 0; k < 0x10000; ++k) {
    UINT n = (start + k) & 0xFFFF;
    if (n == 0) continue;
    std::snprintf(hex, sizeof hex, "%X", n);
    std::string name = head + hex + ".TMP";
    std::string native = translate(name);
    int fd = open(native.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, KrtCreationMode(native, 0666));
    if (fd >= 0) {
      close(fd);
      *out = name;
      return n;
    }
    if (errno != EEXIST) {
      SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

struct RootState {
  std::mutex lock;
  std::string made;   // the last root whose folders were made and looked at
  std::string fault;  // what is wrong with it, "" when it serves
};
RootState& root_state() {  // a function-local: other services may ask during static set-up
  static RootState* r = new RootState;
  return *r;
}

// What the user may do about a state folder that is not to be used, by
// what named it.
std::string root_remedy() {
  if (!env("KRT_ROOT").empty()) return "set KRT_ROOT to a folder of your own";
  const std::string xdg = env("XDG_STATE_HOME");
  if (!xdg.empty() && xdg[0] == '/') return "set XDG_STATE_HOME or KRT_ROOT to a folder of your own";
  return "run with your own HOME (sudo -H) or set KRT_ROOT to a folder of your own";
}

// Makes the state folder where it is missing (mode 0700: private state; a
// folder given to us keeps its mode) and the folders every service takes
// for granted in it, and looks at what it opened: "" when the root serves,
// else why it is not to be used. Another user's folder, or one others may
// write in, could steer this user's jobs (a port, a driver file), so it is
// refused before anything in it is read.
std::string make_root(const std::string& root) {
  const size_t up = root.rfind('/');
  if (up != std::string::npos && up > 0 && !KrtMakeDirs(root.substr(0, up)))
    return "the state folder " + root + " could not be made: " + KrtErrnoText(errno);
  if (mkdir(root.c_str(), 0700) != 0 && errno != EEXIST)
    return "the state folder " + root + " could not be made: " + KrtErrnoText(errno);
  // The folder itself is looked at, by its descriptor: what is checked is
  // what is there, not what a name led to a moment before.
  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return "the state folder " + root + (errno == ENOENT ? " could not be made: " : " cannot be opened: ") +
           KrtErrnoText(errno);
  }
  struct stat st{};
  std::string fault = fstat(fd, &st) != 0 ? KrtFailureText(root, errno) : KrtStateOwnerFault(st, root, false);
  if (!fault.empty()) {
    const std::string chmod = st.st_uid == geteuid() ? "take the others' write permission away (chmod go-w) or " : "";
    fault = "the state folder " + fault + "; " + chmod + root_remedy();
  }
  for (const char* sub : {"printers", "registry", "spool"}) {
    if (!fault.empty()) break;
    mkdirat(fd, sub, KrtCreationMode(root + "/" + sub, 0777));
    // One that is no folder is named by the service that needs it.
    const int s = openat(fd, sub, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s < 0) continue;
    if (fstat(s, &st) == 0) fault = KrtStateOwnerFault(st, root + "/" + sub, true);
    if (!fault.empty()) fault = "the state folder's folder " + fault;
    close(s);
  }
  close(fd);
  return fault;
}

}  // namespace

bool KrtMakeDirs(const std::string& dir) {
  if (dir.empty()) return false;
  // A name that is there but no folder fails with ENOTDIR, so that the
  // caller can say why (errno would otherwise be left from anything).
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    for (size_t i = 1; i <= dir.size(); ++i) {
      if (i == dir.size() || dir[i] == '/') {
        std::string p = dir.substr(0, i);
        if (mkdir(p.c_str(), KrtCreationMode(p, 0777)) != 0 && errno != EEXIST) return false;
      }
    }
    if (stat(dir.c_str(), &st) != 0) return false;
  }
  if (S_ISDIR(st.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

std::string KrtResolvedPath(const std::string& native) {
  char buf[PATH_MAX];
  return realpath(native.c_str(), buf) ? std::string(buf) : std::string();
}

// The most links followed in one path, as the system follows at most 40.
constexpr int kLinksFollowedMax = 40;

std::string KrtResolvedAsFar(const std::string& path) {
  std::string head = path, rest;
  int links = 0;
  for (;;) {
    std::string real = KrtResolvedPath(head.empty() ? "/" : head);
    // A link to what is not there yet is followed, as making its
    // target would follow it.
    char target[PATH_MAX];
    const bool linkMayLead = real.empty() && !head.empty() && links < kLinksFollowedMax;
    const ssize_t n = linkMayLead ? readlink(head.c_str(), target, sizeof target - 1) : -1;
    if (n > 0) {
      ++links;
      const std::string to(target, static_cast<size_t>(n));
      const size_t slash = head.find_last_of('/');
      head = to[0] == '/' || slash == std::string::npos ? to : head.substr(0, slash + 1) + to;
      continue;
    }
    // What is not there is taken as named (its ".." lexically, as nothing
    // of it is a link).
    if (!real.empty() || head.empty()) return join_relative(real.empty() ? "/" : real, rest);
    const size_t slash = head.find_last_of('/');
    if (slash == std::string::npos) {
      rest = head + (rest.empty() ? "" : "/" + rest);
      head = ".";
      if (KrtResolvedPath(head).empty()) return path;
      continue;
    }
    rest = head.substr(slash + 1) + (rest.empty() ? "" : "/" + rest);
    head = head.substr(0, slash);
  }
}

std::string KrtNamesBaseFolder() {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (run && run[0] == '/') return std::string(run) + "/krt";
  return KrtStateRoot() + "/ipc";
}

namespace {

// What the package keeps in its state folder, each with all it holds.
constexpr const char* kKeptParts[] = {"printers", "printers.lock", "registry", "spool",   "forms",
                                      "forms.lock", "formsvc",     "tagstore", "fonts",   "drivers",
                                      "ipc",        "statusmon"};
// The most entries looked at in the kept parts for one file: the state
// folder holds far fewer; a folder grown past it is not walked on.
constexpr size_t kKeptEntriesMax = 200000;

struct Identity {
  dev_t dev;
  ino_t ino;
};

bool SameIdentity(const struct stat& st, const Identity& id) { return st.st_dev == id.dev && st.st_ino == id.ino; }

// The path of the entry of folder fd (named path), or of what it holds,
// that is one of ids, "" when none is; links are not followed.
std::string FindKept(int fd, const std::string& path, const std::vector<Identity>& ids, size_t* budget) {
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return "";
  }
  std::string found;
  while (found.empty() && *budget > 0) {
    const dirent* e = readdir(d);
    if (!e) break;
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    --*budget;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const std::string name = path + "/" + e->d_name;
    for (const Identity& id : ids)
      if (SameIdentity(st, id)) found = name;
    if (found.empty() && S_ISDIR(st.st_mode)) {
      const int sub = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) found = FindKept(sub, name, ids, budget);
    }
  }
  closedir(d);
  return found;
}


// The kept part that is, or holds, one of ids: its path, "" when none.
std::string FindPart(const std::vector<Identity>& ids) {
  if (ids.empty()) return "";
  const std::string root = KrtStateRoot();
  std::vector<std::string> parts;
  for (const char* name : kKeptParts) parts.push_back(root + "/" + name);
  const std::string names = KrtNamesBaseFolder();
  if (names != root + "/ipc") parts.push_back(names);
  size_t budget = kKeptEntriesMax;
  for (const std::string& part : parts) {
    struct stat ps;
    if (stat(part.c_str(), &ps) != 0) continue;
    for (const Identity& id : ids)
      if (SameIdentity(ps, id)) return part;
    // A part on another device than every file looked for holds none.
    bool near = false;
    for (const Identity& id : ids) near = near || id.dev == ps.st_dev;
    if (!near || !S_ISDIR(ps.st_mode)) continue;
    const int fd = open(part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    const std::string found = FindKept(fd, part, ids, &budget);
    if (!found.empty()) return found;
  }
  return "";
}

// The kept part the file at native is (*itself) or lies in, "" when none
// (st as for KrtPackagePartFault): the file itself is named before a folder
// it lies in.
std::string PackagePartAt(const std::string& native, const struct stat* st, bool* itself) {
  *itself = false;
  if (native.empty()) return "";
  if (st) {
    const std::string part = FindPart({{st->st_dev, st->st_ino}});
    *itself = !part.empty();
    if (*itself) return part;
  }
  std::vector<Identity> folders;
  std::string folder = KrtResolvedAsFar(native);
  for (;;) {
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) break;
    folder = slash == 0 ? "/" : folder.substr(0, slash);
    struct stat fs;
    if (stat(folder.c_str(), &fs) == 0) folders.push_back({fs.st_dev, fs.st_ino});
    if (folder == "/") break;
  }
  return FindPart(folders);
}

}  // namespace

std::string KrtPackagePartFault(const std::string& native, const struct stat* st) {
  bool itself = false;
  const std::string part = PackagePartAt(native, st, &itself);
  if (part.empty()) return "";
  if (!itself) return "lies in " + part + ", a folder the package keeps in its state folder: nothing is written there";
  if (S_ISDIR(st->st_mode))
    return "is " + part + ", a folder the package keeps in its state folder: nothing is written in it";
  return "is " + part + ", a file the package keeps in its state folder: nothing is written over it";
}

std::string KrtStateRoot() {
  std::string home;
  std::string root = root_path(&home);
  RootState& r = root_state();
  std::lock_guard<std::mutex> g(r.lock);
  if (root != r.made && (home.empty() || is_folder(home))) {
    r.fault = make_root(root);
    r.made = root;
  }
  return root;
}

std::string KrtStateRootFault() {
  std::string home;
  const std::string root = root_path(&home);
  if (!home.empty() && !is_folder(home))
    return "the state folder " + root + " is not made: HOME names " + home +
           ", which is no folder (KRT_ROOT names the state folder to use)";
  KrtStateRoot();
  RootState& r = root_state();
  std::lock_guard<std::mutex> g(r.lock);
  return r.made == root ? r.fault : std::string();
}

bool KrtInStateFolder(const std::string& path) {
  const std::string root = root_path();
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

unsigned KrtCreationMode(const std::string& path, unsigned mode) {
  return KrtInStateFolder(path) ? mode & ~static_cast<unsigned>(S_IWGRP | S_IWOTH) : mode;
}

bool KrtMakesMissingHome(const std::string& dir) {
  std::string home;
  root_path(&home);
  return !home.empty() && (dir == home || dir.rfind(home + "/", 0) == 0) && !is_folder(home);
}

std::string KrtStateDir(const char* name) {
  std::string dir = KrtStateRoot();
  if (name && *name) dir = join_confined(dir, name);
  if (!KrtMakesMissingHome(dir)) KrtMakeDirs(dir);
  return dir;
}

namespace {

// The folder this library was loaded from: the drivers and outside modules
// lie beside it, in the build's lib folder as in an installed PREFIX/lib/krt,
// wherever the tree was built or installed to.
std::string own_folder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&own_folder), &info) || !info.dli_fname) return "";
  char resolved[PATH_MAX];
  if (!realpath(info.dli_fname, resolved)) return "";
  std::string path = resolved;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash ? slash : 1);
}

}  // namespace

std::string KrtDriverDir() {
  std::string d = env("KRT_DRIVER_DIR");
  if (d.empty()) d = own_folder();
  if (d.empty()) d = ".";
  // A relative folder is taken from the current one, as every translated
  // path is, so the driver directory is recognised wherever it is named.
  char cwd[4096];
  if (d[0] != '/' && getcwd(cwd, sizeof cwd)) d = join_relative(strip_trailing_slashes(cwd), d);
  return strip_trailing_slashes(d);
}

std::string KrtNativePath(LPCSTR path) { return path ? translate(KrtAnsiToUtf8(path)) : std::string(); }
std::string KrtNativePath(LPCWSTR path) { return path ? translate(KrtWideToUtf8(path)) : std::string(); }

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
  std::string t = KrtUtf8ToAnsi(temp_dir());
  if (!lpBuffer || nBufferLength < t.size() + 1) return static_cast<DWORD>(t.size() + 1);
  t.copy(lpBuffer, t.size());
  lpBuffer[t.size()] = 0;
  return static_cast<DWORD>(t.size());
}

DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  std::u16string t = KrtUtf8ToWide(temp_dir());
  if (!lpBuffer || nBufferLength < t.size() + 1) return static_cast<DWORD>(t.size() + 1);
  t.copy(lpBuffer, t.size());
  lpBuffer[t.size()] = 0;
  return static_cast<DWORD>(t.size());
}

UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string out;
  UINT r = temp_file_name(KrtAnsiToUtf8(lpPathName), KrtAnsiToUtf8(lpPrefixString ? lpPrefixString : ""), uUnique,
                          &out);
  if (!r) return 0;
  std::string a = KrtUtf8ToAnsi(out);
  if (a.size() >= MAX_PATH) {
    if (uUnique == 0) unlink(translate(out).c_str());
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  a.copy(lpTempFileName, a.size());
  lpTempFileName[a.size()] = 0;
  return r;
}

UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string out;
  UINT r = temp_file_name(KrtWideToUtf8(lpPathName), KrtWideToUtf8(lpPrefixString), uUnique, &out);
  if (!r) return 0;
  std::u16string w = KrtUtf8ToWide(out);
  if (w.size() >= MAX_PATH) {
    if (uUnique == 0) unlink(translate(out).c_str());
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  w.copy(lpTempFileName, w.size());
  lpTempFileName[w.size()] = 0;
  return r;
}
