// krtprint: prints a page-description file (or the built-in demonstration
// document) through rendr351 and writes the job to a file or the printer's
// port.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/ddi_draw.h"
#include "platform/spooler/spooler.h"
#include "settings/devmode.h"
#include "settings/qvres.h"
#include "tools/common/fileargument.h"
#include "tools/krtprint/pagedesc.h"
#include "tools/krtprint/win95road.h"

namespace {

const char* const kModels[2] = {"ZARVO KRT-4100 Advanced", "ZARVO KRT-T2200 Advanced"};

void Usage(FILE* f) {
  std::fprintf(f,
               "usage: krtprint [options] [FILE]\n"
               "Prints FILE (a page description, one drawing request a line, lengths in 0.1 mm),\n"
               "or the demonstration document when no FILE is given, through rendr351 or the\n"
               "Windows 95 road.\n"
               "  --road rendr351|win95  the driver that prints (default rendr351)\n"
               "  --printer NAME      printer to print on (default \"%s\"); a model name\n"
               "                      (\"%s\" or \"%s\") is created on first use\n"
               "  -o FILE             write the job's bytes to FILE instead of the printer's port\n"
               "  --set FIELD=VALUE   change a setting for this job (repeatable):\n"
               "      graphics-mode=vector|raster   paper=ID|A4|A3|A5|B4|B5|LT|LG|EX\n"
               "      orientation=portrait|landscape   copies=N   source=ID\n"
               "      resolution=600|300|150   compression=on|off\n"
               "  --help              this text\n"
               "Unset fields keep the printer's saved settings, else the model's defaults.\n"
               "The demonstration document prints in raster graphics mode unless graphics-mode is set.\n",
               kModels[0], kModels[0], kModels[1]);
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

bool ParseInt(const std::string& s, long lo, long hi, long* v) {
  char* end = nullptr;
  long x = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || !end || *end || x < lo || x > hi) return false;
  *v = x;
  return true;
}

// Applies one --set; false with a message for a bad field or value.
bool ApplySetting(QVDEVMODE351* dm, const std::string& setting, bool* graphicsSet, std::string* error) {
  const size_t eq = setting.find('=');
  if (eq == std::string::npos) {
    *error = "--set wants FIELD=VALUE, not \"" + setting + "\"";
    return false;
  }
  const std::string f = setting.substr(0, eq), v = setting.substr(eq + 1);
  long n = 0;
  auto bad = [&]() {
    *error = "bad value \"" + v + "\" for " + f;
    return false;
  };
  if (f == "graphics-mode") {
    if (v != "vector" && v != "raster") return bad();
    dm->dwGraphicsMode = v == "raster" ? 1 : 0;
    *graphicsSet = true;
  } else if (f == "paper") {
    static const struct {
      const char* name;
      int id;
    } names[] = {{"LT", 1}, {"LETTER", 1}, {"LG", 5}, {"LEGAL", 5}, {"EX", 7}, {"A3", 8},
                 {"A4", 9}, {"A5", 11}, {"B4", 12}, {"B5", 13}};
    int id = 0;
    for (const auto& p : names)
      if (v == p.name) id = p.id;
    if (id == 0 && !ParseInt(v, 1, 0x7FFF, &n)) return bad();
    dm->dm.dmPaperSize = static_cast<SHORT>(id ? id : n);
    dm->dm.dmFields |= DM_PAPERSIZE;
  } else if (f == "orientation") {
    if (v != "portrait" && v != "landscape") return bad();
    dm->dm.dmOrientation = v == "portrait" ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    dm->dm.dmFields |= DM_ORIENTATION;
  } else if (f == "copies") {
    if (!ParseInt(v, 1, 999, &n)) return bad();
    dm->dm.dmCopies = static_cast<SHORT>(n);
    dm->dm.dmFields |= DM_COPIES;
  } else if (f == "source") {
    if (!ParseInt(v, 1, 0x7FFF, &n)) return bad();
    dm->dm.dmDefaultSource = static_cast<SHORT>(n);
    dm->dm.dmFields |= DM_DEFAULTSOURCE;
  } else if (f == "resolution") {
    if (v != "600" && v != "300" && v != "150") return bad();
    n = std::atol(v.c_str());
    dm->dm.dmPrintQuality = static_cast<SHORT>(n);
    dm->dm.dmYResolution = static_cast<SHORT>(n);
    dm->dm.dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
  } else if (f == "compression") {
    if (v != "on" && v != "off") return bad();
    dm->dwCompress = v == "on" ? 1 : 0;
  } else {
    *error = "unknown setting \"" + f + "\"";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string printer = kModels[0], output, file;
  std::vector<std::string> sets;
  bool win95 = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--printer" && i + 1 < argc) {
      printer = argv[++i];
    } else if (a == "--road" && i + 1 < argc && (std::strcmp(argv[i + 1], "rendr351") == 0 ||
                                                 std::strcmp(argv[i + 1], "win95") == 0)) {
      win95 = std::strcmp(argv[++i], "win95") == 0;
    } else if (a == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (a == "--set" && i + 1 < argc) {
      sets.push_back(argv[++i]);
    } else if (!krttools::TakeFileArgument(a, &file)) {
      Usage(stderr);
      return 2;
    }
  }

  std::string description = krtprint::DemoDocument();
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "krtprint: cannot read %s\n", file.c_str());
      return 1;
    }
    description.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<krtprint::Request> requests;
  std::string error;
  if (!krtprint::Parse(description, &requests, &error)) {
    std::fprintf(stderr, "krtprint: %s: %s\n", file.empty() ? "demonstration document" : file.c_str(), error.c_str());
    return 2;
  }

  // The printer: a model name is created (or kept) on first use.
  int model = 0;
  for (int m = 0; m < 2; ++m)
    if (printer == kModels[m]) model = m + 1;
  if (model && !KrtCreatePrinter(printer.c_str(), kModels[model - 1], nullptr)) {
    std::fprintf(stderr, "krtprint: cannot create printer \"%s\" (error %u)\n", printer.c_str(), GetLastError());
    return 1;
  }
  HANDLE h = nullptr;
  PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterA(const_cast<LPSTR>(printer.c_str()), &h, &defaults)) {
    std::fprintf(stderr, "krtprint: no printer \"%s\" (error %u)\n", printer.c_str(), GetLastError());
    return 1;
  }
  WCHAR driverName[40] = {};
  if (!model && QVGetPrinterName(h, driverName)) {
    for (int m = 0; m < 2; ++m)
      if (Wide(kModels[m]) == driverName) model = m + 1;
  }
  if (!model) {
    std::fprintf(stderr, "krtprint: \"%s\" is not a ZARVO KRT printer\n", printer.c_str());
    ClosePrinter(h);
    return 1;
  }

  // Settings: the printer's saved record, else the model's default; then
  // the job's changes, brought within what the model allows.
  // the model data is read from the driver's own resources.
  KRT_DDI_DRIVER* drv = KrtDdiLoadDriver(u"rendr351.dll", DDI_DRIVER_VERSION_351);
  if (drv == nullptr) {
    std::fprintf(stderr, "krtprint: rendr351 cannot be loaded (error %u)\n", GetLastError());
    ClosePrinter(h);
    return 1;
  }
  QVSetModule(drv->module);
  auto* rec = static_cast<PQVMODELINFO>(QVGetResource(model, QVRES_MODELINFO));
  QVDEVMODE351 dm{};
  if (rec == nullptr || (!QVGetPrinterData(h, &dm) && !QVGetDefDevmode(&dm, rec, h))) {
    std::fprintf(stderr, "krtprint: the model's settings cannot be read\n");
    if (rec) GlobalFree(rec);
    KrtDdiUnloadDriver(drv);
    ClosePrinter(h);
    return 1;
  }
  std::u16string mname = Wide(kModels[model - 1]);
  for (size_t i = 0; i < mname.size() && i < 31; ++i) dm.szModelName[i] = mname[i];
  bool graphicsSet = false;
  for (const std::string& s : sets) {
    if (!ApplySetting(&dm, s, &graphicsSet, &error)) {
      std::fprintf(stderr, "krtprint: %s\n", error.c_str());
      GlobalFree(rec);
      KrtDdiUnloadDriver(drv);
      ClosePrinter(h);
      return 2;
    }
  }
  if (file.empty() && !graphicsSet) dm.dwGraphicsMode = 1;
  QVValidateDevMode(rec, &dm, h);
  GlobalFree(rec);

  if (win95) {
    krtprint::Win95Job job{printer, file.empty() ? "Demonstration" : file, output, dm.dm.dmPaperSize,
                           dm.dm.dmOrientation == DMORIENT_LANDSCAPE};
    size_t undrawn = 0;
    const bool ok = krtprint::PrintWin95(job, requests, &error, &undrawn);
    if (!ok) std::fprintf(stderr, "krtprint: %s\n", error.c_str());
    if (ok && undrawn)
      std::fprintf(stderr, "krtprint: %zu drawing request(s) not drawn: the Windows 95 road does not draw them\n",
                   undrawn);
    KrtDdiUnloadDriver(drv);
    ClosePrinter(h);
    return ok ? 0 : 1;
  }

  int rc = 0;
  KRT_DDI_PDEV* dc = KrtDdiCreateDC(drv, reinterpret_cast<const DEVMODEW*>(&dm), reinterpret_cast<LPCWSTR>(mname.c_str()), h);
  if (dc == nullptr) {
    std::fprintf(stderr, "krtprint: the printer's device context cannot be made (error %u)\n", GetLastError());
    rc = 1;
  } else {
    size_t undrawn = 0;
    std::u16string out16 = Wide(output);
    std::u16string doc = Wide(file.empty() ? "Demonstration" : file);
    if (!KrtDdiStartDoc(dc, reinterpret_cast<LPCWSTR>(doc.c_str()),
                        output.empty() ? nullptr : reinterpret_cast<LPCWSTR>(out16.c_str()))) {
      std::fprintf(stderr, "krtprint: the job cannot be started (error %u)\n", GetLastError());
      rc = 1;
    } else if (!krtprint::Play(dc, requests, dc->gdiinfo.ulLogPixelsX, dc->gdiinfo.ulLogPixelsY, &error,
                               dm.dwGraphicsMode ? nullptr : &undrawn)) {
      std::fprintf(stderr, "krtprint: %s\n", error.c_str());
      KrtDdiAbortDoc(dc);
      rc = 1;
    } else if (!KrtDdiEndDoc(dc)) {
      std::fprintf(stderr, "krtprint: the job could not be finished (error %u)\n", GetLastError());
      rc = 1;
    }
    if (undrawn)
      std::fprintf(stderr,
                   "krtprint: %zu drawing request(s) not drawn: rendr351 does not draw them in vector graphics "
                   "mode yet (use --set graphics-mode=raster)\n",
                   undrawn);
    KrtDdiDisablePDEV(dc);
  }
  KrtDdiUnloadDriver(drv);
  ClosePrinter(h);
  return rc;
}
