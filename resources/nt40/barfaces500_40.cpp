// The family names of the barcode fonts as strings 500 to 525, as rendr351
// carries them.
#include "resources/barfaces.h"
#include "resources/res40.h"

KRT_RES40_PART(barfaces500_40) {
  WORD id = kKrtBarFirstString;
  for (const char16_t* name : kKrtBarFaces) KrtResAddString(set, id++, name);
}
