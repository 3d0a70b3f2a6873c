// QVDEVMODE351: the one settings record of the NT 3.51 driver. It travels
// with every print job, is edited by the user-interface DLL, is stored per
// printer as printer data "QVDeviceMode" and is the format of the model
// defaults (resource 524). 1316 bytes: the 188-byte public devmode of
// dmSpecVersion 0x320 and 1128 private bytes; driver version 0x50B marks
// this layout. Every offset is part of the stored format.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/gditypes.h"
#include "platform/spooler/devmoderecord.h"
#include "settings/stamp.h"

// dmDuplex of a binding edge: a top binding in portrait, or a side binding
// in landscape, turns the sheet over (DMDUP_HORIZONTAL); the other pairs
// turn it over the other way (DMDUP_VERTICAL). Both generations' settings
// DLLs store it so.
inline SHORT QVDuplexOfBinding(BOOL topEdge, BOOL portrait) {
  return static_cast<SHORT>((topEdge != FALSE) == (portrait != FALSE) ? DMDUP_HORIZONTAL : DMDUP_VERTICAL);
}

// The model record (settings/qvres.h) and a user forms entry
// (settings/userforms.h); only pointers are passed here.
typedef struct QVMODELINFO QVMODELINFO;
typedef struct QVFORMENTRY QVFORMENTRY;

#define QV_DRIVER_VERSION 0x50B
#define QV_SPEC_VERSION 0x320
#define QV_DEVMODE_PUBLIC 188
#define QV_DEVMODE_EXTRA 1128
#define QV_DEVMODE_SIZE 1316
#define QV_OUT_PAPERS 30
#define QV_FONT_CARDS 5
#define QV_OPT_SOURCES 5
#define QV_TRAY_PAPERS 10
// dwFontSubst: TrueType text in the printer fonts the substitution table names.
#define QV_FONTSUBST_ON 2
#define QV_OUT_TRAYS 10
#define QV_OVERLAY_NAME_SIZE 262
#define QV_DLLNAME_SIZE 30

// Printer data holding one whole record.
#define QV_REG_DEVMODE u"QVDeviceMode"
// "DLLName32=" and the user-interface DLL's file name, at byte 1258.
#define QV_DLLNAME_PREFIX "DLLName32="
#define QV_UI_DLL_NAME u"setup351.DLL"

#define QV_DEFAULT_DMFIELDS (DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE)

#pragma pack(push, 1)
typedef struct QVTRAYPAPER {
  WORD wSource;  // source id
  WORD wPaper;   // paper loaded in it, 0 none
} QVTRAYPAPER;

// Printer-panel settings (bytes 842..875).
typedef struct QVPANEL {
  WORD wStandby;      // 842
  WORD wTrayPaper;    // 844
  WORD wTimeOut;      // 846 seconds
  WORD wSpeed;        // 848
  WORD wBidi;         // 850
  WORD wBuffer;       // 852
  WORD wReserved854;  // 854
  LONG lTonerError;   // 856
  LONG lAutoContinue; // 860
  LONG lPageProtect;  // 864
  WORD wErrorCode;    // 868
  WORD wReserved870;  // 870
  LONG lAvoidError;   // 872
} QVPANEL;

