// A picture of a carried set as a bitmap resource (type 2): a packed DIB of
// 16 colours in the display's palette, built from one palette index a
// pixel, rows top first.
#pragma once
#include "platform/gdi/dctypes.h"
#include "resources/resset.h"

// Palette indexes of the colours the pictures use.
enum : BYTE { kDibBlack = 0, kDibTeal = 3, kDibSilver = 7, kDibGray = 8, kDibWhite = 15 };

inline void KrtResAddDib16(KrtResSet* set, WORD id, int width, int height, const BYTE* px) {
  static const RGBQUAD kPalette[16] = {
      {0, 0, 0, 0},       {0, 0, 128, 0},     {0, 128, 0, 0},     {0, 128, 128, 0}, {128, 0, 0, 0},   {128, 0, 128, 0},
      {128, 128, 0, 0},   {192, 192, 192, 0}, {128, 128, 128, 0}, {0, 0, 255, 0},   {0, 255, 0, 0},   {0, 255, 255, 0},
      {255, 0, 0, 0},     {255, 0, 255, 0},   {255, 255, 0, 0},   {255, 255, 255, 0}};
  KrtResWriter w;
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), width, height, 1, 4, BI_RGB, 0, 0, 0, 16, 0};
  KrtResPutRecord(&w, h);
  for (const RGBQUAD& q : kPalette) KrtResPutRecord(&w, q);
  const int stride = ((width + 7) / 8) * 4;  // rows padded to 32 bits
  for (int y = height - 1; y >= 0; --y) {      // bottom-up rows, two pixels a byte
    const BYTE* row = px + static_cast<size_t>(y) * static_cast<size_t>(width);
    int n = 0;
    for (int x = 0; x < width; x += 2, ++n)
      KrtResPutU8(&w, static_cast<BYTE>((row[x] << 4) | (x + 1 < width ? row[x + 1] : 0)));
    for (; n < stride; ++n) KrtResPutU8(&w, 0);
  }
  KrtResAdd(set, 2, id, w);
}
