/*
 * Asks the enumeration for the size with no buffer, then allocates and reads, starting over with a
 * fresh block when the need has grown. A failed read releases its block. Only a successful one
 * hands it to the caller.
 */
#include "settings/formsread.h"

#include "platform/base/lasterror.h"

BOOL QVReadForms(HANDLE printer, PFN_QVEnumForms enumForms, size_t entrySize, PVOID (*alloc)(ULONG cb),
                 void (*release)(PVOID p), LPBYTE* forms, DWORD* returned) {
  *forms = nullptr;
  *returned = 0;
  DWORD needed = 0, count = 0;
  if (enumForms(printer, 1, nullptr, 0, &needed, &count)) return TRUE;  // no forms at all
  if (needed == 0) return FALSE;
  for (INT attempt = 0;; ++attempt) {
    auto* block = static_cast<LPBYTE>(alloc(needed));
    if (block == nullptr) return FALSE;
    // The read overwrites needed, so the size really allocated is kept for both checks below.
    const DWORD asked = needed;
    if (enumForms(printer, 1, block, asked, &needed, &count)) {
      if (static_cast<ULONGLONG>(count) * entrySize > asked) {
        release(block);
        return FALSE;
      }
      *forms = block;
      *returned = count;
      return TRUE;
    }
    release(block);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= asked || attempt == QV_FORMS_READ_TRIES - 1)
      return FALSE;
  }
}
