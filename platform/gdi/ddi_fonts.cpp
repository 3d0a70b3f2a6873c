// Engine side of the device fonts.
#include "platform/gdi/ddi_fonts.h"

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/ftglyph.h"

namespace {

// Keeps, for each PDEV, the metrics and glyph sets its driver returned for the device faces, and
// builds font objects scaled and turned from those metrics. KrtDdiQueryDeviceFonts fills the table
// and KrtDdiForgetDeviceFonts empties it; lookups and realisations in between use the driver's own
// pointers, not copies. Realised fonts are registered in a live set, by which the transform and
// metrics queries tell them from other FONTOBJs before casting. One mutex guards both collections
// and is not held during calls into the driver.
struct DeviceFonts {
  std::vector<const IFIMETRICS*> metrics;  // face n at n - 1
  std::vector<const FD_GLYPHSET*> glyphSets;
};

// fo must stay the first member, because the FONTOBJ pointers handed out are cast back to
// Realized. ifi is borrowed from the driver and is not freed with the font.
struct Realized {
  FONTOBJ fo;
  XFORMOBJ xo;
  const IFIMETRICS* ifi;  // the driver's metrics of the face
};

std::mutex gLock;
// Allocated once and not deleted, so the map still exists for calls made while static objects are
// destroyed at exit. Callers hold gLock.
std::map<const KRT_DDI_PDEV*, DeviceFonts>& Fonts() {
  static auto* m = new std::map<const KRT_DDI_PDEV*, DeviceFonts>;
  return *m;
}
// Live realisations: only these have a transform.
std::set<const FONTOBJ*>& Live() {
  static auto* s = new std::set<const FONTOBJ*>;
  return *s;
}
std::atomic<ULONG> gNextUniq{1};

// The caller holds gLock for as long as it uses the result: the pointer leads into the map, and an
// erase would leave it dangling.
const DeviceFonts* Find(const KRT_DDI_PDEV* pdev) {
  auto it = Fonts().find(pdev);
  return it == Fonts().end() ? nullptr : &it->second;
}

LONG RoundToLong(double v) { return static_cast<LONG>(std::lround(v)); }

}  // namespace

KRT_API void KrtDdiQueryDeviceFonts(KRT_DDI_PDEV* pdev) {
  if (pdev == nullptr) return;
  auto query = KRT_DDI_FN(pdev->driver, DrvQueryFont);
  auto tree = KRT_DDI_FN(pdev->driver, DrvQueryFontTree);
  DeviceFonts found;
  DWORD err = GetLastError();
  // DEVINFO's font count is 0 for a printer whose fonts are counted by
  // asking: faces 1, 2, ... until the driver refuses one.
  for (ULONG face = 1; query && face < 0x10000; ++face) {
    ULONG_PTR id = 0;
    auto* ifi = static_cast<const IFIMETRICS*>(query(pdev->dhpdev, 0, face, &id));
    if (ifi == nullptr) break;
    ULONG_PTR treeId = 0;
    // Without DrvQueryFontTree the glyph set is null, but it is stored all the same so that both
    // vectors share the index face - 1.
    const FD_GLYPHSET* gs = tree ? static_cast<const FD_GLYPHSET*>(tree(pdev->dhpdev, 0, face, QFT_GLYPHSET, &treeId))
                                 : nullptr;
    found.metrics.push_back(ifi);
    found.glyphSets.push_back(gs);
  }
  SetLastError(err);  // the refusal that ends the count is no error of the caller's
  std::lock_guard<std::mutex> g(gLock);
  // Replaces what an earlier query left, so asking again gives no duplicate faces.
  Fonts()[pdev] = std::move(found);
}

KRT_API void KrtDdiForgetDeviceFonts(KRT_DDI_PDEV* pdev) {
  std::lock_guard<std::mutex> g(gLock);
  Fonts().erase(pdev);
}

KRT_API ULONG KrtDdiDeviceFontCount(KRT_DDI_PDEV* pdev) {
  std::lock_guard<std::mutex> g(gLock);
  const DeviceFonts* f = Find(pdev);
  return f ? static_cast<ULONG>(f->metrics.size()) : 0;
}

KRT_API const IFIMETRICS* KrtDdiDeviceFontMetrics(KRT_DDI_PDEV* pdev, ULONG iFace) {
  std::lock_guard<std::mutex> g(gLock);
  const DeviceFonts* f = Find(pdev);
  // Faces count from 1, so 0 is refused before the subtraction: with three faces, 1 to 3 lead to
  // entries 0 to 2.
  if (f == nullptr || iFace < 1 || iFace > f->metrics.size()) return nullptr;
  return f->metrics[iFace - 1];
}

KRT_API const FD_GLYPHSET* KrtDdiDeviceFontGlyphSet(KRT_DDI_PDEV* pdev, ULONG iFace) {
  std::lock_guard<std::mutex> g(gLock);
  const DeviceFonts* f = Find(pdev);
  if (f == nullptr || iFace < 1 || iFace > f->glyphSets.size()) return nullptr;
  return f->glyphSets[iFace - 1];
}

KRT_API FONTOBJ* KrtDdiRealizeDeviceFont(KRT_DDI_PDEV* pdev, ULONG iFace, LONG emPixels, LONG angle, FLONG flSim) {
  return KrtDdiRealizeDeviceFontWidth(pdev, iFace, emPixels, 0, angle, flSim);
}

