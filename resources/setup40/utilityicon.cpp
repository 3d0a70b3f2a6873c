// The picture of the Utility pages' status-monitor button: bitmap 30141,
// 32 x 32 pixels in 16 colours (a packed DIB), a screen on its stand.
#include <cstring>

#include "platform/gdi/dctypes.h"
#include "resources/ressetup40.h"

namespace {

constexpr int kSide = 32;
constexpr WORD kId = 30141;
constexpr BYTE kBlack = 0, kTeal = 3, kSilver = 7, kGray = 8, kWhite = 15;

const RGBQUAD kPalette[16] = {
    {0, 0, 0, 0},     {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0}, {128, 0, 0, 0},   {128, 0, 128, 0},
    {128, 128, 0, 0}, {192, 192, 192, 0}, {128, 128, 128, 0}, {0, 0, 255, 0}, {0, 255, 0, 0},   {0, 255, 255, 0},
    {255, 0, 0, 0},   {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0}};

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
  KrtResWriter w;
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), kSide, kSide, 1, 4, BI_RGB, 0, 0, 0, 16, 0};
  KrtResPutRecord(&w, h);
  for (const RGBQUAD& q : kPalette) KrtResPutRecord(&w, q);
  for (int y = kSide - 1; y >= 0; --y)  // bottom-up rows, two pixels a byte
    for (int x = 0; x < kSide; x += 2) KrtResPutU8(&w, static_cast<BYTE>((px[y][x] << 4) | px[y][x + 1]));
  KrtResAdd(set, 2, kId, w);
}
