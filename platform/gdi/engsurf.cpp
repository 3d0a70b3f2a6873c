// Engine surfaces, journals and the dispatch of drawing requests to the
// driver's hooks.
#include "platform/gdi/engsurf.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "platform/base/lasterror.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/clipobj.h"
#include "platform/gdi/ddi_fonts.h"
#include "platform/gdi/ddi_host.h"
#include "platform/gdi/eng40.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/engdraw.h"
#include "platform/gdi/engpathops.h"
#include "platform/gdi/ttfont.h"

namespace {

struct Surface {
  SURFOBJ so{};
  FLONG hooks = 0;
  std::unique_ptr<BYTE[]> bits;  // engine-allocated bits
  // Bits in user memory (BMF_USERMEM).
  struct UserBits {
    void operator()(BYTE* p) const { EngFreeUserMem(p); }
  };
  std::unique_ptr<BYTE, UserBits> userBits;
  std::vector<KrtDrawOp> journal;
  ULONG journalFormat = 0;
  BOOL banding = FALSE;  // EngMarkBandingSurface
  LONG locks = 0;        // EngLockSurface calls not yet matched by EngUnlockSurface
};

struct Table {
  std::mutex lock;
  std::map<ULONG_PTR, std::unique_ptr<Surface>> surfaces;
  ULONG_PTR next = 0x5100;
  ULONGLONG limit = 0;
  std::atomic<ULONG> plays{0};
};

Table& T() {
  static Table* t = new Table;
  return *t;
}

Surface* Find(HSURF h) {
  auto& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.surfaces.find(reinterpret_cast<ULONG_PTR>(h));
  return it == t.surfaces.end() ? nullptr : it->second.get();
}

Surface* OfObj(SURFOBJ* pso) {
  if (pso == nullptr) return nullptr;
  Surface* s = Find(pso->hsurf);
  return s && &s->so == pso ? s : nullptr;
}

HSURF Add(std::unique_ptr<Surface> s) {
  auto& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  auto h = reinterpret_cast<HSURF>(t.next);
  t.next += 4;
  s->so.hsurf = h;
  t.surfaces.emplace(reinterpret_cast<ULONG_PTR>(h), std::move(s));
  return h;
}


}  // namespace

