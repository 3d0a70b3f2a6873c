// The device-font table of a PDEV and the prebuilt IFIMETRICS.
#include "nt40/render/fonts40.h"

#include <cstring>

#include "nt351/render/core/pfmifi.h"
#include "nt40/render/dbcs40.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/eng40.h"
#include "settings/nt40/qvmodel40.h"
#include "settings/nt40/qvsvc40.h"

namespace {

WORD U16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
DWORD U32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }

// A directory (519) of the module, with its size; NULL when missing.
BYTE* Directory(PQVPDEV40 pdev, ULONG id, DWORD* cb) {
  auto* dir = static_cast<BYTE*>(QVGetResource(pdev->hModule, static_cast<INT>(id), QV40RES_FONTDIR));
  *cb = dir ? static_cast<DWORD>(QV40Size(dir)) : 0;
  return dir;
}

// Whether an entry becomes a font, and how many fonts it adds (two for a
// font with a vertical variant).
ULONG FontsOfEntry(const BYTE* entry, bool dbcs) {
  const WORD charSet = U16(entry + QV_FONTDIR_CHARSET_AT);
  if (charSet == QV40_CHARSET_DBCS && !dbcs) return 0;
  return (charSet & 0xFF) == 0xFF ? 2 : 1;
}

// Number of fonts a directory adds; a damaged entry ends it.
ULONG CountFonts(PQVPDEV40 pdev, ULONG id, bool dbcs) {
  DWORD cb = 0;
  BYTE* dir = Directory(pdev, id, &cb);
  if (dir == nullptr) return 0;
  const WORD count = cb >= 2 ? U16(dir) : 0;
  ULONG n = 0;
  DWORD p = 2;
  for (WORD i = 0; i < count; ++i) {
    const DWORD size = QVFontDirEntrySize(dir, cb, p);
    if (size == 0) break;
    n += FontsOfEntry(dir + p, dbcs);
    p += size;
  }
  QV40Free(dir);
  return n;
}

// Appends the fonts of one directory after font *n - 1, within the table
// of `capacity` entries; the model's own entries are asked whether they
// are fonts and of which kind. FALSE when the directory or a metrics
// resource is missing.
bool LoadDirectory(PQVPDEV40 pdev, ULONG id, ULONG capacity, bool dbcs, bool resident, ULONG* n) {
  DWORD cb = 0;
  BYTE* dir = Directory(pdev, id, &cb);
  if (dir == nullptr) return false;
  const WORD count = cb >= 2 ? U16(dir) : 0;
  const LONG xRes = static_cast<LONG>(pdev->geom.modelDpiX), yRes = static_cast<LONG>(pdev->geom.modelDpiY);
  DWORD p = 2;
  bool ok = true;
  for (WORD i = 0; i < count && ok; ++i) {
    const DWORD size = QVFontDirEntrySize(dir, cb, p);
    if (size == 0) break;
    const BYTE* entry = dir + p;
    INT include = 1;
    WORD kind = 0;
    if (resident && !QVLocCheckFont(&pdev->geom, &pdev->layoutFlags, &include, &kind)) {
      ok = false;
      break;
    }
    const ULONG fonts = include ? FontsOfEntry(entry, dbcs) : 0;
    p += size;
    if (fonts == 0) continue;
    const WORD fontId = QVFontDirEntryId(entry);
    auto* metrics = static_cast<BYTE*>(QVGetResource(pdev->hModule, fontId, QV40RES_FONTMETRICS));
    if (metrics == nullptr) {
      ok = false;
      break;
    }
    const DWORD mcb = static_cast<DWORD>(QV40Size(metrics));
    for (ULONG v = 0; v < fonts && *n <= capacity; ++v) {
      QVFONTENTRY40* e = &pdev->fonts[*n - 1];
      std::memset(e, 0, sizeof *e);
      e->index = *n;
      e->kind = kind;
      e->fontId = fontId;
      e->vertical = v;
      e->ifiId = static_cast<WORD>(fontId + (v ? QV40_VERTICAL_IFI : 0));
      QVPFMtoIFI(e, xRes, yRes, metrics, mcb);
      ++*n;
    }
    QV40Free(metrics);
  }
  QV40Free(dir);
  return ok;
}

}  // namespace

void QVFreeIFIMetrics(PQVPDEV40 pdev) {
  if (pdev == nullptr) return;
  if (pdev->fonts) QV40PoolFree(pdev->fonts);
  pdev->fonts = nullptr;
  pdev->fontCount = pdev->residentFontCount = pdev->cardFontCount = 0;
}

