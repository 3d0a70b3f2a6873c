// krtprint's NT 4.0 road: the printer with the NT 4.0 driver and the job's
// NT 4.0 devmode, built with the NT 4.0 settings core the driver itself
// uses.
#include "tools/krtprint/nt40road.h"

#include <cstdio>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/base/quote.h"
#include "platform/spooler/spooler.h"
#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvforms40.h"
#include "settings/nt40/qvprop40.h"
#include "settings/nt40/qvsvc40.h"
#include "tools/common/driverload.h"
#include "tools/common/printernames.h"
#include "tools/krtprint/jobsettings.h"

namespace krtprint {
namespace {

// The fields whose value validation may change, in the --set form.
enum Field { kPaper, kOrientation, kSource, kResolution, kCopies, kCompression, kGraphics, kLayout, kDuplex, kCache,
             kFineshade, kFieldCount };
const char* const kFieldNames[kFieldCount] = {"paper",         "orientation",   "source", "resolution", "copies",
                                              "compression",   "graphics-mode", "layout", "duplex",     "cache",
                                              "fineshade"};

struct Context {
  HANDLE module = nullptr;
  PQVMODELINFO40 model = nullptr;
  PQVFORMBASE40 base = nullptr;
  PQVPAPERTABLE40 papers = nullptr;
  QVDEVPROPERTY property{};
  std::string modelName;
};

LONG Dpi(const Context& c, const QVDEVMODE40& dm) {
  const SHORT q = dm.dm.dmPrintQuality;
  if (q > 0) return q;
  return c.model->wResX / (q == -4 ? 1 : q == -3 ? 2 : 4);
}

std::string Value(Field f, const Context& c, const QVDEVMODE40& dm) {
  switch (f) {
    case kPaper: return std::to_string(dm.dm.dmPaperSize);
    case kOrientation: return dm.dm.dmOrientation == DMORIENT_LANDSCAPE ? "landscape" : "portrait";
    case kSource: return std::to_string(dm.dm.dmDefaultSource);
    case kResolution: return std::to_string(Dpi(c, dm));
    case kCopies: return std::to_string(dm.dm.dmCopies);
    case kCompression: return dm.featureFlags & QV40F_COMPRESS ? "on" : "off";
    case kGraphics: return dm.featureFlags & QV40F_RASTER ? "raster" : "vector";
    case kLayout:
      if (!(dm.layoutFlags & QV40L_NUP)) return "off";
      return dm.layoutKind == 2 ? "booklet" : dm.layoutKind == 3 ? "4" : "2";
    case kDuplex: {
      static const char* const kEdges[3] = {"left", "top", "right"};
      if (!(dm.layoutFlags & QV40L_DUPLEX)) return "off";
      return dm.bindingEdge < 3 ? kEdges[dm.bindingEdge] : "on";
    }
    case kFineshade: return dm.featureFlags & QV40F_FINESHADE ? "on" : "off";
    case kCache:
    default: return dm.featureFlags & QV40F_TTCACHE ? "on" : "off";
  }
}

// Names each field validation changed: against the user's own text of a
// --set field (asked, empty when not set), else against before.
void ReportChanges(const Context& c, const QVDEVMODE40& before, const QVDEVMODE40& after, const std::string* asked) {
  for (int i = 0; i < kFieldCount; ++i) {
    const Field f = static_cast<Field>(i);
    const bool set = asked != nullptr && !asked[f].empty();
    const std::string was = set ? asked[f] : Value(f, c, before), now = Value(f, c, after);
    if (was == now) continue;
    // Both sides need the duplex unit: one the printer lacks is named, and
    // so is a model that takes none.
    std::string why;
    if (f == kDuplex && !(c.property.unitFlags & QV40_UNIT_DUPLEX))
      why = c.model->wDuplexFit & QV40_DUPLEX_FITS
                ? " without a duplex unit (duplex-unit=installed fits one)"
                : ": both sides need a duplex unit (duplex-unit=installed), and this model takes none";
    std::fprintf(stderr, "krtprint: %s%s=%s: the %s on its NT 4.0 driver cannot take it%s; printing with %s=%s\n",
                 asked ? "" : "the printer's saved ", kFieldNames[f], was.c_str(), c.modelName.c_str(), why.c_str(),
                 kFieldNames[f], now.c_str());
  }
}

// Applies one --set to the NT 4.0 devmode; false with a message for a bad
// field or value. A layout order is kept in *order (0 rows from the left, 1
// columns from the left, 2 rows from the right, 3 columns from the right)
// for the layout the job ends with.
bool ApplySetting(const Context& c, QVDEVMODE40* dm, const std::string& setting, bool* graphicsSet, long* order,
                  bool* overlaySet, std::string* error) {
  std::string f, v;
  if (!SplitSetting(setting, &f, &v, error)) return false;
  long n = 0;
  auto bad = [&]() {
    *error = BadValueText(f, v);
    return false;
  };
  auto flag = [&](WORD* word, WORD bit) {
    if (v != "on" && v != "off") return bad();
    *word = static_cast<WORD>(v == "on" ? *word | bit : *word & ~bit);
    return true;
  };
  if (f.rfind("watermark", 0) == 0) {
    int on = -1, first = -1;
    bool source = false;
    if (!ApplyWatermarkField(&dm->watermark, f, v, &on, &first, &source, error)) return false;
    auto set = [&](int value, WORD bit) {
      if (value >= 0) dm->watermarkFlags = static_cast<WORD>(value ? dm->watermarkFlags | bit : dm->watermarkFlags & ~bit);
    };
    set(on, QV40WM_ON);
    set(first, QV40WM_FIRST);
    // The driver reads a bitmap from the devmode's own path.
    if (source && dm->watermark.kind == QVSTAMP_KIND_BITMAP) {
      std::memset(dm->watermarkBitmap, 0, sizeof dm->watermarkBitmap);
      std::memcpy(dm->watermarkBitmap, dm->watermark.source, strnlen(dm->watermark.source, sizeof dm->watermarkBitmap - 1));
    }
    return true;
  }
  if (f == "graphics-mode") {
    if (v != "vector" && v != "raster") return bad();
    dm->featureFlags = static_cast<WORD>(v == "raster" ? dm->featureFlags | QV40F_RASTER
                                                       : dm->featureFlags & ~QV40F_RASTER);
    *graphicsSet = true;
  } else if (f == "paper") {
    const int id = PaperIdByName(v);
    if (id == 0 && !ParseInt(v, 1, 0x7FFF, &n)) return bad();
    // An id that no paper has, standard, user-defined or a form's, is no
    // paper at all.
    if (id == 0 && QV40PaperEntry(c.papers, static_cast<INT>(n)) == nullptr &&
        QV40FindForm(c.base, static_cast<INT>(n)) == nullptr) {
      *error = "no paper has the id " + std::to_string(n) + " (krtprint --help lists each model's papers)";
      return false;
    }
    dm->dm.dmPaperSize = static_cast<SHORT>(id ? id : n);
    dm->dm.dmFields |= DM_PAPERSIZE;
    dm->dm.dmFields &= ~static_cast<DWORD>(DM_FORMNAME);
  } else if (f == "orientation") {
    if (v != "portrait" && v != "landscape") return bad();
    dm->dm.dmOrientation = v == "portrait" ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
  } else if (f == "copies") {
    if (!ParseCopies(v, c.modelName, c.model->wMaxCopies, &n, error)) return false;
    dm->dm.dmCopies = static_cast<SHORT>(n);
  } else if (f == "source") {
    if (!ParseInt(v, 1, 0x7FFF, &n)) return bad();
    dm->dm.dmDefaultSource = static_cast<SHORT>(n);
  } else if (f == "resolution") {
    if (!ParseInt(v, 1, 0x7FFF, &n)) return bad();
    dm->dm.dmPrintQuality = static_cast<SHORT>(n);
    dm->dm.dmYResolution = static_cast<SHORT>(n);
  } else if (f == "compression") {
    return flag(&dm->featureFlags, QV40F_COMPRESS);
  } else if (f == "cache") {
    return flag(&dm->featureFlags, QV40F_TTCACHE);
  } else if (f == "fineshade") {
    return flag(&dm->featureFlags, QV40F_FINESHADE);
  } else if (f == "font-substitution") {
    // TrueType text in the printer fonts the substitution table names, or
    // off, as glyphs downloaded to the printer.
    if (v != "on" && v != "off") return bad();
    dm->fontSubst = v == "on" ? QV40_FONTSUBST_ON : 0;
  } else if (f == "layout") {
    if (v == "off") {
      dm->layoutFlags &= static_cast<WORD>(~QV40L_NUP);
    } else if (v == "2" || v == "4") {
      const WORD kind = v == "2" ? 1 : 3;
      // Another kind of layout starts from its own first order.
      if (!(dm->layoutFlags & QV40L_NUP) || dm->layoutKind != kind) dm->layoutOrder = kind == 3 ? 0 : 4;
      dm->layoutFlags |= QV40L_NUP;
      dm->layoutKind = kind;
    } else if (ParseInt(v, 2, 16, &n) && (n == 3 || n == 6 || n == 8 || n == 16)) {
      *error = "layout=" + std::to_string(n) + ": the NT 4.0 driver puts 2 or 4 pages on a sheet";
      return false;
    } else {
      return bad();
    }
  } else if (f == "layout-order") {
    if (!ParseInt(v, 0, 3, order)) return bad();
  } else if (f == "booklet") {
    // Two pages to a side; 2 opens to the left, 4 to the right.
    if (v == "off") {
      if (dm->layoutKind == 2) dm->layoutFlags &= static_cast<WORD>(~QV40L_NUP);
    } else if (v == "2" || v == "4") {
      const bool portrait = dm->dm.dmOrientation != DMORIENT_LANDSCAPE;
      dm->layoutFlags |= QV40L_NUP;
      dm->layoutKind = 2;
      dm->layoutOption = static_cast<WORD>(portrait ? (v == "2" ? 1 : 0) : (v == "2" ? 2 : 3));
    } else {
      return bad();
    }
  } else if (f == "duplex") {
    // Both sides, bound at the left, top or right edge.
    if (v == "off") {
      dm->layoutFlags &= static_cast<WORD>(~QV40L_DUPLEX);
    } else if (v == "left" || v == "top" || v == "right") {
      dm->layoutFlags |= QV40L_DUPLEX;
      dm->bindingEdge = v == "left" ? 0 : v == "top" ? 1 : 2;
    } else {
      return bad();
    }
  } else if (f == "duplex-unit") {
    // Taken into the printer's equipment before the job's settings.
  } else if (f == "overlay") {
    // The form's file and placement come from the forms service once the
    // page the job prints on is settled.
    OverlayChoice o;
    if (!ParseOverlay(v, &o)) return bad();
    dm->ovlOn = o.on ? 1 : 0;
    if (o.on) {
      dm->ovlKind = static_cast<WORD>(o.kind);
      dm->ovlCreateKind = static_cast<WORD>(o.fileKind);
      dm->ovlForm = static_cast<LONG>(o.form);
      dm->ovlMacro = 0xFFFF;
      std::memset(dm->ovlFileName, 0, sizeof dm->ovlFileName);
    }
    *overlaySet = true;
  } else {
    *error = krtprint::UnknownSettingText(f);
    return false;
  }
  return true;
}

// A paper's name in the driver's table, "paper <id>" when it has none.
std::string PaperName(HANDLE module, PQVPAPERTABLE40 papers, INT id) {
  WCHAR buf[80] = {};
  if (QVGetPaperNameString(module, id, papers, buf, 80, TRUE) <= 0) return "paper " + std::to_string(id);
  return KrtWideToUtf8(buf);
}
std::string PaperName(const Context& c, INT id) { return PaperName(c.module, c.papers, id); }

// A paper larger than the model's largest prints reduced onto the zoom
// output paper (zoom on, fit to page), as on the NT 3.51 road; false with a
// message when it cannot.
bool FitOversizePaper(const Context& c, QVDEVMODE40* dm, std::string* error) {
  WORD w = 0, l = 0;
  if (!QVGetFormMMSize(dm->dm.dmPaperSize, c.base, &w, &l) || !QVIsOverSizePaper(w, l, c.model)) return true;
  const std::string paper = PaperName(c, dm->dm.dmPaperSize);
  if (dm->layoutFlags & QV40L_NUP) {
    *error = paper + ": Printing is not possible with the selected paper when the Print Layout is checked.";
    return false;
  }
  WORD ow = 0, ol = 0;
  if (!QVSupportPaper(dm->zoomPaperId, c.base, TRUE) || !QVGetFormMMSize(dm->zoomPaperId, c.base, &ow, &ol) ||
      QVIsOverSizePaper(ow, ol, c.model))
    dm->zoomPaperId = c.model->wDefPaper;
  dm->featureFlags |= QV40F_ZOOM;
  dm->flagsB &= static_cast<WORD>(~QV40B_ZOOM_PERCENT);
  QVValidateDevMode(c.model, dm, &c.property, nullptr, c.base, c.papers);
  if (!(dm->featureFlags & QV40F_ZOOM)) {
    *error = paper + " is larger than the " + c.modelName + " prints, and it cannot zoom";
    return false;
  }
  // Fit to page, the driver prints at the ratio that fits both sides, not
  // at the ratio words the validation stores.
  LONG printed = dm->zoomX;
  QVFitZoomPercent(c.base, dm->zoomPaperId, dm->dm.dmPaperSize, &printed);
  std::fprintf(stderr, "krtprint: %s is larger than the %s prints: printing it reduced to %d%% on %s (zoom on, fit to page)\n",
               paper.c_str(), c.modelName.c_str(), static_cast<int>(printed), PaperName(c, dm->zoomPaperId).c_str());
  return true;
}

// duplex-unit=installed|none: the duplex unit fitted to the printer or
// taken off, kept in its device property record as the device sheet keeps
// it, so the driver and every later job find it. 0, or the exit status with
// a message: 2 for a bad value or a model that takes no unit, 1 for a
// record that cannot be kept.
int ApplyEquipment(Context* c, HANDLE printer, const std::vector<std::string>& sets, std::string* error) {
  const std::string field = "duplex-unit=";
  bool changed = false;
  for (const std::string& s : sets) {
    if (s.compare(0, field.size(), field) != 0) continue;
    const std::string v = s.substr(field.size());
    if (v != "installed" && v != "none") {
      *error = BadValueText("duplex-unit", v);
      return 2;
    }
    if (v == "installed" && (c->model == nullptr || !(c->model->wDuplexFit & QV40_DUPLEX_FITS))) {
      *error = "duplex-unit=installed: the " + c->modelName + " takes no duplex unit";
      return 2;
    }
    const WORD flags = c->property.unitFlags;
    c->property.unitFlags = static_cast<WORD>(v == "installed" ? flags | QV40_UNIT_DUPLEX : flags & ~QV40_UNIT_DUPLEX);
    changed = changed || c->property.unitFlags != flags;
  }
  if (!changed) return 0;
  WCHAR name[] = QV40_REG_PROPERTY;
  const DWORD rc = SetPrinterDataW(printer, name, REG_BINARY, reinterpret_cast<LPBYTE>(&c->property),
                                   QV40_PROPERTY_SIZE);
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);  // the call answers with its error, the cause reads the last one
    *error = "the printer's equipment cannot be kept: " + krttools::SpoolerCause();
    return 1;
  }
  return 0;
}

