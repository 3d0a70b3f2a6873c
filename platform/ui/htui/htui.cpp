// libhtui.so: the system halftone user interface on the headless dialog
// layer (see platform/ui/htui.h for what its two dialogs promise). Each
// dialog is a column of labelled edit fields with OK and Cancel; the
// values are read and checked only on OK, and written into the caller's
// block only when every one of them is valid.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/ui/dlgtemplate.h"
#include "platform/ui/htui.h"
#include "platform/ui/winuser.h"

namespace {

// Shows a block of numbers as a modal column of edit fields and copies the edited numbers back to
// the caller. Each export fills a Session with field descriptions and current values, and Run
// turns it into a template in memory and opens the dialog on it. FieldsProc reaches the same
// Session through the dialog's user data, fills the fields at the start and reads them back on OK.
// The caller's block is written only after Run returns 1, so a cancelled or refused edit changes
// nothing but the Session. The Session lives on the export's stack, which works because the dialog
// is modal.
struct Field {
  const char16_t* label;
  long long min, max;
};

// Rows stand in the order of KRT_HTUI_COLOR_FIELD, since the row index also picks the control id
// and the slot in Session::values. A row left out would still compile and leave a null label at
// the end.
const Field kColorFields[KRT_HTUI_CA_FIELDS] = {
    {u"Illuminant", 0, 8},           {u"Red gamma", 2500, 65000},      {u"Green gamma", 2500, 65000},
    {u"Blue gamma", 2500, 65000},    {u"Reference black", 0, 4000},    {u"Reference white", 6000, 10000},
    {u"Contrast", -100, 100},        {u"Brightness", -100, 100},       {u"Colorfulness", -100, 100},
    {u"Red-green tint", -100, 100},
};

// Needs more than 32 signed bits: every DWORD is a legal device value, and the range test in
// ReadFields compares in long long.
constexpr long long kDeviceMax = 0xFFFFFFFFLL;
const char16_t* const kDeviceLabels[KRT_HTUI_DEVICE_FIELDS] = {
    u"Flags",           u"Pattern size",     u"Device pixels per inch", u"Red x",           u"Red y",
    u"Red Y",           u"Green x",          u"Green y",                u"Green Y",         u"Blue x",
    u"Blue y",          u"Blue Y",           u"Cyan x",                 u"Cyan y",          u"Cyan Y",
    u"Magenta x",       u"Magenta y",        u"Magenta Y",              u"Yellow x",        u"Yellow y",
    u"Yellow Y",        u"White x",          u"White y",                u"White Y",         u"Red gamma",
    u"Green gamma",     u"Blue gamma",       u"Magenta in cyan dye",    u"Yellow in cyan dye",
    u"Cyan in magenta dye", u"Yellow in magenta dye", u"Cyan in yellow dye", u"Magenta in yellow dye",
};
// The device dialog copies the whole structure to and from an array of 33 DWORDs, so its size has
// to match the label table exactly.
static_assert(sizeof(DEVHTINFO) == KRT_HTUI_DEVICE_FIELDS * sizeof(DWORD));

// One open dialog: the fields' values in and out, and whether they may change.
struct Session {
  // Points at kColorFields or into deviceFields below; in the second case the vector must not
  // grow, and the Session must not be copied, while this is in use.
  const Field* fields;
  std::vector<Field> deviceFields;
  INT count;
  // Holds count entries before Run is called; ReadFields assigns by index and does not grow it.
  std::vector<long long> values;
  bool editable;
};

// --- the template ---------------------------------------------------------------------

constexpr SHORT kRow = 12, kLabelCx = 96, kEditX = 104, kEditCx = 56, kTop = 6, kWidth = 222;


// Shared by all labels; it stays clear of the field ids, which end at 132 for the 33 device
// fields.
constexpr WORD kLabelId = 0xFFFF;  // labels need no id of their own

// Lays out one row per field and a button row below. Ten fields give a height of 6 + 10 * 12 + 24
// = 150 units, with the buttons at 132, below the last edit field, which ends at 124. The header
// counts two controls per field plus the two buttons, here 22, and must agree with the items
// appended after it.
std::vector<BYTE> Template(const std::u16string& caption, const Session& s) {
  std::vector<BYTE> b;
  const SHORT cy = static_cast<SHORT>(kTop + s.count * kRow + 24);
  KRT_DLGHEADER h{KRT_DLG_MAGIC, KRT_DLG_VERSION, static_cast<WORD>(2 * s.count + 2),
                  static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME), 0, 0, 0, kWidth, cy, 9, 0};
  KrtDlgPutRecord(&b, h);
  KrtDlgPutWide(&b, caption);
  KrtDlgPutWide(&b, u"MS Shell Dlg");
  const DWORD editStyle = static_cast<DWORD>(ES_LEFT | WS_BORDER | WS_TABSTOP | (s.editable ? 0 : ES_READONLY));
  for (INT i = 0; i < s.count; ++i) {
    const SHORT y = static_cast<SHORT>(kTop + i * kRow);
    KrtDlgPutItem(&b, kLabelId, static_cast<DWORD>(SS_LEFT), 6, static_cast<SHORT>(y + 2), kLabelCx, 8, u"Static",
            s.fields[i].label);
    KrtDlgPutItem(&b, static_cast<WORD>(KRT_HTUI_FIELD(i)), editStyle, kEditX, y, kEditCx, 10, u"Edit", u"");
  }
  const SHORT by = static_cast<SHORT>(cy - 18);
  KrtDlgPutItem(&b, IDOK, static_cast<DWORD>(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP), 112, by, 50, 14, u"Button", u"OK");
  KrtDlgPutItem(&b, IDCANCEL, static_cast<DWORD>(BS_PUSHBUTTON | WS_TABSTOP), 166, by, 50, 14, u"Button", u"Cancel");
  return b;
}

