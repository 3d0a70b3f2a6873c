// The device record of rendr40: one zero-filled engine allocation per device
// context, made by DrvEnablePDEV and freed by DrvDisablePDEV, handed to the
// engine as the device handle. It lives only inside the process, so its
// layout is the driver's own. Every entry point checks the magic before it
// touches anything else. The command generation (nt351/render/core) works on
// the core records embedded here through the record's QVDEV (QVDevice40).
#pragma once
#include "nt351/render/core/devrec.h"
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"
#include "settings/nt40/qvdevmode40.h"
#include "settings/stamp.h"

#define QV40_PDEV_MAGIC 0x7777
#define QV40_CHNL_SIZE 4096
#define QV40_POOL_TAG 0x6D767144  // "Dqvm"

// flags1
#define QV40P1_RASTER 0x01     // raster graphics mode
#define QV40P1_COMPRESS 0x02   // raster data may go out compressed
#define QV40P1_CLIPPATH 0x20   // clipping by path allowed
#define QV40P1_FINESHADE 0x40  // colour-space commands (gray levels as 8-bit values)
#define QV40P1_ROP3 0x80       // the printer takes raster-operation codes
// flags2
#define QV40P2_JOBCONTROL 0x01  // job-control lines on
#define QV40P2_ZOOM 0x02
#define QV40P2_MANUALFEED 0x04  // the model handles manual feed
// fontFlags
#define QV40FF_SUBST 0x01
#define QV40FF_BASELINE 0x02
#define QV40FF_TTCACHE 0x04
#define QV40FF_DBCS_QUICK 0x08
#define QV40FF_COMPRESS 0x10
// textFlags
#define QV40TF_DBCS_SUBST 0x01  // the substituted string of this call is double-byte

// Hooks of the drawing surfaces.
#define QV40_HOOKS_PAGE 0x0000000B    // text-out, bit-block, stretch-blt
#define QV40_HOOKS_BAND 0x00000008    // text-out
#define QV40_HOOKS_DEVICE 0x000005EB  // bit-block, stretch-blt, text-out, stroke, fill, stroke-and-fill, line-to, copy-bits

// Halftone blit record of the bit-block output.
typedef struct QVHTBLIT40 {
  BYTE htFlags;
  BYTE htMaxEntries;
  BYTE htFormatA;
  BYTE htFormatB;
  ULONG htMaskColour;
  ULONG htPalette[2];
} QVHTBLIT40;

// The ROP4 of the current blit and its flags.
#define QV40R_STRETCH_TILE 0x01
#define QV40R_COPY_FLAG 0x02
#define QV40R_PATCOPY_AS_A0 0x04  // the next pattern copy goes out as 0xA0
typedef struct QVROP4REC {
  ULONG rop4;  // foreground ROP3 in bits 0-7, background in bits 8-15
  ULONG flags;
  QVSRCSAVE save;  // a source's own bits and colours while gray copies stand in
} QVROP4REC;

// The engine's mix of the current line or fill and the line-style state.
#define QV40_KIND_FILL 1
#define QV40_KIND_LINE 2
typedef struct QVPENMIX {
  ULONG mix;       // foreground ROP2 in bits 0-7, background in bits 8-15
  ULONG drawKind;  // QV40_KIND_*
  LONG dashCount;
  PVOID dash;      // engine memory, owned by the record
  LONG styleStart;
  FLONG laFlags;
} QVPENMIX;

// Page geometry of the job, in the device pixels of its resolution unless
// said otherwise.
typedef struct QVPAGE40 {
  ULONG modelId;
  LONG orientation;  // 1 portrait, 2 landscape
  LONG paperSource;
  ULONG paperId;     // the devmode's form id; the printer's paper id after QVAdjustPDevice (256 user size)
  ULONG physWidth, physHeight;
  LONG formWidth, formLength;  // 0.1 mm
  ULONG marginLeft, marginTop;
  ULONG printWidth, printHeight;  // the drawing surface
  ULONG outputPaperId;
  ULONG customWidth, customLength;
  LONG zoomX, zoomY;  // percent
  ULONG modelDpiX, modelDpiY;
  ULONG dpiX, dpiY;
  LONG copies;
  ULONG scale;
  ULONG memoryTotal, memoryInstalled;  // kilobytes
  ULONG cacheMode;
  ULONG grayLevels;
  ULONG outputBinAvailable;
  WORD outputFace;
  ULONG modelWord31;
  ULONG bandCompression;
  ULONG halftoneLevels;
  BYTE panelAvailable;
  BYTE panelOn;
  SHORT offsetLimits[12];
  LONG topOffset, leftOffset;  // 0.1 mm
  ULONG mediaType;
  ULONG dlValue;
  ULONG reserved[2];
} QVPAGE40;

