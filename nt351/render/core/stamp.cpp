// Watermarks: fitting, placement, the scaled gray image and the characters
// of a text, shared by the graphics drivers.
#include "nt351/render/core/stamp.h"

#include <cstring>

#include "nt351/render/core/bitmaps.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/dstband.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/textout.h"
#include "platform/base/globalmem.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/engsurf.h"
#include "settings/qvcommon.h"
#include "settings/qvres.h"

namespace {

// Prints one watermark record on a page, either as a gray image or as a line of device-font text.
// The bitmap path maps the file, converts it to memory blocks, describes and fits them, then sends
// a scaled gray copy in bands; the text path reads the font's metrics, filters the text, measures,
// fits and places it, then writes each character at its own position. Sizes are scaled by one
// per-mille factor, multiplied in 64 bits before the division by 1000. Both paths finish the
// checks that can fail before their first command goes out, and the driver's callbacks bracket the
// image and the characters.
constexpr DWORD kInfoHeader = 40;

WORD U16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
// Bytes are joined low byte first, so the address needs no alignment. The top byte is widened
// before the shift, because shifting a byte of 0x80 or more as an int would reach the sign bit.
DWORD U32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }

// Colours a table of this bit count has.
ULONG TableSize(WORD bitCount) { return bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0; }

// The font's advance of a code in font units: its own width for a
// proportional font (the default character's for a code outside the
// font), the average width for a fixed one.
LONG Advance(const QVSTAMPFONT* f, BYTE code) {
  if (!f->at.variable) return f->avgWidth;
  // The width table starts at the font's first character and holds two bytes an entry: with first
  // 32, code 65 has index 33 and is read 66 bytes into it. res[34] is already such an index, and
  // QVStampReadFont has checked it.
  const DWORD index = code >= f->at.first && code <= f->at.last ? DWORD(code - f->at.first) : f->res[34];
  return U16(f->res + f->at.widthsAt + 2 * index);
}

}  // namespace

BOOL QVStampPrintable(const QVSTAMPREC* rec) {
  if (rec == nullptr) return FALSE;
  if (rec->kind != QVSTAMP_KIND_BITMAP && rec->kind != QVSTAMP_KIND_TEXT) return FALSE;
  return rec->size >= 1 && rec->size <= 100;
}

INT QVStampDensity(const QVSTAMPREC* rec) { return rec->density > 100 ? 100 : rec->density; }

void QVStampOffset(const QVSTAMPREC* rec, LONG pageW, LONG pageH, LONG* x, LONG* y) {
  // Half a side divided by 50 equals the whole side divided by 100. On a page 4000 wide an offsetX
  // of 10 adds 2000 * 10 / 100 = 200 at the centre, but 2000 * 10 / 50 = 400 in a corner.
  const LONG divisor = rec->position == QVSTAMP_POS_CENTRE ? 100 : 50;
  *x += (pageW / 2) * rec->offsetX / divisor;
  *y += (pageH / 2) * rec->offsetY / divisor;
}

INT QVStampGetBPP(WORD bitCount, DWORD compression) {
  if (compression == 1) return BMF_8RLE;
  if (compression == 2) return BMF_4RLE;
  switch (bitCount) {
    case 1: return BMF_1BPP;
    case 4: return BMF_4BPP;
    case 8: return BMF_8BPP;
    case 16: return BMF_16BPP;
    case 24: return BMF_24BPP;
    case 32: return BMF_32BPP;
    default: return -1;
  }
}

LONG QVStampLineBytes(WORD bitCount, LONG width) {
  switch (bitCount) {
    // Rounded up so that a partly used last byte counts: 9 pixels take (9 + 7) / 8 = 2 bytes here,
    // and 5 pixels at 4 bpp take 3.
    case 1: return (width + 7) / 8;
    case 4: return (width + 1) / 2;
    case 8: return width;
    case 16: return 2 * width;
    case 24: return 3 * width;
    case 32: return 4 * width;
    default: return -1;
  }
}

