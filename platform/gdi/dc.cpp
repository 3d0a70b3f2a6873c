// Device contexts, drawing objects, lines, rectangles, clip regions and the
// palette screen.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/base/lasterror.h"
#include "platform/gdi/dcinternal.h"

namespace krtdc {
namespace {

// The process-wide state behind the handles. objs owns the objects and is keyed by handle value;
// stock holds the handles initStock makes, indexed by stock object number. sys is the system
// palette of an 8-bit screen, and used marks the slots that are taken, by a static colour or by a
// realised palette entry.
struct Table {
  std::map<uintptr_t, std::unique_ptr<Obj>> objs;
  uintptr_t next = 0x10000;
  HGDIOBJ stock[18] = {};
  int depth = 32;
  RGBQUAD sys[256] = {};
  bool used[256] = {};
};

Table& T() {
  static Table* t = new Table;  // lives for the process, like the system's GDI
  return *t;
}

// The static colours as red, green, blue. The first ten go to system palette slots 0 to 9, the
// last ten to slots 246 to 255, which leaves 10 to 245 for realised palettes.
const BYTE kStatic[20][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
                             {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
                             {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
                             {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

void resetSystemPalette() {
  Table& t = T();
  for (int i = 0; i < 256; ++i) {
    t.sys[i] = RGBQUAD{0, 0, 0, 0};
    t.used[i] = false;
  }
  for (int i = 0; i < 20; ++i) {
    // i = 10 lands in slot 246 and i = 19 in slot 255.
    int slot = i < 10 ? i : 236 + i;
    // RGBQUAD starts with blue, so the three components are taken in reverse.
    t.sys[slot] = RGBQUAD{kStatic[i][2], kStatic[i][1], kStatic[i][0], 0};
    t.used[slot] = true;
  }
}

// Takes ownership of o. The stock flag makes DeleteObject leave the object in place and keeps it
// out of KrtGdiLiveObjects.
template <class O>
HANDLE makeStock(O* o) {
  o->stock = true;
  return addObject(std::unique_ptr<Obj>(o));
}

// Runs its body once: the white brush in stock[0] shows that the rest has been made. Entry points
// that read stock handles or the system palette call it first, since nothing else fills them at
// start.
void initStock() {
  Table& t = T();
  if (t.stock[0]) return;
  resetSystemPalette();
  // Indexed by stock number, so the order matters: white, light grey, grey, dark grey, black for 0
  // to 4.
  const COLORREF brushes[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64), 0};
  for (int i = 0; i < 5; ++i) {
    auto* b = new Brush;
    b->color = brushes[i];
    t.stock[i] = makeStock(b);
  }
  auto* nb = new Brush;
  nb->style = BS_NULL;
  t.stock[NULL_BRUSH] = makeStock(nb);
  auto* wp = new Pen;
  wp->color = RGB(255, 255, 255);
  t.stock[WHITE_PEN] = makeStock(wp);
  t.stock[BLACK_PEN] = makeStock(new Pen);
  auto* np = new Pen;
  np->style = PS_NULL;
  t.stock[NULL_PEN] = makeStock(np);
  for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT, SYSTEM_FIXED_FONT,
                DEFAULT_GUI_FONT}) {
    auto* f = new Font;
    f->lf.lfHeight = 16;
    f->lf.lfWeight = (i == SYSTEM_FONT || i == DEVICE_DEFAULT_FONT) ? FW_BOLD : FW_NORMAL;
    bool fixed = i == OEM_FIXED_FONT || i == ANSI_FIXED_FONT || i == SYSTEM_FIXED_FONT;
    f->lf.lfPitchAndFamily = fixed ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS);
    t.stock[i] = makeStock(f);
  }
  auto* p = new Palette;
  for (int i = 0; i < 20; ++i) p->entries.push_back(PALETTEENTRY{kStatic[i][0], kStatic[i][1], kStatic[i][2], 0});
  // The default palette maps straight to the static slots, so it needs no realising;
  // RealizePalette returns 0 for a stock palette.
  for (int i = 0; i < 20; ++i) p->sysIndex.push_back(i < 10 ? i : 236 + i);
  t.stock[DEFAULT_PALETTE] = makeStock(p);
}

}  // namespace

// Returns a zeroed bitmap that the caller must hand to addObject, which takes ownership. The
// screen flag is left for the caller to set.
Bitmap* newBitmap(int w, int h, int bpp) {
  auto* b = new Bitmap;
  b->width = w;
  b->height = h;
  b->bpp = bpp;
  // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
  // = 4 words, so 16 bytes.
  b->stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  b->bits.assign(b->stride * static_cast<size_t>(h), 0);
  return b;
}

namespace {

// Appends the parts of a outside b to out. The strips above and below the overlap take the full
// width of a, those beside it only the height of the overlap, so the pieces do not overlap each
// other. (0,0,10,10) less (4,4,6,6) gives (0,0,10,4), (0,6,10,10), (0,4,4,6) and (6,4,10,6). When
// b covers a, nothing is added.
void subtract(const RECT& a, const RECT& b, std::vector<RECT>& out) {
  RECT i{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (i.left >= i.right || i.top >= i.bottom) {
    out.push_back(a);
    return;
  }
  if (a.top < i.top) out.push_back(RECT{a.left, a.top, a.right, i.top});
  if (i.bottom < a.bottom) out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
  if (a.left < i.left) out.push_back(RECT{a.left, i.top, i.left, i.bottom});
  if (i.right < a.right) out.push_back(RECT{i.right, i.top, a.right, i.bottom});
}

// Intersects the lists pair by pair and drops empty results. If neither list overlaps itself, the
// result does not either. Neighbouring pieces are not merged.
std::vector<RECT> rgnAnd(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  std::vector<RECT> out;
  for (const RECT& x : a)
    for (const RECT& y : b) {
      RECT i{std::max(x.left, y.left), std::max(x.top, y.top), std::min(x.right, y.right),
             std::min(x.bottom, y.bottom)};
      if (i.left < i.right && i.top < i.bottom) out.push_back(i);
    }
  return out;
}

// Cuts the rectangles of b out one after another; each pass works on the pieces the pass before
// left over.
std::vector<RECT> rgnDiff(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  std::vector<RECT> cur = a;
  for (const RECT& y : b) {
    std::vector<RECT> next;
    for (const RECT& x : cur) subtract(x, y, next);
    cur.swap(next);
  }
  return cur;
}

// The type follows the number of rectangles stored, not the shape they form: two that touch along
// a full edge still count as COMPLEXREGION.
int rgnType(const std::vector<RECT>& r) { return r.empty() ? NULLREGION : r.size() == 1 ? SIMPLEREGION : COMPLEXREGION; }

RECT rgnBox(const std::vector<RECT>& r) {
  if (r.empty()) return RECT{0, 0, 0, 0};
  RECT b = r[0];
  for (const RECT& x : r) {
    b.left = std::min(b.left, x.left);
    b.top = std::min(b.top, x.top);
    b.right = std::max(b.right, x.right);
    b.bottom = std::max(b.bottom, x.bottom);
  }
  return b;
}

// Puts the corners in order, so callers may give them in either direction: (10, 8, 0, 0) becomes
// (0, 0, 10, 8).
RECT normalized(int l, int t, int r, int b) {
  return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// Counts how many DC states hold an object. DeleteObject refuses while the count is above zero, so
// whoever stores a handle in a DC state has to pair +1 with a later -1. Unknown handles are
// ignored.
void select(HGDIOBJ h, int delta) {
  if (Obj* o = lookup(h)) o->selected += delta;
}

// Common start of the calls that touch pixels: gives the DC and, through b, its bitmap. On nullptr
// the caller must stop, since b may be unset or null.
Dc* dcWithSurface(HDC hdc, Bitmap** b) {
  Dc* dc = dcOf(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  *b = bitmapOf(dc->bmp);
  return *b ? dc : nullptr;
}

void hline(Dc* dc, Bitmap* b, int x0, int x1, int y, DWORD v) { fill(dc, b, x0, y, x1, y + 1, v); }

// Draws the segment from a to b, leaving out b, with a square pen of the
// given width.
void segment(Dc* dc, Bitmap* b, POINT a, POINT e, int width, DWORD v) {
  int dx = std::abs(e.x - a.x), sx = a.x < e.x ? 1 : -1;
  int dy = -std::abs(e.y - a.y), sy = a.y < e.y ? 1 : -1;
  // Bresenham's algorithm with one error term for both axes; dy is kept negative. From (0,0) to
  // (4,2) err starts at 4 - 2 = 2 and the loop draws (0,0), (1,1), (2,1) and (3,2), then stops on
  // the end point without drawing it.
  int err = dx + dy, x = a.x, y = a.y;
  // How far the square pen reaches before and after the point. Width 3 gives -1 to 1; an even
  // width puts the extra pixel right and below, so width 4 gives -1 to 2.
  int lo = -(width - 1) / 2, hi = width / 2;
  while (x != e.x || y != e.y) {
    if (width <= 1)
      plot(dc, b, x, y, v);
    else
      fill(dc, b, x + lo, y + lo, x + hi + 1, y + hi + 1, v);
    // Both tests use the value from before either step, so one pass can move in x and in y and
    // make a diagonal step.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

}  // namespace

// Runs when the object leaves the table, and marks its slots between 10 and 245 free for later
// RealizePalette calls. The colour in sys stays until a slot is taken again. Static slots and
// unrealised entries (-1) fall outside the range tested.
Palette::~Palette() {
  Table& t = T();
  for (size_t i = 0; i < sysIndex.size(); ++i) {
    int s = sysIndex[i];
    if (!stock && s >= 10 && s < 246) t.used[s] = false;
  }
}

// The table keeps ownership; the pointer is good until the object is erased. Adding objects does
// not move it, because the map holds pointers.
Obj* lookup(HANDLE h) {
  Table& t = T();
  auto it = t.objs.find(reinterpret_cast<uintptr_t>(h));
  return it == t.objs.end() ? nullptr : it->second.get();
}

// Handles start at 0x10000 and go up by 4, and a deleted object's value is not handed out again,
// so a stale handle finds nothing in lookup.
HANDLE addObject(std::unique_ptr<Obj> o) {
  Table& t = T();
  uintptr_t v = t.next;
  t.next += 4;
  t.objs[v] = std::move(o);
  return reinterpret_cast<HANDLE>(v);
}

void markStock(HGDIOBJ h) {
  if (Obj* o = lookup(h)) o->stock = true;
}

const RGBQUAD* systemPalette() {
  initStock();
  return T().sys;
}

// Smallest sum of squared differences in red, green and blue. On a tie the lower index wins; an
// empty table gives 0.
int nearestIndex(const RGBQUAD* table, int n, COLORREF c) {
  int best = 0;
  long bestD = -1;
  for (int i = 0; i < n; ++i) {
    long dr = table[i].rgbRed - GetRValue(c), dg = table[i].rgbGreen - GetGValue(c), db = table[i].rgbBlue - GetBValue(c);
    long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

// Turns a colour into the value writePixel stores: an index on an 8-bit bitmap, 0x00RRGGBB
// otherwise. A palette index colour is resolved first, through the DC's palette. dc may be null;
// then a palette index colour counts as black and a palette screen offers just its static colours.
DWORD pixelFor(Dc* dc, Bitmap* b, COLORREF c) {
  Table& t = T();
  Palette* pal = dc ? as<Palette>(dc->st.pal, Kind::Palette) : nullptr;
  if ((c >> 24) == 0x01) {  // PALETTEINDEX
    // The low 16 bits are the entry number: 0x01000003 asks for entry 3.
    size_t i = c & 0xffff;
    if (pal && i < pal->entries.size()) {
      // A realised entry on a palette screen goes straight to its slot, with no colour matching.
      // Elsewhere, or before RealizePalette, the entry's own colour goes through the matching
      // below.
      if (b->bpp == 8 && b->screen && pal->sysIndex.size() > i && pal->sysIndex[i] >= 0)
        return static_cast<DWORD>(pal->sysIndex[i]);
      const PALETTEENTRY& e = pal->entries[i];
      c = RGB(e.peRed, e.peGreen, e.peBlue);
    } else {
      // An entry number past the palette, or no palette, falls back to black.
      c = 0;
    }
  }
  // Drops the high byte, so the flag bits of other kinds of COLORREF do not reach the matching.
  c &= 0xFFFFFF;
  if (b->bpp == 8) {
    // An 8-bit bitmap that is not a screen has its own colour table.
    if (!b->screen) return static_cast<DWORD>(nearestIndex(b->table.data(), static_cast<int>(b->table.size()), c));
    // The colours the DC can reach on a palette screen: the static colours
    // and the slots its realised palette owns.
    int best = -1;
    long bestD = 0;
    for (int i = 0; i < 256; ++i) {
      // Slots owned by other palettes are passed over even if they match better. The static slots
      // are always open, so best is set by the end of the loop.
      bool reach = (i < 10 || i >= 246);
      if (!reach && pal)
        reach = std::find(pal->sysIndex.begin(), pal->sysIndex.end(), i) != pal->sysIndex.end();
      if (!reach) continue;
      long dr = t.sys[i].rgbRed - GetRValue(c), dg = t.sys[i].rgbGreen - GetGValue(c),
           db = t.sys[i].rgbBlue - GetBValue(c);
      long d = dr * dr + dg * dg + db * db;
      if (best < 0 || d < bestD) {
        best = i;
        bestD = d;
      }
    }
    return static_cast<DWORD>(best);
  }
  // COLORREF keeps red in the low byte, the pixel has it in the high one: 0x000000FF (red) becomes
  // 0x00FF0000.
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// The way back from a stored pixel to a COLORREF. An 8-bit screen reads the system palette as it
// is now, so its colours change when slots are reassigned. An index past the table, or a depth not
// handled here, gives 0 (black).
COLORREF colorOf(const Bitmap* b, DWORD v) {
  if (b->bpp == 8) {
    const RGBQUAD* tab = b->screen ? T().sys : b->table.data();
    size_t n = b->screen ? 256 : b->table.size();
    if (v >= n) return 0;
    return RGB(tab[v].rgbRed, tab[v].rgbGreen, tab[v].rgbBlue);
  }
  if (b->bpp == 24 || b->bpp == 32) return RGB((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
  return 0;
}

// Does no bounds check; callers test the coordinates first. 24-bit pixels are stored blue, green,
// red. At 32 bits the top byte is masked off, so no pixel can equal the 0xFFFFFFFF KrtBitmapPixel
// returns for failure.
DWORD readPixel(const Bitmap* b, int x, int y) {
  const BYTE* r = b->row(y);
  switch (b->bpp) {
    case 8: return r[x];
    case 24: return static_cast<DWORD>(r[3 * x]) | (r[3 * x + 1] << 8) | (r[3 * x + 2] << 16);
    default: {
      DWORD v;
      std::memcpy(&v, r + 4 * x, 4);
      return v & 0xFFFFFF;
    }
  }
}

// The counterpart of readPixel, with the same need for coordinates inside the bitmap. plot, fill
// and SetPixel see to that.
void writePixel(Bitmap* b, int x, int y, DWORD v) {
  BYTE* r = b->row(y);
  switch (b->bpp) {
    case 8: r[x] = static_cast<BYTE>(v); break;
    case 24:
      r[3 * x] = v & 0xff;
      r[3 * x + 1] = (v >> 8) & 0xff;
      r[3 * x + 2] = (v >> 16) & 0xff;
      break;
    default: std::memcpy(r + 4 * x, &v, 4);
  }
}

bool visible(const Dc* dc, const Bitmap* b, int x, int y) {
  if (x < 0 || y < 0 || x >= b->width || y >= b->height) return false;
  // hasClip is kept apart from the list: without it the whole bitmap is visible, while a clip with
  // no rectangles hides everything.
  if (!dc || !dc->st.hasClip) return true;
  for (const RECT& r : dc->st.clip)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

void plot(Dc* dc, Bitmap* b, int x, int y, DWORD v) {
  if (visible(dc, b, x, y)) writePixel(b, x, y, v);
}

// Paints [l, r) by [t, bt). The area is first cut to the bitmap, then to the DC's clip, so the
// inner loop can write without tests. Reversed or outside coordinates come out empty here and
// paint nothing. v is a pixel value from pixelFor, not a COLORREF.
void fill(Dc* dc, Bitmap* b, int l, int t, int r, int bt, DWORD v) {
  std::vector<RECT> area{RECT{std::max(l, 0), std::max(t, 0), std::min(r, b->width), std::min(bt, b->height)}};
  if (area[0].left >= area[0].right || area[0].top >= area[0].bottom) return;
  if (dc && dc->st.hasClip) area = rgnAnd(area, dc->st.clip);
  for (const RECT& a : area)
    for (int y = a.top; y < a.bottom; ++y)
      for (int x = a.left; x < a.right; ++x) writePixel(b, x, y, v);
}

}  // namespace krtdc

using namespace krtdc;

// --- Host side -----------------------------------------------------------------
KRT_CPP_API void KrtSetScreenDepth(int bpp) {
  initStock();
  // Any depth other than 8 becomes 32. Bitmaps that exist already keep theirs.
  T().depth = bpp == 8 ? 8 : 32;
  resetSystemPalette();
}

KRT_CPP_API int KrtScreenDepth() { return T().depth; }

KRT_CPP_API HBITMAP KrtCreateScreenBitmap(int cx, int cy) {
  initStock();
  // The product is taken in 64 bits so large sizes cannot wrap. The limit is 2^26 pixels: 8192 by
  // 8192 just passes. Zero width or height is accepted.
  if (cx < 0 || cy < 0 || static_cast<long long>(cx) * cy > (1LL << 26)) return nullptr;
  Bitmap* b = newBitmap(cx, cy, T().depth);
  // Marks pixels as system palette indices. At 32 bits the flag stays false, because there is no
  // palette to look in.
  b->screen = T().depth == 8;
  if (b->bpp == 32) std::fill(b->bits.begin(), b->bits.end(), 0);
  return static_cast<HBITMAP>(addObject(std::unique_ptr<Obj>(b)));
}

// The bitmap stays the caller's, and its raised count keeps DeleteObject from removing it while
// the DC exists. The counts of the stock defaults are not raised: DeleteObject returns for stock
// objects before it looks at the count.
KRT_CPP_API HDC KrtCreateDCOnBitmap(HBITMAP hbm) {
  initStock();
  if (!bitmapOf(hbm)) return nullptr;
  auto* dc = new Dc;
  dc->bmp = hbm;
  dc->st.pen = static_cast<HPEN>(T().stock[BLACK_PEN]);
  dc->st.brush = static_cast<HBRUSH>(T().stock[WHITE_BRUSH]);
  dc->st.font = static_cast<HFONT>(T().stock[SYSTEM_FONT]);
  dc->st.pal = static_cast<HPALETTE>(T().stock[DEFAULT_PALETTE]);
  select(hbm, 1);
  return static_cast<HDC>(addObject(std::unique_ptr<Obj>(dc)));
}

KRT_CPP_API DWORD KrtBitmapPixel(HBITMAP hbm, int x, int y) {
  Bitmap* b = bitmapOf(hbm);
  if (!b || x < 0 || y < 0 || x >= b->width || y >= b->height) return 0xFFFFFFFF;
  return readPixel(b, x, y);
}

KRT_CPP_API COLORREF KrtBitmapColor(HBITMAP hbm, int x, int y) {
  Bitmap* b = bitmapOf(hbm);
  if (!b || x < 0 || y < 0 || x >= b->width || y >= b->height) return CLR_INVALID;
  return colorOf(b, readPixel(b, x, y));
}

KRT_CPP_API SIZE KrtBitmapSize(HBITMAP hbm) {
  Bitmap* b = bitmapOf(hbm);
  return b ? SIZE{b->width, b->height} : SIZE{0, 0};
}

KRT_CPP_API HBITMAP KrtDCBitmap(HDC hdc) {
  Dc* dc = dcOf(hdc);
  return dc ? dc->bmp : nullptr;
}

// Counts everything but stock objects. A DC from CreateCompatibleDC adds two: itself and its own 1
// by 1 bitmap.
KRT_CPP_API LONG KrtGdiLiveObjects() {
  LONG n = 0;
  for (auto& [k, o] : T().objs)
    if (!o->stock) ++n;
  return n;
}

// --- Objects ---------------------------------------------------------------------
KRT_API HGDIOBJ GetStockObject(int i) {
  initStock();
  // A number within the range but without an object, such as 9, gives nullptr from the zeroed
  // array.
  return i >= 0 && i < 18 ? T().stock[i] : nullptr;
}

KRT_API DWORD GetObjectType(HGDIOBJ h) {
  Obj* o = lookup(h);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
    case Kind::Palette: return OBJ_PAL;
    case Kind::Dc: return static_cast<Dc*>(o)->memory ? OBJ_MEMDC : OBJ_DC;
  }
  return 0;
}

// With a null pv the answer is the size needed. Most kinds refuse a buffer that is too small, but
// a font is copied as far as c reaches. Regions and DCs give 0.
KRT_API int GetObjectW(HGDIOBJ h, int c, LPVOID pv) {
  Obj* o = lookup(h);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Bitmap: {
      auto* b = static_cast<Bitmap*>(o);
      if (!pv) return sizeof(BITMAP);
      if (c < static_cast<int>(sizeof(BITMAP))) return 0;
      // The pixel pointer is left null, so a caller cannot reach the bits this way.
      BITMAP bm{0, b->width, b->height, static_cast<LONG>(b->stride), 1, static_cast<WORD>(b->bpp), nullptr};
      std::memcpy(pv, &bm, sizeof bm);
      return sizeof bm;
    }
    case Kind::Font: {
      if (!pv) return sizeof(LOGFONTW);
      int n = std::min<int>(c, sizeof(LOGFONTW));
      if (n <= 0) return 0;
      std::memcpy(pv, &static_cast<Font*>(o)->lf, n);
      return n;
    }
    case Kind::Palette: {
      // A palette answers with its entry count in a 16-bit word, hence the size 2.
      if (!pv || c < 2) return pv ? 0 : 2;
      WORD n = static_cast<WORD>(static_cast<Palette*>(o)->entries.size());
      std::memcpy(pv, &n, 2);
      return 2;
    }
    case Kind::Pen: {
      if (!pv) return sizeof(LOGPEN);
      if (c < static_cast<int>(sizeof(LOGPEN))) return 0;
      auto* p = static_cast<Pen*>(o);
      // LOGPEN holds the width in the x of a POINT; y is unused.
      LOGPEN lp{static_cast<UINT>(p->style), POINT{p->width, 0}, p->color};
      std::memcpy(pv, &lp, sizeof lp);
      return sizeof lp;
    }
    case Kind::Brush: {
      if (!pv) return sizeof(LOGBRUSH);
      if (c < static_cast<int>(sizeof(LOGBRUSH))) return 0;
      auto* p = static_cast<Brush*>(o);
      LOGBRUSH lb{p->style, p->color, 0};
      std::memcpy(pv, &lb, sizeof lb);
      return sizeof lb;
    }
    default: return 0;
  }
}

KRT_API HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
  initStock();
  auto* p = new Pen;
  p->style = iStyle;
  // Width 0 or less is drawn as one pixel.
  p->width = cWidth < 1 ? 1 : cWidth;
  p->color = color;
  return static_cast<HPEN>(addObject(std::unique_ptr<Obj>(p)));
}

KRT_API HBRUSH CreateSolidBrush(COLORREF color) {
  initStock();
  auto* b = new Brush;
  b->color = color;
  return static_cast<HBRUSH>(addObject(std::unique_ptr<Obj>(b)));
}

KRT_API HBRUSH CreateBrushIndirect(const LOGBRUSH* plb) {
  if (!plb) return nullptr;
  HBRUSH h = CreateSolidBrush(plb->lbColor);
  // Styles other than BS_NULL are stored as a solid brush in lbColor.
  as<Brush>(h, Kind::Brush)->style = plb->lbStyle == BS_NULL ? BS_NULL : BS_SOLID;
  return h;
}

KRT_API HPALETTE CreatePalette(const LOGPALETTE* plpal) {
  initStock();
  if (!plpal || plpal->palNumEntries == 0 || plpal->palNumEntries > 1024) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* p = new Palette;
  p->entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
  // -1 marks an entry with no system palette slot yet; RealizePalette fills these in.
  p->sysIndex.assign(p->entries.size(), -1);
  return static_cast<HPALETTE>(addObject(std::unique_ptr<Obj>(p)));
}

KRT_API UINT GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY out) {
  Palette* p = as<Palette>(hpal, Kind::Palette);
  if (!p) return 0;
  // Without a buffer the total is returned, whatever iStart and cEntries say.
  if (!out) return static_cast<UINT>(p->entries.size());
  UINT n = 0;
  for (UINT i = iStart; i < p->entries.size() && n < cEntries; ++i) out[n++] = p->entries[i];
  return n;
}

KRT_API UINT GetSystemPaletteEntries(HDC hdc, UINT iStart, UINT cEntries, LPPALETTEENTRY out) {
  initStock();
  // Goes by the screen depth, not by hdc: at 32 bits there is no system palette to report.
  if (T().depth != 8) return 0;
  if (!out) return 256;
  UINT n = 0;
  for (UINT i = iStart; i < 256 && n < cEntries; ++i, ++n)
    out[n] = PALETTEENTRY{T().sys[i].rgbRed, T().sys[i].rgbGreen, T().sys[i].rgbBlue, 0};
  return n;
}

// The one way to put a palette in a DC, since SelectObject refuses that kind. Selecting maps no
// colours; pixelFor matches by colour until RealizePalette has given the entries their slots.
KRT_API HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL) {
  Dc* dc = dcOf(hdc);
  if (!dc || !as<Palette>(hPal, Kind::Palette)) return nullptr;
  HPALETTE old = dc->st.pal;
  select(old, -1);
  dc->st.pal = hPal;
  select(hPal, 1);
  return old;
}

// Gives the entries of the DC's palette slots in the system palette and returns how many were
// newly filled. Only a palette screen takes part; stock palettes and other surfaces return 0.
KRT_API UINT RealizePalette(HDC hdc) {
  Dc* dc = dcOf(hdc);
  if (!dc) return GDI_ERROR;
  Palette* p = as<Palette>(dc->st.pal, Kind::Palette);
  Bitmap* b = bitmapOf(dc->bmp);
  if (!p || p->stock || !b || !b->screen) return 0;
  Table& t = T();
  UINT added = 0;
  for (size_t i = 0; i < p->entries.size(); ++i) {
    // Entries keep the slot they got earlier, so a second call on the same palette returns 0.
    if (p->sysIndex[i] >= 0) continue;
    const PALETTEENTRY& e = p->entries[i];
    if (e.peFlags & PC_EXPLICIT) {
      // An explicit entry names a slot instead of a colour, in its first two bytes: red 5 and
      // green 0 mean slot 5. The mask keeps it within 0 to 255.
      p->sysIndex[i] = (e.peRed | (e.peGreen << 8)) & 0xff;
      continue;
    }
    int slot = -1;
    // First free slot from 10 up. Colours are not shared: an entry takes a slot of its own even if
    // its colour is already present.
    for (int s = 10; s < 246 && slot < 0; ++s)
      if (!t.used[s]) slot = s;
    if (slot < 0) {
      // With the 236 slots between the static colours taken, the entry settles for the nearest
      // colour there is and is not counted.
      p->sysIndex[i] = nearestIndex(t.sys, 256, RGB(e.peRed, e.peGreen, e.peBlue));
      continue;
    }
    t.used[slot] = true;
    t.sys[slot] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
    p->sysIndex[i] = slot;
    ++added;
  }
  return added;
}

KRT_API BOOL DeleteObject(HGDIOBJ h) {
  Obj* o = lookup(h);
  if (o && o->stock) return TRUE;  // stock objects are never deleted; the call is harmless
  // An object still selected, or held in a saved state, must be deselected first. DCs go through
  // DeleteDC, which also releases what they hold.
  if (!o || o->selected > 0 || o->kind == Kind::Dc) return FALSE;
  T().objs.erase(reinterpret_cast<uintptr_t>(h));
  return TRUE;
}

// Returns the handle replaced, which callers select back before they delete h. Palettes and DCs
// are refused; for palettes there is SelectPalette.
KRT_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  Dc* dc = dcOf(hdc);
  Obj* o = lookup(h);
  if (!dc || !o) return nullptr;
  HGDIOBJ old = nullptr;
  switch (o->kind) {
    case Kind::Pen: old = dc->st.pen; dc->st.pen = static_cast<HPEN>(h); break;
    case Kind::Brush: old = dc->st.brush; dc->st.brush = static_cast<HBRUSH>(h); break;
    case Kind::Font: old = dc->st.font; dc->st.font = static_cast<HFONT>(h); break;
    case Kind::Region: {
      // The region's rectangles are copied into the DC, so its count is not raised and it can be
      // deleted at once. The result is the region type, not a handle.
      int r = SelectClipRgn(hdc, static_cast<HRGN>(h));
      return reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(r));
    }
    case Kind::Bitmap: {
      // A bitmap goes only into a memory DC, and into one DC at a time. Selecting the bitmap the
      // DC already has is let through.
      if (!dc->memory || (o->selected > 0 && h != dc->bmp)) return nullptr;
      old = dc->bmp;
      dc->bmp = static_cast<HBITMAP>(h);
      break;
    }
    default: return nullptr;
  }
  // When h is the object already selected, the two changes cancel out.
  select(old, -1);
  select(h, 1);
  return old;
}

KRT_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  Dc* dc = dcOf(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->st.pen;
    case OBJ_BRUSH: return dc->st.brush;
    case OBJ_FONT: return dc->st.font;
    case OBJ_PAL: return dc->st.pal;
    case OBJ_BITMAP: return dc->bmp;
    default: return nullptr;
  }
}

// --- DCs -----------------------------------------------------------------------------
KRT_API HDC CreateCompatibleDC(HDC) {
  initStock();
  // A memory DC starts on a 1 by 1 bitmap at screen depth, so it has a surface before the caller
  // selects a real one.
  Bitmap* b = newBitmap(1, 1, T().depth);
  b->screen = T().depth == 8;
  HBITMAP own = static_cast<HBITMAP>(addObject(std::unique_ptr<Obj>(b)));
  HDC h = KrtCreateDCOnBitmap(own);
  Dc* dc = dcOf(h);
  dc->memory = true;
  // Remembered so that DeleteDC can remove this bitmap even after another has been selected in its
  // place.
  dc->own = own;
  return h;
}

KRT_API BOOL DeleteDC(HDC hdc) {
  Dc* dc = dcOf(hdc);
  if (!dc) return FALSE;
  // Gives back the counts of the current state and, below, of the states SaveDC pushed. Otherwise
  // those objects would stay undeletable after the DC is gone.
  select(dc->bmp, -1);
  select(dc->st.pen, -1);
  select(dc->st.brush, -1);
  select(dc->st.font, -1);
  select(dc->st.pal, -1);
  for (DcState& s : dc->saved) {
    select(s.pen, -1);
    select(s.brush, -1);
    select(s.font, -1);
    select(s.pal, -1);
  }
  // Read before the erase, which destroys dc. The bitmap can go only after its count has dropped,
  // so DeleteObject comes last.
  HBITMAP own = dc->own;
  T().objs.erase(reinterpret_cast<uintptr_t>(hdc));
  if (own) DeleteObject(own);
  return TRUE;
}

KRT_API int GetDeviceCaps(HDC hdc, int index) {
  initStock();
  Dc* dc = dcOf(hdc);
  Bitmap* b = dc ? bitmapOf(dc->bmp) : nullptr;
  // With a DC the answers follow its bitmap; without one they follow the screen depth.
  bool pal = b ? b->screen : T().depth == 8;
  switch (index) {
    // A memory DC reports the size of its bitmap, other DCs and a bad handle a fixed 1024 by 768.
    case HORZRES: return dc && dc->memory && b ? b->width : 1024;
    case VERTRES: return dc && dc->memory && b ? b->height : 768;
    case HORZSIZE: return 270;
    case VERTSIZE: return 203;
    case BITSPIXEL: return b ? b->bpp : T().depth;
    case PLANES: return 1;
    case NUMCOLORS: return pal ? 20 : -1;
    case RASTERCAPS: return pal ? RC_PALETTE : 0;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return pal ? 256 : 0;
    case NUMRESERVED: return pal ? 20 : 0;
    case COLORRES: return pal ? 18 : 24;
    default: return 0;
  }
}

// Returns the new level, counted from 1, for RestoreDC. The extra counts keep saved objects from
// being deleted while a restore could bring them back. The bitmap is not part of the saved state.
KRT_API int SaveDC(HDC hdc) {
  Dc* dc = dcOf(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->st);
  select(dc->st.pen, 1);
  select(dc->st.brush, 1);
  select(dc->st.font, 1);
  select(dc->st.pal, 1);
  return static_cast<int>(dc->saved.size());
}

KRT_API BOOL RestoreDC(HDC hdc, int n) {
  Dc* dc = dcOf(hdc);
  if (!dc) return FALSE;
  int size = static_cast<int>(dc->saved.size());
  // A negative n counts back from the newest level: with three saved, -1 becomes 3 and -3 becomes
  // 1.
  if (n < 0) n = size + 1 + n;
  if (n < 1 || n > size) return FALSE;
  // Pops down to and including level n; with three saved, n = 1 pops all three. Each pass releases
  // the objects of the state it drops, while the popped state brings along the counts SaveDC took
  // for it. Levels above n are lost.
  while (static_cast<int>(dc->saved.size()) >= n) {
    select(dc->st.pen, -1);
    select(dc->st.brush, -1);
    select(dc->st.font, -1);
    select(dc->st.pal, -1);
    dc->st = dc->saved.back();
    dc->saved.pop_back();
  }
  return TRUE;
}

// Makes a setter that stores v unchecked and returns the old value, or bad when hdc is no DC.
#define DC_FIELD(name, field, type, bad)  \
  KRT_API type name(HDC hdc, type v) {     \
    Dc* dc = dcOf(hdc);                    \
    if (!dc) return bad;                   \
    type old = dc->st.field;               \
    dc->st.field = v;                      \
    return old;                            \
  }
DC_FIELD(SetTextColor, text, COLORREF, CLR_INVALID)
DC_FIELD(SetBkColor, bk, COLORREF, CLR_INVALID)
DC_FIELD(SetBkMode, bkMode, int, 0)
DC_FIELD(SetStretchBltMode, stretch, int, 0)
DC_FIELD(SetTextAlign, align, UINT, GDI_ERROR)
#undef DC_FIELD

KRT_API COLORREF GetTextColor(HDC hdc) { Dc* dc = dcOf(hdc); return dc ? dc->st.text : CLR_INVALID; }
KRT_API COLORREF GetBkColor(HDC hdc) { Dc* dc = dcOf(hdc); return dc ? dc->st.bk : CLR_INVALID; }
KRT_API int GetBkMode(HDC hdc) { Dc* dc = dcOf(hdc); return dc ? dc->st.bkMode : 0; }
KRT_API int GetStretchBltMode(HDC hdc) { Dc* dc = dcOf(hdc); return dc ? dc->st.stretch : 0; }

// --- Drawing -------------------------------------------------------------------------
KRT_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  Bitmap* b = nullptr;
  Dc* dc = dcWithSurface(hdc, &b);
  if (!dc) return FALSE;
  RECT r = normalized(left, top, right, bottom);
  Pen* pen = as<Pen>(dc->st.pen, Kind::Pen);
  Brush* br = as<Brush>(dc->st.brush, Kind::Brush);
  // A missing pen is treated like PS_NULL.
  bool nullPen = !pen || pen->style == PS_NULL;
  if (nullPen) {
    // Without a pen the figure is one pixel smaller on the right and bottom.
    if (br && br->style != BS_NULL) fill(dc, b, r.left, r.top, r.right - 1, r.bottom - 1, pixelFor(dc, b, br->color));
    return TRUE;
  }
  if (r.right - r.left < 1 || r.bottom - r.top < 1) return TRUE;
  int w = pen->width;
  // The outline lies inside the rectangle, so the interior shrinks by the pen width on each side:
  // (0,0,10,8) with width 1 fills (1,1,9,7).
  if (br && br->style != BS_NULL)
    fill(dc, b, r.left + w, r.top + w, r.right - w, r.bottom - w, pixelFor(dc, b, br->color));
  DWORD v = pixelFor(dc, b, pen->color);
  // The four sides are filled as bars. min and max keep a pen thicker than the rectangle from
  // painting outside it.
  fill(dc, b, r.left, r.top, r.right, std::min(r.top + w, r.bottom), v);
  fill(dc, b, r.left, std::max(r.bottom - w, r.top), r.right, r.bottom, v);
  fill(dc, b, r.left, r.top, std::min(r.left + w, r.right), r.bottom, v);
  fill(dc, b, std::max(r.right - w, r.left), r.top, r.right, r.bottom, v);
  return TRUE;
}

KRT_API int FillRect(HDC hdc, const RECT* lprc, HBRUSH hbr) {
  Bitmap* b = nullptr;
  Dc* dc = dcWithSurface(hdc, &b);
  Brush* br = as<Brush>(hbr, Kind::Brush);
  if (!dc || !lprc || !br) return 0;
  // The rectangle is not put in order as in Rectangle: a reversed one paints nothing and the call
  // still returns 1.
  if (br->style != BS_NULL) fill(dc, b, lprc->left, lprc->top, lprc->right, lprc->bottom, pixelFor(dc, b, br->color));
  return 1;
}

KRT_API int FrameRect(HDC hdc, const RECT* lprc, HBRUSH hbr) {
  Bitmap* b = nullptr;
  Dc* dc = dcWithSurface(hdc, &b);
  Brush* br = as<Brush>(hbr, Kind::Brush);
  if (!dc || !lprc || !br) return 0;
  if (lprc->right <= lprc->left || lprc->bottom <= lprc->top || br->style == BS_NULL) return 1;
  DWORD v = pixelFor(dc, b, br->color);
  const RECT& r = *lprc;
  // The frame is one pixel thick, within the rectangle and in the brush's colour; the DC's pen has
  // no part in it.
  hline(dc, b, r.left, r.right, r.top, v);
  hline(dc, b, r.left, r.right, r.bottom - 1, v);
  fill(dc, b, r.left, r.top, r.left + 1, r.bottom, v);
  fill(dc, b, r.right - 1, r.top, r.right, r.bottom, v);
  return 1;
}

KRT_API BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
  Dc* dc = dcOf(hdc);
  if (!dc) return FALSE;
  if (lppt) *lppt = dc->st.cur;
  dc->st.cur = POINT{x, y};
  return TRUE;
}

KRT_API BOOL LineTo(HDC hdc, int x, int y) {
  Bitmap* b = nullptr;
  Dc* dc = dcWithSurface(hdc, &b);
  if (!dc) return FALSE;
  Pen* pen = as<Pen>(dc->st.pen, Kind::Pen);
  // The end point is not drawn; a following LineTo starts with it. The current position moves
  // below even when there is no pen to draw with.
  if (pen && pen->style != PS_NULL) segment(dc, b, dc->st.cur, POINT{x, y}, pen->width, pixelFor(dc, b, pen->color));
  dc->st.cur = POINT{x, y};
  return TRUE;
}

KRT_API BOOL Polyline(HDC hdc, const POINT* apt, int cpt) {
  if (!apt || cpt < 2) return FALSE;
  Dc* dc = dcOf(hdc);
  if (!dc) return FALSE;
  // The lines are drawn through MoveToEx and LineTo, which move the current position, so it is put
  // back afterwards. The last point stays undrawn, as with LineTo.
  POINT keep = dc->st.cur;
  MoveToEx(hdc, apt[0].x, apt[0].y, nullptr);
  for (int i = 1; i < cpt; ++i) LineTo(hdc, apt[i].x, apt[i].y);
  dc->st.cur = keep;
  return TRUE;
}

KRT_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  Bitmap* b = nullptr;
  Dc* dc = dcWithSurface(hdc, &b);
  if (!dc || !visible(dc, b, x, y)) return CLR_INVALID;
  DWORD v = pixelFor(dc, b, color);
  writePixel(b, x, y, v);
  // The colour actually stored, which on an 8-bit bitmap is the nearest one available and can
  // differ from color.
  return colorOf(b, v);
}

