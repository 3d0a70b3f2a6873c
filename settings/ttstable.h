// The printer's font-substitution table as the settings DLLs write it and
// the graphics DLLs read it: printer data "QVNumberTTSTable" (REG_DWORD,
// the entry count) and "QVTTSTable" (REG_BINARY, count x 128 bytes of
// QVTTSENTRY). A count of exactly 4 bytes and a table of exactly that many
// entries is a table; anything else is not.
#pragma once
#include "platform/base/wintypes.h"
#include "settings/qvres.h"

#define QV_REG_TTS_COUNT u"QVNumberTTSTable"
#define QV_REG_TTS_TABLE u"QVTTSTable"

// Entries of a printer's table that are ever read.
#define QV_TTS_MAX_ENTRIES 4096

// Where a reader gets printer data from and its memory: the spooler's
// GetPrinterDataW and global memory in the user-mode DLLs, the engine's
// services in kernel mode. alloc zero-fills.
typedef struct QVTTSIO {
  DWORD (*getData)(HANDLE hPrinter, LPWSTR name, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed);
  void* (*alloc)(DWORD cb);
  void (*release)(void* p);
} QVTTSIO;
extern const QVTTSIO QVTTSUserIO;

// What the printer holds.
#define QV_TTS_NONE 0     // no usable count (missing, not 4 bytes, or 0): the default table applies
#define QV_TTS_HELD 1     // *table (from io->alloc) holds *count entries
#define QV_TTS_BROKEN -1  // a count, but a table that cannot be read or is not of its size, or memory short

// The printer's table. *table and *count are set only for QV_TTS_HELD (the
// caller releases the table through io->release); otherwise they are NULL
// and 0.
INT QVReadTTSTable(const QVTTSIO* io, HANDLE hPrinter, PQVTTSENTRY* table, DWORD* count);

// What a writer stores when no TrueType face has a printer font chosen.
#define QV_TTS_EMPTY_KEEP 0   // nothing: the printer keeps the table it has
#define QV_TTS_EMPTY_BLANK 1  // one entry with an empty TrueType name, which no
                              // reader matches: the table stays cleared and the
                              // model's default does not come back

// Stores count entries as the printer's table: "QVTTSTable" first, then
// "QVNumberTTSTable", so that a count never names a table it does not
// describe. When the count cannot be written the table value is put back
// as it was (removed when there was none) and the result is FALSE. An
// empty table is handled by emptyRule (QV_TTS_EMPTY_*); keeping gives TRUE.
BOOL QVWriteTTSTable(HANDLE hPrinter, const QVTTSENTRY* table, DWORD count, INT emptyRule);
