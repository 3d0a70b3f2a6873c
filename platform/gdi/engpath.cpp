// The engine's own path drawing. cairo turns the path into a coverage mask
// of the area it can touch (no anti-aliasing: every pixel is in or out);
// each covered pixel inside the clip region is then combined with the
// brush's colour at that pixel by the call's mix.
#include "platform/gdi/engpath.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/cairomask.h"
#include "platform/gdi/ddi_host.h"
#include "platform/gdi/engsurf.h"
#include "platform/gdi/spanfill.h"

namespace {

BOOL Fail(DWORD err) {
  SetLastError(err);
  return FALSE;
}

// 4 x 4 ordered screen for gray brushes on 1-bpp bitmaps.
const BYTE kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

BYTE Gray(ULONG c) {
  return static_cast<BYTE>(((c & 0xFF) * 30 + ((c >> 8) & 0xFF) * 59 + ((c >> 16) & 0xFF) * 11) / 100);
}

// The ROP2 of a mix (low byte, 1..16) applied bitwise to pen p and
// destination d.
unsigned Rop2(unsigned code, unsigned p, unsigned d) {
  const unsigned t = (code - 1) & 0xF;
  unsigned r = 0;
  if (t & 1) r |= ~p & ~d;
  if (t & 2) r |= ~p & d;
  if (t & 4) r |= p & ~d;
  if (t & 8) r |= p & d;
  return r;
}

struct Painter {
  SURFOBJ* pso;
  POINTL shift;  // surface pixel (x, y) is device pixel (x + shift.x, y + shift.y)
  POINTL org;
  unsigned rop2;
  // The brush, looked up once for the call: a solid colour at hand, or
  // the view that gives a hatch's or pattern's colour pixel by pixel.
  bool solid = true;
  ULONG color = 0xFFFFFF;
  KRT_BRUSHVIEW view{};
  // The brush repeats every 8 pixels along a row (solid, hatch, a pattern
  // 1, 2, 4 or 8 wide), as the screen does: every byte of a 1-bpp run gets
  // the same bits.
  bool byteWise = true;
  // A hatch keeps its lines whole: its colours go on in the nearest device
  // colour, as a monochrome engine draws hatch brushes, not halftoned.
  bool nearest = false;

  Painter(SURFOBJ* s, POINTL sh, BRUSHOBJ* pbo, POINTL o, unsigned r) : pso(s), shift(sh), org(o), rop2(r) {
    if (pbo->iSolidColor != 0xFFFFFFFF) {
      color = pbo->iSolidColor & 0xFFFFFF;
    } else if (KrtBrushGetView(pbo, &view)) {
      solid = view.kind == KRT_BRUSH_SOLID;
      nearest = view.kind == KRT_BRUSH_HATCH;
      color = view.solid;
      if (view.kind == KRT_BRUSH_PATTERN)
        byteWise = view.pattern && view.pattern->sizlBitmap.cx > 0 && 8 % view.pattern->sizlBitmap.cx == 0;
    }
  }

  BYTE* Row(LONG y) const { return static_cast<BYTE*>(pso->pvScan0) + static_cast<ptrdiff_t>(pso->lDelta) * y; }
  ULONG ColorAt(LONG x, LONG y) const {
    return solid ? color : KrtBrushViewColorAt(&view, x + shift.x, y + shift.y, org);
  }
  // Whether the screen shows colour c white at surface pixel (x, y). The
  // screen keeps to the brush origin, as the brush does, so a band drawn
  // with its origin moved gets the page's dots.
  bool White(ULONG c, LONG x, LONG y) const {
    if (nearest) return Gray(c) >= 128;
    const LONG sx = x + shift.x - org.x, sy = y + shift.y - org.y;
    return Gray(c) * 16 / 255 > kBayer[sy & 3][sx & 3];
  }
  // The bits of the byte of row y that holds pixel x.
  BYTE ByteAt(LONG x, LONG y) const {
    const LONG base = x & ~LONG{7};
    BYTE pat = 0;
    for (LONG k = 0; k < 8; ++k)
      if (White(ColorAt(base + k, y), base + k, y)) pat = static_cast<BYTE>(pat | (0x80 >> k));
    return pat;
  }

