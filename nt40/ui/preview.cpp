// The preview at the left of every document page: the page as the working
// devmode will print it (orientation, zoom, rotation, layout, duplex,
// copies, overlay) and the lines of paper, zoom, resolution and halftone.
#include <cstdio>
#include <cstring>

#include "nt40/ui/sheet40.h"
#include "settings/nt40/qvsvc40.h"

namespace {

// Added to a portrait image number to get the landscape one, as in 4 and 25 for the copies mark.
constexpr INT kLandscapeBase = 21;
constexpr INT kDuplexMark = 40;
constexpr BYTE kModelClassResolution = 0x40;  // model flag byte 77
constexpr WORD kPanelFineClass = 0x02;         // devmode byte 236
constexpr WORD kStrZoom = 214, kStr600 = 204, kStr300 = 205, kStr1200Class = 206, kStr600Class = 207,
               kStrHalftone = 209, kStrFineshade = 210;
constexpr INT kBlankChars = 32;

// A string that can't be loaded leaves an empty text, so the drawing code always finds a
// terminator.
void Load(const QVUIDATA* r, WORD id, WCHAR* out, INT size) {
  if (QVLoadString(QVModule40(), id, out, size, QVUIEnglish(r)) <= 0) out[0] = 0;
}

// Stops at max even without a terminator in the source, because a devmode name may fill its field
// completely. The result is always terminated, which needs a size of at least 1.
void Copy(WCHAR* out, INT size, const WCHAR* in, INT max) {
  INT n = 0;
  while (n < size - 1 && n < max && in[n] != 0) {
    out[n] = in[n];
    ++n;
  }
  out[n] = 0;
}

void Ascii(WCHAR* out, INT size, const char* in) {
  INT n = 0;
  for (; n < size - 1 && in[n] != 0; ++n) out[n] = static_cast<WCHAR>(in[n]);
  out[n] = 0;
}

// The model's resolutions, not counting its class entries.
INT PlainResolutions(const QVMODELINFO40* m, WORD* dpi) {
  // Records are four words long: word 1 is the resolution and a nonzero word 2 marks a class
  // entry. Only the first plain entry is written to dpi, so the caller has to set it beforehand.
  const WORD* w = QV40ModelList(m, m->wResIndex, m->wResCount, 4);
  INT n = 0;
  for (INT k = 0; w != nullptr && k < m->wResCount; ++k)
    if (w[4 * k + 2] == 0) {
      if (n == 0) *dpi = w[4 * k + 1];
      ++n;
    }
  return n;
}

}  // namespace

// Turns the devmode into image numbers and text lines without drawing anything; DrawCom1 paints
// the result in the same order. Everything is zeroed first, so lines not set here stay empty.
void QVPreviewOf(const QVUIDATA* r, QVPREVIEW* out) {
  std::memset(out, 0, sizeof *out);
  const QVDEVMODE40& dm = *r->pDevmode;
  const bool portrait = dm.dm.dmOrientation == 1;
  const bool layout = (dm.layoutFlags & QV40L_NUP) != 0;
  const bool zoom = (dm.featureFlags & QV40F_ZOOM) != 0;
  const INT base = portrait ? 0 : kLandscapeBase;
  INT o1 = base + 4, o2 = base + 5, o3 = base + 6;
  // Layouts other than kind 3 take the marks of the opposite orientation: portrait uses 25 to 27
  // and landscape 4 to 6.
  if (layout && dm.layoutKind != 3) {
    o1 = portrait ? 25 : 4;
    o2 = portrait ? 26 : 5;
    o3 = portrait ? 27 : 6;
  }
  INT page;
  if (!layout) {
    // Portrait with zoom and upside down gives 0 + 1 + 2 = 3; plain landscape gives 21.
    page = base + (zoom ? 1 : 0) + (dm.upsideDown ? 2 : 0);
  } else {
    // Portrait with order 1 gives 2 + 9 = 11. Landscape with the same order gives 32, or 28 when
    // the kind isn't 3, and upside down adds one more.
    page = base + 2 * dm.layoutOrder + 9;
    if (!portrait && dm.layoutKind != 3) page -= 4;
    if (dm.upsideDown) page += 1;
  }
  // There is no bounds check: one page, two duplex images, copies and overlay make five entries at
  // most, which the arrays must hold.
  auto add = [&](INT index, BOOL transparent) {
    out->index[out->count] = index;
    out->transparent[out->count] = transparent;
    ++out->count;
  };
  add(page, FALSE);
  if (dm.layoutFlags & QV40L_DUPLEX) {
    out->duplexBox = TRUE;
    // It has to be the second image, because DrawCom1 clears the corner under the mark just before
    // drawing entry 1.
    add(kDuplexMark, TRUE);
    add(dm.bindingEdge + o3, TRUE);
  }
  if (dm.dm.dmCopies > 1) add(o1, TRUE);
  if (dm.ovlOn != 0) add(o2, TRUE);

  // Lines from the top: the paper, and with zoom its ratio and output paper.
  Copy(out->top[0], 64, dm.dm.dmFormName, 32);
  if (zoom) {
    WCHAR word[32] = {};
    Load(r, kStrZoom, word, 32);
    LONG pct = static_cast<LONG>(GetSQRT(static_cast<DWORD>(dm.zoomX), static_cast<DWORD>(dm.zoomY)));
    // The ratio shown is held to 50 to 200, so a computed 30 reads 50%.
    pct = pct < 50 ? 50 : (pct > 200 ? 200 : pct);
    char tail[16];
    std::snprintf(tail, sizeof tail, " %ld%%", static_cast<long>(pct));
    INT n = 0;
    out->top[1][n++] = u' ';
    for (INT k = 0; word[k] != 0 && n < 40; ++k) out->top[1][n++] = word[k];
    Ascii(out->top[1] + n, 64 - n, tail);
    Copy(out->top[2], 64, dm.zoomPaperName, 32);
  }
  // From the bottom: the resolution, the halftone kind, a blank line.
  const bool raster = (dm.featureFlags & QV40F_RASTER) != 0;
  WORD dpi = 0;
  // With exactly one plain resolution its number is shown; with none or several, the text follows
  // the print quality, where -4 is the driver model's high setting.
  if (PlainResolutions(r->pModel, &dpi) == 1) {
    char text[16];
    std::snprintf(text, sizeof text, "%ddpi", static_cast<int>(dpi));
    Ascii(out->bottom[0], 64, text);
  } else {
    WORD id = dm.dm.dmPrintQuality == -4 ? kStr600 : kStr300;
    if ((r->pModel->bFlagsB & kModelClassResolution) && !raster && (dm.featureFlags & QV40F_FINESHADE) &&
        (dm.panelFlags & kPanelFineClass))
      id = dm.dm.dmPrintQuality == -4 ? kStr1200Class : kStr600Class;
    Load(r, id, out->bottom[0], 64);
  }
  if (!raster) Load(r, (dm.featureFlags & QV40F_FINESHADE) ? kStrFineshade : kStrHalftone, out->bottom[1], 64);
}

