// Windows, dialogs, controls, message boxes, help, hooks and the file-open
// dialog, headless. Windows are real objects: each class is a window
// procedure, SendMessageW calls it, PostMessageW queues for the modal loop,
// controls tell their parent through WM_COMMAND. A modal dialog's user is a
// script (see uiscript.h). Coordinates are pixels; dialog units map with
// fixed base units (8 x 16: one unit is two pixels each way).
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/dc.h"

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// A dialog procedure answers whether it handled the message, not what the result is: nonzero stops
// default handling, zero lets it run. A message that needs a real result stores it under
// DWLP_MSGRESULT first and then returns TRUE.
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
// By the Win32 hook contract a negative code must be passed straight to CallNextHookEx without
// acting on it.
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *PMSG, *LPMSG;

// Filled by BeginPaint and handed back unchanged to EndPaint, so it has to live for the whole
// paint. rcPaint bounds the area to redraw, in client coordinates.
typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW;

// fMask selects which of the other fields a call reads or fills, so a field without its SIF_ bit
// is ignored on a set and is not an answer on a get. cbSize must be set before either call.
typedef struct tagSCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  // The page size shortens the reachable range: the highest position is nMax - nPage + 1. With
  // nMin 0, nMax 99 and nPage 10 the thumb stops at 90, not 99.
  UINT nPage;
  int nPos;
  int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;

// Notifications with more data put this structure first, so the lParam of WM_NOTIFY can be read as
// NMHDR until code tells which larger type it really is.
typedef struct tagNMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
} NMHDR, *LPNMHDR;

typedef struct tagHELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  // A window handle when iContextType is HELPINFO_WINDOW, and iCtrlId is then that control's id.
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
} HELPINFO, *LPHELPINFO;

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
// Field for field the same as OPENFILENAMEW, with only the string pointers differing. A field
// added to or moved in one must be changed in the other as well.
typedef struct tagOFNA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  // A list of pairs, display text then pattern, each string ending in a null and the list in one
  // more null. A plain single-terminated string would let a reader run past its end.
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  // Counts filter pairs from 1, not 0; 0 refers to the custom filter.
  DWORD nFilterIndex;
  LPSTR lpstrFile;
  // Capacity in characters, terminator included, so the wide structure's buffer takes twice as
  // many bytes as this number.
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  // In Win32 both offsets are character indexes into lpstrFile. For C:\dir\file.txt, nFileOffset
  // is 7 (the f of file) and nFileExtension is 12 (the t after the dot).
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
} OPENFILENAMEA, *LPOPENFILENAMEA;
typedef struct tagOFNW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
} OPENFILENAMEW, *LPOPENFILENAMEW;

// --- Messages ------------------------------------------------------------------
#define WM_NULL 0x0000
// Creation sends WM_NCCREATE before WM_CREATE, and destruction sends WM_DESTROY before
// WM_NCDESTROY. Per-window memory is therefore best released in WM_NCDESTROY, the last of these.
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
// wParam is the buffer size with the terminator, while WM_GETTEXTLENGTH answers without it. A
// caller allocates length + 1 and passes that same number here.
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
// Arrives after the controls exist, with the creator's dwInitParam in lParam. Returning TRUE lets
// the dialog give focus to its default control; a procedure that has set focus itself returns
// FALSE.
#define WM_INITDIALOG 0x0110
// The low word of wParam is the control id, the high word its notification code, and lParam the
// control's handle. EN_CHANGE from control 5 gives wParam 0x03000005; a click on IDOK gives
// 0x00000001, because BN_CLICKED is 0.
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
// The WM_CTLCOLOR messages expect a brush handle as their result. A dialog procedure returns that
// brush directly, an exception to the DWLP_MSGRESULT rule. The brush stays the property of whoever
// made it and must outlive the painting.
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
// Numbers from here up to WM_APP belong to the window class. Dialogs already use WM_USER + 0 and +
// 1 for the DM_ messages below, so a dialog's own messages should begin higher.
#define WM_USER 0x0400
#define WM_APP 0x8000

#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
// Marks a DM_GETDEFID answer as valid: it sits in the high word with the id in the low word. A
// default button of IDOK reads as 0x534B0001, and 0 means that there is no default.
#define DC_HASDEFID 0x534B

