// Raster image output and its two compressed forms. The length that opens
// a compressed command is always the length of the data that follows it:
// the rows are coded once into the free end of the channel's buffer and the
// command is written in front of them; where the buffer cannot hold them
// they are coded into a block of their own (the coder runs twice over the
// same rows, once to measure and once to write, only when that block cannot
// be had).
#include "nt351/render/core/raster.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"

#define QV_IMAGE_WIDTH_MAX 0xFFF8  // widest image command, whole bytes

namespace {

// Where coded bytes go: a channel, a counter, or a caller's buffer
// (bounded). The coders write a row at a time straight into memory: room(k)
// gives a place for k bytes when the sink has one, else they are coded into
// a spill block and handed over by took(). put() serves the single items.
// done() tells a coder it may stop: what it has put already decides.
struct ChnlSink {
  QVCHNL* chnl;
  DWORD n = 0;
  void put(BYTE b) {
    QVWriteCharChnl(chnl, b);
    ++n;
  }
  void put(const BYTE* p, DWORD k) {
    QVWriteBYTEChnl(chnl, p, k);
    n += k;
  }
  BYTE* room(DWORD) { return nullptr; }
  void took(const BYTE* p, DWORD k, bool) { put(p, k); }
  bool done() const { return false; }
};

struct CountSink {
  DWORD n = 0;
  void put(BYTE) { ++n; }
  void put(const BYTE*, DWORD k) { n += k; }
  BYTE* room(DWORD) { return nullptr; }
  void took(const BYTE*, DWORD k, bool) { n += k; }
  bool done() const { return false; }
};

struct BufSink {
  BYTE* out;
  DWORD cap;
  DWORD n = 0;
  void put(BYTE b) {
    if (out && n < cap) out[n] = b;
    ++n;
  }
  void put(const BYTE* p, DWORD k) {
    if (out && n < cap) std::memcpy(out + n, p, k < cap - n ? k : cap - n);
    n += k;
  }
  BYTE* room(DWORD k) { return out && n <= cap && cap - n >= k ? out + n : nullptr; }
  void took(const BYTE* p, DWORD k, bool direct) {
    if (direct)
      n += k;
    else
      put(p, k);
  }
  bool done() const { return false; }
};

// Free memory of the channel's buffer, cap bytes: a coder writing here
// stops once cap is reached, for then the plain form is taken.
struct SpanSink {
  BYTE* out;
  DWORD cap;
  DWORD n = 0;
  void put(BYTE b) {
    if (n < cap) out[n] = b;
    ++n;
  }
  void put(const BYTE* p, DWORD k) {
    if (n < cap) std::memcpy(out + n, p, k < cap - n ? k : cap - n);
    n += k;
  }
  BYTE* room(DWORD k) { return n <= cap && cap - n >= k ? out + n : nullptr; }
  void took(const BYTE* p, DWORD k, bool direct) {
    if (direct)
      n += k;
    else
      put(p, k);
  }
  bool done() const { return n >= cap; }
};

inline uint64_t Load8(const BYTE* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The place, 0..7, of the first byte in memory of eight loaded at once
// whose bits x are not all 0 (x != 0).
inline DWORD FirstNonZeroByte(uint64_t x) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return static_cast<DWORD>(__builtin_ctzll(x) >> 3);
#else
  return static_cast<DWORD>(__builtin_clzll(x) >> 3);
#endif
}

// Bit k set when a[k] == b[k], for the 16 bytes from a and b.
inline unsigned Same16(const BYTE* a, const BYTE* b) {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
#else
  unsigned m = 0;
  for (unsigned k = 0; k < 16; ++k) m |= static_cast<unsigned>(a[k] == b[k]) << k;
  return m;
#endif
}

// Bit k set when p[k] == b, for the 16 bytes from p.
inline unsigned Run16(const BYTE* p, BYTE b) {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(b)))));
#else
  unsigned m = 0;
  for (unsigned k = 0; k < 16; ++k) m |= static_cast<unsigned>(p[k] == b) << k;
  return m;
#endif
}

// The index of the first byte from i on, below n, that differs from b.
inline DWORD RunOf(const BYTE* p, BYTE b, DWORD i, DWORD n) {
  DWORD j = i;
  for (; j + 16 <= n; j += 16) {
    const unsigned m = Run16(p + j, b);
    if (m != 0xFFFF) return j + static_cast<DWORD>(__builtin_ctz(~m));
  }
  const uint64_t w = 0x0101010101010101ull * b;
  for (; j + 8 <= n; j += 8) {
    const uint64_t x = Load8(p + j) ^ w;
    if (x) return j + FirstNonZeroByte(x);
  }
  while (j < n && p[j] == b) ++j;
  return j;
}

inline const BYTE* Row(const BYTE* bits, LONG byteOffset, LONG stride, DWORD r) {
  return bits + static_cast<ptrdiff_t>(stride) * static_cast<ptrdiff_t>(r) + byteOffset;
}

// The widest row, in bytes, an image command can carry.
constexpr DWORD kRowBytesMax = (0xFFFFu + 7) / 8;
// Bytes a coder may store past what it keeps (whole words at a time).
constexpr DWORD kSlack = 16;

