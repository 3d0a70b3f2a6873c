// Any byte stream through rendr351's page decoder, and any bytes as
// run-length and gray band data: each succeeds or reports an error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/streamdecode/rendr351.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<krtdecode::Item> items;
  std::string err;
  if (krtdecode::DecodeStream(data, size, &items, &err)) {
    std::vector<krtdecode::Page351> pages;
    krtdecode::DecodePages351(items, &pages, &err);
    for (const auto& it : items) (void)krtdecode::IsDriverCommand(it.name);
  }
  if (size >= 3) {
    std::vector<uint8_t> out;
    krtdecode::DecodeRunLength(data + 3, size - 3, data[0] * 4u, &out, &err);
    static const int methods[3] = {0, 1, 16};
    krtdecode::DecodeGrayBand(data + 3, size - 3, methods[data[2] % 3], 1 + data[0] % 64, 1 + data[1] % 16, &out, &err);
  }
  return 0;
}