ULONG QVLoadIFIMetrics(PQVPDEV40 pdev, INT withResident) {
  if (pdev == nullptr) return 0;
  const bool dbcs = GETACP() == 0xFFFF;
  const ULONG cards = pdev->fontCardCount < 5 ? pdev->fontCardCount : 5;
  // The table holds what the directories list: the resident fonts kept or
  // counted again, and the cards'.
  ULONG resident = withResident ? CountFonts(pdev, pdev->geom.modelId, dbcs) : pdev->residentFontCount;
  ULONG capacity = resident;
  for (ULONG i = 0; i < cards; ++i) capacity += CountFonts(pdev, pdev->fontCards[i], dbcs);
  QVFONTENTRY40* old = pdev->fonts;
  auto* table = static_cast<QVFONTENTRY40*>(capacity ? QV40PoolAlloc(capacity * sizeof(QVFONTENTRY40)) : nullptr);
  if (capacity && table == nullptr) {
    QVFreeIFIMetrics(pdev);
    return 0;
  }
  if (!withResident && old && resident) std::memcpy(table, old, resident * sizeof(QVFONTENTRY40));
  if (old) QV40PoolFree(old);
  pdev->fonts = table;
  ULONG n = 1;
  if (withResident) {
    if (!LoadDirectory(pdev, pdev->geom.modelId, capacity, dbcs, true, &n)) {
      QVFreeIFIMetrics(pdev);
      return 0;
    }
  } else {
    n = resident + 1;
  }
  pdev->fontCount = pdev->residentFontCount = n - 1;
  for (ULONG i = 0; i < cards; ++i) {
    if (!LoadDirectory(pdev, pdev->fontCards[i], capacity, dbcs, false, &n)) {
      QVFreeIFIMetrics(pdev);
      return 0;
    }
    pdev->fontCount = n - 1;
  }
  pdev->cardFontCount = pdev->fontCount - pdev->residentFontCount;
  return pdev->fontCount;
}

void QVPFMtoIFI(QVFONTENTRY40* e, LONG, LONG yRes, const BYTE* R, DWORD cb) {
  if (e == nullptr || R == nullptr) return;
  constexpr DWORD kWidthsAt = 58;
  if (cb < kWidthsAt) return;
  const WORD vertRes = U16(R + 4);
  DWORD E = kWidthsAt;
  if (R[26] & 1) {
    if (R[33] < R[32]) return;
    E += 2 * (static_cast<DWORD>(R[33] - R[32]) + 2);
  }
  if (E > cb || cb - E < 28) return;
  const DWORD etmAt = U32(R + E + 4), drvAt = U32(R + E + 24);
  if (etmAt == 0 || drvAt == 0) return;
  if (etmAt > cb || cb - etmAt < 12 || drvAt > cb || cb - drvAt < 24) return;
  const auto maxHeight = static_cast<SHORT>(U16(R + etmAt + 10));
  if (vertRes) e->height = static_cast<ULONG>(static_cast<LONG>(maxHeight) * yRes / vertRes);
  e->codeTableId = U16(R + drvAt + 12);
  const DWORD cmdAt = U32(R + drvAt + 20);
  if (cmdAt == 0 || cmdAt > cb || cb - cmdAt < 6) return;
  // At most the entry's 100 bytes, and no more than the resource holds;
  // the length kept is what was stored.
  DWORD len = U16(R + cmdAt + 4);
  if (len > cb - cmdAt - 6) len = cb - cmdAt - 6;
  if (len > QV40_SELECT_MAX) len = QV40_SELECT_MAX;
  std::memcpy(e->select, R + cmdAt + 6, len);
  e->selectLength = static_cast<WORD>(len);
}

IFIMETRICS* GetIFIMetrics(HANDLE module, ULONG ifiId) {
  ULONG size = 0;
  auto* ifi = static_cast<IFIMETRICS*>(EngFindResource(module, static_cast<int>(ifiId), QV40RES_IFIMETRICS, &size));
  // An image the engine would read past is no font.
  if (ifi == nullptr || size < sizeof(IFIMETRICS) || ifi->cjThis > size) return nullptr;
  return ifi;
}

QVFONTENTRY40* QVFontEntry40(PQVPDEV40 pdev, ULONG iFace) {
  if (pdev == nullptr || pdev->fonts == nullptr || iFace < 1 || iFace > pdev->fontCount) return nullptr;
  return &pdev->fonts[iFace - 1];
}
