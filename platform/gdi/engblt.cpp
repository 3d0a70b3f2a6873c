// The engine's bit-block transfers and stretches into bitmaps, and their
// way onto device surfaces through the driver's DrvCopyBits.
#include "platform/gdi/engblt.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/base/lasterror.h"
#include "platform/gdi/ddi_host.h"
#include "platform/gdi/engsurf.h"

namespace {

BOOL Fail(DWORD err) {
  SetLastError(err);
  return FALSE;
}

std::atomic<ULONG> g_copyBacks{0};
std::atomic<bool> g_byPixel{false};  // KrtEngBltByPixel
// Depth of the engine's own DrvCopyBits calls on this thread: a driver
// that answers a write-back by handing the same work to the engine again
// is refused instead of recursing without end.
thread_local int t_depth = 0;

// 16 x 16 ordered screen, thresholds 0..254, built once.
struct Screen {
  BYTE thr[16][16];
  Screen() {
    // Bayer's dispersed-dot order: the bits of x xor y and of y
    // interleaved, lowest bit first.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        unsigned v = 0;
        for (int bit = 0; bit < 4; ++bit) {
          const unsigned xb = (x >> bit) & 1, yb = (y >> bit) & 1;
          v |= ((xb ^ yb) << (2 * (3 - bit) + 1)) | (yb << (2 * (3 - bit)));
        }
        thr[y][x] = static_cast<BYTE>(v * 255 / 256);
      }
  }
};
const Screen& Scr() {
  static const Screen s;
  return s;
}


bool HasBits(const SURFOBJ* pso) { return pso && pso->pvScan0 && KrtEngBitsPerPixel(pso->iBitmapFormat) != 0; }
bool Writable(const SURFOBJ* pso) {
  if (!HasBits(pso)) return false;
  const ULONG b = KrtEngBitsPerPixel(pso->iBitmapFormat);
  return b == 1 || b == 8 || b == 24 || b == 32;
}

inline BYTE* Row(const SURFOBJ* pso, LONG y) {
  return static_cast<BYTE*>(pso->pvScan0) + static_cast<ptrdiff_t>(pso->lDelta) * y;
}

// The raw pixel x of row r: an index for 1, 4 and 8 bpp, the packed value
// otherwise.
inline ULONG RawIn(const BYTE* r, LONG x, ULONG fmt) {
  switch (fmt) {
    case BMF_1BPP: return (r[x >> 3] >> (7 - (x & 7))) & 1;
    case BMF_4BPP: return (x & 1) ? (r[x >> 1] & 0xF) : (r[x >> 1] >> 4);
    case BMF_8BPP: return r[x];
    case BMF_16BPP: return static_cast<ULONG>(r[2 * x] | (r[2 * x + 1] << 8));
    case BMF_24BPP: return static_cast<ULONG>(r[3 * x] | (r[3 * x + 1] << 8) | (r[3 * x + 2] << 16));
    case BMF_32BPP: return static_cast<ULONG>(r[4 * x] | (r[4 * x + 1] << 8) | (r[4 * x + 2] << 16));
    default: return 0;
  }
}

ULONG Raw(const SURFOBJ* pso, LONG x, LONG y) { return RawIn(Row(pso, y), x, pso->iBitmapFormat); }

// Colour 0x00BBGGRR of a raw source pixel. The translation's source type
// orders the colours it describes: a table entry has red in its low byte
// (type 0, PAL_RGB) or in its third (PAL_BGR), a 5-5-5 pixel red in its top
// field (type 0, PAL_RGB) or in its low one (PAL_BGR); 24- and 32-bpp
// pixels lie blue, green, red in memory whatever the type.
ULONG ColorOf(ULONG raw, ULONG fmt, const XLATEOBJ* pxlo) {
  const bool bgr = pxlo && pxlo->iSrcType == PAL_BGR;
  auto swapRB = [](ULONG c) { return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16); };
  if ((fmt == BMF_1BPP || fmt == BMF_4BPP || fmt == BMF_8BPP) && pxlo && (pxlo->flXlate & XO_TABLE) &&
      pxlo->pulXlate) {
    if (raw >= pxlo->cEntries) return 0xFFFFFF;
    const ULONG c = pxlo->pulXlate[raw] & 0xFFFFFF;
    return bgr ? swapRB(c) : c;
  }
  switch (fmt) {
    case BMF_1BPP: return raw ? 0xFFFFFF : 0;
    case BMF_4BPP: return (raw * 17) * 0x010101;
    case BMF_8BPP: return raw * 0x010101;
    case BMF_16BPP: {
      const ULONG r = ((raw >> 10) & 31) * 255 / 31, g = ((raw >> 5) & 31) * 255 / 31, b = (raw & 31) * 255 / 31;
      const ULONG c = r | (g << 8) | (b << 16);
      return bgr ? swapRB(c) : c;
    }
    case BMF_24BPP:
    case BMF_32BPP: return swapRB(raw);
    default: return 0;
  }
}

inline ULONG GrayOf(ULONG c) { return ((c & 0xFF) * 30 + ((c >> 8) & 0xFF) * 59 + ((c >> 16) & 0xFF) * 11) / 100; }

// A colour as a target pixel value (1 bpp: 1 white; 8 bpp: gray; 24 and
// 32 bpp: blue, green, red in memory order).
ULONG ValueOf(ULONG color, ULONG tfmt) {
  switch (tfmt) {
    case BMF_1BPP: return GrayOf(color) >= 128 ? 1 : 0;
    case BMF_8BPP: return GrayOf(color);
    default: return ((color >> 16) & 0xFF) | (color & 0xFF00) | ((color & 0xFF) << 16);
  }
}

ULONG FullMask(ULONG tfmt) { return tfmt == BMF_1BPP ? 1 : tfmt == BMF_8BPP ? 0xFF : 0xFFFFFF; }

// Pixel x of target row r becomes v.
inline void PutIn(BYTE* r, LONG x, ULONG v, ULONG fmt) {
  switch (fmt) {
    case BMF_1BPP: {
      const BYTE m = static_cast<BYTE>(0x80 >> (x & 7));
      r[x >> 3] = static_cast<BYTE>((v & 1) ? (r[x >> 3] | m) : (r[x >> 3] & ~m));
      break;
    }
    case BMF_8BPP: r[x] = static_cast<BYTE>(v); break;
    case BMF_24BPP:
      r[3 * x] = static_cast<BYTE>(v);
      r[3 * x + 1] = static_cast<BYTE>(v >> 8);
      r[3 * x + 2] = static_cast<BYTE>(v >> 16);
      break;
    case BMF_32BPP:
      r[4 * x] = static_cast<BYTE>(v);
      r[4 * x + 1] = static_cast<BYTE>(v >> 8);
      r[4 * x + 2] = static_cast<BYTE>(v >> 16);
      r[4 * x + 3] = 0;
      break;
    default: break;
  }
}

void Put(const SURFOBJ* pso, LONG x, LONG y, ULONG v) { PutIn(Row(pso, y), x, v, pso->iBitmapFormat); }

// The source pixel as a target value: a 1-bpp source onto a 1-bpp target
// without colour translation keeps its bit.
ULONG SourceValueOf(ULONG raw, ULONG sfmt, const XLATEOBJ* pxlo, ULONG tfmt) {
  if (tfmt == BMF_1BPP && sfmt == BMF_1BPP && !(pxlo && (pxlo->flXlate & XO_TABLE) && pxlo->pulXlate)) return raw;
  return ValueOf(ColorOf(raw, sfmt, pxlo), tfmt);
}

ULONG SourceValue(const SURFOBJ* src, LONG x, LONG y, const XLATEOBJ* pxlo, ULONG tfmt) {
  return SourceValueOf(Raw(src, x, y), src->iBitmapFormat, pxlo, tfmt);
}

// A source read a row at a time through conv(raw): the index formats
// through a table made once over every index, the others pixel by pixel.
template <class Conv>
struct RowReader {
  ULONG fmt;
  Conv conv;
  ULONG table[256];
  RowReader(ULONG f, Conv c) : fmt(f), conv(c) {
    const ULONG n = f == BMF_1BPP ? 2 : f == BMF_4BPP ? 16 : f == BMF_8BPP ? 256 : 0;
    for (ULONG i = 0; i < n; ++i) table[i] = conv(i);
  }
  ULONG operator()(const BYTE* r, LONG x) const {
    switch (fmt) {
      case BMF_1BPP: return table[(r[x >> 3] >> (7 - (x & 7))) & 1];
      case BMF_4BPP: return table[(x & 1) ? (r[x >> 1] & 0xF) : (r[x >> 1] >> 4)];
      case BMF_8BPP: return table[r[x]];
      default: return conv(RawIn(r, x, fmt));
    }
  }
};

bool MaskBit(const SURFOBJ* m, long long x, long long y) {
  if (x < 0 || y < 0 || x >= m->sizlBitmap.cx || y >= m->sizlBitmap.cy) return false;
  return Raw(m, static_cast<LONG>(x), static_cast<LONG>(y)) != 0;
}

