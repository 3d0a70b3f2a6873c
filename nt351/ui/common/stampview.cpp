// The watermark preview: arithmetic first, then the bitmap data, then the
// drawing on the frame's device context.
#include "nt351/ui/common/stampview.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/base/globalmem.h"
#include "settings/bmpfile.h"
#include "settings/lebytes.h"

namespace {

// Font metrics resource fields (type 520).
constexpr DWORD kFmItalic = 14, kFmUnderline = 15, kFmStrikeOut = 16, kFmWeight = 18, kFmCharSet = 20,
                kFmHeight = 24, kFmPitch = 26, kFmSbcsWidth = 28, kFmDbcsWidth = 30, kFmFirst = 32,
                kFmLast = 33, kFmDefault = 34, kFmWidths = QVSTAMP_FM_FIELDS;
// These four sets take the double-byte path in QVStampStringSize. Any other set is measured byte
// by byte.
constexpr BYTE kShiftJis = 128, kHangul = 129, kGb2312 = 134, kBig5 = 136;

constexpr DWORD kInfoSize = sizeof(BITMAPINFOHEADER);
constexpr DWORD kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

BYTE* Ptr(HGLOBAL h) { return static_cast<BYTE*>(h); }

LONG Abs(LONG v) { return v < 0 ? -v : v; }

bool Landscape(const QVSTAMPPAGE* page) { return page->orientation == QVSTAMP_LANDSCAPE; }

// Rows of a DIB end on a 32-bit boundary. A width of 5 at 24 bpp is 120 bits, which round up to
// four 32-bit units, so 16 bytes. The product is taken in 64 bits so that a large width does not
// wrap.
DWORD RowStride(LONG width, WORD bpp) { return static_cast<DWORD>(((ULONGLONG(width) * bpp + 31) / 32) * 4); }

// Colour-table entries a header of the given bit count carries.
DWORD TableCount(const BITMAPINFOHEADER* h) {
  // Above 8 bpp the pixels hold their colours directly, so no table lies between header and rows.
  if (h->biBitCount > 8) return 0;
  const DWORD full = 1u << h->biBitCount;
  // A biClrUsed of 0 means the full table, and a count above the full size is cut to it. Callers
  // use this count to find where the pixel rows start, so it must match the table really stored.
  return h->biClrUsed != 0 && h->biClrUsed < full ? h->biClrUsed : full;
}

}  // namespace

// --- arithmetic ---------------------------------------------------------------

BOOL QVStampTextPaper(INT w, INT h, const QVSTAMPPAGE* page, RECT* paper) {
  *paper = RECT{0, 0, 0, 0};
  // The paper rectangle is zeroed before this check, so a caller that gets FALSE still holds an
  // empty rectangle rather than leftovers. The check also keeps the divisions below from dividing
  // by zero.
  const LONG L = page->paperLength, P = page->paperWidth;
  if (w <= 0 || h <= 0 || L <= 0 || P <= 0) return FALSE;
  // The paper takes 90 percent of the frame: portrait sizes both sides from hA, landscape both
  // from wA.
  const LONG wA = w * 90 / 100, hA = h * 90 / 100;
  LONG width, height;
  if (L <= P) {
    const LONG r = L * 100 / P;
    if (Landscape(page)) {
      width = wA * r / 100;
      height = wA;
    } else {
      width = hA;
      height = r * hA / 100;
    }
  } else {
    // The short side is taken as a whole percentage of the long one. For paper 210 by 297 in a 200
    // by 200 frame, r is 70 and hA is 180, so a portrait page is 126 wide and 180 high, with left
    // at 37 and top at 10.
    const LONG r = P * 100 / L;
    if (Landscape(page)) {
      width = wA;
      height = wA * r / 100;
    } else {
      height = hA;
      width = r * hA / 100;
    }
  }
  paper->left = (w - width) / 2;
  paper->right = paper->left + width;
  paper->top = (h - height) / 2;
  paper->bottom = paper->top + height;
  return TRUE;
}

BOOL QVStampBitmapPaper(INT w, INT h, const QVSTAMPPAGE* page, RECT* paper) {
  *paper = RECT{0, 0, 0, 0};
  const LONG L = page->paperLength, P = page->paperWidth;
  if (w <= 0 || h <= 0 || L <= 0 || P <= 0) return FALSE;
  // a: the frame along the paper's width, b: along its length.
  const LONG a = Landscape(page) ? h : w, b = Landscape(page) ? w : h;
  LONG across, along;  // the paper's width and length on screen
  // Compares the paper's length per width with the frame's, both in percent, to see which side of
  // the frame limits the paper. For 210 by 297 in a 200 by 200 frame, 141 is above 100, so the
  // length gets 180 and the width follows as 180 * 210 / 297 = 127. That is one pixel wider than
  // QVStampTextPaper gives, because the proportion is not first rounded to a whole percentage.
  if (L * 100 / P > b * 100 / a) {
    along = (b * 90 + 50) / 100;
    across = along * P / L;
  } else {
    across = (a * 90 + 50) / 100;
    along = across * L / P;
  }
  // Landscape lays the paper's length along the screen's x axis, so the two extents swap here,
  // matching the swap of a and b above.
  const LONG cx = Landscape(page) ? along : across, cy = Landscape(page) ? across : along;
  paper->left = (w - cx) / 2;
  paper->top = (h - cy) / 2;
  paper->right = paper->left + cx;
  paper->bottom = paper->top + cy;
  return TRUE;
}

// Moves a colour component towards white: density 100 keeps it, 0 gives 255, and values outside 0
// to 100 are clamped. Black at density 30 loses 255 * 30 / 100 = 76 from 255 and becomes 179.
BYTE QVStampShade(BYTE c, INT density) {
  if (density < 0) density = 0;
  if (density > 100) density = 100;
  return static_cast<BYTE>(255 - (255 - c) * density / 100);
}

COLORREF QVStampTextColor(const QVSTAMPREC* rec) {
  return RGB(QVStampShade(rec->textColor[0], rec->density), QVStampShade(rec->textColor[1], rec->density),
             QVStampShade(rec->textColor[2], rec->density));
}

// Swaps a COLORREF into the byte order of an RGBQUAD, which QVStampDensity copies straight into a
// colour table: RGB(255, 0, 0) is 0x000000FF and comes back as 0x00FF0000. A component other than
// 0 or 255, a non-zero top byte, or plain white gives 0, which is black.
DWORD QVStampChangeRGB(COLORREF c) {
  const BYTE r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  auto pure = [](BYTE v) { return v == 0 || v == 255; };
  if ((c >> 24) != 0 || !pure(r) || !pure(g) || !pure(b) || (r == 255 && g == 255 && b == 255)) return 0;
  return (DWORD(r) << 16) | (DWORD(g) << 8) | b;
}

