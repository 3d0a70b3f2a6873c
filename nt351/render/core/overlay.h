// Overlay forms: the tests every part of the driver asks, the form file
// types, the form registered as printer macro and executed on each page,
// the state restored after it, and the form file written while a form is
// being created.
#pragma once
#include "nt351/render/core/devrec.h"

struct QVMODELINFO;

#define QV_OVL_KIND_PRINT 1
#define QV_OVL_KIND_CREATE 2
#define QV_OVL_ANY 0xFFFF

// Form file types, by the name's last four characters in any case.
#define QV_FORM_NONE 0  // not a form file
#define QV_FORM_GVX 1   // ".GVX": commands from the first byte
#define QV_FORM_GVY 2   // ".GVY": a u32 header size h (little-endian), commands from byte h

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
// The same against the list of the model record of modelId; a model record
// that cannot be read counts as the same level.
BOOL QVOvlIsSameCommandLevel(const QVOVLREC* ovl, LONG modelId);
// The capabilities of the first model, for the function levels 1 to 3; 0
// otherwise.
INT QVOvlChangeCapabilities(const QVOVLREC* ovl, QVMODELCAPS* caps);

// Asks the forms service for the form's file: for printing (name unused)
// the search also gives the macro id, the page selection and the form's
// resolution, and the result is 1 whatever the search found (a form it did
// not name leaves the macro id -1 and the form path empty); for creating,
// the form is named `name`, 1 or 0. 0 when the model or the forms record
// cannot be had.
INT QVOvlGetFormFileName(QVDEV* dev, HANDLE hPrinter, LPCWSTR name);

// The type of a form file name.
INT CheckFormType(LPCSTR path);
// Header size of an open form file of a type: 0 for the types without a
// header; for ".GVY" the stored size, or -1 when it cannot be read or lies
// below its own four bytes or beyond the file's end.
LONG GetHeaderSize(HANDLE hFile, INT type);
// Positions an open form file at its first command byte; 0 when its header
// is unreadable.
INT MoveToCommand(HANDLE hFile, INT type);
// Copies the commands of the form file at path into the channel, framed as
// macro definition when asMacro; the type comes from the record's form file
// path (path may be a local copy with a temporary name). 0, with nothing
// sent, when the file cannot be opened, its header is unreadable or its
// bytes are no form's (KrtFormCommandsFault: more than a page holds, or no
// page-language commands).
INT WriteFormFile(QVDEV* dev, LPCSTR path, BOOL asMacro);

// Bytes of the form's commands in the file at path (its size less its
// header), 0 when it cannot be opened or read or is no form's, as for
// WriteFormFile.
LONG QVOvlGetFileSize(const QVOVLREC* ovl, LPCSTR path);
// Registers the printed form as printer macro for this job (not when the
// form is too large for the printer's memory); 1.
INT QVOvlRegistOverlay(QVDEV* dev, LPCSTR path);
// Prints the form on the current page (its macro, or its commands inline
// when it is too large) and restores the drawing state the form changed.
void QVOvlExecuteOverlay(QVDEV* dev, LPCSTR path);

// Opens the form file a form is created into: ".GVX" files anew, ".GVY"
// files must exist and are written from their header on. NULL on failure
// or for any other name.
HANDLE QVOvlOpenFormFile(const QVOVLREC* ovl, LPCSTR path);
// WriteFile then FlushFileBuffers; 1 only when both succeed.
INT QVOvlWriteFormFile(HANDLE hFile, const BYTE* bytes, DWORD count, LPDWORD written);
// Flushes, moves to the end and closes.
void QVOvlCloseFormFile(HANDLE hFile);
