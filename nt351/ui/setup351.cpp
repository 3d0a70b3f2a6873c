// setup351: the NT 3.51 printer user-interface DLL.
#include "resources/res351.h"

// The model data and strings travel inside the DLL, with the same bytes as
// in the graphics DLL.
KRT_RES351_CARRY()
