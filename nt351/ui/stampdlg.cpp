// The watermark dialog: which entry of the tag store, bitmap or text, the
// file or the text, the device font with bold and italic, the angle, the
// location, the density, the offsets, the size and front or back, with the
// preview of the page beside it. It edits the watermark record of the
// caller's devmode copy; on OK it writes the record to its store entry
// (a shipped bitmap entry keeps its own file there) and the caller takes
// the record and the shipped flag back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/tagcall.h"
#include "nt351/ui/dlgshared.h"
#include "nt351/ui/stampdlg.h"
#include "platform/base/codepage.h"
#include "settings/qvcommon.h"

namespace {

// Control ids of the dialog. CheckRadioButton is given kTextRadio to kBitmapRadio and kFront to
// kBack as ranges, so each pair must stay next to each other.
enum : INT {
  kEntries = 11802,
  kUserButton = 11803,
  kTextRadio = 11805,
  kBitmapRadio = 11806,
  kBitmapGroup = 11807,
  kFileLabel = 11808,
  kFile = 11809,
  kReference = 11811,
  kTextGroup = 11812,
  kTextLabel = 11813,
  kTextEdit = 11814,
  kTextShown = 11815,
  kFontLabel = 11816,
  kFaces = 11817,
  kBold = 11818,
  kItalic = 11819,
  kAngleLabel = 11820,
  kAngles = 11822,
  kPositions = 11824,
  kOffsetX = 11827,
  kOffsetY = 11831,
  kDensityGroup = 11834,
  kDensityLabel = 11835,
  kDensity = 11836,
  kSize = 11838,
  kFront = 11842,
  kBack = 11843,
  kNumberX = 11844,
  kNumberY = 11845,
  kNumberSize = 11846,
  kNumberDensity = 11847,
  kDefault = 10000,
  kHelp = 10002,
};

constexpr UINT kMsgSelectFile = 10223, kMsgEnterText = 10224;
// First of kPositionCount consecutive string ids, 10140 to 10144. Their order is the order of the
// record's position values, because the list row is stored as the position.
constexpr UINT kStrPositions = 10140;
constexpr INT kPositionCount = 5;
// One byte of the field is kept for the terminator; the edits are limited to this many characters
// too.
constexpr INT kTextChars = QV_STAMP_SOURCE_SIZE - 1;  // 259
// The angle list has one row for each degree, so a row is the angle less kAngleMin: -180 is row 0,
// 0 is row 180 and 180 is row 360.
constexpr INT kAngleMin = -180, kAngleMax = 180;
constexpr INT kBarMin = 0, kBarMax = 100;
constexpr WORD kStyleBold = QVSTAMP_STYLE_BOLD, kStyleItalic = QVSTAMP_STYLE_ITALIC;
constexpr BYTE kRomanVariable = 0x12;  // variable pitch, roman family

// Null until OnInit has stored the state and again once End has cleared it; FnStampDialog checks
// for that before it hands messages on.
PQVSTAMPDLG StateOf(HWND hDlg) { return reinterpret_cast<PQVSTAMPDLG>(GetWindowLongPtrW(hDlg, GWLP_USERDATA)); }
// The record lives in the devmode the caller passed, not in the dialog's state, so each edit lands
// there at once and Cancel does not roll it back here.
PQVSTAMPREC Mark(PQVSTAMPDLG s) { return &s->param.pdm->Stamp; }

void Show(HWND hDlg, INT id, BOOL show) { ShowWindow(GetDlgItem(hDlg, id), show ? SW_SHOW : SW_HIDE); }

// Null while face is -1, as it is from OnInit until the face list is built, or when the index lies
// outside the font list. Callers must test for it.
const QVDEVFONT* Face(const PQVSTAMPDLG s) {
  return s->face >= 0 && s->face < s->fonts.wDevFontCount ? &s->fonts.pDevFont[s->face] : nullptr;
}

// The record's source as text (it need not be terminated).
void SourceText(const QVSTAMPREC* rec, CHAR* out) {
  // Copies the whole field and then forces a terminator into its last byte, so out must hold
  // QV_STAMP_SOURCE_SIZE bytes.
  std::memcpy(out, rec->source, QV_STAMP_SOURCE_SIZE);
  out[kTextChars] = 0;
}

void SetSource(PQVSTAMPREC rec, const CHAR* text) {
  // Clearing first leaves no tail of a longer old text and guarantees the terminator, since at
  // most 259 bytes are copied: a text of 300 is cut to 259. The text must not point into
  // rec->source, which is already empty when the copy starts.
  std::memset(rec->source, 0, sizeof rec->source);
  std::memcpy(rec->source, text, strnlen(text, kTextChars));
}

// The edit that shows the source: the file for a bitmap, the editable text
// for a user entry, the read-only one for a shipped entry.
INT SourceEdit(const PQVSTAMPDLG s) {
  // _DispSwitchBmpText shows its edits by the same rule. The two must agree, because _StoreString
  // reads the source back from the edit chosen here.
  if (Mark(s)->kind == QVSTAMP_KIND_BITMAP) return kFile;
  return s->shipped == 1 ? kTextShown : kTextEdit;
}

void LoadThumbnail(HWND hDlg, PQVSTAMPDLG s) {
  // The old bitmap is dropped before the kind is tested, so a change to text leaves none behind.
  // Call this after the record's kind and source are final.
  QVStampDeleteBaseDIB(&s->dib);
  if (Mark(s)->kind != QVSTAMP_KIND_BITMAP) return;
  CHAR path[QV_STAMP_SOURCE_SIZE] = {};
  SourceText(Mark(s), path);
  QVStampCreateBaseDIB(hDlg, path, &s->dib);
}

void Redraw(HWND hDlg) {
  // The WM_PAINT sent here goes straight to FnStampDialog, which first copies the source edit into
  // the record and then draws the preview. The edit must therefore already show the record's
  // source, or its old text would overwrite the new one.
  InvalidateRect(GetDlgItem(hDlg, QV_ID_STAMP_FRAME), nullptr, TRUE);
  SendMessageW(hDlg, WM_PAINT, 0, 0);
}

// The cast keeps the bits of a negative value and the TRUE has them read as signed, so -5 is shown
// as -5.
void SetNumber(HWND hDlg, INT id, INT value) { SetDlgItemInt(hDlg, id, static_cast<UINT>(value), TRUE); }

void Bar(HWND hDlg, INT id, INT low, INT high, INT pos) {
  HWND bar = GetDlgItem(hDlg, id);
  // The range goes first, because the position has to lie within the range the bar has at that
  // moment.
  SetScrollRange(bar, SB_CTL, low, high, TRUE);
  SetScrollPos(bar, SB_CTL, pos, TRUE);
}

}  // namespace

