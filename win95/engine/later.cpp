// PGE functions whose drawing machinery is not in this library yet. Until it
// is, each refuses its arguments.
#include "win95/engine/pge.h"

KRT_EXPORT DWORD PGERoundRectPath(LONG, LONG, LONG, LONG, LONG, LONG, PGEHANDLE) { return PGE_ERR_PARAM; }
