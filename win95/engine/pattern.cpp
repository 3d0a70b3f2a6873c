// Halftone patterns: gray tiles, the page's pattern records, combined tiles,
// user screen tiles and orientation tiles.
#include "win95/engine/pattern.h"

#include <cstring>

#include "win95/engine/fixed.h"

namespace {

// Turns the page's gray level and the state's user screen into 1-bit tiles and registers them as
// page patterns. SelectPagePattern drives this: it takes a cached tile from MakeGrayTile, masks it
// through CombineScreenAndGray when a user screen is set, and passes the bits to FindOrAddPattern,
// which sets page->pattern. Records point at the tile bits instead of copying them, so tiles must
// outlive the records. CachesOf creates the instance's caches on first need and gives null when
// that allocation fails. The rotation code at the end shares no state with the rest.
HalftoneCaches* CachesOf(EngineInstance* inst) {
  if (!inst->halftone) inst->halftone = static_cast<HalftoneCaches*>(EngAllocZero(sizeof(HalftoneCaches)));
  return inst->halftone;
}

// Pixel 0 is the top bit of byte 0, so x = 10 sets 0x20 in row[1]. Bits are only ever added, so
// the row must start zeroed.
inline void SetBit(BYTE* row, LONG x) { row[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7)); }

// Levels of a screen pixel for gray g: plane 1 when two or more of its
// thresholds are at least g, plane 2 when one or three are.
inline LONG LevelOf(const BYTE* t, LONG g) { return (t[0] >= g) + (t[1] >= g) + (t[2] >= g); }

}  // namespace

// ---- Gray tiles ----

const GrayTile* MakeGrayTile(LONG level, PageObject* page) {
  HalftoneCaches* hc = CachesOf(page->instance);
  const DefaultScreen* scr = static_cast<const DefaultScreen*>(page->screen);
  if (!hc || !scr || !scr->thresholds) return nullptr;
  GrayTileCache& gc = hc->gray;
  const LONG sw = scr->bytesPerRow / 3;
  // The tile size is worked out once, from the screen in use at the first call, and every gray
  // tile of the instance then has it. The factor 8 in tileBytes is two planes of 4-byte dwords.
  if (gc.width == 0) {
    const LONG c = RepeatFactor(sw);
    gc.dwordsPerRow = static_cast<SHORT>(c);
    gc.width = static_cast<SHORT>(32 * c);
    gc.rows = scr->rows;
    gc.tileBytes = c * scr->rows * 8;
  }
  // After an unsuccessful search, tail points at the last null link, so the new tile can be
  // appended without a second walk.
  GrayTile** tail = &gc.tiles;
  for (GrayTile* t = gc.tiles; t; t = t->next) {
    if (t->level == level) return t;
    tail = &t->next;
  }
  GrayTile* t = static_cast<GrayTile*>(EngAllocZero(sizeof(GrayTile) + static_cast<size_t>(gc.tileBytes)));
  if (!t) return nullptr;
  t->level = static_cast<BYTE>(level);
  BYTE* p1 = reinterpret_cast<BYTE*>(GrayTilePlanes(t));
  const size_t planeBytes = static_cast<size_t>(gc.tileBytes) / 2;
  BYTE* p2 = p1 + planeBytes;
  // Every threshold is at least 0, so level 0 would set both planes everywhere and is filled
  // directly. Level 255 keeps the zeroed planes; the loop would still mark pixels that have a
  // threshold of 255.
  if (level == 0) {
    std::memset(p1, 0xFF, static_cast<size_t>(gc.tileBytes));
  } else if (level != 255) {
    const LONG stride = gc.dwordsPerRow * 4;
    for (LONG r = 0; r < gc.rows; ++r) {
      const BYTE* srow = scr->thresholds + static_cast<size_t>(r) * scr->bytesPerRow;
      for (LONG x = 0; x < gc.width; ++x) {
        // x % sw repeats the screen across the tile. With thresholds 40, 120, 200, level 100
        // counts 2 and sets plane 1 only, level 150 counts 1 and sets plane 2 only, and level 10
        // counts 3 and sets both.
        const LONG n = LevelOf(srow + 3 * (x % sw), level);
        if (n >= 2) SetBit(p1 + r * stride, x);
        if (n == 1 || n == 3) SetBit(p2 + r * stride, x);
      }
    }
  }
  *tail = t;
  return t;
}

