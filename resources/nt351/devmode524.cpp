// The default devmode images (resource 524): one complete 1316-byte
// QVDEVMODE351 per model with the values a new printer starts from.
#include <cstring>

#include "resources/res351.h"
#include "settings/devmode.h"
#include "settings/qvres.h"

namespace {

// The model's papers in its order (standard papers, then further papers):
// each paper's output paper for fit-to-page printing starts as itself.
const WORD kPapers[] = {9, 13, 11, 1, 6, 5, 7, 14, 37, 20, 27, 28, 31, 34, 515, 516, 518,
                        12, 8, 517, 66, 3, 256};
// Standard sources then optional sources, as the tray paper table lists them.
const WORD kSources[] = {1, 7, 3, 2};

// Clears the whole field first, so a shorter text is padded with NULs. A text of chars characters
// or more is cut and leaves no terminator; the longer model name has 24 characters and fits the 32
// of szModelName.
void Wide(WCHAR* field, size_t chars, const char* text) {
  std::memset(field, 0, chars * sizeof(WCHAR));
  // Going through unsigned char stops sign extension where char is signed: byte 0xF3 becomes
  // 0x00F3, not 0xFFF3.
  for (size_t i = 0; i < chars && text[i]; ++i) field[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
}

// Starts from zero, so a field not set here or by QVInitStampRec is 0 in the image. The models
// differ only in name, stored twice, and memoryKB.
QVDEVMODE351 Default(const char* modelName, DWORD memoryKB) {
  QVDEVMODE351 d;
  std::memset(&d, 0, sizeof d);
  Wide(d.dm.dmDeviceName, CCHDEVICENAME, modelName);
  d.dm.dmSpecVersion = QV_SPEC_VERSION;
  d.dm.dmDriverVersion = QV_DRIVER_VERSION;
  d.dm.dmSize = QV_DEVMODE_PUBLIC;
  d.dm.dmDriverExtra = QV_DEVMODE_EXTRA;
  d.dm.dmFields = QV_DEFAULT_DMFIELDS;
  d.dm.dmOrientation = DMORIENT_PORTRAIT;
  d.dm.dmPaperSize = DMPAPER_A4;
  d.dm.dmPaperLength = 2970;
  d.dm.dmPaperWidth = 2100;
  d.dm.dmScale = 100;
  d.dm.dmCopies = 1;
  d.dm.dmDefaultSource = DMBIN_AUTO;
  d.dm.dmPrintQuality = DMRES_HIGH;
  d.dm.dmColor = 1;
  d.dm.dmDuplex = DMDUP_SIMPLEX;
  Wide(d.dm.dmFormName, CCHFORMNAME, "A4 210 x 297 mm");
  d.dm.dmLogPixels = 600;
  d.dm.dmBitsPerPel = 1;

  d.dwCompress = 1;
  d.dwZoomPaper = DMPAPER_A4;
  // Slot i belongs to the i-th paper of the model descriptor, so kPapers has to keep the order of
  // kStdPapers and kExtPapers in model514.cpp: 17 + 6 = 23 slots.
  for (size_t i = 0; i < sizeof kPapers / sizeof *kPapers; ++i) d.dwOutPaper[i] = kPapers[i];
  d.dwUserUnit = 1;
  // A4 in dots at 600 dpi: 210 mm / 25.4 * 600 = 4960.6, and 297 mm gives 7015.7.
  d.dwUserWidth = 4960;
  d.dwUserLength = 7016;
  d.dwFontSubst = 2;
  d.dwTrayCount = sizeof kSources / sizeof *kSources;
  for (size_t i = 0; i < sizeof kSources / sizeof *kSources; ++i) d.TrayPaper[i].wSource = kSources[i];
  d.ca.caSize = sizeof(COLORADJUSTMENT);
  d.ca.caRedGamma = d.ca.caGreenGamma = d.ca.caBlueGamma = 20000;
  d.ca.caReferenceWhite = 10000;
  d.wOverlayNo = 2;
  // Equal to sDefMemory in model514.cpp and to the first memory choice there: 8 * 512 = 4096 and
  // 16 * 512 = 8192.
  d.dwMemory = memoryKB;
  d.dwTTCache = 1;
  d.sFsDensity = 2;
  d.sFsBright = 3;
  d.dwHighSpeed = 1;
  d.dwJobRI = 1;
  d.dwUserForms = 1;
  d.wZoomX = d.wZoomY = 100;
  d.dwPagesPerSheet = 2;
  d.wDensity = 3;
  d.Panel.wTrayPaper = DMPAPER_A4;
  d.Panel.wTimeOut = 60;
  d.Panel.wBidi = 1;
  Wide(d.szModelName, 32, modelName);
  d.wOverlayKind = 1;
  d.wFormLevel = 3;
  d.dwZoomMode = 1;
  d.dwFitPlace = 1;
  QVInitStampRec(&d.Stamp);
  std::memcpy(d.szDllName, "DLLName32=setup351.DLL", sizeof "DLLName32=setup351.DLL");
  d.wOutTray = 1;
  return d;
}

}  // namespace

KRT_RES351_PART(devmode524) {
  const QVDEVMODE351 m1 = Default("ZARVO KRT-4100 Advanced", 4096);
  const QVDEVMODE351 m2 = Default("ZARVO KRT-T2200 Advanced", 8192);
  KrtRes351AddBytes(set, QVRES_DEVMODE, QV_MODEL_KRT4100, &m1, sizeof m1);
  KrtRes351AddBytes(set, QVRES_DEVMODE, QV_MODEL_KRT2200, &m2, sizeof m2);
}