// The overlay asked for this job, from the forms service for the job's
// page as setup40's Basic page takes it: the printed form's file (or the
// printer's macro), placement and resolution, or the file a form is
// created into. False with why when the service cannot give the form: the
// driver would print without it, or create the page into nowhere, unsaid.
bool OverlayFromService(const Context& c, HANDLE printer, QVDEVMODE40* dm, std::string* error) {
  if (dm->ovlOn != 1 || (dm->ovlKind == 2 && dm->ovlCreateKind == 1)) return true;
  *error = FormListFault(printer, dm->ovlForm, true);
  if (!error->empty()) return false;
  if (!QVFormSetDatas(c.module, printer, dm, c.model)) {
    *error = "the forms service gives no file to create form " + std::to_string(dm->ovlForm) + " into";
    return false;
  }
  if (dm->ovlKind != 1) return true;
  if (dm->ovlFileName[0] == '\0' && dm->ovlMacro == 0xFFFF) {
    *error = NoFormText(dm->ovlForm) + " for this page";
    return false;
  }
  *error = FormFileFault(dm->ovlForm, dm->ovlFileName);
  return error->empty();
}

void Free(Context* c) {
  QV40Free(c->model);
  QV40Free(c->base);
  QV40Free(c->papers);
  *c = Context{};
}

}  // namespace

