// Default font-substitution pairs (resource 523): a count, then (TrueType
// face, device face) pairs of NUL-terminated names, packed.
#include "resources/res351.h"
#include "resources/substpairs.h"
#include "settings/qvres.h"

KRT_RES351_PART(ttstable523) {
  KrtResWriter w;
  KrtResPutSubstPairs(set, &w, QVRES_TTSTABLE, 1);
  KrtRes351Add(set, QVRES_TTSTABLE, 1, w);
}
