// The models' printers as the tools name, make and open them: the model
// names that stand for their printers, the spooler's account of a failed
// call, a state folder that is not to be made, and a printer that is not
// there named with the printers that are.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/base/quote.h"
#include "platform/spooler/spooler.h"
#include "tools/common/driverload.h"
#include "tools/common/nt40printer.h"

namespace krttools {

// The driver names of the two models, model ids 1 and 2; a model's name
// stands for its printer, made on first use.
inline constexpr const char* kModelNames[2] = {"ZARVO KRT-4100 Advanced", "ZARVO KRT-T2200 Advanced"};
// A model's printer with the NT 4.0 driver is named so.
inline constexpr char kNt40Suffix[] = " (NT4)";

// Why a spooler call failed: the spooler's own account naming the file or
// port and the system's reason, else the system's words for the error.
inline std::string SpoolerCause() {
  const DWORD err = GetLastError();
  const char* text = KrtSpoolerLastFailure();
  if (text && *text) return text;
  return ErrorReason(err);
}

// "no printer "NAME"; the printers are "A", "B"" (or "there is no printer
// yet"), and how one is made.
inline std::string NoPrinterText(const std::string& name) {
  std::vector<char> buf(KrtPrinterNames(nullptr, 0));
  std::string list;
  if (!buf.empty() && KrtPrinterNames(buf.data(), static_cast<DWORD>(buf.size())) <= buf.size())
    for (const char* n = buf.data(); *n; n += std::string(n).size() + 1) list += (list.empty() ? "\"" : ", \"") + std::string(n) + "\"";
  return "no printer " + KrtQuoted(name) + "; " + (list.empty() ? "there is no printer yet" : "the printers are " + list) +
         " (a model name, \"" + kModelNames[0] + "\" or \"" + kModelNames[1] + "\", makes its printer)";
}

// The printer a name stands for on the NT 4.0 driver: a model's name its
// printer "MODEL (NT4)", any other name itself.
inline std::string Nt40PrinterName(const std::string& asked) {
  for (const char* m : kModelNames)
    if (asked == m) return asked + kNt40Suffix;
  return asked;
}

// The model id of the printer's driver when it is a driver of that version
// (KRT_DRIVER_VERSION_NT351 or _NT40) for one of the models; 0 otherwise.
inline int PrinterModel(HANDLE h, DWORD driverVersion) {
  DWORD need = 0;
  GetPrinterDriverA(h, nullptr, 2, nullptr, 0, &need);
  std::vector<BYTE> buf(need ? need : 1);
  if (need == 0 || !GetPrinterDriverA(h, nullptr, 2, buf.data(), need, &need)) return 0;
  const auto* info = reinterpret_cast<const DRIVER_INFO_2A*>(buf.data());
  if (info->cVersion != driverVersion || info->pName == nullptr) return 0;
  for (int m = 0; m < 2; ++m)
    if (std::strcmp(info->pName, kModelNames[m]) == 0) return m + 1;
  return 0;
}

// The port of the printer the handle is open on; "" when it cannot be read.
inline std::string PrinterPort(HANDLE h) {
  DWORD need = 0;
  GetPrinterW(h, 2, nullptr, 0, &need);
  std::vector<BYTE> buf(need ? need : 1);
  if (need == 0 || !GetPrinterW(h, 2, buf.data(), need, &need)) return "";
  return KrtWideToUtf8(reinterpret_cast<const PRINTER_INFO_2W*>(buf.data())->pPortName);
}

// Names on stderr, after "TOOL: ", a printer whose driver is not one of
// this generation's (driverVersion) for the models, with what takes it
// (otherTakes, "which ..." or "whose ...") when it has the other
// generation's; the exit status, 2.
inline int RefuseOtherPrinter(const char* tool, const std::string& printer, HANDLE h, DWORD driverVersion,
                              const char* otherTakes) {
  const bool nt40 = driverVersion == KRT_DRIVER_VERSION_NT40;
  std::string other;
  if (PrinterModel(h, nt40 ? KRT_DRIVER_VERSION_NT351 : KRT_DRIVER_VERSION_NT40) != 0)
    other = std::string("; it has the NT ") + (nt40 ? "3.51" : "4.0") + " driver, " + otherTakes;
  std::fprintf(stderr, "%s: \"%s\" is not a ZARVO KRT printer with the NT %s driver%s\n", tool, printer.c_str(),
               nt40 ? "4.0" : "3.51", other.c_str());
  return 2;
}

// False, once the reason is said on stderr after "TOOL: " in one line,
// when the state folder is not to be made: the home folder it goes under
// is not there, and is not made for it.
inline bool StateFolderReady(const char* tool) {
  const std::string fault = KrtStateRootFault();
  if (fault.empty()) return true;
  std::fprintf(stderr, "%s: %s\n", tool, fault.c_str());
  return false;
}

// Opens the printer by the UTF-8 name the user typed, a model's printer
// (its name, or on the NT 4.0 driver (nt40) "MODEL (NT4)") made on first
// use: 0 with *h, or the exit status once the failure is said on stderr
// after "TOOL: " (2: no printer of that name, named with the printers
// there are; 1: any other failure) with *h NULL.
inline int OpenModelPrinter(const char* tool, const std::string& printer, bool nt40, HANDLE* h) {
  *h = nullptr;
  if (!StateFolderReady(tool)) return 1;
  for (const char* m : kModelNames) {
    bool made = true;
    if (nt40 && printer == std::string(m) + kNt40Suffix)
      made = EnsureNt40Printer(printer, m);
    else if (!nt40 && printer == m)
      made = KrtCreatePrinter(printer.c_str(), m, nullptr) != FALSE;
    if (!made) {
      std::fprintf(stderr, "%s: cannot create printer \"%s\": %s\n", tool, printer.c_str(), SpoolerCause().c_str());
      return 1;
    }
  }
  // A user who may not administer the printer still prints on it: the
  // handle is then for use, and what would change the printer is refused
  // where it is asked for.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string name = KrtUtf8ToWide(printer);
  if (OpenPrinterW(name.data(), h, &defaults)) return 0;
  if (GetLastError() == ERROR_ACCESS_DENIED) {
    defaults.DesiredAccess = PRINTER_ACCESS_USE;
    if (OpenPrinterW(name.data(), h, &defaults)) return 0;
  }
  *h = nullptr;
  if (GetLastError() == ERROR_INVALID_PRINTER_NAME) {
    std::fprintf(stderr, "%s: %s\n", tool, NoPrinterText(printer).c_str());
    return 2;
  }
  // The spooler's account names the printer's file, the whole name in its
  // path: for a name too long to quote, the system's reason that ends it.
  std::string cause = SpoolerCause();
  if (const size_t at = cause.rfind(": "); printer.size() > KRT_QUOTED_BYTES && at != std::string::npos)
    cause = cause.substr(at + 2);
  std::fprintf(stderr, "%s: no printer %s: %s\n", tool, KrtQuoted(printer).c_str(), cause.c_str());
  return 1;
}

}  // namespace krttools
