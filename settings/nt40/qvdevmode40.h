// QVDEVMODE40: the per-document settings record of the NT 4.0 generation.
// 1316 bytes: the public 220-byte devmode of dmSpecVersion 0x401 and 1096
// private bytes, driver version 0x20B, our mark 123456789 at byte 1188. It
// travels inside every job and is the printer's held devmode, so every
// offset is part of a stored format. The watermark record inside it is the
// one record both generations share (settings/stamp.h).
#pragma once
#include "settings/nt40/qvmodel40.h"
#include "settings/nt40/qvprop40.h"
#include "platform/base/wintypes.h"
#include "platform/gdi/gditypes.h"
#include "platform/spooler/devmoderecord.h"
#include "settings/stamp.h"

#define QV40_DRIVER_VERSION 0x20B
#define QV40_RES_DRIVER_VERSION 0x20A  // what resource 523 carries
#define QV40_SPEC_VERSION 0x401
#define QV40_DEVMODE_PUBLIC 220
#define QV40_DEVMODE_EXTRA 1096
#define QV40_DEVMODE_SIZE 1316
#define QV40_DEVMODE_MARK 123456789u
#define QV40_MARK_OFFSET 1188
// fontSubst: TrueType text in the printer fonts the substitution table names.
#define QV40_FONTSUBST_ON 2
#define QV40_UI_DLL u"setup40.DLL"
#define QV40_DLLNAME_PREFIX "DLLName32="

// customUnit: the unit of customWidth and customLength
#define QV40_CUSTOM_INCH 0  // 0.01 inch
#define QV40_CUSTOM_MM 1    // 0.1 mm

// featureFlags
#define QV40F_COMPRESS 0x0001
#define QV40F_RASTER 0x0002
#define QV40F_DBCS_QUICK 0x0004
#define QV40F_FINESHADE 0x0020
#define QV40F_HIGHSPEED 0x0040
#define QV40F_TTCACHE 0x0080
#define QV40F_ZOOM 0x0100
// watermarkFlags
#define QV40WM_ON 0x0100     // print the watermark
#define QV40WM_FIRST 0x0200  // only on the first page
// flagsB
#define QV40B_BASELINE 0x0001
#define QV40B_ALT_SOURCE 0x0004
#define QV40B_ZOOM_PERCENT 0x0008
// layoutFlags
#define QV40L_BIT0 0x0001
#define QV40L_OVERLAY 0x0002
#define QV40L_DUPLEX 0x0004
#define QV40L_NUP 0x0008

#pragma pack(push, 1)
typedef struct QVDEVMODE40 {
  DEVMODEW dm;                 //    0  the 188 bytes of dmSpecVersion 0x320
  DWORD dmICMMethod;           //  188
  DWORD dmICMIntent;           //  192
  DWORD dmMediaType;           //  196
  DWORD dmDitherType;          //  200
  DWORD dmReserved1;           //  204
  DWORD dmReserved2;           //  208
  DWORD dmPanningWidth;        //  212
  DWORD dmPanningHeight;       //  216
  WORD featureFlags;           //  220  QV40F_*
  WORD outputFace;             //  222  output tray id
  WORD flagsB;                 //  224  QV40B_*
  WORD reserved226;            //  226
  DWORD customUnit;            //  228  1: 0.1 mm, 0: 0.01 inch
  WORD customWidth;            //  232
  WORD customLength;           //  234
  WORD panelFlags;             //  236  SZ, RI, SN switches
  SHORT topOffset;             //  238  0.1 mm
  SHORT leftOffset;            //  240
  WORD mediaType;              //  242
  WORD dlValue;                //  244  density 1..5
  WORD fontSubst;              //  246  0 off, QV40_FONTSUBST_ON on
  COLORADJUSTMENT colorAdjust; //  248
  WORD enhHalftoneA;           //  272  1..4
  WORD enhHalftoneB;           //  274  1..5
  LONG zoomX;                  //  276  percent
  LONG zoomY;                  //  280
  WORD zoomPaperId;            //  284
  WCHAR zoomPaperName[32];     //  286
  WORD reserved350;            //  350
  DWORD ovlOn;                 //  352
  LONG ovlForm;                //  356
  WORD ovlKind;                //  360  1 print, 2 create
  WORD ovlCreateKind;          //  362
  WORD commandLevel;           //  364  1..3
  CHAR ovlFileName[262];       //  366
  DWORD ovlFileSize;           //  628
  WORD ovlMacro;               //  632  0xFFFF none
  WORD ovlPlacement;           //  634
  WORD ovlWord636;             //  636
  WORD ovlResolution;          //  638
  WORD watermarkFlags;         //  640  QV40WM_*
  QVSTAMPREC watermark;        //  642
  CHAR watermarkBitmap[260];   //  928
  DWORD mark;                  // 1188
  WCHAR modelName[32];         // 1192
  WORD zoomCentre;             // 1256
  WORD paperCheckAnswer;       // 1258
  WORD layoutFlags;            // 1260  QV40L_*
  WORD bindingEdge;            // 1262
  SHORT bindingFront;          // 1264
  SHORT bindingBack;           // 1266
  DWORD duplexMode;            // 1268
  DWORD upsideDown;            // 1272
  WORD layoutKind;             // 1276
  WORD layoutOrder;            // 1278
  WORD layoutOption;           // 1280
  WORD reserved1282;           // 1282
  WORD manualFeed;             // 1284
  CHAR uiDll[30];              // 1286  "DLLName32=setup40.DLL"
} QVDEVMODE40, *PQVDEVMODE40;
#pragma pack(pop)

