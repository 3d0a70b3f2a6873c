// DrvDeviceCapabilities: applications' questions about the printer,
// answered from the devmode a device context of the graphics DLL would use
// (the caller's when it is ours, else the printer's or the model default
// with the caller's public fields), the form base, the device property
// record and the model table. Everything is resolved before anything is
// answered, so a missing piece writes nothing.
#include <cstring>

#include "nt40/ui/entry40.h"
#include "settings/nt40/qvsvc40.h"
#include "settings/qvcommon.h"

namespace {

constexpr DWORD kFail = 0xFFFFFFFF;
constexpr INT kPaperNameChars = 64;
constexpr INT kBinNameChars = 24;
constexpr DWORD kOrientation = 90;

// What one call holds, released on every road out.
struct Call {
  PQVMODELINFO40 model = nullptr;
  PQVFORMBASE40 forms = nullptr;
  PQVDEVPROPERTY property = nullptr;
  PQVPAPERTABLE40 papers = nullptr;
  QVDEVMODE40 devmode{};
  ~Call() {
    if (papers != nullptr) QV40Free(papers);
    if (property != nullptr) QV40Free(property);
    if (forms != nullptr) QV40Free(forms);
    if (model != nullptr) QV40Free(model);
  }
};

bool Resolve(Call* c, HANDLE hPrinter, const DEVMODEW* pdmIn) {
  HANDLE module = QVModule40();
  c->model = GetLogPrinter(hPrinter, nullptr);
  if (c->model == nullptr) return false;
  c->forms = QVGetFormBase(module, hPrinter, c->model);
  if (c->forms == nullptr) return false;
  c->property = static_cast<PQVDEVPROPERTY>(QV40Alloc(sizeof(QVDEVPROPERTY)));
  if (c->property == nullptr) return false;
  QVLoadDeviceProperty(module, c->model, c->forms, hPrinter, c->property);
  if (!QVStartDevmode40(module, pdmIn, hPrinter, c->model, c->forms, &c->devmode)) return false;
  c->papers = QVGetPaperTable40(module);
  if (c->papers == nullptr) return false;
  QVValidateDevMode(c->model, &c->devmode, c->property, hPrinter, c->forms, c->papers);
  return true;
}

// A name into its slot, cut to what the slot holds with its terminator,
// the rest of the slot zero.
void PutName(LPWSTR slot, INT chars, LPCWSTR name, INT nameChars) {
  INT i = 0;
  for (; i < nameChars && i < chars - 1 && name[i] != 0; ++i) slot[i] = name[i];
  for (; i < chars; ++i) slot[i] = 0;
}

// The name of a source: the string of its model entry, or string 0 ("No
// Assignment") for one the model does not list, in the user's language.
void PutSourceName(LPWSTR slot, const QVSOURCE40* entry) {
  WCHAR text[kBinNameChars] = {};
  const BOOL english = QVLangIsSupport() ? FALSE : TRUE;
  QVLoadString(QVModule40(), entry != nullptr ? entry->wStringId : QV40_STR_NO_ASSIGNMENT, text, kBinNameChars,
               english);
  PutName(slot, kBinNameChars, text, kBinNameChars);
}

const QVSOURCE40* OptionalEntry(const QVMODELINFO40* model, WORD id) {
  for (INT k = 0; k < model->wOptSrcCount; ++k) {
    const QVSOURCE40* s = QV40ModelSource(model, TRUE, k);
    if (s != nullptr && s->wSource == id) return s;
  }
  return nullptr;
}

// Extent answers: (length << 16) | width in 0.1 mm, from the model's pixel
// limits; the pair into output when given.
DWORD Extent(const QVMODELINFO40* model, BOOL maxima, LPVOID output) {
  if (model->wResX == 0 || model->wResY == 0) return kFail;
  const DWORD w = static_cast<DWORD>(maxima ? model->wMaxWidth : model->wMinWidth) * 254 / model->wResX;
  const DWORD l = static_cast<DWORD>(maxima ? model->wMaxLength : model->wMinLength) * 254 / model->wResY;
  if (output != nullptr) {
    auto* pair = static_cast<LONG*>(output);
    pair[0] = static_cast<LONG>(w);
    pair[1] = static_cast<LONG>(l);
  }
  return (l << 16) | (w & 0xFFFF);
}

}  // namespace

