// User forms (ids 257 and up) as the device set-up looks them up.
#pragma once
#include "platform/base/wintypes.h"
#include "settings/userforms.h"

// The entry with that id in a table of QVGetFormBase, or NULL.
const QVFORMENTRY* QVFindForm(const QVFORMENTRY* forms, INT count, LONG id);
// User form ids: 257..512 except 66 (the A2 paper id).
inline bool QVIsUserForm(LONG id) { return id >= 257 && id <= 512 && id != 66; }
