// The printer's device halftone information as the settings dialogs hold it
// for one process: the current block (printer data "QVCurDevHTInfo"), the
// default block, and the change bits that say what must be written back.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"

#define QV_HTUI_COLOR_CHANGED 0x01   // a colour adjustment was accepted
#define QV_HTUI_DEVICE_CHANGED 0x10  // the current block differs from what the printer holds

// With a block, it replaces the default block; without, the default keeps
// its values and takes the pattern size of a 300 dpi device. Then the
// printer's stored block becomes the current one; when there is none, or it
// is not 132 bytes, the current block is the default and is marked changed.
void vGetDeviceHTData(HANDLE hPrinter, const DEVHTINFO* pDefault);
// Writes the current block as "QVCurDevHTInfo" (REG_BINARY, 132 bytes)
// when it is marked changed or force is set; the mark goes on success. TRUE
// when nothing had to be written or the write succeeded.
BOOL bSaveDeviceHTData(HANDLE hPrinter, BOOL force);

// For the dialogs that edit them, and for tests.
DEVHTINFO* QVCurDevHTInfo(void);
const DEVHTINFO* QVDefaultDevHTInfo(void);
DWORD QVHTUIFlags(void);
