// The default font-substitution table of the NT 4.0 set (resource 515, id
// 1026): the same pairs the NT 3.51 set ships.
#include "settings/nt40/qvmodel40.h"
#include "resources/res40.h"
#include "resources/substpairs.h"

KRT_RES40_PART(subst515) {
  KrtResWriter w;
  KrtResPutSubstPairs(set, &w, QV40RES_SUBST, QV40_SUBST_TABLE_ID);
  KrtResAdd(set, QV40RES_SUBST, QV40_SUBST_TABLE_ID, w);
}