// Releases the cached user screens and the cache record as well as the gray tiles. Nothing may
// still use a pointer from MakeGrayTile or CacheScreenTile afterwards. Clearing inst->halftone
// lets CachesOf start afresh, with the tile size unset.
void FreeGrayTiles(EngineInstance* inst) {
  HalftoneCaches* hc = inst->halftone;
  if (!hc) return;
  for (GrayTile* t = hc->gray.tiles; t;) {
    GrayTile* next = t->next;
    EngFree(t);
    t = next;
  }
  for (ScreenTileEntry* s = hc->screens; s;) {
    ScreenTileEntry* next = s->next;
    EngFree(s->bits);
    EngFree(s);
    s = next;
  }
  EngFree(hc);
  inst->halftone = nullptr;
}

// ---- Page patterns ----

LONG FindOrAddPattern(WORD key, SHORT width, SHORT rows, const BYTE* bits, PageObject* page) {
  const LONG dwords = (width + 31) / 32;
  // The dword count is passed on as a BYTE and the row count as rows - 1, which sets these limits.
  if (dwords < 1 || dwords > 255 || rows < 1) return -1;
  const bool twoPlanes = (key & 0x8000) != 0;
  const size_t planeBytes = static_cast<size_t>(dwords) * rows * 4;
  for (PatternCacheRecord* r = page->patternRecords; r; r = r->next) {
    if (r->key != key || r->width != width || r->rows != rows) continue;
    // Both planes: two light grays may share their first plane.
    if (std::memcmp(r->bits, bits, planeBytes) != 0) continue;
    // The second plane must follow the first directly in the caller's buffer; it is read only for
    // keys with the top bit set.
    if (twoPlanes && std::memcmp(r->bits + planeBytes, bits + planeBytes, planeBytes) != 0) continue;
    page->pattern = r;
    return r->id;
  }
  PatternCacheRecord* rec = static_cast<PatternCacheRecord*>(EngAllocZero(sizeof(PatternCacheRecord)));
  if (!rec) return -1;
  rec->width = width;
  rec->rows = rows;
  rec->dwordsPerRow = static_cast<SHORT>(dwords);
  rec->key = key;
  // The list head is the newest record, so its id plus one is the next free id, and an empty list
  // starts again at 0.
  rec->id = page->patternRecords ? static_cast<WORD>(page->patternRecords->id + 1) : 0;
  // Only the pointer is kept, and later searches compare through it, so the caller's bits must
  // stay unchanged in memory as long as this record.
  rec->bits = bits;
  // The download is added before the record is linked. If it fails, the list, the next id and
  // page->pattern are all unchanged.
  if (AddPatternDownload(static_cast<BYTE>(dwords), static_cast<WORD>(rows - 1), bits, twoPlanes ? 2 : 1, rec->id,
                         page->instance) != 0) {
    EngFree(rec);
    return -1;
  }
  rec->next = page->patternRecords;  // newest first: the next id follows it
  page->patternRecords = rec;
  page->pattern = rec;
  return rec->id;
}

const CombinedTile* CombineScreenAndGray(const ScreenTile* screen, const GrayTile* gray, PageObject* page) {
  HalftoneCaches* hc = page->instance->halftone;
  if (!hc || !page->drawing) return nullptr;
  const GrayTileCache& gc = hc->gray;
  // The combined tile is the smallest size in which both inputs repeat a whole number of times. A
  // gray tile 96 wide and a screen 64 wide give 192 pixels, or 6 dwords. gc.width is a multiple of
  // 32, so the division into dwords is exact.
  const LONG width = LeastCommonMultiple(gc.width, screen->width);
  const LONG rows = LeastCommonMultiple(gc.rows, screen->height);
  if (width <= 0 || rows <= 0) return nullptr;
  const LONG dw = width / 32;
  const size_t plane = static_cast<size_t>(dw) * rows;
  const LONG dataBytes = static_cast<LONG>(plane * 8);
  CombinedTile* t = static_cast<CombinedTile*>(EngAllocZero(sizeof(CombinedTile) + static_cast<size_t>(dataBytes)));
  if (!t) return nullptr;
  t->width = static_cast<SHORT>(width);
  t->rows = static_cast<SHORT>(rows);
  t->dwordsPerRow = static_cast<SHORT>(dw);
  t->level = gray->level;
  t->dataBytes = dataBytes;
  DWORD* out = CombinedPlanes(t);
  const DWORD* g1 = GrayTilePlanes(gray);
  const DWORD* g2 = g1 + static_cast<size_t>(gc.dwordsPerRow) * gc.rows;
  const DWORD* s = reinterpret_cast<const DWORD*>(screen->bits);
  for (LONG i = 0; i < rows; ++i) {
    for (LONG j = 0; j < dw; ++j) {
      const DWORD sd = s[(i % screen->height) * screen->dwordsPerRow + j % screen->dwordsPerRow];
      const size_t gi = static_cast<size_t>(i % gc.rows) * gc.dwordsPerRow + j % gc.dwordsPerRow;
      // The same screen dword masks both planes. Where the screen bit is clear, both bits become
      // 0, the level the white tile has everywhere.
      out[i * dw + j] = g1[gi] & sd;
      out[plane + i * dw + j] = g2[gi] & sd;
    }
  }
  // Equality is decided on the finished bits, so the tile is built first and dropped if the page
  // already has the same one. Reusing the old tile also keeps its address, which download records
  // refer to.
  for (CombinedTile* c = page->combinedTiles; c; c = c->next) {
    if (c->width == t->width && c->rows == t->rows && c->level == t->level &&
        std::memcmp(CombinedPlanes(c), out, static_cast<size_t>(dataBytes)) == 0) {
      EngFree(t);
      return c;
    }
  }
  t->next = page->combinedTiles;
  page->combinedTiles = t;
  return t;
}

