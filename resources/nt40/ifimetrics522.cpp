// Prebuilt IFIMETRICS (resource 522): one image per font id, made at build
// time by ifigen from the fonts' directories and metrics.
#include "ifi522.h"
#include "resources/res40.h"
#include "settings/nt40/qvmodel40.h"

KRT_RES40_PART(ifimetrics522) {
  for (const KrtIfiImage& i : kKrtIfi522) KrtResAddBytes(set, QV40RES_IFIMETRICS, i.id, i.bytes, i.size);
}
