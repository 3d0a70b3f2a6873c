// Model-data resources of the NT 3.51 drivers and the helpers that read
// them. Both NT 3.51 DLLs carry the same resource bytes; everything the
// drivers know about a model, a paper or a built-in default is fetched from
// them anew on every call (nothing is cached).
//
// Resource types are integers; per-model resources have one id per model
// id (1 = "ZARVO KRT-4100 Advanced", 2 = "ZARVO KRT-T2200 Advanced"). All
// numbers are little-endian; sizes are dots at the model's base resolution
// (600 dpi) unless said to be in 0.1 mm.
#pragma once
#include "platform/base/wintypes.h"

// --- resource types --------------------------------------------------------------
#define QVRES_PAPERSIZE 513    // id 1: QVPAPERSIZE rows, ended by a paper id 0
#define QVRES_MODELINFO 514    // ids 1, 2: QVMODELINFO head + word pool
#define QVRES_PRINTAREA 515    // ids 1, 2: QVPRINTAREA rows, standard then further papers
#define QVRES_RESNAMES 516     // ids 1, 2: resolution names (user-interface DLL)
#define QVRES_SOURCENAMES 517  // ids 1, 2: paper-source names, Spanish list then English list
#define QVRES_FONTCARDNAMES 518  // per model: optional font-card names, Spanish list then English list
#define QVRES_FONTDIR 519      // device-font directories
#define QVRES_FONTMETRICS 520  // one per device font
#define QVRES_GLYPHSET 521     // glyph sets / code-translation tables
#define QVRES_SOURCECMD 522    // ids 1, 2: source-selection commands
#define QVRES_TTSTABLE 523     // id 1: default font-substitution pairs
#define QVRES_DEVMODE 524      // ids 1, 2: default devmode image (1316 bytes)
#define QVRES_CMDBLOCK 600     // id 1: command block

#define QV_MODEL_KRT4100 1
#define QV_MODEL_KRT2200 2
#define QV_MODEL_COUNT 2

// Paper ids beyond the Windows DMPAPER values.
#define QV_PAPER_NONE 0
#define QV_PAPER_USER 256       // user-defined size (no resource-513 row)
#define QV_PAPER_FORM_FIRST 257 // user forms 257..512
#define QV_PAPER_FORM_LAST 512

// String ids (Spanish series; the English twin is + 10000).
#define QVSTR_PAPER_BASE 10400        // + paper id: paper name; 10400 itself "No paper"
#define QVSTR_SYSTEM_FORM_DLG 10004   // "System Registered Form..."
#define QVSTR_USER_SIZE_DLG 10005     // "User Defined Size..."
#define QVSTR_USER_SIZE 10656         // "User Defined Size" (= 10400 + 256)

#pragma pack(push, 1)

// Resource 513 and 515 rows.
typedef struct QVPAPERSIZE {
  WORD wPaperID;
  WORD wWidth;   // 0.1 mm
  WORD wLength;  // 0.1 mm
} QVPAPERSIZE, *PQVPAPERSIZE;
static_assert(sizeof(QVPAPERSIZE) == 6);

typedef struct QVPRINTAREA {
  WORD wPaperID;
  WORD wWidth;   // printable width, dots
  WORD wLength;  // printable length, dots
} QVPRINTAREA, *PQVPRINTAREA;
static_assert(sizeof(QVPRINTAREA) == 6);

