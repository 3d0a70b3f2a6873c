// Raster-operation blitters. One template walk per operand shape, instantiated
// once per operation index, so each table entry is its own straight-line
// procedure: edge units are masked, middle units are plain.
#include "win95/engine/blit.h"

#include <cstring>
#include <initializer_list>

namespace {

// Combines source, pattern and destination pixels under a ROP3 code, with 1 meaning ink. A code
// goes through kRopMap to a small operation index, and that index selects a procedure from the
// table for the shape at hand: source rows in 32-, 16- or 8-bit units, single spans, or
// rectangles. Row procedures shift the source into place and move the pattern row on in BlitDest
// and RasterState, the 32-bit ones also the destination; span and rectangle procedures leave both
// structures as they were. The index lists below decide which table entries get a real procedure
// and which an empty one.
constexpr bool In(int i, std::initializer_list<int> set) {
  for (int v : set)
    if (v == i) return true;
  return false;
}

// Ink form of each operation (S source, P pattern, D destination, 1 = ink).
template <int I, typename U>
inline U InkOp(U S, U P, U D) {
  // ROP3 codes are defined with 1 as white, so each formula here is the code's function with
  // operands and result inverted: 0x88, D & S in white terms, becomes D | S at index 1. The casts
  // cut results back to U, since ~ on a BYTE or WORD yields an int.
  if constexpr (I == 0) return static_cast<U>(~U(0));
  else if constexpr (I == 1) return D | S;
  else if constexpr (I == 2) return D | P;
  else if constexpr (I == 3) return D | (S & P);
  else if constexpr (I == 4) return D & static_cast<U>(~(S & P));
  else if constexpr (I == 5) return D & static_cast<U>(~P);
  else if constexpr (I == 6) return (S & P) | (static_cast<U>(~S) & D);
  else if constexpr (I == 7) return D & static_cast<U>(~S);
  else if constexpr (I == 8) return S;
  else if constexpr (I == 9) return S & (P | D);
  else if constexpr (I == 10) return D & S;
  else if constexpr (I == 11) return D & S & static_cast<U>(~P);
  else if constexpr (I == 12) return S & P;
  else if constexpr (I == 13) return U(0);
  else if constexpr (I == 14) return P;
  else if constexpr (I == 15) return static_cast<U>(~P);
  else if constexpr (I == 16) return D | static_cast<U>(~P);
  else if constexpr (I == 17) return D & P;
  else if constexpr (I == 18) return static_cast<U>(~D);
  else if constexpr (I == 19) return P | static_cast<U>(~D);
  else if constexpr (I == 20) return P & static_cast<U>(~D);
  else if constexpr (I == 21) return static_cast<U>(~P & ~D);
  else if constexpr (I == 22) return static_cast<U>(~(P & D));
  else if constexpr (I == 23) return D ^ P;
  else if constexpr (I == 24) return static_cast<U>(~(D ^ P));
  else if constexpr (I == 25) return static_cast<U>(~(D ^ S));
  else if constexpr (I == 26) return (S & D) | (static_cast<U>(~S) & P);
  else if constexpr (I == 27) return D | static_cast<U>(~S);
  else if constexpr (I == 28) return static_cast<U>(~(D & S));
  else if constexpr (I == 29) return static_cast<U>(~S);
  else if constexpr (I == 30) return S | P;
  else if constexpr (I == 31) return D & P & static_cast<U>(~S);
  else if constexpr (I == 32) return S | static_cast<U>(~D);
  else return D;
}

// Row tables: 0 and 13 copy the source (the renderer hands them an all-ink
// or all-paper row).
template <int I, typename U>
inline U RowOp(U S, U P, U D) {
  if constexpr (I == 0 || I == 13) return S;
  else return InkOp<I, U>(S, P, D);
}

// Span and rectangle tables: the operation with a source of all ink.
template <int I>
inline DWORD SpanOp(DWORD P, DWORD D) {
  // With S all ones the formulas collapse: index 1 becomes solid ink, index 7 becomes paper, and
  // index 6 becomes the plain pattern.
  return InkOp<I, DWORD>(~DWORD(0), P, D);
}

constexpr bool RowHasProc(int i) { return !In(i, {14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 33}); }
// Has to agree with InkOp. An index that reads P but is not listed here would see P as 0 and would
// not advance the pattern row.
constexpr bool RowUsesPattern(int i) { return In(i, {2, 3, 4, 5, 6, 9, 11, 12, 19, 26, 30, 31}); }
constexpr bool RowReadsSource(int i) { return !In(i, {2, 5, 19}); }
// For these the edges and the count describe the destination directly: RowBlit takes count instead
// of count2 and applies no shift.
constexpr bool RowDestTerms(int i) { return In(i, {2, 5}); }
constexpr bool SpanConstant(int i) { return In(i, {0, 1, 7, 8, 13, 18}); }
constexpr bool SpanPatterned(int i) {
  return In(i, {2, 3, 4, 5, 6, 9, 11, 12, 14, 15, 16, 17, 19, 20, 21, 22, 23, 24});
}

template <typename U>
inline U Load(const BYTE* p) {
  // Going through memcpy allows any alignment and avoids aliasing trouble.
  U v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename U>
inline void Store(BYTE* p, U v) {
  std::memcpy(p, &v, sizeof v);
}
// Memory order <-> display order (most significant bit = leftmost pixel).
template <typename U>
inline U Be(U v) {
  // A left shift moves pixels left only if the leftmost one is the top bit. Bytes 80 00 00 00 load
  // as 0x00000080 on a little-endian machine and swap to 0x80000000.
  if constexpr (sizeof(U) == 4) return __builtin_bswap32(v);
  else if constexpr (sizeof(U) == 2) return __builtin_bswap16(v);
  else return v;
}
template <typename U>
constexpr U kAll = static_cast<U>(~U(0));

template <typename U>
inline int UnitShift(const RasterState* rs) {
  // Each unit width has its own shift field. Masking keeps the shift below the width, so the shift
  // by w - s in RowBlit stays defined whenever s is not zero.
  if constexpr (sizeof(U) == 4) return rs->shift & 31;
  else if constexpr (sizeof(U) == 2) return rs->shift16 & 15;
  else return rs->byteShift & 7;
}

// Walks one row, keeping the pixels pushed out of each source unit as a carry for the next
// destination unit. A mask is shifted along with the data, so pixels outside the edges keep their
// old value.
template <int I, typename U>
void RowBlit(const BlitSource* src, BlitDest* d, RasterState* rs) {
  constexpr int w = static_cast<int>(sizeof(U) * 8);
  constexpr size_t z = sizeof(U);
  constexpr bool pat = RowUsesPattern(I);
  constexpr bool reads = RowReadsSource(I);
  constexpr bool destTerms = RowDestTerms(I);
  const LONG n = destTerms ? src->count : src->count2;
  const BYTE* sp = src->ptr2;
  if constexpr (w == 8) sp += rs->byteOffset;
  const int s = destTerms ? 0 : UnitShift<U>(rs);
  const int L = rs->leftEdge & (w - 1);
  const int R = rs->rightEdge & (w - 1);
  BYTE* dp = d->dest;
  const BYTE* T = rs->currentPatternRow;
  // A local copy, so the next row starts again at the same column. Both c and k count units of U,
  // which makes a pattern row k * z bytes long.
  LONG c = d->patternColumn;
  const LONG k = rs->patternDwords;

  // Writes one destination unit: v and m in memory order.
  auto put = [&](BYTE* p, U v, U m) {
    U D = Load<U>(p);
    U P = 0;
    if constexpr (pat) {
      P = Load<U>(T + static_cast<size_t>(c) * z);
      if (++c >= k) c = 0;
    }
    U r = RowOp<I, U>(v, P, D);
    Store<U>(p, static_cast<U>((r & m) | (D & static_cast<U>(~m))));
  };
  // For units lying wholly inside the row, so no merge is needed. It steps the pattern column just
  // as put does; each destination unit must go through exactly one of the two or the pattern slips
  // sideways.
  auto putFull = [&](BYTE* p, U v) {
    U D = Load<U>(p);
    U P = 0;
    if constexpr (pat) {
      P = Load<U>(T + static_cast<size_t>(c) * z);
      if (++c >= k) c = 0;
    }
    Store<U>(p, RowOp<I, U>(v, P, D));
  };
  auto srcUnit = [&](LONG i) -> U {  // display order
    if constexpr (reads) return Be<U>(Load<U>(sp + static_cast<size_t>(i) * z));
    else return 0;
  };

  if (n > 0) {
    // L pixels are cut at the left and R at the right: for 32 bits, L = 3 gives 0x1FFFFFFF and R =
    // 5 gives 0xFFFFFFE0.
    const U lm = static_cast<U>(kAll<U> >> L);  // display order
    const U rm = static_cast<U>(kAll<U> << R);
    // Kept apart from the shifted walk because there a shift of 0 would mean shifting by the full
    // width, which is undefined for 32 bits.
    if (s == 0) {
      if (n == 1) {
        U m = lm & rm;
        put(dp, Be<U>(static_cast<U>(srcUnit(0) & m)), Be<U>(m));
      } else {
        put(dp, Be<U>(static_cast<U>(srcUnit(0) & lm)), Be<U>(lm));
        for (LONG i = 1; i < n - 1; ++i) {
          // With no shift the unit can stay in memory order, saving both byte swaps.
          if constexpr (reads) putFull(dp + i * z, Load<U>(sp + i * z));
          else putFull(dp + i * z, 0);
        }
        put(dp + (n - 1) * z, Be<U>(static_cast<U>(srcUnit(n - 1) & rm)), Be<U>(rm));
      }
    } else {
      const int cs = w - s;
      U m0 = (n == 1) ? static_cast<U>(lm & rm) : lm;
      U u0 = static_cast<U>(srcUnit(0) & m0);
      BYTE* p = dp;
      // When this fails, all kept pixels of the first unit land in the following one. Nothing is
      // written and p stays put, so dest must already point at the unit that receives the first
      // pixel.
      if (L + s < w) {
        put(p, Be<U>(static_cast<U>(u0 >> s)), Be<U>(static_cast<U>(m0 >> s)));
        p += z;
      }
      U carry = static_cast<U>(u0 << cs);
      U carryMask = static_cast<U>(m0 << cs);
      if (n >= 2) {
        // Second unit: its carry mask may still be partial.
        U mu = (n == 2) ? rm : kAll<U>;
        U u = static_cast<U>(srcUnit(1) & mu);
        // With L = 28 and s = 7 the first unit leaves carryMask at 0x1E000000, so the three
        // leftmost pixels here must survive.
        put(p, Be<U>(static_cast<U>(carry | (u >> s))), Be<U>(static_cast<U>(carryMask | (mu >> s))));
        p += z;
        carry = static_cast<U>(u << cs);
        carryMask = static_cast<U>(mu << cs);
        // Middle units: whole.
        for (LONG i = 2; i < n - 1; ++i) {
          U v = srcUnit(i);
          // From the third unit on the carry comes from a whole unit, so every pixel is replaced
          // and no mask is needed.
          putFull(p, Be<U>(static_cast<U>(carry | (v >> s))));
          p += z;
          carry = static_cast<U>(v << cs);
        }
        if (n >= 3) {
          carryMask = static_cast<U>(kAll<U> << cs);  // the unit before was whole
          U v = static_cast<U>(srcUnit(n - 1) & rm);
          put(p, Be<U>(static_cast<U>(carry | (v >> s))), Be<U>(static_cast<U>(carryMask | (rm >> s))));
          p += z;
          carry = static_cast<U>(v << cs);
          carryMask = static_cast<U>(rm << cs);
        }
      }
      // Tests the mask and not the data, since paper pixels in the carry are zero but must still
      // be written. With R = 5 and s = 7 the mask is 0xC0000000, two pixels; with R >= s it is
      // empty and the next unit is not touched.
      if (carryMask) put(p, Be<U>(carry), Be<U>(carryMask));
    }
  }

  // The narrower widths leave dest alone, so their caller has to move it.
  if constexpr (w == 32) d->dest += static_cast<size_t>(rs->W) * 4;
  if constexpr (pat) {
    // Row number and row pointer move together, and do so even for an empty row, which keeps the
    // pattern in step with the page.
    d->patternRow++;
    if (d->patternRow < rs->patternRows) {
      rs->currentPatternRow += static_cast<size_t>(k) * z;
    } else {
      d->patternRow = 0;
      rs->currentPatternRow = rs->patternBits;
    }
  }
}

// One span of one row: n units from p, first masked by L, last by R.
template <int I, bool Pat>
inline void SpanWalk(BYTE* p, LONG n, int L, int R, const BYTE* T, LONG c, LONG k) {
  if (n <= 0) return;
  auto put = [&](BYTE* q, DWORD m) {
    DWORD D = Load<DWORD>(q);
    DWORD P = 0;
    if constexpr (Pat) {
      P = Load<DWORD>(T + static_cast<size_t>(c) * 4);
      if (++c >= k) c = 0;
    }
    DWORD r = SpanOp<I>(P, D);
    Store<DWORD>(q, (r & m) | (D & ~m));
  };
  // These tables are already in memory order, so the span walk needs no byte swaps.
  const DWORD lm = kLeftMask32[L & 31], rm = kRightMask32[R & 31];
  if (n == 1) {
    put(p, lm & rm);
    return;
  }
  put(p, lm);
  BYTE* q = p + 4;
  for (LONG i = 1; i < n - 1; ++i, q += 4) {
    DWORD D = Load<DWORD>(q);
    DWORD P = 0;
    if constexpr (Pat) {
      P = Load<DWORD>(T + static_cast<size_t>(c) * 4);
      if (++c >= k) c = 0;
    }
    Store<DWORD>(q, SpanOp<I>(P, D));
  }
  // The loop has left q on the last unit, p + 4 * (n - 1).
  put(q, rm);
}

// The procedure signature has the right edge before the left, while SpanWalk takes left first; the
// second argument is ignored.
template <int I>
void SpanBlitConst(LONG n, LONG, LONG R, LONG L, BlitDest* d, RasterState*) {
  SpanWalk<I, false>(d->dest, n, L, R, nullptr, 0, 1);
}

// Moves neither the pattern row nor the destination on: the caller sets currentPatternRow and
// patternColumn for each span.
template <int I>
void SpanBlitPattern(LONG n, LONG, LONG R, LONG L, BlitDest* d, RasterState* rs) {
  SpanWalk<I, true>(d->dest, n, L, R, rs->currentPatternRow, d->patternColumn, rs->patternDwords);
}

// Takes its edges from rs, not from arguments, and applies them to each row.
template <int I>
void RectBlit(LONG rows, LONG n, BlitDest* d, RasterState* rs) {
  constexpr bool pat = SpanPatterned(I);
  BYTE* p = d->dest;
  const BYTE* T = rs->currentPatternRow;
  LONG prow = d->patternRow;
  const size_t stride = static_cast<size_t>(rs->W) * 4;
  for (LONG r = 0; r < rows; ++r) {
    SpanWalk<I, pat>(p, n, rs->leftEdge, rs->rightEdge, T, d->patternColumn, rs->patternDwords);
    p += stride;
    if constexpr (pat) {
      // patternRow has to match the row currentPatternRow points at on entry, or the wrap comes at
      // the wrong row.
      if (++prow < rs->patternRows) {
        T += static_cast<size_t>(rs->patternDwords) * 4;
      } else {
        prow = 0;
        T = rs->patternBits;
      }
    }
  }
}

// Entries without an operation get an empty procedure, not a null pointer, so the table can be
// called without a test.
template <int I, typename U>
constexpr BlitRowProc RowEntry() {
  if constexpr (RowHasProc(I)) return &RowBlit<I, U>;
  else return &BlitNoRow;
}
template <int I>
constexpr BlitSpanProc SpanEntry() {
  if constexpr (SpanConstant(I)) return &SpanBlitConst<I>;
  else return &BlitNoSpan;
}
template <int I>
constexpr BlitSpanProc SpanPatternEntry() {
  if constexpr (SpanPatterned(I)) return &SpanBlitPattern<I>;
  else return &BlitNoSpan;
}
template <int I>
constexpr BlitRectProc RectEntry() {
  if constexpr (SpanConstant(I) || SpanPatterned(I)) return &RectBlit<I>;
  else return &BlitNoRect;
}

constexpr DWORD BeToMem32(DWORD v) {
  // For example, 0x1FFFFFFF becomes 0xFFFFFF1F.
  return ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
}
constexpr WORD BeToMem16(WORD v) { return static_cast<WORD>(((v & 0xFFu) << 8) | (v >> 8)); }

}  // namespace

// Does nothing at all, so unlike a real 32-bit row procedure it does not advance the destination.
void BlitNoRow(const BlitSource*, BlitDest*, RasterState*) {}
void BlitNoSpan(LONG, LONG, LONG, LONG, BlitDest*, RasterState*) {}
void BlitNoRect(LONG, LONG, BlitDest*, RasterState*) {}

// Has to list as many indexes as kBlitIndexes: a shorter list would leave null pointers at the end
// of the procedure tables.
#define KRT_E34(F)                                                                                              \
  F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9), F(10), F(11), F(12), F(13), F(14), F(15), F(16), \
      F(17), F(18), F(19), F(20), F(21), F(22), F(23), F(24), F(25), F(26), F(27), F(28), F(29), F(30), F(31),  \
      F(32), F(33)

