// The engine's own drawing into bitmap surfaces. Shapes are rasterised by
// cairo into an 8-bit coverage mask of the area they can touch (no
// anti-aliasing, so every pixel is in or out), text by the FreeType road
// the device contexts' text shares, and both are then laid onto the surface
// through the page-fixed screen.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/cairomask.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/engdraw.h"
#include "platform/gdi/engpathops.h"
#include "platform/gdi/engsurf.h"
#include "platform/gdi/ftglyph.h"
#include "platform/gdi/spanfill.h"
#include "platform/gdi/ttfont.h"

namespace {

// 8x8 ordered screen, thresholds 2..254: gray 0 is solid black, 255 white.
const BYTE kScreen[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

inline bool WhiteAt(BYTE gray, LONG px, LONG py) {
  if (gray == 0) return false;
  if (gray == 255) return true;
  return gray > kScreen[py & 7][px & 7] * 4 + 2;
}

struct Target {
  SURFOBJ* pso;
  POINTL shift;
  RECTL clip;  // surface coordinates
  ULONG bpp;
  // Plots surface pixel (x, y), already inside the clip, in gray.
  void Plot(LONG x, LONG y, BYTE gray) const {
    BYTE* row = static_cast<BYTE*>(pso->pvScan0) + static_cast<ptrdiff_t>(pso->lDelta) * y;
    switch (bpp) {
      case 1: {
        const BYTE m = static_cast<BYTE>(0x80 >> (x & 7));
        if (WhiteAt(gray, x + shift.x, y + shift.y))
          row[x >> 3] = static_cast<BYTE>(row[x >> 3] | m);
        else
          row[x >> 3] = static_cast<BYTE>(row[x >> 3] & ~m);
        break;
      }
      case 8: row[x] = gray; break;
      case 24: row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = gray; break;
      case 32:
        row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = gray;
        row[4 * x + 3] = 0;
        break;
      default: break;
    }
  }
  // The screen's byte of surface row y in gray: bit 7 - k for the pixels
  // whose x is k modulo 8. The screen's eight rows are worked out once for
  // the gray last asked for, not again for every row of every glyph.
  BYTE Pattern(LONG y, BYTE gray) const {
    if (gray != patternGray) {
      for (LONG r = 0; r < 8; ++r) {
        BYTE pat = 0;
        for (LONG k = 0; k < 8; ++k)
          if (WhiteAt(gray, k + shift.x, r + shift.y)) pat = static_cast<BYTE>(pat | (0x80 >> k));
        patterns[r] = pat;
      }
      patternGray = gray;
    }
    return patterns[y & 7];
  }
  mutable BYTE patterns[8];
  mutable int patternGray = -1;
  // Plots surface pixels [x0, x1) of row y, already inside the clip, in
  // gray: on 1 bpp the screen's byte of the row, laid on a byte at a time.
  void Span(LONG y, LONG x0, LONG x1, BYTE gray) const {
    BYTE* row = static_cast<BYTE*>(pso->pvScan0) + static_cast<ptrdiff_t>(pso->lDelta) * y;
    switch (bpp) {
      case 1: KrtBitSpanCopy(row, x0, x1, Pattern(y, gray)); break;
      case 8: std::memset(row + x0, gray, static_cast<size_t>(x1 - x0)); break;
      default:
        for (LONG x = x0; x < x1; ++x) Plot(x, y, gray);
        break;
    }
  }
  // Plots in gray the pixels of row y that a 1-bit row of ink (bit 7 of
  // its first byte leftmost) marks in its columns [c0, c1), its column 0 at
  // surface x; those columns lie inside the clip. On 1 bpp eight columns
  // are laid on at a time.
  void Ink(LONG y, LONG x, const uint8_t* ink, LONG c0, LONG c1, BYTE gray) const {
    if (bpp != 1) {
      for (LONG c = c0; c < c1; ++c)
        if ((ink[c >> 3] >> (7 - (c & 7))) & 1) Plot(x + c, y, gray);
      return;
    }
    BYTE* row = static_cast<BYTE*>(pso->pvScan0) + static_cast<ptrdiff_t>(pso->lDelta) * y;
    const BYTE pat = Pattern(y, gray);
    const LONG s = x & 7;  // ink column 0's place in its surface byte
    LONG q = (x - s) / 8 + c0 / 8;  // the surface byte under ink byte c0 / 8
    LONG j = c0 / 8;
    const LONG last = (c1 - 1) / 8;
    // Seven ink bytes at a time onto the eight surface bytes they reach,
    // while an ink byte follows them: that byte, and the surface byte under
    // it, lie inside the row and the clip, so eight of each can be read.
    const uint64_t pats = pat * 0x0101010101010101ull;
    for (; j + 7 <= last; j += 7, q += 7) {
      uint64_t v;
      std::memcpy(&v, ink + j, 8);
      v = __builtin_bswap64(v) & ~uint64_t(0xFF);  // ink bytes j .. j + 6, j the highest
      if (j == c0 / 8) v &= ~uint64_t(0) >> (c0 & 7);
      if (v == 0) continue;
      const uint64_t m = v >> s;
      uint64_t d;
      std::memcpy(&d, row + q, 8);
      d = __builtin_bswap64(d);
      d = (d & ~m) | (pats & m);
      d = __builtin_bswap64(d);
      std::memcpy(row + q, &d, 8);
    }
    for (; j <= last; ++j, ++q) {
      BYTE m = ink[j];
      if (j == c0 / 8) m = static_cast<BYTE>(m & (0xFF >> (c0 & 7)));
      if (j == (c1 - 1) / 8) m = static_cast<BYTE>(m & (0xFF << (7 - ((c1 - 1) & 7))));
      if (m == 0) continue;
      const BYTE lo = static_cast<BYTE>(m >> s), hi = static_cast<BYTE>(m << (8 - s));
      if (lo) row[q] = static_cast<BYTE>((row[q] & ~lo) | (pat & lo));
      if (s && hi) row[q + 1] = static_cast<BYTE>((row[q + 1] & ~hi) | (pat & hi));
    }
  }
};

bool MakeTarget(SURFOBJ* pso, POINTL shift, const RECTL* clip, Target* t) {
  if (pso == nullptr || pso->pvScan0 == nullptr) return false;
  switch (pso->iBitmapFormat) {
    case BMF_1BPP: t->bpp = 1; break;
    case BMF_8BPP: t->bpp = 8; break;
    case BMF_24BPP: t->bpp = 24; break;
    case BMF_32BPP: t->bpp = 32; break;
    default: return false;
  }
  t->pso = pso;
  t->shift = shift;
  RECTL c{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
  if (clip) {
    c.left = std::max(c.left, clip->left);
    c.top = std::max(c.top, clip->top);
    c.right = std::min(c.right, clip->right);
    c.bottom = std::min(c.bottom, clip->bottom);
  }
  t->clip = c;
  return true;
}

// The part of a page rectangle that lands inside the target's clip, in
// surface coordinates; false when none does.
bool Visible(const Target& t, RECTL page, RECTL* out) {
  RECTL r{page.left - t.shift.x, page.top - t.shift.y, page.right - t.shift.x, page.bottom - t.shift.y};
  r.left = std::max(r.left, t.clip.left);
  r.top = std::max(r.top, t.clip.top);
  r.right = std::min(r.right, t.clip.right);
  r.bottom = std::min(r.bottom, t.clip.bottom);
  *out = r;
  return r.left < r.right && r.top < r.bottom;
}

void FillRect(const Target& t, RECTL page, BYTE gray) {
  RECTL r;
  if (!Visible(t, page, &r)) return;
  for (LONG y = r.top; y < r.bottom; ++y) t.Span(y, r.left, r.right, gray);
}

void BuildPath(cairo_t* cr, const std::vector<KrtPathPoint>& pts) {
  for (size_t i = 0; i < pts.size(); ++i) {
    const KrtPathPoint& p = pts[i];
    switch (p.type) {
      case KRT_PT_MOVE: cairo_move_to(cr, p.x, p.y); break;
      case KRT_PT_LINE: cairo_line_to(cr, p.x, p.y); break;
      case KRT_PT_BEZIER:
        if (i + 2 < pts.size()) {
          cairo_curve_to(cr, p.x, p.y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x, pts[i + 2].y);
          i += 2;
        }
        break;
      case KRT_PT_CLOSE: cairo_close_path(cr); break;
      default: break;
    }
  }
}

// Covers the visible area with one cairo mask and lays it on in gray.
void Cover(const Target& t, const RECTL& r, const KrtDrawOp& op, bool fill, BYTE gray) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  auto draw = [&](cairo_t* cr) {
    // Page coordinates: pixel centres at +0.5, so a path on whole pixels
    // covers the pixels it encloses.
    cairo_translate(cr, -(r.left + t.shift.x), -(r.top + t.shift.y));
    BuildPath(cr, op.path);
    if (fill) {
      cairo_set_fill_rule(cr, op.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
      cairo_fill(cr);
    } else {
      cairo_set_line_width(cr, op.penWidth);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
      cairo_set_miter_limit(cr, 4);
      cairo_stroke(cr);
    }
  };
  KrtCoverSpans(w, h, draw, [&](int y, int x0, int x1) { t.Span(r.top + y, r.left + x0, r.left + x1, gray); });
}

void DrawPath(const Target& t, const KrtDrawOp& op) {
  RECTL r;
  if (!Visible(t, KrtEngOpBounds(op), &r)) return;
  if (op.fill) Cover(t, r, op, true, op.fillGray);
  if (op.penWidth > 0) Cover(t, r, op, false, op.penGray);
}

// Text: laid out by the engine's FreeType road in the coordinates of the
// part of the text box that is visible (the text moved by whole pixels, so
// every band gets the same glyphs), each glyph's ink cut to that part and
// laid straight onto the surface, with the underline and strike-out it
// asks for.
void DrawText(const Target& t, const KrtDrawOp& op) {
  RECTL r;
  if (!Visible(t, op.rect, &r) || op.text.empty()) return;
  LOGFONTW lf = op.lf;
  lf.lfFaceName[LF_FACESIZE - 1] = 0;  // a face name fills at most its field less one
  krtft::Realized z;
  if (!krtft::Realize(lf, &z)) return;
  const LONG w = r.right - r.left, h = r.bottom - r.top;
  // The cell's top-left corner, and the baseline origin an ascent below it
  // along the "down" direction (sin, cos) of a y-down page.
  const LONG ox = op.x - t.shift.x - r.left, oy = op.y - t.shift.y - r.top;
  const double cx = ox, cy = oy;
  std::vector<krtft::Placed> glyphs;
  krtft::LayOut(z, op.text, cx + z.sinA * z.ascent, cy + z.cosA * z.ascent, &glyphs);
  for (const krtft::Placed& p : glyphs) {
    const krtft::MonoGlyph& g = p.glyph;
    const long gx = p.x + g.left, gy = p.y - g.top;  // the bitmap's corner in the visible part
    const long c0 = std::max(0L, -gx), c1 = std::min(static_cast<long>(g.width), w - gx);
    const long r0 = std::max(0L, -gy), r1 = std::min(static_cast<long>(g.rows), h - gy);
    if (c0 >= c1) continue;
    const size_t bpr = (g.width + 7) / 8;
    for (long row = r0; row < r1; ++row)
      t.Ink(r.top + static_cast<LONG>(gy + row), r.left + static_cast<LONG>(gx), g.bits.data() + bpr * static_cast<size_t>(row),
            static_cast<LONG>(c0), static_cast<LONG>(c1), op.textGray);
  }
  // Underline and strike-out, placed from the font's metrics as for a
  // driver, within the text's box so every band draws the same.
  RECTL bars[3];
  const ULONG n = KrtEngTextOpDecorations(op, bars);
  for (ULONG i = 0; i < n; ++i) {
    const RECTL b{std::max(bars[i].left, op.rect.left), std::max(bars[i].top, op.rect.top),
                  std::min(bars[i].right, op.rect.right), std::min(bars[i].bottom, op.rect.bottom)};
    FillRect(t, b, op.textGray);
  }
}

// Images: stretched and halftoned as the engine's StretchBlt does it for a
// driver that does not hook it, the screen fixed to the page whatever band
// is drawn.
BOOL DrawImage(const Target& t, const KrtDrawOp& op) {
  RECTL r;
  if (op.imageWidth <= 0 || op.imageHeight <= 0 || !Visible(t, op.rect, &r)) return TRUE;
  KrtEngImageSource src;
  KrtEngImageSourceOf(op, &src);
  CLIPOBJ* pco = KrtClipCreate(nullptr, 0, &t.clip);
  if (pco == nullptr) return FALSE;
  RECTL dst{op.rect.left - t.shift.x, op.rect.top - t.shift.y, op.rect.right - t.shift.x, op.rect.bottom - t.shift.y};
  RECTL srect{0, 0, op.imageWidth, op.imageHeight};
  POINTL htOrg{-t.shift.x, -t.shift.y};
  const BOOL ok = EngStretchBlt(t.pso, &src.so, nullptr, pco, &src.xlo, nullptr, &htOrg, &dst, &srect, nullptr,
                                HALFTONE);
  KrtClipDelete(pco);
  return ok;
}

}  // namespace

KRT_CPP_API void KrtEngImageSourceOf(const KrtDrawOp& op, KrtEngImageSource* src) {
  SURFOBJ& so = src->so;
  so = SURFOBJ{};
  so.sizlBitmap = SIZEL{op.imageWidth, op.imageHeight};
  so.pvBits = so.pvScan0 = const_cast<BYTE*>(op.image.data());
  so.lDelta = op.imageStride;
  so.cjBits = static_cast<ULONG>(op.image.size());
  so.iBitmapFormat = op.imageBpp == 1 ? BMF_1BPP : BMF_8BPP;
  so.iType = STYPE_BITMAP;
  so.fjBitmap = BMF_TOPDOWN;
  // The picture's colours: black and white, or the gray ramp.
  for (ULONG i = 0; i < 256; ++i) src->colors[i] = op.imageBpp == 1 ? (i ? 0xFFFFFF : 0) : i * 0x010101;
  src->xlo = XLATEOBJ{3, XO_TABLE, PAL_RGB, 0, op.imageBpp == 1 ? 2u : 256u, src->colors};
}

KRT_CPP_API RECTL KrtEngOpBounds(const KrtDrawOp& op) {
  if (op.kind != KRT_DRAW_PATH) return op.rect;
  // A close marker carries no point (its coordinates are zero): counting
  // it would stretch every closed shape to the page's corner.
  bool any = false;
  double l = 0, t = 0, r = 0, b = 0;
  for (const KrtPathPoint& p : op.path) {
    if (p.type == KRT_PT_CLOSE) continue;
    if (!any) {
      l = r = p.x;
      t = b = p.y;
      any = true;
    }
    l = std::min(l, p.x);
    t = std::min(t, p.y);
    r = std::max(r, p.x);
    b = std::max(b, p.y);
  }
  if (!any) return RECTL{0, 0, 0, 0};
  // A square-capped, mitred outline reaches past the points; the mask is
  // cut to the area, so the margin only needs to be generous.
  const double m = op.penWidth > 0 ? op.penWidth * 4.0 + 2 : 2;
  auto lo = [](double v) { return static_cast<LONG>(std::max(-1e9, std::floor(v))); };
  auto hi = [](double v) { return static_cast<LONG>(std::min(1e9, std::ceil(v))); };
  return RECTL{lo(l - m), lo(t - m), hi(r + m), hi(b + m)};
}

namespace {
// The request drawn with its own clip region left out (for a rectangle,
// text or a picture the caller has already cut the clip to one of its
// rectangles).
BOOL DrawWithin(SURFOBJ* pso, const KrtDrawOp& op, POINTL shift, const RECTL* clip);
}  // namespace

KRT_CPP_API BOOL KrtEngDrawOp(SURFOBJ* pso, const KrtDrawOp& op, POINTL shift, const RECTL* clip) {
  if (op.kind != KRT_DRAW_PATH && !op.clip.empty()) {
    // Rectangles, text and pictures under a clip region: drawn once for
    // each of its rectangles that meets the clip, the request itself (a
    // picture's bits among it) not copied.
    for (const RECTL& c : op.clip) {
      RECTL r{c.left - shift.x, c.top - shift.y, c.right - shift.x, c.bottom - shift.y};
      if (clip) {
        r.left = std::max(r.left, clip->left);
        r.top = std::max(r.top, clip->top);
        r.right = std::min(r.right, clip->right);
        r.bottom = std::min(r.bottom, clip->bottom);
      }
      if (r.left < r.right && r.top < r.bottom && !DrawWithin(pso, op, shift, &r)) return FALSE;
    }
    return TRUE;
  }
  return DrawWithin(pso, op, shift, clip);
}

namespace {

BOOL DrawWithin(SURFOBJ* pso, const KrtDrawOp& op, POINTL shift, const RECTL* clip) {
  Target t{};
  if (!MakeTarget(pso, shift, clip, &t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  switch (op.kind) {
    case KRT_DRAW_RECT: FillRect(t, op.rect, op.fillGray); return TRUE;
    case KRT_DRAW_PATH:
      if (KrtEngPathHasVectorAttrs(op)) return KrtEngDrawPathObjects(pso, op, shift, &t.clip);
      DrawPath(t, op);
      return TRUE;
    case KRT_DRAW_TEXT: DrawText(t, op); return TRUE;
    case KRT_DRAW_IMAGE: return DrawImage(t, op);
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
}

}  // namespace
