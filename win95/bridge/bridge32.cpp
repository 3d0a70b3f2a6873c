// bridge32: the 32-bit half of the brthunk thunk. It starts the replay
// program for a job and finds its window, and opens, maps, unmaps and closes
// the job's ring section for the 16-bit driver.
#include <cstdio>
#include <string>

#include "platform/base/environment.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/ipc/ipcname.h"
#include "platform/ipc/process.h"
#include "platform/ipc/section.h"
#include "platform/ipc/thunk.h"
#include "platform/spooler/spooler.h"
#include "win95/bridge/brthunk.h"

KRT_EXPORT HWND StartReplay(DWORD id);
KRT_EXPORT HANDLE OpenPageMapping(DWORD id);
KRT_EXPORT LPVOID MapPageView(WORD section);
KRT_EXPORT BOOL UnmapPageView(LPVOID view);
KRT_EXPORT BOOL ClosePageMapping(WORD section);

namespace {

// How long StartReplay waits for a replay program that runs but shows no
// window before it gives up on it.
constexpr DWORD kWindowWaitMs = 30000;

// The replay program: KRT_PGREPLAY when set, else the build's program
// folder next to the driver directory, else the driver directory itself.
std::string ReplayProgram() {
  const DWORD need = GetEnvironmentVariableA("KRT_PGREPLAY", nullptr, 0);  // with the terminator; 0: unset
  std::string set(need, '\0');
  if (need > 1 && GetEnvironmentVariableA("KRT_PGREPLAY", set.data(), need) == need - 1) {
    set.resize(need - 1);
    return set;
  }
  std::string dir = KrtDriverDir();
  for (std::string candidate : {dir + "/../bin/pgreplay", dir + "/pgreplay"})
    if (IpcIsProgram(candidate.c_str())) return candidate;
  return dir + "/pgreplay";
}

// ---- Target entries: the 16-bit caller's argument in, the result out ----
DWORD Thk_StartReplay(DWORD id) {
  K32Thk1632Prolog();
  HWND h = StartReplay(id);
  K32Thk1632Epilog();
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(h));
}
DWORD Thk_ClosePageMapping(DWORD section) {
  K32Thk1632Prolog();
  BOOL ok = ClosePageMapping(static_cast<WORD>(section));
  K32Thk1632Epilog();
  return static_cast<DWORD>(ok);
}
DWORD Thk_UnmapPageView(DWORD address) {
  K32Thk1632Prolog();
  LPVOID view = ThunkViewAddress(address);
  BOOL ok = view && UnmapPageView(view);
  if (ok) ThunkViewRelease(address);
  K32Thk1632Epilog();
  return static_cast<DWORD>(ok);
}
DWORD Thk_MapPageView(DWORD section) {
  K32Thk1632Prolog();
  LPVOID view = MapPageView(static_cast<WORD>(section));
  DWORD token = view ? ThunkViewToken(view) : 0;
  if (view && !token) UnmapPageView(view);
  K32Thk1632Epilog();
  return token;
}
DWORD Thk_OpenPageMapping(DWORD id) {
  K32Thk1632Prolog();
  HANDLE h = OpenPageMapping(id);
  K32Thk1632Epilog();
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(h));
}

const THUNKTARGET kTargets[BRTHUNK_TARGETS] = {
    {Thk_StartReplay, 4, 2},
    {Thk_ClosePageMapping, 2, 4},
    {Thk_UnmapPageView, 4, 4},
    {Thk_MapPageView, 2, 4},
    {Thk_OpenPageMapping, 4, 2},
};

}  // namespace

KRT_EXPORT const THUNKDATA32 brthunk_ThunkData32 = {kBrthunkSignature, kBrthunkChecksum, kTargets, BRTHUNK_TARGETS};

namespace {

BOOL ConnectThunk(DWORD reason) {
  return ThunkConnect32(&brthunk_ThunkData32, "brthunk_ThunkData16", kBridgeModule16, kBridgeModule32, nullptr,
                        reason);
}

__attribute__((constructor)) void BridgeAttach() { ConnectThunk(DLL_PROCESS_ATTACH); }
void PageMappingName(DWORD id, char* name, size_t size) {
  std::snprintf(name, size, "%s %lx", "Driver Page Shared Memory", static_cast<unsigned long>(id));
}

// A replay program that was killed cannot remove its section, its window's
// name or its spool file: what such programs left is removed here.
void RemoveWhatDeadReplaysLeft() {
  IpcRemoveStaleNames();
  KrtSpoolerRemoveDeadSpoolFiles();
}

__attribute__((destructor)) void BridgeDetach() {
  ConnectThunk(DLL_PROCESS_DETACH);
  IpcReapChildren(0);  // replay programs that have ended by now leave no zombie
  RemoveWhatDeadReplaysLeft();
}

}  // namespace

HWND StartReplay(DWORD id) {
  char cmdline[64];
  std::snprintf(cmdline, sizeof cmdline, "pgreplay.exe %lx", static_cast<unsigned long>(id));
  std::string program = ReplayProgram();
  IPC_PROCESS_INFORMATION pi{};
  RemoveWhatDeadReplaysLeft();
  if (!IpcCreateProcess(program.c_str(), cmdline, &pi)) return nullptr;
  IpcWaitForInputIdle(pi.hProcess, 4096);

  char caption[64];
  std::snprintf(caption, sizeof caption, "%s %lx", "ZARVO Driver Page Replay", static_cast<unsigned long>(id));
  // Only the window of the program just started will do: another process
  // that shows the same caption is not our replay.
  HWND found = IpcWaitForProcessWindow(pi.hProcess, caption, kWindowWaitMs);
  if (!found && GetLastError() == ERROR_TIMEOUT)
    IpcTerminateProcess(pi.hProcess, 1);  // runs, but will never serve this job
  IpcCloseProcess(pi.hProcess);  // a running replay is reaped once it ends
  return found;
}

HANDLE OpenPageMapping(DWORD id) {
  char name[64];
  PageMappingName(id, name, sizeof name);
  return IpcOpenSection(name);
}

LPVOID MapPageView(WORD section) { return IpcMapView(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(section))); }

BOOL UnmapPageView(LPVOID view) { return IpcUnmapView(view); }

BOOL ClosePageMapping(WORD section) {
  return IpcCloseSection(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(section)));
}
