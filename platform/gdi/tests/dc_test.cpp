// Device contexts drawing on pixels: rectangle edges, lines, clipping,
// stretched DIBs, rotated and decorated text and the palette screen.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/ttfont.h"

namespace {

// Draws through GDI calls into in-memory bitmaps and reads the dots back with KrtBitmapColor, so
// expectations are about exact pixels as well as return values. Canvas owns the white bitmap and
// its DC, and ink() gives the drawn extent where single pixels depend on the font. The DIB
// read-back and palette tests select compatible bitmaps into DCs of their own. Screen depth and
// the font list belong to no single DC, so the tests that change them set them again as a last
// step for whatever runs next.
const COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kGray = RGB(128, 128, 128);

// A memory DC over a 32-bpp top-down DIB section, filled white.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bm = nullptr, old = nullptr;
  int w, h;
  Canvas(int w_, int h_) : w(w_), h(h_) {
    BITMAPINFO bi{};
    // The negative height makes the DIB top-down, and 32 bits a pixel need no row padding.
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    dc = CreateCompatibleDC(nullptr);
    bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = static_cast<HBITMAP>(SelectObject(dc, bm));
    RECT all{0, 0, w, h};
    // A new DIB section starts as zeros, which is black; ink() counts whatever is not white, so
    // the page has to be whitened first.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  // The order matters: the bitmap has to leave the DC before it can be deleted, so the one the DC
  // came with goes back in first.
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
  }
  COLORREF at(int x, int y) const { return KrtBitmapColor(bm, x, y); }
  // Bounding box of the pixels that are not white.
  RECT ink() const {
    // The box starts inside out, so the first inked pixel sets all four sides. Right and bottom
    // are one past the ink: a lone pixel at (4, 2) gives 4, 2, 5, 3. With no ink the result stays
    // w, h, -1, -1, so callers can tell by right being less than left.
    RECT r{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (at(x, y) != kWhite) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  }
};

TEST(DeviceContext, RectangleEdgesLeaveOutRightAndBottom) {
  // The count is taken outside the inner block, so the Canvas is already destroyed when it is
  // compared at the end and a leaked DC, bitmap or brush would show.
  LONG live = KrtGdiLiveObjects();
  {
    Canvas c(10, 10);
    HBRUSH gray = CreateSolidBrush(kGray);
    HGDIOBJ oldBrush = SelectObject(c.dc, gray);
    // Covers columns 2 to 6 and rows 2 to 5. The DC's default black pen takes the outermost
    // pixels, leaving columns 3 to 5 of rows 3 and 4 for the gray brush.
    ASSERT_TRUE(Rectangle(c.dc, 2, 2, 7, 6));
    for (int x = 2; x <= 6; ++x) {
      EXPECT_EQ(c.at(x, 2), kBlack) << x;
      EXPECT_EQ(c.at(x, 5), kBlack) << x;
    }
    for (int y = 2; y <= 5; ++y) {
      EXPECT_EQ(c.at(2, y), kBlack) << y;
      EXPECT_EQ(c.at(6, y), kBlack) << y;
    }
    EXPECT_EQ(c.at(3, 3), kGray);
    EXPECT_EQ(c.at(5, 4), kGray);
    EXPECT_EQ(c.at(7, 3), kWhite);
    EXPECT_EQ(c.at(3, 6), kWhite);
    EXPECT_EQ(c.at(1, 1), kWhite);
    // Without a pen the fill is one pixel short on the right and bottom.
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    // Fills columns 0 to 2 and rows 7 to 8; with a pen the figure would have reached column 3 and
    // row 9.
    Rectangle(c.dc, 0, 7, 4, 10);
    EXPECT_EQ(c.at(2, 8), kGray);
    EXPECT_EQ(c.at(3, 8), kWhite);
    EXPECT_EQ(c.at(2, 9), kWhite);
    EXPECT_FALSE(DeleteObject(gray));  // still selected
    SelectObject(c.dc, oldBrush);
    EXPECT_TRUE(DeleteObject(gray));
  }
  EXPECT_EQ(KrtGdiLiveObjects(), live);
}

TEST(DeviceContext, LinesLeaveOutTheirEndPoint) {
  Canvas c(8, 8);
  MoveToEx(c.dc, 1, 1, nullptr);
  LineTo(c.dc, 6, 1);
  LineTo(c.dc, 6, 5);
  for (int x = 1; x <= 5; ++x) EXPECT_EQ(c.at(x, 1), kBlack);
  EXPECT_EQ(c.at(6, 1), kBlack);  // drawn as the start of the second line
  EXPECT_EQ(c.at(6, 4), kBlack);
  EXPECT_EQ(c.at(6, 5), kWhite);
  POINT p;
  // MoveToEx hands back the position it replaces: the second line's end point, which became the
  // current position although it was not drawn.
  MoveToEx(c.dc, 0, 0, &p);
  EXPECT_EQ(p.x, 6);
  EXPECT_EQ(p.y, 5);
}

TEST(DeviceContext, ClippingKeepsDrawingInside) {
  Canvas c(12, 12);
  HRGN rgn = CreateRectRgn(3, 3, 8, 8);
  EXPECT_EQ(SelectClipRgn(c.dc, rgn), SIMPLEREGION);
  EXPECT_TRUE(DeleteObject(rgn));  // the DC keeps its own copy
  RECT all{0, 0, 12, 12};
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // Taking one pixel out of the middle of the 5 x 5 square leaves a hole, which no single
  // rectangle can describe. The bounding box is unchanged, so the hole itself is checked at (5,
  // 5).
  EXPECT_EQ(ExcludeClipRect(c.dc, 5, 5, 6, 6), COMPLEXREGION);
  FillRect(c.dc, &all, black);
  EXPECT_EQ(c.ink().left, 3);
  EXPECT_EQ(c.ink().right, 8);
  EXPECT_EQ(c.ink().top, 3);
  EXPECT_EQ(c.ink().bottom, 8);
  EXPECT_EQ(c.at(5, 5), kWhite);
  EXPECT_EQ(c.at(4, 5), kBlack);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 3);
  EXPECT_EQ(box.right, 8);
  // A line across the clip is drawn only inside it.
  SelectClipRgn(c.dc, nullptr);
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  IntersectClipRect(c.dc, 4, 0, 6, 12);
  MoveToEx(c.dc, 0, 2, nullptr);
  LineTo(c.dc, 12, 2);
  EXPECT_EQ(c.ink().left, 4);
  EXPECT_EQ(c.ink().right, 6);
  SelectClipRgn(c.dc, nullptr);
  // Starts from (12, 2), where the clipped line left the current position: clipping limits the
  // pixels, not the move. The end point at column 0 is left out, so the ink begins at column 1.
  LineTo(c.dc, 0, 2);
  EXPECT_EQ(c.ink().left, 1);
}

