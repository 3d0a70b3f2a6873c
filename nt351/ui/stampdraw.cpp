// The watermark dialog's preview: the page of the selected paper in the
// frame and the mark on it, as the printer would place it.
#include <cstring>

#include "nt351/ui/stampdlg.h"
#include "platform/base/globalmem.h"
#include "settings/qvcommon.h"

namespace {

// Draws the preview on the frame control's own DC: QVStampDraw paints the frame, gets the page
// rectangle from _GetPaperEdge, clips to its inside and draws the bitmap or text mark there.
// QVStampDrawTxt finds its font size by trial on the same DC, then places the text in a corner or
// the centre. Sines and cosines are whole numbers here, with this scale standing for 1.
constexpr LONG kSinScale = 10000;

}  // namespace

BOOL _GetPaperEdge(HWND, const RECT* client, const QVDEVMODE351* pdm, const QVFORMENTRY* forms, DWORD cbForms,
                   RECT* page) {
  DWORD size = 0;
  *page = RECT{0, 0, 0, 0};
  if (QVGetSelectPaper(pdm, forms, cbForms, &size, nullptr) != 1) return FALSE;
  // The width is packed in the low word and the height in the high word: 0x012900D2 is 210 by 297,
  // which landscape turns into 297 by 210.
  LONG w = static_cast<LONG>(size & 0xFFFF), h = static_cast<LONG>(size >> 16);
  if (pdm->dm.dmOrientation == QVSTAMP_LANDSCAPE) std::swap(w, h);
  return QVStampPageEdge(client->right - client->left, client->bottom - client->top, w, h, page);
}

BOOL QVStampDrawTxt(HDC hdc, const QVSTAMPREC* rec, const RECT* page, INT dx, INT dy) {
  // One zeroed byte more than the source, so a source that fills its whole field still ends.
  char text[QV_STAMP_SOURCE_SIZE + 1] = {};
  std::memcpy(text, rec->source, QV_STAMP_SOURCE_SIZE);
  const INT bytes = static_cast<INT>(std::strlen(text));
  if (bytes == 0) return TRUE;
  const LONG aw = page->right - page->left - 2, ah = page->bottom - page->top - 2;
  DWORD width = 0;
  WORD height = 0, ascent = 0;
  if (!QVGetStringSize(rec->fontId, text, &width, &height, &ascent)) return FALSE;
  // The width to reach is a percentage of the longer inner side: 200 by 280 inside at size 50
  // gives 140.
  const LONG target = static_cast<LONG>(rec->size) * std::max(aw, ah) / 100;
  if (target <= 0) return TRUE;
  const DWORD ratio = QVGetAdjustRatio(width, static_cast<DWORD>(target));
  // The ratio is in thousandths: height 120 at ratio 250 gives a cell of 30. The 64-bit product
  // keeps a large ratio from overflowing.
  LONG cell = static_cast<LONG>(static_cast<unsigned long long>(height) * ratio / 1000);
  auto* fm = static_cast<BYTE*>(QVGetResource(rec->fontId, QVRES_FONTMETRICS));
  if (fm == nullptr) return FALSE;
  const bool whole = GlobalSize(GlobalHandle(fm)) >= QVSTAMP_FM_FIELDS;
  HFONT font = nullptr;
  HGDIOBJ oldFont = nullptr;
  SIZE ext{0, 0};
  // Smaller until the text fits the target: the screen's font is not the
  // printer's.
  while (whole && cell > 0 && cell / 2 > 0) {
    HFONT f = QVStampMarkFont(fm, cell, cell / 2, rec->angle);
    if (f == nullptr) break;
    HGDIOBJ prev = SelectObject(hdc, f);
    // The first pass saves the DC's own font; later passes delete the previous trial font, free to
    // go now that the new one is selected.
    if (font == nullptr) oldFont = prev;
    else DeleteObject(font);
    font = f;
    if (!GetTextExtentPoint32A(hdc, text, bytes, &ext)) break;
    if (ext.cx <= target) break;
    --cell;
  }
  GlobalFree(fm);
  BOOL drawn = TRUE;
  // Text still too wide at the smallest cell is left out, and the result stays TRUE.
  if (font != nullptr && cell > 0 && cell / 2 > 0 && ext.cx <= target) {
    const LONG cx = ext.cx, cy = ext.cy, s = QVSin(rec->angle), c = QVCos(rec->angle);
    LONG x, y;
    switch (rec->position) {
      case QVSTAMP_POS_TOPLEFT: x = page->left, y = page->top; break;
      case QVSTAMP_POS_TOPRIGHT: x = page->right - cx, y = page->top; break;
      case QVSTAMP_POS_BOTTOMLEFT: x = page->left, y = page->bottom - cy; break;
      case QVSTAMP_POS_BOTTOMRIGHT: x = page->right - cx, y = page->bottom - cy; break;
      // GDI measures the text as if unturned, so the second term corrects for the turn. For a
      // quarter turn (sine 10000, cosine 0) of a 100 by 20 text on 200 by 280, x is 50 + 40 = 90
      // and y is 130 + 60 = 190: the text runs up from 190 to 90, around the centre 100, 140.
      default:
        // The turned cell's centre on the page's centre.
        x = page->left + (aw - cx) / 2 + (cx - c * cx / kSinScale - s * cy / kSinScale) / 2;
        y = page->top + (ah - cy) / 2 + (cy + s * cx / kSinScale - c * cy / kSinScale) / 2;
    }
    const COLORREF colour = QVStampTextColor(rec);
    HPALETTE oldPal = nullptr;
    HPALETTE pal = QVStampSelectColour(hdc, colour, &oldPal);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, colour);
    drawn = TextOutA(hdc, x + dx, y + dy, text, bytes);
    QVStampRestorePalette(hdc, pal, oldPal);
  }
  if (font != nullptr) {
    // A font still selected in a DC cannot be deleted, so the DC's own font goes back first.
    SelectObject(hdc, oldFont);
    DeleteObject(font);
  }
  return drawn;
}

