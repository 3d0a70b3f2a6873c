// The user forms table, built from the spooler's forms database.
#include "settings/userforms.h"

#include <cstring>

#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/spooler/spooler.h"
#include "settings/formsread.h"
#include "settings/modelwalk.h"

namespace {

// Form margins of the default printable area, thousandths of a millimetre.
constexpr LONG kEdge = 5000;

// The model's limits in thousandths of a millimetre.
struct Limits {
  LONG minW, minL, maxW, maxL;
};

bool ReadLimits(const QVMODELINFO* model, Limits* l) {
  if (model->sResX <= 0 || model->sResY <= 0) return false;
  // Multiplying before dividing keeps the precision, and the quotient is cut, not rounded: 4960
  // dots at 600 dpi give 209973. On a refusal *l is left as the caller set it.
  l->minW = model->sMinUserWidth * 25400 / model->sResX;
  l->maxW = model->sMaxWidth * 25400 / model->sResX;
  l->minL = model->sMinUserLength * 25400 / model->sResY;
  l->maxL = model->sMaxLength * 25400 / model->sResY;
  return true;
}

PVOID GlobalBlock(ULONG cb) { return GlobalAlloc(GPTR, cb); }
void FreeGlobalBlock(PVOID p) { GlobalFree(p); }

}  // namespace

// 1 when the model can print the form and its name fits the table.
static INT CheckForm(const FORM_INFO_1A* form, const QVMODELINFO* model) {
  Limits l;
  if (!ReadLimits(model, &l) || form->pName == nullptr) return 0;
  if (form->Size.cx < l.minW || form->Size.cx > l.maxW) return 0;
  if (form->Size.cy < l.minL || form->Size.cy > l.maxL) return 0;
  // The scan stops after 31 characters, enough to tell a name of 30, which is accepted, from a
  // longer one.
  return strnlen(form->pName, QV_FORM_MAX_NAME + 1) <= QV_FORM_MAX_NAME ? 1 : 0;
}

// Expects a form that CheckForm has accepted: the name is read here without a null test. Sizes go
// from thousandths of a millimetre to tenths, so 210000 becomes 2100.
static INT FillForm(const FORM_INFO_1A* form, PQVFORMENTRY entry, const QVMODELINFO* model, WORD formId,
                     const QVPAPERSIZE* rows, SIZE_T rowCount) {
  entry->wFormID = formId;
  entry->dwOutPaper = formId;
  entry->dwWidth = static_cast<DWORD>(form->Size.cx / 100);
  entry->dwLength = static_cast<DWORD>(form->Size.cy / 100);

  entry->wStdPaper = QV_PAPER_USER;
  // Walks the model's standard papers and stops at the first whose size equals the form's in
  // tenths of a millimetre. An id has its size taken from its first row alone; a differing size,
  // or an id without a row, moves on to the next paper.
  for (INT k = 0; k < model->sStdPaperCount && entry->wStdPaper == QV_PAPER_USER; ++k) {
    WORD id;
    if (!QVModelPair(model, model->sStdPaperCount, model->sStdPaperIndex, k, &id, nullptr)) break;
    for (SIZE_T r = 0; r < rowCount && rows[r].wPaperID != 0; ++r) {
      if (rows[r].wPaperID != id) continue;
      if (rows[r].wWidth == entry->dwWidth && rows[r].wLength == entry->dwLength) entry->wStdPaper = id;
      break;
    }
  }

  // A model record without a resolution gives no limits: the form then
  // keeps the default printable area below instead of one read from garbage.
  Limits l{};
  ReadLimits(model, &l);
  const RECTL& a = form->ImageableArea;
  // All four edges must keep 5 mm from the model's largest sheet, or the whole rectangle is
  // replaced. With zero limits the right bound is -5000, which a right edge beyond the left one
  // cannot meet.
  if (a.left >= kEdge && a.top >= kEdge && a.right <= l.maxW - kEdge && a.bottom <= l.maxL - kEdge) {
    entry->dwLeft = static_cast<DWORD>(a.left / 100);
    entry->dwTop = static_cast<DWORD>(a.top / 100);
    entry->dwRight = static_cast<DWORD>(a.right / 100);
    entry->dwBottom = static_cast<DWORD>(a.bottom / 100);
  } else {
    // 50 is kEdge in tenths of a millimetre, now measured from the form's own size: a width of
    // 2100 gives 50 to 2050.
    entry->dwLeft = 50;
    entry->dwTop = 50;
    entry->dwRight = entry->dwWidth - 50;
    entry->dwBottom = entry->dwLength - 50;
  }
  std::memset(entry->szName, 0, sizeof entry->szName);
  // At most 30 bytes go into the cleared 32, so the terminator is already in place.
  std::memcpy(entry->szName, form->pName, strnlen(form->pName, QV_FORM_MAX_NAME));
  return 1;
}

PQVFORMENTRY QVGetFormBase(HANDLE hPrinter, const QVMODELINFO* model, INT* count) {
  if (model == nullptr || count == nullptr) return nullptr;
  LPBYTE forms = nullptr;
  DWORD returned = 0;
  if (!QVReadForms(hPrinter, &EnumFormsA, sizeof(FORM_INFO_1A), &GlobalBlock, &FreeGlobalBlock, &forms, &returned) ||
      forms == nullptr)
    return nullptr;
  // Room for one entry even when there are no forms, so that an empty database gives a table with
  // a count of 0 and NULL keeps meaning failure.
  auto* table = static_cast<PQVFORMENTRY>(GlobalAlloc(GPTR, sizeof(QVFORMENTRY) * (returned ? returned : 1)));
  auto* rows = static_cast<const QVPAPERSIZE*>(QVGetResource(1, QVRES_PAPERSIZE));
  if (table == nullptr || rows == nullptr) {
    if (table != nullptr) GlobalFree(table);
    if (rows != nullptr) GlobalFree(const_cast<QVPAPERSIZE*>(rows));
    GlobalFree(forms);
    return nullptr;
  }
  // GlobalSize may report more than was asked for, so this is an upper bound; FillForm also stops
  // at a row with id 0.
  const SIZE_T rowCount = GlobalSize(const_cast<QVPAPERSIZE*>(rows)) / sizeof(QVPAPERSIZE);
  const auto* info = reinterpret_cast<const FORM_INFO_1A*>(forms);
  INT n = 0;
  // Numbers follow n, not i: a rejected form uses up none, and the accepted ones run without gaps
  // from 257 to at most 257 + 254 = 511.
  for (DWORD i = 0; i < returned && n < QV_MAX_USER_FORMS; ++i) {
    if (!CheckForm(&info[i], model)) continue;
    FillForm(&info[i], &table[n], model, static_cast<WORD>(QV_FORM_FIRST_ID + n), rows, rowCount);
    ++n;
  }
  // Released after the loop because CheckForm and FillForm read the names through pointers in the
  // enumerated records; the table holds its own copies.
  GlobalFree(forms);
  GlobalFree(const_cast<QVPAPERSIZE*>(rows));
  *count = n;
  return table;
}
