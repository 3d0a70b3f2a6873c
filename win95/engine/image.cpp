// Gray images and masks placed on the page: argument checks, two-level gray
// images turned into masks, ownership of mask bits, and the geometry that
// maps the bitmap through its image matrix and the current transform onto a
// device quadrilateral filled with the image paint.
#include "win95/engine/image.h"

#include <cstring>

#include "win95/engine/fill.h"
#include "win95/engine/filldisp.h"
#include "win95/engine/job.h"
#include "win95/engine/paint.h"
#include "win95/engine/spans.h"

namespace {

bool IsTwoLevel(BYTE v) { return v == 0 || v == 255; }

// The sampled pixels of an 8-bit image are all 0 or 255.
bool SamplesTwoLevel(const PGEBitmap* im) {
  const LONG W = im->width, H = im->height, B = im->bytesPerRow;
  const BYTE* p = im->bits;
  if (!IsTwoLevel(p[0]) || !IsTwoLevel(p[static_cast<size_t>(H - 1) * B + (W - 1)])) return false;
  const LONG rows[3] = {H / 3, 2 * H / 3, H / 2};
  for (LONG r : rows) {
    const BYTE* row = p + static_cast<size_t>(r) * B;
    if (W > 4) {
      if (!IsTwoLevel(row[W / 4]) || !IsTwoLevel(row[3 * W / 4])) return false;
    } else if (!IsTwoLevel(row[W / 2])) {
      return false;
    }
  }
  return true;
}

// The mask of an 8-bit two-level image (0 paints); null when a pixel is gray
// or memory runs out.
BYTE* ConvertToMask(const PGEBitmap* im, bool* gray) {
  const LONG W = im->width, H = im->height, stride = (W + 7) / 8;
  BYTE* mask = static_cast<BYTE*>(EngAllocZero(static_cast<size_t>(stride) * H));
  *gray = false;
  if (!mask) return nullptr;
  for (LONG y = 0; y < H; ++y) {
    const BYTE* row = im->bits + static_cast<size_t>(y) * im->bytesPerRow;
    BYTE* out = mask + static_cast<size_t>(y) * stride;
    for (LONG x = 0; x < W; ++x) {
      if (row[x] == 0) out[x / 8] = static_cast<BYTE>(out[x / 8] | (0x80 >> (x % 8)));
      else if (row[x] != 255) {
        EngFree(mask);
        *gray = true;
        return nullptr;
      }
    }
  }
  return mask;
}

bool RowsLongEnough(const PGEBitmap* b) {
  return int64_t(b->bytesPerRow) * 8 >= int64_t(b->width) * b->bitsPerPixel;
}

}  // namespace

