// The 1-bit icons the settings DLLs carry, and the binding icons of their
// duplex dialogs: a sheet
// in portrait or landscape with its binding edge (left, top or right)
// marked by a dark band with two punched holes. The back shows the sheet
// turned over: a binding on the left or right appears on the other side,
// and its text lines are dotted. The icon format: width and height (u16
// each), 32 rows of 4 bytes, most significant bit leftmost, 1 = ink.
#pragma once
#include "resources/resset.h"

// A 32 x 32 icon of ink pixels in the format above.
inline void KrtResPutMonoIcon(KrtResWriter* w, const bool (&ink)[32][32]) {
  KrtResPutU16(w, 32);
  KrtResPutU16(w, 32);
  for (int y = 0; y < 32; ++y)
    for (int b = 0; b < 4; ++b) {
      BYTE v = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (ink[y][b * 8 + bit]) v |= static_cast<BYTE>(0x80 >> bit);
      KrtResPutU8(w, v);
    }
}

enum KrtBindEdge { kBindEdgeLeft, kBindEdgeTop, kBindEdgeRight };

// The edge a binding shows on the back of the sheet.
inline KrtBindEdge KrtBindEdgeTurned(KrtBindEdge e) {
  return e == kBindEdgeLeft ? kBindEdgeRight : e == kBindEdgeRight ? kBindEdgeLeft : kBindEdgeTop;
}

inline void KrtResPutBindIcon(KrtResWriter* w, bool landscape, KrtBindEdge edge, bool back) {
  constexpr int kSide = 32;
  struct Sheet {
    int left, top, right, bottom;  // outline, inclusive
  };
  const Sheet s = landscape ? Sheet{2, 7, 29, 24} : Sheet{7, 2, 24, 29};
  bool ink[kSide][kSide] = {};
  for (int x = s.left; x <= s.right; ++x) ink[s.top][x] = ink[s.bottom][x] = true;
  for (int y = s.top; y <= s.bottom; ++y) ink[y][s.left] = ink[y][s.right] = true;
  // The band along the binding edge, three pixels deep, with two holes.
  constexpr int kBand = 3;
  const bool vertical = edge != kBindEdgeTop;
  const int across = vertical ? s.bottom - s.top : s.right - s.left;
  for (int k = 0; k <= across; ++k)
    for (int d = 0; d < kBand; ++d) {
      if (edge == kBindEdgeLeft) ink[s.top + k][s.left + d] = true;
      if (edge == kBindEdgeRight) ink[s.top + k][s.right - d] = true;
      if (edge == kBindEdgeTop) ink[s.top + d][s.left + k] = true;
    }
  for (int hole : {across / 3, across - across / 3}) {
    if (edge == kBindEdgeLeft) ink[s.top + hole][s.left + 1] = false;
    if (edge == kBindEdgeRight) ink[s.top + hole][s.right - 1] = false;
    if (edge == kBindEdgeTop) ink[s.top + 1][s.left + hole] = false;
  }
  // Text lines inside, clear of the band; dotted on the back.
  const int x0 = s.left + (edge == kBindEdgeLeft ? kBand + 2 : 3), x1 = s.right - (edge == kBindEdgeRight ? kBand + 2 : 3);
  for (int y = s.top + (edge == kBindEdgeTop ? kBand + 3 : 4); y <= s.bottom - 3; y += 3)
    for (int x = x0; x <= x1; ++x)
      if (!back || (x % 2) == 0) ink[y][x] = true;
  KrtResPutMonoIcon(w, ink);
}