void QVStampAdjustDensity(BYTE* info, SIZE_T infoBytes, INT density) {
  if (info == nullptr || infoBytes < kInfoHeader) return;
  if (density < 0) density = 0;
  if (density > 100) density = 100;
  const WORD bitCount = U16(info + 14);
  if (bitCount >= 16) return;
  DWORD count = U32(info + 32);
  // A count of 0 in the header means the full table, 16 entries at 4 bpp for example. Whichever
  // count applies is then cut to the entries the block has room for.
  if (count == 0) count = TableSize(bitCount);
  const SIZE_T room = (infoBytes - kInfoHeader) / 4;
  if (count > room) count = static_cast<DWORD>(room);
  for (DWORD i = 0; i < count; ++i) {
    BYTE* e = info + kInfoHeader + 4 * i;
    // Only the three colour bytes change; the fourth byte of an entry is left alone. At density 50
    // a component of 0 becomes 255 - 127 = 128, while 255 stays 255 at any density; 0 turns the
    // whole table white and 100 changes nothing.
    for (int k = 0; k < 3; ++k) e[k] = static_cast<BYTE>(255 - (255 - e[k]) * density / 100);
  }
}

BOOL QVStampDescribe(const BYTE* info, SIZE_T infoBytes, const BYTE* bits, SIZE_T bitsBytes, BOOL padded,
                     QVSTAMPBMP* d) {
  if (info == nullptr || bits == nullptr || d == nullptr || infoBytes < kInfoHeader) return FALSE;
  // Clearing first is what makes the table entries not filled below black. The fields are set only
  // after the last check, so a FALSE from here on leaves the description all zero.
  std::memset(d, 0, sizeof *d);
  const LONG width = static_cast<LONG>(U32(info + 4));
  const LONG height = static_cast<LONG>(U32(info + 8));
  const WORD bitCount = U16(info + 14);
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return FALSE;
  // Nothing of a side of 0 can be fitted, and no absolute value of the
  // most negative height exists.
  if (width <= 0 || height == 0 || height == static_cast<LONG>(0x80000000u)) return FALSE;
  const LONG rows = height < 0 ? -height : height;
  const ULONGLONG line = static_cast<ULONGLONG>(QVStampLineBytes(bitCount, width));
  // Padding rounds up to a multiple of 4: a 24-bpp row of 5 pixels has 15 bytes and a pitch of 16,
  // so 10 rows need a block of 160 bytes.
  const ULONGLONG pitch = padded ? (line + 3) & ~3ull : line;
  // The pitch must fit the LONG it is stored in. With both factors below 2^31 the 64-bit product
  // cannot wrap, so the comparison with the block size holds for large dimensions too.
  if (pitch > 0x7FFFFFFF || pitch * static_cast<ULONGLONG>(rows) > bitsBytes) return FALSE;
  d->bitCount = bitCount;
  d->format = static_cast<ULONG>(QVStampGetBPP(bitCount, 0));
  d->colors = TableSize(bitCount);
  d->xlate = d->colors ? XO_TABLE : XO_TRIVIAL;
  // The file's table may be shorter than the bit count allows: the colours
  // it does not give are black, never bytes read past it.
  DWORD given = U32(info + 32);
  if (given == 0 || given > d->colors) given = d->colors;
  const SIZE_T room = (infoBytes - kInfoHeader) / 4;
  if (given > room) given = static_cast<DWORD>(room);
  // An entry lies in memory as blue, green, red and a reserved byte; read low byte first it gives
  // 0x00RRGGBB, and the mask drops the reserved byte. Bytes 10 20 30 in hex become 0x302010.
  for (DWORD i = 0; i < given; ++i) d->table[i] = U32(info + kInfoHeader + 4 * i) & 0xFFFFFF;
  // A negative height marks rows stored from the top down. The sign is kept only here, as the
  // description's height is the positive row count.
  d->topDown = height < 0;
  d->width = width;
  d->height = rows;
  d->pitch = static_cast<LONG>(pitch);
  d->bits = bits;
  return TRUE;
}