KRT_API HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  const ULONG bpp = KrtEngBitsPerPixel(iFormat);
  if (bpp == 0 || sizl.cx <= 0 || sizl.cy <= 0 || (pvBits && lWidth <= 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const ULONGLONG engineRow = ((static_cast<ULONGLONG>(sizl.cx) * bpp + 31) / 32) * 4;
  const ULONGLONG row = pvBits ? static_cast<ULONGLONG>(lWidth) : engineRow;
  if (row * 8 < static_cast<ULONGLONG>(sizl.cx) * bpp || row > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const ULONGLONG total = row * static_cast<ULONGLONG>(sizl.cy);
  auto s = std::make_unique<Surface>();
  BYTE* bits = static_cast<BYTE*>(pvBits);
  if (!bits) {
    const ULONGLONG limit = T().limit;
    if ((limit && total > limit) || total > (1ull << 32)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (fl & BMF_USERMEM) {
      s->userBits.reset(static_cast<BYTE*>(EngAllocUserMem(static_cast<SIZE_T>(total), 0)));
      bits = s->userBits.get();
    } else {
      s->bits.reset(new (std::nothrow) BYTE[total]);
      bits = s->bits.get();
    }
    if (bits == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (!(fl & BMF_NOZEROINIT)) std::memset(bits, 0, total);
  }
  SURFOBJ& so = s->so;
  so.sizlBitmap = sizl;
  so.cjBits = static_cast<ULONG>(total);
  so.pvBits = bits;
  so.iBitmapFormat = iFormat;
  so.iType = STYPE_BITMAP;
  so.fjBitmap = static_cast<USHORT>(fl & BMF_TOPDOWN);
  if (fl & BMF_TOPDOWN) {
    so.pvScan0 = bits;
    so.lDelta = static_cast<LONG>(row);
  } else {
    so.pvScan0 = bits + row * static_cast<ULONGLONG>(sizl.cy - 1);
    so.lDelta = -static_cast<LONG>(row);
  }
  return reinterpret_cast<HBITMAP>(Add(std::move(s)));
}

KRT_API HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  if (sizl.cx <= 0 || sizl.cy <= 0 || KrtEngBitsPerPixel(iFormatCompat) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto s = std::make_unique<Surface>();
  s->so.dhsurf = dhsurf;
  s->so.sizlBitmap = sizl;
  s->so.iBitmapFormat = iFormatCompat;
  s->so.iType = STYPE_DEVICE;
  return Add(std::move(s));
}

KRT_API HSURF EngCreateJournal(SIZEL sizl, ULONG iFormat) {
  if (sizl.cx <= 0 || sizl.cy <= 0 || KrtEngBitsPerPixel(iFormat) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto s = std::make_unique<Surface>();
  s->so.sizlBitmap = sizl;
  s->so.iBitmapFormat = iFormat;
  s->so.iType = STYPE_JOURNAL;
  s->journalFormat = iFormat;
  return Add(std::move(s));
}

KRT_API BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  Surface* s = Find(hsurf);
  if (s == nullptr || hdev == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* pdev = reinterpret_cast<KRT_DDI_PDEV*>(hdev);
  s->so.hdev = hdev;
  s->so.dhpdev = pdev->dhpdev;
  s->hooks = flHooks;
  return TRUE;
}

namespace {
std::atomic<LONG> g_deletedLocked{0};
std::atomic<LONG> g_locked{0};  // locks outstanding on live surfaces
}  // namespace

KRT_API BOOL EngDeleteSurface(HSURF hsurf) {
  auto& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.surfaces.find(reinterpret_cast<ULONG_PTR>(hsurf));
  if (it == t.surfaces.end()) return FALSE;
  if (it->second->locks > 0) {
    ++g_deletedLocked;
    g_locked -= it->second->locks;
  }
  t.surfaces.erase(it);
  return TRUE;
}

namespace {
std::atomic<LONG> g_failLock{0};
}  // namespace

KRT_API void KrtEngFailLockAfter(LONG n) { g_failLock = n; }
KRT_API LONG KrtEngDeletedLockedCount(void) { return g_deletedLocked; }
KRT_API LONG KrtEngLockedCount(void) { return g_locked; }

KRT_API SURFOBJ* EngLockSurface(HSURF hsurf) {
  if (g_failLock > 0 && --g_failLock == 0) return nullptr;
  Surface* s = Find(hsurf);
  if (s == nullptr) return nullptr;
  std::lock_guard<std::mutex> g(T().lock);
  ++s->locks;
  ++g_locked;
  return &s->so;
}

KRT_API void EngUnlockSurface(SURFOBJ* pso) {
  Surface* s = OfObj(pso);
  if (s == nullptr) return;
  std::lock_guard<std::mutex> g(T().lock);
  if (s->locks > 0) {
    --s->locks;
    --g_locked;
  }
}

KRT_API BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
  Surface* s = OfObj(pso);
  if (s == nullptr || pso->pvScan0 == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECTL r = prcl ? *prcl : RECTL{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  if (r.right > pso->sizlBitmap.cx) r.right = pso->sizlBitmap.cx;
  if (r.bottom > pso->sizlBitmap.cy) r.bottom = pso->sizlBitmap.cy;
  if (r.left >= r.right || r.top >= r.bottom) return TRUE;
  const ULONG bpp = KrtEngBitsPerPixel(pso->iBitmapFormat);
  for (LONG y = r.top; y < r.bottom; ++y) {
    BYTE* row = static_cast<BYTE*>(pso->pvScan0) + static_cast<ptrdiff_t>(pso->lDelta) * y;
    if (bpp == 1) {
      const BYTE v = iColor & 1 ? 0xFF : 0x00;
      LONG x = r.left;
      for (; x < r.right && (x & 7); ++x) row[x >> 3] = static_cast<BYTE>((row[x >> 3] & ~(0x80 >> (x & 7))) | (v & (0x80 >> (x & 7))));
      if (x < r.right && r.right - x >= 8) {
        const LONG whole = (r.right - x) / 8;
        std::memset(row + (x >> 3), v, static_cast<size_t>(whole));
        x += whole * 8;
      }
      for (; x < r.right; ++x) row[x >> 3] = static_cast<BYTE>((row[x >> 3] & ~(0x80 >> (x & 7))) | (v & (0x80 >> (x & 7))));
    } else if (bpp == 4) {
      for (LONG x = r.left; x < r.right; ++x) {
        BYTE& b = row[x >> 1];
        b = (x & 1) ? static_cast<BYTE>((b & 0xF0) | (iColor & 0xF)) : static_cast<BYTE>((b & 0x0F) | ((iColor & 0xF) << 4));
      }
    } else {
      const ULONG bytes = bpp / 8;
      for (LONG x = r.left; x < r.right; ++x)
        for (ULONG k = 0; k < bytes; ++k) row[x * bytes + k] = static_cast<BYTE>(iColor >> (8 * k));
    }
  }
  return TRUE;
}

KRT_API BOOL EngStartBandPage(SURFOBJ* pso) {
  Surface* s = OfObj(pso);
  if (s == nullptr || pso->iType != STYPE_JOURNAL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  s->journal.clear();
  return TRUE;
}

KRT_API BOOL EngPlayJournal(SURFOBJ* psoTarget, SURFOBJ* psoJournal, RECTL* prclBand) {
  Surface* j = OfObj(psoJournal);
  if (j == nullptr || psoJournal->iType != STYPE_JOURNAL || OfObj(psoTarget) == nullptr || prclBand == nullptr ||
      prclBand->right <= prclBand->left || prclBand->bottom <= prclBand->top) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  T().plays++;
  const POINTL shift{prclBand->left, prclBand->top};
  RECTL clip{0, 0, prclBand->right - prclBand->left, prclBand->bottom - prclBand->top};
  if (clip.right > psoTarget->sizlBitmap.cx) clip.right = psoTarget->sizlBitmap.cx;
  if (clip.bottom > psoTarget->sizlBitmap.cy) clip.bottom = psoTarget->sizlBitmap.cy;
  for (const KrtDrawOp& op : j->journal) {
    const RECTL b = KrtEngOpBounds(op);
    if (b.right <= prclBand->left || b.left >= prclBand->right || b.bottom <= prclBand->top ||
        b.top >= prclBand->bottom)
      continue;
    KrtEngDispatch(psoTarget, op, shift, &clip);
  }
  return TRUE;
}

KRT_API void KrtEngSetBitmapLimit(ULONGLONG cjMax) { T().limit = cjMax; }

KRT_API LONG KrtEngSurfaceCount(void) {
  auto& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  return static_cast<LONG>(t.surfaces.size());
}

KRT_API BOOL EngMarkBandingSurface(HSURF hsurf) {
  Surface* s = Find(hsurf);
  if (s == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  s->banding = TRUE;
  return TRUE;
}

KRT_API BOOL KrtEngSurfaceIsBanding(HSURF hsurf) {
  Surface* s = Find(hsurf);
  return s != nullptr && s->banding;
}

KRT_API FLONG KrtEngSurfaceHooks(HSURF hsurf) {
  Surface* s = Find(hsurf);
  return s ? s->hooks : 0;
}

KRT_API HDEV KrtEngSurfaceDevice(HSURF hsurf) {
  Surface* s = Find(hsurf);
  return s ? s->so.hdev : nullptr;
}

KRT_API ULONG KrtEngJournalCount(HSURF hsurf) {
  Surface* s = Find(hsurf);
  return s ? static_cast<ULONG>(s->journal.size()) : 0;
}

KRT_API ULONG KrtEngPlayCount(void) { return T().plays.load(); }

// --- Dispatch ----------------------------------------------------------------
// Every call gets the clip object of its request. Path calls get the
// engine's path, brush, line and transform objects (engpathops.cpp), text
// calls the string, font and brush objects (ttfont.h), filled rectangles
// a realised solid brush of their gray and pictures their colour
// translation.
namespace {

#define ROP4_PATCOPY 0xF0F0
#define ROP4_SRCCOPY 0xCCCC
#define MIX_COPYPEN 0x0D0D

PFN Hooked(Surface* s, FLONG hook, ULONG index) {
  if (!(s->hooks & hook) || s->so.hdev == nullptr) return nullptr;
  auto* pdev = reinterpret_cast<KRT_DDI_PDEV*>(s->so.hdev);
  return KrtDdiFunction(pdev->driver, index);
}

RECTL Shifted(RECTL r, POINTL shift) {
  return RECTL{r.left - shift.x, r.top - shift.y, r.right - shift.x, r.bottom - shift.y};
}

// Text gets the engine's string and font objects of the request, a clip
// of the surface, the foreground brush of its gray, the underline and
// strike-out rectangles placed from the font's metrics (a device font's
// are its driver's) and no opaque box; on a device surface the engine
// draws what the driver declines (EngTextOut), elsewhere the caller does.
BOOL OfferText(Surface* s, const KrtDrawOp& op, POINTL shift) {
  SURFOBJ* pso = &s->so;
  auto f = reinterpret_cast<PFN_DrvTextOut>(Hooked(s, HOOK_TEXTOUT, INDEX_DrvTextOut));
  const bool device = pso->iType == STYPE_DEVICE;
  if (f == nullptr && !device) return FALSE;
  FONTOBJ* pfo = nullptr;
  auto* pdev = reinterpret_cast<KRT_DDI_PDEV*>(pso->hdev);
  // On a device surface a face the printer has is printed in its own font.
  STROBJ* pstro = device && f && pdev ? KrtEngDeviceTextStrObj(pdev, op, shift, &pfo) : nullptr;
  if (pstro == nullptr) pstro = KrtEngTextStrObj(op, shift, &pfo);
  if (pstro == nullptr) return FALSE;
  RECTL extra[3];
  const bool decorated = KrtEngTextDecorations(pstro, FONTOBJ_pifi(pfo), extra) > 0;
  RECTL* prclExtra = decorated ? extra : nullptr;
  RECTL bounds{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
  CLIPOBJ* pco = KrtEngOpClip(op, shift, bounds);
  if (pco == nullptr && !op.clip.empty()) {
    KrtEngFreeStrObj(pstro);
    return TRUE;  // nothing of the text lies inside its clip
  }
  BRUSHOBJ* fore = KrtBrushCreateSolid(static_cast<ULONG>(op.textGray) * 0x010101u);
  POINTL org{0, 0};
  BOOL ok = FALSE;
  if (pco && fore) {
    ok = f && f(pso, pstro, pfo, pco, prclExtra, nullptr, fore, nullptr, &org, MIX_COPYPEN);
    if (!ok && device) ok = EngTextOut(pso, pstro, pfo, pco, prclExtra, nullptr, fore, nullptr, &org, MIX_COPYPEN);
  }
  KrtBrushDelete(fore);
  KrtClipDelete(pco);
  KrtEngFreeStrObj(pstro);
  return ok;
}

// A filled rectangle: the hooked DrvBitBlt gets a solid brush of its gray,
// realised for the surface, and the request's clip; where the driver
// declines on a device surface, the engine fills it (EngBitBlt draws
// through the driver's DrvCopyBits, when `engine`).
BOOL OfferRect(Surface* s, const KrtDrawOp& op, POINTL shift, bool engine) {
  SURFOBJ* pso = &s->so;
  RECTL bounds = Shifted(op.rect, shift);
  const RECTL whole{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
  CLIPOBJ* pco = KrtEngOpClip(op, shift, whole);
  if (pco == nullptr) return !op.clip.empty();  // nothing of it lies inside its clip
  BRUSHOBJ* brush = KrtBrushCreateSolid(static_cast<ULONG>(op.fillGray) * 0x010101u);
  KrtBrushSetTarget(brush, pso);
  // The brush's origin is the page's corner, so a band's dots are the
  // page's whatever band is drawn.
  POINTL org{-shift.x, -shift.y};
  BOOL ok = FALSE;
  if (brush) {
    auto f = reinterpret_cast<PFN_DrvBitBlt>(Hooked(s, HOOK_BITBLT, INDEX_DrvBitBlt));
    if (engine)
      ok = EngBitBlt(pso, nullptr, nullptr, pco, nullptr, &bounds, nullptr, nullptr, brush, &org, ROP4_PATCOPY);
    else
      ok = f && f(pso, nullptr, nullptr, pco, nullptr, &bounds, nullptr, nullptr, brush, &org, ROP4_PATCOPY);
  }
  KrtBrushDelete(brush);
  KrtClipDelete(pco);
  return ok;
}

// Offers the request to the driver; TRUE when the driver drew it.
BOOL Offer(Surface* s, const KrtDrawOp& op, POINTL shift) {
  SURFOBJ* pso = &s->so;
  POINTL org{0, 0};
  // A driver is never handed drawing that lies wholly off its surface:
  // drawn, and nothing of it shows.
  const RECTL b = Shifted(KrtEngOpBounds(op), shift);
  if (b.right <= 0 || b.bottom <= 0 || b.left >= pso->sizlBitmap.cx || b.top >= pso->sizlBitmap.cy) return TRUE;
  switch (op.kind) {
    case KRT_DRAW_RECT: return OfferRect(s, op, shift, false);
    case KRT_DRAW_IMAGE: {
      KrtEngImageSource pic;
      KrtEngImageSourceOf(op, &pic);
      SURFOBJ& src = pic.so;
      XLATEOBJ& xlo = pic.xlo;
      RECTL dst = Shifted(op.rect, shift);
      const bool same = op.rect.right - op.rect.left == op.imageWidth && op.rect.bottom - op.rect.top == op.imageHeight;
      auto blt = reinterpret_cast<PFN_DrvBitBlt>(Hooked(s, HOOK_BITBLT, INDEX_DrvBitBlt));
      auto stretch = reinterpret_cast<PFN_DrvStretchBlt>(Hooked(s, HOOK_STRETCHBLT, INDEX_DrvStretchBlt));
      if (same ? blt == nullptr : stretch == nullptr) return FALSE;
      const RECTL whole{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
      CLIPOBJ* pco = KrtEngOpClip(op, shift, whole);
      if (pco == nullptr) return !op.clip.empty();  // nothing of it lies inside its clip
      RECTL srect{0, 0, op.imageWidth, op.imageHeight};
      const BOOL ok = same ? blt(pso, &src, nullptr, pco, &xlo, &dst, &org, nullptr, nullptr, &org, ROP4_SRCCOPY)
                           : stretch(pso, &src, nullptr, pco, &xlo, nullptr, &org, &dst, &srect, nullptr, 3);
      KrtClipDelete(pco);
      return ok;
    }
    case KRT_DRAW_TEXT: return OfferText(s, op, shift);
    case KRT_DRAW_PATH:
      // The path call gets the engine's objects of the request.
      return KrtEngOfferPath(pso, s->hooks, op, shift);
    default:
      return FALSE;
  }
}

}  // namespace

KRT_CPP_API BOOL KrtEngDispatch(SURFOBJ* pso, const KrtDrawOp& op, POINTL shift, const RECTL* clip) {
  Surface* s = OfObj(pso);
  if (s == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pso->iType == STYPE_JOURNAL) {
    if (op.kind == KRT_DRAW_TEXT && Offer(s, op, shift)) return TRUE;
    s->journal.push_back(op);
    return TRUE;
  }
  if (Offer(s, op, shift)) return TRUE;
  // A filled rectangle the driver did not take is the engine's bit-block
  // fill of the same brush, on a bitmap as on a band of it.
  if (op.kind == KRT_DRAW_RECT && pso->pvScan0 != nullptr) return OfferRect(s, op, shift, true);
  if (pso->pvScan0 == nullptr) {
    // A device surface the driver did not draw on: the engine draws filled
    // areas and paths itself, through the driver's DrvCopyBits.
    if (pso->iType != STYPE_DEVICE) return FALSE;
    if (op.kind == KRT_DRAW_RECT) return OfferRect(s, op, shift, true);
    if (op.kind == KRT_DRAW_PATH) return KrtEngDrawPathObjects(pso, op, shift, clip);
    return FALSE;
  }
  return KrtEngDrawOp(pso, op, shift, clip);
}

KRT_CPP_API BOOL KrtEngDispatch(SURFOBJ* pso, KrtDrawOp&& op, POINTL shift, const RECTL* clip) {
  Surface* s = OfObj(pso);
  if (s != nullptr && pso->iType == STYPE_JOURNAL && !(op.kind == KRT_DRAW_TEXT && Offer(s, op, shift))) {
    s->journal.push_back(std::move(op));
    return TRUE;
  }
  return KrtEngDispatch(pso, static_cast<const KrtDrawOp&>(op), shift, clip);
}

ULONG KrtEngBitsPerPixel(ULONG fmt) {
  switch (fmt) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}
