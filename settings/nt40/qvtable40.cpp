// The NT 4.0 model table, paper table, strings, form base and default
// substitution table.
#include <cstring>

#include "settings/nt40/qvsvc40.h"
#include "settings/nt40/qvdevmode40.h"
#include "platform/base/module.h"
#include "platform/base/strblock.h"
#include "platform/spooler/spooler.h"
#include "settings/formsread.h"
#include "settings/qvcommon.h"
#include "settings/qvres.h"

namespace {

constexpr DWORD kEntrySize = sizeof(QVFORMENTRY40);
constexpr LONG kBorder = 50;      // 5 mm default printable border, 0.1 mm
constexpr LONG kBorderUm = 5000;  // the same in micrometres

}  // namespace

// --- model table ---------------------------------------------------------------------

PQVMODELINFO40 QVGetModelInfo40(HANDLE module, INT modelId) {
  // Only the fixed part of the record is checked here. Lists behind it are checked at each access
  // by QV40ModelWords.
  auto* model = static_cast<PQVMODELINFO40>(QVGetResource(module, modelId, QV40RES_MODEL));
  if (model != nullptr && QV40Size(model) < sizeof(QVMODELINFO40)) {
    QV40Free(model);
    return nullptr;
  }
  return model;
}

// The limit comes from the size of the memory block, so model must be the pointer QVGetModelInfo40
// returned. A copy on the stack or inside another structure has no block size to check against.
const WORD* QV40ModelWords(const QVMODELINFO40* model, INT index, INT n) {
  if (model == nullptr) return nullptr;
  return QVPoolWords(model, QV40Size(const_cast<QVMODELINFO40*>(model)), QV40_MODEL_AREA, index, n);
}

const WORD* QV40ModelList(const QVMODELINFO40* model, INT index, INT count, INT each) {
  return count > 0 && each > 0 ? QV40ModelWords(model, index, count * each) : nullptr;
}

const QVSOURCE40* QV40ModelSource(const QVMODELINFO40* model, BOOL optional, INT k) {
  if (model == nullptr) return nullptr;
  const INT count = optional ? model->wOptSrcCount : model->wStdSrcCount;
  if (k < 0 || k >= count) return nullptr;
  // Entries vary in length, because wExtra further words follow the fixed part, so entry k can
  // only be reached by walking from the first. If entries 0 and 1 have 2 and 0 extra words, entry
  // 2 starts 2 * kWords + 2 words after the list begins.
  LONG at = optional ? model->wOptSrcIndex : model->wStdSrcIndex;
  constexpr INT kWords = sizeof(QVSOURCE40) / 2;
  for (INT j = 0;; ++j) {
    auto* e = reinterpret_cast<const QVSOURCE40*>(QV40ModelWords(model, at, kWords));
    if (e == nullptr) return nullptr;
    if (j == k) return e;
    at += kWords + e->wExtra;
  }
}

BOOL QVIsOverSizePaper(LONG width, LONG length, const QVMODELINFO40* model) {
  if (model == nullptr) return FALSE;
  return QVOverSizeCore(width, length, model->wMaxWidth, model->wMaxLength, model->wResX, model->wResY) ? TRUE
                                                                                                        : FALSE;
}

void QV40UnitSizeLimits(const QVMODELINFO40* model, DWORD unit, LONG* minW, LONG* minL, LONG* maxW, LONG* maxL) {
  // Tenths of a millimetre or hundredths of an inch in an inch.
  const LONG k = unit == QV40_CUSTOM_MM ? 254 : 100;
  // A resolution of 0 counts as 1 to avoid dividing by zero. Adding half the divisor rounds to
  // nearest: 4960 dots at 600 dpi give (1259840 + 300) / 600 = 2100 tenths of a millimetre, where
  // plain division would give 2099. In hundredths of an inch the same width is 827.
  const LONG dx = model->wResX ? model->wResX : 1, dy = model->wResY ? model->wResY : 1;
  *minW = (static_cast<LONG>(model->wMinWidth) * k + dx / 2) / dx;
  *minL = (static_cast<LONG>(model->wMinLength) * k + dy / 2) / dy;
  *maxW = (static_cast<LONG>(model->wMaxWidth) * k + dx / 2) / dx;
  *maxL = (static_cast<LONG>(model->wMaxLength) * k + dy / 2) / dy;
}