TEST(DeviceContext, TwoByTwoDibStretchesToFourByFourExactly) {
  // Bottom-up 24 bpp: the first stored row is the bottom of the image.
  const COLORREF bl = RGB(255, 0, 0), br = RGB(0, 255, 0), tl = RGB(0, 0, 255), tr = RGB(10, 20, 30);
  // Two 3-byte pixels take 6 bytes, rounded up to 8.
  BYTE rows[2][8] = {};  // rows padded to 4 bytes
  auto set = [&](int row, int col, COLORREF c) {
    // A 24-bpp DIB stores each pixel as blue, green, red.
    rows[row][col * 3] = GetBValue(c);
    rows[row][col * 3 + 1] = GetGValue(c);
    rows[row][col * 3 + 2] = GetRValue(c);
  };
  set(0, 0, bl);
  set(0, 1, br);
  set(1, 0, tl);
  set(1, 1, tr);
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  Canvas c(6, 6);
  SetStretchBltMode(c.dc, COLORONCOLOR);
  // The result counts source scan lines, hence 2 and not the 4 rows drawn. Each source pixel
  // becomes a 2 x 2 block within columns and rows 1 to 4.
  EXPECT_EQ(StretchDIBits(c.dc, 1, 1, 4, 4, 0, 0, 2, 2, rows, &bi, DIB_RGB_COLORS, SRCCOPY), 2);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      COLORREF want = y < 2 ? (x < 2 ? tl : tr) : (x < 2 ? bl : br);
      EXPECT_EQ(c.at(1 + x, 1 + y), want) << x << "," << y;
    }
  EXPECT_EQ(c.at(0, 0), kWhite);
  EXPECT_EQ(c.at(5, 5), kWhite);
  // Negative destination width mirrors.
  StretchDIBits(c.dc, 5, 1, -4, 4, 0, 0, 2, 2, rows, &bi, DIB_RGB_COLORS, SRCCOPY);
  // Width -4 from x = 5 covers columns 1 to 4 again, now with left and right exchanged; the rows
  // keep their order.
  EXPECT_EQ(c.at(1, 1), tr);
  EXPECT_EQ(c.at(4, 4), bl);
  // Bad headers are refused.
  BITMAPINFO bad = bi;
  bad.bmiHeader.biBitCount = 2;
  EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 4, 4, 0, 0, 2, 2, rows, &bad, DIB_RGB_COLORS, SRCCOPY), 0);
  // Starts again from the good header, so that the size alone causes the next refusal.
  bad = bi;
  bad.bmiHeader.biSize = 12;
  EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 4, 4, 0, 0, 2, 2, rows, &bad, DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(DeviceContext, GetDIBitsGivesTableThenPixels) {
  HDC screen = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(screen, 3, 2);
  HGDIOBJ old = SelectObject(screen, bm);
  RECT all{0, 0, 3, 2};
  FillRect(screen, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetPixel(screen, 0, 0, RGB(255, 0, 0));
  // GetDIBits wants the bitmap selected into no DC, so it is taken out before the reads.
  SelectObject(screen, old);
  // BITMAPINFO has room for one colour only; an 8-bpp request writes up to 256 table entries
  // behind the header.
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi->bmiHeader.biWidth = 3;
  bi->bmiHeader.biHeight = 2;
  bi->bmiHeader.biPlanes = 1;
  bi->bmiHeader.biBitCount = 8;
  // Without a pixel buffer only the header is completed. A row of 3 one-byte pixels is padded to
  // 4, so two rows make 8 bytes, the size of px below.
  EXPECT_EQ(GetDIBits(screen, bm, 0, 2, nullptr, bi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(bi->bmiHeader.biSizeImage, 8u);
  BYTE px[8] = {};
  EXPECT_EQ(GetDIBits(screen, bm, 0, 2, px, bi, DIB_RGB_COLORS), 2);
  // Bottom-up: the red top-left pixel is in the second stored row.
  const RGBQUAD& red = bi->bmiColors[px[4]];
  EXPECT_EQ(red.rgbRed, 255);
  EXPECT_EQ(red.rgbGreen, 0);
  const RGBQUAD& white = bi->bmiColors[px[0]];
  EXPECT_EQ(white.rgbRed + white.rgbGreen + white.rgbBlue, 3 * 255);
  DeleteDC(screen);
  EXPECT_TRUE(DeleteObject(bm));
}

TEST(DeviceContext, TextAtEscapement900IsTallerThanWide) {
  // Escapement counts tenths of a degree counterclockwise, so 900 is a quarter turn and the text
  // runs up the page.
  auto inkOf = [](LONG escapement, SIZE* extent) {
    Canvas c(160, 160);
    HFONT f = CreateFontW(24, 0, escapement, escapement, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0,
                          VARIABLE_PITCH | FF_SWISS, nullptr);
    HGDIOBJ old = SelectObject(c.dc, f);
    SetBkMode(c.dc, TRANSPARENT);
    EXPECT_TRUE(GetTextExtentPoint32A(c.dc, "HELLO", 5, extent));
    EXPECT_TRUE(TextOutA(c.dc, 40, 120, "HELLO", 5));
    SelectObject(c.dc, old);
    EXPECT_TRUE(DeleteObject(f));
    return c.ink();
  };
  SIZE ext;
  RECT flat = inkOf(0, &ext);
  EXPECT_GT(ext.cx, ext.cy);
  EXPECT_GT(flat.right - flat.left, flat.bottom - flat.top);
  RECT up = inkOf(900, &ext);
  // This has to stop the test when nothing was drawn: the empty box 160, 160, -1, -1 would pass
  // each check below, the first as -161 > -322.
  ASSERT_GT(up.right, up.left) << "no ink drawn";
  EXPECT_GT(up.bottom - up.top, 2 * (up.right - up.left));
  // Drawn upwards from the reference point, the cell to its right.
  EXPECT_LE(up.bottom, 121);
  EXPECT_GE(up.left, 40);
  // The extent is that of the unturned text, so its height is now the width of the column right of
  // x = 40; one pixel is allowed for rounding.
  EXPECT_LE(up.right, 40 + ext.cy + 1);
}

TEST(DeviceContext, OpaqueTextFillsItsCell) {
  Canvas c(80, 40);
  SetBkColor(c.dc, RGB(0, 0, 200));
  SetTextColor(c.dc, RGB(255, 255, 0));
  // No background mode is set, because a new DC starts as OPAQUE.
  ASSERT_TRUE(TextOutW(c.dc, 2, 2, u"Hi", 2));
  SIZE ext;
  GetTextExtentPoint32W(c.dc, u"Hi", 2, &ext);
  EXPECT_EQ(c.at(2, 2), RGB(0, 0, 200));
  EXPECT_EQ(c.at(2 + ext.cx, 2), kWhite);
  bool yellow = false;
  for (int y = 2; y < 2 + ext.cy; ++y)
    for (int x = 2; x < 2 + ext.cx; ++x) yellow = yellow || c.at(x, y) == RGB(255, 255, 0);
  EXPECT_TRUE(yellow);
}

// Underline and strike-out: what a decorated font draws beyond the same
// text undecorated is exactly the engine's rectangles for that text,
// level and turned by a quarter, in the text's colour.
TEST(DeviceContext, UnderlineAndStrikeOutAreTheEnginesBars) {
  const COLORREF kInk = RGB(200, 0, 0);
  for (LONG escapement : {0, 900}) {
    for (int decoration : {1, 2, 3}) {
      // Bit 0 asks for the underline and bit 1 for the strike-out, so 1, 2 and 3 give one, one and
      // two bars.
      const BYTE under = decoration & 1, strike = (decoration & 2) >> 1;
      auto draw = [&](Canvas& c, BYTE u, BYTE s) {
        HFONT f = CreateFontW(-30, 0, escapement, escapement, FW_NORMAL, 0, u, s, ANSI_CHARSET, 0, 0, 0,
                              VARIABLE_PITCH | FF_SWISS, u"DejaVu Sans");
        HGDIOBJ old = SelectObject(c.dc, f);
        SetBkMode(c.dc, TRANSPARENT);
        SetTextColor(c.dc, kInk);
        EXPECT_TRUE(TextOutW(c.dc, 60, 150, u"Hamburg", 7));
        SelectObject(c.dc, old);
        EXPECT_TRUE(DeleteObject(f));
      };
      Canvas plain(220, 220), decorated(220, 220);
      draw(plain, 0, 0);
      draw(decorated, under, strike);
      // Describes the same text, position and font to the engine, which returns the bars as
      // rectangles without drawing; any value that differs from draw() would misplace them.
      KrtDrawOp op;
      op.kind = KRT_DRAW_TEXT;
      op.x = 60;
      op.y = 150;
      op.text = u"Hamburg";
      op.lf = LOGFONTW{-30, 0, escapement, escapement, FW_NORMAL, 0, under, strike, ANSI_CHARSET, 0, 0, 0,
                       VARIABLE_PITCH | FF_SWISS, {}};
      // The size of the literal includes its terminating null.
      std::memcpy(op.lf.lfFaceName, u"DejaVu Sans", sizeof u"DejaVu Sans");
      RECTL bars[3];
      const ULONG n = KrtEngTextOpDecorations(op, bars);
      ASSERT_EQ(n, static_cast<ULONG>(under + strike)) << escapement << " " << decoration;
      auto inBar = [&](int x, int y) {
        for (ULONG i = 0; i < n; ++i)
          if (x >= bars[i].left && x < bars[i].right && y >= bars[i].top && y < bars[i].bottom) return true;
        return false;
      };
      int barPixels = 0, stray = 0, missing = 0;
      for (int y = 0; y < 220; ++y)
        for (int x = 0; x < 220; ++x) {
          const bool bar = inBar(x, y);
          barPixels += bar;
          // Inside a bar the pixel must be the pure text colour, even where a letter crosses it;
          // outside, both canvases must agree.
          if (bar && decorated.at(x, y) != kInk) ++missing;
          if (!bar && decorated.at(x, y) != plain.at(x, y)) ++stray;
        }
      // Empty or off-canvas bars would leave nothing to be missing, so at least one bar pixel is
      // required.
      EXPECT_GT(barPixels, 0) << escapement << " " << decoration;
      EXPECT_EQ(missing, 0) << escapement << " " << decoration;
      EXPECT_EQ(stray, 0) << escapement << " " << decoration;
    }
  }
}

TEST(DeviceContext, PaletteScreenRealisesAReservedColour) {
  KrtSetScreenDepth(8);
  // The DC is made only if the new depth took effect, so the one assertion below covers both.
  HDC dc = GetDeviceCaps(nullptr, BITSPIXEL) == 8 ? CreateCompatibleDC(nullptr) : nullptr;
  ASSERT_NE(dc, nullptr);
  EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE);
  EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 256);
  HBITMAP bm = CreateCompatibleBitmap(dc, 4, 4);
  HGDIOBJ oldBm = SelectObject(dc, bm);
  const COLORREF mark = RGB(10, 200, 30);
  // Before realising, the nearest static colour is used.
  SetPixel(dc, 0, 0, mark);
  EXPECT_NE(KrtBitmapColor(bm, 0, 0), mark);
  // PC_RESERVED asks for an entry of its own rather than a match with a colour already there.
  LOGPALETTE lp{0x300, 1, {{10, 200, 30, PC_RESERVED}}};
  HPALETTE pal = CreatePalette(&lp);
  HPALETTE oldPal = SelectPalette(dc, pal, FALSE);
  EXPECT_EQ(RealizePalette(dc), 1u);
  SetPixel(dc, 1, 1, mark);
  DWORD index = KrtBitmapPixel(bm, 1, 1);
  // The twenty static colours hold indices 0 to 9 and 246 to 255, so a realised entry has to lie
  // between them.
  EXPECT_GE(index, 10u);
  EXPECT_LT(index, 246u);
  EXPECT_EQ(KrtBitmapColor(bm, 1, 1), mark);
  PALETTEENTRY sys[256];
  EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 256, sys), 256u);
  EXPECT_EQ(sys[index].peGreen, 200);
  // The old palette goes back before pal is deleted, as with the other selected objects.
  SelectPalette(dc, oldPal, FALSE);
  EXPECT_TRUE(DeleteObject(pal));
  SelectObject(dc, oldBm);
  DeleteDC(dc);
  DeleteObject(bm);
  KrtSetScreenDepth(32);
  EXPECT_EQ(GetDeviceCaps(nullptr, BITSPIXEL), 32);
}

