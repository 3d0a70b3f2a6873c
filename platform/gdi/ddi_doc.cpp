// Document, page and drawing calls of a printer device context.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <new>
#include <utility>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/ddi_draw.h"
#include "platform/gdi/engdraw.h"
#include "platform/gdi/engsurf.h"
#include "platform/spooler/spooler.h"

namespace {

// Runs a print job through a driver's function table and keeps the spooler's job and pages in step
// with it. A PDEV and its surface come first; then a document is started, pages are opened, drawn
// on and sent, and the document is ended or aborted, with inDoc and inPage in the shared PDEV
// refusing calls out of order. The drawing calls check their arguments, build a KrtDrawOp and hand
// it to Draw, which applies the clip region and dispatches it. On a banding surface the requests
// go to a journal that is replayed when the page is sent.
BOOL Fail(DWORD err) {
  SetLastError(err);
  return FALSE;
}

// A drawing request of the open page, under the device context's clip
// region and its own.
BOOL Draw(KRT_DDI_PDEV* pdev, KrtDrawOp op) {
  // inPage is set by a successful KrtDdiStartPage and cleared by KrtDdiSendPage and
  // KrtDdiAbortDoc, so drawing outside that span is refused.
  if (pdev == nullptr || !pdev->inPage) return Fail(ERROR_INVALID_PARAMETER);
  // A banding surface only ever holds one band: the page is recorded.
  SURFOBJ* pso = pdev->hBandJournal ? pdev->psoJournal : KrtDdiSurface(pdev);
  if (pso == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (pdev->cClip) {
    std::vector<RECTL> meet;
    // An empty op.clip means the request has no clip of its own, and the region applies alone.
    // Otherwise each pair of rectangles is intersected: {0, 0, 100, 100} with {50, 50, 200, 200}
    // gives {50, 50, 100, 100}.
    if (op.clip.empty()) {
      meet.assign(pdev->clip, pdev->clip + pdev->cClip);
    } else {
      for (const RECTL& a : op.clip)
        for (ULONG i = 0; i < pdev->cClip; ++i) {
          const RECTL& b = pdev->clip[i];
          const RECTL m{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                        std::min(a.bottom, b.bottom)};
          // Right and bottom are exclusive, so rectangles that merely touch share no pixel and add
          // nothing.
          if (m.left < m.right && m.top < m.bottom) meet.push_back(m);
        }
      // An empty list reads as "no clip" above, so it must not be passed on as the result of an
      // intersection.
      if (meet.empty()) return TRUE;  // drawn, and nothing of it shows
    }
    op.clip = std::move(meet);
  }
  return KrtEngDispatch(pso, std::move(op), POINTL{0, 0}, nullptr);
}

// The recorded page played into the band surface band by band, from
// DrvStartBanding until DrvNextBand returns (-1, -1); a driver that asks for
// more bands than the page has rows fails the page.
BOOL PlayBands(KRT_DDI_PDEV* pdev, SURFOBJ* pso) {
  auto start = KRT_DDI_FN(pdev->driver, DrvStartBanding);
  auto next = KRT_DDI_FN(pdev->driver, DrvNextBand);
  SURFOBJ* journal = pdev->psoJournal;
  if (start == nullptr || next == nullptr || journal == nullptr) return Fail(ERROR_INVALID_FUNCTION);
  POINTL org{0, 0};
  BOOL ok = start(pso, &org);
  // Keeps the division below from dividing by zero on a surface without rows.
  const LONG bandRows = pso->sizlBitmap.cy > 0 ? pso->sizlBitmap.cy : 1;
  // The quotient rounds down, so one is added for a partial last band and one as a spare. A page
  // of 3300 rows in bands of 256 needs 13 bands and is allowed 3300 / 256 + 2 = 14.
  const LONG maxBands = journal->sizlBitmap.cy / bandRows + 2;
  for (LONG n = 0; ok; ++n) {
    if (n >= maxBands) {
      ok = Fail(ERROR_INVALID_DATA);
      break;
    }
    RECTL band{org.x, org.y, org.x + pso->sizlBitmap.cx, org.y + bandRows};
    EngPlayJournal(pso, journal, &band);
    ok = next(pso, &org);
    // Tested after ok has taken the driver's result, so a last call that fails still fails the
    // page even if it also reports (-1, -1).
    if (org.x == -1 && org.y == -1) break;
  }
  // Runs after a failed playback as well as after a good one; the return for a missing entry point
  // or journal skips it.
  EngStartBandPage(journal);
  return ok;
}

// Pixel (x, y) names the pixel whose centre is at (x + 0.5, y + 0.5).
KrtPathPoint At(const POINTL& p, int type) { return KrtPathPoint{p.x + 0.5, p.y + 0.5, type}; }

// Checks the counts and pointers that ApplyVector later copies from without looking. A null dashes
// or clip pointer is accepted when its count is 0.
bool VectorOk(const KRT_DRAWSTYLE* s) {
  if (s->hatch < 0 || s->hatch > 6 || s->cap > 3 || s->join > 3 || s->cDashes > 16 || (s->cDashes && !s->dashes) ||
      s->cClip > 1000 || (s->cClip && !s->clip))
    return false;
  LONG total = 0;
  for (ULONG i = 0; i < s->cDashes; ++i) {
    if (s->dashes[i] < 0 || s->dashes[i] > 10000) return false;
    total += s->dashes[i];
  }
  // Single dashes may have length 0, but the pattern as a whole must have some length: {0, 5}
  // passes and {0, 0} is refused.
  return s->cDashes == 0 || total > 0;
}
// The null test comes first because the rest reads through s. A pen width of 0 means no outline,
// and then a fill is required so that the request has something to draw.
bool StyleOk(const KRT_DRAWSTYLE* s) {
  return s && s->penWidth >= 0 && s->penWidth <= 10000 && (s->penWidth || s->fill) && VectorOk(s);
}
// Tells KrtDdiRectangle whether the style carries attributes that its plain KRT_DRAW_RECT request
// does not pass on, in which case it has to build a path.
bool HasVector(const KRT_DRAWSTYLE* s) { return s->hatch || s->cDashes || s->cap || s->join || s->winding || s->cClip; }
// The style's vector attributes on a path request.
void ApplyVector(KrtDrawOp* op, const KRT_DRAWSTYLE* s) {
  // The style counts from one and keeps 0 for the default, while the request counts from zero.
  // Hatch 3 becomes 2 and hatch 0 becomes -1; cap and join shift the same way, with 0 choosing
  // square caps and mitered joins.
  op->hatch = s->hatch ? s->hatch - 1 : -1;
  // The pointer ranges rely on VectorOk having passed; with a count of 0 the list is simply left
  // empty.
  op->dashes.assign(s->dashes, s->dashes + s->cDashes);
  op->cap = s->cap ? s->cap - 1 : KRT_CAP_SQUARE;
  op->join = s->join ? s->join - 1 : KRT_JOIN_MITER;
  op->winding = s->winding;
  op->clip.assign(s->clip, s->clip + s->cClip);
}

constexpr bool kClosed = true;
constexpr bool kFilled = true;

// A path request through the points: a move to the first and a `segment`
// point for each next one, closed when `closed`; the style's pen, with
// `filled` its fill, and its vector attributes.
KrtDrawOp PathThrough(const POINTL* pts, ULONG n, int segment, bool closed, const KRT_DRAWSTYLE* style,
                      bool filled) {
  KrtDrawOp op;
  op.kind = KRT_DRAW_PATH;
  // pts[0] is read without a check, so callers must pass at least one point; those here demand two
  // or more.
  op.path.push_back(At(pts[0], KRT_PT_MOVE));
  for (ULONG i = 1; i < n; ++i) op.path.push_back(At(pts[i], segment));
  // The close entry ends the figure and carries no position of its own, hence the zeros.
  if (closed) op.path.push_back(KrtPathPoint{0, 0, KRT_PT_CLOSE});
  op.penWidth = style->penWidth;
  op.penGray = style->penGray;
  if (filled) {
    op.fill = style->fill;
    op.fillGray = style->fillGray;
  }
  ApplyVector(&op, style);
  return op;
}

}  // namespace

// Returns a PDEV with its surface already enabled, or null with nothing left allocated here. The
// document calls can follow directly.
KRT_API KRT_DDI_PDEV* KrtDdiCreateDC(KRT_DDI_DRIVER* drv, const DEVMODEW* pdm, LPCWSTR pwszDeviceName,
                                     HANDLE hPrinter) {
  KRT_DDI_PDEV* pdev = KrtDdiEnablePDEV(drv, pdm, pwszDeviceName, hPrinter);
  if (pdev == nullptr) return nullptr;
  if (!KrtDdiEnableSurface(pdev)) {
    // Disabling the PDEV may change the last error, so the reason for the failure is saved first
    // and put back afterwards.
    DWORD err = GetLastError();
    KrtDdiDisablePDEV(pdev);
    SetLastError(err ? err : ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  return pdev;
}

KRT_API BOOL KrtDdiEnableSurface(KRT_DDI_PDEV* pdev) {
  if (pdev == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // Enabling twice is harmless: an existing surface is kept and the driver is not called again.
  if (pdev->hsurf) return TRUE;
  auto enable = KRT_DDI_FN(pdev->driver, DrvEnableSurface);
  if (enable == nullptr) return Fail(ERROR_INVALID_FUNCTION);
  // Cleared so that a driver which returns no surface and sets no error can be told apart from one
  // that left a reason; the former is reported as ERROR_INVALID_FUNCTION.
  SetLastError(ERROR_SUCCESS);
  pdev->hsurf = enable(pdev->dhpdev);
  if (pdev->hsurf == nullptr) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  // The engine holds the surface locked while it is the device context's.
  pdev->pso = EngLockSurface(pdev->hsurf);
  if (pdev->pso == nullptr) {
    // hsurf is already set here, so KrtDdiDisableSurface goes through to the driver's
    // DrvDisableSurface even though no lock was obtained.
    KrtDdiDisableSurface(pdev);
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  // A banding surface: the engine records each page to play it band by band.
  if (KrtEngSurfaceIsBanding(pdev->hsurf)) {
    const SURFOBJ* band = pdev->pso;
    const LONG rows = static_cast<LONG>(pdev->gdiinfo.ulVertRes);
    // The journal is as wide as the band surface but as tall as the whole page from ulVertRes,
    // because it records the page and not one band. PlayBands derives its band limit from this
    // height.
    pdev->hBandJournal = EngCreateJournal(SIZEL{band->sizlBitmap.cx, rows > 0 ? rows : 1}, band->iBitmapFormat);
    pdev->psoJournal = pdev->hBandJournal ? EngLockSurface(pdev->hBandJournal) : nullptr;
    if (pdev->psoJournal == nullptr) {
      KrtDdiDisableSurface(pdev);
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
  }
  return TRUE;
}

KRT_API void KrtDdiDisableSurface(KRT_DDI_PDEV* pdev) {
  if (pdev == nullptr || pdev->hsurf == nullptr) return;
  // Must come before the unlocking: KrtDdiAbortDoc passes the surface to the driver and refuses to
  // work without it.
  if (pdev->inDoc) KrtDdiAbortDoc(pdev);
  if (pdev->psoJournal) EngUnlockSurface(pdev->psoJournal);
  if (pdev->hBandJournal) EngDeleteSurface(pdev->hBandJournal);
  pdev->hBandJournal = nullptr;
  pdev->psoJournal = nullptr;
  // The driver deletes its surface: the engine's lock is given back first.
  if (pdev->pso) EngUnlockSurface(pdev->pso);
  pdev->pso = nullptr;
  auto disable = KRT_DDI_FN(pdev->driver, DrvDisableSurface);
  if (disable) disable(pdev->dhpdev);
  // Cleared last, which makes a second call return at the top and lets KrtDdiEnableSurface start
  // afresh.
  pdev->hsurf = nullptr;
}

// Accepts a null PDEV, so callers can fetch the surface first and cover a missing PDEV and a
// missing surface with one null test.
KRT_API SURFOBJ* KrtDdiSurface(KRT_DDI_PDEV* pdev) {
  return pdev && pdev->hsurf ? pdev->pso : nullptr;
}

KRT_API BOOL KrtDdiStartDoc(KRT_DDI_PDEV* pdev, LPCWSTR docName, LPCWSTR pOutputFile) {
  SURFOBJ* pso = KrtDdiSurface(pdev);
  auto start = pdev ? KRT_DDI_FN(pdev->driver, DrvStartDoc) : nullptr;
  // The pso test has to stay first: a null pdev gives a null pso, which ends the condition before
  // pdev->inDoc is read.
  if (pso == nullptr || start == nullptr || pdev->inDoc) return Fail(ERROR_INVALID_PARAMETER);
  DOC_INFO_1W info{const_cast<LPWSTR>(docName ? docName : u"document"), const_cast<LPWSTR>(pOutputFile), nullptr};
  // The spooler job is opened before the driver is told, because DrvStartDoc receives the job
  // number.
  DWORD job = StartDocPrinterW(pdev->hPrinter, 1, reinterpret_cast<LPBYTE>(&info));
  if (job == 0) return FALSE;
  pdev->jobId = job;
  // Set before the driver's call, since KrtDdiAbortDoc refuses to act without inDoc and is needed
  // if that call fails.
  pdev->inDoc = TRUE;
  pdev->textNotes = KRT_TEXTNOTES{};
  WCHAR name[MAX_PATH] = {};
  // The driver gets a writable copy cut to MAX_PATH - 1 characters; the zeroed array supplies the
  // terminator. With a null docName the copy stays empty, while the spooler is given a default
  // title.
  for (size_t i = 0; docName && i + 1 < MAX_PATH && docName[i]; ++i) name[i] = docName[i];
  if (!start(pso, name, job)) {
    DWORD err = GetLastError();
    KrtDdiAbortDoc(pdev);
    return Fail(err ? err : ERROR_INVALID_FUNCTION);
  }
  return TRUE;
}

KRT_API BOOL KrtDdiStartPage(KRT_DDI_PDEV* pdev) {
  SURFOBJ* pso = KrtDdiSurface(pdev);
  auto start = pdev ? KRT_DDI_FN(pdev->driver, DrvStartPage) : nullptr;
  if (pso == nullptr || start == nullptr || !pdev->inDoc || pdev->inPage) return Fail(ERROR_INVALID_PARAMETER);
  StartPagePrinter(pdev->hPrinter);
  if (!start(pso)) {
    // Taken before the abort, whose own calls may replace it. A page the driver cannot start ends
    // the whole document, so the caller must begin again with KrtDdiStartDoc.
    DWORD err = GetLastError();
    KrtDdiAbortDoc(pdev);
    return Fail(err ? err : ERROR_INVALID_FUNCTION);
  }
  pdev->inPage = TRUE;
  return TRUE;
}

KRT_API BOOL KrtDdiSendPage(KRT_DDI_PDEV* pdev) {
  SURFOBJ* pso = KrtDdiSurface(pdev);
  auto send = pdev ? KRT_DDI_FN(pdev->driver, DrvSendPage) : nullptr;
  if (pso == nullptr || send == nullptr || !pdev->inPage) return Fail(ERROR_INVALID_PARAMETER);
  // Cleared before anything is sent, so the page counts as closed even when sending fails, and
  // KrtDdiEndDoc will not send it a second time.
  pdev->inPage = FALSE;
  // A banded page goes out band by band; the driver sees no DrvSendPage.
  BOOL ok = pdev->hBandJournal ? PlayBands(pdev, pso) : send(pso);
  // EndPagePrinter runs whether or not the page went out and may change the last error, so the
  // driver's error is kept and restored on failure.
  DWORD err = GetLastError();
  EndPagePrinter(pdev->hPrinter);
  if (!ok) SetLastError(err);
  return ok;
}

KRT_API BOOL KrtDdiEndDoc(KRT_DDI_PDEV* pdev) {
  SURFOBJ* pso = KrtDdiSurface(pdev);
  auto end = pdev ? KRT_DDI_FN(pdev->driver, DrvEndDoc) : nullptr;
  if (pso == nullptr || end == nullptr || !pdev->inDoc) return Fail(ERROR_INVALID_PARAMETER);
  BOOL ok = TRUE;
  // A page still open is sent, not dropped. A failure here or below is remembered in ok, but the
  // remaining steps still run so that driver and spooler both close the job.
  if (pdev->inPage) ok = KrtDdiSendPage(pdev);
  if (!end(pso, 0)) ok = FALSE;
  pdev->inDoc = FALSE;
  pdev->jobId = 0;
  if (!EndDocPrinter(pdev->hPrinter)) ok = FALSE;
  return ok;
}

// Drops the open page without sending it, tells the driver with ED_ABORTDOC that the document is
// cancelled, then aborts the spooler job. The state is reset even when the driver has no
// DrvEndDoc.
KRT_API BOOL KrtDdiAbortDoc(KRT_DDI_PDEV* pdev) {
  SURFOBJ* pso = KrtDdiSurface(pdev);
  if (pso == nullptr || !pdev->inDoc) return Fail(ERROR_INVALID_PARAMETER);
  auto end = KRT_DDI_FN(pdev->driver, DrvEndDoc);
  pdev->inPage = FALSE;
  if (end) end(pso, ED_ABORTDOC);
  pdev->inDoc = FALSE;
  pdev->jobId = 0;
  return AbortPrinter(pdev->hPrinter);
}

// Needs an enabled surface but no open document. Its own failures return 0, which a driver may
// also return, so the last error is what tells them apart.
KRT_API ULONG KrtDdiEscape(KRT_DDI_PDEV* pdev, ULONG iEsc, ULONG cjIn, const void* pvIn, ULONG cjOut, void* pvOut) {
  SURFOBJ* pso = KrtDdiSurface(pdev);
  if (pso == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  auto escape = KRT_DDI_FN(pdev->driver, DrvEscape);
  if (escape == nullptr) return Fail(ERROR_INVALID_FUNCTION);
  return escape(pso, iEsc, cjIn, const_cast<void*>(pvIn), cjOut, pvOut);
}

// Replaces the region that Draw applies to later requests. A count of 0 removes clipping
// altogether, which differs from a list of empty rectangles, which hides everything.
KRT_API BOOL KrtDdiSetClip(KRT_DDI_PDEV* pdev, const RECTL* rects, ULONG cClip) {
  if (pdev == nullptr || cClip > KRT_DDI_MAX_CLIP || (cClip && rects == nullptr)) return Fail(ERROR_INVALID_PARAMETER);
  RECTL* copy = nullptr;
  ULONG n = 0;
  if (cClip) {
    // The new list is complete before the old one is freed, so a failed allocation leaves the
    // current region in force.
    copy = new (std::nothrow) RECTL[cClip];
    if (copy == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    for (ULONG i = 0; i < cClip; ++i) {
      const RECTL& r = rects[i];
      // Puts swapped edges in order, so {10, 20, 5, 8} is stored as {5, 8, 10, 20}. Rectangles
      // without area are dropped, and n may end up below cClip.
      const RECTL o{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                    std::max(r.top, r.bottom)};
      if (o.left < o.right && o.top < o.bottom) copy[n++] = o;
    }
    // A region of empty rectangles only shows nothing: one rectangle no
    // page reaches stands for it.
    if (n == 0) copy[n++] = RECTL{-2, -2, -1, -1};
  }
  delete[] pdev->clip;
  pdev->clip = copy;
  pdev->cClip = n;
  return TRUE;
}

KRT_API BOOL KrtDdiRectangle(KRT_DDI_PDEV* pdev, const RECTL* prcl, const KRT_DRAWSTYLE* style) {
  if (prcl == nullptr || !StyleOk(style) || prcl->right <= prcl->left || prcl->bottom <= prcl->top)
    return Fail(ERROR_INVALID_PARAMETER);
  KrtDrawOp op;
  // StyleOk has already ensured a fill when there is no pen, so this case is a plain filled
  // rectangle and needs no path.
  if (style->penWidth == 0 && !HasVector(style)) {
    op.kind = KRT_DRAW_RECT;
    op.rect = *prcl;
    op.fillGray = style->fillGray;
    return Draw(pdev, op);
  }
  op.kind = KRT_DRAW_PATH;
  // Right and bottom are exclusive, so the outline runs through the last pixels inside: {10, 10,
  // 20, 20} gives corner centres at 10.5 and 19.5.
  const POINTL c[4] = {{prcl->left, prcl->top}, {prcl->right - 1, prcl->top}, {prcl->right - 1, prcl->bottom - 1},
                       {prcl->left, prcl->bottom - 1}};
  op.path = {At(c[0], KRT_PT_MOVE), At(c[1], KRT_PT_LINE), At(c[2], KRT_PT_LINE), At(c[3], KRT_PT_LINE),
             KrtPathPoint{0, 0, KRT_PT_CLOSE}};
  if (style->fill) {
    // The fill covers the rectangle's pixels, not just the centres inside
    // the outline.
    for (KrtPathPoint& p : op.path) {
      if (p.type == KRT_PT_CLOSE) continue;
      // Moves each corner outward by half a pixel: with edges 10 and 20, the centres 10.5 and 19.5
      // become 10.0 and 20.0. The close entry is skipped because it has no position.
      p.x += p.x > prcl->left + 0.5 ? 0.5 : -0.5;
      p.y += p.y > prcl->top + 0.5 ? 0.5 : -0.5;
    }
    KrtDrawOp fill = op;
    fill.penWidth = 0;
    fill.fill = TRUE;
    fill.fillGray = style->fillGray;
    ApplyVector(&fill, style);
    if (style->penWidth == 0) return Draw(pdev, fill);
    // The fill goes first so that the outline lies on top of it; if it fails, the outline is not
    // attempted. The path is then rebuilt because the fill had moved its points.
    if (!Draw(pdev, fill)) return FALSE;
    op.path = {At(c[0], KRT_PT_MOVE), At(c[1], KRT_PT_LINE), At(c[2], KRT_PT_LINE), At(c[3], KRT_PT_LINE),
               KrtPathPoint{0, 0, KRT_PT_CLOSE}};
  }
  op.penWidth = style->penWidth;
  op.penGray = style->penGray;
  ApplyVector(&op, style);
  return Draw(pdev, op);
}

KRT_API BOOL KrtDdiLine(KRT_DDI_PDEV* pdev, LONG x0, LONG y0, LONG x1, LONG y1, LONG width, BYTE gray) {
  if (width <= 0 || width > 10000) return Fail(ERROR_INVALID_PARAMETER);
  KrtDrawOp op;
  op.kind = KRT_DRAW_PATH;
  op.path = {At(POINTL{x0, y0}, KRT_PT_MOVE), At(POINTL{x1, y1}, KRT_PT_LINE)};
  op.penWidth = width;
  op.penGray = gray;
  return Draw(pdev, op);
}

KRT_API BOOL KrtDdiPolygon(KRT_DDI_PDEV* pdev, const POINTL* pts, ULONG n, const KRT_DRAWSTYLE* style) {
  if (pts == nullptr || n < 3 || n > 100000 || !StyleOk(style)) return Fail(ERROR_INVALID_PARAMETER);
  return Draw(pdev, PathThrough(pts, n, KRT_PT_LINE, kClosed, style, kFilled));
}

KRT_API BOOL KrtDdiPolyline(KRT_DDI_PDEV* pdev, const POINTL* pts, ULONG n, const KRT_DRAWSTYLE* style) {
  // StyleOk alone would accept a fill without a pen, but the fill is not passed on here, so a pen
  // is required as well.
  if (pts == nullptr || n < 2 || n > 100000 || !StyleOk(style) || style->penWidth <= 0)
    return Fail(ERROR_INVALID_PARAMETER);
  return Draw(pdev, PathThrough(pts, n, KRT_PT_LINE, !kClosed, style, !kFilled));
}

KRT_API BOOL KrtDdiBezier(KRT_DDI_PDEV* pdev, const POINTL* pts, ULONG n, const KRT_DRAWSTYLE* style) {
  // A first point plus three for each curve: 4, 7 or 10 points pass, 5 or 6 do not. The figure is
  // closed when the style fills it and stays open otherwise.
  if (pts == nullptr || n < 4 || n > 100000 || (n - 1) % 3 || !StyleOk(style)) return Fail(ERROR_INVALID_PARAMETER);
  return Draw(pdev, PathThrough(pts, n, KRT_PT_BEZIER, style->fill != FALSE, style, kFilled));
}

// Builds a text request without needing a PDEV, for KrtDdiText and other callers. *out is written
// on success and left alone on failure.
KRT_CPP_API BOOL KrtEngTextOp(LONG x, LONG y, LPCWSTR text, ULONG cch, const LOGFONTW* lf, BYTE gray,
                              KrtDrawOp* out) {
  if (text == nullptr || lf == nullptr || cch == 0 || cch > 4096 || lf->lfHeight == 0 || lf->lfHeight > 20000 ||
      lf->lfHeight < -20000)
    return Fail(ERROR_INVALID_PARAMETER);
  KrtDrawOp op;
  op.kind = KRT_DRAW_TEXT;
  op.x = x;
  op.y = y;
  op.text.assign(reinterpret_cast<const char16_t*>(text), cch);
  op.lf = *lf;
  op.textGray = gray;
  // The text box, measured once, so bands that cannot reach it skip it.
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontIndirectW(lf);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE sz{0, 0};
  BOOL measured = GetTextExtentPoint32W(dc, text, static_cast<int>(cch), &sz);
  // The font must be out of the device context before it is deleted. The measuring result is
  // examined after the cleanup, so the failure return leaks nothing.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  if (!measured || sz.cx <= 0 || sz.cy <= 0) return Fail(ERROR_INVALID_PARAMETER);
  // Overhang of italics and wide glyphs, and of glyphs that reach left of
  // their origin.
  const LONG pad = sz.cy / 4 + 1;
  // Brings the escapement into 0 to 3599 tenths of a degree. The remainder of a negative number is
  // negative in C++, hence the added turn: -900 becomes 2700.
  const LONG tenths = ((lf->lfEscapement % 3600) + 3600) % 3600;
  if (tenths == 0) {
    op.rect = RECTL{x - pad, y, x + sz.cx + pad, y + sz.cy};
  } else {
    // Turned text runs along (cos, -sin) from its origin and its cell's
    // "down" is (sin, cos): the box is the bounds of the turned cell, so
    // the glyphs are not cut to where the level string would lie. Rounding
    // of the turned glyphs may reach a pixel past the cell on any side.
    const double a = tenths / 10.0 * std::numbers::pi / 180.0;
    double c = std::cos(a), s = std::sin(a);
    // cos and sin of quarter turns come out as tiny non-zero values, which floor and ceil below
    // could widen to a whole extra pixel.
    if (std::abs(c) < 1e-12) c = 0;
    if (std::abs(s) < 1e-12) s = 0;
    const double along[2] = {-static_cast<double>(pad), static_cast<double>(sz.cx + pad)};
    const double down[2] = {-static_cast<double>(pad), static_cast<double>(sz.cy + pad)};
    double l = x, t = y, r = x, b = y;
    bool first = true;
    // Takes the bounds of the four turned corners. At 90 degrees from (100, 200) with an 80 by 20
    // extent, pad is 6, x runs from 94 to 126 and y from 114 to 206, and the box becomes {93, 113,
    // 127, 207}.
    for (double u : along)
      for (double v : down) {
        const double px = x + u * c + v * s, py = y - u * s + v * c;
        l = first ? px : std::min(l, px);
        r = first ? px : std::max(r, px);
        t = first ? py : std::min(t, py);
        b = first ? py : std::max(b, py);
        first = false;
      }
    op.rect = RECTL{static_cast<LONG>(std::floor(l)) - 1, static_cast<LONG>(std::floor(t)) - 1,
                    static_cast<LONG>(std::ceil(r)) + 1, static_cast<LONG>(std::ceil(b)) + 1};
  }
  *out = std::move(op);
  return TRUE;
}

KRT_API BOOL KrtDdiText(KRT_DDI_PDEV* pdev, LONG x, LONG y, LPCWSTR text, ULONG cch, const LOGFONTW* lf,
                        BYTE gray) {
  KrtDrawOp op;
  if (!KrtEngTextOp(x, y, text, cch, lf, gray, &op)) return FALSE;
  return Draw(pdev, op);
}

KRT_API BOOL KrtDdiImage(KRT_DDI_PDEV* pdev, const RECTL* prclDest, const BYTE* bits, LONG width, LONG height,
                         LONG stride, ULONG bpp) {
  // The stride must hold a full row: 10 pixels need 2 bytes at 1 bit per pixel and 10 bytes at 8.
  // Negative strides fail this test too.
  if (prclDest == nullptr || bits == nullptr || width <= 0 || height <= 0 || (bpp != 1 && bpp != 8) ||
      width > 65536 || height > 65536 || stride < (bpp == 1 ? (width + 7) / 8 : width) ||
      prclDest->right <= prclDest->left || prclDest->bottom <= prclDest->top)
    return Fail(ERROR_INVALID_PARAMETER);
  KrtDrawOp op;
  op.kind = KRT_DRAW_IMAGE;
  op.rect = *prclDest;
  // Copies stride * height bytes, so the buffer must include the padding of the last row as well.
  // The product is formed in size_t because it can exceed a LONG.
  op.image.assign(bits, bits + static_cast<size_t>(stride) * static_cast<size_t>(height));
  op.imageWidth = width;
  op.imageHeight = height;
  op.imageStride = stride;
  op.imageBpp = static_cast<LONG>(bpp);
  return Draw(pdev, std::move(op));
}