void FreeCombinedTiles(PageObject* page) {
  if (!page->drawing) return;
  for (CombinedTile* c = page->combinedTiles; c;) {
    CombinedTile* next = c->next;
    EngFree(c);
    c = next;
  }
  page->combinedTiles = nullptr;
}

LONG SelectPagePattern(const GraphicsState* gs, PageObject* page) {
  const LONG g = page->grayLevel;
  const bool user = gs->screenTile.bits != nullptr;
  if (!user && g == 0) {
    page->pattern = nullptr;
    return 0;
  }
  // Gray 0 would be a tile of all ones, and masking that would only give the screen back, so the
  // screen is registered alone with one plane.
  if (user && g == 0) {
    FindOrAddPattern(kKeyScreen, gs->screenTile.width, gs->screenTile.height, gs->screenTile.bits, page);
    return 0;
  }
  const GrayTile* tile = MakeGrayTile(g, page);
  if (!tile) return user && g != 255 ? PGE_ERR_NOMEMORY : 0;
  const GrayTileCache& gc = page->instance->halftone->gray;
  const BYTE* planes = reinterpret_cast<const BYTE*>(GrayTilePlanes(tile));
  // The white tile is all zeros and a screen could not change it, so user screens are ignored
  // here. One plane is enough, as both are the same.
  if (g == 255) {
    FindOrAddPattern(kKeyWhite, gc.width, gc.rows, planes, page);
    return 0;
  }
  if (!user) {
    FindOrAddPattern(static_cast<WORD>(kKeyGray + g), gc.width, gc.rows, planes, page);
    return 0;
  }
  const CombinedTile* c = CombineScreenAndGray(&gs->screenTile, tile, page);
  if (!c) return PGE_ERR_NOMEMORY;
  FindOrAddPattern(static_cast<WORD>(kKeyCombined + g), c->width, c->rows,
                   reinterpret_cast<const BYTE*>(c + 1), page);
  return 0;
}

// At page close the records go; the tiles behind them stay until the page's
// last band is written (FreePageWork).
void ClosePagePatterns(PageObject* page, BandContext* lastBand, EngineInstance* inst) {
  // Noted before the loop empties the list: the reset is requested only if this page made any
  // patterns.
  const bool any = page->patternRecords != nullptr;
  for (PatternCacheRecord* r = page->patternRecords; r;) {
    PatternCacheRecord* next = r->next;
    EngFree(r);
    r = next;
  }
  page->patternRecords = nullptr;
  page->pattern = nullptr;
  if (any) RequestPatternReset(lastBand, inst);
}

// At the page's end the combined tiles go. A download record of one of them
// is normally settled with the page's last band; when that band was dropped
// (a disposed page) or never made, the record would outlive its tile, so it
// is dropped here.
void DropUnclosedPatterns(PageObject* page) {
  if (!page->drawing || !page->combinedTiles) return;
  OutputState* out = page->instance->output;
  // pp addresses the link that leads to the current record, so the head and later records are
  // unlinked alike. After a removal pp stays put, because it already leads to the next record.
  for (PatternRecord** pp = &out->patterns; *pp;) {
    PatternRecord* p = *pp;
    bool ours = false;
    // Records are matched by the address of their bits, not the content, so this needs the
    // combined tiles still on the page's list.
    for (CombinedTile* c = page->combinedTiles; c && !ours; c = c->next)
      ours = p->bits == reinterpret_cast<const BYTE*>(CombinedPlanes(c));
    if (ours) {
      *pp = p->next;
      EngFree(p);
    } else {
      pp = &p->next;
    }
  }
}

