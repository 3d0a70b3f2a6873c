// Engine clip regions: a list of rectangles, its bounds and complexity.
#include "platform/gdi/clipobj.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace {

// A region as the engine holds it. Drivers get a pointer to co, and Of turns that pointer back
// into the Clip, which works only while co stays the first member. rects keeps the non-empty
// rectangles; order and next belong to the enumeration that CLIPOBJ_cEnumStart prepares and
// CLIPOBJ_bEnum walks, so a second start on the same region replaces the first.
struct Clip {
  CLIPOBJ co{};  // first: the driver's pointer is the region's
  std::vector<RECTL> rects;
  std::vector<RECTL> order;  // the enumeration in progress
  size_t next = 0;
};

// Guards the set of live regions, not the contents of a Clip: the pointer Of returns is used after
// the lock is released, so a region must stay alive while a call works on it.
std::mutex gLock;
std::set<const CLIPOBJ*>& Live() {
  static auto* s = new std::set<const CLIPOBJ*>;
  return *s;
}
std::atomic<ULONG> gUniq{1};

// The pointer is looked up in the live set before it is cast, so a null or unlisted one gives
// nullptr without being read.
Clip* Of(const CLIPOBJ* pco) {
  std::lock_guard<std::mutex> g(gLock);
  return pco && Live().count(pco) ? reinterpret_cast<Clip*>(const_cast<CLIPOBJ*>(pco)) : nullptr;
}

CLIPOBJ* Keep(Clip* c) {
  std::lock_guard<std::mutex> g(gLock);
  Live().insert(&c->co);
  return &c->co;
}

// Pixels to 28.4 fixed point, 16 units to the pixel: x = 3 becomes 48.
POINTFIX Fx(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

}  // namespace

KRT_API CLIPOBJ* KrtClipCreate(const RECTL* prcl, ULONG n, const RECTL* prclTrivialBounds) {
  if (prcl == nullptr && n) return nullptr;
  auto* c = new (std::nothrow) Clip;
  if (c == nullptr) return nullptr;
  for (ULONG i = 0; i < n; ++i)
    if (prcl[i].right > prcl[i].left && prcl[i].bottom > prcl[i].top) c->rects.push_back(prcl[i]);
  c->co.iUniq = gUniq++;
  if (c->rects.empty()) {
    c->co.iDComplexity = DC_TRIVIAL;
    c->co.rclBounds = prclTrivialBounds ? *prclTrivialBounds : RECTL{0, 0, 0, 0};
  } else {
    RECTL b = c->rects[0];
    for (const RECTL& r : c->rects) {
      b.left = std::min(b.left, r.left);
      b.top = std::min(b.top, r.top);
      b.right = std::max(b.right, r.right);
      b.bottom = std::max(b.bottom, r.bottom);
    }
    c->co.rclBounds = b;
    const bool one = c->rects.size() == 1;
    c->co.iDComplexity = one ? DC_RECT : DC_COMPLEX;
    // Two to four rectangles give FC_RECT4, five or more FC_COMPLEX.
    c->co.iFComplexity = one ? FC_RECT : c->rects.size() <= 4 ? FC_RECT4 : FC_COMPLEX;
    c->co.iMode = TC_RECTANGLES;
  }
  return Keep(c);
}

// order and next are not copied, so a clone needs its own CLIPOBJ_cEnumStart before CLIPOBJ_bEnum
// hands out rectangles.
KRT_API CLIPOBJ* KrtClipClone(const CLIPOBJ* pco) {
  Clip* src = Of(pco);
  if (src == nullptr) return nullptr;
  auto* c = new (std::nothrow) Clip;
  if (c == nullptr) return nullptr;
  c->co = src->co;
  c->rects = src->rects;
  return Keep(c);
}

KRT_API void KrtClipDelete(CLIPOBJ* pco) {
  {
    std::lock_guard<std::mutex> g(gLock);
    // Leaving the set under the lock decides who deletes: a second call with the same pointer
    // finds nothing and returns.
    if (pco == nullptr || Live().erase(pco) == 0) return;
  }
  delete reinterpret_cast<Clip*>(pco);
}

KRT_API ULONG KrtClipRects(const CLIPOBJ* pco, RECTL* prcl, ULONG cMax) {
  Clip* c = Of(pco);
  if (c == nullptr) return 0;
  for (ULONG i = 0; i < cMax && i < c->rects.size(); ++i) prcl[i] = c->rects[i];
  return static_cast<ULONG>(c->rects.size());
}

KRT_API ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG, ULONG iDirection, ULONG cLimit) {
  Clip* c = Of(pco);
  if (c == nullptr) return 0;
  c->order.clear();
  c->next = 0;
  // A trivial or rectangular clip enumerates as its bounds.
  std::vector<RECTL> src = c->rects;
  if (src.empty() && c->co.iDComplexity == DC_TRIVIAL) src.push_back(c->co.rclBounds);
  for (RECTL r : src) {
    if (!bAll) {
      r.left = std::max(r.left, c->co.rclBounds.left);
      r.top = std::max(r.top, c->co.rclBounds.top);
      r.right = std::min(r.right, c->co.rclBounds.right);
      r.bottom = std::min(r.bottom, c->co.rclBounds.bottom);
    }
    if (r.right > r.left && r.bottom > r.top) c->order.push_back(r);
  }
  // Rows are ordered by top, then by left within equal tops: CD_RIGHTUP starts with the largest
  // top and goes left to right. CD_ANY keeps the stored order.
  const bool up = iDirection == CD_RIGHTUP || iDirection == CD_LEFTUP;
  const bool left = iDirection == CD_LEFTDOWN || iDirection == CD_LEFTUP;
  if (iDirection != CD_ANY)
    std::stable_sort(c->order.begin(), c->order.end(), [&](const RECTL& a, const RECTL& b) {
      if (a.top != b.top) return up ? a.top > b.top : a.top < b.top;
      return left ? a.left > b.left : a.left < b.left;
    });
  const ULONG n = static_cast<ULONG>(c->order.size());
  // Past the limit the count is withheld, but order still holds the full list for CLIPOBJ_bEnum.
  return cLimit && n > cLimit ? 0xFFFFFFFFu : n;
}

KRT_API BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pv) {
  if (pv == nullptr || cj < sizeof(ULONG)) return FALSE;
  auto* er = reinterpret_cast<ENUMRECTS*>(pv);
  er->c = 0;
  Clip* c = Of(pco);
  if (c == nullptr) return FALSE;
  // Whole rectangles that fit behind the count: with 16-byte rectangles, cj = 36 leaves (36 - 4) /
  // 16 = 2.
  const size_t room = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
  while (er->c < room && c->next < c->order.size()) er->arcl[er->c++] = c->order[c->next++];
  return c->next < c->order.size();
}

KRT_API PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
  Clip* c = Of(pco);
  if (c == nullptr) return nullptr;
  std::vector<RECTL> src = c->rects;
  if (src.empty()) src.push_back(c->co.rclBounds);
  PATHOBJ* ppo = KrtPathCreate();
  if (ppo == nullptr) return nullptr;
  for (const RECTL& r : src) {
    const POINTFIX pts[4] = {Fx(r.left, r.top), Fx(r.right, r.top), Fx(r.right, r.bottom), Fx(r.left, r.bottom)};
    KrtPathAddRecord(ppo, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, pts, 4);
  }
  return ppo;
}
