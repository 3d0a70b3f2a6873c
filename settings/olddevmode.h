// Devmodes written by earlier releases of the driver (1.00 to 5.10), and
// current records whose public part was enlarged to 212 bytes, turned into
// a current QVDEVMODE351: the printer model's defaults with every field the
// old layout has copied over, layout by layout. The caller validates the
// result afterwards.
//
// The old record is outside data: its size comes from the caller, and no
// size or count inside it is trusted. A record shorter than its header
// claims is refused; counts are capped to the lists they fill; strings are
// copied within their old field and terminated in the new one.
#pragma once
#include "platform/base/wintypes.h"
#include "settings/devmode.h"

// 1 when pdmOld (cbOld readable bytes) was converted into pdmOut, 0 when it
// is refused: markers not of a known release, fewer bytes than the header
// claims, printer model or its resources not found, no default record, or
// a layout's total size wrong (pdmOut may then hold the model defaults, but
// must not be relied on).
INT QVMergeOldDevmodeEx(PQVDEVMODE351 pdmOut, const void* pdmOld, DWORD cbOld, HANDLE hPrinter);

// QVMergeOldDevmode (settings/devmode.h) is the same for callers that hold
// no byte count: it reads the count from the record's own header
// (dmSize + dmDriverExtra), which such callers guarantee readable.
