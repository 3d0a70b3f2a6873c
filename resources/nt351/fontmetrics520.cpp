// Device-font metrics (resource 520): one image per font of the directories,
// and the older ids 12-29, which repeat the first faces of the model
// directory so that a stored setting naming one still finds a font.
#include "resources/nt351/fontimage.h"
#include "resources/res351.h"
#include "settings/qvres.h"

KRT_RES351_PART(fontmetrics520) { KrtDevFontAddMetrics(set, QVRES_FONTMETRICS, KrtRes351Broken); }
