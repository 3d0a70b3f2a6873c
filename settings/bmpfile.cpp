// BMP conversions for the bitmap watermark. See bmpfile.h.
#include "settings/bmpfile.h"

#include <cstring>

#include "platform/base/file.h"
#include "platform/base/globalmem.h"
#include "platform/base/handles.h"
#include "settings/lebytes.h"

namespace {

constexpr DWORD kInfoHeaderSize = 40;
constexpr DWORD kCoreHeaderSize = 12;
constexpr DWORD kFileHeaderSize = 14;
constexpr DWORD kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;


// What the conversions need of either header kind.
struct Header {
  DWORD size;  // 40 or 12
  LONG width;
  LONG height;  // negative: rows top-down
  WORD planes;
  WORD bitCount;
  DWORD compression;
  DWORD clrUsed;
  ULONGLONG rows;  // |height|
};

// Reads and sanity-checks the info header: it must lie inside the bytes
// given, and the image must have at least one column and one row.
bool ReadHeader(const BYTE* h, DWORD n, Header* out) {
  if (!h || n < 4) return false;
  Header b{};
  b.size = Rd32(h);
  if (b.size == kInfoHeaderSize) {
    if (n < kInfoHeaderSize) return false;
    b.width = static_cast<LONG>(Rd32(h + 4));
    b.height = static_cast<LONG>(Rd32(h + 8));
    b.planes = Rd16(h + 12);
    b.bitCount = Rd16(h + 14);
    b.compression = Rd32(h + 16);
    b.clrUsed = Rd32(h + 32);
  } else if (b.size == kCoreHeaderSize) {
    if (n < kCoreHeaderSize) return false;
    b.width = Rd16(h + 4);
    b.height = Rd16(h + 6);
    b.planes = Rd16(h + 8);
    b.bitCount = Rd16(h + 10);
    b.compression = kBiRgb;
    b.clrUsed = 0;
  } else {
    return false;
  }
  if (b.width <= 0 || b.height == 0) return false;
  b.rows = b.height < 0 ? static_cast<ULONGLONG>(-static_cast<LONGLONG>(b.height))
                        : static_cast<ULONGLONG>(b.height);
  *out = b;
  return true;
}

ULONGLONG Pitch(ULONGLONG rowBytes) { return (rowBytes + 3) & ~ULONGLONG(3); }

BYTE* Alloc(ULONGLONG bytes) {
  if (bytes > QV_BMP_MAX_BLOCK) return nullptr;
  return static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(bytes)));
}

// A fresh 40-byte header; compression, image size and resolutions stay 0.
void PutHeader(BYTE* d, LONG width, LONG height, WORD planes, WORD bitCount, DWORD clrUsed,
                DWORD clrImportant) {
  Wr32(d, kInfoHeaderSize);
  Wr32(d + 4, static_cast<DWORD>(width));
  Wr32(d + 8, static_cast<DWORD>(height));
  Wr16(d + 12, planes);
  Wr16(d + 14, bitCount);
  Wr32(d + 32, clrUsed);
  Wr32(d + 36, clrImportant);
}

// 3-byte core colour entries -> 4-byte entries with a zero fourth byte.
void CoreColours(BYTE* d, const BYTE* s, DWORD count) {
  for (DWORD i = 0; i < count; ++i) {
    d[i * 4] = s[i * 3];
    d[i * 4 + 1] = s[i * 3 + 1];
    d[i * 4 + 2] = s[i * 3 + 2];
  }
}

// Default colour count and row bytes of the uncompressed palette depths and
// 24 bpp; false for any other bit count.
bool PlainLayout(WORD bitCount, ULONGLONG width, DWORD* colours, ULONGLONG* rowBytes) {
  switch (bitCount) {
    case 1: *colours = 2; *rowBytes = (width + 7) / 8; return true;
    case 4: *colours = 16; *rowBytes = (width + 1) / 2; return true;
    case 8: *colours = 256; *rowBytes = width; return true;
    case 24: *colours = 0; *rowBytes = 3 * width; return true;
    default: return false;
  }
}

