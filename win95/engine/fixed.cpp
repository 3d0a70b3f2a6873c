// Fixed-point and integer helpers (exact integer arithmetic).
#include "win95/engine/fixed.h"

// A zero divisor answers -1 here, while Div8 and MulDiv96 answer 0 and MulDiv64 returns its first
// operand.
LONG Div16(LONG a, LONG b) {
  if (b == 0) return -1;
  return static_cast<LONG>((int64_t(a) * 65536) / b);
}

LONG Div8(LONG a, LONG b) {
  if (b == 0) return 0;
  return static_cast<LONG>((int64_t(a) * 8) / b);
}

LONG MulDiv64(LONG a, LONG b, LONG c) {
  if (c == 0) return a;
  return static_cast<LONG>((int64_t(a) * b) / c);
}

int64_t MulDiv96(int64_t a, LONG b, int64_t c) {
  if (c == 0) return 0;
  return static_cast<int64_t>((static_cast<__int128>(a) * b) / c);
}

SHORT RepeatFactor(LONG width) {
  LONG c = width;
  // The limit of five leaves 64 at 2, while 96 comes down to 3.
  for (int i = 0; i < 5 && c > 0 && (c & 1) == 0; ++i) c >>= 1;
  return static_cast<SHORT>(c);
}

SHORT LeastCommonMultiple(LONG a, LONG b) {
  if (a <= 0 || b <= 0) return 0;
  const LONG big = a > b ? a : b, small = a > b ? b : a;
  // For 6 and 4, m goes from 6 to 12 and stops, since 4 divides 12.
  LONG m = big;
  while (m % small) m += big;
  return m > 0x7FFF ? 0 : static_cast<SHORT>(m);  // 0: no 16-bit size holds it
}
