// Engine brushes and the driver's realisation of them.
#include "platform/gdi/brushobj.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/ddi_host.h"
#include "platform/gdi/engsurf.h"

// What the engine passes as the hatch index of a pattern brush: above the
// standard hatches and the dithered-colour index HS_DDI_MAX.
#define KRT_HATCH_PATTERN 7
// Largest realisation a driver may ask for.
#define KRT_RBRUSH_MAX (64u << 20)

namespace {

// Creates solid, hatch and pattern brushes, hands out a pointer to the BRUSHOBJ inside each, and
// keeps a set of live pointers so that calls on unknown ones are turned away. A driver's form of a
// brush is made on demand: BRUSHOBJ_pvGetRbrush calls the driver's DrvRealizeBrush, which may call
// back into BRUSHOBJ_pvAllocRbrush for memory, and the result stays cached on the brush. This
// needs a target set beforehand with KrtBrushSetTarget. The engine's own drawing can instead take
// a view of the brush and ask it for the colour at a pixel.
enum Kind { SOLID, HATCH, PATTERN };

struct Brush {
  BRUSHOBJ bo{};  // first: the driver's pointer is the brush's
  Kind kind = SOLID;
  ULONG hatch = 0;
  ULONG fore = 0, back = 0xFFFFFF;
  HSURF hPattern = nullptr;  // engine copy of the pattern bitmap,
  SURFOBJ* pattern = nullptr;  // locked while the brush lives
  // The translation object points into this buffer, so it must not be resized once xlo is filled.
  std::vector<ULONG> colors;
  XLATEOBJ xlo{};
  // Borrowed: deleting the brush leaves the surface alone, so it must outlive any realisation that
  // uses it.
  SURFOBJ* target = nullptr;
  // The block from the latest allocation request, owned by the brush; pvRbrush may point to it.
  void* memory = nullptr;
  ULONG realizes = 0;
};

// Guards the set of live brushes, not the fields of a brush.
std::mutex gLock;
std::set<const BRUSHOBJ*>& Live() {
  // Never freed, so the set still exists if a brush is deleted during static destruction at exit.
  static auto* s = new std::set<const BRUSHOBJ*>;
  return *s;
}

// Looks the pointer up before anything reads through it. The lock ends on return, so callers must
// not delete a brush while another thread uses it.
Brush* Of(const BRUSHOBJ* pbo) {
  std::lock_guard<std::mutex> g(gLock);
  return pbo && Live().count(pbo) ? reinterpret_cast<Brush*>(const_cast<BRUSHOBJ*>(pbo)) : nullptr;
}

BRUSHOBJ* Keep(Brush* b) {
  std::lock_guard<std::mutex> g(gLock);
  Live().insert(&b->bo);
  return &b->bo;
}

// Engine hatches, 8 x 8, by the same rules as the printer's larger ones.
bool HatchBit(ULONG hatch, LONG x, LONG y) {
  const LONG n = 8;
  // The second modulo handles coordinates left of the origin: -3 % 8 is -3, plus 8 is 5.
  x = ((x % n) + n) % n;
  y = ((y % n) + n) % n;
  const bool h = y == n / 2 - 1, v = x == 0;
  // Row 0 sets column 4 for one diagonal and column 3 for the other; as y grows the first moves
  // right and the second left, wrapping at 8.
  const bool f = x == (y + n / 2) % n, b = x == ((n / 2 - 1 - y) % n + n) % n;
  switch (hatch) {
    case HS_HORIZONTAL: return h;
    case HS_VERTICAL: return v;
    case HS_FDIAGONAL: return f;
    case HS_BDIAGONAL: return b;
    case HS_CROSS: return h || v;
    case HS_DIAGCROSS: return f || b;
    default: return false;
  }
}

ULONG PatternColor(const KRT_BRUSHVIEW* v, LONG x, LONG y) {
  const SURFOBJ* p = v->pattern;
  if (p == nullptr || p->pvScan0 == nullptr) return 0xFFFFFF;
  const LONG w = p->sizlBitmap.cx, h = p->sizlBitmap.cy;
  x = ((x % w) + w) % w;
  y = ((y % h) + h) % h;
  // A negative lDelta steps backwards from pvScan0, so bottom-up bitmaps need no special case.
  const BYTE* row = static_cast<const BYTE*>(p->pvScan0) + static_cast<ptrdiff_t>(p->lDelta) * y;
  auto table = [&](ULONG i) -> ULONG {
    // Supplied colours come first; an index past them falls back to black or white at 1 bpp, and
    // at 8 bpp to a gray, 128 giving 0x808080.
    if (i < v->cColors) return v->colors[i] & 0xFFFFFF;
    return p->iBitmapFormat == BMF_1BPP ? (i ? 0xFFFFFF : 0) : (i * 0x010101u) & 0xFFFFFF;
  };
  switch (p->iBitmapFormat) {
    // The leftmost pixel is the top bit: x = 10 reads byte 1, shifted right by 5.
    case BMF_1BPP: return table((row[x >> 3] >> (7 - (x & 7))) & 1);
    case BMF_4BPP: return table((x & 1) ? row[x >> 1] & 0xF : row[x >> 1] >> 4);
    case BMF_8BPP: return table(row[x]);
    case BMF_16BPP: {
      // Five bits per channel, low byte first, scaled so that 31 becomes 255 and 16 becomes 131.
      const unsigned c = row[2 * x] | (row[2 * x + 1] << 8);
      const unsigned r = ((c >> 10) & 31) * 255 / 31, g = ((c >> 5) & 31) * 255 / 31, bl = (c & 31) * 255 / 31;
      return r | (g << 8) | (bl << 16);
    }
    // Blue is stored first but returned in the high byte: bytes 10, 20, 30 (hex) give 0x102030.
    case BMF_24BPP: return row[3 * x + 2] | (row[3 * x + 1] << 8) | (row[3 * x] << 16);
    case BMF_32BPP: return row[4 * x + 2] | (row[4 * x + 1] << 8) | (row[4 * x] << 16);
    default: return 0xFFFFFF;
  }
}

}  // namespace