  void Pixel(LONG x, LONG y) const {
    const ULONG c = ColorAt(x, y);
    BYTE* row = Row(y);
    switch (pso->iBitmapFormat) {
      case BMF_1BPP: {
        const BYTE m = static_cast<BYTE>(0x80 >> (x & 7));
        const unsigned white = White(c, x, y) ? 1u : 0u;
        const unsigned d = (row[x >> 3] & m) ? 1u : 0u;
        if (Rop2(rop2, white, d) & 1)
          row[x >> 3] = static_cast<BYTE>(row[x >> 3] | m);
        else
          row[x >> 3] = static_cast<BYTE>(row[x >> 3] & ~m);
        break;
      }
      case BMF_8BPP: row[x] = static_cast<BYTE>(Rop2(rop2, Gray(c), row[x])); break;
      case BMF_24BPP:
      case BMF_32BPP: {
        const int n = pso->iBitmapFormat == BMF_24BPP ? 3 : 4;
        BYTE* p = row + static_cast<ptrdiff_t>(x) * n;
        p[0] = static_cast<BYTE>(Rop2(rop2, (c >> 16) & 0xFF, p[0]));
        p[1] = static_cast<BYTE>(Rop2(rop2, (c >> 8) & 0xFF, p[1]));
        p[2] = static_cast<BYTE>(Rop2(rop2, c & 0xFF, p[2]));
        break;
      }
      default: break;
    }
  }

  // Surface pixels [x0, x1) of row y: on 1 bpp a byte at a time where the
  // brush allows, a solid gray row byte by byte, anything else pixel by
  // pixel.
  void Span(LONG y, LONG x0, LONG x1) const {
    const ULONG fmt = pso->iBitmapFormat;
    if (fmt == BMF_1BPP && byteWise) {
      const unsigned code = rop2;
      KrtBitSpan(Row(y), x0, x1, ByteAt(x0, y), [code](BYTE d, BYTE p) { return Rop2(code, p, d); });
    } else if (fmt == BMF_8BPP && solid) {
      BYTE* row = Row(y);
      const unsigned g = Gray(color);
      for (LONG x = x0; x < x1; ++x) row[x] = static_cast<BYTE>(Rop2(rop2, g, row[x]));
    } else {
      for (LONG x = x0; x < x1; ++x) Pixel(x, y);
    }
  }
};

bool Drawable(const SURFOBJ* pso) {
  if (pso == nullptr || pso->pvScan0 == nullptr) return false;
  switch (pso->iBitmapFormat) {
    case BMF_1BPP:
    case BMF_8BPP:
    case BMF_24BPP:
    case BMF_32BPP: return true;
    default: return false;
  }
}

// The clip rectangles in device coordinates (the whole surface when there
// is no clip).
std::vector<RECTL> ClipRects(CLIPOBJ* pco, RECTL device) {
  std::vector<RECTL> out;
  if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL) {
    out.push_back(device);
    return out;
  }
  if (pco->iDComplexity == DC_RECT) {
    out.push_back(pco->rclBounds);
  } else {
    std::vector<RECTL> all(KrtClipRects(pco, nullptr, 0));
    KrtClipRects(pco, all.data(), static_cast<ULONG>(all.size()));
    out = all;
  }
  for (RECTL& r : out) {
    r.left = std::max(r.left, device.left);
    r.top = std::max(r.top, device.top);
    r.right = std::min(r.right, device.right);
    r.bottom = std::min(r.bottom, device.bottom);
  }
  return out;
}

void BuildPath(cairo_t* cr, PATHOBJ* ppo, double off) {
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd;
  BOOL more;
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    ULONG i = 0;
    if ((pd.flags & PD_BEGINSUBPATH) && pd.count) {
      cairo_move_to(cr, pd.pptfx[0].x / 16.0 + off, pd.pptfx[0].y / 16.0 + off);
      i = 1;
    }
    if (pd.flags & PD_BEZIERS) {
      for (; i + 2 < pd.count; i += 3)
        cairo_curve_to(cr, pd.pptfx[i].x / 16.0 + off, pd.pptfx[i].y / 16.0 + off, pd.pptfx[i + 1].x / 16.0 + off,
                       pd.pptfx[i + 1].y / 16.0 + off, pd.pptfx[i + 2].x / 16.0 + off, pd.pptfx[i + 2].y / 16.0 + off);
    } else {
      for (; i < pd.count; ++i) cairo_line_to(cr, pd.pptfx[i].x / 16.0 + off, pd.pptfx[i].y / 16.0 + off);
    }
    if (pd.flags & PD_CLOSEFIGURE) cairo_close_path(cr);
  } while (more);
}

struct Stroke {
  double width;
  cairo_line_cap_t cap;
  cairo_line_join_t join;
  double miter;
  std::vector<double> dashes;
  double dashOffset;
};

