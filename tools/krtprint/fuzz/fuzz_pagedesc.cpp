// Any bytes as a page description: a refusal naming its line, or requests
// whose texts stay within the engine's limit and whose fonts can be made,
// never a read past the input or a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "tools/krtprint/pagedesc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<krtprint::Request> reqs;
  std::string err;
  if (!krtprint::Parse(text, &reqs, &err)) {
    if (err.compare(0, 5, "line ") != 0) __builtin_trap();
    return 0;
  }
  for (const krtprint::Request& r : reqs) {
    if (r.verb.empty()) __builtin_trap();
    if (r.verb != "text") continue;
    if (KrtUtf8ToWide(r.text).size() > krtprint::kMaxTextChars) __builtin_trap();
    for (double dpi : {300.0, 600.0}) (void)krtprint::TextFont(r, dpi);
  }
  return 0;
}