// The width as a percentage of the height, so 300 by 200 gives 150. The sign of the height only
// tells the row order and is dropped. A result of 0 means no usable ratio, and QVStampMarkPercent
// refuses it.
INT QVStampMarkRatio(LONG width, LONG height) {
  if (width <= 0 || height == 0) return 0;
  const long long r = static_cast<long long>(width) * 100 / Abs(height);
  // A wide bitmap a few rows high could exceed an INT, so the 64-bit quotient is capped.
  return r > INT_MAX ? INT_MAX : static_cast<INT>(r);
}

BOOL QVStampMarkPercent(const QVSTAMPPAGE* page, INT ratio, const QVSTAMPREC* rec, INT pct[4]) {
  pct[0] = pct[1] = pct[2] = pct[3] = 0;
  // a: the paper along y, b: along x.
  const long long a = Landscape(page) ? page->paperWidth : page->paperLength;
  const long long b = Landscape(page) ? page->paperLength : page->paperWidth;
  if (a <= 0 || b <= 0 || ratio <= 0) return FALSE;
  const long long s = rec->size;
  long long wp, hp;
  // Compares the paper's width-to-height percentage with the bitmap's. When the bitmap is
  // relatively wider, its width gets the full size and its height follows, otherwise the other way
  // round. On portrait 210 by 297 with ratio 150 and size 50, the paper gives 70, so w is 50 and h
  // is (50 * 210 / 297 = 35) * 100 / 150 = 23.
  if (b * 100 / a <= ratio) {
    wp = s;
    hp = ((s * b / a) * 100) / ratio;
  } else {
    hp = s;
    wp = ((s * a / b) * ratio) / 100;
  }
  const INT w = static_cast<INT>(wp), h = static_cast<INT>(hp);
  switch (rec->position) {
    case QVSTAMP_POS_TOPLEFT: pct[0] = 0, pct[1] = 0, pct[2] = w, pct[3] = h; break;
    case QVSTAMP_POS_TOPRIGHT: pct[0] = 100 - w, pct[1] = 0, pct[2] = 100, pct[3] = h; break;
    case QVSTAMP_POS_BOTTOMLEFT: pct[0] = 0, pct[1] = 100 - h, pct[2] = w, pct[3] = 100; break;
    case QVSTAMP_POS_BOTTOMRIGHT: pct[0] = 100 - w, pct[1] = 100 - h, pct[2] = 100, pct[3] = 100; break;
    // The centre and any unknown position land here. The far edges mirror the near ones, so an odd
    // remainder widens the box by one percent: with w 50 and h 23 the result is 25, 38, 75, 62,
    // which is 24 high.
    default: {
      const INT l = (100 - w) / 2, t = (100 - h) / 2;
      pct[0] = l, pct[1] = t, pct[2] = 100 - l, pct[3] = 100 - t;
    }
  }
  return TRUE;
}

// Fills two pairs of lowest and highest offset. The first row allows both directions, while the
// others let each axis move one way only, from 0 to 50 or from -50 to 0. A position beyond the
// table gets zeros, so no movement.
void QVStampOffsetRange(WORD position, SHORT range[4]) {
  static const SHORT kRanges[5][4] = {
      {-50, 50, -50, 50}, {0, 50, 0, 50}, {-50, 0, 0, 50}, {0, 50, -50, 0}, {-50, 0, -50, 0}};
  for (INT i = 0; i < 4; ++i) range[i] = position < 5 ? kRanges[position][i] : 0;
}

// Offsets are shares of half the extent. At the centre an offset of 50 moves the mark a quarter of
// the paper, at a corner it moves it half. For an extent of 127 that is 63 * 50 / 100 = 31 pixels
// against 63.
INT QVStampOffsetPixels(INT extent, INT offset, WORD position) {
  const INT d = position == QVSTAMP_POS_CENTRE ? 100 : 50;
  return (extent / 2 * offset) / d;
}

// The result is not an ordinary rectangle: right and bottom hold the width and height, the form in
// which BitmapMark hands them to StretchDIBits.
BOOL QVStampBitmapPlace(const RECT* paper, const INT pct[4], const QVSTAMPREC* rec, RECT* place) {
  *place = RECT{0, 0, 0, 0};
  const LONG pw = paper->right - paper->left, ph = paper->bottom - paper->top;
  // Only the differences within pct are used, for the size; the corner is worked out again below
  // from the position and the offsets. On paper 127 by 180, the box 25, 38, 75, 62 becomes 63 by
  // 43 pixels.
  const LONG width = (pct[2] - pct[0]) * pw / 100, height = (pct[3] - pct[1]) * ph / 100;
  // A mark that rounds down to nothing is refused, leaving the place empty.
  if (width <= 0 || height <= 0) return FALSE;
  const LONG ox = QVStampOffsetPixels(pw, rec->offsetX, rec->position);
  const LONG oy = QVStampOffsetPixels(ph, rec->offsetY, rec->position);
  LONG x, y;
  switch (rec->position) {
    case QVSTAMP_POS_TOPLEFT: x = paper->left + ox, y = paper->top + oy; break;
    case QVSTAMP_POS_TOPRIGHT: x = paper->right + ox - width, y = paper->top + oy; break;
    case QVSTAMP_POS_BOTTOMLEFT: x = paper->left + ox, y = paper->bottom + oy - height; break;
    case QVSTAMP_POS_BOTTOMRIGHT: x = paper->right + ox - width, y = paper->bottom + oy - height; break;
    default: x = paper->left + ox + (pw - width) / 2, y = paper->top + oy + (ph - height) / 2;
  }
  *place = RECT{x, y, width, height};
  return TRUE;
}

// Gives the point for TextOut, which by default takes it as the top left of the text cell. Offsets
// are not included; TextMark adds them afterwards. The angle affects the origin only in the
// centred case.
POINT QVStampTextOrigin(const RECT* paper, INT tw, INT th, const QVSTAMPREC* rec) {
  POINT p{paper->left, paper->top};
  switch (rec->position) {
    case QVSTAMP_POS_TOPLEFT: break;
    case QVSTAMP_POS_TOPRIGHT: p.x = paper->right - tw; break;
    case QVSTAMP_POS_BOTTOMLEFT: p.y = paper->bottom - th; break;
    case QVSTAMP_POS_BOTTOMRIGHT: p.x = paper->right - tw, p.y = paper->bottom - th; break;
    default:
      p.x = paper->left + (paper->right - tw - paper->left) / 2;
      p.y = paper->top + (paper->bottom - th - paper->top) / 2;
      if (rec->angle != 0) {
        // Turn about the box's centre: the origin moves on the circle
        // through the box's corner.
        const double A = tw * 0.5, B = th * 0.5, R = std::sqrt(A * A + B * B);
        // phi is the angle from the box's centre to its corner and theta is the turn in radians.
        // At a turn of 0 both corrections vanish. For a box of 100 by 20 turned 90 degrees, the
        // origin moves about 40 right and 60 down, so the text running upwards stays centred.
        const double phi = std::atan2(B, A), theta = rec->angle * 0.017453292519444445;
        p.x += static_cast<LONG>(A - R * std::cos(theta - phi));
        p.y += static_cast<LONG>(B + R * std::sin(theta - phi));
      }
  }
  return p;
}

