// Image lists and resource bitmaps.
#include <cstring>
#include <memory>
#include <set>

#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/gdi/dc.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/uiinternal.h"

// Keeps image lists as separate bitmaps with a transparency map each, and builds screen bitmaps
// from bitmap resources. A list is entered in a registry on creation and taken out on destruction,
// and the list calls look a handle up there before they touch it. ImageList_Add cuts a strip into
// images, and ImageList_Draw paints one pixel by pixel and logs the request, so that the drawing
// can be inspected afterwards. LoadBitmapW stands apart from the lists: it checks a packed DIB
// against its resource size before drawing it into a new bitmap.
struct KrtImageList {
  int cx = 0, cy = 0;
  UINT flags = 0;
  COLORREF bk = CLR_NONE;
  struct Image {
    HBITMAP bits = nullptr;
    std::vector<bool> clear;  // cx * cy: transparent pixels
  };
  std::vector<Image> images;
};

namespace {

constexpr COLORREF kWhite = 0x00FFFFFF;

// Allocated once and never freed, so the registry stays usable while other static objects are
// being destroyed.
std::set<HIMAGELIST>& Lists() {
  static auto* s = new std::set<HIMAGELIST>;
  return *s;
}

std::vector<KrtImageDraw>& Draws() {
  static auto* v = new std::vector<KrtImageDraw>;
  return *v;
}

// Compares the pointer only, so a destroyed handle is turned away without being dereferenced.
bool Live(HIMAGELIST h) { return h != nullptr && Lists().count(h) != 0; }

}  // namespace

void krtuiResetImageDraws() { Draws().clear(); }

KRT_API void InitCommonControls(void) {}

KRT_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* l = new KrtImageList;
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  Lists().insert(l);
  return l;
}

KRT_API BOOL ImageList_Destroy(HIMAGELIST himl) {
  if (!Live(himl)) return FALSE;
  for (auto& im : himl->images) DeleteObject(im.bits);
  Lists().erase(himl);
  delete himl;
  return TRUE;
}

// Returns the index of the first image added. A strip 70 pixels wide in a list of 16-pixel images
// yields 4, and the last 6 columns are ignored. The pixels are copied, so the caller still owns
// both bitmaps.
KRT_API int ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP mask) {
  if (!Live(himl) || image == nullptr) return -1;
  const SIZE sz = KrtBitmapSize(image);
  const int n = sz.cx / himl->cx;
  if (n <= 0 || sz.cy < himl->cy) return -1;
  HDC src = KrtCreateDCOnBitmap(image);
  if (src == nullptr) return -1;
  const int first = static_cast<int>(himl->images.size());
  bool ok = true;
  for (int k = 0; k < n && ok; ++k) {
    KrtImageList::Image im;
    im.bits = KrtCreateScreenBitmap(himl->cx, himl->cy);
    HDC dst = im.bits ? KrtCreateDCOnBitmap(im.bits) : nullptr;
    ok = dst != nullptr && BitBlt(dst, 0, 0, himl->cx, himl->cy, src, k * himl->cx, 0, SRCCOPY);
    // The DC goes before its bitmap may be deleted below.
    if (dst != nullptr) DeleteDC(dst);
    if (!ok) {
      if (im.bits) DeleteObject(im.bits);
      break;
    }
    // Every pixel starts opaque; white mask pixels become transparent only in a list created with
    // ILC_MASK.
    im.clear.assign(static_cast<size_t>(himl->cx) * himl->cy, false);
    if (mask != nullptr && (himl->flags & ILC_MASK))
      for (int y = 0; y < himl->cy; ++y)
        for (int x = 0; x < himl->cx; ++x)
          im.clear[static_cast<size_t>(y) * himl->cx + x] = KrtBitmapColor(mask, k * himl->cx + x, y) == kWhite;
    himl->images.push_back(std::move(im));
  }
  DeleteDC(src);
  return ok ? first : -1;
}

