// Job, instance and page functions, filled in as the engine grows.
#include "win95/engine/pge.h"

// Every entry point here ignores its arguments and returns a fixed result: PGEInit a null handle,
// PGEAbortDoc, PGEEndDoc and PGEStartDoc the spooler error, and the others the parameter error. No
// state is read or changed, so the order of calls has no effect.
KRT_EXPORT DWORD PGEAbortDoc(PGEHANDLE) { return PGE_ERR_SPOOLER; }
KRT_EXPORT DWORD PGEClosePage(PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEDisposePage(PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEEnd(PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEEndDoc(PGEHANDLE) { return PGE_ERR_SPOOLER; }
KRT_EXPORT PGEHANDLE PGEInit(LONG, LONG, SHORT, SHORT, SHORT, WORD) { return nullptr; }
KRT_EXPORT DWORD PGENewPage(WORD, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGENextBand(SHORT, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEPassThrough(WORD, const BYTE*, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEPutPDLBlock(WORD, const BYTE*, const void*, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEStartDoc(DWORD, const char*, const char*, const char*, PGEHANDLE) { return PGE_ERR_SPOOLER; }