// Room the coders may need for one row of n bytes. Run-length: a byte
// alone, or two and a count for two or more (at most 3 for 2), and the
// count of a run the row before left open. Row-delta: an item never takes
// more bytes than positions, but for a literal group (one more), and the
// end byte.
constexpr DWORD RunLengthRoom(DWORD n) { return n + n / 2 + 2 + kSlack; }
constexpr DWORD RowDeltaRoom(DWORD n) { return n + n / 8 + 2 + kSlack; }

// One row coded by code(to) (which returns the row's end): written
// straight where the sink has room for the most it can take, else into
// the spill block and handed over whole.
template <class Sink, class CodeRow>
inline void CodeRowStraight(Sink& s, DWORD room, BYTE* spill, CodeRow code) {
  BYTE* direct = s.room(room);
  BYTE* to = direct ? direct : spill;
  s.took(to, static_cast<DWORD>(code(to) - to), direct != nullptr);
}

// Runs a row coder over the rows, each row straight where it can go.
template <class Sink, class CodeRow>
void CodeRows(Sink& s, DWORD room, WORD rows, CodeRow code) {
  BYTE spill[RunLengthRoom(kRowBytesMax) > RowDeltaRoom(kRowBytesMax) ? RunLengthRoom(kRowBytesMax)
                                                                       : RowDeltaRoom(kRowBytesMax)];
  for (DWORD r = 0; r < rows && !s.done(); ++r) CodeRowStraight(s, room, spill, [&](BYTE* to) { return code(to, r); });
}

constexpr DWORD kFetchRows = 3;

// Where an image's rows come from: the bitmap's own bytes, or, through a
// form that changes them, a copy of each row made ready as it is coded in
// one of the work rows (row r in slot r % slots, so that the rows coded
// at the same time and the ones above them are at hand too).
struct RowSource {
  const BYTE* bits;
  LONG byteOffset, stride;
  DWORD n;     // bytes a row
  DWORD rows;  // rows there are
  QVROWFORM form;
  BYTE* work;    // slots rows of n bytes; NULL: the form leaves the bytes as they are
  DWORD slots;  // rows the bitmap's or the work rows keep at hand at once
  const BYTE* get(DWORD r) const {
    const BYTE* from = Row(bits, byteOffset, stride, r);
    const DWORD count = n;
    // The rows are read one after another: the one kFetchRows on is asked
    // for meanwhile, so that a large bitmap is not waited for row by row.
    if (r + kFetchRows < rows) {
      const BYTE* later = Row(bits, byteOffset, stride, r + kFetchRows);
      for (DWORD k = 0; k < count; k += 64) __builtin_prefetch(later + k);
    }
    if (work == nullptr || count == 0) return from;
    BYTE* to = work + static_cast<size_t>(r % slots) * count;
    const BYTE f = form.flip;
    DWORD i = 0;
#if defined(__SSE2__)
    const __m128i flip = _mm_set1_epi8(static_cast<char>(f));
    for (; i + 16 <= count; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                       _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), flip));
#endif
    for (; i < count; ++i) to[i] = static_cast<BYTE>(from[i] ^ f);
    to[count - 1] &= form.last;
    return to;
  }
};

inline bool ChangesBytes(QVROWFORM f) { return f.flip != 0 || f.last != 0xFF; }

constexpr QVROWFORM kAsTheyStand{0, 0xFF};

// The rows as one byte stream; a run carries over from one row to the next
// (c bytes equal to prev so far). Writes one row at o, returns its end.
inline BYTE* RunLengthRow(BYTE* o, const BYTE* p, DWORD n, BYTE& prev, DWORD& c) {
  DWORD i = 0;
  while (i < n) {
    const BYTE b = p[i];
    if (b == prev && c >= 1 && c < 257) {
      // The open run goes on: its second byte is put, then nothing until
      // it ends or reaches 257.
      const DWORD e = RunOf(p, b, i, n < i + 257 - c ? n : i + 257 - c);
      if (c == 1) *o++ = b;
      c += e - i;
      i = e;
      continue;
    }
    // A run starts at i; the one before it ends.
    if (c >= 2) *o++ = static_cast<BYTE>(c - 2);
    if (i + 17 <= n) {
      // Bytes each unlike the next are runs of one and go out as they are:
      // up to 16 of them found at once, 16 stored and those kept.
      const unsigned same = Same16(p + i + 1, p + i);
      if ((same & 1) == 0) {
        const DWORD t = same ? static_cast<DWORD>(__builtin_ctz(same)) : 16;
        std::memcpy(o, p + i, 16);
        o += t;
        i += t;
        prev = p[i - 1];
        c = 1;
        continue;
      }
      if (same != 0xFFFF) {
        // A run shorter than 17 ends where the mask first says unlike.
        const DWORD len = static_cast<DWORD>(__builtin_ctz(~same)) + 1;
        o[0] = b;
        o[1] = b;
        o += 2;
        prev = b;
        c = len;
        i += len;
        continue;
      }
    }
    *o++ = b;
    prev = b;
    c = 1;
    ++i;
  }
  return o;
}