void QV40SizeLimits(const QVMODELINFO40* model, LONG* minW, LONG* minL, LONG* maxW, LONG* maxL) {
  QV40UnitSizeLimits(model, QV40_CUSTOM_MM, minW, minL, maxW, maxL);
}

// --- paper table -----------------------------------------------------------------------

PQVPAPERTABLE40 QVGetPaperTable40(HANDLE module) {
  auto* t = static_cast<PQVPAPERTABLE40>(QVGetResource(module, QV40_PAPER_TABLE_ID, QV40RES_PAPER));
  // A table without entries is accepted; only the part before Entry must be present.
  // QV40PaperEntry limits the count itself.
  if (t != nullptr && QV40Size(t) < offsetof(QVPAPERTABLE40, Entry)) {
    QV40Free(t);
    return nullptr;
  }
  return t;
}

// The first entry with the id wins. The pointer leads into the table and is valid until the table
// is freed, and the table must be the block QVGetPaperTable40 returned, since its size is asked
// for.
const QVPAPERENTRY40* QV40PaperEntry(const QVPAPERTABLE40* table, INT id) {
  if (table == nullptr) return nullptr;
  const ULONG size = QV40Size(const_cast<QVPAPERTABLE40*>(table));
  // Entries the block does not hold are not read, whatever the count says.
  const ULONG fit = size > offsetof(QVPAPERTABLE40, Entry)
                        ? (size - offsetof(QVPAPERTABLE40, Entry)) / sizeof(QVPAPERENTRY40)
                        : 0;
  const ULONG n = table->dwCount < fit ? table->dwCount : fit;
  for (ULONG i = 0; i < n; ++i)
    if (table->Entry[i].wPaperId == id) return &table->Entry[i];
  return nullptr;
}

BOOL QVGetPaperMMSize(INT id, const QVPAPERTABLE40* table, WORD* width, WORD* length) {
  const QVPAPERENTRY40* e = QV40PaperEntry(table, id);
  if (e == nullptr) return FALSE;
  if (width) *width = e->wWidth;
  if (length) *length = e->wLength;
  return TRUE;
}

BOOL QVGetPaperSelectCommand(INT id, const QVPAPERTABLE40* table, LPSTR buffer, INT* length, INT kind) {
  const QVPAPERENTRY40* e = QV40PaperEntry(table, id);
  if (e == nullptr || buffer == nullptr) return FALSE;
  const CHAR* src = kind ? e->szJobName : e->szPageCode;
  // The text may fill its field with no terminator. The buffer must hold the whole field, and in
  // that case it gets no terminator either, so the length is the reliable end.
  const INT max = kind ? static_cast<INT>(sizeof e->szJobName) : static_cast<INT>(sizeof e->szPageCode);
  INT n = 0;
  while (n < max && src[n] != 0) {
    buffer[n] = src[n];
    ++n;
  }
  if (n < max) buffer[n] = 0;
  if (length) *length = n;
  return TRUE;
}

INT QVGetPaperNameString(HANDLE module, INT id, const QVPAPERTABLE40* table, LPWSTR buffer, INT size, BOOL english) {
  const QVPAPERENTRY40* e = QV40PaperEntry(table, id);
  if (e == nullptr) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return QVLoadString(module, e->wStringId, buffer, size, english);
}

BOOL QVGetPaperImageSize(INT id, const QVPAPERTABLE40* table, DWORD* width, DWORD* length, INT dpi) {
  const QVPAPERENTRY40* e = QV40PaperEntry(table, id);
  // The entry is tested first, which also proves table is not null. A dpi above the base
  // resolution would make step 0 and the divisions below fail.
  if (e == nullptr || dpi <= 0 || dpi > table->wBaseRes) return FALSE;
  // Whole-number step: with a base of 600 and a dpi of 300 it is 2, so 4960 dots become 2480.
  const DWORD step = table->wBaseRes / static_cast<DWORD>(dpi);
  if (width) *width = e->dwPrintWidth / step;
  if (length) *length = e->dwPrintLength / step;
  return TRUE;
}

// --- strings --------------------------------------------------------------------------------

