// Outside bytes the NT 4.0 settings take: a caller's devmode of any version
// (merged, converted, validated) and a stored device property (converted,
// validated). The first byte picks the services table and the switches; the
// rest is the record, handed over in a buffer of exactly its size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvsvc40.h"
#include "platform/base/module.h"
#include "platform/spooler/spooler.h"
#include "resources/res40.h"

namespace {

struct World {
  HMODULE module = nullptr;
  HANDLE printer = nullptr;
  PQVMODELINFO40 model = nullptr;
  PQVFORMBASE40 base = nullptr;
  QVDEVMODE40 def{};
  QVDEVPROPERTY prop{};
};

World* TheWorld() {
  static World* w = [] {
    static const int anchor = 0;
    auto* x = new World;
    x->module = KrtModuleOf(&anchor);
    if (!KrtRegisterRes40(x->module)) std::abort();
    KrtCreatePrinter("fuzz KRT 4100", "ZARVO KRT-4100 Advanced", nullptr);
    WCHAR name[] = u"fuzz KRT 4100";
    if (!OpenPrinterW(name, &x->printer, nullptr)) std::abort();
    x->model = QVGetModelInfo40(x->module, 1);
    x->base = QVGetFormBase(x->module, x->printer, x->model);
    if (x->model == nullptr || x->base == nullptr) std::abort();
    QVGetDefProperty(x->module, &x->prop, x->model, x->base);
    if (!QVGetDefDevmode(x->module, &x->def, x->model, x->printer, x->base)) std::abort();
    return x;
  }();
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World* w = TheWorld();
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  QV40UseServices((mode & 1) ? &QV40KernelServices : &QV40UserServices);
  auto bytes = std::make_unique<uint8_t[]>(size ? size : 1);
  if (size) std::memcpy(bytes.get(), data, size);

  QVDEVPROPERTY prop = w->prop;
  if (mode & 4) {
    QVMergeOldProperty(&prop, bytes.get(), static_cast<DWORD>(size));
    QVValidateProperty(w->module, w->model, &prop, w->printer, w->base);
  }
  QVDEVMODE40 d = w->def;
  if (MergeDevmodeBytes(&d, bytes.get(), static_cast<DWORD>(size), (mode & 2) ? TRUE : FALSE))
    QVValidateDevMode(w->model, &d, &prop, w->printer, w->base, nullptr);
  // What validation promises, whatever came in (a refused record leaves
  // the valid default).
  if (d.dm.dmOrientation != 1 && d.dm.dmOrientation != 2) std::abort();
  if (d.modelName[31] != 0 || d.uiDll[29] != 0 || d.watermark.source[259] != 0) std::abort();
  // Percentages stay printable (fit ratios are whatever the two papers give).
  const bool percent = (d.featureFlags & QV40F_ZOOM) && (d.flagsB & QV40B_ZOOM_PERCENT);
  if (percent && (d.zoomX < 50 || d.zoomX > 350 || d.zoomY < 50 || d.zoomY > 350)) std::abort();
  if (prop.sourceEntryCount > QV40_PROPERTY_SOURCES) std::abort();
  return 0;
}