KRT_API BRUSHOBJ* KrtBrushCreateSolid(ULONG color) {
  auto* b = new (std::nothrow) Brush;
  if (b == nullptr) return nullptr;
  b->bo.iSolidColor = color & 0xFFFFFF;
  return Keep(b);
}

KRT_API BRUSHOBJ* KrtBrushCreateHatch(ULONG iHatch, ULONG fore, ULONG back) {
  // The index later selects an entry in the device's pattern array, so it is bounded here.
  if (iHatch >= HS_DDI_MAX) return nullptr;
  auto* b = new (std::nothrow) Brush;
  if (b == nullptr) return nullptr;
  // Solid colours are masked to 24 bits, so this value can only mean a brush without one colour.
  b->bo.iSolidColor = 0xFFFFFFFF;
  b->kind = HATCH;
  b->hatch = iHatch;
  b->fore = fore & 0xFFFFFF;
  b->back = back & 0xFFFFFF;
  // Background first, because a clear hatch bit is index 0 and a set bit is index 1.
  b->colors = {b->back, b->fore};
  b->xlo = XLATEOBJ{1, XO_TABLE, 0, 0, 2, b->colors.data()};
  return Keep(b);
}

KRT_API BRUSHOBJ* KrtBrushCreatePattern(SURFOBJ* psoPattern, const ULONG* pulColors, ULONG cColors) {
  // No colour table is allowed: a null pulColors passes when cColors is 0.
  if (psoPattern == nullptr || psoPattern->pvScan0 == nullptr || psoPattern->sizlBitmap.cx <= 0 ||
      psoPattern->sizlBitmap.cy <= 0 || (cColors && pulColors == nullptr) || cColors > 256)
    return nullptr;
  auto* b = new (std::nothrow) Brush;
  if (b == nullptr) return nullptr;
  b->bo.iSolidColor = 0xFFFFFFFF;
  b->kind = PATTERN;
  b->hatch = KRT_HATCH_PATTERN;
  const SIZEL sz = psoPattern->sizlBitmap;
  HBITMAP bm = EngCreateBitmap(sz, 0, psoPattern->iBitmapFormat, psoPattern->fjBitmap & BMF_TOPDOWN, nullptr);
  SURFOBJ* copy = bm ? EngLockSurface(reinterpret_cast<HSURF>(bm)) : nullptr;
  if (copy == nullptr) {
    if (bm) EngDeleteSurface(reinterpret_cast<HSURF>(bm));
    delete b;
    return nullptr;
  }
  // Strides can differ in size and sign, so each row copies the smaller magnitude and overruns
  // neither bitmap.
  const LONG rowBytes = copy->lDelta < 0 ? -copy->lDelta : copy->lDelta;
  const LONG srcBytes = psoPattern->lDelta < 0 ? -psoPattern->lDelta : psoPattern->lDelta;
  for (LONG y = 0; y < sz.cy; ++y)
    std::memcpy(static_cast<BYTE*>(copy->pvScan0) + static_cast<ptrdiff_t>(copy->lDelta) * y,
                static_cast<const BYTE*>(psoPattern->pvScan0) + static_cast<ptrdiff_t>(psoPattern->lDelta) * y,
                static_cast<size_t>(rowBytes < srcBytes ? rowBytes : srcBytes));
  b->hPattern = reinterpret_cast<HSURF>(bm);
  b->pattern = copy;
  b->colors.assign(pulColors, pulColors + cColors);
  // Filled after the colours are assigned, since assigning may move their buffer.
  b->xlo = XLATEOBJ{2, cColors ? static_cast<FLONG>(XO_TABLE) : static_cast<FLONG>(XO_TRIVIAL), 0, 0, cColors,
                    cColors ? b->colors.data() : nullptr};
  return Keep(b);
}

KRT_API void KrtBrushSetTarget(BRUSHOBJ* pbo, SURFOBJ* psoTarget) {
  if (Brush* b = Of(pbo)) b->target = psoTarget;
}

