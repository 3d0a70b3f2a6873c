// Internal to platform/gdi: a run of pixels of a 1-bpp row laid on a byte
// at a time. Bit 7 of a byte is its leftmost pixel.
#pragma once
#include <cstring>

#include "platform/base/wintypes.h"

// Pixels [x0, x1) of row become op(d, pat) where d is the row's byte: pat
// holds the eight pixels of a byte as the run paints them (the same for
// every byte of the run), op combines it bitwise with the destination.
template <class OP>
inline void KrtBitSpan(BYTE* row, LONG x0, LONG x1, BYTE pat, OP op) {
  if (x0 >= x1) return;
  LONG b0 = x0 >> 3;
  const LONG b1 = (x1 - 1) >> 3;
  const BYTE head = static_cast<BYTE>(0xFF >> (x0 & 7));
  const BYTE tail = static_cast<BYTE>(0xFF << (7 - ((x1 - 1) & 7)));
  auto lay = [&](LONG i, BYTE m) {
    row[i] = static_cast<BYTE>((row[i] & ~m) | (static_cast<BYTE>(op(row[i], pat)) & m));
  };
  if (b0 == b1) {
    lay(b0, static_cast<BYTE>(head & tail));
    return;
  }
  lay(b0++, head);
  for (; b0 < b1; ++b0) row[b0] = static_cast<BYTE>(op(row[b0], pat));
  lay(b1, tail);
}

// The common case: the run takes pat as it stands, its whole bytes set at
// once.
inline void KrtBitSpanCopy(BYTE* row, LONG x0, LONG x1, BYTE pat) {
  if (x0 >= x1) return;
  const LONG b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
  const BYTE head = static_cast<BYTE>(0xFF >> (x0 & 7));
  const BYTE tail = static_cast<BYTE>(0xFF << (7 - ((x1 - 1) & 7)));
  auto lay = [&](LONG i, BYTE m) { row[i] = static_cast<BYTE>((row[i] & ~m) | (pat & m)); };
  if (b0 == b1) {
    lay(b0, static_cast<BYTE>(head & tail));
    return;
  }
  lay(b0, head);
  std::memset(row + b0 + 1, pat, static_cast<size_t>(b1 - b0 - 1));
  lay(b1, tail);
}