// ---- User screen tiles ----

BYTE* CacheScreenTile(BYTE* bits, SHORT width, SHORT dwordsPerRow, SHORT rows, EngineInstance* inst) {
  // Takes ownership of bits on every path: they are freed on failure or when a duplicate exists,
  // otherwise kept by the cache until FreeGrayTiles. The caller must use the returned pointer from
  // here on.
  HalftoneCaches* hc = CachesOf(inst);
  if (!hc) {
    EngFree(bits);
    return nullptr;
  }
  const LONG count = LONG(dwordsPerRow) * rows;
  for (ScreenTileEntry* s = hc->screens; s; s = s->next) {
    if (s->width == width && s->dwordsPerRow == dwordsPerRow && s->rows == rows &&
        std::memcmp(s->bits, bits, static_cast<size_t>(count) * 4) == 0) {
      EngFree(bits);
      return s->bits;
    }
  }
  ScreenTileEntry* s = static_cast<ScreenTileEntry*>(EngAllocZero(sizeof(ScreenTileEntry)));
  if (!s) {
    EngFree(bits);
    return nullptr;
  }
  s->width = width;
  s->dwordsPerRow = dwordsPerRow;
  s->rows = rows;
  s->dwordCount = count;
  s->bits = bits;
  s->next = hc->screens;
  hc->screens = s;
  return bits;
}

// ---- Orientation ----

