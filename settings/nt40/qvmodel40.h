// The NT 4.0 model-data records: the model table (resource 514), the paper
// table (513, id 1025), the form base the driver builds from the model's
// papers and the spooler's forms, and the default substitution table (515,
// id 1026). rendr40 and setup40 carry the same resource bytes.
#pragma once
#include "platform/base/wintypes.h"

// Resource types and ids of the NT 4.0 set.
#define QV40RES_PAPER 513       // id 1025: QVPAPERTABLE40
#define QV40RES_MODEL 514       // ids 1, 2: QVMODELINFO40
#define QV40RES_SUBST 515       // id 1026: default substitution pairs
#define QV40RES_FONTDIR 519
#define QV40RES_FONTMETRICS 520
#define QV40RES_CODETABLE 521
#define QV40RES_IFIMETRICS 522
#define QV40RES_DEVMODE 523     // ids 1, 2: default QVDEVMODE40
#define QV40RES_PROPERTY 524    // ids 1, 2: default QVDEVPROPERTY
#define QV40_PAPER_TABLE_ID 1025
#define QV40_SUBST_TABLE_ID 1026
#define QV40_SUBST_TABLE_ALT 1027  // named by the substitution lookup; not shipped

#define QV40_MODEL_COUNT 2
#define QV40_FORM_USER 256        // the user-defined size
#define QV40_FORM_SPOOLER 257     // first form id of a spooler form
#define QV40_FORM_BASE_MAX 255    // entries before the user-size entry
#define QV40_SOURCE_AUTO 7

// Paper-name strings: English at 10000 + id, localised at 20000 + id.
#define QV40_STR_ENGLISH 10000
#define QV40_STR_LOCAL 20000
#define QV40_STR_NO_ASSIGNMENT 0
#define QV40_STR_USER_SIZE 21

// Model flag bytes.
#define QV40A_DUPLEX_DEFAULT 0x01  // default devmode sets DM_DUPLEX with the unit
#define QV40A_JOB_CONTROL 0x02
#define QV40A_DBCS_QUICK 0x04      // allows featureFlags bit 2
#define QV40A_BAND_COMPRESS 0x08
#define QV40A_LAYOUT0_A 0x10       // with 0x80: allows layoutFlags bit 0
#define QV40A_DUPLEX_STD 0x20
// wDuplexFit: a duplex unit can be fitted.
#define QV40_DUPLEX_FITS 0x0001
#define QV40A_OVERLAY 0x40
#define QV40A_LAYOUT0_B 0x80
#define QV40B_CLASS_RES 0x40       // resolution list holds class entries

#pragma pack(push, 1)
// Model table: 82 header words, then the word area (lists are word indexes
// into it: index i starts at byte 164 + 2 i).
typedef struct QVMODELINFO40 {
  WORD wFormat;           //   0  0x100
  WORD wModelId;          //   2
  CHAR szModelName[32];   //   4  ANSI
  WORD wResX, wResY;      //  36  dpi
  WORD wMarginX, wMarginY;//  40  model pixels
  WORD wWord22, wWord23;  //  44
  WORD wMinWidth;         //  48  model pixels
  WORD wMinLength;        //  50
  WORD wMaxWidth;         //  52
  WORD wMaxLength;        //  54
  WORD wMaxCopies;        //  56
  WORD wWord29;           //  58
  WORD wHalftoneLevels;   //  60  w30
  WORD wCompressLevel;    //  62  w31
  WORD wDefSource;        //  64  w32
  WORD wDefPaper;         //  66  w33
  WORD wDefResolution;    //  68  w34
  WORD wAltSource;        //  70  w35
  WORD wSubstTableId;     //  72  w36
  WORD wWord37;           //  74
  BYTE bFlagsA;           //  76
  BYTE bFlagsB;           //  77
  WORD wDuplexFit;        //  78  bit 0: a duplex unit can be fitted
  WORD wFontCardSlots;    //  80  w40
  WORD wFormService;      //  82
  WORD wGrayLevels;       //  84
  WORD wPanelKind;        //  86
  WORD wResCount, wResIndex;          //  88  4 words an entry
  WORD wFontCardCount, wFontCardIndex;//  92  3 words an entry
  WORD wPaperCount, wPaperIndex;      //  96  one form id an entry
  WORD wStdSrcCount, wStdSrcIndex;    // 100  variable entries
  WORD wOptSrcCount, wOptSrcIndex;    // 104
  WORD wEmptyCount, wEmptyIndex;      // 108
  WORD wStdTrayCount, wStdTrayIndex;  // 112  2 words an entry
  WORD wOptTrayCount, wOptTrayIndex;  // 116
  DWORD dwDefMemory;                  // 120  kilobytes
  WORD wTTCache;                      // 124  w62
  WORD wMemCount, wMemIndex;          // 126  u32 entries
  WORD wCmdLevelCount, wCmdLevelIndex;// 130
  WORD wFlagsC;                       // 134  low byte
  WORD wMediaCount, wMediaIndex;      // 136  2 words an entry
  SHORT sTopMin, sTopMax;             // 140  0.1 mm
  SHORT sLeftMin, sLeftMax;           // 144
  WORD wTopStep, wLeftStep;           // 148
  SHORT sFrontMin, sFrontMax;         // 152
  SHORT sBackMin, sBackMax;           // 156
  WORD wFrontStep, wBackStep;         // 160
} QVMODELINFO40, *PQVMODELINFO40;