INT QVLoadComString(HANDLE module, INT id, LPWSTR buffer, INT size) {
  if (buffer == nullptr || size <= 0) return 0;
  // Cleared first, so every failure below leaves an empty string.
  buffer[0] = 0;
  if (id < 0 || id > 0xFFFF) return 0;
  ULONG cb = 0;
  // Windows stores strings in blocks of 16, numbered from 1. String 10009 is in block (10009 >> 4)
  // + 1 = 626, at position 9.
  auto* block = static_cast<const BYTE*>(QV40Svc()->findResource(module, (id >> 4) + 1, RT_STRING_ID, &cb));
  if (block == nullptr) return 0;
  const BYTE* text = nullptr;
  const int n = KrtFindInStringBlock(block, cb, static_cast<WORD>(id), &text);
  if (n <= 0) return 0;
  // One place is kept for the terminator, so a buffer of 4 takes at most 3 characters.
  const INT copy = n < size - 1 ? n : size - 1;
  std::memcpy(buffer, text, static_cast<size_t>(copy) * 2);
  buffer[copy] = 0;
  return copy;
}

INT QVLoadString(HANDLE module, INT id, LPWSTR buffer, INT size, BOOL english) {
  return QVLoadComString(module, (english ? QV40_STR_ENGLISH : QV40_STR_LOCAL) + id, buffer, size);
}

// --- form base ----------------------------------------------------------------------------

namespace {

// The lookups below take their limit from here, not from wCount. A size of 0 means the block size
// is unknown, and then the stored count is used as it is.
WORD BaseCount(const QVFORMBASE40* base) {
  if (base == nullptr) return 0;
  const ULONG size = QV40Size(const_cast<QVFORMBASE40*>(base));
  // A block of known size never lends more entries than it holds.
  if (size == 0) return base->wCount;
  const ULONG fit = size >= 2 ? (size - 2) / kEntrySize : 0;
  return static_cast<WORD>(base->wCount < fit ? base->wCount : fit);
}

// Spooler form names the driver shows under its own paper names.
struct NameMap {
  const char16_t* from;
  const char16_t* to;
};
// Whole names are compared, so "Letter Small" stays as it is. After a replacement QVGetFormId
// finds the entry as "LT", no longer as "Letter".
const NameMap kNameMap[] = {
    {u"B4 (JIS)", u"B4"},
    {u"B5 (JIS)", u"B5"},
    {u"Envelope #10", u"C10"},
    {u"Envelope C5", u"C5"},
    {u"Envelope DL", u"DL"},
    {u"Envelope Monarch", u"MON"},
    {u"Executive", u"EXE"},
    {u"German Legal Fanfold", u"GLG"},
    {u"Ledger", u"B (Ledger)"},
    {u"Legal", u"LG"},
    {u"Letter", u"LT"},
    {u"Statement", u"HL"},
    {u"\u201A\u00CD\u201A\u00AA\u201A\u00AB", u"\u00CA\u00B6\u00DE\u00B7"},
};

// cap includes the terminator and must be at least 1, because the terminator is always written. A
// longer source is cut, and a null one gives an empty string.
void CopyName(WCHAR* dst, INT cap, const WCHAR* src) {
  INT i = 0;
  for (; src != nullptr && i < cap - 1 && src[i] != 0; ++i) dst[i] = src[i];
  dst[i] = 0;
}

// A result equal to max means that no terminator was found within max characters. Null counts as
// empty.
INT NameLen(const WCHAR* s, INT max) {
  INT n = 0;
  while (s != nullptr && n < max && s[n] != 0) ++n;
  return n;
}

WORD SizeFlag(LONG w, LONG l, LONG minW, LONG minL, LONG maxW, LONG maxL) {
  return (w >= minW && w <= maxW && l >= minL && l <= maxL) ? QV40SIZE_INSIDE : QV40SIZE_OUTSIDE;
}

// The rectangle is left, top, right, bottom as positions, not sizes: a width of 2100 gives 50 and
// 2050. The comparison keeps a paper of 5 mm or less from wrapping the unsigned subtraction; its
// edge becomes 0.
void DefaultRect(PQVFORMENTRY40 e) {
  e->rcPrint[0] = kBorder;
  e->rcPrint[1] = kBorder;
  e->rcPrint[2] = e->dwWidth > static_cast<DWORD>(kBorder) ? e->dwWidth - kBorder : 0;
  e->rcPrint[3] = e->dwLength > static_cast<DWORD>(kBorder) ? e->dwLength - kBorder : 0;
}

// Micrometre limits of the model: minimum and maximum width and length.
void LimitsUm(const QVMODELINFO40* m, LONGLONG* minW, LONGLONG* minL, LONGLONG* maxW, LONGLONG* maxL) {
  // The divisions drop the fraction, unlike the rounded limits in 0.1 mm: 4960 dots at 600 dpi
  // give 209973 micrometres.
  const LONGLONG dx = m->wResX ? m->wResX : 1, dy = m->wResY ? m->wResY : 1;
  *minW = m->wMinWidth * 25400LL / dx;
  *minL = m->wMinLength * 25400LL / dy;
  *maxW = m->wMaxWidth * 25400LL / dx;
  *maxL = m->wMaxLength * 25400LL / dy;
}

}  // namespace

