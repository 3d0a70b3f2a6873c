// Printers: opening and closing, printer information with the held devmode,
// driver information and directory, and printer data.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/codepage.h"
#include "platform/base/environment.h"
#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/base/say.h"
#include "platform/base/statefile.h"
#include "platform/spooler/spool_internal.h"

namespace krtspl {
namespace {

// Raised in OpenPrinterUtf8 once a handle exists and lowered in ClosePrinterObject. It is atomic
// because KrtSpoolerOpenHandles reads it without taking Lock().
std::atomic<LONG> g_open{0};

// The close callback of kPrinterKind. ClosePrinter already holds Lock() when it closes a handle,
// so this second taking relies on the mutex being recursive. DiscardJob needs the Printer and so
// must come before the delete.
BOOL ClosePrinterObject(void* object) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Printer* p = static_cast<Printer*>(object);
  DiscardJob(p);
  delete p;
  --g_open;
  return TRUE;
}

// KrtHandleAlloc and KrtHandleObject are both given the address of this one object, which ties the
// handles made in OpenPrinterUtf8 to the lookups in FromHandle.
const KrtHandleKind kPrinterKind = {"printer", &ClosePrinterObject};

const char kEnvironment[] = "Windows NT x86";

std::string DevmodePath(const Printer* p) { return p->folder + "/devmode.bin"; }
// The name is lowercased before it is escaped, so values are found whatever their ASCII case:
// "Tray" and "TRAY" share one file.
std::string ValuePath(const Printer* p, const std::string& name_utf8) {
  return p->folder + "/data/" + EscapeName(LowerAscii(name_utf8)) + ".val";
}

// The held devmode, if any, checked against its own size fields.
// A damaged one is said on stderr once per process: the job prints with the
// defaults, as without a held devmode.
bool LoadDevmode(const Printer* p, std::vector<BYTE>* dm) {
  const std::string path = DevmodePath(p);
  int err = 0;
  bool ok = ReadWholeFile(path, kMaxDevmodeBytes, dm, &err);
  // No file is the ordinary case of a printer without saved settings, so it returns before the
  // message at the end can be said.
  if (!ok && err == ENOENT) return false;
  if (ok) {
    // The same floor SetPrinter asks of a devmode it keeps.
    const size_t floor = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
    // Only the bytes before dmFields are copied, which is enough for dmSize and dmDriverExtra. For
    // a file below the floor head stays zero, so the checks that follow never read past the data.
    DEVMODEW head{};
    if (dm->size() >= floor) std::memcpy(&head, dm->data(), offsetof(DEVMODEW, dmFields));
    // The devmode is its public part plus the driver's private bytes. With dmSize 220 and
    // dmDriverExtra 100, want is 320: a file of 400 bytes is cut to 320, and one of 300 bytes
    // counts as damaged.
    size_t want = size_t(head.dmSize) + head.dmDriverExtra;
    ok = dm->size() >= floor && head.dmSize >= floor && want <= dm->size();
    if (ok) {
      dm->resize(want);
      return true;
    }
    NoteFailure(path + ": damaged saved settings");
  }
  // The flag is shared by all printers, and exchange hands back the old value, so just one caller
  // in the process gets to speak even when several fail at once.
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) KrtSay("%s; the defaults are used\n", LastFailure().c_str());
  // Whatever was read must not reach the caller as a devmode, so the buffer goes back empty along
  // with the false.
  dm->clear();
  return false;
}

// A wide public part (any size up to the 0x320 layout) made narrow; the
// private bytes follow unchanged.
std::vector<BYTE> DevmodeToAnsi(const std::vector<BYTE>& w) {
  // Builds the narrow record piece by piece: device name, the fixed fields between the names, form
  // name, the remaining public fields, then the private bytes. With the usual 220-byte public part
  // that is 32 + 38 + 32 + 54 = 156 bytes. The caller must pass at least dmSize bytes, since the
  // copies run up to pub; LoadDevmode guarantees this.
  DEVMODEW head{};
  std::memcpy(&head, w.data(), std::min(w.size(), sizeof head));
  size_t pub = head.dmSize;
  std::vector<BYTE> out;
  // Emits exactly 32 bytes whatever the length of the name, because the fields after it sit at
  // fixed offsets. Reading stops at the first NUL or after avail_chars, a short result is padded
  // with NULs and a longer one is cut.
  auto name = [&](const WCHAR* src, size_t avail_chars) {
    std::u16string s;
    for (size_t i = 0; i < avail_chars && i < 32 && src[i]; ++i) s += src[i];
    std::string a = KrtWideToAnsi(s);
    a.resize(32, '\0');
    out.insert(out.end(), a.begin(), a.end());
  };
  name(head.dmDeviceName, pub >= 64 ? 32 : pub / 2);
  size_t mid_end = std::min<size_t>(pub, offsetof(DEVMODEW, dmFormName));
  if (mid_end > 64) out.insert(out.end(), w.begin() + 64, w.begin() + static_cast<long>(mid_end));
  if (pub > offsetof(DEVMODEW, dmFormName)) {
    // A public part that ends inside the form name offers only the characters it really holds; the
    // rest of the 32 bytes becomes padding.
    size_t chars = std::min<size_t>(32, (pub - offsetof(DEVMODEW, dmFormName)) / 2);
    name(head.dmFormName, chars);
    if (pub > offsetof(DEVMODEW, dmLogPixels))
      out.insert(out.end(), w.begin() + offsetof(DEVMODEW, dmLogPixels), w.begin() + static_cast<long>(pub));
  }
  // The narrow record always has room for its own size field, whatever the
  // wide one claimed.
  if (out.size() < offsetof(DEVMODEA, dmSize) + sizeof(WORD)) out.resize(offsetof(DEVMODEA, dmSize) + sizeof(WORD));
  // The fixed fields were copied with the wide dmSize in them, so it is overwritten with the
  // narrow size, 156 in place of 220. This has to happen before the private bytes are appended, or
  // out.size() would count them too. dmDriverExtra stays right because those bytes do not change
  // length.
  WORD a_size = static_cast<WORD>(out.size());
  std::memcpy(out.data() + offsetof(DEVMODEA, dmSize), &a_size, 2);
  out.insert(out.end(), w.begin() + static_cast<long>(pub), w.end());
  return out;
}

