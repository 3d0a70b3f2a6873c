// QVDEVPROPERTY: the per-printer equipment and panel record of the NT 4.0
// generation, 848 bytes, version 2.11, stored as printer data
// "QVDeviceProperty". Older stored forms: 728 bytes (1.00 to 1.04) and 828
// bytes (1.10 to 2.03).
#pragma once
#include "settings/nt40/qvmodel40.h"
#include "platform/base/wintypes.h"

#define QV40_PROPERTY_VERSION 0x20B
#define QV40_PROPERTY_SIZE 848
#define QV40_PROPERTY_SIZE_100 728
#define QV40_PROPERTY_SIZE_110 828
#define QV40_PROPERTY_SOURCES 10
#define QV40_REG_PROPERTY u"QVDeviceProperty"
#define QV40_UNIT_DUPLEX 0x0001
#define QV40_PANEL_OFFSET 748
#define QV40_PANEL_SIZE 96

#pragma pack(push, 1)
typedef struct QVPROPSOURCE {
  WORD wSource;           //  0
  WORD wFormId;           //  2  paper loaded, 0 none
  WCHAR szFormName[32];   //  4
} QVPROPSOURCE;

typedef struct QVDEVPROPERTY {
  WORD version;                 //   0
  WORD modelId;                 //   2
  WORD fontCardCount;           //   4
  WORD fontCards[5];            //   6
  WORD fontCardSlots;           //  16
  WORD reserved18;              //  18
  DWORD memoryInstalled;        //  20  kilobytes
  DWORD memoryTotal;            //  24
  WORD optSourceCount;          //  28
  WORD optSources[5];           //  30
  WORD sourceCount;             //  40
  WORD sourceEntryCount;        //  42
  QVPROPSOURCE sources[QV40_PROPERTY_SOURCES];  // 44
  WORD unitFlags;               // 724
  WORD optTrayCount;            // 726
  WORD optTrays[10];            // 728
  WCHAR printerName[32];        // 748
  WORD panelWords[6];           // 812
  BYTE panelValues[20];         // 824
  WORD word844;                 // 844
  WORD word846;                 // 846
} QVDEVPROPERTY, *PQVDEVPROPERTY;
#pragma pack(pop)

static_assert(sizeof(QVPROPSOURCE) == 68);
static_assert(sizeof(QVDEVPROPERTY) == QV40_PROPERTY_SIZE);
static_assert(offsetof(QVDEVPROPERTY, fontCardSlots) == 16 && offsetof(QVDEVPROPERTY, memoryInstalled) == 20 &&
              offsetof(QVDEVPROPERTY, optSourceCount) == 28 && offsetof(QVDEVPROPERTY, sourceCount) == 40 &&
              offsetof(QVDEVPROPERTY, sources) == 44 && offsetof(QVDEVPROPERTY, unitFlags) == 724 &&
              offsetof(QVDEVPROPERTY, optTrays) == 728 && offsetof(QVDEVPROPERTY, printerName) == QV40_PANEL_OFFSET &&
              offsetof(QVDEVPROPERTY, panelWords) == 812 && offsetof(QVDEVPROPERTY, panelValues) == 824 &&
              offsetof(QVDEVPROPERTY, word844) == 844);

// The default record from resource 524 and the model; nothing is built
// (the record untouched) without the resource.
void QVGetDefProperty(HANDLE module, PQVDEVPROPERTY prop, const QVMODELINFO40* model, const QVFORMBASE40* formBase);
void QVLocGetDefProperty(PQVDEVPROPERTY prop, const QVMODELINFO40* model);
// The source a job of this paper is fed from: the devmode's source when its
// tray holds the paper, else the first tray that holds it, else the first
// tray holding any paper; the devmode's source when no tray is listed.
LONG QVChangeSource(const QVDEVPROPERTY* property, const struct QVDEVMODE40* pdm, LONG paperId,
                    const QVMODELINFO40* model);
// Reads "QVDeviceProperty" and converts it; FALSE when it is missing, empty
// or unreadable.
BOOL QVGetPrinterData(HANDLE hPrinter, PQVDEVPROPERTY prop);
// Converts a stored value of storedSize bytes into the current record (the
// bytes a short value lacks count as 0). 1.
INT QVMergeOldProperty(PQVDEVPROPERTY prop, const void* stored, DWORD storedSize);
void QVValidateProperty(HANDLE module, const QVMODELINFO40* model, PQVDEVPROPERTY prop, HANDLE hPrinter,
                        const QVFORMBASE40* formBase);
void QVValidateOPSList(const QVMODELINFO40* model, PQVDEVPROPERTY prop);
void QVValidateOFCList(const QVMODELINFO40* model, PQVDEVPROPERTY prop);
void QVValidateMemory(const QVMODELINFO40* model, PQVDEVPROPERTY prop);
void QVLocValidateProperty(const QVMODELINFO40* model, PQVDEVPROPERTY prop, const QVFORMBASE40* formBase);

// The record a job or a settings request works with: the printer's stored
// record validated, else the model default; then the printer's name
// (PRINTER_INFO_2) into the name field when it fits with its terminator (at
// most 31 characters): a longer name leaves the field as it was. The panel
// settings behind the name are not touched.
// The printer's name into the record's name field when it fits with its
// terminator (at most 31 characters); FALSE, the field as it was, otherwise.
BOOL QVSetPropertyPrinterName(HANDLE hPrinter, PQVDEVPROPERTY prop);
void QVLoadDeviceProperty(HANDLE module, const QVMODELINFO40* model, const QVFORMBASE40* formBase, HANDLE hPrinter,
                          PQVDEVPROPERTY prop);
