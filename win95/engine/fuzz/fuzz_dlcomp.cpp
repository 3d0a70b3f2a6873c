// Any bytes as a band: both display-list compressors either refuse (too
// little room) or produce output that the test-support decoders turn back
// into exactly those bytes. The first two bytes pick the row shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/streamdecode/dldecode.h"
#include "win95/engine/dlcomp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const LONG width = 1 + data[0] % 64;   // bytes per row (row compressor), dwords (codec)
  const LONG capScale = data[1];         // 0..255: the capacity in 1/128 of a generous bound
  const uint8_t* src = data + 2;
  const size_t n = size - 2;
  std::string err;
  {
    const LONG rows = static_cast<LONG>(n / static_cast<size_t>(width));
    if (rows >= 1) {
      const LONG full = 6 + ((width * 10 + 30) / 16 * 2 + 2) * rows;
      const LONG cap = full * capScale / 128 + 1;
      std::vector<BYTE> out(static_cast<size_t>(cap));
      LONG len = 0;
      if (RowCompress(src, width, rows, out.data(), cap, &len) == 0) {
        std::vector<uint8_t> back;
        size_t b = 0, r = 0;
        if (!krtdecode::DecodeRowCompressed(out.data(), static_cast<size_t>(len), &back, &b, &r, &err)) abort();
        if (back.size() != static_cast<size_t>(width * rows) || !std::equal(back.begin(), back.end(), src)) abort();
      }
    }
  }
  {
    const LONG W = 1 + width % 16;
    const LONG rows = static_cast<LONG>(n / static_cast<size_t>(W * 4));
    if (rows >= 1) {
      const LONG full = 16 + (W * 4 * 17 / 16 + 8) * rows;
      const LONG cap = full * capScale / 128 + 1;
      std::vector<BYTE> out(static_cast<size_t>(cap));
      LONG len = 0;
      if (BandCodecCompress(src, W * 32, rows, out.data(), cap, &len) == 0) {
        std::vector<uint8_t> back;
        size_t bits = 0, r = 0;
        if (!krtdecode::DecodeBandCodec(out.data(), static_cast<size_t>(len), &back, &bits, &r, &err)) abort();
        if (back.size() != static_cast<size_t>(W * 4 * rows) || !std::equal(back.begin(), back.end(), src)) abort();
      }
    }
  }
  return 0;
}