// --- lists ----------------------------------------------------------------------------

BOOL _MakeStampNameCombo(HWND hDlg, PQVSTAMPDLG s) {
  // Lists the entries, selects the one the record names and then reloads the whole record from the
  // store. It also sets s->shipped, on which the choice of edit and the enabling of controls
  // depend. FALSE can leave the list partly filled.
  HANDLE printer = s->param.hPrinter;
  PQVSTAMPREC rec = Mark(s);
  QVDlgSend(hDlg, kEntries, CB_RESETCONTENT);
  // With no buffer the call gives the count; the second call fills the ids. A different count the
  // second time means the ids cannot be relied on, so the list is given up.
  const WORD n = QVCallTAGGetSubID(printer, nullptr, QV_TAG_KIND_STAMP);
  if (n == 0) return FALSE;
  std::vector<WORD> ids(n);
  if (QVCallTAGGetSubID(printer, ids.data(), QV_TAG_KIND_STAMP) != n) return FALSE;
  for (WORD id : ids) {
    CHAR name[QV_TAG_NAME_SIZE] = {};
    const INT shipped = QVCallTAGGetSubName(printer, id, name, QV_TAG_KIND_STAMP);
    WCHAR wide[QV_TAG_NAME_SIZE] = {};
    if (shipped < 0 || MultiByteToWideChar(CP_ACP, 0, name, -1, wide, QV_TAG_NAME_SIZE) == 0) return FALSE;
    const LRESULT at = QVDlgSend(hDlg, kEntries, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide));
    if (at < 0) return FALSE;
    // The row is the one CB_ADDSTRING returned, and the id travels with it as item data, so
    // _OnChangeNameCombo never has to derive an id from a row number.
    QVDlgSend(hDlg, kEntries, CB_SETITEMDATA, static_cast<WPARAM>(at), id);
    if (id == rec->entryId) {
      QVDlgSend(hDlg, kEntries, CB_SETCURSEL, static_cast<WPARAM>(at));
      s->shipped = shipped;
    }
  }
  QVSTAMPREC stored;
  const WORD entry = rec->entryId;
  if (QVCallTAGGetSubstance(printer, entry, &stored, sizeof stored, QV_TAG_KIND_STAMP) != 1) return FALSE;
  *rec = stored;
  // The stored copy may carry another id. The record stays tied to the entry it was loaded for,
  // since OK writes back to entryId.
  rec->entryId = entry;
  return TRUE;
}

BOOL _MakeDeviceFontCombo(HWND hDlg, PQVSTAMPDLG s) {
  QVDlgSend(hDlg, kFaces, CB_RESETCONTENT);
  if (s->fonts.wDevFontCount == 0) return FALSE;
  // s->face is used both as an index into the font list and as a row of this combo, so the rows
  // must keep the order of the list.
  for (WORD i = 0; i < s->fonts.wDevFontCount; ++i) {
    WCHAR face[QV_DEVFONT_FACE_CHARS + 1] = {};
    std::memcpy(face, s->fonts.pDevFont[i].szFace, sizeof s->fonts.pDevFont[i].szFace);
    if (QVDlgSend(hDlg, kFaces, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face)) < 0) return FALSE;
  }
  INT at = QVDevFontGetPosByID(&s->fonts, Mark(s)->fontId);
  // A font id that no listed face has falls back to the first face and its regular id, so the
  // record and the selected row agree. The empty list was refused above, which makes index 0
  // valid.
  if (at < 0) {
    at = 0;
    Mark(s)->fontId = s->fonts.pDevFont[0].wRegularId;
  }
  s->face = at;
  QVDlgSend(hDlg, kFaces, CB_SETCURSEL, static_cast<WPARAM>(at));
  return TRUE;
}

BOOL _MakeTextAngleCombo(HWND hDlg, PQVSTAMPREC rec) {
  QVDlgSend(hDlg, kAngles, CB_RESETCONTENT);
  for (INT a = kAngleMin; a <= kAngleMax; ++a) {
    char text[8];
    // The longest text is "-180", five bytes with its terminator, and all its characters are
    // ASCII, so the plain cast below is enough to widen it.
    std::snprintf(text, sizeof text, "%d", a);
    WCHAR wide[8] = {};
    for (INT i = 0; text[i]; ++i) wide[i] = static_cast<WCHAR>(text[i]);
    if (QVDlgSend(hDlg, kAngles, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide)) < 0) return FALSE;
  }
  // An angle of 45 selects row 225.
  QVDlgSend(hDlg, kAngles, CB_SETCURSEL, static_cast<WPARAM>(rec->angle - kAngleMin));
  return TRUE;
}

