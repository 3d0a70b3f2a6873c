// The binding icons of the duplex dialog: a sheet in portrait or landscape
// with its binding edge (left, top or right) marked by a dark band with two
// punched holes. Front side 20106 to 20108 (portrait) and 20109 to 20111
// (landscape), back side 20116 to 20121 in the same order. The back shows
// the sheet turned over: a binding on the left or right appears on the
// other side, and its text lines are dotted. The icon format is that of
// icons.cpp: width and height (u16 each), 32 rows of 4 bytes, most
// significant bit leftmost, 1 = ink.
#include "platform/ui/winuser.h"
#include "resources/ressetup351.h"

namespace {

constexpr int kSide = 32;
constexpr WORD kFrontFirst = 20106, kBackFirst = 20116;
enum Edge { kLeft, kTop, kRight };

struct Sheet {
  int left, top, right, bottom;  // outline, inclusive
};

void Draw(KrtResWriter* w, bool landscape, Edge edge, bool back) {
  const Sheet s = landscape ? Sheet{2, 7, 29, 24} : Sheet{7, 2, 24, 29};
  bool ink[kSide][kSide] = {};
  for (int x = s.left; x <= s.right; ++x) ink[s.top][x] = ink[s.bottom][x] = true;
  for (int y = s.top; y <= s.bottom; ++y) ink[y][s.left] = ink[y][s.right] = true;
  // The band along the binding edge, three pixels deep, with two holes.
  constexpr int kBand = 3;
  const bool vertical = edge != kTop;
  const int across = vertical ? s.bottom - s.top : s.right - s.left;
  for (int k = 0; k <= across; ++k)
    for (int d = 0; d < kBand; ++d) {
      if (edge == kLeft) ink[s.top + k][s.left + d] = true;
      if (edge == kRight) ink[s.top + k][s.right - d] = true;
      if (edge == kTop) ink[s.top + d][s.left + k] = true;
    }
  for (int hole : {across / 3, across - across / 3}) {
    if (edge == kLeft) ink[s.top + hole][s.left + 1] = false;
    if (edge == kRight) ink[s.top + hole][s.right - 1] = false;
    if (edge == kTop) ink[s.top + 1][s.left + hole] = false;
  }
  // Text lines inside, clear of the band; dotted on the back.
  const int x0 = s.left + (edge == kLeft ? kBand + 2 : 3), x1 = s.right - (edge == kRight ? kBand + 2 : 3);
  for (int y = s.top + (edge == kTop ? kBand + 3 : 4); y <= s.bottom - 3; y += 3)
    for (int x = x0; x <= x1; ++x)
      if (!back || (x % 2) == 0) ink[y][x] = true;
  KrtResPutU16(w, kSide);
  KrtResPutU16(w, kSide);
  for (int y = 0; y < kSide; ++y)
    for (int b = 0; b < kSide / 8; ++b) {
      BYTE v = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (ink[y][b * 8 + bit]) v |= static_cast<BYTE>(0x80 >> bit);
      KrtResPutU8(w, v);
    }
}

// The edge a binding shows on the back of the sheet.
Edge Turned(Edge e) { return e == kLeft ? kRight : e == kRight ? kLeft : kTop; }

}  // namespace

KRT_RESSETUP351_PART(bindicons) {
  for (int landscape = 0; landscape < 2; ++landscape)
    for (int e = kLeft; e <= kRight; ++e) {
      const WORD at = static_cast<WORD>(landscape * 3 + e);
      KrtResWriter front, back;
      Draw(&front, landscape != 0, static_cast<Edge>(e), false);
      Draw(&back, landscape != 0, Turned(static_cast<Edge>(e)), true);
      KrtResAdd(set, RT_ICON_ID, static_cast<WORD>(kFrontFirst + at), front);
      KrtResAdd(set, RT_ICON_ID, static_cast<WORD>(kBackFirst + at), back);
    }
}
