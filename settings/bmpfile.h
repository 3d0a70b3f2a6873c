// BMP files for the bitmap watermark: mapping a file read-only and turning
// its header, colour table and pixel rows into a fresh pair of blocks the
// engine path takes directly (a 40-byte info header with its colour table,
// and the pixel rows).
//
// Every conversion is told how many bytes it may read from the header on
// and from the pixel data on (both to the end of the mapped file): what a
// header claims (sizes, colours used, run lengths, deltas) is checked
// against those counts, never trusted. On failure nothing stays allocated
// and no output is written. The blocks returned are zero-filled global
// memory that the caller frees with GlobalFree.
#pragma once
#include "platform/base/wintypes.h"

// A read-only view of a whole file. All zero: nothing open.
typedef struct QVFILEVIEW {
  HANDLE hFile;
  HANDLE hMap;
  LPCVOID pView;
  DWORD dwSize;
} QVFILEVIEW, *PQVFILEVIEW;

// Largest pixel block any conversion hands out (a 600-dpi A3 page at 24 bpp
// fits); a header asking for more is refused rather than allocated.
#define QV_BMP_MAX_BLOCK (256u << 20)

// Largest bitmap file taken: the largest block with its headers and colours.
#define QV_BMP_MAX_FILE (QV_BMP_MAX_BLOCK + (64u << 10))

// Maps the file (ANSI name) read-only. Only a plain file is opened (not a
// link, pipe, device or folder), of at most QV_BMP_MAX_FILE bytes.
BOOL QVBitmapLoad(LPCSTR fileName, PQVFILEVIEW view);
// Unmaps and closes what is open and zeroes the record.
void QVBitmapFree(PQVFILEVIEW view);

// 1, 4, 8 and 24 bpp without compression; 40-byte or 12-byte core header.
BOOL QVBmpConvToInfo(const BYTE* header, DWORD headerBytes, const BYTE* bits, DWORD bitsBytes,
                     LPVOID* info, LPVOID* pixels);
// 16 and 32 bpp, plain or with bit-field masks, to 24 bpp rows of 3 x width
// bytes (no padding).
BOOL QVBmpConv16To24(const BYTE* header, DWORD headerBytes, const BYTE* bits, DWORD bitsBytes,
                     LPVOID* info, LPVOID* pixels);
BOOL QVBmpConv32To24(const BYTE* header, DWORD headerBytes, const BYTE* bits, DWORD bitsBytes,
                     LPVOID* info, LPVOID* pixels);
// Run-length encoded 4 and 8 bpp to plain rows of (width + 1) / 2 and width
// bytes (no padding).
BOOL QVBmpConvRLE4ToRGB4(const BYTE* header, DWORD headerBytes, const BYTE* bits, DWORD bitsBytes,
                         LPVOID* info, LPVOID* pixels);
BOOL QVBmpConvRLE8ToRGB8(const BYTE* header, DWORD headerBytes, const BYTE* bits, DWORD bitsBytes,
                         LPVOID* info, LPVOID* pixels);
// A 12-byte core header with its 3-byte colour table (coreBytes readable)
// -> a new 40-byte info header with 4-byte entries, or NULL. Its size is
// stored through size when given.
LPVOID QVBmpConvCoreToInfo(const BYTE* core, DWORD coreBytes, DWORD* size);

// A whole mapped file: checks the file header ("BM", a non-zero size field,
// a pixel offset inside the file) and picks the conversion by bit count and
// compression.
BOOL QVBitmapConvert(const QVFILEVIEW* view, LPVOID* info, LPVOID* pixels);
// The same, with *why (when not NULL) set to the reason a file is refused.
BOOL QVBitmapConvertWhy(const QVFILEVIEW* view, LPVOID* info, LPVOID* pixels, const char** why);
