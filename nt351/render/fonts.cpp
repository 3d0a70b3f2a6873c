// Device-font metrics and the glyph set: the code table, the DLL-wide glyph
// set, the font table of a device record (loaded from the font directories
// and metrics resources of the model and its font cards) and the conversion
// of a metrics resource into an IFIMETRICS with its simulations.
#include <cstring>

#include "nt351/render/fonts.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "settings/qvcommon.h"
#include "settings/qvres.h"

namespace {

// The glyph set every device font shares, from DrvEnableDriver to
// DrvDisableDriver.
FD_GLYPHSET* pAnsiGlyphSet = nullptr;

WORD U16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

// The table of a record, made on first use.
bool EnsureTable(PQVPDEV351 pdev) {
  if (pdev->pFontRec) return true;
  pdev->pFontRec = static_cast<PQVFONTREC>(GlobalAlloc(GPTR, QV_MAX_DEVFONTS * sizeof(QVFONTREC)));
  return pdev->pFontRec != nullptr;
}

void FreeRecord(QVFONTREC* rec) {
  if (rec->pIFI) GlobalFree(rec->pIFI);
  if (rec->pWidths) GlobalFree(rec->pWidths);
  rec->number = 0;
  rec->metricsId = 0;
  rec->codeTableId = 0;
  rec->vertical = 0;
  rec->pIFI = nullptr;
  rec->pWidths = nullptr;
}

// Loads the fonts of one directory, numbering from *n on. 1, or 0 when the
// directory or a metrics resource is missing (a missing metrics resource
// has freed the whole table).
INT LoadDirectory(PQVPDEV351 pdev, INT dirId, INT* n) {
  auto* dir = static_cast<BYTE*>(QVGetResource(dirId, QVRES_FONTDIR));
  if (dir == nullptr) return 0;
  DWORD cb = static_cast<DWORD>(GlobalSize(dir));
  INT count = cb >= 2 ? U16(dir) : 0;
  DWORD p = 2;
  const char* remembered = "";
  INT flags = 0;
  for (INT i = 0; i < count && *n <= QV_MAX_DEVFONTS; ++i) {
    DWORD size = QVFontDirEntrySize(dir, cb, p);
    if (size == 0) break;  // a damaged entry ends the directory
    const BYTE* entry = dir + p;
    QVFONTREC* rec = &pdev->pFontRec[*n - 1];
    rec->number = *n;
    rec->metricsId = QVFontDirEntryId(entry);
    rec->vertical = 0;
    auto* res = static_cast<BYTE*>(QVGetResource(rec->metricsId, QVRES_FONTMETRICS));
    if (res == nullptr) {
      pdev->cDevFonts = *n;
      QVLocFreeIFIMetrics(pdev, 1);
      GlobalFree(dir);
      return 0;
    }
    const char* face = QVFontDirEntryFace(entry, size);
    if (std::strcmp(face, remembered) != 0) {
      flags = GetSimFlag(entry, count - i, cb - p);
      remembered = face;
    }
    rec->pIFI = PFMtoIFI(pdev, res, static_cast<DWORD>(GlobalSize(res)), flags, *n);
    GlobalFree(res);
    ++*n;
    p += size;
  }
  GlobalFree(dir);
  return 1;
}

}  // namespace

// --- Glyph set ------------------------------------------------------------------

void QVLocInitGlyphSet(void) { pAnsiGlyphSet = nullptr; }

namespace {

PVOID GlobalZeroed(SIZE_T cb) { return GlobalAlloc(GPTR, cb); }
void GlobalRelease(PVOID p) { GlobalFree(p); }
const QVALLOC kGlobalMem = {GlobalZeroed, GlobalRelease};

}  // namespace

