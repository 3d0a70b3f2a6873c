// Row compressor and band codec of the display-list blocks. Both outputs are
// decoded by the printer, so every choice among equal matches is fixed: the
// same input always gives the same bytes.
#include "win95/engine/dlcomp.h"

#include <cstring>

namespace {

void PutBE16(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v >> 8);
  p[1] = static_cast<BYTE>(v);
}
void PutBE32(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v >> 24);
  p[1] = static_cast<BYTE>(v >> 16);
  p[2] = static_cast<BYTE>(v >> 8);
  p[3] = static_cast<BYTE>(v);
}

// Bits from the least significant bit of each 16-bit word upwards; full words
// go out big-endian. The caller checks room before each row.
struct BitWriter {
  BYTE* dest;
  LONG pos;
  DWORD acc = 0;
  int n = 0;
  // Bits go in lowest first, so a code listed as value 2 in 2 bits appears in the stream as 0 then
  // 1. At most 15 bits stay pending on return.
  void Put(DWORD value, int bits) {
    for (int i = 0; i < bits; ++i) {
      acc |= ((value >> i) & 1u) << n;
      if (++n == 16) Word();
    }
  }
  void Word() {
    PutBE16(dest + pos, acc);
    pos += 2;
    acc = 0;
    n = 0;
  }
  void Finish() {
    if (n) Word();
  }
};

// Short run-length codes for 1..7 bytes: value and bit count.
constexpr BYTE kRunValue[8] = {0, 0, 1, 3, 11, 15, 31, 63};
// In stream order the codes are 0, 10, 1100, 1101, 11110, 111110 and 111111, and 1110 is left free
// for longer runs. None is a prefix of another; a changed entry must keep that.
constexpr BYTE kRunBits[8] = {0, 1, 2, 4, 4, 5, 6, 6};
// Relation prefixes: the byte above, then 1, 2 or 3 places left.
constexpr BYTE kRelValue[4] = {0x1, 0x3, 0x7, 0xF};
constexpr BYTE kRelBits[4] = {2, 3, 4, 4};

}  // namespace

LONG RowCompress(const BYTE* src, LONG B, LONG rows, BYTE* dest, LONG capacity, LONG* outLength) {
  *outLength = 0;
  if (B < 1 || B > 0xFFFF || rows < 1 || rows > 0x10000 || capacity < 6) return -1;
  dest[0] = 0x1C;
  dest[1] = 0x1C;
  PutBE16(dest + 2, static_cast<DWORD>(B));
  PutBE16(dest + 4, static_cast<DWORD>(rows - 1));
  BitWriter w{dest, 6};
  BYTE cache[16];
  for (int i = 0; i < 16; ++i) cache[i] = static_cast<BYTE>(i);
  int replace = 0;
  // Worst case for one row: each byte a literal of 2 + 8 bits, plus the bits still pending from
  // the row before and the final word. For B = 4 this gives 10 bytes.
  const LONG need = (B * 10 + 30) / 16 * 2 + 2;
  for (LONG r = 0; r < rows; ++r) {
    if (capacity - w.pos < need) {
      // Keep what was coded: the header counts the finished rows.
      if (r == 0) return -1;
      w.Finish();
      PutBE16(dest + 4, static_cast<DWORD>(r - 1));
      *outLength = w.pos;
      return -1;
    }
    const BYTE* row = src + static_cast<size_t>(r) * B;
    const BYTE* above = r ? row - B : nullptr;
    auto relates = [&](int rel, LONG j) {
      const BYTE d = row[j];
      // The first row is compared with an imaginary row of zeros.
      if (rel == 0) return d == (above ? above[j] : 0);
      return j >= rel && d == row[j - rel];
    };
    for (LONG i = 0; i < B;) {
      int rel = -1;
      // The first relation that holds wins, even if a later one would give a longer run.
      for (int k = 0; k < 4 && rel < 0; ++k)
        if (relates(k, i)) rel = k;
      if (rel >= 0) {
        LONG g = 1;
        while (i + g < B && relates(rel, i + g)) ++g;
        w.Put(kRelValue[rel], kRelBits[rel]);
        if (g <= 7) {
          w.Put(kRunValue[g], kRunBits[g]);
        } else {
          w.Put(7, 4);
          // Zero stands for "to the end of the row". Other lengths are a sum of 7-bit parts ended
          // by one below 127: 130 is sent as 127, 3 and 127 as 127, 0.
          LONG v = i + g == B ? 0 : g;
          while (v >= 127) {
            w.Put(127, 7);
            v -= 127;
          }
          w.Put(static_cast<DWORD>(v), 7);
        }
        i += g;
        continue;
      }
      const BYTE d = row[i];
      int at = -1;
      for (int k = 0; k < 16; ++k)
        if (cache[k] == d) {
          at = k;
          break;
        }
      if (at >= 0) {
        w.Put(0, 2);
        w.Put(static_cast<DWORD>(at), 4);
      } else {
        w.Put(2, 2);
        w.Put(d, 8);
        // Literals replace the oldest slot in turn, and hits do not reorder the cache. It carries
        // over from row to row, so rows cannot be coded independently.
        cache[replace] = d;
        replace = (replace + 1) & 15;
      }
      ++i;
    }
  }
  w.Finish();
  *outLength = w.pos;
  return 0;
}