// A null string becomes an empty one, which the shared functions then refuse as a missing name.
std::string Utf8OfAnsi(LPCSTR s) { return s ? KrtAnsiToUtf8(s) : std::string(); }

// KrtPortFault answers with an empty string for a good port, so the check here and the message it
// gives follow the same rules.
bool ValidPort(const std::string& port) { return *KrtPortFault(port.c_str()) == 0; }

// A countdown that makes one later open fail; zero means off. Set to 2, the first open lowers it
// to 1 and goes on, the second lowers it to 0 and fails, and the opens after that are unaffected.
LONG g_fail_open = 0;  // guarded by Lock()
// The same countdown for SetDataCommon, where the chosen call returns ERROR_WRITE_FAULT.
LONG g_fail_set_data = 0;  // guarded by Lock()

// True unless the printer's settings are missing (a damaged printer is
// there). Looked at without a failure noted: the caller looks again.
bool PrinterThere(const std::string& name) {
  // Held only for this look. It is released on return, so that LockIfToBeMade can go on to take
  // the adding lock without holding the spooler's own.
  std::lock_guard<std::recursive_mutex> g(Lock());
  PrinterInfo info;
  int err = 0;
  const bool there = LoadInfo(PrinterFolder(name), &info, &err) || err != ENOENT;
  ClearFailure();
  return there;
}

// Takes the lock printers are made under into *adding when the printer is
// not there yet, before the spooler's own lock as AddPrinterW takes it;
// false (ERROR_SHARING_VIOLATION, the lock's failure noted) when it cannot
// be had. *adding stays empty for a printer that is there.
bool LockIfToBeMade(const std::string& name, std::optional<AddingLock>* adding) {
  if (PrinterThere(name)) return true;
  // The lock is built inside the caller's optional, so it stays held until the caller's variable
  // goes out of scope and not just until this function returns.
  adding->emplace();
  if ((*adding)->held()) return true;
  SetLastError(ERROR_SHARING_VIOLATION);
  return false;
}

