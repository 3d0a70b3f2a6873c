// The NT 4.0 devmode: the model default, the printer's own record, our mark,
// the merge of another devmode and the conversion of older versions.
#include <cstring>
#include <iterator>

#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvsvc40.h"
#include "platform/base/lasterror.h"
#include "platform/spooler/spooler.h"
#include "settings/qvcommon.h"

namespace {

// Call this after a merge has copied a public part, because the copied bytes bring the other
// record's version and sizes with them. It touches only these four words; 220 + 1096 gives the
// 1316 bytes that readers of the record expect.
void StampHeader(PQVDEVMODE40 pdm) {
  pdm->dm.dmSpecVersion = QV40_SPEC_VERSION;
  pdm->dm.dmDriverVersion = QV40_DRIVER_VERSION;
  pdm->dm.dmSize = QV40_DEVMODE_PUBLIC;
  pdm->dm.dmDriverExtra = QV40_DEVMODE_EXTRA;
}

// Widened before the addition: two WORDs can add up to 131070, which a WORD could not hold.
DWORD Total(const DEVMODEW* dm) { return static_cast<DWORD>(dm->dmSize) + dm->dmDriverExtra; }

bool Is100(WORD v) { return v >= 0x100 && v <= 0x104; }
// The low byte is the minor version as a number: 0x10A is 1.10, 0x114 is 1.20 and 0x11E is 1.30.
bool Is110(WORD v) { return v == 0x10A || v == 0x10B || v == 0x114 || v == 0x11E; }
bool Is200(WORD v) { return v == 0x200 || v == 0x201 || v == 0x203; }

// Where a record of that driver version keeps our mark.
DWORD MarkOffset(WORD version) {
  // These offsets must agree with the mark entries of the move tables below, or a record would be
  // recognised at one place and converted from another.
  if (Is100(version) || Is110(version)) return 348;
  if (Is200(version)) return 912;
  return QV40_MARK_OFFSET;
}

// One field moved from an old layout: plain bytes, or a wide / ANSI string
// copied up to its terminator (within its old field) and terminated in its
// new one.
enum Kind { kPlain, kWide, kAnsi };
// size serves both as the length in the old record and as the room in the new one, so a field can
// be listed only if it is equally long in both layouts.
struct Move {
  WORD to, from, size;
  Kind kind;
};

#define F(field) offsetof(QVDEVMODE40, field)
#define S(field) static_cast<WORD>(sizeof(QVDEVMODE40::field))

// 1.00 to 1.04 and 1.10 to 1.30 share everything but the fields from 240 on.
const Move kMoves100[] = {
    {F(featureFlags), 220, 2, kPlain}, {F(flagsB), 222, 2, kPlain},      {F(customUnit), 224, 4, kPlain},
    {F(customWidth), 228, 2, kPlain},  {F(customLength), 230, 2, kPlain}, {F(panelFlags), 232, 2, kPlain},
    {F(topOffset), 234, 2, kPlain},    {F(leftOffset), 236, 2, kPlain},   {F(mediaType), 238, 2, kPlain},
    {F(fontSubst), 240, 2, kPlain},    {F(colorAdjust), 242, 24, kPlain}, {F(enhHalftoneA), 266, 2, kPlain},
    {F(enhHalftoneB), 268, 2, kPlain}, {F(zoomX), 272, 4, kPlain},        {F(zoomY), 276, 4, kPlain},
    {F(zoomPaperId), 280, 2, kPlain},  {F(zoomPaperName), 282, 64, kWide}, {F(mark), 348, 4, kPlain},
    {F(modelName), 352, 64, kWide},
};
// dlValue sits at 240 here, which pushes fontSubst, colorAdjust and the halftone words two bytes
// on. The gap before zoomX takes up the shift, so both 1.x layouts agree again from 272.
const Move kMoves110[] = {
    {F(featureFlags), 220, 2, kPlain}, {F(flagsB), 222, 2, kPlain},      {F(customUnit), 224, 4, kPlain},
    {F(customWidth), 228, 2, kPlain},  {F(customLength), 230, 2, kPlain}, {F(panelFlags), 232, 2, kPlain},
    {F(topOffset), 234, 2, kPlain},    {F(leftOffset), 236, 2, kPlain},   {F(mediaType), 238, 2, kPlain},
    {F(dlValue), 240, 2, kPlain},      {F(fontSubst), 242, 2, kPlain},    {F(colorAdjust), 244, 24, kPlain},
    {F(enhHalftoneA), 268, 2, kPlain}, {F(enhHalftoneB), 270, 2, kPlain}, {F(zoomX), 272, 4, kPlain},
    {F(zoomY), 276, 4, kPlain},        {F(zoomPaperId), 280, 2, kPlain},  {F(zoomPaperName), 282, 64, kWide},
    {F(mark), 348, 4, kPlain},         {F(modelName), 352, 64, kWide},
};
// The layout part of a 1.x record.
const Move kMovesLayout1[] = {
    {F(layoutFlags), 416, 2, kPlain}, {F(bindingEdge), 418, 2, kPlain}, {F(bindingFront), 420, 2, kPlain},
    {F(bindingBack), 422, 2, kPlain}, {F(duplexMode), 424, 4, kPlain},  {F(upsideDown), 428, 4, kPlain},
    {F(layoutKind), 690, 2, kPlain},  {F(layoutOrder), 692, 2, kPlain}, {F(layoutOption), 694, 2, kPlain},
};
// The last entry moves a whole run: 24 bytes from 984 land on 1260 to 1283, which is layoutFlags
// through reserved1282. Changing the order or size of those fields in QVDEVMODE40 breaks this
// entry without any compile error here.
const Move kMoves200[] = {
    {F(featureFlags), 220, 2, kPlain},  {F(flagsB), 222, 2, kPlain},
    {F(customUnit), 224, 4, kPlain},    {F(customWidth), 228, 2, kPlain},
    {F(customLength), 230, 2, kPlain},  {F(panelFlags), 232, 2, kPlain},
    {F(topOffset), 234, 2, kPlain},     {F(leftOffset), 236, 2, kPlain},
    {F(mediaType), 238, 2, kPlain},     {F(dlValue), 240, 2, kPlain},
    {F(fontSubst), 242, 2, kPlain},     {F(colorAdjust), 244, 24, kPlain},
    {F(enhHalftoneA), 268, 2, kPlain},  {F(enhHalftoneB), 270, 2, kPlain},
    {F(zoomX), 272, 4, kPlain},         {F(zoomY), 276, 4, kPlain},
    {F(zoomPaperId), 280, 2, kPlain},   {F(zoomPaperName), 282, 64, kWide},
    {F(ovlOn), 348, 4, kPlain},         {F(ovlForm), 352, 4, kPlain},
    {F(ovlKind), 356, 2, kPlain},       {F(ovlCreateKind), 358, 2, kPlain},
    {F(commandLevel), 360, 2, kPlain},  {F(watermarkFlags), 362, 2, kPlain},
    {F(watermark), 364, 286, kPlain},   {F(watermarkBitmap), 650, 260, kAnsi},
    {F(mark), 912, 4, kPlain},          {F(modelName), 916, 64, kWide},
    {F(zoomCentre), 980, 2, kPlain},    {F(paperCheckAnswer), 982, 2, kPlain},
    {F(layoutFlags), 984, 24, kPlain},
};
// The string moves rely on these sizes, since Apply bounds the write into the new field by the
// same number as the read from the old one.
static_assert(S(zoomPaperName) == 64 && S(modelName) == 64 && S(watermarkBitmap) == 260);
#undef F
#undef S

// Works through a table and writes only the listed fields. Whatever the old layout lacks, or the
// old record is too short to hold, keeps the value already in pdm, so pdm should be a filled
// record beforehand.
void Apply(PQVDEVMODE40 pdm, const BYTE* old, DWORD total, const Move* moves, size_t n) {
  BYTE* out = reinterpret_cast<BYTE*>(pdm);
  for (size_t i = 0; i < n; ++i) {
    const Move& m = moves[i];
    // This test must come before the subtraction below, which is unsigned and would wrap for a
    // field starting past the end.
    if (m.from >= total) continue;  // the old record ends before this field
    const DWORD avail = total - m.from < m.size ? total - m.from : m.size;
    if (m.kind == kPlain) {
      // A plain field is taken whole or not at all; half a number would be a wrong value.
      if (avail == m.size) std::memcpy(out + m.to, old + m.from, m.size);
      continue;
    }
    const DWORD unit = m.kind == kWide ? 2 : 1;
    const DWORD cap = m.size / unit;  // characters of the new field
    DWORD k = 0;
    // One place is kept for the terminator and only whole characters inside the old record are
    // read. A 64-byte wide name has cap 32, so at most 31 characters are copied; if just 9 of its
    // bytes are present, 4 characters are.
    for (; k + 1 < cap && (k + 1) * unit <= avail; ++k) {
      const bool nul = unit == 2 ? (old[m.from + 2 * k] | old[m.from + 2 * k + 1]) == 0 : old[m.from + k] == 0;
      if (nul) break;
      std::memcpy(out + m.to + k * unit, old + m.from + k * unit, unit);
    }
    // Terminates at the place where the loop stopped. Bytes of the new field behind the terminator
    // are not cleared.
    std::memset(out + m.to + k * unit, 0, unit);
  }
}

// A record shorter than 220 bytes replaces only as much of the public part as it has; the rest of
// pdm stays.
void CopyPublic(PQVDEVMODE40 pdm, const BYTE* old, DWORD total) {
  std::memcpy(pdm, old, total < QV40_DEVMODE_PUBLIC ? total : QV40_DEVMODE_PUBLIC);
}

}  // namespace

