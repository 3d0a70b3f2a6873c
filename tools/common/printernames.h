// Naming a printer that is not there, with the printers that are.
#pragma once
#include <string>
#include <vector>

#include "platform/spooler/spooler.h"

namespace krttools {

// "no printer "NAME"; the printers are "A", "B"" (or "there is no printer
// yet"), and how one is made.
inline std::string NoPrinterText(const std::string& name) {
  std::vector<char> buf(KrtPrinterNames(nullptr, 0));
  std::string list;
  if (!buf.empty() && KrtPrinterNames(buf.data(), static_cast<DWORD>(buf.size())) <= buf.size())
    for (const char* n = buf.data(); *n; n += std::string(n).size() + 1) list += (list.empty() ? "\"" : ", \"") + std::string(n) + "\"";
  return "no printer \"" + name + "\"; " + (list.empty() ? "there is no printer yet" : "the printers are " + list) +
         " (a model name, \"ZARVO KRT-4100 Advanced\" or \"ZARVO KRT-T2200 Advanced\", makes its printer)";
}

}  // namespace krttools