// The common path of both OpenPrinter forms. The cheap checks come first, then the locks, then the
// settings are loaded or, for a known model, the printer is made. *ph is cleared early, so every
// failure after the null check leaves a null handle behind.
BOOL OpenPrinterUtf8(const std::string& name, LPHANDLE ph, DWORD access, bool raw_datatype_ok) {
  if (!ph) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *ph = nullptr;
  {
    // This lock has a scope of its own because it must be free again before LockIfToBeMade runs:
    // the adding lock is always taken ahead of the spooler's lock.
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (g_fail_open > 0 && --g_fail_open == 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  if (!raw_datatype_ok) {
    SetLastError(ERROR_INVALID_DATATYPE);
    return FALSE;
  }
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  // No access asked for, as when the caller passes no defaults, means plain use.
  if (access == 0) access = PRINTER_ACCESS_USE;
  // Administrator status is tested only here, at open time. Later calls go by the access kept in
  // the handle through IsAdmin, so a change of status does not affect handles already open.
  if ((access & PRINTER_ACCESS_ADMINISTER) && !KrtSpoolerIsAdministrator()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A model's printer is made on first use, as every printer is made.
  std::optional<AddingLock> adding;
  if (IsKnownModel(name) && !LockIfToBeMade(name, &adding)) return FALSE;
  // Declared after adding, so it is destroyed first: the spooler's lock is released before the
  // adding lock, the reverse of the order they were taken in.
  std::lock_guard<std::recursive_mutex> g(Lock());
  std::string folder = PrinterFolder(name);
  PrinterInfo info;
  int err = 0;
  ClearFailure();
  if (!LoadInfo(folder, &info, &err)) {
    // Damaged settings fail the open, naming the file; only a printer that
    // is not there is made.
    if (err != ENOENT || !adding || !EnsurePrinter(name, name, nullptr) || !LoadInfo(folder, &info)) {
      // err still holds the result of the first load. A missing printer that could not be made
      // therefore reports an invalid name, while settings that exist but cannot be read report
      // ERROR_FILE_INVALID.
      SetLastError(err == ENOENT || err == 0 ? ERROR_INVALID_PRINTER_NAME : ERROR_FILE_INVALID);
      return FALSE;
    }
  }
  Printer* p = new Printer;
  // The name comes from the stored settings, not from the caller's argument.
  p->name = info.name;
  p->folder = folder;
  p->access = access;
  // On success the handle owns the Printer and ClosePrinterObject deletes it. On failure it still
  // belongs to this function, which deletes it and leaves g_open alone.
  HANDLE h = KrtHandleAlloc(&kPrinterKind, p);
  if (!h) {
    delete p;
    return FALSE;
  }
  ++g_open;
  *ph = h;
  return TRUE;
}

// An empty datatype counts as RAW, and case does not matter. Any other datatype is refused by the
// callers.
bool IsRaw(const std::string& dt) { return dt.empty() || LowerAscii(dt) == "raw"; }

// Printer information in either character width. Strings are produced as
// UTF-16 and narrowed for the ANSI form.
struct InfoStrings {
  // GatherInfo leaves share, sep and params empty, so callers receive empty strings for them and
  // not null pointers.
  std::u16string server, printer, share, port, driver, comment, location, sep, proc, datatype, params;
};

// The server of a printer named "\\server\name" (a connection): "\\server";
// a local printer has none.
std::u16string ServerOf(const std::u16string& printer) {
  // For "\\srv\laser" the search starts after the two leading backslashes, finds the next one at
  // index 5 and yields "\\srv". A name with no third backslash yields nothing.
  if (printer.size() < 3 || printer[0] != u'\\' || printer[1] != u'\\') return u"";
  const size_t cut = printer.find(u'\\', 2);
  return cut == std::u16string::npos ? u"" : printer.substr(0, cut);
}

// Reads the settings from disk on each call, so changes made through another handle or process are
// seen. A missing or damaged devmode is no failure, only *has_dm false. The devmode comes from the
// printer's folder, not from the copy ResetPrinterW keeps in the handle.
bool GatherInfo(Printer* p, PrinterInfo* info, InfoStrings* s, std::vector<BYTE>* dm, bool* has_dm) {
  if (!LoadInfo(p->folder, info)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return false;
  }
  s->printer = KrtUtf8ToWide(info->name);
  s->server = ServerOf(s->printer);
  s->port = KrtUtf8ToWide(info->port);
  s->driver = KrtUtf8ToWide(info->model);
  s->comment = KrtUtf8ToWide(info->comment);
  s->location = KrtUtf8ToWide(info->location);
  s->proc = u"WinPrint";
  s->datatype = u"RAW";
  *has_dm = LoadDevmode(p, dm);
  return true;
}

// Runs twice per request, first with a Packer that only measures and then with one over the
// caller's buffer. Both passes must place the same items in the same order, or the measured size
// would not match what is written.
template <class INFO, class STR>
void PackInfo(Packer& pk, INFO* out, const InfoStrings& s, const std::vector<BYTE>* dm, STR place) {
  // The server is the one string given as null when empty, which is how a local printer shows; the
  // others are placed even when empty.
  out->pServerName = s.server.empty() ? nullptr : place(pk, s.server);
  out->pPrinterName = place(pk, s.printer);
  out->pShareName = place(pk, s.share);
  out->pPortName = place(pk, s.port);
  out->pDriverName = place(pk, s.driver);
  out->pComment = place(pk, s.comment);
  out->pLocation = place(pk, s.location);
  out->pSepFile = place(pk, s.sep);
  out->pPrintProcessor = place(pk, s.proc);
  out->pDatatype = place(pk, s.datatype);
  out->pParameters = place(pk, s.params);
  out->pDevMode = nullptr;
  if (dm) out->pDevMode = reinterpret_cast<decltype(out->pDevMode)>(pk.Place(dm->data(), dm->size(), 8));
  out->pSecurityDescriptor = nullptr;
  out->Attributes = PRINTER_ATTRIBUTE_LOCAL;
  out->Priority = 1;
  out->DefaultPriority = 1;
}

// INFO, ansi and place must agree on the character width: place converts the strings, while ansi
// decides whether the devmode is converted.
template <class INFO, class STR>
BOOL GetPrinterCommon(HANDLE h, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, bool ansi, STR place) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Printer* p = FromHandleAtLevel(h, level, 2);
  if (!p) return FALSE;
  PrinterInfo info;
  InfoStrings s;
  std::vector<BYTE> dm;
  bool has_dm = false;
  if (!GatherInfo(p, &info, &s, &dm, &has_dm)) return FALSE;
  // Converted before measuring, because the narrow devmode is shorter and the size reported has to
  // be that of what is placed.
  if (has_dm && ansi) dm = DevmodeToAnsi(dm);
  INFO out{};
  Packer sizing(nullptr, 0, sizeof(INFO));
  PackInfo(sizing, &out, s, has_dm ? &dm : nullptr, place);
  // Nothing is written to buf until the size is known to fit, so a caller can first ask with a
  // small buffer and learn the size through needed.
  if (!SizeFits(buf, cb, sizing.Needed(), needed)) return FALSE;
  Packer pk(buf, cb, sizeof(INFO));
  PackInfo(pk, &out, s, has_dm ? &dm : nullptr, place);
  // The structure is filled in a local and copied last, once the second pass has replaced the
  // measuring pass's pointers with ones into buf.
  std::memcpy(buf, &out, sizeof out);
  return TRUE;
}

// Works in the same two passes as GetPrinterCommon. The settings hold bare file names, and the
// driver directory is put in front of each here. The environment reported is always kEnvironment;
// what the caller asked for is not passed on by the public functions.
template <class INFO, class STR>
BOOL GetDriverCommon(HANDLE h, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, STR place) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Printer* p = FromHandleAtLevel(h, level, 2);
  if (!p) return FALSE;
  PrinterInfo info;
  if (!LoadInfo(p->folder, &info)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  std::string dir = KrtDriverDir();
  std::u16string name = KrtUtf8ToWide(info.model), env = KrtUtf8ToWide(kEnvironment),
                 drv = KrtUtf8ToWide(dir + "/" + info.driver_file), data = KrtUtf8ToWide(dir + "/" + info.data_file),
                 conf = KrtUtf8ToWide(dir + "/" + info.config_file);
  // One lambda serves the measuring and the writing pass, which keeps the two in step.
  auto pack = [&](Packer& pk, INFO* out) {
    out->cVersion = info.driver_version;
    out->pName = place(pk, name);
    out->pEnvironment = place(pk, env);
    out->pDriverPath = place(pk, drv);
    out->pDataFile = place(pk, data);
    out->pConfigFile = place(pk, conf);
  };
  INFO out{};
  Packer sizing(nullptr, 0, sizeof(INFO));
  pack(sizing, &out);
  if (!SizeFits(buf, cb, sizing.Needed(), needed)) return FALSE;
  Packer pk(buf, cb, sizeof(INFO));
  pack(pk, &out);
  std::memcpy(buf, &out, sizeof out);
  return TRUE;
}

BOOL DriverDirCommon(DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, bool ansi) {
  if (level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  std::string dir = KrtDriverDir();
  if (ansi) {
    std::string a = KrtUtf8ToAnsi(dir);
    // The extra one is the terminator, which c_str() supplies to the copy. A directory of 10 ASCII
    // characters needs 11 bytes here and 22 in the wide branch.
    if (!SizeFits(buf, cb, a.size() + 1, needed)) return FALSE;
    std::memcpy(buf, a.c_str(), a.size() + 1);
  } else {
    std::u16string w = KrtUtf8ToWide(dir);
    if (!SizeFits(buf, cb, (w.size() + 1) * sizeof(WCHAR), needed)) return FALSE;
    std::memcpy(buf, w.c_str(), (w.size() + 1) * sizeof(WCHAR));
  }
  return TRUE;
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Reads one value: its type and bytes. false: no such value.
// A value that is there but cannot be read reads as absent, with why noted
// (naming its file) for the callers that tell damage from absence.
bool ReadValue(const Printer* p, const std::string& name, DWORD* type, std::vector<BYTE>* data) {
  // A value file is the 4-byte type followed by the data, as SetDataCommon writes it. A file of
  // exactly 4 bytes is a valid value with no data; only a shorter one is damaged.
  std::vector<BYTE> file;
  const std::string path = ValuePath(p, name);
  if (!ReadWholeFile(path, kMaxValueBytes, &file)) return false;
  if (file.size() < 4) {
    NoteFailure(path + ": damaged printer data (shorter than its type)");
    return false;
  }
  std::memcpy(type, file.data(), 4);
  data->assign(file.begin() + 4, file.end());
  return true;
}

// The result is the error code itself, not a BOOL with the last error. The failure text is cleared
// first, so that afterwards it tells a damaged value from one that is simply absent.
DWORD GetDataCommon(HANDLE h, const std::string& name, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD needed,
                    bool ansi) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Printer* p = FromHandle(h);
  if (!p) return ERROR_INVALID_HANDLE;
  if (!needed || name.empty()) return ERROR_INVALID_PARAMETER;
  ClearFailure();
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  if (!ReadValue(p, name, &type, &data)) {
    *needed = 0;
    return ERROR_FILE_NOT_FOUND;
  }
  // Strings are kept as UTF-16 on disk and narrowed here for an ANSI caller. The size reported is
  // therefore the narrowed one; an odd last byte is dropped by the division.
  if (ansi && IsStringType(type)) {
    std::u16string w(data.size() / 2, u'\0');
    if (!w.empty()) std::memcpy(w.data(), data.data(), w.size() * 2);
    std::string a = KrtWideToAnsi(w);
    data.assign(a.begin(), a.end());
  }
  *needed = static_cast<DWORD>(data.size());
  if (pType) *pType = type;
  // The type and the needed size are already set at this point, so a caller may pass a null or
  // short buffer to learn them and then call again.
  if (!pData || nSize < data.size()) return ERROR_MORE_DATA;
  if (!data.empty()) std::memcpy(pData, data.data(), data.size());
  return ERROR_SUCCESS;
}

// Null data is accepted when cb is zero, which stores a value that has a type and no bytes.
DWORD SetDataCommon(HANDLE h, const std::string& name, DWORD type, const BYTE* pData, DWORD cb) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Printer* p = FromHandle(h);
  if (!p) return ERROR_INVALID_HANDLE;
  if (!IsAdmin(p)) return ERROR_ACCESS_DENIED;
  if (name.empty() || (!pData && cb)) return ERROR_INVALID_PARAMETER;
  // Counted only after the handle, access and parameter checks, so calls refused for those reasons
  // do not use up the countdown.
  if (g_fail_set_data > 0 && --g_fail_set_data == 0) return ERROR_WRITE_FAULT;
  std::vector<BYTE> file(4 + size_t(cb));
  std::memcpy(file.data(), &type, 4);
  if (cb) std::memcpy(file.data() + 4, pData, cb);
  // The data folder is made when a value is first stored. errno is read straight away, before
  // another call can change it.
  if (!KrtMakeStateDirs(p->folder + "/data")) {
    NoteErrno(p->folder + "/data", errno);
    return ERROR_WRITE_FAULT;
  }
  PrinterLock lock(p->folder);
  if (!lock.held()) return ERROR_WRITE_FAULT;
  if (!WriteFileAtomic(ValuePath(p, name), file.data(), file.size())) return ERROR_WRITE_FAULT;
  return ERROR_SUCCESS;
}

DWORD DeleteDataCommon(HANDLE h, const std::string& name) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Printer* p = FromHandle(h);
  if (!p) return ERROR_INVALID_HANDLE;
  if (!IsAdmin(p)) return ERROR_ACCESS_DENIED;
  if (name.empty()) return ERROR_INVALID_PARAMETER;
  PrinterLock lock(p->folder);
  if (!lock.held()) return ERROR_WRITE_FAULT;
  if (std::remove(ValuePath(p, name).c_str()) == 0) return ERROR_SUCCESS;
  // The return value is worked out before lock is destroyed, so errno is still the one std::remove
  // left.
  return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_WRITE_FAULT;
}

// PlaceWide and PlaceAnsi are the place argument of the templates above: strings are gathered once
// as UTF-16, and only this last step depends on the width.
LPWSTR PlaceWide(Packer& pk, const std::u16string& s) { return pk.PlaceW(s); }
LPSTR PlaceAnsi(Packer& pk, const std::u16string& s) { return pk.PlaceA(KrtWideToAnsi(s)); }

}  // namespace

