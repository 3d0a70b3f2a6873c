// The device contexts' text and the engine's TrueType font objects share
// their faces: text drawn on two threads at once, each at sizes of its own,
// gets glyphs of its own size, never one rendered at the other's.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/gdi/dc.h"
#include "platform/gdi/ttfont.h"

namespace {

// The ink height of "H" drawn on a device context at em pixels, widened.
int DcInkHeight(int em, int width) {
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 64, -64, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBm = SelectObject(dc, bm);
  RECT all{0, 0, 64, 64};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HFONT f = CreateFontW(-em, width, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, VARIABLE_PITCH | FF_SWISS,
                        u"DejaVu Sans");
  HGDIOBJ oldFont = SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  TextOutW(dc, 4, 4, u"H", 1);
  int top = 64, bottom = -1;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (KrtBitmapColor(bm, x, y) != RGB(255, 255, 255)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  SelectObject(dc, oldFont);
  DeleteObject(f);
  SelectObject(dc, oldBm);
  DeleteDC(dc);
  DeleteObject(bm);
  return bottom < top ? 0 : bottom - top + 1;
}

// The bitmap height of the engine's glyph of "H" at em pixels, widened.
int EngineGlyphHeight(int em, int width) {
  KrtDrawOp op;
  op.kind = KRT_DRAW_TEXT;
  op.text = u"H";
  op.lf = LOGFONTW{-em, width, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, VARIABLE_PITCH | FF_SWISS, {}};
  std::memcpy(op.lf.lfFaceName, u"DejaVu Sans", sizeof u"DejaVu Sans");
  FONTOBJ* pfo = nullptr;
  STROBJ* pstro = KrtEngTextStrObj(op, POINTL{0, 0}, &pfo);
  int h = 0;
  if (pstro && pstro->cGlyphs == 1 && pstro->pgp && pstro->pgp[0].pgdf->pgb)
    h = pstro->pgp[0].pgdf->pgb->sizlBitmap.cy;
  KrtEngFreeStrObj(pstro);
  return h;
}

TEST(DeviceContextThreads, TextOnTwoThreadsKeepsEachSize) {
  // Small sizes on a device context, large ones through the engine; an H
  // stands about three quarters of its em.
  int dcWrong = 0, engineWrong = 0;
  std::thread engine([&] {
    for (int width = 40; width < 70; ++width)
      for (int em = 100; em < 120; ++em) {
        const int h = EngineGlyphHeight(em, width);
        if (h < em / 2 || h > em) ++engineWrong;
      }
  });
  for (int width = 4; width < 34; ++width)
    for (int em = 12; em < 32; ++em) {
      const int h = DcInkHeight(em, width);
      if (h < em / 2 || h > em) ++dcWrong;
    }
  engine.join();
  EXPECT_EQ(dcWrong, 0);
  EXPECT_EQ(engineWrong, 0);
}

}  // namespace