typedef struct QVDEVMODE351 {
  DEVMODEW dm;                     //    0  public part, dmSpecVersion 0x320
  DWORD dwCompress;                //  188  bitmap compression 0/1
  DWORD dwGraphicsMode;            //  192  0 standard (vector), 1 raster
  DWORD dwReserved196;             //  196  kept 0
  DWORD dwZoom;                    //  200  zoom on 0/1
  DWORD dwZoomPaper;               //  204  zoom output paper id
  DWORD dwOutPaper[QV_OUT_PAPERS]; //  208  output paper per model paper (fit to page)
  DWORD dwUserUnit;                //  328  1 = 0.1 mm, 0 = 0.01 inch
  DWORD dwUserWidth;               //  332  user-defined size, dots at the base resolution
  DWORD dwUserLength;              //  336
  DWORD dwBaseLineAdj;             //  340  double-byte base-line adjustment 0/1
  DWORD dwManualFeedOpt;           //  344  manual-feed option 0/1
  DWORD dwFontSubst;               //  348  0 off, QV_FONTSUBST_ON on
  LONG lFontCardCount;             //  352  installed optional font cards
  DWORD dwFontCards[QV_FONT_CARDS];//  356
  DWORD dwFontSlots;               //  376  slots in use
  LONG lOptSourceCount;            //  380  installed optional paper sources
  DWORD dwOptSources[QV_OPT_SOURCES]; // 384
  DWORD dwTrayCount;               //  404  entries of the tray paper table
  QVTRAYPAPER TrayPaper[QV_TRAY_PAPERS]; // 408
  COLORADJUSTMENT ca;              //  448  halftone colour adjustment
  DWORD dwOverlay;                 //  472  overlay form on 0/1
  WORD wOverlayNo;                 //  476  overlay form number
  CHAR szOverlayName[QV_OVERLAY_NAME_SIZE]; // 478  ANSI
  DWORD dwMemory;                  //  740  installed printer memory (KB)
  DWORD dwTTCache;                 //  744  TrueType font cache 0/1
  DWORD dwFineshade;               //  748  0/1
  SHORT sFsDensity;                //  752  1..4
  SHORT sFsBright;                 //  754  1..5
  DWORD dwHighSpeed;               //  756  high-speed graphics 0/1
  DWORD dwJobSZ;                   //  760  job-header switches
  DWORD dwJobRI;                   //  764  (Edgefin)
  DWORD dwJobSN;                   //  768
  LONG lOffsetTop;                 //  772  print offset, 0.1 mm
  LONG lOffsetLeft;                //  776
  DWORD dwMedia;                   //  780  paper type (media id)
  DWORD dwDuplex;                  //  784  duplex printing on 0/1
  DWORD dwBindEdge;                //  788  0 left, 1 top, 2 right
  DWORD dwDuplexWord;              //  792  carried with the duplex settings
  DWORD dwBindMarginFront;         //  796  0.1 mm
  DWORD dwBindMarginBack;          //  800
  DWORD dwDuplexStart;             //  804  0 front, 1 back
  DWORD dwRotate180;               //  808  0/1
  DWORD dwDuplexUnit;              //  812  duplex unit installed 0/1
  DWORD dwUserForms;               //  816  user forms offered 0/1
  WORD wZoomX;                     //  820  percent
  WORD wZoomY;                     //  822
  DWORD dwLayout;                  //  824  pages per sheet on 0/1
  DWORD dwLayoutOrder;             //  828
  DWORD dwPagesPerSheet;           //  832  2 or 4
  DWORD dwBookbind;                //  836  0 off, 2 and 4 the opening directions
  WORD wDensity;                   //  840  print density 1..5
  QVPANEL Panel;                   //  842  printer-panel settings
  WCHAR szModelName[32];           //  876  the printer driver's (model's) name
  LONG lOverlayHandle;             //  940  handle from the forms service
  WORD wOverlayKind;               //  944  1 print, 2 create form data, 3 create preview data
  WORD wOverlayFileKind;           //  946
  WORD wFormLevel;                 //  948  form-service function level
  WORD wReserved950;               //  950
  DWORD dwZoomMode;                //  952  1 fit to page, 2 custom
  DWORD dwFitPlace;                //  956  1 top left, 2 centre
  DWORD dwStamp;                   //  960  watermark on 0/1
  DWORD dwStampFirstOnly;          //  964  first page only 0/1
  DWORD dwStampShipped;            //  968  record taken from a shipped tag-store entry
  QVSTAMPREC Stamp;                //  972  watermark record
  CHAR szDllName[QV_DLLNAME_SIZE]; // 1258  "DLLName32=setup351.DLL", ANSI
  WORD wOutTrayCount;              // 1288  installed optional output trays
  WORD wOutTrays[QV_OUT_TRAYS];    // 1290
  WORD wOutTray;                   // 1310  output tray id
  WORD wManualFeed;                // 1312  bit 0 manual feed, bit 1 continuous
  WORD wReserved1314;              // 1314
} QVDEVMODE351, *PQVDEVMODE351;
#pragma pack(pop)

