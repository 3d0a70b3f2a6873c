// setup40's settings-access exports, as an outside program calls them: a
// request record naming the printer and carrying a current devmode of this
// driver, an item id and the item's block of words (for a set of items 10,
// 20, 40, 60, 150, 170 and 180 the value itself). The ids, blocks and
// results are those of nt351/ui/common/qvdd.h.
#pragma once
#include "platform/base/wintypes.h"

KRT_EXPORT LONG WINAPI QVDD_GetOrgDevMode(LPVOID a, LPVOID b);
KRT_EXPORT LONG WINAPI QVDD_GetDrivInfo(LPVOID request, LPVOID buffer);
KRT_EXPORT LONG WINAPI QVDD_GetCmdLevel(LPVOID request, INT item);
KRT_EXPORT LONG WINAPI QVDD_GetRange(LPVOID request, INT item, LPVOID block);
KRT_EXPORT LONG WINAPI QVDD_GetData(LPVOID request, INT item, LPVOID block);
KRT_EXPORT LONG WINAPI QVDD_SetData(LPVOID request, INT item, LPVOID value);
