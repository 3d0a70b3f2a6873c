// The routines only setup40 has: the property record's write, the driver
// queries, the resolution, source and form helpers, and the conversion of a
// devmode between public layouts.
#include <cstring>

#include "nt351/ui/common/printerdata.h"
#include "nt40/ui/setup40.h"
#include "settings/devmode.h"
#include "settings/nt40/qvsvc40.h"

namespace {

constexpr INT kNameChars = 32;
constexpr INT kConfigChars = QV_DRIVER_CONFIG_CHARS;
static_assert(kConfigChars == MAX_PATH, "the callers' path buffers");
// dmSpecVersion, dmDriverVersion, dmSize and dmDriverExtra end here: a
// record shorter than this has no header to keep.
constexpr WORD kHeaderEnd = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
constexpr WORD kNoDuplexForms[] = {QV40_FORM_USER, 37, 20, 27, 28, 517, 43};

INT WideLen(LPCWSTR s) {
  INT n = 0;
  while (s != nullptr && s[n] != 0) ++n;
  return n;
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
  // The settings library reads names of up to 32 characters; this buffer
  // holds 32 with the terminator.
  WCHAR got[kNameChars + 1] = {};
  return QVGetPrinterInfo(hPrinter, got) && CopyFitting(got, name, kNameChars);
}

BOOL QVGetDriverConfig(HANDLE hPrinter, LPWSTR path) {
  return QVReadDriverConfig(hPrinter, path, kConfigChars) ? TRUE : FALSE;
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
