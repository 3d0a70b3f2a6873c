// One request of a fuzz input through a settings DLL's QVDD exports, for
// the libFuzzer targets of both drivers. The first bytes pick the call, the
// item and how much of the request is left as the fuzzer gave it: its
// header (printer name, devmode offset), its devmode (raw bytes, or the
// driver's default with bytes laid over it so the items are reached) and
// the block's list slots (raw values, or a handle of a caller buffer of a
// chosen size). Request and buffers sit in heap blocks of exactly their
// size, so a read or write past one is reported.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "nt351/ui/common/qvdd.h"
#include "platform/base/bufhandle.h"
#include "platform/base/handles.h"
#include "platform/base/paths.h"

namespace qvddfuzz {

constexpr INT kItems[] = {10, 20, 30, 40, 60, 90, 120, 130, 140, 150, 160, 170, 180, 190, 250, 260, 270, 50, 0};

// Takes n bytes of the input, zeros where it has run out.
struct Input {
  const uint8_t* p;
  size_t left;
  void take(void* out, size_t n) {
    const size_t k = n < left ? n : left;
    std::memcpy(out, p, k);
    std::memset(static_cast<BYTE*>(out) + k, 0, n - k);
    p += k;
    left -= k;
  }
  uint8_t byte() {
    uint8_t b = 0;
    take(&b, 1);
    return b;
  }
};

// printer: the name the request may carry; def: the driver's default devmode.
inline int Run(const char* printer, const void* def, size_t defSize, const uint8_t* data, size_t size) {
  if (size < 4 || size > 8192) return 0;
  Input in{data, size};
  const uint8_t how = in.byte(), which = in.byte(), flags = in.byte(), listSize = in.byte();
  const INT op = how % 3;
  const INT item = kItems[which % (sizeof kItems / sizeof *kItems)];

  // The request's header.
  BYTE header[QVDD_REQUEST_HEADER];
  in.take(header, sizeof header);
  if (flags & 1) {
    std::memset(header, 0, QVDD_NAME_FIELD);
    std::memcpy(header, printer, std::strlen(printer) + 1);
  }
  SHORT offset;
  std::memcpy(&offset, header + QVDD_OFFSET_AT, 2);
  if (flags & 2) {
    offset = static_cast<SHORT>(QVDD_REQUEST_HEADER + (offset & 0x3F));
    std::memcpy(header + QVDD_OFFSET_AT, &offset, 2);
  }
  const size_t total = offset >= QVDD_REQUEST_HEADER ? size_t(offset) + defSize : sizeof header;
  BYTE* request = new BYTE[total];
  std::memset(request, 0, total);
  std::memcpy(request, header, sizeof header);
  if (total > sizeof header) {
    BYTE* dm = request + offset;
    if (flags & 4) {
      in.take(dm, defSize);
    } else {
      // The default devmode with a few bytes laid over it.
      std::memcpy(dm, def, defSize);
      for (int k = in.byte() % 8; k > 0; --k) {
        WORD at = 0;
        in.take(&at, 2);
        dm[at % defSize] = in.byte();
      }
    }
  }

  // The item block and its lists.
  BYTE* block = new BYTE[QVDD_BLOCK_SIZE];
  in.take(block, QVDD_BLOCK_SIZE);
  const size_t listBytes = size_t(listSize % 32) * sizeof(WORD);
  BYTE* list = new BYTE[listBytes + 1];
  HANDLE token = nullptr;
  if (flags & 8) {
    token = KrtBufferHandle(list, static_cast<DWORD>(listBytes));
    const DWORD v = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(token));
    std::memcpy(block + QVDD_LIST_AT, &v, 4);
    std::memcpy(block + QVDD_PAPERLIST_AT, &v, 4);
  }
  // Without a block: a NULL argument, or for a set of a value item the value.
  void* arg = block;
  if (flags & 16) {
    const ULONG_PTR value = block[0] | block[1] << 8;
    arg = op == QVDD_OP_SET && QVDDSetTakesValue(item) ? reinterpret_cast<void*>(value) : nullptr;
  }

  if (op == QVDD_OP_RANGE)
    QVDD_GetRange(request, item, arg);
  else if (op == QVDD_OP_GET)
    QVDD_GetData(request, item, arg);
  else
    QVDD_SetData(request, item, arg);
  BYTE info[QVDD_DRIVINFO_RESULT];
  QVDD_GetDrivInfo(request, info);
  QVDD_GetCmdLevel(request, item);

  if (token != nullptr) CloseHandle(token);
  delete[] list;
  delete[] block;
  delete[] request;
  // Overlay sets register forms: keep the service's registry from growing
  // without end over a run.
  if (op == QVDD_OP_SET && (item == 130 || item == 260)) {
    std::error_code ec;
    std::filesystem::remove(KrtStateDir("formsvc") + "/forms.idx", ec);
  }
  return 0;
}

}  // namespace qvddfuzz