int PrepareNt40(const std::string& printer, const std::string& devmodeFile, const std::vector<std::string>& sets,
                const std::string& document, Nt40Printer* out) {
  out->name = printer;
  // The driver reads the printer's name into 32 characters (UTF-16 units,
  // not the bytes of the UTF-8 the user typed).
  if (KrtUtf8ToWide(printer).size() > 32) {
    std::fprintf(stderr, "krtprint: %s: the NT 4.0 driver takes printer names of at most 32 characters\n",
                 KrtQuoted(printer).c_str());
    return 1;
  }
  if (const int rc = krttools::OpenModelPrinter("krtprint", printer, true, &out->printer); rc != 0) return rc;
  const int modelId = krttools::PrinterModel(out->printer, KRT_DRIVER_VERSION_NT40);
  if (modelId == 0)
    return krttools::RefuseOtherPrinter("krtprint", printer, out->printer, KRT_DRIVER_VERSION_NT40,
                                        "which the rendr351 and win95 roads print through");
  out->driver = KrtDdiLoadDriver(u"rendr40.dll", DDI_DRIVER_VERSION_400);
  if (out->driver == nullptr) {
    std::fprintf(stderr, "krtprint: %s\n", krttools::DriverLoadFailure("rendr40", GetLastError()).c_str());
    return 1;
  }

  // The settings core runs in this program over the user-mode services and
  // reads the model data from the driver's own resources.
  QV40UseServices(&QV40UserServices);
  Context c;
  c.module = out->driver->module;
  c.modelName = krttools::kModelNames[modelId - 1];
  c.model = QVGetModelInfo40(c.module, modelId);
  c.base = c.model ? QVGetFormBase(c.module, out->printer, c.model) : nullptr;
  c.papers = QVGetPaperTable40(c.module);
  QVDEVMODE40 dm;
  std::memset(&dm, 0, sizeof dm);
  bool saved = false;
  if (c.model && c.base && c.papers) {
    // Equipment kept where the spooler refuses to read it (no plain file,
    // a link) prints with the model's own, and that is said, as it is of the
    // saved settings on the other roads: the spooler answers such a value
    // as none, with its account of why.
    WCHAR value[] = QV40_REG_PROPERTY;
    DWORD type = 0, need = 0;
    if (GetPrinterDataW(out->printer, value, &type, nullptr, 0, &need) == ERROR_FILE_NOT_FOUND &&
        *KrtSpoolerLastFailure() != 0)
      std::fprintf(stderr, "krtprint: the printer's equipment cannot be read: %s; the model's own is used\n",
                   KrtSpoolerLastFailure());
    QVLoadDeviceProperty(c.module, c.model, c.base, out->printer, &c.property);
    saved = QVGetRegDevmode(out->printer, &dm) && QVIsCurrentDevmode40(&dm.dm);
  }
  if (c.papers == nullptr || (!saved && !QVGetDefDevmode(c.module, &dm, c.model, out->printer, c.base))) {
    std::fprintf(stderr, "krtprint: the model's NT 4.0 settings cannot be read\n");
    Free(&c);
    return 1;
  }
  if (!devmodeFile.empty()) {
    // A whole current NT 4.0 record of this printer's model in place of
    // the saved settings.
    std::string bytes;
    if (const int rc = ReadJobRecord(devmodeFile, true, c.modelName.c_str(), &bytes); rc != 0) {
      Free(&c);
      return rc;
    }
    std::memcpy(&dm, bytes.data(), sizeof dm);
  }
  {
    std::string error;
    if (const int rc = ApplyEquipment(&c, out->printer, sets, &error)) {
      std::fprintf(stderr, "krtprint: %s\n", error.c_str());
      Free(&c);
      return rc;
    }
  }
  {
    const QVDEVMODE40 before = dm;
    QVValidateDevMode(c.model, &dm, &c.property, out->printer, c.base, c.papers);
    if (saved) ReportChanges(c, before, dm, nullptr);
  }
  bool graphicsSet = false, overlaySet = false;
  long order = -1;
  std::string asked[kFieldCount];
  for (const std::string& s : sets) {
    std::string error;
    if (!ApplySetting(c, &dm, s, &graphicsSet, &order, &overlaySet, &error)) {
      std::fprintf(stderr, "krtprint: %s\n", error.c_str());
      Free(&c);
      return krtprint::SettingFailureStatus(s);
    }
    const std::string f = s.substr(0, s.find('='));
    for (int k = 0; k < kFieldCount; ++k)
      if (f == kFieldNames[k]) asked[k] = Value(static_cast<Field>(k), c, dm);
    if (f == "booklet") asked[kLayout] = Value(kLayout, c, dm);
  }
  if (order >= 0 && dm.layoutKind == 3) {
    // Four pages: Z (rows from the left), reverse Z (rows from the right),
    // reverse N (columns from the left), N (columns from the right).
    static const WORD kFourUp[4] = {0, 2, 1, 3};
    dm.layoutOrder = kFourUp[order];
  } else if (order >= 0 && dm.layoutKind == 1) {
    // Two pages go left to right (4) or right to left (5).
    dm.layoutOrder = static_cast<WORD>(order < 2 ? 4 : 5);
  }
  const QVDEVMODE40 before = dm;
  QVValidateDevMode(c.model, &dm, &c.property, out->printer, c.base, c.papers);
  ReportChanges(c, before, dm, asked);
  std::string error;
  if (!FitOversizePaper(c, &dm, &error)) {
    std::fprintf(stderr, "krtprint: %s\n", error.c_str());
    Free(&c);
    return 2;
  }
  // A form created into a file with no number asked for is a new one,
  // named after the document, registered before the service names its file.
  if (overlaySet && dm.ovlOn == 1 && dm.ovlKind == 2 && dm.ovlCreateKind == 0 && dm.ovlForm == 0) {
    INT count = 0;
    const WORD* levels = QVFormCommandLevels(c.model, &count);
    PQVFORMPINFO40 info = QVFormPageRecord(c.module, c.model, &dm);
    const bool registered =
        RegisterNewForm(out->printer, info, levels, static_cast<WORD>(count), document, &out->newForm, &error);
    if (info != nullptr) QVFormDeletePInfo(info);
    if (!registered) {
      ReportOverlayRefused(error);
      Free(&c);
      return 2;
    }
    dm.ovlForm = static_cast<LONG>(out->newForm.id);
  }
  if (overlaySet && !OverlayFromService(c, out->printer, &dm, &error)) {
    ReportOverlayRefused(error);
    Free(&c);
    return 2;
  }
  // The driver feeds a page from the tray the printer's settings load with
  // its paper, whichever source the job names (automatic selection aside).
  if (!(dm.flagsB & QV40B_ALT_SOURCE) && dm.dm.dmDefaultSource != QV40_SOURCE_AUTO) {
    const INT paper = (dm.featureFlags & QV40F_ZOOM) ? dm.zoomPaperId : dm.dm.dmPaperSize;
    const LONG fed = QVChangeSource(&c.property, &dm, paper, c.model);
    if (fed != dm.dm.dmDefaultSource)
      std::fprintf(stderr,
                   "krtprint: source=%d: the %s on its NT 4.0 driver feeds %s from the tray loaded with it; "
                   "printing from source=%ld\n",
                   dm.dm.dmDefaultSource, c.modelName.c_str(), PaperName(c, paper).c_str(), static_cast<long>(fed));
  }
  Free(&c);
  if ((dm.watermarkFlags & QV40WM_ON) && dm.watermark.kind == QVSTAMP_KIND_BITMAP && dm.watermark.size > 0 &&
      dm.watermark.size <= 100)
    ReportUnreadableWatermark(dm.watermarkBitmap, sizeof dm.watermarkBitmap);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&dm);
  out->devmode.assign(bytes, bytes + sizeof dm);
  out->raster = (dm.featureFlags & QV40F_RASTER) != 0;
  return 0;
}