// --- the dialog -----------------------------------------------------------------------

// Every field's value, or the index of the first one that is no number in
// its range.
INT ReadFields(HWND dlg, Session* s) {
  // Accepted values go into the Session as the loop runs, so a refusal at field 3 leaves 0 to 2
  // already updated there. That is harmless to the caller's block, which is written only after an
  // accepted OK.
  for (INT i = 0; i < s->count; ++i) {
    BOOL ok = FALSE;
    const bool isSigned = s->fields[i].min < 0;
    const UINT raw = GetDlgItemInt(dlg, KRT_HTUI_FIELD(i), &ok, isSigned ? TRUE : FALSE);
    // A signed field comes back as a UINT bit pattern: -100 arrives as 4294967196 and must pass
    // through INT to become -100 again. An unsigned field is widened directly, so 4294967295 stays
    // positive.
    const long long v = isSigned ? static_cast<long long>(static_cast<INT>(raw)) : static_cast<long long>(raw);
    if (!ok || v < s->fields[i].min || v > s->fields[i].max) return i;
    s->values[static_cast<size_t>(i)] = v;
  }
  return -1;
}

void Refuse(HWND dlg, const Session& s, INT i) {
  const Field& f = s.fields[i];
  const std::u16string text = std::u16string(f.label) + u": enter a whole number from " +
                              KrtAnsiToWide(std::to_string(f.min)) + u" to " + KrtAnsiToWide(std::to_string(f.max)) +
                              u".";
  WCHAR caption[128] = {};
  GetWindowTextW(dlg, caption, 128);
  MessageBoxW(dlg, text.c_str(), caption, MB_OK | MB_ICONEXCLAMATION);
  // Focus moves after the message box has returned, so the user lands on the refused field, with
  // the dialog still open.
  SetFocus(GetDlgItem(dlg, KRT_HTUI_FIELD(i)));
}

INT_PTR CALLBACK FieldsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = reinterpret_cast<Session*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      s = reinterpret_cast<Session*>(lp);
      // Stored before the fields are filled, so that any WM_COMMAND sent while their text is set
      // already finds the Session.
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      for (INT i = 0; i < s->count; ++i)
        SetDlgItemInt(dlg, KRT_HTUI_FIELD(i), static_cast<UINT>(s->values[static_cast<size_t>(i)]),
                      s->fields[i].min < 0 ? TRUE : FALSE);
      return TRUE;
    case WM_COMMAND:
      // A command that comes before WM_INITDIALOG has no Session yet.
      if (s == nullptr) return FALSE;
      switch (LOWORD(wp)) {
        case IDOK: {
          if (!s->editable) {
            // With read-only fields OK only closes the dialog; nothing is parsed, so stored values
            // outside their range cause no refusal.
            EndDialog(dlg, IDCANCEL);
            return TRUE;
          }
          const INT bad = ReadFields(dlg, s);
          if (bad >= 0) Refuse(dlg, *s, bad);
          else EndDialog(dlg, IDOK);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        default: return FALSE;
      }
    case WM_CLOSE: EndDialog(dlg, IDCANCEL); return TRUE;
    default: return FALSE;
  }
}

