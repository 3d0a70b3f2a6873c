// Any bytes as a picture file: a clear refusal or a picture whose rows
// hold exactly its size, never a read past the data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/krtprint/imagefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> d(data, data + size);
  krtprint::Picture p;
  std::string err;
  if (krtprint::DecodePicture(d, "fuzz", &p, &err)) {
    const size_t need = static_cast<size_t>(p.stride) * static_cast<size_t>(p.height);
    if (p.width <= 0 || p.height <= 0 || p.bits.size() < need || (p.bpp != 1 && p.bpp != 8)) __builtin_trap();
  }
  return 0;
}