inline bool NeedsP(ULONG rop3) { return (((rop3 >> 4) ^ rop3) & 0x0F) != 0; }
inline bool NeedsS(ULONG rop3) { return (((rop3 >> 2) ^ rop3) & 0x33) != 0; }
inline bool NeedsD(ULONG rop3) { return (((rop3 >> 1) ^ rop3) & 0x55) != 0; }

RECTL Ordered(const RECTL& r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

RECTL Meet(RECTL a, const RECTL& b) {
  a.left = std::max(a.left, b.left);
  a.top = std::max(a.top, b.top);
  a.right = std::min(a.right, b.right);
  a.bottom = std::min(a.bottom, b.bottom);
  return a;
}
inline bool Empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

// The clip region's rectangles within lim (device coordinates).
std::vector<RECTL> Pieces(CLIPOBJ* pco, const RECTL& lim) {
  std::vector<RECTL> out;
  if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL) {
    out.push_back(lim);
  } else if (pco->iDComplexity == DC_RECT) {
    out.push_back(Meet(pco->rclBounds, lim));
  } else {
    std::vector<RECTL> all(KrtClipRects(pco, nullptr, 0));
    KrtClipRects(pco, all.data(), static_cast<ULONG>(all.size()));
    for (const RECTL& r : all) out.push_back(Meet(r, lim));
  }
  out.erase(std::remove_if(out.begin(), out.end(), Empty), out.end());
  return out;
}

// Where a drawing lands: a bitmap surface, or the scratch bitmap of a
// device surface whose pixel (0, 0) is device pixel org.
struct Dest {
  SURFOBJ* pso;
  POINTL org;
  RECTL Extent() const { return RECTL{org.x, org.y, org.x + pso->sizlBitmap.cx, org.y + pso->sizlBitmap.cy}; }
};

// --- The bit-block transfer into bits ------------------------------------------
// A pattern copy of one colour, the commonest fill, written a row at a
// time: on 1 bpp the screen repeats every 16 pixels, so a row is two bytes
// laid over and over; on 8 bpp it is one value. Gives the same pixels as
// the general loop below, which handles everything else.
bool FillSolidPattern(const Dest& d, const std::vector<RECTL>& pieces, ULONG color, POINTL org) {
  const ULONG tfmt = d.pso->iBitmapFormat;
  if (tfmt != BMF_1BPP && tfmt != BMF_8BPP) return false;
  const ULONG gray = GrayOf(color);
  // Pixel tx of the target is pixel tx + d.org.x of the device; its place
  // in the screen's row is that less the brush origin. The two bytes of
  // each of the 16 screen rows are worked out once for a gray and a phase
  // and kept for the next fill, which is mostly the same.
  const LONG base = (d.org.x - org.x) & 15;
  thread_local struct {
    bool valid = false;
    ULONG gray = 0;
    LONG base = 0;
    BYTE pat[16][2];
  } kept;
  if (tfmt == BMF_1BPP && !(kept.valid && kept.gray == gray && kept.base == base)) {
    const Screen& scr = Scr();
    for (int row = 0; row < 16; ++row)
      for (int par = 0; par < 2; ++par) {
        BYTE v = 0;
        for (int i = 0; i < 8; ++i)
          if (gray > scr.thr[row][(8 * par + i + base) & 15]) v = static_cast<BYTE>(v | (0x80 >> i));
        kept.pat[row][par] = v;
      }
    kept.valid = true;
    kept.gray = gray;
    kept.base = base;
  }
  for (const RECTL& r : pieces) {
    const LONG a = r.left - d.org.x, b = r.right - d.org.x;
    const LONG first = a >> 3, last = (b - 1) >> 3;
    const BYTE headMask = static_cast<BYTE>(0xFF >> (a & 7)), tailMask = static_cast<BYTE>(0xFF << (7 - ((b - 1) & 7)));
    for (LONG y = r.top; y < r.bottom; ++y) {
      BYTE* row = Row(d.pso, y - d.org.y);
      if (tfmt == BMF_8BPP) {
        std::memset(row + a, static_cast<int>(gray), static_cast<size_t>(b - a));
        continue;
      }
      const BYTE* pat = kept.pat[(y - org.y) & 15];
      for (LONG j = first; j <= last; ++j) {
        BYTE m = 0xFF;
        if (j == first) m = static_cast<BYTE>(m & headMask);
        if (j == last) m = static_cast<BYTE>(m & tailMask);
        row[j] = static_cast<BYTE>((row[j] & ~m) | (pat[j & 1] & m));
      }
    }
  }
  return true;
}

// --- A 1-bpp target a row at a time ---------------------------------------------
// Eight bytes of a 1-bpp row as one number, its first pixel the top bit.
inline uint64_t LoadBig64(const BYTE* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}
inline void StoreBig64(BYTE* p, uint64_t v) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  std::memcpy(p, &v, sizeof v);
}

// Bits n of a row laid out as a target row's bytes: bit o0 + i of the
// target row (bit 7 of a byte first) is bit first + i of the 1-bpp source
// row of rowBits bits, 0 where that lies outside the row. out[0] is the
// target's byte o0 / 8; the bytes that hold the n bits are written whole.
void GatherBits(const BYTE* row, LONG rowBits, long long first, BYTE* out, LONG o0, LONG n) {
  const long long lo = std::max<long long>(0, -first), hi = std::min<long long>(n, rowBits - first);
  const LONG b0 = o0 >> 3, b1 = (o0 + n - 1) >> 3;
  if (lo >= hi) {
    std::memset(out, 0, static_cast<size_t>(b1 - b0 + 1));
    return;
  }
  const long long rowBytes = (static_cast<long long>(rowBits) + 7) / 8;
  // The eight source bits from bit b (0 <= b < rowBits) on.
  auto eight = [&](long long b) -> unsigned {
    const long long q = b >> 3;
    unsigned v = static_cast<unsigned>(row[q]) << 8;
    if (q + 1 < rowBytes) v |= row[q + 1];
    return (v >> (8 - (b & 7))) & 0xFF;
  };
  auto edge = [&](LONG j) {
    const long long ob = static_cast<long long>(j) * 8 - o0;  // index i of the byte's first bit
    const long long kLo = std::clamp<long long>(lo - ob, 0, 8), kHi = std::clamp<long long>(hi - ob, 0, 8);
    if (kLo >= kHi) {
      out[j - b0] = 0;
      return;
    }
    const long long sb = first + ob;
    const unsigned v = sb >= 0 ? eight(sb) : eight(0) >> (-sb);
    const unsigned keep = (0xFFu >> kLo) & (0xFFu << (8 - kHi));
    out[j - b0] = static_cast<BYTE>(v & keep);
  };
  // The bytes whose eight bits all come from the row, each from source
  // bytes q and q + 1 at one shift, are put eight at a time while nine
  // source bytes can be read.
  const LONG whole0 = static_cast<LONG>((o0 + lo + 7) >> 3), whole1 = static_cast<LONG>((o0 + hi) >> 3);
  LONG j = b0;
  for (; j < whole0 && j <= b1; ++j) edge(j);
  if (j < whole1) {
    const long long sb = first + static_cast<long long>(j) * 8 - o0;
    const unsigned sh = static_cast<unsigned>(sb & 7);
    long long q = sb >> 3;
    for (; j + 8 <= whole1 && q + 8 < rowBytes; j += 8, q += 8) {
      uint64_t w = LoadBig64(row + q);
      if (sh) w = (w << sh) | (row[q + 8] >> (8 - sh));
      StoreBig64(out + (j - b0), w);
    }
    for (; j < whole1 && q + 1 < rowBytes; ++j, ++q)
      out[j - b0] = static_cast<BYTE>(sh ? (row[q] << sh) | (row[q + 1] >> (8 - sh)) : row[q]);
  }
  for (; j <= b1; ++j) edge(j);
}

// A ROP3 on 64 pixels of each operand at a time: the common ones by their
// own expressions, any other through its eight minterms, each taken or
// left by a mask rather than a branch.
struct Rop8 {
  ULONG rop3;
  uint64_t m[8];
  explicit Rop8(ULONG r) : rop3(r) {
    for (int k = 0; k < 8; ++k) m[k] = (r >> k) & 1 ? ~0ull : 0;
  }
  uint64_t operator()(uint64_t p, uint64_t s, uint64_t d) const {
    switch (rop3) {
      case 0x00: return 0;
      case 0x33: return ~s;
      case 0x55: return ~d;
      case 0x5A: return p ^ d;
      case 0x66: return s ^ d;
      case 0x88: return s & d;
      case 0xAA: return d;
      case 0xBB: return ~s | d;
      case 0xC0: return p & s;
      case 0xCC: return s;
      case 0xEE: return s | d;
      case 0xF0: return p;
      case 0xFF: return ~0ull;
      default:
        return (m[0] & ~p & ~s & ~d) | (m[1] & ~p & ~s & d) | (m[2] & ~p & s & ~d) | (m[3] & ~p & s & d) |
               (m[4] & p & ~s & ~d) | (m[5] & p & ~s & d) | (m[6] & p & s & ~d) | (m[7] & p & s & d);
    }
  }
};

