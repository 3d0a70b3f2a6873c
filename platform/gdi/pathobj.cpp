// Engine paths: records kept as the engine built them, enumerated in order.
#include "platform/gdi/pathobj.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace {

struct Record {
  FLONG flags;
  std::vector<POINTFIX> pts;
};

// The cast in Of and EngDeletePath from PATHOBJ back to Path holds only while po stays the first
// member. The cursor next lives in the path, so a path has one enumeration at a time.
struct Path {
  PATHOBJ po{};  // first: the driver's pointer is the path's
  std::vector<Record> records;
  size_t next = 0;
};

std::mutex gLock;
// The set is allocated once and never destroyed, so paths can still be looked up or deleted while
// statics are torn down at exit.
std::set<const PATHOBJ*>& Live() {
  static auto* s = new std::set<const PATHOBJ*>;
  return *s;
}

// Looks the address up before casting, so a null or deleted pointer gives null without being read.
// The lock covers the set, not the path's contents.
Path* Of(PATHOBJ* ppo) {
  std::lock_guard<std::mutex> g(gLock);
  return ppo && Live().count(ppo) ? reinterpret_cast<Path*>(ppo) : nullptr;
}

}  // namespace

KRT_API PATHOBJ* KrtPathCreate(void) {
  auto* p = new (std::nothrow) Path;
  if (p == nullptr) return nullptr;
  std::lock_guard<std::mutex> g(gLock);
  Live().insert(&p->po);
  return &p->po;
}

KRT_API BOOL KrtPathAddRecord(PATHOBJ* ppo, FLONG flags, const POINTFIX* pts, ULONG count) {
  Path* p = Of(ppo);
  if (p == nullptr || (pts == nullptr && count)) return FALSE;
  // The points are copied, so the caller may reuse its array at once. A count of 0 still adds a
  // record.
  p->records.push_back(Record{flags, std::vector<POINTFIX>(pts, pts + count)});
  p->po.cCurves = static_cast<ULONG>(p->records.size());
  if (flags & PD_BEZIERS) p->po.fl |= PO_BEZIERS;
  return TRUE;
}

KRT_API void KrtPathSetFlags(PATHOBJ* ppo, FLONG fl) {
  // Replaces fl whole, including a PO_BEZIERS set by earlier records.
  if (Path* p = Of(ppo)) p->po.fl = fl;
}

KRT_API BOOL KrtPathIsLive(const PATHOBJ* ppo) {
  std::lock_guard<std::mutex> g(gLock);
  return ppo && Live().count(ppo) ? TRUE : FALSE;
}

KRT_API LONG KrtPathLiveCount(void) {
  std::lock_guard<std::mutex> g(gLock);
  return static_cast<LONG>(Live().size());
}

KRT_API void PATHOBJ_vEnumStart(PATHOBJ* ppo) {
  if (Path* p = Of(ppo)) p->next = 0;
}

KRT_API BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
  if (ppd == nullptr) return FALSE;
  *ppd = PATHDATA{0, 0, nullptr};
  Path* p = Of(ppo);
  if (p == nullptr || p->next >= p->records.size()) return FALSE;
  Record& r = p->records[p->next++];
  ppd->flags = r.flags;
  ppd->count = static_cast<ULONG>(r.pts.size());
  ppd->pptfx = r.pts.data();
  // With three records the calls return TRUE, TRUE, FALSE, so the caller must use *ppd before
  // testing the result. pptfx points into the path's own storage and dies with it.
  return p->next < p->records.size();
}

KRT_API void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prc) {
  if (prc == nullptr) return;
  *prc = RECTFX{0, 0, 0, 0};
  Path* p = Of(ppo);
  if (p == nullptr) return;
  // The first point seeds the rectangle; starting from zeros would pull in the origin. Points (16,
  // 32) and (48, 8) give 16, 8, 48, 32. Bézier control points count too.
  bool first = true;
  for (const Record& r : p->records)
    for (const POINTFIX& pt : r.pts) {
      if (first) {
        *prc = RECTFX{pt.x, pt.y, pt.x, pt.y};
        first = false;
        continue;
      }
      prc->xLeft = std::min(prc->xLeft, pt.x);
      prc->yTop = std::min(prc->yTop, pt.y);
      prc->xRight = std::max(prc->xRight, pt.x);
      prc->yBottom = std::max(prc->yBottom, pt.y);
    }
}

KRT_API void EngDeletePath(PATHOBJ* ppo) {
  {
    std::lock_guard<std::mutex> g(gLock);
    // Erasing under the lock lets just one caller go on to the delete; a repeated call returns
    // here.
    if (ppo == nullptr || Live().erase(ppo) == 0) return;
  }
  delete reinterpret_cast<Path*>(ppo);
}
