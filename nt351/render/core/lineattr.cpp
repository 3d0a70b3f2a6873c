// Line attributes and dash patterns.
#include "nt351/render/core/lineattr.h"

#include <cstring>
#include <vector>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "platform/base/globalmem.h"

namespace {

// Leaves the cache locked when it returns non-null, so the caller has to call GlobalUnlock on
// hDash after reading.
const FLOAT_LONG* Cache(QVDEV* dev) {
  return dev->ps->hDash ? static_cast<const FLOAT_LONG*>(GlobalLock(dev->ps->hDash)) : nullptr;
}

// The style entries rotated so the pattern starts `state` units in, the
// skipped part moved to the end. The result keeps the parity of the
// entry count, so the printer still repeats dashes as dashes: where the
// cut would leave one entry more, an empty entry closes the pattern.
// zeroAsOne: a zero-length entry counts as one unit while walking.
std::vector<double> Rotate(const std::vector<double>& e, double state, bool zeroAsOne) {
  // With entries 3, 2 and state 1 the result is 2, 2, 1, 0; with state 4 it is 0, 1, 3, 1.
  std::vector<double> out;
  double r = state;
  size_t k = 0;
  for (; k < e.size(); ++k) {
    const double len = zeroAsOne && e[k] == 0 ? 1 : e[k];
    if (r < len) break;
    r -= len;
  }
  if (k == e.size()) return e;  // beyond the whole pattern: unrotated
  const double len = zeroAsOne && e[k] == 0 ? 1 : e[k];
  size_t added = 0;
  // An odd k means the cut falls inside a gap; the empty entry in front keeps the gap from being
  // drawn as a dash.
  if (k % 2) {
    out.push_back(0);
    ++added;
  }
  out.push_back(len - r);
  for (size_t i = k + 1; i < e.size(); ++i) out.push_back(e[i]);
  for (size_t i = 0; i < k; ++i) out.push_back(e[i]);
  if (r != 0) {
    out.push_back(r);
    ++added;
  }
  if (added % 2) out.push_back(0);
  return out;
}

void Define(QVDEV* dev, const std::vector<LONG>& entries) {
  QVPrintChnl(dev->chnl, GS "%d", QVPatternNumber(dev, 0));
  for (LONG v : entries) QVPrintChnl(dev->chnl, ";%d", static_cast<INT>(v));
  QVPrintChnl(dev->chnl, "dlG");
  QVPrintChnl(dev->chnl, GS "%d;%dlpG", 1, 0);
}

void Solid(QVDEV* dev) { QVPrintChnl(dev->chnl, GS "%d;%dlpG", 0, 0); }

// Replaces the cache with n entries; false when it cannot be had.
bool NewCache(QVDEV* dev, const FLOAT_LONG* src, ULONG n) {
  // The old cache goes first, so after a failed allocation dashCount is 0 and Unchanged cannot
  // match a stale pattern. On success the caller still has to set dashCount.
  QVFreeDashCache(dev);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(n) * sizeof(FLOAT_LONG));
  if (h == nullptr) return false;
  auto* p = static_cast<FLOAT_LONG*>(GlobalLock(h));
  if (p == nullptr) {
    GlobalFree(h);
    return false;
  }
  std::memcpy(p, src, static_cast<size_t>(n) * sizeof(FLOAT_LONG));
  GlobalUnlock(h);
  dev->ps->hDash = h;
  return true;
}

bool Unchanged(QVDEV* dev, const LINEATTRS* la, bool geometric) {
  // A dashCount of 0 stands for the solid line or a freed cache, so neither counts as unchanged
  // and the command is sent again.
  if (dev->ps->dashFlags != la->fl || dev->ps->dashCount == 0 || static_cast<ULONG>(dev->ps->dashCount) != la->cstyle ||
      la->pstyle == nullptr)
    return false;
  if (geometric && (dev->ps->dashFlags & LA_STARTGAP)) return false;
  // The style state compares by its bits (a float for geometric lines).
  if (dev->ps->dashStyleState != la->elStyleState.l) return false;
  const FLOAT_LONG* c = Cache(dev);
  if (c == nullptr) return false;
  bool same = true;
  for (ULONG i = 0; same && i < la->cstyle; ++i)
    same = geometric ? c[i].e == la->pstyle[i].e : c[i].l == la->pstyle[i].l;
  GlobalUnlock(dev->ps->hDash);
  return same;
}

}  // namespace

void QVFreeDashCache(QVDEV* dev) {
  if (dev->ps->hDash) {
    GlobalFree(dev->ps->hDash);
  }
  dev->ps->hDash = nullptr;
  dev->ps->dashCount = 0;
}