BOOL _MakePositionCombo(HWND hDlg, PQVSTAMPREC rec) {
  QVDlgSend(hDlg, kPositions, CB_RESETCONTENT);
  for (INT i = 0; i < kPositionCount; ++i) {
    WCHAR text[64] = {};
    if (QVLoadStringW(QVModule(), kStrPositions + static_cast<UINT>(i), text, 64) == 0) return FALSE;
    if (QVDlgSend(hDlg, kPositions, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)) < 0) return FALSE;
  }
  QVDlgSend(hDlg, kPositions, CB_SETCURSEL, rec->position);
  return TRUE;
}

// --- record and displays ------------------------------------------------------------

void _SetCorrectFontID(PQVSTAMPDLG s) {
  // Derives the font id from the selected face and the record's style. The id becomes 0 when the
  // face lacks that combination, which StyleButton tests; with no face selected the id is left
  // alone.
  const QVDEVFONT* f = Face(s);
  if (f == nullptr) return;
  PQVSTAMPREC rec = Mark(s);
  rec->fontId = QVDevFontStyleId(f, rec->style);
}

void _InitDensityScrollBar(HWND hDlg, PQVSTAMPREC rec) {
  Bar(hDlg, kDensity, kBarMin, kBarMax, rec->density);
  SetNumber(hDlg, kNumberDensity, rec->density);
}

void _InitOffsetScrollBar(HWND hDlg, PQVSTAMPDLG s) {
  PQVSTAMPREC rec = Mark(s);
  // The allowed offsets depend on the position, so position must be set before this runs. The four
  // values are low and high for X, then low and high for Y, and OnScroll uses them until the next
  // call here.
  QVStampOffsetRange(rec->position, s->range);
  // An offset outside the range goes back to 0 rather than to the nearest end: were the range -50
  // to 50, an offset of 60 would become 0, not 50. This changes the record, not just the bars.
  if (rec->offsetX < s->range[0] || rec->offsetX > s->range[1]) rec->offsetX = 0;
  if (rec->offsetY < s->range[2] || rec->offsetY > s->range[3]) rec->offsetY = 0;
  Bar(hDlg, kOffsetX, s->range[0], s->range[1], rec->offsetX);
  Bar(hDlg, kOffsetY, s->range[2], s->range[3], rec->offsetY);
  SetNumber(hDlg, kNumberX, rec->offsetX);
  SetNumber(hDlg, kNumberY, rec->offsetY);
}

void _InitSizeScrollBar(HWND hDlg, PQVSTAMPREC rec) {
  Bar(hDlg, kSize, kBarMin, kBarMax, rec->size);
  SetNumber(hDlg, kNumberSize, rec->size);
}

// B and I in the dialog's own font, Times New Roman: bold, and italic.
void _InitFontButton(HWND hDlg, PQVSTAMPDLG s) {
  // Starting from the dialog's own font keeps its height for the two letters. If the dialog has
  // none, the zeroed structure asks for the default height.
  LOGFONTW lf{};
  HGDIOBJ own = reinterpret_cast<HGDIOBJ>(SendMessageW(hDlg, WM_GETFONT, 0, 0));
  if (own != nullptr) GetObjectW(own, sizeof lf, &lf);
  static const char16_t kTimes[] = u"Times New Roman";
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  // sizeof counts the terminator: 16 units of two bytes, 32 bytes in all, which fits the 32
  // characters of lfFaceName.
  std::memcpy(lf.lfFaceName, kTimes, sizeof kTimes);
  lf.lfPitchAndFamily = kRomanVariable;
  lf.lfWeight = FW_BOLD;
  lf.lfItalic = FALSE;
  // Both fonts belong to the dialog state and End deletes them. If one cannot be made, its button
  // keeps the font it had.
  s->hBold = CreateFontIndirectW(&lf);
  lf.lfWeight = FW_NORMAL;
  lf.lfItalic = TRUE;
  s->hItalic = CreateFontIndirectW(&lf);
  if (s->hBold) SendDlgItemMessageW(hDlg, kBold, WM_SETFONT, reinterpret_cast<WPARAM>(s->hBold), TRUE);
  if (s->hItalic) SendDlgItemMessageW(hDlg, kItalic, WM_SETFONT, reinterpret_cast<WPARAM>(s->hItalic), TRUE);
}

void _DispSwitchBmpText(HWND hDlg, PQVSTAMPDLG s) {
  // The radio of the current kind stays enabled and only the other one is closed for a shipped
  // entry. Of the three source edits exactly one ends up visible.
  const BOOL bitmap = Mark(s)->kind == QVSTAMP_KIND_BITMAP;
  CheckRadioButton(hDlg, kTextRadio, kBitmapRadio, bitmap ? kBitmapRadio : kTextRadio);
  // A shipped entry keeps its kind.
  QVDlgEnable(hDlg, bitmap ? kTextRadio : kBitmapRadio, s->shipped != 1);
  QVDlgEnable(hDlg, bitmap ? kBitmapRadio : kTextRadio, TRUE);
  for (INT id : {kBitmapGroup, kFileLabel, kFile, kReference}) Show(hDlg, id, bitmap);
  for (INT id : {kTextGroup, kTextLabel, kFontLabel, kFaces, kBold, kItalic, kAngleLabel, kAngles})
    Show(hDlg, id, !bitmap);
  Show(hDlg, kTextEdit, !bitmap && s->shipped != 1);
  Show(hDlg, kTextShown, !bitmap && s->shipped == 1);
}

