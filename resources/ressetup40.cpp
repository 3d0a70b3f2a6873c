// Builds setup40's own resource set from its parts and registers it.
#include "resources/ressetup40.h"

KRT_RES_SET_FRONT(ResSetup40, "setup40")