BOOL QVStampDrawInfo(const QVSTAMPREC* rec, LONG pageW, LONG pageH, LONG w, LONG h, LONG* x, LONG* y,
                     DWORD* ratio) {
  if (rec->position > QVSTAMP_POS_BOTTOMRIGHT || rec->size < 1 || rec->size > 100 || w < 0 || h < 0 || pageW < 0 ||
      pageH < 0)
    return FALSE;
  const LONG shorter = pageW < pageH ? pageW : pageH;
  const DWORD target = static_cast<DWORD>(static_cast<LONGLONG>(shorter) * rec->size / 100);
  // The bitmap's longer side is fitted to a share of the page's shorter side. On a 4800 x 6800
  // page, size 50 gives a target of 2400; with a factor of 1500 a 1600 x 800 bitmap becomes 2400 x
  // 1200 and, centred, starts at (1200, 2800) before the offsets.
  const DWORD r = QVGetAdjustRatio(static_cast<DWORD>(w > h ? w : h), target);
  const LONG sw = static_cast<LONG>(static_cast<ULONGLONG>(w) * r / 1000);
  const LONG sh = static_cast<LONG>(static_cast<ULONGLONG>(h) * r / 1000);
  LONG px = 0, py = 0;
  switch (rec->position) {
    case QVSTAMP_POS_CENTRE: px = (pageW - sw) / 2, py = (pageH - sh) / 2; break;
    case QVSTAMP_POS_TOPLEFT: break;
    case QVSTAMP_POS_TOPRIGHT: px = pageW - sw; break;
    case QVSTAMP_POS_BOTTOMLEFT: py = pageH - sh; break;
    // This can only be the bottom right corner, since larger positions were refused at the top.
    default: px = pageW - sw, py = pageH - sh; break;
  }
  QVStampOffset(rec, pageW, pageH, &px, &py);
  *x = px;
  *y = py;
  *ratio = r;
  return TRUE;
}

BOOL QVStampScrIParam(LONG res, SIZEL src, SIZEL out, INT* kind, INT* option, SIZEL* render) {
  WORD threshold;
  if (res == 600)
    threshold = 10;
  else if (res == 300)
    threshold = 20;
  else
    return FALSE;
  if (src.cx <= 0 || src.cy <= 0 || out.cx <= 0 || out.cy <= 0) return FALSE;
  // Factors in tenths, kept in 16 bits.
  const WORD rx = static_cast<WORD>(static_cast<LONGLONG>(out.cx) * 10 / src.cx);
  // The division truncates and the comparison is strict, so a factor must exceed the threshold by
  // a full tenth: at 600 dpi, 100 pixels printed on 109 give 10 and still count as not enlarged.
  const WORD ry = static_cast<WORD>(static_cast<LONGLONG>(out.cy) * 10 / src.cy);
  const bool printerX = rx > threshold, printerY = ry > threshold;
  // An axis left to the printer keeps its source size. At 600 dpi a 100 x 100 source printed at
  // 250 x 100 has factors 25 and 10, so it is rendered at 100 x 100 and, with only one axis
  // enlarged by the printer, sent as row differences.
  render->cx = printerX ? src.cx : out.cx;
  render->cy = printerY ? src.cy : out.cy;
  *kind = printerX && printerY ? QV_STAMP_KIND_BLOCK : QV_STAMP_KIND_ROWDIFF;
  *option = 1;
  return TRUE;
}

SURFOBJ* QVStampGrayImage(QVDEV* dev, const QVSTAMPBMP* d, SIZEL render, HBITMAP* phbm) {
  *phbm = nullptr;
  if (d == nullptr || d->bits == nullptr || render.cx <= 0 || render.cy <= 0) return nullptr;
  // The engine bitmap is laid over the caller's pixels without copying them, so d->bits must stay
  // allocated until the surface is deleted below. The cast is there only because the engine call
  // takes a non-const pointer.
  HBITMAP src = EngCreateBitmap(SIZEL{d->width, d->height}, d->pitch, d->format, d->topDown ? BMF_TOPDOWN : 0,
                                const_cast<BYTE*>(d->bits));
  SURFOBJ* so = src ? EngLockSurface(reinterpret_cast<HSURF>(src)) : nullptr;
  if (so == nullptr) {
    if (src) EngDeleteSurface(reinterpret_cast<HSURF>(src));
    return nullptr;
  }
  // The translation is the driver's own, made from the file's table; the
  // gray copy turns a copy of it (or of the pixels) gray, never the bitmap.
  ULONG table[256];
  std::memcpy(table, d->table, sizeof table);
  XLATEOBJ xlo{0, d->xlate, PAL_BGR, PAL_RGB, d->colors, d->colors ? table : nullptr};
  SURFOBJ* gray = QVGrayBitmap(dev, nullptr, so, nullptr, &xlo, nullptr, nullptr, render.cx, render.cy, FALSE, FALSE,
                               COLORONCOLOR, phbm);
  // The source surface is released whether or not the gray copy succeeded, and unlocked before it
  // is deleted. The caller finds a failure in the returned pointer.
  EngUnlockSurface(so);
  EngDeleteSurface(reinterpret_cast<HSURF>(src));
  return gray;
}

