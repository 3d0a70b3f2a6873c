// The path writer: engine paths written as the printer's path commands
// (high-speed graphics) or its figure commands.
#pragma once
#include "nt351/render/core/devrec.h"
#include "platform/gdi/pathobj.h"

// Largest size estimate the printer takes in one path.
#define QV_PATH_LIMIT 32000

// QVCommonPath modes.
#define QV_PATH_STROKE 0
#define QV_PATH_FILL 1
#define QV_PATH_FILLSTROKE 2
#define QV_PATH_CLIP 3
#define QV_PATH_CLIP2 4

// Size estimate of a path, or 0 when the printer cannot take it.
LONG QVGetPathInfo(PATHOBJ* ppo);
// Writes the path in one of the modes; 1, or 0 on failure
// (ERROR_INVALID_PARAMETER for a path the printer cannot take).
INT QVCommonPath(QVDEV* dev, PATHOBJ* ppo, INT mode, FLONG flOptions);
// The path's bounds in whole pixels, right and bottom exclusive.
RECTL QVPathBounds(PATHOBJ* ppo);