// Picks the size of the reduced preview from the longer side. A multiple of 16 is scaled to
// exactly 128, which also enlarges small bitmaps; other sizes are halved until the side is at most
// 200. So 640 by 480 becomes 128 by 96, and 300 by 401 becomes 150 by 200.
SIZE QVStampReducedSize(LONG w, LONG h) {
  w = Abs(w), h = Abs(h);
  SIZE s{w, h};
  if (w <= h) {
    // Zero is a multiple of 16 too, so it is excluded here to avoid dividing by it. The result may
    // have a zero side, also for very thin bitmaps, and QVStampReadDib tests for that.
    if (h % 16 == 0 && h != 0) {
      s.cy = 128;
      s.cx = static_cast<LONG>(static_cast<long long>(w) * 128 / h);
    } else {
      while (s.cy > 200) s.cx /= 2, s.cy /= 2;
    }
  } else {
    // This branch needs no zero test, because w is greater than h and h is not negative.
    if (w % 16 == 0) {
      s.cx = 128;
      s.cy = static_cast<LONG>(static_cast<long long>(h) * 128 / w);
    } else {
      while (s.cx > 200) s.cx /= 2, s.cy /= 2;
    }
  }
  return s;
}

// Finds the character box that lets the whole string fill the given length. The height is returned
// in the high 16 bits and the string's width in the low 16 bits. A result of 0 means that the
// metrics or the text cannot be measured.
DWORD QVStampStringSize(const BYTE* fm, DWORD cb, INT length, LPCSTR text) {
  if (fm == nullptr || text == nullptr || cb < kFmWidths || length <= 0) return 0;
  const BYTE set = fm[kFmCharSet];
  // The lowest pitch bit marks a font with a width per character; without it every byte takes the
  // single-byte width.
  const bool perChar = (fm[kFmPitch] & 1) != 0;
  const DWORD sbcs = Rd16(fm + kFmSbcsWidth), dbcs = Rd16(fm + kFmDbcsWidth);
  const INT first = fm[kFmFirst], last = fm[kFmLast], def = fm[kFmDefault];
  const DWORD n = static_cast<DWORD>(std::strlen(text));
  unsigned long long total = 0;
  // A double-byte character advances by two. Shift-JIS demands a second byte before it accepts a
  // lead byte, whereas the other three sets count a lone lead byte at the end as a full character.
  // The index may then pass n, which simply ends the loop.
  for (DWORD i = 0; i < n;) {
    const BYTE u = static_cast<BYTE>(text[i]);
    bool lead = false;
    switch (set) {
      case kShiftJis: lead = n - i >= 2 && ((u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC)); break;
      case kBig5: lead = u >= 0x80; break;
      case kGb2312: lead = u >= 0xA1 && u <= 0xF7; break;
      case kHangul: lead = u >= 0xA1 && u <= 0xFE; break;
      default: break;
    }
    if (lead) {
      total += dbcs;
      i += 2;
      continue;
    }
    if (set != kShiftJis && set != kBig5 && set != kGb2312 && set != kHangul && perChar) {
      // Bytes of 0x80 and above count as signed, so below the first
      // character: they take the default character's width.
      const INT c = static_cast<signed char>(text[i]);
      // The default character is used directly as an index into the width table, so it counts from
      // the first character and is not itself a character code.
      const INT entry = (c >= first && c <= last) ? c - first : def;
      const DWORD off = kFmWidths + static_cast<DWORD>(entry) * 2;
      if (off + 2 > cb) return 0;  // a width table shorter than its range
      total += Rd16(fm + off);
    } else {
      total += sbcs;
    }
    ++i;
  }
  // A zero total would divide by zero below, and the upper limit keeps the total times 1000 within
  // 32 bits.
  if (total == 0 || total > 0xFFFFFFFFull / 1000) return 0;
  // The scale is in thousandths, rounded down. With a total of 640 and a length of 300 it is 468,
  // which gives a width of 468 * 640 / 1000 = 299, and a font height of 16 becomes 7.
  WORD scale = static_cast<WORD>(static_cast<unsigned long long>(length) * 1000 / total);
  unsigned long long w = scale * total / 1000;
  while (w > static_cast<unsigned long long>(length) && scale >= 2) {
    --scale;
    w = scale * total / 1000;
  }
  const DWORD h = static_cast<DWORD>(Rd16(fm + kFmHeight)) * scale / 1000;
  return (static_cast<DWORD>(h & 0xFFFF) << 16) | static_cast<DWORD>(w & 0xFFFF);
}

// --- bitmap data ----------------------------------------------------------------

void QVStampFreeDib(QVSTAMPDIB* dib) {
  if (dib->reduced) GlobalFree(dib->reduced);
  if (dib->working) GlobalFree(dib->working);
  // Clearing the pointers means that a second call frees nothing. The shipped flag and the ratio
  // are left as they are; QVStampReadDib relies on that, since it reads the flag after calling
  // this.
  dib->reduced = dib->working = nullptr;
  dib->size = 0;
}

INT QVStampFileRatio(LPCSTR path) {
  QVFILEVIEW view{};
  if (path == nullptr || path[0] == 0 || !QVBitmapLoad(path, &view)) return 0;
  const BYTE* f = static_cast<const BYTE*>(view.pView);
  INT ratio = 0;
  // The file header takes 14 bytes and the smallest info header 12, so both must be present before
  // any size is read.
  if (view.dwSize >= 14 + 12 && f[0] == 'B' && f[1] == 'M') {
    const DWORD hs = Rd32(f + 14);
    // The 12-byte header keeps its width and height as 16-bit fields, while the longer headers use
    // signed 32-bit ones at other offsets.
    if (hs == 12)
      ratio = QVStampMarkRatio(Rd16(f + 18), Rd16(f + 20));
    else if (view.dwSize >= 14 + 40)
      ratio = QVStampMarkRatio(static_cast<LONG>(Rd32(f + 18)), static_cast<LONG>(Rd32(f + 22)));
  }
  QVBitmapFree(&view);
  return ratio;
}