inline uint64_t Load64(const BYTE* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store64(BYTE* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

// What the pixel-by-pixel road below does, on a 1-bpp target: for each
// row the source's, brush's and mask's bits are laid out as the target
// row's bytes, with the pixels whose source lies outside the source bitmap
// marked to keep, and the ROP4 worked on 64 pixels at a time.
void BltRows1(const Dest& d, SURFOBJ* src, SURFOBJ* mask, XLATEOBJ* pxlo, const RECTL& rcl, POINTL ptSrc,
              POINTL ptMask, const KRT_BRUSHVIEW* view, POINTL org, ULONG rop4, const std::vector<RECTL>& pieces) {
  const ULONG fg = rop4 & 0xFF, bg = (rop4 >> 8) & 0xFF;
  const bool useMask = fg != bg;
  const bool needS = NeedsS(fg) || (useMask && NeedsS(bg)), needP = NeedsP(fg) || (useMask && NeedsP(bg));
  const Rop8 ropFg(fg), ropBg(bg);
  const uint64_t keepFg = NeedsS(fg) ? ~0ull : 0, keepBg = NeedsS(bg) ? ~0ull : 0;
  const Screen& scr = Scr();
  const ULONG sfmt = needS ? src->iBitmapFormat : 0;
  // A 1-bpp source without a colour table keeps its bits as they are.
  const bool bitsAsIs = needS && sfmt == BMF_1BPP && !(pxlo && (pxlo->flXlate & XO_TABLE) && pxlo->pulXlate);
  const RowReader value(sfmt, [&](ULONG raw) -> ULONG { return SourceValueOf(raw, sfmt, pxlo, BMF_1BPP) & 1; });
  // The brush's dot at a device pixel: a hatch in the nearest device
  // colour, anything else through the screen; a brush the engine did not
  // make paints white. A brush that repeats within 16 pixels across gives
  // two bytes a row, laid over and over.
  auto dot = [&](LONG x, LONG y) -> BYTE {
    const ULONG c = view ? KrtBrushViewColorAt(view, x, y, org) : 0xFFFFFF;
    if (view && view->kind == KRT_BRUSH_HATCH) return GrayOf(c) >= 128 ? 1 : 0;
    return GrayOf(c) > scr.thr[(y - org.y) & 15][(x - org.x) & 15] ? 1 : 0;
  };
  const bool byTwoBytes = !view || view->kind != KRT_BRUSH_PATTERN ||
                          (view->pattern && view->pattern->sizlBitmap.cx > 0 && 16 % view->pattern->sizlBitmap.cx == 0);
  std::vector<BYTE> sRow, pRow, mRow;
  for (const RECTL& r : pieces) {
    const LONG a = r.left - d.org.x, b = r.right - d.org.x;  // target pixels
    const LONG ja = a >> 3, jb = (b - 1) >> 3;
    const size_t bytes = static_cast<size_t>(jb - ja + 1);
    const size_t words = (bytes + 7) / 8;
    // The rows are kept from byte ja on, padded to whole words.
    sRow.assign(words * 8, 0);
    pRow.assign(words * 8, 0);
    mRow.assign(words * 8, 0xFF);
    const long long sx0 = static_cast<long long>(ptSrc.x) + r.left - rcl.left;
    const long long mx0 = static_cast<long long>(ptMask.x) + r.left - rcl.left;
    const LONG n = b - a;
    // The pixels whose source column is inside the bitmap.
    std::vector<BYTE> inRow(words * 8, 0), zeros(words * 8, 0);
    const BYTE* vIn = zeros.data();
    if (needS) {
      const long long lo = std::max<long long>(0, -sx0), hi = std::min<long long>(n, src->sizlBitmap.cx - sx0);
      for (LONG j = ja; j <= jb; ++j) {
        const long long ob = static_cast<long long>(j) * 8 - a;
        const long long kLo = std::clamp<long long>(lo - ob, 0, 8), kHi = std::clamp<long long>(hi - ob, 0, 8);
        if (kLo < kHi) inRow[static_cast<size_t>(j - ja)] = static_cast<BYTE>((0xFFu >> kLo) & (0xFFu << (8 - kHi)));
      }
    }
    for (LONG y = r.top; y < r.bottom; ++y) {
      BYTE* trow = Row(d.pso, y - d.org.y) + ja;
      if (needS) {
        const long long sy = static_cast<long long>(ptSrc.y) + y - rcl.top;
        const bool rowIn = sy >= 0 && sy < src->sizlBitmap.cy;
        vIn = rowIn ? inRow.data() : zeros.data();
        if (!rowIn) {
          std::memset(sRow.data(), 0, bytes);
        } else if (bitsAsIs) {
          GatherBits(Row(src, static_cast<LONG>(sy)), src->sizlBitmap.cx, sx0, sRow.data(), a, n);
        } else {
          std::memset(sRow.data(), 0, bytes);
          const BYTE* srow = Row(src, static_cast<LONG>(sy));
          auto put = [&](LONG t, ULONG bit) {
            BYTE& to = sRow[static_cast<size_t>((t >> 3) - ja)];
            to = static_cast<BYTE>(to | (bit << (7 - (t & 7))));
          };
          const LONG x0 = static_cast<LONG>(std::max<long long>(0, -sx0)),
                     x1 = static_cast<LONG>(std::min<long long>(n, src->sizlBitmap.cx - sx0));
          LONG i = x0;
          if (sfmt == BMF_8BPP) {
            // Whole target bytes from eight table lookups.
            const BYTE* g = srow + sx0;
            for (; i < x1 && ((a + i) & 7); ++i) put(a + i, value.table[g[i]]);
            for (; i + 8 <= x1; i += 8) {
              unsigned v = 0;
              for (int k = 0; k < 8; ++k) v = (v << 1) | value.table[g[i + k]];
              sRow[static_cast<size_t>(((a + i) >> 3) - ja)] = static_cast<BYTE>(v);
            }
          }
          for (; i < x1; ++i) put(a + i, value(srow, static_cast<LONG>(sx0 + i)));
        }
      }
      uint64_t pWord = 0;
      if (needP) {
        if (byTwoBytes) {
          BYTE pat[2] = {0, 0};
          for (int k = 0; k < 16; ++k)
            if (dot(d.org.x + k, y)) pat[k >> 3] = static_cast<BYTE>(pat[k >> 3] | (0x80 >> (k & 7)));
          // Every word of the row from byte ja on holds the same eight.
          BYTE eight[8];
          for (LONG k = 0; k < 8; ++k) eight[k] = pat[(ja + k) & 1];
          pWord = Load64(eight);
        } else {
          std::memset(pRow.data(), 0, bytes);
          for (LONG t = a; t < b; ++t)
            if (dot(t + d.org.x, y)) {
              BYTE& to = pRow[static_cast<size_t>((t >> 3) - ja)];
              to = static_cast<BYTE>(to | (0x80 >> (t & 7)));
            }
        }
      }
      if (useMask) {
        const long long my = static_cast<long long>(ptMask.y) + y - rcl.top;
        if (my >= 0 && my < mask->sizlBitmap.cy)
          GatherBits(Row(mask, static_cast<LONG>(my)), mask->sizlBitmap.cx, mx0, mRow.data(), a, n);
        else
          std::memset(mRow.data(), 0, bytes);
      }
      // The pixels of the piece in the first and last byte.
      const BYTE head = static_cast<BYTE>(0xFF >> (a & 7)), tail = static_cast<BYTE>(0xFF << (7 - ((b - 1) & 7)));
      for (size_t w = 0; w < words; ++w) {
        const size_t at = 8 * w;
        const size_t have = std::min<size_t>(8, bytes - at);
        const bool edgeWord = at == 0 || at + have == bytes;
        BYTE dbuf[8] = {}, inside[8] = {};
        const BYTE* dp = trow + at;
        if (edgeWord) {
          std::memcpy(dbuf, trow + at, have);
          std::memset(inside, 0xFF, have);
          if (at == 0) inside[0] = static_cast<BYTE>(inside[0] & head);
          if (at + have == bytes) inside[have - 1] = static_cast<BYTE>(inside[have - 1] & tail);
          dp = dbuf;
        }
        const uint64_t dv = Load64(dp), pv = byTwoBytes ? pWord : Load64(pRow.data() + at);
        const uint64_t sv = Load64(sRow.data() + at), outside = needS ? ~Load64(vIn + at) : 0;
        uint64_t res = ropFg(pv, sv, dv), keep = outside & keepFg;
        if (useMask) {
          const uint64_t mv = Load64(mRow.data() + at);
          res = (res & mv) | (ropBg(pv, sv, dv) & ~mv);
          keep = outside & ((keepFg & mv) | (keepBg & ~mv));
        }
        const uint64_t put = (edgeWord ? Load64(inside) : ~0ull) & ~keep;
        const uint64_t result = (dv & ~put) | (res & put);
        if (edgeWord) {
          Store64(dbuf, result);
          std::memcpy(trow + at, dbuf, have);
        } else {
          Store64(trow + at, result);
        }
      }
    }
  }
}

// The same on a target of whole bytes a pixel (8, 24 and 32 bpp): a row's
// source and brush values are laid out as the target row's bytes, the mask
// and the pixels whose source lies outside the source bitmap as bytes of
// all ones or zeros, and the ROP4 worked on eight bytes at a time (a ROP3
// works on every bit alike). A 32-bpp pixel's fourth byte is written 0.
// brushValue: the brush's value everywhere, or ~0 when it is looked up at
// each pixel.
void BltRowsBytes(const Dest& d, SURFOBJ* src, SURFOBJ* mask, XLATEOBJ* pxlo, const RECTL& rcl, POINTL ptSrc,
                  POINTL ptMask, const KRT_BRUSHVIEW* view, ULONG brushValue, POINTL org, ULONG rop4,
                  const std::vector<RECTL>& pieces) {
  const ULONG tfmt = d.pso->iBitmapFormat;
  const size_t B = KrtEngBitsPerPixel(tfmt) / 8;
  const ULONG fg = rop4 & 0xFF, bg = (rop4 >> 8) & 0xFF;
  const bool useMask = fg != bg;
  const bool needS = NeedsS(fg) || (useMask && NeedsS(bg)), needP = NeedsP(fg) || (useMask && NeedsP(bg));
  const Rop8 ropFg(fg), ropBg(bg);
  const uint64_t keepFg = NeedsS(fg) ? ~0ull : 0, keepBg = NeedsS(bg) ? ~0ull : 0;
  // A pixel whose ROP3 leaves the page as it is is not written at all.
  const uint64_t asIsFg = fg == 0xAA ? ~0ull : 0, asIsBg = bg == 0xAA ? ~0ull : 0;
  const ULONG sfmt = needS ? src->iBitmapFormat : 0;
  const RowReader value(sfmt, [&](ULONG raw) -> ULONG { return SourceValueOf(raw, sfmt, pxlo, tfmt); });
  // A pixel's value as the target's bytes (PutIn's order).
  auto lay = [B](BYTE* at, ULONG v) {
    at[0] = static_cast<BYTE>(v);
    if (B >= 3) {
      at[1] = static_cast<BYTE>(v >> 8);
      at[2] = static_cast<BYTE>(v >> 16);
    }
    if (B == 4) at[3] = 0;
  };
  std::vector<BYTE> sRow, pRow, mRow, inRow, zeros, whole;
  for (const RECTL& r : pieces) {
    const LONG a = r.left - d.org.x, n = r.right - r.left;
    const size_t bytes = static_cast<size_t>(n) * B, words = (bytes + 7) / 8;
    sRow.assign(words * 8, 0);
    pRow.assign(words * 8, 0);
    mRow.assign(words * 8, 0xFF);
    inRow.assign(words * 8, 0);
    zeros.assign(words * 8, 0);
    // The bytes a pixel's value may change: all but a 32-bpp pixel's fourth.
    whole.assign(words * 8, 0xFF);
    if (B == 4)
      for (size_t k = 3; k < bytes; k += 4) whole[k] = 0;
    const long long sx0 = static_cast<long long>(ptSrc.x) + r.left - rcl.left;
    const long long mx0 = static_cast<long long>(ptMask.x) + r.left - rcl.left;
    const LONG x0 = needS ? static_cast<LONG>(std::clamp<long long>(-sx0, 0, n)) : 0,
               x1 = needS ? static_cast<LONG>(std::clamp<long long>(src->sizlBitmap.cx - sx0, x0, n)) : 0;
    std::memset(inRow.data() + static_cast<size_t>(x0) * B, 0xFF, static_cast<size_t>(x1 - x0) * B);
    if (needP && brushValue != ~0u)
      for (LONG i = 0; i < n; ++i) lay(pRow.data() + static_cast<size_t>(i) * B, brushValue);
    for (LONG y = r.top; y < r.bottom; ++y) {
      BYTE* trow = Row(d.pso, y - d.org.y) + static_cast<size_t>(a) * B;
      const BYTE* vIn = zeros.data();
      if (needS) {
        const long long sy = static_cast<long long>(ptSrc.y) + y - rcl.top;
        if (sy >= 0 && sy < src->sizlBitmap.cy) {
          vIn = inRow.data();
          const BYTE* srow = Row(src, static_cast<LONG>(sy));
          if (B == 1 && sfmt == BMF_8BPP) {
            const BYTE* g = srow + sx0;
            for (LONG i = x0; i < x1; ++i) sRow[static_cast<size_t>(i)] = static_cast<BYTE>(value.table[g[i]]);
          } else {
            for (LONG i = x0; i < x1; ++i)
              lay(sRow.data() + static_cast<size_t>(i) * B, value(srow, static_cast<LONG>(sx0 + i)));
          }
        }
      }
      if (needP && brushValue == ~0u)
        for (LONG i = 0; i < n; ++i)
          lay(pRow.data() + static_cast<size_t>(i) * B,
              ValueOf(view ? KrtBrushViewColorAt(view, r.left + i, y, org) : 0xFFFFFF, tfmt));
      if (useMask) {
        const long long my = static_cast<long long>(ptMask.y) + y - rcl.top;
        const bool rowIn = my >= 0 && my < mask->sizlBitmap.cy;
        const BYTE* mrow = rowIn ? Row(mask, static_cast<LONG>(my)) : nullptr;
        for (LONG i = 0; i < n; ++i) {
          const long long mx = mx0 + i;
          const bool on = rowIn && mx >= 0 && mx < mask->sizlBitmap.cx && ((mrow[mx >> 3] >> (7 - (mx & 7))) & 1);
          std::memset(mRow.data() + static_cast<size_t>(i) * B, on ? 0xFF : 0, B);
        }
      }
      for (size_t w = 0; w < words; ++w) {
        const size_t at = 8 * w, have = std::min<size_t>(8, bytes - at);
        BYTE dbuf[8] = {};
        const BYTE* dp = trow + at;
        if (have < 8) {
          std::memcpy(dbuf, trow + at, have);
          dp = dbuf;
        }
        const uint64_t dv = Load64(dp), pv = Load64(pRow.data() + at), sv = Load64(sRow.data() + at);
        const uint64_t outside = needS ? ~Load64(vIn + at) : 0;
        uint64_t res = ropFg(pv, sv, dv), keep = (outside & keepFg) | asIsFg;
        if (useMask) {
          const uint64_t mv = Load64(mRow.data() + at);
          res = (res & mv) | (ropBg(pv, sv, dv) & ~mv);
          keep = (((outside & keepFg) | asIsFg) & mv) | (((outside & keepBg) | asIsBg) & ~mv);
        }
        const uint64_t put = ~keep, result = (dv & ~put) | (res & put & Load64(whole.data() + at));
        if (have < 8) {
          Store64(dbuf, result);
          std::memcpy(trow + at, dbuf, have);
        } else {
          Store64(trow + at, result);
        }
      }
    }
  }
}

BOOL BltBits(const Dest& d, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, const RECTL& rcl,
             POINTL ptSrc, POINTL ptMask, BRUSHOBJ* pbo, POINTL org, ULONG rop4) {
  const ULONG tfmt = d.pso->iBitmapFormat;
  const ULONG full = FullMask(tfmt);
  const ULONG fg = rop4 & 0xFF, bg = (rop4 >> 8) & 0xFF;
  const bool useMask = fg != bg;
  const Screen& scr = Scr();
  const bool solid = pbo && pbo->iSolidColor != 0xFFFFFFFF;
  const ULONG solidValue = solid ? ValueOf(pbo->iSolidColor, tfmt) : 0;
  // The brush is looked up once; a brush the engine did not make paints
  // white.
  KRT_BRUSHVIEW view{};
  const bool known = pbo && KrtBrushGetView(pbo, &view);
  const std::vector<RECTL> pieces = Pieces(pco, Meet(rcl, d.Extent()));
  // The row roads read a mask of one bit a pixel.
  if (!g_byPixel && (!useMask || mask->iBitmapFormat == BMF_1BPP)) {
    if (fg == 0xF0 && bg == 0xF0 && known && view.kind == KRT_BRUSH_SOLID &&
        FillSolidPattern(d, pieces, tfmt == BMF_1BPP || !solid ? view.solid : pbo->iSolidColor, org))
      return TRUE;
    if (tfmt == BMF_1BPP) {
      BltRows1(d, src, mask, pxlo, rcl, ptSrc, ptMask, known ? &view : nullptr, org, rop4, pieces);
      return TRUE;
    }
    const ULONG brushValue = solid ? solidValue : known && view.kind == KRT_BRUSH_SOLID ? ValueOf(view.solid, tfmt) : ~0u;
    BltRowsBytes(d, src, mask, pxlo, rcl, ptSrc, ptMask, known ? &view : nullptr, brushValue, org, rop4, pieces);
    return TRUE;
  }
  for (const RECTL& r : pieces) {
    for (LONG y = r.top; y < r.bottom; ++y) {
      for (LONG x = r.left; x < r.right; ++x) {
        ULONG rop3 = fg;
        if (useMask)
          rop3 = MaskBit(mask, static_cast<long long>(ptMask.x) + x - rcl.left,
                         static_cast<long long>(ptMask.y) + y - rcl.top)
                     ? fg
                     : bg;
        if (rop3 == 0xAA) continue;
        ULONG p = 0, s = 0, dv = 0;
        if (NeedsS(rop3)) {
          const long long sx = static_cast<long long>(ptSrc.x) + x - rcl.left,
                          sy = static_cast<long long>(ptSrc.y) + y - rcl.top;
          if (sx < 0 || sy < 0 || sx >= src->sizlBitmap.cx || sy >= src->sizlBitmap.cy) continue;
          s = SourceValue(src, static_cast<LONG>(sx), static_cast<LONG>(sy), pxlo, tfmt);
        }
        if (NeedsP(rop3)) {
          if (solid && tfmt != BMF_1BPP) {
            p = solidValue;
          } else {
            const ULONG c = known ? KrtBrushViewColorAt(&view, x, y, org) : 0xFFFFFF;
            // A hatch goes on in the nearest device colour, its lines whole.
            if (tfmt == BMF_1BPP)
              p = view.kind == KRT_BRUSH_HATCH ? GrayOf(c) >= 128
                                               : GrayOf(c) > scr.thr[(y - org.y) & 15][(x - org.x) & 15] ? 1 : 0;
            else
              p = ValueOf(c, tfmt);
          }
        }
        const LONG tx = x - d.org.x, ty = y - d.org.y;
        if (NeedsD(rop3)) dv = Raw(d.pso, tx, ty);
        Put(d.pso, tx, ty, KrtRop3(rop3, p, s, dv) & full);
      }
    }
  }
  return TRUE;
}

// --- The stretch into bits -----------------------------------------------------
// For the count target positions from first on along an axis of dstLen
// positions, the first and one-past-last source position that fall on
// each; only the visible positions are worked out.
void Spans(LONG srcLo, long long srcLen, long long dstLen, bool flip, long long first, LONG count,
           std::vector<LONG>* lo, std::vector<LONG>* hi) {
  lo->resize(static_cast<size_t>(count));
  hi->resize(static_cast<size_t>(count));
  if (srcLen == dstLen) {
    // 1:1: each position falls on the source position as far along.
    for (LONG i = 0; i < count; ++i) {
      const long long k = flip ? dstLen - 1 - (first + i) : first + i;
      (*lo)[static_cast<size_t>(i)] = static_cast<LONG>(srcLo + k);
      (*hi)[static_cast<size_t>(i)] = static_cast<LONG>(srcLo + k + 1);
    }
    return;
  }
  for (LONG i = 0; i < count; ++i) {
    const long long k = flip ? dstLen - 1 - (first + i) : first + i;
    const long long a = k * srcLen / dstLen;
    long long b = (k + 1) * srcLen / dstLen;
    if (b <= a) b = a + 1;
    (*lo)[static_cast<size_t>(i)] = static_cast<LONG>(srcLo + a);
    (*hi)[static_cast<size_t>(i)] = static_cast<LONG>(srcLo + b);
  }
}

// A tone map and the screen made ready for halftoning rows: a tone map
// that never falls turns into thresholds on the grays themselves (tone[g]
// > t exactly when g > the last gray whose tone is t or less), worked out
// once for each of the screen's sixteen rows, doubled so that any phase
// reads its sixteen in a row.
struct ToneScreen {
  const BYTE* tone;  // never NULL
  bool byGray[16];   // screen row r compares grays with gt[r]
  BYTE gt[16][32];
};

void PrepareToneScreen(const BYTE* map, ToneScreen* ts) {
  static const struct Identity {
    BYTE v[256];
    Identity() {
      for (int i = 0; i < 256; ++i) v[i] = static_cast<BYTE>(i);
    }
  } identity;
  const BYTE* tone = map ? map : identity.v;
  ts->tone = tone;
  bool rising = true;
  for (int g = 1; g < 256 && rising; ++g) rising = tone[g] >= tone[g - 1];
  const Screen& scr = Scr();
  for (int r = 0; r < 16; ++r) {
    ts->byGray[r] = rising;
    for (int k = 0; k < 16 && ts->byGray[r]; ++k) {
      const BYTE t = scr.thr[r][k];
      if (tone[0] > t) {
        ts->byGray[r] = false;  // every gray is white here: not a byte threshold
        break;
      }
      int lo = 0, hi = 255;  // the last g with tone[g] <= t
      while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (tone[mid] <= t)
          lo = mid;
        else
          hi = mid - 1;
      }
      ts->gt[r][k] = ts->gt[r][k + 16] = static_cast<BYTE>(lo);
    }
  }
}

// The widest halftone step the processor takes, in pixels: 32 (AVX2),
// 16 (SSE2) or 1 (a byte at a time); tests may lower it.
ULONG BestHalftoneLanes() {
#if defined(__x86_64__) && defined(__SSE2__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? 32 : 16;
#else
  return 1;
#endif
}
std::atomic<ULONG> g_htLanes{BestHalftoneLanes()};

#if defined(__x86_64__) && defined(__SSE2__)
// The vector steps compare grays with thresholds as signed bytes (both
// moved by 128). A compare's sign bits come out first pixel lowest, the
// target wants it highest: the AVX2 step turns the pixels of each group of
// eight round before the compare (thresholds turned round the same way
// once), so its mask is the target's bytes as they stand; the SSE2 step
// turns the mask's bits round within each byte. Both do count / lanes
// whole steps from dst (a byte boundary) and return the pixels done. Where
// ahead is given (the grays of a row to be halftoned a few rows later),
// each step asks for the same stretch of it to be fetched meanwhile: the
// halftone of a large picture otherwise waits on memory at every row.
[[gnu::target("avx2")]] LONG HalftoneAvx2(const BYTE* gray, LONG count, BYTE* dst, const BYTE* thr16,
                                         const BYTE* ahead) {
  const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i turn = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                        15, 14, 13, 12, 11, 10, 9, 8);
  const __m256i t = _mm256_shuffle_epi8(
      _mm256_xor_si256(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(thr16))), bias),
      turn);
  LONG i = 0;
  for (; i + 64 <= count; i += 64, dst += 8) {
    if (ahead) _mm_prefetch(reinterpret_cast<const char*>(ahead + i), _MM_HINT_T0);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gray + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gray + i + 32));
    const uint32_t ma = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_xor_si256(_mm256_shuffle_epi8(a, turn), bias), t)));
    const uint32_t mb = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_xor_si256(_mm256_shuffle_epi8(b, turn), bias), t)));
    const uint64_t m = ma | static_cast<uint64_t>(mb) << 32;
    std::memcpy(dst, &m, sizeof m);
  }
  for (; i + 32 <= count; i += 32, dst += 4) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gray + i));
    const uint32_t m = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_xor_si256(_mm256_shuffle_epi8(a, turn), bias), t)));
    std::memcpy(dst, &m, sizeof m);
  }
  return i;
}

