// The settings-access interface over the NT 4.0 devmode: the six QVDD
// exports and their items. The range of an item comes from the printer's
// model table and device property record, its value from the devmode inside
// the caller's request. A set works on a copy of that devmode, which goes
// back into the request only when the whole set succeeded, so a refused set
// leaves the request as it was; nothing is stored for the printer.
#include <cstring>

#include "nt351/ui/common/qvdd.h"
#include "nt40/ui/form40.h"
#include "nt40/ui/setup40.h"
#include "platform/base/globalmem.h"
#include "platform/base/module.h"
#include "platform/outside/formsvc/formsvc.h"
#include "settings/devmode.h"
#include "settings/nt40/qvforms40.h"
#include "settings/nt40/qvsvc40.h"
#include "settings/formsearch.h"

namespace {

constexpr DWORD kUserAccess = PRINTER_ACCESS_USE;  // nothing here is stored
constexpr INT kResEntryWords = 4;       // quality code, dpi, class flag, string id
constexpr INT kMediaEntryWords = 2;     // media type, string id
constexpr WORD kLongPaper01mm = 4216;   // long custom paper: above this in 0.1 mm,
constexpr WORD kLongPaperInch = 1661;   // or this and more in 0.01 inch
constexpr WORD kLongPaperSource = 3;
constexpr WORD kLongPaperDpi = 300;
constexpr WORD kFlagC_LongPaper = 0x01;
constexpr WORD kFlagB_UpsideDown = 0x01;
constexpr WORD kStampOn = 0x0100;
constexpr SHORT kQualityLow = -4, kQualityHigh = -2;
constexpr char kOverlayCaller[] = "DEVMODE API";

// The state of one request, shared by the item routines as an untyped pointer that C() casts back.
// Get and set routines work on dm, never on the caller's record. model is owned here: Begin
// obtains it and End frees it. dm stays zeroed and haveDevmode FALSE for a range request, so range
// routines may use model and prop but not dm.
struct Ctx40 {
  const QVDDCALL* call;
  BOOL haveDevmode;
  QVDEVMODE40 dm;  // the request's devmode, worked on here
  PQVMODELINFO40 model;
  QVDEVPROPERTY prop;
};

Ctx40* C(void* c) { return static_cast<Ctx40*>(c); }
HANDLE Module() { return QVModule40(); }

// --- printer and model ------------------------------------------------------------------
HANDLE OpenByName(LPCSTR name) { return QVDDOpenPrinter(name, kUserAccess); }

// The model id of the printer's driver name; -1 on any failure.
INT GetPrinterID(LPCSTR printer) {
  HANDLE h = OpenByName(printer);
  if (h == nullptr) return -1;
  WCHAR name[33] = {};
  const BOOL ok = QVGetPrinterPortName(h, name, 3);
  // The handle is closed before ok is tested, so a failed query does not leak it. GetProperty
  // keeps the same order.
  ClosePrinter(h);
  if (!ok) return -1;
  LPSTR ansi = QVUnicodeToMultibyte40(name);
  if (ansi == nullptr) return -1;
  const INT id = QVGetPrinterID(Module(), ansi);
  QV40Free(ansi);
  return id < 1 ? -1 : id;
}

BOOL GetProperty(LPCSTR printer, PQVDEVPROPERTY prop) {
  HANDLE h = OpenByName(printer);
  if (h == nullptr) return FALSE;
  const BOOL ok = QVGetPrinterData(h, prop);
  ClosePrinter(h);
  return ok;
}

// A null list counts as empty and gives FALSE, so callers can pass a model list straight in
// without testing it first.
BOOL InList(const WORD* list, INT n, WORD v) {
  for (INT i = 0; list != nullptr && i < n; ++i)
    if (list[i] == v) return TRUE;
  return FALSE;
}

BOOL IsModelPaper(const QVMODELINFO40* m, WORD id) {
  return InList(QV40ModelList(m, m->wPaperIndex, m->wPaperCount, 1), m->wPaperCount, id);
}

// The model's size limits in 0.1 mm, truncated.
void Limits(const QVMODELINFO40* m, LONG* minW, LONG* minL, LONG* maxW, LONG* maxL) {
  // A zero resolution becomes 1 to avoid a division by zero. The limits are stored in dots: 4960
  // dots at 600 per inch give 4960 * 254 / 600 = 2099, a tenth of a millimetre below 210 mm
  // because the division truncates.
  const LONG dx = m->wResX ? m->wResX : 1, dy = m->wResY ? m->wResY : 1;
  *minW = m->wMinWidth * 254L / dx;
  *minL = m->wMinLength * 254L / dy;
  *maxW = m->wMaxWidth * 254L / dx;
  *maxL = m->wMaxLength * 254L / dy;
}

// A paper's size from the paper table; FALSE when the table or the paper is missing.
BOOL TableSize(WORD id, WORD* w, WORD* l) {
  PQVPAPERTABLE40 table = QVGetPaperTable40(Module());
  // A missing table skips the lookup. The result is kept in ok so that the table can be released
  // before returning, whether or not the paper was found.
  const BOOL ok = table != nullptr && QVGetPaperMMSize(id, table, w, l);
  QV40Free(table);
  return ok;
}

// The document paper's size in 0.1 mm.
void DocumentSize(const QVDEVMODE40& dm, LONG* w, LONG* l) {
  WORD tw = 0, tl = 0;
  // A user-size paper has no fixed table size, so its size comes from the devmode's own width and
  // length. The same fields serve as the fallback when the table cannot be loaded or lacks the
  // paper.
  if (dm.dm.dmPaperSize != QV40_FORM_USER && TableSize(static_cast<WORD>(dm.dm.dmPaperSize), &tw, &tl)) {
    *w = tw;
    *l = tl;
  } else {
    *w = dm.dm.dmPaperWidth;
    *l = dm.dm.dmPaperLength;
  }
}

// SetDataPaperSize uses this to force zoom on, and SetDataZoom uses it to keep zoom from being
// switched off. Both need the test to see the paper size already stored in the working copy.
BOOL IsOverSize(const Ctx40* c) {
  LONG w = 0, l = 0;
  DocumentSize(c->dm, &w, &l);
  return QVIsOverSizePaper(w, l, c->model);
}

// One of the model's papers whose table size lies within the model's limits.
BOOL ValidZoomPaper(const QVMODELINFO40* m, WORD id) {
  // Membership is tested first because it needs just the model record, while TableSize loads the
  // paper table. The four comparisons are inclusive, so a paper exactly at a limit is accepted.
  if (!IsModelPaper(m, id)) return FALSE;
  WORD w = 0, l = 0;
  if (!TableSize(id, &w, &l)) return FALSE;
  LONG minW, minL, maxW, maxL;
  Limits(m, &minW, &minL, &maxW, &maxL);
  return w >= minW && w <= maxW && l >= minL && l <= maxL;
}

// The long-paper rule of the source and resolution items (model flag byte
// C bit 0, a user-size paper longer than 4216 in 0.1 mm or 1661 in 0.01 inch).
BOOL IsLongPaper(const Ctx40* c) {
  if (!(c->model->wFlagsC & kFlagC_LongPaper) || c->dm.dm.dmPaperSize != QV40_FORM_USER) return FALSE;
  // customUnit 1 means 0.1 mm, which is what SetDataPaperSize stores; other values are read as
  // 0.01 inch. In 0.1 mm a length of 4216 is still a normal paper and 4217 is long, while in 0.01
  // inch 1661 is already long.
  return c->dm.customUnit == 1 ? c->dm.customLength > kLongPaper01mm : c->dm.customLength >= kLongPaperInch;
}

BOOL HasField(const Ctx40* c, DWORD field) { return (c->dm.dm.dmFields & field) != 0; }
BOOL Portrait(const Ctx40* c) { return c->dm.dm.dmOrientation == 1; }
BOOL DuplexOn(const Ctx40* c) { return (c->dm.layoutFlags & QV40L_DUPLEX) != 0; }
BOOL ZoomOn(const Ctx40* c) { return (c->dm.featureFlags & QV40F_ZOOM) != 0; }
BOOL LayoutOn(const Ctx40* c) { return (c->dm.layoutFlags & QV40L_NUP) != 0; }
BOOL Booklet(const Ctx40* c) { return LayoutOn(c) && c->dm.layoutKind == 2; }
BOOL DuplexModel(const Ctx40* c) { return (c->model->bFlagsA & QV40A_DUPLEX_STD) != 0; }
BOOL DuplexUnit(const Ctx40* c) { return (c->prop.unitFlags & QV40_UNIT_DUPLEX) != 0; }
BOOL OverlayModel(const Ctx40* c) { return (c->model->bFlagsA & QV40A_OVERLAY) != 0; }
// Clears the layout flag and nothing else. The binding fields and dmDuplex keep their values, and
// SetDataDuplex resets those itself when it turns duplex off.
void DuplexOff(Ctx40* c) { c->dm.layoutFlags &= static_cast<WORD>(~QV40L_DUPLEX); }
void ZoomOff(Ctx40* c) { c->dm.featureFlags &= static_cast<WORD>(~QV40F_ZOOM); }
// With zoom on, the sheet that goes through the printer is the zoom target, not the document
// paper. Duplex capability has to be judged on this sheet.
WORD FedPaper(const Ctx40* c) {
  return ZoomOn(c) ? c->dm.zoomPaperId : static_cast<WORD>(c->dm.dm.dmPaperSize);
}
// What the printer can print on both sides: a duplex-capable paper of plain media.
BOOL CanDuplex(const Ctx40* c, WORD paper) { return QVIsDuplexPaper(paper) && c->dm.mediaType == 0; }

// dmDuplex of a binding edge: short-edge flips for the top edge in portrait
// and for the side edges in landscape.
SHORT DuplexOfEdge(const Ctx40* c, WORD edge) {
  return QVDuplexOfBinding(edge == 1, Portrait(c));
}

// The binding edge a booklet needs.
void BookletEdge(Ctx40* c) {
  // In landscape a booklet takes edge 1 whatever its option. In portrait the option decides: a
  // right-hand booklet, stored as option 1, gets edge 2, and a left-hand one, stored as 0, gets
  // edge 0.
  if (!Portrait(c))
    c->dm.bindingEdge = 1;
  else
    c->dm.bindingEdge = c->dm.layoutOption == 1 || c->dm.layoutOption == 3 ? 2 : 0;
}

// --- item routines --------------------------------------------------------------------
#define PUT(n, v) QVDDPutWord(b, n, static_cast<WORD>(v))

// PUT expands to a write into a variable called b, so an item routine that uses it must give its
// block parameter that name.
INT GetRangeCopies(void* c, void* b) {
  PUT(0, C(c)->model->wMaxCopies);
  return QVDD_OK;
}
INT GetDataCopies(void* c, void* b) { return QVDDGetPublic(&C(c)->dm.dm, DM_COPIES, b); }
INT SetDataCopies(void* cv, void* arg) {
  Ctx40* c = C(cv);
  // The upper bound is the same wMaxCopies that GetRangeCopies reports, so the two stay in step.
  return QVDDSetPublic(&c->dm.dm, DM_COPIES, QVDDValue(arg), 1, c->model->wMaxCopies);
}

INT GetRangeOrient(void*, void* b) {
  PUT(0, 2);
  return QVDD_OK;
}
INT GetDataOrient(void* c, void* b) { return QVDDGetPublic(&C(c)->dm.dm, DM_ORIENTATION, b); }
INT SetDataOrient(void* c, void* arg) { return QVDDSetPublic(&C(c)->dm.dm, DM_ORIENTATION, QVDDValue(arg), 1, 2); }

INT GetRangePaperSize(void* cv, void* b) {
  const QVMODELINFO40* m = C(cv)->model;
  LONG minW, minL, maxW, maxL;
  Limits(m, &minW, &minL, &maxW, &maxL);
  const WORD* papers = QV40ModelList(m, m->wPaperIndex, m->wPaperCount, 1);
  WORD list[QV40_FORM_BASE_MAX + 1] = {};
  // A model with more papers than the local array holds yields an empty list rather than a
  // shortened one. The size limits are still reported in that case.
  const INT n = papers != nullptr && m->wPaperCount <= QV40_FORM_BASE_MAX + 1 ? m->wPaperCount : 0;
  // The model table uses the devmode's paper ids, while callers see the interface's numbering.
  // SetDataPaperSize converts in the opposite direction before it looks an id up.
  for (INT i = 0; i < n; ++i) list[i] = ChangePaperID(QVDD_TO_INTERFACE, papers[i]);
  // The maximum pair comes before the minimum pair: width, then length in each.
  PUT(0, maxW);
  PUT(1, maxL);
  PUT(2, minW);
  PUT(3, minL);
  PUT(4, n);
  return QVDDPutList(b, QVDD_PAPERLIST_AT, list, static_cast<WORD>(n));
}
INT GetDataPaperSize(void* cv, void* b) {
  Ctx40* c = C(cv);
  // Without the DM_PAPERSIZE bit, dmPaperSize carries no valid choice, so the request is refused
  // instead of reporting a leftover value.
  if (!HasField(c, DM_PAPERSIZE)) return QVDD_ERR_PARAM;
  PQVPAPERTABLE40 table = QVGetPaperTable40(Module());
  if (table == nullptr) return QVDD_ERR_MODEL;
  const WORD id = static_cast<WORD>(c->dm.dm.dmPaperSize);
  WORD w = 0, l = 0;
  DWORD pw = 0, pl = 0;
  LONG printW = 0, printL = 0;
  // Both lookups must succeed. The printable size comes back in dots at the resolution passed in,
  // which is why both directions are scaled with wResX: 4724 dots at 600 per inch become 4724 *
  // 254 / 600 = 1999 in 0.1 mm.
  if (QVGetPaperMMSize(id, table, &w, &l) && QVGetPaperImageSize(id, table, &pw, &pl, c->model->wResX)) {
    printW = c->model->wResX ? static_cast<LONG>(pw * 254 / c->model->wResX) : 0;
    printL = c->model->wResX ? static_cast<LONG>(pl * 254 / c->model->wResX) : 0;
  } else {
    // The first lookup may have filled w and l before the second failed. Clearing them makes all
    // sizes and margins zero, leaving the paper id as the one useful word.
    w = l = 0;
  }
  QV40Free(table);
  PUT(0, w);
  PUT(1, l);
  PUT(2, printW);
  PUT(3, printL);
  // The unprintable rest is split evenly between the two sides: a width of 2100 with 1999
  // printable gives (2100 - 1999) / 2 = 50.
  PUT(4, (w - printW) / 2);
  PUT(5, (l - printL) / 2);
  PUT(6, ChangePaperID(QVDD_TO_INTERFACE, id));
  return QVDD_OK;
}
INT SetDataPaperSize(void* cv, void* b) {
  Ctx40* c = C(cv);
  const QVMODELINFO40* m = c->model;
  if (!HasField(c, DM_PAPERSIZE)) return QVDD_ERR_PARAM;
  // The id must be converted before the membership test, because the model's list holds devmode
  // ids. Word 2 selects the paper; words 0 and 1 matter just for the user size.
  const WORD id = ChangePaperID(QVDD_TO_DEVMODE, QVDDWord(b, 2));
  if (!IsModelPaper(m, id)) return QVDD_ERR_PARAM;
  const WORD w = QVDDWord(b, 0), l = QVDDWord(b, 1);
  if (id == QV40_FORM_USER) {
    // The requested size is converted to dots and compared with the model's limits in dots, not
    // with the truncated values from Limits. A width of 2100 at 600 per inch gives 600 * 2100 /
    // 254 = 4960.
    const LONG x = m->wResX * static_cast<LONG>(w) / 254, y = m->wResY * static_cast<LONG>(l) / 254;
    if (x < m->wMinWidth || x > m->wMaxWidth || y < m->wMinLength || y > m->wMaxLength) return QVDD_ERR_PARAM;
    c->dm.dm.dmPaperSize = QV40_FORM_USER;
    c->dm.dm.dmPaperWidth = static_cast<SHORT>(w);
    c->dm.dm.dmPaperLength = static_cast<SHORT>(l);
    // The custom fields repeat the size for IsLongPaper, which reads them and not dmPaperLength.
    // The unit must be stored with them so that the length is compared in 0.1 mm.
    c->dm.customWidth = w;
    c->dm.customLength = l;
    c->dm.customUnit = 1;
  } else {
    PQVPAPERTABLE40 table = QVGetPaperTable40(Module());
    if (table == nullptr) return QVDD_ERR_MODEL;
    WORD tw = 0, tl = 0;
    const BOOL known = QVGetPaperMMSize(id, table, &tw, &tl);
    QV40Free(table);
    // The table is already released here, so this refusal leaks nothing. Nothing in the working
    // copy has been changed yet either.
    if (!known) return QVDD_ERR_UNSUPPORTED;
    c->dm.dm.dmPaperSize = static_cast<SHORT>(id);
    c->dm.dm.dmPaperWidth = static_cast<SHORT>(tw);
    c->dm.dm.dmPaperLength = static_cast<SHORT>(tl);
  }
  // A new paper that cannot be printed on both sides drops duplex instead of refusing the set.
  // Media other than type 0 has the same effect through CanDuplex.
  if (DuplexOn(c) && !CanDuplex(c, id)) DuplexOff(c);
  // This must follow the size assignments, since IsOverSize reads the paper from the working copy.
  // An oversize document can be printed only scaled, so zoom is switched on without being asked
  // for.
  if (IsOverSize(c)) c->dm.featureFlags |= QV40F_ZOOM;
  return QVDD_OK;
}

// The ids of the standard sources, then the installed optional ones, without Auto.
INT SourceList(const Ctx40* c, WORD* list, INT room) {
  // Standard sources come first and fill the list up to room. Auto is left out here, but IsSource
  // below does not filter it, so a set accepts Auto when the model or the printer has it as a
  // source.
  INT n = 0;
  for (INT k = 0; k < c->model->wStdSrcCount && n < room; ++k) {
    const QVSOURCE40* s = QV40ModelSource(c->model, FALSE, k);
    if (s == nullptr) break;
    if (s->wSource != QV40_SOURCE_AUTO) list[n++] = s->wSource;
  }
  // At most five optional entries are read, whatever count the property record states. IsSource
  // applies the same cap, so listing and checking look at the same entries.
  const WORD opt = c->prop.optSourceCount < 5 ? c->prop.optSourceCount : 5;
  for (WORD i = 0; i < opt && n < room; ++i)
    if (c->prop.optSources[i] != QV40_SOURCE_AUTO) list[n++] = c->prop.optSources[i];
  return n;
}
BOOL IsSource(const Ctx40* c, WORD id) {
  for (INT k = 0; k < c->model->wStdSrcCount; ++k) {
    const QVSOURCE40* s = QV40ModelSource(c->model, FALSE, k);
    if (s == nullptr) break;
    if (s->wSource == id) return TRUE;
  }
  const WORD opt = c->prop.optSourceCount < 5 ? c->prop.optSourceCount : 5;
  return InList(c->prop.optSources, opt, id);
}
INT GetRangeSource(void* cv, void* b) {
  WORD list[64];
  const INT n = SourceList(C(cv), list, 64);
  return QVDDPutChoices(b, list, static_cast<WORD>(n));
}
INT GetDataSource(void* c, void* b) { return QVDDGetPublic(&C(c)->dm.dm, DM_DEFAULTSOURCE, b); }
INT SetDataSource(void* cv, void* arg) {
  Ctx40* c = C(cv);
  const WORD v = QVDDValue(arg);
  if (!HasField(c, DM_DEFAULTSOURCE) || !IsSource(c, v)) return QVDD_ERR_PARAM;
  // A long custom paper can be fed from one source alone. The paper therefore has to be set before
  // the source for this rule to see it.
  if (IsLongPaper(c) && v != kLongPaperSource) return QVDD_ERR_PARAM;
  c->dm.dm.dmDefaultSource = static_cast<SHORT>(v);
  return QVDD_OK;
}

INT GetRangeMedia(void* cv, void* b) {
  const QVMODELINFO40* m = C(cv)->model;
  const WORD* e = QV40ModelList(m, m->wMediaIndex, m->wMediaCount, kMediaEntryWords);
  WORD list[64];
  const INT n = e != nullptr && m->wMediaCount <= 64 ? m->wMediaCount : 0;
  // Each media entry is two words wide and the type is the first, so entry 3 is read at index 6.
  // The type is translated to the interface's code; SetDataMedia translates back.
  for (INT i = 0; i < n; ++i) list[i] = QVDDMediaCode(e[i * kMediaEntryWords]);
  return QVDDPutChoices(b, list, static_cast<WORD>(n));
}
INT GetDataMedia(void* c, void* b) {
  PUT(0, QVDDMediaCode(C(c)->dm.mediaType));
  return QVDD_OK;
}
INT SetDataMedia(void* cv, void* arg) {
  Ctx40* c = C(cv);
  const INT type = QVDDMediaType(QVDDValue(arg));
  if (type < 0) return QVDD_ERR_PARAM;
  c->dm.mediaType = static_cast<WORD>(type);
  // Duplex needs plain media, type 0. Choosing another type switches duplex off rather than
  // failing, as a change of paper does.
  if (DuplexOn(c) && type != 0) DuplexOff(c);
  return QVDD_OK;
}

INT GetRangeThumbnail(void* cv, void* b) { return QVDDPutLayoutRange(b, DuplexModel(C(cv))); }
INT GetDataThumbnail(void* cv, void* b) {
  const QVDEVMODE40& dm = C(cv)->dm;
  if (!LayoutOn(C(cv))) {
    PUT(0, 0);
    PUT(1, 0);
    return QVDD_OK;
  }
  // These tables are the inverse of kOrder in SetDataThumbnail, and the two must be changed
  // together. For two pages, code 2 is stored as order 6, and kTwoUp[6 - 4] gives 2 again.
  static const WORD kTwoUp[] = {1, 3, 2};      // layoutOrder 4, 5, 6
  static const WORD kFourUp[] = {1, 3, 2, 4};  // layoutOrder 0 to 3
  if (dm.layoutKind == 1 && dm.layoutOrder >= 4 && dm.layoutOrder <= 6) {
    PUT(0, 2);
    PUT(1, kTwoUp[dm.layoutOrder - 4]);
  } else if (dm.layoutKind == 2) {
    PUT(0, 2);
    PUT(1, dm.layoutOption == 1 || dm.layoutOption == 3 ? QVDD_BOOKLET_RIGHT : QVDD_BOOKLET_LEFT);
  } else if (dm.layoutKind == 3 && dm.layoutOrder <= 3) {
    PUT(0, 4);
    PUT(1, kFourUp[dm.layoutOrder]);
  }
  return QVDD_OK;
}
INT SetDataThumbnail(void* cv, void* b) {
  Ctx40* c = C(cv);
  WORD pages, code;
  if (QVDDReadLayout(b, &pages, &code) != QVDD_OK) return QVDD_ERR_PARAM;
  QVDEVMODE40& dm = c->dm;
  // A booklet arrives as a two-page layout with one of two special codes, so it must be recognised
  // before the ordinary two-page branch, which uses the code as a table index.
  const BOOL booklet = pages == 2 && (code == QVDD_BOOKLET_RIGHT || code == QVDD_BOOKLET_LEFT);
  if (pages == 0) {
    dm.layoutKind = 1;
    dm.layoutOrder = 4;
    dm.layoutOption = 0;
    dm.layoutFlags &= static_cast<WORD>(~QV40L_NUP);
  } else if (booklet) {
    // The two refusals differ on purpose for the caller: a model without duplex can never do it,
    // while a capable model may just lack the installed unit.
    if (!DuplexModel(c)) return QVDD_ERR_UNSUPPORTED;
    if (!DuplexUnit(c)) return QVDD_ERR_PARAM;
    // The booklet prints both sides: what the duplex item refuses, it refuses
    // too. The layout switches zoom off, so the document paper is the one fed.
    if (!CanDuplex(c, static_cast<WORD>(dm.dm.dmPaperSize))) return QVDD_ERR_PARAM;
    dm.layoutFlags |= QV40L_DUPLEX;
    dm.dm.dmDuplex = DuplexOfEdge(c, dm.bindingEdge);
    dm.layoutKind = 2;
    dm.layoutOrder = 4;
    dm.layoutFlags |= QV40L_NUP;
    const BOOL portrait = Portrait(c);
    // The option holds both the side and the orientation: right is 1 in portrait and 3 in
    // landscape, left is 0 and 2. GetDataThumbnail therefore treats 1 and 3 alike as right.
    dm.layoutOption = code == QVDD_BOOKLET_RIGHT ? (portrait ? 1 : 3) : (portrait ? 0 : 2);
  } else if (pages == 2) {
    // This layout rewrites the orientation, so the devmode must carry that field. Code 4 is
    // refused because two pages have three arrangements and the tables below have three entries.
    if (!HasField(c, DM_ORIENTATION) || code == 4) return QVDD_ERR_PARAM;
    static const SHORT kOrient[] = {1, 2, 1};
    static const WORD kOrder[] = {4, 6, 5};
    // The arrangement dictates the page orientation: codes 1 and 3 make the document portrait,
    // code 2 makes it landscape. The caller's earlier orientation is overwritten.
    dm.dm.dmOrientation = kOrient[code - 1];
    dm.layoutKind = 1;
    dm.layoutOrder = kOrder[code - 1];
    dm.layoutFlags |= QV40L_NUP;
    dm.layoutOption = 0;
  } else {
    if (code > 4) return QVDD_ERR_PARAM;
    static const WORD kOrder[] = {0, 2, 1, 3};
    dm.layoutOrder = kOrder[code - 1];
    dm.layoutKind = 3;
    dm.layoutFlags |= QV40L_NUP;
    dm.layoutOption = 0;
  }
  if (booklet) {
    dm.featureFlags &= static_cast<WORD>(~QV40F_TTCACHE);
    if (DuplexOn(c)) {
      dm.bindingFront = dm.bindingBack = 0;
      dm.duplexMode = 0;
      BookletEdge(c);
    }
  }
  // Several pages per sheet and zoom exclude each other. SetDataZoom clears the layout flag in
  // return, so whichever of the two was switched on last stays.
  if (LayoutOn(c)) ZoomOff(c);
  return QVDD_OK;
}

INT GetRangeZoom(void*, void* b) {
  QVDDPutZoomRange(b);
  return QVDD_OK;
}
INT GetDataZoom(void* cv, void* b) {
  const Ctx40* c = C(cv);
  // The flag for percent mode is passed inverted, as fitting to the paper is the case where it is
  // clear. SetDataZoom sets it for mode 1 and clears it for the other modes.
  QVDDPutZoom(b, ZoomOn(c), static_cast<WORD>(c->dm.zoomX), c->dm.zoomPaperId,
              (c->dm.flagsB & QV40B_ZOOM_PERCENT) == 0, c->dm.zoomCentre != 0,
              static_cast<WORD>(c->dm.dm.dmPaperSize));
  return QVDD_OK;
}
INT SetDataZoom(void* cv, void* b) {
  Ctx40* c = C(cv);
  QVDEVMODE40& dm = c->dm;
  WORD percent, paper, mode, place;
  if (QVDDReadZoom(b, &percent, &paper, &mode, &place) != QVDD_OK) return QVDD_ERR_PARAM;
  if (mode == 0) {
    // Switching zoom off has no effect while the document paper is oversize: the zoom settings
    // stay as they are and the set still succeeds.
    if (!IsOverSize(c)) {
      dm.zoomCentre = 0;
      dm.flagsB &= static_cast<WORD>(~QV40B_ZOOM_PERCENT);
      // With zoom off the target falls back to the document paper at 100 percent, so no earlier
      // target lingers in the devmode.
      dm.zoomPaperId = static_cast<WORD>(dm.dm.dmPaperSize);
      dm.zoomX = dm.zoomY = 100;
      ZoomOff(c);
    }
  } else {
    if (!ValidZoomPaper(c->model, paper)) return QVDD_ERR_PARAM;
    dm.zoomPaperId = paper;
    dm.featureFlags |= QV40F_ZOOM;
    dm.zoomX = dm.zoomY = percent;
    if (mode == 1) {
      dm.zoomCentre = 0;
      dm.flagsB |= QV40B_ZOOM_PERCENT;
    } else {
      dm.flagsB &= static_cast<WORD>(~QV40B_ZOOM_PERCENT);
      // Centring belongs to the fitting mode; mode 1 always stores 0. A place other than 1 means
      // not centred.
      dm.zoomCentre = place == 1 ? 1 : 0;
    }
  }
  // Runs after both branches, because zoom may still be on after a refused switch-off. The zoom
  // target is now the fed sheet, so duplex goes if that paper cannot take it, and the multi-page
  // layout goes in any case.
  if (ZoomOn(c)) {
    if (!QVIsDuplexPaper(dm.zoomPaperId)) DuplexOff(c);
    dm.layoutFlags &= static_cast<WORD>(~QV40L_NUP);
  }
  return QVDD_OK;
}

// --- overlays through the forms service -------------------------------------------
BOOL QualityForForms(const Ctx40* c) {
  // Accepts the codes -4, -3 and -2. A positive dpi value or draft, -1, is refused before the
  // forms service is called.
  return c->dm.dm.dmPrintQuality >= kQualityLow && c->dm.dm.dmPrintQuality <= kQualityHigh;
}

// The forms record of the devmode, and the printer opened for the service.
INT OpenForms(const Ctx40* c, PQVFORMPINFO40* info, HANDLE* printer) {
  *info = QVFormPageRecord(Module(), c->model, &c->dm);
  // On success the caller owns both the record and the printer handle and must hand them to
  // CloseForms. On failure there is nothing left to release.
  if (*info == nullptr) return QVDD_ERR_MODEL;
  *printer = OpenByName(c->call->printerName);
  if (*printer == nullptr) {
    // Callers return at once on an error without calling CloseForms, so the record has to be
    // released here.
    QVFormDeletePInfo(*info);
    return QVDD_ERR_TAG;
  }
  return QVDD_OK;
}
void CloseForms(PQVFORMPINFO40 info, HANDLE printer) {
  ClosePrinter(printer);
  QVFormDeletePInfo(info);
}

// Both overlay items turn off through here, so switching off either one clears the overlay
// whichever item had set it. The command level is recomputed as well, from the model and the
// current level.
void OverlayOff(Ctx40* c) {
  c->dm.ovlCreateKind = 0;
  c->dm.ovlOn = 0;
  c->dm.ovlKind = 1;
  c->dm.ovlForm = 0;
  c->dm.commandLevel = QVLastCommandLevel(c->model, c->dm.commandLevel);
}

// Sets the device overlay through the service; the form number on success.
INT SetDevOverlay(Ctx40* c, WORD mode, WORD selector, LPCSTR name, WORD number, WORD formMode, LONG* form) {
  PQVFORMPINFO40 info = nullptr;
  HANDLE printer = nullptr;
  const INT r = OpenForms(c, &info, &printer);
  if (r != QVDD_OK) return r;
  INT n = 0;
  const WORD* levels = QVFormCommandLevels(c->model, &n);
  const INT ok = QVCallSetDevOverlay(printer, info, static_cast<WORD>(n), levels, mode, selector, name, number,
                                     formMode, "", "", form);
  // Released before ok is examined, so both outcomes clean up. The form number reaches the caller
  // through the pointer, and the working copy is not touched here.
  CloseForms(info, printer);
  return ok == 1 ? QVDD_OK : QVDD_ERR_SETTINGS;
}

INT GetRangeOverlay(void* cv, void* b) {
  const BYTE a = C(cv)->model->bFlagsA;
  PUT(0, !(a & QV40A_OVERLAY) ? 0 : (a & (QV40A_LAYOUT0_A | QV40A_LAYOUT0_B)) ? 6 : 5);
  return QVDD_OK;
}
INT GetDataOverlay(void* cv, void* b) {
  Ctx40* c = C(cv);
  if (!OverlayModel(c)) return QVDD_ERR_UNSUPPORTED;
  if (!QualityForForms(c)) return QVDD_ERR_PARAM;
  PQVFORMPINFO40 info = nullptr;
  HANDLE printer = nullptr;
  const INT r = OpenForms(c, &info, &printer);
  if (r != QVDD_OK) return r;
  // The starting value 0xFFFF and the empty name are what the caller's block is built from if the
  // search leaves them unfilled.
  WORD macro = 0xFFFF;
  CHAR name[QV_FORM_PATH_SIZE] = {};
  INT n = 0;
  const DWORD found = QVCallSearchForm(printer, info, c->dm.commandLevel, QVFormCommandLevels(c->model, &n),
                                       c->dm.ovlForm, &macro, name);
  CloseForms(info, printer);
  // The last character is forced to zero because the buffer is handed on as a string.
  name[sizeof name - 1] = 0;
  QVDDPutOverlay(b, QVFormSearchNamed(found, macro, name), c->dm.ovlOn == 1, c->dm.ovlForm, macro, name);
  return QVDD_OK;
}
INT SetDataOverlay(void* cv, void* b) {
  Ctx40* c = C(cv);
  if (!OverlayModel(c)) return QVDD_ERR_UNSUPPORTED;
  QVDDOVERLAY o;
  if (QVDDReadOverlay(b, &o) != QVDD_OK) return QVDD_ERR_PARAM;
  if (o.kind == QVDD_OVERLAY_OFF) {
    OverlayOff(c);
    return QVDD_OK;
  }
  if (!QualityForForms(c)) return QVDD_ERR_PARAM;
  LONG form = 0;
  // Selector 2 sends no name, so the number has to identify the form. The overlay fields below are
  // written after the service accepted the request, never before.
  const INT r = SetDevOverlay(c, 1, o.selector, o.selector == 2 ? nullptr : o.name, o.number, o.formMode, &form);
  if (r != QVDD_OK) return r;
  c->dm.ovlCreateKind = 0;
  c->dm.ovlKind = 1;
  c->dm.ovlOn = 1;
  c->dm.ovlForm = form;
  return QVDD_OK;
}

INT GetRangeExtOverlay(void* cv, void* b) {
  PUT(0, OverlayModel(C(cv)) ? 116 : 0);
  return QVDD_OK;
}
INT GetDataExtOverlay(void* cv, void* b) {
  Ctx40* c = C(cv);
  if (!OverlayModel(c)) return QVDD_ERR_UNSUPPORTED;
  // Only an overlay set through this item counts, recognised by ovlKind 2; SetDataOverlay stores
  // 1. When nothing qualifies, the service is not called and the print quality is not checked.
  const BOOL asked = c->dm.ovlOn == 1 && c->dm.ovlKind == 2 && c->dm.ovlForm != 0;
  CHAR name[QV_FORM_PATH_SIZE] = {};
  INT got = 0;
  if (asked) {
    if (!QualityForForms(c)) return QVDD_ERR_PARAM;
    PQVFORMPINFO40 info = nullptr;
    HANDLE printer = nullptr;
    const INT r = OpenForms(c, &info, &printer);
    if (r != QVDD_OK) return r;
    got = QVCallGetOverlayForm(printer, info, kOverlayCaller, c->dm.ovlForm, name);
    CloseForms(info, printer);
    name[sizeof name - 1] = 0;
  }
  QVDDPutExtOverlay(b, asked, got == 1, c->dm.ovlCreateKind == 1, c->dm.ovlForm, name);
  return QVDD_OK;
}
INT SetDataExtOverlay(void* cv, void* b) {
  Ctx40* c = C(cv);
  if (!OverlayModel(c)) return QVDD_ERR_UNSUPPORTED;
  QVDDOVERLAY o;
  if (QVDDReadExtOverlay(b, &o) != QVDD_OK) return QVDD_ERR_PARAM;
  if (o.kind == QVDD_EXTOVERLAY_OFF) {
    OverlayOff(c);
    return QVDD_OK;
  }
  if (!QualityForForms(c)) return QVDD_ERR_PARAM;
  LONG form = 0;
  const INT r = SetDevOverlay(c, 2, o.selector, o.name, 0, o.formMode, &form);
  if (r != QVDD_OK) return r;
  // Kind 2 is what GetDataExtOverlay looks for, and ovlCreateKind remembers whether the request
  // was kind 80, so that a later get can tell the two apart.
  c->dm.ovlKind = 2;
  c->dm.ovlCreateKind = o.kind == 80 ? 1 : 0;
  c->dm.ovlForm = form;
  c->dm.ovlOn = 1;
  return QVDD_OK;
}

INT GetRangeHalftone(void* cv, void* b) {
  QVDDPutHalftoneRange(b, C(cv)->model->wHalftoneLevels >= 6);
  return QVDD_OK;
}
INT GetDataHalftone(void* cv, void* b) {
  const QVDEVMODE40& dm = C(cv)->dm;
  // The fine-shade flag decides which pair of values is current: the enhanced pair or the contrast
  // and brightness of colorAdjust. SetDataHalftone writes one pair and leaves the other untouched.
  const BOOL enhanced = (dm.featureFlags & QV40F_FINESHADE) != 0;
  QVDDPutHalftone(b, enhanced, enhanced ? static_cast<SHORT>(dm.enhHalftoneA) : dm.colorAdjust.caContrast,
                  enhanced ? static_cast<SHORT>(dm.enhHalftoneB) : dm.colorAdjust.caBrightness);
  return QVDD_OK;
}
INT SetDataHalftone(void* cv, void* b) {
  Ctx40* c = C(cv);
  WORD kind;
  SHORT first, second;
  // The threshold of six levels must match the one in GetRangeHalftone, or a set would accept or
  // refuse something other than the range announced.
  const INT r = QVDDReadHalftone(b, c->model->wHalftoneLevels >= 6, &kind, &first, &second);
  if (r != QVDD_OK) return r;
  if (kind == 1) {
    c->dm.featureFlags &= static_cast<WORD>(~QV40F_FINESHADE);
    c->dm.colorAdjust.caContrast = first;
    c->dm.colorAdjust.caBrightness = second;
  } else {
    c->dm.featureFlags |= QV40F_FINESHADE;
    // The enhanced values are signed but stored in unsigned words. The cast back in
    // GetDataHalftone restores them: -5 is stored as 65531 and read as -5.
    c->dm.enhHalftoneA = static_cast<WORD>(first);
    c->dm.enhHalftoneB = static_cast<WORD>(second);
  }
  return QVDD_OK;
}

INT GetRangeFontSubs(void* cv, void* b) {
  PUT(0, C(cv)->model->wSubstTableId != 0 ? 1 : 0);
  return QVDD_OK;
}
INT GetDataFontSubs(void* cv, void* b) {
  PUT(0, C(cv)->dm.fontSubst != 0 ? 1 : 0);
  return QVDD_OK;
}
INT SetDataFontSubs(void* cv, void* arg) {
  const WORD v = QVDDValue(arg);
  if (v > 1) return QVDD_ERR_PARAM;
  // On is stored as 2, while callers see 0 or 1. The get maps any nonzero value to 1.
  C(cv)->dm.fontSubst = v == 1 ? 2 : 0;
  return QVDD_OK;
}

INT GetRangeDuplex(void* cv, void* b) {
  QVDDPutDuplexRange(b, DuplexModel(C(cv)));
  if (!DuplexModel(C(cv))) QVDDPutWord(b, 1, 0);
  return QVDD_OK;
}
INT GetDataDuplex(void* cv, void* b) {
  const Ctx40* c = C(cv);
  if (!DuplexModel(c)) return QVDD_ERR_UNSUPPORTED;
  // Duplex is reported as on only when the unit is installed too, so a devmode flag left from
  // another configuration does not show through.
  QVDDPutDuplex(b, DuplexUnit(c) && DuplexOn(c), c->dm.duplexMode == 1, c->dm.bindingEdge,
                static_cast<WORD>(c->dm.bindingFront), static_cast<WORD>(c->dm.bindingBack));
  return QVDD_OK;
}
INT SetDataDuplex(void* cv, void* b) {
  Ctx40* c = C(cv);
  if (!DuplexModel(c)) return QVDD_ERR_UNSUPPORTED;
  if (!DuplexUnit(c)) return QVDD_ERR_PARAM;
  WORD mode, edge, front, back;
  if (QVDDReadDuplex(b, &mode, &edge, &front, &back) != QVDD_OK) return QVDD_ERR_PARAM;
  QVDEVMODE40& dm = c->dm;
  if (mode != 0) {
    // The check uses the fed sheet, so with zoom on it is the target paper that must allow duplex.
    if (!CanDuplex(c, FedPaper(c))) return QVDD_ERR_PARAM;
    dm.layoutFlags |= QV40L_DUPLEX;
    dm.bindingEdge = edge;
    dm.duplexMode = mode == 2 ? 1 : 0;
    dm.bindingFront = static_cast<SHORT>(front);
    dm.bindingBack = static_cast<SHORT>(back);
    // The result depends on the orientation at this moment as well as on the edge: edge 1 flips on
    // the short edge in portrait and on the long edge in landscape.
    dm.dm.dmDuplex = DuplexOfEdge(c, edge);
  } else {
    DuplexOff(c);
    dm.bindingEdge = 0;
    dm.duplexMode = 0;
    dm.dm.dmDuplex = 1;
    dm.bindingFront = dm.bindingBack = 0;
  }
  if (DuplexOn(c) && Booklet(c)) BookletEdge(c);
  return QVDD_OK;
}

// The model's resolution entries of class 0, as (code, dpi) pairs.
INT Resolutions(const QVMODELINFO40* m, SHORT* codes, WORD* dpis, INT room) {
  const WORD* e = QV40ModelList(m, m->wResIndex, m->wResCount, kResEntryWords);
  INT n = 0;
  // The entry pointer advances in the loop header, so it also moves past entries that the class
  // test skips. A missing list gives a count of zero.
  for (INT k = 0; e != nullptr && k < m->wResCount && n < room; ++k, e += kResEntryWords) {
    if (e[2] != 0) continue;
    codes[n] = static_cast<SHORT>(e[0]);
    dpis[n++] = e[1];
  }
  return n;
}
INT GetRangeResolution(void* cv, void* b) {
  SHORT codes[64];
  WORD dpis[64];
  const INT n = Resolutions(C(cv)->model, codes, dpis, 64);
  return QVDDPutChoices(b, dpis, static_cast<WORD>(n));
}
INT GetDataResolution(void* cv, void* b) {
  const Ctx40* c = C(cv);
  SHORT codes[64];
  WORD dpis[64];
  const INT n = Resolutions(c->model, codes, dpis, 64);
  // The model's default is reported when the stored quality matches no listed code, for example
  // when the devmode holds a plain dpi number.
  WORD dpi = c->model->wDefResolution;
  for (INT i = 0; i < n; ++i)
    if (codes[i] == c->dm.dm.dmPrintQuality) {
      dpi = dpis[i];
      break;
    }
  PUT(0, dpi);
  return QVDD_OK;
}
INT SetDataResolution(void* cv, void* arg) {
  Ctx40* c = C(cv);
  const WORD dpi = QVDDValue(arg);
  SHORT codes[64];
  WORD dpis[64];
  const INT n = Resolutions(c->model, codes, dpis, 64);
  INT k = 0;
  while (k < n && dpis[k] != dpi) ++k;
  // Reaching n means the dpi is not listed, which includes an empty list. If several entries share
  // a dpi, the first one's code is stored.
  if (k == n) return QVDD_ERR_PARAM;
  // A long custom paper is limited to 300 dpi, so a listed 600 is still refused for it.
  if (IsLongPaper(c) && dpi > kLongPaperDpi) return QVDD_ERR_PARAM;
  c->dm.dm.dmPrintQuality = codes[k];
  return QVDD_OK;
}

INT GetRangeUpsideDown(void* cv, void* b) {
  PUT(0, (C(cv)->model->bFlagsB & kFlagB_UpsideDown) ? 1 : 0);
  return QVDD_OK;
}
INT GetDataUpsideDown(void* cv, void* b) {
  if (!(C(cv)->model->bFlagsB & kFlagB_UpsideDown)) return QVDD_ERR_UNSUPPORTED;
  PUT(0, C(cv)->dm.upsideDown == 1 ? 1 : 0);
  return QVDD_OK;
}
INT SetDataUpsideDown(void* cv, void* arg) {
  if (!(C(cv)->model->bFlagsB & kFlagB_UpsideDown)) return QVDD_ERR_UNSUPPORTED;
  const WORD v = QVDDValue(arg);
  if (v > 1) return QVDD_ERR_PARAM;
  C(cv)->dm.upsideDown = v;
  return QVDD_OK;
}

INT GetRangeOffset(void* cv, void* b) {
  const QVMODELINFO40* m = C(cv)->model;
  // Model limits and devmode offsets are ten times finer than the interface's unit. A limit of 255
  // is reported as 25, the fraction being dropped toward zero.
  PUT(0, m->sTopMax / 10);
  PUT(1, m->sLeftMax / 10);
  PUT(2, m->sTopMin / 10);
  PUT(3, m->sLeftMin / 10);
  return QVDD_OK;
}
INT GetDataOffset(void* cv, void* b) {
  PUT(0, C(cv)->dm.topOffset / 10);
  PUT(1, C(cv)->dm.leftOffset / 10);
  return QVDD_OK;
}
INT SetDataOffset(void* cv, void* b) {
  Ctx40* c = C(cv);
  const QVMODELINFO40* m = c->model;
  const SHORT top = QVDDShort(b, 0), left = QVDDShort(b, 1);
  // Checked in the interface's unit, against the same truncated limits the range reports. This
  // also keeps the multiplication below within a SHORT, since 25 * 10 cannot pass a limit of 255.
  if (top < m->sTopMin / 10 || top > m->sTopMax / 10 || left < m->sLeftMin / 10 || left > m->sLeftMax / 10)
    return QVDD_ERR_PARAM;
  c->dm.topOffset = static_cast<SHORT>(top * 10);
  c->dm.leftOffset = static_cast<SHORT>(left * 10);
  return QVDD_OK;
}

// --- the watermark through the tag store ---------------------------------------------
// The store opened for one request: the library, its exports and the store
// over the two data files of the driver directory's "2" subfolder.
struct TagStore {
  // procs points into the library, so neither the procedures nor the store may be used once dll
  // has been freed.
  HMODULE dll;
  HANDLE store;
  QVTAGPROCS procs;
};

void CloseTag(TagStore* t) {
  // The store must be closed first, because the closing function lives in the library freed next.
  // Either handle may be null after a partial open, and the reset afterwards makes a repeated call
  // do nothing.
  if (t->store != nullptr) t->procs.pfnCloseTag(t->store);
  if (t->dll != nullptr) FreeLibrary(t->dll);
  *t = TagStore{};
}

BOOL OpenTag(TagStore* t) {
  *t = TagStore{};
  t->dll = GetTagDll();
  if (t->dll == nullptr) return FALSE;
  QVTagGetProcs(t->dll, &t->procs);
  const QVTAGPROCS& p = t->procs;
  // The store is opened only when all five exports were found, so the code using it can call them
  // without further tests.
  if (p.pfnCloseTag != nullptr && p.pfnGetSubName != nullptr && p.pfnGetIDFromName != nullptr &&
      p.pfnGetSubstance != nullptr && p.pfnSubChange != nullptr)
    t->store = OpenTagFiles(&p);
  // A failed open releases the library here. Callers need CloseTag only after OpenTag returned
  // TRUE.
  if (t->store == nullptr) CloseTag(t);
  return t->store != nullptr;
}

// This and the next two routines adapt the library's exports to the callbacks in QVDDTAGOPS. The
// untyped pointer must be a TagStore that OpenTag has filled.
WORD IdOfName(void* t, LPCSTR name) {
  auto* s = static_cast<TagStore*>(t);
  return s->procs.pfnGetIDFromName(s->store, name, QVTAG_KIND_STAMP);
}
BOOL ReadEntry(void* t, WORD id, QVSTAMPREC* rec) {
  auto* s = static_cast<TagStore*>(t);
  return s->procs.pfnGetSubstance(s->store, id, rec, sizeof *rec, QVTAG_KIND_STAMP) == 1;
}
BOOL WriteEntry(void* t, WORD id, const QVSTAMPREC* rec) {
  auto* s = static_cast<TagStore*>(t);
  return s->procs.pfnSubChange(s->store, id, rec, sizeof *rec, QVTAG_KIND_STAMP) == 1;
}

INT GetRangeStampMark(void*, void* b) {
  PUT(0, 1);
  return QVDD_OK;
}
INT GetDataStampMark(void* cv, void* b) {
  const Ctx40* c = C(cv);
  const QVSTAMPREC& s = c->dm.watermark;
  // The state and record from the devmode go into the block before the store is opened, so they
  // are there even when the call then fails with QVDD_ERR_SETTINGS.
  QVDDPutStamp(b, (c->dm.watermarkFlags & kStampOn) != 0, &s);
  TagStore t;
  if (!OpenTag(&t)) return QVDD_ERR_SETTINGS;
  CHAR name[QVTAG_NAME_SIZE + 1] = {};
  // A negative result means the store has no name for this entry, and the name is then reported as
  // empty rather than as an error.
  if (t.procs.pfnGetSubName(t.store, s.entryId, name, QVTAG_KIND_STAMP) < 0) name[0] = 0;
  CloseTag(&t);
  name[QVTAG_NAME_SIZE] = 0;
  LPWSTR wide = QVMultibyteToUnicode40(name);
  QVDDPutNameW(b, QVDD_STAMPNAME_AT, QVDD_BLOCK_SIZE, wide != nullptr ? wide : u"");
  if (wide != nullptr) QV40Free(wide);
  return QVDD_OK;
}
INT SetDataStampMark(void* cv, void* b) {
  Ctx40* c = C(cv);
  QVDDSTAMP stamp;
  if (QVDDReadStamp(b, &stamp) != QVDD_OK) return QVDD_ERR_PARAM;
  if (stamp.on == 0) {
    // Only the flag is cleared. The watermark record stays in the devmode, and the store is not
    // opened at all.
    c->dm.watermarkFlags &= static_cast<WORD>(~kStampOn);
    return QVDD_OK;
  }
  WCHAR wide[QVDD_BLOCK_SIZE / 2];
  // The buffer length is given in characters, half the block's byte size. Switching a stamp on
  // requires a non-empty name, as the store entry is looked up by it.
  if (!QVDDGetNameW(b, QVDD_STAMPNAME_AT, wide, QVDD_BLOCK_SIZE / 2) || wide[0] == 0) return QVDD_ERR_PARAM;
  LPSTR name = QVUnicodeToMultibyte40(wide);
  if (name == nullptr) return QVDD_ERR_MODEL;
  TagStore t;
  if (!OpenTag(&t)) {
    QV40Free(name);
    return QVDD_ERR_SETTINGS;
  }
  QVSTAMPREC rec;
  // WriteEntry is among the callbacks, so a set can change the tag store itself. That does not
  // wait for End, unlike the changes to the devmode copy.
  const QVDDTAGOPS ops = {&t, IdOfName, ReadEntry, WriteEntry};
  const INT result = QVDDStoreStamp(&ops, name, &stamp, &rec);
  QV40Free(name);
  CloseTag(&t);
  // Name and store are released before this test. rec is copied into the devmode only after
  // success.
  if (result != QVDD_OK) return result;
  c->dm.watermarkFlags |= kStampOn;
  std::memcpy(&c->dm.watermark, &rec, sizeof rec);
  return QVDD_OK;
}

INT GetRangeFuncLevel(void*, void*) { return QVDD_ERR_UNSUPPORTED; }
INT GetDataFuncLevel(void* cv, void* b) {
  QVDDPutLevel(b, C(cv)->dm.commandLevel);
  return QVDD_OK;
}
INT SetDataFuncLevel(void* cv, void* b) {
  Ctx40* c = C(cv);
  const INT level = QVDDLevelOfWord(b);
  if (level == 0) return QVDD_ERR_UNSUPPORTED;
  INT n = 0;
  const WORD* levels = QVFormCommandLevels(c->model, &n);
  // A level is accepted only if the model lists it. A missing level list counts as empty and
  // refuses them all.
  if (!InList(levels, n, static_cast<WORD>(level))) return QVDD_ERR_PARAM;
  c->dm.commandLevel = static_cast<WORD>(level);
  return QVDD_OK;
}

#undef PUT

// The routines above are reached through this table, so a renamed or re-typed routine has to agree
// with the shared table macro.
const QVDDITEMDEF kItems[] = QVDD_ITEM_TABLE;

// --- the common prologue and the commit -----------------------------------------------
INT Begin(void* cv, const QVDDCALL* call, INT op) {
  Ctx40* c = C(cv);
  c->call = call;
  // The devmode is outside input: only a current record of this driver is
  // read or written.
  if (op != QVDD_OP_RANGE) {
    // This check must come before the copy, which reads a full QVDEVMODE40 from the caller's
    // memory. Range requests carry no devmode need and skip both steps.
    if (!QVIsCurrentDevmode40(reinterpret_cast<const DEVMODEW*>(call->devmode))) return QVDD_ERR_PARAM;
    std::memcpy(&c->dm, call->devmode, sizeof c->dm);
    c->haveDevmode = TRUE;
  }
  const INT id = GetPrinterID(call->printerName);
  c->model = id < 1 ? nullptr : QVGetModelInfo40(Module(), id);
  if (c->model == nullptr) return QVDD_ERR_MODEL;
  // The model is already held when this fails; End is what releases it.
  if (!GetProperty(call->printerName, &c->prop)) return QVDD_ERR_SETTINGS;
  return QVDD_OK;
}

INT End(void* cv, INT result, INT op) {
  Ctx40* c = C(cv);
  // The single place where the caller's devmode is written. A get never reaches the copy, even
  // though some get and set routines share helpers.
  if (op == QVDD_OP_SET && result == QVDD_OK && c->haveDevmode)
    std::memcpy(c->call->devmode, &c->dm, sizeof c->dm);
  if (c->model != nullptr) QV40Free(c->model);
  c->model = nullptr;
  return result;
}

const QVDDDRIVER kDriver40 = {kItems, static_cast<INT>(sizeof kItems / sizeof kItems[0]), &Begin, &End};

LONG Run(void* request, INT op, INT item, void* arg) {
  // Zero-initialised so that model is null until Begin obtains it, which is what End tests before
  // freeing.
  Ctx40 c{};
  return QVDDRun(&kDriver40, &c, request, op, item, arg);
}

}  // namespace

QVDD_DEFINE_EXPORTS(Run)
