// The picture of the Utility pages' status-monitor button: bitmap 30141,
// 32 x 32 pixels in 16 colours (a packed DIB), a screen on its stand.
#include <cstring>

#include "resources/dib16.h"
#include "resources/ressetup40.h"

namespace {

constexpr int kSide = 32;
constexpr WORD kId = 30141;
constexpr BYTE kBlack = kDibBlack, kTeal = kDibTeal, kSilver = kDibSilver, kGray = kDibGray, kWhite = kDibWhite;

void Fill(BYTE (*px)[kSide], int l, int t, int r, int b, BYTE c) {
  for (int y = t; y <= b; ++y)
    for (int x = l; x <= r; ++x) px[y][x] = c;
}

}  // namespace

KRT_RESSETUP40_PART(utilityicon) {
  BYTE px[kSide][kSide];
  std::memset(px, kSilver, sizeof px);
  Fill(px, 3, 3, 28, 22, kBlack);   // the frame
  Fill(px, 5, 5, 26, 20, kTeal);    // the screen
  Fill(px, 7, 8, 20, 9, kWhite);    // two lines of a report
  Fill(px, 7, 12, 16, 13, kWhite);
  Fill(px, 13, 23, 18, 25, kGray);  // the stand
  Fill(px, 8, 26, 23, 27, kGray);
  KrtResAddDib16(set, kId, kSide, kSide, &px[0][0]);
}