#define KRT_ROW32(i) RowEntry<i, DWORD>()
#define KRT_ROW16(i) RowEntry<i, WORD>()
#define KRT_ROW8(i) RowEntry<i, BYTE>()
#define KRT_SPAN(i) SpanEntry<i>()
#define KRT_SPANP(i) SpanPatternEntry<i>()
#define KRT_RECT(i) RectEntry<i>()

const BlitRowProc kRowBlit32[kBlitIndexes] = {KRT_E34(KRT_ROW32)};
const BlitRowProc kRowBlit16[kBlitIndexes] = {KRT_E34(KRT_ROW16)};
const BlitRowProc kRowBlit8[kBlitIndexes] = {KRT_E34(KRT_ROW8)};
const BlitSpanProc kSpanBlit[kBlitIndexes] = {KRT_E34(KRT_SPAN)};
const BlitSpanProc kSpanPatternBlit[kBlitIndexes] = {KRT_E34(KRT_SPANP)};
const BlitRectProc kRectBlit[kBlitIndexes] = {KRT_E34(KRT_RECT)};

// In index order, like kIndexRop; a new index needs an entry in both.
const BYTE kRopCost[kBlitIndexes] = {1, 1, 2, 2, 2, 2, 2, 1, 1, 2, 1, 2, 2, 1, 1, 1, 2,
                                     2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 2, 2, 1, 1};

