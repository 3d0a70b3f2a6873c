// Building the NT 3.51 devmode from the model default, naming its form,
// reading it from the printer and taking over installation fields.
#include "settings/devmode.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/spooler/spooler.h"
#include "settings/modelwalk.h"
#include "settings/olddevmode.h"
#include "settings/qvcommon.h"
#include "settings/qvres.h"
#include "settings/userforms.h"

namespace {

// The limit counts bytes, as QVWStrlen does, not characters: a name of 32 two-byte characters
// makes 64 bytes and passes, one of 33 makes 66 and is refused. Buffers handed to CopyName
// therefore need room for 33 characters, the terminator included.
constexpr INT kNameBytesLimit = 65;  // a name of 65 bytes or more is refused

// Both header readers share the size-query-then-read pattern.
LPBYTE ReadPrinter2(HANDLE hPrinter) {
  DWORD needed = 0;
  // The query with no buffer is expected to fail for lack of room and so yield the size. A
  // success, another error or a size of zero leaves nothing to read.
  if (GetPrinterW(hPrinter, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return nullptr;
  auto* block = static_cast<LPBYTE>(GlobalAlloc(GPTR, needed));
  if (block == nullptr) return nullptr;
  if (!GetPrinterW(hPrinter, 2, block, needed, &needed)) {
    GlobalFree(block);
    return nullptr;
  }
  // The caller owns the block and frees it with GlobalFree. The record's string and devmode
  // pointers lead into this same block, so whatever is needed must be copied out first.
  return block;
}

LPBYTE ReadDriver2(HANDLE hPrinter) {
  DWORD needed = 0;
  if (GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      needed == 0)
    return nullptr;
  auto* block = static_cast<LPBYTE>(GlobalAlloc(GPTR, needed));
  if (block == nullptr) return nullptr;
  if (!GetPrinterDriverW(hPrinter, nullptr, 2, block, needed, &needed)) {
    GlobalFree(block);
    return nullptr;
  }
  return block;
}

INT CopyName(LPCWSTR name, LPWSTR buffer) {
  if (name == nullptr || buffer == nullptr || QVWStrlen(name) >= kNameBytesLimit) return 0;
  QVWStrcpy(buffer, name);
  return 1;
}

// An older or foreign record goes through the converter only when the block
// really holds the bytes its header claims; the output changes only when the
// conversion succeeds.
INT Convert(HANDLE hPrinter, const BYTE* old, SIZE_T size, PQVDEVMODE351 pdm) {
  if (size < offsetof(DEVMODEW, dmFields)) return 0;
  DEVMODEW head;
  std::memcpy(&head, old, offsetof(DEVMODEW, dmFields));
  // Both sizes are added as size_t, so the sum of the two WORDs cannot wrap: a header claiming 148
  // + 500 bytes in a block of 600 is refused. The public part must also reach dmFields, or the
  // header just read would not be the record's own.
  if (size_t(head.dmSize) + head.dmDriverExtra > size || head.dmSize < offsetof(DEVMODEW, dmFields)) return 0;
  auto* tmp = static_cast<PQVDEVMODE351>(GlobalAlloc(GPTR, sizeof(QVDEVMODE351)));
  if (tmp == nullptr) return 0;
  // The converter works on a copy that starts with the caller's current values, so a conversion
  // that stops halfway leaves pdm as it was.
  std::memcpy(tmp, pdm, sizeof *tmp);
  INT ok = QVMergeOldDevmodeEx(tmp, old, static_cast<DWORD>(size), hPrinter);
  if (ok == 1) std::memcpy(pdm, tmp, sizeof *tmp);
  GlobalFree(tmp);
  return ok == 1 ? 1 : 0;
}

// dmFormName is written only when its contents change.
void SetFormName(PQVDEVMODE351 pdm, LPCWSTR name) {
  // The field starts zeroed and takes at most 31 characters, so it stays terminated and the
  // comparison of the whole field does not trip over leftovers behind a shorter name.
  WCHAR field[CCHFORMNAME] = {};
  for (INT i = 0; i < CCHFORMNAME - 1 && name[i]; ++i) field[i] = name[i];
  if (std::memcmp(field, pdm->dm.dmFormName, sizeof field) != 0)
    std::memcpy(pdm->dm.dmFormName, field, sizeof field);
}

// Id 66 is kept out even where the range spans it, so QVSetFormName names it from the string table
// and not from the form list.
bool IsUserForm(INT paper) {
  return paper >= QV_PAPER_FORM_FIRST && paper <= QV_PAPER_FORM_LAST && paper != 66;
}

}  // namespace

INT QVGetPrinterName(HANDLE hPrinter, LPWSTR buffer) {
  LPBYTE block = ReadPrinter2(hPrinter);
  if (block == nullptr) return 0;
  INT ok = CopyName(reinterpret_cast<PRINTER_INFO_2W*>(block)->pPrinterName, buffer);
  GlobalFree(block);
  return ok;
}

INT QVGetPrinterInfo(HANDLE hPrinter, LPWSTR buffer) {
  LPBYTE block = ReadDriver2(hPrinter);
  if (block == nullptr) return 0;
  INT ok = CopyName(reinterpret_cast<DRIVER_INFO_2W*>(block)->pName, buffer);
  GlobalFree(block);
  return ok;
}

// chars is the buffer's size with the terminator counted: a path of 10 characters needs chars of
// at least 11. On failure the buffer is left untouched.
INT QVReadDriverConfig(HANDLE hPrinter, LPWSTR buffer, INT chars) {
  LPBYTE block = ReadDriver2(hPrinter);
  if (block == nullptr) return 0;
  LPCWSTR path = reinterpret_cast<DRIVER_INFO_2W*>(block)->pConfigFile;
  // A path that does not fit is refused rather than cut: a cut path names
  // another file.
  const INT n = path != nullptr ? QVWStrlen(path) / 2 : 0;  // characters
  const INT ok = path != nullptr && buffer != nullptr && n < chars ? 1 : 0;
  if (ok) std::memcpy(buffer, path, static_cast<size_t>(n + 1) * sizeof(WCHAR));
  GlobalFree(block);
  return ok;
}

// Everything that can fail (the resource, its size, the printer's name, the DLL name) is settled
// before the first write to pdm, so a return of 0 leaves the caller's record unchanged. Keep new
// steps that can fail above the copy.
INT QVGetDefDevmode(PQVDEVMODE351 pdm, const QVMODELINFO* model, HANDLE hPrinter) {
  if (pdm == nullptr || model == nullptr) return 0;
  auto* res = static_cast<const BYTE*>(QVGetResource(model->sModelID, QVRES_DEVMODE));
  if (res == nullptr) return 0;
  // The whole structure is copied out of the resource below, so a block of any other size is
  // refused.
  const bool whole = GlobalSize(const_cast<BYTE*>(res)) == sizeof(QVDEVMODE351);
  WCHAR name[CCHDEVICENAME + 1] = {};
  if (!whole || !QVGetPrinterName(hPrinter, name)) {
    GlobalFree(const_cast<BYTE*>(res));
    return 0;
  }
  LPSTR dll = QVUnicodeToMultibyte(QV_UI_DLL_NAME);
  if (dll == nullptr) {
    GlobalFree(const_cast<BYTE*>(res));
    return 0;
  }
  std::memcpy(pdm, res, sizeof *pdm);
  GlobalFree(const_cast<BYTE*>(res));

  // A name of 32 characters fills the field without a terminator.
  std::memset(pdm->dm.dmDeviceName, 0, sizeof pdm->dm.dmDeviceName);
  for (INT i = 0; i < CCHDEVICENAME && name[i]; ++i) pdm->dm.dmDeviceName[i] = name[i];
  pdm->dm.dmDriverVersion = QV_DRIVER_VERSION;
  pdm->dm.dmSpecVersion = QV_SPEC_VERSION;
  pdm->dm.dmSize = QV_DEVMODE_PUBLIC;
  pdm->dm.dmDriverExtra = QV_DEVMODE_EXTRA;
  pdm->dm.dmPaperSize = 0;  // validation puts the model's default paper here

  pdm->dwMemory = static_cast<DWORD>(model->sDefMemory);
  // Both option counts are cleared before their validators see the record, so counts stored in the
  // resource do not carry over.
  pdm->lFontCardCount = 0;
  QVValidateOFCList(model, pdm);
  pdm->lOptSourceCount = 0;
  QVValidateOPSList(model, pdm);

  WORD ids[QV_TRAY_PAPERS];
  INT n = QVModelSources(model, false, ids, QV_TRAY_PAPERS);
  // The second call appends behind the first and is told only the room left: after 3 ids from the
  // first, it writes from ids[3] on.
  n += QVModelSources(model, true, ids + n, QV_TRAY_PAPERS - n);
  std::memset(pdm->TrayPaper, 0, sizeof pdm->TrayPaper);
  for (INT i = 0; i < n; ++i) pdm->TrayPaper[i].wSource = ids[i];
  pdm->dwTrayCount = static_cast<DWORD>(n);

  pdm->wOutTrayCount = 0;
  std::memset(pdm->wOutTrays, 0, sizeof pdm->wOutTrays);
  pdm->wOutTray = 1;

  std::memset(pdm->szDllName, 0, sizeof pdm->szDllName);
  std::string entry = std::string(QV_DLLNAME_PREFIX) + dll;
  // One byte less than the field is copied at most, so a long entry is cut and the zero from the
  // memset still ends it.
  std::memcpy(pdm->szDllName, entry.c_str(), std::min(entry.size(), sizeof pdm->szDllName - 1));
  GlobalFree(dll);
  return 1;
}

// A user form takes its name from the form list, any other paper from the string table; the text
// for a user-defined size is the last resort. Returns 0 only when no text is found, and a null pdm
// counts as success.
INT QVSetFormName(const QVMODELINFO* model, PQVDEVMODE351 pdm, HANDLE hPrinter) {
  if (pdm == nullptr) return 1;
  const INT paper = pdm->dm.dmPaperSize;
  if (IsUserForm(paper)) {
    INT count = 0;
    PQVFORMENTRY forms = QVGetFormBase(hPrinter, model, &count);
    if (forms != nullptr) {
      // Form ids follow the order of the list: QV_PAPER_FORM_FIRST is entry 0, the next id entry
      // 1. An id past the list's end falls through to the string table.
      const INT index = paper - QV_PAPER_FORM_FIRST;
      INT done = 0;
      if (index < count) {
        LPWSTR wide = QVMultibyteToUnicode(forms[index].szName);
        if (wide != nullptr) {
          SetFormName(pdm, wide);
          GlobalFree(wide);
          done = 1;
        }
      }
      GlobalFree(forms);
      if (done) return 1;
    }
  }
  WCHAR text[CCHFORMNAME] = {};
  // A negative paper id names no paper string (it would land on unrelated
  // strings below the paper range).
  INT len = paper >= 0 ? QVLoadStringW(QVGetModule(), static_cast<UINT>(QVSTR_PAPER_BASE + paper), text, CCHFORMNAME) : 0;
  if (len == 0) len = QVLoadStringW(QVGetModule(), QVSTR_USER_SIZE, text, CCHFORMNAME);
  if (len == 0) return 0;
  SetFormName(pdm, text);
  return 1;
}

// pdm is input as well as output: a record that needs converting is merged over the values already
// in it. On failure it stays unchanged.
INT QVGetPrinterData(HANDLE hPrinter, PQVDEVMODE351 pdm) {
  if (pdm == nullptr) return 0;
  WCHAR name[] = QV_REG_DEVMODE;
  DWORD type = 0, needed = 0;
  DWORD rc = GetPrinterDataW(hPrinter, name, &type, nullptr, 0, &needed);
  if ((rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) || needed == 0) return 0;
  auto* block = static_cast<LPBYTE>(GlobalAlloc(GPTR, needed));
  if (block == nullptr) return 0;
  DWORD got = 0;
  // The stored value may change between the two calls, so a read that returns another length than
  // the query promised is refused.
  if (GetPrinterDataW(hPrinter, name, &type, block, needed, &got) != ERROR_SUCCESS || got != needed) {
    GlobalFree(block);
    return 0;
  }
  WORD version = 0;
  // The version occupies bytes 66 and 67, so 68 bytes are enough to read it. A shorter block keeps
  // version 0 and goes to Convert, which refuses anything under 72 bytes.
  if (needed >= offsetof(DEVMODEW, dmSize)) std::memcpy(&version, block + offsetof(DEVMODEW, dmDriverVersion), 2);
  INT ok;
  if (version == QV_DRIVER_VERSION && needed == sizeof(QVDEVMODE351)) {
    std::memcpy(pdm, block, sizeof *pdm);
    ok = 1;
  } else {
    ok = Convert(hPrinter, block, needed, pdm);
  }
  GlobalFree(block);
  return ok;
}

// Takes over only what describes the printer's installation, such as cards, sources, trays and
// memory; the other job settings in pdm stay. If no saved record can be read, nothing changes.
void QVMergeRegData(HANDLE hPrinter, PQVDEVMODE351 pdm) {
  if (pdm == nullptr) return;
  auto* saved = static_cast<PQVDEVMODE351>(GlobalAlloc(GPTR, sizeof(QVDEVMODE351)));
  if (saved == nullptr) return;
  if (QVGetPrinterData(hPrinter, saved)) {
    // Keeps the loops inside the fixed arrays whatever the stored count says: -1 gives no rounds,
    // a count above the array's size gives its size.
    auto clamp = [](LONG v, LONG hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    pdm->lFontCardCount = saved->lFontCardCount;
    for (LONG i = 0; i < clamp(saved->lFontCardCount, QV_FONT_CARDS); ++i) pdm->dwFontCards[i] = saved->dwFontCards[i];
    pdm->dwFontSlots = saved->dwFontSlots;
    pdm->lOptSourceCount = saved->lOptSourceCount;
    for (LONG i = 0; i < clamp(saved->lOptSourceCount, QV_OPT_SOURCES); ++i)
      pdm->dwOptSources[i] = saved->dwOptSources[i];
    pdm->dwTrayCount = saved->dwTrayCount;
    // The comparison is made while the count is still unsigned, so 0xFFFFFFFF becomes
    // QV_TRAY_PAPERS and not -1.
    const LONG trays = saved->dwTrayCount > QV_TRAY_PAPERS ? QV_TRAY_PAPERS : static_cast<LONG>(saved->dwTrayCount);
    for (LONG i = 0; i < trays; ++i) pdm->TrayPaper[i] = saved->TrayPaper[i];
    pdm->dwMemory = saved->dwMemory;
    pdm->dwDuplexUnit = saved->dwDuplexUnit;
    pdm->dwUserForms = saved->dwUserForms;
    pdm->wOutTrayCount = saved->wOutTrayCount;
    std::memcpy(pdm->wOutTrays, saved->wOutTrays, sizeof pdm->wOutTrays);
    // Without a duplex unit the duplex setting is cleared in the public and the private part
    // alike, so the two agree. With one, only the field flag is set and the chosen mode stays.
    if (saved->dwDuplexUnit == 0) {
      pdm->dm.dmFields &= ~static_cast<DWORD>(DM_DUPLEX);
      pdm->dm.dmDuplex = DMDUP_SIMPLEX;
      pdm->dwDuplex = 0;
    } else {
      pdm->dm.dmFields |= DM_DUPLEX;
    }
  }
  GlobalFree(saved);
}

INT QVGetRegDevmode(HANDLE hPrinter, PQVDEVMODE351 pdm) {
  if (pdm == nullptr) return 0;
  LPBYTE block = ReadPrinter2(hPrinter);
  if (block == nullptr) return 0;
  const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_2W*>(block)->pDevMode;
  INT ok = 0;
  if (dm != nullptr) {
    // The spooler's copy lies inside the block; its size is what the header
    // says, bounded by the block.
    const SIZE_T avail = GlobalSize(block) - static_cast<SIZE_T>(reinterpret_cast<const BYTE*>(dm) - block);
    // A record of the current version must have exactly the current size and is not passed to the
    // converter; one of another version goes to Convert, bounded by the bytes left in the block.
    if (dm->dmDriverVersion == QV_DRIVER_VERSION && size_t(dm->dmSize) + dm->dmDriverExtra != sizeof(QVDEVMODE351)) {
      ok = 0;
    } else if (dm->dmDriverVersion == QV_DRIVER_VERSION && avail >= sizeof(QVDEVMODE351)) {
      std::memcpy(pdm, dm, sizeof *pdm);
      ok = 1;
    } else if (dm->dmDriverVersion != QV_DRIVER_VERSION) {
      ok = Convert(hPrinter, reinterpret_cast<const BYTE*>(dm), avail, pdm);
    }
  }
  GlobalFree(block);
  return ok;
}

void QVMergeStranger(PQVDEVMODE351 pdm, const DEVMODEW* foreign, DWORD cbForeign) {
  if (pdm == nullptr || foreign == nullptr || cbForeign < offsetof(DEVMODEW, dmFields)) return;
  DEVMODEW head;
  std::memcpy(&head, foreign, offsetof(DEVMODEW, dmFields));
  if (head.dmSpecVersion != DM_SPECVERSION_300 && head.dmSpecVersion != DM_SPECVERSION_30A &&
      head.dmSpecVersion != DM_SPECVERSION_320)
    return;
  // The copy is held to the smallest of the claimed size, our public part and the caller's bytes:
  // a header claiming 148 bytes in a buffer of 100 gives at most 100. The private part behind the
  // public one is never overwritten.
  size_t n = head.dmSize;
  if (n > QV_DEVMODE_PUBLIC) n = QV_DEVMODE_PUBLIC;
  if (n > cbForeign) n = cbForeign;
  std::memcpy(pdm, foreign, n);
  // The copy may have replaced these header fields with the foreign record's values, so they are
  // set again to describe the layout pdm really has.
  pdm->dm.dmDriverVersion = QV_DRIVER_VERSION;
  pdm->dm.dmSpecVersion = QV_SPEC_VERSION;
  pdm->dm.dmSize = QV_DEVMODE_PUBLIC;
  pdm->dm.dmDriverExtra = QV_DEVMODE_EXTRA;
}
