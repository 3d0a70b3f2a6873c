// Watermarks: what both graphics drivers share of printing a watermark
// record - its fitting to a share of the printable page, its placement at
// the centre or in a corner, the scaled gray image of a bitmap (stretched,
// turned gray and sent in coded bands), and a line of text in a device font
// written character by character along its angle. The colour, screen and
// transparency commands around the image and the text are each driver's
// own; everything here works on a QVDEV and the record, never on a driver's
// device record.
//
// The record arrives inside the job's devmode and no validation covers it,
// so every field is taken as outside input: a size outside 1..100 prints
// nothing, the density is held within 0..100, no size of 0 is divided by,
// and the text never carries a control byte to the printer.
#pragma once
#include "nt351/render/core/devrec.h"
#include "nt351/render/core/pfmifi.h"
#include "settings/bmpfile.h"
#include "settings/stamp.h"

// Per-mille factors: 1000 keeps the size.
#define QV_STAMP_RATIO_ONE 1000

// Gray-image conversion kinds of the scaled image command.
#define QV_STAMP_KIND_ROWDIFF 10  // lossless row differences; the host scales
#define QV_STAMP_KIND_BLOCK 11    // block transform; the printer enlarges

// --- the record ----------------------------------------------------------------------
// TRUE when the record prints anything: a bitmap or text kind and a size of
// 1..100 percent.
BOOL QVStampPrintable(const QVSTAMPREC* rec);
// The record's density held within 0..100.
INT QVStampDensity(const QVSTAMPREC* rec);
// The record's offset added to a position: a percentage of half the page
// side at the centre, of the whole side in a corner.
void QVStampOffset(const QVSTAMPREC* rec, LONG pageW, LONG pageH, LONG* x, LONG* y);

// --- bitmaps -------------------------------------------------------------------------
// Engine format of a BMP bit count and compression (RLE8 and RLE4 by
// compression, else by bit count), -1 for none.
INT QVStampGetBPP(WORD bitCount, DWORD compression);
// Bytes of one row without padding, -1 for a bit count without a format.
LONG QVStampLineBytes(WORD bitCount, LONG width);
// Lightens the colour table of a BITMAPINFO block of infoBytes (a 40-byte
// header and its table; 16 bpp and above have none) towards white: each
// component v becomes 255 - (255 - v) x density / 100, density held within
// 0..100. Entries past the block are not touched.
void QVStampAdjustDensity(BYTE* info, SIZE_T infoBytes, INT density);

// A converted bitmap as the image output takes it.
typedef struct QVSTAMPBMP {
  WORD bitCount;
  ULONG format;      // engine format (BMF_*)
  ULONG colors;      // entries of table: 2^bitCount below 16 bpp, else 0
  FLONG xlate;       // XO_TABLE below 16 bpp, else XO_TRIVIAL
  ULONG table[256];  // colours 0x00RRGGBB from the file; the entries it lacks are black
  BOOL topDown;
  LONG width, height;  // pixels; height as a count of rows
  LONG pitch;          // bytes from one row to the next
  const BYTE* bits;
} QVSTAMPBMP;
// Describes a BITMAPINFO block (infoBytes) and its pixel block (bitsBytes)
// as the conversions deliver them: padded (rows of a multiple of 4 bytes)
// or not. FALSE for a bit count other than 1, 4, 8 and 24, a side of 0, or
// pixel rows the block does not hold.
BOOL QVStampDescribe(const BYTE* info, SIZE_T infoBytes, const BYTE* bits, SIZE_T bitsBytes, BOOL padded,
                     QVSTAMPBMP* d);

// Fits a w x h bitmap to the record's size of the shorter page side and
// places it by the record's position and offsets: its top-left corner and
// the per-mille factor. FALSE for a position above 4 or a size outside
// 1..100.
BOOL QVStampDrawInfo(const QVSTAMPREC* rec, LONG pageW, LONG pageH, LONG w, LONG h, LONG* x, LONG* y,
                     DWORD* ratio);
// The conversion kind, its option and the size the image is sent at, for a
// source enlarged to the output size at horizontal resolution res: an axis
// enlarged beyond the threshold (1.0 at 600 dpi, 2.0 at 300 dpi) is left
// to the printer, the other is scaled on the host; the block transform only
// when the printer enlarges both. FALSE for another resolution or a size
// of 0.
BOOL QVStampScrIParam(LONG res, SIZEL src, SIZEL out, INT* kind, INT* option, SIZEL* render);
// The bitmap stretched colour on colour (nearest pixel) from its whole
// area to a new 8-bpp top-down bitmap of the render size, one gray level a
// pixel (0 black), through a colour translation of its own. NULL on
// failure; the caller unlocks it and deletes *phbm.
SURFOBJ* QVStampGrayImage(QVDEV* dev, const QVSTAMPBMP* d, SIZEL render, HBITMAP* phbm);