LONG QVHypot(LONG x, LONG y) {
  // Widened before the sign change, because negating the smallest LONG would overflow in 32 bits.
  LONGLONG a = x < 0 ? -LONGLONG(x) : x;
  LONGLONG b = y < 0 ? -LONGLONG(y) : y;
  if (a == 0) return static_cast<LONG>(b);
  if (b == 0) return static_cast<LONG>(a);
  // The root is rounded up: (3, 4) gives 5, and (1, 1) gives 2.
  ULONGLONG s = ULONGLONG(a * a) + ULONGLONG(b * b);
  ULONGLONG r = a > b ? a : b;
  // Smallest r with r * r >= s, by Newton steps from above.
  ULONGLONG hi = r + (a < b ? a : b);
  while (hi > r) {
    ULONGLONG next = (hi + s / hi) / 2;
    if (next >= hi) break;
    hi = next;
  }
  // Integer division can let the Newton steps end just below the root, so the two loops settle on
  // the exact value.
  r = hi;
  while (r * r < s) ++r;
  while (r > 0 && (r - 1) * (r - 1) >= s) --r;
  return static_cast<LONG>(r);
}

LONG QVGetReso(QVDEV* dev) { return QVEffRes(dev->page) / 72; }

// Only the image of a horizontal length counts. Each component is cut to whole pixels before the
// hypotenuse, so length 5 under a plain scale of 0.5 gives 2.
LONG QVTransLength(const XFORM* xf, FLOAT length) {
  const LONG a = static_cast<LONG>(xf->eM11 * length);
  const LONG b = static_cast<LONG>(length * xf->eM12);
  const LONG h = QVHypot(a, b);
  return h == 0 ? 1 : h;
}

INT QVSetLineStyle(QVDEV* dev, LINEATTRS* la, const XFORM* xf) {
  const bool geometric = la->fl & LA_GEOMETRIC;
  // The alternate style skips the Unchanged test and the resolution scaling: its entries go out as
  // single units each time.
  if (!geometric && (la->fl & LA_ALTERNATE)) {
    const FLOAT_LONG ones[2] = {{.l = 1}, {.l = 1}};
    if (!NewCache(dev, ones, 2)) return 0;
    Define(dev, {1, 1});
    dev->ps->dashCount = 2;
    dev->ps->dashFlags = la->fl;
    dev->ps->dashStyleState = la->elStyleState.l;
    return 1;
  }
  if (Unchanged(dev, la, geometric)) return 1;
  if (la->pstyle == nullptr || la->cstyle == 0) {
    Solid(dev);
    QVFreeDashCache(dev);
  } else {
    // The cache takes the caller's entries before rotation and scaling, because Unchanged compares
    // them with the next pstyle as passed in.
    if (!NewCache(dev, la->pstyle, la->cstyle)) return 0;
    std::vector<double> e;
    for (ULONG i = 0; i < la->cstyle; ++i) e.push_back(geometric ? la->pstyle[i].e : la->pstyle[i].l);
    const double state = geometric ? la->elStyleState.e : la->elStyleState.l;
    // Geometric zero entries count as one unit here because QVTransLength later makes them at
    // least one pixel.
    if (state > 0) e = Rotate(e, state, geometric);
    std::vector<LONG> out;
    // The empty first dash turns the pattern's first entry into a gap.
    if (!geometric && (la->fl & LA_STARTGAP)) out.push_back(0);
    const LONG reso = QVGetReso(dev);
    for (double v : e) out.push_back(geometric ? QVTransLength(xf, static_cast<FLOAT>(v)) : static_cast<LONG>(v) * reso);
    Define(dev, out);
    // Counts the caller's entries, not those sent, which rotation or the start gap may have
    // increased; Unchanged compares this with cstyle.
    dev->ps->dashCount = static_cast<LONG>(la->cstyle);
  }
  dev->ps->dashStyleState = la->elStyleState.l;
  dev->ps->dashFlags = la->fl;
  return 1;
}

INT QVSetLineAttrs(QVDEV* dev, LINEATTRS* la, XFORMOBJ* pxo) {
  if (la == nullptr) return 0;
  // Cosmetic lines keep this identity transform and never read pxo.
  XFORM xf{1, 0, 0, 1, 0, 0};
  LONG width, cap, join;
  if (la->fl & LA_GEOMETRIC) {
    XFORMOBJ_iGetXform(pxo, &xf);
    width = QVTransLength(&xf, la->elWidth.e);
    cap = la->iEndCap == ENDCAP_ROUND ? 1 : la->iEndCap == ENDCAP_SQUARE ? 2 : 0;
    join = la->iJoin == JOIN_ROUND ? 1 : la->iJoin == JOIN_BEVEL ? 2 : 3;
  } else {
    width = la->elWidth.l;
    cap = join = 1;
  }
  if (width != dev->ps->lineWidth || cap != dev->ps->lineCap || join != dev->ps->lineJoin) {
    QVPrintChnl(dev->chnl, GS "%d;%d;%dlwG", static_cast<INT>(width), static_cast<INT>(cap), static_cast<INT>(join));
    dev->ps->lineWidth = width;
    dev->ps->lineCap = cap;
    dev->ps->lineJoin = join;
  }
  // The width command may already be out and recorded by now; a failure drops only the dash cache,
  // so the next stroke defines its pattern again.
  if (!QVSetLineStyle(dev, la, &xf)) {
    QVFreeDashCache(dev);
    return 0;
  }
  return 1;
}