LONG HalftoneSse2(const BYTE* gray, LONG count, BYTE* dst, const BYTE* thr16, const BYTE* ahead) {
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i t = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(thr16)), bias);
  LONG i = 0;
  for (; i + 32 <= count; i += 32, dst += 4) {
    if (ahead && (i & 63) == 0) _mm_prefetch(reinterpret_cast<const char*>(ahead + i), _MM_HINT_T0);
    const __m128i a = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(gray + i)), bias);
    const __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(gray + i + 16)), bias);
    uint32_t m = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(a, t))) |
                 static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(b, t))) << 16;
    m = ((m & 0x55555555u) << 1) | ((m >> 1) & 0x55555555u);
    m = ((m & 0x33333333u) << 2) | ((m >> 2) & 0x33333333u);
    m = ((m & 0x0F0F0F0Fu) << 4) | ((m >> 4) & 0x0F0F0F0Fu);
    std::memcpy(dst, &m, sizeof m);
  }
  return i;
}
#endif

// Row-wise halftone of the common case: 8-bit gray 1:1 onto 1 bpp. Whole
// target bytes are built many pixels at a time; ahead (or NULL): the grays,
// as far along, of a row to be halftoned later, fetched meanwhile.
void HalftoneRowImpl(const BYTE* gray, LONG width, BYTE* dst, LONG x0, LONG y, POINTL org, const ToneScreen& ts,
                     const BYTE* ahead = nullptr) {
  const BYTE* tone = ts.tone;
  const int screenRow = (y - org.y) & 15;
  const BYTE* row = Scr().thr[screenRow];
  LONG x = x0, i = 0;
  auto one = [&]() {
    const BYTE m = static_cast<BYTE>(0x80 >> (x & 7));
    BYTE& b = dst[x >> 3];
    b = static_cast<BYTE>(tone[gray[i]] > row[(x - org.x) & 15] ? (b | m) : (b & ~m));
    ++i;
    ++x;
  };
  while (i < width && (x & 7)) one();
#if defined(__x86_64__) && defined(__SSE2__)
  // The sixteen thresholds in the phase of pixel x: a period of the
  // screen, so they serve every sixteen pixels on.
  const ULONG lanes = g_htLanes.load(std::memory_order_relaxed);
  if (lanes > 1 && width - i >= 32 && ts.byGray[screenRow]) {
    const BYTE* t = ts.gt[screenRow] + ((x - org.x) & 15);
    const BYTE* later = ahead ? ahead + i : nullptr;
    const LONG done = lanes >= 32 ? HalftoneAvx2(gray + i, width - i, dst + (x >> 3), t, later)
                                  : HalftoneSse2(gray + i, width - i, dst + (x >> 3), t, later);
    i += done;
    x += done;
  }
#endif
  for (; i + 8 <= width; i += 8, x += 8) {
    const LONG phase = (x - org.x) & 15;
    const BYTE* g = gray + i;
    unsigned b = 0;
    for (int k = 0; k < 8; ++k) b = (b << 1) | (tone[g[k]] > row[(phase + k) & 15] ? 1u : 0u);
    dst[x >> 3] = static_cast<BYTE>(b);
  }
  while (i < width) one();
}

