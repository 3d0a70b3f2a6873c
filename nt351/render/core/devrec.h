// The records the command generation works on. A driver's device record
// embeds one of each (rendr351's QVPDEV351 today) and hands the command
// generation a QVDEV, a small record of pointers to them, so that each
// driver lays out its own device record and the shared code never sees it.
// In-memory records only: nothing here is stored or transmitted.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"
#include "settings/modelcaps.h"

#define QV_OVL_PATH_SIZE 262
#define QV_MAX_FONT_CARDS 5

// What the output channel delivers its bytes to. write takes bytes from the
// front of the buffer: QV_SINK_TAKEN with *written set (the channel dies
// when that is 0 or more than it was given), QV_SINK_WAIT when it cannot take
// bytes yet (they stay, in order), QV_SINK_FAILED when the channel is to die.
// divert, when given, is asked first at every flush: TRUE when it has taken
// the bytes itself, whatever the job state (rendr351's book file).
#define QV_SINK_TAKEN 0
#define QV_SINK_WAIT 1
#define QV_SINK_FAILED 2
typedef struct QVCHNLSINK {
  INT (*write)(void* ctx, const BYTE* bytes, DWORD count, DWORD* written);
  BOOL (*divert)(void* ctx, const BYTE* bytes, DWORD count);
  void* ctx;
} QVCHNLSINK;

// Output channel: the bytes not yet delivered, in order, in a buffer the
// driver owns (its size is the driver's). The side buffer holds what arrives
// while the buffer is full and its sink cannot take bytes yet.
typedef struct QVCHNL {
  LONG jobId;  // spooler job id; -1 before the first document and when dead
  DWORD held;  // bytes in buffer
  DWORD size;  // bytes the buffer holds
  BYTE* buffer;
  HGLOBAL hSide;  // growing side buffer (GMEM_MOVEABLE), NULL when unused
  DWORD sideHeld;
  QVCHNLSINK sink;
  LONG wrote;  // 1 after any non-empty write; the driver's page set-up clears it
} QVCHNL;

// Page geometry in device pixels, and the band being drawn.
typedef struct QVPAGEGEOM {
  LONG orientation;  // 1 portrait, 2 landscape
  LONG paperId;
  LONG outPaperId;   // the paper fed: the zoom target or the paper itself
  LONG resShift;     // the resolution is xRes >> resShift
  LONG xRes, yRes;
  LONG outPaperWidth, outPaperHeight;
  LONG physWidth, physHeight;
  LONG orgX, orgY;  // printable origin
  LONG printWidth, printHeight;
  LONG zoomOn;
  SHORT zoomX, zoomY;  // percent
  LONG unzoomedOrg[4];
  LONG zoomMode;      // 1 fit to page, 2 custom
  LONG fitPlacement;  // 1 top left, 2 centre
  LONG fitOffX, fitOffY;
  LONG bandOrgX, bandOrgY, bandCx, bandCy;
  LONG clipWithinPage;  // 1: the clip command's right + 1 and bottom + 1 stay within the page (rendr40)
} QVPAGEGEOM;

// The printer's graphics state as last sent; the page set-up forgets it.
typedef struct QVPRNSTATE {
  RECTL rclClip;
  LONG cpX, cpY;          // current position last sent
  LONG colorKind[2];      // per colour slot: 1 hatch, 0 gray percentage, -1 not sent
  LONG colorValue[2];
  LONG bkModeSent;        // background command value last sent, -1 none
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
  LONG textScreenMode;    // 1 while the ROP logic mode is in force, -1 not sent
  LONG cachedPage[4];     // -1 = not sent
  // The NT 4.0 driver's mirror of its selection and raster-operation
  // commands (-1 unset: the next request is sent).
  LONG colorValue8;   // 8-bit value last sent in the gray colour space (255 white)
  LONG colorObject8;  // object number sent with it
  LONG selObject;     // object number last selected
  LONG selType;       // 0 gray level, 1 pattern
  LONG selGray;       // gray percentage last selected
  LONG selPattern;    // pattern number last selected
  LONG screenMode;    // screen mode last sent
  LONG rop3;          // ROP3 code last sent
  LONG drawKind;      // draw-object kind last sent
} QVPRNSTATE;

