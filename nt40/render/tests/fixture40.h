// Test support: librendr40.so loaded by name from the driver directory at
// the NT 4.0 engine version, printers of both models, and devmodes of each
// kind a caller may hand in. The device records the engine side makes are
// the driver's own; the tests read them through the record's header.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nt40/render/entries40.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/gdi/ddi_draw.h"
#include "platform/gdi/ddi_host.h"
#include "platform/gdi/eng40.h"
#include "platform/gdi/engsurf.h"
#include "platform/spooler/spooler.h"
#include "settings/nt40/qvsvc40.h"

namespace qv40test {

inline const char* ModelName(int model) {
  return model == 1 ? "ZARVO KRT-4100 Advanced" : "ZARVO KRT-T2200 Advanced";
}

class Rendr40Test : public ::testing::Test {
 protected:
  void SetUp() override {
    drv_ = KrtDdiLoadDriver(u"rendr40.dll", DDI_DRIVER_VERSION_400);
    ASSERT_NE(drv_, nullptr) << GetLastError();
    KrtEngSetCodePage(850, 1252);
    QV40UseServices(&QV40KernelServices);
    live_ = KrtEngLiveBlocks();
    surfaces_ = KrtEngSurfaceCount();
    palettes_ = KrtPaletteLiveCount();
    // The tests read the job's bytes from the engine's record of writes.
    KrtEngWriteRecord(TRUE);
  }
  void TearDown() override {
    KrtEngWriteRecord(FALSE);
    for (KRT_DDI_PDEV* p : pdevs_) KrtDdiDisablePDEV(p);
    pdevs_.clear();
    KrtEngSetBitmapLimit(0);
    KrtSpoolerSetShortWrite(0);
    KrtSpoolerFailWriteAfter(0);
    KrtEngSetCodePage(850, 1252);
    // Every record, table, surface and palette a PDEV made is gone.
    EXPECT_EQ(KrtEngLiveBlocks(), live_);
    EXPECT_EQ(KrtEngSurfaceCount(), surfaces_);
    EXPECT_EQ(KrtPaletteLiveCount(), palettes_);
    for (HANDLE h : printers_) {
      EndDocPrinter(h);
      ClosePrinter(h);
    }
    printers_.clear();
    KrtDdiUnloadDriver(drv_);
  }
  HANDLE Printer(int model, const char* suffix = "") {
    const char* root = std::getenv("KRT_ROOT");
    std::string name = std::string(ModelName(model)) + " r40" + suffix;
    std::string port = std::string("file:") + (root ? root : "/tmp") + "/output/r40-" + std::to_string(model) + suffix + ".prn";
    EXPECT_TRUE(KrtCreatePrinter(name.c_str(), ModelName(model), port.c_str()));
    HANDLE h = nullptr;
    PRINTER_DEFAULTSA def{nullptr, nullptr, PRINTER_ALL_ACCESS};
    EXPECT_TRUE(OpenPrinterA(const_cast<LPSTR>(name.c_str()), &h, &def));
    printers_.push_back(h);
    return h;
  }
  // A PDEV through the engine side; NULL when the driver refuses.
  KRT_DDI_PDEV* Enable(HANDLE h, const void* pdm) {
    KRT_DDI_PDEV* p = KrtDdiEnablePDEV(drv_, static_cast<const DEVMODEW*>(pdm), nullptr, h);
    if (p) pdevs_.push_back(p);
    return p;
  }
  // A PDEV in vector mode: the printer's own devmode with raster graphics off.
  KRT_DDI_PDEV* EnableVector(int model) {
    HANDLE h = Printer(model);
    QVDEVMODE40 dm = OurDevmode(h);
    dm.featureFlags &= ~QV40F_RASTER;
    return Enable(h, &dm);
  }
  static PQVPDEV40 Rec(KRT_DDI_PDEV* p) { return reinterpret_cast<PQVPDEV40>(p->dhpdev); }
  void Forget(KRT_DDI_PDEV* p) {
    for (auto it = pdevs_.begin(); it != pdevs_.end(); ++it)
      if (*it == p) {
        pdevs_.erase(it);
        return;
      }
  }
  // The devmode a PDEV of this printer starts from, as the driver builds it
  // (ours, current version, marked).
  QVDEVMODE40 OurDevmode(HANDLE h) {
    KRT_DDI_PDEV* p = Enable(h, nullptr);
    QVDEVMODE40 dm;
    std::memset(&dm, 0, sizeof dm);
    EXPECT_NE(p, nullptr);
    if (p == nullptr) return dm;
    HMODULE m = LoadLibraryW(EngGetDriverName(reinterpret_cast<HANDLE>(KrtDdiDeviceHandle(p))));
    PQVMODELINFO40 model = QVGetModelInfo40(m, static_cast<INT>(Rec(p)->geom.modelId));
    PQVFORMBASE40 base = QVGetFormBase(m, h, model);
    EXPECT_TRUE(QVGetDefDevmode(m, &dm, model, h, base));
    QV40Free(base);
    QV40Free(model);
    FreeLibrary(m);
    Forget(p);
    KrtDdiDisablePDEV(p);
    return dm;
  }

  KRT_DDI_DRIVER* drv_ = nullptr;
  std::vector<KRT_DDI_PDEV*> pdevs_;
  std::vector<HANDLE> printers_;
  LONG live_ = 0, surfaces_ = 0, palettes_ = 0;
};

}  // namespace qv40test
