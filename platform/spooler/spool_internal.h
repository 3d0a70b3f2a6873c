// Shared inside the spooler service: the printer store on disk, open printer
// handles and the helpers that pack results into callers' buffers.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/base/statefile.h"
#include "platform/spooler/spooler.h"

namespace krtspl {

// What is kept for one printer in printers/<folder>/printer.ini.
struct PrinterInfo {
  std::string name;  // UTF-8, as created
  std::string model;
  std::string port;
  std::string comment;
  std::string location;
  DWORD driver_version = KRT_DRIVER_VERSION_NT351;
  std::string driver_file = "rendr351.dll";
  std::string data_file = "setup351.dll";
  std::string config_file = "setup351.dll";
  bool operator==(const PrinterInfo&) const = default;
};

struct Job;

// One open printer handle.
struct Printer {
  std::string name;   // UTF-8
  std::string folder; // native folder of the printer
  DWORD access = 0;
  Job* job = nullptr;
  std::vector<BYTE> devmode;  // the settings of the handle's jobs (ResetPrinterW), empty when none
};

// Serialises every access to the store and the handles.
std::recursive_mutex& Lock();

// Printer folders. A printer name maps to a folder name that keeps letters,
// digits, blanks and "-_.()" and escapes everything else as %XX, so no name
// can leave the printers folder; names compare without regard to case.
std::string PrintersDir();
std::string PrinterFolder(const std::string& name_utf8);
// false when missing (*err ENOENT), unreadable (*err the errno) or damaged
// (*err EBADMSG); the failure text names the file.
bool LoadInfo(const std::string& folder, PrinterInfo* info, int* err = nullptr);
bool SaveInfo(const std::string& folder, const PrinterInfo& info);
bool IsKnownModel(const std::string& name_utf8);
// Creates the printer (new folder and info) unless it exists.
bool EnsurePrinter(const std::string& name_utf8, const std::string& model, const char* port);

// The printer's cross-process lock (its folder's "lock" file), held across
// every read-modify-write of its settings and data.
class PrinterLock {
 public:
  // Not held when the folder is no real folder of its own (a link to one
  // elsewhere): every write into it takes this lock first.
  explicit PrinterLock(const std::string& folder);
  bool held() const { return real_ && lock_.held(); }

 private:
  bool real_;
  KrtFileLock lock_;
};

// The state folder's "printers.lock", held while a printer is made, from
// its folder and settings to its driver's files and its initialise event,
// so that processes making it at once take turns and one that finds it
// there finds it whole. Taken before Lock(); a lock not had is noted.
class AddingLock {
 public:
  AddingLock();
  bool held() const { return lock_.held(); }

 private:
  KrtFileLock lock_;
};

// KrtCreatePrinter for a caller that holds the AddingLock.
BOOL CreatePrinterAdding(const char* name, const char* model, const char* port);

// The open printer behind a handle, or NULL with ERROR_INVALID_HANDLE.
// Call with Lock() held.
Printer* FromHandle(HANDLE h);
// The same for a call that answers information level `want` only: NULL with
// ERROR_INVALID_LEVEL for another level. Call with Lock() held.
Printer* FromHandleAtLevel(HANDLE h, DWORD level, DWORD want);
bool IsAdmin(const Printer* p);

// The largest file each kind of state can be; a larger one is damaged.
constexpr size_t kMaxInfoBytes = 64 * 1024;
constexpr size_t kMaxDevmodeBytes = 2 * 0xFFFF;  // dmSize + dmDriverExtra
constexpr size_t kMaxValueBytes = 4 + 1024 * 1024;
constexpr size_t kMaxFormsBytes = 4 * 1024 * 1024;

// The text of the last failure on this thread ("<file or port>: <system
// text>"), for KrtSpoolerLastFailure.
void NoteFailure(const std::string& text);
void NoteErrno(const std::string& what, int err);
void ClearFailure();
const std::string& LastFailure();

// Whole-file helpers on native paths, never through a link in the name.
// A read refuses what is not a regular file of at most max_bytes; *err
// gets the errno (ENOENT when missing), and any failure but a missing file
// is noted.
bool ReadWholeFile(const std::string& path, size_t max_bytes, std::vector<BYTE>* out, int* err = nullptr);
// Writes to an exclusive temporary file in the same folder, flushes it and
// renames it over the target: readers see the old contents or the new,
// never a mix. A failure is noted.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size);
std::string EscapeName(const std::string& utf8);
std::string LowerAscii(std::string s);

// Packs variable-length results behind a fixed record: strings and blobs are
// placed from the end of the record on, each aligned, and the record's
// pointers aimed at them.
class Packer {
 public:
  Packer(LPBYTE buf, DWORD cb, size_t head) : buf_(buf), cb_(cb), used_(head) {}
  // Reserves room and returns where the item goes (NULL while only sizing).
  BYTE* Place(const void* data, size_t size, size_t align);
  LPWSTR PlaceW(const std::u16string& s);
  LPSTR PlaceA(const std::string& s);
  size_t Needed() const { return used_; }
  bool Fits() const { return buf_ && used_ <= cb_; }

 private:
  LPBYTE buf_;
  DWORD cb_;
  size_t used_;
};

// Sets *pcbNeeded and fails with ERROR_INSUFFICIENT_BUFFER when the result
// does not fit; the caller then packs for real.
bool SizeFits(LPBYTE buf, DWORD cb, size_t needed, LPDWORD pcbNeeded);

// HOST and PORT of a socket port's "HOST:PORT" ("[v6addr]:PORT" for IPv6
// literals, the brackets taken off); false when there is no HOST or PORT.
bool SplitHostPort(const std::string& where, std::string* host, std::string* port);

// Why a file: or dir: port may not be a port, "" when it may: one whose
// file or folder lies in the state folder, resolved through links and
// "..", and not in its output folder. A socket port is not looked at.
std::string PortPlaceFault(const std::string& port);

// Ends a job without output (abort, or a handle closed mid-job).
void DiscardJob(Printer* p);

}  // namespace krtspl
