// The item-based settings interface over the NT 3.51 devmode: the six QVDD
// exports and their items. The items work on the devmode the caller's
// request carries; a set that succeeds stores it as the printer's
// "QVDeviceMode", the only writer of it besides the printer properties.
// The range, get and model look-up open the printer for use only; only the
// store asks for more.
#include <cstring>

#include "nt351/ui/common/qvdd.h"
#include "nt351/ui/common/printerdata.h"
#include "nt351/ui/common/tagcall.h"
#include "nt351/ui/setup351.h"
#include "platform/base/globalmem.h"
#include "platform/spooler/spooler.h"
#include "settings/devmode.h"
#include "settings/formsinfo.h"
#include "settings/modelcaps.h"
#include "settings/modelwalk.h"
#include "settings/qvcommon.h"
#include "settings/qvres.h"

namespace {

constexpr DWORD kLongUserLength = 9961;  // dots: a long user-defined size
// The one source SetDataSource accepts while a long user-defined paper is selected.
constexpr WORD kLongPaperSource = 3;
constexpr char kOverlayCaller[] = "DEVMODE API";

// The state of one request. Run starts it zeroed, Begin fills it, the item functions read and
// change dm, and End copies dm back and frees the model. Nothing in it outlives the call.
struct Ctx351 {
  const QVDDCALL* call;
  // Set as the last step of Begin. End copies dm back to the caller only when it is set, so a
  // failed start cannot overwrite the request with a half-filled record.
  BOOL haveDevmode;
  QVDEVMODE351 dm;  // the request's devmode, copied out and back (it may lie at any offset)
  // Owned by the context; End frees it.
  PQVMODELINFO model;
  // The printer's driver name, which IsStorable compares with the model name in the record.
  WCHAR driver[33];
};

Ctx351* C(void* c) { return static_cast<Ctx351*>(c); }


// The model record of the printer's driver name, and the name; NULL on any failure.
PQVMODELINFO GetModel(LPCSTR printer, LPWSTR driver) {
  // Goes from printer to driver name, from there to the model id and then to the model resource.
  // The caller owns the returned block and frees it with GlobalFree.
  HANDLE h = QVDDOpenPrinter(printer, PRINTER_ACCESS_USE);
  if (h == nullptr) return nullptr;
  const INT ok = QVGetPrinterInfo(h, driver);
  // Closed before the result is tested, so the failure path does not leak the handle.
  ClosePrinter(h);
  if (!ok) return nullptr;
  LPSTR ansi = QVUnicodeToMultibyte(driver);
  if (ansi == nullptr) return nullptr;
  const INT id = QVGetPrinterID(ansi);
  GlobalFree(ansi);
  if (id < 1) return nullptr;
  auto* m = static_cast<PQVMODELINFO>(QVGetResource(id, QVRES_MODELINFO));
  // A record shorter than the structure would be read past its end by the item functions, so it
  // counts as no model.
  if (m != nullptr && QVModelSize(m) < sizeof(QVMODELINFO)) {
    GlobalFree(m);
    return nullptr;
  }
  return m;
}

// Writes word n of the reply block. It relies on the parameter being named b, and it cuts the
// value to 16 bits, so negative numbers arrive as their two's complement.
#define PUT(n, v) QVDDPutWord(b, n, static_cast<WORD>(v))

BOOL HasField(const Ctx351* c, DWORD f) { return (c->dm.dm.dmFields & f) != 0; }
BOOL Portrait(const Ctx351* c) { return c->dm.dm.dmOrientation == 1; }
BOOL Cap(const Ctx351* c, DWORD bit) { return (c->model->dwCapFlags & bit) != 0; }
// At least 1, because the conversions below divide by it.
LONG Dpi(const Ctx351* c) { return c->model->sResX > 0 ? c->model->sResX : 1; }
LONG DpiY(const Ctx351* c) { return c->model->sResY > 0 ? c->model->sResY : 1; }

// Returns how many ids were written; papers beyond room are left out.
INT ModelPapers(const QVMODELINFO* m, WORD* ids, INT room) {
  INT n = 0;
  WORD id = 0;
  for (INT j = 0; n < room && QVModelPaper(m, j, &id, nullptr); ++j) ids[n++] = id;
  return n;
}

// The paper's size in 0.1 mm (resource 513, the user size as given).
BOOL PaperSize(const Ctx351* c, INT id, LONG* w, LONG* l) {
  if (id == QV_PAPER_USER) {
    *w = c->dm.dm.dmPaperWidth;
    *l = c->dm.dm.dmPaperLength;
    return TRUE;
  }
  return QVGetPaperMMSize(id, w, l) == 1;
}

BOOL IsOverSize(const Ctx351* c) {
  LONG w = 0, l = 0;
  // A paper whose size cannot be found does not count as over-size.
  return PaperSize(c, c->dm.dm.dmPaperSize, &w, &l) && QVIsOverSizePaper(w, l, c->model);
}

BOOL IsLongPaper(const Ctx351* c) {
  // Needs the model's capability bit, the user-defined paper and a length of at least 9961 dots;
  // exactly 9961 already counts. SetDataSource and SetDataResolution restrict their choices by it.
  return Cap(c, QV_CAP_LONG_USER_SOURCE3) && c->dm.dm.dmPaperSize == QV_PAPER_USER &&
         c->dm.dwUserLength >= kLongUserLength;
}

// dmDuplex of the binding edge: 3 for the top edge in portrait and the side
// edges in landscape, else 2.
SHORT DuplexOfEdge(const Ctx351* c, DWORD edge) { return QVDuplexOfBinding(edge == 1, Portrait(c)); }

void BookbindEdge(Ctx351* c) {
  // Landscape always gives edge 1. In portrait the booklet direction decides: dwBookbind 2 gives
  // edge 0, any other value edge 2.
  c->dm.dwBindEdge = !Portrait(c) ? 1 : c->dm.dwBookbind == 2 ? 0 : 2;
}

// With zoom on, the sheet that goes through the printer is the zoom paper, so duplex must be
// judged by that one.
INT PrintedPaper(const Ctx351* c) { return c->dm.dwZoom ? static_cast<INT>(c->dm.dwZoomPaper) : c->dm.dm.dmPaperSize; }

// --- items ------------------------------------------------------------------------------
INT GetRangeCopies(void* c, void* b) {
  PUT(0, C(c)->model->sMaxCopies);
  return QVDD_OK;
}
INT GetDataCopies(void* c, void* b) { return QVDDGetPublic(&C(c)->dm.dm, DM_COPIES, b); }
INT SetDataCopies(void* cv, void* arg) {
  Ctx351* c = C(cv);
  // The allowed range, 1 to the model's maximum, is the one GetRangeCopies reports.
  return QVDDSetPublic(&c->dm.dm, DM_COPIES, QVDDValue(arg), 1, static_cast<WORD>(c->model->sMaxCopies));
}

INT GetRangeOrient(void*, void* b) {
  PUT(0, 2);
  return QVDD_OK;
}
INT GetDataOrient(void* c, void* b) { return QVDDGetPublic(&C(c)->dm.dm, DM_ORIENTATION, b); }
INT SetDataOrient(void* c, void* arg) { return QVDDSetPublic(&C(c)->dm.dm, DM_ORIENTATION, QVDDValue(arg), 1, 2); }

INT GetRangePaperSize(void* cv, void* b) {
  const Ctx351* c = C(cv);
  const QVMODELINFO* m = c->model;
  WORD ids[128];
  const INT n = ModelPapers(m, ids, 128);
  // Callers know papers by the interface's ids. SetDataPaperSize converts the other way, so both
  // directions must stay paired.
  for (INT i = 0; i < n; ++i) ids[i] = ChangePaperID(QVDD_TO_INTERFACE, ids[i]);
  // Dots to 0.1 mm, cut and not rounded: 7016 dots at 600 dpi are 7016 * 254 / 600 = 2970.
  PUT(0, m->sMaxWidth * 254L / Dpi(c));
  PUT(1, m->sMaxLength * 254L / DpiY(c));
  PUT(2, m->sMinUserWidth * 254L / Dpi(c));
  PUT(3, m->sMinUserLength * 254L / DpiY(c));
  PUT(4, n);
  return QVDDPutList(b, QVDD_PAPERLIST_AT, ids, static_cast<WORD>(n));
}
INT GetDataPaperSize(void* cv, void* b) {
  const Ctx351* c = C(cv);
  // Without the field bit the devmode's paper says nothing, so there is nothing to report.
  if (!HasField(c, DM_PAPERSIZE)) return QVDD_ERR_PARAM;
  const INT id = c->dm.dm.dmPaperSize;
  LONG w = 0, l = 0, pw = 0, pl = 0;
  if (QVGetPaperMMSize(id, &w, &l) != 1) w = l = 0;
  if (auto* area = static_cast<const QVPRINTAREA*>(QVGetResource(c->model->sModelID, QVRES_PRINTAREA))) {
    // The number of rows follows from the size of the block; an incomplete row at its end is
    // dropped.
    const DWORD rows = static_cast<DWORD>(GlobalSize(GlobalHandle(area)) / sizeof(QVPRINTAREA));
    for (DWORD i = 0; i < rows; ++i)
      if (area[i].wPaperID == id) {
        pw = QVDotsTo01mm(area[i].wWidth, Dpi(c), FALSE);
        pl = QVDotsTo01mm(area[i].wLength, DpiY(c), FALSE);
        break;
      }
    // The two sizes are copied out by now, so the table can go.
    GlobalFree(const_cast<QVPRINTAREA*>(area));
  }
  PUT(0, w);
  PUT(1, l);
  PUT(2, pw);
  PUT(3, pl);
  // The margins assume a centred printable area: a width of 2100 with 2016 printable leaves 42 on
  // each side.
  PUT(4, (w - pw) / 2);
  PUT(5, (l - pl) / 2);
  PUT(6, ChangePaperID(QVDD_TO_INTERFACE, static_cast<WORD>(id)));
  return QVDD_OK;
}
// Words 0 and 1 are the size in 0.1 mm, read for the user-defined paper alone; word 2 is the paper
// id. The checks come before the first write, so a refused request leaves the record as it was.
INT SetDataPaperSize(void* cv, void* b) {
  Ctx351* c = C(cv);
  const QVMODELINFO* m = c->model;
  if (!HasField(c, DM_PAPERSIZE)) return QVDD_ERR_PARAM;
  const WORD id = ChangePaperID(QVDD_TO_DEVMODE, QVDDWord(b, 2));
  if (!QVSupportPaper(m, id, 0, nullptr, 0)) return QVDD_ERR_PARAM;
  if (id == QV_PAPER_USER) {
    const WORD w = QVDDWord(b, 0), l = QVDDWord(b, 1);
    // The limits are in dots, so the size is converted first: 2100 at 600 dpi is 600 * 2100 / 254
    // = 4960. Both forms are stored below, 0.1 mm in the public fields and dots in the private
    // ones.
    const LONG x = Dpi(c) * w / 254, y = DpiY(c) * l / 254;
    if (x < m->sMinUserWidth || x > m->sMaxWidth || y < m->sMinUserLength || y > m->sMaxLength) return QVDD_ERR_PARAM;
    c->dm.dm.dmPaperSize = QV_PAPER_USER;
    c->dm.dm.dmPaperWidth = static_cast<SHORT>(w);
    c->dm.dm.dmPaperLength = static_cast<SHORT>(l);
    c->dm.dwUserWidth = static_cast<DWORD>(x);
    c->dm.dwUserLength = static_cast<DWORD>(y);
  } else {
    LONG w = 0, l = 0;
    const INT found = QVGetPaperMMSize(id, &w, &l);
    if (found != 1) {
      // Tells two failures apart. If the size table itself cannot be loaded the request fails; if
      // only this paper has no entry, the id is taken and the old width and length stay.
      void* table = QVGetResource(1, QVRES_PAPERSIZE);
      if (table == nullptr) return QVDD_ERR_MODEL;
      GlobalFree(table);
    }
    c->dm.dm.dmPaperSize = static_cast<SHORT>(id);
    if (found == 1) {
      c->dm.dm.dmPaperWidth = static_cast<SHORT>(w);
      c->dm.dm.dmPaperLength = static_cast<SHORT>(l);
    }
  }
  // Follow-up settings that the new paper forces: duplex goes off when the paper cannot take it.
  if (c->dm.dwDuplex && !QVIsDuplexPaper(id, m)) c->dm.dwDuplex = 0;
  // Must come after the paper fields are stored, because IsOverSize reads them from the record. An
  // over-size paper turns zoom on.
  if (IsOverSize(c)) c->dm.dwZoom = 1;
  return QVDD_OK;
}

// The standard sources, then the installed optional ones, without automatic.
INT SourceList(const Ctx351* c, WORD* list, INT room) {
  WORD ids[64];
  INT n = 0;
  const INT std = QVModelSources(c->model, false, ids, 64);
  for (INT i = 0; i < std && n < room; ++i)
    if (ids[i] != DMBIN_AUTO) list[n++] = ids[i];
  // The count comes from the devmode, so it is held between 0 and the array size before it is used
  // as a loop limit.
  const LONG opt = c->dm.lOptSourceCount < 0 ? 0 : c->dm.lOptSourceCount > QV_OPT_SOURCES ? QV_OPT_SOURCES
                                                                                         : c->dm.lOptSourceCount;
  for (LONG i = 0; i < opt && n < room; ++i)
    if (c->dm.dwOptSources[i] != DMBIN_AUTO) list[n++] = static_cast<WORD>(c->dm.dwOptSources[i]);
  return n;
}
INT GetRangeSource(void* cv, void* b) {
  WORD list[64];
  const INT n = SourceList(C(cv), list, 64);
  return QVDDPutChoices(b, list, static_cast<WORD>(n));
}
INT GetDataSource(void* c, void* b) { return QVDDGetPublic(&C(c)->dm.dm, DM_DEFAULTSOURCE, b); }
INT SetDataSource(void* cv, void* arg) {
  Ctx351* c = C(cv);
  const WORD v = QVDDValue(arg);
  if (!HasField(c, DM_DEFAULTSOURCE)) return QVDD_ERR_PARAM;
  // Accepts the model's own sources as well as optional ones this devmode lists as installed.
  if (!QVModelHasSource(c->model, false, v) && !QVDoesOPSInstall(&c->dm, v)) return QVDD_ERR_PARAM;
  if (IsLongPaper(c) && v != kLongPaperSource) return QVDD_ERR_PARAM;
  c->dm.dm.dmDefaultSource = static_cast<SHORT>(v);
  return QVDD_OK;
}

INT GetRangeMedia(void* cv, void* b) {
  const QVMODELINFO* m = C(cv)->model;
  WORD codes[64];
  INT n = 0;
  WORD id = 0;
  for (INT k = 0; n < 64 && QVModelMedia(m, k, &id, nullptr); ++k) codes[n++] = QVDDMediaCode(id);
  return QVDDPutChoices(b, codes, static_cast<WORD>(n));
}
INT GetDataMedia(void* c, void* b) {
  const DWORD media = C(c)->dm.dwMedia;
  // The stored type is a DWORD and the code look-up takes a word; a larger value is reported as 0
  // instead of being cut to some other type.
  PUT(0, media <= 0xFFFF ? QVDDMediaCode(static_cast<WORD>(media)) : 0);
  return QVDD_OK;
}
INT SetDataMedia(void* cv, void* arg) {
  Ctx351* c = C(cv);
  const INT type = QVDDMediaType(QVDDValue(arg));
  // A negative type means the code is unknown. Type 0 is valid and is the one that permits duplex.
  if (type < 0) return QVDD_ERR_PARAM;
  c->dm.dwMedia = static_cast<DWORD>(type);
  // Keeps the rule SetDataDuplex enforces from its side: duplex and a media type other than 0 do
  // not go together.
  if (type != 0) c->dm.dwDuplex = 0;
  return QVDD_OK;
}

INT GetRangeThumbnail(void* cv, void* b) { return QVDDPutLayoutRange(b, Cap(C(cv), QV_CAP_DUPLEX)); }
INT GetDataThumbnail(void* cv, void* b) {
  const QVDEVMODE351& dm = C(cv)->dm;
  // Word 0 is the number of pages on a sheet, word 1 the arrangement. Orders are stored from 0 and
  // reported from 1, so order 0 reads as 1; booklets have their own two codes.
  if (dm.dwLayout == 0) {
    PUT(0, 0);
    PUT(1, 0);
  } else if (dm.dwPagesPerSheet == 2) {
    PUT(0, 2);
    PUT(1, dm.dwBookbind == 2 ? QVDD_BOOKLET_RIGHT : dm.dwBookbind == 4 ? QVDD_BOOKLET_LEFT : dm.dwLayoutOrder + 1);
  } else if (dm.dwPagesPerSheet == 4) {
    PUT(0, 4);
    PUT(1, dm.dwLayoutOrder + 1);
  }
  return QVDD_OK;
}
INT SetDataThumbnail(void* cv, void* b) {
  Ctx351* c = C(cv);
  QVDEVMODE351& dm = c->dm;
  WORD pages, code;
  if (QVDDReadLayout(b, &pages, &code) != QVDD_OK) return QVDD_ERR_PARAM;
  // A booklet is stored as two pages with dwBookbind 2 for the right code or 4 for the left one.
  // Zero there means an ordinary layout.
  const BOOL booklet = code == QVDD_BOOKLET_LEFT || code == QVDD_BOOKLET_RIGHT;
  if (pages == 0) {
    dm.dwLayout = 0;
    // Switching off also resets the details, so a later switch-on does not inherit an old order or
    // booklet.
    dm.dwPagesPerSheet = 2;
    dm.dwLayoutOrder = 0;
    dm.dwBookbind = 0;
    return QVDD_OK;
  }
  if (pages == 2 && booklet) {
    // A model that can never print duplex answers "unsupported"; a capable model whose unit is not
    // installed answers with a parameter error.
    if (!Cap(c, QV_CAP_DUPLEX)) return QVDD_ERR_UNSUPPORTED;
    if (!dm.dwDuplexUnit) return QVDD_ERR_PARAM;
    dm.dwDuplex = 1;
    dm.dm.dmDuplex = DuplexOfEdge(c, dm.dwBindEdge);
    dm.dwLayoutOrder = 0;
    dm.dwBookbind = code == QVDD_BOOKLET_RIGHT ? 2 : 4;
  } else if (pages == 2) {
    // The orientation table has three entries, so code 4 is refused for two pages. Code 2, for
    // example, selects landscape and stores order 1.
    if (!HasField(c, DM_ORIENTATION) || code == 4) return QVDD_ERR_PARAM;
    static const SHORT kOrient[] = {1, 2, 1};
    dm.dm.dmOrientation = kOrient[code - 1];
    dm.dwLayoutOrder = code - 1;
    dm.dwBookbind = 0;
  } else {
    // The booklet codes belong to two pages a sheet and are refused here.
    if (booklet) return QVDD_ERR_PARAM;
    dm.dwLayoutOrder = code - 1;
    dm.dwBookbind = 0;
  }
  dm.dwLayout = 1;
  dm.dwPagesPerSheet = pages;
  if (dm.dwBookbind != 0) {
    dm.dwTTCache = 0;
    if (dm.dwDuplex) {
      // A booklet fixes its own binding, so margins and the start setting are cleared and the edge
      // follows from its direction and the orientation.
      dm.dwBindMarginFront = dm.dwBindMarginBack = dm.dwDuplexStart = 0;
      BookbindEdge(c);
    }
  }
  // Layout and zoom exclude each other; SetDataZoom clears the layout in the same way.
  dm.dwZoom = 0;
  return QVDD_OK;
}

INT GetRangeZoom(void*, void* b) {
  QVDDPutZoomRange(b);
  return QVDD_OK;
}
INT GetDataZoom(void* cv, void* b) {
  const QVDEVMODE351& dm = C(cv)->dm;
  QVDDPutZoom(b, dm.dwZoom != 0, dm.wZoomX, static_cast<WORD>(dm.dwZoomPaper), dm.dwZoomMode == 1,
              dm.dwFitPlace == 2, static_cast<WORD>(dm.dm.dmPaperSize));
  return QVDD_OK;
}
INT SetDataZoom(void* cv, void* b) {
  Ctx351* c = C(cv);
  QVDEVMODE351& dm = c->dm;
  WORD percent, paper, mode, place;
  if (QVDDReadZoom(b, &percent, &paper, &mode, &place) != QVDD_OK) return QVDD_ERR_PARAM;
  if (mode == 0) {
    // An over-size paper needs its zoom, so a request to switch it off changes nothing there and
    // still reports success.
    if (!IsOverSize(c)) {
      dm.dwZoom = 0;
      // Off means neutral: the zoom paper equals the selected paper and both scales are 100.
      dm.dwZoomPaper = static_cast<DWORD>(dm.dm.dmPaperSize);
      dm.wZoomX = dm.wZoomY = 100;
      dm.dwZoomMode = dm.dwFitPlace = 1;
    }
  } else {
    if (!QVSupportPaper(c->model, paper, 1, nullptr, 0)) return QVDD_ERR_PARAM;
    dm.dwZoom = 1;
    dm.dwZoomPaper = paper;
    dm.wZoomX = dm.wZoomY = percent;
    // Mode 1 is stored as 2 and the other modes as 1. The placement is honoured in mode 3 alone:
    // place 1 stores 2, everything else 1.
    dm.dwZoomMode = mode == 1 ? 2 : 1;
    dm.dwFitPlace = mode == 3 && place == 1 ? 2 : 1;
  }
  // Also reached when zoom stayed on for an over-size paper. Duplex depends on the output paper,
  // and the page layout gives way to zoom.
  if (dm.dwZoom) {
    if (dm.dwDuplex && !QVIsDuplexPaper(static_cast<INT>(dm.dwZoomPaper), c->model)) dm.dwDuplex = 0;
    dm.dwLayout = 0;
  }
  return QVDD_OK;
}

// --- overlays ----------------------------------------------------------------------------
// The resolution word of the forms record: 0, 1, 2 for dmPrintQuality -4, -3, -2.
INT ResWord(const Ctx351* c) {
  // Quality -3 gives 1. Any other value, such as a positive dpi, gives -1, which the overlay
  // functions refuse before they call OpenForms.
  const SHORT q = c->dm.dm.dmPrintQuality;
  return q >= -4 && q <= -2 ? q + 4 : -1;
}
// The model's form function levels.
struct LevelList {
  WORD at[16] = {};
  WORD count = 0;
};
// Levels past the sixteenth are not fetched, which matches the size of the array.
LevelList Levels(const QVMODELINFO* m) {
  LevelList l;
  l.count = static_cast<WORD>(QVModelFormLevels(m, l.at, 16));
  return l;
}

// On success the caller owns both the forms record and the printer handle and must end with
// CloseForms. On failure nothing stays open.
INT OpenForms(const Ctx351* c, PQVFORMPINFO* info, HANDLE* printer) {
  const QVDEVMODE351& dm = c->dm;
  const WORD zoom = dm.wZoomX;
  *info = QVFormCreatePInfo(c->model, ResWord(c), dm.dm.dmOrientation, dm.dm.dmPaperSize,
                            static_cast<INT>(dm.dwZoomPaper), static_cast<INT>(dm.dwLayout),
                            static_cast<INT>(dm.dwPagesPerSheet), &zoom, dm.wFormLevel,
                            static_cast<INT>(dm.dwGraphicsMode));
  if (*info == nullptr) return QVDD_ERR_MODEL;
  *printer = QVDDOpenPrinter(c->call->printerName, PRINTER_ACCESS_USE);
  if (*printer == nullptr) {
    // The record was already created, so it has to be released before giving up.
    QVFormDeletePInfo(*info);
    return QVDD_ERR_TAG;
  }
  return QVDD_OK;
}
void CloseForms(PQVFORMPINFO info, HANDLE printer) {
  ClosePrinter(printer);
  QVFormDeletePInfo(info);
}

// Shared by both overlay items. It also puts the form level back to the last one the model lists;
// a model without levels keeps the current one.
void OverlayOff(Ctx351* c) {
  const LevelList levels = Levels(c->model);
  c->dm.dwOverlay = 0;
  c->dm.lOverlayHandle = 0;
  c->dm.wOverlayKind = 1;
  c->dm.wOverlayFileKind = 0;
  if (levels.count > 0) c->dm.wFormLevel = levels.at[levels.count - 1];
}

// Does the part common to both overlay items and hands back the handle without touching the
// devmode. The callers store the new overlay only after it succeeded, so a failure leaves the
// previous one in place.
INT SetDevOverlay(Ctx351* c, WORD mode, WORD selector, LPCSTR name, WORD number, WORD modeWord, LONG* handle) {
  if (ResWord(c) < 0) return QVDD_ERR_PARAM;
  PQVFORMPINFO info = nullptr;
  HANDLE printer = nullptr;
  const INT r = OpenForms(c, &info, &printer);
  if (r != QVDD_OK) return r;
  const LevelList levels = Levels(c->model);
  const INT ok = QVCallSetDevOverlay(printer, info, levels.count, levels.at, mode, selector, name,
                                     number, modeWord, "", "", handle);
  CloseForms(info, printer);
  return ok == 1 ? QVDD_OK : QVDD_ERR_SETTINGS;
}

INT GetRangeOverlay(void* cv, void* b) {
  const SHORT level = C(cv)->model->sOverlayLevel;
  // Level 0 gives 0, level 1 gives 5, level 2 gives 6 and any other level 4.
  PUT(0, level == 0 ? 0 : level == 1 ? 5 : level == 2 ? 6 : 4);
  return QVDD_OK;
}
INT GetDataOverlay(void* cv, void* b) {
  Ctx351* c = C(cv);
  if (c->model->sOverlayLevel == 0) return QVDD_ERR_UNSUPPORTED;
  if (ResWord(c) < 0) return QVDD_ERR_PARAM;
  PQVFORMPINFO info = nullptr;
  HANDLE printer = nullptr;
  const INT r = OpenForms(c, &info, &printer);
  if (r != QVDD_OK) return r;
  DWORD number = 0xFFFFFFFFu;
  CHAR name[QV_FORM_PATH_SIZE] = {};
  // The level list is a temporary, and its array lives until the end of this statement, so the
  // pointer is valid for the whole call.
  const DWORD found = QVCallSearchForm(printer, info, c->dm.wFormLevel, Levels(c->model).at, c->dm.lOverlayHandle,
                                       &number, name);
  CloseForms(info, printer);
  // Closes the string in case the name fills the buffer.
  name[sizeof name - 1] = 0;
  QVDDPutOverlay(b, QVFormSearchNamed(found, number, name), c->dm.dwOverlay == 1, c->dm.lOverlayHandle, number, name);
  return QVDD_OK;
}
INT SetDataOverlay(void* cv, void* b) {
  Ctx351* c = C(cv);
  QVDDOVERLAY o;
  if (QVDDReadOverlay(b, &o) != QVDD_OK) return QVDD_ERR_PARAM;
  if (o.kind == QVDD_OVERLAY_OFF) {
    OverlayOff(c);
    return QVDD_OK;
  }
  LONG handle = 0;
  // Mode 1 is the plain overlay; SetDataExtOverlay passes 2. Selector 2 goes without a name,
  // leaving the number to identify the form.
  const INT r = SetDevOverlay(c, 1, o.selector, o.selector == 2 ? nullptr : o.name, o.number, o.formMode, &handle);
  if (r != QVDD_OK) return r;
  c->dm.dwOverlay = 1;
  c->dm.lOverlayHandle = handle;
  c->dm.wOverlayKind = 1;
  c->dm.wOverlayFileKind = 0;
  return QVDD_OK;
}

INT GetRangeExtOverlay(void* cv, void* b) {
  PUT(0, C(cv)->model->sOverlayLevel != 0 ? 116 : 0);
  return QVDD_OK;
}
INT GetDataExtOverlay(void* cv, void* b) {
  Ctx351* c = C(cv);
  if (c->model->sOverlayLevel == 0) return QVDD_ERR_UNSUPPORTED;
  // The forms are consulted when an extended overlay, kind 2, is on and has a handle. Otherwise
  // the reply is written without opening the printer.
  const BOOL asked = c->dm.dwOverlay == 1 && c->dm.wOverlayKind == 2 && c->dm.lOverlayHandle != 0;
  CHAR name[QV_FORM_PATH_SIZE] = {};
  INT got = 0;
  if (asked) {
    if (ResWord(c) < 0) return QVDD_ERR_PARAM;
    PQVFORMPINFO info = nullptr;
    HANDLE printer = nullptr;
    const INT r = OpenForms(c, &info, &printer);
    if (r != QVDD_OK) return r;
    got = QVCallGetOverlayForm(printer, info, kOverlayCaller, c->dm.lOverlayHandle, name);
    CloseForms(info, printer);
    name[sizeof name - 1] = 0;
  }
  QVDDPutExtOverlay(b, asked, got == 1, c->dm.wOverlayFileKind == 1, c->dm.lOverlayHandle, name);
  return QVDD_OK;
}
INT SetDataExtOverlay(void* cv, void* b) {
  Ctx351* c = C(cv);
  QVDDOVERLAY o;
  if (QVDDReadExtOverlay(b, &o) != QVDD_OK) return QVDD_ERR_PARAM;
  if (o.kind == QVDD_EXTOVERLAY_OFF) {
    OverlayOff(c);
    return QVDD_OK;
  }
  LONG handle = 0;
  const INT r = SetDevOverlay(c, 2, o.selector, o.name, 0, o.formMode, &handle);
  if (r != QVDD_OK) return r;
  c->dm.dwOverlay = 1;
  c->dm.lOverlayHandle = handle;
  c->dm.wOverlayKind = 2;
  // This is the value GetDataExtOverlay reports back: kind 80 becomes 1, every other kind 0.
  c->dm.wOverlayFileKind = o.kind == 80 ? 1 : 0;
  return QVDD_OK;
}

INT GetRangeHalftone(void* cv, void* b) {
  QVDDPutHalftoneRange(b, Cap(C(cv), QV_CAP_FINESHADE));
  return QVDD_OK;
}
INT GetDataHalftone(void* cv, void* b) {
  const QVDEVMODE351& dm = C(cv)->dm;
  // Two pairs of values exist side by side, and dwFineshade decides which one is in force and
  // reported.
  const BOOL fine = dm.dwFineshade == 1;
  QVDDPutHalftone(b, fine, fine ? dm.sFsDensity : dm.ca.caContrast, fine ? dm.sFsBright : dm.ca.caBrightness);
  return QVDD_OK;
}
INT SetDataHalftone(void* cv, void* b) {
  Ctx351* c = C(cv);
  WORD kind;
  SHORT first, second;
  const INT r = QVDDReadHalftone(b, Cap(c, QV_CAP_FINESHADE), &kind, &first, &second);
  if (r != QVDD_OK) return r;
  // Only the chosen pair is written. The other keeps its values and becomes current again when the
  // kind is switched back.
  if (kind == 1) {
    c->dm.dwFineshade = 0;
    c->dm.ca.caContrast = first;
    c->dm.ca.caBrightness = second;
  } else {
    c->dm.dwFineshade = 1;
    c->dm.sFsDensity = first;
    c->dm.sFsBright = second;
  }
  return QVDD_OK;
}

INT GetRangeFontSubs(void* cv, void* b) {
  PUT(0, C(cv)->model->sFontSubst != 0 ? 1 : 0);
  return QVDD_OK;
}
INT GetDataFontSubs(void* cv, void* b) {
  PUT(0, C(cv)->dm.dwFontSubst != 0 ? 1 : 0);
  return QVDD_OK;
}
INT SetDataFontSubs(void* cv, void* arg) {
  const WORD v = QVDDValue(arg);
  if (v > 1) return QVDD_ERR_PARAM;
  // The devmode holds the driver's own constant and not the caller's 1, which is why
  // GetDataFontSubs tests for nonzero.
  C(cv)->dm.dwFontSubst = v == 1 ? QV_FONTSUBST_ON : 0;
  return QVDD_OK;
}

INT GetRangeDuplex(void* cv, void* b) {
  QVDDPutDuplexRange(b, Cap(C(cv), QV_CAP_DUPLEX));
  return QVDD_OK;
}
INT GetDataDuplex(void* cv, void* b) {
  const Ctx351* c = C(cv);
  if (!Cap(c, QV_CAP_DUPLEX)) return QVDD_ERR_UNSUPPORTED;
  // Duplex is reported as on only when it is set and the unit is installed. Begin takes the unit
  // flag from the printer, so a stale flag in the caller's record has no effect.
  QVDDPutDuplex(b, c->dm.dwDuplex && c->dm.dwDuplexUnit, c->dm.dwDuplexStart == 1, static_cast<WORD>(c->dm.dwBindEdge),
                static_cast<WORD>(c->dm.dwBindMarginFront), static_cast<WORD>(c->dm.dwBindMarginBack));
  return QVDD_OK;
}
INT SetDataDuplex(void* cv, void* b) {
  Ctx351* c = C(cv);
  QVDEVMODE351& dm = c->dm;
  if (!Cap(c, QV_CAP_DUPLEX)) return QVDD_ERR_UNSUPPORTED;
  if (!dm.dwDuplexUnit) return QVDD_ERR_PARAM;
  WORD mode, edge, front, back;
  if (QVDDReadDuplex(b, &mode, &edge, &front, &back) != QVDD_OK) return QVDD_ERR_PARAM;
  if (mode != 0) {
    // Checked against the output paper, which is the zoom paper while zoom is on. A media type
    // other than 0 also rules duplex out.
    if (!QVIsDuplexPaper(PrintedPaper(c), c->model) || dm.dwMedia != 0) return QVDD_ERR_PARAM;
    dm.dwDuplex = 1;
    dm.dwBindEdge = edge;
    // Mode 2 is the variant with the start flag; it is stored as 1 and GetDataDuplex compares with
    // that value.
    dm.dwDuplexStart = mode == 2 ? 1 : 0;
    dm.dwBindMarginFront = front;
    dm.dwBindMarginBack = back;
    dm.dm.dmDuplex = DuplexOfEdge(c, edge);
  } else {
    dm.dwDuplex = dm.dwBindEdge = 0;
    dm.dwBindMarginFront = dm.dwBindMarginBack = dm.dwDuplexStart = 0;
    // 1 is one-sided printing in the public field, which has to agree with dwDuplex.
    dm.dm.dmDuplex = 1;
  }
  // An active booklet decides the binding edge itself, so it replaces the edge just taken from the
  // request.
  if (dm.dwDuplex && dm.dwLayout && dm.dwBookbind != 0) BookbindEdge(c);
  return QVDD_OK;
}

// The model's resolutions as right shifts of its x resolution.
INT Shifts(const QVMODELINFO* m, const WORD** out) {
  *out = m->sResCount > 0 ? QVModelList(m, QVModelSize(m), m->sResIndex, m->sResCount) : nullptr;
  // The count is 0 whenever the list is missing, so the callers' loops do not run and never touch
  // the null pointer.
  return *out != nullptr ? m->sResCount : 0;
}
INT GetRangeResolution(void* cv, void* b) {
  const Ctx351* c = C(cv);
  const WORD* shifts;
  const INT n = Shifts(c->model, &shifts);
  WORD dpis[16];
  const INT k = n < 16 ? n : 16;
  // Each entry halves the resolution that many times: 600 with a shift of 1 gives 300. The mask
  // keeps a bad table value inside the range where the shift is defined.
  for (INT i = 0; i < k; ++i) dpis[i] = static_cast<WORD>(Dpi(c) >> (shifts[i] & 15));
  return QVDDPutChoices(b, dpis, static_cast<WORD>(k));
}
INT GetDataResolution(void* cv, void* b) {
  const Ctx351* c = C(cv);
  PUT(0, Dpi(c) >> QVGetResFactor(c->model, &c->dm));
  return QVDD_OK;
}
INT SetDataResolution(void* cv, void* arg) {
  Ctx351* c = C(cv);
  const WORD dpi = QVDDValue(arg);
  const WORD* shifts;
  const INT n = Shifts(c->model, &shifts);
  // Finds the model's entry that yields the requested dpi. Shifts above 2 are passed over, because
  // only 0 to 2 have a quality value.
  INT k = 0;
  while (k < n && !(shifts[k] <= 2 && (Dpi(c) >> shifts[k]) == dpi)) ++k;
  if (k == n) return QVDD_ERR_PARAM;
  // Long paper cannot be set to the full resolution, the entry with shift 0.
  if (IsLongPaper(c) && shifts[k] == 0) return QVDD_ERR_PARAM;
  // The inverse of ResWord: shifts 0, 1 and 2 become -4, -3 and -2. At 600 dpi a request for 300
  // stores -3.
  c->dm.dm.dmPrintQuality = static_cast<SHORT>(-4 + shifts[k]);
  return QVDD_OK;
}

INT GetRangeUpsideDown(void* cv, void* b) {
  PUT(0, Cap(C(cv), QV_CAP_ROTATE180) ? 1 : 0);
  return QVDD_OK;
}
INT GetDataUpsideDown(void* cv, void* b) {
  PUT(0, C(cv)->dm.dwRotate180 != 0 ? 1 : 0);
  return QVDD_OK;
}
INT SetDataUpsideDown(void* cv, void* arg) {
  // A model without the rotation is told so before the value is looked at.
  if (!Cap(C(cv), QV_CAP_ROTATE180)) return QVDD_ERR_UNSUPPORTED;
  const WORD v = QVDDValue(arg);
  if (v > 1) return QVDD_ERR_PARAM;
  C(cv)->dm.dwRotate180 = v;
  return QVDD_OK;
}

BOOL HasOffsets(const Ctx351* c) { return (c->model->dwJobFlags & QV_JOB_OFFSET) != 0; }
INT GetRangeOffset(void* cv, void* b) {
  const Ctx351* c = C(cv);
  if (!HasOffsets(c)) return QVDD_ERR_UNSUPPORTED;
  // The devmode counts in units ten times finer than the interface, so limits are divided here and
  // SetDataOffset multiplies. The same limits are given twice, maximum before minimum.
  PUT(0, c->model->sOffsetMax / 10);
  PUT(1, c->model->sOffsetMin / 10);
  PUT(2, c->model->sOffsetMax / 10);
  PUT(3, c->model->sOffsetMin / 10);
  return QVDD_OK;
}
INT GetDataOffset(void* cv, void* b) {
  const Ctx351* c = C(cv);
  if (!HasOffsets(c)) return QVDD_ERR_UNSUPPORTED;
  // Division cuts toward zero: a stored -25 is reported as -2.
  PUT(0, static_cast<SHORT>(c->dm.lOffsetTop) / 10);
  PUT(1, static_cast<SHORT>(c->dm.lOffsetLeft) / 10);
  return QVDD_OK;
}
INT SetDataOffset(void* cv, void* b) {
  Ctx351* c = C(cv);
  if (!HasOffsets(c)) return QVDD_ERR_UNSUPPORTED;
  const SHORT top = QVDDShort(b, 0), left = QVDDShort(b, 1);
  // The limits are scaled down the same way as in GetRangeOffset, so every value offered there is
  // accepted here. An accepted 5 is stored as 50.
  const SHORT lo = static_cast<SHORT>(c->model->sOffsetMin / 10), hi = static_cast<SHORT>(c->model->sOffsetMax / 10);
  if (top < lo || top > hi || left < lo || left > hi) return QVDD_ERR_PARAM;
  c->dm.lOffsetTop = top * 10;
  c->dm.lOffsetLeft = left * 10;
  return QVDD_OK;
}

// --- the watermark through the tag store --------------------------------------------
// The per-call wrappers on the printer's store.
WORD IdOfName(void* printer, LPCSTR name) { return QVCallTAGGetIDFromName(printer, name, QV_TAG_KIND_STAMP); }
// Turns the store's result into a plain yes or no: anything but 1 is a failure.
BOOL ReadEntry(void* printer, WORD id, QVSTAMPREC* rec) {
  return QVCallTAGGetSubstance(printer, id, rec, sizeof *rec, QV_TAG_KIND_STAMP) == 1;
}
BOOL WriteEntry(void* printer, WORD id, const QVSTAMPREC* rec) {
  return QVCallTAGSubChange(printer, id, rec, sizeof *rec, QV_TAG_KIND_STAMP) == 1;
}

INT GetRangeStampMark(void*, void* b) {
  PUT(0, 1);
  return QVDD_OK;
}
INT GetDataStampMark(void* cv, void* b) {
  const Ctx351* c = C(cv);
  const QVSTAMPREC& s = c->dm.Stamp;
  // The stamp values go into the reply first; the name has to come from the printer's store. If
  // the store fails, the block already holds the values but the call returns an error.
  QVDDPutStamp(b, c->dm.dwStamp == 1, &s);
  HANDLE printer = QVDDOpenPrinter(c->call->printerName, PRINTER_ACCESS_USE);
  if (printer == nullptr) return QVDD_ERR_TAG;
  CHAR name[QV_TAG_NAME_SIZE + 1] = {};
  const INT r = QVCallTAGGetSubName(printer, s.entryId, name, QV_TAG_KIND_STAMP);
  ClosePrinter(printer);
  if (r < 0) return QVDD_ERR_SETTINGS;
  // The buffer has one element more than a name can take, so this write closes even a full-length
  // name.
  name[QV_TAG_NAME_SIZE] = 0;
  QVDDPutNameA(b, QVDD_STAMPNAME_AT, QVDD_BLOCK_SIZE, name);
  return QVDD_OK;
}
INT SetDataStampMark(void* cv, void* b) {
  Ctx351* c = C(cv);
  QVDDSTAMP stamp;
  if (QVDDReadStamp(b, &stamp) != QVDD_OK) return QVDD_ERR_PARAM;
  if (stamp.on == 0) {
    // Switching off leaves the stored stamp record alone.
    c->dm.dwStamp = 0;
    return QVDD_OK;
  }
  CHAR name[QVDD_BLOCK_SIZE];
  // The stamp is looked up in the store by its name, so a request without one cannot be carried
  // out.
  if (!QVDDGetNameA(b, QVDD_STAMPNAME_AT, name, sizeof name) || name[0] == 0) return QVDD_ERR_PARAM;
  HANDLE printer = QVDDOpenPrinter(c->call->printerName, PRINTER_ACCESS_USE);
  if (printer == nullptr) return QVDD_ERR_TAG;
  QVSTAMPREC rec;
  // Gives the shared stamp code access to this printer's store through the three wrappers. The
  // handle is part of it and must stay open until the call returns.
  const QVDDTAGOPS ops = {printer, IdOfName, ReadEntry, WriteEntry};
  const INT result = QVDDStoreStamp(&ops, name, &stamp, &rec);
  ClosePrinter(printer);
  if (result != QVDD_OK) return result;
  // The devmode changes only now, with the record the store step returned, so a failure above
  // leaves the old watermark.
  c->dm.dwStamp = 1;
  std::memcpy(&c->dm.Stamp, &rec, sizeof rec);
  return QVDD_OK;
}

// There is no range to report for the level, though it can be read and set.
INT GetRangeFuncLevel(void*, void*) { return QVDD_ERR_UNSUPPORTED; }
INT GetDataFuncLevel(void* cv, void* b) {
  QVDDPutLevel(b, C(cv)->dm.wFormLevel);
  return QVDD_OK;
}
INT SetDataFuncLevel(void* cv, void* b) {
  Ctx351* c = C(cv);
  const INT level = QVDDLevelOfWord(b);
  if (level == 0) return QVDD_ERR_UNSUPPORTED;
  const LevelList levels = Levels(c->model);
  BOOL listed = FALSE;
  for (WORD i = 0; i < levels.count; ++i)
    if (levels.at[i] == level) listed = TRUE;
  // A level must be one the model lists; 0 was already turned away as unsupported.
  if (!listed) return QVDD_ERR_PARAM;
  c->dm.wFormLevel = static_cast<WORD>(level);
  return QVDD_OK;
}

#undef PUT

const QVDDITEMDEF kItems[] = QVDD_ITEM_TABLE;

// A current record of this driver for the printer's model: what a set may store.
BOOL IsStorable(const Ctx351* c) {
  // The model name must equal the driver name up to and including the terminating zero. A name
  // with no zero within its 32 characters is refused too, so a record of another model is not
  // stored for this printer.
  if (!QVIsCurrentDevmode(&c->dm.dm)) return FALSE;
  for (INT i = 0; i < 32; ++i) {
    if (c->dm.szModelName[i] != c->driver[i]) return FALSE;
    if (c->driver[i] == 0) return TRUE;
  }
  return FALSE;
}

// Prepares the context in a fixed order: model, copy of the devmode, check for a set, then the
// printer's saved settings. The record check needs the driver name that GetModel filled in.
INT Begin(void* cv, const QVDDCALL* call, INT op) {
  Ctx351* c = C(cv);
  c->call = call;
  QVModule();  // the resources are this DLL's
  c->model = GetModel(call->printerName, c->driver);
  if (c->model == nullptr) return QVDD_ERR_MODEL;
  std::memcpy(&c->dm, call->devmode, sizeof c->dm);
  if (op == QVDD_OP_SET && !IsStorable(c)) return QVDD_ERR_PARAM;
  // The duplex unit is the printer's: taken from its saved settings.
  HANDLE h = QVDDOpenPrinter(call->printerName, PRINTER_ACCESS_USE);
  QVDEVMODE351 saved;
  const INT ok = h != nullptr ? QVGetPrinterData(h, &saved) : 0;
  if (h != nullptr) ClosePrinter(h);
  // The saved settings are required even for reading. Failure is reported as a model error for a
  // set and as a settings error for the other operations.
  if (ok != 1) return op == QVDD_OP_SET ? QVDD_ERR_MODEL : QVDD_ERR_SETTINGS;
  // Replaces the caller's value, so a request cannot claim a duplex unit the printer's settings do
  // not have.
  c->dm.dwDuplexUnit = saved.dwDuplexUnit;
  c->haveDevmode = TRUE;
  return QVDD_OK;
}

// The set's record, validated, into the request and the printer's "QVDeviceMode".
INT Store(Ctx351* c) {
  // Writing the printer's settings needs more than the use access of the other paths, so a user
  // without that right can read the items but gets an error here on a set.
  HANDLE h = QVDDOpenPrinter(c->call->printerName, PRINTER_ALL_ACCESS);
  if (h == nullptr) return QVDD_ERR_SETTINGS;
  INT result = QVDD_OK;
  if (QVValidateDevMode(c->model, &c->dm, h) != 1) {
    result = QVDD_ERR_PARAM;
  } else {
    // Copied after validation, so the caller receives the same bytes that are written to the
    // printer.
    std::memcpy(c->call->devmode, &c->dm, sizeof c->dm);
    if (!QVSetPrinterValue(h, QV_REG_DEVMODE, REG_BINARY, &c->dm, sizeof c->dm)) result = QVDD_ERR_SETTINGS;
  }
  ClosePrinter(h);
  return result;
}

INT End(void* cv, INT result, INT op) {
  Ctx351* c = C(cv);
  if (c->haveDevmode) {
    // The items work on the caller's record: what they changed stays.
    std::memcpy(c->call->devmode, &c->dm, sizeof c->dm);
    // Only a set whose item succeeded reaches the printer. The result of the store then becomes
    // the result of the whole call.
    if (op == QVDD_OP_SET && result == QVDD_OK) result = Store(c);
  }
  // Tested on its own and not through haveDevmode, because Begin can fail after the model was
  // loaded.
  if (c->model != nullptr) GlobalFree(c->model);
  c->model = nullptr;
  return result;
}

// Hands the shared dispatcher this driver's items together with the functions that open and close
// a request.
const QVDDDRIVER kDriver351 = {kItems, static_cast<INT>(sizeof kItems / sizeof kItems[0]), &Begin, &End};

LONG Run(void* request, INT op, INT item, void* arg) {
  // A fresh context for each call, so nothing carries over from one request to the next. Zeroing
  // matters: End relies on a null model and a cleared haveDevmode when Begin stopped early.
  Ctx351 c{};
  return QVDDRun(&kDriver351, &c, request, op, item, arg);
}

}  // namespace

// The exported functions all lead to Run, which keeps the driver-specific part in this one entry.
QVDD_DEFINE_EXPORTS(Run)
