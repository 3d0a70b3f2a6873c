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

constexpr WORD kBookletRight = 0xFFFE;  // bookbinding 2
constexpr WORD kBookletLeft = 0xFFFF;   // bookbinding 4
constexpr DWORD kLongUserLength = 9961;  // dots: a long user-defined size
constexpr WORD kLongPaperSource = 3;
constexpr char kOverlayCaller[] = "DEVMODE API";
constexpr WORD kPositionCodes[] = {1, 2, 4, 8, 16};
constexpr WORD kLevelWords[] = {128, 256, 512};  // function levels 1, 2, 3

struct Ctx351 {
  const QVDDCALL* call;
  BOOL haveDevmode;
  QVDEVMODE351 dm;  // the request's devmode, copied out and back (it may lie at any offset)
  PQVMODELINFO model;
  WCHAR driver[33];
};

Ctx351* C(void* c) { return static_cast<Ctx351*>(c); }

HANDLE OpenByName(LPCSTR name, DWORD access) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSA def{nullptr, nullptr, access};
  if (!OpenPrinterA(const_cast<LPSTR>(name), &h, &def)) return nullptr;
  return h;
}

// The model record of the printer's driver name, and the name; NULL on any failure.
PQVMODELINFO GetModel(LPCSTR printer, LPWSTR driver) {
  HANDLE h = OpenByName(printer, PRINTER_ACCESS_USE);
  if (h == nullptr) return nullptr;
  const INT ok = QVGetPrinterInfo(h, driver);
  ClosePrinter(h);
  if (!ok) return nullptr;
  LPSTR ansi = QVUnicodeToMultibyte(driver);
  if (ansi == nullptr) return nullptr;
  const INT id = QVGetPrinterID(ansi);
  GlobalFree(ansi);
  if (id < 1) return nullptr;
  auto* m = static_cast<PQVMODELINFO>(QVGetResource(id, QVRES_MODELINFO));
  if (m != nullptr && QVModelSize(m) < sizeof(QVMODELINFO)) {
    GlobalFree(m);
    return nullptr;
  }
  return m;
}

#define PUT(n, v) QVDDPutWord(b, n, static_cast<WORD>(v))

BOOL HasField(const Ctx351* c, DWORD f) { return (c->dm.dm.dmFields & f) != 0; }
BOOL Portrait(const Ctx351* c) { return c->dm.dm.dmOrientation == 1; }
BOOL Cap(const Ctx351* c, DWORD bit) { return (c->model->dwCapFlags & bit) != 0; }
LONG Dpi(const Ctx351* c) { return c->model->sResX > 0 ? c->model->sResX : 1; }
LONG DpiY(const Ctx351* c) { return c->model->sResY > 0 ? c->model->sResY : 1; }

INT ModelPapers(const QVMODELINFO* m, WORD* ids, INT room) {
  INT n = 0;
  WORD id;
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
  return PaperSize(c, c->dm.dm.dmPaperSize, &w, &l) && QVIsOverSizePaper(w, l, c->model);
}

BOOL IsLongPaper(const Ctx351* c) {
  return Cap(c, QV_CAP_LONG_USER_SOURCE3) && c->dm.dm.dmPaperSize == QV_PAPER_USER &&
         c->dm.dwUserLength >= kLongUserLength;
}

// dmDuplex of the binding edge: 3 for the top edge in portrait and the side
// edges in landscape, else 2.
SHORT DuplexOfEdge(const Ctx351* c, DWORD edge) { return (edge == 1) == (Portrait(c) != FALSE) ? 3 : 2; }

void BookbindEdge(Ctx351* c) {
  c->dm.dwBindEdge = !Portrait(c) ? 1 : c->dm.dwBookbind == 2 ? 0 : 2;
}

INT PrintedPaper(const Ctx351* c) { return c->dm.dwZoom ? static_cast<INT>(c->dm.dwZoomPaper) : c->dm.dm.dmPaperSize; }

// --- items ------------------------------------------------------------------------------
INT RangeCopies(void* c, void* b) {
  PUT(0, C(c)->model->sMaxCopies);
  return QVDD_OK;
}
INT GetCopies(void* c, void* b) {
  if (!HasField(C(c), DM_COPIES)) return QVDD_ERR_PARAM;
  PUT(0, C(c)->dm.dm.dmCopies);
  return QVDD_OK;
}
INT SetCopies(void* cv, void* arg) {
  Ctx351* c = C(cv);
  const WORD v = QVDDValue(arg);
  if (!HasField(c, DM_COPIES) || v < 1 || v > c->model->sMaxCopies) return QVDD_ERR_PARAM;
  c->dm.dm.dmCopies = static_cast<SHORT>(v);
  return QVDD_OK;
}

INT RangeOrient(void*, void* b) {
  PUT(0, 2);
  return QVDD_OK;
}
INT GetOrient(void* c, void* b) {
  if (!HasField(C(c), DM_ORIENTATION)) return QVDD_ERR_PARAM;
  PUT(0, C(c)->dm.dm.dmOrientation);
  return QVDD_OK;
}
INT SetOrient(void* cv, void* arg) {
  Ctx351* c = C(cv);
  const WORD v = QVDDValue(arg);
  if (!HasField(c, DM_ORIENTATION) || v < 1 || v > 2) return QVDD_ERR_PARAM;
  c->dm.dm.dmOrientation = static_cast<SHORT>(v);
  return QVDD_OK;
}