// A source entry of the source lists (then wExtra paper ids).
typedef struct QVSOURCE40 {
  WORD wSource;           // 0
  CHAR szJobName[4];      // 2  sent after " PU="
  BYTE bZero;             // 6
  CHAR szPageParam[5];    // 7  sent as GS "%siuE"
  WORD wStringId;         // 12
  WORD wExtra;            // 14
} QVSOURCE40;

// Paper table: a u32 count, the base resolution, 28-byte entries.
typedef struct QVPAPERENTRY40 {
  WORD wPaperId;          //  0
  WORD wWidth;            //  2  0.1 mm
  WORD wLength;           //  4
  CHAR szJobName[7];      //  6
  CHAR szPageCode[5];     // 13
  WORD wStringId;         // 18
  DWORD dwPrintWidth;     // 20  pixels at the base resolution
  DWORD dwPrintLength;    // 24
} QVPAPERENTRY40;

typedef struct QVPAPERTABLE40 {
  DWORD dwCount;          // 0
  WORD wBaseRes;          // 4  dpi
  QVPAPERENTRY40 Entry[1];// 6
} QVPAPERTABLE40, *PQVPAPERTABLE40;

// One form of the form base.
typedef struct QVFORMENTRY40 {
  WORD wFormId;           //   0
  WORD wPrnPaperId;       //   2
  DWORD dwWidth;          //   4  0.1 mm
  DWORD dwLength;         //   8
  DWORD rcPrint[4];       //  12  left, top, right, bottom, 0.1 mm
  WCHAR szName[32];       //  28
  WORD wSizeFlags;        //  92  QV40SIZE_*
  WCHAR szShortName[33];  //  94
} QVFORMENTRY40, *PQVFORMENTRY40;

typedef struct QVFORMBASE40 {
  WORD wCount;
  QVFORMENTRY40 Entry[1];
} QVFORMBASE40, *PQVFORMBASE40;
#pragma pack(pop)

#define QV40_MODEL_AREA 164
#define QV40SIZE_OUTSIDE 0x0001
#define QV40SIZE_INSIDE 0x0002

static_assert(sizeof(QVMODELINFO40) == QV40_MODEL_AREA);
static_assert(offsetof(QVMODELINFO40, wResX) == 36 && offsetof(QVMODELINFO40, wMinWidth) == 48 &&
              offsetof(QVMODELINFO40, wMaxWidth) == 52 && offsetof(QVMODELINFO40, wMaxCopies) == 56 &&
              offsetof(QVMODELINFO40, wHalftoneLevels) == 60 && offsetof(QVMODELINFO40, wDefSource) == 64 &&
              offsetof(QVMODELINFO40, wSubstTableId) == 72 && offsetof(QVMODELINFO40, bFlagsA) == 76 &&
              offsetof(QVMODELINFO40, wDuplexFit) == 78 && offsetof(QVMODELINFO40, wFontCardSlots) == 80 &&
              offsetof(QVMODELINFO40, wResCount) == 88 && offsetof(QVMODELINFO40, wPaperCount) == 96 &&
              offsetof(QVMODELINFO40, wStdSrcCount) == 100 && offsetof(QVMODELINFO40, wOptSrcCount) == 104 &&
              offsetof(QVMODELINFO40, wStdTrayCount) == 112 && offsetof(QVMODELINFO40, dwDefMemory) == 120 &&
              offsetof(QVMODELINFO40, wTTCache) == 124 && offsetof(QVMODELINFO40, wMemCount) == 126 &&
              offsetof(QVMODELINFO40, wCmdLevelCount) == 130 && offsetof(QVMODELINFO40, wFlagsC) == 134 &&
              offsetof(QVMODELINFO40, wMediaCount) == 136 && offsetof(QVMODELINFO40, sTopMin) == 140 &&
              offsetof(QVMODELINFO40, sLeftMin) == 144 && offsetof(QVMODELINFO40, sFrontMin) == 152 &&
              offsetof(QVMODELINFO40, sBackMin) == 156 && offsetof(QVMODELINFO40, wBackStep) == 162);
static_assert(sizeof(QVSOURCE40) == 16 && offsetof(QVSOURCE40, szPageParam) == 7 &&
              offsetof(QVSOURCE40, wStringId) == 12);
static_assert(sizeof(QVPAPERENTRY40) == 28 && offsetof(QVPAPERENTRY40, szJobName) == 6 &&
              offsetof(QVPAPERENTRY40, szPageCode) == 13 && offsetof(QVPAPERENTRY40, wStringId) == 18 &&
              offsetof(QVPAPERENTRY40, dwPrintWidth) == 20);
static_assert(offsetof(QVPAPERTABLE40, Entry) == 6);
static_assert(sizeof(QVFORMENTRY40) == 160 && offsetof(QVFORMENTRY40, rcPrint) == 12 &&
              offsetof(QVFORMENTRY40, szName) == 28 && offsetof(QVFORMENTRY40, wSizeFlags) == 92 &&
              offsetof(QVFORMENTRY40, szShortName) == 94);
static_assert(offsetof(QVFORMBASE40, Entry) == 2);