BOOL QVIsUsableForm(const void* form, const QVMODELINFO40* model) {
  auto* f = static_cast<const FORM_INFO_1W*>(form);
  if (f == nullptr || model == nullptr) return FALSE;
  // Form sizes are in micrometres. A form of 257 by 364 mm is accepted before the limits and the
  // name are looked at, so QVFillForm may still flag it as outside the model's range.
  if (f->Size.cx == 257000 && f->Size.cy == 364000) return TRUE;
  LONGLONG minW, minL, maxW, maxL;
  LimitsUm(model, &minW, &minL, &maxW, &maxL);
  if (f->Size.cx < minW || f->Size.cx > maxW || f->Size.cy < minL || f->Size.cy > maxL) return FALSE;
  // The entry's name field has 32 characters with the terminator, so a name of 32 or more rules
  // the form out.
  return NameLen(f->pName, 32) < 32 ? TRUE : FALSE;
}

INT QVFillForm(const void* form, PQVFORMENTRY40 entry, const QVMODELINFO40* model, WORD formId,
               const QVPAPERTABLE40* paperTable) {
  // form and model must not be null here; QVIsUsableForm has tested both for QVGetFormBase.
  // szShortName is left to the caller, because the name may still be replaced.
  auto* f = static_cast<const FORM_INFO_1W*>(form);
  LONGLONG minW, minL, maxW, maxL;
  LimitsUm(model, &minW, &minL, &maxW, &maxL);
  entry->wFormId = formId;
  entry->wSizeFlags =
      (f->Size.cx >= minW && f->Size.cx <= maxW && f->Size.cy >= minL && f->Size.cy <= maxL) ? QV40SIZE_INSIDE
                                                                                           : QV40SIZE_OUTSIDE;
  // Micrometres become 0.1 mm with the rest dropped: 215900 gives 2159.
  entry->dwWidth = static_cast<DWORD>(f->Size.cx / 100);
  entry->dwLength = static_cast<DWORD>(f->Size.cy / 100);
  // Stays in place when no paper of the model has exactly this width and length. A paper with the
  // sides swapped does not match, and the first match in the model's order wins.
  entry->wPrnPaperId = QV40_FORM_USER;
  const WORD* papers = QV40ModelWords(model, model->wPaperIndex, model->wPaperCount);
  for (INT i = 0; papers != nullptr && i < model->wPaperCount; ++i) {
    const QVPAPERENTRY40* p = QV40PaperEntry(paperTable, papers[i]);
    if (p != nullptr && p->wWidth == entry->dwWidth && p->wLength == entry->dwLength) {
      entry->wPrnPaperId = papers[i];
      break;
    }
  }
  const RECTL& a = f->ImageableArea;
  // The spooler's area is kept only when it leaves 5 mm at the left and top and ends 5 mm short of
  // the model's largest paper at the right and bottom. A form whose area starts at 0 therefore
  // gets the default border.
  if (a.left < kBorderUm || a.top < kBorderUm || a.right > maxW - kBorderUm || a.bottom > maxL - kBorderUm) {
    DefaultRect(entry);
  } else {
    entry->rcPrint[0] = static_cast<DWORD>(a.left / 100);
    entry->rcPrint[1] = static_cast<DWORD>(a.top / 100);
    entry->rcPrint[2] = static_cast<DWORD>(a.right / 100);
    entry->rcPrint[3] = static_cast<DWORD>(a.bottom / 100);
  }
  CopyName(entry->szName, 32, f->pName);
  return 1;
}

