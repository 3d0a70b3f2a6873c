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
  // The record's bytes in at most two copies, split where the wrap rule
  // takes the write position from 65535 back to 4.
  void Put(const Rec& r) {
    const BYTE* p = r.b.data();
    size_t n = r.b.size();
    while (n > 0) {
      const size_t room = 65536 - write;
      const size_t k = n < room ? n : room;
      std::memcpy(ring + write, p, k);
      p += k;
      n -= k;
      write += static_cast<DWORD>(k);
      if (write == 65536) write = 4;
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
