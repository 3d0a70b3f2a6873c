// krtprint: prints a page-description file (or the built-in demonstration
// document) through rendr351 and writes the job to a file or the printer's
// port.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/cleanup.h"
#include "platform/base/codepage.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/base/quote.h"
#include "platform/base/say.h"
#include "nt351/render/core/overlay.h"
#include "nt351/render/core/pfmifi.h"
#include "platform/gdi/ddi_draw.h"
#include "platform/spooler/spooler.h"
#include "settings/devmode.h"
#include "settings/formsinfo.h"
#include "settings/modelwalk.h"
#include "settings/qvres.h"
#include "settings/stamp.h"
#include "tools/common/driverload.h"
#include "tools/common/fileargument.h"
#include "tools/common/inputfile.h"
#include "tools/common/outputname.h"
#include "tools/common/printernames.h"
#include "tools/common/toolcli.h"
#include "tools/krtprint/jobframe.h"
#include "tools/krtprint/forms.h"
#include "tools/krtprint/jobsettings.h"
#include "tools/krtprint/nt40road.h"
#include "tools/krtprint/pagedesc.h"
#include "tools/krtprint/testfonts.h"
#include "tools/krtprint/textreport.h"
#include "tools/krtprint/win95road.h"

namespace {

const char* const* const kModels = krttools::kModelNames;
using krtprint::ParseInt;

void Usage(FILE* f) {
  std::fprintf(f,
               "usage: krtprint [options] [--] [FILE]\n"
               "       krtprint [options] --demo\n"
               "Prints FILE (a page description, one drawing request a line, lengths in 0.1 mm; - is\n"
               "standard input, read too without FILE when it is no terminal, as a print filter reads\n"
               "it), or with --demo the built-in demonstration document, through rendr351, rendr40 or\n"
               "the Windows 95 road. -- ends the options: a FILE after it may start with -. An option's\n"
               "value may also be in its word: --set=copies=2, --printer=NAME, -ojob.prn.\n"
               "  --demo              print the demonstration document (4 pages that show what the\n"
               "                      roads draw)\n"
               "  --road rendr351|nt40|win95  the driver that prints (default rendr351); nt40 prints\n"
               "                      through rendr40 on the model's printer with the NT 4.0 driver,\n"
               "                      \"<model> (NT4)\", made on first use\n"
               "  --printer NAME      printer to print on (default \"%s\"); a model name\n"
               "                      (\"%s\" or \"%s\") is created on first use\n"
               "  -o FILE             write the job's bytes to FILE (- standard output, not a terminal)\n"
               "                      instead of the printer's port; without -o the job goes to the port,\n"
               "                      by default the folder $KRT_ROOT/output, and krtprint says where it went;\n"
               "                      a FILE named as a setting (media=A4) is refused: settings go with --set\n"
               "  --port PORT         send this job to PORT instead of the printer's port: socket:HOST:PORT\n"
               "                      (a network printer's raw TCP port, e.g. socket:192.0.2.7:9100),\n"
               "                      file:PATH (the job replaces PATH) or dir:PATH (a new file per job)\n"
               "  --save-port PORT    make PORT the printer's port for the jobs to come, and print nothing\n"
               "                      (a relative PATH of either option is taken from the current folder)\n"
               "  --devmode FILE      print with the settings record in FILE (1316 bytes, as krtsetup\n"
               "                      -o writes it) in place of the printer's saved settings; - reads\n"
               "                      it from standard input (krtsetup -o - SCRIPT | krtprint --devmode - doc.txt)\n"
               "  --driver-stream     on the nt40 road: the job's bytes are rendr40's own stream, with\n"
               "                      the records it writes for the printer's user-mode driver module\n"
               "                      (umhelp32), not what the module delivers to the port\n"
               "  --set FIELD=VALUE   change a setting for this job (repeatable):\n"
               "      graphics-mode=vector|raster   paper=ID|A4|A3|A5|B4|B5|LT|LG|EX\n"
               "      orientation=portrait|landscape   copies=N   source=ID\n"
               "      resolution=DPI   compression=on|off   fineshade=on|off   (gray images screened\n"
               "      by the printer)\n"
               "      font-substitution=on|off   (vector graphics mode: TrueType text in the printer\n"
               "      fonts the substitution table names, or off, downloaded as glyphs)\n"
               "      overlay=off|print:N|create-file:N|create-file|create-printer   (an overlay form\n"
               "      of the forms service by its number N: printed on every page, behind or in front\n"
               "      as the service keeps it, or the first page created into its form file; without\n"
               "      N into a new form named after the document; or into the printer)\n"
               "      layout=off|2|3|4|6|8|16   (pages on one sheet)   layout-order=0|1|2|3   (0 rows\n"
               "      from the left, 1 columns from the left, 2 rows from the right, 3 columns\n"
               "      from the right)   booklet=off|2|4   (four pages on the two sides of a folded\n"
               "      sheet, two to a side; 2 opens to the left, 4 to the right)\n"
               "      on the nt40 road also: duplex=off|left|top|right (both sides, bound at that edge;\n"
               "      needs a duplex unit)   duplex-unit=installed|none (fits the printer with a duplex\n"
               "      unit or takes it off, kept in its equipment as the device settings keep it)\n"
               "      cache=on|off (the TrueType glyph cache); layout takes off, 2 or 4 there\n"
               "      watermark=on|off   watermark-text=TEXT\n"
               "      watermark-bitmap=FILE   (a text, or a BMP file; either turns the watermark on)\n"
               "      watermark-first=on|off   (first page only)   watermark-font=ID   (device font:\n"
               "      its metrics id)   watermark-size=0..100   (percent of a page side)\n"
               "      watermark-angle=-180..180   watermark-density=0..100\n"
               "      watermark-position=centre|top-left|top-right|bottom-left|bottom-right\n"
               "      watermark-offset=X,Y   (percent, -50..50)   watermark-layer=behind|front\n"
               "  --forms             list the overlay forms the forms service holds, a line each: number,\n"
               "                      name, the paper and orientation it was made for, kind; print nothing\n"
               "  --quiet             no progress on a terminal (where a job that takes more than two\n"
               "                      seconds is: reading its document, its pages and the line drawn)\n"
               "  --version           the package's version\n"
               "  --help              this text\n"
               "Unset fields keep the printer's saved settings, else the model's defaults. A value the\n"
               "model cannot take is changed as the driver changes it, and krtprint says so; a paper\n"
               "larger than the model's largest is printed reduced onto the zoom output paper.\n"
               "The demonstration document prints in raster graphics mode unless graphics-mode is set;\n"
               "on the nt40 road it prints in the devmode's own mode (vector unless saved otherwise).\n"
               "Page-description requests (options after the numbers; docs/page-description.md has\n"
               "them all):\n"
               "  page                          ends the page and starts the next\n"
               "  rect L T R B                  fill=P pen=W gray=P dash=D,G,... hatch=KIND winding ...\n"
               "  clip [L T R B ...]            the clip region of what follows; alone, none\n"
               "  line X0 Y0 X1 Y1              polyline X Y X Y ...   polygon X Y X Y X Y ...\n"
               "  bezier X0 Y0 X1 Y1 X2 Y2 X3 Y3 ...\n"
               "  text X Y SIZE \"string\"        font=\"Face\" bold italic underline strikeout angle=DEG\n"
               "  image L T R B NAME            gradient, checker, photo, logo, or a PNG/PBM/PGM file\n"
               "A document without a drawing request is an error.\n",
               kModels[0], kModels[0], kModels[1]);
}

int UsageError(const std::string& what) { return krttools::UsageError("krtprint", what); }

std::string Cause() { return krttools::SpoolerCause(); }

// The watermark settings; false with a message for a bad field or value.
bool ApplyWatermark(QVDEVMODE351* dm, const std::string& f, const std::string& v, std::string* error) {
  int on = -1, first = -1;
  bool source = false;
  if (!krtprint::ApplyWatermarkField(&dm->Stamp, f, v, &on, &first, &source, error)) return false;
  if (on >= 0) dm->dwStamp = static_cast<DWORD>(on);
  if (first >= 0) dm->dwStampFirstOnly = static_cast<DWORD>(first);
  // A file the shipped entries did not come with: its colours stay.
  if (source) dm->dwStampShipped = 0;
  return true;
}

// A text watermark whose font is no device font of the model prints in the
// model's first device font, as the watermark dialog gives it; krtprint
// says so when the job named the font (watermark-font=), not of a font the
// user never chose (the default record's font 1).
void FitWatermarkFont(const char* modelName, INT model, bool named, QVDEVMODE351* dm) {
  if (!dm->dwStamp || dm->Stamp.kind != QVSTAMP_KIND_TEXT) return;
  if (LPVOID font = QVGetResource(dm->Stamp.fontId, QVRES_FONTMETRICS)) {
    GlobalFree(font);
    return;
  }
  auto* dir = static_cast<const BYTE*>(QVGetResource(model, QVRES_FONTDIR));
  if (dir == nullptr) return;
  const DWORD cb = static_cast<DWORD>(GlobalSize(const_cast<BYTE*>(dir)));
  const DWORD size = QVFontDirEntrySize(dir, cb, 2);
  if (size != 0) {
    const WORD id = QVFontDirEntryId(dir + 2);
    if (named)
      std::fprintf(stderr, "krtprint: watermark-font=%u is no device font of the %s; printing the watermark in %s (%u)\n",
                   dm->Stamp.fontId, modelName, QVFontDirEntryFace(dir + 2, size), id);
    dm->Stamp.fontId = id;
  }
  GlobalFree(const_cast<BYTE*>(dir));
}

// Applies one --set for the model; false with a message for a bad field or
// value.
bool ApplySetting(QVDEVMODE351* dm, const char* modelName, const QVMODELINFO* model, const std::string& setting,
                  bool* graphicsSet, std::string* error) {
  std::string f, v;
  if (!krtprint::SplitSetting(setting, &f, &v, error)) return false;
  long n = 0;
  auto bad = [&]() {
    *error = krtprint::BadValueText(f, v);
    return false;
  };
  if (f == "graphics-mode") {
    if (v != "vector" && v != "raster") return bad();
    dm->dwGraphicsMode = v == "raster" ? 1 : 0;
    *graphicsSet = true;
  } else if (f == "paper") {
    const int id = krtprint::PaperIdByName(v);
    if (id == 0 && !ParseInt(v, 1, 0x7FFF, &n)) return bad();
    // An id that no paper has, standard, user-defined or a form's, is no
    // paper at all.
    if (id == 0 && (n < QV_PAPER_USER || n > QV_PAPER_FORM_LAST) && QVGetPaperMMSize(static_cast<INT>(n), nullptr, nullptr) != 1) {
      *error = "no paper has the id " + std::to_string(n) + " (krtprint --help lists each model's papers)";
      return false;
    }
    dm->dm.dmPaperSize = static_cast<SHORT>(id ? id : n);
    dm->dm.dmFields |= DM_PAPERSIZE;
  } else if (f == "orientation") {
    if (v != "portrait" && v != "landscape") return bad();
    dm->dm.dmOrientation = v == "portrait" ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    dm->dm.dmFields |= DM_ORIENTATION;
  } else if (f == "copies") {
    if (!krtprint::ParseCopies(v, modelName, model->sMaxCopies, &n, error)) return false;
    dm->dm.dmCopies = static_cast<SHORT>(n);
    dm->dm.dmFields |= DM_COPIES;
  } else if (f == "source") {
    if (!ParseInt(v, 1, 0x7FFF, &n)) return bad();
    dm->dm.dmDefaultSource = static_cast<SHORT>(n);
    dm->dm.dmFields |= DM_DEFAULTSOURCE;
  } else if (f == "resolution") {
    if (!ParseInt(v, 1, 0x7FFF, &n)) return bad();
    dm->dm.dmPrintQuality = static_cast<SHORT>(n);
    dm->dm.dmYResolution = static_cast<SHORT>(n);
    dm->dm.dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
  } else if (f == "compression") {
    if (v != "on" && v != "off") return bad();
    dm->dwCompress = v == "on" ? 1 : 0;
  } else if (f == "fineshade") {
    // The printer screens gray images itself.
    if (v != "on" && v != "off") return bad();
    dm->dwFineshade = v == "on" ? 1 : 0;
  } else if (f == "font-substitution") {
    // Vector mode prints TrueType text in the printer fonts the
    // substitution table names, or off, as glyphs downloaded to the printer.
    if (v != "on" && v != "off") return bad();
    dm->dwFontSubst = v == "on" ? QV_FONTSUBST_ON : 0;
  } else if (f == "overlay") {
    // kind 1 prints a form, 2 creates one; file kind 0 into its form file,
    // 1 into the printer.
    krtprint::OverlayChoice o;
    if (!krtprint::ParseOverlay(v, &o)) return bad();
    dm->dwOverlay = o.on ? 1 : 0;
    if (o.on) {
      dm->wOverlayKind = static_cast<WORD>(o.kind);
      dm->wOverlayFileKind = static_cast<WORD>(o.fileKind);
      dm->lOverlayHandle = static_cast<LONG>(o.form);
    }
  } else if (f == "layout") {
    if (v == "off") {
      dm->dwLayout = 0;
      dm->dwBookbind = 0;
    } else if (ParseInt(v, 2, 16, &n) && (n == 2 || n == 3 || n == 4 || n == 6 || n == 8 || n == 16)) {
      dm->dwLayout = 1;
      dm->dwPagesPerSheet = static_cast<DWORD>(n);
    } else {
      return bad();
    }
  } else if (f == "layout-order") {
    if (!ParseInt(v, 0, 3, &n)) return bad();
    dm->dwLayoutOrder = static_cast<DWORD>(n);
  } else if (f == "booklet") {
    // Two pages to a side of the sheet.
    if (v == "off") {
      dm->dwBookbind = 0;
    } else if (v == "2" || v == "4") {
      dm->dwLayout = 1;
      dm->dwPagesPerSheet = 2;
      dm->dwBookbind = v == "2" ? 2 : 4;
    } else {
      return bad();
    }
  } else if (f.rfind("watermark", 0) == 0) {
    return ApplyWatermark(dm, f, v, error);
  } else if (f == "duplex" || f == "duplex-unit" || f == "cache") {
    // The settings only the NT 4.0 driver has.
    *error = "--set " + KrtQuoted(setting, "") + ": " + f + " is a setting of the nt40 road (--road nt40), not of rendr351";
    return false;
  } else {
    *error = krtprint::UnknownSettingText(f);
    return false;
  }
  return true;
}

// The English series of the driver's strings is the Spanish id + 10000.
constexpr UINT kEnglishStrings = 10000;

// A paper's English name from the driver's strings.
std::string PaperName(HMODULE mod, INT id) {
  WCHAR buf[80] = {};
  if (id >= QV_PAPER_FORM_FIRST && id <= QV_PAPER_FORM_LAST) return "form " + std::to_string(id);
  if (LoadStringW(mod, QVSTR_PAPER_BASE + kEnglishStrings + id, buf, 80) <= 0) return "paper " + std::to_string(id);
  return KrtWideToUtf8(buf);
}

// A paper source's English name from the model's source names (Spanish
// standard, Spanish optional, English standard, English optional).
std::string SourceName(const QVMODELINFO* model, INT id) {
  WORD std_[16], opt[16];
  const INT ns = QVModelSources(model, false, std_, 16), no = QVModelSources(model, true, opt, 16);
  INT at = -1;
  for (INT i = 0; i < ns; ++i)
    if (std_[i] == id) at = ns + no + i;
  for (INT i = 0; i < no && at < 0; ++i)
    if (opt[i] == id) at = 2 * ns + no + i;
  std::string name = "source " + std::to_string(id);
  auto* names = static_cast<const char*>(at < 0 ? nullptr : QVGetResource(model->sModelID, QVRES_SOURCENAMES));
  if (names == nullptr) return name;
  const size_t size = GlobalSize(const_cast<char*>(names));
  size_t pos = 0;
  for (INT k = 0; k < at && pos < size; ++k) pos += strnlen(names + pos, size - pos) + 1;
  if (pos < size) name.assign(names + pos, strnlen(names + pos, size - pos));
  GlobalFree(const_cast<char*>(names));
  return name;
}

// The resolution a devmode prints at, in dpi.
LONG Dpi(const QVMODELINFO* model, const QVDEVMODE351& dm) {
  return model->sResX >> QVGetResFactor(model, &dm);
}

// The resolutions a model prints at, "600 or 300 dpi".
std::string Resolutions(const QVMODELINFO* model) {
  std::set<LONG> dpis;
  for (INT k = 0; k < model->sResCount; ++k) {
    WORD shift = 0;
    if (QVModelWord(model, QVModelSize(model), model->sResIndex + k, &shift) && shift < 16)
      dpis.insert(model->sResX >> shift);
  }
  std::string o;
  for (auto it = dpis.rbegin(); it != dpis.rend(); ++it)
    o += (o.empty() ? "" : std::next(it) == dpis.rend() ? " or " : ", ") + std::to_string(*it);
  return o + " dpi";
}

// Lists a model's papers, sources and resolutions (for --help).
void ListModel(FILE* f, HMODULE mod, const char* name, const QVMODELINFO* model) {
  std::fprintf(f, "%s:\n  paper=", name);
  WORD id;
  for (INT j = 0; QVModelPaper(model, j, &id, nullptr); ++j) {
    if (id == QV_PAPER_USER) continue;  // set through the printer's own dialogs
    const bool over = [&] {
      LONG w = 0, l = 0;
      return QVGetPaperMMSize(id, &w, &l) == 1 && QVIsOverSizePaper(w, l, model);
    }();
    std::fprintf(f, "%s%d %s%s", j ? ", " : "", id, PaperName(mod, id).c_str(), over ? " (reduced)" : "");
  }
  std::fprintf(f, "\n  source=");
  WORD ids[16];
  const INT ns = QVModelSources(model, false, ids, 16);
  for (INT i = 0; i < ns; ++i) std::fprintf(f, "%s%d %s", i ? ", " : "", ids[i], SourceName(model, ids[i]).c_str());
  const INT no = QVModelSources(model, true, ids, 16);
  for (INT i = 0; i < no; ++i) std::fprintf(f, ", %d %s (when installed)", ids[i], SourceName(model, ids[i]).c_str());
  std::fprintf(f, "\n  resolution=%s   copies=1..%d\n", Resolutions(model).c_str(), model->sMaxCopies);
}

// The fields validation may change, as a user names them.
struct Checked {
  std::string value;  // what the devmode holds, in the --set form
  std::string shown;  // how it is described
};

// The fields the Windows 95 road takes first: its job's framing carries
// them; the engine draws every page itself.
enum Field { kPaper, kOrientation, kSource, kResolution, kCopies, kCompression, kGraphics, kFineshade, kFieldCount };
constexpr int kWin95Fields = kCopies + 1;
const char* const kFieldNames[kFieldCount] = {"paper",       "orientation",   "source",   "resolution",
                                              "copies",      "compression",   "graphics-mode", "fineshade"};

Checked Describe(Field f, HMODULE mod, const QVMODELINFO* model, const QVDEVMODE351& dm) {
  switch (f) {
    case kPaper:
      return {std::to_string(dm.dm.dmPaperSize), PaperName(mod, dm.dm.dmPaperSize)};
    case kSource:
      return {std::to_string(dm.dm.dmDefaultSource), SourceName(model, dm.dm.dmDefaultSource)};
    case kResolution:
      return {std::to_string(Dpi(model, dm)), std::to_string(Dpi(model, dm)) + " dpi"};
    case kCopies:
      return {std::to_string(dm.dm.dmCopies), std::to_string(dm.dm.dmCopies) + (dm.dm.dmCopies == 1 ? " copy" : " copies")};
    case kOrientation: {
      const char* o = dm.dm.dmOrientation == DMORIENT_LANDSCAPE ? "landscape" : "portrait";
      return {o, o};
    }
    case kCompression:
      return {dm.dwCompress ? "on" : "off", dm.dwCompress ? "compression on" : "compression off"};
    case kFineshade:
      return {dm.dwFineshade ? "on" : "off", dm.dwFineshade ? "Fineshade on" : "Fineshade off"};
    case kGraphics:
    default: {
      const char* g = dm.dwGraphicsMode ? "raster" : "vector";
      return {g, std::string(g) + " graphics"};
    }
  }
}

// Names each field whose value validation changed from before to after:
// asked[f] is the user's own text of a --set field, empty for the saved or
// default settings. Only the first `fields` fields are looked at.
void ReportChanges(HMODULE mod, const char* modelName, const QVMODELINFO* model, const QVDEVMODE351& before,
                   const QVDEVMODE351& after, const std::string* asked, int fields) {
  for (int i = 0; i < fields; ++i) {
    const Field f = static_cast<Field>(i);
    const Checked b = Describe(f, mod, model, before), a = Describe(f, mod, model, after);
    const bool set = asked != nullptr && !asked[f].empty();
    // A resolution is asked in dpi, which the devmode does not keep.
    if (f == kResolution && set ? asked[f] == a.value : b.value == a.value) continue;
    const std::string was = KrtQuoted(set ? asked[f] : b.value, "");
    std::string why;
    if (f == kResolution) why = "the " + std::string(modelName) + " prints at " + Resolutions(model);
    else if (f == kCopies) why = "the " + std::string(modelName) + " prints 1 to " + std::to_string(model->sMaxCopies) + " copies";
    else why = "the " + std::string(modelName) + " cannot take " + b.shown;
    std::fprintf(stderr, "krtprint: %s%s=%s: %s; printing with %s=%s (%s)\n", asked ? "" : "the printer's saved ",
                 kFieldNames[f], was.c_str(), why.c_str(), kFieldNames[f], a.value.c_str(), a.shown.c_str());
  }
}

// The driver feeds a page from a tray the printer's settings load with its
// paper, whichever source the job names (automatic selection and the
// manual-feed option aside); a source it does not feed from is named.
void ReportFedSource(HMODULE mod, const char* modelName, const QVMODELINFO* model, const QVDEVMODE351& dm) {
  if (dm.dwManualFeedOpt || dm.dm.dmDefaultSource == DMBIN_AUTO) return;
  const LONG paper = dm.dm.dmPaperSize, fed = QVChangeSource(&dm, paper, model);
  if (fed == dm.dm.dmDefaultSource) return;
  WORD loaded = 0;
  for (DWORD i = 0; i < dm.dwTrayCount && i < QV_TRAY_PAPERS; ++i)
    if (dm.TrayPaper[i].wSource == fed) loaded = dm.TrayPaper[i].wPaper;
  const std::string fedName = "source=" + std::to_string(fed) + " (" + SourceName(model, static_cast<INT>(fed)) + ")";
  if (loaded == paper)
    std::fprintf(stderr, "krtprint: source=%d: the %s feeds %s from the tray loaded with it; printing from %s\n",
                 dm.dm.dmDefaultSource, modelName, PaperName(mod, paper).c_str(), fedName.c_str());
  else
    std::fprintf(stderr, "krtprint: source=%d: no tray of the %s is loaded with %s; printing from %s, loaded with %s\n",
                 dm.dm.dmDefaultSource, modelName, PaperName(mod, paper).c_str(), fedName.c_str(),
                 PaperName(mod, loaded).c_str());
}

// The ratio, in percent, the driver prints a paper at on the output paper
// when it fits it to the page: the smaller of the ratios of the two papers'
// printable widths and lengths; `stored`, the ratio words of the settings,
// when the papers' printable sizes are not in the model's table.
INT PrintedZoom(const QVMODELINFO* model, INT paper, INT out, INT stored) {
  CHAR name[80];
  QVFORMPAPER from{}, onto{};
  from.pszName = onto.pszName = name;
  QVFormSetPaper(model, paper, sizeof name, &from);
  QVFormSetPaper(model, out, sizeof name, &onto);
  if (!from.wPrintWidth || !from.wPrintLength) return stored;
  const INT x = onto.wPrintWidth * 100 / from.wPrintWidth, y = onto.wPrintLength * 100 / from.wPrintLength;
  return x < y ? x : y;
}

// A paper larger than the model's largest prints reduced, as the document
// dialog sets it up: zoom on, fit to page, onto the zoom output paper, with
// the zoom ratio of the two papers. False with a message when it cannot.
bool FitOversizePaper(HMODULE mod, const char* modelName, const QVMODELINFO* model, QVDEVMODE351* dm,
                      std::string* error) {
  if (!QVIsOverSizePaper(dm->dm.dmPaperWidth, dm->dm.dmPaperLength, model)) return true;
  const std::string paper = PaperName(mod, dm->dm.dmPaperSize);
  if (dm->dwLayout) {
    *error = paper + ": Printing is not possible with the selected paper when the Print Layout is checked.";
    return false;
  }
  if (model->sZoom == 0) {
    *error = paper + " is larger than the " + std::string(modelName) + " prints, and it cannot zoom";
    return false;
  }
  // The output paper must itself be a standard paper that fits.
  INT out = static_cast<INT>(dm->dwZoomPaper);
  LONG ow = 0, ol = 0;
  if (!QVSupportPaper(model, out, 1, nullptr, 0) || QVGetPaperMMSize(out, &ow, &ol) != 1 ||
      QVIsOverSizePaper(ow, ol, model)) {
    out = model->sDefPaper;
    if (QVGetPaperMMSize(out, &ow, &ol) != 1) {
      *error = "the zoom output paper cannot be sized";
      return false;
    }
  }
  const DWORD sel = static_cast<WORD>(dm->dm.dmPaperWidth) | static_cast<DWORD>(static_cast<WORD>(dm->dm.dmPaperLength)) << 16;
  const DWORD power = QVCalculatePower(sel, static_cast<DWORD>(ow) | static_cast<DWORD>(ol) << 16);
  dm->dwZoom = 1;
  dm->dwZoomMode = 1;
  dm->dwZoomPaper = static_cast<DWORD>(out);
  // Both ratio words take the width ratio, as the paper change stores them;
  // fit to page, the driver prints at the ratio that fits both sides, which
  // is what the user is told.
  dm->wZoomX = dm->wZoomY = static_cast<WORD>(power & 0xFFFF);
  std::fprintf(stderr, "krtprint: %s is larger than the %s prints: printing it reduced to %d%% on %s (zoom on, fit to page)\n",
               paper.c_str(), modelName, PrintedZoom(model, dm->dm.dmPaperSize, out, dm->wZoomX),
               PaperName(mod, out).c_str());
  return true;
}

// The file where the spooler of the process that ends the job tells which
// file the port gave it: on the Windows 95 road that is the replay
// program, whose jobs this process keeps no record of. Made for a job to a
// "dir:" port as a spool file of this process ("<pid>-jobnote-XXXXXX.spl"),
// removed when krtprint ends, by a signal too, and by the next job when a
// kill -9 left it. The spooler writes only into a note so named by the
// process that ends the job or by its parent, so a KRT_JOB_NOTE krtprint
// inherited names nothing it writes to.
std::string g_jobNote;

void RemoveJobNote() { krttools::RemoveProcessSpoolFile(&g_jobNote); }

// The port the job goes to, the printer's or its own (--port); taken
// before the job starts. Empty for a job to -o FILE.
struct PortWatch {
  std::string port;
};

PortWatch WatchPort(HANDLE h, const std::string& output) {
  PortWatch w;
  if (output.empty()) w.port = krttools::PrinterPort(h);
  if (KrtNamesPort(output.c_str())) w.port = output;  // --port
  if (w.port.rfind("dir:", 0) == 0 && g_jobNote.empty()) {
    std::string unused;  // without a note the job's file goes unnamed; the job itself says why it fails
    if (krttools::MakeProcessSpoolFile("jobnote", &g_jobNote, &unused)) {
      std::atexit(RemoveJobNote);
      ::setenv("KRT_JOB_NOTE", g_jobNote.c_str(), 1);
    }
  }
  return w;
}

// The file the spooler gave the latest job: this process's record of the
// job it ended, else the last name in the job note; "" when neither says.
std::string DeliveredFile(const std::string& printer) {
  KRT_FINISHED_JOB f{};
  const DWORD n = KrtSpoolerFinishedJobs();
  if (n && KrtSpoolerFinishedJob(n - 1, &f) && printer == f.printer) return f.outputFile;
  std::string names, error;
  if (g_jobNote.empty() || !krttools::ReadInputFile(g_jobNote, &names, &error)) return "";
  if (names.empty() || names.back() != '\0') return "";
  names.pop_back();
  return names.substr(names.find_last_of('\0') + 1);
}

// Says where a finished job went when it went to the printer's port, and
// for a "dir:" port the job's own file.
void ReportDelivery(const std::string& printer, const PortWatch& watch) {
  const std::string& port = watch.port;
  const std::string file = port.rfind("dir:", 0) == 0 ? DeliveredFile(printer) : "";
  if (!file.empty()) {
    std::fprintf(stderr, "krtprint: the job went to port %s of \"%s\": %s\n", port.c_str(), printer.c_str(), file.c_str());
    return;
  }
  std::fprintf(stderr, "krtprint: the job went to port %s of \"%s\"\n", port.c_str(), printer.c_str());
}

// A port given on the command line (--port, --save-port): false with why
// for one that is malformed or names what the package keeps in the state
// folder. A relative file: or dir: path is taken from the current folder,
// as a shell user means it (the spooler would take it under the state
// folder), before the port is checked.
bool CommandLinePort(const std::string& option, const std::string& given, std::string* port, std::string* error) {
  *port = given;
  const size_t colon = given.find(':');
  if (KrtNamesPort(given.c_str()) && given.rfind("socket:", 0) != 0 && colon + 1 < given.size() &&
      given[colon + 1] != '/') {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (ec) {
      *error = option + " " + given + ": the current folder cannot be named: " + ec.message();
      return false;
    }
    *port = given.substr(0, colon + 1) + (here / given.substr(colon + 1)).string();
  }
  if (const char* fault = KrtPortFault(port->c_str()); *fault) {
    *error = option + " " + given + ": " + fault;
    return false;
  }
  return true;
}

// Why the job cannot go to a port given on the command line for lack of
// its folder (said before the job, as for -o): false, naming it.
bool PortFolderThere(const std::string& option, const std::string& port) {
  const std::string fault = krttools::PortFolderFault(port);
  if (!fault.empty()) std::fprintf(stderr, "krtprint: %s %s: %s\n", option.c_str(), port.c_str(), fault.c_str());
  return fault.empty();
}

// --save-port: the port saved as the printer's, as its settings are set;
// the exit status.
int SavePort(const std::string& printer, bool nt40, const std::string& port) {
  if (!PortFolderThere("--save-port", port)) return 1;
  const std::string name = nt40 ? krttools::Nt40PrinterName(printer) : printer;
  HANDLE h = nullptr;
  if (const int rc = krttools::OpenModelPrinter("krtprint", name, nt40, &h); rc != 0) return rc;
  std::u16string wide = KrtUtf8ToWide(port);
  PRINTER_INFO_2W info{};
  info.pPortName = reinterpret_cast<LPWSTR>(wide.data());
  const bool saved = SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&info), 0) != FALSE;
  // The spooler's account names the file that failed and why (a full disk,
  // a lock that is no plain file), where the code alone names neither.
  const DWORD err = GetLastError();
  const char* account = KrtSpoolerLastFailure();
  const std::string cause = account && *account ? account : KrtErrorText(err);
  ClosePrinter(h);
  if (!saved) {
    std::fprintf(stderr, "krtprint: the port of \"%s\" cannot be set: %s%s\n", name.c_str(), cause.c_str(),
                 err == ERROR_ACCESS_DENIED ? " (it takes the right to administer the printer)" : "");
    return 1;
  }
  std::fprintf(stderr, "krtprint: \"%s\" prints to port %s from now on\n", name.c_str(), port.c_str());
  return 0;
}

