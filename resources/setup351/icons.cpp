// The orientation icons of the document dialog: icon 1 a portrait page,
// icon 2 a landscape page, each with a folded corner and a few text lines.
// An icon is a 32 x 32 monochrome picture: width and height (u16 each),
// then 32 rows of 4 bytes, most significant bit leftmost, 1 = ink.
#include "platform/ui/winuser.h"
#include "resources/bindicon.h"
#include "resources/ressetup351.h"

namespace {

constexpr int kSide = 32;

struct Page {
  int left, top, right, bottom;  // outline, inclusive
};

void Draw(KrtResWriter* w, const Page& p) {
  constexpr int kFold = 6;
  bool ink[kSide][kSide] = {};
  for (int x = p.left; x <= p.right - kFold; ++x) ink[p.top][x] = true;
  for (int x = p.left; x <= p.right; ++x) ink[p.bottom][x] = true;
  for (int y = p.top; y <= p.bottom; ++y) ink[y][p.left] = true;
  for (int y = p.top + kFold; y <= p.bottom; ++y) ink[y][p.right] = true;
  for (int k = 0; k <= kFold; ++k) ink[p.top + k][p.right - kFold + k] = true;  // the fold's edge
  for (int k = 0; k <= kFold; ++k) ink[p.top + k][p.right - kFold] = ink[p.top + kFold][p.right - kFold + k] = true;
  for (int y = p.top + kFold + 3; y <= p.bottom - 3; y += 3)
    for (int x = p.left + 3; x <= p.right - 3; ++x) ink[y][x] = true;
  KrtResPutMonoIcon(w, ink);
}

}  // namespace

KRT_RESSETUP351_PART(icons) {
  KrtResWriter portrait, landscape;
  Draw(&portrait, {7, 2, 24, 29});
  Draw(&landscape, {2, 7, 29, 24});
  KrtResAdd(set, RT_ICON_ID, 1, portrait);
  KrtResAdd(set, RT_ICON_ID, 2, landscape);
}
