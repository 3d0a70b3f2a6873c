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
#include "platform/spooler/devmoderecord.h"
#include "settings/stamp.h"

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
// The range of a list item (source, media, resolution): w0 the count, w1 2
// and the entries in the list slot at byte 4; QVDDPutList's result.
INT QVDDPutChoices(void* block, const WORD* list, WORD count);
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

// --- the request's printer and the public devmode both drivers carry ----------------------
// The printer of the request's name, opened with the access asked; NULL when it cannot be.
HANDLE QVDDOpenPrinter(LPCSTR name, DWORD access);
// Items 10, 20 and 40 on the public part: w0 = the field (DM_COPIES,
// DM_ORIENTATION or DM_DEFAULTSOURCE) when dmFields enables it; a set of a
// value from low to high. QVDD_ERR_PARAM otherwise.
INT QVDDGetPublic(const DEVMODEW* dm, DWORD field, void* block);
INT QVDDSetPublic(DEVMODEW* dm, DWORD field, WORD value, WORD low, WORD high);

// --- the item blocks both drivers read and write alike ------------------------------------
// Item 90: w0 = 4, or 6 with booklets; w1 = 2; the list 1, 2, 3, 4 (and the
// two booklet codes). A set's block: pages 0, 2 or 4 and a code 1 to 4 or a
// booklet code, else QVDD_ERR_PARAM.
#define QVDD_BOOKLET_LEFT 0xFFFF
#define QVDD_BOOKLET_RIGHT 0xFFFE
INT QVDDPutLayoutRange(void* block, BOOL booklets);
INT QVDDReadLayout(const void* block, WORD* pages, WORD* code);
// Item 120: w1 = 200, w2 = 50. A set's block (w0 percent, w3 interface
// paper, w4 mode, w5 placement): mode 0, or 1 and 3 with a percent of 50
// to 200, 3 with placement 1 or 3; the paper back in the devmode's ids.
void QVDDPutZoomRange(void* block);
INT QVDDReadZoom(const void* block, WORD* percent, WORD* paper, WORD* mode, WORD* place);
// The get: on with its percent, paper, fit mode and centre placement, or off on the document paper.
void QVDDPutZoom(void* block, BOOL on, WORD percent, WORD paper, BOOL fit, BOOL centre, WORD documentPaper);
// Item 140: ranges (enhanced: w0 2 and its maxima and minima), the value,
// and a set's block (kind 1 contrast and brightness -100 to 100, kind 2 the
// enhanced values 1 to 4 and 1 to 5, QVDD_ERR_UNSUPPORTED for kind 2 on a
// model without them).
void QVDDPutHalftoneRange(void* block, BOOL enhanced);
void QVDDPutHalftone(void* block, BOOL enhanced, SHORT first, SHORT second);
INT QVDDReadHalftone(const void* block, BOOL enhancedModel, WORD* kind, SHORT* first, SHORT* second);
// Item 160: w0 1, w2 and w3 30 with duplex, else 0; a set's block: mode and
// edge 0 to 2, margins 0 to 30; the get.
void QVDDPutDuplexRange(void* block, BOOL duplex);
INT QVDDReadDuplex(const void* block, WORD* mode, WORD* edge, WORD* front, WORD* back);
void QVDDPutDuplex(void* block, BOOL on, BOOL fromBack, WORD edge, WORD front, WORD back);
// Item 250: w0 on, w1 the position code (1, 2, 4, 8, 16), w2 and w3 the
// offsets, w4 the size, w5 1, w6 the density.
typedef struct QVDDSTAMP {
  WORD on;
  WORD position;  // QVSTAMP_POS_*
  SHORT x, y, size, density;
} QVDDSTAMP;
void QVDDPutStamp(void* block, BOOL on, const QVSTAMPREC* rec);
// A set's block: on 0, or 1 with every value in its range; else QVDD_ERR_PARAM.
INT QVDDReadStamp(const void* block, QVDDSTAMP* out);
// The watermark entries of the tag store as a set reaches them, whichever
// way the driver opens the store: the id of a name (0xFFFF for none), an
// entry's record read and rewritten (TRUE when the store did it).
typedef struct QVDDTAGOPS {
  void* store;
  WORD (*idOfName)(void* store, LPCSTR name);
  BOOL (*read)(void* store, WORD id, QVSTAMPREC* rec);
  BOOL (*write)(void* store, WORD id, const QVSTAMPREC* rec);
} QVDDTAGOPS;
// The block's values into the record of the entry named name, written back
// to the store: QVDD_OK with *rec the record stored, QVDD_ERR_PARAM for a
// name the store does not have, QVDD_ERR_SETTINGS when it refuses the read
// or the write.
INT QVDDStoreStamp(const QVDDTAGOPS* ops, LPCSTR name, const QVDDSTAMP* s, QVSTAMPREC* rec);
// Items 130 and 260: a set's block. Kind 0 / 64 off; item 130 kinds 1 (a
// printer form by name), 2 (by number 1 to 512), 4 (a registered form by
// name); item 260 kinds 68 and 96 (by name) and 80 (created), with the form
// mode 1 or 2 at byte 266. selector is the forms service's.
typedef struct QVDDOVERLAY {
  WORD kind, selector, number, formMode;
  CHAR name[QVDD_BLOCK_SIZE];
} QVDDOVERLAY;
INT QVDDReadOverlay(const void* block, QVDDOVERLAY* out);
INT QVDDReadExtOverlay(const void* block, QVDDOVERLAY* out);
#define QVDD_OVERLAY_OFF 0
#define QVDD_EXTOVERLAY_OFF 64
// The gets: the overlay as the forms service found it (found), whether the
// devmode has one on, its form handle, the number and name the service gave.
void QVDDPutOverlay(void* block, BOOL found, BOOL on, LONG handle, DWORD number, LPCSTR name);
// asked: an extended overlay is on; got: the service named its form; created: it is one being created.
void QVDDPutExtOverlay(void* block, BOOL asked, BOOL got, BOOL created, LONG handle, LPCSTR name);
// Item 270: the word at byte 264 of function levels 1 to 3; 0 for any other
// word, and nothing written for another level.
INT QVDDLevelOfWord(const void* block);
void QVDDPutLevel(void* block, WORD level);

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

