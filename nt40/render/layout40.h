// Job-control lines, the page layout steps and the layout state of a job
// (duplex, binding, offsets, n-up sheets and booklets), and the records the
// user-mode driver module reads in the print stream.
#pragma once
#include "nt40/render/pdev40.h"

// layoutFlags of the record.
#define QV40LF_DUPLEX 0x01      // duplex on
#define QV40LF_UPSIDEDOWN 0x02  // pages printed upside down
#define QV40LF_DUPLEXMODE 0x04  // the devmode's duplex-mode field is set
#define QV40LF_NUP 0x20         // n-up layout on
// layoutKind
#define QV40LK_TWO 1      // two pages per sheet
#define QV40LK_BOOKLET 2  // booklet
#define QV40LK_FOUR 3     // four pages per sheet

// Job-control items (QVLocSendVKT).
enum {
  QV40VKT_ESC = 1,
  QV40VKT_PREFIX,
  QV40VKT_SELECT,
  QV40VKT_SET,
  QV40VKT_ENTER,
  QV40VKT_LANGUAGE,
  QV40VKT_LF,
  QV40VKT_SOURCE,
  QV40VKT_PAPER,
  QV40VKT_ZOOM_OFF,
  QV40VKT_ZOOM_80,
  QV40VKT_NOTHING,
  QV40VKT_RES_FINE,
  QV40VKT_RES_QUICK,
  QV40VKT_EC_ON,
  QV40VKT_SZ_ON,
  QV40VKT_SZ_OFF,
  QV40VKT_RI_ON,
  QV40VKT_RI_OFF,
  QV40VKT_SN_ON,
  QV40VKT_SN_OFF,
  QV40VKT_PK_NM,
  QV40VKT_PK_TH,
  QV40VKT_PK_TN,
  QV40VKT_PK_TR,
  QV40VKT_PK_TI,
  QV40VKT_DENSITY,
  QV40VKT_MANUAL_FEED,
  QV40VKT_WIDE_A4,
  QV40VKT_FACE_DOWN,
  QV40VKT_FACE_UP,
  QV40VKT_FORM_ON,
  QV40VKT_FORM_OFF,
};

// Page steps (QVLocSendGSCommand).
#define QV40STEP_DUPLEX 1
#define QV40STEP_ORIENT 2
#define QV40STEP_NONE 3
#define QV40STEP_ORIGIN 4
#define QV40STEP_PAGEEND 5

// Records for the user-mode driver module: "begin ", code, value (u32
// little-endian each), then the data of the records that carry any.
#define QV40UM_BOOKLET 10    // value: layout option + 11
#define QV40UM_PAGESETUP 20  // every page set-up
#define QV40UM_PAGEEND 30    // every page end
#define QV40UM_RESTART 40    // first page after a reset, n-up on
#define QV40UM_DOCEND 50     // document end of a form creation or a booklet
#define QV40UM_OVERLAY 100
#define QV40UMV_FORMNAME 101    // data: the form name, ANSI, with its zero
#define QV40UMV_NOROOM 102      // the form did not fit the glyph cache budget
#define QV40UMV_CREATE 103      // form creation begins
#define QV40UMV_CREATE_END 104  // end of a created page / of the creation
#define QV40UMV_INLINE 105      // the form is not a printer macro
#define QV40UMV_PLACE 106       // place the form now
#define QV40_UMPD_HEADER 14
#define QV40_UMPD_TAG "begin "
#pragma pack(push, 1)
typedef struct QVUMPDRECORD {
  CHAR tag[6];
  DWORD code;
  DWORD value;
} QVUMPDRECORD;
#pragma pack(pop)
static_assert(sizeof(QVUMPDRECORD) == QV40_UMPD_HEADER && offsetof(QVUMPDRECORD, code) == 6 &&
              offsetof(QVUMPDRECORD, value) == 10);

void QVLocSendVKT(QVCHNL* chnl, INT item, LPCSTR text = nullptr, LONG value = 0);
void QVLocSendItemOfSET(const QVPDEV40* pdev, QVCHNL* chnl);
void QVLocSendGSCommand(const QVPDEV40* pdev, QVCHNL* chnl, INT step);
INT GetPageOrient(const QVPDEV40* pdev, LONG* code);
INT GetPageOrg(const QVPDEV40* pdev, POINTL* origin);
// The layout state from the devmode's layout part, and the zoom of the
// n-up layout; 1.
INT QVLocSetPDevice(PQVPDEV40 pdev, const QVDEVMODE40* pdm);
// Restart bits: what of the printer-state mirror the short page set-up
// resets.
#define QV40RS_COLOR 0x01    // colour space and value
#define QV40RS_BKMODE 0x04   // background mode
#define QV40RS_OBJECT 0x10   // drawing object, selection, gray, pattern, hatch, ROP3
#define QV40RS_LINE 0x20     // line width, end cap and join
#define QV40RS_FONT 0x40     // the device-font selection
// What the short page set-up resets of the printer state: 127 for a
// booklet, else 0.
ULONG QVLocGetRestartInitializer(const QVPDEV40* pdev);
// A booklet starts every page with an empty glyph cache.
void QVLocResetFontCache(PQVPDEV40 pdev);
void LocSetupUmPd(PQVPDEV40 pdev, QVCHNL* chnl);
void LocPageSetup(PQVPDEV40 pdev);
void LocCleanUp(PQVPDEV40 pdev, QVCHNL* chnl, ULONG resetPending);
void LocEndDoc(PQVPDEV40 pdev, QVCHNL* chnl);
INT LocResetPDEV(PQVPDEV40 from, PQVPDEV40 to);
// A file loaded as an engine module and mapped (EngLoadModule,
// EngMapModule): the module, the mapped bytes and, when size is given,
// their count. FALSE, with *module and *base NULL, when the file cannot be
// loaded or mapped; a module whose mapping fails is freed.
BOOL MAPFILE(LPCWSTR fileName, HANDLE* module, PVOID* base, ULONG* size);
// An offset in 0.1 mm: whole millimetres when every limit is, else with
// its tenth.
void OutputOffset(QVCHNL* chnl, LPCSTR wholeTemplate, LPCSTR decimalTemplate, LONG minimum, LONG maximum, LONG step,
                  LONG value);

// One record, in spooler writes of its own (the channel is flushed before
// and after it).
void SendCommandToUmPd(QVCHNL* chnl, DWORD code, DWORD value);
void SendCommandToUmPdMemory(QVCHNL* chnl, DWORD code, DWORD value, const void* data, DWORD length);
void SetupUmPd(PQVPDEV40 pdev);
