// Any bytes as an application's devmode handed to DrvDeviceCapabilities,
// for every capability index. The first byte picks the index, the second
// whether a devmode is given, whether the list is written and which header
// markers it carries (this driver's current record, an older release,
// another driver or none). The devmode lies in a heap buffer exactly as
// long as it claims (its header at least), and a list is written into a
// buffer exactly as long as the count asked first, so a read or a write
// past either is reported.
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
    {0x320, 0x50B, 188, 1128}, {0x320, 0x50B, 188, 0},  {0x320, 0x350, 188, 268}, {0x400, 0x416, 212, 684},
    {0x320, 0x50B, 212, 1128}, {0x320, 0x100, 188, 0},  {0x30A, 0x200, 156, 40},  {0x300, 0x001, 60, 0},
};
constexpr size_t kHeader = offsetof(DEVMODEW, dmFields);
constexpr WORD kIndexes = 20;

// Bytes of one list element of an index; 0 for answers that are no list.
size_t Element(WORD index) {
  switch (index) {
    case DC_PAPERS:
    case DC_BINS: return sizeof(WORD);
    case DC_PAPERSIZE: return 2 * sizeof(LONG);
    case DC_BINNAMES: return 24 * sizeof(WCHAR);
    case DC_PAPERNAMES: return 64 * sizeof(WCHAR);
    default: return 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QVFuzzPrinter();
  if (size < 2 || size > 0x10000) return 0;
  const WORD index = static_cast<WORD>(data[0] % kIndexes);
  const uint8_t mode = data[1];
  std::u16string name = u"ZARVO KRT-4100 Advanced";
  BYTE* exact = nullptr;
  if (!(mode & 0x40)) {
    std::vector<BYTE> rec(data + 2, data + size);
    if (rec.size() < kHeader) rec.resize(kHeader);
    if (mode & 0x80) {
      const Markers& m = kMarkers[mode % (sizeof kMarkers / sizeof *kMarkers)];
      std::memcpy(&rec[64], &m.spec, 2);
      std::memcpy(&rec[66], &m.version, 2);
      std::memcpy(&rec[68], &m.size, 2);
      std::memcpy(&rec[70], &m.extra, 2);
      // The model name of a whole record, so that the answers are reached.
      if (rec.size() >= 876 + 64 && (mode & 0x10)) std::memcpy(&rec[876], name.data(), 2 * name.size());
    }
    WORD claimedSize, claimedExtra;
    std::memcpy(&claimedSize, &rec[68], 2);
    std::memcpy(&claimedExtra, &rec[70], 2);
    size_t n = size_t(claimedSize) + claimedExtra;
    if (n < kHeader) n = kHeader;
    rec.resize(n);  // zero-filled past what the fuzzer gave
    exact = new BYTE[n];
    std::memcpy(exact, rec.data(), n);
  }
  const auto* dm = reinterpret_cast<const DEVMODEW*>(exact);
  const DWORD count = DrvDeviceCapabilities(name.data(), nullptr, index, nullptr, dm);
  const size_t element = Element(index);
  if ((mode & 0x20) && element != 0 && count != GDI_ERROR && count < 0x1000) {
    BYTE* out = new BYTE[count * element];
    DrvDeviceCapabilities(name.data(), nullptr, index, out, dm);
    delete[] out;
  }
  delete[] exact;
  KrtUiReset();
  return 0;
}