namespace {

// 8 x 8 bit transpose: out[i] bit (7 - k) = in[k] bit (7 - i).
void Transpose8(const BYTE in[8], BYTE out[8]) {
  // The eight rows are packed with in[0] in the top byte, then bits are swapped across the
  // diagonal in blocks of 1, 2 and 4. For example, in[0] = 0x40 (row 0, column 1) comes out as
  // out[1] = 0x80 (row 1, column 0).
  uint64_t x = 0;
  for (int k = 0; k < 8; ++k) x = (x << 8) | in[k];
  uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x = x ^ t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x = x ^ t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x = x ^ t ^ (t << 28);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<BYTE>(x >> (56 - 8 * i));
}

// Swaps nibbles, then bit pairs, then single bits: 0x13 becomes 0x31, then 0xC4, then 0xC8.
BYTE Reverse(BYTE b) {
  b = static_cast<BYTE>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<BYTE>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<BYTE>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

struct ReverseTable {
  BYTE r[256];
  ReverseTable() {
    for (int i = 0; i < 256; ++i) r[i] = Reverse(static_cast<BYTE>(i));
  }
};
// Filled by its constructor during static initialization, so RotateHalf needs one lookup per byte.
const ReverseTable kReverse;

}  // namespace

// The turns work on 8 x 8 blocks: eight source bytes of one byte column
// (rows outside the source read as 0) become eight destination bytes.
void RotateQuarter(const BYTE* src, LONG srcStride, LONG w, LONG h, BYTE* dst, LONG dstStride) {
  BYTE in[8], out[8];
  const LONG xBytes = (w + 7) / 8;
  for (LONG y0 = 0; y0 < h; y0 += 8) {
    for (LONG xb = 0; xb < xBytes; ++xb) {
      for (LONG k = 0; k < 8; ++k) in[k] = y0 + k < h ? src[static_cast<size_t>(y0 + k) * srcStride + xb] : 0;
      Transpose8(in, out);
      for (LONG i = 0; i < 8; ++i) {
        const LONG x = xb * 8 + i;
        // Columns from w on are padding in the source's last byte; going on would make the
        // destination row w - 1 - x negative.
        if (x >= w) break;
        dst[static_cast<size_t>(w - 1 - x) * dstStride + y0 / 8] = out[i];
      }
    }
  }
}

void RotateThreeQuarter(const BYTE* src, LONG srcStride, LONG w, LONG h, BYTE* dst, LONG dstStride) {
  BYTE in[8], out[8];
  const LONG xBytes = (w + 7) / 8;
  for (LONG cb = 0; cb * 8 < h; ++cb) {
    for (LONG xb = 0; xb < xBytes; ++xb) {
      for (LONG j = 0; j < 8; ++j) {
        // Rows are gathered from the bottom up, so the last source row lands in destination column
        // 0. When h is not a multiple of 8, y drops below 0 in the last block and zeros are read
        // instead.
        const LONG y = h - 1 - (cb * 8 + j);
        in[j] = y >= 0 ? src[static_cast<size_t>(y) * srcStride + xb] : 0;
      }
      Transpose8(in, out);
      for (LONG i = 0; i < 8; ++i) {
        const LONG x = xb * 8 + i;
        if (x >= w) break;
        dst[static_cast<size_t>(x) * dstStride + cb] = out[i];
      }
    }
  }
}

void RotateHalf(const BYTE* src, LONG srcStride, LONG w, LONG h, BYTE* dst, LONG dstStride) {
  // p is the count of unused bits in a row's last byte. For w = 12, n is 2 and p is 4: source
  // pixel 11 is bit 0x10 of byte 1, reversed to 0x08, and the shift by 4 makes it 0x80,
  // destination pixel 0.
  const LONG n = (w + 7) / 8, p = n * 8 - w;
  for (LONG y = 0; y < h; ++y) {
    const BYTE* s = src + static_cast<size_t>(y) * srcStride;
    BYTE* d = dst + static_cast<size_t>(h - 1 - y) * dstStride;
    // Reversed row byte j is source byte n - 1 - j with its bits reversed;
    // the p spare bits of the source's last byte are shifted out.
    for (LONG j = 0; j < n; ++j) {
      const LONG cur = kReverse.r[s[n - 1 - j]];
      const LONG next = j + 1 < n ? kReverse.r[s[n - 2 - j]] : 0;
      d[j] = static_cast<BYTE>(p ? (cur << p | next >> (8 - p)) : cur);
    }
  }
}

OrientationTile* BuildOrientationTile(LONG w, LONG h, const BYTE* bits, const TransformRecord* t) {
  if (w < 1 || h < 1 || !bits) return nullptr;
  // The turn is read from the signs of the matrix: axis-aligned with both
  // factors positive is no turn, both negative a half turn; axis-swapped
  // matrices are the two quarter turns. Mirrors have no tile.
  enum { kNone, kCopy, kHalf, kThreeQuarter, kQuarter } turn = kNone;
  const LONG cls = t->matrixClass;
  if (cls == kMatrixGeneral || cls == kMatrixTranslate) turn = kCopy;
  else if (cls > 0) turn = (t->a > 0 && t->d > 0) ? kCopy : (t->a < 0 && t->d < 0) ? kHalf : kNone;
  else turn = (t->b > 0 && t->c < 0) ? kThreeQuarter : (t->b < 0 && t->c > 0) ? kQuarter : kNone;
  if (turn == kNone) return nullptr;
  const LONG srcStride = (w + 7) / 8;
  LONG ow = w, oh = h;
  if (turn == kQuarter || turn == kThreeQuarter) {
    ow = h;
    // The source width becomes the height, rounded up to a multiple of 8: 12 pixels give 16 rows.
    oh = (w + 7) / 8 * 8;
  }
  // Both sizes are stored as SHORT in the tile record.
  if (ow > 0x7FFF || oh > 0x7FFF) return nullptr;
  const LONG dstStride = (ow + 7) / 8;
  OrientationTile* o =
      static_cast<OrientationTile*>(EngAllocZero(sizeof(OrientationTile) + static_cast<size_t>(dstStride) * oh));
  if (!o) return nullptr;
  o->width = static_cast<SHORT>(ow);
  o->height = static_cast<SHORT>(oh);
  BYTE* dst = OrientationBits(o);
  switch (turn) {
    case kCopy:
      std::memcpy(dst, bits, static_cast<size_t>(srcStride) * h);
      break;
    case kThreeQuarter:  // (0, 1, -1, 0): destination (h - 1 - y, x)
      RotateThreeQuarter(bits, srcStride, w, h, dst, dstStride);
      o->xOffset = static_cast<float>(h);
      break;
    case kQuarter:  // (0, -1, 1, 0): destination (y, w - 1 - x)
      RotateQuarter(bits, srcStride, w, h, dst, dstStride);
      // Uses w, not the rounded height, because RotateQuarter fills rows 0 to w - 1 and any rows
      // after them stay zero.
      o->yOffset = static_cast<float>(w);
      break;
    case kHalf:
      RotateHalf(bits, srcStride, w, h, dst, dstStride);
      o->xOffset = static_cast<float>(w);
      o->yOffset = static_cast<float>(h);
      break;
    default:
      break;
  }
  return o;
}
