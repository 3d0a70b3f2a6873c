// The system halftone user interface as its callers meet it: a library of
// its own ("htui.dll", the platform's libhtui.so) that a settings DLL loads
// by name and calls through two exports, each a modal dialog on the
// headless dialog layer:
//
//   HTUI_ColorAdjustment (caller title, default picture, picture title,
//   colour adjustment, monochrome only, update permission) shows the
//   fields of a COLORADJUSTMENT under the caller's title and, with update
//   permission, lets the user change them; OK writes them into the block.
//   HTUI_DeviceColorAdjustment (device name, adjustment data) does the same
//   for a device's DEVHTINFO: the adjustable block when there is one, else
//   the default block, shown without a way to change it.
//
// Both return 1 when the user ended a dialog that may change the values
// with OK, and 0 otherwise (Cancel, or a dialog that only showed them); -1
// for missing arguments or a dialog that cannot be made. A value outside its range, or a field
// that is no number, is refused on OK with a message box naming the field,
// and the dialog stays open with the focus on that field.
//
// The fields are edit controls with ids KRT_HTUI_FIELD(i), in the order of
// the tables below; OK and Cancel are IDOK and IDCANCEL.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/gditypes.h"

#define KRT_HTUI_DLL "htui.dll"

#define KRT_HTUI_FIELD(i) (100 + (i))

// Fields of the colour-adjustment dialog.
enum KRT_HTUI_COLOR_FIELD {
  KRT_HTUI_CA_ILLUMINANT,   // 0 .. 8
  KRT_HTUI_CA_RED_GAMMA,    // 2500 .. 65000 (1/10000)
  KRT_HTUI_CA_GREEN_GAMMA,
  KRT_HTUI_CA_BLUE_GAMMA,
  KRT_HTUI_CA_REF_BLACK,    // 0 .. 4000
  KRT_HTUI_CA_REF_WHITE,    // 6000 .. 10000
  KRT_HTUI_CA_CONTRAST,     // -100 .. 100
  KRT_HTUI_CA_BRIGHTNESS,
  KRT_HTUI_CA_COLORFULNESS,
  KRT_HTUI_CA_RED_GREEN_TINT,
  KRT_HTUI_CA_FIELDS
};

// The device dialog shows the 33 u32 values of a DEVHTINFO in their
// stored order (flags, pattern size, device pixel size, the seven x, y, Y
// triples, the three gammas, the six dyes), each 0 .. 4294967295.
#define KRT_HTUI_DEVICE_FIELDS 33

#define DEVHTADJF_COLOR_DEVICE 0x00000001

// What a settings DLL hands the device dialog. An in-process record: the
// pointers are native.
typedef struct DEVHTADJDATA {
  DWORD DeviceFlags;      // DEVHTADJF_*
  DWORD DeviceXDPI;
  DWORD DeviceYDPI;
  PDEVHTINFO pDefHTInfo;  // the device's default values
  PDEVHTINFO pAdjHTInfo;  // the values the user may change; NULL: shown only
} DEVHTADJDATA, *PDEVHTADJDATA;

typedef LONG(APIENTRY* PFN_HTUI_ColorAdjustment)(LPSTR pCallerTitle, HANDLE hDefDIB, LPSTR pDefDIBTitle,
                                                  PCOLORADJUSTMENT pColorAdjustment, BOOL ShowMonochromeOnly,
                                                  BOOL UpdatePermission);
typedef LONG(APIENTRY* PFN_HTUI_DeviceColorAdjustment)(LPSTR pDeviceName, PDEVHTADJDATA pDevHTAdjData);
