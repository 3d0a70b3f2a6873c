// Raster band output (host-raster mode): every band goes to the printer as a
// bit image, row-compressed against the row above when that makes it smaller
// than the band, else as it is.
#include <bit>
#include <cstdint>
#include <cstring>

#include "win95/engine/blit.h"
#include "win95/engine/engine.h"
#include "win95/engine/outstream.h"

namespace {

constexpr BYTE GS = 0x1D;

static_assert(std::endian::native == std::endian::little, "the scans read the first differing byte from the low end");

// Output with a hard capacity: once the count reaches it, compression has
// failed and nothing more is stored.
struct Out {
  BYTE* p;
  LONG n;
  LONG cap;
  bool full() const { return n >= cap; }
  void put(BYTE b) {
    if (n < cap) p[n] = b;
    ++n;
  }
};

// A run count: below 63 in the code's low six bits, else 63 there and the
// rest in extension bytes (255 while more follows, then 0..254).
void PutRun(Out& o, BYTE family, LONG count) {
  if (count < 63) {
    o.put(static_cast<BYTE>(family | count));
    return;
  }
  o.put(static_cast<BYTE>(family | 63));
  LONG rest = count - 63;
  while (rest >= 255) {
    o.put(255);
    rest -= 255;
  }
  o.put(static_cast<BYTE>(rest));
}

inline uint64_t Load8(const BYTE* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// How many of the n bytes from p equal v.
inline LONG RunOf(const BYTE* p, LONG n, BYTE v) {
  const uint64_t all = 0x0101010101010101ull * v;
  LONG i = 0;
  for (; i + 8 <= n; i += 8)
    if (const uint64_t x = Load8(p + i) ^ all) return i + (std::countr_zero(x) >> 3);
  while (i < n && p[i] == v) ++i;
  return i;
}

// How many of the n bytes from p equal those from q.
inline LONG SameOf(const BYTE* p, const BYTE* q, LONG n) {
  LONG i = 0;
  for (; i + 8 <= n; i += 8)
    if (const uint64_t x = Load8(p + i) ^ Load8(q + i)) return i + (std::countr_zero(x) >> 3);
  while (i < n && p[i] == q[i]) ++i;
  return i;
}

// A literal group of up to eight bytes: a flag byte (bit i - 1 set when
// byte i is stored; byte 0 always is), then the stored bytes.
void PutLiteral(Out& o, const BYTE* row, const BYTE* above, LONG count) {
  if (count == 8 && o.n + 9 <= o.cap) {
    // Eight bytes that all differ from those above (a dithered row's usual
    // group): the flag byte and the bytes in one copy.
    const uint64_t v = Load8(row);
    bool all = !above;
    if (!all) {
      // Bytes of x are 0 where the row is like the one above. The test may
      // take a byte after a zero one for zero too: that group then goes the
      // byte-by-byte way below, which is right for any group.
      const uint64_t x = v ^ Load8(above);
      const uint64_t zero = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
      all = (zero & ~uint64_t(0xFF)) == 0;  // byte 0 is stored whatever it is
    }
    if (all) {
      o.p[o.n] = 0x7F;
      std::memcpy(o.p + o.n + 1, &v, 8);
      o.n += 9;
      return;
    }
  }
  if (o.n + 9 <= o.cap) {
    BYTE* flags = o.p + o.n;
    BYTE* w = flags + 1;
    *w++ = row[0];
    BYTE f = 0;
    for (LONG i = 1; i < count; ++i) {
      const BYTE b = row[i];
      const unsigned stored = !above || above[i] != b;
      f = static_cast<BYTE>(f | (stored << (i - 1)));
      *w = b;
      w += stored;
    }
    *flags = f;
    o.n = static_cast<LONG>(w - o.p);
    return;
  }
  BYTE f = 0;
  for (LONG i = 1; i < count; ++i)
    if (!above || above[i] != row[i]) f = static_cast<BYTE>(f | (1u << (i - 1)));
  o.put(f);
  o.put(row[0]);
  for (LONG i = 1; i < count; ++i)
    if (!above || above[i] != row[i]) o.put(row[i]);
}

}  // namespace

// Each row is cut, from its left, into the longest pieces of one kind:
// - a byte unlike the one above and its right neighbour opens a literal
//   group of the next eight bytes;
// - a byte unlike the one above but like its neighbour, a repeat of its run;
// - a byte like the one above, the bytes like those above from it (an above
//   run), except where the run of equal bytes from it is longer than that by
//   two or more: then the repeat of that run.
// An above run that reaches the row's end is left to the row's end code.
LONG RasterCompress(BYTE* dest, const BYTE* src, LONG bytesPerRow, LONG rows, LONG capacity) {
  Out o{dest, 0, capacity};
  const LONG B = bytesPerRow;
  for (LONG r = 0; r < rows; ++r) {
    const BYTE* row = src + static_cast<size_t>(r) * B;
    const BYTE* above = r > 0 ? row - B : nullptr;
    LONG k = 0;
    if (above && std::memcmp(row, above, static_cast<size_t>(B)) == 0) k = B;
    while (k < B) {
      const BYTE d = row[k];
      const bool eqNext = k + 1 < B && row[k + 1] == d;
      if (!above || above[k] != d) {
        if (eqNext) {
          const LONG run = 2 + RunOf(row + k + 2, B - k - 2, d);
          PutRun(o, 0xC0, run);
          o.put(d);
          k += run;
        } else {
          const LONG count = B - k < 8 ? B - k : 8;
          PutLiteral(o, row + k, above ? above + k : nullptr, count);
          k += count;
        }
      } else {
        const LONG same = SameOf(row + k, above + k, B - k);
        if (k + same == B) break;
        if (eqNext) {
          const LONG run = 2 + RunOf(row + k + 2, B - k - 2, d);
          if (run - same >= 2) {
            PutRun(o, 0xC0, run);
            o.put(d);
            k += run;
            if (o.full()) return -1;
            continue;
          }
        }
        PutRun(o, 0x80, same);
        k += same;
      }
      if (o.full()) return -1;
    }
    o.put(0x80);
    if (o.full()) return -1;
  }
  return o.full() ? -1 : o.n;
}

void OutputBandHostRaster(LONG band, BandContext* ctx, EngineInstance* inst) {
  FlushPassThroughQueue(inst);
  RasterState* rs = ctx ? ctx->raster : nullptr;
  if (rs) {
    // Two-level content goes out too: plane 1 holds levels 2 and 3, which
    // print as black; the bit-image command carries one plane.
    const LONG R = rs->rows;
    const LONG B = rs->W * 4;
    const LONG bytes = R * B;
    const int64_t y = int64_t(band) * R;
    char head[kBandHeadRoom];
    char* p = head;
    auto gs = [&]() { *p++ = static_cast<char>(GS); };
    auto text = [&](const char* t) {
      size_t n = std::strlen(t);
      std::memcpy(p, t, n);
      p += n;
    };
    // The band is coded into its frame in the scratch: the head goes in
    // before it and the end after it, and all of it out in one write.
    const LONG room = rs->rowBufferBytes - kBandHeadRoom - kBandTailRoom;
    BYTE* coded = rs->rowBuffer + kBandHeadRoom;
    const LONG len = room > 0 ? RasterCompress(coded, reinterpret_cast<const BYTE*>(rs->plane1), B, R,
                                               room < bytes ? room : bytes)
                              : -1;
    if (len >= 0) {
      gs(); text("0X");
      gs(); p = WriteDecimal(p, y); text("Y");
      gs(); text("4;"); p = WriteDecimal(p, int64_t(B) * 8); text(";"); p = WriteDecimal(p, R); text(";0brI");
      gs(); p = WriteDecimal(p, len); text("r{I");
      const size_t headBytes = static_cast<size_t>(p - head);
      const char tail[kBandTailRoom] = {static_cast<char>(GS), 'e', 'r', 'I'};
      std::memcpy(coded - headBytes, head, headBytes);
      std::memcpy(coded + len, tail, sizeof tail);
      SpoolWrite(inst, coded - headBytes, headBytes + static_cast<size_t>(len) + sizeof tail);
    } else {
      gs(); text("0X");
      gs(); text("0bcI");
      gs(); p = WriteDecimal(p, y); text("Y");
      gs(); p = WriteDecimal(p, bytes); text(";"); p = WriteDecimal(p, int64_t(B) * 8); text(";");
      p = WriteDecimal(p, R); text(";0bi{I");
      SpoolWrite(inst, head, static_cast<size_t>(p - head));
      SpoolWrite(inst, rs->plane1, static_cast<size_t>(bytes));
    }
  }
  SettleOutputRecords(inst->output);
}
