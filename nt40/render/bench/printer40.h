// A benchmark's rendr40 printer: the driver loaded by name, a model-1
// printer whose jobs go to /dev/null, and the model's default NT 4.0
// devmode.
#pragma once
#include <cstring>
#include <string>

#include "platform/gdi/ddi_host.h"
#include "platform/spooler/spooler.h"
#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvsvc40.h"

// FALSE when the driver, the printer or the devmode cannot be had; what was
// had is in *drv and *printer for the caller to release.
inline bool KrtBenchPrinter40(const std::string& name, KRT_DDI_DRIVER** drv, HANDLE* printer, QVDEVMODE40* dm) {
  *drv = KrtDdiLoadDriver(u"rendr40.dll", DDI_DRIVER_VERSION_400);
  PRINTER_DEFAULTSA def{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (*drv == nullptr || !KrtCreatePrinter(name.c_str(), "ZARVO KRT-4100 Advanced", "file:/dev/null") ||
      !OpenPrinterA(const_cast<LPSTR>(name.c_str()), printer, &def))
    return false;
  std::memset(dm, 0, sizeof *dm);
  PQVMODELINFO40 model = QVGetModelInfo40((*drv)->module, 1);
  PQVFORMBASE40 base = model ? QVGetFormBase((*drv)->module, *printer, model) : nullptr;
  const BOOL ok = base && QVGetDefDevmode((*drv)->module, dm, model, *printer, base);
  QV40Free(base);
  QV40Free(model);
  return ok != FALSE;
}
