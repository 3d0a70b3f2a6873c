// Any bytes as a page description: a refusal naming its line, or requests
// whose texts stay within the engine's limit and whose fonts can be made,
// never a read past the input or a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/codepage.h"
#include "tools/krtprint/pagedesc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<krtprint::Request> reqs;
  std::string err;
  const bool parsed = krtprint::Parse(text, &reqs, &err);
  // Fed in pieces, as krtprint reads a document, the same requests or the
  // same refusal, wherever the pieces end.
  {
    std::vector<krtprint::Request> fed;
    std::string fedErr;
    krtprint::DescriptionParser p;
    p.out = &fed;
    const size_t step = size ? 1 + data[0] % 7 : 1;
    bool ok = true;
    for (size_t at = 0; ok && at < size; at += step) ok = krtprint::ParseMore(&p, std::string_view(text).substr(at, step), &fedErr);
    ok = ok && krtprint::ParseEnd(&p, &fedErr);
    if (ok != parsed || fedErr != err || fed.size() != reqs.size()) __builtin_trap();
  }
  if (!parsed) {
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