// TrueType download cache of the job (sized by DrvStartDoc): a mirror of
// the printer's glyph cells. Every cell record lives in one array; the bank
// holds the blank cells, the three class queues the occupied ones from the
// most to the least recently used.
typedef struct QVTTCELL40 {
  WORD cellNumber;  // 1 to cellLimit + 2, fixed when the bank is made
  struct QVTTCELL40* next;
  struct QVTTCELL40* prev;
  ULONG glyph;    // glyph handle
  ULONG fontKey;  // the font object's iUniq
  ULONG size;     // bytes downloaded for it
} QVTTCELL40;

// A queue of cells; empty when all three are NULL. cursor: the entry
// before which the next insertion goes.
typedef struct QVTTQUEUE40 {
  QVTTCELL40* head;
  QVTTCELL40* tail;
  QVTTCELL40* cursor;
} QVTTQUEUE40;

typedef struct QVTTCACHE40 {
  QVTTCELL40* cells;  // cellLimit + 2 records (engine memory), NULL while no cache exists
  ULONG budget;       // bytes of printer memory the cache may occupy
  ULONG cellLimit;    // cells occupied at one time at most
  ULONG usedCells;
  ULONG usedBytes;
  QVTTQUEUE40 bank;    // blank cells
  QVTTQUEUE40 queueA;  // glyph handles 0x0000 to 0x00FF
  QVTTQUEUE40 queueB;  // glyph handles 0x3000 to 0x30FF
  QVTTQUEUE40 queueC;  // every other handle
} QVTTCACHE40;

typedef struct QVPDEV40 {
  DWORD magic;
  WCHAR deviceName[32];
  HANDLE hModule;
  HDEV hdev;
  HANDLE hPrinter;
  QVHTBLIT40 ht;
  COLORADJUSTMENT colorAdjust;
  BYTE flags1;
  BYTE flags2;
  ULONG memoryClass;
  HPALETTE hPalette;
  ULONG resetPending;
  HSURF hPageBitmap;
  ULONG banding;
  ULONG bitmapWidth, bitmapHeight;
  LONG bandLeft, bandTop, bandRight, bandBottom;
  HSURF hDeviceSurface;
  SURFOBJ* currentSurface;
  ULONG fontFlags;
  ULONG textFlags;  // QV40TF_*: of the current DrvTextOut only
  // The device-font selection mirror (the full page set-up resets it) and
  // the device font standing in for the TrueType font of the current call
  // (text.curSubst).
  QVTEXTSTATE text;
  QVBARCONT bar;  // a barcode carried across text calls; the page set-up clears it
  QVTTCACHE40 tt;
  // halftoneLevelA and halftoneLevelB are job.fineshadeDensity and
  // job.fineshadeBright, where the halftone commands of the core read them.
  QVROP4REC rop;
  QVPENMIX pen;
  QVPAGE40 geom;
  WORD watermarkMode;
  ULONG watermarkDone;
  QVSTAMPREC watermark;
  CHAR watermarkBitmapPath[260];
  WORD manualFeed;
  ULONG fontCardCount;
  ULONG fontCards[5];
  ULONG substTableId;
  // The device-font table (fonts40.h): fonts 1 to fontCount, the model's
  // own first; sized for the fonts the directories list.
  ULONG fontCount;
  ULONG residentFontCount;
  ULONG cardFontCount;
  struct QVFONTENTRY40* fonts;
  // Overlay: ovlOn, ovlForm (ovl.ovlFormNumber), ovlKind, ovlPlacement
  // (ovl.pageSelection), ovlCreateKind (ovl.fileKind), commandLevel
  // (ovl.functionLevel), ovlMacro (ovl.macroId), ovlFormName (ovl.formPath)
  // live in the core's overlay record; the rest here.
  LONG ovlForm;
  WORD ovlWord636;
  WORD ovlResolution;
  ULONG ovlFileSize;
  ULONG ovlDone, ovlCreated;
  // Layout state.
  ULONG layoutFlags;
  ULONG bindingEdge, bindingFront, bindingBack;
  ULONG layoutKind, layoutOrder, layoutOption;
  ULONG sheetPage;

  // The records of the command generation.
  QVPRNSTATE ps;
  QVPAGEGEOM page;  // refreshed from geom by QVDevice40
  QVMODELCAPS caps;
  QVJOBSET job;     // job.pageCount: pages started in this job
  QVOVLREC ovl;
  QVCHNL chnl;
  QVDEV dev;

  BYTE chnlBuffer[QV40_CHNL_SIZE];
} QVPDEV40, *PQVPDEV40;

// Checks the magic; on a bad record sets ERROR_INVALID_PARAMETER (87) and
// returns NULL.
PQVPDEV40 QVCheckPDev40(void* p);
// The record of a surface's device, checked.
PQVPDEV40 QVSurfPDev40(SURFOBJ* pso);
// The record as the command generation sees it (the core page geometry
// refreshed from geom).
QVDEV* QVDevice40(PQVPDEV40 pdev);
// Gives the record its channel: the 4096-byte buffer, EngWritePrinter to
// the printer, no job yet.
void QVInitChnl40(PQVPDEV40 pdev, HANDLE hPrinter);

// Engine pool memory of the driver (zero-filled).
PVOID QV40PoolAlloc(ULONG cb);
void QV40PoolFree(PVOID p);
