// The item block and value argument of the settings interface as the tests
// of both settings DLLs build and read them.
#pragma once
#include <cstring>
#include <string>

#include "nt351/ui/common/qvdd.h"

struct Block {
  BYTE b[QVDD_BLOCK_SIZE] = {};
  WORD w(int n) const { return static_cast<WORD>(b[2 * n] | b[2 * n + 1] << 8); }
  SHORT s(int n) const { return static_cast<SHORT>(w(n)); }
  Block& set(int n, WORD v) {
    b[2 * n] = static_cast<BYTE>(v);
    b[2 * n + 1] = static_cast<BYTE>(v >> 8);
    return *this;
  }
  Block& name(int at, const char* s) {
    std::memcpy(b + at, s, std::strlen(s) + 1);
    return *this;
  }
  Block& wide(int at, const char16_t* s) {
    for (int i = 0;; ++i) {
      set(at / 2 + i, s[i]);
      if (s[i] == 0) break;
    }
    return *this;
  }
  std::string ansi(int at) const { return std::string(reinterpret_cast<const char*>(b + at)); }
  std::u16string wideAt(int at) const {
    std::u16string out;
    for (int i = at / 2; w(i) != 0; ++i) out.push_back(static_cast<char16_t>(w(i)));
    return out;
  }
};

inline void* Arg(WORD v) { return reinterpret_cast<void*>(static_cast<ULONG_PTR>(v)); }