void QVStampImageAt(QVDEV* dev, LONG x, LONG y) {
  QVSetCP(dev->ps, dev->chnl, x, y);
  QVPrintChnl(dev->chnl, GS_V_caE, 0, 0, static_cast<INT>(dev->page->printWidth),
              static_cast<INT>(dev->page->printHeight));
  // The clip command was written straight to the channel, so the remembered clip has to be set by
  // hand to stay in step with the printer.
  dev->ps->rclClip = RECTL{0, 0, dev->page->printWidth, dev->page->printHeight};
}

// Used both for sizing the band buffer and for sending the bands, so the two cannot disagree on
// the method.
INT QVStampBandMethod(INT kind) { return kind == QV_STAMP_KIND_ROWDIFF ? QV_DST_ROWDIFF : QV_DST_BLOCK; }

void QVStampSendImage(QVDEV* dev, SURFOBJ* gray, SIZEL out, INT kind, INT option, BYTE* work) {
  const LONG xres = QVEffRes(dev->page), yres = dev->page->yRes >> dev->page->resShift;
  QVPrintChnl(dev->chnl, GS_V_drE, 9, static_cast<INT>(xres), static_cast<INT>(yres));
  QVSendGrayConversion(dev, kind, option);
  const LONG w = gray->sizlBitmap.cx, h = gray->sizlBitmap.cy;
  // w and h are the pixels that follow in the bands, out the size they cover on paper; any
  // difference between them is the enlargement left to the printer.
  QVPrintChnl(dev->chnl, GS "%d;%d;%d;%d;%d;%l;%l;%l;%l;%dscrI", 1, 1, 1, 0, kind, w, h, out.cx, out.cy, 0);
  QVSendGrayBands(dev, static_cast<const BYTE*>(gray->pvScan0), w, h, gray->lDelta, QVStampBandMethod(kind), FALSE,
                  work);
  QVPrintChnl(dev->chnl, GS "ecrI");
}

BOOL QVStampReadFont(const BYTE* res, DWORD size, QVSTAMPFONT* f) {
  if (res == nullptr || f == nullptr) return FALSE;
  std::memset(f, 0, sizeof *f);
  // This check has to come before the reads at fixed offsets below, which rely on the resource
  // having been accepted.
  if (!QVPFMLocate(res, size, &f->at) || f->at.cmdLength == 0) return FALSE;
  // The default character's width is read for the codes the font lacks.
  if (f->at.variable && res[34] > f->at.last - f->at.first + 1) return FALSE;
  // Only the pointer is kept, so the resource must not be released before the last character has
  // been measured and written.
  f->res = res;
  f->size = size;
  // The resource gives the default character relative to the first one: first 32 and a stored 14
  // make code 46.
  f->defaultChar = static_cast<BYTE>(f->at.first + res[34]);
  f->avgWidth = U16(res + 28);
  f->pixHeight = U16(res + 24);
  f->ascent = U16(res + 8);
  return TRUE;
}

DWORD QVStampText(const QVSTAMPREC* rec, const QVSTAMPFONT* f, CHAR* out) {
  DWORD n = 0;
  // The limit is tested before the byte is read, so a source without a NUL ends at its last byte.
  // Each byte yields exactly one, which keeps the length and leaves room for the closing NUL.
  while (n < QV_STAMP_SOURCE_SIZE && rec->source[n] != '\0') {
    // Taken as unsigned, so that codes from 0x80 up compare as 128 to 255 with the font's range
    // and not as negative numbers.
    const BYTE c = static_cast<BYTE>(rec->source[n]);
    out[n++] = static_cast<CHAR>(c < 0x20 || c < f->at.first || c > f->at.last ? f->defaultChar : c);
  }
  out[n] = '\0';
  return n;
}

DWORD QVStampTextFit(const QVSTAMPREC* rec, LONG pageW, LONG pageH, DWORD* width, DWORD* height, DWORD* ascent) {
  if (rec->size < 1 || rec->size > 100) return 0;
  const LONG longer = pageW > pageH ? pageW : pageH;
  const DWORD target = static_cast<DWORD>(static_cast<LONGLONG>(longer > 0 ? longer : 0) * rec->size / 100);
  // The factor comes from the width alone and must be computed before *width is overwritten.
  // Height and ascent follow it to keep the proportions: at 1500 a text of 2000 x 100 becomes 3000
  // x 150.
  const DWORD r = QVGetAdjustRatio(*width, target);
  *width = static_cast<DWORD>(static_cast<ULONGLONG>(*width) * r / 1000);
  *height = static_cast<DWORD>(static_cast<ULONGLONG>(*height) * r / 1000);
  *ascent = static_cast<DWORD>(static_cast<ULONGLONG>(*ascent) * r / 1000);
  return r;
}

