// The device halftone information both NT 3.51 DLLs share: the 132-byte
// block the user-interface DLL stores as printer data "QVCurDevHTInfo" and
// the graphics DLL hands to the engine, the built-in block used when the
// printer holds none, and the default halftone pattern size for a
// resolution.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"

#define QV_REG_HTINFO u"QVCurDevHTInfo"

// The built-in block: a monochrome device with a black dye, pattern size 5.
extern const DEVHTINFO QVDefDevHTInfo;

// Pattern size index for a device of xDpi x yDpi: by the smaller of the two,
// below 180 gives 3, below 400 5, below 900 7, below 1200 9, below 1800 11,
// below 2400 13, else 15; 2 less when smaller is non-zero.
ULONG PickDefaultHTPatSize(ULONG xDpi, ULONG yDpi, BOOL smaller);

// The printer's stored block into *out: TRUE when the value exists and is
// exactly 132 bytes; otherwise FALSE and *out is left as it was.
BOOL QVReadDevHTInfo(HANDLE hPrinter, DEVHTINFO* out);