namespace {
// ROP3 code of each index.
constexpr BYTE kIndexRop[kBlitIndexes] = {0x00, 0x88, 0xA0, 0xA8, 0xAB, 0xAF, 0xB8, 0xBB, 0xCC, 0xEC, 0xEE, 0xEF,
                                          0xFC, 0xFF, 0xF0, 0x0F, 0x0A, 0xFA, 0x55, 0x50, 0xF5, 0x5F, 0x05, 0xA5,
                                          0x5A, 0x66, 0xE2, 0x22, 0x11, 0x33, 0xC0, 0xFB, 0x44, 0xAA};
struct RopMapTable {
  BYTE v[256];
};
constexpr RopMapTable MakeRopMap() {
  RopMapTable t{};
  // Codes without an index of their own fall back to index 1, D | S; RopAccepted relies on this to
  // recognize them.
  for (int i = 0; i < 256; ++i) t.v[i] = 1;
  for (int i = 0; i < kBlitIndexes; ++i) t.v[kIndexRop[i]] = static_cast<BYTE>(i);
  return t;
}
constexpr RopMapTable kMap = MakeRopMap();

struct Masks {
  DWORD l32[32], r32[32];
  WORD l16[16], r16[16];
  BYTE l8[8], r8[8];
};
constexpr Masks MakeMasks() {
  Masks m{};
  for (int i = 0; i < 32; ++i) {
    // Entry i drops the first i pixels in the left tables and the last i in the right ones; r32[7]
    // is 0xFFFFFF80, stored as 0x80FFFFFF.
    m.l32[i] = BeToMem32(0xFFFFFFFFu >> i);
    m.r32[i] = BeToMem32(0xFFFFFFFFu << i);
  }
  for (int i = 0; i < 16; ++i) {
    m.l16[i] = BeToMem16(static_cast<WORD>(0xFFFFu >> i));
    m.r16[i] = BeToMem16(static_cast<WORD>(0xFFFFu << i));
  }
  for (int i = 0; i < 8; ++i) {
    m.l8[i] = static_cast<BYTE>(0xFFu >> i);
    m.r8[i] = static_cast<BYTE>(0xFFu << i);
  }
  return m;
}
constexpr Masks kMasks = MakeMasks();

}  // namespace