static_assert(sizeof(QVDEVMODE40) == QV40_DEVMODE_SIZE);
static_assert(offsetof(QVDEVMODE40, featureFlags) == QV40_DEVMODE_PUBLIC);
static_assert(offsetof(QVDEVMODE40, dmICMMethod) == 188 && offsetof(QVDEVMODE40, dmPanningHeight) == 216 &&
              offsetof(QVDEVMODE40, customUnit) == 228 && offsetof(QVDEVMODE40, panelFlags) == 236 &&
              offsetof(QVDEVMODE40, mediaType) == 242 && offsetof(QVDEVMODE40, colorAdjust) == 248 &&
              offsetof(QVDEVMODE40, enhHalftoneA) == 272 && offsetof(QVDEVMODE40, zoomX) == 276 &&
              offsetof(QVDEVMODE40, zoomPaperId) == 284 && offsetof(QVDEVMODE40, zoomPaperName) == 286 &&
              offsetof(QVDEVMODE40, ovlOn) == 352 && offsetof(QVDEVMODE40, ovlKind) == 360 &&
              offsetof(QVDEVMODE40, commandLevel) == 364 && offsetof(QVDEVMODE40, ovlFileName) == 366 &&
              offsetof(QVDEVMODE40, ovlFileSize) == 628 && offsetof(QVDEVMODE40, ovlMacro) == 632 &&
              offsetof(QVDEVMODE40, ovlResolution) == 638 && offsetof(QVDEVMODE40, watermarkFlags) == 640 &&
              offsetof(QVDEVMODE40, watermark) == 642 && offsetof(QVDEVMODE40, watermarkBitmap) == 928 &&
              offsetof(QVDEVMODE40, mark) == QV40_MARK_OFFSET && offsetof(QVDEVMODE40, modelName) == 1192 &&
              offsetof(QVDEVMODE40, zoomCentre) == 1256 && offsetof(QVDEVMODE40, layoutFlags) == 1260 &&
              offsetof(QVDEVMODE40, bindingFront) == 1264 && offsetof(QVDEVMODE40, duplexMode) == 1268 &&
              offsetof(QVDEVMODE40, upsideDown) == 1272 && offsetof(QVDEVMODE40, layoutKind) == 1276 &&
              offsetof(QVDEVMODE40, layoutOption) == 1280 && offsetof(QVDEVMODE40, manualFeed) == 1284 &&
              offsetof(QVDEVMODE40, uiDll) == 1286);
static_assert(offsetof(QVDEVMODE40, watermark) + offsetof(QVSTAMPREC, fontId) == 908 &&
              offsetof(QVDEVMODE40, watermark) + offsetof(QVSTAMPREC, offsetY) == 926);
static_assert(offsetof(QVDEVMODE40, colorAdjust) + offsetof(COLORADJUSTMENT, caContrast) == 264);

// --- building, reading, merging ------------------------------------------------------
// The model default: resource 523 of the model, the printer's name, the
// current markers, the device property's duplex and layout defaults, the
// user-interface DLL entry. FALSE on a missing resource, an unreadable or
// too long printer name, or a failed conversion.
BOOL QVGetDefDevmode(HANDLE module, PQVDEVMODE40 pdm, const QVMODELINFO40* model, HANDLE hPrinter,
                     const QVFORMBASE40* formBase);
void QVLocGetDefDevmode(PQVDEVMODE40 pdm, const QVMODELINFO40* model, HANDLE hPrinter, const QVFORMBASE40* formBase,
                        const QVDEVPROPERTY* property);