BOOL QVStampTextPlace(const QVSTAMPREC* rec, LONG pageW, LONG pageH, LONG width, LONG height, LONG ascent, LONG* x,
                      LONG* y) {
  // Sine and cosine are integers scaled by 10000, hence the divisors below; the products are
  // formed in 64 bits.
  const LONGLONG s = QVSin(rec->angle), c = QVCos(rec->angle);
  const LONGLONG W = pageW, H = pageH, w = width, h = height, a = ascent;
  LONGLONG px, py;
  switch (rec->position) {
    case QVSTAMP_POS_CENTRE:
      // The turned box's centre on the page's centre.
      px = (W - w) / 2 + (w - (h * s + w * c) / 10000) / 2 + (a * s) / 10000;
      // Example: page 4000 x 6000, text 1000 x 200, ascent 150. At 0 degrees this gives (1500,
      // 3050), the plain centred box with the ascent added. At 90 degrees it gives (2050, 3500),
      // from where the text runs 1000 up to y 2500, evenly around the page's middle at 3000.
      py = (H - h) / 2 + h / 2 + (w * s - h * c) / 20000 + (a * c) / 10000;
      break;
    // In the corners the position comes from the unturned box; the ascent is added because y is
    // the baseline and not the top edge.
    case QVSTAMP_POS_TOPLEFT: px = 0, py = a; break;
    case QVSTAMP_POS_TOPRIGHT: px = W - w, py = a; break;
    case QVSTAMP_POS_BOTTOMLEFT: px = 0, py = H - h + a; break;
    case QVSTAMP_POS_BOTTOMRIGHT: px = W - w, py = H - h + a; break;
    default: return FALSE;
  }
  LONG lx = static_cast<LONG>(px), ly = static_cast<LONG>(py);
  QVStampOffset(rec, pageW, pageH, &lx, &ly);
  *x = lx;
  *y = ly;
  return TRUE;
}

void QVStampOutString(QVDEV* dev, const QVSTAMPFONT* f, const BYTE* text, DWORD count, LONG x, LONG y, INT angle,
                      DWORD ratio) {
  QVPrintChnl(dev->chnl, GS_V_caE, 0, 0, static_cast<INT>(dev->page->printWidth),
              static_cast<INT>(dev->page->printHeight));
  dev->ps->rclClip = RECTL{0, 0, dev->page->printWidth, dev->page->printHeight};
  QVPrintChnl(dev->chnl, GS "%dwmF", static_cast<INT>(static_cast<ULONGLONG>(f->avgWidth) * ratio / 1000));
  QVPrintChnl(dev->chnl, GS "%dhmF", static_cast<INT>(static_cast<ULONGLONG>(f->pixHeight) * ratio / 1000));
  const LONGLONG s = QVSin(angle), c = QVCos(angle);
  LONGLONG px = x, py = y;
  for (DWORD i = 0; i < count; ++i) {
    QVSetCP(dev->ps, dev->chnl, static_cast<LONG>(px), static_cast<LONG>(py));
    QVWriteCharChnl(dev->chnl, text[i]);
    // Advances are scaled by the same factor as the character size sent above, so spacing and
    // glyphs stay in proportion.
    const LONGLONG a = static_cast<LONGLONG>(static_cast<ULONGLONG>(Advance(f, text[i])) * ratio / 1000);
    px += c * a / 10000;
    // Page y grows downwards, so a positive angle climbs by subtracting. With a scaled advance of
    // 100, sine 5000 and cosine 8660, the next character stands 86 to the right and 50 higher.
    py -= s * a / 10000;
  }
}

DWORD QVStampStringWidth(const QVSTAMPFONT* f, const BYTE* text, DWORD count) {
  DWORD width = 0;
  // Measured with the same Advance that moves the output position, so the fitted width matches
  // what is written. A record's 260 bytes at 65535 each stay far below the range of a DWORD.
  for (DWORD i = 0; i < count; ++i) width += static_cast<DWORD>(Advance(f, text[i]));
  return width;
}