// A driver's table: its routines are named GetRange, GetData and SetData
// followed by the item's name.
#define QVDD_ITEM_ROW(id, name) {id, &GetRange##name, &GetData##name, &SetData##name}
#define QVDD_ITEM_TABLE                                                                                      \
  {QVDD_ITEM_ROW(QVDD_ITEM_COPIES, Copies),         QVDD_ITEM_ROW(QVDD_ITEM_ORIENT, Orient),                \
   QVDD_ITEM_ROW(QVDD_ITEM_PAPERSIZE, PaperSize),   QVDD_ITEM_ROW(QVDD_ITEM_SOURCE, Source),                \
   QVDD_ITEM_ROW(QVDD_ITEM_MEDIA, Media),           QVDD_ITEM_ROW(QVDD_ITEM_THUMBNAIL, Thumbnail),          \
   QVDD_ITEM_ROW(QVDD_ITEM_ZOOM, Zoom),             QVDD_ITEM_ROW(QVDD_ITEM_OVERLAY, Overlay),              \
   QVDD_ITEM_ROW(QVDD_ITEM_HALFTONE, Halftone),     QVDD_ITEM_ROW(QVDD_ITEM_FONTSUBS, FontSubs),            \
   QVDD_ITEM_ROW(QVDD_ITEM_DUPLEX, Duplex),         QVDD_ITEM_ROW(QVDD_ITEM_RESOLUTION, Resolution),        \
   QVDD_ITEM_ROW(QVDD_ITEM_UPSIDEDOWN, UpsideDown), QVDD_ITEM_ROW(QVDD_ITEM_OFFSET, Offset),                \
   QVDD_ITEM_ROW(QVDD_ITEM_STAMPMARK, StampMark),   QVDD_ITEM_ROW(QVDD_ITEM_EXTOVERLAY, ExtOverlay),        \
   QVDD_ITEM_ROW(QVDD_ITEM_FUNCLEVEL, FuncLevel)}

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
// Their definitions over a driver's run function LONG run(request, op, item, arg).
#define QVDD_DEFINE_EXPORTS(run)                                                                         \
  KRT_EXPORT LONG WINAPI QVDD_GetOrgDevMode(LPVOID, LPVOID) { return QVDDGetOrgDevMode(); }             \
  KRT_EXPORT LONG WINAPI QVDD_GetDrivInfo(LPVOID r, LPVOID b) { return QVDDGetDrivInfo(r, b); }         \
  KRT_EXPORT LONG WINAPI QVDD_GetCmdLevel(LPVOID, INT item) { return QVDDGetCmdLevel(item); }           \
  KRT_EXPORT LONG WINAPI QVDD_GetRange(LPVOID r, INT item, LPVOID b) { return run(r, QVDD_OP_RANGE, item, b); } \
  KRT_EXPORT LONG WINAPI QVDD_GetData(LPVOID r, INT item, LPVOID b) { return run(r, QVDD_OP_GET, item, b); }   \
  KRT_EXPORT LONG WINAPI QVDD_SetData(LPVOID r, INT item, LPVOID v) { return run(r, QVDD_OP_SET, item, v); }