// The pointer is good only while Lock() is held, since ClosePrinterObject deletes the Printer
// under that lock. Callers take the lock before calling and keep it as long as they use the
// result.
Printer* FromHandle(HANDLE h) {
  Printer* p = static_cast<Printer*>(KrtHandleObject(h, &kPrinterKind));
  if (!p) SetLastError(ERROR_INVALID_HANDLE);
  return p;
}

// The handle is checked before the level, so a bad handle with a bad level reports
// ERROR_INVALID_HANDLE.
Printer* FromHandleAtLevel(HANDLE h, DWORD level, DWORD want) {
  Printer* p = FromHandle(h);
  if (p && level != want) {
    SetLastError(ERROR_INVALID_LEVEL);
    return nullptr;
  }
  return p;
}

bool IsAdmin(const Printer* p) { return (p->access & PRINTER_ACCESS_ADMINISTER) != 0; }

}  // namespace krtspl

using namespace krtspl;

BOOL OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault) {
  if (!pPrinterName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD access = pDefault ? pDefault->DesiredAccess : 0;
  // No defaults or no datatype in them counts as RAW. The answer goes along as a flag, so that
  // OpenPrinterUtf8 can refuse it in its own order of checks.
  bool raw = !pDefault || !pDefault->pDatatype || IsRaw(pDefault->pDatatype);
  return OpenPrinterUtf8(Utf8OfAnsi(pPrinterName), phPrinter, access, raw);
}

BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  if (!pPrinterName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD access = pDefault ? pDefault->DesiredAccess : 0;
  bool raw = !pDefault || !pDefault->pDatatype || IsRaw(KrtWideToUtf8(pDefault->pDatatype));
  return OpenPrinterUtf8(KrtWideToUtf8(pPrinterName), phPrinter, access, raw);
}

BOOL ClosePrinter(HANDLE hPrinter) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  // CloseHandle takes other kinds of handle as well; this check confines the call to printers. The
  // lock is held over both steps, so no other thread can close the printer in between through this
  // function.
  if (!FromHandle(hPrinter)) return FALSE;
  return CloseHandle(hPrinter);
}

