// The public device-mode record at the dmSpecVersion the NT 3.51
// generation uses (0x320): 188 bytes wide, 124 bytes narrow. A driver's
// private bytes (dmDriverExtra of them) follow the public part directly.
#pragma once

#include "platform/base/wintypes.h"

// Counts characters, not bytes: the same 32 takes 64 bytes in the wide record and 32 in the narrow
// one.
#define CCHDEVICENAME 32
#define CCHFORMNAME 32

#define DM_SPECVERSION_300 0x300
#define DM_SPECVERSION_30A 0x30A
#define DM_SPECVERSION_320 0x320
#define DM_SPECVERSION_400 0x400
#define DM_SPECVERSION_401 0x401

// dmFields bits.
#define DM_ORIENTATION 0x00000001
// Each bit is a separate power of two, so a record's dmFields is an OR of them: orientation with
// paper size is 0x1 | 0x2 = 0x3.
#define DM_PAPERSIZE 0x00000002
#define DM_PAPERLENGTH 0x00000004
#define DM_PAPERWIDTH 0x00000008
#define DM_SCALE 0x00000010
#define DM_COPIES 0x00000100
#define DM_DEFAULTSOURCE 0x00000200
#define DM_PRINTQUALITY 0x00000400
#define DM_COLOR 0x00000800
#define DM_DUPLEX 0x00001000
#define DM_YRESOLUTION 0x00002000
#define DM_TTOPTION 0x00004000
#define DM_COLLATE 0x00008000
#define DM_FORMNAME 0x00010000

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMDUP_SIMPLEX 1
#define DMDUP_VERTICAL 2
#define DMDUP_HORIZONTAL 3
// These are negative so that dmPrintQuality can hold either one of them or a positive resolution
// in dots per inch; test the sign before using the value as a resolution.
#define DMRES_DRAFT (-1)
#define DMRES_LOW (-2)
#define DMRES_MEDIUM (-3)
#define DMRES_HIGH (-4)

// Paper sources (dmDefaultSource).
#define DMBIN_UPPER 1
#define DMBIN_LOWER 2
#define DMBIN_MIDDLE 3
#define DMBIN_MANUAL 4
#define DMBIN_ENVELOPE 5
#define DMBIN_ENVMANUAL 6
#define DMBIN_AUTO 7

// Paper ids (dmPaperSize) the package names.
#define DMPAPER_LETTER 1
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMPAPER_A5 11
#define DMPAPER_USER 256

#pragma pack(push, 1)
// Byte packing keeps the layout free of padding and lets the record be laid over a buffer at any
// address. Members must keep their order and width, since other code finds them by offset.
typedef struct devicemodeW {
  WCHAR dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  // Private bytes are found by adding dmSize to the record's start, so a wide record with dmSize
  // 188 and dmDriverExtra 40 spans 228 bytes.
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  SHORT dmOrientation;
  SHORT dmPaperSize;
  SHORT dmPaperLength;
  SHORT dmPaperWidth;
  SHORT dmScale;
  SHORT dmCopies;
  SHORT dmDefaultSource;
  SHORT dmPrintQuality;
  SHORT dmColor;
  SHORT dmDuplex;
  SHORT dmYResolution;
  SHORT dmTTOption;
  SHORT dmCollate;
  WCHAR dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
} DEVMODEW, *PDEVMODEW, *LPDEVMODEW;

// Same members in the same order, but with one-byte characters: each name array is 32 bytes
// shorter, so dmFields falls at 40 instead of 72 and the whole is 188 - 64 = 124 bytes.
typedef struct devicemodeA {
  BYTE dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  SHORT dmOrientation;
  SHORT dmPaperSize;
  SHORT dmPaperLength;
  SHORT dmPaperWidth;
  SHORT dmScale;
  SHORT dmCopies;
  SHORT dmDefaultSource;
  SHORT dmPrintQuality;
  SHORT dmColor;
  SHORT dmDuplex;
  SHORT dmYResolution;
  SHORT dmTTOption;
  SHORT dmCollate;
  BYTE dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
} DEVMODEA, *PDEVMODEA, *LPDEVMODEA;
#pragma pack(pop)

static_assert(sizeof(DEVMODEW) == 188, "public wide devmode of version 0x320");
// Pins the offsets, because two compensating changes could leave the total size right. For
// example, dmFormName starts at 76 + 13 * 2 = 102 and ends at 102 + 64 = 166, where dmLogPixels
// begins.
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64 && offsetof(DEVMODEW, dmFields) == 72 &&
              offsetof(DEVMODEW, dmOrientation) == 76 && offsetof(DEVMODEW, dmPaperSize) == 78 &&
              offsetof(DEVMODEW, dmCopies) == 86 && offsetof(DEVMODEW, dmDefaultSource) == 88 &&
              offsetof(DEVMODEW, dmPrintQuality) == 90 && offsetof(DEVMODEW, dmDuplex) == 94 &&
              offsetof(DEVMODEW, dmFormName) == 102 && offsetof(DEVMODEW, dmLogPixels) == 166 &&
              offsetof(DEVMODEW, dmBitsPerPel) == 168 && offsetof(DEVMODEW, dmDisplayFrequency) == 184);
static_assert(sizeof(DEVMODEA) == 124 && offsetof(DEVMODEA, dmFormName) == 70 &&
              offsetof(DEVMODEA, dmLogPixels) == 102);

// The unsuffixed names are wide unconditionally, with no UNICODE switch; code holding a narrow
// record must name DEVMODEA.
typedef DEVMODEW DEVMODE;
typedef PDEVMODEW PDEVMODE;
typedef LPDEVMODEW LPDEVMODE;
