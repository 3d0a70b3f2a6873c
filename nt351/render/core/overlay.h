// Overlay-form tests and the form file the channel writes into while a
// form is being created.
#pragma once
#include "nt351/render/core/devrec.h"

#define QV_OVL_KIND_PRINT 1
#define QV_OVL_KIND_CREATE 2
#define QV_OVL_ANY 0xFFFF

// 1 when the overlay is on and the form is a printer macro.
INT QVOvlIsMacro(const QVOVLREC* ovl);
// True when the overlay is on, to be printed, not a macro, and the page
// selection matches (QV_OVL_ANY matches any).
BOOL QVOvlIsPrint(const QVOVLREC* ovl, WORD pageSelection);
// True when the overlay is on, a form is being created, and the file kind
// matches (0 into a file, 1 into the printer, QV_OVL_ANY any).
BOOL QVOvlIsCreate(const QVOVLREC* ovl, WORD fileKind);
// True when the form's function level equals the highest of the model's
// count function levels (0 for an empty list).
BOOL QVOvlIsSameCommandLevel(const QVOVLREC* ovl, const WORD* levels, INT count);
// The capabilities of the first model, for the function levels 1 to 3; 0
// otherwise.
INT QVOvlChangeCapabilities(const QVOVLREC* ovl, QVMODELCAPS* caps);
// WriteFile then FlushFileBuffers; 1 only when both succeed.
INT QVOvlWriteFormFile(HANDLE hFile, const BYTE* bytes, DWORD count, LPDWORD written);
// Registers the printed form as printer macro for this job.
INT QVOvlRegistOverlay(QVOVLREC* ovl, LPCSTR path);