KRT_API void KrtBrushDelete(BRUSHOBJ* pbo) {
  {
    std::lock_guard<std::mutex> g(gLock);
    // Erasing under the lock lets just one caller go on to free the brush; a repeated delete finds
    // nothing and returns.
    if (pbo == nullptr || Live().erase(pbo) == 0) return;
  }
  auto* b = reinterpret_cast<Brush*>(pbo);
  if (b->pattern) EngUnlockSurface(b->pattern);
  if (b->hPattern) EngDeleteSurface(b->hPattern);
  std::free(b->memory);
  delete b;
}

KRT_API ULONG KrtBrushRealizeCount(const BRUSHOBJ* pbo) {
  Brush* b = Of(pbo);
  return b ? b->realizes : 0;
}

KRT_API PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
  Brush* b = Of(pbo);
  if (b == nullptr || cj == 0 || cj > KRT_RBRUSH_MAX) return nullptr;
  // Zeroed, so the driver starts from a cleared block.
  void* m = std::calloc(1, cj);
  if (m == nullptr) return nullptr;
  // A second request replaces the first: only one realisation is kept.
  if (b->memory && pbo->pvRbrush == b->memory) pbo->pvRbrush = nullptr;
  std::free(b->memory);
  b->memory = m;
  return m;
}

KRT_API PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
  Brush* b = Of(pbo);
  if (b == nullptr) return nullptr;
  // Once set, this answers later calls without going back to the driver.
  if (pbo->pvRbrush) return pbo->pvRbrush;
  // Solid brushes are not realised; their colour is in iSolidColor.
  if (b->kind == SOLID || b->target == nullptr || b->target->hdev == nullptr) return nullptr;
  auto* dev = reinterpret_cast<KRT_DDI_PDEV*>(b->target->hdev);
  auto realize = KRT_DDI_FN(dev->driver, DrvRealizeBrush);
  if (realize == nullptr) return nullptr;
  // The device's hatch bitmap is locked for the call only.
  SURFOBJ* hatch = b->kind == HATCH && dev->patterns[b->hatch] ? EngLockSurface(dev->patterns[b->hatch]) : nullptr;
  SURFOBJ* pattern = b->kind == PATTERN ? b->pattern : hatch;
  // Counts attempts, so a driver call that fails is included.
  b->realizes++;
  // Runs without gLock held, because the driver's allocation callback takes that lock itself.
  const BOOL ok = realize(pbo, b->target, pattern, nullptr, &b->xlo, b->hatch);
  if (hatch) EngUnlockSurface(hatch);
  // Dropping the block and the pointer makes the next request try again.
  if (!ok) {
    std::free(b->memory);
    b->memory = nullptr;
    pbo->pvRbrush = nullptr;
    return nullptr;
  }
  // Covers a driver that filled the allocated block but left pvRbrush unset.
  if (pbo->pvRbrush == nullptr) pbo->pvRbrush = b->memory;
  return pbo->pvRbrush;
}

// The view borrows the pattern and colour pointers, so it must not be used after the brush is
// deleted.
KRT_API BOOL KrtBrushGetView(const BRUSHOBJ* pbo, KRT_BRUSHVIEW* view) {
  Brush* b = Of(pbo);
  if (b == nullptr || view == nullptr) return FALSE;
  *view = KRT_BRUSHVIEW{};
  view->solid = pbo->iSolidColor & 0xFFFFFF;
  view->hatch = b->hatch;
  view->fore = b->fore;
  view->back = b->back;
  switch (b->kind) {
    case SOLID: view->kind = KRT_BRUSH_SOLID; break;
    case HATCH: view->kind = KRT_BRUSH_HATCH; break;
    case PATTERN:
      view->kind = KRT_BRUSH_PATTERN;
      view->pattern = b->pattern;
      view->colors = b->colors.data();
      view->cColors = static_cast<ULONG>(b->colors.size());
      break;
  }
  return TRUE;
}

KRT_API ULONG KrtBrushViewColorAt(const KRT_BRUSHVIEW* v, LONG x, LONG y, POINTL org) {
  switch (v->kind) {
    case KRT_BRUSH_SOLID: return v->solid;
    // Subtracting the origin anchors the pattern there: x = 10 with org.x = 8 tests column 2.
    case KRT_BRUSH_HATCH: return HatchBit(v->hatch, x - org.x, y - org.y) ? v->fore : v->back;
    case KRT_BRUSH_PATTERN: return PatternColor(v, x - org.x, y - org.y);
    default: return 0xFFFFFF;
  }
}

// Looks the brush up on each call; a loop over many pixels can take one view and use
// KrtBrushViewColorAt.
KRT_API ULONG KrtBrushColorAt(const BRUSHOBJ* pbo, LONG x, LONG y, POINTL org) {
  KRT_BRUSHVIEW v;
  if (!KrtBrushGetView(pbo, &v)) return 0xFFFFFF;
  return KrtBrushViewColorAt(&v, x, y, org);
}