// Builds the image list on first use and keeps it in the record for later draws. It is stored only
// when complete, so after a failure the next draw tries again.
BOOL MakeCom1ImageList(PQVUIDATA r) {
  if (r->hPreviewList != nullptr) return TRUE;
  HIMAGELIST list = ImageList_Create(QV_PREVIEW_SIDE, QV_PREVIEW_SIDE, ILC_MASK | ILC_COLOR4, QV_PREVIEW_IMAGES, 0);
  if (list == nullptr) return FALSE;
  ImageList_SetBkColor(list, GetSysColor(COLOR_WINDOW));
  for (INT k = 0; k < QV_PREVIEW_IMAGES; ++k) {
    HBITMAP b = LoadBitmapW(QVModule40(), MAKEINTRESOURCEW(QV_PREVIEW_FIRST_BITMAP + k));
    const INT at = b != nullptr ? ImageList_Add(list, b, b) : -1;
    // ImageList_Add copies the bitmap, so the handle can be deleted straight away.
    if (b != nullptr) DeleteObject(b);
    if (at != k) {  // the image index must be the bitmap's number
      ImageList_Destroy(list);
      return FALSE;
    }
  }
  r->hPreviewList = list;
  return TRUE;
}

void DrawCom1(HDC hdc, PQVUIDATA r, LONG left, LONG top, LONG right, LONG bottom) {
  if (r == nullptr || r->pDevmode == nullptr || r->pModel == nullptr || !MakeCom1ImageList(r)) return;
  QVPREVIEW p;
  QVPreviewOf(r, &p);
  const INT x = (right - QV_PREVIEW_SIDE) / 2, y = (bottom - QV_PREVIEW_SIDE) / 2;
  // The list outlives a change of system colours, so the background is set again at each draw.
  ImageList_SetBkColor(r->hPreviewList, GetSysColor(COLOR_WINDOW));
  for (INT k = 0; k < p.count; ++k) {
    if (k == 1 && p.duplexBox) {
      // The duplex mark goes on a cleared corner.
      HGDIOBJ pen = SelectObject(hdc, GetStockObject(NULL_PEN));
      HGDIOBJ brush = SelectObject(hdc, GetSysColorBrush(COLOR_WINDOW));
      Rectangle(hdc, x + 74, y + 6, x + 91, y + 22);
      SelectObject(hdc, pen);
      SelectObject(hdc, brush);
    }
    ImageList_Draw(r->hPreviewList, p.index[k], hdc, x, y, p.transparent[k] ? ILD_TRANSPARENT : ILD_NORMAL);
  }
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc, &tm);
  const LONG h = tm.tmHeight + tm.tmExternalLeading + 1;
  WCHAR blanks[kBlankChars + 1];
  for (INT k = 0; k < kBlankChars; ++k) blanks[k] = u' ';
  blanks[kBlankChars] = 0;
  auto line = [&](LONG ly, const WCHAR* text) {
    // Blanks go down first to wipe out what a longer earlier text left behind on the line.
    TextOutW(hdc, left, ly, blanks, kBlankChars);
    INT n = 0;
    while (text[n] != 0) ++n;
    if (n > 0) TextOutW(hdc, left, ly, text, n);
  };
  for (INT k = 0; k < 3; ++k) line(top + k * h, p.top[k]);
  // The lines are counted up from the bottom edge: with a height of 14 and bottom at 200 they
  // start at 158, 172 and 186.
  for (INT k = 0; k < 3; ++k) line(bottom - (3 - k) * h, p.bottom[k]);
}
