// The printer the fuzz targets of the NT 3.51 settings code work on: the
// KRT-4100, opened once, with the NT 3.51 resource set registered with the
// target's own module and that module made the settings library's.
#pragma once
#include "platform/base/module.h"
#include "platform/spooler/spooler.h"
#include "resources/res351.h"
#include "settings/qvres.h"

inline HANDLE QVFuzzPrinter() {
  static HANDLE printer = [] {
    static const int anchor = 0;
    HMODULE module = KrtModuleOf(&anchor);
    KrtRegisterRes351(module);
    QVSetModule(module);
    char name[] = "ZARVO KRT-4100 Advanced";
    HANDLE h = nullptr;
    OpenPrinterA(name, &h, nullptr);
    return h;
  }();
  return printer;
}
