// Any byte stream: decoding either succeeds or reports an error, never more.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/streamdecode/streamdecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<krtdecode::Item> items;
  std::string err;
  if (krtdecode::DecodeStream(data, size, &items, &err)) {
    krtdecode::PageBitmap page;
    krtdecode::DecodeRasterPage(items, &page, &err);
  }
  if (size >= 2) {
    std::vector<uint8_t> rows;
    krtdecode::DecodeRasterRows(data + 2, size - 2, 1 + data[0] % 64, 1 + data[1] % 16, &rows, &err);
  }
  return 0;
}