namespace {

// The loader's blocks as one DIB that StretchDIBits takes: the 40-byte
// header with its table, then rows padded to four bytes. The loader hands
// 16 and 32 bpp back as 24 bpp rows and run-length files as plain rows,
// both without padding.
BYTE* PackDib(const BYTE* fileHeader, const BITMAPINFOHEADER* info, const BYTE* pixels, DWORD pixelBytes,
              DWORD* packedSize) {
  // The layout of the loader's rows depends on what the file held, not on the converted header, so
  // the bit count and compression come from the file itself. A header of another size keeps the
  // converted bit count and counts as uncompressed.
  const DWORD infoSize = Rd32(fileHeader + 14);
  WORD srcBpp = info->biBitCount;
  DWORD compression = kBiRgb;
  if (infoSize == kInfoSize) {
    srcBpp = Rd16(fileHeader + 14 + 14);
    compression = Rd32(fileHeader + 14 + 16);
  }
  const bool padded = compression == kBiRgb && srcBpp != 16 && srcBpp != 32;
  (void)kBiRle8, (void)kBiRle4, (void)kBiBitfields;
  const LONG width = info->biWidth, rows = Abs(info->biHeight);
  if (width <= 0 || rows <= 0) return nullptr;
  const DWORD stride = RowStride(width, info->biBitCount);
  // Without padding a row ends at the next whole byte: a width of 5 at 24 bpp is 15 bytes here
  // against a stride of 16.
  const DWORD rowBytes = padded ? stride : static_cast<DWORD>((ULONGLONG(width) * info->biBitCount + 7) / 8);
  // The rows must fit in the block the loader returned, or the copy loop would read past its end.
  if (ULONGLONG(rowBytes) * rows > pixelBytes) return nullptr;
  const DWORD table = TableCount(info) * 4;
  const ULONGLONG total = ULONGLONG(kInfoSize) + table + ULONGLONG(stride) * rows;
  if (total > QV_BMP_MAX_BLOCK) return nullptr;
  // GPTR clears the block, so the padding bytes at the ends of the rows are zero. The caller owns
  // the block and releases it with GlobalFree.
  BYTE* out = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(total)));
  if (out == nullptr) return nullptr;
  std::memcpy(out, info, kInfoSize);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(out);
  h->biSize = kInfoSize;
  h->biCompression = kBiRgb;
  h->biSizeImage = stride * static_cast<DWORD>(rows);
  // The source table starts after the loader's own header size, the copy's after 40 bytes. The
  // used-colour count is copied along with the header, so TableCount gives the same number for the
  // packed block and finds its rows.
  std::memcpy(out + kInfoSize, reinterpret_cast<const BYTE*>(info) + info->biSize, table);
  BYTE* bits = out + kInfoSize + table;
  for (LONG y = 0; y < rows; ++y) std::memcpy(bits + SIZE_T(stride) * y, pixels + SIZE_T(rowBytes) * y, rowBytes);
  *packedSize = static_cast<DWORD>(total);
  return out;
}

// Two-entry table of a 1 bpp reduction: black for the dark pixels.
void MonoTable(RGBQUAD* t) {
  t[0] = RGBQUAD{0, 0, 0, 0};
  t[1] = RGBQUAD{255, 255, 255, 0};
}

}  // namespace

