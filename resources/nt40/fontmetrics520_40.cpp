// Device-font metrics (resource 520) and code tables (521) of the NT 4.0
// set: the same images, from the same tables, as the NT 3.51 set.
#include "resources/nt351/fontimage.h"
#include "resources/res40.h"
#include "settings/nt40/qvmodel40.h"

KRT_RES40_PART(fontmetrics520_40) {
  for (const KrtDevFont& f : kKrtDevFonts) {
    if (std::strlen(f.command) > 102) KrtRes40Broken("selection command longer than 102 bytes", QV40RES_FONTMETRICS, f.id);
    KrtResAdd(set, QV40RES_FONTMETRICS, f.id, KrtDevFontMetricsImage(f));
  }
  for (const auto& alias : kKrtDevFontAliases) {
    const KrtDevFont* of = nullptr;
    for (const KrtDevFont& f : kKrtDevFonts)
      if (f.id == alias[1]) of = &f;
    if (of == nullptr) KrtRes40Broken("older font id repeats no font", QV40RES_FONTMETRICS, alias[0]);
    KrtResAdd(set, QV40RES_FONTMETRICS, alias[0], KrtDevFontMetricsImage(*of));
  }
  for (const KrtCodeTableImage& t : kKrtCodeTables) KrtResAddBytes(set, QV40RES_CODETABLE, t.id, t.bytes, t.size);
}