KRT_API COLORREF GetPixel(HDC hdc, int x, int y) {
  Bitmap* b = nullptr;
  Dc* dc = dcWithSurface(hdc, &b);
  if (!dc || !visible(dc, b, x, y)) return CLR_INVALID;
  return colorOf(b, readPixel(b, x, y));
}

// --- Regions ---------------------------------------------------------------------------
KRT_API HRGN CreateRectRgn(int x1, int y1, int x2, int y2) {
  initStock();
  auto* r = new Region;
  RECT n = normalized(x1, y1, x2, y2);
  // A rectangle without area still gives a valid handle, to an empty region.
  if (n.left < n.right && n.top < n.bottom) r->rects.push_back(n);
  return static_cast<HRGN>(addObject(std::unique_ptr<Obj>(r)));
}

KRT_API HRGN CreateRectRgnIndirect(const RECT* p) {
  return p ? CreateRectRgn(p->left, p->top, p->right, p->bottom) : nullptr;
}

KRT_API int CombineRgn(HRGN dst, HRGN s1, HRGN s2, int mode) {
  Region* d = as<Region>(dst, Kind::Region);
  Region* a = as<Region>(s1, Kind::Region);
  Region* b = as<Region>(s2, Kind::Region);
  // RGN_COPY is the one mode that works without s2.
  if (!d || !a || (mode != RGN_COPY && !b)) return ERROR;
  // Built apart from the sources, because dst may be the same region as s1 or s2.
  std::vector<RECT> out;
  switch (mode) {
    case RGN_AND: out = rgnAnd(a->rects, b->rects); break;
    // Takes a whole and adds what b has outside it, so the list does not overlap: (0,0,10,10) or
    // (5,0,15,10) adds (10,0,15,10).
    case RGN_OR: out = a->rects; for (const RECT& r : rgnDiff(b->rects, a->rects)) out.push_back(r); break;
    case RGN_XOR: out = rgnDiff(a->rects, b->rects); for (const RECT& r : rgnDiff(b->rects, a->rects)) out.push_back(r); break;
    case RGN_DIFF: out = rgnDiff(a->rects, b->rects); break;
    case RGN_COPY: out = a->rects; break;
    default: return ERROR;
  }
  d->rects = std::move(out);
  return rgnType(d->rects);
}