static_assert(sizeof(QVTRAYPAPER) == 4 && sizeof(QVPANEL) == 34);
static_assert(sizeof(QVDEVMODE351) == QV_DEVMODE_SIZE, "NT 3.51 devmode");
static_assert(QV_DEVMODE_PUBLIC + QV_DEVMODE_EXTRA == QV_DEVMODE_SIZE);
static_assert(offsetof(QVDEVMODE351, dwCompress) == 188 && offsetof(QVDEVMODE351, dwZoomPaper) == 204 &&
              offsetof(QVDEVMODE351, dwOutPaper) == 208 && offsetof(QVDEVMODE351, dwUserUnit) == 328 &&
              offsetof(QVDEVMODE351, dwUserWidth) == 332 && offsetof(QVDEVMODE351, dwFontSubst) == 348 &&
              offsetof(QVDEVMODE351, lFontCardCount) == 352 && offsetof(QVDEVMODE351, dwFontCards) == 356 &&
              offsetof(QVDEVMODE351, dwFontSlots) == 376 && offsetof(QVDEVMODE351, lOptSourceCount) == 380 &&
              offsetof(QVDEVMODE351, dwOptSources) == 384 && offsetof(QVDEVMODE351, dwTrayCount) == 404 &&
              offsetof(QVDEVMODE351, TrayPaper) == 408 && offsetof(QVDEVMODE351, ca) == 448 &&
              offsetof(QVDEVMODE351, dwOverlay) == 472 && offsetof(QVDEVMODE351, wOverlayNo) == 476 &&
              offsetof(QVDEVMODE351, szOverlayName) == 478 && offsetof(QVDEVMODE351, dwMemory) == 740 &&
              offsetof(QVDEVMODE351, dwFineshade) == 748 && offsetof(QVDEVMODE351, sFsDensity) == 752 &&
              offsetof(QVDEVMODE351, sFsBright) == 754 && offsetof(QVDEVMODE351, dwJobSZ) == 760 &&
              offsetof(QVDEVMODE351, lOffsetTop) == 772 && offsetof(QVDEVMODE351, dwMedia) == 780 &&
              offsetof(QVDEVMODE351, dwDuplex) == 784 && offsetof(QVDEVMODE351, dwDuplexWord) == 792 &&
              offsetof(QVDEVMODE351, dwDuplexStart) == 804 && offsetof(QVDEVMODE351, dwDuplexUnit) == 812 &&
              offsetof(QVDEVMODE351, dwUserForms) == 816 && offsetof(QVDEVMODE351, wZoomX) == 820 &&
              offsetof(QVDEVMODE351, dwLayout) == 824 && offsetof(QVDEVMODE351, dwBookbind) == 836 &&
              offsetof(QVDEVMODE351, wDensity) == 840 && offsetof(QVDEVMODE351, Panel) == 842 &&
              offsetof(QVDEVMODE351, szModelName) == 876 && offsetof(QVDEVMODE351, lOverlayHandle) == 940 &&
              offsetof(QVDEVMODE351, wOverlayKind) == 944 && offsetof(QVDEVMODE351, wFormLevel) == 948 &&
              offsetof(QVDEVMODE351, dwZoomMode) == 952 && offsetof(QVDEVMODE351, dwStamp) == 960 &&
              offsetof(QVDEVMODE351, dwStampShipped) == 968 && offsetof(QVDEVMODE351, Stamp) == 972 &&
              offsetof(QVDEVMODE351, szDllName) == 1258 && offsetof(QVDEVMODE351, wOutTrayCount) == 1288 &&
              offsetof(QVDEVMODE351, wOutTrays) == 1290 && offsetof(QVDEVMODE351, wOutTray) == 1310 &&
              offsetof(QVDEVMODE351, wManualFeed) == 1312);
static_assert(offsetof(QVDEVMODE351, ca) + offsetof(COLORADJUSTMENT, caContrast) == 464);