// Any earlier blocks are released first, so after every result other than QVSTAMP_READ_OK the dib
// holds no bitmap.
INT QVStampReadDib(HDC screen, const QVSTAMPREC* rec, QVSTAMPDIB* dib) {
  QVStampFreeDib(dib);
  // The source field may be filled to its last byte without a terminator; the extra zero byte here
  // supplies one.
  char path[QV_STAMP_SOURCE_SIZE + 1] = {};
  std::memcpy(path, rec->source, QV_STAMP_SOURCE_SIZE);
  QVFILEVIEW view{};
  if (path[0] == 0 || !QVBitmapLoad(path, &view)) return QVSTAMP_READ_NOFILE;
  const BYTE* f = static_cast<const BYTE*>(view.pView);
  INT result = QVSTAMP_READ_NOTBMP;
  LPVOID info = nullptr, pixels = nullptr;
  if (view.dwSize < 14) {
    result = QVSTAMP_READ_NOFILE;
  } else if (f[0] != 'B' || f[1] != 'M') {
    result = QVSTAMP_READ_NOTBMP;
  } else if (view.dwSize >= QVSTAMP_MAX_FILE) {
    result = QVSTAMP_READ_TOOBIG;
  } else if (QVBitmapConvert(&view, &info, &pixels)) {
    DWORD packedSize = 0;
    BYTE* packed = PackDib(f, static_cast<const BITMAPINFOHEADER*>(info), static_cast<const BYTE*>(pixels),
                           static_cast<DWORD>(GlobalSize(pixels)), &packedSize);
    if (packed == nullptr) {
      result = QVSTAMP_READ_NOMEM;
    } else {
      const auto* src = reinterpret_cast<const BITMAPINFOHEADER*>(packed);
      // Shipped bitmaps are reduced to 1 bpp so that QVStampDensity can recolour them through a
      // two-entry table. Others keep up to 256 colours.
      const WORD n = dib->shipped ? 1 : 8;
      const SIZE target = QVStampReducedSize(src->biWidth, src->biHeight);
      // From here until the bitmap has been read back, any failure, including one in GDI, is
      // reported as lack of memory.
      result = QVSTAMP_READ_NOMEM;
      if (target.cx > 0 && target.cy > 0) {
        // Stretch into a screen bitmap and read it back at n bits, as the
        // display would show it.
        HBITMAP bm = CreateCompatibleBitmap(screen, target.cx, target.cy);
        // Each step is tried only if the one before it succeeded, so a non-null work below proves
        // that the bitmap, the device context and both blocks exist.
        HDC mem = bm ? CreateCompatibleDC(screen) : nullptr;
        const DWORD stride = RowStride(target.cx, n);
        // Header, full table and rows share one block. For 128 by 96 at 1 bpp that is 40 + 8 + 16
        // * 96 = 1584 bytes.
        const DWORD size = kInfoSize + (1u << n) * 4 + stride * static_cast<DWORD>(target.cy);
        BYTE* out = mem ? static_cast<BYTE*>(GlobalAlloc(GPTR, size)) : nullptr;
        BYTE* work = out ? static_cast<BYTE*>(GlobalAlloc(GPTR, size)) : nullptr;
        if (work != nullptr) {
          HGDIOBJ old = SelectObject(mem, bm);
          SetStretchBltMode(mem, COLORONCOLOR);
          const BYTE* srcBits = packed + kInfoSize + TableCount(src) * 4;
          const bool drawn = StretchDIBits(mem, 0, 0, target.cx, target.cy, 0, 0, src->biWidth, Abs(src->biHeight),
                                           srcBits, reinterpret_cast<const BITMAPINFO*>(packed), DIB_RGB_COLORS,
                                           SRCCOPY) != 0;
          auto* h = reinterpret_cast<BITMAPINFOHEADER*>(out);
          h->biSize = kInfoSize;
          h->biWidth = target.cx;
          h->biHeight = target.cy;
          h->biPlanes = 1;
          h->biBitCount = n;
          h->biCompression = kBiRgb;
          h->biSizeImage = stride * static_cast<DWORD>(target.cy);
          BYTE* outBits = out + kInfoSize + (1u << n) * 4;
          bool read = false;
          if (drawn && n == 1) {
            // One bit per pixel: dark pixels (below half brightness) take
            // entry 0, the rest entry 1.
            MonoTable(reinterpret_cast<RGBQUAD*>(out + kInfoSize));
            for (LONG y = 0; y < target.cy; ++y) {
              // GetPixel counts rows from the top, whereas a DIB with a positive height stores the
              // bottom row first, so the row index is reversed.
              BYTE* row = outBits + SIZE_T(stride) * (target.cy - 1 - y);
              for (LONG x = 0; x < target.cx; ++x) {
                const COLORREF c = GetPixel(mem, x, y);
                // The leftmost pixel is the highest bit of its byte. A grey of 128 sums to 384 and
                // sets the bit, while 127 sums to 381 and leaves it clear.
                if (GetRValue(c) + GetGValue(c) + GetBValue(c) >= 384) row[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
              }
            }
            read = true;
          }
          // GetDIBits requires that the bitmap is not selected into a device context, so the old
          // one goes back before the 8 bpp read. The GetPixel loop above needs it selected and
          // therefore runs earlier.
          SelectObject(mem, old);
          if (drawn && n == 8)
            read = GetDIBits(mem, bm, 0, static_cast<UINT>(target.cy), outBits, reinterpret_cast<BITMAPINFO*>(out),
                             DIB_RGB_COLORS) == target.cy;
          if (read) {
            dib->reduced = out;
            // The working block is still all zeros here. QVStampDensity has to fill it before
            // BitmapMark can draw, since a zero width makes BitmapMark give up.
            dib->working = work;
            dib->size = size;
            // The blocks now belong to the dib; clearing the locals keeps the clean-up below from
            // freeing them.
            out = work = nullptr;
            result = QVSTAMP_READ_OK;
          }
        }
        if (work) GlobalFree(work);
        if (out) GlobalFree(out);
        if (mem) DeleteDC(mem);
        if (bm) DeleteObject(bm);
      }
      GlobalFree(packed);
    }
  }
  if (info) GlobalFree(info);
  if (pixels) GlobalFree(pixels);
  QVBitmapFree(&view);
  return result;
}

void QVStampDensity(const QVSTAMPREC* rec, INT screenBpp, QVSTAMPDIB* dib) {
  if (dib->reduced == nullptr || dib->working == nullptr) return;
  // Each call starts again from the untouched reduction, so repeated changes of density or colour
  // do not build up on one another.
  std::memcpy(Ptr(dib->working), Ptr(dib->reduced), dib->size);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(Ptr(dib->working));
  auto* table = reinterpret_cast<RGBQUAD*>(Ptr(dib->working) + h->biSize);
  if (h->biBitCount == 1) {
    auto sum = [&](int i) { return table[i].rgbRed + table[i].rgbGreen + table[i].rgbBlue; };
    // The entry with the smaller colour sum is the dark one, and on a tie entry 0 counts as dark.
    // It takes the text colour as QVStampChangeRGB reduces it, and the other entry becomes white.
    const int dark = sum(1) < sum(0) ? 1 : 0;
    const DWORD c =
        QVStampChangeRGB(RGB(rec->textColor[0], rec->textColor[1], rec->textColor[2]));
    std::memcpy(&table[dark], &c, 4);
    table[1 - dark] = RGBQUAD{255, 255, 255, 0};
  }
  // Only a shipped bitmap is lightened. At density 50 a pure red entry becomes 255, 128, 128.
  INT d = rec->kind == QVSTAMP_KIND_BITMAP && dib->shipped ? rec->density : 100;
  // A screen of 16 colours or fewer shows the bitmap at full density.
  if (screenBpp <= 4) d = 100;
  if (d == 100) return;
  const DWORD n = TableCount(h);
  for (DWORD i = 0; i < n; ++i) {
    table[i].rgbRed = QVStampShade(table[i].rgbRed, d);
    table[i].rgbGreen = QVStampShade(table[i].rgbGreen, d);
    table[i].rgbBlue = QVStampShade(table[i].rgbBlue, d);
  }
}

// --- drawing ----------------------------------------------------------------------

namespace {

void Edges(HDC hdc, const RECT& r) {
  MoveToEx(hdc, r.left, r.top, nullptr);
  LineTo(hdc, r.right, r.top);
  MoveToEx(hdc, r.left, r.top, nullptr);
  LineTo(hdc, r.left, r.bottom);
  MoveToEx(hdc, r.left, r.bottom, nullptr);
  LineTo(hdc, r.right, r.bottom);
  MoveToEx(hdc, r.right, r.top, nullptr);
  // LineTo leaves out its end point, so the last line runs one further to set the bottom right
  // corner. The outline thus covers the pixels at right and bottom themselves.
  LineTo(hdc, r.right, r.bottom + 1);
}

}  // namespace

BOOL QVStampPaletteScreen(HDC hdc) {
  return GetDeviceCaps(hdc, BITSPIXEL) <= 8 && (GetDeviceCaps(hdc, RASTERCAPS) & RC_PALETTE) != 0;
}

// Returns null on a screen without a palette, and QVStampRestorePalette then does nothing, so
// callers can pair the two without checking the screen.
HPALETTE QVStampSelectColour(HDC hdc, COLORREF colour, HPALETTE* old) {
  *old = nullptr;
  if (!QVStampPaletteScreen(hdc)) return nullptr;
  LOGPALETTE lp{};
  lp.palVersion = 0x300;
  lp.palNumEntries = 1;
  // PC_RESERVED keeps other windows from matching their colours to this entry.
  lp.palPalEntry[0] = PALETTEENTRY{GetRValue(colour), GetGValue(colour), GetBValue(colour), PC_RESERVED};
  HPALETTE pal = CreatePalette(&lp);
  if (pal) {
    *old = SelectPalette(hdc, pal, FALSE);
    RealizePalette(hdc);
  }
  return pal;
}

void QVStampRestorePalette(HDC hdc, HPALETTE pal, HPALETTE old) {
  if (pal == nullptr) return;
  // The palette has to be deselected before it is deleted, so the old one goes back first.
  SelectPalette(hdc, old, FALSE);
  DeleteObject(pal);
}

// Reads fixed offsets of the metrics, so the block must hold at least the fixed fields; TextMark
// checks this first. The face name stays empty and GDI chooses a face by the other attributes.
HFONT QVStampMarkFont(const BYTE* fm, LONG height, LONG width, SHORT angle) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  // LOGFONT takes tenths of a degree, whereas the record holds whole degrees.
  lf.lfEscapement = lf.lfOrientation = angle * 10;
  // dfWeight is a 16-bit field; the character set follows it.
  lf.lfWeight = static_cast<LONG>(Rd16(fm + kFmWeight));
  lf.lfItalic = fm[kFmItalic];
  lf.lfUnderline = fm[kFmUnderline];
  lf.lfStrikeOut = fm[kFmStrikeOut];
  lf.lfCharSet = fm[kFmCharSet];
  lf.lfPitchAndFamily = fm[kFmPitch];
  return CreateFontIndirectW(&lf);
}

