// Any bytes as the status monitor's block: read directly, and through the
// registry by the equipment check's comparison, update and paper look-up on
// a KRT-4100 record.
#include <cstring>

#include "nt40/ui/bidi40.h"
#include "platform/base/registry.h"
#include "platform/spooler/spooler.h"

namespace {

// Runs one input in two ways. The bytes first go straight to QVBIDIReadBlock, and an accepted
// block has its papers and cards read out up to the counts it reports. The same bytes are then
// stored as the printer's registry values, where the comparison, the update and the paper look-up
// work on one record kept for the whole run. The record's property block is put back at the end,
// so an update does not carry over into the next input.
constexpr char kPrinter[] = "fuzz KRT-4100";
constexpr char kKey[] = "Software\\ZARVO\\Printers\\fuzz KRT-4100\\PrinterDriverData";

PQVUIDATA TheRecord() {
  static PQVUIDATA r = [] {
    KrtCreatePrinter(kPrinter, "ZARVO KRT-4100 Advanced", nullptr);
    KrtSetPrinterDriverFiles(kPrinter, KRT_DRIVER_VERSION_NT40, "rendr40.dll", "rendr40.dll", "setup40.dll");
    WCHAR name[] = u"fuzz KRT-4100";
    HANDLE h = nullptr;
    OpenPrinterW(name, &h, nullptr);
    return FillUiData(h, nullptr, QV_UI_DEVICE);
  }();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  QVBIDIREPORT rep{};
  if (QVBIDIReadBlock(data, static_cast<DWORD>(size), &rep)) {
    // Volatile keeps the compiler from dropping reads whose results nothing else uses.
    volatile DWORD sum = 0;
    if (rep.hasPapers)
      for (DWORD i = 0; i < rep.sourceCount; ++i) sum = sum + QVBIDIPaper(&rep, i);
    if (rep.hasCards)
      for (DWORD i = 0; i < rep.cardSlots; ++i) {
        CHAR name[QV_BIDI_CARD_NAME + 1];
        QVBIDICardName(&rep, i, name);
        sum = sum + QVBIDICardState(&rep, i) + static_cast<DWORD>(std::strlen(name));
      }
  }
  PQVUIDATA r = TheRecord();
  if (r == nullptr) return 0;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return 0;
  // The stored size is the block's real length, so the two registry values agree.
  const DWORD n = static_cast<DWORD>(size);
  RegSetValueExA(key, QV_BIDI_VALUE_SIZE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4);
  RegSetValueExA(key, QV_BIDI_VALUE_BLOCK, 0, REG_BINARY, data, n);
  RegCloseKey(key);
  QVDEVPROPERTY keep;
  std::memcpy(&keep, r->pProperty, sizeof keep);
  QVBIDICompare(r);
  QVBIDIModify(r);
  for (WORD source : {1, 2, 4, 7}) {
    WORD paper = 0;
    QVBIDIGetSrcPaperID(r, source, &paper);
  }
  std::memcpy(r->pProperty, &keep, sizeof keep);
  return 0;
}
