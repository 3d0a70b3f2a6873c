// The producer's side of the replay ring, as the 16-bit driver writes it:
// records of little-endian fields go in at the write position under the
// wrap rule (4 follows 65535), and the write position is published at
// offset 2. Used by whoever plays the 16-bit driver (tests, krtprint).
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

// One ring record, little-endian fields in order.
struct Rec {
  std::vector<BYTE> b;
  explicit Rec(WORD op) { w(op); }
  Rec& c(BYTE v) { b.push_back(v); return *this; }
  Rec& w(WORD v) { b.push_back(BYTE(v)); b.push_back(BYTE(v >> 8)); return *this; }
  Rec& d(LONG v) { for (int i = 0; i < 4; ++i) b.push_back(BYTE(DWORD(v) >> (8 * i))); return *this; }
  Rec& z(const std::string& t) { b.insert(b.end(), t.begin(), t.end()); b.push_back(0); return *this; }
};

// The ring's data area holds 65532 bytes; a record must fit it.
constexpr size_t kRingRecordMax = 65532;

struct Producer {
  BYTE* ring;
  DWORD write;
  void Put(const Rec& r) {
    for (BYTE c : r.b) {
      ring[write] = c;
      write = write == 65535 ? 4 : write + 1;
    }
    WORD w = WORD(write);
    std::memcpy(ring + 2, &w, 2);
  }
  DWORD Read() const {
    WORD r;
    std::memcpy(&r, ring, 2);
    return r;
  }
};