// Rows ahead whose grays a 1:1 halftone asks for while it works on a row.
constexpr LONG kFetchRows = 3;

// The stretch works a target row at a time: the source columns each
// visible target pixel reads are worked out once for the call, the source
// rows once for each target row, and each source row read through a table
// of its index format.
BOOL StretchBits(const Dest& d, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, const BYTE* map,
                 POINTL htOrg, const RECTL& dstIn, const RECTL& srcIn, POINTL ptMask, ULONG mode) {
  const RECTL dr = Ordered(dstIn), sr = Ordered(srcIn);
  const long long dw = static_cast<long long>(dr.right) - dr.left, dh = static_cast<long long>(dr.bottom) - dr.top;
  const long long sw = static_cast<long long>(sr.right) - sr.left, sh = static_cast<long long>(sr.bottom) - sr.top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return TRUE;
  const bool flipX = (dstIn.left > dstIn.right) != (srcIn.left > srcIn.right);
  const bool flipY = (dstIn.top > dstIn.bottom) != (srcIn.top > srcIn.bottom);
  // Only the part of the source inside the bitmap is read, and only the
  // part of the target inside the surface is worked on.
  const RECTL inside{0, 0, src->sizlBitmap.cx, src->sizlBitmap.cy};
  const RECTL vis = Meet(dr, d.Extent());
  if (Empty(vis)) return TRUE;
  std::vector<LONG> xlo, xhi, ylo, yhi;
  Spans(sr.left, sw, dw, flipX, static_cast<long long>(vis.left) - dr.left, vis.right - vis.left, &xlo, &xhi);
  Spans(sr.top, sh, dh, flipY, static_cast<long long>(vis.top) - dr.top, vis.bottom - vis.top, &ylo, &yhi);
  // Each visible column's source columns inside the bitmap (x0 >= x1:
  // none) and, halftoning, the at most 16 it samples.
  const size_t cols = static_cast<size_t>(vis.right - vis.left);
  std::vector<LONG> stepX(cols), countX(cols);
  for (size_t i = 0; i < cols; ++i) {
    xlo[i] = std::max(xlo[i], inside.left);
    xhi[i] = std::min(xhi[i], inside.right);
    const LONG w = xhi[i] - xlo[i];
    stepX[i] = std::max<LONG>(1, w / 16);
    countX[i] = w > 0 ? (w + stepX[i] - 1) / stepX[i] : 0;
  }
  const ULONG tfmt = d.pso->iBitmapFormat, sfmt = src->iBitmapFormat;
  const ULONG full = FullMask(tfmt);
  const Screen& scr = Scr();
  const bool grayFast =
      mode == HALFTONE && tfmt == BMF_1BPP && sfmt == BMF_8BPP && mask == nullptr && dw == sw && !flipX;
  // The halftone reads each index through one table: its colour's gray,
  // then the tone map.
  const RowReader gray(sfmt, [&](ULONG raw) -> ULONG {
    const BYTE g = static_cast<BYTE>(GrayOf(ColorOf(raw, sfmt, pxlo)));
    return map ? map[g] : g;
  });
  const RowReader plainGray(sfmt, [&](ULONG raw) -> ULONG { return GrayOf(ColorOf(raw, sfmt, pxlo)); });
  const RowReader value(sfmt, [&](ULONG raw) -> ULONG { return SourceValueOf(raw, sfmt, pxlo, tfmt); });
  BYTE lut[256];
  ToneScreen lutScreen, mapScreen;
  if (grayFast) {
    for (ULONG i = 0; i < 256; ++i) lut[i] = static_cast<BYTE>(gray.table[i]);
    PrepareToneScreen(lut, &lutScreen);
  }
  if (mode == HALFTONE && tfmt == BMF_1BPP) PrepareToneScreen(map, &mapScreen);
  std::vector<ULONG> sum;
  std::vector<BYTE> line;     // each pixel's gray
  std::vector<BYTE> rowGray;  // a source row's grays, from colLo on
  std::vector<LONG> runCol;   // the source column of each run of pixels
  std::vector<size_t> runEnd;  // and the pixel after it
  std::vector<LONG> sampleRows;
  for (const RECTL& r : Pieces(pco, vis)) {
    const size_t i0 = static_cast<size_t>(r.left - vis.left), i1 = static_cast<size_t>(r.right - vis.left);
    sum.resize(cols);
    line.resize(cols + 16);
    // Whether every pixel of the piece reads one source column (singles)
    // and at least one (covered).
    bool singles = true, covered = true;
    // The source columns the piece reads, colLo to colHi.
    LONG colLo = inside.right, colHi = inside.left;
    for (size_t i = i0; i < i1; ++i) {
      singles = singles && countX[i] <= 1;
      covered = covered && countX[i] >= 1;
      if (countX[i]) {
        colLo = std::min(colLo, xlo[i]);
        colHi = std::max(colHi, xlo[i] + 1);
      }
    }
    if (colHi > colLo) rowGray.resize(static_cast<size_t>(colHi - colLo));
    // An enlargement by four or more along the row is laid as runs of
    // pixels that read one source column.
    runCol.clear();
    runEnd.clear();
    if (singles && covered && mode == HALFTONE) {
      for (size_t i = i0; i < i1; ++i)
        if (i == i0 || xlo[i] != xlo[i - 1]) {
          if (i > i0) runEnd.push_back(i);
          runCol.push_back(xlo[i]);
        }
      runEnd.push_back(i1);
      if (4 * runCol.size() > i1 - i0) runCol.clear();
    }
    // The source row whose grays `line` holds for this piece, when each
    // pixel reads one source pixel: an enlargement's target rows that fall
    // on one source row share them.
    LONG lineRow = -1;
    for (LONG y = r.top; y < r.bottom; ++y) {
      const size_t j = static_cast<size_t>(y - vis.top);
      const LONG y0 = std::max(ylo[j], inside.top), y1 = std::min(yhi[j], inside.bottom);
      if (y0 >= y1) continue;
      BYTE* out = Row(d.pso, y - d.org.y);
      if (grayFast && y1 - y0 == 1) {
        // 1:1 along the row: the source column of r.left, before clamping.
        const long long sx0 = static_cast<long long>(sr.left) + r.left - dr.left;
        if (sx0 >= 0 && sx0 + (r.right - r.left) <= inside.right) {
          // The source row of the target row kFetchRows on, fetched while
          // this one is halftoned.
          const BYTE* ahead = nullptr;
          if (y + kFetchRows < r.bottom) {
            const LONG ya = std::max(ylo[j + kFetchRows], inside.top);
            if (ya < inside.bottom) ahead = Row(src, ya) + sx0;
          }
          HalftoneRowImpl(Row(src, y0) + sx0, r.right - r.left, out, r.left - d.org.x, y, htOrg, lutScreen, ahead);
          continue;
        }
      }
      // A masked pixel is drawn where the mask's bit of its first source
      // pixel is set.
      auto masked = [&](size_t i) {
        return mask && !MaskBit(mask, static_cast<long long>(ptMask.x) + xlo[i] - sr.left,
                                static_cast<long long>(ptMask.y) + y0 - sr.top);
      };
      if (mode == HALFTONE) {
        // The average over at most 16 x 16 samples of each pixel's area.
        const LONG stepY = std::max<LONG>(1, (y1 - y0) / 16);
        sampleRows.clear();
        for (LONG yy = y0; yy < y1; yy += stepY) sampleRows.push_back(yy);
        const ULONG rowsN = static_cast<ULONG>(sampleRows.size());
        if (rowsN == 1 && singles) {
          // Each pixel's area is one source pixel (an enlargement): the
          // grays of the source columns the piece reads are worked out
          // once for the source row, then spread onto the pixels.
          if (y0 != lineRow) {
            const BYTE* row = Row(src, y0);
            const LONG lo = colLo;
            BYTE* grays = rowGray.data();
            for (LONG c = lo; c < colHi; ++c) grays[c - lo] = static_cast<BYTE>(plainGray(row, c));
            BYTE* out = line.data();
            const LONG* from = xlo.data();
            if (!runCol.empty()) {
              // Runs of pixels on one source column, each laid sixteen
              // bytes at a time (the next run, or the slack behind the
              // line, takes what a store lays past the run's end).
              size_t at = i0;
              for (size_t k = 0; k < runCol.size(); ++k) {
                const BYTE g = grays[runCol[k] - lo];
                const size_t end = runEnd[k];
#if defined(__SSE2__)
                const __m128i v = _mm_set1_epi8(static_cast<char>(g));
                for (size_t p = at; p < end; p += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p), v);
#else
                std::memset(out + at, g, end - at);
#endif
                at = end;
              }
            } else if (covered) {
              for (size_t i = i0; i < i1; ++i) out[i] = grays[from[i] - lo];
            } else {
              const LONG* n = countX.data();
              for (size_t i = i0; i < i1; ++i)
                if (n[i]) out[i] = grays[from[i] - lo];
            }
            lineRow = y0;
          }
        } else {
          lineRow = -1;
          std::fill(sum.begin() + static_cast<ptrdiff_t>(i0), sum.begin() + static_cast<ptrdiff_t>(i1), 0u);
          for (LONG yy : sampleRows) {
            const BYTE* row = Row(src, yy);
            for (size_t i = i0; i < i1; ++i) {
              ULONG t = 0;
              for (LONG xx = xlo[i]; xx < xhi[i]; xx += stepX[i]) t += plainGray(row, xx);
              sum[i] += t;
            }
          }
          for (size_t i = i0; i < i1; ++i)
            if (countX[i]) line[i] = static_cast<BYTE>(sum[i] / (rowsN * static_cast<ULONG>(countX[i])));
        }
        if (tfmt == BMF_1BPP && mask == nullptr && covered) {
          // The screen is read at the pixel's place on the device.
          HalftoneRowImpl(line.data() + i0, r.right - r.left, out, r.left - d.org.x, y,
                          POINTL{htOrg.x - d.org.x, htOrg.y}, mapScreen);
          continue;
        }
        const BYTE* thr = scr.thr[(y - htOrg.y) & 15];
        for (size_t i = i0; i < i1; ++i) {
          if (countX[i] == 0 || masked(i)) continue;
          BYTE g = line[i];
          if (map) g = map[g];
          const LONG x = vis.left + static_cast<LONG>(i);
          const ULONG v = tfmt == BMF_1BPP ? (g > thr[(x - htOrg.x) & 15] ? 1u : 0u) : ValueOf(g * 0x010101u, tfmt);
          PutIn(out, x - d.org.x, v & full, tfmt);
        }
      } else if (mode == BLACKONWHITE || mode == WHITEONBLACK) {
        const bool keepBlack = mode == BLACKONWHITE;
        std::fill(sum.begin() + static_cast<ptrdiff_t>(i0), sum.begin() + static_cast<ptrdiff_t>(i1),
                  keepBlack ? 0xFFFFFFFFu : 0u);
        for (LONG yy = y0; yy < y1; ++yy) {
          const BYTE* row = Row(src, yy);
          for (size_t i = i0; i < i1; ++i)
            for (LONG xx = xlo[i]; xx < xhi[i]; ++xx) {
              const ULONG s = value(row, xx);
              sum[i] = keepBlack ? (sum[i] & s) : (sum[i] | s);
            }
        }
        for (size_t i = i0; i < i1; ++i)
          if (xlo[i] < xhi[i] && !masked(i)) PutIn(out, vis.left + static_cast<LONG>(i) - d.org.x, sum[i] & full, tfmt);
      } else {
        const BYTE* row = Row(src, y0);
        if (tfmt == BMF_1BPP && mask == nullptr && covered) {
          // Whole target bytes where the run covers them.
          LONG x = r.left - d.org.x;
          size_t i = i0;
          for (; i < i1 && (x & 7); ++i, ++x) PutIn(out, x, value(row, xlo[i]) & 1, tfmt);
          for (; i + 8 <= i1; i += 8, x += 8) {
            unsigned b = 0;
            for (size_t k = 0; k < 8; ++k) b = (b << 1) | (value(row, xlo[i + k]) & 1);
            out[x >> 3] = static_cast<BYTE>(b);
          }
          for (; i < i1; ++i, ++x) PutIn(out, x, value(row, xlo[i]) & 1, tfmt);
          continue;
        }
        for (size_t i = i0; i < i1; ++i)
          if (xlo[i] < xhi[i] && !masked(i))
            PutIn(out, vis.left + static_cast<LONG>(i) - d.org.x, value(row, xlo[i]) & full, tfmt);
      }
    }
  }
  return TRUE;
}

