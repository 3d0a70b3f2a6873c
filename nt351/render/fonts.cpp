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
DWORD U32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }

// Directory entry layout: size, offset of the metrics id (from entry byte
// 4), then the font header.
constexpr DWORD kEntryHead = 4;
constexpr DWORD kHeaderItalic = 14, kHeaderWeight = 18, kHeaderFace = 44;
constexpr DWORD kHeaderSize = 56;

// The NUL-terminated string at off inside a block of cb bytes, or NULL.
const char* StringAt(const BYTE* base, DWORD cb, DWORD off) {
  if (off >= cb) return nullptr;
  const void* end = std::memchr(base + off, 0, cb - off);
  return end ? reinterpret_cast<const char*>(base + off) : nullptr;
}

// The face name of a directory entry of `size` bytes; "" when it lies
// outside the entry.
const char* EntryFace(const BYTE* entry, DWORD size) {
  if (size < kEntryHead + kHeaderSize) return "";
  const char* s = StringAt(entry + kEntryHead, size - kEntryHead, U32(entry + kEntryHead + kHeaderFace));
  return s ? s : "";
}

// Size of a well-formed entry at p of a directory of cb bytes, else 0: it
// must hold its header and its metrics id.
DWORD EntrySize(const BYTE* dir, DWORD cb, DWORD p) {
  if (p + kEntryHead > cb) return 0;
  DWORD size = U16(dir + p), d = U16(dir + p + 2);
  if (size < kEntryHead + kHeaderSize || p + size > cb || kEntryHead + d + 2 > size) return 0;
  return size;
}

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
    DWORD size = EntrySize(dir, cb, p);
    if (size == 0) break;  // a damaged entry ends the directory
    const BYTE* entry = dir + p;
    QVFONTREC* rec = &pdev->pFontRec[*n - 1];
    rec->number = *n;
    rec->metricsId = U16(entry + kEntryHead + U16(entry + 2));
    rec->vertical = 0;
    auto* res = static_cast<BYTE*>(QVGetResource(rec->metricsId, QVRES_FONTMETRICS));
    if (res == nullptr) {
      pdev->cDevFonts = *n;
      QVLocFreeIFIMetrics(pdev, 1);
      GlobalFree(dir);
      return 0;
    }
    const char* face = EntryFace(entry, size);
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

// Wide copy of an ANSI string with an optional leading character; its byte
// length (without the terminator) in *bytes.
LPWSTR Widen(const char* s, WCHAR lead, DWORD* bytes) {
  LPWSTR w = QVMultibyteToUnicode(s);
  if (w == nullptr) return nullptr;
  DWORD len = 0;
  while (w[len]) ++len;
  if (lead) {
    auto* t = static_cast<LPWSTR>(GlobalAlloc(GPTR, (len + 2) * sizeof(WCHAR)));
    if (t == nullptr) {
      GlobalFree(w);
      return nullptr;
    }
    t[0] = lead;
    std::memcpy(t + 1, w, len * sizeof(WCHAR));
    GlobalFree(w);
    w = t;
    ++len;
  }
  *bytes = len * sizeof(WCHAR);
  return w;
}

