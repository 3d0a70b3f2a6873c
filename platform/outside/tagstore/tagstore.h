// tagstore: the outside store of named entries (watermark records are
// kind 1) that the settings DLLs load by name ("tagstore.DLL") from the
// printer-driver directory. The exports and their function-pointer types;
// callers find them with GetProcAddress by name.
//
// A store is opened on two paths: the shipped definitions
// ("<dir>\marklist.DAT") and the pattern of the numbered user files
// ("<dir>\uprset%d.STM", %d being the entry kind). Entry 0 holds the
// default settings; shipped entries (ids below QVTAG_FIRST_USER_ID) cannot be
// deleted. Ids are 16 bits; 0xFFFF means none.
//
// Entries of kind 1 hold the watermark record laid out below: one
// watermark, a line of text in a device font or a bitmap file, with its
// placement, size, angle and density. The same 286 bytes are stored inside
// the drivers' devmodes and device records and copied wherever they go: no
// field is converted on the way.
#pragma once
#include <cstddef>
#include <cstring>

#include "platform/base/wintypes.h"

#define QVTAG_NO_ID 0xFFFF
#define QVTAG_FIRST_USER_ID 100
#define QVTAG_NAME_SIZE 260
#define QVTAG_KIND_STAMP 1

// 1 and *phTag set, or 0.
typedef INT (*PFN_QVTAGOpenTag)(LPCSTR pszMarkList, LPCSTR pszUserSet, HANDLE* phTag);
typedef INT (*PFN_QVTAGCloseTag)(HANDLE hTag);
// Number of entries of the kind; with ids, their ids in store order: the
// shipped ones from entry 0 (the default settings, which callers keep from
// their users) on, then the user's.
typedef WORD (*PFN_QVTAGGetSubID)(HANDLE hTag, WORD* ids, WORD kind);
typedef WORD (*PFN_QVTAGGetIDFromName)(HANDLE hTag, LPCSTR name, WORD kind);
// Name into a QVTAG_NAME_SIZE buffer; 1 shipped entry, 0 user entry, -1 none.
typedef INT (*PFN_QVTAGGetSubName)(HANDLE hTag, WORD id, LPSTR name, WORD kind);
// 1 when the entry's record (exactly size bytes) was copied to buffer.
typedef WORD (*PFN_QVTAGGetSubstance)(HANDLE hTag, WORD id, LPVOID buffer, WORD size, WORD kind);
typedef WORD (*PFN_QVTAGSubChange)(HANDLE hTag, WORD id, LPCVOID record, WORD size, WORD kind);
typedef WORD (*PFN_QVTAGSubDelete)(HANDLE hTag, WORD id, WORD kind);
// The new entry's id, or QVTAG_NO_ID.
typedef WORD (*PFN_QVTAGSubInsert)(HANDLE hTag, LPCVOID record, LPCSTR name, WORD size, WORD kind);
// Puts every shipped definition missing from the store back; 1 or 0.
typedef WORD (*PFN_QVTAGMergeDat)(HANDLE hTag, WORD mode);
// The store's format version (1), and setting it (only 1 is taken).
typedef WORD (*PFN_QVTAGGetVersion)(HANDLE hTag);
typedef WORD (*PFN_QVTAGSetVersion)(HANDLE hTag, WORD version);

// --- the watermark record (kind 1) ----------------------------------------------
#define QV_STAMP_RECSIZE 286
#define QV_STAMP_SOURCE_SIZE 260

#define QVSTAMP_KIND_BITMAP 0
#define QVSTAMP_KIND_TEXT 1
#define QVSTAMP_LAYER_BACK 0x0001  // printed behind the page contents
#define QVSTAMP_STYLE_BOLD 0x0001
#define QVSTAMP_STYLE_ITALIC 0x0002

#define QVSTAMP_POS_CENTRE 0
#define QVSTAMP_POS_TOPLEFT 1
#define QVSTAMP_POS_TOPRIGHT 2
#define QVSTAMP_POS_BOTTOMLEFT 3
#define QVSTAMP_POS_BOTTOMRIGHT 4

#pragma pack(push, 1)
typedef struct QVSTAMPREC {
  WORD entryId;    //   0  tag-store entry it was taken from (0 default entry)
  WORD kind;       //   2  0 bitmap, 1 text; other values print nothing
  WORD layer;      //   4  bit 0: behind the page; clear: in front
  CHAR source[QV_STAMP_SOURCE_SIZE];  // 6  text, or full path of the .BMP file (ANSI)
  WORD fontId;     // 266  font-metric resource id of the device font
  WORD style;      // 268  bit 0 bold, bit 1 italic
  BYTE textColor[4];  // 270  red, green, blue, 0 (preview only)
  WORD density;    // 274  0..100 percent
  SHORT angle;     // 276  -180..180 degrees, counter-clockwise
  WORD position;   // 278  QVSTAMP_POS_*
  SHORT size;      // 280  0..100 percent of a page side; 0 prints nothing
  SHORT offsetX;   // 282  percent
  SHORT offsetY;   // 284  percent
} QVSTAMPREC, *PQVSTAMPREC;
#pragma pack(pop)

static_assert(sizeof(QVSTAMPREC) == QV_STAMP_RECSIZE, "watermark record");
static_assert(offsetof(QVSTAMPREC, source) == 6 && offsetof(QVSTAMPREC, fontId) == 266 &&
              offsetof(QVSTAMPREC, style) == 268 && offsetof(QVSTAMPREC, textColor) == 270 &&
              offsetof(QVSTAMPREC, density) == 274 && offsetof(QVSTAMPREC, angle) == 276 &&
              offsetof(QVSTAMPREC, position) == 278 && offsetof(QVSTAMPREC, size) == 280 &&
              offsetof(QVSTAMPREC, offsetX) == 282 && offsetof(QVSTAMPREC, offsetY) == 284);

// The watermark both models ship with: "Confidential" in the first device
// font, behind the page, centred at 25 degrees, half a page side, 20 percent.
// The store seeds its shipped entries from it; header-only so that the
// resource builder and the dialogs share it.
inline void QVInitStampRec(PQVSTAMPREC rec) {
  std::memset(rec, 0, sizeof *rec);
  rec->entryId = 1;
  rec->kind = QVSTAMP_KIND_TEXT;
  rec->layer = QVSTAMP_LAYER_BACK;
  std::memcpy(rec->source, "Confidential", sizeof "Confidential");
  rec->fontId = 1;
  rec->style = 0;
  rec->density = 20;
  rec->angle = 25;
  rec->position = QVSTAMP_POS_CENTRE;
  rec->size = 50;
  rec->offsetX = 0;
  rec->offsetY = 0;
}
