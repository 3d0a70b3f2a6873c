// The user-mode driver module between a job's writes and its spool file.
#include "platform/spooler/umpdstage.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/base/statefile.h"
#include "platform/outside/umhelp32/umhelp32.h"

namespace krtspl {

struct UmpdStage {
  HMODULE module = nullptr;
  PFN_UmpdWritePrinter write = nullptr;
  PFN_UmpdEndDoc end = nullptr;
  PFN_UmpdAbortDoc abort = nullptr;
  UMPD_JOB* job = nullptr;
  int fd = -1;
  std::string spool;  // the spool file's path
  int writeErr = 0;  // errno of a failed spool-file write
};

namespace {

std::atomic<bool> g_bypass{false};
constexpr DWORD kWhy = 512;

BOOL SinkWrite(void* ctx, const BYTE* bytes, DWORD count) {
  auto* s = static_cast<UmpdStage*>(ctx);
  if (KrtWriteAll(s->fd, bytes, count)) return TRUE;
  s->writeErr = errno;
  return FALSE;
}

// The module the printer's data names into *name, "" when it names none;
// false, with the reason noted, when the value is there but names no
// module: the job would otherwise reach the printer with the records the
// driver writes for the module still in it.
bool ModuleName(HANDLE printer, const std::string& folder, std::string* name) {
  name->clear();
  std::u16string value(u"" QV_UMPD_VALUE_NAME);
  DWORD type = 0, needed = 0;
  std::vector<BYTE> data(520);
  const DWORD rc =
      GetPrinterDataW(printer, value.data(), &type, data.data(), static_cast<DWORD>(data.size()), &needed);
  // A value that is not there reads as missing with no failure noted; one
  // the store could not read has its file and the reason noted.
  if (rc == ERROR_FILE_NOT_FOUND && LastFailure().empty()) return true;
  if (rc != ERROR_SUCCESS || type != REG_SZ) {
    const std::string why = !LastFailure().empty()       ? LastFailure()
                            : rc == ERROR_MORE_DATA      ? std::string("longer than a module's name")
                            : rc != ERROR_SUCCESS        ? std::string(KrtErrorText(rc))
                                                         : std::string("not a text value");
    NoteFailure(folder + ": the printer data \"" QV_UMPD_VALUE_NAME
                "\", which names the printer's user-mode driver module, cannot be read (" + why + ")");
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  std::u16string text(reinterpret_cast<const char16_t*>(data.data()), needed / 2);
  while (!text.empty() && text.back() == 0) text.pop_back();
  *name = KrtWideToUtf8(text.c_str());
  return true;
}

// Why the module refused: its own write into the spool file failed, or the
// stream it read was wrong.
void Refused(const UmpdStage* s, const char* text, DWORD* err, std::string* why) {
  *err = s->writeErr ? KrtErrorFromErrno(s->writeErr) : static_cast<DWORD>(ERROR_INVALID_DATA);
  *why = s->writeErr ? KrtFailureText(std::string(text) + ": spool file " + s->spool, s->writeErr) : std::string(text);
}

void Free(UmpdStage* s) {
  if (s->module) FreeLibrary(s->module);
  delete s;
}

}  // namespace

UmpdStage* OpenUmpdStage(HANDLE printer, const std::string& folder, int fd, const std::string& spool,
                         const std::vector<BYTE>& devmode, bool* failed) {
  *failed = false;
  if (g_bypass.load()) return nullptr;
  std::string name;
  if (!ModuleName(printer, folder, &name)) {
    *failed = true;
    return nullptr;
  }
  if (name.empty()) return nullptr;
  auto* s = new UmpdStage;
  s->fd = fd;
  s->spool = spool;
  s->module = LoadLibraryA(name.c_str());
  PFN_UmpdStartDoc start = nullptr;
  if (s->module) {
    start = reinterpret_cast<PFN_UmpdStartDoc>(GetProcAddress(s->module, "UmpdStartDoc"));
    s->write = reinterpret_cast<PFN_UmpdWritePrinter>(GetProcAddress(s->module, "UmpdWritePrinter"));
    s->end = reinterpret_cast<PFN_UmpdEndDoc>(GetProcAddress(s->module, "UmpdEndDoc"));
    s->abort = reinterpret_cast<PFN_UmpdAbortDoc>(GetProcAddress(s->module, "UmpdAbortDoc"));
  }
  if (!start || !s->write || !s->end || !s->abort) {
    NoteFailure(folder + ": the printer's user-mode driver module \"" + name +
                "\" cannot be loaded from the driver directory");
    SetLastError(ERROR_MOD_NOT_FOUND);
    Free(s);
    *failed = true;
    return nullptr;
  }
  const UMPD_SINK sink{s, SinkWrite};
  char why[kWhy] = {};
  s->job = start(&sink, KrtStateDir("spool").c_str(), devmode.empty() ? nullptr : devmode.data(),
                 static_cast<DWORD>(devmode.size()), why, kWhy);
  if (s->job == nullptr) {
    NoteFailure(why);
    SetLastError(ERROR_INVALID_FUNCTION);
    Free(s);
    *failed = true;
    return nullptr;
  }
  return s;
}

bool UmpdStageWrite(UmpdStage* s, const BYTE* bytes, DWORD count, DWORD* err, std::string* why) {
  char text[kWhy] = {};
  if (s->write(s->job, bytes, count, text, kWhy)) return true;
  Refused(s, text, err, why);
  return false;
}

bool CloseUmpdStage(UmpdStage* s, DWORD* err, std::string* why) {
  char text[kWhy] = {};
  const bool ok = s->end(s->job, text, kWhy) != FALSE;
  if (!ok) Refused(s, text, err, why);
  Free(s);
  return ok;
}

void AbortUmpdStage(UmpdStage* s) {
  if (s == nullptr) return;
  s->abort(s->job);
  Free(s);
}

}  // namespace krtspl

void KrtSpoolerBypassUserModeDriver(BOOL on) { krtspl::g_bypass.store(on != FALSE); }