// Resource 514: the model descriptor. A fixed head of 176 bytes, then a pool
// of WORDs from byte 176 on; a list is a (count, index) pair in the head
// whose index counts words from byte 176 (QVModelList). Fields named
// sUnusedNN are carried but not read by the settings library.
typedef struct QVMODELINFO {
  SHORT sFormat;          //   0  256
  SHORT sModelID;         //   2
  CHAR szModelName[32];   //   4  ANSI, NUL-padded; equals the printer driver's name
  SHORT sResX;            //  36  base resolution (dpi)
  SHORT sResY;            //  38
  SHORT sMarginLeft;      //  40  unprintable margins (dots)
  SHORT sMarginTop;       //  42
  SHORT sMarginRight;     //  44
  SHORT sMarginBottom;    //  46
  SHORT sUnused48;        //  48
  SHORT sMaxCopies;       //  50
  SHORT sUnused52;        //  52
  SHORT sHighSpeedKind;   //  54  graphics kind: 6 offers the high-speed graphics output
  SHORT sDefSource;       //  56  DMBIN id
  SHORT sDefPaper;        //  58
  SHORT sUnused60;        //  60
  SHORT sZoom;            //  62  zoom available (nonzero)
  SHORT sFontSlots;       //  64  slots for optional font cards
  SHORT sUnused66;        //  66
  SHORT sUnused68;        //  68
  SHORT sUnused70;        //  70
  SHORT sCompress;        //  72  bitmap compression available (nonzero)
  SHORT sIntlFontCards;   //  74  font cards offered to users of other languages (the first ones)
  SHORT sMinUserWidth;    //  76  smallest user paper (dots)
  SHORT sMinUserLength;   //  78
  SHORT sMaxWidth;        //  80  largest paper (dots)
  SHORT sMaxLength;       //  82
  SHORT sDefUserWidth;    //  84  default user-defined size (dots)
  SHORT sDefUserLength;   //  86
  SHORT sOverlayLevel;    //  88  0 none, 1, 2
  WORD wFormService;      //  90  form-service word (0x8101)
  SHORT sTTCache;         //  92  TrueType cache support (0 none)
  SHORT sDefMemory;       //  94  default printer memory (KB)
  SHORT sSpecialSource;   //  96  source used when devmode byte 344 is set
  SHORT sFontSubst;       //  98  font substitution available (nonzero)
  SHORT sOffsetMin;       // 100  print offset range (0.1 mm)
  SHORT sOffsetMax;       // 102
  SHORT sOffsetStep;      // 104  step of the print offsets (0.1 mm)
  SHORT sBindMarginMin;   // 106  duplex binding margins (0.1 mm)
  SHORT sBindMarginMax;   // 108
  SHORT sBindMarginStep;  // 110  step of the binding margins (0.1 mm, positive)
  SHORT sPanelKind;       // 112  kind of printer-settings dialog
  SHORT sUnused114;       // 114
  DWORD dwCapFlags;       // 116  QV_CAP_* (settings/modelcaps.h)
  DWORD dwDlgFlags;       // 120  QV_DLG_*
  DWORD dwJobFlags;       // 124  QV_JOB_*
  SHORT sResCount;        // 128  number of resolutions (1..3)
  SHORT sResIndex;        // 130  one word each: right shift of the base x resolution
  SHORT sFontCardCount;   // 132  pairs (card id = resource-519 id, slots used)
  SHORT sFontCardIndex;   // 134
  SHORT sStdPaperCount;   // 136  pairs (paper id, default per-paper value)
  SHORT sStdPaperIndex;   // 138
  SHORT sExtPaperCount;   // 140  further papers, pairs as above
  SHORT sExtPaperIndex;   // 142
  SHORT sStdSourceCount;  // 144  variable entries (source, n, n paper ids; n 0 = any)
  SHORT sStdSourceIndex;  // 146
  SHORT sOptSourceCount;  // 148  variable entries as above
  SHORT sOptSourceIndex;  // 150
  SHORT sExclCount;       // 152  pairs (source, partner)
  SHORT sExclIndex;       // 154
  SHORT sStdTrayCount;    // 156  pairs (tray id, name string id)
  SHORT sStdTrayIndex;    // 158
  SHORT sOptTrayCount;    // 160  pairs as above
  SHORT sOptTrayIndex;    // 162
  SHORT sMemCount;        // 164  printer memory choices (x 512 KB)
  SHORT sMemIndex;        // 166
  SHORT sFormLevelCount;  // 168  form-service function levels
  SHORT sFormLevelIndex;  // 170
  SHORT sMediaCount;      // 172  variable entries (id, Spanish, English, keyword)
  SHORT sMediaIndex;      // 174
} QVMODELINFO, *PQVMODELINFO;
static_assert(sizeof(QVMODELINFO) == 176);
static_assert(offsetof(QVMODELINFO, szModelName) == 4);
static_assert(offsetof(QVMODELINFO, sResX) == 36);
static_assert(offsetof(QVMODELINFO, sMaxCopies) == 50);
static_assert(offsetof(QVMODELINFO, sDefSource) == 56);
static_assert(offsetof(QVMODELINFO, sZoom) == 62);
static_assert(offsetof(QVMODELINFO, sCompress) == 72);
static_assert(offsetof(QVMODELINFO, sMinUserWidth) == 76);
static_assert(offsetof(QVMODELINFO, sMaxWidth) == 80);
static_assert(offsetof(QVMODELINFO, sDefUserWidth) == 84);
static_assert(offsetof(QVMODELINFO, sOverlayLevel) == 88);
static_assert(offsetof(QVMODELINFO, wFormService) == 90);
static_assert(offsetof(QVMODELINFO, sTTCache) == 92);
static_assert(offsetof(QVMODELINFO, sDefMemory) == 94);
static_assert(offsetof(QVMODELINFO, sSpecialSource) == 96);
static_assert(offsetof(QVMODELINFO, sOffsetMin) == 100);
static_assert(offsetof(QVMODELINFO, sPanelKind) == 112);
static_assert(offsetof(QVMODELINFO, dwCapFlags) == 116);
static_assert(offsetof(QVMODELINFO, dwDlgFlags) == 120);
static_assert(offsetof(QVMODELINFO, dwJobFlags) == 124);
static_assert(offsetof(QVMODELINFO, sResCount) == 128);
static_assert(offsetof(QVMODELINFO, sStdPaperCount) == 136);
static_assert(offsetof(QVMODELINFO, sStdSourceCount) == 144);
static_assert(offsetof(QVMODELINFO, sExclCount) == 152);
static_assert(offsetof(QVMODELINFO, sStdTrayCount) == 156);
static_assert(offsetof(QVMODELINFO, sMemCount) == 164);
static_assert(offsetof(QVMODELINFO, sFormLevelCount) == 168);
static_assert(offsetof(QVMODELINFO, sMediaIndex) == 174);