// Right and bottom edges are outside: (0,0,10,10) contains (9,9) but not (10,9).
KRT_API BOOL PtInRegion(HRGN h, int x, int y) {
  Region* r = as<Region>(h, Kind::Region);
  if (!r) return FALSE;
  for (const RECT& a : r->rects)
    if (x >= a.left && x < a.right && y >= a.top && y < a.bottom) return TRUE;
  return FALSE;
}

KRT_API int GetRgnBox(HRGN h, LPRECT out) {
  Region* r = as<Region>(h, Kind::Region);
  if (!r || !out) return ERROR;
  *out = rgnBox(r->rects);
  return rgnType(r->rects);
}

KRT_API int SelectClipRgn(HDC hdc, HRGN h) {
  Dc* dc = dcOf(hdc);
  if (!dc) return ERROR;
  if (!h) {
    // A null region removes the clip, so drawing reaches the whole bitmap again. An empty region
    // is different: it sets a clip that hides everything.
    dc->st.hasClip = false;
    dc->st.clip.clear();
    return SIMPLEREGION;
  }
  Region* r = as<Region>(h, Kind::Region);
  if (!r) return ERROR;
  dc->st.hasClip = true;
  // A copy, so later changes to the region do not reach the DC.
  dc->st.clip = r->rects;
  return rgnType(dc->st.clip);
}

