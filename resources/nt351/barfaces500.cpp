// The family names of the barcode fonts as strings 500 to 525.
#include "resources/barfaces.h"
#include "resources/res351.h"

KRT_RES351_PART(barfaces500) {
  WORD id = kKrtBarFirstString;
  for (const char16_t* name : kKrtBarFaces) KrtRes351AddString(set, id++, name);
}
