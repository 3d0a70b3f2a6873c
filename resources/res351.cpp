// Builds the NT 3.51 resource set from its parts and registers it.
#include "resources/res351.h"

KRT_RES_SET_FRONT(Res351, "NT 3.51")
