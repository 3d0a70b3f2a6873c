// The printer of a model with the NT 4.0 driver, "<model> (NT4)", as the
// tools make it on first use: through the spooler, which installs the
// driver and adds the printer, so that the driver's printer-initialise event
// runs and stores the printer's device settings and the registration of its
// user-mode driver module, as on a printer a user adds.
#pragma once
#include <string>

#include "platform/base/codepage.h"
#include "platform/spooler/drvui.h"
#include "platform/spooler/spooler.h"

namespace krttools {

// True when the printer is there (made now or before); false with the
// last error set.
inline bool EnsureNt40Printer(const std::string& printer, const char* model) {
  std::u16string name = KrtUtf8ToWide(printer), driver = KrtUtf8ToWide(model), env = u"Windows NT x86";
  std::u16string file = u"rendr40.dll", config = u"setup40.dll";
  DRIVER_INFO_2W info{KRT_DRIVER_VERSION_NT40, driver.data(), env.data(), file.data(), file.data(), config.data()};
  if (!AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info))) {
    // Only an administrator installs drivers and adds printers; a user
    // prints on the printer that is there.
    if (GetLastError() != ERROR_ACCESS_DENIED) return false;
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, &use)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    ClosePrinter(h);
    return true;
  }
  PRINTER_INFO_2W p{};
  p.pPrinterName = name.data();
  p.pDriverName = driver.data();
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  if (h != nullptr) return ClosePrinter(h) != FALSE;
  return GetLastError() == ERROR_PRINTER_ALREADY_EXISTS;
}

}  // namespace krttools