// Builds one list in fixed order: the model's papers, then the spooler's forms of other sizes,
// then the user-size entry. The order decides which entry wins, as the lookups return the first
// match. The caller frees the result with QV40Free; the form list and the paper table are released
// here on success and failure alike.
PQVFORMBASE40 QVGetFormBase(HANDLE module, HANDLE hPrinter, const QVMODELINFO40* model) {
  if (model == nullptr) return nullptr;
  const QV40SERVICES* svc = QV40Svc();
  LPBYTE forms = nullptr;
  DWORD returned = 0;
  if (!QVReadForms(hPrinter, svc->enumForms, sizeof(FORM_INFO_1W), svc->alloc, svc->free, &forms, &returned))
    return nullptr;
  PQVPAPERTABLE40 table = QVGetPaperTable40(module);
  const WORD* papers = QV40ModelWords(model, model->wPaperIndex, model->wPaperCount);
  // The last id of the model's list gets no entry in the loop below, so a list of 5 gives 4.
  // Testing the count first keeps the subtraction from wrapping at 0.
  const DWORD modelPapers = papers != nullptr && model->wPaperCount > 0 ? model->wPaperCount - 1u : 0u;
  PQVFORMBASE40 base = nullptr;
  // Room for the count word, every candidate and the user-size entry. Skipped forms leave the end
  // unused. A missing paper table leaves base null, so one test below covers both failures.
  if (table != nullptr)
    base = static_cast<PQVFORMBASE40>(QV40Alloc(2 + kEntrySize * (modelPapers + returned) + kEntrySize));
  // Usable at any point from here on, since QV40Free accepts null. base is captured by reference,
  // so its current value is freed.
  auto fail = [&]() -> PQVFORMBASE40 {
    QV40Free(base);
    QV40Free(table);
    QV40Free(forms);
    return nullptr;
  };
  if (base == nullptr) return fail();
  LONG minW, minL, maxW, maxL;
  QV40SizeLimits(model, &minW, &minL, &maxW, &maxL);
  const BOOL english = svc->langIsSupportString() ? FALSE : TRUE;
  WORD n = 0;
  for (DWORD i = 0; i < modelPapers && n < QV40_FORM_BASE_MAX; ++i) {
    const QVPAPERENTRY40* p = QV40PaperEntry(table, papers[i]);
    // A paper the table does not know fails the whole base instead of being skipped.
    if (p == nullptr) return fail();
    QVFORMENTRY40& e = base->Entry[n++];
    e.wFormId = e.wPrnPaperId = papers[i];
    e.dwWidth = p->wWidth;
    e.dwLength = p->wLength;
    DefaultRect(&e);
    e.wSizeFlags = SizeFlag(p->wWidth, p->wLength, minW, minL, maxW, maxL);
    QVLoadString(module, p->wStringId, e.szName, 32, english);
    // The short name ends at the first blank; "A3 Plus" keeps its second word.
    const INT blanks = (papers[i] == 517 && english) ? 2 : 1;
    // Without a blank k stops at the terminator and the whole name is used. A name such as "A4 210
    // x 297 mm" becomes "A4". A missing string gives an empty short name.
    INT k = 0, seen = 0;
    for (; e.szName[k] != 0; ++k)
      if (e.szName[k] == u' ' && ++seen == blanks) break;
    std::memcpy(e.szShortName, e.szName, static_cast<size_t>(k) * 2);
    e.szShortName[k] = 0;
  }
  auto* info = reinterpret_cast<const FORM_INFO_1W*>(forms);
  for (DWORD i = 0; i < returned && n < QV40_FORM_BASE_MAX; ++i) {
    const FORM_INFO_1W& f = info[i];
    if (!QVIsUsableForm(&f, model)) continue;
    // Sizes are compared in 0.1 mm, the unit of the entries, so forms that differ by less can
    // count as the same. The model's papers are already in the list and win over spooler forms of
    // their size; among the spooler's own forms the first wins.
    const DWORD w = static_cast<DWORD>(f.Size.cx / 100), l = static_cast<DWORD>(f.Size.cy / 100);
    bool same = false;
    for (WORD j = 0; j < n && !same; ++j) same = base->Entry[j].dwWidth == w && base->Entry[j].dwLength == l;
    if (same) continue;
    QVFORMENTRY40& e = base->Entry[n];
    // The id uses the index i in the spooler's list, not n, so skipped forms leave gaps and an id
    // depends on the order in which the spooler lists its forms.
    if (QVFillForm(&f, &e, model, static_cast<WORD>(QV40_FORM_SPOOLER + i), table) != 1) return fail();
    for (const NameMap& m : kNameMap)
      if (QVWStrcmp(e.szName, m.from) == 0) {
        CopyName(e.szName, 32, m.to);
        break;
      }
    // Copied after the replacement and not cut at a blank, unlike the short names of the model's
    // papers.
    CopyName(e.szShortName, 33, e.szName);
    ++n;
  }
  // The user-size entry starts with the size of paper 9, so a table without that paper fails the
  // base.
  const QVPAPERENTRY40* a4 = QV40PaperEntry(table, 9);
  if (a4 == nullptr) return fail();
  // Not held back by QV40_FORM_BASE_MAX: the base can hold one entry more than that, and it always
  // ends with this one.
  QVFORMENTRY40& u = base->Entry[n++];
  u.wFormId = u.wPrnPaperId = QV40_FORM_USER;
  u.dwWidth = a4->wWidth;
  u.dwLength = a4->wLength;
  DefaultRect(&u);
  u.wSizeFlags = SizeFlag(a4->wWidth, a4->wLength, minW, minL, maxW, maxL);
  QVLoadString(module, QV40_STR_USER_SIZE, u.szName, 32, english);
  u.szShortName[0] = u' ';
  u.szShortName[1] = 0;
  base->wCount = n;
  QV40Free(forms);
  QV40Free(table);
  return base;
}