BOOL ResetPrinterW(HANDLE hPrinter, LPPRINTER_DEFAULTSW pDefault) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Printer* p = FromHandle(hPrinter);
  if (!p) return FALSE;
  if (!pDefault) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Checked before the devmode is touched, so a refused datatype leaves the handle as it was.
  if (pDefault->pDatatype && !IsRaw(KrtWideToUtf8(pDefault->pDatatype))) {
    SetLastError(ERROR_INVALID_DATATYPE);
    return FALSE;
  }
  if (const DEVMODEW* dm = pDefault->pDevMode) {
    // The size field must at least cover the fields up to dmFields, the same floor LoadDevmode
    // uses.
    if (dm->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const BYTE* bytes = reinterpret_cast<const BYTE*>(dm);
    // Copies the public and private parts, so the caller's memory must really hold dmSize +
    // dmDriverExtra bytes. The copy lives in this handle only and is not written to the printer's
    // folder. A null pDevMode leaves an earlier copy in place.
    p->devmode.assign(bytes, bytes + size_t(dm->dmSize) + dm->dmDriverExtra);
  }
  return TRUE;
}

BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  return GetPrinterCommon<PRINTER_INFO_2W>(hPrinter, Level, pPrinter, cbBuf, pcbNeeded, false, PlaceWide);
}

BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  return GetPrinterCommon<PRINTER_INFO_2A>(hPrinter, Level, pPrinter, cbBuf, pcbNeeded, true, PlaceAnsi);
}

// Only the port, devmode, comment and location are taken from the structure. A null pointer leaves
// that setting as it is; the other members are ignored.
BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  ClearFailure();  // what fails below is named afresh
  Printer* p = FromHandleAtLevel(hPrinter, Level, 2);
  if (!p) return FALSE;
  if (!pPrinter || Command != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsAdmin(p)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const PRINTER_INFO_2W* in = reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
  // Held from the load to the save, so that a change another process makes under the same lock is
  // not overwritten with older settings.
  PrinterLock lock(p->folder);
  if (!lock.held()) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  PrinterInfo info;
  if (!LoadInfo(p->folder, &info)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  if (in->pPortName) {
    std::string port = KrtWideToUtf8(in->pPortName);
    // The port is judged before anything is written, so a refused port leaves the saved devmode
    // untouched as well.
    if (!ValidPort(port)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    info.port = port;
  }
  if (in->pDevMode) {
    const DEVMODEW* dm = in->pDevMode;
    // Saved at its exact size, public and private parts together, which is the length LoadDevmode
    // later checks the file against.
    size_t size = size_t(dm->dmSize) + dm->dmDriverExtra;
    if (dm->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (!WriteFileAtomic(DevmodePath(p), dm, size)) {
      SetLastError(ERROR_WRITE_FAULT);
      return FALSE;
    }
  }
  if (in->pComment) info.comment = KrtWideToUtf8(in->pComment);
  if (in->pLocation) info.location = KrtWideToUtf8(in->pLocation);
  if (!SaveInfo(p->folder, info)) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

BOOL GetPrinterDriverA(HANDLE hPrinter, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                       LPDWORD pcbNeeded) {
  return GetDriverCommon<DRIVER_INFO_2A>(hPrinter, Level, pDriverInfo, cbBuf, pcbNeeded, PlaceAnsi);
}

BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                       LPDWORD pcbNeeded) {
  return GetDriverCommon<DRIVER_INFO_2W>(hPrinter, Level, pDriverInfo, cbBuf, pcbNeeded, PlaceWide);
}

BOOL GetPrinterDriverDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf,
                                LPDWORD pcbNeeded) {
  return DriverDirCommon(Level, pDriverDirectory, cbBuf, pcbNeeded, true);
}

BOOL GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf,
                                LPDWORD pcbNeeded) {
  return DriverDirCommon(Level, pDriverDirectory, cbBuf, pcbNeeded, false);
}

DWORD GetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                      LPDWORD pcbNeeded) {
  return GetDataCommon(hPrinter, Utf8OfAnsi(pValueName), pType, pData, nSize, pcbNeeded, true);
}

DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                      LPDWORD pcbNeeded) {
  return GetDataCommon(hPrinter, KrtWideToUtf8(pValueName), pType, pData, nSize, pcbNeeded, false);
}

