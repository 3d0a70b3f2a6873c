// Any bytes as a devmode of an earlier driver version: once as they come,
// once with the header markers of a known release (so the layout steps are
// reached), at the size the header claims or cut short of it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "settings/fuzz/fuzzprinter.h"
#include "settings/olddevmode.h"

namespace {

struct Markers {
  WORD version, spec, size, extra;
};
// One release of each layout, the enlarged current record, 5.10, and a
// layout whose public part is not its own.
const Markers kMarkers[] = {
    {0x350, 0x320, 188, 268},  {0x351, 0x320, 188, 768}, {0x352, 0x320, 188, 832}, {0x35A, 0x320, 188, 820},
    {0x401, 0x320, 188, 588},  {0x40C, 0x400, 212, 660}, {0x416, 0x400, 212, 684}, {0x419, 0x320, 188, 728},
    {0x42A, 0x320, 188, 756},  {0x501, 0x320, 188, 1100}, {0x50B, 0x320, 212, 1128}, {0x50A, 0x320, 188, 1128},
    {0x350, 0x400, 188, 268},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HANDLE printer = QVFuzzPrinter();
  if (size > 0xFFFF) return 0;
  QVDEVMODE351 out;
  QVMergeOldDevmodeEx(&out, data, static_cast<DWORD>(size), printer);
  if (size < 1) return 0;

  const Markers& m = kMarkers[data[0] % (sizeof kMarkers / sizeof *kMarkers)];
  const size_t claimed = size_t(m.size) + m.extra;
  const size_t n = (data[0] & 0x80) ? (size - 1 < claimed ? size - 1 : claimed) : claimed;
  // Exactly n bytes on the heap, so a read past them is reported.
  std::vector<BYTE> rec(data + 1, data + 1 + (size - 1 < n ? size - 1 : n));
  rec.resize(n);
  rec.shrink_to_fit();
  if (n >= 72) {
    std::memcpy(&rec[64], &m.spec, 2);
    std::memcpy(&rec[66], &m.version, 2);
    std::memcpy(&rec[68], &m.size, 2);
    std::memcpy(&rec[70], &m.extra, 2);
  }
  BYTE* exact = new BYTE[n ? n : 1];
  if (n) std::memcpy(exact, rec.data(), n);
  QVMergeOldDevmodeEx(&out, exact, static_cast<DWORD>(n), printer);
  delete[] exact;
  return 0;
}