namespace {

// The bit count and compression of a mapped BMP file's header; FALSE when
// it is no BMP file or its header is neither 40 nor 12 bytes.
BOOL FileFormat(const QVFILEVIEW* view, WORD* bitCount, DWORD* compression) {
  const BYTE* f = static_cast<const BYTE*>(view->pView);
  // 26 bytes are the file header and the smallest info header together, which covers the reads for
  // a 12-byte header.
  if (f == nullptr || view->dwSize < 14 + 12 || f[0] != 'B' || f[1] != 'M' || U32(f + 2) == 0) return FALSE;
  const DWORD header = U32(f + 14);
  // The bit count and compression of this header reach to byte 33 of the file, so the longer
  // length is required before they are read. The 12-byte header has no compression field and is
  // reported as uncompressed.
  if (header == 40 && view->dwSize >= 14 + 40) {
    *bitCount = U16(f + 28);
    *compression = U32(f + 30);
    return TRUE;
  }
  if (header == 12) {
    *bitCount = U16(f + 24);
    *compression = 0;
    return TRUE;
  }
  return FALSE;
}

// The scaled gray image of a described bitmap at (x, y), output size out.
BOOL OutBmpCommandScrI(QVDEV* dev, const QVSTAMPDRV* drv, const QVSTAMPBMP* d, SIZEL out, LONG x, LONG y) {
  INT kind = 0, option = 0;
  SIZEL render{};
  // Refuses resolutions other than 600 and 300 before anything is allocated or sent.
  if (!QVStampScrIParam(QVEffRes(dev->page), SIZEL{d->width, d->height}, out, &kind, &option, &render)) return FALSE;
  HBITMAP hbm = nullptr;
  SURFOBJ* gray = QVStampGrayImage(dev, d, render, &hbm);
  if (gray == nullptr) return FALSE;
  // The band buffer is had before anything is sent: an image begun and
  // not ended would leave the printer waiting for its bands.
  BYTE* work = QVGrayBandBuffer(gray->sizlBitmap.cx, gray->sizlBitmap.cy, gray->lDelta, QVStampBandMethod(kind));
  if (work == nullptr) {
    EngUnlockSurface(gray);
    EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
    return FALSE;
  }
  // From here on there is no early return, so imageSetUp is always followed by imageDone and the
  // buffer and gray surface are always released.
  QVStampImageAt(dev, x, y);
  drv->imageSetUp(dev, drv->ctx);
  QVStampSendImage(dev, gray, out, kind, option, work);
  drv->imageDone(dev, drv->ctx);
  GlobalFree(work);
  EngUnlockSurface(gray);
  EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
  return TRUE;
}

// The selection, rotation, colour and characters of the text at (x, y).
BOOL OutTextCommand(QVDEV* dev, const QVSTAMPREC* rec, const QVSTAMPDRV* drv, const QVSTAMPFONT* f, const CHAR* text,
                    DWORD count, LONG x, LONG y, DWORD ratio) {
  // The font's code table must be there, though the text goes out as its
  // bytes are.
  if (f->at.codeTableId != 0 && !drv->codeTable(drv->ctx, f->at.codeTableId)) return FALSE;
  QVWriteBYTEChnl(dev->chnl, f->res + f->at.cmdAt, f->at.cmdLength);
  // A negative angle is sent as its positive equivalent, -45 as 315; the character positions are
  // still computed from the record's own angle.
  QVPrintChnl(dev->chnl, GS "%droF", rec->angle < 0 ? rec->angle + 360 : rec->angle);
  drv->textSetUp(dev, drv->ctx, QVStampDensity(rec));
  QVStampOutString(dev, f, reinterpret_cast<const BYTE*>(text), count, x, y, rec->angle, ratio);
  // The next device-font text selects its font, size, slant and angle again.
  QVResetTextState(dev->text);
  drv->textDone(dev, drv->ctx);
  return TRUE;
}

}  // namespace

BOOL QVStampPrintRecord(QVDEV* dev, const QVSTAMPREC* rec, LPCSTR path, const QVSTAMPDRV* drv) {
  if (!QVStampPrintable(rec)) return TRUE;
  return rec->kind == QVSTAMP_KIND_BITMAP ? QVStampPrintBmp(dev, rec, path, drv) : QVStampPrintTxt(dev, rec, drv);
}

