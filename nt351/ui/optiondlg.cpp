// The option dialog: resolution, graphic mode, compression, zoom and print
// layout, watermark, rotation, overlay and duplex with its binding
// position, and the way into their setting dialogs. It edits its record's
// devmode in place; sub-dialogs work on a scratch copy and only the fields
// they own come back, on OK.
#include <cstring>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/halftone.h"
#include "nt351/ui/common/help.h"
#include "nt351/ui/common/tagcall.h"
#include "nt351/ui/dlgshared.h"
#include "nt351/ui/setup351.h"
#include "platform/base/globalmem.h"
#include "settings/formsinfo.h"
#include "settings/modelcaps.h"
#include "settings/modelwalk.h"
#include "settings/qvcommon.h"

// Runs the option dialog over the devmode of the caller's record. FnOptionDialog passes start-up
// to Init, which fills the controls, and commands to Command, which picks a handler by control id.
// A handler changes the devmode first and then calls the display helpers, which read it back to
// set checks and enabling and sometimes correct it, so that order must be kept. SubDialog opens
// the setting dialogs from a table of the fields each returns, and Confirm derives the dependent
// fields on OK. The last list row is kept in module state, which ResChange compares with the new
// one.
void QVResetMainDialogState(void);
void QVResetPanelDialogState(void);
void QVResetPrinterDialogState(void);
void QVResetPanelItemsDialogState(void);
void QVResetSysFormDialogState(void);
void QVResetEquipmentDialogState(void);
void QVResetGraphicsDialogState(void);
void QVResetDuplexDialogState(void);
void QVResetFreeDialogState(void);
void QVResetUpsetDialogState(void);
void QVResetZoomDialogState(void);
void QVResetTextDialogState(void);
void QVResetSubstDialogState(void);