template <class Sink>
void RunLength(Sink& s, const RowSource& src, WORD rows) {
  const DWORD n = src.n;
  if (n == 0 || rows == 0) return;
  BYTE prev = static_cast<BYTE>(~src.get(0)[0]);
  DWORD c = 0;
  CodeRows(s, RunLengthRoom(n), rows, [&](BYTE* o, DWORD r) { return RunLengthRow(o, src.get(r), n, prev, c); });
  if (c >= 2) s.put(static_cast<BYTE>(c - 2));
}

// An item's kind and count: one byte below 63, else 63 and the rest in
// bytes of 255 and what is left (kept out of line, it is rare).
template <class Sink>
[[gnu::noinline]] void LongItemHeader(Sink& s, BYTE kind, DWORD count) {
  s.put(static_cast<BYTE>(kind | 63));
  count -= 63;
  while (count >= 255) {
    s.put(255);
    count -= 255;
  }
  s.put(static_cast<BYTE>(count));
}

template <class Sink>
inline void ItemHeader(Sink& s, BYTE kind, DWORD count) {
  if (count < 63)
    s.put(static_cast<BYTE>(kind | count));
  else
    LongItemHeader(s, kind, count);
}

[[gnu::noinline]] BYTE* LongItemHeaderAt(BYTE* o, BYTE kind, DWORD count) {
  *o++ = static_cast<BYTE>(kind | 63);
  for (count -= 63; count >= 255; count -= 255) *o++ = 255;
  *o++ = static_cast<BYTE>(count);
  return o;
}

inline BYTE* ItemHeaderAt(BYTE* o, BYTE kind, DWORD count) {
  if (count >= 63) return LongItemHeaderAt(o, kind, count);
  *o = static_cast<BYTE>(kind | count);
  return o + 1;
}

// Bit k set when a[k] == b[k], for the 64 bytes from a and b.
inline uint64_t Same64(const BYTE* a, const BYTE* b) {
  uint64_t m = 0;
  for (unsigned k = 0; k < 64; k += 16) m |= static_cast<uint64_t>(Same16(a + k, b + k)) << k;
  return m;
}

// The masks of one row of n bytes, each a word for 64 positions and a word
// of 0 behind them: above bit p when cur[p] == up[p], next bit p when
// cur[p] == cur[p + 1]; positions past the row (and the last one, for
// next) are 0. Nothing past the row is read: its last stretch is compared
// in a copy.
constexpr DWORD kMaskWordsMax = (kRowBytesMax + 63) / 64 + 1;

// The masks' words of the row's whole steps of 64 positions (those whose
// bytes and the one behind them lie in the row); returns the positions
// done.
template <bool kAbove>
DWORD MaskWords(const BYTE* cur, const BYTE* up, DWORD n, uint64_t* above, uint64_t* next) {
  DWORD w = 0, p = 0;
  for (; p + 65 <= n; p += 64, ++w) {
    if (kAbove) above[w] = Same64(cur + p, up + p);
    next[w] = Same64(cur + p, cur + p + 1);
  }
  return p;
}

#if defined(__x86_64__)
// The same 32 positions a compare with AVX2, taken where the processor has
// it (asked once, when the library loads).
[[gnu::target("avx2")]] inline uint64_t Same32Avx2(const BYTE* a, const BYTE* b) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, y)));
}

template <bool kAbove>
[[gnu::target("avx2")]] DWORD MaskWordsAvx2(const BYTE* cur, const BYTE* up, DWORD n, uint64_t* above,
                                            uint64_t* next) {
  DWORD w = 0, p = 0;
  for (; p + 65 <= n; p += 64, ++w) {
    if (kAbove) above[w] = Same32Avx2(cur + p, up + p) | Same32Avx2(cur + p + 32, up + p + 32) << 32;
    next[w] = Same32Avx2(cur + p, cur + p + 1) | Same32Avx2(cur + p + 32, cur + p + 33) << 32;
  }
  return p;
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
const bool g_avx2 = HasAvx2();
#endif

template <bool kAbove>
void RowMasks(const BYTE* cur, const BYTE* up, DWORD n, uint64_t* above, uint64_t* next) {
#if defined(__x86_64__)
  DWORD p = g_avx2 ? MaskWordsAvx2<kAbove>(cur, up, n, above, next) : MaskWords<kAbove>(cur, up, n, above, next);
#else
  DWORD p = MaskWords<kAbove>(cur, up, n, above, next);
#endif
  DWORD w = p / 64;
  const DWORD left = n - p;  // 1..64, or 0 for an empty row
  if (left) {
    BYTE c[80] = {}, u[80] = {};
    std::memcpy(c, cur + p, left);
    if (kAbove) std::memcpy(u, up + p, left);
    const uint64_t inRow = left == 64 ? ~0ull : (1ull << left) - 1;
    if (kAbove) above[w] = Same64(c, u) & inRow;
    next[w] = Same64(c, c + 1) & (inRow >> 1);
    ++w;
  }
  if (kAbove) above[w] = 0;
  next[w] = 0;
}

// Mask bits from position i on, kWindowBits of them (from the byte that
// holds bit i) and 0 above them: a stretch of set bits whose end the
// window cannot see reads as kWindowBits long.
constexpr DWORD kWindowBits = 56;
inline uint64_t Window(const uint64_t* m, DWORD i) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint64_t w;
  std::memcpy(&w, reinterpret_cast<const BYTE*>(m) + (i >> 3), 8);
  w >>= i & 7;
#else
  const DWORD k = i >> 6, s = i & 63;
  const uint64_t w = s ? (m[k] >> s) | (m[k + 1] << (64 - s)) : m[k];
#endif
  return w & ((1ull << kWindowBits) - 1);
}

