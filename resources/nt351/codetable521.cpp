// Code-translation tables (resource 521) that device fonts name by id.
#include "resources/nt351/fontimage.h"
#include "resources/res351.h"
#include "settings/qvres.h"

KRT_RES351_PART(codetable521) {
  for (const KrtCodeTableImage& t : kKrtCodeTables) KrtRes351AddBytes(set, QVRES_GLYPHSET, t.id, t.bytes, t.size);
}