namespace {

BOOL TextMark(HDC hdc, const RECT& paper, const QVSTAMPREC* rec, QVSTAMPMETRICSPROC metrics, void* ctx) {
  if (metrics == nullptr) return FALSE;
  DWORD cb = 0;
  // The callback's block passes to this function, which frees it once the font has been created.
  auto* fm = static_cast<BYTE*>(metrics(ctx, rec->fontId, &cb));
  if (fm == nullptr) return FALSE;
  char text[QV_STAMP_SOURCE_SIZE + 1] = {};
  std::memcpy(text, rec->source, QV_STAMP_SOURCE_SIZE);
  const INT bytes = static_cast<INT>(std::strlen(text));
  // The string is measured against the paper's longer side, so a size of 100 stretches it roughly
  // along that side.
  const LONG m = std::max(paper.right - paper.left, paper.bottom - paper.top);
  const DWORD size = QVStampStringSize(fm, cb, m, text);
  HFONT font = nullptr;
  if (size != 0 && bytes > 0 && cb >= kFmWidths) {
    const LONG height = static_cast<LONG>(size >> 16) * rec->size / 100;
    // The measured width is shared among the bytes and then scaled by the size: 299 over 10 bytes
    // is 29, and at size 50 that gives 14.
    const LONG width = static_cast<LONG>((size & 0xFFFF) / bytes) * rec->size / 100;
    // A zero height or width in LOGFONT asks GDI for a default, so a mark scaled down to nothing
    // is dropped instead of appearing at some other size.
    if (height > 0 && width > 0) font = QVStampMarkFont(fm, height, width, rec->angle);
  }
  GlobalFree(fm);
  if (font == nullptr) return FALSE;
  HGDIOBJ oldFont = SelectObject(hdc, font);
  TEXTMETRICW tm{};
  BOOL drawn = FALSE;
  if (GetTextMetricsW(hdc, &tm)) {
    // The box is computed from the metrics of the font GDI really chose, with the average width
    // for each byte, so for proportional text it is an estimate.
    const INT tw = bytes * tm.tmAveCharWidth, th = tm.tmHeight;
    POINT p = QVStampTextOrigin(&paper, tw, th, rec);
    const INT ox = QVStampOffsetPixels(paper.right - paper.left, rec->offsetX, rec->position);
    const INT oy = QVStampOffsetPixels(paper.bottom - paper.top, rec->offsetY, rec->position);
    const COLORREF colour = QVStampTextColor(rec);
    HPALETTE oldPal = nullptr;
    HPALETTE pal = QVStampSelectColour(hdc, colour, &oldPal);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, colour);
    drawn = TextOutA(hdc, p.x + ox, p.y + oy, text, bytes);
    QVStampRestorePalette(hdc, pal, oldPal);
  }
  SelectObject(hdc, oldFont);
  DeleteObject(font);
  return drawn;
}

// A logical palette of a DIB's colour table, for palette screens.
HPALETTE DibPalette(const BITMAPINFOHEADER* h) {
  // The table is looked up behind a 40-byte header, so no other header is accepted.
  if (h->biSize != kInfoSize) return nullptr;
  const DWORD n = TableCount(h);
  if (n == 0) return nullptr;
  // LOGPALETTE already contains one entry, so the block has room for one more than is needed.
  HGLOBAL mem = GlobalAlloc(GPTR, sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
  if (!mem) return nullptr;
  auto* lp = static_cast<LOGPALETTE*>(mem);
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(n);
  const auto* t = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(h) + h->biSize);
  for (DWORD i = 0; i < n; ++i) lp->palPalEntry[i] = PALETTEENTRY{t[i].rgbRed, t[i].rgbGreen, t[i].rgbBlue, 0};
  HPALETTE pal = CreatePalette(lp);
  GlobalFree(mem);
  return pal;
}

BOOL BitmapMark(HDC hdc, INT w, INT h, const QVSTAMPPAGE* page, const QVSTAMPREC* rec, QVSTAMPDIB* dib) {
  RECT inner{1, 1, w - 1, h - 1};
  // Wipes the paper outline that QVStampShow drew from QVStampTextPaper, but not the frame's
  // one-pixel border. A bitmap mark has its own slightly different paper rectangle, which is drawn
  // next.
  FillRect(hdc, &inner, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  RECT paper;
  if (!QVStampBitmapPaper(w, h, page, &paper)) return FALSE;
  Edges(hdc, paper);
  // The clip starts inside the left and top lines and excludes the right and bottom ones, so the
  // mark cannot cover the paper's outline.
  IntersectClipRect(hdc, paper.left + 1, paper.top + 1, paper.right, paper.bottom);
  // This test comes after the paper is drawn, so an unreadable bitmap still leaves an empty page
  // on view.
  if (dib->working == nullptr) return FALSE;
  // The ratio comes from the original file, because the reduced bitmap has rounded sides, and it
  // is kept after the first success. Neither QVStampFreeDib nor QVStampReadDib resets it, so it
  // must be set to 0 when the source changes.
  if (dib->ratio == 0) {
    char path[QV_STAMP_SOURCE_SIZE + 1] = {};
    std::memcpy(path, rec->source, QV_STAMP_SOURCE_SIZE);
    dib->ratio = QVStampFileRatio(path);
  }
  INT pct[4];
  RECT place;
  if (!QVStampMarkPercent(page, dib->ratio, rec, pct) || !QVStampBitmapPlace(&paper, pct, rec, &place))
    return FALSE;
  const auto* dh = reinterpret_cast<const BITMAPINFOHEADER*>(Ptr(dib->working));
  // Also catches a working block that QVStampDensity has not filled yet.
  if (dh->biWidth <= 0 || dh->biHeight == 0) return FALSE;
  SetStretchBltMode(hdc, COLORONCOLOR);
  HPALETTE pal = nullptr, oldPal = nullptr;
  if (QVStampPaletteScreen(hdc) && (pal = DibPalette(dh)) != nullptr) {
    oldPal = SelectPalette(hdc, pal, FALSE);
    RealizePalette(hdc);
  }
  const BYTE* bits = Ptr(dib->working) + dh->biSize + TableCount(dh) * 4;
  const BOOL drawn = StretchDIBits(hdc, place.left, place.top, place.right, place.bottom, 0, 0, dh->biWidth,
                                   Abs(dh->biHeight), bits, reinterpret_cast<const BITMAPINFO*>(dh),
                                   DIB_RGB_COLORS, SRCCOPY) != 0;
  if (pal) {
    SelectPalette(hdc, oldPal, FALSE);
    DeleteObject(pal);
  }
  return drawn;
}

}  // namespace