// --- building and reading the record ---------------------------------------------
// The model's default record: resource 524 of the model id, the printer's
// name, the current version markers, the model's memory, empty option lists
// and a tray paper table over the model's sources. 1, or 0 when the resource
// or the printer's name cannot be had or the DLL name cannot be converted.
INT QVGetDefDevmode(PQVDEVMODE351 pdm, const QVMODELINFO* model, HANDLE hPrinter);
// Names dmFormName after the paper: a user form's name from the forms
// table, else paper string 10400 + id, else "User Defined Size". 0 when no
// name can be found (the field is then left as it was); a NULL devmode: 1.
INT QVSetFormName(const QVMODELINFO* model, PQVDEVMODE351 pdm, HANDLE hPrinter);
// The printer's saved record (printer data "QVDeviceMode"): copied when it
// is a whole current record, else converted from an older version. 1 or 0.
INT QVGetPrinterData(HANDLE hPrinter, PQVDEVMODE351 pdm);
// Takes the installation fields of the saved record into pdm.
void QVMergeRegData(HANDLE hPrinter, PQVDEVMODE351 pdm);
// The devmode the spooler holds for the printer (PRINTER_INFO_2): copied
// when current and whole, else converted. 1 or 0.
INT QVGetRegDevmode(HANDLE hPrinter, PQVDEVMODE351 pdm);
// pPrinterName of PRINTER_INFO_2 / pName of DRIVER_INFO_2 (the driver, that
// is model, name) into a buffer of at least 33 WCHARs; 0 when the printer
// cannot be read or the name has more than 32 characters.
INT QVGetPrinterName(HANDLE hPrinter, LPWSTR buffer);
INT QVGetPrinterInfo(HANDLE hPrinter, LPWSTR buffer);
// The printer driver's configuration file (the full path of its
// user-interface DLL) into a buffer of chars WCHARs: 1, or 0 when the
// printer cannot be read or the path does not fit with its terminator.
#define QV_DRIVER_CONFIG_CHARS 260  // the path buffers of the callers, with the NUL
INT QVReadDriverConfig(HANDLE hPrinter, LPWSTR buffer, INT chars);
// Turns a record of an older driver version (or a current one whose public
// part was enlarged) into a current record: 1, or 0 when it is refused. The
// caller guarantees dmSize + dmDriverExtra readable bytes at pdmOld.
INT QVMergeOldDevmode(PQVDEVMODE351 pdmOut, const DEVMODEW* pdmOld, HANDLE hPrinter);
// Copies the public part of a foreign devmode of dmSpecVersion 0x300, 0x30A
// or 0x320 over pdm and stamps pdm's header as current; other devmodes leave
// pdm unchanged. cbForeign is the number of readable bytes at foreign.
void QVMergeStranger(PQVDEVMODE351 pdm, const DEVMODEW* foreign, DWORD cbForeign);

// --- validation ------------------------------------------------------------------
// Brings the record into the range of the model and its installed options.
// 1, or -1 when the printer's forms cannot be read or the paper has no size.
INT QVValidateDevMode(const QVMODELINFO* model, PQVDEVMODE351 pdm, HANDLE hPrinter);
void QVValidateOFCList(const QVMODELINFO* model, PQVDEVMODE351 pdm);
void QVValidateOPSList(const QVMODELINFO* model, PQVDEVMODE351 pdm);
void QVExclOPSList(const QVMODELINFO* model, PQVDEVMODE351 pdm);
INT QVGetExclSPSOffset(const QVMODELINFO* model);
INT QVValidateSource(const QVMODELINFO* model, PQVDEVMODE351 pdm);
// A whole record of this driver's version: the four version fields (spec
// 0x320, driver 0x50B, 188 + 1128 bytes); any other is converted or refused.
BOOL QVIsCurrentDevmode(const DEVMODEW* dm);
// The source a page of the paper is fed from: the devmode's own when its
// tray holds the paper, else the first tray that holds it, else the first
// tray that holds any paper, else the devmode's own.
LONG QVChangeSource(const QVDEVMODE351* pdm, LONG paperId, const QVMODELINFO* model);
INT QVSupportSource(const QVMODELINFO* model, const QVDEVMODE351* pdm);
INT QVDevSupportSource(const QVMODELINFO* model, INT source);
INT QVValidatePaper(const QVMODELINFO* model, PQVDEVMODE351 pdm, HANDLE hPrinter);
// kind 1 standard papers, 2 further papers, other both; with a forms table a
// paper id above 256 is also supported when some form has that id.
INT QVSupportPaper(const QVMODELINFO* model, INT paperId, INT kind, const QVFORMENTRY* forms, INT formCount);
INT QVValidateDef80List(const QVMODELINFO* model, PQVDEVMODE351 pdm, HANDLE hPrinter);
void QVValidateResolution(const QVMODELINFO* model, PQVDEVMODE351 pdm);
INT QVGetResFactor(const QVMODELINFO* model, const QVDEVMODE351* pdm);