LONG PlaceImage(const PGEBitmap* bm, const float M[6], bool isMask, GraphicsState* gs, PageObject* page) {
  const TransformRecord& ct = gs->transform;
  float T[6];
  if (ct.matrixClass == kMatrixTranslate) {
    std::memcpy(T, M, sizeof T);
    T[4] += ct.tx;
    T[5] += ct.ty;
  } else {
    const float s[6] = {ct.a, ct.b, ct.c, ct.d, ct.tx, ct.ty};
    ConcatTransform(M, s, T);
  }
  const float a = T[0], b = T[1], c = T[2], d = T[3];
  const float W = static_cast<float>(bm->width), H = static_cast<float>(bm->height);
  // A mirrored axis covers the pixel of its origin.
  const float adjX = (a < 0 || c < 0) ? 1.0f : 0.0f, adjY = (b < 0 || d < 0) ? 1.0f : 0.0f;
  const float tx = T[4] + adjX, ty = T[5] + adjY;
  float P[4][2];
  FillState* fs = FillStateOf(page);
  if (!fs) return PGE_ERR_NOMEMORY;
  if (b == 0 && c == 0) {
    P[0][0] = tx, P[0][1] = ty;
    P[1][0] = tx + W * a, P[1][1] = ty;
    P[2][0] = tx + W * a, P[2][1] = ty + H * d;
    P[3][0] = tx, P[3][1] = ty + H * d;
    fs->oneTrapezoid = 1;
  } else if (a == 0 && d == 0) {
    P[0][0] = tx, P[0][1] = ty;
    P[1][0] = tx, P[1][1] = ty + W * b;
    P[2][0] = tx + H * c, P[2][1] = ty + W * b;
    P[3][0] = tx + H * c, P[3][1] = ty;
    fs->oneTrapezoid = 1;
  } else {
    P[0][0] = tx, P[0][1] = ty;
    P[1][0] = tx + W * a, P[1][1] = ty + W * b;
    P[2][0] = tx + W * a + H * c, P[2][1] = ty + W * b + H * d;
    P[3][0] = tx + H * c, P[3][1] = ty + H * d;
    fs->oneTrapezoid = 0;
  }
  float box[4] = {P[0][0], P[0][0], P[0][1], P[0][1]};
  for (const auto& q : P) {
    box[0] = q[0] < box[0] ? q[0] : box[0];
    box[1] = q[0] > box[1] ? q[0] : box[1];
    box[2] = q[1] < box[2] ? q[1] : box[2];
    box[3] = q[1] > box[3] ? q[1] : box[3];
  }
  const LONG where = ClassifyFloatBox(box, gs->clipBoxF);
  if (where == kBoxOutside) return PGE_OK;

  // The inverse maps device pixels back into the bitmap.
  const float det = a * d - b * c;
  if (det == 0) return PGE_ERR_PARAM;
  TransformRecord tr{};
  tr.a = a, tr.b = b, tr.c = c, tr.d = d, tr.tx = T[4], tr.ty = T[5];
  float inv[6];
  InvertMatrix(&tr, det, kMatrixGeneral, inv);
  LONG inverse[6];
  for (int i = 0; i < 6; ++i) inverse[i] = To16(inv[i]);

  SourceDescriptor src{};
  src.bits = bm->bits;
  src.width = bm->width;
  src.height = bm->height;
  src.bitsPerPixel = bm->bitsPerPixel;
  LONG units = bm->bytesPerRow;
  if (!isMask) {
    src.rowFormat = kRowsGray;
  } else if (bm->bytesPerRow % 4 == 0) {
    src.rowFormat = kRowsDwords;
    units = bm->bytesPerRow / 4;
  } else if (bm->bytesPerRow % 2 == 0) {
    src.rowFormat = kRowsWords;
    units = bm->bytesPerRow / 2;
  } else {
    src.rowFormat = kRowsBytes;
  }
  // The paint's row length is 16 bits in its units: a row it cannot hold
  // would be painted from the wrong bytes, so it is refused.
  if (units > 0x7FFF) return PGE_ERR_PARAM;
  src.rowLength = static_cast<SHORT>(units);
  LONG r = PaintSetup(&src, inverse, gs, page);
  if (r) return r;
  if (page->operandKind == kOperandNothing) return PGE_OK;

  LONG pts[4][2];
  auto fill = [&]() {
    for (int i = 0; i < 4; ++i) {
      pts[i][0] = To16(P[i][0]);
      pts[i][1] = To16(P[i][1]);
    }
    return FillQuadrilateral(pts, gs->clip, gs->clipBox, kSinkCentre, page);
  };
  if (where == kBoxInside) {
    r = fill();
  } else {
    const LONG limits = ClassifyFloatBox(box, kCoordLimitBox);
    if (limits == kBoxOutside) return PGE_OK;
    if (limits == kBoxInside) {
      r = fill();
    } else {
      auto clamp = [](float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; };
      for (int i = 0; i < 4; ++i) {
        pts[i][0] = To16(clamp(P[i][0], kCoordLimitBox[0], kCoordLimitBox[1]));
        pts[i][1] = To16(clamp(P[i][1], kCoordLimitBox[2], kCoordLimitBox[3]));
      }
      for (int i = 0; i < 4 && r == 0; ++i) {
        const int j = (i + 1) % 4;
        r = AddEdge(pts[i][0], pts[i][1], pts[j][0], pts[j][1], page);
      }
      if (r) {
        ClearEdges(page);
        return r;
      }
      EndSubpathEdges(page);
      r = FillEdgesNonzero(gs->clip, gs->clipBox, kSinkCentre, page);
    }
  }
  if (r) return r;
  return FlushAllSpans(page);
}

