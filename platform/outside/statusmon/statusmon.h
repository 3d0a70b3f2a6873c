// The printer's status monitor, an outside program the settings DLL starts
// for one printer (its path is the REG_SZ value "STMDtail" of
// HKEY_LOCAL_MACHINE\Software\ZARVO\MonHost\STMCommon). This stand-in does
// what the driver relies on and no more: started with
//     "<program>" /P "<printer>" /D "<driver>" /O "<port>" /M "<model>"
// it records the arguments it got, writes the printer-information block of
// that printer under HKEY_CURRENT_USER, and exits.
//
// What it reports comes from the report file of the state folder
// (statusmon/report), text lines of "<key> <values>":
//     sources <p0> <p1> ...    the paper loaded in each source (count = values)
//     cards <slots>            the font-card slots (an empty array when no card line follows)
//     card <state> <name>      one font-card entry (state in hexadecimal)
//     memory <kilobytes>
//     duplex <0 or 1>
// A key that is missing leaves its part out (count and offset 0, value 0).
// Without a report file it writes no block. Each run's arguments go to a
// new file statusmon/runs/<process id>, each argument followed by a NUL;
// the records of all but the last 16 runs are removed. "--help" shows the
// usage and the report's format; a command line of another form shows the
// usage on stderr. Exit status 0; 2 for a command line of another form or a
// report it cannot read, 3 when the block or the record cannot be written.
#pragma once
#include "platform/base/wintypes.h"

#define KRT_STATUSMON_KEY "Software\\ZARVO\\MonHost\\STMCommon"
#define KRT_STATUSMON_VALUE "STMDtail"
// %s: the printer's name, every backslash replaced by a comma.
#define KRT_PRINTERINFO_KEY "Software\\ZARVO\\Printers\\%s\\PrinterDriverData"
#define KRT_PRINTERINFO_VALUE "QVPrinterInfo"
#define KRT_PRINTERINFO_SIZE_VALUE "QVPrinterInfoSize"

// The block's header: little-endian u32 fields; the paper array (sources
// u32 papers) and the font-card array (slots entries) follow it, at the
// offsets the header gives.
#pragma pack(push, 1)
typedef struct KRT_PRINTERINFO {
  DWORD headerSize;     //  0  48
  DWORD version;        //  4  1
  DWORD reserved8[3];   //  8
  DWORD sourceCount;    // 20
  DWORD paperOffset;    // 24  0: no paper array
  DWORD cardSlots;      // 28
  DWORD cardOffset;     // 32  0: no font-card array
  DWORD memory;         // 36  kilobytes
  DWORD reserved40;     // 40
  DWORD duplex;         // 44  1: a duplex unit is installed
} KRT_PRINTERINFO;

typedef struct KRT_PRINTERINFO_CARD {
  DWORD state;          // detected: bits 31 and 16 set, low 16 bits 0
  CHAR name[32];        // ANSI
} KRT_PRINTERINFO_CARD;
#pragma pack(pop)

static_assert(sizeof(KRT_PRINTERINFO) == 48 && offsetof(KRT_PRINTERINFO, sourceCount) == 20 &&
              offsetof(KRT_PRINTERINFO, memory) == 36 && offsetof(KRT_PRINTERINFO, duplex) == 44);
static_assert(sizeof(KRT_PRINTERINFO_CARD) == 36);