// --- Window styles -----------------------------------------------------------------
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
// Two bits, WS_BORDER | WS_DLGFRAME. A test for a caption must compare (style & WS_CAPTION) ==
// WS_CAPTION, since a nonzero result alone is also true for a window with just a border.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
// Set on the first control of a group. The group runs up to the next control with this style, and
// that span bounds arrow-key movement and the automatic clearing of radio buttons.
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// Extended styles form a separate word (dwExStyle, GWL_EXSTYLE). Their values overlap the ordinary
// styles, so the two sets must not be combined.
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L

// The low 16 style bits mean something different for each window class: 0x40 is DS_SETFONT on a
// dialog, BS_ICON on a button and ES_AUTOVSCROLL on an edit control. Check the class before
// reading them.
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_3DLOOK 0x0004L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CONTEXTHELP 0x2000L

// The button kinds are numbers in the low four bits, not flags. BS_AUTORADIOBUTTON (9) contains
// the bit of BS_DEFPUSHBUTTON (1), so mask with BS_TYPEMASK and compare for equality. The AUTO
// kinds change their own check state on a click; the others leave it to the parent.
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_USERBUTTON 0x00000008L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_OWNERDRAW 0x0000000BL
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#define BS_ICON 0x00000040L
#define BS_BITMAP 0x00000080L
#define BS_PUSHLIKE 0x00001000L
#define BS_NOTIFY 0x00004000L

#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L

// As with buttons, the kind is a number, here under SS_TYPEMASK. SS_ICON (3) equals SS_CENTER |
// SS_RIGHT, so testing single bits gives wrong matches.
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_BLACKRECT 0x00000004L
#define SS_GRAYRECT 0x00000005L
#define SS_WHITERECT 0x00000006L
#define SS_BLACKFRAME 0x00000007L
#define SS_GRAYFRAME 0x00000008L
#define SS_WHITEFRAME 0x00000009L
#define SS_SIMPLE 0x0000000BL
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_BITMAP 0x0000000EL
#define SS_TYPEMASK 0x0000001FL
#define SS_NOPREFIX 0x00000080L
#define SS_NOTIFY 0x00000100L
#define SS_SUNKEN 0x00001000L

#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOREDRAW 0x0004L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_OWNERDRAWFIXED 0x0010L
#define LBS_HASSTRINGS 0x0040L
#define LBS_USETABSTOPS 0x0080L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_WANTKEYBOARDINPUT 0x0400L
#define LBS_EXTENDEDSEL 0x0800L
#define LBS_DISABLENOSCROLL 0x1000L
// Mixes list box bits with general window bits: 0x1 | 0x2 | 0x00200000 | 0x00800000 = 0x00A00003.
// Sorting is included, so an added string's index is the one returned by LB_ADDSTRING, not the
// order of adding.
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)

// These three are values of a two-bit field: CBS_DROPDOWNLIST (3) equals CBS_SIMPLE |
// CBS_DROPDOWN. Mask with 3 and compare.
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_OWNERDRAWFIXED 0x0010L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CBS_NOINTEGRALHEIGHT 0x0400L
#define CBS_DISABLENOSCROLL 0x0800L

#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L

// --- Control messages and notifications ------------------------------------------------
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
// The first three values are the check state, the next two are flags that BM_GETSTATE adds. A
// checked button with focus reads 0x0009, so mask with 3 before comparing with BST_CHECKED.
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008
#define BN_CLICKED 0
#define BN_DOUBLECLICKED 5
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

#define EM_GETSEL 0x00B0
// Start 0 with end -1 selects all the text, and start -1 removes the selection. Otherwise end is
// the position after the last selected character.
#define EM_SETSEL 0x00B1
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_REPLACESEL 0x00C2
// In Win32 this limits what the user can enter, not what WM_SETTEXT can store.
#define EM_LIMITTEXT 0x00C5
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_SETREADONLY 0x00CF
#define EM_GETLIMITTEXT 0x00D5
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
// Follows the redraw, while EN_UPDATE comes before it. A handler that changes the same control's
// text can trigger itself again, so it needs a guard.
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501

