// Print layout placement.
#include "nt351/render/core/layout.h"

#include "settings/qvres.h"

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

INT QVGetUpPower(const QVPAGEGEOM* page, const QVJOBSET* job) {
  LONG w = 0, h = 0;
  if (page->paperId == QV_PAPER_USER) {
    w = page->outPaperWidth;
    h = page->outPaperHeight;
  } else if (QVGetPaperMMSize(page->paperId, &w, &h) != 1) {
    return 100;
  }
  const LONG n = job->pagesPerSheet;
  if (n == 2 || n == 4 || QVGetUpCells(job) != n)
    return QVGetUpRatio(page->orientation, w, h, page->unzoomedOrg, job->pagesPerSheet);
  // The other grids lie on the sheet turned as two pages do: the columns
  // along the paper's length, the rows across its width. Reduced by the
  // two-page rule for that many columns and rows, their pages stay on the
  // sheet instead of running off it at full size.
  LONG cols, rows;
  Grid(n, true, &cols, &rows);
  const LONGLONG mx = static_cast<LONGLONG>(page->unzoomedOrg[0]) + page->unzoomedOrg[2];
  const LONGLONG my = static_cast<LONGLONG>(page->unzoomedOrg[1]) + page->unzoomedOrg[3];
  const LONGLONG pw = w - mx, ph = h - my;
  if (pw <= 0 || ph <= 0 || ph - my <= 0) return 100;
  const LONGLONG across = (ph - my) * 100 / (cols * pw), down = pw * 100 / (rows * ph);
  const LONGLONG power = across < down ? across : down;
  return static_cast<INT>(power < 1 ? 1 : power > 100 ? 100 : power);
}

LONG QVGetUpCells(const QVJOBSET* job) {
  LONG cols, rows;
  Grid(job->pagesPerSheet, true, &cols, &rows);
  return cols * rows;
}

LONG QVGetUpFirstPosition(const QVJOBSET* job) { return job->layoutOn && job->bookMode == 2 ? 2 : 1; }

POINTL QVGetUpOrg(const QVPAGEGEOM* page, const QVJOBSET* job) {
  LONG cols, rows;
  Grid(job->pagesPerSheet, page->orientation == 1, &cols, &rows);
  LONG p = job->upPosition - 1;
  if (p < 0) p = 0;
  p %= cols * rows;
  LONG col, row;
  if (job->layoutOrder == 1 || job->layoutOrder == 3) {
    col = p / rows;
    row = p % rows;
    if (job->layoutOrder == 3) col = cols - 1 - col;
    // A single row in portrait runs from the right for both orders.
    if (rows == 1) col = cols - 1 - p;
  } else {
    row = p / cols;
    col = p % cols;
    if (job->layoutOrder == 2) col = cols - 1 - col;
  }
  return POINTL{col * 100, row * 100};
}