// --- recognising and merging --------------------------------------------------------------

BOOL HasOurDevmodeMark(const DEVMODEW* pdm) {
  if (pdm == nullptr || pdm->dmDriverExtra < 192) return FALSE;
  const DWORD at = MarkOffset(pdm->dmDriverVersion);
  // The record must reach past the mark before it is read. A 2.00 record, with its mark at 912,
  // needs a total of at least 916 bytes.
  if (static_cast<ULONGLONG>(at) + 4 > Total(pdm)) return FALSE;
  DWORD mark;
  // Copied out bytewise, so the record need not be aligned for a DWORD read.
  std::memcpy(&mark, reinterpret_cast<const BYTE*>(pdm) + at, 4);
  return mark == QV40_DEVMODE_MARK ? TRUE : FALSE;
}

// Rounds dmDriverExtra down to a listed size: 1096 gives 216, 100 gives 50, and 1 gives 0.
WORD GetValidPrivateSize(const DEVMODEW* pdm) {
  static const WORD kSteps[] = {216, 192, 124, 50, 46, 22, 20, 12, 4, 2};
  if (pdm == nullptr) return 0;
  // The list must stay in descending order, because the first size that fits is returned as the
  // largest.
  for (WORD s : kSteps)
    if (s <= pdm->dmDriverExtra) return s;
  return 0;
}