// The fields of --set the Windows 95 road takes.
bool Win95Takes(const std::string& field) {
  for (int f = 0; f < kWin95Fields; ++f)
    if (field == kFieldNames[f]) return true;
  return false;
}

// What the Windows 95 road does not print of the settings the job starts from
// is turned off for its job, and named: its pages are the engine's raster
// bands, one page to a sheet, without form or watermark.
// whose: where the settings came from, as the messages name it.
void DropForWin95(QVDEVMODE351* dm, const char* whose) {
  auto drop = [&](DWORD* field, const char* name) {
    if (*field == 0) return;
    std::fprintf(stderr, "krtprint: %s %s does not apply to the Windows 95 road; printing without it\n", whose, name);
    *field = 0;
  };
  drop(&dm->dwLayout, "print layout");
  dm->dwBookbind = 0;
  drop(&dm->dwOverlay, "overlay");
  drop(&dm->dwStamp, "watermark");
  dm->dwGraphicsMode = 1;
}

// The page the driver asks the service for a form of (caller frees with
// QVFormDeletePInfo), or NULL.
PQVFORMPINFO JobFormInfo(const QVMODELINFO* model, const QVDEVMODE351& dm) {
  const WORD zoom[2] = {dm.wZoomX, dm.wZoomY};
  return QVFormCreatePInfo(model, QVGetResFactor(model, &dm), dm.dm.dmOrientation, dm.dm.dmPaperSize,
                           static_cast<INT>(dm.dwZoom ? dm.dwZoomPaper : dm.dm.dmPaperSize),
                           static_cast<INT>(dm.dwLayout), static_cast<INT>(dm.dwPagesPerSheet), zoom, dm.wFormLevel,
                           static_cast<INT>(dm.dwGraphicsMode));
}