// The model's values the commands depend on.
typedef struct QVMODELCAPS {
  LONG modelId;  // whose resources are read
  LONG greyCaps;  // gray levels
  LONG jobControl;  // job-control lines on
  LONG rasterCaps;  // row-delta image compression
  DWORD caps1, caps2, caps3;  // QV_CAP_*, QV_DLG_*, QV_JOB_* (settings/modelcaps.h)
  // How images go out: QV_IMAGE_RULES_351 (compression and the fill byte by
  // the model's capability bits) or QV_IMAGE_RULES_40 (compression by the
  // raster option alone; a fill byte only after plain data and only when
  // evenImageBytes asks for it).
  LONG imageRules;
  LONG evenImageBytes;
  // How device-font strings go out: QV_TEXT_RULES_351 (each emboldening
  // pass writes the whole string, which ends at the position (0, 0); a
  // reversed substituted string steps back by the whole increment) or
  // QV_TEXT_RULES_40 (the passes run glyph by glyph, the position stays
  // where the string left it, a reversed substituted string steps back by
  // half the increment as a forward one steps on).
  LONG textRules;
} QVMODELCAPS;
#define QV_IMAGE_RULES_351 0
#define QV_IMAGE_RULES_40 1
#define QV_TEXT_RULES_351 0
#define QV_TEXT_RULES_40 1

// The job's settings from the devmode, and the job's page count.
typedef struct QVJOBSET {
  LONG copies;
  LONG source;
  LONG rasterOption;  // raster images may go out compressed
  LONG rasterMode;    // raster (1) or vector (0) graphics
  LONG fontCardCount;
  DWORD fontCards[QV_MAX_FONT_CARDS];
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
  WORD density;
  // Print layout and bookbinding.
  LONG layoutOn;
  LONG layoutOrder;
  LONG pagesPerSheet;
  LONG bookMode;
  LONG upPosition;
  LONG bookCycle;
  LONG outBinFlag;
  WORD outTray;
  WORD manualFeedFlags;
  LONG ttDownload;  // TrueType glyphs go through the download cache
  LONG pageCount;
  LONG fontSubst;   // 2: TrueType fonts the substitution table names print in device fonts
} QVJOBSET;

// Overlay settings and state.
typedef struct QVOVLREC {
  LONG ovlOn;
  WORD ovlFormNumber;
  CHAR formPath[QV_OVL_PATH_SIZE];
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
  LONG ovlTooLarge;
  // 1 once the form's commands went to the printer as its macro: only a
  // defined macro is executed, so an unreadable form file prints nothing
  // of a form (not a macro the printer may still hold from another job).
  LONG formDefined;
  // The local copy of the form file the document prints from (a remote
  // form is copied; bRemoteOvl: the copy is the record's to delete).
  CHAR szTmpOvlFile[QV_OVL_PATH_SIZE];
  LONG bRemoteOvl;
} QVOVLREC;

// One slot of the TrueType download cache: the glyph in slot s lives in
// printer cell s (QVChangeCashNo moves slots 1010 and 1020).
typedef struct QVTTCASHENTRY {
  LONG next;    // slot of the next entry in the use list, -1 = last
  DWORD glyph;  // engine glyph handle
  DWORD font;   // iUniq of the font the glyph belongs to
  DWORD size;   // bytes downloaded for it (after compression)
  LONG inUse;   // 1 = holds a downloaded glyph
} QVTTCASHENTRY;
static_assert(sizeof(QVTTCASHENTRY) == 20);

// The TrueType download cache of one document: a budget of printer memory,
// n slots, and the slots in use linked from the most recently used (head)
// to the least recently used.
typedef struct QVTTCACHE {
  LONG budget;       // bytes the downloaded glyphs may take
  LONG entryCount;   // n, the cells the page set-up announces
  HGLOBAL hTable;    // n entries (GMEM_MOVEABLE), NULL while there is none
  QVTTCASHENTRY* pTable;  // the table locked
  LONG head;         // most recently used slot, -1 = empty
  LONG entriesInUse;
  LONG bytesInUse;
} QVTTCACHE;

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

// The driver's bit-block transfer onto its current surface, for the
// command generation's own drawing (a brush's pattern bitmap).
typedef BOOL (*QV_DEVBLT)(void* ctx, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                          XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                          POINTL* pptlBrush, ULONG rop4);

// The device-font text state: what the printer was last told, so a
// selection sends only what changed. The full page set-up resets it.
typedef struct QVTEXTSTATE {
  LONG curFont;    // device font last selected, 0 none
  LONG fontState;  // -2 everything again, -1 a single-byte font, 1 / 0 the full- / half-width half of a pair
  LONG curHeight, curWidth;  // last height and width sent, 0 none (width 0 also for proportional fonts)
  LONG curSlant;   // last slant flag, -1 none
  LONG curAngle;   // last rotation, tenths of a degree, -1 none
  POINTL charOffset, vertCharOffset;
  LONG curSubst;   // device font standing in for the TrueType font of the current call, 0 none
  LONG dbcsCharSet;  // character set of the double-byte device fonts (QV_NO_DBCS_CHARSET: none)
} QVTEXTSTATE;

// How many glyphs of a barcode run the continuation keeps; a longer last
// run of a call is not kept.
#define QV_BAR_BACKUP 512