BOOL Conv16or32(const BYTE* header, DWORD headerBytes, const BYTE* bits, DWORD bitsBytes, LPVOID* info,
                 LPVOID* pixels, WORD bpp) {
  Header b;
  if (!info || !pixels || !bits || !ReadHeader(header, headerBytes, &b)) return FALSE;
  if (b.bitCount != bpp) return FALSE;
  if (b.compression != kBiRgb && b.compression != kBiBitfields) return FALSE;

  // Component masks in the order red, green, blue.
  DWORD mask[3], shift[3];
  if (b.compression == kBiBitfields) {
    if (headerBytes < kInfoHeaderSize + 12) return FALSE;
    for (int i = 0; i < 3; ++i) {
      DWORD m = Rd32(header + kInfoHeaderSize + 4 * i);
      if (m == 0) return FALSE;
      shift[i] = static_cast<DWORD>(__builtin_ctz(m));
      mask[i] = m >> shift[i];
    }
  } else if (bpp == 16) {
    mask[0] = mask[1] = mask[2] = 0x1F;
    shift[0] = 10, shift[1] = 5, shift[2] = 0;
  } else {
    mask[0] = mask[1] = mask[2] = 0xFF;
    shift[0] = 16, shift[1] = 8, shift[2] = 0;
  }

  const ULONGLONG w = static_cast<ULONGLONG>(b.width);
  const ULONGLONG srcRow = w * (bpp / 8);
  const ULONGLONG srcPitch = Pitch(srcRow);
  if ((b.rows - 1) * srcPitch + srcRow > bitsBytes) return FALSE;
  const ULONGLONG dstRow = 3 * w;

  BYTE* inf = Alloc(kInfoHeaderSize);
  BYTE* pix = Alloc(dstRow * b.rows);
  if (!inf || !pix) {
    if (inf) GlobalFree(inf);
    if (pix) GlobalFree(pix);
    return FALSE;
  }
  PutHeader(inf, b.width, b.height, b.planes, 24, 0, 0);

  for (ULONGLONG y = 0; y < b.rows; ++y) {
    const BYTE* s = bits + y * srcPitch;
    BYTE* d = pix + y * dstRow;
    for (ULONGLONG x = 0; x < w; ++x) {
      DWORD p = bpp == 16 ? Rd16(s + 2 * x) : Rd32(s + 4 * x);
      // 64-bit product: a mask can be up to 32 bits wide.
      for (int c = 2; c >= 0; --c)  // blue, green, red
        *d++ = static_cast<BYTE>(static_cast<ULONGLONG>((p >> shift[c]) & mask[c]) * 255 / mask[c]);
    }
  }
  *info = inf;
  *pixels = pix;
  return TRUE;
}

