// The spooler's calls into a printer's user-interface DLL: document and
// printer properties, device capabilities and the printer events of adding
// a printer or a connection. The DLL is the printer's configuration file,
// loaded by name for each call as the system does, initialised as the
// loader would and freed again.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/base/statefile.h"
#include "platform/spooler/drvui.h"
#include "platform/spooler/spool_internal.h"

namespace krtspl {
namespace {

typedef BOOL (*PFN_DllInitialize)(HINSTANCE, DWORD, LPVOID);
constexpr DWORD kProcessAttach = 1;

// The configuration file of the printer behind the handle, loaded; NULL
// when the printer cannot be read or the file not loaded.
HMODULE LoadConfigFile(HANDLE hPrinter) {
  DWORD needed = 0;
  if (GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &needed) || needed == 0) return nullptr;
  std::vector<BYTE> buf(needed);
  if (!GetPrinterDriverW(hPrinter, nullptr, 2, buf.data(), needed, &needed)) return nullptr;
  const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buf.data());
  if (info->pConfigFile == nullptr) return nullptr;
  HMODULE module = LoadLibraryW(info->pConfigFile);
  if (module == nullptr) return nullptr;
  if (auto init = reinterpret_cast<PFN_DllInitialize>(GetProcAddress(module, "DllInitialize")))
    init(module, kProcessAttach, nullptr);
  return module;
}

// The export of the printer's configuration file, with the module to free
// after the call; false when either is missing.
template <class PFN>
bool ConfigExport(HANDLE hPrinter, const char* name, HMODULE* module, PFN* fn) {
  *module = LoadConfigFile(hPrinter);
  if (*module == nullptr) return false;
  *fn = reinterpret_cast<PFN>(GetProcAddress(*module, name));
  if (*fn != nullptr) return true;
  FreeLibrary(*module);
  *module = nullptr;
  return false;
}

// Tells the printer's driver of an event; the printer is opened for the
// call (the driver opens it again by name as it needs).
void SendEvent(const std::u16string& printer, INT event) {
  HANDLE h = nullptr;
  std::u16string name = printer;
  if (!OpenPrinterW(name.data(), &h, nullptr)) return;
  HMODULE module = nullptr;
  PFN_DrvPrinterEvent fn = nullptr;
  const bool found = ConfigExport(h, "DrvPrinterEvent", &module, &fn);
  ClosePrinter(h);
  if (!found) return;
  fn(name.data(), event, 0, 0);
  FreeLibrary(module);
}

std::string DriverFolder(const std::string& name_utf8) {
  return KrtStateDir("drivers") + "/" + EscapeName(LowerAscii(name_utf8));
}

}  // namespace
}  // namespace krtspl

using namespace krtspl;

LONG DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                         PDEVMODEW pDevModeInput, DWORD fMode) {
  HMODULE module = nullptr;
  PFN_DrvDocumentProperties fn = nullptr;
  if (!ConfigExport(hPrinter, "DrvDocumentProperties", &module, &fn)) return -1;
  const LONG r = fn(hWnd, hPrinter, pDeviceName, pDevModeOutput, pDevModeInput, fMode);
  FreeLibrary(module);
  return r;
}

LONG AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                 PDEVMODEW pDevModeInput) {
  HMODULE module = nullptr;
  PFN_DrvAdvancedDocumentProperties fn = nullptr;
  if (!ConfigExport(hPrinter, "DrvAdvancedDocumentProperties", &module, &fn)) return 0;
  const LONG r = fn(hWnd, hPrinter, pDeviceName, pDevModeOutput, pDevModeInput);
  FreeLibrary(module);
  return r;
}

BOOL PrinterProperties(HWND hWnd, HANDLE hPrinter) {
  HMODULE module = nullptr;
  PFN_PrinterProperties fn = nullptr;
  if (!ConfigExport(hPrinter, "PrinterProperties", &module, &fn)) return FALSE;
  const BOOL r = fn(hWnd, hPrinter);
  FreeLibrary(module);
  return r;
}

INT DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput, const DEVMODEW* pDevMode) {
  if (pDevice == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  std::u16string name(pDevice), port(pPort != nullptr ? pPort : u"");
  HANDLE h = nullptr;
  if (!OpenPrinterW(name.data(), &h, nullptr)) return -1;
  // An NT 4.0 driver is asked about the printer by its handle, an NT 3.51
  // one by the printer's name and port.
  DWORD needed = 0, version = KRT_DRIVER_VERSION_NT351;
  std::vector<BYTE> info;
  if (!GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed) && needed != 0) {
    info.resize(needed);
    if (GetPrinterDriverW(h, nullptr, 2, info.data(), needed, &needed))
      version = reinterpret_cast<const DRIVER_INFO_2W*>(info.data())->cVersion;
  }
  HMODULE module = nullptr;
  INT r = -1;
  if (version >= KRT_DRIVER_VERSION_NT40) {
    PFN_DrvDeviceCapabilities fn = nullptr;
    if (ConfigExport(h, "DrvDeviceCapabilities", &module, &fn))
      r = static_cast<INT>(fn(h, name.data(), fwCapability, pOutput, const_cast<PDEVMODEW>(pDevMode)));
  } else {
    PFN_DrvDeviceCapabilities351 fn = nullptr;
    if (ConfigExport(h, "DrvDeviceCapabilities", &module, &fn))
      r = static_cast<INT>(fn(name.data(), port.data(), fwCapability, pOutput, pDevMode));
  }
  if (module != nullptr) FreeLibrary(module);
  ClosePrinter(h);
  return r;
}