// A form to print or to create into its file must be one the forms service
// holds, a form printed from its file must find it a form, and a form
// created into its file must find no link or other non-file in its place:
// the driver prints no overlay for any other, and creates a page into no
// file, all unsaid. "" when it holds it, else why not.
std::string OverlayFormFault(HANDLE h, const QVMODELINFO* model, const QVDEVMODE351& dm) {
  const LONG form = dm.lOverlayHandle;
  if (const std::string listed = krtprint::FormListFault(h, form, false); !listed.empty()) return listed;
  if (dm.wOverlayKind != 1 && dm.wOverlayKind != 2) return "";
  // The page the driver asks the service for: its file, or the printer's
  // macro that holds it.
  PQVFORMPINFO info = JobFormInfo(model, dm);
  if (info == nullptr) return "";
  if (dm.wOverlayKind == 2) {  // created into the file the service names
    CHAR target[QV_FORM_PATH_SIZE] = {};
    const INT named = QVCallGetOverlayForm(h, info, "", form, target);
    QVFormDeletePInfo(info);
    target[sizeof target - 1] = '\0';
    return named == 1 ? krtprint::FormTargetFault(form, target) : "";
  }
  WORD levels[16] = {};
  QVModelFormLevels(model, levels, 16);
  DWORD number = 0xFFFFFFFFu;
  CHAR path[QV_FORM_PATH_SIZE] = {};
  const DWORD found = QVCallSearchForm(h, info, dm.wFormLevel, levels, form, &number, path);
  QVFormDeletePInfo(info);
  path[sizeof path - 1] = '\0';
  if (!QVFormSearchNamed(found, number, path)) return krtprint::NoFormText(form) + " for this page";
  return krtprint::FormFileFault(form, path);
}