// --- Device surfaces -----------------------------------------------------------
PFN_DrvCopyBits CopyHook(SURFOBJ* pso) {
  if (pso == nullptr || pso->iType != STYPE_DEVICE || pso->hdev == nullptr ||
      !(KrtEngSurfaceHooks(pso->hsurf) & HOOK_COPYBITS))
    return nullptr;
  auto* dev = reinterpret_cast<KRT_DDI_PDEV*>(pso->hdev);
  return KRT_DDI_FN(dev->driver, DrvCopyBits);
}

struct Scratch {
  HBITMAP bm = nullptr;
  SURFOBJ* so = nullptr;
  ~Scratch() {
    if (so) EngUnlockSurface(so);
    if (bm) EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  }
  // A white bitmap: the pixels 1, the bits past the width and the row's
  // padding 0, as a zeroed bitmap erased to white holds them, in one pass.
  // Without white, for a drawing that sets every pixel: only the bits
  // past the width and the padding are cleared.
  bool Make(LONG w, LONG h, bool white = true) {
    bm = EngCreateBitmap(SIZEL{w, h}, 0, BMF_1BPP, BMF_TOPDOWN | BMF_NOZEROINIT, nullptr);
    so = bm ? EngLockSurface(reinterpret_cast<HSURF>(bm)) : nullptr;
    if (so == nullptr) return false;
    const size_t whole = static_cast<size_t>(w) / 8, stride = static_cast<size_t>(so->lDelta);
    for (LONG y = 0; y < h; ++y) {
      BYTE* row = Row(so, y);
      size_t k = whole;
      if (white) {
        std::memset(row, 0xFF, whole);
        if (w & 7) row[k++] = static_cast<BYTE>(0xFF00 >> (w & 7));
      }
      std::memset(row + k, 0, stride - k);
    }
    return so != nullptr;
  }
};