static void MergeFrom100_104(PQVDEVMODE40 pdm, const BYTE* old, DWORD total) {
  CopyPublic(pdm, old, total);
  Apply(pdm, old, total, kMoves100, std::size(kMoves100));
}

static void MergeFrom110_130(PQVDEVMODE40 pdm, const BYTE* old, DWORD total) {
  CopyPublic(pdm, old, total);
  Apply(pdm, old, total, kMoves110, std::size(kMoves110));
}

// The layout part of both 1.x layouts.
static void MergeFrom100_130(PQVDEVMODE40 pdm, const BYTE* old, DWORD total) {
  Apply(pdm, old, total, kMovesLayout1, std::size(kMovesLayout1));
}

// Does nothing for 2.x records, whose layout fields already came over with the last entry of
// kMoves200.
static void QVLocMergeOldDevmode(WORD version, PQVDEVMODE40 pdm, const BYTE* old, DWORD total) {
  if (Is100(version) || Is110(version)) MergeFrom100_130(pdm, old, total);
}

static void MergeFrom200_203(PQVDEVMODE40 pdm, const BYTE* old, DWORD total) {
  CopyPublic(pdm, old, total);
  Apply(pdm, old, total, kMoves200, std::size(kMoves200));
}

// Picks the move table by the old driver version. Fields that no table lists, such as outputFace,
// manualFeed and uiDll, keep what pdm held when a 1.x or 2.00 to 2.03 record is converted.
BOOL QVMergeOldDevmode(PQVDEVMODE40 pdm, const DEVMODEW* old) {
  if (pdm == nullptr || old == nullptr) return FALSE;
  const BYTE* p = reinterpret_cast<const BYTE*>(old);
  const DWORD total = Total(old);
  const WORD v = old->dmDriverVersion;
  if (Is100(v)) {
    MergeFrom100_104(pdm, p, total);
  } else if (Is110(v)) {
    MergeFrom110_130(pdm, p, total);
  } else if (Is200(v)) {
    MergeFrom200_203(pdm, p, total);
  } else {
    // Any other version is taken as it stands, as far as the record goes.
    std::memcpy(pdm, p, total < QV40_DEVMODE_SIZE ? total : QV40_DEVMODE_SIZE);
  }
  QVLocMergeOldDevmode(v, pdm, p, total);
  // Has to come last: each branch above has overwritten the header with the old version and sizes.
  StampHeader(pdm);
  return TRUE;
}

