// Device-independent bitmaps: DIB sections, GetDIBits, StretchDIBits and
// bit-block copies between device contexts.
#include <cstdlib>
#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/gdi/dcinternal.h"

using namespace krtdc;

namespace {

// What a caller's BITMAPINFO describes, checked once.
struct DibView {
  int width = 0, height = 0, bpp = 0;
  bool bottomUp = true;
  // Bytes from one row to the next, padded to a multiple of 4.
  size_t stride = 0;
  // Points into the caller's BITMAPINFO rather than at a copy, so a view must not outlive that
  // header. It stays null above 8 bpp.
  const RGBQUAD* table = nullptr;
  int tableCount = 0;
};

// Fills v from the header and returns false for a layout dibColor could not read. On false, v may
// be partly filled and must not be used.
bool viewOf(const BITMAPINFO* bmi, DibView* v) {
  if (!bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return false;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  // INT32_MIN is refused because it has no positive counterpart for the abs below.
  if (h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 16 && h.biBitCount != 24 &&
      h.biBitCount != 32)
    return false;
  v->width = h.biWidth;
  v->height = std::abs(h.biHeight);
  // The product is taken in 64 bits, so two large sides cannot wrap around and slip under the
  // limit of 2^28 pixels.
  if (static_cast<long long>(v->width) * v->height > (1LL << 28)) return false;
  v->bpp = h.biBitCount;
  v->bottomUp = h.biHeight > 0;
  // Rounds the row's bits up to whole 32-bit words: 5 pixels at 24 bpp are 120 bits, which gives 4
  // words or 16 bytes.
  v->stride = ((static_cast<size_t>(v->width) * v->bpp + 31) / 32) * 4;
  if (v->bpp <= 8) {
    int full = 1 << v->bpp;
    v->tableCount = h.biClrUsed && static_cast<int>(h.biClrUsed) < full ? static_cast<int>(h.biClrUsed) : full;
    // The colours start biSize bytes in, which also steps over headers longer than
    // BITMAPINFOHEADER.
    v->table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(bmi) + h.biSize);
  }
  return true;
}

// memRow counts rows as they lie in memory, so the caller has already allowed for bottom-up order.
// Neither x nor memRow is checked here; both must be inside the view.
COLORREF dibColor(const DibView& v, const BYTE* bits, int x, int memRow) {
  const BYTE* r = bits + v.stride * static_cast<size_t>(memRow);
  DWORD idx = 0;
  switch (v.bpp) {
    // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 5.
    case 1: idx = (r[x >> 3] >> (7 - (x & 7))) & 1; break;
    case 4: idx = (r[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xf; break;
    case 8: idx = r[x]; break;
    case 16: {
      // Five bits per channel, low byte first. Each is scaled so that 31 becomes 255, and 16
      // becomes 131.
      WORD w = static_cast<WORD>(r[2 * x] | (r[2 * x + 1] << 8));
      int rr = (w >> 10) & 31, gg = (w >> 5) & 31, bb = w & 31;
      return RGB(rr * 255 / 31, gg * 255 / 31, bb * 255 / 31);
    }
    case 24: return RGB(r[3 * x + 2], r[3 * x + 1], r[3 * x]);
    default: return RGB(r[4 * x + 2], r[4 * x + 1], r[4 * x]);
  }
  // An index past the end of a short table is black, instead of a read beyond the table.
  if (static_cast<int>(idx) >= v.tableCount) return 0;
  return RGB(v.table[idx].rgbRed, v.table[idx].rgbGreen, v.table[idx].rgbBlue);
}

// The colour table GetDIBits hands out for 8 bpp from a true-colour bitmap:
// a 6x6x6 cube followed by 40 grays.
const RGBQUAD* cubeTable() {
  static RGBQUAD t[256];
  static bool made = false;
  if (!made) {
    for (int i = 0; i < 216; ++i)
      t[i] = RGBQUAD{static_cast<BYTE>((i % 6) * 51), static_cast<BYTE>((i / 6 % 6) * 51),
                     static_cast<BYTE>((i / 36) * 51), 0};
    for (int i = 216; i < 256; ++i) {
      BYTE g = static_cast<BYTE>((i - 216) * 255 / 39);
      t[i] = RGBQUAD{g, g, g, 0};
    }
    made = true;
  }
  return t;
}

// Rounds each channel to the nearest multiple of 51 for the cube, finds the nearest gray step, and
// keeps the closer of the two; a tie goes to the cube. For (128,128,128) the cube offers 153 and
// the gray ramp 130 at index 236, so 236 is returned. The weights 36, 6 and 1 must match the order
// in which cubeTable lays out its entries.
int cubeIndex(COLORREF c) {
  int r = (GetRValue(c) + 25) / 51, g = (GetGValue(c) + 25) / 51, b = (GetBValue(c) + 25) / 51;
  int cube = r * 36 + g * 6 + b;
  const RGBQUAD* t = cubeTable();
  auto dist = [&](int i) {
    long dr = t[i].rgbRed - GetRValue(c), dg = t[i].rgbGreen - GetGValue(c), db = t[i].rgbBlue - GetBValue(c);
    return dr * dr + dg * dg + db * db;
  };
  int gray = 216 + ((GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3 * 39 + 127) / 255;
  return dist(gray) < dist(cube) ? gray : cube;
}

// out must have room for 256 entries. A bitmap's own shorter table is filled up with black.
void tableFor(const Bitmap* b, RGBQUAD* out) {
  if (b->bpp == 8) {
    const RGBQUAD* src = b->screen ? systemPalette() : b->table.data();
    int n = b->screen ? 256 : static_cast<int>(b->table.size());
    for (int i = 0; i < 256; ++i) out[i] = i < n ? src[i] : RGBQUAD{0, 0, 0, 0};
  } else {
    std::memcpy(out, cubeTable(), 256 * sizeof(RGBQUAD));
  }
}

}  // namespace

KRT_API HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  if (cx <= 0 || cy <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return KrtCreateScreenBitmap(cx, cy);
}

KRT_API HBITMAP CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE, DWORD) {
  if (ppvBits) *ppvBits = nullptr;
  DibView v;
  // viewOf also accepts 1, 4 and 16 bpp, which StretchDIBits can read but a section cannot be made
  // in.
  if (!viewOf(pbmi, &v) || usage != DIB_RGB_COLORS || (v.bpp != 8 && v.bpp != 24 && v.bpp != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  systemPalette();
  Bitmap* b = newBitmap(v.width, v.height, v.bpp);
  b->bottomUp = v.bottomUp;
  if (v.bpp == 8) b->table.assign(v.table, v.table + v.tableCount);
  HBITMAP h = static_cast<HBITMAP>(addObject(std::unique_ptr<Obj>(b)));
  // The caller gets the bitmap's own storage, so what it writes there is what later reads see. The
  // buffer must therefore not be reallocated while the bitmap lives.
  if (ppvBits) *ppvBits = b->bits.data();
  return h;
}

// Works in three ways: no buffer and a zero bit count only describes the bitmap; no buffer with a
// bit count fills in the header and, at 8 bpp, the colours; a buffer also receives the scan lines.
// The result is the bitmap's height in the first two cases and the number of lines copied in the
// last.
KRT_API int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi, UINT usage) {
  Bitmap* b = bitmapOf(hbm);
  if (!b || !lpbmi || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER& h = lpbmi->bmiHeader;
  if (!lpvBits && h.biBitCount == 0) {
    h.biWidth = b->width;
    h.biHeight = b->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(b->bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(b->stride * b->height);
    h.biClrUsed = 0;
    return b->height;
  }
  int bpp = h.biBitCount;
  if (bpp != 8 && bpp != 24 && bpp != 32) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Only the sign of the caller's height is used, to choose the row order; the size itself is
  // overwritten with the bitmap's.
  bool bottomUp = h.biHeight >= 0;
  h.biWidth = b->width;
  h.biHeight = bottomUp ? b->height : -b->height;
  h.biPlanes = 1;
  h.biCompression = BI_RGB;
  size_t stride = ((static_cast<size_t>(b->width) * bpp + 31) / 32) * 4;
  h.biSizeImage = static_cast<DWORD>(stride * b->height);
  RGBQUAD table[256];
  if (bpp == 8) {
    tableFor(b, table);
    h.biClrUsed = 0;
    // Writes all 256 entries, so at 8 bpp the caller needs 1024 bytes after the header even when
    // it passes no buffer.
    std::memcpy(reinterpret_cast<BYTE*>(lpbmi) + h.biSize, table, sizeof table);
  }
  if (!lpvBits) return b->height;
  if (start >= static_cast<UINT>(b->height)) return 0;
  UINT lines = std::min<UINT>(cLines, static_cast<UINT>(b->height) - start);
  BYTE* out = static_cast<BYTE*>(lpvBits);
  for (UINT k = 0; k < lines; ++k) {
    int memRow = static_cast<int>(start + k);
    int y = bottomUp ? b->height - 1 - memRow : memRow;  // bitmap row shown at that scan line
    BYTE* r = out + stride * k;
    // Clears the row padding and the fourth byte of 32-bpp pixels, which the loop below does not
    // write.
    std::memset(r, 0, stride);
    for (int x = 0; x < b->width; ++x) {
      DWORD raw = readPixel(b, x, y);
      COLORREF c = colorOf(b, raw);
      if (bpp == 8) {
        // An 8-bpp bitmap keeps its indexes, since tableFor handed out the very table they refer
        // to.
        r[x] = static_cast<BYTE>(b->bpp == 8 ? raw : static_cast<DWORD>(cubeIndex(c)));
      } else if (bpp == 24) {
        r[3 * x] = GetBValue(c);
        r[3 * x + 1] = GetGValue(c);
        r[3 * x + 2] = GetRValue(c);
      } else {
        r[4 * x] = GetBValue(c);
        r[4 * x + 1] = GetGValue(c);
        r[4 * x + 2] = GetRValue(c);
      }
    }
  }
  return static_cast<int>(lines);
}

KRT_API int StretchDIBits(HDC hdc, int xDest, int yDest, int dw, int dh, int xSrc, int ySrc, int sw, int sh,
                          const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop) {
  Dc* dc = dcOf(hdc);
  Bitmap* b = dc ? bitmapOf(dc->bmp) : nullptr;
  DibView v;
  if (!b || !lpBits || !viewOf(lpbmi, &v) || iUsage != DIB_RGB_COLORS || rop != SRCCOPY || dw == 0 || dh == 0 ||
      sw == 0 || sh == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const BYTE* bits = static_cast<const BYTE*>(lpBits);
  int adw = std::abs(dw), adh = std::abs(dh), asw = std::abs(sw), ash = std::abs(sh);
  if (static_cast<long long>(adw) * adh > (1LL << 26)) return 0;
  // Mirrored only when the signs differ; two negative extents cancel out.
  bool flipX = (dw < 0) != (sw < 0), flipY = (dh < 0) != (sh < 0);
  // A negative extent reaches back from the given corner: xDest 100 with dw -20 covers 80 to 99.
  int x0 = dw < 0 ? xDest + dw : xDest, y0 = dh < 0 ? yDest + dh : yDest;
  int sx0 = sw < 0 ? xSrc + sw : xSrc, sy0 = sh < 0 ? ySrc + sh : ySrc;
  // Remembers the last colour converted, so runs of one colour call pixelFor once. CLR_INVALID
  // equals no RGB value, so the first pixel is always converted.
  COLORREF lastC = CLR_INVALID;
  DWORD lastV = 0;
  for (int i = 0; i < adh; ++i) {
    int y = y0 + i;
    if (y < 0 || y >= b->height) continue;
    // Samples at the middle of each destination row: 2 source rows over 5 give 0, 0, 1, 1, 1. The
    // result stays below ash.
    int r = static_cast<int>((2LL * i + 1) * ash / (2LL * adh));
    if (flipY) r = ash - 1 - r;
    // r counts down from the top of the source rectangle; a bottom-up DIB
    // measures ySrc from its bottom row.
    int memRow = v.bottomUp ? sy0 + ash - 1 - r : sy0 + r;
    if (memRow < 0 || memRow >= v.height) continue;
    for (int j = 0; j < adw; ++j) {
      int x = x0 + j;
      if (!visible(dc, b, x, y)) continue;
      int c = static_cast<int>((2LL * j + 1) * asw / (2LL * adw));
      if (flipX) c = asw - 1 - c;
      int sx = sx0 + c;
      if (sx < 0 || sx >= v.width) continue;
      COLORREF col = dibColor(v, bits, sx, memRow);
      if (col != lastC) {
        lastC = col;
        lastV = pixelFor(dc, b, col);
      }
      writePixel(b, x, y, lastV);
    }
  }
  return ash;
}

KRT_API BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  Dc* dc = dcOf(hdc);
  Bitmap* b = dc ? bitmapOf(dc->bmp) : nullptr;
  if (!b || cx < 0 || cy < 0) return FALSE;
  // These three need no source, so they are handled before hdcSrc is looked at.
  if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY) {
    DWORD v;
    if (rop == PATCOPY) {
      auto* br = as<Brush>(dc->st.brush, Kind::Brush);
      if (!br || br->style == BS_NULL) return TRUE;
      v = pixelFor(dc, b, br->color);
    } else {
      v = pixelFor(dc, b, rop == BLACKNESS ? 0 : RGB(255, 255, 255));
    }
    fill(dc, b, x, y, x + cx, y + cy, v);
    return TRUE;
  }
  Dc* sdc = dcOf(hdcSrc);
  Bitmap* s = sdc ? bitmapOf(sdc->bmp) : nullptr;
  if (!s || rop != SRCCOPY) return FALSE;
  // Raw values can be copied only if they mean the same in both bitmaps. At 8 bpp that holds when
  // both index the system palette; otherwise each pixel goes through its colour.
  bool same = s->bpp == b->bpp && (b->bpp != 8 || (s->screen && b->screen));
  // A whole row is read before any of it is written, so a sideways copy within one bitmap does not
  // read pixels it has just changed.
  std::vector<DWORD> rowBuf(static_cast<size_t>(cx));
  for (int i = 0; i < cy; ++i) {
    int sy = y1 + i;
    if (sy < 0 || sy >= s->height) continue;
    for (int j = 0; j < cx; ++j) {
      int sx = x1 + j;
      // The marker stands for columns outside the source, whose destination pixels are left as
      // they were.
      rowBuf[j] = (sx >= 0 && sx < s->width) ? readPixel(s, sx, sy) : 0xFFFFFFFF;
    }
    for (int j = 0; j < cx; ++j) {
      if (rowBuf[j] == 0xFFFFFFFF || !visible(dc, b, x + j, y + i)) continue;
      DWORD v = same ? rowBuf[j] : pixelFor(dc, b, colorOf(s, rowBuf[j]));
      writePixel(b, x + j, y + i, v);
    }
  }
  return TRUE;
}
