// Print layout placement.
#include "nt351/render/layout.h"

#include "settings/qvres.h"

INT QVGetUpPower(PQVPDEV351 pdev) {
  LONG w = 0, h = 0;
  if (pdev->paperId == QV_PAPER_USER) {
    w = pdev->outPaperWidth;
    h = pdev->outPaperHeight;
  } else if (QVGetPaperMMSize(pdev->paperId, &w, &h) != 1) {
    return 100;
  }
  return QVGetUpRatio(pdev->orientation, w, h, pdev->unzoomedOrg, pdev->pagesPerSheet);
}

namespace {

// Columns and rows of the sheet; counts without a grid print one cell.
void Grid(LONG n, bool portrait, LONG* cols, LONG* rows) {
  LONG c = 1, r = 1;
  switch (n) {
    case 2: c = 2; r = 1; break;
    case 3: c = 3; r = 1; break;
    case 4: c = 2; r = 2; break;
    case 6: c = 3; r = 2; break;
    case 8: c = 4; r = 2; break;
    case 16: c = 4; r = 4; break;
    default: break;
  }
  if (!portrait) {
    LONG t = c;
    c = r;
    r = t;
  }
  *cols = c;
  *rows = r;
}

}  // namespace

POINTL QVGetUpOrg(PQVPDEV351 pdev) {
  LONG cols, rows;
  Grid(pdev->pagesPerSheet, pdev->orientation == 1, &cols, &rows);
  LONG p = pdev->upPosition - 1;
  if (p < 0) p = 0;
  p %= cols * rows;
  LONG col, row;
  if (pdev->layoutOrder == 1 || pdev->layoutOrder == 3) {
    col = p / rows;
    row = p % rows;
    if (pdev->layoutOrder == 3) col = cols - 1 - col;
    // A single row in portrait runs from the right for both orders.
    if (rows == 1) col = cols - 1 - p;
  } else {
    row = p / cols;
    col = p % cols;
    if (pdev->layoutOrder == 2) col = cols - 1 - col;
  }
  return POINTL{col * 100, row * 100};
}
