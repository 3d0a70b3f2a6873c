// Dialog templates and text scripts from arbitrary bytes: a bad template is
// refused, a good one makes a dialog that is destroyed again; a bad script
// line is reported.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/uiscript.h"
#include "platform/ui/winuser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HWND h = KrtCreateDialogBytes(data, static_cast<DWORD>(size), nullptr, nullptr, 0);
  if (h) DestroyWindow(h);
  std::vector<KrtStep> steps;
  std::string err;
  KrtParseScript(std::string(reinterpret_cast<const char*>(data), size), &steps, &err);
  return 0;
}