void ListNt40Model(FILE* f) {
  KRT_DDI_DRIVER* drv = KrtDdiLoadDriver(u"rendr40.dll", DDI_DRIVER_VERSION_400);
  if (drv == nullptr) return;
  // The sources' names are the settings DLL's texts.
  HMODULE names = LoadLibraryA("setup40.dll");
  QV40UseServices(&QV40UserServices);
  PQVPAPERTABLE40 table = QVGetPaperTable40(drv->module);
  std::fprintf(f, "Papers and sources of each model on the nt40 road (its driver's own ids):\n");
  for (int m = 0; m < 2; ++m) {
    PQVMODELINFO40 model = QVGetModelInfo40(drv->module, m + 1);
    if (model == nullptr) continue;
    std::fprintf(f, "%s:\n  paper=", krttools::kModelNames[m]);
    // The model's papers, the user size (set in the printer's own dialogs)
    // last and left out.
    const WORD* papers = QV40ModelWords(model, model->wPaperIndex, model->wPaperCount);
    const char* sep = "";
    for (INT k = 0; papers != nullptr && table != nullptr && k + 1 < model->wPaperCount; ++k) {
      const QVPAPERENTRY40* p = QV40PaperEntry(table, papers[k]);
      if (p == nullptr) continue;
      std::fprintf(f, "%s%u %s%s", sep, papers[k], PaperName(drv->module, table, papers[k]).c_str(),
                   QVIsOverSizePaper(p->wWidth, p->wLength, model) ? " (reduced)" : "");
      sep = ", ";
    }
    std::fprintf(f, "\n  source=");
    sep = "";
    for (BOOL optional : {FALSE, TRUE}) {
      const INT n = optional ? model->wOptSrcCount : model->wStdSrcCount;
      for (INT k = 0; k < n; ++k) {
        const QVSOURCE40* s = QV40ModelSource(model, optional, k);
        if (s == nullptr) break;
        WCHAR name[64] = {};
        if (names != nullptr) QVLoadString(names, s->wStringId, name, 64, TRUE);
        std::fprintf(f, "%s%d%s%s%s", sep, s->wSource, name[0] ? " " : "", KrtWideToUtf8(name).c_str(),
                     optional ? " (when installed)" : "");
        sep = ", ";
      }
    }
    std::fprintf(f, "\n");
    QV40Free(model);
  }
  QV40Free(table);
  if (names != nullptr) FreeLibrary(names);
  KrtDdiUnloadDriver(drv);
}

void ReleaseNt40(Nt40Printer* p) {
  if (p->driver) KrtDdiUnloadDriver(p->driver);
  if (p->printer) ClosePrinter(p->printer);
  p->driver = nullptr;
  p->printer = nullptr;
}

}  // namespace krtprint