// How many bits are set from position i on before the first 0 (the word
// of 0 behind the row ends every stretch).
inline DWORD OnesFrom(const uint64_t* m, DWORD i) {
  DWORD k = 0;
  for (;;) {
    const DWORD z = static_cast<DWORD>(__builtin_ctzll(~Window(m, i + k)));
    if (z < kWindowBits) return k + z;
    k += kWindowBits;
  }
}

// The length of the stretch of set bits that a window from i shows, or
// all of it when the window cannot see its end.
inline DWORD Stretch(const uint64_t* m, uint64_t window, DWORD i) {
  const DWORD z = static_cast<DWORD>(__builtin_ctzll(~window));
  return z < kWindowBits ? z : OnesFrom(m, i);
}

// Mask bits from position i on as one word, without the top cut off: at
// least 57 of them are the mask's (i & 7 are 0 shifted in at the top).
inline uint64_t WindowWord(const uint64_t* m, DWORD i) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint64_t w;
  std::memcpy(&w, reinterpret_cast<const BYTE*>(m) + (i >> 3), 8);
  return w >> (i & 7);
#else
  return Window(m, i);
#endif
}

inline void Store8(BYTE* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

// Where a row's coding stands: its next position and where its next item
// goes (kept in registers while the row is coded).
struct RowAt {
  BYTE* o;
  DWORD i;
};

// One item of a row from position at.i (below n), any kind and length,
// from the row's masks; same and repeat are the windows there. Returns
// where the row stands after it: at its end (n) when a copy runs to it, for
// the end-of-row byte covers that.
template <bool kAbove>
inline RowAt RowDeltaItem(RowAt at, const BYTE* cur, const uint64_t* above, const uint64_t* next, DWORD n,
                          uint64_t same, uint64_t repeat) {
  const DWORD i = at.i;
  BYTE* o = at.o;
  same &= (1ull << kWindowBits) - 1;
  repeat &= (1ull << kWindowBits) - 1;
  if (same & 1) {
    const DWORD j = i + Stretch(above, same, i);
    return RowAt{j == n ? o : ItemHeaderAt(o, 0x80, j - i), j};
  }
  if (repeat & 1) {
    const DWORD j = i + 1 + Stretch(next, repeat, i);
    o = ItemHeaderAt(o, 0xC0, j - i);
    *o++ = cur[i];
    return RowAt{o, j};
  }
  const DWORD g = n - i < 8 ? n - i : 8;
  const unsigned header = (kAbove ? static_cast<unsigned>(~same >> 1) : ~0u) & ((1u << (g - 1)) - 1);
  *o = static_cast<BYTE>(header);
  if (header == 0x7F) {
    // Seven new bytes: the group goes out as it stands.
    std::memcpy(o + 1, cur + i, 8);
    o += 9;
  } else {
    // Without branches: each byte is stored and kept when it is new.
    o[1] = cur[i];
    o += 2;
    for (DWORD k = 1; k < g; ++k) {
      *o = cur[i + k];
      o += (header >> (k - 1)) & 1u;
    }
  }
  return RowAt{o, i + g};
}

// Whether a row of n bytes starts a run (a byte like the next and unlike
// the one above) at half or more of the places a group of eight could
// start at (every eighth byte), from its masks (above NULL: none): its
// items then change kind too often for a branch to foresee. A row much
// like the one above goes out as copies.
inline bool RunsOften(const uint64_t* next, const uint64_t* above, DWORD n) {
  constexpr uint64_t kEveryEighth = 0x0101010101010101ull;
  DWORD starts = 0;
  for (DWORD w = 0; w < (n + 63) / 64; ++w) {
    const uint64_t runs = next[w] & ~(above ? above[w] : 0) & kEveryEighth;
    starts += static_cast<DWORD>((runs * kEveryEighth) >> 56);
  }
  return 16 * starts >= n;
}

// A row to be coded against the row above it (none for the first row):
// its bytes and their masks. A row goes out as copies from above, repeats
// of one byte, and literal groups of 8 positions (fewer at the row's end)
// whose header bits say which positions bring a new byte; 0x80 ends the
// row and copies what is left. Each item is decided from the row's masks
// of comparisons, made once for the row: a copy or a run is as long as its
// mask's stretch of set bits (found in one step below kWindowBits), a
// group's header is the comparisons with the bytes above inverted.
struct RowCode {
  const BYTE* cur;
  DWORD n;
  bool often;  // RunsOften
  uint64_t above[kMaskWordsMax], next[kMaskWordsMax];
};

template <bool kAbove>
void StartRow(RowCode& c, const BYTE* cur, const BYTE* up, DWORD n) {
  c.cur = cur;
  c.n = n;
  RowMasks<kAbove>(cur, up, n, c.above, c.next);
  c.often = RunsOften(c.next, kAbove ? c.above : nullptr, n);
}

// The item at at.i, 8 bytes or more before the row's end, in a row whose
// runs start often. The items of a halftoned picture are mostly short runs
// and groups of eight new bytes, in no order a branch could foresee: both
// are written without a branch between them (the header, then eight bytes
// of which a run keeps one); any other item, and any item whose eight
// bytes hold one like the byte above, one by one.
template <bool kAbove>
inline RowAt OftenItem(RowAt at, const BYTE* cur, const uint64_t* above, const uint64_t* next, DWORD n) {
  const DWORD i = at.i;
  const uint64_t same = kAbove ? WindowWord(above, i) : 0;
  const uint64_t repeat = WindowWord(next, i);
  // The run's length less one, 0 where none starts; kWindowBits where the
  // window cannot see its end.
  const DWORD z = static_cast<DWORD>(__builtin_ctzll(~repeat | 1ull << kWindowBits));
  static_assert(kWindowBits + 8 == 64, "z + 8 reaches 64 exactly where z is kWindowBits");
  if (__builtin_expect(((same & 0xFF) | ((z + 8) >> 6)) != 0, 0))
    return RowDeltaItem<kAbove>(at, cur, above, next, n, same, repeat);
  // run: all ones where a run starts here, else 0; the choices below are
  // masks, not branches.
  const DWORD run = 0u - static_cast<DWORD>(repeat & 1);
  const DWORD kept = run & 7u;  // of the eight bytes stored, those a run does not keep
  BYTE* o = at.o;
  *o = static_cast<BYTE>(0x7Fu + (run & (0xC1u - 0x7Fu + z)));
  Store8(o + 1, Load8(cur + i));
  return RowAt{o + 9 - kept, i + z + 8 - kept};
}

// The rest of the row from at, and the end-of-row byte; returns the end.
template <bool kAbove>
BYTE* EndRow(const RowCode& c, RowAt at) {
  const BYTE* cur = c.cur;
  const DWORD n = c.n;
  if (c.often)
    while (at.i + 8 <= n) at = OftenItem<kAbove>(at, cur, c.above, c.next, n);
  while (at.i < n) {
    const uint64_t same = kAbove ? WindowWord(c.above, at.i) : 0;
    at = RowDeltaItem<kAbove>(at, cur, c.above, c.next, n, same, WindowWord(c.next, at.i));
  }
  *at.o++ = 0x80;
  return at.o;
}

// Hands k coded bytes at p to the sink.
template <class Sink>
void HandOver(Sink& s, const BYTE* p, DWORD k) {
  BYTE* direct = s.room(k);
  if (direct) {
    std::memcpy(direct, p, k);
    s.took(direct, k, true);
  } else {
    s.took(p, k, false);
  }
}

// The widest rows coded ahead, and how many rows ahead of the first one not
// yet handed over.
constexpr DWORD kAheadRowMax = 1024;
constexpr DWORD kAhead = 4;
constexpr DWORD kNotDone = ~0u;

// A row under way while the rows are coded ahead.
struct Lane {
  RowCode c;
  RowAt at;
  DWORD row;
  bool busy;
};

// The rows one by one, each written straight where the sink has room for
// the most it can take, else into a spill block handed over whole. Rows up
// to kAheadRowMax bytes whose runs start often are coded two at a time,
// side by side, so that the steps of one row, each waiting on the last,
// overlap those of the other: each into a block of its own, up to kAhead
// rows ahead of the first one not yet handed over, and handed over in
// order; when one of the two ends, the next row takes its place.
template <class Sink>
void RowDelta(Sink& s, const RowSource& src, WORD rows) {
  const DWORD n = src.n, room = RowDeltaRoom(n);
  if (rows == 0) return;
  BYTE spill[RowDeltaRoom(kRowBytesMax)];
  auto straight = [&](DWORD r, const RowCode& c) {
    CodeRowStraight(s, room, spill,
                    [&](BYTE* to) { return r ? EndRow<true>(c, RowAt{to, 0}) : EndRow<false>(c, RowAt{to, 0}); });
  };
  {
    RowCode c;
    StartRow<false>(c, src.get(0), nullptr, n);
    straight(0, c);
  }
  const bool ahead = n >= 8 && n <= kAheadRowMax && src.slots >= kAhead + 2;
  BYTE stage[kAhead][RowDeltaRoom(kAheadRowMax)];
  DWORD staged[kAhead];
  const BYTE* got[kAhead + 2];  // the rows from emit - 1 on
  Lane lane[2];
  lane[0].busy = lane[1].busy = false;
  DWORD next = 1, emit = 1;  // the next row to start, to hand over
  got[0] = src.get(0);
  auto row = [&](DWORD r) { return got[r % (kAhead + 2)]; };
  for (;;) {
    while (emit < next && staged[emit % kAhead] != kNotDone) {
      HandOver(s, stage[emit % kAhead], staged[emit % kAhead]);
      ++emit;
    }
    if (s.done()) return;
    for (Lane& l : lane) {
      while (!l.busy && next < rows && next - emit < kAhead) {
        const DWORD r = next++;
        got[r % (kAhead + 2)] = src.get(r);
        StartRow<true>(l.c, row(r), row(r - 1), n);
        if (r == emit && !lane[0].busy && !lane[1].busy && (!ahead || !l.c.often)) {
          // Nothing under way or waiting before it: straight to the sink.
          straight(r, l.c);
          ++emit;
          if (s.done()) return;
          continue;
        }
        staged[r % kAhead] = kNotDone;
        if (!l.c.often) {
          staged[r % kAhead] = static_cast<DWORD>(EndRow<true>(l.c, RowAt{stage[r % kAhead], 0}) - stage[r % kAhead]);
          continue;
        }
        l.at = RowAt{stage[r % kAhead], 0};
        l.row = r;
        l.busy = true;
      }
    }
    if (!lane[0].busy && !lane[1].busy) {
      if (emit == next && next >= rows) return;
      continue;
    }
    if (lane[0].busy && lane[1].busy) {
      RowAt a = lane[0].at, b = lane[1].at;
      const BYTE* ca = lane[0].c.cur;
      const BYTE* cb = lane[1].c.cur;
      const DWORD last = n - 8;  // rows coded ahead are longer
      while (a.i <= last && b.i <= last) {
        a = OftenItem<true>(a, ca, lane[0].c.above, lane[0].c.next, n);
        b = OftenItem<true>(b, cb, lane[1].c.above, lane[1].c.next, n);
      }
      lane[0].at = a;
      lane[1].at = b;
    }
    // Each row that reached its last eight bytes (alone, the one under way
    // goes on to its end) is finished.
    const bool both = lane[0].busy && lane[1].busy;
    for (Lane& l : lane) {
      if (!l.busy || (both && l.at.i + 8 <= n)) continue;
      const DWORD r = l.row;
      staged[r % kAhead] = static_cast<DWORD>(EndRow<true>(l.c, l.at) - stage[r % kAhead]);
      l.busy = false;
    }
  }
}

// The bitmap's own rows (byteOffset bytes into each), width pixels wide.
RowSource Plain(const BYTE* bits, LONG byteOffset, LONG stride, WORD width, WORD rows) {
  return RowSource{bits, byteOffset, stride, (static_cast<DWORD>(width) + 7) / 8, rows, kAsTheyStand, nullptr, ~0u};
}

// Runs a coder over the channel (write: result 0) or over a counter
// (result: the coded length).
template <class Code>
DWORD WriteOrMeasure(QVCHNL* chnl, BOOL write, Code code) {
  if (write) {
    ChnlSink s{chnl};
    code(s);
    return 0;
  }
  CountSink s;
  code(s);
  return s.n;
}

// Room kept in front of rows coded in the channel's buffer: more than the
// commands that open an image take.
constexpr DWORD kHeadRoom = 96;

// Where rows can be coded at once in the channel's buffer: behind room for
// the opening commands, with cap bytes free for the coded rows (the buffer
// is flushed first when it is too full). NULL when the channel is dead, its
// sink is holding bytes back, or the buffer is too small: the rows are then
// coded twice.
BYTE* CodeSpace(QVCHNL* c, DWORD cap) {
  const DWORD need = kHeadRoom + cap;
  auto usable = [&] { return c->jobId >= 0 && c->sideHeld == 0 && c->buffer != nullptr && need <= c->size; };
  if (!usable()) return nullptr;
  if (c->size - c->held < need) QVFlushChnl(c);
  if (!usable() || c->size - c->held < need) return nullptr;
  return c->buffer + c->held + kHeadRoom;
}

// Appends the n rows coded at from, in the channel's buffer behind what it
// holds now, to the channel's bytes.
void TakeCoded(QVCHNL* c, const BYTE* from, DWORD n) {
  if (n == 0) return;
  std::memmove(c->buffer + c->held, from, n);
  c->held += n;
  c->wrote = 1;
}

// The coded rows to the channel: from its own buffer's free end, or from a
// block of their own.
void PutCoded(QVCHNL* c, const BYTE* from, DWORD n, bool ownBlock) {
  if (ownBlock)
    QVWriteBYTEChnl(c, from, n);
  else
    TakeCoded(c, from, n);
}

// The largest rows coded into a block of their own (a strip of the page is
// at most 64 KB).
constexpr DWORD kScratchMax = 1u << 20;

}  // namespace