Stroke StrokeOf(SURFOBJ* pso, XFORMOBJ* pxo, const LINEATTRS* la) {
  Stroke s{1.0, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_JOIN_MITER, 4.0, {}, 0.0};
  if (la == nullptr) return s;
  double scale = 1.0;
  if (la->fl & LA_GEOMETRIC) {
    if (pxo) scale = std::hypot(pxo->m11, pxo->m12);
    s.width = std::max(1.0, la->elWidth.e * scale);
    s.cap = la->iEndCap == ENDCAP_ROUND ? CAIRO_LINE_CAP_ROUND
            : la->iEndCap == ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                           : CAIRO_LINE_CAP_BUTT;
    s.join = la->iJoin == JOIN_ROUND ? CAIRO_LINE_JOIN_ROUND
             : la->iJoin == JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                       : CAIRO_LINE_JOIN_MITER;
    if (la->eMiterLimit >= 1) s.miter = la->eMiterLimit;
  } else {
    s.width = std::max<LONG>(1, la->elWidth.l);
    // Cosmetic style units: one seventy-second of an inch of the device.
    const auto* dev = pso && pso->hdev ? reinterpret_cast<const KRT_DDI_PDEV*>(pso->hdev) : nullptr;
    if (dev && dev->gdiinfo.ulLogPixelsX >= 72) scale = dev->gdiinfo.ulLogPixelsX / 72;
  }
  if (la->fl & LA_ALTERNATE) {
    s.dashes = {1.0, 1.0};
  } else if (la->cstyle && la->pstyle) {
    const bool geo = la->fl & LA_GEOMETRIC;
    double total = 0;
    for (ULONG i = 0; i < la->cstyle && i < 64; ++i) {
      const double v = (geo ? la->pstyle[i].e : la->pstyle[i].l) * scale;
      s.dashes.push_back(std::max(0.0, v));
      total += std::max(0.0, v);
    }
    if (total <= 0) s.dashes.clear();
    if (la->fl & LA_STARTGAP) s.dashOffset = s.dashes.empty() ? 0 : s.dashes[0];
    s.dashOffset += (geo ? la->elStyleState.e : la->elStyleState.l) * scale;
  }
  return s;
}

