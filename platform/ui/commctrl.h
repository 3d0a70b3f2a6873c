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

// Trackbars: a thumb on a range. The position is kept within the range;
// a user move (a script's scroll step with TB_* codes, which are the SB_*
// codes) sends WM_HSCROLL, or WM_VSCROLL for TBS_VERT, to the parent with
// the code, the position for TB_THUMBPOSITION/TB_THUMBTRACK and the
// trackbar as lParam, then TB_ENDTRACK.
#define TRACKBAR_CLASSW u"msctls_trackbar32"
#define TBS_HORZ 0x0000
#define TBS_VERT 0x0002
#define TBS_AUTOTICKS 0x0001
#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_SETPOS (WM_USER + 5)
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_GETNUMTICS (WM_USER + 16)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// Up-down controls: a position on a range (the range may run downward),
// optionally tied to a buddy window whose text shows the position
// (UDS_SETBUDDYINT). A press of an arrow (a scroll step SB_LINEUP or
// SB_LINEDOWN, krtui::Arrow) first takes the buddy's text as the position,
// then asks the parent with WM_NOTIFY UDN_DELTAPOS: iPos the position,
// iDelta the proposed change (one step toward the upper end of the range
// for the up arrow, toward the lower end for the down arrow). A non-zero
// answer refuses the press and the position stays; otherwise the position
// moves by iDelta as the parent left it, held within the range, the buddy
// shows it and the parent gets WM_VSCROLL (WM_HSCROLL for UDS_HORZ) with
// SB_THUMBPOSITION and the position. Either way the release of the arrow
// ends with SB_ENDSCROLL. A SB_THUMBPOSITION step sets the position
// directly with the same WM_VSCROLL and no question. UDM_GETPOS answers
// the position in the low word; the high word is non-zero when the
// buddy's text is no number in the range.
#define UPDOWN_CLASSW u"msctls_updown32"
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
#define UDS_NOTHOUSANDS 0x0080
#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDN_FIRST (0U - 721U)
#define UDN_DELTAPOS (UDN_FIRST - 1)
typedef struct tagNMUPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
} NMUPDOWN, *LPNMUPDOWN;