BOOL MergeDevmode(PQVDEVMODE40 pdm, const DEVMODEW* other, BOOL publicOnly) {
  if (pdm == nullptr || other == nullptr) return FALSE;
  // A marked older record is converted in full, whatever publicOnly says. A current record or one
  // without our mark goes on to the plain copy below.
  if (HasOurDevmodeMark(other) && other->dmDriverVersion < QV40_DRIVER_VERSION) return QVMergeOldDevmode(pdm, other);
  const BYTE* p = reinterpret_cast<const BYTE*>(other);
  // A shorter public part leaves the tail of ours alone: with dmSize 188, bytes 188 to 219 of pdm
  // stay as they were.
  const WORD pub = other->dmSize < QV40_DEVMODE_PUBLIC ? other->dmSize : QV40_DEVMODE_PUBLIC;
  const WORD otherSize = other->dmSize;
  std::memcpy(pdm, p, pub);
  StampHeader(pdm);
  if (!publicOnly) {
    const WORD priv = GetValidPrivateSize(other);
    // The private part is read from behind the other record's own dmSize but written at our fixed
    // 220. With dmSize 188 and 1096 extra bytes, its bytes 188 to 403 land on 220 to 435.
    std::memcpy(reinterpret_cast<BYTE*>(pdm) + QV40_DEVMODE_PUBLIC, p + otherSize, priv);
  }
  return TRUE;
}

BOOL MergeDevmodeBytes(PQVDEVMODE40 pdm, const void* other, DWORD cbOther, BOOL publicOnly) {
  if (pdm == nullptr || other == nullptr || cbOther < offsetof(DEVMODEW, dmFields)) return FALSE;
  DEVMODEW head;
  // Only the part before dmFields is copied. It holds both size words, which is all that Total
  // needs, so the rest of head may stay unset.
  std::memcpy(&head, other, offsetof(DEVMODEW, dmFields));
  if (Total(&head) > cbOther) return FALSE;
  return MergeDevmode(pdm, static_cast<const DEVMODEW*>(other), publicOnly);
}

// --- defaults and the printer's record -------------------------------------------------------

BOOL QVGetPrinterPortName(HANDLE hPrinter, LPWSTR buffer, INT kind) {
  if (buffer == nullptr || kind < 1 || kind > 5) return FALSE;
  const QV40SERVICES* svc = QV40Svc();
  DWORD needed = 0;
  // The first call passes no buffer and is expected to fail while reporting the size; a success
  // here counts as an error.
  if (svc->getPrinter(hPrinter, 2, nullptr, 0, &needed) || needed < sizeof(PRINTER_INFO_2W)) return FALSE;
  auto* info = static_cast<PRINTER_INFO_2W*>(QV40Alloc(needed));
  if (info == nullptr) return FALSE;
  BOOL ok = svc->getPrinter(hPrinter, 2, reinterpret_cast<LPBYTE>(info), needed, &needed);
  if (ok) {
    LPCWSTR names[] = {info->pPortName, info->pPrinterName, info->pDriverName, info->pServerName, info->pShareName};
    LPCWSTR name = names[kind - 1];
    // The length is in bytes, as the copy of the device name in QVGetDefDevmode also takes it. 64
    // bytes are 32 characters, which with the terminator just fill the caller's 33 WCHARs.
    if (QVWStrlen(name) > 64)
      ok = FALSE;
    else
      QVWStrcpy(buffer, name);
  }
  // The names point into this block, so it can be freed only after the copy.
  QV40Free(info);
  return ok;
}

