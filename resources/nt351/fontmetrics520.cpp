// Device-font metrics (resource 520): one image per font of the directories,
// and the older ids 12-29, which repeat the first faces of the model
// directory so that a stored setting naming one still finds a font.
#include "resources/nt351/fontimage.h"
#include "resources/res351.h"
#include "settings/qvres.h"

KRT_RES351_PART(fontmetrics520) {
  for (const KrtDevFont& f : kKrtDevFonts) {
    if (std::strlen(f.command) > 102) KrtRes351Broken("selection command longer than 102 bytes", QVRES_FONTMETRICS, f.id);
    KrtRes351Add(set, QVRES_FONTMETRICS, f.id, KrtDevFontMetricsImage(f));
  }
  for (const auto& alias : kKrtDevFontAliases) {
    const KrtDevFont* of = nullptr;
    for (const KrtDevFont& f : kKrtDevFonts)
      if (f.id == alias[1]) of = &f;
    if (of == nullptr) KrtRes351Broken("older font id repeats no font", QVRES_FONTMETRICS, alias[0]);
    KrtRes351Add(set, QVRES_FONTMETRICS, alias[0], KrtDevFontMetricsImage(*of));
  }
}
