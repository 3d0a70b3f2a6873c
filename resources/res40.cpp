// Builds the NT 4.0 resource set from its parts and registers it.
#include "resources/res40.h"

KRT_RES_SET_FRONT(Res40, "NT 4.0")

BOOL KrtRegisterRes40Types(HMODULE module, const WORD* types, size_t count) {
  return KrtResRegisterTypes(KrtRes40Built(), module, types, count);
}