#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define STN_CLICKED 0
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1

#define LB_OKAY 0
// Also the answer for no selection or no match, so check for it before using a result as an index.
// From LB_GETITEMDATA it is ambiguous when an item's data is itself -1.
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_SELITEMRANGEEX 0x0183
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
// Moves the selection without an LBN_SELCHANGE, so code that relies on that notification must run
// its update itself. It is for single-selection lists; LB_SETSEL serves the multiple kinds. Index
// -1 clears the selection.
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
// Takes no buffer size and copies the whole string. Ask LB_GETTEXTLEN first and provide one
// character more for the terminator.
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
// Matches a prefix, where LB_FINDSTRINGEXACT needs the whole string; neither regards case. The
// search starts after the index in wParam and wraps round, so -1 searches from the top.
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191
#define LB_SETTABSTOPS 0x0192
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SELITEMRANGE 0x019B
#define LB_SETCARETINDEX 0x019E
#define LB_GETCARETINDEX 0x019F
#define LB_FINDSTRINGEXACT 0x01A2
#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
// Combo codes differ from the list box ones despite similar names: 5 is CBN_EDITCHANGE here but
// LBN_KILLFOCUS there. As the high word of wParam this negative code reads 0xFFFF unless it is
// cast to a signed short.
#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA
// These three choose a bar for the scroll calls. The action codes that follow reuse the numbers 0
// to 2 but travel in the low word of WM_HSCROLL or WM_VSCROLL.
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_LINELEFT 0
#define SB_LINEUP 0
#define SB_LINERIGHT 1
#define SB_LINEDOWN 1
#define SB_PAGELEFT 2
#define SB_PAGEUP 2
#define SB_PAGERIGHT 3
#define SB_PAGEDOWN 3
#define SB_THUMBPOSITION 4
// The high word of wParam carries only 16 bits of the position. For longer ranges, read nTrackPos
// through GetScrollInfo with SIF_TRACKPOS.
#define SB_THUMBTRACK 5
#define SB_LEFT 6
#define SB_TOP 6
#define SB_RIGHT 7
#define SB_BOTTOM 7
#define SB_ENDSCROLL 8
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
// Equals 0x17. SIF_DISABLENOSCROLL (0x8) is left out because it asks for a behaviour instead of
// choosing a field.
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

// --- Window calls ----------------------------------------------------------------------
#define GWL_WNDPROC (-4)
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWLP_USERDATA (-21)
#define GWL_ID (-12)
#define GWLP_ID (-12)
// The DWL_ offsets are 0, 4, 8 for four-byte slots and the DWLP_ ones 0, 8, 16 for eight-byte
// slots. DWL_USER and DWLP_DLGPROC are both 8, so the wrong family names a different slot. Use
// DWLP_ names with the LongPtr calls.
#define DWL_MSGRESULT 0
#define DWLP_MSGRESULT 0
#define DWL_DLGPROC 4
#define DWLP_DLGPROC 8
#define DWL_USER 8
#define DWLP_USER 16

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define SW_SHOWNA 8
// The SWP_NO flags switch parts of the call off: SWP_NOSIZE ignores cx and cy, SWP_NOMOVE ignores
// X and Y, and SWP_NOZORDER ignores hWndInsertAfter.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
// A null handle, so passing NULL as hWndInsertAfter means top of the order and not "leave as is";
// that needs SWP_NOZORDER.
#define HWND_TOP (reinterpret_cast<HWND>(0))

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

// Serve both as button ids in WM_COMMAND and as MessageBoxW results. A control given one of these
// ids for another purpose would be taken for that button.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_HOME 0x24
// Key codes are not characters: 0x25 is the left arrow in WM_KEYDOWN but a percent sign in
// WM_CHAR.
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_F1 0x70
// The high bit (a negative value) while the key is down: the headless
// user holds keys only through a script's Hold steps.
KRT_API SHORT GetKeyState(int nVirtKey);

// Bits of the answer to WM_GETDLGCODE, by which a control claims keys that the dialog would
// otherwise use for navigation.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

