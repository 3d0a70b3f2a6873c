// Device-record check.
#include "nt351/render/core/magic.h"

#include <cstring>

#include "platform/base/lasterror.h"

void* QVCheckMagic(void* record, DWORD magic) {
  DWORD first = 0;
  // Copied as bytes, so the record needs no alignment, but a non-null pointer must have four
  // readable bytes.
  if (record) std::memcpy(&first, record, sizeof first);
  if (record == nullptr || first != magic) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return record;
}
