// Device-font directories (resource 519): the built-in fonts of both models
// (ids 1 and 2 carry the same list) and the fonts of font cards 513 and 514.
#include "resources/nt351/fontimage.h"
#include "resources/res351.h"
#include "settings/qvres.h"

static_assert(QV_MODEL_KRT4100 == 1 && QV_MODEL_KRT2200 == 2);

KRT_RES351_PART(fontdir519) { KrtDevFontAddDirs(set, QVRES_FONTDIR, KrtRes351Broken); }
