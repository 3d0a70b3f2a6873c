// The device record of rendr351: one zero-initialised global block per
// device context, made by DrvEnablePDEV and freed by DrvDisablePDEV. Every
// entry point checks its magic before it touches anything else.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"
#include "settings/modelcaps.h"

#define QV_PDEV_MAGIC 0x7777
#define QV_CHNL_SIZE 100000
#define QV_OVL_PATH_SIZE 262
#define QV_STAMP_SIZE 286
#define QV_MAX_FONT_CARDS 5

// Output channel: the bytes not yet delivered, in order. The side buffer
// holds what arrives while the main buffer is full and its sink cannot take
// bytes yet (a form being created whose output is not ready).
typedef struct QVCHNL {
  LONG jobId;  // spooler job id; -1 before the first document and when dead
  DWORD held;  // bytes in buffer
  BYTE buffer[QV_CHNL_SIZE];
  HGLOBAL hSide;  // growing side buffer (GMEM_MOVEABLE), NULL when unused
  DWORD sideHeld;
} QVCHNL;

// Halftone block handed to the bitmap output paths.
typedef struct QVHTBLOCK {
  BYTE flags;        // bit 0: the engine halftones for the driver
  BYTE paletteLimit; // 2
  BYTE format1;      // first accepted bitmap format (1 bit per pixel)
  BYTE format2;      // second accepted format, 0xFF = none
  DWORD invert;
  BYTE* workTable;   // 1024-byte work table of the surface code
  BYTE colorIndex[8];
  COLORADJUSTMENT ca;
} QVHTBLOCK;

typedef struct QVPDEV351 {
  DWORD magic;
  HANDLE hPrinter;
  HPALETTE hpal;
  LONG orientation;  // 1 portrait, 2 landscape
  LONG paperId;
  LONG outPaperId;
  LONG copies;
  LONG source;
  LONG resShift;
  LONG rasterOption;
  LONG rasterMode;
  LONG zoomOn;
  LONG fontCardCount;
  DWORD fontCards[QV_MAX_FONT_CARDS];
  LONG outPaperWidth, outPaperHeight;  // device pixels
  LONG physWidth, physHeight;
  LONG orgX, orgY;  // printable origin
  LONG printWidth, printHeight;
  WCHAR modelName[32];
  QVHTBLOCK* pHT;
  LONG modelId;
  LONG xRes, yRes;
  LONG greyCaps;
  LONG jobControl;
  LONG rasterCaps;
  WORD density;
  WORD substSelector;

  // Surfaces and band (drawing surface code).
  HSURF hsurfDevice;
  HSURF hsurfBand;
  HANDLE hJournal;
  LONG bandWidth, bandHeight;
  void* psoCurrent;
  HDEV hdev;
  LONG bandOrgX, bandOrgY, bandCx, bandCy;

  // Graphics state kept by the drawing code; the page set-up forgets it.
  RECTL rclClip;
  LONG cpX, cpY;          // current position last sent
  LONG colorKind[2];      // per colour slot: 1 hatch, 0 gray percentage, -1 not sent
  LONG colorValue[2];
  LONG bkModeSent;        // background command value last sent, -1 none
  // Vector output state (gstate.cpp, lineattr.cpp, brush.cpp, vpath.cpp).
  ULONG lastClipId;       // unique id of the last complex clip sent as a path
  LONG clipRepeat;        // 1 while the current clip repeats it
  LONG colorSpace;        // 1 while the gray colour space is in force
  LONG fillRule;          // fill mode last handed on, -1 none
  LONG lineWidth, lineCap, lineJoin;  // last line-width command, -1 none
  LONG dashCount;         // entries of the dash pattern last defined, 0 none
  HGLOBAL hDash;          // its entries (FLOAT_LONG), GlobalAlloc'd
  LONG dashStyleState;    // style state and flags of the last line set
  FLONG dashFlags;
  DWORD hatchMask;        // bit n: hatch pattern n downloaded on this page
  LONG brushBackground;   // -1 engine draws it, 0 none, 1 drawn
  ULONG currentRop4;
  LONG textFlag;          // kept by the text output for its brush set-up

  LONG pageCount;
  LONG resetFlag;

  // Device fonts: the font table (record n is font number n, from 1) and
  // how many of its fonts are built in, come from font cards, and in all.
  struct QVFONTREC* pFontRec;
  LONG cBuiltinFonts;
  LONG cCardFonts;
  LONG cDevFonts;

  // Overlay settings.
  LONG ovlOn;
  WORD ovlFormNumber;
  CHAR formPath[QV_OVL_PATH_SIZE];

  // TrueType download settings and cache.
  DWORD printerMemKB;
  DWORD modelMemKB;
  LONG ttDownload;
  LONG ttCacheKind;  // the model's cache support value
  LONG ttBudget;
  LONG ttCellCount;  // cells announced in the page set-up
  LONG ttEntryCount;
  HGLOBAL hTTCache;
  void* pTTCache;
  LONG ttCacheState;

  // Panel settings from the devmode.
  LONG highSpeed;
  LONG fineshadeOn;
  SHORT fineshadeDensity;
  SHORT fineshadeBright;
  LONG ignorePaperSize;
  LONG edgefin;
  LONG tonerSave;
  LONG topOffset, leftOffset;  // 0.1 mm
  LONG paperType;
  LONG duplexOn;
  LONG bindEdge;  // 0 left, 1 top, 2 right
  LONG duplexOption;
  LONG bindFront, bindBack;
  LONG duplexStart;  // 1 = back
  LONG rotate180;
  LONG duplexUnit;
  LONG userForms;

  SHORT zoomX, zoomY;  // percent

  // Print layout and bookbinding.
  LONG layoutOn;
  LONG layoutOrder;
  LONG pagesPerSheet;
  LONG bookMode;
  LONG upPosition;
  LONG bookCycle;

  DWORD caps1, caps2, caps3;

  // Page state, reset by the page set-up.
  LONG textScreenMode;
  LONG cachedPage[4];  // -1 = not sent

  // Overlay state.
  LONG ovlHandle;
  SHORT ovlKind;  // 1 print, 2 create
  SHORT pageSelection;
  SHORT searchByte;
  WORD formResolution;
  SHORT fileKind;  // 0 into a file, 1 into the printer
  SHORT functionLevel;
  SHORT macroId;  // -1 = not a printer macro
  HANDLE hFormFile;
  LONG formOutputReady;
  LONG formCreated;

  LONG unzoomedOrg[4];
  LONG ovlTooLarge;
  LONG zoomMode;      // 1 fit to page, 2 custom
  LONG fitPlacement;  // 1 top left, 2 centre
  LONG fitOffX, fitOffY;

  // Watermark.
  LONG wmOn;
  LONG wmFirstPageOnly;
  LONG wmPrinted;
  LONG wmShipped;
  BYTE stamp[QV_STAMP_SIZE];

  LONG outBinFlag;
  WORD outTray;
  WORD manualFeedFlags;

  // Last: the channel with its large buffer.
  QVCHNL chnl;
} QVPDEV351, *PQVPDEV351;

// Checks the magic; on a bad record sets ERROR_INVALID_PARAMETER and
// returns NULL.
PQVPDEV351 QVCheckPDev(void* p);