// Whether a stretch sets every pixel of its target rectangle: an unmasked
// halftone onto 1 bpp whose source lies wholly inside its bitmap (each
// target pixel then reads at least one source pixel, and each target row
// is halftoned whole).
bool HalftoneSetsEveryPixel(SURFOBJ* src, SURFOBJ* mask, const RECTL& srcIn, ULONG mode) {
  const RECTL s = Ordered(srcIn);
  return mode == HALFTONE && mask == nullptr && s.left >= 0 && s.top >= 0 && s.right <= src->sizlBitmap.cx &&
         s.bottom <= src->sizlBitmap.cy;
}

// The device surface's pixels of area read back into a new 1-bpp scratch
// bitmap (the driver decides what it holds).
bool ReadBack(SURFOBJ* dev, PFN_DrvCopyBits copy, const RECTL& area, Scratch* s) {
  if (!s->Make(area.right - area.left, area.bottom - area.top)) return false;
  RECTL whole{0, 0, area.right - area.left, area.bottom - area.top};
  POINTL at{area.left, area.top};
  ++t_depth;
  ++g_copyBacks;
  const BOOL ok = copy(s->so, dev, nullptr, nullptr, &whole, &at);
  --t_depth;
  return ok != FALSE;
}

BOOL WriteBack(SURFOBJ* dev, PFN_DrvCopyBits copy, CLIPOBJ* pco, const RECTL& area, Scratch* s) {
  ULONG bw[2] = {0x000000, 0xFFFFFF};
  XLATEOBJ xlo{0, XO_TABLE, 0, 0, 2, bw};
  RECTL a = area;
  POINTL zero{0, 0};
  ++t_depth;
  ++g_copyBacks;
  const BOOL ok = copy(dev, s->so, pco, &xlo, &a, &zero);
  --t_depth;
  return ok;
}

