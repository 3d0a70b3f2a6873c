// The watermark preview of the Watermark dialogs: the arithmetic that puts
// a small page and its mark into the dialog's frame, and the drawing of
// both on the frame's device context. Both settings DLLs keep the same
// watermark record (QVSTAMPREC) at different devmode offsets; they hand the
// record and the three public paper fields in, so nothing here knows which
// devmode it came from.
//
// Every function guards its divisions: a paper, frame, bitmap or text of
// zero extent gives no mark rather than a fault.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/dc.h"
#include "platform/ui/winuser.h"
#include "settings/stamp.h"

// The page the preview shows: dmOrientation (1 portrait, 2 landscape),
// dmPaperLength and dmPaperWidth in 0.1 mm.
typedef struct QVSTAMPPAGE {
  SHORT orientation;
  SHORT paperLength;
  SHORT paperWidth;
} QVSTAMPPAGE;

#define QVSTAMP_LANDSCAPE 2
// A bitmap file this large or larger is not previewed.
#define QVSTAMP_MAX_FILE 15728641u

// --- pure arithmetic ----------------------------------------------------------
// The paper of a text mark in a frame of w x h pixels (90 % of the frame,
// the paper's proportions, centred). FALSE (and an empty rectangle) when the
// frame or the paper has no extent.
BOOL QVStampTextPaper(INT w, INT h, const QVSTAMPPAGE* page, RECT* paper);
// The paper of a bitmap mark: the same idea with rounding to the nearer
// pixel and the paper's width along y in landscape.
BOOL QVStampBitmapPaper(INT w, INT h, const QVSTAMPPAGE* page, RECT* paper);
// One colour component lightened by density percent: 0 white, 100 itself.
BYTE QVStampShade(BYTE c, INT density);
// The text colour of the record (bytes 270..272) at its density.
COLORREF QVStampTextColor(const QVSTAMPREC* rec);
// A pure colour (each component 0 or 255) in colour-table order; any other
// colour gives black.
DWORD QVStampChangeRGB(COLORREF c);
// width x 100 / height of a bitmap (held within INT); 0 for a side of 0.
INT QVStampMarkRatio(LONG width, LONG height);
// The bitmap mark's rectangle in percent of the paper (left, top, right,
// bottom) for the record's location and size. FALSE when the paper has no
// extent or the ratio is 0.
BOOL QVStampMarkPercent(const QVSTAMPPAGE* page, INT ratio, const QVSTAMPREC* rec, INT pct[4]);
// The offsets (percent) a location allows, so that the mark moves only
// into the page: min X, max X, min Y, max Y; all 0 for no location.
void QVStampOffsetRange(WORD position, SHORT range[4]);
// Offset in pixels of a mark on a paper extent (half the extent moves by
// 100 % at the centre, 50 % at a corner).
INT QVStampOffsetPixels(INT extent, INT offset, WORD position);
// The bitmap mark's placement (x, y, width, height) on the paper.
BOOL QVStampBitmapPlace(const RECT* paper, const INT pct[4], const QVSTAMPREC* rec, RECT* place);
// Top-left of a text box tw x th on the (inset) paper, turned about its
// centre by the angle at the centre location; the offsets are not added.
POINT QVStampTextOrigin(const RECT* paper, INT tw, INT th, const QVSTAMPREC* rec);
// The size a bitmap of w x h pixels is reduced to before it is previewed.
SIZE QVStampReducedSize(LONG w, LONG h);
// Height (high word) and width (low word) in pixels of the text scaled to
// fit length pixels, from a device font's metrics resource (fm, cb bytes).
// 0 when the resource is too short for what the text needs or the text
// measures 0.
DWORD QVStampStringSize(const BYTE* fm, DWORD cb, INT length, LPCSTR text);

// --- bitmap data ----------------------------------------------------------------
// A DIB in one global block: 40-byte header, colour table, rows padded to
// four bytes.
typedef struct QVSTAMPDIB {
  HGLOBAL reduced;  // as read and reduced
  HGLOBAL working;  // reduced copy with the density applied; the one drawn
  DWORD size;       // bytes of either block
  INT ratio;        // mark ratio, 0 not yet computed
  BOOL shipped;     // the record's entry is a shipped one
} QVSTAMPDIB;

#define QVSTAMP_READ_OK 0
#define QVSTAMP_READ_TOOBIG 1
#define QVSTAMP_READ_NOMEM 2
#define QVSTAMP_READ_NOFILE 3
#define QVSTAMP_READ_NOTBMP 4