BOOL QVStampShow(HDC hdc, INT w, INT h, const QVSTAMPPAGE* page, const QVSTAMPREC* rec, QVSTAMPDIB* dib,
                 QVSTAMPMETRICSPROC metrics, void* ctx) {
  if (hdc == nullptr || w <= 0 || h <= 0) return FALSE;
  // The clipping, stretch mode, text colour and background mode changed below are all undone by
  // the matching RestoreDC, so the drawing code does not reset them itself.
  const int saved = SaveDC(hdc);
  IntersectClipRect(hdc, 0, 0, w, h);
  HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(WHITE_BRUSH));
  Rectangle(hdc, 0, 0, w, h);
  SelectObject(hdc, oldBrush);
  BOOL drawn = FALSE;
  RECT paper;
  if (QVStampTextPaper(w, h, page, &paper)) {
    Edges(hdc, paper);
    // Shrinks the paper to the area within its outline; TextMark places and measures the text
    // against this smaller rectangle.
    paper = RECT{paper.left + 1, paper.top + 1, paper.right - 1, paper.bottom - 1};
    IntersectClipRect(hdc, paper.left, paper.top, paper.right, paper.bottom);
    if (rec->source[0] != 0) {
      if (rec->kind == QVSTAMP_KIND_BITMAP) {
        // IntersectClipRect can only narrow the clip, so the text paper's clip is removed and the
        // frame's set again before BitmapMark applies its own.
        SelectClipRgn(hdc, nullptr);
        IntersectClipRect(hdc, 0, 0, w, h);
        drawn = BitmapMark(hdc, w, h, page, rec, dib);
      } else if (rec->kind == QVSTAMP_KIND_TEXT) {
        drawn = TextMark(hdc, paper, rec, metrics, ctx);
      }
    }
  }
  RestoreDC(hdc, saved);
  return drawn;
}

// --- setup351's preview: the thumbnail and the bitmap mark ---------------------------

namespace {

constexpr DWORD kThumbTable = 256 * sizeof(RGBQUAD);
constexpr LONG kThumbSide = 128;

}  // namespace

// Overwrites the pointers without freeing them. QVStampReadDIB and QVStampCreateBaseDIB both begin
// with this call, so a state that still holds blocks must first go through QVStampDeleteBaseDIB.
void QVStampInitDIB(QVSTAMPBASEDIB* state) { *state = QVSTAMPBASEDIB{nullptr, nullptr, 0, 0}; }

void QVStampDeleteBaseDIB(QVSTAMPBASEDIB* state) {
  if (state->info) GlobalFree(state->info);
  if (state->bits) GlobalFree(state->bits);
  QVStampInitDIB(state);
}

BOOL QVStampReadDIB(LPCSTR fileName, QVSTAMPBASEDIB* state) {
  QVStampInitDIB(state);
  QVFILEVIEW view{};
  if (fileName == nullptr || fileName[0] == 0 || !QVBitmapLoad(fileName, &view)) return FALSE;
  const BYTE* f = static_cast<const BYTE*>(view.pView);
  LPVOID info = nullptr, pixels = nullptr;
  BYTE* packed = nullptr;
  DWORD packedSize = 0;
  // The loader checks the file header, the header's sizes and colour count
  // and every row against the bytes there are; the packing checks the rows
  // again and refuses a bitmap without pixels.
  if (view.dwSize >= 14 + 4 && view.dwSize < QVSTAMP_MAX_FILE && QVBitmapConvert(&view, &info, &pixels))
    packed = PackDib(f, static_cast<const BITMAPINFOHEADER*>(info), static_cast<const BYTE*>(pixels),
                     static_cast<DWORD>(GlobalSize(pixels)), &packedSize);
  if (info) GlobalFree(info);
  if (pixels) GlobalFree(pixels);
  QVBitmapFree(&view);
  if (packed == nullptr) return FALSE;
  const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(packed);
  // The packed block is split where the colour table ends: header and table go to info, the
  // remaining rows to bits.
  const DWORD head = kInfoSize + TableCount(h) * 4, rows = packedSize - head;
  state->info = static_cast<LPBITMAPINFO>(GlobalAlloc(GPTR, head));
  state->bits = static_cast<LPBYTE>(GlobalAlloc(GPTR, rows));
  if (state->info == nullptr || state->bits == nullptr) {
    GlobalFree(packed);
    // Either allocation may have succeeded, and this frees whichever did.
    QVStampDeleteBaseDIB(state);
    return FALSE;
  }
  std::memcpy(state->info, packed, head);
  std::memcpy(state->bits, packed + head, rows);
  state->width = h->biWidth;
  // The state keeps a positive height, while the header in info keeps its sign and with it the row
  // order.
  state->height = Abs(h->biHeight);
  GlobalFree(packed);
  return TRUE;
}

// The starting length comes from the width in both orientations, yet it becomes the longer side of
// the thumbnail. A width divisible by 8 gives 128, any other is halved until it is at most 128. So
// 640 by 480 gives 128 by 96, and 300 by 200 goes through 150 to 75 and gives 75 by 50.
SIZE QVStampThumbSize(LONG w, LONG h) {
  w = Abs(w), h = Abs(h);
  if (w <= 0 || h <= 0) return SIZE{0, 0};
  LONG s = w;
  if (w % 8 == 0) s = kThumbSide;
  else
    while (s > kThumbSide) s /= 2;
  SIZE t = w > h ? SIZE{s, static_cast<LONG>(static_cast<long long>(s) * h / w)}
                 : SIZE{static_cast<LONG>(static_cast<long long>(s) * w / h), s};
  // A very thin bitmap can round to a zero side. The empty size makes QVStampCreateBaseDIB fail
  // without creating a device context.
  if (t.cx <= 0 || t.cy <= 0) return SIZE{0, 0};
  return t;
}

