// Builds setup351's own resource set from its parts and registers it.
#include "resources/ressetup351.h"

KRT_RES_SET_FRONT(ResSetup351, "setup351")