#define KRT_M256(i) kMap.v[i]
// An array cannot be initialized from another array, so the macros spell out each element of the
// compile-time table.
const BYTE kRopMap[256] = {
#define KRT_R16(b)                                                                                              \
  KRT_M256(b + 0), KRT_M256(b + 1), KRT_M256(b + 2), KRT_M256(b + 3), KRT_M256(b + 4), KRT_M256(b + 5),        \
      KRT_M256(b + 6), KRT_M256(b + 7), KRT_M256(b + 8), KRT_M256(b + 9), KRT_M256(b + 10), KRT_M256(b + 11), \
      KRT_M256(b + 12), KRT_M256(b + 13), KRT_M256(b + 14), KRT_M256(b + 15)
    KRT_R16(0),   KRT_R16(16),  KRT_R16(32),  KRT_R16(48),  KRT_R16(64),  KRT_R16(80),  KRT_R16(96),  KRT_R16(112),
    KRT_R16(128), KRT_R16(144), KRT_R16(160), KRT_R16(176), KRT_R16(192), KRT_R16(208), KRT_R16(224), KRT_R16(240)};
#undef KRT_R16

#define KRT_MI(a, i) kMasks.a[i]
#define KRT_M8(a, b) KRT_MI(a, b), KRT_MI(a, b + 1), KRT_MI(a, b + 2), KRT_MI(a, b + 3), KRT_MI(a, b + 4), \
                     KRT_MI(a, b + 5), KRT_MI(a, b + 6), KRT_MI(a, b + 7)