KRT_API int ImageList_GetImageCount(HIMAGELIST himl) { return Live(himl) ? static_cast<int>(himl->images.size()) : 0; }

KRT_API COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF bk) {
  if (!Live(himl)) return CLR_NONE;
  const COLORREF old = himl->bk;
  himl->bk = bk;
  return old;
}

KRT_API BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC dc, int x, int y, UINT style) {
  if (!Live(himl) || i < 0 || i >= static_cast<int>(himl->images.size()) || dc == nullptr) return FALSE;
  // Logged once the arguments are accepted and before any pixel is set; a refused call leaves no
  // entry.
  Draws().push_back(KrtImageDraw{himl, i, x, y, style});
  const auto& im = himl->images[static_cast<size_t>(i)];
  const bool transparent = (style & ILD_TRANSPARENT) != 0;
  for (int py = 0; py < himl->cy; ++py)
    for (int px = 0; px < himl->cx; ++px) {
      if (im.clear[static_cast<size_t>(py) * himl->cx + px]) {
        // A transparent pixel leaves the target alone under ILD_TRANSPARENT or when the list has
        // no background colour; otherwise it takes that colour.
        if (!transparent && himl->bk != CLR_NONE) SetPixel(dc, x + px, y + py, himl->bk);
        continue;
      }
      SetPixel(dc, x + px, y + py, KrtBitmapColor(im.bits, px, py));
    }
  return TRUE;
}

KRT_API HBITMAP LoadBitmapW(HINSTANCE inst, LPCWSTR name) {
  HRSRC r = FindResourceW(inst, name, MAKEINTRESOURCEW(RT_BITMAP_ID));
  if (r == nullptr) return nullptr;
  const DWORD size = SizeofResource(inst, r);
  const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(inst, r)));
  if (p == nullptr || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER h;
  std::memcpy(&h, p, sizeof h);
  // Widened before the sign change, because negating the smallest 32-bit height would overflow. A
  // negative height marks a top-down DIB.
  const long long width = h.biWidth, height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
  if (h.biSize < sizeof h || h.biSize > size || width <= 0 || height <= 0 || width > 4096 || height > 4096 ||
      h.biCompression != BI_RGB || h.biPlanes != 1)
    return nullptr;
  const int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
  // A count of 0 means the full palette, such as 256 entries at 8 bits per pixel.
  const size_t colours = bpp <= 8 ? (h.biClrUsed ? h.biClrUsed : (1u << bpp)) : 0;
  if (colours > 256) return nullptr;
  // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, which gives 32 bytes.
  const size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
  const size_t bitsAt = h.biSize + colours * sizeof(RGBQUAD);
  // The first test keeps the subtraction in the second from wrapping.
  if (bitsAt > size || stride * static_cast<size_t>(height) > size - bitsAt) return nullptr;
  HBITMAP bmp = KrtCreateScreenBitmap(static_cast<int>(width), static_cast<int>(height));
  HDC dc = bmp ? KrtCreateDCOnBitmap(bmp) : nullptr;
  const bool ok = dc != nullptr &&
                  StretchDIBits(dc, 0, 0, static_cast<int>(width), static_cast<int>(height), 0, 0,
                                static_cast<int>(width), static_cast<int>(height), p + bitsAt,
                                reinterpret_cast<const BITMAPINFO*>(p), DIB_RGB_COLORS, SRCCOPY) != 0;
  if (dc != nullptr) DeleteDC(dc);
  if (!ok && bmp != nullptr) {
    DeleteObject(bmp);
    return nullptr;
  }
  return bmp;
}

// Refers to the log itself, so later draws and a reset change what the caller sees.
KRT_CPP_API const std::vector<KrtImageDraw>& KrtImageDraws() { return Draws(); }
KRT_CPP_API LONG KrtLiveImageLists() { return static_cast<LONG>(Lists().size()); }
