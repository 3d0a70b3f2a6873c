// A library that carries the NT 3.51 set the way rendr351 and setup351 do.
#include "resources/res351.h"

KRT_RES351_CARRY()
