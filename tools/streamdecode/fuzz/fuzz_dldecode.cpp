// Any bytes given to the display-list decoders: each decodes or reports an
// error, never more. The first byte picks the decoder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/streamdecode/dldecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  const uint8_t* d = data + 1;
  const size_t n = size - 1;
  std::string err;
  std::vector<uint8_t> out;
  size_t a = 0, b = 0;
  switch (pick % 4) {
    case 0:
      krtdecode::DecodeRowCompressed(d, n, &out, &a, &b, &err);
      break;
    case 1:
      krtdecode::DecodeBandCodec(d, n, &out, &a, &b, &err);
      break;
    case 2: {
      std::vector<krtdecode::DlItem> items;
      krtdecode::DecodeDlItems(d, n, &items, &err);
      break;
    }
    default: {
      std::vector<krtdecode::Item> items;
      if (!krtdecode::DecodeStream(d, n, &items, &err)) break;
      krtdecode::DlPrinter printer;
      printer.Begin(1 + pick / 4 % 8, 1 + pick / 32, 64);
      printer.Feed(items, &err);
      break;
    }
  }
  return 0;
}