BYTE PanoseWeight(USHORT weight) {
  if (weight < 201) return PAN_WEIGHT_LIGHT;
  if (weight < 700) return PAN_WEIGHT_MEDIUM;
  return PAN_WEIGHT_BOLD;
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

// --- Simulations ----------------------------------------------------------------

INT GetSimFlag(const BYTE* entry, INT left, DWORD bytes) {
  INT flags = QV_SIM_ITALIC | QV_SIM_BOLD | QV_SIM_BOLDITALIC;
  if (entry == nullptr) return flags;
  DWORD size = EntrySize(entry, bytes, 0);
  if (size == 0) return flags;
  const char* face = EntryFace(entry, size);
  for (DWORD p = 0; left > 0; --left) {
    size = EntrySize(entry, bytes, p);
    if (size == 0 || std::strcmp(EntryFace(entry + p, size), face) != 0) break;
    const BYTE* h = entry + p + kEntryHead;
    bool italic = h[kHeaderItalic] != 0;
    if (italic) flags &= ~QV_SIM_ITALIC;
    if (U16(h + kHeaderWeight) >= 500) flags &= italic ? ~QV_SIM_BOLDITALIC : ~QV_SIM_BOLD;
    p += size;
  }
  return flags;
}

// --- Metrics resource to IFIMETRICS ---------------------------------------------

IFIMETRICS* PFMtoIFI(PQVPDEV351 pdev, const BYTE* R, DWORD cb, INT flags, INT n) {
  if (pdev == nullptr || R == nullptr || n < 1 || n > QV_MAX_DEVFONTS || pdev->pFontRec == nullptr) return nullptr;
  QVFONTREC* rec = &pdev->pFontRec[n - 1];
  constexpr DWORD kWidthsAt = 58;
  if (cb < kWidthsAt) return nullptr;
  const WORD vertRes = U16(R + 4);
  if (vertRes == 0) return nullptr;  // every scaled value divides by it
  const bool variable = (R[26] & 1) != 0;
  const BYTE first = R[32], last = R[33];
  // The width table runs from the first code to one past the last; its real
  // length places the extension (a wider range would misplace it when
  // counted in a byte).
  DWORD nWidths = 0;
  if (variable) {
    if (last < first) return nullptr;
    nWidths = static_cast<DWORD>(last - first) + 2;
  }
  const DWORD E = kWidthsAt + 2 * nWidths;
  if (E + 28 > cb) return nullptr;
  const DWORD etmAt = U32(R + E + 4), drvAt = U32(R + E + 24);
  if (etmAt == 0 || drvAt == 0) return nullptr;
  if (etmAt > cb || cb - etmAt < 14 || drvAt > cb || cb - drvAt < 24) return nullptr;
  const DWORD cmdAt = U32(R + drvAt + 20);
  if (cmdAt > cb || cb - cmdAt < 6) return nullptr;
  const WORD cmdLen = U16(R + cmdAt + 4);
  if (cmdLen > QV_FONT_CMD_SIZE || cb - cmdAt - 6 < cmdLen) return nullptr;
  const char* device = StringAt(R, cb, U32(R + 40));
  const char* faceA = StringAt(R, cb, U32(R + 44));
  if (device == nullptr || faceA == nullptr) return nullptr;

  // Names.
  DWORD faceBytes = 0, uniqueBytes = 0;
  LPWSTR face = Widen(faceA, rec->vertical ? u'@' : 0, &faceBytes);
  if (face == nullptr) return nullptr;
  size_t dl = std::strlen(device), fl = std::strlen(faceA);
  // The unique name: the device name, one blank, and the face as named.
  auto* uniqueA = static_cast<char*>(GlobalAlloc(GPTR, dl + fl + 3));
  LPWSTR unique = nullptr;
  if (uniqueA) {
    size_t at = 0;
    std::memcpy(uniqueA, device, dl);
    at = dl;
    uniqueA[at++] = ' ';
    if (rec->vertical) uniqueA[at++] = '@';
    std::memcpy(uniqueA + at, faceA, fl);
    unique = Widen(uniqueA, 0, &uniqueBytes);
    GlobalFree(uniqueA);
  }
  if (unique == nullptr) {
    GlobalFree(face);
    return nullptr;
  }
  const INT nSims = ((flags & QV_SIM_ITALIC) != 0) + ((flags & QV_SIM_BOLD) != 0) + ((flags & QV_SIM_BOLDITALIC) != 0);
  const DWORD namesEnd = sizeof(IFIMETRICS) + faceBytes + 2 + uniqueBytes + 2;
  const DWORD simAt = (namesEnd + 3) & ~3u;
  const DWORD size = simAt + (nSims ? sizeof(FONTSIM) + sizeof(FONTDIFF) * nSims : 0);
  auto* ifi = static_cast<IFIMETRICS*>(GlobalAlloc(GPTR, size));
  if (ifi == nullptr) {
    GlobalFree(face);
    GlobalFree(unique);
    return nullptr;
  }
  BYTE* base = reinterpret_cast<BYTE*>(ifi);
  ifi->cjThis = size;
  ifi->cjIfiExtra = 0;
  ifi->dpwszFamilyName = ifi->dpwszStyleName = ifi->dpwszFaceName = sizeof(IFIMETRICS);
  std::memcpy(base + sizeof(IFIMETRICS), face, faceBytes);
  ifi->dpwszUniqueName = static_cast<PTRDIFF32>(sizeof(IFIMETRICS) + faceBytes + 2);
  std::memcpy(base + ifi->dpwszUniqueName, unique, uniqueBytes);
  GlobalFree(face);
  GlobalFree(unique);

  // Values of the resource.
  const WORD ascent = U16(R + 8), intLead = U16(R + 10), extLead = U16(R + 12);
  const BYTE italic = R[14], underline = R[15], strike = R[16];
  const WORD weight = U16(R + 18), pixHeight = U16(R + 24), avg = U16(R + 28), maxW = U16(R + 30);
  const WORD minScale = U16(R + etmAt + 8), masterUnits = U16(R + etmAt + 12);
  const LONG Y = pdev->page.yRes >> pdev->page.resShift;

  ifi->jWinCharSet = R[20];
  ifi->jWinPitchAndFamily = static_cast<BYTE>((variable ? VARIABLE_PITCH : FIXED_PITCH) | (R[26] & 0xF0));
  ifi->flInfo = FM_INFO_TECH_OUTLINE_NOT_TRUETYPE | FM_INFO_ARB_XFORMS | FM_INFO_1BPP | FM_INFO_INTEGER_WIDTH |
                FM_INFO_NOT_CONTIGUOUS | FM_INFO_RIGHT_HANDED;
  if (!variable) ifi->flInfo |= FM_INFO_CONSTANT_WIDTH | FM_INFO_OPTICALLY_FIXED_PITCH;
  ifi->usWinWeight = weight;
  USHORT sel = 0;
  if (weight >= 700) sel |= FM_SEL_BOLD;
  if (italic) sel |= FM_SEL_ITALIC;
  if (underline) sel |= FM_SEL_UNDERSCORE;
  if (strike) sel |= FM_SEL_STRIKEOUT;
  ifi->fsSelection = sel;
  ifi->fsType = FM_NO_EMBEDDING;
  ifi->fwdUnitsPerEm = static_cast<FWORD>(masterUnits - intLead);
  ifi->fwdLowestPPEm = static_cast<FWORD>(static_cast<LONG>(minScale) * Y / vertRes);
  ifi->fwdWinAscender = static_cast<FWORD>(ascent);
  ifi->fwdWinDescender = static_cast<FWORD>(pixHeight - ascent);
  ifi->fwdMacAscender = ifi->fwdTypoAscender = ifi->fwdWinAscender;
  ifi->fwdMacDescender = ifi->fwdTypoDescender = static_cast<FWORD>(-ifi->fwdWinDescender);
  ifi->fwdMacLineGap = ifi->fwdTypoLineGap = static_cast<FWORD>(extLead);
  ifi->fwdAveCharWidth = static_cast<FWORD>(avg);
  ifi->fwdMaxCharInc = static_cast<FWORD>(maxW);
  ifi->fwdCapHeight = ifi->fwdXHeight = 0;
  const LONG A = ifi->fwdWinAscender, W = ifi->fwdAveCharWidth;
  ifi->fwdSubscriptXSize = ifi->fwdSuperscriptXSize = static_cast<FWORD>(W / 4);
  ifi->fwdSubscriptYSize = ifi->fwdSuperscriptYSize = static_cast<FWORD>(A / 4);
  ifi->fwdSubscriptXOffset = ifi->fwdSuperscriptXOffset = static_cast<FWORD>(W * 3 / 4);
  ifi->fwdSubscriptYOffset = static_cast<FWORD>(A / -4);
  ifi->fwdSuperscriptYOffset = static_cast<FWORD>(A * 3 / 4);
  ifi->fwdUnderscoreSize = static_cast<FWORD>(pixHeight > 12 ? pixHeight / 12 : 1);
  ifi->fwdUnderscorePosition = static_cast<FWORD>(ifi->fwdUnderscoreSize / -2);
  ifi->fwdStrikeoutSize = ifi->fwdUnderscoreSize;
  ifi->fwdStrikeoutPosition = static_cast<FWORD>(LONG(ascent) + ifi->fwdStrikeoutSize / 2 -
                                                 (2 * (LONG(ascent) - LONG(intLead)) / 3 + LONG(intLead)));
  ifi->chFirstChar = first;
  ifi->chLastChar = last;
  ifi->chDefaultChar = static_cast<BYTE>(first + R[34]);
  ifi->chBreakChar = static_cast<BYTE>(first + R[35]);
  ifi->wcFirstChar = 0;
  ifi->wcLastChar = 0xFFFF;
  const char pair[3] = {static_cast<char>(ifi->chDefaultChar), static_cast<char>(ifi->chBreakChar), 0};
  LPWSTR wpair = QVMultibyteToUnicode(pair);
  if (wpair == nullptr) {
    GlobalFree(ifi);
    return nullptr;
  }
  // A NUL default character ends the string early: what is missing is 0.
  ifi->wcDefaultChar = wpair[0];
  ifi->wcBreakChar = wpair[0] ? wpair[1] : 0;
  GlobalFree(wpair);
  ifi->ptlBaseline = {1, 0};
  ifi->ptlAspect = {U16(R + 6), vertRes};
  ifi->ptlCaret = {0, 1};
  ifi->rclFontBox = {0, ifi->fwdWinAscender, ifi->fwdMaxCharInc, -ifi->fwdWinDescender};
  std::memcpy(ifi->achVendId, "Unkn", 4);
  ifi->cKerningPairs = 0;
  ifi->ulPanoseCulture = 0;
  ifi->panose.bWeight = PanoseWeight(ifi->usWinWeight);

  // Simulations: a FONTSIM, then the present FONTDIFFs in the order bold,
  // italic, bold italic.
  if (nSims) {
    ifi->dpFontSim = static_cast<PTRDIFF32>(simAt);
    auto* sim = reinterpret_cast<FONTSIM*>(base + simAt);
    DWORD at = sizeof(FONTSIM);
    auto add = [&](PTRDIFF32* dp, BYTE bWeight, USHORT winWeight, USHORT selBits, LONG caretX, LONG caretY) {
      *dp = static_cast<PTRDIFF32>(at);
      auto* d = reinterpret_cast<FONTDIFF*>(reinterpret_cast<BYTE*>(sim) + at);
      d->bWeight = bWeight;
      d->usWinWeight = winWeight;
      d->fsSelection = static_cast<USHORT>(ifi->fsSelection | selBits);
      d->fwdAveCharWidth = ifi->fwdAveCharWidth;
      d->fwdMaxCharInc = ifi->fwdMaxCharInc;
      d->ptlCaret = {caretX, caretY};
      at += sizeof(FONTDIFF);
    };
    if (flags & QV_SIM_BOLD) add(&sim->dpBold, PAN_WEIGHT_BOLD, 700, FM_SEL_BOLD, 0, 1);
    if (flags & QV_SIM_ITALIC)
      add(&sim->dpItalic, ifi->panose.bWeight, ifi->usWinWeight, FM_SEL_ITALIC, 2493, 10000);
    if (flags & QV_SIM_BOLDITALIC)
      add(&sim->dpBoldItalic, PAN_WEIGHT_BOLD, 700, FM_SEL_BOLD | FM_SEL_ITALIC, 2493, 10000);
  }

  // The record: widths, code table and selection command.
  if (rec->pWidths) GlobalFree(rec->pWidths);
  rec->pWidths = nullptr;
  if (variable) {
    const DWORD count = static_cast<DWORD>(last - first) + 1;
    rec->pWidths = static_cast<WORD*>(GlobalAlloc(GPTR, count * sizeof(WORD)));
    if (rec->pWidths == nullptr) {
      GlobalFree(ifi);
      return nullptr;
    }
    for (DWORD i = 0; i < count; ++i) rec->pWidths[i] = U16(R + kWidthsAt + 2 * i);
  }
  rec->codeTableId = U16(R + drvAt + 12);
  rec->cmdLength = cmdLen;
  std::memset(rec->cmd, 0, sizeof rec->cmd);
  std::memcpy(rec->cmd, R + cmdAt + 6, cmdLen);
  return ifi;
}