BOOL QVStampDraw(HWND hDlg, HANDLE, const QVSTAMPDLG* record) {
  HWND frame = GetDlgItem(hDlg, QV_ID_STAMP_FRAME);
  HDC hdc = frame ? GetDC(frame) : nullptr;
  if (hdc == nullptr) return FALSE;
  RECT client{};
  GetClientRect(frame, &client);
  HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(WHITE_BRUSH));
  Rectangle(hdc, client.left, client.top, client.right, client.bottom);
  SelectObject(hdc, oldBrush);
  const QVDEVMODE351* pdm = record->param.pdm;
  RECT page;
  if (_GetPaperEdge(frame, &client, pdm, record->param.pForms, record->param.cbForms, &page)) {
    MoveToEx(hdc, page.left, page.top, nullptr);
    LineTo(hdc, page.right, page.top);
    LineTo(hdc, page.right, page.bottom);
    LineTo(hdc, page.left, page.bottom);
    LineTo(hdc, page.left, page.top);
    // Starts one pixel inside the left and top lines; GDI leaves out the right and bottom
    // coordinates, so the mark cannot paint over the outline.
    IntersectClipRect(hdc, page.left + 1, page.top + 1, page.right, page.bottom);
    const QVSTAMPREC* rec = &pdm->Stamp;
    const INT dx = QVStampOffsetPixels(page.right - page.left, rec->offsetX, rec->position);
    const INT dy = QVStampOffsetPixels(page.bottom - page.top, rec->offsetY, rec->position);
    if (rec->kind == QVSTAMP_KIND_BITMAP) QVStampDrawBmp(hdc, rec, record->shipped == 1, &page, dx, dy, &record->dib);
    else if (rec->kind == QVSTAMP_KIND_TEXT) QVStampDrawTxt(hdc, rec, &page, dx, dy);
    SelectClipRgn(hdc, nullptr);
  }
  ReleaseDC(frame, hdc);
  return TRUE;
}