void _DispBmpText(HWND hDlg, PQVSTAMPDLG s) {
  CHAR text[QV_STAMP_SOURCE_SIZE] = {};
  SourceText(Mark(s), text);
  SetDlgItemTextA(hDlg, SourceEdit(s), text);
}

void _DispDensity(HWND hDlg, PQVSTAMPDLG s) {
  // Density can be set for text of either sort, but for a bitmap only when the entry is a shipped
  // one. It must run again whenever the kind or s->shipped changes.
  const BOOL on = Mark(s)->kind == QVSTAMP_KIND_TEXT || s->shipped == 1;
  for (INT id : {kDensityGroup, kDensityLabel, kDensity}) QVDlgEnable(hDlg, id, on);
}

void _DispLayout(HWND hDlg, PQVSTAMPREC rec) {
  // Only the back bit decides; other bits of layer have no effect here.
  CheckRadioButton(hDlg, kFront, kBack, (rec->layer & QVSTAMP_LAYER_BACK) ? kBack : kFront);
}

void _DispPositionAndAngle(HWND hDlg, PQVSTAMPREC rec) {
  QVDlgSend(hDlg, kPositions, CB_SETCURSEL, rec->position);
  const BOOL centre = rec->position == QVSTAMP_POS_CENTRE;
  // Only a centred mark may be turned. Any other position resets the angle in the record itself,
  // so the list then shows row 180, which is 0 degrees.
  if (!centre) rec->angle = 0;
  QVDlgEnable(hDlg, kAngleLabel, centre);
  QVDlgEnable(hDlg, kAngles, centre);
  QVDlgSend(hDlg, kAngles, CB_SETCURSEL, static_cast<WPARAM>(rec->angle - kAngleMin));
}

void _DispFontButton(HWND hDlg, PQVSTAMPDLG s) {
  const QVDEVFONT* f = Face(s);
  const WORD style = Mark(s)->style;
  // BM_SETSTATE makes the push button look held down, which is how a style that is on is shown.
  QVDlgSend(hDlg, kBold, BM_SETSTATE, (style & kStyleBold) ? 1 : 0);
  QVDlgSend(hDlg, kItalic, BM_SETSTATE, (style & kStyleItalic) ? 1 : 0);
  QVDlgEnable(hDlg, kBold, f != nullptr && f->dwBold);
  QVDlgEnable(hDlg, kItalic, f != nullptr && f->dwItalic);
}

void _DispFont(HWND hDlg, PQVSTAMPDLG s) {
  if (s->face >= 0) QVDlgSend(hDlg, kFaces, CB_SETCURSEL, static_cast<WPARAM>(s->face));
}

// Everything the record shows, after it changed whole.
void DispAll(HWND hDlg, PQVSTAMPDLG s) {
  // The caller sets s->face and s->shipped first, since the buttons and the choice of edit depend
  // on them. The selected entry, the selected face and the loaded bitmap are not touched here;
  // _DispFont and LoadThumbnail see to the last two.
  PQVSTAMPREC rec = Mark(s);
  _InitDensityScrollBar(hDlg, rec);
  _InitOffsetScrollBar(hDlg, s);
  _InitSizeScrollBar(hDlg, rec);
  _DispSwitchBmpText(hDlg, s);
  _DispBmpText(hDlg, s);
  _DispDensity(hDlg, s);
  _DispLayout(hDlg, rec);
  _DispPositionAndAngle(hDlg, rec);
  _DispFontButton(hDlg, s);
}

void _StoreString(HWND hDlg, PQVSTAMPDLG s) {
  CHAR text[QV_STAMP_SOURCE_SIZE] = {};
  // The count includes the terminator. For a shipped text entry this reads back the read-only
  // edit.
  GetDlgItemTextA(hDlg, SourceEdit(s), text, kTextChars + 1);
  SetSource(Mark(s), text);
}

// --- handlers ---------------------------------------------------------------------------

void _OnChangeFontCombo(HWND hDlg, PQVSTAMPDLG s) {
  const LRESULT at = QVDlgSend(hDlg, kFaces, CB_GETCURSEL);
  WCHAR face[QV_DEVFONT_FACE_CHARS + 1] = {};
  // CB_GETLBTEXT takes no buffer size, so the length is checked first; a longer name is left
  // alone.
  if (at < 0 || QVDlgSend(hDlg, kFaces, CB_GETLBTEXTLEN, static_cast<WPARAM>(at)) > QV_DEVFONT_FACE_CHARS) return;
  QVDlgSend(hDlg, kFaces, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(face));
  // The face is looked up by its name rather than by its row.
  const INT pos = QVDevFontGetPosByName(&s->fonts, face);
  if (pos < 0) return;
  s->face = pos;
  const QVDEVFONT& f = s->fonts.pDevFont[pos];
  PQVSTAMPREC rec = Mark(s);
  // A newly chosen face starts out regular, so bold and italic set for the previous face are
  // dropped.
  rec->fontId = f.wRegularId;
  rec->style = 0;
  // A face of one style takes that style.
  if (f.wRegularId == 0) QVDevFontSingleStyle(&f, &rec->style, &rec->fontId);
  _DispFontButton(hDlg, s);
}

