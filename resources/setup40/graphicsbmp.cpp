// The Graphics page's pictures, packed DIBs in 16 colours: 30011 (the
// Halftoning radio, a gray ramp of dots) and 30012 (the Fineshade radio,
// fine lines), 32 x 32; the Fineshade samples 30013 to 30032, 128 x 128,
// one for each screen level A (1 to 4) and tone level B (1 to 5) at
// 30013 + 5 x (A - 1) + (B - 1): dots in cells as coarse as the screen is
// sharp and as dark as the tone, with the sample's own number as a row of
// marks at its foot so that no two samples look alike; 30033, the samples'
// common mask (white: transparent), clears a border of 4 pixels.
#include <cstring>

#include "resources/dib16.h"
#include "resources/ressetup40.h"

namespace {

constexpr BYTE kBlack = kDibBlack, kSilver = kDibSilver, kGray = kDibGray, kWhite = kDibWhite;
constexpr int kIcon = 32, kSample = 128;
constexpr WORD kHalftoning = 30011, kFineshade = 30012, kFirstSample = 30013, kMask = 30033;

template <int kSide>
void Put(KrtResSet* set, WORD id, const BYTE (&px)[kSide][kSide]) {
  KrtResAddDib16(set, id, kSide, kSide, &px[0][0]);
}

void Sample(BYTE (&px)[kSample][kSample], int screen, int tone) {
  std::memset(px, kWhite, sizeof px);
  const int cell = 2 * (6 - screen);              // 10 (sharp) to 4 (smooth) pixels
  const int dot = cell * tone / 6 + 1;            // darker tones, larger dots
  const BYTE ink = tone >= 4 ? kBlack : kGray;
  for (int y = 4; y < kSample - 20; ++y)
    for (int x = 4; x < kSample - 4; ++x)
      if (y % cell < dot && x % cell < dot) px[y][x] = ink;
  const int n = 5 * (screen - 1) + (tone - 1);
  for (int bit = 0; bit < 5; ++bit)
    if (n & (1 << bit))
      for (int y = kSample - 16; y < kSample - 8; ++y)
        for (int x = 8 + bit * 12; x < 16 + bit * 12; ++x) px[y][x] = kBlack;
}

}  // namespace

KRT_RESSETUP40_PART(graphicsbmp) {
  static BYTE icon[kIcon][kIcon];
  std::memset(icon, kSilver, sizeof icon);
  for (int y = 2; y < kIcon - 2; y += 3)
    for (int x = 2; x < kIcon - 2; x += 3)
      if (x * 2 > y) icon[y][x] = kBlack;  // fewer dots toward the light corner
  Put(set, kHalftoning, icon);
  std::memset(icon, kSilver, sizeof icon);
  for (int y = 2; y < kIcon - 2; y += 2)
    for (int x = 2; x < kIcon - 2; ++x) icon[y][x] = y < kIcon / 2 ? kGray : kBlack;
  Put(set, kFineshade, icon);

  static BYTE px[kSample][kSample];
  for (int screen = 1; screen <= 4; ++screen)
    for (int tone = 1; tone <= 5; ++tone) {
      Sample(px, screen, tone);
      Put(set, static_cast<WORD>(kFirstSample + 5 * (screen - 1) + (tone - 1)), px);
    }
  std::memset(px, kWhite, sizeof px);
  for (int y = 4; y < kSample - 4; ++y) std::memset(px[y] + 4, kBlack, kSample - 8);
  Put(set, kMask, px);
}
