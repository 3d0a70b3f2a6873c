// Devmodes of any content, after the validation DrvEnablePDEV runs them
// through, fill rendr40's device record, GDIINFO, DEVINFO and paper
// adjustment: the bytes replace the default devmode from the orientation on
// (the public header stays well-formed, as the engine hands it over).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "nt351/render/core/channel.h"
#include "nt40/render/entries40.h"
#include "platform/base/module.h"
#include "platform/gdi/eng40.h"
#include "platform/spooler/spooler.h"
#include "resources/res40.h"
#include "settings/nt40/qvsvc40.h"

namespace {

// Holds the fixtures that every input shares: they are built once for the process and never freed.
// Each run copies def before changing it, so the default devmode stays the same from one input to
// the next.
struct World {
  HMODULE module = nullptr;
  HANDLE printer = nullptr;
  PQVMODELINFO40 model = nullptr;
  PQVFORMBASE40 base = nullptr;
  PQVPAPERTABLE40 papers = nullptr;
  QVDEVMODE40 def{};
  QVDEVPROPERTY prop{};
};

// The static lambda runs on the first call only. Its order matters: the resources are registered
// before anything is looked up in the module, and the printer is opened before its handle goes to
// QVGetFormBase. A failed step aborts, so no input runs on half-built fixtures.
World* TheWorld() {
  static World* w = [] {
    static const int anchor = 0;
    QV40UseServices(&QV40KernelServices);
    auto* x = new World;
    x->module = KrtModuleOf(&anchor);
    if (!KrtRegisterRes40(x->module)) std::abort();
    KrtCreatePrinter("fuzz r40 4100", "ZARVO KRT-4100 Advanced", nullptr);
    WCHAR name[] = u"fuzz r40 4100";
    if (!OpenPrinterW(name, &x->printer, nullptr)) std::abort();
    x->model = QVGetModelInfo40(x->module, 1);
    x->base = QVGetFormBase(x->module, x->printer, x->model);
    x->papers = QVGetPaperTable40(x->module);
    if (x->model == nullptr || x->base == nullptr || x->papers == nullptr) std::abort();
    QVGetDefProperty(x->module, &x->prop, x->model, x->base);
    if (!QVGetDefDevmode(x->module, &x->def, x->model, x->printer, x->base)) std::abort();
    return x;
  }();
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World* w = TheWorld();
  QVDEVMODE40 dm = w->def;
  const size_t from = offsetof(DEVMODEW, dmOrientation);
  // Longer input is cut at the end of the devmode; shorter input leaves the defaults in the tail.
  const size_t n = size < sizeof dm - from ? size : sizeof dm - from;
  std::memcpy(reinterpret_cast<uint8_t*>(&dm) + from, data, n);
  // Set after the copy, so the mark holds whatever the input wrote.
  dm.mark = QV40_DEVMODE_MARK;
  QVValidateDevMode(w->model, &dm, &w->prop, w->printer, w->base, w->papers);

  auto* pdev = static_cast<PQVPDEV40>(QV40PoolAlloc(sizeof(QVPDEV40)));
  if (pdev == nullptr) return 0;
  GDIINFO gi{};
  DEVINFO di{};
  // Each stage feeds the next: the GDIINFO is filled from the record, the DEVINFO call takes that
  // GDIINFO, and the paper adjustment runs only if both checked calls succeed.
  if (QVSetPDevice(w->printer, pdev, w->model, &w->prop, &dm, w->base, w->papers)) {
    QVSetGDIINFO(pdev, &dm, w->base, sizeof gi, reinterpret_cast<ULONG*>(&gi), &gi);
    if (QVSetDevInfo(&di, sizeof di, pdev, &gi))
      QVAdjustPDevice(w->printer, pdev, w->model, &w->prop, &dm, w->base, w->papers);
  }
  // Reached on failure too. The pool memory starts zero-filled, so a palette that was never made
  // reads as null here.
  if (pdev->hPalette) EngDeletePalette(pdev->hPalette);
  QVFreeChnl(&pdev->chnl);
  QV40PoolFree(pdev);
  return 0;
}