BOOL QVStampPrintBmp(QVDEV* dev, const QVSTAMPREC* rec, LPCSTR path, const QVSTAMPDRV* drv) {
  // Tested again here because this function can be called without QVStampPrintRecord; the null
  // check also has to come before any use of the record.
  if (!QVStampPrintable(rec)) return TRUE;
  if (path == nullptr || path[0] == '\0') return FALSE;
  QVFILEVIEW view{};
  if (!drv->mapFile(drv->ctx, path, &view)) return FALSE;
  WORD bitCount = 0;
  DWORD compression = 0;
  LPVOID info = nullptr, pixels = nullptr;
  const INT format = FileFormat(&view, &bitCount, &compression) ? QVStampGetBPP(bitCount, compression) : -1;
  // The range shuts out the -1 of an unknown format, and the conversion is not tried on such a
  // file. Its results are global memory blocks of their own, which is why the view can be unmapped
  // before they are used.
  const BOOL converted = format >= BMF_1BPP && format <= BMF_8RLE && QVBitmapConvert(&view, &info, &pixels);
  drv->unmapFile(drv->ctx, &view);
  if (!converted) return FALSE;
  BYTE* inf = static_cast<BYTE*>(info);
  const SIZE_T infoBytes = GlobalSize(info);
  // Has to happen before QVStampDescribe, which copies the colour table; a later change to the
  // block would not reach the image.
  if (drv->lighten) QVStampAdjustDensity(inf, infoBytes, QVStampDensity(rec));
  // Rows of 1, 4, 8 and 24-bpp files keep the file's padding; the other
  // conversions deliver rows without it.
  const bool padded = compression == 0 && (bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24);
  QVSTAMPBMP d;
  LONG x = 0, y = 0;
  DWORD ratio = 0;
  BOOL ok = QVStampDescribe(inf, infoBytes, static_cast<const BYTE*>(pixels), GlobalSize(pixels), padded, &d) &&
            QVStampDrawInfo(rec, dev->page->printWidth, dev->page->printHeight, d.width, d.height, &x, &y, &ratio);
  if (ok) {
    const SIZEL out{static_cast<LONG>(static_cast<ULONGLONG>(d.width) * ratio / 1000),
                    static_cast<LONG>(static_cast<ULONGLONG>(d.height) * ratio / 1000)};
    // A mark too small for one pixel on either axis prints nothing.
    if (out.cx > 0 && out.cy > 0) OutBmpCommandScrI(dev, drv, &d, out, x, y);
  }
  // d.bits points into the pixel block, so both blocks are freed only after the image has been
  // sent.
  GlobalFree(info);
  GlobalFree(pixels);
  return ok;
}

BOOL QVStampPrintTxt(QVDEV* dev, const QVSTAMPREC* rec, const QVSTAMPDRV* drv) {
  if (!QVStampPrintable(rec)) return TRUE;
  if (rec->source[0] == '\0') return TRUE;
  DWORD size = 0;
  const BYTE* res = drv->fontMetrics(drv->ctx, rec->fontId, &size);
  if (res == nullptr) return FALSE;
  QVSTAMPFONT f;
  BOOL ok = QVStampReadFont(res, size, &f);
  CHAR text[QV_STAMP_SOURCE_SIZE + 1];
  // After a failed font read neither the text nor the width is computed, and the 0 stands in for
  // both, so the code below is skipped but the resource is still released.
  const DWORD count = ok ? QVStampText(rec, &f, text) : 0;
  DWORD width = ok ? QVStampStringWidth(&f, reinterpret_cast<const BYTE*>(text), count) : 0;
  // A text without width cannot be fitted, so it is refused before a factor is asked for.
  ok = ok && width > 0;
  if (ok) {
    DWORD h = f.pixHeight, a = f.ascent;
    const LONG pw = dev->page->printWidth, ph = dev->page->printHeight;
    const DWORD ratio = QVStampTextFit(rec, pw, ph, &width, &h, &a);
    LONG x = 0, y = 0;
    // The chain stops at the first failure and output is its last link, so a factor of 0 or an
    // unknown position sends nothing.
    ok = ratio != 0 &&
         QVStampTextPlace(rec, pw, ph, static_cast<LONG>(width), static_cast<LONG>(h), static_cast<LONG>(a), &x, &y) &&
         OutTextCommand(dev, rec, drv, &f, text, count, x, y, ratio);
  }
  drv->release(drv->ctx, res);
  return ok;
}