KRT_API int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  Bitmap* bm;
  Dc* dc = dcWithSurface(hdc, &bm);
  if (!dc) return ERROR;
  std::vector<RECT> with{normalized(l, t, r, b)};
  // Without a clip the whole bitmap is the starting area; the old list must not be used, as it
  // counts only while hasClip is set.
  if (!dc->st.hasClip) dc->st.clip = {RECT{0, 0, bm->width, bm->height}};
  dc->st.hasClip = true;
  dc->st.clip = rgnAnd(dc->st.clip, with);
  return rgnType(dc->st.clip);
}

KRT_API int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
  Bitmap* bm;
  Dc* dc = dcWithSurface(hdc, &bm);
  if (!dc) return ERROR;
  if (!dc->st.hasClip) dc->st.clip = {RECT{0, 0, bm->width, bm->height}};
  dc->st.hasClip = true;
  // Can leave up to four rectangles for each one it cuts into, and an empty list, which hides
  // everything, when nothing remains.
  dc->st.clip = rgnDiff(dc->st.clip, {normalized(l, t, r, b)});
  return rgnType(dc->st.clip);
}

KRT_API int GetClipBox(HDC hdc, LPRECT out) {
  Bitmap* b = nullptr;
  Dc* dc = dcWithSurface(hdc, &b);
  if (!dc || !out) return ERROR;
  std::vector<RECT> area{RECT{0, 0, b->width, b->height}};
  // The clip can reach beyond the bitmap, so the box and the type are taken from the part inside
  // it.
  if (dc->st.hasClip) area = rgnAnd(area, dc->st.clip);
  *out = rgnBox(area);
  return rgnType(area);
}