int CALLBACK CollectFace(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM lp) {
  reinterpret_cast<std::vector<std::u16string>*>(lp)->push_back(lf->lfFaceName);
  // Returning 0 ends the enumeration, so a face not reported as TrueType cuts the list short; the
  // two-name comparison below relies on Courier passing this.
  return type == TRUETYPE_FONTTYPE;
}

TEST(DeviceContext, EnumFontsListsMachineOrTestFonts) {
  std::vector<std::u16string> faces;
  EnumFontsW(nullptr, nullptr, CollectFace, reinterpret_cast<LPARAM>(&faces));
  EXPECT_NE(std::find(faces.begin(), faces.end(), u"DejaVu Sans"), faces.end());
  // The given names replace the machine's fonts entirely and keep their order.
  KrtSetFontList({u"Courier", u"Times New Roman"});
  faces.clear();
  EnumFontsW(nullptr, nullptr, CollectFace, reinterpret_cast<LPARAM>(&faces));
  EXPECT_EQ(faces, (std::vector<std::u16string>{u"Courier", u"Times New Roman"}));
  faces.clear();
  // A face name matches without regard to case.
  EnumFontsW(nullptr, u"times new roman", CollectFace, reinterpret_cast<LPARAM>(&faces));
  EXPECT_EQ(faces.size(), 1u);
  KrtSetFontList({});
}

}  // namespace
