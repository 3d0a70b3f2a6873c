// The printer's device halftone information as the settings dialogs hold it
// for one process: the current block (printer data "QVCurDevHTInfo"), the
// default block, and the change bits that say what must be written back;
// and the calls into the system halftone user interface ("htui.dll",
// loaded by name for each call and freed after it).
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/gditypes.h"
#include "platform/ui/htui.h"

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

// The system colour-adjustment dialog on the block, under the ANSI title;
// monochrome only unless colour is set; the user may change the block only
// with permission. The dialog's result (1 or more: accepted, and
// QV_HTUI_COLOR_CHANGED is set); -1 when the halftone interface cannot be
// loaded.
LONG vDoColorAdjUI(LPSTR title, PCOLORADJUSTMENT pca, BOOL colour, BOOL permission);
// The system device-halftone dialog for the ANSI device name: with
// permission on the current block (the default block as its default),
// without it the current block is only shown. The dialog's result (1 or
// more: the current block changed and is marked QV_HTUI_DEVICE_CHANGED);
// -1 when the halftone interface cannot be loaded.
LONG vDoDeviceHTDataUI(LPSTR deviceName, BOOL colour, BOOL permission);

// For the dialogs that edit them, and for tests.
DEVHTINFO* QVCurDevHTInfo(void);
const DEVHTINFO* QVDefaultDevHTInfo(void);
DWORD QVHTUIFlags(void);
// The blocks and change bits back to their start (the built-in default, no
// change marked).
void QVResetHTUIState(void);
