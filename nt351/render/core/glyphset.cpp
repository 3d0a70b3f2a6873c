// Device code table and glyph sets.
#include "nt351/render/core/glyphset.h"

#include <cstddef>

namespace {

constexpr QVCODEENTRY Code(int c, int u) { return {static_cast<BYTE>(c), 0, static_cast<WORD>(u)}; }

// The 24 device codes of 0x80..0x9F whose character is not the Unicode
// value of the same number.
constexpr WORD kHigh[32] = {
    0x0080, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x008E, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178,
};

struct CodeTable {
  QVCODEENTRY e[QV_CODE_COUNT];
  constexpr CodeTable() : e{} {
    // Outside 0x80..0x9F the code and the Unicode value are the same number; inside, kHigh
    // decides: 0x82 becomes 0x201A while 0x81 stays 0x81.
    for (int c = 0x20; c <= 0xFF; ++c) e[c - 0x20] = Code(c, c >= 0x80 && c <= 0x9F ? kHigh[c - 0x80] : c);
  }
};
constexpr CodeTable kCode;

}  // namespace

const QVCODEENTRY QvCode[QV_CODE_COUNT] = {
#define Q(i) kCode.e[i]
#define Q8(i) Q(i), Q(i + 1), Q(i + 2), Q(i + 3), Q(i + 4), Q(i + 5), Q(i + 6), Q(i + 7)
#define Q32(i) Q8(i), Q8(i + 8), Q8(i + 16), Q8(i + 24)
    Q32(0), Q32(32), Q32(64), Q32(96), Q32(128), Q32(160), Q32(192),
#undef Q32
#undef Q8
#undef Q
};

FD_GLYPHSET* SetFDGlyphSet(const WORD* map, const QVALLOC* mem) {
  ULONG mapped = 0, runs = 0;
  // The first pass only counts, so that header, runs and handles fit one allocation. The second
  // pass must split runs by the same test, or it would write past the counted space.
  for (ULONG u = 0; u < 0x10000; ++u) {
    if (map[u] == 0xFFFF) continue;
    ++mapped;
    if (u == 0 || map[u - 1] == 0xFFFF) ++runs;
  }
  // The header and its runs as the record lays them out, then the handles.
  const ULONG head = static_cast<ULONG>(offsetof(FD_GLYPHSET, awcrun) + sizeof(WCRUN) * runs);
  auto* gs = static_cast<FD_GLYPHSET*>(mem->alloc(head + sizeof(HGLYPH) * mapped));
  if (gs == nullptr) return nullptr;
  // cjThis covers the header and the runs but not the handles that follow them.
  gs->cjThis = head;
  gs->flAccel = 0;
  gs->cGlyphsSupported = mapped;
  gs->cRuns = runs;
  auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(gs) + head);
  ULONG run = 0, at = 0;
  for (ULONG u = 0; u < 0x10000;) {
    if (map[u] == 0xFFFF) {
      ++u;
      continue;
    }
    WCRUN& r = gs->awcrun[run++];
    r.wcLow = static_cast<WCHAR>(u);
    // dpHandles is a byte offset from the start of the block, so the runs hold no pointers.
    r.dpHandles = static_cast<ULONG>(head + sizeof(HGLYPH) * at);
    USHORT c = 0;
    for (; u < 0x10000 && map[u] != 0xFFFF; ++u, ++c) handles[at++] = map[u];
    r.cGlyphs = c;
  }
  return gs;
}

FD_GLYPHSET* QVCreateAnsiGlyphSet(const QVALLOC* mem) {
  auto* map = static_cast<WORD*>(mem->alloc(0x10000 * sizeof(WORD)));
  if (map == nullptr) return nullptr;
  for (ULONG u = 0; u < 0x10000; ++u) map[u] = 0xFFFF;
  // The Unicode values in QvCode are distinct, so no code overwrites another. The first run built
  // from them is 0x20 to 0x81, 98 glyphs, since 0x82 has no entry.
  for (const QVCODEENTRY& e : QvCode) map[e.unicode] = e.code;
  FD_GLYPHSET* gs = SetFDGlyphSet(map, mem);
  // The map is needed only during the build and is freed also when SetFDGlyphSet returned NULL.
  mem->free(map);
  return gs;
}
