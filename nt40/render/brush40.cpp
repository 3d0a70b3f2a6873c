// Brush realisation and selection of rendr40. The realised brush is the
// same record as rendr351's, made by the shared brush code.
#include "nt40/render/brush40.h"

#include <cstring>

#include "nt351/render/core/brush.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/clip.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/overlay.h"
#include "nt40/render/entries40.h"
#include "nt40/render/rop40.h"
#include "nt40/render/vpath40.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/eng40.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/engsurf.h"

#define QV40_SOLID_INDEX 6
#define QV40_WHITE 0x00FFFFFFu
#define QV40_ROP4_PATCOPY 0xF0F0u

namespace {

struct Brush {
  ULONG index;  // 0..5 hatch, 6 solid, above a pattern
  ULONG color;  // solid colour
  const QVRBRUSH* rb;
  ULONG Entry(ULONG i) const {
    if (rb == nullptr || i >= rb->palSize) return 0;
    ULONG v;
    std::memcpy(&v, reinterpret_cast<const BYTE*>(rb) + rb->palOffset + 4 * i, sizeof v);
    return v;
  }
};

bool Fetch(BRUSHOBJ* pbo, Brush* b) {
  if (pbo == nullptr) return false;
  if (pbo->iSolidColor != 0xFFFFFFFFu) {
    *b = Brush{QV40_SOLID_INDEX, pbo->iSolidColor, nullptr};
    return true;
  }
  const auto* rb = static_cast<const QVRBRUSH*>(pbo->pvRbrush ? pbo->pvRbrush : BRUSHOBJ_pvGetRbrush(pbo));
  if (rb == nullptr) return false;
  *b = Brush{rb->hatch, 0, rb};
  return true;
}

void Rgb(ULONG c, BYTE out[3]) {
  out[0] = static_cast<BYTE>(c);
  out[1] = static_cast<BYTE>(c >> 8);
  out[2] = static_cast<BYTE>(c >> 16);
}

bool BlackOrWhite(ULONG c) { return c == 0 || c == QV40_WHITE; }

void SelectColor(PQVPDEV40 pdev, INT space, INT object, ULONG color) {
  BYTE rgb[3];
  Rgb(color, rgb);
  QVSelectPenOrBrush(&pdev->geom, &pdev->ps, &pdev->chnl, &pdev->ovl, TRUE, space, object, FALSE, rgb, 0);
}

void SelectPattern(PQVPDEV40 pdev, INT space, INT object, ULONG color, WORD pattern) {
  BYTE rgb[3];
  Rgb(color, rgb);
  QVSelectPenOrBrush(&pdev->geom, &pdev->ps, &pdev->chnl, &pdev->ovl, TRUE, space, object, TRUE, rgb, pattern);
}

// The number a pattern is downloaded as: forms being created have their own.
INT DownloadNumber(PQVPDEV40 pdev, INT pattern) { return QVOvlIsCreate(&pdev->ovl, QV_OVL_ANY) ? pattern + 16 : pattern; }

// Hatch style h as printer pattern h, once between two clearings of the
// download mask, in the polarity it is first needed.
void DownloadHatch(PQVPDEV40 pdev, ULONG h, bool complement) {
  if (pdev->ps.hatchMask & (1u << h)) return;
  QVCHNL* c = &pdev->chnl;
  const INT number = DownloadNumber(pdev, static_cast<INT>(h));
  if (pdev->geom.dpiX < 600) {
    BYTE tile[32];
    for (int i = 0; i < 32; ++i) tile[i] = complement ? static_cast<BYTE>(~HatchPattern[h][i]) : HatchPattern[h][i];
    QVPrintChnl(c, GS "%d;%d;%d;%dsp{E", 32, number, 16, 16);
    QVWriteBYTEChnl(c, tile, 32);
  } else {
    QVPrintChnl(c, GS "%d;%d;%d;%dsp{E", 128, number, 32, 32);
    for (int row = 0; row < 32; ++row) {
      BYTE four[4];
      for (int i = 0; i < 4; ++i) {
        const BYTE v = HatchPattern32[h][row * 4 + i];
        four[i] = complement ? static_cast<BYTE>(~v) : v;
      }
      QVWriteBYTEChnl(c, four, 4);
    }
  }
  pdev->ps.hatchMask |= 1u << h;
}

bool EightByEightBlackAndWhite(const Brush& b) {
  return b.rb->width == 8 && b.rb->height == 8 && b.rb->format == BMF_1BPP && BlackOrWhite(b.Entry(0)) &&
         BlackOrWhite(b.Entry(1));
}

// The 8 x 8 pattern as the 16 x 16 user pattern; FALSE when memory is short
// (nothing sent).
bool DownloadUserPattern(PQVPDEV40 pdev, const Brush& b) {
  const BYTE* bits = reinterpret_cast<const BYTE*>(b.rb + 1);
  BYTE* tile = PatternFill(bits, b.rb->flags != BMF_TOPDOWN, 8, 8, 16, 16);
  if (tile == nullptr) return false;
  QVPrintChnl(&pdev->chnl, GS "%d;%d;%d;%dsp{E", 32, DownloadNumber(pdev, QV40_USER_PATTERN), 16, 16);
  QVWriteBYTEChnl(&pdev->chnl, tile, 32);
  QV40PoolFree(tile);
  return true;
}

// A 24-bpp bitmap in user memory with the brush's bitmap flags, filled with
// the brush from org; the invert flag fills it with the brush's inversion
// over the engine's zeroed pixels, which comes out the same.
SURFOBJ* BrushBitmap(BRUSHOBJ* pbo, POINTL* org, const Brush& b, LONG cx, LONG cy, BOOL invert, HBITMAP* phbm) {
  *phbm = EngCreateBitmap(SIZEL{cx, cy}, 0, BMF_24BPP, (b.rb->flags & BMF_TOPDOWN) | BMF_USERMEM, nullptr);
  SURFOBJ* so = *phbm ? EngLockSurface(reinterpret_cast<HSURF>(*phbm)) : nullptr;
  RECTL all{0, 0, cx, cy};
  if (so == nullptr ||
      !EngBitBlt(so, nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr, pbo, org, invert ? 0x5A5A : 0xF0F0)) {
    if (so) EngUnlockSurface(so);
    if (*phbm) EngDeleteSurface(reinterpret_cast<HSURF>(*phbm));
    *phbm = nullptr;
    return nullptr;
  }
  return so;
}

// Any other pattern on a printer with raster operations: a tile of the
// brush halftoned by the engine onto the device surface, where the
// copy-bits entry downloads and selects it as the user pattern.
bool HalftonedTile(PQVPDEV40 pdev, BRUSHOBJ* pbo, POINTL* org, const Brush& b, BOOL invert) {
  const LONG n = pdev->geom.dpiX == 300 ? 16 : 32;
  HBITMAP bm = nullptr;
  SURFOBJ* tile = BrushBitmap(pbo, org, b, n, n, invert, &bm);
  if (tile == nullptr || pdev->currentSurface == nullptr) {
    if (tile) {
      EngUnlockSurface(tile);
      EngDeleteSurface(reinterpret_cast<HSURF>(bm));
    }
    return false;
  }
  RECTL all{0, 0, n, n};
  POINTL zero{0, 0};
  pdev->rop.flags |= QV40R_STRETCH_TILE;
  const BOOL ok = EngStretchBlt(pdev->currentSurface, tile, nullptr, nullptr, nullptr, &pdev->colorAdjust, &zero, &all,
                                &all, nullptr, HALFTONE);
  // A tile the copy-bits entry did not take leaves no capture waiting.
  const bool taken = !(pdev->rop.flags & QV40R_STRETCH_TILE);
  pdev->rop.flags &= ~ULONG(QV40R_STRETCH_TILE);
  EngUnlockSurface(tile);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  return ok && taken;
}

// Any other pattern on a printer without raster operations: the brush
// drawn as an image over the bounds through the bit-block output.
bool PatternImage(PQVPDEV40 pdev, BRUSHOBJ* pbo, POINTL* org, const Brush& b, RECTL* prcl, BOOL invert, CLIPOBJ* pco,
                  SURFOBJ* psoMask, POINTL* pptlMask) {
  if (prcl == nullptr || pdev->currentSurface == nullptr) return false;
  const LONG cx = prcl->right - prcl->left, cy = prcl->bottom - prcl->top;
  if (cx <= 0 || cy <= 0) return true;
  // The brush keeps its place on the page: the bitmap's pixel (0, 0) is
  // the bounds' top-left.
  POINTL at{(org ? org->x : 0) - prcl->left, (org ? org->y : 0) - prcl->top};
  HBITMAP bm = nullptr;
  SURFOBJ* image = BrushBitmap(pbo, &at, b, cx, cy, invert, &bm);
  if (image == nullptr) return false;
  POINTL zero{0, 0};
  RECTL target = *prcl;
  const BOOL ok = DrvBitBlt(pdev->currentSurface, image, psoMask, pco, nullptr, &target, &zero,
                            psoMask ? pptlMask : nullptr, nullptr, nullptr, psoMask ? 0xCCAA : 0xCCCC);
  EngUnlockSurface(image);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  return ok != FALSE;
}

// A coloured hatch under a pattern copy: the colour painted first, through
// the clip, and the caller's pattern copy then combined with it.
void PaintHatchColor(PQVPDEV40 pdev, CLIPOBJ* pco, RECTL* prcl, ULONG color, INT space) {
  QVCHNL* c = &pdev->chnl;
  const INT clip = QVbDoClipObj(pdev, pco, nullptr);
  SelectColor(pdev, space, 0, color);
  QVOutputPGIAdjust(QVDevice40(pdev));
  QVPrintChnl(c, GS "%ddmG", 1);
  QVNewSelectRop3(&pdev->rop, &pdev->ps, c);
  // The blit callers' rectangles are exclusive, like the clip's: both are
  // pulled in by one pixel.
  auto rect = [&](const RECTL& r) {
    QVPrintChnl(c, GS "%d;%d;%d;%d;%drG", static_cast<INT>(r.left), static_cast<INT>(r.top),
                static_cast<INT>(r.right - 1), static_cast<INT>(r.bottom - 1), 0);
  };
  if (clip == QV_CLIP_ENUM) {
    QVDoClipRect(QVDevice40(pdev)->page, &pdev->ps, c, nullptr);
    QVForEachClipRect(c, pco, [&](const RECTL& r) {
      rect(r);
      return true;
    });
  } else if (prcl) {
    rect(*prcl);
  }
  if (clip == QV_CLIP_PATH) QVPrintChnl(c, GS_C_1cmE);
  pdev->rop.flags |= QV40R_PATCOPY_AS_A0;
}

INT Rop3Printer(PQVPDEV40 pdev, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, const Brush& b, ULONG rop, RECTL* prcl,
                BOOL invert, BOOL punt, CLIPOBJ* pco, INT object) {
  const INT space = (pdev->flags1 & QV40P1_FINESHADE) ? 1 : 0;
  QVDEV* dev = QVDevice40(pdev);
  if (b.index < QV40_SOLID_INDEX) {
    const ULONG test = invert ? b.Entry(1) : b.Entry(0);
    if (punt && !BlackOrWhite(test)) return QV_PAT_DONE;
    if (!BlackOrWhite(test) && rop == QV40_ROP4_PATCOPY) PaintHatchColor(pdev, pco, prcl, test, space);
    const ULONG sel = invert ? b.Entry(0) : b.Entry(1);
    DownloadHatch(pdev, b.index, invert);
    SelectPattern(pdev, space, object, sel, static_cast<WORD>(b.index));
    QVOutputPGIAdjust(dev);
    return QV_PAT_READY;
  }
  if (b.index == QV40_SOLID_INDEX) {
    SelectColor(pdev, space, object, b.color);
    QVOutputPGIAdjust(dev);
    return QV_PAT_READY;
  }
  if (punt) return QV_PAT_DONE;
  if (!EightByEightBlackAndWhite(b)) return HalftonedTile(pdev, pbo, pptlBrushOrg, b, invert) ? QV_PAT_READY : QV_PAT_FAIL;
  if (!DownloadUserPattern(pdev, b)) return QV_PAT_FAIL;
  pdev->ps.selPattern = -1;  // pattern 160 holds something new
  SelectPattern(pdev, space, 0, 0, QV40_USER_PATTERN);
  QVOutputPGIAdjust(dev);
  return QV_PAT_READY;
}

INT MixPrinter(PQVPDEV40 pdev, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, const Brush& b, ULONG rop, RECTL* prcl,
               BOOL invert, BOOL punt, CLIPOBJ* pco, SURFOBJ* psoMask, POINTL* pptlMask, INT object) {
  QVDEV* dev = QVDevice40(pdev);
  QVCHNL* c = &pdev->chnl;
  const ULONG low = rop & 0xFF, back = (rop >> 8) & 0xFF;
  const ULONG code = low < 16 ? low : back;
  if (code == 1 || code == 16) {
    SelectColor(pdev, 0, object, code == 1 ? 0 : QV40_WHITE);
    QVOutputPGIAdjust(dev);
    QVSetBkMode(&pdev->ps, c, 100);
    return QV_PAT_READY;
  }
  const INT bk = code == 13 ? (back == 11 ? 1 : 100) : code == 0xAA ? 1 : code == 0xF0 ? 2 : 1;
  QVSetBkMode(&pdev->ps, c, bk);
  const bool fineshade = (pdev->flags1 & QV40P1_FINESHADE) != 0;
  if (b.index < QV40_SOLID_INDEX) {
    const ULONG sel = invert ? b.Entry(0) : b.Entry(1);
    if (back == 11) QVSetBkMode(&pdev->ps, c, 1);
    const INT space = pdev->ps.bkModeSent == 2 && fineshade ? 1 : 0;
    if ((sel & QV40_WHITE) == QV40_WHITE) {
      SelectColor(pdev, space, object, QV40_WHITE);
    } else {
      DownloadHatch(pdev, b.index, false);
      SelectPattern(pdev, space, object, sel, static_cast<WORD>(b.index));
    }
    QVOutputPGIAdjust(dev);
    return QV_PAT_READY;
  }
  if (b.index == QV40_SOLID_INDEX) {
    SelectColor(pdev, pdev->ps.bkModeSent == 2 && fineshade ? 1 : 0, object, b.color);
    QVOutputPGIAdjust(dev);
    return QV_PAT_READY;
  }
  if (punt) return QV_PAT_DONE;
  if (!EightByEightBlackAndWhite(b) || psoMask != nullptr || fineshade)
    return PatternImage(pdev, pbo, pptlBrushOrg, b, prcl, invert, pco, psoMask, pptlMask) ? QV_PAT_DONE : QV_PAT_FAIL;
  if (!DownloadUserPattern(pdev, b)) return QV_PAT_FAIL;
  QVSetBkMode(&pdev->ps, c, 2);
  SelectPattern(pdev, 0, 0, 0, QV40_USER_PATTERN);
  return QV_PAT_READY;
}

}  // namespace

BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ* pxlo, ULONG iHatch) {
  PQVPDEV40 pdev = QVSurfPDev40(psoTarget);
  if (pdev == nullptr) return FALSE;
  pdev->currentSurface = psoTarget;
  return QVRealizeBrush(pbo, psoPattern, pxlo, iHatch);
}

BYTE* PatternFill(const BYTE* bits, BOOL flip, ULONG, ULONG, ULONG tileWidth, ULONG tileHeight) {
  auto* rows = static_cast<BYTE*>(QV40PoolAlloc(8));
  const ULONG stride = (tileWidth + 7) / 8;
  const ULONG size = stride * tileHeight;
  auto* tile = rows ? static_cast<BYTE*>(QV40PoolAlloc(size ? size : 1)) : nullptr;
  if (tile == nullptr) {
    if (rows) QV40PoolFree(rows);
    return nullptr;
  }
  for (int r = 0; r < 8; ++r) rows[flip ? 7 - r : r] = static_cast<BYTE>(~bits[r * 4]);
  for (ULONG y = 0; y < tileHeight; ++y)
    for (ULONG x = 0; x < stride; ++x) tile[y * stride + x] = rows[y % 8];
  QV40PoolFree(rows);
  return tile;
}

INT QVPatFill(PQVPDEV40 pdev, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG rop, RECTL* prclBounds, BOOL invert,
              BOOL punt, CLIPOBJ* pco, INT object, SURFOBJ* psoMask, POINTL* pptlMask) {
  Brush b{};
  if (!Fetch(pbo, &b)) return QV_PAT_FAIL;
  if (pdev->flags1 & QV40P1_ROP3)
    return Rop3Printer(pdev, pbo, pptlBrushOrg, b, rop, prclBounds, invert, punt, pco, object);
  return MixPrinter(pdev, pbo, pptlBrushOrg, b, rop, prclBounds, invert, punt, pco, psoMask, pptlMask, object);
}