namespace {

DWORD PutMask(const PGEBitmap* mask, LONG x, LONG y, LONG w, LONG h, WORD ownership, GraphicsState* gs,
              PageObject* page) {
  BYTE* owned = ownership == 1 ? const_cast<BYTE*>(mask->bits) : nullptr;
  if (!gs || !page || mask->width < 1 || mask->height < 1 || mask->bytesPerRow < 1 || mask->bitsPerPixel != 1 ||
      !RowsLongEnough(mask) || !mask->bits) {
    EngFree(owned);
    return PGE_ERR_PARAM;
  }
  page->imageOwnership = ownership;
  ShareRecord* share = nullptr;
  if (ownership == 1) {
    share = static_cast<ShareRecord*>(EngAllocZero(sizeof(ShareRecord)));
    if (!share) {
      EngFree(owned);
      return PGE_ERR_NOMEMORY;
    }
    share->count = 0;
    share->pending = 1;
    share->bits = owned;
  }
  page->imageShare = share;
  const float m[6] = {static_cast<float>(w) / static_cast<float>(mask->width), 0, 0,
                      static_cast<float>(h) / static_cast<float>(mask->height), static_cast<float>(x),
                      static_cast<float>(y)};
  const LONG status = PlaceImage(mask, m, true, gs, page);
  if (share) {
    share->pending = 0;
    // No band item took the bits (they were drawn or copied), or every item
    // that did is gone already: they go now; else the last item frees them.
    if (page->imageOwnership == 1 || (page->imageOwnership == 2 && share->count <= 0)) {
      EngFree(share->bits);
      EngFree(share);
    }
  }
  page->imageShare = nullptr;
  page->imageOwnership = 0;
  return static_cast<DWORD>(status);
}

}  // namespace

KRT_EXPORT DWORD PGEPutImageMask(const PGEBitmap* mask, LONG x, LONG y, LONG w, LONG h, WORD ownership,
                                 PGEHANDLE inst) {
  if (!mask) return PGE_ERR_PARAM;
  // Only 0 (the client keeps the bits) and 1 (the engine takes them) exist;
  // bits offered any other way are neither taken nor freed.
  if (ownership > 1) return PGE_ERR_PARAM;
  return PutMask(mask, x, y, w, h, ownership, TopGState(inst), CurrentPage(inst));
}

KRT_EXPORT DWORD PGEPutImage(const PGEBitmap* im, LONG x, LONG y, LONG w, LONG h, PGEHANDLE inst) {
  GraphicsState* gs = TopGState(inst);
  PageObject* page = CurrentPage(inst);
  if (!gs || !page || !im || !im->bits) return PGE_ERR_PARAM;
  if (im->width < 1 || im->height < 1 || im->bytesPerRow < 1 || im->reserved != 0) return PGE_ERR_PARAM;
  const BYTE bpp = im->bitsPerPixel;
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8) return PGE_ERR_PARAM;
  if (!RowsLongEnough(im)) return PGE_ERR_PARAM;
  if (bpp == 8 && SamplesTwoLevel(im)) {
    bool gray = false;
    BYTE* mask = ConvertToMask(im, &gray);
    if (mask) {
      const PGEBitmap m{mask, im->width, im->height, static_cast<WORD>((im->width + 7) / 8), 1, 0, 0};
      return PutMask(&m, x, y, w, h, 1, gs, page);
    }
    if (!gray) return PGE_ERR_NOMEMORY;
  }
  page->imageShare = nullptr;
  const float m[6] = {static_cast<float>(w) / static_cast<float>(im->width), 0, 0,
                      static_cast<float>(h) / static_cast<float>(im->height), static_cast<float>(x),
                      static_cast<float>(y)};
  return static_cast<DWORD>(PlaceImage(im, m, false, gs, page));
}