void QVCalcRealBodyImage(const BYTE* pBits, LONG stride, WORD width, WORD rows, RECTL* prcl) {
  const DWORD n = (static_cast<DWORD>(width) + 7) / 8;
  const BYTE tail = (width & 7) ? static_cast<BYTE>(0xFF >> (width & 7)) : 0;
  DWORD minLead = static_cast<DWORD>(stride < 0 ? -stride : stride);
  DWORD maxLast = 0, leadingWhiteRows = 0, lastRow = 0;
  bool seen = false;
  for (DWORD r = 0; r < rows; ++r) {
    const BYTE* p = Row(pBits, 0, stride, r);
    // White bytes (0xFF; the last one with the bits past the width) are
    // skipped eight at a time from the front, then from the back.
    DWORD lead = 0, last = 0;
    if (n) {
      const DWORD body = n - 1;
      lead = RunOf(p, 0xFF, 0, body);
      if (lead == body && static_cast<BYTE>(p[body] | tail) == 0xFF) {
        lead = n;  // a white row
      } else if (static_cast<BYTE>(p[body] | tail) != 0xFF) {
        last = n;
      } else {
        last = body;
        while (last >= lead + 8 && Load8(p + last - 8) == ~0ull) last -= 8;
        while (p[last - 1] == 0xFF) --last;
      }
    }
    if (lead < minLead) minLead = lead;
    if (last > maxLast) maxLast = last;
    if (last) {
      if (!seen) leadingWhiteRows = r;
      seen = true;
      lastRow = r + 1;
    }
  }
  if (!seen) leadingWhiteRows = rows;
  prcl->left = static_cast<LONG>(8 * minLead);
  prcl->right = seen ? static_cast<LONG>(8 * maxLast) : prcl->left;
  prcl->top = static_cast<LONG>(leadingWhiteRows);
  prcl->bottom = seen ? static_cast<LONG>(lastRow) : prcl->top;
}

