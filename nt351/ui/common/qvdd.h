// The item-based settings interface both settings DLLs serve to outside
// programs: the request record, the item ids and their command levels, the
// result codes, the paper-id and media maps, the item-block codec and the
// dispatch of the range, get and set requests to a driver's item table.
// What a request reads and changes (the devmode, the model, the stores) is
// each driver's own; this code knows no devmode.
//
// The request and the item blocks come from outside: nothing here trusts a
// length, a terminator or an address found in them.
#pragma once
#include "platform/base/wintypes.h"

// --- result codes ------------------------------------------------------------------
#define QVDD_OK 0
#define QVDD_ERR_ITEM (-1)         // the item id is none of the table's
#define QVDD_ERR_PARAM (-2)        // a NULL argument, a value outside its range, a field not enabled
#define QVDD_ERR_UNSUPPORTED (-3)  // the model does not have the function, or the item has no range
#define QVDD_ERR_MODEL (-5)        // a resource or memory is missing
#define QVDD_ERR_TAG (-6)          // the printer cannot be opened
#define QVDD_ERR_SETTINGS (-7)     // saved settings unreadable, or the forms service or tag store failed

// --- item ids ----------------------------------------------------------------------
#define QVDD_ITEM_COPIES 10
#define QVDD_ITEM_ORIENT 20
#define QVDD_ITEM_PAPERSIZE 30
#define QVDD_ITEM_SOURCE 40
#define QVDD_ITEM_MEDIA 60
#define QVDD_ITEM_THUMBNAIL 90
#define QVDD_ITEM_ZOOM 120
#define QVDD_ITEM_OVERLAY 130
#define QVDD_ITEM_HALFTONE 140
#define QVDD_ITEM_FONTSUBS 150
#define QVDD_ITEM_DUPLEX 160
#define QVDD_ITEM_RESOLUTION 170
#define QVDD_ITEM_UPSIDEDOWN 180
#define QVDD_ITEM_OFFSET 190
#define QVDD_ITEM_STAMPMARK 250
#define QVDD_ITEM_EXTOVERLAY 260
#define QVDD_ITEM_FUNCLEVEL 270

// --- the request record --------------------------------------------------------------
#define QVDD_NAME_FIELD 122      // the printer name ends inside these bytes
#define QVDD_OFFSET_AT 122       // i16: the devmode's offset from the record's start
#define QVDD_DRIVINFO_AT 128     // the driver information string
#define QVDD_DRIVINFO_SIZE 32
#define QVDD_REQUEST_HEADER 160  // the devmode lies past the information string
#define QVDD_DRIVINFO_RESULT 34  // the word 32 and the 32-byte string

// --- item blocks ---------------------------------------------------------------------
// Every block is at least this long; word n is the u16 at byte 2n.
#define QVDD_BLOCK_SIZE 268
#define QVDD_LIST_AT 4           // the list slot of most items (words 2 and 3)
#define QVDD_PAPERLIST_AT 10     // the paper item's list slot (words 5 and 6)
#define QVDD_NAME_AT 4           // the ANSI form name of the overlay items
#define QVDD_STAMPNAME_AT 14     // the watermark item's name
#define QVDD_LEVEL_AT 264        // the function-level word
#define QVDD_FORMMODE_AT 266     // the extended overlay's form mode
#define QVDD_NAME_END 264        // names end before the function-level word

// The request as read: the terminated printer name and the devmode inside it.
typedef struct QVDDCALL {
  BYTE* request;
  LPCSTR printerName;
  BYTE* devmode;
} QVDDCALL;

// QVDD_OK with *call filled, or QVDD_ERR_PARAM for a NULL request, a name
// that does not end inside its field, or a devmode offset that is negative
// or inside the header.
INT QVDDOpenRequest(void* request, QVDDCALL* call);

// The three public answers that need no printer.
LONG QVDDGetOrgDevMode(void);
// 34; with a buffer (and a request) the word 32 and the request's string,
// at most 31 characters and a terminator; 0 for a NULL request.
LONG QVDDGetDrivInfo(const void* request, void* buffer);
// 2 or 3, or QVDD_ERR_ITEM for an id the interface does not have.
LONG QVDDGetCmdLevel(INT item);

