// Print layout: the scale and the cell of the current logical page.
#pragma once
#include "nt351/render/core/devrec.h"

INT QVGetUpPower(const QVPAGEGEOM* page, const QVJOBSET* job);
POINTL QVGetUpOrg(const QVPAGEGEOM* page, const QVJOBSET* job);
// Logical pages one sheet takes: the pages per sheet when the grid has
// them, else 1 (a count without a grid prints one page to a sheet).
LONG QVGetUpCells(const QVJOBSET* job);
// Position of a document's first page on its sheet: the right cell (2)
// for book mode 2, whose first page opens the folded sheet; else 1.
LONG QVGetUpFirstPosition(const QVJOBSET* job);
