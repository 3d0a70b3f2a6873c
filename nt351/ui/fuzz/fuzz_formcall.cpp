// Any bytes as the forms service's questions to setup351's QVForm* exports.
// The first byte picks the export, the next ones its mode and model, the
// rest the paper blocks or the model and face names. Every buffer the
// export fills lies on the heap exactly as large as the answer to the
// counting mode (or the documented minimum) says, so a write past it is
// reported.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "nt351/ui/setup351.h"
#include "settings/fuzz/fuzzprinter.h"

namespace {

constexpr size_t kNameBytes = 64;  // a paper name buffer past the longest name a mode-0 answer may give

// A heap block of exactly n bytes (at least one, so that a pointer exists).
struct Exact {
  std::vector<BYTE*> blocks;
  ~Exact() {
    for (BYTE* b : blocks) delete[] b;
  }
  BYTE* Take(size_t n) {
    blocks.push_back(new BYTE[n ? n : 1]());
    return blocks.back();
  }
};

void Caps(INT mode) {
  WORD models = 0, levels = 0;
  QVFormDrvSupportCapabilities(nullptr, 0, &models, &levels);
  Exact e;
  auto* m = reinterpret_cast<WORD*>(e.Take(models * sizeof(WORD)));
  auto* l = reinterpret_cast<WORD*>(e.Take(levels * sizeof(WORD)));
  QVFormDrvSupportCapabilities(nullptr, mode, m, l);
  QVFormDrvSupportCapabilities(nullptr, mode, nullptr, nullptr);
}

void Spec(INT mode, INT model) {
  Exact e;
  auto* counts = reinterpret_cast<WORD*>(e.Take(QV_FORM_SPEC_WORDS * sizeof(WORD)));
  const INT got = QVFormPrinterSpec(nullptr, 0, model, counts);
  if (mode != 1) {
    QVFormPrinterSpec(nullptr, mode, model, mode == 0 ? counts : nullptr);
    return;
  }
  if (got != 1) return;
  const size_t all = counts[1], nameSize = counts[2], standard = counts[3], standardName = counts[4];
  if (nameSize == 0xFFFF || nameSize > kNameBytes || standardName > nameSize) return;
  auto blocks = [&](size_t n, size_t name) {
    auto* b = reinterpret_cast<QVFORMPAPER*>(e.Take(n * sizeof(QVFORMPAPER)));
    for (size_t i = 0; i < n; ++i) b[i].pszName = reinterpret_cast<LPSTR>(e.Take(name));
    return b;
  };
  LPVOID p[QV_FORM_SPEC_POINTERS] = {
      e.Take(2 * sizeof(WORD)),        blocks(all, nameSize),   e.Take(sizeof(WORD)),
      e.Take(3 * sizeof(WORD)),        e.Take(sizeof(WORD)),    e.Take(sizeof(WORD)),
      blocks(standard, standardName),  e.Take(counts[6] * sizeof(WORD)),
      e.Take(sizeof(WORD)),            e.Take(QV_FORM_MODEL_NAME), e.Take(counts[9] * sizeof(WORD))};
  QVFormPrinterSpec(nullptr, 1, model, p);
}

void Fit(const uint8_t* data, size_t size) {
  QVFORMPAPER a{}, b{};
  const size_t n = offsetof(QVFORMPAPER, wReserved);
  if (size < 2 * n + 2) return;
  std::memcpy(&a, data + 2, n);
  std::memcpy(&b, data + 2 + n, n);
  const INT pages = static_cast<int8_t>(data[1]);
  QVFormFitMagnification((data[0] & 1) ? nullptr : &a, (data[0] & 2) ? nullptr : &b, pages);
}

void Service(INT mode, const uint8_t* data, size_t size) {
  // The model name: a shipped one or the bytes given, ending where they end.
  const uint8_t pick = size ? data[0] : 0;
  const char* given = reinterpret_cast<const char*>(data);
  const std::string model = pick % 3 == 0   ? "ZARVO KRT-4100 Advanced"
                            : pick % 3 == 1 ? "ZARVO KRT-T2200 Advanced"
                                            : std::string(given, strnlen(given, size));
  Exact e;
  auto* buffer = reinterpret_cast<char*>(e.Take(QV_FORM_COMMAND_BUFFER));
  // The face: the rest of the bytes, ending inside the buffer or not.
  const size_t face = size > 1 ? (size - 1 < QV_FORM_COMMAND_BUFFER ? size - 1 : QV_FORM_COMMAND_BUFFER) : 0;
  if (face) std::memcpy(buffer, data + 1, face);
  QVFormService(mode, model.c_str(), (pick & 0x80) ? nullptr : buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QVFuzzPrinter();
  if (size < 3 || size > 0x1000) return 0;
  const INT mode = static_cast<int8_t>(data[1]) % 4;
  const INT model = static_cast<int8_t>(data[2]);
  switch (data[0] % 5) {
    case 0: Caps(mode); break;
    case 1: Spec(mode, model); break;
    case 2: Fit(data + 1, size - 1); break;
    case 3: {
      Exact e;
      QVFormHelpFile(nullptr, nullptr, reinterpret_cast<LPSTR>(e.Take(MAX_PATH)));
      break;
    }
    default: Service(mode, data + 2, size - 2); break;
  }
  return 0;
}