DWORD QVEnumPaperSizes(const QVFORMBASE40* formBase, LPWSTR names, LPWORD ids, PLONG sizes) {
  if (formBase == nullptr) return 0;
  for (INT k = 0; k < formBase->wCount; ++k) {
    const QVFORMENTRY40& e = formBase->Entry[k];
    if (names != nullptr) PutName(names + k * kPaperNameChars, kPaperNameChars, e.szName, 32);
    if (ids != nullptr) ids[k] = e.wFormId;
    if (sizes != nullptr) {
      sizes[2 * k] = static_cast<LONG>(e.dwWidth);
      sizes[2 * k + 1] = static_cast<LONG>(e.dwLength);
    }
  }
  return formBase->wCount;
}

DWORD QVEnumBins(LPVOID output, const QVDEVPROPERTY* property, const QVMODELINFO40* model, WORD index) {
  const INT optional = property->optSourceCount < 5 ? property->optSourceCount : 5;
  const DWORD count = static_cast<DWORD>(model->wStdSrcCount) + static_cast<DWORD>(optional);
  if (output == nullptr) return count;
  auto* ids = static_cast<LPWORD>(output);
  auto* names = static_cast<LPWSTR>(output);
  DWORD n = 0;
  for (INT k = 0; k < model->wStdSrcCount; ++k, ++n) {
    const QVSOURCE40* s = QV40ModelSource(model, FALSE, k);
    if (index == DC_BINS)
      ids[n] = s != nullptr ? s->wSource : 0;
    else
      PutSourceName(names + n * kBinNameChars, s);
  }
  // Every source counted gets its name, so the names line up with the ids.
  for (INT k = 0; k < optional; ++k, ++n) {
    const WORD id = property->optSources[k];
    if (index == DC_BINS)
      ids[n] = id;
    else
      PutSourceName(names + n * kBinNameChars, OptionalEntry(model, id));
  }
  return count;
}

DWORD DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR, WORD index, PVOID output, PDEVMODEW pdmIn) {
  if (index == 0 || index == DC_ENUMRESOLUTIONS || index > DC_COPIES) return kFail;
  Call c;
  if (!Resolve(&c, hPrinter, pdmIn)) return kFail;
  const DEVMODEW& dm = c.devmode.dm;
  switch (index) {
    case DC_FIELDS: return dm.dmFields;
    case DC_PAPERS: return QVEnumPaperSizes(c.forms, nullptr, static_cast<LPWORD>(output), nullptr);
    case DC_PAPERSIZE: return QVEnumPaperSizes(c.forms, nullptr, nullptr, static_cast<PLONG>(output));
    case DC_PAPERNAMES: return QVEnumPaperSizes(c.forms, static_cast<LPWSTR>(output), nullptr, nullptr);
    case DC_MINEXTENT: return Extent(c.model, FALSE, output);
    case DC_MAXEXTENT: return Extent(c.model, TRUE, output);
    case DC_BINS:
    case DC_BINNAMES: return QVEnumBins(output, c.property, c.model, index);
    case DC_DUPLEX: return (c.property->unitFlags & QV40_UNIT_DUPLEX) ? 1 : 0;
    case DC_SIZE: return dm.dmSize;
    case DC_EXTRA: return dm.dmDriverExtra;
    case DC_VERSION: return dm.dmSpecVersion;
    case DC_DRIVER: return dm.dmDriverVersion;
    case DC_FILEDEPENDENCIES:
      if (output != nullptr) *static_cast<LPWORD>(output) = 0;
      return 0;
    case DC_TRUETYPE: return 0;
    case DC_ORIENTATION: return kOrientation;
    case DC_COPIES: return c.model->wMaxCopies;
    default: return kFail;
  }
}