// RLE8 (four = false) or RLE4 (four = true) into plain rows. Positions are
// counted in pixels: row * pixels-per-row + x, where a row of RLE4 output
// holds (width + 1) / 2 bytes, so two pixels per byte, high nibble first.
BOOL ConvRLE(const BYTE* header, DWORD headerBytes, const BYTE* bits, DWORD bitsBytes, LPVOID* info,
              LPVOID* pixels, bool four) {
  Header b;
  if (!info || !pixels || !bits || !ReadHeader(header, headerBytes, &b)) return FALSE;
  if (b.size != kInfoHeaderSize || b.bitCount != (four ? 4 : 8)) return FALSE;
  const DWORD maxColours = four ? 16 : 256;
  const DWORD colours = b.clrUsed ? b.clrUsed : maxColours;
  if (colours > maxColours) return FALSE;
  if (ULONGLONG(kInfoHeaderSize) + 4ull * colours > headerBytes) return FALSE;

  const ULONGLONG w = static_cast<ULONGLONG>(b.width);
  const ULONGLONG rowBytes = four ? (w + 1) / 2 : w;
  const ULONGLONG rowUnits = four ? rowBytes * 2 : w;
  const ULONGLONG totalUnits = rowUnits * b.rows;

  if (rowBytes * b.rows > QV_BMP_MAX_BLOCK) return FALSE;

  // Runs the stream: first without a block, to refuse a bad stream before
  // anything is allocated, then into the block. Writes go to pix only when
  // it is given.
  BYTE* pix = nullptr;
  auto put = [&](ULONGLONG unit, BYTE v) {
    if (!pix) return;
    if (!four) {
      pix[unit] = v;
    } else if (unit & 1) {
      pix[unit / 2] = static_cast<BYTE>((pix[unit / 2] & 0xF0) | (v & 0x0F));
    } else {
      pix[unit / 2] = static_cast<BYTE>((pix[unit / 2] & 0x0F) | (v << 4));
    }
  };
  // The stream has no length of its own: it ends at the end of the file.
  auto decode = [&]() -> bool {
    ULONGLONG i = 0, x = 0, row = 0;
    const ULONGLONG end = bitsBytes;
    for (;;) {
      if (end - i < 2) return false;
      const BYTE n = bits[i], v = bits[i + 1];
      i += 2;
      if (n > 0) {  // encoded run
        const ULONGLONG pos = row * rowUnits + x;
        if (pos + n > totalUnits) return false;
        for (ULONGLONG k = 0; k < n; ++k)
          put(pos + k, four ? static_cast<BYTE>((k & 1) ? (v & 0x0F) : (v >> 4)) : v);
        x += n;
      } else if (v == 0) {  // end of line
        if (x > w) return false;
        x = 0;
        ++row;
      } else if (v == 1) {  // end of bitmap
        return row + (x > 0 ? 1 : 0) == b.rows;
      } else if (v == 2) {  // delta
        if (end - i < 2) return false;
        x += bits[i];
        row += bits[i + 1];
        i += 2;
        if (x > w || row > b.rows) return false;
      } else {  // absolute run of v pixels
        const ULONGLONG bytes = four ? (v + 1) / 2 : v;
        if (end - i < bytes) return false;
        const ULONGLONG pos = row * rowUnits + x;
        if (pos + v > totalUnits) return false;
        for (ULONGLONG k = 0; k < v; ++k) {
          BYTE s = bits[i + (four ? k / 2 : k)];
          put(pos + k, four ? static_cast<BYTE>((k & 1) ? (s & 0x0F) : (s >> 4)) : s);
        }
        x += v;
        i += bytes;
        if (bytes & 1) {  // runs are padded to a word
          if (end - i < 1) return false;
          ++i;
        }
      }
    }
  };
  if (!decode()) return FALSE;

  BYTE* inf = Alloc(kInfoHeaderSize + 4ull * colours);
  pix = Alloc(rowBytes * b.rows);
  if (!inf || !pix) {
    if (inf) GlobalFree(inf);
    if (pix) GlobalFree(pix);
    return FALSE;
  }
  PutHeader(inf, b.width, b.height, b.planes, b.bitCount, colours, 0);
  std::memcpy(inf + kInfoHeaderSize, header + kInfoHeaderSize, 4ull * colours);
  decode();
  *info = inf;
  *pixels = pix;
  return TRUE;
}

}  // namespace

BOOL QVBitmapLoad(LPCSTR fileName, PQVFILEVIEW view) {
  if (!view) return FALSE;
  *view = QVFILEVIEW{};
  if (!fileName) return FALSE;
  // The name comes from settings: a pipe there must not hold the job, nor a
  // device or a huge file feed it without end.
  HANDLE file = CreateFileA(fileName, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | KRT_FILE_FLAG_PLAIN_FILE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  if (high != 0 || size == INVALID_FILE_SIZE || size > QV_BMP_MAX_FILE) {
    CloseHandle(file);
    return FALSE;
  }
  HANDLE map = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!map) {
    CloseHandle(file);
    return FALSE;
  }
  LPVOID p = MapViewOfFile(map, FILE_MAP_READ, 0, 0, 0);
  if (!p) {
    CloseHandle(map);
    CloseHandle(file);
    return FALSE;
  }
  view->hFile = file;
  view->hMap = map;
  view->pView = p;
  view->dwSize = size;
  return TRUE;
}

