// Objects behind the device-context handles, shared by the dc*.cpp files.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"

namespace krtdc {

enum class Kind { Pen, Brush, Font, Bitmap, Region, Palette, Dc };

struct Obj {
  Kind kind;
  bool stock = false;
  int selected = 0;  // DCs it is selected in
  explicit Obj(Kind k) : kind(k) {}
  virtual ~Obj() = default;
};

struct Pen : Obj {
  int style = PS_SOLID, width = 1;
  COLORREF color = 0;
  Pen() : Obj(Kind::Pen) {}
};

struct Brush : Obj {
  UINT style = BS_SOLID;
  COLORREF color = 0;
  Brush() : Obj(Kind::Brush) {}
};

struct Font : Obj {
  LOGFONTW lf{};
  Font() : Obj(Kind::Font) {}
};

struct Palette : Obj {
  std::vector<PALETTEENTRY> entries;
  std::vector<int> sysIndex;  // system-palette slot of each entry once realised (-1: not yet)
  Palette() : Obj(Kind::Palette) {}
  ~Palette() override;
};

struct Bitmap : Obj {
  int width = 0, height = 0, bpp = 32;
  bool bottomUp = false;
  bool screen = false;  // 8-bpp indexes into the system palette
  size_t stride = 0;
  std::vector<BYTE> bits;
  std::vector<RGBQUAD> table;  // own colour table of an 8-bpp DIB section
  Bitmap() : Obj(Kind::Bitmap) {}
  BYTE* row(int y) { return bits.data() + stride * static_cast<size_t>(bottomUp ? height - 1 - y : y); }
  const BYTE* row(int y) const {
    return bits.data() + stride * static_cast<size_t>(bottomUp ? height - 1 - y : y);
  }
};

struct Region : Obj {
  std::vector<RECT> rects;  // non-overlapping, non-empty
  Region() : Obj(Kind::Region) {}
};

struct DcState {
  HPEN pen;
  HBRUSH brush;
  HFONT font;
  HPALETTE pal;
  COLORREF text = 0, bk = RGB(255, 255, 255);
  int bkMode = OPAQUE, stretch = BLACKONWHITE;
  UINT align = 0;
  POINT cur{0, 0};
  bool hasClip = false;
  std::vector<RECT> clip;
};

struct Dc : Obj {
  HBITMAP bmp = nullptr;   // the surface
  HBITMAP own = nullptr;   // a memory DC's initial 1x1 bitmap
  bool memory = false;
  DcState st;
  std::vector<DcState> saved;
  Dc() : Obj(Kind::Dc) {}
};

Obj* lookup(HANDLE h);
template <class T>
T* as(HANDLE h, Kind k) {
  Obj* o = lookup(h);
  return o && o->kind == k ? static_cast<T*>(o) : nullptr;
}
inline Dc* dcOf(HDC h) { return as<Dc>(h, Kind::Dc); }
inline Bitmap* bitmapOf(HBITMAP h) { return as<Bitmap>(h, Kind::Bitmap); }
inline Font* fontOf(HFONT h) { return as<Font>(h, Kind::Font); }
HANDLE addObject(std::unique_ptr<Obj> o);
// Makes an object permanent: not deletable, not counted as live.
void markStock(HGDIOBJ h);

// Pixel value a colour draws with on the DC's surface.
DWORD pixelFor(Dc* dc, Bitmap* b, COLORREF c);
// Colour of a raw pixel value.
COLORREF colorOf(const Bitmap* b, DWORD v);
// Writes one pixel when it lies on the surface and inside the clip.
void plot(Dc* dc, Bitmap* b, int x, int y, DWORD v);
bool visible(const Dc* dc, const Bitmap* b, int x, int y);
DWORD readPixel(const Bitmap* b, int x, int y);
void writePixel(Bitmap* b, int x, int y, DWORD v);
// Fills [l,r) x [t,b) clipped.
void fill(Dc* dc, Bitmap* b, int l, int t, int r, int bt, DWORD v);
// Nearest entry of a colour table.
int nearestIndex(const RGBQUAD* table, int n, COLORREF c);
const RGBQUAD* systemPalette();
Bitmap* newBitmap(int w, int h, int bpp);  // zeroed, not yet in the table

}  // namespace krtdc