KRT_API ATOM RegisterClassW(const WNDCLASSW* lpWndClass);
// For a WS_CHILD window hMenu carries the control id, cast to a handle; GetDlgItem looks for that
// id later.
KRT_API HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                             int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                             LPVOID lpParam);
KRT_API BOOL DestroyWindow(HWND hWnd);
KRT_API BOOL IsWindow(HWND hWnd);
KRT_API LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
KRT_API LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Returns before the message is handled, so lParam must not point at a local variable of the
// caller. SendMessageW returns after handling and has no such limit.
KRT_API BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
KRT_API BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Used by a replacement window procedure to pass messages on to the one it replaced, whose pointer
// came from setting GWLP_WNDPROC.
KRT_API LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
KRT_API LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// For window procedures of dialog classes. In Win32 it calls the DLGPROC itself, so a DLGPROC that
// called it would recurse.
KRT_API LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
// LONG holds 32 bits. On a 64-bit build pointers and handles need GetWindowLongPtrW, or their
// upper half is lost.
KRT_API LONG GetWindowLongW(HWND hWnd, int nIndex);
KRT_API LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
KRT_API LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex);
KRT_API LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
KRT_API BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString);
KRT_API BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString);
// nMaxCount includes the terminator and the result does not: "Hello" read with 4 gives "Hel" and
// returns 3.
KRT_API int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
KRT_API int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
KRT_API int GetWindowTextLengthW(HWND hWnd);
KRT_API HWND GetParent(HWND hWnd);
KRT_API HWND GetWindow(HWND hWnd, UINT uCmd);
KRT_API HWND GetActiveWindow(void);
KRT_API HWND GetDesktopWindow(void);
KRT_API BOOL EnableWindow(HWND hWnd, BOOL bEnable);
KRT_API BOOL IsWindowEnabled(HWND hWnd);
KRT_API BOOL ShowWindow(HWND hWnd, int nCmdShow);
KRT_API BOOL IsWindowVisible(HWND hWnd);
KRT_API HWND SetFocus(HWND hWnd);
KRT_API HWND GetFocus(void);
KRT_API BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
KRT_API BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
KRT_API BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
KRT_API BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
KRT_API BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint);
KRT_API BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint);
// NULL stands for the screen on either side. A RECT can be passed as two points with cPoints 2,
// which converts both corners in one call.
KRT_API int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
KRT_API BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
KRT_API BOOL ValidateRect(HWND hWnd, const RECT* lpRect);
KRT_API BOOL UpdateWindow(HWND hWnd);
KRT_API HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
KRT_API BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
// Pair with ReleaseDC. For WM_PAINT use BeginPaint, which also clears the pending update area;
// GetDC leaves it pending.
KRT_API HDC GetDC(HWND hWnd);
KRT_API int ReleaseDC(HWND hWnd, HDC hDC);
KRT_API int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw);
KRT_API int GetScrollPos(HWND hWnd, int nBar);
KRT_API BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw);
KRT_API BOOL GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos);
KRT_API int SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw);
KRT_API BOOL GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi);
KRT_API BOOL MessageBeep(UINT uType);

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXSMICON 49
#define SM_CYSMICON 50
// Fixed values of a 1024 x 768 screen (unknown indexes give 0).
KRT_API int GetSystemMetrics(int nIndex);
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_WINDOWTEXT 8
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_BTNHIGHLIGHT 20
KRT_API DWORD GetSysColor(int nIndex);
// The brush belongs to the system, so callers must not delete it.
KRT_API HBRUSH GetSysColorBrush(int nIndex);

// --- Dialogs ---------------------------------------------------------------------------
// Fixed dialog base units: LOWORD 8 (horizontal), HIWORD 16 (vertical).
KRT_API LONG GetDialogBaseUnits(void);
// Converts in place, x by 8/4 and y by 16/8: left 7, top 7, right 50, bottom 14 becomes 14, 14,
// 100, 28.
KRT_API BOOL MapDialogRect(HWND hDlg, LPRECT lpRect);
// The template is an RT_DIALOG resource of hInstance (see dlgtemplate.h).
// -1 when it is missing or malformed, or the window cannot be made.
KRT_API INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                                LPARAM dwInitParam);
KRT_API INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                                LPARAM dwInitParam);
// Template bytes passed directly (size checked).
KRT_API INT_PTR KrtDialogBoxBytes(const void* bytes, DWORD size, HWND hWndParent, DLGPROC lpDialogFunc,
                                  LPARAM dwInitParam);