// A barcode carried across text-output calls: the last run of the last
// call (its glyphs, where its first glyph stood and the image origin it was
// drawn with, where the next glyph would have to stand) and the face it was
// drawn in. Each device keeps its own, so interleaved device contexts never
// restore each other's glyphs; the page set-up clears it.
typedef struct QVBARCONT {
  LONG contFlag;    // 1 while the current call continues the saved run
  SHORT lastFace;   // face of the last call drawn as a barcode, 0 otherwise
  LONG firstX, firstY;
  LONG originX, originY;
  LONG nextX, nextY;
  LONG savedCount;  // glyphs in backUp, 0 nothing saved
  DWORD backUp[QV_BAR_BACKUP];
} QVBARCONT;

struct QVDEV;
struct GLYPHPOS;
struct FONTOBJ;

// What the barcode drawing leaves to the driver; a NULL member (or no
// record) is the command generation's own way.
typedef struct QVBARHOOKS {
  // A family name of the barcode fonts (string ids 500 to 525) of the
  // module, as LoadStringW answers (the default).
  INT (*loadString)(HINSTANCE module, UINT id, LPWSTR buffer, INT cch);
  // Glyph images of a run, origin (when given) standing for every glyph's
  // image origin (default: QVTTImageOutAt).
  BOOL (*glyphs)(struct QVDEV* dev, ULONG count, struct GLYPHPOS* pgp, struct FONTOBJ* pfo, struct XFORMOBJ* pxo,
                 const POINTL* origin);
  // The colour set-up of the area a continued barcode paints white before
  // its rectangle goes out; erase: the caller's raster-operation flag.
  void (*eraseColour)(struct QVDEV* dev, INT erase);
  // Work memory, zero-filled (default: global memory).
  PVOID (*alloc)(SIZE_T cb);
  void (*release)(PVOID p);
  void* ctx;
} QVBARHOOKS;

// The source's own bits, first row and colour table while gray copies
// stand in for them (0: nothing saved).
typedef struct QVSRCSAVE {
  PVOID scan0;
  PVOID bits;
  ULONG* xlate;
} QVSRCSAVE;

// Where the shared bit-block helpers find the driver's halftone blit state,
// and what the two generations do differently there. Each driver's QVDEV
// builder fills it; flags NULL means the device has no halftone state.
typedef struct QVHTBLT {
  BYTE* flags;          // QV_HT_* bits (bitmaps.h)
  DWORD* maskWord;      // XOR-ed into the next palette test while a halftone blit runs
  DWORD invertWord;     // *maskWord of an inverting halftone blit
  COLORADJUSTMENT* ca;  // the device's colour adjustment
  ULONG* rop4;          // the ROP4 of the current blit; NULL: the printer state's currentRop4
  // The first entry of the last compatible source: a colour index
  // (rendr351) or, when firstColour is set, the colour itself (rendr40).
  BYTE* firstIndex;
  ULONG* firstColour;
  // The driver's clip and 1-bpp output; NULL: the command generation's own.
  INT (*clip)(struct QVDEV* dev, CLIPOBJ* pco);
  BOOL (*sendMono)(struct QVDEV* dev, SURFOBJ* pso, CLIPOBJ* pco, LONG x, LONG y, BOOL invert);
  // Memory for copies of caller data; NULL: global memory.
  PVOID (*alloc)(SIZE_T cb);
  void (*release)(PVOID p);
  FLONG bitmapFlags;  // creation flags of temporary bitmaps besides BMF_TOPDOWN
  void* ctx;          // the driver's own, for its callbacks
} QVHTBLT;

// One device as the command generation sees it.
typedef struct QVDEV {
  QVCHNL* chnl;
  QVPAGEGEOM* page;
  QVPRNSTATE* ps;
  QVMODELCAPS* caps;
  QVJOBSET* job;
  QVOVLREC* ovl;
  QVHTBLOCK* ht;       // NULL while the device has none
  SURFOBJ* psoCurrent; // the surface being drawn, NULL before the first
  QV_DEVBLT pfnBlt;
  void* bltCtx;
  QVTTCACHE* tt;       // the TrueType download cache, NULL while the device has none
  QVTEXTSTATE* text;   // device-font text state, NULL for a device without device-font text
  QVBARCONT* bar;      // barcode continuation, NULL for a device that keeps none
  const QVBARHOOKS* barHooks;  // NULL: the command generation's own barcode output
  QVHTBLT htb;         // the halftone blit state (built with the record)
  // The engine's handle of the device, for the notes of text printed
  // otherwise than asked (textnote.h); NULL: nobody is told.
  HDEV hdev;
  // 1 while a string is drawn once more, for another clip rectangle: its
  // barcodes were noted the first time.
  LONG textRepeat;
  // Where the glyphs of the string being drawn land on paper, for its notes
  // (textnote.h): on the surface notePage (NULL: anywhere) and, with
  // noteClipped set, inside noteClip (right and bottom exclusive).
  const SURFOBJ* notePage;
  RECTL noteClip;
  LONG noteClipped;
} QVDEV;