// The image's position and the clip of the whole printable page; the
// caches learn both.
void QVStampImageAt(QVDEV* dev, LONG x, LONG y);
// The image itself: its resolution, the conversion, the scaled-image
// header (the gray bitmap's size, printed at the output size), the bands
// and the image end. work comes from QVGrayBandBuffer for the gray bitmap
// and the kind's band method.
void QVStampSendImage(QVDEV* dev, SURFOBJ* gray, SIZEL out, INT kind, INT option, BYTE* work);
// The band method of a conversion kind.
INT QVStampBandMethod(INT kind);

// --- text ----------------------------------------------------------------------------
// A device font's metrics resource as the text output reads it.
typedef struct QVSTAMPFONT {
  const BYTE* res;
  DWORD size;
  QVPFMINFO at;       // where its parts lie
  BYTE defaultChar;   // the code sent for a character the font lacks
  WORD avgWidth, pixHeight, ascent;
} QVSTAMPFONT;
// FALSE when the resource is damaged, has no selection command, or its
// default character lies outside its width table.
BOOL QVStampReadFont(const BYTE* res, DWORD size, QVSTAMPFONT* f);
// The record's text as it may reach the printer: up to its first NUL or
// its 260 bytes, every byte below 0x20 or outside the font's character
// range replaced by the font's default character. out holds 261 bytes (NUL
// ended); the length.
DWORD QVStampText(const QVSTAMPREC* rec, const QVSTAMPFONT* f, CHAR* out);
// Fits a text of width x height (ascent) font units to the record's size
// of the longer page side: the per-mille factor, the three sizes scaled;
// 0, the sizes untouched, for a size outside 1..100.
DWORD QVStampTextFit(const QVSTAMPREC* rec, LONG pageW, LONG pageH, DWORD* width, DWORD* height, DWORD* ascent);
// The start of the baseline of the fitted text by the record's position
// (at the centre the turned text's box is centred on the page) and
// offsets. FALSE for a position above 4.
BOOL QVStampTextPlace(const QVSTAMPREC* rec, LONG pageW, LONG pageH, LONG width, LONG height, LONG ascent, LONG* x,
                      LONG* y);
// The characters: the clip of the printable page, the character width and
// height scaled by ratio, then each byte at its position, advancing along
// the angle (degrees) by its scaled width.
void QVStampOutString(QVDEV* dev, const QVSTAMPFONT* f, const BYTE* text, DWORD count, LONG x, LONG y, INT angle,
                      DWORD ratio);
// The string's width in font units: each code's advance (its own width in
// a proportional font, the default character's for a code outside it, the
// average width in a fixed one).
DWORD QVStampStringWidth(const QVSTAMPFONT* f, const BYTE* text, DWORD count);

// --- a whole watermark ---------------------------------------------------------------
// What a driver supplies: where the bitmap file and the device fonts'
// resources come from, and its colour, screen and transparency commands
// around the image and the text.
typedef struct QVSTAMPDRV {
  BOOL lighten;  // a bitmap's colour table is lightened by the density first
  // The bitmap file as a read-only view, FALSE when it cannot be had; its
  // release.
  BOOL (*mapFile)(void* ctx, LPCSTR path, QVFILEVIEW* view);
  void (*unmapFile)(void* ctx, QVFILEVIEW* view);
  // A device font's metrics resource (NULL when missing) and whether its
  // code table is there; blocks go back through release.
  const BYTE* (*fontMetrics)(void* ctx, WORD fontId, DWORD* size);
  BOOL (*codeTable)(void* ctx, WORD id);
  void (*release)(void* ctx, const void* block);
  // Before the image's resolution (the position and clip are sent) and
  // after its end; before the characters (the selection and rotation are
  // sent) with the record's density, and after them.
  void (*imageSetUp)(QVDEV* dev, void* ctx);
  void (*imageDone)(QVDEV* dev, void* ctx);
  void (*textSetUp)(QVDEV* dev, void* ctx, INT density);
  void (*textDone)(QVDEV* dev, void* ctx);
  void* ctx;
} QVSTAMPDRV;

// Prints a watermark record on the page (path: the bitmap file to read).
// TRUE without output for a record that prints nothing (size outside
// 1..100, kind neither bitmap nor text, an empty text); otherwise the
// result of QVStampPrintBmp or QVStampPrintTxt. Every failure ends the
// watermark for this page and sends nothing more of it.
BOOL QVStampPrintRecord(QVDEV* dev, const QVSTAMPREC* rec, LPCSTR path, const QVSTAMPDRV* drv);
// FALSE when the file cannot be used; TRUE once it was placed.
BOOL QVStampPrintBmp(QVDEV* dev, const QVSTAMPREC* rec, LPCSTR path, const QVSTAMPDRV* drv);
// FALSE on failure (no font, a text of width 0, a position above 4).
BOOL QVStampPrintTxt(QVDEV* dev, const QVSTAMPREC* rec, const QVSTAMPDRV* drv);
