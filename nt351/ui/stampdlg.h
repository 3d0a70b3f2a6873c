// setup351's watermark dialogs: the watermark dialog's record, its preview
// and the user list dialog it opens.
#pragma once
#include "nt351/ui/common/stampview.h"
#include "nt351/ui/devfonts.h"
#include "nt351/ui/setup351.h"

// Controls the preview and the dialogs share.
#define QV_ID_STAMP_FRAME 11800

// The watermark dialog's record: the caller's record first (the devmode
// copy whose watermark it edits), then its own state.
typedef struct QVSTAMPDLG {
  QVDLGPARAM param;
  INT shipped;           // the selected entry is a shipped one
  QVDEVFONTCTX fonts;    // the model's device faces
  INT face;              // index of the current face, -1 none
  HFONT hBold, hItalic;  // the fonts of the B and I buttons
  QVSTAMPBASEDIB dib;    // the bitmap's thumbnail
  SHORT range[4];        // offset ranges of the position: min X, max X, min Y, max Y
} QVSTAMPDLG, *PQVSTAMPDLG;

// The user list dialog's record: the caller's record and the entry kind.
typedef struct QVUSERSETPARAM {
  QVDLGPARAM param;
  WORD kind;
} QVUSERSETPARAM, *PQVUSERSETPARAM;

// The page rectangle of the devmode's paper (its orientation applied) in
// the frame's client rectangle. FALSE when the paper has no size.
BOOL _GetPaperEdge(HWND hFrame, const RECT* client, const QVDEVMODE351* pdm, const QVFORMENTRY* forms,
                   DWORD cbForms, RECT* page);
// The text mark of the record in its device font's screen likeness on the
// page rectangle, moved by dx, dy. TRUE also when there is nothing to draw.
BOOL QVStampDrawTxt(HDC hdc, const QVSTAMPREC* rec, const RECT* page, INT dx, INT dy);
// The whole preview in frame QV_ID_STAMP_FRAME of the dialog: white frame,
// the page's edges, the mark clipped to the page. FALSE without a frame.
BOOL QVStampDraw(HWND hDlg, HANDLE hPrinter, const QVSTAMPDLG* record);