DWORD SetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  // Strings are widened before they are stored, so both widths of GetPrinterData read the same
  // file. The text is built from cbData and not up to the first NUL, which keeps the inner
  // terminators of a REG_MULTI_SZ. In a single-byte code page the 3 bytes "Hi" plus NUL are stored
  // as 6.
  if (IsStringType(Type) && pData) {
    std::string a(reinterpret_cast<const char*>(pData), cbData);
    std::u16string w = KrtAnsiToWide(a);
    return SetDataCommon(hPrinter, Utf8OfAnsi(pValueName), Type, reinterpret_cast<const BYTE*>(w.data()),
                         static_cast<DWORD>(w.size() * 2));
  }
  return SetDataCommon(hPrinter, Utf8OfAnsi(pValueName), Type, pData, cbData);
}

DWORD SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  return SetDataCommon(hPrinter, KrtWideToUtf8(pValueName), Type, pData, cbData);
}

DWORD DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
  return DeleteDataCommon(hPrinter, KrtWideToUtf8(pValueName));
}

// Gives the names sorted, each ended by a NUL, with one more NUL at the end: "A" and "B" take 5
// bytes, and no printers at all take 1. The full size is returned in any case, and buf is filled
// only when all of it fits.
DWORD KrtPrinterNames(char* buf, DWORD cb) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  std::vector<std::string> names;
  std::error_code ec;
  // With an error code passed in, a printers folder that cannot be opened yields an empty list and
  // not an exception.
  for (const auto& e : std::filesystem::directory_iterator(PrintersDir(), ec)) {
    PrinterInfo info;
    if (LoadInfo(e.path().string(), &info) && !info.name.empty()) names.push_back(info.name);
  }
  // Entries that could not be loaded were skipped on purpose, so the failures they noted are
  // dropped.
  ClearFailure();
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& n : names) all += n + '\0';
  all += '\0';
  if (buf != nullptr && cb >= all.size()) std::memcpy(buf, all.data(), all.size());
  return static_cast<DWORD>(all.size());
}

