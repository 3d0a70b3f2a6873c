// The printer store on disk and the helpers the spooler calls share.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/base/statefile.h"
#include "platform/spooler/spool_internal.h"

namespace krtspl {

// Each printer is a folder under the printers folder, named by its lower-cased, escaped name, with
// its settings in printer.ini. EnsurePrinter loads those settings and makes the folder and
// defaults only when the file is missing. Loading and saving go through ReadWholeFile and
// WriteFileAtomic, which leave the reason for a failure in a per-thread text that LastFailure
// returns. None of these functions takes a lock itself, so a caller that must keep others out
// between a load and a save holds one around both.
std::recursive_mutex& Lock() {
  // Never deleted, so code that runs during static destruction at exit can still lock it.
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

// Bytes of multi-byte UTF-8 characters lie outside A to Z and pass unchanged, so accented letters
// keep their case.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string EscapeName(const std::string& utf8) { return KrtEscapeFileName(utf8); }

namespace {
// lstat does not follow a link in the last path component, so a link to a folder fails here; links
// earlier in the path are still followed.
bool RealFolder(const std::string& folder) {
  struct stat st;
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

PrinterLock::PrinterLock(const std::string& folder)
    : real_(RealFolder(folder)), lock_(real_ ? folder + "/lock" : std::string()) {
  if (!real_) NoteFailure(folder + ": not a folder of its own (a link or missing)");
  else if (!lock_.held()) NoteFailure(lock_.why());
}

AddingLock::AddingLock() : lock_(KrtStateRoot() + "/printers.lock") {
  if (!lock_.held()) NoteFailure(lock_.why());
}

std::string PrintersDir() { return KrtStateDir("printers"); }

// Lower-casing comes before escaping, so "Office" and "OFFICE" share one folder.
std::string PrinterFolder(const std::string& name_utf8) {
  return PrintersDir() + "/" + EscapeName(LowerAscii(name_utf8));
}

namespace {
thread_local std::string t_failure;
}

void NoteFailure(const std::string& text) { t_failure = text; }
void NoteErrno(const std::string& what, int err) { t_failure = KrtFailureText(what, err); }
void ClearFailure() { t_failure.clear(); }
// The reference shows the calling thread's text only and changes with that thread's next note;
// copy it to keep it.
const std::string& LastFailure() { return t_failure; }

bool ReadWholeFile(const std::string& path, size_t max_bytes, std::vector<BYTE>* out, int* err) {
  int e = 0;
  if (KrtReadStateFile(path, max_bytes, out, &e)) return true;
  if (err) *err = e;
  // A missing file is an ordinary answer, so it reaches the caller through err alone and any
  // earlier failure text stays.
  if (e != ENOENT) NoteFailure(KrtStateReadFailureText(path, e, max_bytes));
  return false;
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  if (KrtWriteStateFile(path, data, size, 0600)) return true;
  NoteErrno(path, errno);
  return false;
}

// printer.ini: one "key=value" per line; values are UTF-8 without line breaks.
bool LoadInfo(const std::string& folder, PrinterInfo* info, int* err) {
  std::vector<BYTE> bytes;
  int e = 0;
  if (err) *err = 0;
  const std::string path = folder + "/printer.ini";
  if (!ReadWholeFile(path, kMaxInfoBytes, &bytes, &e)) {
    if (err) *err = e;
    return false;
  }
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  // Filled apart from *info, which therefore stays untouched on failure.
  PrinterInfo r;
  bool named = false;
  while (std::getline(in, line)) {
    // Only the first '=' splits: "comment=a=b" gives the value "a=b". A repeated key keeps its
    // last value.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), val = line.substr(eq + 1);
    if (key == "name") {
      r.name = val;
      named = true;
    } else if (key == "model") {
      r.model = val;
    } else if (key == "port") {
      r.port = val;
    } else if (key == "comment") {
      r.comment = val;
    } else if (key == "location") {
      r.location = val;
    } else if (key == "driver_version") {
      r.driver_version = static_cast<DWORD>(std::strtoul(val.c_str(), nullptr, 10));
    } else if (key == "driver_file") {
      r.driver_file = val;
    } else if (key == "data_file") {
      r.data_file = val;
    } else if (key == "config_file") {
      r.config_file = val;
    }
  }
  if (!named) {
    // Distinct from ENOENT, so EnsurePrinter does not take a damaged file for a missing printer.
    if (err) *err = EBADMSG;
    NoteFailure(path + ": damaged printer settings (no name line)");
    return false;
  }
  *info = r;
  return true;
}

// Keeps a value from adding a line of its own: "a\nport=x" is stored as "aport=x".
static std::string OneLine(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != '\n' && c != '\r') r += c;
  return r;
}

// Rewrites the whole file from info, so lines with keys LoadInfo does not know are lost.
bool SaveInfo(const std::string& folder, const PrinterInfo& info) {
  std::ostringstream out;
  out << "name=" << OneLine(info.name) << "\n"
      << "model=" << OneLine(info.model) << "\n"
      << "port=" << OneLine(info.port) << "\n"
      << "comment=" << OneLine(info.comment) << "\n"
      << "location=" << OneLine(info.location) << "\n"
      << "driver_version=" << info.driver_version << "\n"
      << "driver_file=" << OneLine(info.driver_file) << "\n"
      << "data_file=" << OneLine(info.data_file) << "\n"
      << "config_file=" << OneLine(info.config_file) << "\n";
  std::string s = out.str();
  return WriteFileAtomic(folder + "/printer.ini", s.data(), s.size());
}

bool IsKnownModel(const std::string& name_utf8) {
  return name_utf8 == "ZARVO KRT-4100 Advanced" || name_utf8 == "ZARVO KRT-T2200 Advanced";
}

// For an existing printer, model and port are ignored. If saving fails after the folders are made,
// the next call finds no printer.ini and tries again.
bool EnsurePrinter(const std::string& name_utf8, const std::string& model, const char* port) {
  std::string folder = PrinterFolder(name_utf8);
  PrinterInfo info;
  int err = 0;
  if (LoadInfo(folder, &info, &err)) return true;
  // Only a printer that is not there is made: damaged settings are
  // reported, never replaced by defaults (the configured port would go).
  if (err != ENOENT) return false;
  if (!KrtMakeStateDirs(PrintersDir()) || !KrtMakeStateDirs(folder) || !KrtMakeStateDirs(folder + "/data")) {
    NoteErrno(folder, errno);
    return false;
  }
  info.name = name_utf8;
  info.model = model;
  info.port = port ? port : "dir:" + KrtStateRoot() + "/output";
  return SaveInfo(folder, info);
}

// used_ grows even when nothing is copied, so a pass without a buffer measures the size needed.
// With used_ 5, align 4 and size 6, the data goes at 8 and used_ becomes 14. The offset is
// aligned, not the address, so buf_ must be suitably aligned itself.
BYTE* Packer::Place(const void* data, size_t size, size_t align) {
  size_t at = (used_ + align - 1) / align * align;
  used_ = at + size;
  if (!buf_ || used_ > cb_) return nullptr;
  std::memcpy(buf_ + at, data, size);
  return buf_ + at;
}

LPWSTR Packer::PlaceW(const std::u16string& s) {
  // The added one is the terminator: three characters take 8 bytes.
  return reinterpret_cast<LPWSTR>(Place(s.c_str(), (s.size() + 1) * sizeof(WCHAR), alignof(WCHAR)));
}

LPSTR Packer::PlaceA(const std::string& s) { return reinterpret_cast<LPSTR>(Place(s.c_str(), s.size() + 1, 1)); }

bool SizeFits(LPBYTE buf, DWORD cb, size_t needed, LPDWORD pcbNeeded) {
  // Set on success too, and before the check, so a call with a null buffer learns the size to
  // allocate.
  if (pcbNeeded) *pcbNeeded = static_cast<DWORD>(needed);
  if (!buf || cb < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  return true;
}

}  // namespace krtspl