// Font-substitution entry (printer data "QVTTSTable" and QVGetTTSTable).
typedef struct QVTTSENTRY {
  WCHAR szTTFace[32];   //  0  TrueType face name, NUL-terminated
  WCHAR szDevFace[32];  // 64  device face name, NUL-terminated
} QVTTSENTRY, *PQVTTSENTRY;
static_assert(sizeof(QVTTSENTRY) == 128);
static_assert(offsetof(QVTTSENTRY, szDevFace) == 64);

#pragma pack(pop)

#define QVMODEL_POOL_OFFSET 176  // byte offset of word 0 of the pool

// --- the module the resources are read from ---------------------------------------
// The carrying DLL's own module handle: resources are read from it. Each DLL
// that links the settings library sets it once (at load, or on its first
// entry point) before anything reads a resource; tests set it to the module
// that registered the resources.
extern HMODULE hModule;
void QVSetModule(HMODULE module);
HMODULE QVGetModule(void);

// --- fetch ---------------------------------------------------------------------------
// A fresh zero-initialised global block holding a copy of resource (id, type)
// of the DLL's own module (GlobalSize gives its size), or NULL when the
// resource is missing, empty or cannot be loaded or copied. The caller frees
// it with GlobalFree.
LPVOID QVGetResource(INT id, INT type);

// Words of a model list: a pointer to `words` WORDs starting at pool index
// `index` of a model record of `cbModel` bytes, or NULL when they do not
// lie inside it (negative index or count, or past the end).
const WORD* QVModelList(const QVMODELINFO* model, DWORD cbModel, INT index, INT words);