// The model defaults of some switches, for model ids 1 and 2 only: what
// bit 0 sets bit 6 of *featureByte, bit 3 clears bits 0 and 2 of *panelFlags.
void ToningDefaultDevmode(WORD modelId, WORD* featureByte, WORD* flagsB, PVOID layoutPart, WORD* panelFlags,
                          DWORD what);
// The printer's held devmode, taken only when it is exactly 1316 bytes.
BOOL QVGetRegDevmode(HANDLE hPrinter, PQVDEVMODE40 pdm);
// One name of PRINTER_INFO_2 into a buffer of 33 WCHARs: kind 1 port, 2
// printer, 3 driver, 4 server, 5 share. FALSE when longer than 32 characters.
BOOL QVGetPrinterPortName(HANDLE hPrinter, LPWSTR buffer, INT kind);

// Our record of any version: dmDriverExtra >= 192 and the mark where the
// record's version keeps it (byte 348 for 1.00 to 1.30, 912 for 2.00,
// 2.01 and 2.03, else 1188), inside dmSize + dmDriverExtra. The caller
// guarantees dmSize + dmDriverExtra readable bytes.
BOOL HasOurDevmodeMark(const DEVMODEW* pdm);
WORD GetValidPrivateSize(const DEVMODEW* pdm);
// Takes `other` into pdm: an older version of ours converted, else its
// public part (at most 220 bytes) and, unless publicOnly, the valid private
// size of its private part. The caller guarantees dmSize + dmDriverExtra
// readable bytes at other; nothing past them is read.
BOOL MergeDevmode(PQVDEVMODE40 pdm, const DEVMODEW* other, BOOL publicOnly);
// The same for outside bytes: cbOther readable bytes at other. FALSE
// (pdm untouched) when the header or the size it claims do not fit.
BOOL MergeDevmodeBytes(PQVDEVMODE40 pdm, const void* other, DWORD cbOther, BOOL publicOnly);
BOOL QVMergeOldDevmode(PQVDEVMODE40 pdm, const DEVMODEW* old);
// A current record of this driver: version 0x401 / 0x20B, sizes 220 and
// 1096 and our mark. The caller guarantees dmSize + dmDriverExtra bytes.
BOOL QVIsCurrentDevmode40(const DEVMODEW* pdm);
// The devmode a request starts from (not yet validated): a current pdmIn
// copied whole; else the printer's held devmode or the model default with
// pdmIn's public fields merged when it is given. FALSE when neither the
// held nor the default record can be had, or the merge fails.
BOOL QVStartDevmode40(HANDLE module, const DEVMODEW* pdmIn, HANDLE hPrinter, const QVMODELINFO40* model,
                      const QVFORMBASE40* formBase, PQVDEVMODE40 out);

// --- validation -----------------------------------------------------------------------
// Brings every field into the range of the model, the device property and
// the form base; never fails (formBase may be NULL: the paper then becomes
// the user size's neighbour rules allow, see QVSupportPaper).
void QVValidateDevMode(const QVMODELINFO40* model, PQVDEVMODE40 pdm, const QVDEVPROPERTY* property,
                       HANDLE hPrinter, PQVFORMBASE40 formBase, const QVPAPERTABLE40* paperTable);
void QVValidateSource(const QVMODELINFO40* model, PQVDEVMODE40 pdm, const QVDEVPROPERTY* property);
BOOL QVSupportSource(const QVMODELINFO40* model, INT source, const QVDEVPROPERTY* property);
void QVValidatePaper(const QVMODELINFO40* model, PQVDEVMODE40 pdm, PQVFORMBASE40 formBase);
// The user-defined form of the base (id 256) takes the devmode's custom
// size in 0.1 mm, printable 5 mm in from each edge.
void QVSetUserForm(PQVFORMBASE40 formBase, const QVDEVMODE40* pdm);
void QVValidatePaperType(const QVMODELINFO40* model, PQVDEVMODE40 pdm);
void QVValidateZoom(const QVMODELINFO40* model, PQVDEVMODE40 pdm, const QVFORMBASE40* formBase);
// 256 always; else the first entry with that id (skipping entries outside
// the size limits when usableOnly). A NULL base refuses.
BOOL QVSupportPaper(INT formId, const QVFORMBASE40* formBase, BOOL usableOnly);
void QVValidateStampMark(PQVDEVMODE40 pdm);
void QVLocValidateDevMode(const QVMODELINFO40* model, PQVDEVMODE40 pdm, const QVDEVPROPERTY* property);
// dmPrintQuality becomes -4, -3 or -2 by the model's resolution class.
void QVValidateResolution(const QVMODELINFO40* model, PQVDEVMODE40 pdm);