// Saved settings that are there but cannot be taken (damaged, or no file
// of their kind) print with the model's defaults, as without any; that is
// said, naming them. No saved settings at all is said nothing of.
void ReportDamagedSavedSettings(HANDLE h) {
  WCHAR name[] = QV_REG_DEVMODE;
  DWORD type = 0, needed = 0;
  const DWORD rc = GetPrinterDataW(h, name, &type, nullptr, 0, &needed);
  const std::string refused = KrtSpoolerLastFailure();
  if (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA)
    std::fprintf(stderr,
                 "krtprint: the printer's saved settings (printer data \"QVDeviceMode\", %u bytes) are damaged; the "
                 "model's defaults are used\n",
                 needed);
  else if (refused.find(".val") != std::string::npos)
    std::fprintf(stderr, "krtprint: %s; the model's defaults are used\n", refused.c_str());
}

// Prints the requests through the driver on a device context made with the
// devmode; the exit status, each failure named.
int RunJob(KRT_DDI_DRIVER* drv, const DEVMODEW* devmode, LPCWSTR deviceName, HANDLE h, const std::string& printer,
           const std::string& output, const std::string& document, const std::vector<krtprint::Request>& requests,
           bool vector, const char* driverName, const krtprint::ProgressFn& onPage) {
  int rc = 0;
  std::string error;
  KRT_DDI_PDEV* dc = KrtDdiCreateDC(drv, devmode, deviceName, h);
  if (dc == nullptr) {
    const DWORD err = GetLastError();
    std::fprintf(stderr, "krtprint: the printer's device context cannot be made: %s (error %u)\n", KrtErrorText(err),
                 err);
    rc = 1;
  } else {
    size_t undrawn = 0;
    const PortWatch watch = WatchPort(h, output);
    std::u16string out16 = KrtUtf8ToWide(output);
    std::u16string doc = KrtUtf8ToWide(document);
    if (!KrtDdiStartDoc(dc, reinterpret_cast<LPCWSTR>(doc.c_str()),
                        output.empty() ? nullptr : reinterpret_cast<LPCWSTR>(out16.c_str()))) {
      std::fprintf(stderr, "krtprint: the job cannot be started: %s\n", Cause().c_str());
      rc = 1;
    } else if (!krtprint::Play(dc, requests, dc->gdiinfo.ulLogPixelsX, dc->gdiinfo.ulLogPixelsY, &error,
                               vector ? &undrawn : nullptr, onPage)) {
      // Named where in the document it failed, as its parse errors are.
      std::fprintf(stderr, "krtprint: %s: %s\n", document.c_str(), error.c_str());
      KrtDdiAbortDoc(dc);
      rc = 1;
    } else if (!KrtDdiEndDoc(dc)) {
      std::fprintf(stderr, "krtprint: the job failed and was not delivered whole: %s\n", Cause().c_str());
      rc = 1;
    } else {
      if (!watch.port.empty()) ReportDelivery(printer, watch);
      krtprint::ReportMissingFaces(requests, {}, dc->gdiinfo.ulLogPixelsY);
      krtprint::ReportTextNotes(dc->textNotes);
    }
    if (undrawn)
      std::fprintf(stderr,
                   "krtprint: %zu drawing request(s) not drawn: %s does not draw them in vector graphics "
                   "mode yet (use --set graphics-mode=raster)\n",
                   undrawn, driverName);
    KrtDdiDisablePDEV(dc);
  }
  return rc;
}

