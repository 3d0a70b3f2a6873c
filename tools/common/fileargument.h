// Command lines of the tools that take options and then one file name.
#pragma once
#include <string>

namespace krttools {

// Takes `arg` (after the tool's own options were tried) as the file name:
// false for an unknown option or a second name, on which the tool shows its
// usage and ends with status 2. "-" alone is a name: standard input. After
// "--" (`optionsEnded`) a name may begin with "-".
inline bool TakeFileArgument(const std::string& arg, std::string* file, bool optionsEnded = false) {
  if (!optionsEnded && arg.size() > 1 && arg[0] == '-') return false;
  if (!file->empty()) return false;
  *file = arg;
  return true;
}

}  // namespace krttools