// --- cores shared with the NT 4.0 settings code -----------------------------------------
// Both generations fetch, walk and compare their model records the same way;
// they differ in where the bytes come from and in the record's layout.
typedef void* (*QVALLOCPROC)(DWORD cb);
// A copy of size bytes of a resource in a new block from alloc (which
// zero-fills), or NULL when size is 0, data is NULL or alloc fails.
LPVOID QVCopyResourceBytes(const void* data, DWORD size, QVALLOCPROC alloc);
// `words` WORDs at word index `index` of the pool that starts at byte
// poolOffset of a record of cbRecord bytes, or NULL when they do not lie
// inside it.
const WORD* QVPoolWords(const void* record, DWORD cbRecord, DWORD poolOffset, INT index, INT words);
// The model lookup: for ids 1 and 2 in turn, fetch(ctx, id, &size) gives a
// model record (model id at byte 2, ANSI name of 32 bytes at byte 4) that
// release(ctx, record) frees; the id of the first whose name equals
// modelName exactly, else -1 when a record is missing, else 0.
INT QVFindModelByName(LPCSTR modelName, const void* (*fetch)(void* ctx, INT id, DWORD* size),
                      void (*release)(void* ctx, const void* record), void* ctx);
// 1 when a paper (0.1 mm) exceeds maxWidth x maxLength dots at the given
// resolutions (limit x 254 / dpi, truncated); 0 for a resolution below 1.
INT QVOverSizeCore(LONG width, LONG length, LONG maxWidth, LONG maxLength, LONG dpiX, LONG dpiY);

// --- model and paper helpers -------------------------------------------------------
// Model id (1 or 2) whose descriptor name equals the ANSI name exactly; 0 when
// none matches; -1 when none matches and a descriptor is missing. Callers
// treat a result below 1 as a printer that is none of the two models.
INT QVGetPrinterID(LPCSTR modelName);
// Paper size in 0.1 mm from resource 513. Paper id 0 gives 0 x 0 and 1;
// found gives 1; not found (256 included) or resource missing gives -1 and
// leaves the outputs untouched. A NULL output is skipped.
INT QVGetPaperMMSize(INT paperId, LONG* width, LONG* length);
// 1 when a paper (0.1 mm) is wider or longer than the model's largest paper,
// else 0 (also for a NULL model or a model without a resolution).
INT QVIsOverSizePaper(LONG width, LONG length, const QVMODELINFO* model);
// Zoom ratio of printing a selected paper on an output paper. Both sizes and
// the result are packed as a width (low 16 bits) and a length (high 16
// bits), sizes in 0.1 mm: each ratio is output x 100 / selected, truncated,
// 0 for a selected side of 0, then held within 50..200 percent.
DWORD QVCalculatePower(DWORD selected, DWORD output);
// Reduction in percent for 2 or 4 pages per sheet (100 for any other count).
// margins: four LONGs (left, top, right, bottom) in the unit of width and
// length; NULL reads as zero margins. A page without extent gives 100.
INT QVGetUpRatio(INT orientation, LONG width, LONG length, const LONG* margins, INT pagesPerSheet);
// Largest per-mille factor n (not below 1) with length x n / 1000 <= target;
// a length of 0 gives 1000.
DWORD QVGetAdjustRatio(DWORD length, DWORD target);
// Width of an ANSI text in device font fontId (resource 520) in font units,
// and the font's words at bytes 24 (character height) and 8 (ascent). 1, or
// 0 when the font resource is missing or too short for what the text needs.
// Every output may be NULL; a NULL text measures as empty.
INT QVGetStringSize(INT fontId, LPCSTR text, DWORD* width, WORD* height, WORD* ascent);
// The substitution pairs of resource 523 as *count QVTTSENTRY entries in a
// fresh global block; NULL (and *count untouched) on any failure.
PQVTTSENTRY QVGetTTSTable(INT id, DWORD* count);
