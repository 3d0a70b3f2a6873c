// Common controls: the owner-drawn list box messages and records, image
// lists, and bitmaps from a module's resources.
//
// An image list holds images of one size; ImageList_Add takes each image
// of a bitmap (its width cut into images of the list's width) with an
// optional mask (white pixels of the mask mark the transparent part, the
// image itself may serve). ImageList_Draw with ILD_NORMAL paints the image
// on the list's background colour (CLR_NONE: the image as it is); with
// ILD_TRANSPARENT only the opaque part. Every draw is recorded for tests.
#pragma once
#include <vector>

#include "platform/ui/winuser.h"

#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define ODT_LISTBOX 2
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODS_SELECTED 0x0001

typedef struct tagMEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT;

typedef struct tagDRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
} DRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;

// Nothing to set up here; pages call it as they would on the system.
KRT_API void InitCommonControls(void);

typedef struct KrtImageList* HIMAGELIST;
#define ILC_MASK 0x0001
#define ILC_COLOR4 0x0004
#define ILC_COLOR8 0x0008
#define ILD_NORMAL 0x0000
#define ILD_TRANSPARENT 0x0001
#define CLR_NONE 0xFFFFFFFFUL

KRT_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
KRT_API BOOL ImageList_Destroy(HIMAGELIST himl);
// The index of the first image added, or -1.
KRT_API int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
KRT_API int ImageList_GetImageCount(HIMAGELIST himl);
KRT_API COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk);
KRT_API BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);

// Bitmaps: an RT_BITMAP resource (type 2) of the module holds a packed DIB
// (BITMAPINFOHEADER, colour table, bits). A new bitmap the caller deletes,
// or NULL when it is missing or malformed.
#define RT_BITMAP_ID 2
KRT_API HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);

struct KrtImageDraw {
  HIMAGELIST list;
  int index, x, y;
  UINT style;
};
// Every ImageList_Draw since the last KrtUiReset, in order.
KRT_CPP_API const std::vector<KrtImageDraw>& KrtImageDraws();
KRT_CPP_API LONG KrtLiveImageLists();
