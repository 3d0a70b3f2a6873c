// The printer's font-substitution table: reading and writing its two
// printer-data values.
#include "settings/ttstable.h"

#include <vector>

#include "platform/base/globalmem.h"
#include "platform/spooler/spooler.h"

namespace {

void* GlobalZeroed(DWORD cb) { return GlobalAlloc(GPTR, cb); }
void GlobalRelease(void* p) { GlobalFree(p); }

LPWSTR Name(const char16_t* literal) { return const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(literal)); }

}  // namespace

// The initialisers must stay in the order of the struct's members: read, allocate, release. GPTR
// memory is fixed, so the handle GlobalAlloc returns is itself the pointer and can go straight
// back to GlobalFree.
const QVTTSIO QVTTSUserIO = {GetPrinterDataW, GlobalZeroed, GlobalRelease};

INT QVReadTTSTable(const QVTTSIO* io, HANDLE hPrinter, PQVTTSENTRY* table, DWORD* count) {
  *table = nullptr;
  *count = 0;
  BYTE raw[4] = {};
  DWORD type = 0, needed = 0;
  if (io->getData(hPrinter, Name(QV_REG_TTS_COUNT), &type, raw, sizeof raw, &needed) != ERROR_SUCCESS ||
      needed != sizeof raw)
    return QV_TTS_NONE;
  // Lowest byte first: 01 02 00 00 gives 1 + 512 = 513. The top byte is widened to DWORD before
  // its shift, so a value of 80h or more does not land in the sign bit of an int.
  const DWORD c = static_cast<DWORD>(raw[0] | raw[1] << 8 | raw[2] << 16) | static_cast<DWORD>(raw[3]) << 24;
  if (c == 0) return QV_TTS_NONE;
  // Checked before the multiplication: at most 4096 x 128 = 524288 bytes are asked for, so the
  // product cannot wrap.
  if (c > QV_TTS_MAX_ENTRIES) return QV_TTS_BROKEN;
  const DWORD bytes = c * sizeof(QVTTSENTRY);
  auto* entries = static_cast<PQVTTSENTRY>(io->alloc(bytes));
  if (entries == nullptr) return QV_TTS_BROKEN;
  needed = 0;
  if (io->getData(hPrinter, Name(QV_REG_TTS_TABLE), &type, reinterpret_cast<LPBYTE>(entries), bytes, &needed) !=
          ERROR_SUCCESS ||
      needed != bytes) {
    io->release(entries);
    return QV_TTS_BROKEN;
  }
  *table = entries;
  *count = c;
  return QV_TTS_HELD;
}

BOOL QVWriteTTSTable(HANDLE hPrinter, const QVTTSENTRY* table, DWORD count, INT emptyRule) {
  const QVTTSENTRY blank{};
  if (count == 0) {
    if (emptyRule != QV_TTS_EMPTY_BLANK) return TRUE;
    // From here the single zeroed entry takes the ordinary path. It is a local of the whole
    // function, so the pointer holds until the return.
    table = &blank;
    count = 1;
  }
  // The null test comes after the empty rule, so a caller with a count of 0 may pass a null table.
  if (count > QV_TTS_MAX_ENTRIES || table == nullptr) return FALSE;
  // The table as it is now, to put back should the count fail.
  DWORD type = REG_BINARY, needed = 0;
  // A call without a buffer asks for the size alone. A missing value is a valid start; another
  // error stops the write while nothing has changed yet, because there would be no old table to
  // put back.
  const DWORD probe = GetPrinterDataW(hPrinter, Name(QV_REG_TTS_TABLE), &type, nullptr, 0, &needed);
  const bool had = probe == ERROR_MORE_DATA || probe == ERROR_SUCCESS;
  if (!had && probe != ERROR_FILE_NOT_FOUND) return FALSE;
  std::vector<BYTE> before(had ? needed : 0);
  if (!before.empty() &&
      (GetPrinterDataW(hPrinter, Name(QV_REG_TTS_TABLE), &type, before.data(), needed, &needed) != ERROR_SUCCESS ||
       needed != before.size()))
    return FALSE;
  // The spooler copies what it stores; nothing writes through the pointer.
  auto* data = reinterpret_cast<LPBYTE>(const_cast<QVTTSENTRY*>(table));
  if (SetPrinterDataW(hPrinter, Name(QV_REG_TTS_TABLE), REG_BINARY, data, count * sizeof(QVTTSENTRY)) !=
      ERROR_SUCCESS)
    return FALSE;
  DWORD c = count;
  if (SetPrinterDataW(hPrinter, Name(QV_REG_TTS_COUNT), REG_DWORD, reinterpret_cast<LPBYTE>(&c), sizeof c) ==
      ERROR_SUCCESS)
    return TRUE;
  // The old bytes go back under the type they were read with, which need not be REG_BINARY.
  if (had)
    SetPrinterDataW(hPrinter, Name(QV_REG_TTS_TABLE), type, before.data(), static_cast<DWORD>(before.size()));
  else
    DeletePrinterDataW(hPrinter, Name(QV_REG_TTS_TABLE));
  return FALSE;
}