void _OnChangeNameCombo(HWND hDlg, PQVSTAMPDLG s) {
  const LRESULT at = QVDlgSend(hDlg, kEntries, CB_GETCURSEL);
  if (at < 0) return;
  const WORD id = static_cast<WORD>(QVDlgSend(hDlg, kEntries, CB_GETITEMDATA, static_cast<WPARAM>(at)));
  CHAR name[QV_TAG_NAME_SIZE] = {};
  // The name and the record are read into locals before anything is changed, so a failure leaves
  // the dialog and the record whole.
  const INT shipped = QVCallTAGGetSubName(s->param.hPrinter, id, name, QV_TAG_KIND_STAMP);
  QVSTAMPREC stored;
  if (shipped < 0 ||
      QVCallTAGGetSubstance(s->param.hPrinter, id, &stored, sizeof stored, QV_TAG_KIND_STAMP) != 1)
    return;  // the fields stay as they were
  // Emptying kTextEdit can raise EN_CHANGE, and its handler writes the empty text into the record.
  // The edits are therefore cleared before the record is replaced; the other way round, the new
  // source could be wiped.
  for (INT edit : {kFile, kTextEdit, kTextShown}) SetDlgItemTextW(hDlg, edit, u"");
  PQVSTAMPREC rec = Mark(s);
  *rec = stored;
  rec->entryId = id;
  s->shipped = shipped;
  INT face = QVDevFontGetPosByID(&s->fonts, rec->fontId);
  if (face < 0 && s->fonts.wDevFontCount > 0) {
    face = 0;
    rec->fontId = s->fonts.pDevFont[0].wRegularId;
  }
  // Must be set before DispAll, whose _DispFontButton enables bold and italic by the styles of
  // this face. It stays -1 when there are no fonts.
  s->face = face;
  DispAll(hDlg, s);
  _DispFont(hDlg, s);
  LoadThumbnail(hDlg, s);
}

void _OnPushUserBtn(HWND hDlg, PQVSTAMPDLG s) {
  // The user dialog works on a copy of the devmode, so its Cancel leaves this one unchanged. After
  // any other answer only the Stamp part is taken over.
  QVDEVMODE351 copy = *s->param.pdm;
  QVUSERSETPARAM p{s->param, QV_TAG_KIND_STAMP};
  p.param.pdm = &copy;
  if (QVDialogBoxParam(QVModule(), QV_DLG_USERSET, hDlg, FnUserSetDialog, reinterpret_cast<LPARAM>(&p)) == IDCANCEL)
    return;
  // As in _OnChangeNameCombo, the edits are emptied before the record is replaced.
  for (INT edit : {kFile, kTextEdit, kTextShown}) SetDlgItemTextW(hDlg, edit, u"");
  *Mark(s) = copy.Stamp;
  // The store may hold other entries now, so the list is rebuilt; this also reloads the record and
  // s->shipped for the entry it names.
  _MakeStampNameCombo(hDlg, s);
  DispAll(hDlg, s);
  _OnChangeFontCombo(hDlg, s);
  LoadThumbnail(hDlg, s);
}

void _OnPushReferenceBtn(HWND hDlg, PQVSTAMPDLG s) {
  CHAR name[QV_STAMP_SOURCE_SIZE] = {};
  // The buffer starts with the current source, which the file dialog then offers as its initial
  // name.
  SourceText(Mark(s), name);
  // The filter is a list of pairs closed by an empty string: the second \0 written here ends the
  // pattern, and the literal's own terminator ends the list.
  static const char kFilter[] = "BitMap File(*.bmp)\0*.bmp\0";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hDlg;
  ofn.lpstrFilter = kFilter;
  ofn.lpstrFile = name;
  ofn.nMaxFile = sizeof name;
  ofn.lpstrTitle = "File Select";
  ofn.Flags = OFN_FILEMUSTEXIST;
  GetOpenFileNameA(&ofn);
  // Whatever the answer: Cancel leaves the name as it was.
  name[kTextChars] = 0;
  SetSource(Mark(s), name);
  SetDlgItemTextA(hDlg, kFile, name);
  LoadThumbnail(hDlg, s);
}

void _OnChangeStringEdit(HWND hDlg, PQVSTAMPDLG s) {
  // Only while it shows the source: emptying the hidden edit changes nothing.
  if (SourceEdit(s) != kTextEdit) return;
  CHAR text[QV_STAMP_SOURCE_SIZE] = {};
  GetDlgItemTextA(hDlg, kTextEdit, text, kTextChars + 1);
  SetSource(Mark(s), text);
}

