// A library that carries the NT 4.0 set the way rendr40 and setup40 do.
#include "resources/res40.h"

KRT_RES40_CARRY()
