// Where a job or a settings request gets its device property record and
// its starting devmode: one road for rendr40 and setup40.
#include <cstring>

#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvprop40.h"

namespace {

constexpr INT kNameChars = 32;  // the record's name field, terminator included

INT WideLen(const WCHAR* s, INT max) {
  INT n = 0;
  while (n < max && s[n] != 0) ++n;
  return n;
}

}  // namespace

// A stored record passes through QVValidateProperty because it may not match this model or form
// base; the default is built from the model and skips that step. The printer name goes in last,
// since both branches can overwrite the whole record. Its result is ignored, so on failure the
// name already there stays.
void QVLoadDeviceProperty(HANDLE module, const QVMODELINFO40* model, const QVFORMBASE40* formBase, HANDLE hPrinter,
                          PQVDEVPROPERTY prop) {
  if (QVGetPrinterData(hPrinter, prop))
    QVValidateProperty(module, model, prop, hPrinter, formBase);
  else
    QVGetDefProperty(module, prop, model, formBase);
  QVSetPropertyPrinterName(hPrinter, prop);
}

BOOL QVSetPropertyPrinterName(HANDLE hPrinter, PQVDEVPROPERTY prop) {
  WCHAR name[kNameChars + 1] = {};
  // The scan may look at 33 characters, so an overlong name is told from one that fits: 31
  // characters pass with room for the terminator, 32 are refused and the record keeps its old
  // name.
  if (!QVGetPrinterPortName(hPrinter, name, 2) || WideLen(name, kNameChars + 1) >= kNameChars) return FALSE;
  std::memset(prop->printerName, 0, sizeof prop->printerName);
  std::memcpy(prop->printerName, name, static_cast<size_t>(WideLen(name, kNameChars)) * sizeof(WCHAR));
  return TRUE;
}

BOOL QVIsCurrentDevmode40(const DEVMODEW* pdm) {
  return pdm != nullptr && pdm->dmSpecVersion == QV40_SPEC_VERSION && pdm->dmDriverVersion == QV40_DRIVER_VERSION &&
         pdm->dmSize == QV40_DEVMODE_PUBLIC && pdm->dmDriverExtra == QV40_DEVMODE_EXTRA && HasOurDevmodeMark(pdm);
}

BOOL QVStartDevmode40(HANDLE module, const DEVMODEW* pdmIn, HANDLE hPrinter, const QVMODELINFO40* model,
                      const QVFORMBASE40* formBase, PQVDEVMODE40 out) {
  // This test must come first: the copy reads a full QVDEVMODE40 from the caller's pointer, which
  // only its size fields vouch for.
  if (QVIsCurrentDevmode40(pdmIn)) {
    std::memcpy(out, pdmIn, sizeof *out);
    return TRUE;
  }
  if (!QVGetRegDevmode(hPrinter, out) && !QVGetDefDevmode(module, out, model, hPrinter, formBase)) return FALSE;
  // A devmode of another layout or driver is merged over the stored or default one, so out must
  // already be complete here.
  return pdmIn == nullptr || MergeDevmode(out, pdmIn, TRUE);
}
