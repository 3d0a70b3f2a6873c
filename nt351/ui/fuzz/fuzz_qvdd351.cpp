// Any request record and item block through setup351's item-based
// settings exports, on the KRT-4100 with its saved settings.
#include "nt351/ui/common/fuzz/qvddfuzz.h"
#include "nt351/ui/setup351.h"
#include "platform/base/globalmem.h"
#include "platform/spooler/spooler.h"
#include "settings/devmode.h"
#include "settings/fuzz/fuzzprinter.h"
#include "settings/qvcommon.h"
#include "settings/qvres.h"

namespace {

constexpr char kPrinter[] = "ZARVO KRT-4100 Advanced";

struct World {
  QVDEVMODE351 def{};
};

World* TheWorld() {
  static World* w = [] {
    auto* x = new World;
    HANDLE h = QVFuzzPrinter();
    // The calls load and free the outside modules each time; one reference
    // held for the run keeps their coverage counters mapped.
    QVLoadDLL(h, u"tagstore.DLL");
    QVLoadDLL(h, u"formsvc.DLL");
    auto* model = static_cast<QVMODELINFO*>(QVGetResource(1, QVRES_MODELINFO));
    if (model != nullptr && QVGetDefDevmode(&x->def, model, h) == 1) {
      QVValidateDevMode(model, &x->def, h);
      WCHAR value[] = u"QVDeviceMode";
      SetPrinterDataW(h, value, REG_BINARY, reinterpret_cast<LPBYTE>(&x->def), sizeof x->def);
    }
    if (model != nullptr) GlobalFree(model);
    return x;
  }();
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World* w = TheWorld();
  return qvddfuzz::Run(kPrinter, &w->def, sizeof w->def, data, size);
}