INT RangePaperSize(void* cv, void* b) {
  const Ctx351* c = C(cv);
  const QVMODELINFO* m = c->model;
  WORD ids[128];
  const INT n = ModelPapers(m, ids, 128);
  for (INT i = 0; i < n; ++i) ids[i] = ChangePaperID(QVDD_TO_INTERFACE, ids[i]);
  PUT(0, m->sMaxWidth * 254L / Dpi(c));
  PUT(1, m->sMaxLength * 254L / DpiY(c));
  PUT(2, m->sMinUserWidth * 254L / Dpi(c));
  PUT(3, m->sMinUserLength * 254L / DpiY(c));
  PUT(4, n);
  return QVDDPutList(b, QVDD_PAPERLIST_AT, ids, static_cast<WORD>(n));
}
INT GetPaperSize(void* cv, void* b) {
  const Ctx351* c = C(cv);
  if (!HasField(c, DM_PAPERSIZE)) return QVDD_ERR_PARAM;
  const INT id = c->dm.dm.dmPaperSize;
  LONG w = 0, l = 0, pw = 0, pl = 0;
  if (QVGetPaperMMSize(id, &w, &l) != 1) w = l = 0;
  if (auto* area = static_cast<const QVPRINTAREA*>(QVGetResource(c->model->sModelID, QVRES_PRINTAREA))) {
    const DWORD rows = static_cast<DWORD>(GlobalSize(GlobalHandle(area)) / sizeof(QVPRINTAREA));
    for (DWORD i = 0; i < rows; ++i)
      if (area[i].wPaperID == id) {
        pw = QVDotsTo01mm(area[i].wWidth, Dpi(c), FALSE);
        pl = QVDotsTo01mm(area[i].wLength, DpiY(c), FALSE);
        break;
      }
    GlobalFree(const_cast<QVPRINTAREA*>(area));
  }
  PUT(0, w);
  PUT(1, l);
  PUT(2, pw);
  PUT(3, pl);
  PUT(4, (w - pw) / 2);
  PUT(5, (l - pl) / 2);
  PUT(6, ChangePaperID(QVDD_TO_INTERFACE, static_cast<WORD>(id)));
  return QVDD_OK;
}
INT SetPaperSize(void* cv, void* b) {
  Ctx351* c = C(cv);
  const QVMODELINFO* m = c->model;
  if (!HasField(c, DM_PAPERSIZE)) return QVDD_ERR_PARAM;
  const WORD id = ChangePaperID(QVDD_TO_DEVMODE, QVDDWord(b, 2));
  if (!QVSupportPaper(m, id, 0, nullptr, 0)) return QVDD_ERR_PARAM;
  if (id == QV_PAPER_USER) {
    const WORD w = QVDDWord(b, 0), l = QVDDWord(b, 1);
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
  if (c->dm.dwDuplex && !QVIsDuplexPaper(id, m)) c->dm.dwDuplex = 0;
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
  const LONG opt = c->dm.lOptSourceCount < 0 ? 0 : c->dm.lOptSourceCount > QV_OPT_SOURCES ? QV_OPT_SOURCES
                                                                                         : c->dm.lOptSourceCount;
  for (LONG i = 0; i < opt && n < room; ++i)
    if (c->dm.dwOptSources[i] != DMBIN_AUTO) list[n++] = static_cast<WORD>(c->dm.dwOptSources[i]);
  return n;
}
INT RangeSource(void* cv, void* b) {
  WORD list[64];
  const INT n = SourceList(C(cv), list, 64);
  PUT(0, n);
  PUT(1, 2);
  return QVDDPutList(b, QVDD_LIST_AT, list, static_cast<WORD>(n));
}
INT GetSource(void* c, void* b) {
  if (!HasField(C(c), DM_DEFAULTSOURCE)) return QVDD_ERR_PARAM;
  PUT(0, C(c)->dm.dm.dmDefaultSource);
  return QVDD_OK;
}
INT SetSource(void* cv, void* arg) {
  Ctx351* c = C(cv);
  const WORD v = QVDDValue(arg);
  if (!HasField(c, DM_DEFAULTSOURCE)) return QVDD_ERR_PARAM;
  if (!QVModelHasSource(c->model, false, v) && !QVDoesOPSInstall(&c->dm, v)) return QVDD_ERR_PARAM;
  if (IsLongPaper(c) && v != kLongPaperSource) return QVDD_ERR_PARAM;
  c->dm.dm.dmDefaultSource = static_cast<SHORT>(v);
  return QVDD_OK;
}

INT RangeMedia(void* cv, void* b) {
  const QVMODELINFO* m = C(cv)->model;
  WORD codes[64];
  INT n = 0;
  WORD id;
  for (INT k = 0; n < 64 && QVModelMedia(m, k, &id, nullptr); ++k) codes[n++] = QVDDMediaCode(id);
  PUT(0, n);
  PUT(1, 2);
  return QVDDPutList(b, QVDD_LIST_AT, codes, static_cast<WORD>(n));
}
INT GetMedia(void* c, void* b) {
  const DWORD media = C(c)->dm.dwMedia;
  PUT(0, media <= 0xFFFF ? QVDDMediaCode(static_cast<WORD>(media)) : 0);
  return QVDD_OK;
}
INT SetMedia(void* cv, void* arg) {
  Ctx351* c = C(cv);
  const INT type = QVDDMediaType(QVDDValue(arg));
  if (type < 0) return QVDD_ERR_PARAM;
  c->dm.dwMedia = static_cast<DWORD>(type);
  if (type != 0) c->dm.dwDuplex = 0;
  return QVDD_OK;
}

INT RangeThumbnail(void* cv, void* b) {
  const BOOL booklet = Cap(C(cv), QV_CAP_DUPLEX);
  const WORD list[] = {1, 2, 3, 4, kBookletLeft, kBookletRight};
  PUT(0, booklet ? 6 : 4);
  PUT(1, 2);
  return QVDDPutList(b, QVDD_LIST_AT, list, booklet ? 6 : 4);
}
INT GetThumbnail(void* cv, void* b) {
  const QVDEVMODE351& dm = C(cv)->dm;
  if (dm.dwLayout == 0) {
    PUT(0, 0);
    PUT(1, 0);
  } else if (dm.dwPagesPerSheet == 2) {
    PUT(0, 2);
    PUT(1, dm.dwBookbind == 2 ? kBookletRight : dm.dwBookbind == 4 ? kBookletLeft : dm.dwLayoutOrder + 1);
  } else if (dm.dwPagesPerSheet == 4) {
    PUT(0, 4);
    PUT(1, dm.dwLayoutOrder + 1);
  }
  return QVDD_OK;
}
INT SetThumbnail(void* cv, void* b) {
  Ctx351* c = C(cv);
  QVDEVMODE351& dm = c->dm;
  const WORD pages = QVDDWord(b, 0), code = QVDDWord(b, 1);
  if (pages != 0 && pages != 2 && pages != 4) return QVDD_ERR_PARAM;
  if (!((code >= 1 && code <= 4) || code == kBookletLeft || code == kBookletRight)) return QVDD_ERR_PARAM;
  const BOOL booklet = code == kBookletLeft || code == kBookletRight;
  if (pages == 0) {
    dm.dwLayout = 0;
    dm.dwPagesPerSheet = 2;
    dm.dwLayoutOrder = 0;
    dm.dwBookbind = 0;
    return QVDD_OK;
  }
  if (pages == 2 && booklet) {
    if (!Cap(c, QV_CAP_DUPLEX)) return QVDD_ERR_UNSUPPORTED;
    if (!dm.dwDuplexUnit) return QVDD_ERR_PARAM;
    dm.dwDuplex = 1;
    dm.dm.dmDuplex = DuplexOfEdge(c, dm.dwBindEdge);
    dm.dwLayoutOrder = 0;
    dm.dwBookbind = code == kBookletRight ? 2 : 4;
  } else if (pages == 2) {
    if (!HasField(c, DM_ORIENTATION) || code == 4) return QVDD_ERR_PARAM;
    static const SHORT kOrient[] = {1, 2, 1};
    dm.dm.dmOrientation = kOrient[code - 1];
    dm.dwLayoutOrder = code - 1;
    dm.dwBookbind = 0;
  } else {
    if (booklet) return QVDD_ERR_PARAM;
    dm.dwLayoutOrder = code - 1;
    dm.dwBookbind = 0;
  }
  dm.dwLayout = 1;
  dm.dwPagesPerSheet = pages;
  if (dm.dwBookbind != 0) {
    dm.dwTTCache = 0;
    if (dm.dwDuplex) {
      dm.dwBindMarginFront = dm.dwBindMarginBack = dm.dwDuplexStart = 0;
      BookbindEdge(c);
    }
  }
  dm.dwZoom = 0;
  return QVDD_OK;
}

INT RangeZoom(void*, void* b) {
  PUT(1, 200);
  PUT(2, 50);
  return QVDD_OK;
}
INT GetZoom(void* cv, void* b) {
  const QVDEVMODE351& dm = C(cv)->dm;
  if (dm.dwZoom) {
    PUT(0, dm.wZoomX);
    PUT(3, ChangePaperID(QVDD_TO_INTERFACE, static_cast<WORD>(dm.dwZoomPaper)));
    const BOOL fit = dm.dwZoomMode == 1;
    PUT(4, fit ? 3 : 1);
    PUT(5, !fit ? 0 : dm.dwFitPlace == 2 ? 1 : 3);
  } else {
    PUT(0, 100);
    PUT(3, ChangePaperID(QVDD_TO_INTERFACE, static_cast<WORD>(dm.dm.dmPaperSize)));
    PUT(4, 0);
    PUT(5, 0);
  }
  return QVDD_OK;
}
INT SetZoom(void* cv, void* b) {
  Ctx351* c = C(cv);
  QVDEVMODE351& dm = c->dm;
  const WORD percent = QVDDWord(b, 0), mode = QVDDWord(b, 4), place = QVDDWord(b, 5);
  const WORD paper = ChangePaperID(QVDD_TO_DEVMODE, QVDDWord(b, 3));
  if (mode == 0) {
    if (!IsOverSize(c)) {
      dm.dwZoom = 0;
      dm.dwZoomPaper = static_cast<DWORD>(dm.dm.dmPaperSize);
      dm.wZoomX = dm.wZoomY = 100;
      dm.dwZoomMode = dm.dwFitPlace = 1;
    }
  } else if (mode == 1 || mode == 3) {
    if (percent < 50 || percent > 200 || !QVSupportPaper(c->model, paper, 1, nullptr, 0)) return QVDD_ERR_PARAM;
    if (mode == 3 && place != 1 && place != 3) return QVDD_ERR_PARAM;
    dm.dwZoom = 1;
    dm.dwZoomPaper = paper;
    dm.wZoomX = dm.wZoomY = percent;
    dm.dwZoomMode = mode == 1 ? 2 : 1;
    dm.dwFitPlace = mode == 3 && place == 1 ? 2 : 1;
  } else {
    return QVDD_ERR_PARAM;
  }
  if (dm.dwZoom) {
    if (dm.dwDuplex && !QVIsDuplexPaper(static_cast<INT>(dm.dwZoomPaper), c->model)) dm.dwDuplex = 0;
    dm.dwLayout = 0;
  }
  return QVDD_OK;
}

// --- overlays ----------------------------------------------------------------------------
// The resolution word of the forms record: 0, 1, 2 for dmPrintQuality -4, -3, -2.
INT ResWord(const Ctx351* c) {
  const SHORT q = c->dm.dm.dmPrintQuality;
  return q >= -4 && q <= -2 ? q + 4 : -1;
}
const WORD* Levels(const QVMODELINFO* m) {
  return QVModelList(m, QVModelSize(m), m->sFormLevelIndex, m->sFormLevelCount);
}
WORD LevelCount(const QVMODELINFO* m) {
  return Levels(m) != nullptr && m->sFormLevelCount > 0 ? static_cast<WORD>(m->sFormLevelCount) : 0;
}

INT OpenForms(const Ctx351* c, PQVFORMPINFO* info, HANDLE* printer) {
  const QVDEVMODE351& dm = c->dm;
  const WORD zoom = dm.wZoomX;
  *info = QVFormCreatePInfo(c->model, ResWord(c), dm.dm.dmOrientation, dm.dm.dmPaperSize,
                            static_cast<INT>(dm.dwZoomPaper), static_cast<INT>(dm.dwLayout),
                            static_cast<INT>(dm.dwPagesPerSheet), &zoom, dm.wFormLevel,
                            static_cast<INT>(dm.dwGraphicsMode));
  if (*info == nullptr) return QVDD_ERR_MODEL;
  *printer = OpenByName(c->call->printerName, PRINTER_ACCESS_USE);
  if (*printer == nullptr) {
    QVFormDeletePInfo(*info);
    return QVDD_ERR_TAG;
  }
  return QVDD_OK;
}
void CloseForms(PQVFORMPINFO info, HANDLE printer) {
  ClosePrinter(printer);
  QVFormDeletePInfo(info);
}

void OverlayOff(Ctx351* c) {
  const WORD* levels = Levels(c->model);
  c->dm.dwOverlay = 0;
  c->dm.lOverlayHandle = 0;
  c->dm.wOverlayKind = 1;
  c->dm.wOverlayFileKind = 0;
  if (LevelCount(c->model) > 0) c->dm.wFormLevel = levels[c->model->sFormLevelCount - 1];
}

INT SetDevOverlay(Ctx351* c, WORD mode, WORD selector, LPCSTR name, WORD number, WORD modeWord, LONG* handle) {
  if (ResWord(c) < 0) return QVDD_ERR_PARAM;
  PQVFORMPINFO info = nullptr;
  HANDLE printer = nullptr;
  const INT r = OpenForms(c, &info, &printer);
  if (r != QVDD_OK) return r;
  const INT ok = QVCallSetDevOverlay(printer, info, LevelCount(c->model), Levels(c->model), mode, selector, name,
                                     number, modeWord, "", "", handle);
  CloseForms(info, printer);
  return ok == 1 ? QVDD_OK : QVDD_ERR_SETTINGS;
}

INT RangeOverlay(void* cv, void* b) {
  const SHORT level = C(cv)->model->sOverlayLevel;
  PUT(0, level == 0 ? 0 : level == 1 ? 5 : level == 2 ? 6 : 4);
  return QVDD_OK;
}
INT GetOverlay(void* cv, void* b) {
  Ctx351* c = C(cv);
  if (c->model->sOverlayLevel == 0) return QVDD_ERR_UNSUPPORTED;
  if (ResWord(c) < 0) return QVDD_ERR_PARAM;
  PQVFORMPINFO info = nullptr;
  HANDLE printer = nullptr;
  const INT r = OpenForms(c, &info, &printer);
  if (r != QVDD_OK) return r;
  DWORD number = 0;
  CHAR name[QV_FORM_PATH_SIZE] = {};
  const DWORD found = QVCallSearchForm(printer, info, c->dm.wFormLevel, Levels(c->model), c->dm.lOverlayHandle,
                                       &number, name);
  CloseForms(info, printer);
  name[sizeof name - 1] = 0;
  WORD kind = 0, shownNumber = 0;
  LPCSTR shown = "";
  if (found != 0 && c->dm.dwOverlay == 1 && c->dm.lOverlayHandle != 0) {
    if (c->dm.lOverlayHandle >= 0) {
      kind = 4;
    } else if (number > 65534) {
      kind = 1;
      shown = name;
    } else {
      kind = 2;
      shownNumber = static_cast<WORD>(number);
    }
  }
  PUT(0, kind);
  PUT(1, shownNumber);
  QVDDPutNameA(b, QVDD_NAME_AT, QVDD_NAME_END, shown);
  return QVDD_OK;
}
INT SetOverlay(void* cv, void* b) {
  Ctx351* c = C(cv);
  const WORD kind = QVDDWord(b, 0), number = QVDDWord(b, 1);
  if (kind == 0) {
    OverlayOff(c);
    return QVDD_OK;
  }
  CHAR name[QVDD_BLOCK_SIZE];
  const BOOL named = QVDDGetNameA(b, QVDD_NAME_AT, name, sizeof name) && name[0] != 0;
  if (kind != 1 && kind != 2 && kind != 4) return QVDD_ERR_PARAM;
  if ((kind == 1 || kind == 4) && !named) return QVDD_ERR_PARAM;
  if (kind == 2 && (number < 1 || number > 512)) return QVDD_ERR_PARAM;
  LONG handle = 0;
  const WORD selector = kind == 1 ? 1 : kind == 2 ? 2 : 0;
  const INT r = SetDevOverlay(c, 1, selector, kind == 2 ? nullptr : name, kind == 2 ? number : 0, 2, &handle);
  if (r != QVDD_OK) return r;
  c->dm.dwOverlay = 1;
  c->dm.lOverlayHandle = handle;
  c->dm.wOverlayKind = 1;
  c->dm.wOverlayFileKind = 0;
  return QVDD_OK;
}

INT RangeExtOverlay(void* cv, void* b) {
  PUT(0, C(cv)->model->sOverlayLevel != 0 ? 116 : 0);
  return QVDD_OK;
}
INT GetExtOverlay(void* cv, void* b) {
  Ctx351* c = C(cv);
  if (c->model->sOverlayLevel == 0) return QVDD_ERR_UNSUPPORTED;
  WORD kind = 64;
  CHAR name[QV_FORM_PATH_SIZE] = {};
  LPCSTR shown = "";
  if (c->dm.dwOverlay == 1 && c->dm.wOverlayKind == 2 && c->dm.lOverlayHandle != 0) {
    if (ResWord(c) < 0) return QVDD_ERR_PARAM;
    PQVFORMPINFO info = nullptr;
    HANDLE printer = nullptr;
    const INT r = OpenForms(c, &info, &printer);
    if (r != QVDD_OK) return r;
    const INT got = QVCallGetOverlayForm(printer, info, kOverlayCaller, c->dm.lOverlayHandle, name);
    CloseForms(info, printer);
    name[sizeof name - 1] = 0;
    if (got == 1) {
      if (c->dm.wOverlayFileKind == 1) {
        kind = 80;
      } else {
        kind = c->dm.lOverlayHandle < 0 ? 68 : 96;
        shown = name;
      }
    }
  }
  PUT(0, kind);
  QVDDPutNameA(b, QVDD_NAME_AT, QVDD_NAME_END, shown);
  return QVDD_OK;
}
INT SetExtOverlay(void* cv, void* b) {
  Ctx351* c = C(cv);
  const WORD kind = QVDDWord(b, 0);
  if (kind == 64) {
    OverlayOff(c);
    return QVDD_OK;
  }
  if (kind != 68 && kind != 80 && kind != 96) return QVDD_ERR_PARAM;
  CHAR name[QVDD_BLOCK_SIZE];
  const BOOL named = QVDDGetNameA(b, QVDD_NAME_AT, name, sizeof name) && name[0] != 0;
  if (kind != 80 && !named) return QVDD_ERR_PARAM;
  const WORD formMode = QVDDWord(b, QVDD_FORMMODE_AT / 2);
  if (formMode != 1 && formMode != 2) return QVDD_ERR_PARAM;
  LONG handle = 0;
  const INT r = SetDevOverlay(c, 2, kind == 68 ? 1 : 0, named ? name : "", 0, formMode, &handle);
  if (r != QVDD_OK) return r;
  c->dm.dwOverlay = 1;
  c->dm.lOverlayHandle = handle;
  c->dm.wOverlayKind = 2;
  c->dm.wOverlayFileKind = kind == 80 ? 1 : 0;
  return QVDD_OK;
}

INT RangeHalftone(void* cv, void* b) {
  const BOOL fine = Cap(C(cv), QV_CAP_FINESHADE);
  PUT(0, fine ? 2 : 1);
  PUT(3, fine ? 4 : 0);
  PUT(4, fine ? 1 : 0);
  PUT(5, fine ? 5 : 0);
  PUT(6, fine ? 1 : 0);
  PUT(7, 100);
  PUT(8, -100);
  PUT(9, 100);
  PUT(10, -100);
  return QVDD_OK;
}
INT GetHalftone(void* cv, void* b) {
  const QVDEVMODE351& dm = C(cv)->dm;
  if (dm.dwFineshade == 1) {
    PUT(0, 2);
    PUT(1, dm.sFsDensity);
    PUT(2, dm.sFsBright);
  } else {
    PUT(0, 1);
    PUT(1, dm.ca.caContrast);
    PUT(2, dm.ca.caBrightness);
  }
  return QVDD_OK;
}
INT SetHalftone(void* cv, void* b) {
  Ctx351* c = C(cv);
  const WORD kind = QVDDWord(b, 0);
  if (kind == 1) {
    const SHORT contrast = QVDDShort(b, 1), brightness = QVDDShort(b, 2);
    if (contrast < -100 || contrast > 100 || brightness < -100 || brightness > 100) return QVDD_ERR_PARAM;
    c->dm.dwFineshade = 0;
    c->dm.ca.caContrast = contrast;
    c->dm.ca.caBrightness = brightness;
    return QVDD_OK;
  }
  if (kind != 2) return QVDD_ERR_PARAM;
  if (!Cap(c, QV_CAP_FINESHADE)) return QVDD_ERR_UNSUPPORTED;
  const SHORT d = QVDDShort(b, 1), br = QVDDShort(b, 2);
  if (d < 1 || d > 4 || br < 1 || br > 5) return QVDD_ERR_PARAM;
  c->dm.dwFineshade = 1;
  c->dm.sFsDensity = d;
  c->dm.sFsBright = br;
  return QVDD_OK;
}

INT RangeFontSubs(void* cv, void* b) {
  PUT(0, C(cv)->model->sFontSubst != 0 ? 1 : 0);
  return QVDD_OK;
}
INT GetFontSubs(void* cv, void* b) {
  PUT(0, C(cv)->dm.dwFontSubst != 0 ? 1 : 0);
  return QVDD_OK;
}
INT SetFontSubs(void* cv, void* arg) {
  const WORD v = QVDDValue(arg);
  if (v > 1) return QVDD_ERR_PARAM;
  C(cv)->dm.dwFontSubst = v == 1 ? 2 : 0;
  return QVDD_OK;
}

INT RangeDuplex(void* cv, void* b) {
  const BOOL duplex = Cap(C(cv), QV_CAP_DUPLEX);
  PUT(0, duplex ? 1 : 0);
  PUT(2, duplex ? 30 : 0);
  PUT(3, duplex ? 30 : 0);
  return QVDD_OK;
}
INT GetDuplex(void* cv, void* b) {
  const Ctx351* c = C(cv);
  if (!Cap(c, QV_CAP_DUPLEX)) return QVDD_ERR_UNSUPPORTED;
  const BOOL on = c->dm.dwDuplex && c->dm.dwDuplexUnit;
  PUT(0, !on ? 0 : c->dm.dwDuplexStart == 1 ? 2 : 1);
  PUT(1, on ? c->dm.dwBindEdge : 0);
  PUT(2, on ? c->dm.dwBindMarginFront : 0);
  PUT(3, on ? c->dm.dwBindMarginBack : 0);
  return QVDD_OK;
}
INT SetDuplex(void* cv, void* b) {
  Ctx351* c = C(cv);
  QVDEVMODE351& dm = c->dm;
  if (!Cap(c, QV_CAP_DUPLEX)) return QVDD_ERR_UNSUPPORTED;
  if (!dm.dwDuplexUnit) return QVDD_ERR_PARAM;
  const WORD mode = QVDDWord(b, 0), edge = QVDDWord(b, 1), front = QVDDWord(b, 2), back = QVDDWord(b, 3);
  if (mode > 2 || edge > 2 || front > 30 || back > 30) return QVDD_ERR_PARAM;
  if (mode != 0) {
    if (!QVIsDuplexPaper(PrintedPaper(c), c->model) || dm.dwMedia != 0) return QVDD_ERR_PARAM;
    dm.dwDuplex = 1;
    dm.dwBindEdge = edge;
    dm.dwDuplexStart = mode == 2 ? 1 : 0;
    dm.dwBindMarginFront = front;
    dm.dwBindMarginBack = back;
    dm.dm.dmDuplex = DuplexOfEdge(c, edge);
  } else {
    dm.dwDuplex = dm.dwBindEdge = 0;
    dm.dwBindMarginFront = dm.dwBindMarginBack = dm.dwDuplexStart = 0;
    dm.dm.dmDuplex = 1;
  }
  if (dm.dwDuplex && dm.dwLayout && dm.dwBookbind != 0) BookbindEdge(c);
  return QVDD_OK;
}

// The model's resolutions as right shifts of its x resolution.
INT Shifts(const QVMODELINFO* m, const WORD** out) {
  *out = m->sResCount > 0 ? QVModelList(m, QVModelSize(m), m->sResIndex, m->sResCount) : nullptr;
  return *out != nullptr ? m->sResCount : 0;
}
INT RangeResolution(void* cv, void* b) {
  const Ctx351* c = C(cv);
  const WORD* shifts;
  const INT n = Shifts(c->model, &shifts);
  WORD dpis[16];
  const INT k = n < 16 ? n : 16;
  for (INT i = 0; i < k; ++i) dpis[i] = static_cast<WORD>(Dpi(c) >> (shifts[i] & 15));
  PUT(0, k);
  PUT(1, 2);
  return QVDDPutList(b, QVDD_LIST_AT, dpis, static_cast<WORD>(k));
}
INT GetResolution(void* cv, void* b) {
  const Ctx351* c = C(cv);
  PUT(0, Dpi(c) >> QVGetResFactor(c->model, &c->dm));
  return QVDD_OK;
}
INT SetResolution(void* cv, void* arg) {
  Ctx351* c = C(cv);
  const WORD dpi = QVDDValue(arg);
  const WORD* shifts;
  const INT n = Shifts(c->model, &shifts);
  INT k = 0;
  while (k < n && !(shifts[k] <= 2 && (Dpi(c) >> shifts[k]) == dpi)) ++k;
  if (k == n) return QVDD_ERR_PARAM;
  if (IsLongPaper(c) && shifts[k] == 0) return QVDD_ERR_PARAM;
  c->dm.dm.dmPrintQuality = static_cast<SHORT>(-4 + shifts[k]);
  return QVDD_OK;
}

INT RangeUpsideDown(void* cv, void* b) {
  PUT(0, Cap(C(cv), QV_CAP_ROTATE180) ? 1 : 0);
  return QVDD_OK;
}
INT GetUpsideDown(void* cv, void* b) {
  PUT(0, C(cv)->dm.dwRotate180 != 0 ? 1 : 0);
  return QVDD_OK;
}
INT SetUpsideDown(void* cv, void* arg) {
  if (!Cap(C(cv), QV_CAP_ROTATE180)) return QVDD_ERR_UNSUPPORTED;
  const WORD v = QVDDValue(arg);
  if (v > 1) return QVDD_ERR_PARAM;
  C(cv)->dm.dwRotate180 = v;
  return QVDD_OK;
}

BOOL HasOffsets(const Ctx351* c) { return (c->model->dwJobFlags & QV_JOB_OFFSET) != 0; }
INT RangeOffset(void* cv, void* b) {
  const Ctx351* c = C(cv);
  if (!HasOffsets(c)) return QVDD_ERR_UNSUPPORTED;
  PUT(0, c->model->sOffsetMax / 10);
  PUT(1, c->model->sOffsetMin / 10);
  PUT(2, c->model->sOffsetMax / 10);
  PUT(3, c->model->sOffsetMin / 10);
  return QVDD_OK;
}
INT GetOffset(void* cv, void* b) {
  const Ctx351* c = C(cv);
  if (!HasOffsets(c)) return QVDD_ERR_UNSUPPORTED;
  PUT(0, static_cast<SHORT>(c->dm.lOffsetTop) / 10);
  PUT(1, static_cast<SHORT>(c->dm.lOffsetLeft) / 10);
  return QVDD_OK;
}
INT SetOffset(void* cv, void* b) {
  Ctx351* c = C(cv);
  if (!HasOffsets(c)) return QVDD_ERR_UNSUPPORTED;
  const SHORT top = QVDDShort(b, 0), left = QVDDShort(b, 1);
  const SHORT lo = static_cast<SHORT>(c->model->sOffsetMin / 10), hi = static_cast<SHORT>(c->model->sOffsetMax / 10);
  if (top < lo || top > hi || left < lo || left > hi) return QVDD_ERR_PARAM;
  c->dm.lOffsetTop = top * 10;
  c->dm.lOffsetLeft = left * 10;
  return QVDD_OK;
}

// --- the watermark through the tag store --------------------------------------------
INT RangeStampMark(void*, void* b) {
  PUT(0, 1);
  return QVDD_OK;
}
INT GetStampMark(void* cv, void* b) {
  const Ctx351* c = C(cv);
  const QVSTAMPREC& s = c->dm.Stamp;
  PUT(0, c->dm.dwStamp == 1 ? 1 : 0);
  PUT(1, s.position <= 4 ? kPositionCodes[s.position] : 0);
  PUT(2, s.offsetX);
  PUT(3, s.offsetY);
  PUT(4, s.size);
  PUT(5, 1);
  PUT(6, s.density);
  HANDLE printer = OpenByName(c->call->printerName, PRINTER_ACCESS_USE);
  if (printer == nullptr) return QVDD_ERR_TAG;
  CHAR name[QV_TAG_NAME_SIZE + 1] = {};
  const INT r = QVCallTAGGetSubName(printer, s.entryId, name, QV_TAG_KIND_STAMP);
  ClosePrinter(printer);
  if (r < 0) return QVDD_ERR_SETTINGS;
  name[QV_TAG_NAME_SIZE] = 0;
  QVDDPutNameA(b, QVDD_STAMPNAME_AT, QVDD_BLOCK_SIZE, name);
  return QVDD_OK;
}
INT SetStampMark(void* cv, void* b) {
  Ctx351* c = C(cv);
  const WORD on = QVDDWord(b, 0);
  if (on == 0) {
    c->dm.dwStamp = 0;
    return QVDD_OK;
  }
  if (on != 1) return QVDD_ERR_PARAM;
  const WORD place = QVDDWord(b, 1);
  const SHORT x = QVDDShort(b, 2), y = QVDDShort(b, 3), size = QVDDShort(b, 4), density = QVDDShort(b, 6);
  WORD position = 0;
  while (position < 5 && kPositionCodes[position] != place) ++position;
  if (position == 5 || x < -50 || x > 50 || y < -50 || y > 50 || size < 0 || size > 100 || density < 0 ||
      density > 100 || QVDDWord(b, 5) != 1)
    return QVDD_ERR_PARAM;
  CHAR name[QVDD_BLOCK_SIZE];
  if (!QVDDGetNameA(b, QVDD_STAMPNAME_AT, name, sizeof name) || name[0] == 0) return QVDD_ERR_PARAM;
  HANDLE printer = OpenByName(c->call->printerName, PRINTER_ACCESS_USE);
  if (printer == nullptr) return QVDD_ERR_TAG;
  INT result = QVDD_OK;
  QVSTAMPREC rec;
  const WORD id = QVCallTAGGetIDFromName(printer, name, QV_TAG_KIND_STAMP);
  if (id > 65534) {
    result = QVDD_ERR_PARAM;
  } else if (QVCallTAGGetSubstance(printer, id, &rec, sizeof rec, QV_TAG_KIND_STAMP) != 1) {
    result = QVDD_ERR_SETTINGS;
  } else {
    rec.entryId = id;
    rec.position = position;
    rec.offsetX = x;
    rec.offsetY = y;
    rec.size = size;
    rec.density = static_cast<WORD>(density);
    if (QVCallTAGSubChange(printer, id, &rec, sizeof rec, QV_TAG_KIND_STAMP) != 1) result = QVDD_ERR_SETTINGS;
  }
  ClosePrinter(printer);
  if (result != QVDD_OK) return result;
  c->dm.dwStamp = 1;
  std::memcpy(&c->dm.Stamp, &rec, sizeof rec);
  return QVDD_OK;
}

INT GetFuncLevel(void* cv, void* b) {
  const WORD level = C(cv)->dm.wFormLevel;
  if (level >= 1 && level <= 3) QVDDPutWord(b, QVDD_LEVEL_AT / 2, kLevelWords[level - 1]);
  return QVDD_OK;
}
INT SetFuncLevel(void* cv, void* b) {
  Ctx351* c = C(cv);
  const WORD word = QVDDWord(b, QVDD_LEVEL_AT / 2);
  WORD level = 0;
  while (level < 3 && kLevelWords[level] != word) ++level;
  if (level == 3) return QVDD_ERR_UNSUPPORTED;
  ++level;
  const WORD* levels = Levels(c->model);
  BOOL listed = FALSE;
  for (WORD i = 0; i < LevelCount(c->model); ++i)
    if (levels[i] == level) listed = TRUE;
  if (!listed) return QVDD_ERR_PARAM;
  c->dm.wFormLevel = level;
  return QVDD_OK;
}

#undef PUT

const QVDDITEMDEF kItems[] = {
    {QVDD_ITEM_COPIES, &RangeCopies, &GetCopies, &SetCopies},
    {QVDD_ITEM_ORIENT, &RangeOrient, &GetOrient, &SetOrient},
    {QVDD_ITEM_PAPERSIZE, &RangePaperSize, &GetPaperSize, &SetPaperSize},
    {QVDD_ITEM_SOURCE, &RangeSource, &GetSource, &SetSource},
    {QVDD_ITEM_MEDIA, &RangeMedia, &GetMedia, &SetMedia},
    {QVDD_ITEM_THUMBNAIL, &RangeThumbnail, &GetThumbnail, &SetThumbnail},
    {QVDD_ITEM_ZOOM, &RangeZoom, &GetZoom, &SetZoom},
    {QVDD_ITEM_OVERLAY, &RangeOverlay, &GetOverlay, &SetOverlay},
    {QVDD_ITEM_HALFTONE, &RangeHalftone, &GetHalftone, &SetHalftone},
    {QVDD_ITEM_FONTSUBS, &RangeFontSubs, &GetFontSubs, &SetFontSubs},
    {QVDD_ITEM_DUPLEX, &RangeDuplex, &GetDuplex, &SetDuplex},
    {QVDD_ITEM_RESOLUTION, &RangeResolution, &GetResolution, &SetResolution},
    {QVDD_ITEM_UPSIDEDOWN, &RangeUpsideDown, &GetUpsideDown, &SetUpsideDown},
    {QVDD_ITEM_OFFSET, &RangeOffset, &GetOffset, &SetOffset},
    {QVDD_ITEM_STAMPMARK, &RangeStampMark, &GetStampMark, &SetStampMark},
    {QVDD_ITEM_EXTOVERLAY, &RangeExtOverlay, &GetExtOverlay, &SetExtOverlay},
    {QVDD_ITEM_FUNCLEVEL, nullptr, &GetFuncLevel, &SetFuncLevel},
};

// A current record of this driver for the printer's model: what a set may store.
BOOL IsStorable(const Ctx351* c) {
  const DEVMODEW& d = c->dm.dm;
  if (d.dmSpecVersion != QV_SPEC_VERSION || d.dmDriverVersion != QV_DRIVER_VERSION || d.dmSize != QV_DEVMODE_PUBLIC ||
      d.dmDriverExtra != QV_DEVMODE_EXTRA)
    return FALSE;
  for (INT i = 0; i < 32; ++i) {
    if (c->dm.szModelName[i] != c->driver[i]) return FALSE;
    if (c->driver[i] == 0) return TRUE;
  }
  return FALSE;
}

INT Begin(void* cv, const QVDDCALL* call, INT op) {
  Ctx351* c = C(cv);
  c->call = call;
  QVModule();  // the resources are this DLL's
  c->model = GetModel(call->printerName, c->driver);
  if (c->model == nullptr) return QVDD_ERR_MODEL;
  std::memcpy(&c->dm, call->devmode, sizeof c->dm);
  if (op == QVDD_OP_SET && !IsStorable(c)) return QVDD_ERR_PARAM;
  // The duplex unit is the printer's: taken from its saved settings.
  HANDLE h = OpenByName(call->printerName, PRINTER_ACCESS_USE);
  QVDEVMODE351 saved;
  const INT ok = h != nullptr ? QVGetPrinterData(h, &saved) : 0;
  if (h != nullptr) ClosePrinter(h);
  if (ok != 1) return op == QVDD_OP_SET ? QVDD_ERR_MODEL : QVDD_ERR_SETTINGS;
  c->dm.dwDuplexUnit = saved.dwDuplexUnit;
  c->haveDevmode = TRUE;
  return QVDD_OK;
}

// The set's record, validated, into the request and the printer's "QVDeviceMode".
INT Store(Ctx351* c) {
  HANDLE h = OpenByName(c->call->printerName, PRINTER_ALL_ACCESS);
  if (h == nullptr) return QVDD_ERR_SETTINGS;
  INT result = QVDD_OK;
  if (QVValidateDevMode(c->model, &c->dm, h) != 1) {
    result = QVDD_ERR_PARAM;
  } else {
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
    if (op == QVDD_OP_SET && result == QVDD_OK) result = Store(c);
  }
  if (c->model != nullptr) GlobalFree(c->model);
  c->model = nullptr;
  return result;
}

const QVDDDRIVER kDriver351 = {kItems, static_cast<INT>(sizeof kItems / sizeof kItems[0]), &Begin, &End};

LONG Run(void* request, INT op, INT item, void* arg) {
  Ctx351 c{};
  return QVDDRun(&kDriver351, &c, request, op, item, arg);
}

}  // namespace

KRT_EXPORT LONG WINAPI QVDD_GetOrgDevMode(LPVOID, LPVOID) { return QVDDGetOrgDevMode(); }
KRT_EXPORT LONG WINAPI QVDD_GetDrivInfo(LPVOID request, LPVOID buffer) { return QVDDGetDrivInfo(request, buffer); }
KRT_EXPORT LONG WINAPI QVDD_GetCmdLevel(LPVOID, INT item) { return QVDDGetCmdLevel(item); }
KRT_EXPORT LONG WINAPI QVDD_GetRange(LPVOID request, INT item, LPVOID block) {
  return Run(request, QVDD_OP_RANGE, item, block);
}
KRT_EXPORT LONG WINAPI QVDD_GetData(LPVOID request, INT item, LPVOID block) {
  return Run(request, QVDD_OP_GET, item, block);
}
KRT_EXPORT LONG WINAPI QVDD_SetData(LPVOID request, INT item, LPVOID value) {
  return Run(request, QVDD_OP_SET, item, value);
}