void MyLineImageInvert(BYTE* p, DWORD count) {
  for (DWORD i = 0; i < count; ++i) p[i] = static_cast<BYTE>(~p[i]);
}

void QVInvertImage(BYTE* pBits, LONG x, LONG stride, WORD width, WORD rows) {
  const DWORD n = (static_cast<DWORD>(width) + 7) / 8;
  for (DWORD r = 0; r < rows; ++r)
    MyLineImageInvert(pBits + static_cast<ptrdiff_t>(stride) * static_cast<ptrdiff_t>(r) + x / 8, n);
}

DWORD QVCompImage(QVCHNL* chnl, const BYTE* pBits, LONG byteOffset, LONG stride, WORD width, WORD rows,
                  BOOL write) {
  return WriteOrMeasure(chnl, write, [&](auto& s) { RunLength(s, Plain(pBits, byteOffset, stride, width, rows), rows); });
}

DWORD QVRasterCompImage(QVCHNL* chnl, const BYTE* pBits, LONG byteOffset, LONG stride, WORD width, WORD rows,
                        BOOL write) {
  return WriteOrMeasure(chnl, write, [&](auto& s) { RowDelta(s, Plain(pBits, byteOffset, stride, width, rows), rows); });
}

DWORD QVOutRasterData(QVCHNL* chnl, BYTE data, BYTE header, DWORD count, const BYTE* literal, BOOL write) {
  return WriteOrMeasure(chnl, write, [&](auto& s) {
    if (header < 0x80) {
      s.put(header);
      if (literal && count) s.put(literal, count);
    } else if (header == 0x80 && count == 0) {
      s.put(0x80);
    } else {
      ItemHeader(s, static_cast<BYTE>(header & 0xC0), count);
      if ((header & 0xC0) == 0xC0) s.put(data);
    }
  });
}