// Modeless dialogs (a sheet host builds its pages this way): WM_INITDIALOG
// is sent, the dialog is shown when the template says WS_VISIBLE.
KRT_API HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                                LPARAM dwInitParam);
KRT_API HWND KrtCreateDialogBytes(const void* bytes, DWORD size, HWND hWndParent, DLGPROC lpDialogFunc,
                                  LPARAM dwInitParam);
// nResult becomes the return value of the modal call. Since -1 there also reports failure, avoid
// it as a result. A modeless dialog is closed with DestroyWindow instead.
KRT_API BOOL EndDialog(HWND hDlg, INT_PTR nResult);
KRT_API HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
KRT_API int GetDlgCtrlID(HWND hWnd);
KRT_API LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
KRT_API LRESULT SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
KRT_API BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
KRT_API BOOL SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
KRT_API UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
KRT_API UINT GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
// A text that is not a number reads as 0 with *lpTranslated FALSE.
KRT_API UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
// bSigned decides how the bits are written: 0xFFFFFFFF becomes "-1" when TRUE and "4294967295"
// when FALSE.
KRT_API BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
KRT_API BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
KRT_API UINT IsDlgButtonChecked(HWND hDlg, int nIDButton);
// Clears the buttons from first to last and checks the one named, so the ids of a radio group must
// be consecutive with no other button between them.
KRT_API BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
KRT_API HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
KRT_API HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);

// --- Message boxes, help, hooks, file dialog ---------------------------------------------
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_TYPEMASK 0x0000000FL
// The icon is a number in bits 4 to 7: MB_ICONEXCLAMATION (0x30) is MB_ICONHAND | MB_ICONQUESTION.
// Mask with 0xF0 and compare.
#define MB_ICONHAND 0x00000010L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON2 0x00000100L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
KRT_API int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
KRT_API int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

#define HELP_CONTEXT 0x0001L
#define HELP_QUIT 0x0002L
#define HELP_INDEX 0x0003L
#define HELP_CONTENTS 0x0003L
#define HELP_HELPONHELP 0x0004L
#define HELP_SETINDEX 0x0005L
#define HELP_KEY 0x0101
#define HELP_CONTEXTPOPUP 0x0008L
#define HELP_FINDER 0x000b
#define HELP_WM_HELP 0x000c
#define HELP_CONTEXTMENU 0x000a
#define HELPINFO_WINDOW 0x0001
// Icons: an RT_ICON resource (type 3) of the module. The handle stands for
// the resource's bytes and lives as long as the module; NULL when missing.
#define RT_ICON_ID 3
KRT_API HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);

KRT_API BOOL WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);
KRT_API BOOL WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);

#define WH_MSGFILTER (-1)
#define MSGF_DIALOGBOX 0
#define MSGF_MESSAGEBOX 1
#define HC_ACTION 0
// Hooks run on the thread that installs them (dwThreadId is not checked).
KRT_API HHOOK SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
KRT_API HHOOK SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
// Takes the handle from installation. Remove a hook before the code or data it uses goes away.
KRT_API BOOL UnhookWindowsHookEx(HHOOK hhk);
KRT_API LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_EXPLORER 0x00080000
#define FNERR_BUFFERTOOSMALL 0x3003
#define CDERR_STRUCTSIZE 0x0001
// The script's answer: a path (FALSE + FNERR_BUFFERTOOSMALL when it does not
// fit lpstrFile with its terminator: the first WORD then holds the size
// needed, nothing else is written) or cancel (FALSE, error 0).
KRT_API BOOL GetOpenFileNameW(LPOPENFILENAMEW lpofn);
KRT_API BOOL GetOpenFileNameA(LPOPENFILENAMEA lpofn);
// Call it right after a FALSE result: 0 means the user cancelled, anything else is a failure code
// such as FNERR_BUFFERTOOSMALL.
KRT_API DWORD CommDlgExtendedError(void);
