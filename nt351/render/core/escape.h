// The escapes applications send through the device context: which ones are
// answered, the page size and printing offset, raw printer data passed into
// the page's command stream, and the printer's command language.
#pragma once
#include "nt351/render/core/devrec.h"

// TRUE when the escape reads the device (its page geometry or channel), so
// the driver must check its record first; the others need none.
BOOL QVEscapeUsesDevice(ULONG iEsc);

// Answers one escape. dev may be NULL for an escape that uses none.
// Reads at most cjIn bytes of pvIn and writes at most cjOut bytes of
// pvOut: input or output that does not hold what the escape needs gives 0
// with ERROR_INVALID_PARAMETER, nothing written. An escape outside the
// list gives `unknown`.
ULONG QVEscape(QVDEV* dev, ULONG iEsc, ULONG cjIn, const void* pvIn, ULONG cjOut, void* pvOut, ULONG unknown);
