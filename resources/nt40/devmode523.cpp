// The NT 4.0 default devmodes (resource 523, ids 1 and 2, 1316 bytes each):
// both models alike except the model name. The resource carries driver
// version 0x20A; the devmode builder stamps the current version over it.
#include <cstring>

#include "settings/nt40/qvdevmode40.h"
#include "resources/res40.h"

namespace {

void Wide(WCHAR* field, size_t chars, const char* text) {
  for (size_t i = 0; i < chars && text[i]; ++i) field[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
}

QVDEVMODE40 Default(const char* modelName) {
  QVDEVMODE40 d;
  std::memset(&d, 0, sizeof d);
  Wide(d.dm.dmDeviceName, CCHDEVICENAME, modelName);
  d.dm.dmSpecVersion = QV40_SPEC_VERSION;
  d.dm.dmDriverVersion = QV40_RES_DRIVER_VERSION;
  d.dm.dmSize = QV40_DEVMODE_PUBLIC;
  d.dm.dmDriverExtra = QV40_DEVMODE_EXTRA;
  d.dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_FORMNAME;
  d.dm.dmOrientation = 1;
  d.dm.dmPaperSize = 9;
  d.dm.dmPaperLength = 2970;
  d.dm.dmPaperWidth = 2100;
  d.dm.dmScale = 100;
  d.dm.dmCopies = 1;
  d.dm.dmDefaultSource = 7;
  d.dm.dmPrintQuality = -4;
  d.dm.dmColor = 1;
  d.dm.dmDuplex = 1;
  d.dm.dmYResolution = 600;
  d.dm.dmTTOption = 1;
  d.dm.dmCollate = 0;
  Wide(d.dm.dmFormName, CCHFORMNAME, "A4 210 x 297 mm");
  d.dm.dmLogPixels = 600;
  d.dm.dmBitsPerPel = 1;
  d.featureFlags = 0xC1;
  d.outputFace = 1;
  d.flagsB = 1;
  d.customUnit = 1;
  d.customWidth = 2100;
  d.customLength = 2970;
  d.panelFlags = 2;
  d.dlValue = 3;
  d.fontSubst = 2;
  d.colorAdjust = {24, 0, 0, 10000, 10000, 10000, 0, 10000, 0, 0, 0, 0};
  d.enhHalftoneA = 2;
  d.enhHalftoneB = 3;
  d.zoomX = d.zoomY = 100;
  d.zoomPaperId = 9;
  Wide(d.zoomPaperName, 32, "A4 210 x 297 mm");
  d.ovlKind = 1;
  d.commandLevel = 3;
  d.ovlMacro = 0xFFFF;
  d.ovlPlacement = 2;
  // The shared watermark record with this generation's font and no colour.
  QVInitStampRec(&d.watermark);
  d.watermark.fontId = 24;
  d.mark = QV40_DEVMODE_MARK;
  Wide(d.modelName, 32, modelName);
  d.layoutKind = 1;
  d.layoutOrder = 4;
  d.layoutOption = 1;
  return d;
}

}  // namespace

KRT_RES40_PART(devmode523) {
  const char* const names[] = {"ZARVO KRT-4100 Advanced", "ZARVO KRT-T2200 Advanced"};
  for (WORD model = 1; model <= QV40_MODEL_COUNT; ++model) {
    const QVDEVMODE40 d = Default(names[model - 1]);
    KrtResAddBytes(set, QV40RES_DEVMODE, model, &d, sizeof d);
  }
}