KRT_API FONTOBJ* KrtDdiRealizeDeviceFontWidth(KRT_DDI_PDEV* pdev, ULONG iFace, LONG emPixels, LONG avgWidthPixels,
                                              LONG angle, FLONG flSim) {
  const IFIMETRICS* ifi = KrtDdiDeviceFontMetrics(pdev, iFace);
  // A null PDEV ends here as well, since it has no metrics; the code below may therefore use pdev.
  // fwdUnitsPerEm is a divisor and must be positive.
  if (ifi == nullptr || emPixels < 1 || avgWidthPixels < 0 || avgWidthPixels > 20000 || ifi->fwdUnitsPerEm <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* r = new (std::nothrow) Realized{};
  if (r == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Pixels for each notional unit: an em of 100 pixels on a 1000-unit face gives 0.1. If the
  // average width is 500 units and 60 pixels are asked for, sx becomes 0.12 while the height stays
  // at 0.1.
  const double s = static_cast<double>(emPixels) / ifi->fwdUnitsPerEm;
  // Along the baseline: the em's scale, or the one that gives the width asked for.
  const double sx = avgWidthPixels > 0 && ifi->fwdAveCharWidth > 0
                        ? static_cast<double>(avgWidthPixels) / ifi->fwdAveCharWidth
                        : s;
  // Tenths of a degree to radians, with whole turns dropped: 4500 acts as 900, a quarter turn.
  const double rad = (angle % 3600) * 3.14159265358979323846 / 1800.0;
  const double c = std::cos(rad), sn = std::sin(rad);
  // Counter-clockwise on a page whose y points down: the baseline (1, 0)
  // goes to (cos, -sin), the descender direction (0, 1) to (sin, cos).
  r->xo.m11 = sx * c;
  r->xo.m12 = -sx * sn;
  r->xo.m21 = s * sn;
  r->xo.m22 = s * c;
  r->ifi = ifi;
  r->fo.iUniq = gNextUniq.fetch_add(1);
  r->fo.iFace = iFace;
  r->fo.cxMax = static_cast<ULONG>(std::ceil(ifi->fwdMaxCharInc * sx));
  r->fo.flFontType = FO_TYPE_DEVICE | (flSim & (FO_SIM_BOLD | FO_SIM_ITALIC));
  r->fo.sizLogResPpi = {static_cast<LONG>(pdev->gdiinfo.ulLogPixelsX), static_cast<LONG>(pdev->gdiinfo.ulLogPixelsY)};
  // The em in points, 72 to the inch: 100 pixels at 600 dpi give 7200 / 600 = 12. The division
  // truncates, and a zero resolution gives 0.
  r->fo.ulStyleSize =
      pdev->gdiinfo.ulLogPixelsY ? static_cast<ULONG>(emPixels * 72 / static_cast<LONG>(pdev->gdiinfo.ulLogPixelsY)) : 0;
  std::lock_guard<std::mutex> g(gLock);
  Live().insert(&r->fo);
  return &r->fo;
}

KRT_API void KrtDdiFreeFont(FONTOBJ* pfo) {
  if (pfo == nullptr) return;
  {
    std::lock_guard<std::mutex> g(gLock);
    // Removal from the live set decides who deletes: a pointer not in it, such as a font already
    // freed, is left alone, and of two concurrent calls only one goes on.
    if (Live().erase(pfo) == 0) return;
  }
  delete reinterpret_cast<Realized*>(pfo);
}

IFIMETRICS* krtft::DeviceFontMetrics(FONTOBJ* pfo) {
  std::lock_guard<std::mutex> g(gLock);
  if (pfo == nullptr || !Live().count(pfo)) return nullptr;
  return const_cast<IFIMETRICS*>(reinterpret_cast<::Realized*>(pfo)->ifi);
}

KRT_API XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
  {
    std::lock_guard<std::mutex> g(gLock);
    if (pfo == nullptr) return nullptr;
    if (Live().count(pfo)) return &reinterpret_cast<Realized*>(pfo)->xo;
  }
  return krtft::TrueTypeXform(pfo);  // an engine TrueType realisation
}

KRT_API BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut) {
  if (pxo == nullptr || pvIn == nullptr || pvOut == nullptr || (iMode != XF_LTOL && iMode != XF_LTOFX)) return FALSE;
  const auto* in = static_cast<const POINTL*>(pvIn);
  // Fixed-point output has 16 steps to a pixel: x = 10, y = 0 with m11 = 0.25 is 2.5 pixels, which
  // becomes 3 in XF_LTOL mode (halves round away from zero) and 40 in XF_LTOFX mode.
  const double k = iMode == XF_LTOFX ? 16.0 : 1.0;
  for (ULONG i = 0; i < cPoints; ++i) {
    const double x = in[i].x, y = in[i].y;
    const LONG ox = RoundToLong((x * pxo->m11 + y * pxo->m21) * k);
    const LONG oy = RoundToLong((x * pxo->m12 + y * pxo->m22) * k);
    // POINTL and POINTFIX are both two LONGs: the output may be the input.
    static_cast<POINTL*>(pvOut)[i] = {ox, oy};
  }
  return TRUE;
}

KRT_API LONG KrtDdiQueryFontData(KRT_DDI_PDEV* pdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv,
                                 ULONG cjSize) {
  auto fn = pdev ? KRT_DDI_FN(pdev->driver, DrvQueryFontData) : nullptr;
  if (fn == nullptr) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return -1;
  }
  return fn(pdev->dhpdev, pfo, iMode, hg, pgd, pv, cjSize);
}

KRT_API ULONG KrtDdiGetGlyphMode(KRT_DDI_PDEV* pdev, FONTOBJ* pfo) {
  auto fn = pdev ? KRT_DDI_FN(pdev->driver, DrvGetGlyphMode) : nullptr;
  if (fn == nullptr) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FO_HGLYPHS;
  }
  return fn(pdev->dhpdev, pfo);
}
