// setup40's Watermark dialog: the working devmode's watermark record edited
// over the tag store's named entries, with a preview of the page.
#include <cstring>
#include <string>
#include <string_view>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt40/ui/sheet40.h"
#include "nt40/ui/stamp40.h"
#include "platform/base/globalmem.h"
#include "platform/base/heap.h"
#include "settings/fontdir.h"
#include "settings/nt40/qvsvc40.h"

namespace {

constexpr INT kChars = QV_STAMP_SOURCE_SIZE;  // text and path edits, terminator included
// Room for the longest value in the range, "-180": a sign and three digits.
constexpr INT kAngleChars = 4;
constexpr SHORT kAngleMin = -180, kAngleMax = 180;
constexpr WORD kNoFace = 0xFFFF;
constexpr UINT kMsgNoFile = 9019, kMsgNoText = 9020;
constexpr UINT kLocationFirstString = 350;
constexpr WORD kLocations = 5;
constexpr DWORD kHelpContext = 9000;
constexpr BYTE kBoldFamily = 18;
constexpr LONG kBold = 700, kRegular = 400;

// Controls of the text and of the bitmap settings, one of the two shown.
constexpr int kTextControls[] = {11806, 11807, 11813, 11814, 11815, 11816, 11817, 11818, 11819, 11820};
constexpr int kBitmapControls[] = {11832, 11833, 11834, 11835};

// Null until WM_INITDIALOG has stored the pointer, so messages sent before that find no record.
PQVUIDATA Record(HWND h) { return reinterpret_cast<PQVUIDATA>(GetWindowLongPtrW(h, GWLP_USERDATA)); }
// A reference into the working devmode: the handlers change it at once, which is why Cancel needs
// the copy made by BackupStampMark.
QVSTAMPREC& Rec(PQVUIDATA r) { return r->pDevmode->watermark; }
// Doubles as the sign that the dialog was set up; messages, commands and the closing steps test it
// before they touch fonts, store or preview.
bool Listed(const QVUIDATA* r) { return r->hFontList != nullptr; }

// The record's text or path field from an ANSI string (at most 259 bytes).
void SetSource(QVSTAMPREC* rec, const char* s) {
  // The field is cleared before s is measured, so s must not point into rec->source. Clearing it
  // whole also leaves nothing of a longer earlier text behind.
  std::memset(rec->source, 0, sizeof rec->source);
  const size_t n = std::strlen(s);
  // A string that does not fit is cut one byte short of the field, so the last byte stays zero: of
  // 300 bytes the first 259 are kept.
  std::memcpy(rec->source, s, n < sizeof rec->source ? n : sizeof rec->source - 1);
}

// Bounded by the field's size, so a field filled to its last byte without a terminator is still
// read within its limits.
std::string SourceOf(const QVSTAMPREC* rec) {
  return std::string(rec->source, strnlen(rec->source, sizeof rec->source));
}

// An edit's text in ANSI, at most 259 bytes.
std::string EditAnsi(HWND h, int id) {
  WCHAR wide[kChars] = {};
  GetDlgItemTextW(h, id, wide, kChars);
  if (wide[0] == 0) return {};
  // The converted string is a heap block freed here with QV40Free; a failed conversion gives the
  // same empty result as an empty edit.
  LPSTR ansi = QVUnicodeToMultibyte40(wide);
  if (ansi == nullptr) return {};
  // A character can take more than one byte in ANSI, so 259 wide characters may convert to more
  // than 259 bytes; the cut is made on bytes.
  std::string s(ansi, strnlen(ansi, kChars - 1));
  QV40Free(ansi);
  return s;
}

void SetEditAnsi(HWND h, int id, const std::string& s) {
  // An empty string skips the conversion, and a failed one empties the edit, so no text of an
  // earlier entry stays on show.
  LPWSTR wide = s.empty() ? nullptr : QVMultibyteToUnicode40(s.c_str());
  SetDlgItemTextW(h, id, wide != nullptr ? wide : u"");
  if (wide) QV40Free(wide);
}

// Null for a missing list as well as for an index past its end; callers have to test the result.
const QVDEVFONT* Face(const QVUIDATA* r, WORD index) {
  const auto* list = static_cast<const QVDEVFONT*>(r->pFontList);
  return list != nullptr && index < r->wFontCount ? &list[index] : nullptr;
}
const QVDEVFONT* CurrentFace(const QVUIDATA* r) { return Face(r, r->wFontCurrent); }

// The id table carries no count of its own: it is worked out from the size of its heap block, 20
// bytes giving 10 ids.
WORD FontIdCount(const QVUIDATA* r) {
  return r->pFontIds == nullptr ? 0 : static_cast<WORD>(QV40Size(r->pFontIds) / sizeof(WORD));
}

// The combo item with exactly this text, -1 when none.
INT FindExact(HWND h, int id, LPCWSTR text) {
  // Compared item by item because CB_FINDSTRINGEXACT ignores case, while here two names differing
  // in case are two faces.
  const INT n = static_cast<INT>(QVDlgSend(h, id, CB_GETCOUNT));
  for (INT i = 0; i < n; ++i) {
    // CB_GETLBTEXT takes no buffer size, so an item that would not fit with its terminator is
    // passed over before it is fetched.
    if (QVDlgSend(h, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(i)) >= QV_DEVFONT_FACE_CHARS * 2) continue;
    WCHAR item[QV_DEVFONT_FACE_CHARS * 2] = {};
    QVDlgSend(h, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    if (std::u16string_view(item) == std::u16string_view(text)) return i;
  }
  return -1;
}

void Redraw(HWND h) {
  HWND frame = GetDlgItem(h, QV_ID_STAMP_FRAME);
  InvalidateRect(frame, nullptr, TRUE);
  UpdateWindow(frame);  // the frame is erased before the preview is drawn into it
  // Sent straight to the dialog, whose WM_PAINT case draws the preview over the erased frame; a
  // posted or pending paint could come too late or not at all.
  SendMessageW(h, WM_PAINT, 0, 0);
}

// The callback QVStampShow gets for a font's metrics: it returns the resource of that id and its
// size through cb, and needs no context.
LPVOID Metrics(void*, WORD fontId, DWORD* cb) {
  LPVOID p = QVGetResource(QVModule40(), fontId, QV40RES_FONTMETRICS);
  *cb = QV40Size(p);
  return p;
}

// --- the fonts of the combo ----------------------------------------------------------

// Walks the fonts the combo offers: the model's and then each installed
// card's directory; a font of the model's for the localised set only is
// left out of the English set, and so is a font of the same face as the
// one before it.
template <class Fn>
void WalkFonts(const QVUIDATA* r, Fn&& fn) {
  // Carries the caller's function and the last name through the void pointer of the C-style
  // callback. It lives on the stack, so it is valid during the walk alone.
  struct Walk {
    Fn* fn;
    std::u16string previous;
  } walk{&fn, {}};
  auto face = [](void* ctx, LPCWSTR name, const BYTE* entry) -> BOOL {
    auto* w = static_cast<Walk*>(ctx);
    // Only neighbours are compared: the faces A, A, B, A are reported as A, B, A. Repeats further
    // apart are left to the caller, as QVMakeFontNameList does with FindExact.
    if (w->previous == name) return TRUE;
    w->previous = name;
    (*w->fn)(name, QVFontDirEntryId(entry));
    return TRUE;
  };
  QVForEachPrinterFace(r, face, &walk);
}

// Counts with the same walk that later fills the id table, so a table of this many entries matches
// what QVMakeFontNameList stores.
WORD QVGetFontNumber(HWND, PQVUIDATA r) {
  WORD n = 0;
  WalkFonts(r, [&](LPCWSTR, WORD) { ++n; });
  return n;
}

// Fills the combo with each face once and the id table with every font;
// an item's data is the table index of its font.
void QVMakeFontNameList(HWND h, PQVUIDATA r, WORD* table) {
  QVDlgSend(h, QV_ID_STAMP_FONT, CB_RESETCONTENT);
  // The capacity is read from r->pFontIds, so table must already be stored there when this is
  // called.
  const WORD capacity = FontIdCount(r);
  WORD k = 0;
  WalkFonts(r, [&](LPCWSTR face, WORD id) {
    // Guards the table should this walk yield more fonts than the counting one did.
    if (k >= capacity) return;
    table[k] = id;
    // A face met again gets a table entry but no new item. With fonts A=10, B=11, A=12 the table
    // is 10, 11, 12, item A carries index 0 and item B index 1. Item positions and table indexes
    // therefore differ, and the item data links them.
    if (FindExact(h, QV_ID_STAMP_FONT, face) < 0) {
      const LRESULT at = QVDlgSend(h, QV_ID_STAMP_FONT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face));
      if (at >= 0) QVDlgSend(h, QV_ID_STAMP_FONT, CB_SETITEMDATA, static_cast<WPARAM>(at), k);
    }
    ++k;
  });
}

// An index outside the table gives font id 0, which the callers' style lookup also uses for no
// font.
WORD QVGetFontID(WORD index, const WORD* table, WORD count) { return index < count ? table[index] : 0; }

// Derives the font id from the current face and the record's style. Without a current face the id
// stays as it is; a style the face lacks can make it 0, which OnChangeStyle tests for.
void SetCorrectFontID(PQVUIDATA r) {
  const QVDEVFONT* f = CurrentFace(r);
  if (f == nullptr) return;
  QVSTAMPREC& rec = Rec(r);
  rec.fontId = QVDevFontStyleId(f, rec.style);
}

void InitFontButton(HWND h, PQVUIDATA r) {
  LOGFONTW lf{};
  // The buttons take their height from the dialog's own font; when the dialog reports none, the
  // zeroed LOGFONT asks for a default height.
  if (auto font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)); font != nullptr)
    GetObjectW(font, sizeof lf, &lf);
  lf.lfWeight = kBold;
  lf.lfPitchAndFamily = kBoldFamily;
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  // The copy includes the terminator: 16 characters, 32 bytes, in a field of 32 characters.
  std::memcpy(lf.lfFaceName, u"Times New Roman", sizeof u"Times New Roman");
  // The record owns both fonts and the buttons merely use them, so an earlier handle is deleted
  // before it is overwritten.
  if (r->hBoldFont) DeleteObject(r->hBoldFont);
  r->hBoldFont = CreateFontIndirectW(&lf);
  // The same LOGFONT serves for the italic font, so the bold weight has to be taken back first.
  lf.lfWeight = kRegular;
  lf.lfItalic = TRUE;
  if (r->hItalicFont) DeleteObject(r->hItalicFont);
  r->hItalicFont = CreateFontIndirectW(&lf);
  QVDlgSend(h, QV_ID_STAMP_BOLD, WM_SETFONT, reinterpret_cast<WPARAM>(r->hBoldFont), TRUE);
  QVDlgSend(h, QV_ID_STAMP_ITALIC, WM_SETFONT, reinterpret_cast<WPARAM>(r->hItalicFont), TRUE);
}

