// The routines only setup40 has: the property record's write, the driver
// queries, the resolution, source and form helpers, and the conversion of a
// devmode between public layouts.
#include <cstring>

#include "nt351/ui/common/printerdata.h"
#include "nt40/ui/setup40.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "settings/nt40/qvsvc40.h"

namespace {

constexpr INT kNameChars = 32;
constexpr INT kConfigChars = MAX_PATH;
// dmSpecVersion, dmDriverVersion, dmSize and dmDriverExtra end here: a
// record shorter than this has no header to keep.
constexpr WORD kHeaderEnd = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
constexpr WORD kNoDuplexForms[] = {QV40_FORM_USER, 37, 20, 27, 28, 517, 43};

INT WideLen(LPCWSTR s) {
  INT n = 0;
  while (s != nullptr && s[n] != 0) ++n;
  return n;
}

// DRIVER_INFO_2 in a fresh global block (the size query must fail with
// ERROR_INSUFFICIENT_BUFFER), or NULL.
DRIVER_INFO_2W* ReadDriverInfo(HANDLE hPrinter) {
  DWORD needed = 0;
  if (GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      needed == 0)
    return nullptr;
  auto* info = static_cast<DRIVER_INFO_2W*>(GlobalAlloc(GPTR, needed));
  if (info != nullptr && !GetPrinterDriverW(hPrinter, nullptr, 2, reinterpret_cast<LPBYTE>(info), needed, &needed)) {
    GlobalFree(info);
    info = nullptr;
  }
  return info;
}

// The string when it fits chars with its terminator.
BOOL CopyFitting(LPCWSTR s, LPWSTR out, INT chars) {
  const INT n = WideLen(s);
  if (s == nullptr || out == nullptr || n >= chars) return FALSE;
  std::memcpy(out, s, static_cast<size_t>(n + 1) * sizeof(WCHAR));
  return TRUE;
}

}  // namespace

BOOL QVSetPrinterData(HANDLE hPrinter, const QVDEVPROPERTY* property) {
  return property != nullptr &&
         QVSetPrinterValue(hPrinter, QV40_REG_PROPERTY, REG_BINARY, property, QV40_PROPERTY_SIZE);
}

BOOL QVGetDriverInfo(HANDLE hPrinter, LPWSTR name) {
  DRIVER_INFO_2W* info = ReadDriverInfo(hPrinter);
  if (info == nullptr) return FALSE;
  const BOOL ok = CopyFitting(info->pName, name, kNameChars);
  GlobalFree(info);
  return ok;
}

BOOL QVGetDriverConfig(HANDLE hPrinter, LPWSTR path) {
  DRIVER_INFO_2W* info = ReadDriverInfo(hPrinter);
  if (info == nullptr) return FALSE;
  // A path that would not fit is refused rather than cut: a cut path names
  // another file.
  const BOOL ok = CopyFitting(info->pConfigFile, path, kConfigChars);
  GlobalFree(info);
  return ok;
}

WORD QVGetResolution(const QVMODELINFO40* model, const QVDEVMODE40* pdm) {
  constexpr INT kEntryWords = 4;  // quality code, dpi, class flag, string id
  if (model == nullptr || pdm == nullptr || model->wResCount == 0) return 0xFFFF;
  const WORD* w = QV40ModelWords(model, model->wResIndex, model->wResCount * kEntryWords);
  if (w == nullptr) return 0xFFFF;
  for (INT k = 0; k < model->wResCount; ++k, w += kEntryWords)
    if (w[2] == 0 && static_cast<SHORT>(w[0]) == pdm->dm.dmPrintQuality) return w[1];
  return 0xFFFF;
}

WORD GetDefaultPaperSource(const QVDEVPROPERTY* property, const QVMODELINFO40* model) {
  bool hasAuto = false;
  for (INT k = 0; k < model->wStdSrcCount; ++k) {
    const QVSOURCE40* s = QV40ModelSource(model, FALSE, k);
    if (s != nullptr && s->wSource == QV40_SOURCE_AUTO) hasAuto = true;
  }
  if (hasAuto && property->optSourceCount + model->wStdSrcCount >= 3) return QV40_SOURCE_AUTO;
  return model->wDefSource;
}

BOOL QVGetQSM2Name(WORD formId, const QVFORMBASE40* formBase, LPWSTR name) {
  if (formBase == nullptr || name == nullptr || formBase->wCount == 0) return FALSE;
  const QVFORMENTRY40* e = QV40FindForm(formBase, formId);
  if (e == nullptr) return FALSE;
  std::memcpy(name, e->szShortName, sizeof e->szShortName);
  return TRUE;
}

BOOL QVIsDuplexPaper(WORD formId) {
  for (WORD id : kNoDuplexForms)
    if (id == formId) return FALSE;
  return TRUE;
}

DWORD GetSQRT(DWORD a, DWORD b) {
  const ULONGLONG v = static_cast<ULONGLONG>(static_cast<DWORD>(a * b));  // the 32-bit product
  ULONGLONG lo = 0, hi = 65536;
  while (lo + 1 < hi) {  // the largest r with r * r <= v
    const ULONGLONG mid = (lo + hi) / 2;
    if (mid * mid <= v)
      lo = mid;
    else
      hi = mid;
  }
  return static_cast<DWORD>(lo);
}

WORD CheckDevmodeVersion(const DEVMODEW* pdm) {
  if (pdm == nullptr) return 0;
  switch (pdm->dmSize) {
    case 188: return 0x320;
    case 212: return 0x400;
    case QV40_DEVMODE_PUBLIC: return QV40_SPEC_VERSION;
    default: return pdm->dmSpecVersion;
  }
}

LONG ConvertDevmode(const DEVMODEW* source, DEVMODEW* destination) {
  const WORD srcVersion = CheckDevmodeVersion(source), dstVersion = CheckDevmodeVersion(destination);
  if (srcVersion == 0 || dstVersion == 0) return -1;
  if (source->dmSize < kHeaderEnd || destination->dmSize < kHeaderEnd) return -1;
  const WORD dstDriverVersion = destination->dmDriverVersion, dstSize = destination->dmSize,
             dstExtra = destination->dmDriverExtra;
  const WORD pub = source->dmSize < dstSize ? source->dmSize : dstSize;
  std::memmove(destination, source, pub);
  destination->dmSpecVersion = dstVersion;
  destination->dmDriverVersion = dstDriverVersion;
  destination->dmSize = dstSize;
  destination->dmDriverExtra = dstExtra;
  const WORD priv = source->dmDriverExtra < dstExtra ? source->dmDriverExtra : dstExtra;
  std::memmove(reinterpret_cast<BYTE*>(destination) + dstSize, reinterpret_cast<const BYTE*>(source) + source->dmSize,
               priv);
  return static_cast<LONG>(pub) + priv;
}