const DWORD kLeftMask32[32] = {KRT_M8(l32, 0), KRT_M8(l32, 8), KRT_M8(l32, 16), KRT_M8(l32, 24)};
const DWORD kRightMask32[32] = {KRT_M8(r32, 0), KRT_M8(r32, 8), KRT_M8(r32, 16), KRT_M8(r32, 24)};
const WORD kLeftMask16[16] = {KRT_M8(l16, 0), KRT_M8(l16, 8)};
const WORD kRightMask16[16] = {KRT_M8(r16, 0), KRT_M8(r16, 8)};
const BYTE kLeftMask8[8] = {KRT_M8(l8, 0)};
const BYTE kRightMask8[8] = {KRT_M8(r8, 0)};

// Index 1 is both the fallback and the proper index of 0x88, so that code has to be let through by
// name.
bool RopAccepted(BYTE rop) { return rop == 0x88 || kRopMap[rop] != 1; }

bool RopNeedsPattern(LONG rop) {
  // The pattern selects the high or low nibble of a ROP3 code, so a code with equal nibbles, such
  // as 204 (0xCC), does not depend on it. Listed are the codes of that kind that RopAccepted
  // takes; bits above the low byte are ignored.
  switch (rop & 0xFF) {
    case 0: case 17: case 34: case 51: case 68: case 85: case 102: case 136:
    case 170: case 187: case 204: case 238: case 255:
      return false;
    default:
      return true;
  }
}
