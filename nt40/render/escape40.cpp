// The escape entry point: rendr40 supports no escape of its own, so every
// escape is answered 0 ("not supported"); a record without the magic is
// refused with ERROR_INVALID_PARAMETER like every other entry's.
#include "nt40/render/entries40.h"

ULONG DrvEscape(SURFOBJ* pso, ULONG, ULONG, PVOID, ULONG, PVOID) {
  QVSurfPDev40(pso);
  return 0;
}
