// Print layout: the scale and the cell of the current logical page.
#pragma once
#include "nt351/render/core/devrec.h"

INT QVGetUpPower(const QVPAGEGEOM* page, const QVJOBSET* job);
POINTL QVGetUpOrg(const QVPAGEGEOM* page, const QVJOBSET* job);
