// The pictures on the Font page's two radios: bitmaps 30009 (TrueType text
// printed as a bitmap: a grid of dots) and 30010 (printed with a printer
// font: solid letters' strokes), 32 x 16 pixels in 16 colours.
#include "platform/gdi/dctypes.h"
#include "resources/ressetup40.h"

namespace {

constexpr int kWidth = 32, kHeight = 16;
constexpr BYTE kBlack = 0, kWhite = 15;

}  // namespace

KRT_RESSETUP40_PART(fontpictures) {
  for (WORD id : {WORD{30009}, WORD{30010}}) {
    KrtResWriter w;
    BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 4, BI_RGB, 0, 0, 0, 16, 0};
    KrtResPutRecord(&w, h);
    for (int c = 0; c < 16; ++c) {
      const BYTE v = c == kBlack ? 0 : 255;
      KrtResPutRecord(&w, RGBQUAD{v, v, v, 0});
    }
    for (int y = kHeight - 1; y >= 0; --y)
      for (int x = 0; x < kWidth; x += 2) {
        auto ink = [&](int px) {
          const bool stroke = y >= 3 && y <= 12 && (px % 8 == 2 || px % 8 == 3);
          return id == 30009 ? (stroke && (px + y) % 2 == 0) : stroke;
        };
        KrtResPutU8(&w, static_cast<BYTE>(((ink(x) ? kBlack : kWhite) << 4) | (ink(x + 1) ? kBlack : kWhite)));
      }
    KrtResAdd(set, 2, id, w);
  }
}
