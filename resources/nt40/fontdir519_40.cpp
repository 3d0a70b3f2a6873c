// Device-font directories (resource 519) of the NT 4.0 set: the same
// directories, from the same tables, as the NT 3.51 set.
#include "resources/nt351/fontimage.h"
#include "resources/res40.h"
#include "settings/nt40/qvmodel40.h"

KRT_RES40_PART(fontdir519_40) { KrtDevFontAddDirs(set, QV40RES_FONTDIR, KrtRes40Broken); }
