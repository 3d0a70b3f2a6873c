/*
 * Keeps an address and size pair behind a handle: KrtBufferHandle allocates the pair and registers
 * it under kBufferKind, and both lookups fetch it back through that same kind.
 */
#include "platform/base/bufhandle.h"

#include <new>

#include "platform/base/handles.h"
#include "platform/base/lasterror.h"

namespace {

struct Buffer {
  void* bytes;
  DWORD size;
};

BOOL CloseBuffer(void* object) {
  delete static_cast<Buffer*>(object);
  return TRUE;
}

const KrtHandleKind kBufferKind = {"caller buffer", &CloseBuffer};

}  // namespace

HANDLE KrtBufferHandle(void* buffer, DWORD bytes) {
  if (buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* b = new (std::nothrow) Buffer{buffer, bytes};
  if (b == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HANDLE h = KrtHandleAlloc(&kBufferKind, b);
  // Without a handle nothing owns the record, so it is freed here.
  if (h == nullptr) delete b;
  return h;
}

void* KrtBufferOf(HANDLE handle, DWORD* bytes) {
  auto* b = static_cast<Buffer*>(KrtHandleObject(handle, &kBufferKind));
  // The size is set on failure too, to 0, so a caller may use it as a loop bound.
  if (bytes != nullptr) *bytes = b != nullptr ? b->size : 0;
  return b != nullptr ? b->bytes : nullptr;
}

void* KrtBufferOf32(DWORD value, DWORD* bytes) {
  return KrtBufferOf(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value)), bytes);
}