// --- paper and media maps -------------------------------------------------------------
#define QVDD_TO_INTERFACE 0
#define QVDD_TO_DEVMODE 1
// A paper id into the interface's numbering (direction 0) or back (1);
// first match wins, ids not in the map pass unchanged.
WORD ChangePaperID(INT direction, WORD id);
// The interface's code of a media type; 0 for a type that has none.
WORD QVDDMediaCode(WORD mediaType);
// The media type of an interface code; -1 for a code the interface does not have.
INT QVDDMediaType(WORD code);

// --- item-block codec ------------------------------------------------------------------
WORD QVDDWord(const void* block, INT n);
SHORT QVDDShort(const void* block, INT n);
void QVDDPutWord(void* block, INT n, WORD value);
// The list slot at byte `at` of the block: 0 takes no list; any other value
// must be a buffer handle of the platform (KrtBufferHandle), into which at
// most as many entries as it holds are written. QVDD_OK, or QVDD_ERR_PARAM
// for a value that names no buffer (nothing is written then).
INT QVDDPutList(void* block, INT at, const WORD* list, WORD count);
// An ANSI name from byte `at` that ends before QVDD_BLOCK_SIZE, copied into
// size bytes; FALSE (out empty) when it does not end inside the block or
// does not fit.
BOOL QVDDGetNameA(const void* block, INT at, LPSTR out, INT size);
// The name from byte `at`, cut so that it and its terminator end before
// byte `end` (QVDD_NAME_END for the form names, which the function-level
// word follows; QVDD_BLOCK_SIZE for the watermark's).
void QVDDPutNameA(void* block, INT at, INT end, LPCSTR name);
// The same for a wide name.
BOOL QVDDGetNameW(const void* block, INT at, LPWSTR out, INT count);
void QVDDPutNameW(void* block, INT at, INT end, LPCWSTR name);
// The value argument of a set whose item takes the value itself (its low 16 bits).
WORD QVDDValue(const void* arg);
// Whether QVDD_SetData of the item takes the value itself, not a block.
BOOL QVDDSetTakesValue(INT item);

// --- dispatch ------------------------------------------------------------------------------
#define QVDD_OP_RANGE 0
#define QVDD_OP_GET 1
#define QVDD_OP_SET 2

// An item routine: the driver's context and the block (or, for a set of a
// value item, the value); NULL in the table answers QVDD_ERR_UNSUPPORTED.
typedef INT (*QVDDITEMFN)(void* context, void* arg);
typedef struct QVDDITEMDEF {
  WORD id;
  QVDDITEMFN range, get, set;
} QVDDITEMDEF;

typedef struct QVDDDRIVER {
  const QVDDITEMDEF* items;
  INT count;
  // What every range, get and set needs before its item (the model, the
  // stored records); QVDD_OK or the request's result.
  INT (*begin)(void* context, const QVDDCALL* call, INT op);
  // After the item, or after a failed begin: what a result does to the
  // request (a set's commit or store) and the release of what begin took;
  // returns the request's final result.
  INT (*end)(void* context, INT result, INT op);
} QVDDDRIVER;

// One request: the request and argument checks, begin, the item of the
// table (QVDD_ERR_ITEM when it has none), end.
LONG QVDDRun(const QVDDDRIVER* driver, void* context, void* request, INT op, INT item, void* arg);

// --- the exports ---------------------------------------------------------------------
// Each settings DLL defines these six over its own devmode, as an outside
// program calls them: a request record naming the printer and carrying a
// devmode, an item id and the item's block (for a set of items 10, 20, 40,
// 60, 150, 170 and 180 the value itself).
KRT_EXPORT LONG WINAPI QVDD_GetOrgDevMode(LPVOID a, LPVOID b);
KRT_EXPORT LONG WINAPI QVDD_GetDrivInfo(LPVOID request, LPVOID buffer);
KRT_EXPORT LONG WINAPI QVDD_GetCmdLevel(LPVOID request, INT item);
KRT_EXPORT LONG WINAPI QVDD_GetRange(LPVOID request, INT item, LPVOID block);
KRT_EXPORT LONG WINAPI QVDD_GetData(LPVOID request, INT item, LPVOID block);
KRT_EXPORT LONG WINAPI QVDD_SetData(LPVOID request, INT item, LPVOID value);