BOOL QVGetRegDevmode(HANDLE hPrinter, PQVDEVMODE40 pdm) {
  if (pdm == nullptr) return FALSE;
  const QV40SERVICES* svc = QV40Svc();
  DWORD needed = 0;
  if (svc->getPrinter(hPrinter, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      needed < sizeof(PRINTER_INFO_2W))
    return FALSE;
  auto* info = static_cast<PRINTER_INFO_2W*>(QV40Alloc(needed));
  if (info == nullptr) return FALSE;
  BOOL ok = svc->getPrinter(hPrinter, 2, reinterpret_cast<LPBYTE>(info), needed, &needed);
  // The exact size makes the fixed-length copy below stay inside the returned devmode. Version and
  // mark are not compared here, and pdm is untouched on failure.
  ok = ok && info->pDevMode != nullptr && Total(info->pDevMode) == QV40_DEVMODE_SIZE;
  if (ok) std::memcpy(pdm, info->pDevMode, QV40_DEVMODE_SIZE);
  QV40Free(info);
  return ok;
}

void ToningDefaultDevmode(WORD modelId, WORD* featureByte, WORD* flagsB, PVOID layoutPart, WORD* panelFlags,
                          DWORD what) {
  (void)flagsB;
  (void)layoutPart;
  if (modelId != 1 && modelId != 2) return;
  if ((what & 0x1) && featureByte != nullptr) *featureByte |= 0x40;
  if ((what & 0x8) && panelFlags != nullptr) *panelFlags &= static_cast<WORD>(~0x5);
}

void QVLocGetDefDevmode(PQVDEVMODE40 pdm, const QVMODELINFO40* model, HANDLE hPrinter, const QVFORMBASE40* formBase,
                        const QVDEVPROPERTY* property) {
  (void)hPrinter;
  (void)formBase;
  // Duplex is announced only when the model defaults to it and the printer has the unit.
  if ((model->bFlagsA & QV40A_DUPLEX_DEFAULT) && (property->unitFlags & QV40_UNIT_DUPLEX))
    pdm->dm.dmFields |= DM_DUPLEX;
  // Relies on dmOrientation being filled already, here from the model resource. Portrait gives
  // binding edge 0 and layout option 1, any other orientation 1 and 2.
  const bool portrait = pdm->dm.dmOrientation == 1;
  pdm->layoutFlags = 0;
  pdm->bindingEdge = portrait ? 0 : 1;
  pdm->bindingFront = pdm->bindingBack = 0;
  pdm->duplexMode = pdm->upsideDown = 0;
  pdm->layoutKind = 1;
  pdm->layoutOrder = 4;
  pdm->layoutOption = portrait ? 1 : 2;
  // 15 sets bits 0 and 3 among others, so both adjustments apply for the models concerned. The
  // call follows the defaults so that they cannot overwrite its result.
  ToningDefaultDevmode(property->modelId, &pdm->featureFlags, &pdm->flagsB, &pdm->layoutFlags, &pdm->panelFlags, 15);
}

BOOL QVGetDefDevmode(HANDLE module, PQVDEVMODE40 pdm, const QVMODELINFO40* model, HANDLE hPrinter,
                     const QVFORMBASE40* formBase) {
  if (pdm == nullptr || model == nullptr) return FALSE;
  auto* res = static_cast<const BYTE*>(QVGetResource(module, model->wModelId, QV40RES_DEVMODE));
  if (res == nullptr) return FALSE;
  // The size is checked before the copy, since a shorter resource would be read past its end.
  const bool whole = QV40Size(const_cast<BYTE*>(res)) >= QV40_DEVMODE_SIZE;
  if (whole) std::memcpy(pdm, res, QV40_DEVMODE_SIZE);
  QV40Free(const_cast<BYTE*>(res));
  if (!whole) return FALSE;
  WCHAR name[33] = {};
  if (!QVGetPrinterPortName(hPrinter, name, 2)) return FALSE;
  // A 32-character name fills the field; its terminator would fall on
  // dmSpecVersion, which is set next.
  std::memset(pdm->dm.dmDeviceName, 0, sizeof pdm->dm.dmDeviceName);
  // The length is a byte count and leaves out the terminator; the field was zeroed first, so a
  // shorter name is still terminated.
  std::memcpy(pdm->dm.dmDeviceName, name, static_cast<size_t>(QVWStrlen(name)));
  pdm->mark = QV40_DEVMODE_MARK;
  StampHeader(pdm);
  QVDEVPROPERTY prop;
  std::memset(&prop, 0, sizeof prop);
  // Stored printer data is validated against the model before use; without any, the model's
  // default property takes its place.
  if (QVGetPrinterData(hPrinter, &prop))
    QVValidateProperty(module, model, &prop, hPrinter, formBase);
  else
    QVGetDefProperty(module, &prop, model, formBase);
  QVLocGetDefDevmode(pdm, model, hPrinter, formBase, &prop);
  LPSTR dll = QVUnicodeToMultibyte40(QV40_UI_DLL);
  if (dll == nullptr) return FALSE;
  const INT pre = QVStrlen(QV40_DLLNAME_PREFIX), len = QVStrlen(dll);
  // The prefix has 10 characters and the DLL name 11, so with the terminator 22 of the 30 bytes
  // are used. The zeroed field supplies the terminator.
  const bool fits = pre + len + 1 <= static_cast<INT>(sizeof pdm->uiDll);
  if (fits) {
    std::memset(pdm->uiDll, 0, sizeof pdm->uiDll);
    std::memcpy(pdm->uiDll, QV40_DLLNAME_PREFIX, static_cast<size_t>(pre));
    std::memcpy(pdm->uiDll + pre, dll, static_cast<size_t>(len));
  }
  // Freed whether or not the entry fitted. On a FALSE return pdm may already be partly filled, so
  // callers must not use it.
  QV40Free(dll);
  return fits ? TRUE : FALSE;
}
