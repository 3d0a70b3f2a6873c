// Any bytes as a mapped BMP file: the whole-file path, then every
// conversion on the same header and pixel bytes whatever they claim.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/base/globalmem.h"
#include "settings/bmpfile.h"

namespace {

typedef BOOL (*Conv)(const BYTE*, DWORD, const BYTE*, DWORD, LPVOID*, LPVOID*);

void Release(BOOL ok, LPVOID info, LPVOID pixels) {
  if (!ok) return;
  GlobalFree(info);
  GlobalFree(pixels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  const DWORD n = static_cast<DWORD>(size);
  QVFILEVIEW view{nullptr, nullptr, data, n};
  LPVOID info = nullptr, pixels = nullptr;
  Release(QVBitmapConvert(&view, &info, &pixels), info, pixels);

  if (n < 18) return 0;
  // Header at 14 as in a file; pixel data at the offset field, clamped into
  // the input so each conversion is exercised on every input.
  DWORD offset;
  std::memcpy(&offset, data + 10, 4);
  offset = 14 + offset % (n - 14 + 1);
  const Conv convs[] = {QVBmpConvToInfo, QVBmpConv16To24, QVBmpConv32To24, QVBmpConvRLE4ToRGB4,
                        QVBmpConvRLE8ToRGB8};
  for (Conv c : convs) {
    info = pixels = nullptr;
    Release(c(data + 14, n - 14, data + offset, n - offset, &info, &pixels), info, pixels);
  }
  DWORD bytes = 0;
  if (LPVOID core = QVBmpConvCoreToInfo(data + 14, n - 14, &bytes)) GlobalFree(core);
  return 0;
}