DWORD QVCompImageToBuffer(const BYTE* pBits, LONG byteOffset, LONG stride, WORD width, WORD rows, BYTE* out,
                          DWORD cap) {
  BufSink s{out, cap};
  RunLength(s, Plain(pBits, byteOffset, stride, width, rows), rows);
  return s.n;
}

DWORD QVRasterCompImageToBuffer(const BYTE* pBits, LONG byteOffset, LONG stride, WORD width, WORD rows, BYTE* out,
                                DWORD cap) {
  BufSink s{out, cap};
  RowDelta(s, Plain(pBits, byteOffset, stride, width, rows), rows);
  return s.n;
}

void QVOutputImage(QVDEV* dev, const BYTE* pBits, LONG x, LONG stride, WORD width, WORD rows, BOOL compress,
                   INT kind) {
  QVOutputImageAs(dev, pBits, x, stride, width, rows, compress, kind, kAsTheyStand);
}

void QVOutputImageAs(QVDEV* dev, const BYTE* pBits, LONG x, LONG stride, WORD width, WORD rows, BOOL compress,
                     INT kind, QVROWFORM form) {
  const DWORD n = (static_cast<DWORD>(width) + 7) / 8;
  if (n == 0 || rows == 0 || pBits == nullptr) return;
  DWORD size = n * rows;
  if (stride == 0) stride = static_cast<LONG>(n);
  BYTE work[3 * kRowBytesMax];
  const bool changes = ChangesBytes(form);
  const RowSource src{pBits, x / 8, stride, n, rows, form, changes ? work : nullptr,
                      changes ? static_cast<DWORD>(sizeof work / n) : ~0u};
  const bool rules40 = dev->caps->imageRules == QV_IMAGE_RULES_40;
  bool comp = compress && dev->job->rasterOption;
  if (!rules40) {
    if (!(dev->caps->caps1 & QV_CAP_COMPRESS)) comp = false;
    if ((dev->caps->caps1 & QV_CAP_COMPRESS_BITMAP_ONLY) && kind != QV_IMAGE_BITMAP) comp = false;
  }
  const bool delta = dev->caps->rasterCaps != 0 && kind == QV_IMAGE_BITMAP;
  // Compressed only when it saves more than 8 bytes: the rows are coded
  // once into the channel's buffer where it has room (coded), else
  // measured here and coded again as they are written.
  const BYTE* coded = nullptr;
  // Where the channel's buffer cannot hold them, the rows are coded once
  // into a block of their own instead (up to kScratchMax bytes).
  std::unique_ptr<BYTE[]> scratch;
  if (comp) {
    DWORD measured = size;
    if (size > 8) {
      BYTE* space = CodeSpace(dev->chnl, size - 8);
      if (space == nullptr && size - 8 <= kScratchMax) {
        scratch.reset(new (std::nothrow) BYTE[size - 8]);
        space = scratch.get();
      }
      if (space) {
        SpanSink s{space, size - 8};
        if (delta)
          RowDelta(s, src, rows);
        else
          RunLength(s, src, rows);
        measured = s.n;
        coded = space;
      } else {
        measured = delta ? WriteOrMeasure(dev->chnl, 0, [&](auto& s) { RowDelta(s, src, rows); })
                         : WriteOrMeasure(dev->chnl, 0, [&](auto& s) { RunLength(s, src, rows); });
      }
    }
    if (measured + 8 < size)
      size = measured;
    else
      comp = false;
  }
  if (comp && delta) {
    QVPrintChnl(dev->chnl, GS "4;%d;%d;%dbrI", static_cast<INT>(width), static_cast<INT>(rows), 0);
    QVPrintChnl(dev->chnl, GS "%lr{I", static_cast<LONG>(size));
    if (coded)
      PutCoded(dev->chnl, coded, size, scratch != nullptr);
    else
      WriteOrMeasure(dev->chnl, 1, [&](auto& s) { RowDelta(s, src, rows); });
    QVPrintChnl(dev->chnl, GS "erI");
    return;
  }
  if (comp) QVPrintChnl(dev->chnl, GS_V_bcI, QV_COMP_MODE_RUNLENGTH);
  DWORD fill = (dev->caps->caps1 & QV_CAP_NO_FILL_BYTE) ? 0 : size % 2;
  if (rules40) fill = !comp && dev->caps->evenImageBytes ? size % 2 : 0;
  QVPrintChnl(dev->chnl, GS "%l;%d;%d;%dbi{I", static_cast<LONG>(size + fill), static_cast<INT>(width),
              static_cast<INT>(rows), 0);
  if (comp) {
    if (coded)
      PutCoded(dev->chnl, coded, size, scratch != nullptr);
    else
      WriteOrMeasure(dev->chnl, 1, [&](auto& s) { RunLength(s, src, rows); });
    if (fill) QVWriteCharChnl(dev->chnl, 0);
    QVPrintChnl(dev->chnl, GS_V_bcI, 0);
  } else {
    for (DWORD r = 0; r < rows; ++r) QVWriteBYTEChnl(dev->chnl, src.get(r), n);
    if (fill) QVWriteCharChnl(dev->chnl, 0);
  }
}

