// Resolution names of the option dialog (resource 516, one per model): the
// Spanish names of the model's resolutions, then their class variants
// (printed with Fineshade and Edgefin), then the same two groups in
// English. Both models carry the same bytes.
#include "resources/ressetup351.h"
#include "settings/qvres.h"

namespace {

const char* const kNames[] = {
    "300 ppp", "600 ppp", "600 ppp Class", "1200 ppp Class",
    "300 dpi", "600 dpi", "600 dpi Class", "1200 dpi Class",
};

}  // namespace

KRT_RESSETUP351_PART(resnames516) {
  KrtResWriter w;
  for (const char* s : kNames) KrtResPutStr(&w, s);
  if (w.bytes.size() != 90) KrtResSetup351Broken("resolution names", QVRES_RESNAMES, 1);
  KrtResAdd(set, QVRES_RESNAMES, QV_MODEL_KRT4100, w);
  KrtResAdd(set, QVRES_RESNAMES, QV_MODEL_KRT2200, w);
}