namespace {

// The order of the ids matters. DispDuplexItems loops from kDuplexSet to kBindRight, and the three
// binding buttons must stay consecutive because the binding edge is added to kBindLeft.
enum : INT {
  kResList = 10802,
  kGraphics = 10803,
  kText = 10804,
  kModeList = 10806,
  kCompress = 10807,
  kZoom = 10809,
  kZoomSet = 10810,
  kLayout = 10811,
  kLayoutSet = 10812,
  kStamp = 10813,
  kStampSet = 10814,
  kStampFirst = 10815,
  kRotate = 10816,
  kOverlay = 10817,
  kOverlaySet = 10818,
  kDuplex = 10819,
  kDuplexSet = 10820,
  kBindLeft = 10822,
  kBindTop = 10823,
  kBindRight = 10824,
  kManual = 10825,
  kUserSize = 10826,
  kPanel = 10827,
  kDefault = 10000,
};

// These values are also the rows of the mode list, standard 0 and raster 1.
constexpr DWORD kModeStandard = 0, kModeRaster = 1;
// Each value is the offset of its radio button from kBindLeft.
constexpr DWORD kBindEdgeLeft = 0, kBindEdgeTop = 1, kBindEdgeRight = 2;
constexpr DWORD kBookbindRight = 4;
constexpr WORD kStampKind = 1;

// Module state.
INT iLastRes = 0;
// Paper sizes packed as width in the low word and length in the high word; UserSize fills both to
// work out the zoom ratio.
DWORD pSlctPaper = 0, pOutPaper = 0;
BOOL bHelpAdvanced = FALSE;

bool Raster(const QVDEVMODE351* pdm) { return pdm->dwGraphicsMode == kModeRaster; }
// Such models name each resolution twice: n plain rows and then n fine-shade rows. Raster mode
// shows the first n only.
bool Classes(const QVMODELINFO* model) { return (model->dwDlgFlags & QV_DLG_RES_CLASSES) != 0; }
// Duplex takes both a capable model and a unit set in the devmode.
bool DuplexReady(const QVMODELINFO* model, const QVDEVMODE351* pdm) {
  return (model->dwCapFlags & QV_CAP_DUPLEX) && pdm->dwDuplexUnit;
}

// Enables or disables the duplex setting button and the binding buttons together. A radio of 0
// means that no edge is shown, so all three buttons are cleared.
void DispDuplexItems(HWND hDlg, BOOL enable, INT radio) {
  for (INT id = kDuplexSet; id <= kBindRight; ++id) QVDlgEnable(hDlg, id, enable);
  CheckRadioButton(hDlg, kBindLeft, kBindRight, radio);
  if (radio == 0)
    for (INT id = kBindLeft; id <= kBindRight; ++id) QVDlgCheck(hDlg, id, FALSE);
}

// An edge above 2 is shown as left without correcting the devmode. Edge 2 gives 10822 + 2 = 10824,
// the right button.
INT BindRadio(const QVDEVMODE351* pdm) { return kBindLeft + static_cast<INT>(pdm->dwBindEdge > 2 ? 0 : pdm->dwBindEdge); }

// Bookbinding decides the binding edge: the items show it, disabled.
void ForceBinding(HWND hDlg, PQVDEVMODE351 pdm) {
  // Portrait binds right for kBookbindRight and left for any other value; other orientations bind
  // at the top. The edge is written to the devmode, so the user's earlier choice is replaced.
  if (pdm->dm.dmOrientation == DMORIENT_PORTRAIT)
    pdm->dwBindEdge = pdm->dwBookbind == kBookbindRight ? kBindEdgeRight : kBindEdgeLeft;
  else
    pdm->dwBindEdge = kBindEdgeTop;
  DispDuplexItems(hDlg, FALSE, BindRadio(pdm));
}

// Zoom and layout exclude each other: while one is on, the other's box is disabled, and each
// setting button follows its own box.
void DispZoomItems(HWND hDlg, PQVDEVMODE351 pdm) {
  // Zoom wins when both are set. Otherwise each would disable the other's box and neither could be
  // switched off.
  if (pdm->dwZoom) pdm->dwLayout = 0;
  const bool zoom = pdm->dwZoom != 0, layout = pdm->dwLayout != 0;
  QVDlgCheck(hDlg, kZoom, zoom);
  QVDlgCheck(hDlg, kLayout, layout);
  QVDlgEnable(hDlg, kZoom, !layout);
  QVDlgEnable(hDlg, kLayout, !zoom);
  QVDlgEnable(hDlg, kZoomSet, zoom);
  QVDlgEnable(hDlg, kLayoutSet, layout);
}

// Raster mode cannot carry a watermark, so it is switched off here, with a message only if it was
// on. Going back to standard mode enables the box again but does not bring the watermark back.
void DispStampItems(HWND hDlg, PQVDEVMODE351 pdm) {
  if (Raster(pdm)) {
    if (pdm->dwStamp) QVErrorDisp(QV_MSG_RASTER_STAMP);
    pdm->dwStamp = 0;
    pdm->dwStampFirstOnly = 0;
    QVDlgCheck(hDlg, kStamp, FALSE);
    QVDlgCheck(hDlg, kStampFirst, FALSE);
    QVDlgEnable(hDlg, kStampSet, FALSE);
    QVDlgEnable(hDlg, kStampFirst, FALSE);
  }
  QVDlgEnable(hDlg, kStamp, !Raster(pdm));
}

void DispOverlayItems(HWND hDlg, PQVDEVMODE351 pdm) {
  if (Raster(pdm)) {
    // The message depends on the old value, so it has to come before the overlay is cleared.
    if (pdm->dwOverlay == 1) QVErrorDisp(QV_MSG_RASTER_OVERLAY);
    pdm->dwOverlay = 0;
    QVDlgCheck(hDlg, kOverlay, FALSE);
    QVDlgEnable(hDlg, kOverlaySet, FALSE);
  }
  QVDlgEnable(hDlg, kOverlay, !Raster(pdm));
}

// The strings must be added in this order, because ModeChange reads row 1 as raster.
void MakePrnModeList(HWND hDlg, const QVDEVMODE351* pdm) {
  QVDlgSend(hDlg, kModeList, CB_RESETCONTENT);
  for (UINT id : {QV_STR_MODE_STANDARD, QV_STR_MODE_RASTER}) {
    WCHAR text[64] = {};
    QVLoadStringW(QVModule(), id, text, 64);
    QVDlgSend(hDlg, kModeList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  QVDlgSend(hDlg, kModeList, CB_SETCURSEL, Raster(pdm) ? 1 : 0);
}

// The graphics and text option buttons follow the graphic mode.
void ModeButtons(HWND hDlg, const QVMODELINFO* model, PQVDEVMODE351 pdm) {
  // A model without fine shading is put in standard mode here. Init and ModeChange call this
  // before the watermark and overlay helpers, which depend on the final mode.
  if (!(model->dwCapFlags & QV_CAP_FINESHADE)) {
    pdm->dwGraphicsMode = kModeStandard;
    QVDlgEnable(hDlg, kGraphics, FALSE);
  } else {
    QVDlgEnable(hDlg, kGraphics, pdm->dwGraphicsMode == kModeStandard);
  }
  QVDlgEnable(hDlg, kText, pdm->dwGraphicsMode == kModeStandard);
}

// Asks only in raster mode with compression off. The compression box comes here too, so switching
// it off in raster mode brings up the question, and Yes turns it on again.
void AskCompression(HWND hDlg, PQVDEVMODE351 pdm) {
  if (pdm->dwCompress == 0 && Raster(pdm) && QVErrorDispYN(QV_MSG_WANT_COMPRESSION) == IDYES) {
    pdm->dwCompress = 1;
    QVDlgCheck(hDlg, kCompress, TRUE);
  }
}

// Rebuilds the list and records the selected row. On failure iLastRes keeps its earlier value.
bool ResList(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm) {
  const INT i = QVMakeResList(hDlg, model, pdm);
  if (i < 0) return false;
  iLastRes = i;
  return true;
}

// Used after the zoom and panel dialogs, which can both bring back a changed duplex switch.
void TakeDuplexFromScratch(HWND hDlg, const QVMODELINFO* model, PQVDEVMODE351 pdm) {
  QVDlgCheck(hDlg, kDuplex, pdm->dwDuplex != 0);
  if (pdm->dwDuplex && DuplexReady(model, pdm)) DispDuplexItems(hDlg, TRUE, BindRadio(pdm));
  else DispDuplexItems(hDlg, FALSE, 0);
}

// The stored watermark again from the tag store; the shipped default when
// neither it nor entry 1 can be read (and then nothing is printed).
void RefreshStamp(const PQVDLGPARAM rec) {
  PQVDEVMODE351 pdm = rec->pdm;
  if (QVCallTAGGetSubstance(rec->hPrinter, pdm->Stamp.entryId, &pdm->Stamp, sizeof pdm->Stamp, kStampKind) == 1)
    return;
  // Entry 1 stands in for a watermark that cannot be read, and the built-in record for entry 1. In
  // both cases the two switches below go off, so a substituted watermark is not printed until the
  // user turns it on.
  pdm->Stamp.entryId = 1;
  if (QVCallTAGGetSubstance(rec->hPrinter, 1, &pdm->Stamp, sizeof pdm->Stamp, kStampKind) != 1)
    QVInitStampRec(&pdm->Stamp);
  pdm->dwStamp = 0;
  pdm->dwStampFirstOnly = 0;
}

BOOL Init(HWND hDlg, LPARAM lParam) {
  SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
  PQVDLGPARAM rec = reinterpret_cast<PQVDLGPARAM>(lParam);
  bHelpAdvanced = FALSE;
  vHelpInit();
  // Without a record, devmode or model the controls stay unfilled and FALSE is returned.
  if (rec == nullptr || rec->pdm == nullptr || rec->model == nullptr) return FALSE;
  PQVDEVMODE351 pdm = rec->pdm;
  const QVMODELINFO* model = rec->model;
  QVDlgSetTitle(hDlg, rec->pTitle);
  DispZoomItems(hDlg, pdm);
  // This one capability governs both the rotation box and the duplex items at start-up.
  if (!(model->dwCapFlags & QV_CAP_ROTATE180)) {
    QVDlgEnable(hDlg, kRotate, FALSE);
    QVDlgEnable(hDlg, kDuplex, FALSE);
    DispDuplexItems(hDlg, FALSE, 0);
  } else {
    QVDlgCheck(hDlg, kRotate, pdm->dwRotate180 != 0);
    QVDlgCheck(hDlg, kDuplex, pdm->dwDuplex != 0);
    QVDlgEnable(hDlg, kDuplex, pdm->dwDuplexUnit != 0);
    if (pdm->dwDuplex && pdm->dwDuplexUnit) {
      // With bookbinding the edge is not the user's to choose, so it is forced and its items are
      // disabled.
      if (pdm->dwBookbind == 0) DispDuplexItems(hDlg, TRUE, BindRadio(pdm));
      else ForceBinding(hDlg, pdm);
    } else {
      DispDuplexItems(hDlg, FALSE, 0);
    }
  }
  if (model->sOverlayLevel != 0) {
    QVDlgEnable(hDlg, kOverlaySet, pdm->dwOverlay != 0);
    QVDlgCheck(hDlg, kOverlay, pdm->dwOverlay != 0);
  } else {
    // With overlay level 0 both overlay controls are removed altogether, not just disabled.
    DestroyWindow(GetDlgItem(hDlg, kOverlay));
    DestroyWindow(GetDlgItem(hDlg, kOverlaySet));
  }
  // Must come before the watermark items are set, as it may switch the watermark off.
  RefreshStamp(rec);
  QVDlgCheck(hDlg, kStamp, pdm->dwStamp != 0);
  QVDlgEnable(hDlg, kStampSet, pdm->dwStamp != 0);
  QVDlgEnable(hDlg, kStampFirst, pdm->dwStamp != 0);
  QVDlgCheck(hDlg, kStampFirst, pdm->dwStampFirstOnly != 0);
  MakePrnModeList(hDlg, pdm);
  QVDlgCheck(hDlg, kCompress, pdm->dwCompress != 0);
  QVDlgCheck(hDlg, kManual, pdm->dwManualFeedOpt != 0);
  ModeButtons(hDlg, model, pdm);
  DispStampItems(hDlg, pdm);
  DispOverlayItems(hDlg, pdm);
  if (!ResList(hDlg, model, pdm)) return FALSE;
  const BOOL offset = (model->dwJobFlags & QV_JOB_OFFSET) != 0;
  // The panel button and the manual feed box are alternatives: the offset flag enables one and
  // disables the other.
  QVDlgEnable(hDlg, kPanel, offset);
  QVDlgEnable(hDlg, kManual, !offset);
  QVSetManualWord(hDlg, pdm, model);
  QVDlgSetPosition(hDlg);
  return TRUE;
}

// Turns the chosen row into a print quality class and, on models with fine-shade rows, into the
// fine-shade switch.
BOOL ResChange(HWND hDlg, PQVDLGPARAM rec) {
  PQVDEVMODE351 pdm = rec->pdm;
  const QVMODELINFO* model = rec->model;
  INT i = static_cast<INT>(QVDlgSend(hDlg, kResList, CB_GETCURSEL));
  const INT n = model->sResCount;
  if (Classes(model)) {
    // Rows from n on are the fine-shade half. With n = 2, row 3 sets fine shading and becomes row
    // 1 for the class lookup below.
    if (i >= n) {
      pdm->dwFineshade = 1;
      pdm->dwJobRI = 1;
      iLastRes = i;
      i -= n;
    } else {
      // Fine shading is cleared only on leaving a fine-shade row. A move between plain rows keeps
      // a setting made elsewhere, such as in the graphics dialog.
      if (iLastRes >= n) pdm->dwFineshade = 0;
      iLastRes = i;
    }
  }
  const INT rid = QVConvIndexToRID(model, pdm, i);
  // No selection gives -1, which the lookup answers with 0, so the print quality stays as it was.
  if (rid == 0) return FALSE;
  pdm->dm.dmPrintQuality = static_cast<SHORT>(rid);
  // User paper longer than the limit is refused at class -4 on these models. The list goes back to
  // row 0, and that row's class is looked up because it differs between models.
  if ((model->dwCapFlags & QV_CAP_LONG_USER_SOURCE3) && pdm->dm.dmPaperSize == QV_PAPER_USER &&
      pdm->dm.dmPrintQuality == -4 && static_cast<LONG>(pdm->dwUserLength) > QV_LONG_USER_PAPER) {
    QVErrorDisp(QV_MSG_LONG_PAPER_300DPI);
    QVDlgSend(hDlg, kResList, CB_SETCURSEL, 0);
    pdm->dm.dmPrintQuality = static_cast<SHORT>(QVConvIndexToRID(model, pdm, 0));
  }
  return TRUE;
}

BOOL ModeChange(HWND hDlg, PQVDLGPARAM rec) {
  PQVDEVMODE351 pdm = rec->pdm;
  // The mode is stored first because all the helpers below read it. No selection counts as
  // standard.
  pdm->dwGraphicsMode = QVDlgSend(hDlg, kModeList, CB_GETCURSEL) == 1 ? kModeRaster : kModeStandard;
  AskCompression(hDlg, pdm);
  ModeButtons(hDlg, rec->model, pdm);
  // The list is rebuilt because raster mode drops the fine-shade rows. On failure the watermark
  // and overlay are not adjusted.
  if (QVMakeResList(hDlg, rec->model, pdm) < 0) return FALSE;
  DispStampItems(hDlg, pdm);
  DispOverlayItems(hDlg, pdm);
  return TRUE;
}

BOOL ZoomSwitch(HWND hDlg, PQVDLGPARAM rec) {
  PQVDEVMODE351 pdm = rec->pdm;
  pdm->dwZoom = pdm->dwZoom ? 0 : 1;
  // Paper too large for the model must stay zoomed, so switching zoom off is undone before the
  // items are shown.
  if (pdm->dwZoom == 0 && QVIsOverSizePaper(pdm->dm.dmPaperWidth, pdm->dm.dmPaperLength, rec->model)) {
    QVErrorDisp(QV_MSG_ZOOM_STAYS);
    pdm->dwZoom = 1;
  }
  DispZoomItems(hDlg, pdm);
  return TRUE;
}

BOOL LayoutSwitch(HWND hDlg, PQVDLGPARAM rec) {
  PQVDEVMODE351 pdm = rec->pdm;
  if (pdm->dwLayout == 0) {
    pdm->dwLayout = 1;
    DispZoomItems(hDlg, pdm);
    // With layout on, bookbinding and the font cache cannot go together, and the cache gives way.
    if (pdm->dwTTCache && pdm->dwBookbind) {
      QVErrorDisp(QV_MSG_NO_FONT_CACHE);
      pdm->dwTTCache = 0;
    }
    if (pdm->dwBookbind && pdm->dwDuplex) {
      // Bookbinding in duplex leaves no room for binding margins or a start page. All three are
      // cleared, with a message only if one of them was set.
      if (pdm->dwBindMarginFront || pdm->dwBindMarginBack || pdm->dwDuplexStart) {
        QVErrorDisp(QV_MSG_NO_BINDING);
        pdm->dwBindMarginFront = pdm->dwBindMarginBack = pdm->dwDuplexStart = 0;
      }
      ForceBinding(hDlg, pdm);
    }
  } else {
    pdm->dwLayout = 0;
    DispZoomItems(hDlg, pdm);
    // Without layout the edge is the user's choice again, starting from whatever value was last in
    // force.
    if (DuplexReady(rec->model, pdm) && pdm->dwDuplex) DispDuplexItems(hDlg, TRUE, BindRadio(pdm));
  }
  return TRUE;
}

BOOL DuplexSwitch(HWND hDlg, PQVDLGPARAM rec) {
  PQVDEVMODE351 pdm = rec->pdm;
  if (!pdm->dwDuplexUnit) return TRUE;
  // With zoom on, the sheet that must suit duplex is the output paper, whose id is the low word of
  // dwZoomPaper: 0x00010009 gives paper 9.
  const INT paper = pdm->dwZoom ? static_cast<SHORT>(pdm->dwZoomPaper & 0xFFFF) : pdm->dm.dmPaperSize;
  // A media value other than 0 rules out duplex just as an unsuitable paper does.
  if (!QVIsDuplexPaper(paper, rec->model) || pdm->dwMedia != 0) {
    pdm->dwDuplex = 0;
    QVDlgCheck(hDlg, kDuplex, FALSE);
    QVErrorDisp(QV_MSG_NO_DUPLEX_CURRENT);
    return TRUE;
  }
  if (pdm->dwDuplex) {
    if (pdm->dwLayout && pdm->dwBookbind) {
      if (QVErrorDispYN(QV_MSG_NO_LAYOUT_DUPLEX) != IDYES) {
        // On refusal the devmode still has duplex on, so the box is checked again to match it.
        QVDlgCheck(hDlg, kDuplex, TRUE);
        return TRUE;
      }
    }
    // Bookbinding is dropped along with duplex, so the next switch on offers a free choice of
    // edge.
    pdm->dwBookbind = 0;
    pdm->dwDuplex = 0;
    DispDuplexItems(hDlg, FALSE, 0);
  } else {
    pdm->dwDuplex = 1;
    if (pdm->dwBookbind && pdm->dwLayout) ForceBinding(hDlg, pdm);
    else DispDuplexItems(hDlg, TRUE, BindRadio(pdm));
  }
  return TRUE;
}

BOOL UserSize(HWND hDlg, PQVDLGPARAM rec) {
  PQVDEVMODE351 pdm = rec->pdm;
  const QVMODELINFO* model = rec->model;
  // Duplex goes off only once a size is taken: a cancelled size dialog
  // leaves the settings as they were.
  if (pdm->dwDuplex && QVErrorDispYN(QV_MSG_NO_DUPLEX_SELECTED) != IDYES) return TRUE;
  const bool dropDuplex = pdm->dwDuplex != 0;
  QVSCRATCH s(rec);
  if (QVOpenScratch(hDlg, QV_DLG_FREE, &s) != IDOK) return TRUE;
  if (dropDuplex) {
    pdm->dwDuplex = 0;
    QVDlgCheck(hDlg, kDuplex, FALSE);
    DispDuplexItems(hDlg, FALSE, 0);
  }
  // The question is skipped when the quality is not -4 and the source is already the long paper
  // source. Yes sets quality -3, list row 0 and that source; with any other answer the new size is
  // still taken.
  if ((model->dwCapFlags & QV_CAP_LONG_USER_SOURCE3) && static_cast<LONG>(s.dm.dwUserLength) > QV_LONG_USER_PAPER &&
      !(s.dm.dm.dmPrintQuality != -4 && pdm->dm.dmDefaultSource == QV_LONG_PAPER_SOURCE) &&
      QVErrorDispYN(QV_MSG_LONG_PAPER_CHANGE) == IDYES) {
    pdm->dm.dmPrintQuality = -3;
    QVDlgSend(hDlg, kResList, CB_SETCURSEL, 0);
    pdm->dm.dmDefaultSource = QV_LONG_PAPER_SOURCE;
  }
  pdm->dwUserUnit = s.dm.dwUserUnit;
  pdm->dwUserWidth = s.dm.dwUserWidth;
  pdm->dwUserLength = s.dm.dwUserLength;
  pdm->dm.dmPaperWidth = s.dm.dm.dmPaperWidth;
  pdm->dm.dmPaperLength = s.dm.dm.dmPaperLength;
  pdm->dm.dmPaperSize = QV_PAPER_USER;
  bool listed = false;
  // Looks for user paper among the model's papers. FALSE is returned when it is not listed,
  // although the size has already been stored.
  for (INT j = 0; j < model->sStdPaperCount + model->sExtPaperCount; ++j) {
    WORD id = 0;
    listed = listed || (QVModelPaper(model, j, &id, nullptr) && id == QV_PAPER_USER);
  }
  if (!listed) return FALSE;
  QVDlgEnable(hDlg, kZoomSet, pdm->dwZoom != 0);
  if (pdm->dwZoom) {
    // The mask keeps the sign bits of a negative width out of the length's word. A paper of 2100
    // by 2970 packs as 0x0B9A0834.
    pSlctPaper = pOutPaper = (static_cast<DWORD>(pdm->dm.dmPaperWidth) & 0xFFFF) |
                             (static_cast<DWORD>(pdm->dm.dmPaperLength) << 16);
    // Both papers are the same here; the ratio comes back packed, X in the low word and Y in the
    // high word.
    const DWORD ratio = QVCalculatePower(pSlctPaper, pOutPaper);
    pdm->wZoomX = static_cast<WORD>(ratio & 0xFFFF);
    pdm->wZoomY = static_cast<WORD>(ratio >> 16);
  }
  return TRUE;
}

// The setting dialogs: what comes back from each on OK, and what the
// option dialog answers when it ends otherwise.
const QVFIELD kZoomFields[] = {QV_FIELD(dwZoomPaper), QV_FIELD(wZoomX), QV_FIELD(wZoomY), QV_FIELD(dwDuplex),
                               QV_FIELD(dwZoomMode), QV_FIELD(dwFitPlace)};
// Bookbinding affects duplex and the font cache, so the layout dialog returns those fields as
// well.
const QVFIELD kLayoutFields[] = {QV_FIELD(dwLayoutOrder), QV_FIELD(dwPagesPerSheet), QV_FIELD(dwBookbind),
                                 QV_FIELD(dwTTCache), QV_FIELD(dwBindEdge), QV_FIELD(dwBindMarginFront),
                                 QV_FIELD(dwBindMarginBack), QV_FIELD(dwDuplexStart)};
const QVFIELD kStampFields[] = {QV_FIELD(Stamp), QV_FIELD(dwStampShipped)};
// The form's handle, the overlay kind, file kind and function level.
const QVFIELD kOverlayFields[] = {QV_FIELDS_TO(lOverlayHandle, wReserved950)};
// The one before the front margin to the start page.
const QVFIELD kDuplexFields[] = {QV_FIELDS_TO(dwDuplexWord, dwRotate180)};
const QVFIELD kGraphicsFields[] = {QV_FIELD(dwHighSpeed), QV_FIELD(dwFineshade), QV_FIELD(sFsDensity),
                                   QV_FIELD(sFsBright), QV_FIELD(ca)};
const QVFIELD kTextFields[] = {QV_FIELD(dwTTCache), QV_FIELD(dwBaseLineAdj), QV_FIELD(dwFontSubst),
                               QV_FIELD(dwBookbind)};
// The seven u32 panel fields, ignore-size to the duplex switch, and the density.
const QVFIELD kPanelFields[] = {QV_FIELDS_TO(dwJobSZ, dwBindEdge), QV_FIELD(wDensity)};
// The panel and duplex lists copy a whole span of the record. A field added inside a span would be
// copied too, and these checks stop the build when a span's length changes.
static_assert(offsetof(QVDEVMODE351, dwBindEdge) - offsetof(QVDEVMODE351, dwJobSZ) == 7 * sizeof(DWORD));
static_assert(offsetof(QVDEVMODE351, dwRotate180) - offsetof(QVDEVMODE351, dwDuplexWord) == 4 * sizeof(DWORD));

// One row for each setting button: the dialog it opens, the answer when that is not confirmed, and
// the fields copied back on OK.
struct SETTINGDIALOG {
  INT button;
  UINT id;
  BOOL notOk;  // the answer when the dialog ends otherwise
  const QVFIELD* fields;
  size_t count;
};
// The count comes from sizeof, so fields must be the array itself, not a pointer to it.
#define QV_ROW(button, id, notOk, fields) {button, id, notOk, fields, sizeof fields / sizeof fields[0]}
const SETTINGDIALOG kSettingDialogs[] = {
    QV_ROW(kZoomSet, QV_DLG_ZOOM, TRUE, kZoomFields),
    QV_ROW(kLayoutSet, QV_DLG_UPSET, TRUE, kLayoutFields),
    QV_ROW(kStampSet, QV_DLG_STAMP, TRUE, kStampFields),
    QV_ROW(kOverlaySet, QV_DLG_OVERLAY, TRUE, kOverlayFields),
    QV_ROW(kDuplexSet, QV_DLG_DUPLEX, TRUE, kDuplexFields),
    QV_ROW(kGraphics, QV_DLG_GRAPHICS, FALSE, kGraphicsFields),
    QV_ROW(kText, QV_DLG_TEXT, FALSE, kTextFields),
    QV_ROW(kPanel, QV_DLG_PANEL, FALSE, kPanelFields),
};
#undef QV_ROW

// Finds the button's row, runs its dialog on a scratch copy and takes back the listed fields on
// OK. The controls that depend on them are then refreshed; a button without a row gives FALSE.
BOOL SubDialog(HWND hDlg, PQVDLGPARAM rec, INT button) {
  PQVDEVMODE351 pdm = rec->pdm;
  const QVMODELINFO* model = rec->model;
  for (const SETTINGDIALOG& d : kSettingDialogs) {
    if (d.button != button) continue;
    QVSCRATCH s(rec);
    if (QVOpenScratch(hDlg, d.id, &s) != IDOK) return d.notOk;
    // The fields must be in pdm before the switch, because its cases redraw from pdm.
    QVTakeFields(pdm, &s.dm, d.fields, d.count);
    switch (button) {
      case kZoomSet: {
        // The output paper of each of the model's papers.
        INT count = model->sStdPaperCount + model->sExtPaperCount;
        // The number of output papers depends on the model, so they are copied here and not
        // through the field table, never past the end of the array.
        if (count > QV_OUT_PAPERS) count = QV_OUT_PAPERS;
        for (INT j = 0; j < count; ++j) pdm->dwOutPaper[j] = s.dm.dwOutPaper[j];
        TakeDuplexFromScratch(hDlg, model, pdm);
        return TRUE;
      }
      case kLayoutSet:
        // Duplex without bookbinding gives a free choice of edge, bookbinding forces the edge, and
        // with neither the items are disabled.
        if (DuplexReady(model, pdm)) {
          if (pdm->dwBookbind == 0 && pdm->dwDuplex) DispDuplexItems(hDlg, TRUE, BindRadio(pdm));
          else if (pdm->dwBookbind) ForceBinding(hDlg, pdm);
          else if (!pdm->dwDuplex) DispDuplexItems(hDlg, FALSE, 0);
        }
        return TRUE;
      case kPanel: TakeDuplexFromScratch(hDlg, model, pdm); return ResList(hDlg, model, pdm) ? TRUE : FALSE;
      // A changed dwFineshade can move the selection to the other half of the list, so the list is
      // built again.
      case kGraphics: return ResList(hDlg, model, pdm) ? TRUE : FALSE;
      default: return TRUE;
    }
  }
  return FALSE;
}

BOOL Defaults(HWND hDlg, PQVDLGPARAM rec) {
  PQVDEVMODE351 pdm = rec->pdm;
  const QVMODELINFO* model = rec->model;
  if (pdm->dwDuplex) {
    INT paper = pdm->dm.dmPaperSize;
    // A form id is replaced by the form's standard paper for the duplex test. The index is checked
    // against the size of the form table: the id QV_PAPER_FORM_FIRST + 2 needs at least three
    // entries.
    if (paper >= QV_PAPER_FORM_FIRST && paper <= QV_PAPER_FORM_LAST && rec->pForms != nullptr &&
        static_cast<DWORD>(paper - QV_PAPER_FORM_FIRST) < rec->cbForms / sizeof(QVFORMENTRY))
      paper = rec->pForms[paper - QV_PAPER_FORM_FIRST].wStdPaper;
    if (!QVIsDuplexPaper(paper, model)) {
      QVErrorDisp(QV_MSG_NO_DUPLEX_CURRENT);
      // Duplex is cleared further down in any case; this part decides whether the user gets a
      // message about the paper.
      pdm->dwDuplex = 0;
    }
  }
  pdm->dwCompress = model->sCompress != 0 ? 1 : 0;
  pdm->dwGraphicsMode = kModeStandard;
  if (pdm->dwLayout && pdm->dwBookbind) {
    QVErrorDisp(QV_MSG_NO_LAYOUT);
    pdm->dwBookbind = 0;
  }
  pdm->dwManualFeedOpt = 0;
  MakePrnModeList(hDlg, pdm);
  QVDlgCheck(hDlg, kCompress, pdm->dwCompress != 0);
  QVDlgCheck(hDlg, kManual, FALSE);
  QVDlgEnable(hDlg, kGraphics, (model->dwCapFlags & QV_CAP_FINESHADE) != 0);
  QVDlgEnable(hDlg, kText, TRUE);
  // The mode is standard by now, so these two calls only enable their boxes and show no message.
  DispStampItems(hDlg, pdm);
  DispOverlayItems(hDlg, pdm);
  // The default is not always zoom off: paper too large for the model needs it on. Layout is
  // cleared next, before the items are redrawn from both.
  pdm->dwZoom = QVIsOverSizePaper(pdm->dm.dmPaperWidth, pdm->dm.dmPaperLength, model) ? 1 : 0;
  pdm->dwLayout = 0;
  DispZoomItems(hDlg, pdm);
  pdm->dwStamp = pdm->dwStampFirstOnly = 0;
  QVDlgCheck(hDlg, kStamp, FALSE);
  QVDlgCheck(hDlg, kStampFirst, FALSE);
  QVDlgEnable(hDlg, kStampSet, FALSE);
  QVDlgEnable(hDlg, kStampFirst, FALSE);
  // This field picks the default class: 0, 1 and 2 give -4, -3 and -2 with fine shading off. Any
  // other value follows the capability flag and leaves fine shading as it is.
  switch (model->sUnused60) {
    case 0: pdm->dm.dmPrintQuality = -4; pdm->dwFineshade = 0; break;
    case 1: pdm->dm.dmPrintQuality = -3; pdm->dwFineshade = 0; break;
    case 2: pdm->dm.dmPrintQuality = -2; pdm->dwFineshade = 0; break;
    default: pdm->dm.dmPrintQuality = (model->dwCapFlags & QV_CAP_HALF_RES_FIRST) ? -3 : -4; break;
  }
  // The selected row is found from the quality just set, so this cannot come earlier. If it fails,
  // the overlay, duplex and rotation settings below are not reset.
  if (!ResList(hDlg, model, pdm)) return FALSE;
  pdm->dwOverlay = 0;
  pdm->dwDuplex = 0;
  pdm->dwBindEdge = 0;
  pdm->dwDuplexWord = 0;
  pdm->dwBindMarginFront = pdm->dwBindMarginBack = pdm->dwDuplexStart = 0;
  pdm->dwRotate180 = 0;
  DispDuplexItems(hDlg, FALSE, 0);
  QVDlgEnable(hDlg, kOverlaySet, FALSE);
  QVDlgCheck(hDlg, kOverlay, FALSE);
  QVDlgCheck(hDlg, kRotate, FALSE);
  QVDlgCheck(hDlg, kDuplex, FALSE);
  return TRUE;
}

// Brings dependent fields into line before closing. They are written to the devmode even when the
// overlay check then keeps the dialog open.
BOOL Confirm(HWND hDlg, PQVDLGPARAM rec) {
  PQVDEVMODE351 pdm = rec->pdm;
  // Without zoom both ratios go back to 100 percent, so an old ratio is not carried along.
  if (pdm->dwZoom == 0) pdm->wZoomX = pdm->wZoomY = 100;
  if (rec->model->dwCapFlags & QV_CAP_DUPLEX) {
    if (pdm->dwDuplex) {
      // The public duplex value is derived from binding edge and orientation together; simplex
      // instead clears all the binding fields.
      pdm->dm.dmDuplex = QVDuplexOfBinding(pdm->dwBindEdge == kBindEdgeTop, pdm->dm.dmOrientation == DMORIENT_PORTRAIT);
    } else {
      pdm->dm.dmDuplex = DMDUP_SIMPLEX;
      pdm->dwBookbind = pdm->dwBindEdge = pdm->dwDuplexWord = 0;
      pdm->dwBindMarginFront = pdm->dwBindMarginBack = pdm->dwDuplexStart = 0;
    }
  }
  // With layout off its fields return to fixed values: no bookbinding, order 0 and 2 pages per
  // sheet.
  if (pdm->dwLayout == 0) {
    pdm->dwBookbind = 0;
    pdm->dwLayoutOrder = 0;
    pdm->dwPagesPerSheet = 2;
  }
  // An overlay form goes out only with settings the forms service accepts
  // for it; otherwise the dialog stays open.
  if (pdm->dwOverlay == 1 && QVFormConfirm(hDlg, rec->hPrinter, pdm, rec->model) != 1) return TRUE;
  return QVDlgEnd(hDlg, IDOK);
}

// Sends each control to its handler. The simple switches are toggled here, and their TRUE or FALSE
// tells whether the notification was a click.
BOOL Command(HWND hDlg, WORD id, WORD code) {
  PQVDLGPARAM rec = QVDlgRecord(hDlg);
  if (rec == nullptr) return FALSE;
  PQVDEVMODE351 pdm = rec->pdm;
  const bool clicked = code == BN_CLICKED;
  switch (id) {
    case kResList: return code == CBN_SELCHANGE ? ResChange(hDlg, rec) : FALSE;
    case kModeList: return code == CBN_SELCHANGE ? ModeChange(hDlg, rec) : FALSE;
    case kCompress:
      if (!clicked) return FALSE;
      pdm->dwCompress = pdm->dwCompress ? 0 : 1;
      AskCompression(hDlg, pdm);
      return TRUE;
    case kZoom: return clicked ? ZoomSwitch(hDlg, rec) : FALSE;
    case kLayout: return clicked ? LayoutSwitch(hDlg, rec) : FALSE;
    case kStamp:
      if (!clicked) return FALSE;
      // The setting button and the first-page box are usable only while the watermark is on.
      pdm->dwStamp = pdm->dwStamp ? 0 : 1;
      QVDlgEnable(hDlg, kStampSet, pdm->dwStamp != 0);
      QVDlgEnable(hDlg, kStampFirst, pdm->dwStamp != 0);
      return TRUE;
    case kStampFirst:
      if (clicked) pdm->dwStampFirstOnly = pdm->dwStampFirstOnly ? 0 : 1;
      return clicked;
    case kRotate:
      if (clicked) pdm->dwRotate180 = pdm->dwRotate180 ? 0 : 1;
      return clicked;
    case kOverlay:
      if (!clicked) return FALSE;
      pdm->dwOverlay = pdm->dwOverlay ? 0 : 1;
      QVDlgEnable(hDlg, kOverlaySet, pdm->dwOverlay != 0);
      return TRUE;
    case kDuplex: return clicked ? DuplexSwitch(hDlg, rec) : FALSE;
    case kBindLeft:
    case kBindTop:
    // The edge is the button's distance from kBindLeft, so the right button gives 10824 - 10822 =
    // 2.
    case kBindRight: pdm->dwBindEdge = static_cast<DWORD>(id - kBindLeft); return TRUE;
    case kManual:
      if (clicked) pdm->dwManualFeedOpt = pdm->dwManualFeedOpt ? 0 : 1;
      return clicked;
    case kUserSize: return UserSize(hDlg, rec);
    case kZoomSet:
    case kLayoutSet:
    case kStampSet:
    case kOverlaySet:
    case kDuplexSet:
    case kGraphics:
    case kText:
    case kPanel: return SubDialog(hDlg, rec, id);
    case kDefault: return Defaults(hDlg, rec);
    case IDOK: return Confirm(hDlg, rec);
    case IDCANCEL:
      // Nothing is restored here: changes already made to the record's devmode stay in it.
      return QVDlgEnd(hDlg, IDCANCEL);
    case QV_ID_HELP:
      vShowHelp(hDlg, HELP_CONTEXT, QV_HELP_OPTION, rec->hPrinter);
      bHelpAdvanced = TRUE;
      return TRUE;
    default: return FALSE;
  }
}

// Whole NUL-terminated names of resource bytes from pos on; false past the end.
bool SkipName(const BYTE* b, DWORD cb, DWORD* pos) {
  // On failure *pos is left alone, so a name without its terminator is never stepped over. An
  // empty name is a single NUL and moves the position on by 1.
  if (*pos >= cb) return false;
  const void* nul = std::memchr(b + *pos, 0, cb - *pos);
  if (nul == nullptr) return false;
  *pos = static_cast<DWORD>(static_cast<const BYTE*>(nul) - b) + 1;
  return true;
}

}  // namespace

// Resets the static state of the dialogs and then this dialog's own variables. A dialog that gains
// such state needs its reset called from here.
void QVResetDialogState(void) {
  QVResetMainDialogState();
  QVResetPanelDialogState();
  QVResetPrinterDialogState();
  QVResetPanelItemsDialogState();
  QVResetSysFormDialogState();
  QVResetEquipmentDialogState();
  QVResetGraphicsDialogState();
  QVResetDuplexDialogState();
  QVResetFreeDialogState();
  QVResetUpsetDialogState();
  QVResetZoomDialogState();
  QVResetTextDialogState();
  QVResetSubstDialogState();
  QVResetHTUIState();
  iLastRes = 0;
  pSlctPaper = pOutPaper = 0;
  bHelpAdvanced = FALSE;
}

// Gives the DMRES class of a list row, or 0 when there is none. The index must be below sResCount,
// so callers first take off the offset of a fine-shade row. The model's code 0, 1 or 2 becomes -4,
// -3 or -2.
INT QVConvIndexToRID(const QVMODELINFO* model, const QVDEVMODE351*, INT index) {
  if (model == nullptr || index < 0 || index >= model->sResCount) return 0;
  WORD code = 0;
  if (!QVModelWord(model, QVModelSize(model), model->sResIndex + index, &code)) return 0;
  switch (code) {
    case 0: return -4;
    case 1: return -3;
    case 2: return -2;
    default: return 0;
  }
}

// Fills the resolution list and returns the selected row, or -1 when there are no names, a string
// fails or the print quality is not one of the three classes.
INT QVMakeResList(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm) {
  const INT n = model->sResCount;
  if (n < 1) return -1;
  BYTE* names = static_cast<BYTE*>(QVGetResource(model->sModelID, QVRES_RESNAMES));
  if (names == nullptr) return -1;
  // The size of the memory block is the limit that SkipName keeps to while walking the names.
  const DWORD cb = static_cast<DWORD>(GlobalSize(GlobalHandle(names)));
  const bool classes = Classes(model), withClasses = classes && !Raster(pdm);
  INT result = -1;
  DWORD pos = 0;
  bool ok = true;
  // The names come in two sets, and the first is passed over when QVLangIsSupport says no. The
  // skip counts the fine-shade names even in raster mode, because the resource holds them
  // regardless: with n = 2 it skips 4 names, although raster then adds only 2.
  if (!QVLangIsSupport())
    for (INT i = 0; i < n * (classes ? 2 : 1) && ok; ++i) ok = SkipName(names, cb, &pos);
  QVDlgSend(hDlg, kResList, CB_RESETCONTENT);
  for (INT i = 0; i < n * (withClasses ? 2 : 1) && ok; ++i) {
    const DWORD at = pos;
    ok = SkipName(names, cb, &pos);
    if (!ok) break;
    LPWSTR wide = QVMultibyteToUnicode(reinterpret_cast<const char*>(names + at));
    ok = wide != nullptr && QVDlgSend(hDlg, kResList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide)) >= 0;
    // The list box keeps its own copy of the text, so the converted string is freed on each pass,
    // including one where adding it failed.
    if (wide != nullptr) GlobalFree(wide);
  }
  // Released before the result is tested, so neither return below leaks the names.
  GlobalFree(names);
  if (!ok) return -1;
  INT at;
  switch (pdm->dm.dmPrintQuality) {
    case -4: at = 0; break;
    case -3: at = 1; break;
    case -2: at = 2; break;
    default: return -1;
  }
  if (model->dwCapFlags & QV_CAP_HALF_RES_FIRST) {
    // These models list -3 ahead of -4, so rows 0 and 1 change places while -2 stays in row 2.
    if (at < 2) at = 1 - at;
  } else {
    at = n - 1;
  }
  // The fine-shade half is selected only when both switches are on: with n = 3, row 1 becomes row
  // 4. ResChange takes the same offset off again.
  if (withClasses && pdm->dwFineshade && pdm->dwJobRI) at += n;
  QVDlgSend(hDlg, kResList, CB_SETCURSEL, static_cast<WPARAM>(at));
  result = at;
  return result;
}

INT QVSetManualWord(HWND hDlg, PQVDEVMODE351, const QVMODELINFO*) {
  QVDlgDispWindow(hDlg, kManual, FALSE);
  return 1;
}

KRT_EXPORT INT_PTR CALLBACK FnOptionDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Colour messages are answered first, and the brush itself is the return value.
  if (INT_PTR brush = 0; QVDlgColor(msg, wParam, &brush)) return brush;
  switch (msg) {
    case WM_INITDIALOG: return Init(hDlg, lParam);
    case WM_COMMAND: return Command(hDlg, LOWORD(wParam), HIWORD(wParam));
    default: return FALSE;
  }
}
