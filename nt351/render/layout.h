// Print layout: the scale and the cell of the current logical page.
#pragma once
#include "nt351/render/pdev.h"

INT QVGetUpPower(PQVPDEV351 pdev);
POINTL QVGetUpOrg(PQVPDEV351 pdev);