void QVBitmapFree(PQVFILEVIEW view) {
  if (!view) return;
  if (view->pView) UnmapViewOfFile(view->pView);
  view->pView = nullptr;
  if (view->hMap) CloseHandle(view->hMap);
  view->hMap = nullptr;
  if (view->hFile) CloseHandle(view->hFile);
  view->hFile = nullptr;
  view->dwSize = 0;
}

BOOL QVBmpConvToInfo(const BYTE* header, DWORD headerBytes, const BYTE* bits, DWORD bitsBytes, LPVOID* info,
                     LPVOID* pixels) {
  Header b;
  if (!info || !pixels || !bits || !ReadHeader(header, headerBytes, &b)) return FALSE;
  // Only plain rows can be copied as they stand.
  if (b.compression != kBiRgb) return FALSE;
  DWORD colours;
  ULONGLONG rowBytes;
  if (!PlainLayout(b.bitCount, static_cast<ULONGLONG>(b.width), &colours, &rowBytes)) return FALSE;
  if (b.clrUsed) {
    // A 24-bpp file may carry an optimisation palette; none has more than
    // 256 entries, and a palette depth never more than its pixels address.
    if (b.clrUsed > (colours ? colours : 256)) return FALSE;
    colours = b.clrUsed;
  }
  const ULONGLONG entry = b.size == kCoreHeaderSize ? 3 : 4;
  if (b.size + entry * colours > headerBytes) return FALSE;
  const ULONGLONG bytes = Pitch(rowBytes) * b.rows;
  if (bytes > bitsBytes) return FALSE;

  BYTE* inf = Alloc(kInfoHeaderSize + 4ull * colours);
  BYTE* pix = Alloc(bytes);
  if (!inf || !pix) {
    if (inf) GlobalFree(inf);
    if (pix) GlobalFree(pix);
    return FALSE;
  }
  if (b.size == kInfoHeaderSize) {
    std::memcpy(inf, header, kInfoHeaderSize + 4ull * colours);
  } else {
    PutHeader(inf, b.width, b.height, b.planes, b.bitCount, colours, colours);
    CoreColours(inf + kInfoHeaderSize, header + kCoreHeaderSize, colours);
  }
  std::memcpy(pix, bits, bytes);
  *info = inf;
  *pixels = pix;
  return TRUE;
}

BOOL QVBmpConv16To24(const BYTE* header, DWORD headerBytes, const BYTE* bits, DWORD bitsBytes, LPVOID* info,
                     LPVOID* pixels) {
  return Conv16or32(header, headerBytes, bits, bitsBytes, info, pixels, 16);
}

BOOL QVBmpConv32To24(const BYTE* header, DWORD headerBytes, const BYTE* bits, DWORD bitsBytes, LPVOID* info,
                     LPVOID* pixels) {
  return Conv16or32(header, headerBytes, bits, bitsBytes, info, pixels, 32);
}

BOOL QVBmpConvRLE4ToRGB4(const BYTE* header, DWORD headerBytes, const BYTE* bits, DWORD bitsBytes,
                         LPVOID* info, LPVOID* pixels) {
  return ConvRLE(header, headerBytes, bits, bitsBytes, info, pixels, true);
}

BOOL QVBmpConvRLE8ToRGB8(const BYTE* header, DWORD headerBytes, const BYTE* bits, DWORD bitsBytes,
                         LPVOID* info, LPVOID* pixels) {
  return ConvRLE(header, headerBytes, bits, bitsBytes, info, pixels, false);
}

