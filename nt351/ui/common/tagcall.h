// Calls into the outside tag store (tagstore.DLL in the printer-driver
// directory), where the watermark definitions live as entries of kind 1.
// Each wrapper takes the printer handle first, loads the DLL afresh, opens
// the printer's store on the driver directory's marklist.DAT and
// uprset%d.STM, makes its one call, closes the store and frees the DLL.
// A missing DLL, export or store gives the wrapper's fixed failure value
// (listed with each); no message is shown here, each caller decides.
// The store's entry points are fetched by name here only (QVTagGetProcs),
// for these wrappers and for a caller that keeps the library loaded.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/outside/tagstore/tagstore.h"

#define QV_TAGSTORE_DLL u"tagstore.DLL"
#define QV_TAG_KIND_STAMP QVTAG_KIND_STAMP
#define QV_TAG_NO_ID QVTAG_NO_ID
#define QV_TAG_NAME_SIZE QVTAG_NAME_SIZE

// The tag store's entry points; NULL for an export the library lacks.
typedef struct QVTAGPROCS {
  PFN_QVTAGOpenTag pfnOpenTag;
  PFN_QVTAGCloseTag pfnCloseTag;
  PFN_QVTAGGetSubID pfnGetSubID;
  PFN_QVTAGGetIDFromName pfnGetIDFromName;
  PFN_QVTAGGetSubName pfnGetSubName;
  PFN_QVTAGGetSubstance pfnGetSubstance;
  PFN_QVTAGSubChange pfnSubChange;
  PFN_QVTAGSubDelete pfnSubDelete;
  PFN_QVTAGSubInsert pfnSubInsert;
  PFN_QVTAGMergeDat pfnMergeDat;
  PFN_QVTAGGetVersion pfnGetVersion;
  PFN_QVTAGSetVersion pfnSetVersion;
} QVTAGPROCS;

// Fetches every entry point of the loaded library by name into *out (all
// NULL for a NULL module).
void QVTagGetProcs(HMODULE module, QVTAGPROCS* out);

// Number of entries of the kind; with ids (count x 2 bytes, the count asked
// for first), their ids in store order. Failure: 0.
WORD QVCallTAGGetSubID(HANDLE hPrinter, WORD* ids, WORD kind);
// The entry id of the ANSI name; 0xFFFF when there is none. Failure: 0xFFFF
// when the DLL or export is missing, 0 when the store does not open.
WORD QVCallTAGGetIDFromName(HANDLE hPrinter, LPCSTR name, WORD kind);
// The name into a 260-byte buffer; 1 shipped entry, 0 user entry. Failure:
// -1 when the DLL or export is missing, 0 when the store does not open.
INT QVCallTAGGetSubName(HANDLE hPrinter, WORD id, LPSTR name, WORD kind);
// 1 when buffer holds the entry's record of size bytes. Failure: 0.
WORD QVCallTAGGetSubstance(HANDLE hPrinter, WORD id, LPVOID buffer, WORD size, WORD kind);
// 1 when the record was stored over the entry. Failure: 0.
WORD QVCallTAGSubChange(HANDLE hPrinter, WORD id, LPCVOID record, WORD size, WORD kind);
// Deletes a user entry. Failure: 0.
WORD QVCallTAGSubDelete(HANDLE hPrinter, WORD id, WORD kind);
// Adds a user entry under the name. Failure: 0.
WORD QVCallTAGSubInsert(HANDLE hPrinter, LPCVOID record, LPCSTR name, WORD size, WORD kind);
// Merges the shipped definitions into the printer's store (first settings
// of a new printer). Failure: 0.
WORD QVCallTAGMergeDat(HANDLE hPrinter, WORD mode);