// Draws the path into an engine bitmap whose pixel (0, 0) is device pixel
// shift: fill (when fill) with pbo, or stroke with the line attributes.
BOOL Render(SURFOBJ* pso, POINTL shift, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL org, ULONG mix, bool fill,
            FLONG flOptions, const Stroke& st) {
  const RECTL device{shift.x, shift.y, shift.x + pso->sizlBitmap.cx, shift.y + pso->sizlBitmap.cy};
  RECTFX b;
  PATHOBJ_vGetBounds(ppo, &b);
  const LONG m = fill ? 1 : static_cast<LONG>(std::ceil(st.width * std::max(st.miter, 2.0))) + 2;
  const RECTL reach{(b.xLeft >> 4) - m, (b.yTop >> 4) - m, (b.xRight >> 4) + m + 1, (b.yBottom >> 4) + m + 1};
  unsigned rop2 = mix & 0xFF;
  if (rop2 < 1 || rop2 > 16) rop2 = 13;
  const Painter paint(pso, shift, pbo, org, rop2);
  for (RECTL r : ClipRects(pco, device)) {
    r.left = std::max(r.left, reach.left);
    r.top = std::max(r.top, reach.top);
    r.right = std::min(r.right, reach.right);
    r.bottom = std::min(r.bottom, reach.bottom);
    if (r.left >= r.right || r.top >= r.bottom) continue;
    const int w = r.right - r.left, h = r.bottom - r.top;
    auto draw = [&](cairo_t* cr) {
      cairo_translate(cr, -r.left, -r.top);
      // A stroke along whole pixel coordinates runs through pixel centres.
      BuildPath(cr, ppo, fill ? 0.0 : 0.5);
      if (fill) {
        cairo_set_fill_rule(cr, flOptions & FP_WINDINGMODE ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
      } else {
        cairo_set_line_width(cr, st.width);
        cairo_set_line_cap(cr, st.cap);
        cairo_set_line_join(cr, st.join);
        cairo_set_miter_limit(cr, st.miter);
        if (!st.dashes.empty())
          cairo_set_dash(cr, st.dashes.data(), static_cast<int>(st.dashes.size()), st.dashOffset);
        cairo_stroke(cr);
      }
    };
    const LONG ox = r.left - shift.x, oy = r.top - shift.y;
    if (!KrtCoverSpans(w, h, draw, [&](int y, int x0, int x1) { paint.Span(oy + y, ox + x0, ox + x1); }))
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  return TRUE;
}


// Runs draw on the surface itself, or, on a device surface, on a white
// scratch bitmap of the area the call can touch that then goes to the
// driver's DrvCopyBits.
template <typename F>
BOOL OnSurface(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, LONG margin, F draw) {
  if (Drawable(pso)) return draw(pso, POINTL{0, 0});
  if (pso == nullptr || pso->iType != STYPE_DEVICE || pso->hdev == nullptr ||
      !(KrtEngSurfaceHooks(pso->hsurf) & HOOK_COPYBITS))
    return Fail(ERROR_INVALID_PARAMETER);
  auto* dev = reinterpret_cast<KRT_DDI_PDEV*>(pso->hdev);
  auto copy = KRT_DDI_FN(dev->driver, DrvCopyBits);
  if (copy == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  RECTFX b;
  PATHOBJ_vGetBounds(ppo, &b);
  RECTL area{(b.xLeft >> 4) - margin, (b.yTop >> 4) - margin, (b.xRight >> 4) + margin + 1,
             (b.yBottom >> 4) + margin + 1};
  RECTL lim{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
  if (pco && pco->iDComplexity != DC_TRIVIAL) lim = pco->rclBounds;
  area.left = std::max({area.left, lim.left, LONG{0}});
  area.top = std::max({area.top, lim.top, LONG{0}});
  area.right = std::min({area.right, lim.right, pso->sizlBitmap.cx});
  area.bottom = std::min({area.bottom, lim.bottom, pso->sizlBitmap.cy});
  if (area.left >= area.right || area.top >= area.bottom) return TRUE;
  // Byte-aligned on the page, as the printer's 1-bpp images are; the clip
  // region still bounds what the driver takes.
  area.left &= ~LONG{7};
  const ULONG fmt = pso->iBitmapFormat == BMF_1BPP || pso->iBitmapFormat == BMF_8BPP ? pso->iBitmapFormat : BMF_24BPP;
  HBITMAP bm = EngCreateBitmap(SIZEL{area.right - area.left, area.bottom - area.top}, 0, fmt, BMF_TOPDOWN, nullptr);
  if (bm == nullptr) return FALSE;
  SURFOBJ* tmp = EngLockSurface(reinterpret_cast<HSURF>(bm));
  BOOL ok = tmp != nullptr && EngEraseSurface(tmp, nullptr, 0xFFFFFFFF);
  ok = ok && draw(tmp, POINTL{area.left, area.top});
  if (ok) {
    POINTL src{0, 0};
    ok = copy(pso, tmp, pco, nullptr, &area, &src);
  }
  if (tmp) EngUnlockSurface(tmp);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  return ok;
}

bool BadArgs(SURFOBJ* pso, PATHOBJ* ppo, BRUSHOBJ* pbo) {
  return pso == nullptr || !KrtPathIsLive(ppo) || pbo == nullptr;
}

}  // namespace

KRT_API BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                           POINTL* pptlBrushOrg, LINEATTRS* plineattrs, ULONG mix) {
  if (BadArgs(pso, ppo, pbo)) return Fail(ERROR_INVALID_PARAMETER);
  const Stroke st = StrokeOf(pso, pxo, plineattrs);
  const POINTL org = pptlBrushOrg ? *pptlBrushOrg : POINTL{0, 0};
  const LONG margin = static_cast<LONG>(std::ceil(st.width * std::max(st.miter, 2.0))) + 2;
  return OnSurface(pso, ppo, pco, margin, [&](SURFOBJ* t, POINTL shift) {
    return Render(t, shift, ppo, pco, pbo, org, mix, false, 0, st);
  });
}

KRT_API BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix,
                         FLONG flOptions) {
  if (BadArgs(pso, ppo, pbo)) return Fail(ERROR_INVALID_PARAMETER);
  const POINTL org = pptlBrushOrg ? *pptlBrushOrg : POINTL{0, 0};
  const Stroke none{};
  return OnSurface(pso, ppo, pco, 1, [&](SURFOBJ* t, POINTL shift) {
    return Render(t, shift, ppo, pco, pbo, org, mix, true, flOptions, none);
  });
}

KRT_API BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                  LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, ULONG mix,
                                  FLONG flOptions) {
  if (BadArgs(pso, ppo, pboStroke) || pboFill == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const Stroke st = StrokeOf(pso, pxo, plineattrs);
  const POINTL org = pptlBrushOrg ? *pptlBrushOrg : POINTL{0, 0};
  const LONG margin = static_cast<LONG>(std::ceil(st.width * std::max(st.miter, 2.0))) + 2;
  const Stroke none{};
  return OnSurface(pso, ppo, pco, margin, [&](SURFOBJ* t, POINTL shift) {
    return Render(t, shift, ppo, pco, pboFill, org, mix, true, flOptions, none) &&
           Render(t, shift, ppo, pco, pboStroke, org, mix, false, 0, st);
  });
}
