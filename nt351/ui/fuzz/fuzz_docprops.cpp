// Any bytes as an application's devmode handed to DrvDocumentProperties
// with DM_MODIFY | DM_COPY. The first byte picks header markers (of this
// driver's current record, an older release, another driver, or none) so
// that every road of the merge is reached; the devmode then lies in a heap
// buffer exactly as long as it claims (its header at least), so a read past
// it is reported.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "nt351/ui/setup351.h"
#include "platform/ui/uiscript.h"
#include "settings/fuzz/fuzzprinter.h"

namespace {

struct Markers {
  WORD spec, version, size, extra;
};
const Markers kMarkers[] = {
    {0x320, 0x50B, 188, 1128}, {0x320, 0x350, 188, 268}, {0x400, 0x416, 212, 684}, {0x320, 0x50B, 212, 1128},
    {0x320, 0x100, 188, 0},    {0x30A, 0x200, 156, 40},  {0x300, 0x001, 60, 0},
};
constexpr size_t kHeader = offsetof(DEVMODEW, dmFields);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HANDLE printer = QVFuzzPrinter();
  if (size < 1 || size > 0x10000) return 0;
  std::vector<BYTE> rec(data + 1, data + size);
  if (rec.size() < kHeader) rec.resize(kHeader);
  if (data[0] & 0x80) {
    const Markers& m = kMarkers[data[0] % (sizeof kMarkers / sizeof *kMarkers)];
    std::memcpy(&rec[64], &m.spec, 2);
    std::memcpy(&rec[66], &m.version, 2);
    std::memcpy(&rec[68], &m.size, 2);
    std::memcpy(&rec[70], &m.extra, 2);
  }
  WORD claimedSize, claimedExtra;
  std::memcpy(&claimedSize, &rec[68], 2);
  std::memcpy(&claimedExtra, &rec[70], 2);
  size_t n = size_t(claimedSize) + claimedExtra;
  if (n < kHeader) n = kHeader;
  rec.resize(n);  // zero-filled past what the fuzzer gave
  BYTE* exact = new BYTE[n];
  std::memcpy(exact, rec.data(), n);
  QVDEVMODE351 out;
  DrvDocumentProperties(nullptr, printer, nullptr, &out.dm, reinterpret_cast<DEVMODEW*>(exact),
                        QV_DM_MODIFY | QV_DM_COPY);
  delete[] exact;
  KrtUiReset();  // the message boxes of refused devmodes are not kept
  return 0;
}
