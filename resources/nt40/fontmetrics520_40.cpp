// Device-font metrics (resource 520) and code tables (521) of the NT 4.0
// set: the same images, from the same tables, as the NT 3.51 set.
#include "resources/nt351/fontimage.h"
#include "resources/res40.h"
#include "settings/nt40/qvmodel40.h"

KRT_RES40_PART(fontmetrics520_40) {
  KrtDevFontAddMetrics(set, QV40RES_FONTMETRICS, KrtRes40Broken);
  for (const KrtCodeTableImage& t : kKrtCodeTables) KrtResAddBytes(set, QV40RES_CODETABLE, t.id, t.bytes, t.size);
}