LONG QVStripRows(LONG cx, LONG cy) {
  const LONG b = (cx + 7) / 8;
  if (b <= 0 || cy <= 0) return 0;
  LONG r = QV_STRIP_MAX / b;
  if (r < cy && r > 15) r &= ~15L;
  if (r >= cy) r = cy;
  // A row wider than a strip still goes out, one row at a time.
  if (r < 1) r = 1;
  return r;
}

void QVRasterPrologue(QVDEV* dev) {
  QVSetPFBColor(dev, 100);
  // In the logic mode the strips are drawn as glyphs are: the pen's black
  // where they are black, the page kept where they are white. A pen copy
  // would paint the pen over every strip's whole box.
  if (dev->ps->textScreenMode == 1)
    QVSetLogicMode(dev, 0xB8, 2, 1);
  else
    QVSetBkMode(dev, 2);
}

void QVScanStrips(QVDEV* dev, SURFOBJ* pso, LONG rows, LONG ox, LONG oy) {
  if (pso == nullptr || pso->pvScan0 == nullptr || pso->iBitmapFormat != BMF_1BPP) return;
  LONG cx = pso->sizlBitmap.cx;
  if (cx > QV_IMAGE_WIDTH_MAX) cx = QV_IMAGE_WIDTH_MAX;
  LONG cy = rows < pso->sizlBitmap.cy ? rows : pso->sizlBitmap.cy;
  const LONG per = QVStripRows(cx, cy);
  if (per <= 0) return;
  const LONG stride = pso->lDelta;
  BYTE* strip = static_cast<BYTE*>(pso->pvScan0);
  // The bits past the width in a row's last byte are nobody's pixels: the
  // box counts them as white, so they must go out white too.
  if (cx & 7) {
    const BYTE pad = static_cast<BYTE>(0xFF >> (cx & 7));
    for (LONG y = 0; y < cy; ++y) strip[static_cast<ptrdiff_t>(stride) * y + (cx - 1) / 8] |= pad;
  }
  for (LONG y = 0; y < cy; y += per) {
    const LONG n = cy - y < per ? cy - y : per;
    RECTL box;
    QVCalcRealBodyImage(strip, stride, static_cast<WORD>(cx), static_cast<WORD>(n), &box);
    if (box.right > box.left && box.bottom > box.top) {
      BYTE* first = strip + static_cast<ptrdiff_t>(stride) * box.top;
      const WORD w = static_cast<WORD>(box.right - box.left), h = static_cast<WORD>(box.bottom - box.top);
      QVInvertImage(first, box.left, stride, w, h);
      QVSetCP(dev->ps, dev->chnl, box.left + ox, box.top + oy + y);
      QVOutputImage(dev, first, box.left, stride, w, h, 1, QV_IMAGE_BITMAP);
    }
    strip += static_cast<ptrdiff_t>(stride) * n;
  }
}