// The pointer leads into the base and ends with it. Null comes back for a null base as well as for
// an unknown id.
const QVFORMENTRY40* QV40FindForm(const QVFORMBASE40* base, INT id) {
  const WORD n = BaseCount(base);
  for (WORD i = 0; i < n; ++i)
    if (base->Entry[i].wFormId == id) return &base->Entry[i];
  return nullptr;
}

WORD QV40FormCount(const QVFORMBASE40* base) { return BaseCount(base); }

WORD QVGetFormId(const QVFORMBASE40* base, LPCWSTR name) {
  const WORD n = BaseCount(base);
  if (name == nullptr) return 0;
  for (WORD i = 0; i < n; ++i) {
    // Entry names are read within their field, terminated or not.
    WCHAR e[33];
    CopyName(e, 33, base->Entry[i].szName);
    if (QVWStrcmp(e, name) == 0) return base->Entry[i].wFormId;
  }
  return 0;
}

// A spooler form with no paper of its size gives QV40_FORM_USER; 0 means the id is not in the
// base.
WORD QVGetPrnFormId(INT id, const QVFORMBASE40* base) {
  const QVFORMENTRY40* e = QV40FindForm(base, id);
  return e ? e->wPrnPaperId : 0;
}

BOOL QVGetFormMMSize(INT id, const QVFORMBASE40* base, WORD* width, WORD* length) {
  const QVFORMENTRY40* e = QV40FindForm(base, id);
  if (e == nullptr) return FALSE;
  if (width) *width = static_cast<WORD>(e->dwWidth);
  if (length) *length = static_cast<WORD>(e->dwLength);
  return TRUE;
}

BOOL QVGetFormImageArea(INT id, const QVFORMBASE40* base, DWORD* rect) {
  const QVFORMENTRY40* e = QV40FindForm(base, id);
  if (e == nullptr || rect == nullptr) return FALSE;
  std::memcpy(rect, e->rcPrint, sizeof e->rcPrint);
  return TRUE;
}

BOOL QVGetFormName(INT id, const QVFORMBASE40* base, LPWSTR name) {
  const QVFORMENTRY40* e = QV40FindForm(base, id);
  if (e == nullptr || name == nullptr) return FALSE;
  // The caller's buffer must have room for 32 wide characters.
  CopyName(name, 32, e->szName);
  return TRUE;
}

void QVGetZoomRatio(const QVFORMBASE40* base, INT zoomId, INT paperId, LONG* ratios) {
  const QVFORMENTRY40* z = QV40FindForm(base, zoomId);
  const QVFORMENTRY40* p = QV40FindForm(base, paperId);
  if (z == nullptr || p == nullptr || p->dwWidth == 0 || p->dwLength == 0) {
    ratios[0] = ratios[1] = 100;
    return;
  }
  // Full paper sizes, with no margins taken off, and fractions dropped: 2970 by 4200 onto 2100 by
  // 2970 gives 70 and 70. The product is formed in 64 bits because a DWORD times 100 may not fit
  // in 32.
  ratios[0] = static_cast<LONG>(static_cast<ULONGLONG>(z->dwWidth) * 100 / p->dwWidth);
  ratios[1] = static_cast<LONG>(static_cast<ULONGLONG>(z->dwLength) * 100 / p->dwLength);
}

