// Paper-source names (resource 517) in the system code page: the Spanish
// names of the standard then the optional sources, then the English ones.
#include "resources/res351.h"
#include "settings/qvres.h"

namespace {

// Code page 1252 bytes: \xF3 is a small o with acute accent.
const char* const kModel1[] = {
    "Bandeja MP", "Auto Selecci\xF3n", "Alimentaci\xF3n Manual", "Bandeja Inferior",
    "MP Tray",    "Auto Selection",    "Manual Feed",            "Lower Cassette",
};
const char* const kModel2[] = {
    "Bandeja MP", "Auto Selecci\xF3n", "Bandeja Inferior1", "Bandeja Inferior2",
    "MP Tray",    "Auto Selection",    "Lower Cassette1",   "Lower Cassette2",
};

}  // namespace

KRT_RES351_PART(sources517) {
  KrtResWriter w1, w2;
  for (const char* s : kModel1) KrtResPutStr(&w1, s);
  for (const char* s : kModel2) KrtResPutStr(&w2, s);
  KrtRes351Add(set, QVRES_SOURCENAMES, QV_MODEL_KRT4100, w1);
  KrtRes351Add(set, QVRES_SOURCENAMES, QV_MODEL_KRT2200, w2);
}
