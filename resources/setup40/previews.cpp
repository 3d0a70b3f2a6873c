// The preview pictures of the document pages: bitmaps 30100 to 30140, each
// 96 x 96 pixels in 16 colours (a packed DIB). 0 to 20 show a portrait
// page, 21 to 40 a landscape one; white is the transparent part when a
// picture is drawn over another. Each picture carries its own number as a
// row of marks at its foot, so that two pictures never look alike.
#include <cstring>

#include "resources/dib16.h"
#include "resources/ressetup40.h"

namespace {

constexpr int kSide = 96, kFirst = 30100, kCount = 41;
constexpr BYTE kBlack = kDibBlack, kGray = kDibGray, kWhite = kDibWhite;

struct Picture {
  BYTE px[kSide][kSide];
  void Rect(int l, int t, int r, int b, BYTE c) {
    for (int x = l; x <= r; ++x) px[t][x] = px[b][x] = c;
    for (int y = t; y <= b; ++y) px[y][l] = px[y][r] = c;
  }
};

void Draw(Picture* p, int n) {
  std::memset(p->px, kWhite, sizeof p->px);
  const bool landscape = n >= 21;
  const int l = landscape ? 8 : 20, t = landscape ? 20 : 8, r = kSide - 1 - l, b = kSide - 1 - t;
  p->Rect(l, t, r, b, kBlack);
  for (int y = t + 8; y < b - 12; y += 6)
    for (int x = l + 6; x < r - 6; ++x) p->px[y][x] = kGray;
  // The number in binary, one mark a bit, at the foot of the page.
  for (int bit = 0; bit < 6; ++bit)
    if (n & (1 << bit))
      for (int y = b - 8; y < b - 3; ++y)
        for (int x = l + 4 + bit * 7; x < l + 9 + bit * 7; ++x) p->px[y][x] = kBlack;
}

}  // namespace

KRT_RESSETUP40_PART(previews) {
  static Picture pic;
  for (int n = 0; n < kCount; ++n) {
    Draw(&pic, n);
    KrtResAddDib16(set, static_cast<WORD>(kFirst + n), kSide, kSide, &pic.px[0][0]);
  }
}
