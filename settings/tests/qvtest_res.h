// Test support: the test program carries the NT 3.51 resource set like a
// driver DLL does. QVTestModule() registers it with the program's own module
// (once) and makes that the settings library's module.
#pragma once
#include "platform/base/module.h"
#include "resources/res351.h"
#include "settings/qvres.h"

inline HMODULE QVTestModule() {
  static const int anchor = 0;
  static const HMODULE module = [] {
    HMODULE m = KrtModuleOf(&anchor);
    KrtRegisterRes351(m);
    return m;
  }();
  QVSetModule(module);
  return module;
}