LPVOID QVBmpConvCoreToInfo(const BYTE* core, DWORD coreBytes, DWORD* size) {
  if (!core || coreBytes < kCoreHeaderSize || Rd32(core) != kCoreHeaderSize) return nullptr;
  const WORD bitCount = Rd16(core + 10);
  const DWORD colours = bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
  if (kCoreHeaderSize + 3ull * colours > coreBytes) return nullptr;
  const DWORD bytes = kInfoHeaderSize + 4 * colours;
  BYTE* inf = Alloc(bytes);
  if (!inf) return nullptr;
  PutHeader(inf, Rd16(core + 4), Rd16(core + 6), Rd16(core + 8), bitCount, colours, colours);
  CoreColours(inf + kInfoHeaderSize, core + kCoreHeaderSize, colours);
  if (size) *size = bytes;
  return inf;
}

BOOL QVBitmapConvertWhy(const QVFILEVIEW* view, LPVOID* info, LPVOID* pixels, const char** why) {
  const char* unused = nullptr;
  if (why == nullptr) why = &unused;
  auto refuse = [&](const char* reason) {
    *why = reason;
    return FALSE;
  };
  // What a converter refuses: the rows or colours the header promises are
  // not in the file, or a layout it does not take.
  auto converted = [&](BOOL ok) {
    if (!ok) *why = "its colour table or pixel rows do not match its header, or lie past the file's end";
    return ok;
  };
  if (!view || !view->pView || view->dwSize < kFileHeaderSize + 4) return refuse("the file is too short for a BMP file");
  const BYTE* f = static_cast<const BYTE*>(view->pView);
  const DWORD n = view->dwSize;
  if (f[0] != 'B' || f[1] != 'M' || Rd32(f + 2) == 0) return refuse("it does not start as a BMP file (\"BM\")");
  const DWORD offset = Rd32(f + 10);
  const BYTE* header = f + kFileHeaderSize;
  const DWORD headerBytes = n - kFileHeaderSize;
  const DWORD headerSize = Rd32(header);
  if (headerSize != kInfoHeaderSize && headerSize != kCoreHeaderSize)
    return refuse(headerSize == 108 || headerSize == 124
                      ? "its header is of the 108- or 124-byte kind (with colour space or alpha); only the 40-byte "
                        "and 12-byte headers are taken (save it without colour space information)"
                      : "its header is of a size no BMP reader here takes (only 40 and 12 bytes)");
  // The pixel rows follow the header, inside the file.
  if (offset < kFileHeaderSize + headerSize || offset > n || headerBytes < headerSize)
    return refuse("its pixel rows are said to lie outside the file");
  const BYTE* bits = f + offset;
  const DWORD bitsBytes = n - offset;

  WORD bitCount;
  DWORD compression = kBiRgb;
  if (headerSize == kInfoHeaderSize) {
    bitCount = Rd16(header + 14);
    compression = Rd32(header + 16);
  } else {
    bitCount = Rd16(header + 10);
  }
  switch (compression) {
    case kBiRgb:
      if (bitCount == 16) return converted(QVBmpConv16To24(header, headerBytes, bits, bitsBytes, info, pixels));
      if (bitCount == 32) return converted(QVBmpConv32To24(header, headerBytes, bits, bitsBytes, info, pixels));
      return converted(QVBmpConvToInfo(header, headerBytes, bits, bitsBytes, info, pixels));
    case kBiBitfields:
      if (bitCount == 16) return converted(QVBmpConv16To24(header, headerBytes, bits, bitsBytes, info, pixels));
      if (bitCount == 32) return converted(QVBmpConv32To24(header, headerBytes, bits, bitsBytes, info, pixels));
      return refuse("bit-field masks are taken only at 16 and 32 bits a pixel");
    case kBiRle8:
      return converted(QVBmpConvRLE8ToRGB8(header, headerBytes, bits, bitsBytes, info, pixels));
    case kBiRle4:
      return converted(QVBmpConvRLE4ToRGB4(header, headerBytes, bits, bitsBytes, info, pixels));
    default:
      return refuse("its compression is of a kind not taken (only none, run-length 4 and 8, and bit-field masks)");
  }
}

BOOL QVBitmapConvert(const QVFILEVIEW* view, LPVOID* info, LPVOID* pixels) {
  return QVBitmapConvertWhy(view, info, pixels, nullptr);
}