BOOL AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
  if (Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  const auto* in = reinterpret_cast<const DRIVER_INFO_2W*>(pDriverInfo);
  if (in == nullptr || in->pName == nullptr || in->pDriverPath == nullptr || in->pDataFile == nullptr ||
      in->pConfigFile == nullptr || in->pName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!KrtSpoolerIsAdministrator()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> g(Lock());
  PrinterInfo driver;
  driver.name = KrtWideToUtf8(in->pName);
  driver.model = driver.name;
  driver.driver_version = in->cVersion;
  driver.driver_file = KrtWideToUtf8(in->pDriverPath);
  driver.data_file = KrtWideToUtf8(in->pDataFile);
  driver.config_file = KrtWideToUtf8(in->pConfigFile);
  const std::string folder = DriverFolder(driver.name);
  // A driver installed as asked is left as it is: a full disk fails only
  // what needs room, not every job on a printer that is there.
  PrinterInfo installed;
  if (LoadInfo(folder, &installed) && installed == driver) return TRUE;
  if (!KrtMakeStateDirs(folder) || !SaveInfo(folder, driver)) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

HANDLE AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter) {
  if (Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return nullptr;
  }
  const auto* in = reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
  if (in == nullptr || in->pPrinterName == nullptr || in->pDriverName == nullptr || in->pPrinterName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!KrtSpoolerIsAdministrator()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::string name = KrtWideToUtf8(in->pPrinterName), model = KrtWideToUtf8(in->pDriverName);
  const std::string port = in->pPortName ? KrtWideToUtf8(in->pPortName) : std::string();
  // A printer is made in steps (its folder and settings, then its driver's
  // files, then the driver's initialise event): processes adding it at once
  // take turns, so one that finds it there finds it whole, not with the
  // default driver of a printer another process has only begun.
  if (!KrtMakeStateDirs(PrintersDir())) {
    NoteErrno(PrintersDir(), errno);
    SetLastError(ERROR_WRITE_FAULT);
    return nullptr;
  }
  AddingLock adding;
  if (!adding.held()) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return nullptr;
  }
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    PrinterInfo existing;
    int err = 0;
    // A printer's folder holds the name, also when its settings cannot be
    // read; a place for it that cannot be reached says why.
    const std::string folder = PrinterFolder(name);
    const bool loaded = LoadInfo(folder, &existing, &err);
    if (!loaded && err != ENOENT) {
      struct stat st;
      const int why = lstat(folder.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
      if (why != 0) {
        SetLastError(KrtErrorFromErrno(why));
        return nullptr;
      }
    }
    if (loaded || err != ENOENT) {
      SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
      return nullptr;
    }
    if (!CreatePrinterAdding(name.c_str(), model.c_str(), in->pPortName ? port.c_str() : nullptr)) return nullptr;
    PrinterInfo driver;
    if (LoadInfo(DriverFolder(model), &driver) &&
        !KrtSetPrinterDriverFiles(name.c_str(), driver.driver_version, driver.driver_file.c_str(),
                                  driver.data_file.c_str(), driver.config_file.c_str())) {
      KrtDeletePrinter(name.c_str());
      return nullptr;
    }
  }
  SendEvent(in->pPrinterName, PRINTER_EVENT_INITIALIZE);
  HANDLE h = nullptr;
  std::u16string wide(in->pPrinterName);
  PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(wide.data(), &h, &def)) return nullptr;
  return h;
}

BOOL AddPrinterConnectionW(LPWSTR pName) {
  const std::u16string wide = pName ? std::u16string(pName) : std::u16string();
  // "\\server\printer": both parts named.
  const size_t cut = wide.size() > 2 ? wide.find(u'\\', 2) : std::u16string::npos;
  const size_t leaf = wide.rfind(u'\\');
  if (wide.rfind(u"\\\\", 0) != 0 || cut == std::u16string::npos || cut == 2 || leaf + 1 >= wide.size()) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    PrinterInfo info;
    if (!LoadInfo(PrinterFolder(KrtWideToUtf8(wide)), &info)) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
  }
  // The network print provider keeps the connection's driver data under
  // its key of the server's printer; the driver may write there.
  const std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Providers\\LanMan Print Services\\Servers\\" +
                             wide.substr(2, cut - 2) + u"\\Printers\\" + wide.substr(leaf + 1) + u"\\PrinterDriverData";
  HKEY h = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &h, nullptr) == ERROR_SUCCESS)
    RegCloseKey(h);
  SendEvent(wide, PRINTER_EVENT_ADD_CONNECTION);
  return TRUE;
}