void FreeFontButtons(PQVUIDATA r) {
  if (r->hBoldFont) DeleteObject(r->hBoldFont);
  if (r->hItalicFont) DeleteObject(r->hItalicFont);
  // Cleared so that InitFontButton, when the dialog is opened again on this record, does not
  // delete the handles a second time.
  r->hBoldFont = r->hItalicFont = nullptr;
}

// The B and I buttons as plain push buttons, OK the default one again.
void ResetButtonStyles(HWND h) {
  QVDlgSend(h, QV_ID_STAMP_BOLD, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  QVDlgSend(h, QV_ID_STAMP_ITALIC, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SendMessageW(h, DM_SETDEFID, IDOK, 0);
}

// The pressed look comes from the record's style, the enabled state from what the current face
// offers; with no current face both buttons are disabled.
void ShowStyleButtons(HWND h, PQVUIDATA r) {
  const WORD style = Rec(r).style;
  QVDlgSend(h, QV_ID_STAMP_BOLD, BM_SETSTATE, (style & QVSTAMP_STYLE_BOLD) ? TRUE : FALSE);
  QVDlgSend(h, QV_ID_STAMP_ITALIC, BM_SETSTATE, (style & QVSTAMP_STYLE_ITALIC) ? TRUE : FALSE);
  const QVDEVFONT* f = CurrentFace(r);
  QVDlgEnable(h, QV_ID_STAMP_BOLD, f != nullptr && f->dwBold);
  QVDlgEnable(h, QV_ID_STAMP_ITALIC, f != nullptr && f->dwItalic);
}

void DispFontButton(HWND h, PQVUIDATA r) {
  // The focus moves first: ShowStyleButtons may disable the button that holds it, and a disabled
  // control with the focus would leave the keyboard dead.
  SetFocus(GetDlgItem(h, QV_ID_STAMP_FONT));
  ShowStyleButtons(h, r);
}

// --- the controls from the record ----------------------------------------------------

void InitializeSeting(HWND h, PQVUIDATA r);

// Lists the store's entries and then loads the record's entry anew, so edits not yet stored are
// replaced. It ends in InitializeSeting, which also picks the current face; callers that need that
// face have to come after it.
BOOL MakeStampNameCombo(HWND h, PQVUIDATA r) {
  WORD n = 0;
  WORD* ids = QVStampIds(r, QVTAG_KIND_STAMP, &n);
  if (ids == nullptr) return FALSE;
  QVSTAMPREC& rec = Rec(r);
  QVDlgSend(h, QV_ID_STAMP_NAME, CB_RESETCONTENT);
  INT selected = -1;
  for (WORD i = 0; i < n; ++i) {
    if (ids[i] == 0) continue;  // the default layout, never listed
    CHAR name[QVTAG_NAME_SIZE] = {};
    r->tag.pfnGetSubName(r->hTag, ids[i], name, QVTAG_KIND_STAMP);
    // Forces a terminator in case the name fills the whole buffer.
    name[QVTAG_NAME_SIZE - 1] = 0;
    LPWSTR wide = QVMultibyteToUnicode40(name);
    if (wide == nullptr) continue;
    const LRESULT at = QVDlgSend(h, QV_ID_STAMP_NAME, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide));
    QV40Free(wide);
    if (at < 0) continue;
    // The entry id travels as item data because entry 0 and failed names are skipped, so positions
    // do not match ids.
    QVDlgSend(h, QV_ID_STAMP_NAME, CB_SETITEMDATA, static_cast<WPARAM>(at), ids[i]);
    if (ids[i] == rec.entryId) selected = static_cast<INT>(at);
  }
  QV40Free(ids);
  QVDlgSend(h, QV_ID_STAMP_NAME, CB_SETCURSEL, static_cast<WPARAM>(selected < 0 ? 0 : selected));
  QVStampReadEntry(r, rec.entryId, &rec);
  // A shipped entry keeps its kind.
  const bool shipped = QVStampShipped(r, rec.entryId) != FALSE;
  const bool bitmap = rec.kind == QVSTAMP_KIND_BITMAP, text = rec.kind == QVSTAMP_KIND_TEXT;
  // Density can be set for text and for shipped bitmaps. A shipped bitmap entry thus has the bar
  // and the bitmap radio enabled but not the text radio; a user's bitmap entry has both radios
  // enabled but not the bar.
  QVDlgEnable(h, QV_ID_STAMP_DENSITY, text || (bitmap && shipped));
  QVDlgEnable(h, QV_ID_STAMP_BITMAPKIND, !shipped || bitmap);
  QVDlgEnable(h, QV_ID_STAMP_TEXTKIND, !shipped || text);
  InitializeSeting(h, r);
  return TRUE;
}

void InitializeTypeRadio(HWND h, PQVUIDATA r) {
  const bool bitmap = Rec(r).kind == QVSTAMP_KIND_BITMAP;
  CheckDlgButton(h, QV_ID_STAMP_BITMAPKIND, bitmap ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(h, QV_ID_STAMP_TEXTKIND, Rec(r).kind == QVSTAMP_KIND_TEXT ? BST_CHECKED : BST_UNCHECKED);
}

void InitializeDensityBar(HWND h, PQVUIDATA r) {
  const QVSTAMPREC& rec = Rec(r);
  // The range goes before the position, since a trackbar clamps a position to the range it has at
  // that moment.
  QVDlgSend(h, QV_ID_STAMP_DENSITY, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
  QVDlgSend(h, QV_ID_STAMP_DENSITY, TBM_SETPAGESIZE, 0, 1);
  QVDlgSend(h, QV_ID_STAMP_DENSITY, TBM_SETPOS, TRUE, rec.density);
  const bool shipped = QVStampShipped(r, rec.entryId) != FALSE;
  const bool on = rec.kind == QVSTAMP_KIND_TEXT || (rec.kind == QVSTAMP_KIND_BITMAP && shipped);
  for (int id : {11808, 11809, QV_ID_STAMP_DENSITY}) QVDlgEnable(h, id, on);
}

void MakePositionCombo(HWND h, PQVUIDATA r) {
  QVDlgSend(h, QV_ID_STAMP_LOCATION, CB_RESETCONTENT);
  for (WORD i = 0; i < kLocations; ++i) {
    WCHAR text[64] = {};
    QVLoadString(QVModule40(), static_cast<INT>(kLocationFirstString + i), text, 64, QVUIEnglish(r));
    const LRESULT at = QVDlgSend(h, QV_ID_STAMP_LOCATION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (at >= 0) QVDlgSend(h, QV_ID_STAMP_LOCATION, CB_SETITEMDATA, static_cast<WPARAM>(at), i);
  }
  // The position is used directly as item index, and OnChangePositionCombo reads it back the same
  // way, so the strings from 350 to 354 must stay in the order they are added.
  QVDlgSend(h, QV_ID_STAMP_LOCATION, CB_SETCURSEL, Rec(r).position);
}

void InitializeOffsetBar(HWND h, PQVUIDATA r) {
  QVSTAMPREC& rec = Rec(r);
  SHORT range[4];
  // Filled as lowest and highest x, then lowest and highest y, for the record's position; call
  // this again whenever the position changes.
  QVStampOffsetRange(rec.position, range);
  // An offset outside the range goes back to 0, not to the nearest end: with a range of -50 to 50,
  // 60 becomes 0. The record itself is changed, not just the bar.
  if (rec.offsetX < range[0] || rec.offsetX > range[1]) rec.offsetX = 0;
  if (rec.offsetY < range[2] || rec.offsetY > range[3]) rec.offsetY = 0;
  const struct {
    int id;
    SHORT lo, hi, pos;
  } bars[] = {{QV_ID_STAMP_XOFFSET, range[0], range[1], rec.offsetX}, {QV_ID_STAMP_YOFFSET, range[2], range[3], rec.offsetY}};
  for (const auto& b : bars) {
    // Both ends are packed as 16-bit words and read back signed by the trackbar: -50 travels as
    // 0xFFCE.
    QVDlgSend(h, b.id, TBM_SETRANGE, TRUE, MAKELONG(static_cast<WORD>(b.lo), static_cast<WORD>(b.hi)));
    QVDlgSend(h, b.id, TBM_SETPAGESIZE, 0, 1);
    QVDlgSend(h, b.id, TBM_SETPOS, TRUE, b.pos);
  }
}

void InitializeSizeBar(HWND h, PQVUIDATA r) {
  QVDlgSend(h, QV_ID_STAMP_SIZE, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
  QVDlgSend(h, QV_ID_STAMP_SIZE, TBM_SETPAGESIZE, 0, 1);
  QVDlgSend(h, QV_ID_STAMP_SIZE, TBM_SETPOS, TRUE, Rec(r).size);
}

void InitializeArrangement(HWND h, PQVUIDATA r) {
  // The layer is a set of bits; a clear back bit means in front.
  const bool back = (Rec(r).layer & QVSTAMP_LAYER_BACK) != 0;
  CheckDlgButton(h, QV_ID_STAMP_FRONT, back ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(h, QV_ID_STAMP_BACK, back ? BST_CHECKED : BST_UNCHECKED);
}

// Fills the text or bitmap settings, the font combo, the style buttons and the angle. It also
// writes to the record: a shipped bitmap's name becomes a full path, and the angle is cleared for
// a mark off the centre.
void InitializeSeting(HWND h, PQVUIDATA r) {
  QVSTAMPREC& rec = Rec(r);
  QVDlgSend(h, QV_ID_STAMP_TEXT, EM_LIMITTEXT, kChars);
  QVDlgSend(h, QV_ID_STAMP_FILE, EM_LIMITTEXT, kChars);
  const bool shipped = QVStampShipped(r, rec.entryId) != FALSE;
  if (shipped && rec.kind == QVSTAMP_KIND_BITMAP) {
    // A shipped bitmap is named relative to the driver directory's "2"
    // folder; the user sees no path and cannot change it.
    SetDlgItemTextW(h, QV_ID_STAMP_FILE, u"");
    LPSTR full = QVMakeFullPath(SourceOf(&rec).c_str());
    if (full == nullptr) return;
    // A full path longer than the field would name another file: none then.
    SetSource(&rec, std::strlen(full) < sizeof rec.source ? full : "");
    // The path comes in global memory, unlike the strings of the converters, which go back through
    // QV40Free.
    GlobalFree(full);
  } else if (rec.kind == QVSTAMP_KIND_TEXT) {
    SetEditAnsi(h, QV_ID_STAMP_TEXT, SourceOf(&rec));
  } else if (rec.kind == QVSTAMP_KIND_BITMAP) {
    SetEditAnsi(h, QV_ID_STAMP_FILE, SourceOf(&rec));
  }
  for (int id : {QV_ID_STAMP_TEXT, QV_ID_STAMP_FILE, QV_ID_STAMP_REFERENCE}) QVDlgEnable(h, id, !shipped);

  // The font combo and its id table.
  const WORD count = QVGetFontNumber(h, r);
  // The new table is made before the old one is freed, so a failed allocation leaves pFontIds
  // pointing at a valid table.
  auto* table = static_cast<WORD*>(QV40Alloc(static_cast<ULONG>(count) * sizeof(WORD)));
  if (table == nullptr) return;
  if (r->pFontIds) QV40Free(r->pFontIds);
  // Stored before the list is made, because QVMakeFontNameList takes its capacity from this
  // pointer.
  r->pFontIds = table;
  QVMakeFontNameList(h, r, table);
  // Goes from the record's font id to the face that carries it and on to the face's place in the
  // device list; an id no face carries falls back to the first face.
  const QVDEVFONT* carrying = QVDevFontGetNameByID(r, rec.fontId);
  const INT pos = carrying != nullptr ? QVDevFontGetPosByName(r, carrying->szFace) : 0;
  r->wFontCurrent = static_cast<WORD>(pos < 0 ? 0 : pos);
  const QVDEVFONT* current = CurrentFace(r);
  // The combo item of that face by its name: the combo lists each face once.
  QVDlgSend(h, QV_ID_STAMP_FONT, CB_SETCURSEL,
       static_cast<WPARAM>(current != nullptr ? FindExact(h, QV_ID_STAMP_FONT, current->szFace) : -1));

  ResetButtonStyles(h);
  ShowStyleButtons(h, r);

  // The angle: only a centred mark is turned.
  QVDlgSend(h, QV_ID_STAMP_ANGLE, EM_LIMITTEXT, kAngleChars);
  HWND angle = GetDlgItem(h, QV_ID_STAMP_ANGLE);
  // Tying the up-down to its buddy writes the up-down's position there,
  // which the edit reports as a typed angle: the record's is put back.
  const SHORT kept = rec.angle;
  if (reinterpret_cast<HWND>(QVDlgSend(h, QV_ID_STAMP_ANGLESPIN, UDM_GETBUDDY)) != angle)
    QVDlgSend(h, QV_ID_STAMP_ANGLESPIN, UDM_SETBUDDY, reinterpret_cast<WPARAM>(angle));
  // UDM_SETRANGE wants the maximum in the low word and the minimum in the high one; -180 is packed
  // as 0xFF4C.
  QVDlgSend(h, QV_ID_STAMP_ANGLESPIN, UDM_SETRANGE, 0, MAKELONG(kAngleMax, static_cast<WORD>(kAngleMin)));
  rec.angle = kept;
  if (rec.position != QVSTAMP_POS_CENTRE) rec.angle = 0;
  QVDlgEnable(h, QV_ID_STAMP_ANGLE, rec.position == QVSTAMP_POS_CENTRE);
  // The record already holds this angle when the up-down writes it into the edit, so
  // OnAngleEditWillChange finds no difference and returns.
  QVDlgSend(h, QV_ID_STAMP_ANGLESPIN, UDM_SETPOS, 0, MAKELONG(static_cast<WORD>(rec.angle), 0));

  const bool text = rec.kind == QVSTAMP_KIND_TEXT, bitmap = rec.kind == QVSTAMP_KIND_BITMAP;
  // Each set is shown for its own kind alone; a record of neither kind hides both.
  for (int id : kTextControls) ShowWindow(GetDlgItem(h, id), text ? SW_SHOW : SW_HIDE);
  for (int id : kBitmapControls) ShowWindow(GetDlgItem(h, id), bitmap ? SW_SHOW : SW_HIDE);
}

void BackupStampMark(PQVUIDATA r) {
  // The copy lives on the record's heap and is freed there by the next backup or by
  // RestoreStampMark.
  auto* copy = static_cast<PQVSTAMPREC>(HeapAlloc(r->hHeap, 0, sizeof(QVSTAMPREC)));
  if (copy == nullptr) return;  // the earlier backup stays
  *copy = Rec(r);
  if (r->pStampBackup) HeapFree(r->hHeap, 0, r->pStampBackup);
  r->pStampBackup = copy;
}

// With cancel the record gets its backup again; without it the record is written to the tag store
// under its entry id. The backup is freed in both cases, so this is called once, when the dialog
// ends.
void RestoreStampMark(PQVUIDATA r, BOOL cancel) {
  QVSTAMPREC& rec = Rec(r);
  if (cancel) {
    if (r->pStampBackup) rec = *r->pStampBackup;
  } else if (r->tag.pfnSubChange != nullptr && r->hTag != nullptr) {
    QVSTAMPREC stored;
    if (QVStampShipped(r, rec.entryId) && rec.kind == QVSTAMP_KIND_BITMAP && QVStampReadEntry(r, rec.entryId, &stored)) {
      // The entry keeps its file name relative to the driver directory.
      std::memcpy(rec.source, stored.source, sizeof rec.source);
    }
    r->tag.pfnSubChange(r->hTag, rec.entryId, &rec, sizeof rec, QVTAG_KIND_STAMP);
  }
  if (r->pStampBackup) HeapFree(r->hHeap, 0, r->pStampBackup);
  r->pStampBackup = nullptr;
}

// The controls and the preview from the record after it changed as a whole.
void ShowRecord(HWND h, PQVUIDATA r) {
  // Comes before the preview is read: this step turns a shipped bitmap's name into the full path
  // that InitializeShowStampMark loads from. The offset bar likewise settles the offsets before
  // anything is drawn.
  InitializeSeting(h, r);
  InitializeDensityBar(h, r);
  MakePositionCombo(h, r);
  InitializeOffsetBar(h, r);
  InitializeSizeBar(h, r);
  InitializeArrangement(h, r);
  InitializeShowStampMark(h, r);
}

// --- the handlers ----------------------------------------------------------------------

void OnChangeNameCombo(HWND h, PQVUIDATA r) {
  // Emptied before the entry is read: clearing a single-line text edit raises EN_CHANGE, whose
  // handler empties the record's source, and the entry read afterwards fills it again.
  SetDlgItemTextW(h, QV_ID_STAMP_FILE, u"");
  SetDlgItemTextW(h, QV_ID_STAMP_TEXT, u"");
  const LRESULT sel = QVDlgSend(h, QV_ID_STAMP_NAME, CB_GETCURSEL);
  if (sel >= 0) {
    const WORD id = static_cast<WORD>(QVDlgSend(h, QV_ID_STAMP_NAME, CB_GETITEMDATA, static_cast<WPARAM>(sel)));
    QVStampReadEntry(r, id, &Rec(r));
  }
  MakeStampNameCombo(h, r);
  InitializeTypeRadio(h, r);
  ShowRecord(h, r);
}

void OnPushPresetButton(HWND h, PQVUIDATA r) {
  // Any result but 1 leaves the name combo and the record untouched; after 1 the entries are
  // listed and the record's entry is loaded anew.
  if (OpenPresetDialog(h, r) != 1) return;
  MakeStampNameCombo(h, r);
  InitializeShowStampMark(h, r);
}

void OnCheckTypeRadio(HWND h, PQVUIDATA r, WORD id) {
  // The record has one source field for both kinds, while each edit keeps its own content. Copying
  // from the edit of the chosen kind lets the user switch from text to bitmap and back without
  // losing either.
  const std::string text = EditAnsi(h, QV_ID_STAMP_TEXT), file = EditAnsi(h, QV_ID_STAMP_FILE);
  QVSTAMPREC& rec = Rec(r);
  if (id == QV_ID_STAMP_TEXTKIND) {
    SetSource(&rec, text.c_str());
    rec.kind = QVSTAMP_KIND_TEXT;
    DispFontButton(h, r);
  } else {
    SetSource(&rec, file.c_str());
    rec.kind = QVSTAMP_KIND_BITMAP;
  }
  InitializeTypeRadio(h, r);
  InitializeSeting(h, r);
  InitializeDensityBar(h, r);
  BackupStampMark(r);  // Cancel from here on returns to this kind
  InitializeShowStampMark(h, r);
}

// Runs on each change of the edit, so the record follows the typing and the OK check sees the
// current text.
void OnChangeStringEdit(HWND h, PQVUIDATA r) { SetSource(&Rec(r), EditAnsi(h, QV_ID_STAMP_TEXT).c_str()); }

// The path is chosen through the file dialog only.
void OnChangeFileEdit(HWND h, PQVUIDATA) {
  QVDlgSend(h, QV_ID_STAMP_FILE, EM_UNDO);
  // The focus is handed on to the browse button at once, so the path edit never keeps it for
  // typing.
  SetFocus(GetDlgItem(h, QV_ID_STAMP_REFERENCE));
}

void OnChangeFontTypeCombo(HWND h, PQVUIDATA r) {
  const LRESULT k = QVDlgSend(h, QV_ID_STAMP_FONT, CB_GETCURSEL);
  if (k < 0 || QVDlgSend(h, QV_ID_STAMP_FONT, CB_GETLBTEXTLEN, static_cast<WPARAM>(k)) >= QV_DEVFONT_FACE_CHARS * 2)
    return;
  QVSTAMPREC& rec = Rec(r);
  // The item data is an index into the id table, not the item's position and not the face's place
  // in the device list.
  const WORD index = static_cast<WORD>(QVDlgSend(h, QV_ID_STAMP_FONT, CB_GETITEMDATA, static_cast<WPARAM>(k)));
  rec.fontId = QVGetFontID(index, static_cast<const WORD*>(r->pFontIds), FontIdCount(r));
  WCHAR face[QV_DEVFONT_FACE_CHARS * 2] = {};
  QVDlgSend(h, QV_ID_STAMP_FONT, CB_GETLBTEXT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(face));
  const INT pos = QVDevFontGetPosByName(r, face);
  r->wFontCurrent = pos < 0 ? kNoFace : static_cast<WORD>(pos);
  // The earlier style may not exist in the new face, so each choice starts from regular.
  rec.style = 0;
  // A face of one style is taken in that style.
  if (const QVDEVFONT* f = CurrentFace(r); f != nullptr && f->wRegularId == 0)
    QVDevFontSingleStyle(f, &rec.style, &rec.fontId);
  DispFontButton(h, r);
}

// The B and I buttons: a style switched on that the face lacks together
// with the other one is switched off again.
void OnChangeStyle(HWND h, PQVUIDATA r, WORD bit, WORD button) {
  QVSTAMPREC& rec = Rec(r);
  const QVDEVFONT* f = CurrentFace(r);
  const bool has = f != nullptr && (bit == QVSTAMP_STYLE_BOLD ? f->dwBold : f->dwItalic);
  // A second click on a style switches it off, and a style the face does not offer is never left
  // on.
  if (!has || (rec.style & bit)) {
    rec.style = static_cast<WORD>(rec.style & ~bit);
  } else {
    rec.style = static_cast<WORD>(rec.style | bit);
    // Tries the combination. For an italic face without a bold italic, a click on B sets both
    // bits, the lookup gives id 0, bold is taken off again, and the last line of the function
    // restores the italic id.
    SetCorrectFontID(r);
    if (rec.fontId == 0) rec.style = static_cast<WORD>(rec.style & ~bit);
  }
  SetFocus(GetDlgItem(h, QV_ID_STAMP_FONT));
  ResetButtonStyles(h);
  // These are plain push buttons, which spring back after a click; the pressed look has to be set
  // again each time, after the style reset.
  QVDlgSend(h, button, BM_SETSTATE, (rec.style & bit) ? TRUE : FALSE);
  SetCorrectFontID(r);
}

void OnAngleEditWillChange(HWND h, PQVUIDATA r) {
  BOOL number = FALSE;
  // Text that is not a number, such as an empty edit or a lone minus sign, reads as 0 and is taken
  // as that angle.
  const INT v = static_cast<INT>(GetDlgItemInt(h, QV_ID_STAMP_ANGLE, &number, TRUE));
  if (v < kAngleMin || v > kAngleMax) {
    // A value out of range, 200 for instance, is undone in the edit and never reaches the record.
    QVDlgSend(h, QV_ID_STAMP_ANGLE, EM_UNDO);
    return;
  }
  // The handler is called for every notification of the edit; stopping here on an unchanged angle
  // spares reading the bitmap again.
  if (Rec(r).angle == v) return;
  Rec(r).angle = static_cast<SHORT>(v);
  InitializeShowStampMark(h, r);
}

void OnPushRefferenceButton(HWND h, PQVUIDATA r) {
  QVSTAMPREC& rec = Rec(r);
  CHAR file[kChars] = {};
  // Copies 259 bytes into a zeroed buffer of 260, so the path the dialog starts with is
  // terminated.
  std::memcpy(file, rec.source, sizeof file - 1);
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = h;
  // Pairs of name and pattern, each ended by a zero; the literal's own terminator supplies the
  // second zero that closes the list.
  ofn.lpstrFilter = "BitMap File(*.bmp)\0*.bmp\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = kChars - 1;
  ofn.lpstrTitle = "File Select";
  ofn.Flags = OFN_FILEMUSTEXIST;
  GetOpenFileNameA(&ofn);
  file[kChars - 1] = 0;
  SetSource(&rec, file);
  SetEditAnsi(h, QV_ID_STAMP_FILE, file);
  InitializeShowStampMark(h, r);
}

void OnChangePositionCombo(HWND h, PQVUIDATA r) {
  const LRESULT sel = QVDlgSend(h, QV_ID_STAMP_LOCATION, CB_GETCURSEL);
  if (sel < 0) return;
  QVSTAMPREC& rec = Rec(r);
  rec.position = static_cast<WORD>(sel);
  if (rec.position != QVSTAMP_POS_CENTRE) rec.angle = 0;
  QVDlgEnable(h, QV_ID_STAMP_ANGLE, rec.position == QVSTAMP_POS_CENTRE);
  QVDlgSend(h, QV_ID_STAMP_ANGLESPIN, UDM_SETPOS, 0, MAKELONG(static_cast<WORD>(rec.angle), 0));
  // Offsets belong to the position they were set for, as the range depends on it; they are cleared
  // before the bars take the new range.
  rec.offsetX = rec.offsetY = 0;
  InitializeOffsetBar(h, r);
}

void OnChangeArrangementRadio(HWND, PQVUIDATA r, WORD id) {
  WORD& layer = Rec(r).layer;
  // Only the back bit changes; other bits of the layer are kept.
  layer = static_cast<WORD>(id == QV_ID_STAMP_BACK ? (layer | QVSTAMP_LAYER_BACK) : (layer & ~QVSTAMP_LAYER_BACK));
}

void OnPushStampDefaultButton(HWND h, PQVUIDATA r) {
  QVSTAMPREC def;
  // Entry 0 is the default layout that the name combo leaves out. If it cannot be read, the record
  // stays as it is.
  if (!QVStampReadEntry(r, 0, &def)) return;
  QVSTAMPREC& rec = Rec(r);  // its id, kind and text or path stay
  rec.layer = def.layer;
  std::memcpy(rec.textColor, def.textColor, sizeof rec.textColor);
  rec.density = def.density;
  rec.angle = def.angle;
  rec.position = def.position;
  rec.size = def.size;
  rec.offsetX = def.offsetX;
  rec.offsetY = def.offsetY;
  rec.fontId = def.fontId;
  rec.style = 0;
  // No face counts as current until InitializeSeting, called through ShowRecord, finds the one
  // that carries the default font id.
  r->wFontCurrent = kNoFace;
  ShowRecord(h, r);
}

void OnScroll(HWND h, PQVUIDATA r, HWND control) {
  QVSTAMPREC& rec = Rec(r);
  const int id = GetDlgCtrlID(control);
  if (id == QV_ID_STAMP_ANGLESPIN) {
    // The up-down gives its position in the low word, and the cast to SHORT brings the sign back:
    // 0xFFA6 is -90.
    rec.angle = static_cast<SHORT>(LOWORD(SendMessageW(control, UDM_GETPOS, 0, 0)));
    return;
  }
  const LONG pos = static_cast<LONG>(SendMessageW(control, TBM_GETPOS, 0, 0));
  switch (id) {
    case QV_ID_STAMP_DENSITY:
      // Scroll messages repeat at the same position, and only a real change is worth working the
      // density into the bitmap again. The other bars need no such step: the redraw after OnScroll
      // reads their values from the record.
      if (rec.density != pos) {
        rec.density = static_cast<WORD>(pos);
        DensityControl(h, r);
      }
      break;
    case QV_ID_STAMP_XOFFSET: rec.offsetX = static_cast<SHORT>(pos); break;
    case QV_ID_STAMP_YOFFSET: rec.offsetY = static_cast<SHORT>(pos); break;
    case QV_ID_STAMP_SIZE: rec.size = static_cast<SHORT>(pos); break;
    default: break;
  }
}

// Ends the dialog after OK or Cancel. With no device faces listed nothing
// was set up, backed up or shown: the record and the store stay as they
// were.
void EndStampDialog(HWND h, PQVUIDATA r, bool ok) {
  if (Listed(r)) {
    if (ok) {
      // Comes before RestoreStampMark, which puts a shipped bitmap's relative name back into the
      // record and writes the entry.
      StampBitMapMoving(h, r);
      RestoreStampMark(r, FALSE);
    } else {
      RestoreStampMark(r, TRUE);
    }
    QVDevFontFreeList(r);
    FreeFontButtons(r);
    vHelpDone(h);
  }
  // The result is 1 for OK and Cancel alike, so the caller cannot tell them apart by it.
  EndDialog(h, 1);
}

// The dialog's commands: control, notification (kAnyCode: any) and handler.
constexpr WORD kAnyCode = 0xFFFF;
struct Command {
  WORD id, code;
  // The last argument is the control's id, which lets one handler serve a pair of buttons.
  void (*fn)(HWND, PQVUIDATA, WORD);
};
// Searched from the top, first match wins. The lambdas capture nothing, so they convert to plain
// function pointers and adapt handlers that take no id.
const Command kCommands[] = {
    {QV_ID_STAMP_NAME, CBN_SELCHANGE, [](HWND h, PQVUIDATA r, WORD) { OnChangeNameCombo(h, r); }},
    {QV_ID_STAMP_TEXTKIND, BN_CLICKED, OnCheckTypeRadio},
    {QV_ID_STAMP_BITMAPKIND, BN_CLICKED, OnCheckTypeRadio},
    {QV_ID_STAMP_FONT, CBN_SELCHANGE, [](HWND h, PQVUIDATA r, WORD) { OnChangeFontTypeCombo(h, r); }},
    {QV_ID_STAMP_LOCATION, CBN_SELCHANGE, [](HWND h, PQVUIDATA r, WORD) { OnChangePositionCombo(h, r); }},
    {QV_ID_STAMP_TEXT, EN_CHANGE, [](HWND h, PQVUIDATA r, WORD) { OnChangeStringEdit(h, r); }},
    {QV_ID_STAMP_ANGLE, kAnyCode, [](HWND h, PQVUIDATA r, WORD) { OnAngleEditWillChange(h, r); }},
    {QV_ID_STAMP_BOLD, kAnyCode, [](HWND h, PQVUIDATA r, WORD id) { OnChangeStyle(h, r, QVSTAMP_STYLE_BOLD, id); }},
    {QV_ID_STAMP_ITALIC, kAnyCode,
     [](HWND h, PQVUIDATA r, WORD id) { OnChangeStyle(h, r, QVSTAMP_STYLE_ITALIC, id); }},
    {QV_ID_STAMP_PRESET, BN_CLICKED, [](HWND h, PQVUIDATA r, WORD) { OnPushPresetButton(h, r); }},
    {QV_ID_STAMP_FRONT, BN_CLICKED, OnChangeArrangementRadio},
    {QV_ID_STAMP_BACK, BN_CLICKED, OnChangeArrangementRadio},
    {QV_ID_STAMP_FILE, EN_SETFOCUS, [](HWND h, PQVUIDATA r, WORD) { OnChangeFileEdit(h, r); }},
    {QV_ID_STAMP_REFERENCE, BN_CLICKED, [](HWND h, PQVUIDATA r, WORD) { OnPushRefferenceButton(h, r); }},
    {QV_ID_STAMP_DEFAULT, BN_CLICKED, [](HWND h, PQVUIDATA r, WORD) { OnPushStampDefaultButton(h, r); }},
};

bool OnCommand(HWND h, PQVUIDATA r, WORD id, WORD code) {
  if (id == IDOK) {
    const QVSTAMPREC& rec = Rec(r);
    // OK is refused for a mark without text or file, and the dialog stays open; with no faces
    // listed the test is skipped, so the empty dialog can still be closed.
    if (Listed(r) && rec.source[0] == 0) {
      QVStampMessage(h, r, 0, rec.kind == QVSTAMP_KIND_TEXT ? kMsgNoText : kMsgNoFile, MB_OK);
      return true;
    }
    EndStampDialog(h, r, true);
    return true;
  }
  if (id == IDCANCEL) {
    EndStampDialog(h, r, false);
    return true;
  }
  // Placed after OK and Cancel, which must work even in a dialog that was never set up.
  if (!Listed(r)) return false;
  if (id == QV_ID_STAMP_HELP) {
    vShowHelp(h, HELP_CONTEXT, kHelpContext, r->hPrinter);
    return true;
  }
  for (const Command& c : kCommands)
    if (c.id == id && (c.code == kAnyCode || c.code == code)) {
      c.fn(h, r, id);
      // The handlers change the record and the preview bitmap; drawing is done once, here.
      Redraw(h);
      return true;
    }
  return false;
}

}  // namespace

BOOL ShowStampMark(HWND h, PQVUIDATA r) {
  HWND frame = GetDlgItem(h, QV_ID_STAMP_FRAME);
  if (frame == nullptr) return FALSE;
  RECT rc{};
  GetClientRect(frame, &rc);
  const DEVMODEW& dm = r->pDevmode->dm;
  const QVSTAMPPAGE page{dm.dmOrientation, dm.dmPaperLength, dm.dmPaperWidth};
  HDC dc = GetDC(frame);
  // The client rectangle starts at 0,0, so right and bottom are the frame's width and height.
  const BOOL drawn = QVStampShow(dc, rc.right, rc.bottom, &page, &Rec(r), &r->stampDib, Metrics, nullptr);
  ReleaseDC(frame, dc);
  return drawn;
}

void InitializeShowStampMark(HWND h, PQVUIDATA r) {
  // The bitmap of the previous mark is released first, also for a text mark, which then leaves
  // none behind. Call this after a change of entry, kind or path.
  QVStampFreeDib(&r->stampDib);
  r->stampDib.ratio = 0;
  r->stampDib.shipped = QVStampShipped(r, Rec(r).entryId);
  // A text mark names no file: nothing to read.
  if (Rec(r).kind != QVSTAMP_KIND_BITMAP) return;
  HDC screen = GetDC(h);
  QVStampReadDib(screen, &Rec(r), &r->stampDib);
  ReleaseDC(h, screen);
  // A freshly read bitmap does not have the record's density yet.
  DensityControl(h, r);
}

void DensityControl(HWND h, PQVUIDATA r) {
  HDC screen = GetDC(h);
  const INT bpp = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(h, screen);
  QVStampDensity(&Rec(r), bpp, &r->stampDib);
}

INT_PTR CALLBACK fnStampDlg(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) {
    // Stored before the checks below, so that OK and Cancel still find the record when the faces
    // cannot be listed.
    SetWindowLongPtrW(h, GWLP_USERDATA, l);
    auto* r = reinterpret_cast<PQVUIDATA>(l);
    // Without the device faces the dialog stays empty.
    if (r == nullptr || r->pDevmode == nullptr || !QVDevFontMakeList(r)) return FALSE;
    MakeStampNameCombo(h, r);
    InitializeTypeRadio(h, r);
    InitializeDensityBar(h, r);
    MakePositionCombo(h, r);
    InitializeOffsetBar(h, r);
    InitializeSizeBar(h, r);
    InitializeArrangement(h, r);
    // Needs the current face, which MakeStampNameCombo has picked by way of InitializeSeting.
    SetCorrectFontID(r);
    InitFontButton(h, r);
    DispFontButton(h, r);
    // Taken after the steps above have loaded the entry and corrected offsets, angle and font id,
    // so Cancel returns to that state and not to the record as it was passed in.
    BackupStampMark(r);
    ShowStampMark(h, r);
    vHelpInit();
    InitializeShowStampMark(h, r);
    return TRUE;
  }
  PQVUIDATA r = Record(h);
  if (r == nullptr) return FALSE;
  switch (m) {
    case WM_PAINT:
      if (Listed(r)) ShowStampMark(h, r);
      // FALSE lets the default dialog procedure go on to validate the window, since no BeginPaint
      // is called here.
      return FALSE;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // l is zero when the message comes from a scroll bar of the window itself and not from a
      // control.
      if (!Listed(r) || l == 0) return FALSE;
      OnScroll(h, r, reinterpret_cast<HWND>(l));
      Redraw(h);
      return TRUE;
    case WM_COMMAND: return OnCommand(h, r, LOWORD(w), HIWORD(w)) ? TRUE : FALSE;
    case WM_HELP:
    case WM_CONTEXTMENU: QVShowControlHelp(m, w, l, StampHelpIDs, r->hPrinter); return TRUE;
    default: return FALSE;
  }
}

void OnStampMarkSetButton(HWND h, PQVUIDATA r) {
  DialogBoxParamW(QVModule40(), MAKEINTRESOURCEW(r->dwLocalised ? QV_DLG_STAMP : QV_DLG_STAMP + 1000), h, fnStampDlg,
                  reinterpret_cast<LPARAM>(r));
  // Run after Cancel too, so the sheet shows whatever the record holds now.
  InitializeStamp(h, r);
}