// On success the state owns two new blocks, to be released with QVStampDeleteBaseDIB. On failure
// it stays empty.
BOOL QVStampCreateBaseDIB(HWND hWnd, LPCSTR fileName, QVSTAMPBASEDIB* state) {
  QVSTAMPBASEDIB file;
  QVStampInitDIB(state);
  if (!QVStampReadDIB(fileName, &file)) return FALSE;
  const SIZE t = QVStampThumbSize(file.width, file.height);
  HDC screen = t.cx > 0 ? GetDC(hWnd) : nullptr;
  HDC mem = screen ? CreateCompatibleDC(screen) : nullptr;
  HBITMAP bm = mem ? CreateCompatibleBitmap(screen, t.cx, t.cy) : nullptr;
  BOOL ok = FALSE;
  if (bm != nullptr) {
    HGDIOBJ old = SelectObject(mem, bm);
    SetStretchBltMode(mem, COLORONCOLOR);
    const bool drawn = StretchDIBits(mem, 0, 0, t.cx, t.cy, 0, 0, file.width, file.height, file.bits, file.info,
                                     DIB_RGB_COLORS, SRCCOPY) != 0;
    // The bitmap must be out of the device context before GetDIBits reads it below.
    SelectObject(mem, old);
    const DWORD stride = RowStride(t.cx, 8);
    auto* info = static_cast<LPBITMAPINFO>(GlobalAlloc(GPTR, kInfoSize + kThumbTable));
    // Each row padded to four bytes, and never less than the width by the
    // height and 512 bytes.
    const DWORD rows = std::max<DWORD>(stride * static_cast<DWORD>(t.cy), static_cast<DWORD>(t.cx * t.cy) + 512);
    auto* bits = info ? static_cast<LPBYTE>(GlobalAlloc(GPTR, rows)) : nullptr;
    if (drawn && bits != nullptr) {
      BITMAPINFOHEADER& h = info->bmiHeader;
      h.biSize = kInfoSize;
      h.biWidth = t.cx;
      h.biHeight = t.cy;
      h.biPlanes = 1;
      h.biBitCount = 8;
      h.biCompression = kBiRgb;
      // The colour table first, then the rows.
      ok = GetDIBits(mem, bm, 0, static_cast<UINT>(t.cy), nullptr, info, DIB_RGB_COLORS) != 0 &&
           GetDIBits(mem, bm, 0, static_cast<UINT>(t.cy), bits, info, DIB_RGB_COLORS) == t.cy;
    }
    // Ownership moves to the state on success; otherwise both blocks are freed here, including
    // when the drawing failed before any read.
    if (ok) {
      *state = QVSTAMPBASEDIB{info, bits, t.cx, t.cy};
    } else {
      if (bits) GlobalFree(bits);
      if (info) GlobalFree(info);
    }
    DeleteObject(bm);
  }
  if (mem) DeleteDC(mem);
  if (screen) ReleaseDC(hWnd, screen);
  QVStampDeleteBaseDIB(&file);
  return ok;
}

BOOL QVStampPageEdge(INT fw, INT fh, LONG w, LONG h, RECT* page) {
  *page = RECT{0, 0, 0, 0};
  if (fw <= 0 || fh <= 0 || w <= 0 || h <= 0) return FALSE;
  // The smaller of the two ten-percent margins serves both axes. A frame of 200 by 100 has margins
  // of 20 and 10, so 10 is taken from each side length and leaves 190 by 90.
  const LONG m = std::min(fw - fw * 90 / 100, fh - fh * 90 / 100);
  const LONG uw = fw - m, uh = fh - m;
  LONG pw, ph;
  // The paper's longer side takes the room on its own axis and the other follows in proportion.
  // Paper of 210 by 297 in that frame is 90 high and 210 * 90 / 297 = 63 wide, with left at 68 and
  // top at 5.
  if (h >= w) {
    ph = uh;
    pw = static_cast<LONG>(static_cast<long long>(w) * uh / h);
  } else {
    pw = uw;
    ph = static_cast<LONG>(static_cast<long long>(h) * uw / w);
  }
  page->left = (fw - pw) / 2;
  page->top = (fh - ph) / 2;
  page->right = page->left + pw;
  page->bottom = page->top + ph;
  return TRUE;
}

namespace {

// A copy of the info block and its table, each colour lightened by the
// density for a shipped entry as the printer lightens it.
LPBITMAPINFO CreateAdjustPalette(const BITMAPINFO* info, BOOL shipped, INT density) {
  const DWORD n = TableCount(&info->bmiHeader), size = kInfoSize + n * 4;
  auto* copy = static_cast<LPBITMAPINFO>(GlobalAlloc(GPTR, size));
  if (copy == nullptr) return nullptr;
  // The colours are changed in a copy, so the state keeps its originals and each drawing can use a
  // different density.
  std::memcpy(copy, info, size);
  if (shipped) {
    auto* t = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(copy) + kInfoSize);
    for (DWORD i = 0; i < n; ++i) {
      t[i].rgbBlue = QVStampShade(t[i].rgbBlue, density);
      t[i].rgbGreen = QVStampShade(t[i].rgbGreen, density);
      t[i].rgbRed = QVStampShade(t[i].rgbRed, density);
    }
  }
  return copy;
}

}  // namespace

BOOL QVStampDrawBmp(HDC hdc, const QVSTAMPREC* rec, BOOL shipped, const RECT* page, INT dx, INT dy,
                    const QVSTAMPBASEDIB* state) {
  // Having nothing to draw counts as success. FALSE is returned only when the palette copy or the
  // stretch fails.
  if (state->info == nullptr || state->bits == nullptr || state->width <= 0 || state->height <= 0) return TRUE;
  const LONG aw = page->right - page->left - 2, ah = page->bottom - page->top - 2;
  if (aw <= 0 || ah <= 0) return TRUE;
  // The size is a percentage of the shorter side inside the page outline, and it sets the mark's
  // longer side. For a page of 63 by 90 the inside is 61 by 88, so size 50 gives 30, and a 75 by
  // 50 thumbnail becomes 30 by 20.
  const long long target = static_cast<long long>(rec->size) * std::min(aw, ah) / 100;
  LONG w, h;
  if (state->height >= state->width) {
    h = static_cast<LONG>(target);
    w = static_cast<LONG>(target * state->width / state->height);
  } else {
    w = static_cast<LONG>(target);
    h = static_cast<LONG>(target * state->height / state->width);
  }
  // No extent (a size of 0): no mark.
  if (w <= 0 || h <= 0) return TRUE;
  LONG x, y;
  // dx and dy are added unscaled, so they must already be in pixels.
  switch (rec->position) {
    case QVSTAMP_POS_TOPLEFT: x = page->left + dx, y = page->top + dy; break;
    case QVSTAMP_POS_TOPRIGHT: x = page->right - w + dx, y = page->top + dy; break;
    case QVSTAMP_POS_BOTTOMLEFT: x = page->left + dx, y = page->bottom - h + dy; break;
    case QVSTAMP_POS_BOTTOMRIGHT: x = page->right - w + dx, y = page->bottom - h + dy; break;
    default: x = page->left + (aw - w) / 2 + dx, y = page->top + (ah - h) / 2 + dy;
  }
  LPBITMAPINFO adjusted = CreateAdjustPalette(state->info, shipped, rec->density);
  if (adjusted == nullptr) return FALSE;
  SetStretchBltMode(hdc, COLORONCOLOR);
  // The shift by one steps past the page's outline, and the extents grow by one as well, so a mark
  // computed as 30 by 20 is drawn 31 by 21.
  const BOOL drawn = StretchDIBits(hdc, x + 1, y + 1, w + 1, h + 1, 0, 0, state->width, state->height, state->bits,
                                   adjusted, DIB_RGB_COLORS, SRCCOPY) != 0;
  GlobalFree(adjusted);
  return drawn;
}