// --forms: the forms service's forms, their papers named as rendr351
// names them.
int ListForms() {
  if (!krttools::StateFolderReady("krtprint")) return 1;
  KRT_DDI_DRIVER* drv = KrtDdiLoadDriver(u"rendr351.dll", DDI_DRIVER_VERSION_351);
  const int rc = krtprint::ListForms([&](int id) {
    return drv != nullptr ? PaperName(drv->module, id) : "paper " + std::to_string(id);
  });
  if (drv != nullptr) KrtDdiUnloadDriver(drv);
  return rc;
}

// A job for standard output ("-o -"): delivered into a private file first,
// copied out when the job printed, and removed in any case.
krttools::StdoutJob g_stdoutJob;

// The lines of requests nothing drew, as a message names them.
std::string LineList(const std::vector<int>& lines) {
  std::string list;
  for (size_t k = 0; k < lines.size() && k < 10; ++k) list += (k ? ", " : "") + std::to_string(lines[k]);
  if (lines.size() > 10) list += ", ...";
  return list;
}

int Main(int argc, char** argv) {
  std::string printer = kModels[0], output, file, devmodeFile, jobPort, savePort;
  std::vector<std::string> sets;
  bool win95 = false, nt40 = false;
  bool help = false, driverStream = false, quiet = false, demo = false, listForms = false;
  krttools::FileArgument fileArg;
  for (int i = 1; i < argc; ++i) {
    std::string why;
    const krttools::ArgumentWord word = krttools::TakeFileArgument(&fileArg, argv[i], &why);
    if (word == krttools::ArgumentWord::Wrong) return UsageError(why);
    if (word == krttools::ArgumentWord::Taken) continue;
    krttools::OptionWord o;
    if (!krttools::TakeOption(argc, argv, &i, {"--printer", "--road", "-o", "--set", "--devmode", "--port", "--save-port"},
                              &o, &why))
      return UsageError(why);
    const std::string& a = o.name;
    if (a == "--help" || a == "-h") {
      help = true;
    } else if (a == "--version") {
      return krttools::PrintVersion("krtprint");
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a == "--forms") {
      listForms = true;
    } else if (a == "--demo") {
      demo = true;
    } else if (a == "--printer") {
      printer = o.value;
    } else if (a == "--road") {
      const std::string& road = o.value;
      if (road != "rendr351" && road != "win95" && road != "nt40")
        return UsageError("--road is rendr351, nt40 or win95, not " + KrtQuoted(road));
      win95 = road == "win95";
      nt40 = road == "nt40";
    } else if (a == "-o") {
      // -o media=A4, as the print system's lp takes an option, would print
      // with the settings unchanged into a file of that name.
      if (const std::string set = krttools::SettingOfOutputName(o.value); !set.empty())
        return UsageError("-o " + KrtQuoted(o.value, "") + " is an output file name; settings are given with --set, e.g. " +
                          set + "; -o ./" + KrtQuoted(o.value, "") + " writes a file so named");
      output = o.value;
    } else if (a == "--set") {
      sets.push_back(o.value);
    } else if (a == "--devmode") {
      devmodeFile = o.value;
    } else if (a == "--port" || a == "--save-port") {
      // A job's own port goes to the spooler as the job's output, which
      // takes a port's name there; --save-port's is saved for later jobs.
      std::string port;
      if (!CommandLinePort(a, o.value, &port, &why)) return UsageError(why);
      (a == "--save-port" ? savePort : jobPort) = port;
    } else if (a == "--driver-stream") {
      driverStream = true;
    } else {
      return UsageError("unknown option " + KrtQuoted(a));
    }
  }
  file = fileArg.name;
  const bool fileGiven = !file.empty();
  if (help) {
    Usage(stdout);
    std::printf("%s%s", krttools::ExitStatusHelp(), krttools::EnvironmentHelp());
    // Each model's papers, sources and resolutions, from the driver's own data.
    KRT_DDI_DRIVER* drv = KrtDdiLoadDriver(u"rendr351.dll", DDI_DRIVER_VERSION_351);
    if (drv == nullptr) return krttools::FinishStdout("krtprint") ? 0 : 1;
    QVSetModule(drv->module);
    std::printf("Papers (id and name), sources and resolutions of each model (the papers and sources as\n"
                "rendr351 and the Windows 95 road number them):\n");
    for (int m = 0; m < 2; ++m) {
      auto* rec = static_cast<PQVMODELINFO>(QVGetResource(m + 1, QVRES_MODELINFO));
      if (rec == nullptr) continue;
      ListModel(stdout, drv->module, kModels[m], rec);
      GlobalFree(rec);
    }
    KrtDdiUnloadDriver(drv);
    krtprint::ListNt40Model(stdout);
    return krttools::FinishStdout("krtprint") ? 0 : 1;
  }

  if (listForms) {
    if (fileGiven || demo || !output.empty() || !jobPort.empty() || !savePort.empty() || !sets.empty() ||
        !devmodeFile.empty())
      return UsageError("--forms lists the overlay forms and prints nothing: give it without a document or settings");
    return ListForms();
  }

  // -o names a file, even one named like a port.
  if (KrtNamesPort(output.c_str())) output = "./" + output;
  // What the job would be written over, of what it is printed from.
  const auto printedFrom = [&](const std::string& target) -> const char* {
    if (krttools::SameFile(target, file)) return "document";
    if (krttools::SameFile(target, devmodeFile)) return "settings record";
    return nullptr;
  };
  if (!jobPort.empty()) {
    if (!output.empty()) return UsageError("-o and --port both say where the job goes: give one");
    if (const char* what = jobPort.rfind("file:", 0) == 0 ? printedFrom(jobPort.substr(5)) : nullptr)
      return UsageError("--port " + jobPort + " is the " + what + " being printed; give another port");
    output = jobPort;
  }
  if (!savePort.empty()) {
    if (fileGiven || demo || !output.empty())
      return UsageError("--save-port sets the printer's port and prints nothing: print in a run of its own");
    return SavePort(printer, nt40, savePort);
  }
  // The page description: FILE, else standard input when it is no
  // terminal (as a print filter reads it), else the user is asked for one;
  // the demonstration document only when asked for.
  if (demo && fileGiven)
    return UsageError("--demo prints the demonstration document, not FILE " + KrtQuoted(file));
  if (!demo && !fileGiven) {
    if (!krttools::TakeStandardInputUnlessTerminal(&fileArg))
      return UsageError("no FILE: name a page description, - for standard input, or --demo for the "
                        "demonstration document");
    file = fileArg.name;
  }
  // "--devmode -" takes standard input for the settings record (krtsetup
  // -o - | krtprint --devmode - doc.txt): the document is then a file.
  if (devmodeFile == "-" && file == "-")
    return UsageError("--devmode - reads the settings record from standard input, which cannot be the document too: "
                      "name the document's file");
  if (devmodeFile == "-" && ::isatty(STDIN_FILENO))
    return UsageError("--devmode - would read the settings record from the terminal; pipe it in or name its file");

  // The job is never written over what it is printed from.
  if (const char* what = output != "-" ? printedFrom(output) : nullptr)
    return UsageError("-o " + output + " is the " + what + " being printed; give another output file");
  // Standard output on a terminal would get the printer's bytes; a file
  // in a folder that is not there gets nothing, which is said before the
  // job rather than after it.
  if (output == "-" && ::isatty(STDOUT_FILENO))
    return UsageError("-o - would write the job's bytes to the terminal; redirect standard output to a file or a "
                      "pipe");
  if (jobPort.empty() && !output.empty() && output != "-") {
    if (const std::string fault = krttools::OutputFolderFault(output); !fault.empty()) {
      std::fprintf(stderr, "krtprint: -o %s: %s\n", output.c_str(), fault.c_str());
      return 1;
    }
  }
  if (!jobPort.empty() && !PortFolderThere("--port", jobPort)) return 1;

  if (driverStream && !nt40) return UsageError("--driver-stream is an option of the nt40 road");

  if (!krttools::StateFolderReady("krtprint")) return 1;
  krtprint::InstallTestFonts(krtprint::TestFontDir(KRT_BARFONT_DIR));
  const std::string docName = demo ? "demonstration document" : krttools::InputName(file);
  const std::string jobName = demo ? "Demonstration" : docName;
  // On a terminal, a job that takes a while shows where it is: reading its
  // document, then its pages and the line of the request it draws.
  krttools::Progress progress = krttools::StartProgress("krtprint", quiet);
  const std::string reading = "reading " + KrtQuoted(docName, "");
  std::vector<krtprint::Request> requests;
  std::string error;
  const krtprint::ProgressFn onLine = [&](size_t, int line) {
    if (krttools::ProgressDue(&progress)) krttools::ShowProgressText(&progress, reading + ": line " + std::to_string(line));
  };
  bool parsed = true;
  if (demo) {
    parsed = krtprint::Parse(
        krtprint::DemoDocument(nt40 ? "rendr40, the NT 4.0 driver" : win95 ? "the Windows 95 road" : "rendr351"),
        &requests, &error, onLine);
  } else {
    // The document is parsed as it is read: the reading stops at its first
    // bad line.
    krtprint::DescriptionParser parser;
    parser.out = &requests;
    parser.onLine = onLine;
    parser.folder = krtprint::DocumentFolder(file);
    size_t bytes = 0;
    const auto onPiece = [&](std::string_view piece) {
      bytes += piece.size();
      if (krttools::ProgressDue(&progress))
        krttools::ShowProgressText(&progress, reading + ": " + (bytes < (1u << 20) ? std::to_string(bytes) + " bytes"
                                                                                   : std::to_string(bytes >> 20) + " MB"));
      parsed = krtprint::ParseMore(&parser, piece, &error);
      return parsed;
    };
    std::string readError;
    if (!krttools::ReadInputArgumentPieces(file, onPiece, &readError)) {
      krttools::EndProgress(&progress);
      std::fprintf(stderr, "krtprint: %s\n", readError.c_str());
      return 1;
    }
    parsed = parsed && krtprint::ParseEnd(&parser, &error);
  }
  krttools::EndProgress(&progress);
  if (!parsed) {
    std::fprintf(stderr, "krtprint: %s: %s\n", docName.c_str(), error.c_str());
    return 2;
  }
  if (!krtprint::HasDrawing(requests)) {
    std::fprintf(stderr, "krtprint: %s has no drawing request: nothing to print\n", docName.c_str());
    return 2;
  }
  if (output == "-") {
    if (!krttools::StartStdoutJob(&g_stdoutJob, &error)) {
      std::fprintf(stderr, "krtprint: %s\n", error.c_str());
      return 1;
    }
    output = g_stdoutJob.path;
  }
  const size_t pageTotal = krtprint::PageCount(requests);
  const std::string lineTotal = std::to_string(requests.back().line);
  size_t pageShown = 0;
  const krtprint::ProgressFn onPage = [&](size_t page, int line) {
    if (page != pageShown) krttools::ShowProgress(&progress, page, pageTotal);
    pageShown = page;
    if (!krttools::ProgressDue(&progress)) return;
    krttools::ShowProgressText(&progress, "page " + std::to_string(page) + " of " + std::to_string(pageTotal) +
                                              ", line " + std::to_string(line) + " of " + lineTotal);
  };

  if (nt40) {
    // The driver's own stream, with the records it writes for the printer's
    // user-mode driver module, for inspection (krtdecode lists them).
    if (driverStream) KrtSpoolerBypassUserModeDriver(TRUE);
    krtprint::Nt40Printer p;
    int rc = krtprint::PrepareNt40(krttools::Nt40PrinterName(printer), devmodeFile, sets, jobName, &p);
    if (rc == 0)
      rc = RunJob(p.driver, reinterpret_cast<const DEVMODEW*>(p.devmode.data()), nullptr, p.printer, p.name, output,
                  jobName, requests, !p.raster, "rendr40", onPage);
    krttools::EndProgress(&progress);
    krtprint::ReportNewForm(p.newForm, rc == 0);
    krtprint::ReleaseNt40(&p);
    return rc;
  }

  // The printer: a model name is created (or kept) on first use.
  int model = 0;
  for (int m = 0; m < 2; ++m)
    if (printer == kModels[m]) model = m + 1;
  HANDLE h = nullptr;
  if (const int rc = krttools::OpenModelPrinter("krtprint", printer, false, &h); rc != 0) return rc;
  // A printer of another name is known by its driver, the model it prints as.
  if (!model) model = krttools::PrinterModel(h, KRT_DRIVER_VERSION_NT351);
  if (!model) {
    const int rc = krttools::RefuseOtherPrinter("krtprint", printer, h, KRT_DRIVER_VERSION_NT351,
                                                "which --road nt40 prints through");
    ClosePrinter(h);
    return rc;
  }

  // Settings: the printer's saved record, else the model's default; then
  // the job's changes, brought within what the model allows.
  // the model data is read from the driver's own resources.
  KRT_DDI_DRIVER* drv = KrtDdiLoadDriver(u"rendr351.dll", DDI_DRIVER_VERSION_351);
  if (drv == nullptr) {
    std::fprintf(stderr, "krtprint: %s\n", krttools::DriverLoadFailure("rendr351", GetLastError()).c_str());
    ClosePrinter(h);
    return 1;
  }
  QVSetModule(drv->module);
  auto* rec = static_cast<PQVMODELINFO>(QVGetResource(model, QVRES_MODELINFO));
  QVDEVMODE351 dm{};
  const bool saved = rec != nullptr && QVGetPrinterData(h, &dm);
  if (rec != nullptr && !saved) ReportDamagedSavedSettings(h);
  if (rec == nullptr || (!saved && !QVGetDefDevmode(&dm, rec, h))) {
    std::fprintf(stderr, "krtprint: the model's settings cannot be read\n");
    if (rec) GlobalFree(rec);
    KrtDdiUnloadDriver(drv);
    ClosePrinter(h);
    return 1;
  }
  if (!devmodeFile.empty()) {
    // A settings record the settings dialogs wrote: a whole current record
    // of this printer's model, in place of the saved settings.
    std::string bytes;
    if (const int rc = krtprint::ReadJobRecord(devmodeFile, false, kModels[model - 1], &bytes); rc != 0) {
      GlobalFree(rec);
      KrtDdiUnloadDriver(drv);
      ClosePrinter(h);
      return rc;
    }
    std::memcpy(&dm, bytes.data(), sizeof dm);
  }
  std::u16string mname = KrtUtf8ToWide(kModels[model - 1]);
  for (size_t i = 0; i < mname.size() && i < 31; ++i) dm.szModelName[i] = mname[i];
  // The saved settings are brought within the model first, and what had to
  // be repaired is named; then the job's own changes, each named where the
  // model cannot take it.
  {
    const QVDEVMODE351 before = dm;
    QVValidateDevMode(rec, &dm, h);
    if (saved) ReportChanges(drv->module, kModels[model - 1], rec, before, dm, nullptr, win95 ? kWin95Fields : kFieldCount);
  }
  bool graphicsSet = false, overlayAsked = false;
  std::string asked[kFieldCount];
  for (const std::string& s : sets) {
    if (s.rfind("overlay=", 0) == 0) overlayAsked = true;
    if (win95 && !Win95Takes(s.substr(0, s.find('=')))) {
      std::fprintf(stderr, "krtprint: --set %s: the Windows 95 road takes only paper, orientation, source, "
                   "resolution and copies\n", KrtQuoted(s, "").c_str());
      GlobalFree(rec);
      KrtDdiUnloadDriver(drv);
      ClosePrinter(h);
      return 2;
    }
    if (!ApplySetting(&dm, kModels[model - 1], rec, s, &graphicsSet, &error)) {
      std::fprintf(stderr, "krtprint: %s\n", error.c_str());
      GlobalFree(rec);
      KrtDdiUnloadDriver(drv);
      ClosePrinter(h);
      return krtprint::SettingFailureStatus(s);
    }
    const std::string f = s.substr(0, s.find('='));
    for (int k = 0; k < kFieldCount; ++k)
      if (f == kFieldNames[k]) asked[k] = k == kResolution ? std::to_string(dm.dm.dmPrintQuality) : s.substr(f.size() + 1);
  }
  if (demo && !graphicsSet) dm.dwGraphicsMode = 1;
  const QVDEVMODE351 before = dm;
  if (QVValidateDevMode(rec, &dm, h) < 0) {
    std::fprintf(stderr, "krtprint: the settings cannot be brought within the model (the forms cannot be read)\n");
    GlobalFree(rec);
    KrtDdiUnloadDriver(drv);
    ClosePrinter(h);
    return 1;
  }
  ReportChanges(drv->module, kModels[model - 1], rec, before, dm, asked, win95 ? kWin95Fields : kFieldCount);
  if (!win95) {
    const bool fontNamed = std::any_of(sets.begin(), sets.end(), [](const std::string& s) {
      return s.rfind("watermark-font=", 0) == 0;
    });
    FitWatermarkFont(kModels[model - 1], model, fontNamed, &dm);
  }
  if (!FitOversizePaper(drv->module, kModels[model - 1], rec, &dm, &error)) {
    std::fprintf(stderr, "krtprint: %s\n", error.c_str());
    GlobalFree(rec);
    KrtDdiUnloadDriver(drv);
    ClosePrinter(h);
    return 2;
  }
  // An overlay asked for this job, or one that would create a form into
  // nowhere, is refused when the service cannot give its form; a form the
  // saved settings print is left out, as the driver does, and said so.
  const bool serviceForm = dm.dwOverlay == 1 && (dm.wOverlayKind == 1 || (dm.wOverlayKind == 2 && dm.wOverlayFileKind == 0));
  // A form created into a file with no number asked for is a new one,
  // named after the document, registered before the job names its file.
  krtprint::NewForm newForm;
  if (!win95 && serviceForm && overlayAsked && dm.wOverlayKind == 2 && dm.lOverlayHandle == 0) {
    WORD levels[16] = {};
    const INT count = QVModelFormLevels(rec, levels, 16);
    PQVFORMPINFO info = JobFormInfo(rec, dm);
    const bool registered = krtprint::RegisterNewForm(h, info, levels, static_cast<WORD>(count > 0 ? count : 0),
                                                      jobName, &newForm, &error);
    if (info != nullptr) QVFormDeletePInfo(info);
    if (!registered) {
      krtprint::ReportOverlayRefused(error);
      GlobalFree(rec);
      KrtDdiUnloadDriver(drv);
      ClosePrinter(h);
      return 2;
    }
    dm.lOverlayHandle = static_cast<LONG>(newForm.id);
  }
  if (!win95 && serviceForm && (overlayAsked || dm.lOverlayHandle > 0)) {
    const std::string fault = OverlayFormFault(h, rec, dm);
    if (!fault.empty() && (overlayAsked || dm.wOverlayKind != 1)) {
      krtprint::ReportOverlayRefused(fault);
      krtprint::ReportNewForm(newForm, false);
      GlobalFree(rec);
      KrtDdiUnloadDriver(drv);
      ClosePrinter(h);
      return 2;
    }
    if (!fault.empty())
      std::fprintf(stderr, "krtprint: %s overlay: %s; printing without it\n",
                   devmodeFile.empty() ? "the printer's saved" : "the settings record's", fault.c_str());
  }
  ReportFedSource(drv->module, kModels[model - 1], rec, dm);
  GlobalFree(rec);
  if (!win95 && dm.dwStamp && dm.Stamp.kind == QVSTAMP_KIND_BITMAP && dm.Stamp.size > 0 && dm.Stamp.size <= 100)
    krtprint::ReportUnreadableWatermark(dm.Stamp.source, sizeof dm.Stamp.source);

  if (win95) {
    DropForWin95(&dm, !devmodeFile.empty() ? "the settings record's" : saved ? "the printer's saved" : "the default");
    krtprint::JobFrame* frame = krtprint::OpenJobFrame(drv, reinterpret_cast<const DEVMODEW*>(&dm),
                                                       reinterpret_cast<LPCWSTR>(mname.c_str()), h, &error);
    bool ok = frame != nullptr;
    std::vector<int> undrawn;
    krtprint::FrameGeometry geo{};
    const PortWatch watch = WatchPort(h, output);
    if (ok) {
      krtprint::Win95Job job{printer, jobName, output, frame};
      ok = krtprint::PrintWin95(job, requests, &error, &undrawn, onPage);
      geo = krtprint::JobFrameGeometry(frame);
      krtprint::CloseJobFrame(frame);
    }
    krttools::EndProgress(&progress);
    if (!ok) std::fprintf(stderr, "krtprint: %s\n", error.c_str());
    if (ok && !watch.port.empty()) ReportDelivery(printer, watch);
    if (ok) krtprint::ReportMissingFaces(requests, undrawn, geo.logY > 0 ? geo.logY : 600);
    if (ok) krtprint::ReportWin95Text(static_cast<HINSTANCE>(drv->module), requests, undrawn, geo);
    if (ok && !undrawn.empty())
      std::fprintf(stderr, "krtprint: %zu drawing request(s) not drawn: the Windows 95 road does not draw them (line%s %s)\n",
                   undrawn.size(), undrawn.size() > 1 ? "s" : "", LineList(undrawn).c_str());
    KrtDdiUnloadDriver(drv);
    ClosePrinter(h);
    return ok ? 0 : 1;
  }

  const int rc = RunJob(drv, reinterpret_cast<const DEVMODEW*>(&dm), reinterpret_cast<LPCWSTR>(mname.c_str()), h,
                        printer, output, jobName, requests, dm.dwGraphicsMode == 0, "rendr351", onPage);
  krttools::EndProgress(&progress);
  krtprint::ReportNewForm(newForm, rc == 0);
  KrtDdiUnloadDriver(drv);
  ClosePrinter(h);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  KrtSetProgramName("krtprint");
  krttools::IgnoreBrokenPipe();
  // Ended by a signal (Ctrl-C, kill), the job's spool file and sections go
  // with the process rather than waiting for the next job to find them.
  KrtInstallSignalCleanup();
  int rc = Main(argc, argv);
  std::string error;
  if (!krttools::FinishStdoutJob(&g_stdoutJob, rc == 0, &error)) {
    if (!error.empty()) std::fprintf(stderr, "krtprint: %s\n", error.c_str());
    rc = rc ? rc : 1;
  }
  return rc;
}
