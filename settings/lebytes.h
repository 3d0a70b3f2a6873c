// Little-endian field access for records read from outside bytes (old
// devmodes, BMP files): the fields may sit at any offset, so they are copied
// rather than cast.
#pragma once
#include <cstring>

#include "platform/base/wintypes.h"

inline WORD Rd16(const BYTE* p) {
  WORD v;
  std::memcpy(&v, p, 2);
  return v;
}
inline DWORD Rd32(const BYTE* p) {
  DWORD v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Wr16(BYTE* p, WORD v) { std::memcpy(p, &v, 2); }
inline void Wr32(BYTE* p, DWORD v) { std::memcpy(p, &v, 4); }