// Bold (bit 0) or italic (bit 1): on only where the face has that style and
// the combination exists.
void StyleButton(HWND hDlg, PQVSTAMPDLG s, WORD bit, INT button) {
  const QVDEVFONT* f = Face(s);
  PQVSTAMPREC rec = Mark(s);
  // The button toggles. Take a face with bold and with italic but without both together: with bold
  // on, a click on italic sets both bits, the font id comes out as 0, and italic is taken off
  // again with the bold id restored. A style the face does not have is cleared.
  const BOOL available = f != nullptr && (bit == kStyleBold ? f->dwBold : f->dwItalic);
  if (available && !(rec->style & bit)) {
    rec->style = static_cast<WORD>(rec->style | bit);
    _SetCorrectFontID(s);
    if (rec->fontId == 0) {
      rec->style = static_cast<WORD>(rec->style & ~bit);
      _SetCorrectFontID(s);
    }
  } else {
    rec->style = static_cast<WORD>(rec->style & ~bit);
    _SetCorrectFontID(s);
  }
  // A clicked push button becomes the default button. Focus goes to the face list and OK is made
  // the default again, so that Enter still means OK.
  SetFocus(GetDlgItem(hDlg, kFaces));
  QVDlgSend(hDlg, button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  QVDlgSend(hDlg, IDOK, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  // The button comes up when the click ends, so the held look is set again from the record.
  _DispFontButton(hDlg, s);
}

void _OnPushBoldBtn(HWND hDlg, PQVSTAMPDLG s) { StyleButton(hDlg, s, kStyleBold, kBold); }
void _OnPushItalicBtn(HWND hDlg, PQVSTAMPDLG s) { StyleButton(hDlg, s, kStyleItalic, kItalic); }

void _OnChangeDegreeCombo(HWND hDlg, PQVSTAMPREC rec) {
  const LRESULT at = QVDlgSend(hDlg, kAngles, CB_GETCURSEL);
  WCHAR text[16] = {};
  // The text is read back and parsed, not derived from the row; the length check keeps it within
  // the buffer with its terminator.
  if (at < 0 || QVDlgSend(hDlg, kAngles, CB_GETLBTEXTLEN, static_cast<WPARAM>(at)) >= 16) return;
  QVDlgSend(hDlg, kAngles, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
  char narrow[16] = {};
  // A character outside ASCII becomes '?', which strtol stops at, so the test below rejects the
  // text instead of taking part of it.
  for (INT i = 0; i < 15 && text[i]; ++i) narrow[i] = text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  char* end = nullptr;
  const long v = std::strtol(narrow, &end, 10);
  // The whole text must be a number from -180 to 180; otherwise the record keeps its angle.
  if (end == narrow || *end != 0 || v < kAngleMin || v > kAngleMax) return;
  rec->angle = static_cast<SHORT>(v);
}

void _OnChangePositionCombo(HWND hDlg, PQVSTAMPDLG s) {
  const LRESULT at = QVDlgSend(hDlg, kPositions, CB_GETCURSEL);
  if (at < 0 || at >= kPositionCount) return;
  PQVSTAMPREC rec = Mark(s);
  rec->position = static_cast<WORD>(at);
  // Offsets belong to the old position and start again at 0. The new position is already in the
  // record, so the bars get its range, and leaving the centre resets the angle as well.
  rec->offsetX = rec->offsetY = 0;
  _InitOffsetScrollBar(hDlg, s);
  _DispPositionAndAngle(hDlg, rec);
}

// One step of a bar between low and high; FALSE for a code that moves nothing.
BOOL Step(INT code, INT thumb, INT low, INT high, INT* value) {
  // Page and line codes both move by 1. The result is held within low and high: at 100 a step
  // right gives 101, which becomes 100 and still returns TRUE. On FALSE the value is not written.
  INT v = *value;
  switch (code) {
    case SB_LINELEFT:
    case SB_PAGELEFT: v -= 1; break;
    case SB_LINERIGHT:
    case SB_PAGERIGHT: v += 1; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: v = thumb; break;
    case SB_LEFT: v = low; break;
    case SB_RIGHT: v = high; break;
    default: return FALSE;
  }
  *value = v < low ? low : v > high ? high : v;
  return TRUE;
}

BOOL OnScroll(HWND hDlg, PQVSTAMPDLG s, HWND bar, INT code, INT thumb) {
  PQVSTAMPREC rec = Mark(s);
  const INT id = GetDlgCtrlID(bar);
  // Here number is the id of the field that shows the value, while v is the value itself; low and
  // high keep 0 to 100 unless an offset bar replaces them.
  INT v, low = kBarMin, high = kBarMax, number;
  switch (id) {
    case kDensity: v = rec->density, number = kNumberDensity; break;
    case kSize: v = rec->size, number = kNumberSize; break;
    case kOffsetX: v = rec->offsetX, low = s->range[0], high = s->range[1], number = kNumberX; break;
    case kOffsetY: v = rec->offsetY, low = s->range[2], high = s->range[3], number = kNumberY; break;
    default: return FALSE;
  }
  if (!Step(code, thumb, low, high, &v)) return FALSE;
  // Other ids have already returned above, so the default case can only be kOffsetY.
  switch (id) {
    case kDensity: rec->density = static_cast<WORD>(v); break;  // _OnDensityBar
    case kSize: rec->size = static_cast<SHORT>(v); break;       // _OnSizeBar
    case kOffsetX: rec->offsetX = static_cast<SHORT>(v); break;  // _OnOffsetXBar
    default: rec->offsetY = static_cast<SHORT>(v); break;        // _OnOffsetYBar
  }
  SetScrollPos(bar, SB_CTL, v, TRUE);
  SetNumber(hDlg, number, v);
  return TRUE;
}

void _OnPushDefaultBtn(HWND hDlg, PQVSTAMPDLG s) {
  QVSTAMPREC def;
  // Entry 0 supplies the defaults, read into a local so that a failure changes nothing. Kind,
  // source and entryId are not copied: the user's text or file and the chosen entry stay.
  if (QVCallTAGGetSubstance(s->param.hPrinter, 0, &def, sizeof def, QV_TAG_KIND_STAMP) != 1) return;
  PQVSTAMPREC rec = Mark(s);
  rec->layer = def.layer;
  rec->fontId = def.fontId;
  rec->style = def.style;
  std::memcpy(rec->textColor, def.textColor, sizeof rec->textColor);
  rec->density = def.density;
  rec->angle = def.angle;
  rec->position = def.position;
  rec->size = def.size;
  rec->offsetX = def.offsetX;
  rec->offsetY = def.offsetY;
  _InitDensityScrollBar(hDlg, rec);
  // Runs after the position has been copied, since it checks the copied offsets against that
  // position's range.
  _InitOffsetScrollBar(hDlg, s);
  _InitSizeScrollBar(hDlg, rec);
  _DispDensity(hDlg, s);
  _DispLayout(hDlg, rec);
  _DispPositionAndAngle(hDlg, rec);
  // The face of the default's font by its exact name.
  const QVDEVFONT* f = QVDevFontGetNameByID(&s->fonts, rec->fontId);
  WCHAR face[QV_DEVFONT_FACE_CHARS + 1] = {};
  if (f != nullptr) std::memcpy(face, f->szFace, sizeof f->szFace);
  // The lookup by id gives the face itself; the lookup by name turns it into the index that
  // s->face needs. When either fails, the first face is taken, if there is one.
  const INT at = f != nullptr ? QVDevFontGetPosByName(&s->fonts, face) : -1;
  if (at >= 0) {
    s->face = at;
  } else if (s->fonts.wDevFontCount > 0) {
    s->face = 0;
    rec->fontId = s->fonts.pDevFont[0].wRegularId;
  }
  _DispFont(hDlg, s);
  _DispFontButton(hDlg, s);
  LoadThumbnail(hDlg, s);
}

// TRUE when the dialog may end.
BOOL _OnPushOKBtn(HWND hDlg, PQVSTAMPDLG s) {
  // The check below must see what the edit holds now, so it is brought into the record first.
  _StoreString(hDlg, s);
  PQVSTAMPREC rec = Mark(s);
  // An empty source is refused with the message that suits the kind, and nothing has been written
  // to the store yet.
  if (rec->source[0] == 0) {
    QVErrorDisp(rec->kind == QVSTAMP_KIND_TEXT ? kMsgEnterText : kMsgSelectFile);
    return FALSE;
  }
  HANDLE printer = s->param.hPrinter;
  CHAR name[QV_TAG_NAME_SIZE] = {};
  const INT shipped = QVCallTAGGetSubName(printer, rec->entryId, name, QV_TAG_KIND_STAMP);
  // The store gets its own copy, so what is written there can differ from the record in the
  // devmode.
  QVSTAMPREC write = *rec;
  if (rec->kind == QVSTAMP_KIND_BITMAP && shipped == 1) {
    // A shipped bitmap entry keeps its own file; the devmode carries the
    // one chosen.
    QVSTAMPREC stored;
    if (QVCallTAGGetSubstance(printer, rec->entryId, &stored, sizeof stored, QV_TAG_KIND_STAMP) == 1)
      std::memcpy(write.source, stored.source, sizeof write.source);
  }
  if (QVCallTAGSubChange(printer, rec->entryId, &write, sizeof write, QV_TAG_KIND_STAMP) != 1) {
    // The settings were not kept: say so, and leave the dialog open.
    QVErrorDisp(QV_MSG_DIALOG_ERROR);
    return FALSE;
  }
  // Set only after the store has taken the record. Any answer but 1, a failed lookup included,
  // counts as not shipped.
  s->param.pdm->dwStampShipped = shipped == 1 ? 1 : 0;
  return TRUE;
}

namespace {

BOOL OnInit(HWND hDlg, LPARAM lParam) {
  const auto* caller = reinterpret_cast<const QVDLGPARAM*>(lParam);
  // No state exists yet, so the dialog is closed with EndDialog directly; End would need a state
  // to release.
  if (caller == nullptr || caller->pdm == nullptr) {
    EndDialog(hDlg, IDCANCEL);
    return TRUE;
  }
  // GPTR zeroes the block, so the font handles start out null and End can tell which ones were
  // made.
  auto* s = static_cast<PQVSTAMPDLG>(GlobalAlloc(GPTR, sizeof(QVSTAMPDLG)));
  if (s == nullptr) {
    EndDialog(hDlg, IDCANCEL);
    return TRUE;
  }
  s->param = *caller;
  s->face = -1;
  QVStampInitDIB(&s->dib);
  SetWindowLongPtrW(hDlg, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
  vHelpInit();
  // These fields stay hidden, although SetNumber goes on writing to them.
  for (INT id : {kNumberX, kNumberY, kNumberSize, kNumberDensity}) Show(hDlg, id, FALSE);
  for (INT id : {kFile, kTextEdit, kTextShown}) {
    QVDlgSend(hDlg, id, EM_LIMITTEXT, kTextChars);
    SetDlgItemTextW(hDlg, id, u"");
  }
  PQVSTAMPREC rec = Mark(s);
  s->fonts.pdm = s->param.pdm;
  s->fonts.model = s->param.model;
  // The order matters. The font list comes first because the face combo reads it, and the entry
  // list reloads the record before the later lists select its font, angle and position. The first
  // failure skips the rest, but the dialog still opens.
  const BOOL built = QVDevFontMakeList(&s->fonts) == 1 && _MakeStampNameCombo(hDlg, s) &&
                     _MakeDeviceFontCombo(hDlg, s) && _MakeTextAngleCombo(hDlg, rec) && _MakePositionCombo(hDlg, rec);
  if (built) {
    // The face is known only now, so the font id can be matched to the record's style.
    _SetCorrectFontID(s);
    _InitFontButton(hDlg, s);
    DispAll(hDlg, s);
    LoadThumbnail(hDlg, s);
  }
  QVDlgSetPosition(hDlg);
  Redraw(hDlg);
  return TRUE;
}

BOOL End(HWND hDlg, PQVSTAMPDLG s, INT_PTR result) {
  QVDevFontFreeList(&s->fonts);
  if (s->hBold) DeleteObject(s->hBold);
  if (s->hItalic) DeleteObject(s->hItalic);
  QVStampDeleteBaseDIB(&s->dib);
  // The pointer is cleared before the block is freed, so a message that still arrives finds no
  // state and FnStampDialog returns FALSE. After this call s must not be used.
  SetWindowLongPtrW(hDlg, GWLP_USERDATA, 0);
  GlobalFree(s);
  return QVDlgEnd(hDlg, result);
}

BOOL OnCommand(HWND hDlg, PQVSTAMPDLG s, INT id, INT code) {
  // A case that leaves the switch by break ends in Redraw, which stores the source edit and
  // repaints the preview. Cases that change nothing return at once.
  PQVSTAMPREC rec = Mark(s);
  switch (id) {
    case kEntries:
      if (code != CBN_SELCHANGE) return FALSE;
      _OnChangeNameCombo(hDlg, s);
      break;
    case kUserButton: _OnPushUserBtn(hDlg, s); break;
    case kTextRadio:
    case kBitmapRadio: {
      const WORD kind = id == kTextRadio ? QVSTAMP_KIND_TEXT : QVSTAMP_KIND_BITMAP;
      if (rec->kind == kind) return TRUE;
      // The kind is set first because the calls below choose their controls by it. The source is
      // carried over as it is and put into the edit now shown, before Redraw reads that edit back.
      rec->kind = kind;
      _DispSwitchBmpText(hDlg, s);
      _DispBmpText(hDlg, s);
      _DispDensity(hDlg, s);
      LoadThumbnail(hDlg, s);
      break;
    }
    case kFile:
      if (code != EN_SETFOCUS) return FALSE;
      SetFocus(GetDlgItem(hDlg, kReference));  // the path is chosen, not typed
      return TRUE;
    case kReference: _OnPushReferenceBtn(hDlg, s); break;
    case kTextEdit:
      if (code != EN_CHANGE) return FALSE;
      _OnChangeStringEdit(hDlg, s);
      break;
    case kTextShown:
      if (code != EN_SETFOCUS) return FALSE;
      SetFocus(GetDlgItem(hDlg, kFaces));
      return TRUE;
    case kFaces:
      if (code != CBN_SELCHANGE) return FALSE;
      _OnChangeFontCombo(hDlg, s);
      break;
    case kBold: _OnPushBoldBtn(hDlg, s); break;
    case kItalic: _OnPushItalicBtn(hDlg, s); break;
    case kAngles:
      if (code != CBN_SELCHANGE) return FALSE;
      _OnChangeDegreeCombo(hDlg, rec);
      break;
    case kPositions:
      if (code != CBN_SELCHANGE) return FALSE;
      _OnChangePositionCombo(hDlg, s);
      break;
    case kFront: rec->layer = static_cast<WORD>(rec->layer & ~QVSTAMP_LAYER_BACK); break;
    case kBack: rec->layer = static_cast<WORD>(rec->layer | QVSTAMP_LAYER_BACK); break;
    case kDefault: _OnPushDefaultBtn(hDlg, s); break;
    case kHelp:
      vShowHelp(hDlg, HELP_CONTEXT, QV_HELP_WATERMARK, s->param.hPrinter);
      return TRUE;
    case IDOK:
      // A refused OK falls through to Redraw and the dialog stays open. An accepted one must
      // return straight from End, since the state is freed by then.
      if (!_OnPushOKBtn(hDlg, s)) break;
      return End(hDlg, s, IDOK);
    case IDCANCEL: return End(hDlg, s, IDCANCEL);
    default: return FALSE;
  }
  Redraw(hDlg);
  return TRUE;
}

}  // namespace

KRT_EXPORT INT_PTR CALLBACK FnStampDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CTLCOLOREDIT) {
    // Read-only edits on light grey, the others on white.
    const INT id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
    const bool readOnly = id == kFile || id == kTextShown;
    // For this message a dialog procedure returns the brush itself. Stock brushes need no
    // deleting.
    return reinterpret_cast<INT_PTR>(GetStockObject(readOnly ? LTGRAY_BRUSH : WHITE_BRUSH));
  }
  if (INT_PTR brush = 0; QVPanelDlgColor(msg, wParam, &brush)) return brush;
  // Handled ahead of the state lookup, since OnInit is what creates the state.
  if (msg == WM_INITDIALOG) return OnInit(hDlg, lParam);
  PQVSTAMPDLG s = StateOf(hDlg);
  if (s == nullptr) return FALSE;
  switch (msg) {
    case WM_PAINT:
      // The preview is drawn from the record, so the text in the edit is stored first. Returning
      // FALSE leaves the normal painting of the dialog to the system.
      _StoreString(hDlg, s);
      QVStampDraw(hDlg, s->param.hPrinter, s);
      return FALSE;
    case WM_COMMAND: return OnCommand(hDlg, s, LOWORD(wParam), HIWORD(wParam));
    case WM_HSCROLL:
      // The thumb position arrives as 16 bits and offsets can be negative, so it is read as
      // signed: -5 comes as 0xFFFB, which would otherwise be 65531 and be held at the high end.
      if (!OnScroll(hDlg, s, reinterpret_cast<HWND>(lParam), LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam))))
        return FALSE;
      Redraw(hDlg);
      return TRUE;
    default: return FALSE;
  }
}
