// The NT 4.0 default device property records (resource 524, ids 1 and 2,
// 848 bytes each). The property builder takes from them the memory and the
// panel block (an empty printer name and the panel defaults).
#include <cstring>

#include "settings/nt40/qvprop40.h"
#include "resources/res40.h"

namespace {

QVDEVPROPERTY Default(WORD model) {
  QVDEVPROPERTY p;
  std::memset(&p, 0, sizeof p);
  p.version = QV40_PROPERTY_VERSION;
  p.modelId = model;
  p.fontCardSlots = 1;
  p.memoryInstalled = p.memoryTotal = model == 1 ? 4096 : 8192;
  p.sourceCount = 4;
  // standby, tray paper, interface time-out, speed, Bi-D, buffer size
  const WORD panel[6] = {0, 9, 60, 0, 1, 0};
  std::memcpy(p.panelWords, panel, sizeof panel);
  p.word844 = 1;
  return p;
}

}  // namespace

KRT_RES40_PART(property524) {
  for (WORD model = 1; model <= QV40_MODEL_COUNT; ++model) {
    const QVDEVPROPERTY p = Default(model);
    KrtResAddBytes(set, QV40RES_PROPERTY, model, &p, sizeof p);
  }
}