// 1 when the user accepted the values (now in s->values), 0 when not, -1
// when the dialog cannot be made.
LONG Run(const std::u16string& caption, Session* s) {
  const std::vector<BYTE> t = Template(caption, *s);
  const INT_PTR r = KrtDialogBoxBytes(t.data(), static_cast<DWORD>(t.size()), GetActiveWindow(), &FieldsProc,
                                      reinterpret_cast<LPARAM>(s));
  if (r < 0) return -1;
  // Only 1 makes the exports write to the caller's block, so it takes both OK and an editable
  // Session.
  return r == IDOK && s->editable ? 1 : 0;
}

// A title "Printer" gives "Printer - Color Adjustment"; a null or empty title leaves out the
// separator.
std::u16string Caption(LPSTR title, const char16_t* what) {
  std::u16string c = title != nullptr ? KrtAnsiToWide(title) : std::u16string();
  if (!c.empty()) c += u" - ";
  return c + what;
}

}  // namespace

KRT_EXPORT LONG APIENTRY HTUI_ColorAdjustment(LPSTR pCallerTitle, HANDLE, LPSTR, PCOLORADJUSTMENT pca, BOOL,
                                              BOOL UpdatePermission) {
  if (pca == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  Session s{kColorFields, {}, KRT_HTUI_CA_FIELDS, {}, UpdatePermission != FALSE};
  // Same order as the enum, by which the values are read back below. They are shown unchecked: a
  // gamma of 0 appears as 0 and is refused only on OK.
  s.values = {pca->caIlluminantIndex, pca->caRedGamma,   pca->caGreenGamma,   pca->caBlueGamma,
              pca->caReferenceBlack,  pca->caReferenceWhite, pca->caContrast, pca->caBrightness,
              pca->caColorfulness,    pca->caRedGreenTint};
  const LONG r = Run(Caption(pCallerTitle, u"Color Adjustment"), &s);
  if (r != 1) return r;
  const std::vector<long long>& v = s.values;
  // The casts lose nothing, as ReadFields has held each value to its row's range. Members of the
  // block that have no field keep what the caller put there.
  pca->caIlluminantIndex = static_cast<WORD>(v[KRT_HTUI_CA_ILLUMINANT]);
  pca->caRedGamma = static_cast<WORD>(v[KRT_HTUI_CA_RED_GAMMA]);
  pca->caGreenGamma = static_cast<WORD>(v[KRT_HTUI_CA_GREEN_GAMMA]);
  pca->caBlueGamma = static_cast<WORD>(v[KRT_HTUI_CA_BLUE_GAMMA]);
  pca->caReferenceBlack = static_cast<WORD>(v[KRT_HTUI_CA_REF_BLACK]);
  pca->caReferenceWhite = static_cast<WORD>(v[KRT_HTUI_CA_REF_WHITE]);
  pca->caContrast = static_cast<SHORT>(v[KRT_HTUI_CA_CONTRAST]);
  pca->caBrightness = static_cast<SHORT>(v[KRT_HTUI_CA_BRIGHTNESS]);
  pca->caColorfulness = static_cast<SHORT>(v[KRT_HTUI_CA_COLORFULNESS]);
  pca->caRedGreenTint = static_cast<SHORT>(v[KRT_HTUI_CA_RED_GREEN_TINT]);
  return 1;
}

KRT_EXPORT LONG APIENTRY HTUI_DeviceColorAdjustment(LPSTR pDeviceName, PDEVHTADJDATA pData) {
  if (pData == nullptr || (pData->pAdjHTInfo == nullptr && pData->pDefHTInfo == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  PDEVHTINFO shown = pData->pAdjHTInfo != nullptr ? pData->pAdjHTInfo : pData->pDefHTInfo;
  Session s{nullptr, {}, KRT_HTUI_DEVICE_FIELDS, {}, pData->pAdjHTInfo != nullptr};
  for (const char16_t* label : kDeviceLabels) s.deviceFields.push_back(Field{label, 0, kDeviceMax});
  // Taken only after the last push_back, since growth may move the vector's storage.
  s.fields = s.deviceFields.data();
  DWORD raw[KRT_HTUI_DEVICE_FIELDS];
  std::memcpy(raw, shown, sizeof raw);
  for (DWORD v : raw) s.values.push_back(v);
  const LONG r = Run(Caption(pDeviceName, u"Device Color Adjustment"), &s);
  if (r != 1) return r;
  for (INT i = 0; i < KRT_HTUI_DEVICE_FIELDS; ++i) raw[i] = static_cast<DWORD>(s.values[static_cast<size_t>(i)]);
  // pAdjHTInfo is not null here: a result of 1 needs an editable Session, and that was set from
  // this pointer.
  std::memcpy(pData->pAdjHTInfo, raw, sizeof raw);
  return 1;
}