namespace {

constexpr int kRowsUp[5] = {1, 3, 6, 8, 12};

struct Codec {
  const BYTE* src;
  LONG W;
  LONG row;
  DWORD At(LONG y, LONG x) const {
    DWORD v;
    std::memcpy(&v, src + (static_cast<size_t>(y) * W + x) * 4, 4);
    return v;
  }
  // Bit i set when reference i is available at column x and holds the dword.
  unsigned Matches(LONG x) const {
    const DWORD d = At(row, x);
    unsigned m = 0;
    for (int k = 1; k <= 3; ++k)
      if (x >= k && At(row, x - k) == d) m |= 1u << (k - 1);
    if (row >= 1)
      for (int i = 0; i < 5; ++i) {
        // A reference that would reach above the first row falls back to the row directly above:
        // in row 4 the distances are 1, 3, 1, 1, 1.
        const LONG up = kRowsUp[i] <= row ? kRowsUp[i] : 1;
        if (At(row - up, x) == d) m |= 1u << (3 + i);
      }
    return m;
  }
  unsigned Available(LONG x) const {
    unsigned m = 0;
    for (int k = 1; k <= 3; ++k)
      if (x >= k) m |= 1u << (k - 1);
    if (row >= 1) m |= 0xF8u;
    return m;
  }
  WORD Unit(size_t pos) const {  // the unit's two bytes in memory order, big-endian
    return static_cast<WORD>(src[pos * 2] << 8 | src[pos * 2 + 1]);
  }
};

// A byte of 255 means that more follows, so 255 itself is written as 255, 0.
void PutCount(BYTE* dest, LONG* pos, LONG rest) {
  while (rest >= 255) {
    dest[(*pos)++] = 255;
    rest -= 255;
  }
  dest[(*pos)++] = static_cast<BYTE>(rest);
}

}  // namespace

LONG BandCodecCompress(const BYTE* src, LONG bitsPerRow, LONG rows, BYTE* dest, LONG capacity, LONG* outLength) {
  *outLength = 0;
  if (capacity <= 16 || bitsPerRow < 32 || bitsPerRow % 32 || rows < 1) return 1;
  Codec c{src, bitsPerRow / 32, 0};
  SHORT hash[4096];
  for (SHORT& h : hash) h = -1;
  size_t ring[256] = {};
  int ringIndex = 0;
  BYTE* out = dest + 16;
  const LONG room = capacity - 16;
  LONG pos = 0;
  const LONG bytesPerRow = c.W * 4;
  for (LONG y = 0; y < rows; ++y) {
    if (room - pos < bytesPerRow * 17 / 16 + 8) return 1;
    c.row = y;
    for (LONG x = 0; x < c.W;) {
      // The candidate set shrinks to the references that match the whole run so far, and the run
      // stops when none is left. The lowest surviving bit is the reference written.
      unsigned live = c.Available(x);
      LONG run = 0;
      while (x + run < c.W) {
        const unsigned m = live & c.Matches(x + run);
        if (!m) break;
        live = m;
        ++run;
      }
      const int ref = run ? __builtin_ctz(live) : 0;
      LONG lit = 0;
      while (x + run + lit < c.W && !c.Matches(x + run + lit)) ++lit;
      // The per-row reserve covers every row the format allows; this bound
      // keeps the writer inside the buffer whatever the data.
      const LONG worst = 3 + run / 255 + lit / 255 + (lit + 3) / 4 + lit * 4;
      if (room - pos < worst) return 1;
      // Three bits of run, three of reference, two of literal count: run 2, reference 3 and one
      // literal give 0x4D. A full field (7 or 3) means PutCount bytes follow, even when the rest
      // is 0.
      out[pos++] = static_cast<BYTE>((run < 7 ? run : 7) << 5 | ref << 2 | (lit < 3 ? lit : 3));
      if (run >= 7) PutCount(out, &pos, run - 7);
      if (lit >= 3) PutCount(out, &pos, lit - 3);
      const LONG first = x + run;
      for (LONG g = 0; g < lit; g += 4) {
        // The flag byte is reserved here and filled after its group of up to four dwords, two bits
        // per dword; a set bit marks a unit sent in full.
        const LONG flagsAt = pos++;
        BYTE flags = 0;
        for (LONG k = 0; k < 4 && g + k < lit; ++k) {
          const size_t dword = static_cast<size_t>(y) * c.W + first + g + k;
          for (int half = 0; half < 2; ++half) {
            const size_t P = dword * 2 + half;
            const WORD K = c.Unit(P);
            const int h = ((K >> 4) + K) & 0xFFF;
            bool back = false;
            // The ring slot may have been reused for another unit since the hash entry was made,
            // so the unit is compared again below.
            if (hash[h] >= 0) {
              const size_t q = ring[hash[h]];
              const size_t dist = P - q;
              // The second half counts its distance from the start of its own dword: P = 11 and q
              // = 4 write 6. Requiring at least 2 there keeps a written distance from being 0.
              if (q < P && c.Unit(q) == K && dist <= 255 && (half == 0 || dist >= 2)) {
                out[pos++] = static_cast<BYTE>(half == 0 ? dist : dist - 1);
                back = true;
              }
            }
            // Back references do not enter the ring, so a repeated unit is sent in full again once
            // its last full copy is more than 255 units behind.
            if (!back) {
              flags = static_cast<BYTE>(flags | 1u << (2 * k + half));
              out[pos++] = static_cast<BYTE>(K >> 8);
              out[pos++] = static_cast<BYTE>(K);
              ring[ringIndex] = P;
              hash[h] = static_cast<SHORT>(ringIndex);
              ringIndex = (ringIndex + 1) & 255;
            }
          }
        }
        out[flagsAt] = flags;
      }
      x += run + lit;
    }
  }
  const LONG total = pos + 16;
  PutBE32(dest, 0);
  PutBE32(dest + 4, static_cast<DWORD>(bitsPerRow));
  PutBE32(dest + 8, static_cast<DWORD>(rows));
  PutBE32(dest + 12, static_cast<DWORD>(total));
  *outLength = total;
  return 0;
}