BOOL QVLocCreateGlyphSet(void) {
  pAnsiGlyphSet = QVCreateAnsiGlyphSet(&kGlobalMem);
  if (pAnsiGlyphSet == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return pAnsiGlyphSet != nullptr;
}

FD_GLYPHSET* QVLocReturnGlyphSet(PQVPDEV351, ULONG) { return pAnsiGlyphSet; }

void QVLocFreeGlyphSet(void) {
  if (pAnsiGlyphSet == nullptr) return;
  GlobalFree(pAnsiGlyphSet);
  pAnsiGlyphSet = nullptr;
}

// --- Font table -----------------------------------------------------------------

INT QVLocLoadIFIMetrics(PQVPDEV351 pdev, INT withBuiltin) {
  if (pdev == nullptr || !EnsureTable(pdev)) return 0;
  INT n;
  if (withBuiltin) {
    QVLocFreeIFIMetrics(pdev, 1);
    if (!EnsureTable(pdev)) return 0;
    n = 1;
    if (!LoadDirectory(pdev, pdev->caps.modelId, &n)) return 0;
    pdev->cBuiltinFonts = pdev->cDevFonts = n - 1;
  } else {
    QVLocFreeIFIMetrics(pdev, 0);
    n = pdev->cBuiltinFonts + 1;
  }
  // At most five font cards count, also when more are listed.
  LONG cards = pdev->job.fontCardCount < QV_MAX_FONT_CARDS ? pdev->job.fontCardCount : QV_MAX_FONT_CARDS;
  for (LONG i = 0; i < cards; ++i) {
    if (!LoadDirectory(pdev, static_cast<INT>(pdev->job.fontCards[i]), &n)) return 0;
    pdev->cDevFonts = n - 1;
  }
  pdev->cCardFonts = pdev->cDevFonts - pdev->cBuiltinFonts;
  return pdev->cDevFonts;
}

void QVLocFreeIFIMetrics(PQVPDEV351 pdev, INT all) {
  if (pdev == nullptr || pdev->pFontRec == nullptr) return;
  LONG from = all ? 0 : pdev->cBuiltinFonts;
  for (LONG i = from; i < pdev->cDevFonts && i < QV_MAX_DEVFONTS; ++i) FreeRecord(&pdev->pFontRec[i]);
  pdev->cCardFonts = 0;
  if (all) {
    GlobalFree(pdev->pFontRec);
    pdev->pFontRec = nullptr;
    pdev->cBuiltinFonts = 0;
    pdev->cDevFonts = 0;
  } else {
    pdev->cDevFonts = pdev->cBuiltinFonts;
  }
}

PQVFONTREC QVFontRecord(PQVPDEV351 pdev, ULONG iFace) {
  if (pdev == nullptr || pdev->pFontRec == nullptr || iFace < 1 || iFace > static_cast<ULONG>(pdev->cDevFonts))
    return nullptr;
  PQVFONTREC rec = &pdev->pFontRec[iFace - 1];
  return rec->number == static_cast<INT>(iFace) ? rec : nullptr;
}

// --- Metrics resource to IFIMETRICS ---------------------------------------------

IFIMETRICS* PFMtoIFI(PQVPDEV351 pdev, const BYTE* R, DWORD cb, INT flags, INT n) {
  if (pdev == nullptr || R == nullptr || n < 1 || n > QV_MAX_DEVFONTS || pdev->pFontRec == nullptr) return nullptr;
  QVFONTREC* rec = &pdev->pFontRec[n - 1];
  QVPFMINFO info{};
  IFIMETRICS* ifi =
      QVPFMtoIFIMetrics(R, cb, flags, pdev->page.yRes >> pdev->page.resShift, rec->vertical, &kGlobalMem, &info);
  if (ifi == nullptr) return nullptr;
  // The record: widths, code table and selection command.
  if (rec->pWidths) GlobalFree(rec->pWidths);
  rec->pWidths = nullptr;
  if (info.variable) {
    const DWORD count = static_cast<DWORD>(info.last - info.first) + 1;
    rec->pWidths = static_cast<WORD*>(GlobalAlloc(GPTR, count * sizeof(WORD)));
    if (rec->pWidths == nullptr) {
      GlobalFree(ifi);
      return nullptr;
    }
    for (DWORD i = 0; i < count; ++i) rec->pWidths[i] = U16(R + info.widthsAt + 2 * i);
  }
  rec->codeTableId = info.codeTableId;
  rec->cmdLength = info.cmdLength;
  std::memset(rec->cmd, 0, sizeof rec->cmd);
  std::memcpy(rec->cmd, R + info.cmdAt, info.cmdLength);
  return ifi;
}
