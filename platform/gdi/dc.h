// Device contexts for previews: memory DCs over bitmaps, window DCs over a
// window's own pixels (see platform/ui), and the screen DC. Pixels are
// 32 bpp (0x00RRGGBB words) or, when a test asks for a palette screen,
// 8-bpp indexes into the screen's system palette. Drawing follows the
// system's rules: rectangles and lines leave out their right/bottom end,
// clipping is to the DC's clip region, stretches are nearest-pixel.
// Coordinates are device pixels (MM_TEXT, origin top-left).
#pragma once
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/dctypes.h"

typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM);

// --- Objects ---------------------------------------------------------------
KRT_API HGDIOBJ GetStockObject(int i);
KRT_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);  // regions: SelectClipRgn; result type for regions
KRT_API BOOL DeleteObject(HGDIOBJ h);  // FALSE for an object selected in a DC; stock objects stay
KRT_API DWORD GetObjectType(HGDIOBJ h);
KRT_API int GetObjectW(HGDIOBJ h, int c, LPVOID pv);
KRT_API HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
KRT_API HBRUSH CreateSolidBrush(COLORREF color);
KRT_API HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush);
KRT_API HFONT CreateFontIndirectW(const LOGFONTW* lplf);
KRT_API HFONT CreateFontIndirectA(const LOGFONTA* lplf);
KRT_API HFONT CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                          DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                          DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName);
KRT_API HPALETTE CreatePalette(const LOGPALETTE* plpal);
KRT_API UINT GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries);
KRT_API UINT GetSystemPaletteEntries(HDC hdc, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries);
KRT_API HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
KRT_API UINT RealizePalette(HDC hdc);

// --- Bitmaps ---------------------------------------------------------------
KRT_API HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// 8, 24 or 32 bpp uncompressed; *ppvBits receives the pixel rows, laid out
// as the header says (bottom-up for a positive height).
KRT_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                 DWORD offset);
KRT_API int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
                      UINT usage);
KRT_API int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                          int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                          DWORD rop);
KRT_API BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);

// --- Device contexts ---------------------------------------------------------
KRT_API HDC CreateCompatibleDC(HDC hdc);
KRT_API BOOL DeleteDC(HDC hdc);
KRT_API int GetDeviceCaps(HDC hdc, int index);
KRT_API int SaveDC(HDC hdc);
KRT_API BOOL RestoreDC(HDC hdc, int nSavedDC);
KRT_API COLORREF SetTextColor(HDC hdc, COLORREF color);
KRT_API COLORREF GetTextColor(HDC hdc);
KRT_API COLORREF SetBkColor(HDC hdc, COLORREF color);
KRT_API COLORREF GetBkColor(HDC hdc);
KRT_API int SetBkMode(HDC hdc, int mode);
KRT_API int GetBkMode(HDC hdc);
KRT_API int SetStretchBltMode(HDC hdc, int mode);
KRT_API int GetStretchBltMode(HDC hdc);
KRT_API UINT SetTextAlign(HDC hdc, UINT align);
KRT_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type);

// --- Drawing -----------------------------------------------------------------
KRT_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
KRT_API int FillRect(HDC hdc, const RECT* lprc, HBRUSH hbr);
KRT_API int FrameRect(HDC hdc, const RECT* lprc, HBRUSH hbr);
KRT_API BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
KRT_API BOOL LineTo(HDC hdc, int x, int y);
KRT_API BOOL Polyline(HDC hdc, const POINT* apt, int cpt);
KRT_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
KRT_API COLORREF GetPixel(HDC hdc, int x, int y);

// --- Clipping ----------------------------------------------------------------
KRT_API HRGN CreateRectRgn(int x1, int y1, int x2, int y2);
KRT_API HRGN CreateRectRgnIndirect(const RECT* lprect);
KRT_API int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
KRT_API BOOL PtInRegion(HRGN hrgn, int x, int y);
KRT_API int GetRgnBox(HRGN hrgn, LPRECT lprc);
KRT_API int SelectClipRgn(HDC hdc, HRGN hrgn);  // a copy; NULL removes the clip
KRT_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
KRT_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
KRT_API int GetClipBox(HDC hdc, LPRECT lprect);

// --- Text ----------------------------------------------------------------------
KRT_API BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
KRT_API BOOL TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c);
KRT_API BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
KRT_API BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl);
KRT_API BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
// Lists one entry per family (face NULL) or per style of the named family.
KRT_API int EnumFontsW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam);
KRT_API int EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam);

// --- Host side (platform/ui and tests) -----------------------------------------
// Screen depth for bitmaps made from now on: 32 (default) or 8 (a palette
// screen with 20 static colours and 236 free system-palette slots).
// Changing it resets the system palette.
KRT_CPP_API void KrtSetScreenDepth(int bpp);
KRT_CPP_API int KrtScreenDepth();
// A bitmap at the screen depth, for a window's client pixels.
KRT_CPP_API HBITMAP KrtCreateScreenBitmap(int cx, int cy);
// A DC that draws on the bitmap (kept selected; DeleteDC leaves the bitmap).
KRT_CPP_API HDC KrtCreateDCOnBitmap(HBITMAP hbm);
// Raw pixel of a bitmap: 0x00RRGGBB at 32 bpp, the index at 8 bpp (the
// colour behind an index: KrtBitmapColor). 0xFFFFFFFF outside.
KRT_CPP_API DWORD KrtBitmapPixel(HBITMAP hbm, int x, int y);
KRT_CPP_API COLORREF KrtBitmapColor(HBITMAP hbm, int x, int y);
KRT_CPP_API SIZE KrtBitmapSize(HBITMAP hbm);
// The bitmap a DC draws on (NULL for a bad DC).
KRT_CPP_API HBITMAP KrtDCBitmap(HDC hdc);
// Font faces EnumFonts reports: the machine's (empty list, the default) or
// the given ones.
KRT_CPP_API void KrtSetFontList(const std::vector<std::u16string>& faces);
// Live GDI objects (pens, brushes, fonts, bitmaps, regions, palettes, DCs;
// stock objects not counted), for leak checks.
KRT_CPP_API LONG KrtGdiLiveObjects();
// The bytes the store of rendered glyphs holds now, and its budget.
KRT_CPP_API size_t KrtGlyphCacheBytes();
KRT_CPP_API size_t KrtGlyphCacheBudget();
