// The binding icons of the duplex dialog (resources/bindicon.h): front side
// 20106 to 20108 (portrait) and 20109 to 20111 (landscape), back side 20116
// to 20121 in the same order.
#include "platform/ui/winuser.h"
#include "resources/bindicon.h"
#include "resources/ressetup351.h"

namespace {
constexpr WORD kFrontFirst = 20106, kBackFirst = 20116;
}  // namespace

KRT_RESSETUP351_PART(bindicons) {
  for (int landscape = 0; landscape < 2; ++landscape)
    for (int e = kBindEdgeLeft; e <= kBindEdgeRight; ++e) {
      const WORD at = static_cast<WORD>(landscape * 3 + e);
      KrtResWriter front, back;
      KrtResPutBindIcon(&front, landscape != 0, static_cast<KrtBindEdge>(e), false);
      KrtResPutBindIcon(&back, landscape != 0, KrtBindEdgeTurned(static_cast<KrtBindEdge>(e)), true);
      KrtResAdd(set, RT_ICON_ID, static_cast<WORD>(kFrontFirst + at), front);
      KrtResAdd(set, RT_ICON_ID, static_cast<WORD>(kBackFirst + at), back);
    }
}