BOOL QVFitZoomPercent(const QVFORMBASE40* base, INT zoomId, INT paperId, LONG* percent) {
  WORD fw = 0, fl = 0, zw = 0, zl = 0;
  if (!QVGetFormMMSize(paperId, base, &fw, &fl) || !QVGetFormMMSize(zoomId, base, &zw, &zl) || fw <= 100 ||
      fl <= 100)
    return FALSE;
  // 100 is the 5 mm margin on both sides in 0.1 mm. For 2970 by 4200 onto 2100 by 2970, the width
  // gives 200000 / 2870 = 69 and the length 287000 / 4100 = 70, so 69 is used and both sides fit.
  const LONG byWidth = (LONG(zw) - 100) * 100 / (LONG(fw) - 100);
  const LONG byLength = (LONG(zl) - 100) * 100 / (LONG(fl) - 100);
  *percent = byWidth < byLength ? byWidth : byLength;
  return TRUE;
}

// --- substitution table, units --------------------------------------------------------------

PVOID QVGetDefaultSubstTable(HANDLE module, HANDLE hPrinter, INT id, DWORD* count) {
  (void)hPrinter;
  const INT resId = (id == 1 || id == QV40_SUBST_TABLE_ID) ? QV40_SUBST_TABLE_ID : QV40_SUBST_TABLE_ALT;
  auto* res = static_cast<const BYTE*>(QVGetResource(module, resId, QV40RES_SUBST));
  if (res == nullptr) return nullptr;
  const ULONG size = QV40Size(const_cast<BYTE*>(res));
  // The resource starts with a 16-bit count, low byte first, followed by two zero-terminated names
  // per entry.
  const DWORD n = size >= 2 ? static_cast<DWORD>(res[0] | (res[1] << 8)) : 0;
  // A count of 0 still allocates one zeroed entry, so an empty table differs from the null of a
  // failure.
  auto* table = static_cast<QVTTSENTRY*>(size >= 2 ? QV40Alloc((n ? n : 1) * sizeof(QVTTSENTRY)) : nullptr);
  bool ok = table != nullptr;
  ULONG pos = 2;
  for (DWORD i = 0; ok && i < n; ++i) {
    WCHAR* halves[2] = {table[i].szTTFace, table[i].szDevFace};
    for (WCHAR* half : halves) {
      // The search stays within the resource. With the bytes 1, 0, "A", 0, "B", 0 the first name
      // starts at 2 and ends at 3, the second starts at 4 and ends at 5, and pos finishes at 6.
      const void* nul = pos < size ? std::memchr(res + pos, 0, size - pos) : nullptr;
      if (nul == nullptr) {  // a name running off the resource
        // The break leaves only the inner loop; the ok test in the outer loop stops the rest.
        ok = false;
        break;
      }
      LPWSTR wide = QVMultibyteToUnicode40(reinterpret_cast<LPCSTR>(res + pos));
      pos = static_cast<ULONG>(static_cast<const BYTE*>(nul) - res) + 1;
      if (wide == nullptr) {
        ok = false;
        break;
      }
      CopyName(half, 32, wide);
      QV40Free(wide);
    }
  }
  QV40Free(const_cast<BYTE*>(res));
  // A partly filled table is never handed out, and *count stays untouched on failure.
  if (!ok) {
    QV40Free(table);
    return nullptr;
  }
  if (count) *count = n;
  return table;
}

LONG Convertmminch(LONG value, BOOL toInch) {
  // Converts between 0.1 mm and 0.01 inch; the added half rounds to nearest for values from 0 up.
  // 2100 becomes 210127 / 254 = 827, and 827 goes back to 210108 / 100 = 2101, so a round trip can
  // shift a value by one.
  if (toInch) return static_cast<LONG>((static_cast<LONGLONG>(value) * 100 + 127) / 254);
  return static_cast<LONG>((static_cast<LONGLONG>(value) * 254 + 50) / 100);
}

void QVOrderXcg(LONG* a, LONG* b) {
  if (*a > *b) {
    const LONG t = *a;
    *a = *b;
    *b = t;
  }
}
