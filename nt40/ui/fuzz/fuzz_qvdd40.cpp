// Any request record and item block through setup40's settings-access
// exports, on a KRT-T2200 with its duplex unit.
#include "nt351/ui/common/fuzz/qvddfuzz.h"
#include "nt40/ui/setup40.h"
#include "platform/spooler/spooler.h"
#include "settings/qvcommon.h"

namespace {

constexpr char kPrinter[] = "fuzz KRT-T2200";

struct World {
  QVDEVMODE40 def{};
};

World* TheWorld() {
  static World* w = [] {
    auto* x = new World;
    KrtCreatePrinter(kPrinter, "ZARVO KRT-T2200 Advanced", nullptr);
    KrtSetPrinterDriverFiles(kPrinter, KRT_DRIVER_VERSION_NT40, "rendr40.dll", "rendr40.dll", "setup40.dll");
    WCHAR name[] = u"fuzz KRT-T2200";
    HANDLE h = nullptr;
    OpenPrinterW(name, &h, nullptr);
    // The calls load and free the outside modules each time; one reference
    // held for the run keeps their coverage counters mapped.
    GetTagDll();
    QVLoadDLL40(h, u"formsvc.DLL");
    PQVUIDATA r = FillUiData(h, nullptr, QV_UI_DOCUMENT);
    if (r != nullptr) {
      x->def = *r->pDevmode;
      r->pProperty->unitFlags |= QV40_UNIT_DUPLEX;
      WCHAR value[] = u"QVDeviceProperty";
      SetPrinterDataW(h, value, REG_BINARY, reinterpret_cast<LPBYTE>(r->pProperty), sizeof(QVDEVPROPERTY));
      FreeUiData(r);
    }
    ClosePrinter(h);
    return x;
  }();
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World* w = TheWorld();
  return qvddfuzz::Run(kPrinter, &w->def, sizeof w->def, data, size);
}