// Reads the bitmap the record names and reduces it to 1 bpp (shipped) or
// 8 bpp (user entry), replacing what dib held. QVSTAMP_READ_*.
INT QVStampReadDib(HDC screen, const QVSTAMPREC* rec, QVSTAMPDIB* dib);
// Renews the working DIB from the reduced one with the record's colour and
// density. screenBpp: the display's depth (4 or fewer draws at full colour).
void QVStampDensity(const QVSTAMPREC* rec, INT screenBpp, QVSTAMPDIB* dib);
void QVStampFreeDib(QVSTAMPDIB* dib);
// The mark ratio from the file's headers (0 when it cannot be read).
INT QVStampFileRatio(LPCSTR path);

// --- drawing ----------------------------------------------------------------------
// A device font's metrics resource (type 520) for an id, as a block the
// caller frees with GlobalFree; NULL when missing.
typedef LPVOID (*QVSTAMPMETRICSPROC)(void* ctx, WORD fontId, DWORD* cb);

// Bytes of a metrics resource up to its width table: what the screen font
// and the measuring of a text need.
#define QVSTAMP_FM_FIELDS 58u
// The screen font of a text mark from a device font's metrics resource (at
// least QVSTAMP_FM_FIELDS bytes): the given cell, turned by angle degrees,
// with the resource's weight, italic, underline, strike-out, character set
// and pitch and family; no face name, so the system picks the face by these.
HFONT QVStampMarkFont(const BYTE* fm, LONG height, LONG width, SHORT angle);

// A palette screen of at most 8 bits per pixel.
BOOL QVStampPaletteScreen(HDC hdc);
// On such a screen a one-entry palette of the colour (PC_RESERVED) is
// selected and realised, so the text shows that very colour: the palette
// (NULL elsewhere) and in *old the one it replaced, for
// QVStampRestorePalette, which selects old back and deletes it.
HPALETTE QVStampSelectColour(HDC hdc, COLORREF colour, HPALETTE* old);
void QVStampRestorePalette(HDC hdc, HPALETTE pal, HPALETTE old);

// Draws the preview into the w x h client area of hdc: the paper and the
// text mark, or the bitmap mark from dib. FALSE when only the paper (or
// nothing) was drawn.
BOOL QVStampShow(HDC hdc, INT w, INT h, const QVSTAMPPAGE* page, const QVSTAMPREC* rec, QVSTAMPDIB* dib,
                 QVSTAMPMETRICSPROC metrics, void* ctx);

// --- setup351's preview: the thumbnail and the bitmap mark ---------------------------
// The bitmap of a watermark file as the NT 3.51 dialog holds it: an info
// block (40-byte header and colour table) and a pixel block. All zero: no
// bitmap. After QVStampCreateBaseDIB it is an 8-bpp bottom-up thumbnail of
// at most 128 pixels on its longer side with 256 colours.
typedef struct QVSTAMPBASEDIB {
  LPBITMAPINFO info;
  LPBYTE bits;
  LONG width;
  LONG height;
} QVSTAMPBASEDIB;

void QVStampInitDIB(QVSTAMPBASEDIB* state);
// The file (ANSI name) through the bounded bitmap loader: its header and
// colour table, and its rows padded as a DIB. FALSE, with the state
// zeroed, when it is no bitmap the loader takes, its sizes do not fit the
// bytes read, or it has no pixels.
BOOL QVStampReadDIB(LPCSTR fileName, QVSTAMPBASEDIB* state);
// The file's thumbnail, drawn at the depth of the window's screen and read
// back at 8 bpp. FALSE, with the state zeroed, on any failure.
BOOL QVStampCreateBaseDIB(HWND hWnd, LPCSTR fileName, QVSTAMPBASEDIB* state);
// Frees both blocks and zeroes the state.
void QVStampDeleteBaseDIB(QVSTAMPBASEDIB* state);
// The thumbnail's size of a w x h bitmap (128 on a side when the width is
// a multiple of 8, else the width halved to at most 128). 0 x 0 when a side
// would have no pixel.
SIZE QVStampThumbSize(LONG w, LONG h);
// The page of a paper (w x h, any unit) in a frame fw x fh: the frame less
// the smaller of its 10 % margins, the paper's proportions, centred. FALSE
// when the paper or the frame has no extent.
BOOL QVStampPageEdge(INT fw, INT fh, LONG w, LONG h, RECT* page);
// The bitmap mark of the record on the page rectangle, moved by dx, dy:
// size percent of the page's shorter side, at its position; the colours
// lightened by the density for a shipped entry. TRUE also when there is
// nothing to draw.
BOOL QVStampDrawBmp(HDC hdc, const QVSTAMPREC* rec, BOOL shipped, const RECT* page, INT dx, INT dy,
                    const QVSTAMPBASEDIB* state);