// The area of a device surface a call may change: the target rectangle in
// the surface and the clip's bounds.
RECTL DeviceArea(SURFOBJ* dev, const RECTL& rcl, CLIPOBJ* pco) {
  RECTL a = Meet(rcl, RECTL{0, 0, dev->sizlBitmap.cx, dev->sizlBitmap.cy});
  if (pco && pco->iDComplexity != DC_TRIVIAL) a = Meet(a, pco->rclBounds);
  return a;
}

// A source on a device surface is read back first; *use is what to read.
bool SourceBits(SURFOBJ* src, const RECTL& srcArea, Scratch* s, SURFOBJ** use, POINTL* shift) {
  *use = src;
  *shift = POINTL{0, 0};
  if (src == nullptr || HasBits(src)) return true;
  PFN_DrvCopyBits copy = CopyHook(src);
  if (copy == nullptr || t_depth > 0) return false;
  const RECTL a = Meet(srcArea, RECTL{0, 0, src->sizlBitmap.cx, src->sizlBitmap.cy});
  if (Empty(a)) return false;
  if (!ReadBack(src, copy, a, s)) return false;
  *use = s->so;
  *shift = POINTL{a.left, a.top};
  return true;
}

}  // namespace

// --- Interface -------------------------------------------------------------------
KRT_API void KrtHalftoneRow(const BYTE* gray, LONG width, BYTE* dst, LONG x0, LONG y, POINTL org,
                            const BYTE* toneMap) {
  if (gray == nullptr || dst == nullptr || width <= 0 || x0 < 0) return;
  ToneScreen ts;
  PrepareToneScreen(toneMap, &ts);
  HalftoneRowImpl(gray, width, dst, x0, y, org, ts);
}

KRT_API void KrtToneMap(const COLORADJUSTMENT* pca, BYTE* map) {
  for (int i = 0; i < 256; ++i) {
    double v = i;
    if (pca) {
      // Reference black and white (0..10000 of full scale, as far as they
      // are sensible) stretch the range; contrast and brightness (-100..100)
      // follow.
      const double black = pca->caReferenceBlack <= 4000 ? pca->caReferenceBlack * 255.0 / 10000 : 0;
      const double white =
          pca->caReferenceWhite >= 6000 && pca->caReferenceWhite <= 10000 ? pca->caReferenceWhite * 255.0 / 10000 : 255;
      v = (v - black) * 255.0 / (white - black);
      const double c = std::clamp<int>(pca->caContrast, -100, 100);
      v = (v - 127.5) * (1.0 + c / 100.0) + 127.5;
      v += std::clamp<int>(pca->caBrightness, -100, 100) * 1.275;
    }
    map[i] = static_cast<BYTE>(std::clamp(v + 0.5, 0.0, 255.0));
  }
}

KRT_API ULONG KrtEngCopyBackCount(void) { return g_copyBacks.load(); }

KRT_API void KrtEngBltByPixel(BOOL on) { g_byPixel = on != FALSE; }

KRT_API ULONG KrtEngHalftoneLanes(ULONG lanes) {
  const ULONG best = BestHalftoneLanes();
  const ULONG use = lanes == 0 || lanes > best ? best : lanes >= 32 ? 32 : lanes >= 16 ? 16 : 1;
  g_htLanes = use;
  return use;
}

namespace {
std::atomic<LONG> g_failStretch{0};
}  // namespace

KRT_API void KrtEngFailStretchAfter(LONG n) { g_failStretch = n; }

KRT_API BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                       ULONG rop4) {
  if (psoTrg == nullptr || prclTrg == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const ULONG fg = rop4 & 0xFF, bg = (rop4 >> 8) & 0xFF;
  const bool needS = NeedsS(fg) || NeedsS(bg), needP = NeedsP(fg) || NeedsP(bg), needM = fg != bg;
  if ((needS && (psoSrc == nullptr || (!HasBits(psoSrc) && psoSrc->iType != STYPE_DEVICE))) ||
      (needP && pbo == nullptr) || (needM && !HasBits(psoMask)))
    return Fail(ERROR_INVALID_PARAMETER);
  const RECTL rcl = Ordered(*prclTrg);
  if (Empty(rcl)) return TRUE;
  POINTL ptSrc = pptlSrc ? *pptlSrc : POINTL{0, 0};
  const POINTL ptMask = pptlMask ? *pptlMask : POINTL{0, 0};
  const POINTL org = pptlBrush ? *pptlBrush : POINTL{0, 0};

  Scratch srcScratch;
  SURFOBJ* src = psoSrc;
  if (needS) {
    POINTL shift;
    auto clamp = [](long long v) { return static_cast<LONG>(std::clamp<long long>(v, -0x7FFFFFFF, 0x7FFFFFFF)); };
    const RECTL want{ptSrc.x, ptSrc.y, clamp(static_cast<long long>(ptSrc.x) + rcl.right - rcl.left),
                     clamp(static_cast<long long>(ptSrc.y) + rcl.bottom - rcl.top)};
    if (!SourceBits(psoSrc, want, &srcScratch, &src, &shift)) return Fail(ERROR_INVALID_PARAMETER);
    ptSrc.x -= shift.x;
    ptSrc.y -= shift.y;
  }

  if (Writable(psoTrg))
    return BltBits(Dest{psoTrg, POINTL{0, 0}}, src, psoMask, pco, pxlo, rcl, ptSrc, ptMask, pbo, org, rop4);

  PFN_DrvCopyBits copy = CopyHook(psoTrg);
  if (copy == nullptr || t_depth > 0) return Fail(ERROR_INVALID_PARAMETER);
  const RECTL area = DeviceArea(psoTrg, rcl, pco);
  if (Empty(area)) return TRUE;
  Scratch s;
  const bool needD = NeedsD(fg) || NeedsD(bg) || fg == 0xAA || bg == 0xAA;
  if (needD) {
    if (!ReadBack(psoTrg, copy, area, &s)) return FALSE;
  } else {
    if (!s.Make(area.right - area.left, area.bottom - area.top)) return FALSE;
  }
  BltBits(Dest{s.so, POINTL{area.left, area.top}}, src, psoMask, nullptr, pxlo, rcl, ptSrc, ptMask, pbo, org, rop4);
  return WriteBack(psoTrg, copy, pco, area, &s);
}

KRT_API BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                         POINTL* pptlSrc) {
  return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
}

KRT_API BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                           COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                           POINTL* pptlMask, ULONG iMode) {
  if (g_failStretch > 0 && --g_failStretch == 0) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  if (psoDest == nullptr || psoSrc == nullptr || prclDest == nullptr || prclSrc == nullptr ||
      iMode < BLACKONWHITE || iMode > HALFTONE || (psoMask && !HasBits(psoMask)))
    return Fail(ERROR_INVALID_PARAMETER);
  const RECTL dr = Ordered(*prclDest), sr = Ordered(*prclSrc);
  if (Empty(dr) || Empty(sr)) return TRUE;
  BYTE map[256];
  const BYTE* pmap = nullptr;
  if (iMode == HALFTONE && pca) {
    KrtToneMap(pca, map);
    pmap = map;
  }
  const POINTL htOrg = pptlHTOrg ? *pptlHTOrg : POINTL{0, 0};
  const POINTL ptMask = pptlMask ? *pptlMask : POINTL{0, 0};

  Scratch srcScratch;
  SURFOBJ* src = psoSrc;
  POINTL shift{0, 0};
  if (!SourceBits(psoSrc, sr, &srcScratch, &src, &shift)) return Fail(ERROR_INVALID_PARAMETER);
  RECTL srcRect = *prclSrc;
  srcRect.left -= shift.x;
  srcRect.right -= shift.x;
  srcRect.top -= shift.y;
  srcRect.bottom -= shift.y;
  // The mask follows the source rectangle it was given for.
  const POINTL mpt = ptMask;

  if (Writable(psoDest))
    return StretchBits(Dest{psoDest, POINTL{0, 0}}, src, psoMask, pco, pxlo, pmap, htOrg, *prclDest, srcRect, mpt,
                       iMode);

  PFN_DrvCopyBits copy = CopyHook(psoDest);
  if (copy == nullptr || t_depth > 0) return Fail(ERROR_INVALID_PARAMETER);
  const RECTL area = DeviceArea(psoDest, dr, pco);
  if (Empty(area)) return TRUE;
  Scratch s;
  if (psoMask) {
    if (!ReadBack(psoDest, copy, area, &s)) return FALSE;
  } else {
    const bool white = !HalftoneSetsEveryPixel(src, psoMask, srcRect, iMode);
    if (!s.Make(area.right - area.left, area.bottom - area.top, white)) return FALSE;
  }
  StretchBits(Dest{s.so, POINTL{area.left, area.top}}, src, psoMask, nullptr, pxlo, pmap, htOrg, *prclDest, srcRect,
              mpt, iMode);
  return WriteBack(psoDest, copy, pco, area, &s);
}