namespace krtspl {

// Makes the printer if it is missing, otherwise brings its model and port to what is asked. A null
// port means no wish: an existing printer keeps its own. KrtCreatePrinter takes the adding lock
// before it calls this.
BOOL CreatePrinterAdding(const char* name, const char* model, const char* port) {
  if (!name || !*name || !model || (port && !ValidPort(port))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> g(Lock());
  ClearFailure();
  std::string folder = PrinterFolder(name);
  if (!KrtMakeStateDirs(PrintersDir())) {
    NoteErrno(PrintersDir(), errno);
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  PrinterInfo info;
  int err = 0;
  if (!LoadInfo(folder, &info, &err)) {
    // Only missing settings lead to a new printer. Damaged ones are reported and left alone, not
    // replaced.
    if (err != ENOENT) {
      SetLastError(ERROR_FILE_INVALID);
      return FALSE;
    }
    if (!EnsurePrinter(name, model, port) || !LoadInfo(folder, &info)) {
      SetLastError(ERROR_WRITE_FAULT);
      return FALSE;
    }
  }
  // A printer that already reads as asked is not written at all, so it
  // needs no lock. Otherwise the printer's lock covers the whole read,
  // change and write, so a change another process makes meanwhile is not
  // reverted.
  if (info.model == model && (!port || info.port == port)) return TRUE;
  PrinterLock lock(folder);
  if (!lock.held()) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  // Loaded again because the first copy was read without the printer's lock and may be out of date
  // by now.
  if (!LoadInfo(folder, &info)) {
    SetLastError(ERROR_FILE_INVALID);
    return FALSE;
  }
  // Another process may have made the very same change while this one waited for the lock, in
  // which case there is nothing left to write.
  if (info.model == model && (!port || info.port == port)) return TRUE;
  info.model = model;
  if (port) info.port = port;
  if (!SaveInfo(folder, info)) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

}  // namespace krtspl

BOOL KrtCreatePrinter(const char* name, const char* model, const char* port) {
  std::optional<AddingLock> adding;
  // A null or empty name skips the lock and is refused by CreatePrinterAdding. The optional lives
  // in this function, so the lock covers the whole creation.
  if (name && *name && !LockIfToBeMade(name, &adding)) return FALSE;
  return CreatePrinterAdding(name, model, port);
}

BOOL KrtDeletePrinter(const char* name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> g(Lock());
  std::error_code ec;
  std::string folder = PrinterFolder(name);
  // Asked first because remove_all treats a missing folder as success, and an unknown printer
  // should be reported as such.
  if (!std::filesystem::exists(folder, ec)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  std::filesystem::remove_all(folder, ec);
  return ec ? FALSE : TRUE;
}

namespace {

// The modules an NT 4.0 settings DLL loads from the "2" subfolder of the
// driver directory.
const char* const kCompanions40[] = {"libtagstore.so", "libformsvc.so"};

// Installing an NT 4.0 driver makes the driver directory's "2" subfolder
// and puts the companion modules the directory holds into it, as links to
// them. Several installs may run at once: what is already there stays.
bool InstallCompanions40() {
  const std::string dir = KrtDriverDir(), sub = dir + "/2";
  // A subfolder that is already there is fine, since a parallel or earlier install may have made
  // it; what it really is gets checked next.
  if (mkdir(sub.c_str(), 0755) != 0 && errno != EEXIST) return false;
  struct stat st{};
  if (lstat(sub.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;  // a folder, not a link to one
  for (const char* module : kCompanions40) {
    if (access((dir + "/" + module).c_str(), F_OK) != 0) continue;  // not built: nothing to offer
    // The link's target is relative to the subfolder, so "2/libformsvc.so" points to
    // "../libformsvc.so", and the links keep working if the driver directory is moved as a whole.
    if (symlink((std::string("../") + module).c_str(), (sub + "/" + module).c_str()) != 0 && errno != EEXIST)
      return false;
  }
  return true;
}

}  // namespace

BOOL KrtSetPrinterDriverFiles(const char* name, DWORD version, const char* driver_file, const char* data_file,
                              const char* config_file) {
  if (!name || !driver_file || !data_file || !config_file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> g(Lock());
  std::string folder = PrinterFolder(name);
  PrinterLock lock(folder);
  PrinterInfo info;
  // The printer must already exist. A lock that cannot be had is reported with the same error as a
  // missing printer.
  if (!lock.held() || !LoadInfo(folder, &info)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  // Done before the settings change, so when the companions cannot be set up the printer keeps its
  // previous driver files.
  if (version == KRT_DRIVER_VERSION_NT40 && !InstallCompanions40()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  info.driver_version = version;
  // Stored as given; GetDriverCommon puts the driver directory in front, so these are names
  // relative to it.
  info.driver_file = driver_file;
  info.data_file = data_file;
  info.config_file = config_file;
  return SaveInfo(folder, info) ? TRUE : FALSE;
}

void KrtSpoolerSetAdministrator(BOOL on) { KrtSetAdministrator(on); }

BOOL KrtSpoolerIsAdministrator(void) { return KrtIsAdministrator(); }

LONG KrtSpoolerOpenHandles(void) { return g_open; }

// With 1 the next call that passes its checks fails, with 3 the third one. Zero or a negative
// number switches the countdown off.
void KrtSpoolerFailSetDataAfter(LONG n) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  g_fail_set_data = n > 0 ? n : 0;
}

void KrtSpoolerFailOpenAfter(LONG n) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  g_fail_open = n > 0 ? n : 0;
}

const char* KrtSpoolerLastFailure(void) { return LastFailure().c_str(); }

namespace krtspl {

bool SplitHostPort(const std::string& where, std::string* host, std::string* port) {
  // The last colon is the divider, because an IPv6 address has colons of its own: "[::1]:9100"
  // gives host "::1" and port "9100". An empty host or an empty port is refused, and the outputs
  // are then left untouched.
  const size_t colon = where.find_last_of(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= where.size()) return false;
  *host = where.substr(0, colon);
  *port = where.substr(colon + 1);
  if (host->size() > 2 && host->front() == '[' && host->back() == ']') *host = host->substr(1, host->size() - 2);
  return true;
}

}  // namespace krtspl

// Returns the reason a port is refused, or an empty string for a good one; it is never null. Line
// breaks are ruled out first, then the kind of port, then what follows the prefix.
const char* KrtPortFault(const char* port) {
  if (!port) return "no port";
  const std::string p = port;
  if (p.find_first_of("\r\n") != std::string::npos) return "a port is one line";
  if (!KrtNamesPort(port)) return "a port is socket:HOST:PORT, file:PATH or dir:PATH";
  if (p.rfind("socket:", 0) != 0) {
    // Nothing after the colon: "file:" has 5 characters and its colon is at index 4, so 5 <= 5
    // holds. The first letter is enough to tell file from dir, since socket was handled by the
    // test above.
    if (p.size() <= p.find(':') + 1) return p[0] == 'f' ? "file: takes the path of the file" : "dir: takes the path of the folder";
    // Static so that the returned pointer outlives the call, and per thread so that threads do not
    // overwrite each other's text. It holds until the next such call on the same thread.
    static thread_local std::string place;
    place = krtspl::PortPlaceFault(p);
    return place.c_str();
  }
  std::string host, number;
  // The order matters: SplitHostPort guarantees a non-empty number, and the digit and length tests
  // then keep std::stoul from throwing. "99999" passes the length test and is caught by the upper
  // bound, "0" by the comparison with zero.
  if (!krtspl::SplitHostPort(p.substr(7), &host, &number) ||
      number.find_first_not_of("0123456789") != std::string::npos || number.size() > 5 ||
      std::stoul(number) == 0 || std::stoul(number) > 65535)
    return "socket: takes HOST:PORT, the port a number from 1 to 65535 ([ADDRESS]:PORT for an IPv6 address)";
  return "";
}
