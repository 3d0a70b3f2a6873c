// The Layout page's pictures, 32 x 32 in 16 colours: 30007 (duplex, a
// sheet printed on both sides), 30008 (rotation, an upside-down page) and
// 30034 (print layout, two pages on a sheet); the page orders of Page
// Layout Setting, 30035 to 30041 (two pages left to right, right to left,
// top to bottom; four pages Z, reverse Z, N, reverse N), each a sheet of
// cells holding as many dots as the page number placed there; and the
// binding icons of Duplex Setting (resources/bindicon.h), 31001 + edge
// (front, portrait), 31004 + edge (front, landscape), 31007 + edge (back,
// portrait) and 31010 + edge (back, landscape).
#include <cstring>

#include "platform/ui/winuser.h"
#include "resources/bindicon.h"
#include "resources/dib16.h"
#include "resources/ressetup40.h"

namespace {

constexpr int kSide = 32;
constexpr WORD kDuplex = 30007, kRotate = 30008, kLayout = 30034, kFirstOrder = 30035, kFirstIcon = 31001;

struct Picture {
  BYTE px[kSide][kSide];
  void Fill(int l, int t, int r, int b, BYTE c) {
    for (int y = t; y <= b; ++y)
      for (int x = l; x <= r; ++x) px[y][x] = c;
  }
  void Frame(int l, int t, int r, int b) {
    Fill(l, t, r, t, kDibBlack);
    Fill(l, b, r, b, kDibBlack);
    Fill(l, t, l, b, kDibBlack);
    Fill(r, t, r, b, kDibBlack);
  }
  // n dots in a row from (x, y).
  void Dots(int x, int y, int n) {
    for (int k = 0; k < n; ++k) Fill(x + 3 * k, y, x + 3 * k + 1, y + 1, kDibBlack);
  }
  void Put(KrtResSet* set, WORD id) { KrtResAddDib16(set, id, kSide, kSide, &px[0][0]); }
};

// Cells of a sheet in reading order (left to right, top to bottom) with
// the page number each holds.
void Order(Picture* p, int columns, int rows, const int* pages) {
  std::memset(p->px, kDibWhite, sizeof p->px);
  p->Frame(2, 2, 29, 29);
  const int w = 26 / columns, h = 26 / rows;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < columns; ++col) {
      const int l = 3 + col * w, t = 3 + row * h;
      p->Frame(l + 1, t + 1, l + w - 2, t + h - 2);
      p->Dots(l + 3, t + 3, pages[row * columns + col]);
    }
}

}  // namespace

KRT_RESSETUP40_PART(layoutbmp) {
  static Picture p;
  std::memset(p.px, kDibSilver, sizeof p.px);
  p.Fill(4, 6, 19, 27, kDibWhite);  // the back of the sheet behind its front
  p.Frame(4, 6, 19, 27);
  p.Fill(12, 2, 27, 23, kDibWhite);
  p.Frame(12, 2, 27, 23);
  for (int y = 6; y < 21; y += 3) p.Fill(15, y, 24, y, kDibGray);
  p.Put(set, kDuplex);

  std::memset(p.px, kDibSilver, sizeof p.px);
  p.Fill(8, 2, 23, 29, kDibWhite);
  p.Frame(8, 2, 23, 29);
  for (int y = 26; y > 10; y -= 3) p.Fill(11, y, 20 - (26 - y) / 3, y, kDibBlack);  // lines from the foot
  p.Put(set, kRotate);

  const int two[2] = {1, 2};
  Order(&p, 2, 1, two);
  p.Fill(14, 14, 17, 17, kDibTeal);
  p.Put(set, kLayout);

  // The orders of 30035 to 30041: columns, rows and the page of each cell.
  static const struct {
    int columns, rows, pages[4];
  } kOrders[] = {{2, 1, {1, 2}},       {2, 1, {2, 1}},       {1, 2, {1, 2}},      {2, 2, {1, 2, 3, 4}},
                 {2, 2, {2, 1, 4, 3}}, {2, 2, {1, 3, 2, 4}}, {2, 2, {3, 1, 4, 2}}};
  for (int k = 0; k < 7; ++k) {
    Order(&p, kOrders[k].columns, kOrders[k].rows, kOrders[k].pages);
    p.Put(set, static_cast<WORD>(kFirstOrder + k));
  }

  for (int back = 0; back < 2; ++back)
    for (int landscape = 0; landscape < 2; ++landscape)
      for (int e = kBindEdgeLeft; e <= kBindEdgeRight; ++e) {
        KrtResWriter w;
        const KrtBindEdge edge = static_cast<KrtBindEdge>(e);
        KrtResPutBindIcon(&w, landscape != 0, back ? KrtBindEdgeTurned(edge) : edge, back != 0);
        KrtResAdd(set, RT_ICON_ID, static_cast<WORD>(kFirstIcon + back * 6 + landscape * 3 + e), w);
      }
}
