// Metrics resource (520) to IFIMETRICS, and the simulations of a face group
// of a font directory (519).
#include "nt351/render/core/pfmifi.h"

#include <cstring>

#include "platform/base/globalmem.h"
#include "settings/qvcommon.h"

namespace {

// Builds the engine's IFIMETRICS block from a device font's metrics resource, and finds which bold
// and italic variants of a face group are to be simulated. GetSimFlag yields flags of the kind
// QVPFMtoIFIMetrics takes. The conversion first checks the resource and its strings, then widens
// the names, allocates one block for metrics, names and simulations, and fills it. Positions in
// the block are byte offsets: the names count from the IFIMETRICS, the simulation entries from the
// FONTSIM. Resource values are read byte by byte, low byte first, so their alignment does not
// matter.
WORD U16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
DWORD U32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }

// Font header fields a directory entry repeats (from entry byte 4).
constexpr DWORD kHeaderItalic = 14, kHeaderWeight = 18;
constexpr DWORD kEntryHead = QV_FONTDIR_ENTRY_HEAD;

// The NUL-terminated string at off inside a block of cb bytes, or NULL.
const char* StringAt(const BYTE* base, DWORD cb, DWORD off) {
  if (off >= cb) return nullptr;
  // The terminator must lie inside the block, so that a later strlen cannot run past the resource.
  // The test above also keeps cb - off from wrapping.
  const void* end = std::memchr(base + off, 0, cb - off);
  return end ? reinterpret_cast<const char*>(base + off) : nullptr;
}

// Wide copy of an ANSI string with an optional leading character; its byte
// length (without the terminator) in *bytes.
LPWSTR Widen(const char* s, WCHAR lead, DWORD* bytes) {
  LPWSTR w = QVMultibyteToUnicode(s);
  if (w == nullptr) return nullptr;
  DWORD len = 0;
  while (w[len]) ++len;
  if (lead) {
    // Room for the lead and the terminator; GPTR clears the memory, so the terminator needs no
    // store of its own.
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
  // The caller owns the string and releases it with GlobalFree.
  return w;
}

BYTE PanoseWeight(USHORT weight) {
  // 200 is still light, 201 to 699 medium, and 700 and up bold.
  if (weight < 201) return PAN_WEIGHT_LIGHT;
  if (weight < 700) return PAN_WEIGHT_MEDIUM;
  return PAN_WEIGHT_BOLD;
}

}  // namespace

INT GetSimFlag(const BYTE* entry, INT left, DWORD bytes) {
  // Starts with all three simulations, and each real face found takes one or two away. A null
  // entry, or a first entry of size 0, leaves all three.
  INT flags = QV_SIM_ITALIC | QV_SIM_BOLD | QV_SIM_BOLDITALIC;
  if (entry == nullptr) return flags;
  DWORD size = QVFontDirEntrySize(entry, bytes, 0);
  if (size == 0) return flags;
  const char* face = QVFontDirEntryFace(entry, size);
  for (DWORD p = 0; left > 0; --left) {
    size = QVFontDirEntrySize(entry, bytes, p);
    // A group is a stretch of neighbouring entries with the same face name, so the first different
    // name ends the walk, as does an entry of size 0.
    if (size == 0 || std::strcmp(QVFontDirEntryFace(entry + p, size), face) != 0) break;
    const BYTE* h = entry + p + kEntryHead;
    bool italic = h[kHeaderItalic] != 0;
    if (italic) flags &= ~QV_SIM_ITALIC;
    // Bold begins at 500 here, not at 700 as in the conversion. An italic entry of weight 700
    // clears the italic and the bold italic flag, leaving only QV_SIM_BOLD; an italic one of
    // weight 400 clears just the italic.
    if (U16(h + kHeaderWeight) >= 500) flags &= italic ? ~QV_SIM_BOLDITALIC : ~QV_SIM_BOLD;
    p += size;
  }
  return flags;
}

IFIMETRICS* QVPFMtoIFIMetrics(const BYTE* R, DWORD cb, INT flags, LONG yRes, INT vertical, const QVALLOC* mem,
                              QVPFMINFO* info) {
  if (R == nullptr || mem == nullptr || info == nullptr || yRes <= 0) return nullptr;
  QVPFMINFO at{};
  if (!QVPFMLocate(R, cb, &at)) return nullptr;
  const WORD vertRes = U16(R + 4);
  if (vertRes == 0) return nullptr;  // every scaled value divides by it
  const bool variable = at.variable != FALSE;
  const BYTE first = at.first, last = at.last;
  const DWORD etmAt = at.etmAt;
  const char* device = StringAt(R, cb, U32(R + 40));
  const char* faceA = StringAt(R, cb, U32(R + 44));
  if (device == nullptr || faceA == nullptr) return nullptr;

  // Names.
  DWORD faceBytes = 0, uniqueBytes = 0;
  LPWSTR face = Widen(faceA, vertical ? u'@' : 0, &faceBytes);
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
    if (vertical) uniqueA[at++] = '@';
    std::memcpy(uniqueA + at, faceA, fl);
    unique = Widen(uniqueA, 0, &uniqueBytes);
    GlobalFree(uniqueA);
  }
  // Reached when either the allocation or the conversion failed; the face is still owned here and
  // must be released.
  if (unique == nullptr) {
    GlobalFree(face);
    return nullptr;
  }
  const INT nSims = ((flags & QV_SIM_ITALIC) != 0) + ((flags & QV_SIM_BOLD) != 0) + ((flags & QV_SIM_BOLDITALIC) != 0);
  // Each name is followed by two bytes for its wide terminator, which the byte counts leave out.
  const DWORD namesEnd = sizeof(IFIMETRICS) + faceBytes + 2 + uniqueBytes + 2;
  // Rounds up to a multiple of four for the FONTSIM: names that end at 202 put it at 204.
  const DWORD simAt = (namesEnd + 3) & ~3u;
  const DWORD size = simAt + (nSims ? sizeof(FONTSIM) + sizeof(FONTDIFF) * nSims : 0);
  auto* ifi = static_cast<IFIMETRICS*>(mem->alloc(size));
  if (ifi == nullptr) {
    GlobalFree(face);
    GlobalFree(unique);
    return nullptr;
  }
  BYTE* base = reinterpret_cast<BYTE*>(ifi);
  ifi->cjThis = size;
  ifi->cjIfiExtra = 0;
  // Family, style and face name all point at the one string placed right behind the structure.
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
  const LONG Y = yRes;

  ifi->jWinCharSet = R[20];
  // The pitch bits come from the variable flag; only the upper four bits of the resource's byte
  // are kept.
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
  // Multiplied as LONG before dividing, to keep precision: a minScale of 24 at yRes 600 and
  // vertRes 300 gives 48.
  ifi->fwdLowestPPEm = static_cast<FWORD>(static_cast<LONG>(minScale) * Y / vertRes);
  ifi->fwdWinAscender = static_cast<FWORD>(ascent);
  ifi->fwdWinDescender = static_cast<FWORD>(pixHeight - ascent);
  ifi->fwdMacAscender = ifi->fwdTypoAscender = ifi->fwdWinAscender;
  // The Win descender is a positive depth, the Mac and Typo ones are negative: height 50 and
  // ascent 40 give 10 and -10.
  ifi->fwdMacDescender = ifi->fwdTypoDescender = static_cast<FWORD>(-ifi->fwdWinDescender);
  ifi->fwdMacLineGap = ifi->fwdTypoLineGap = static_cast<FWORD>(extLead);
  ifi->fwdAveCharWidth = static_cast<FWORD>(avg);
  ifi->fwdMaxCharInc = static_cast<FWORD>(maxW);
  ifi->fwdCapHeight = ifi->fwdXHeight = 0;
  // With an ascent of 40 and an average width of 20, the small characters are 5 by 10, moved 15
  // across, and 10 down or 30 up.
  const LONG A = ifi->fwdWinAscender, W = ifi->fwdAveCharWidth;
  ifi->fwdSubscriptXSize = ifi->fwdSuperscriptXSize = static_cast<FWORD>(W / 4);
  ifi->fwdSubscriptYSize = ifi->fwdSuperscriptYSize = static_cast<FWORD>(A / 4);
  ifi->fwdSubscriptXOffset = ifi->fwdSuperscriptXOffset = static_cast<FWORD>(W * 3 / 4);
  ifi->fwdSubscriptYOffset = static_cast<FWORD>(A / -4);
  ifi->fwdSuperscriptYOffset = static_cast<FWORD>(A * 3 / 4);
  // Never less than 1: a height of 50 gives 4, and 12 or below gives 1.
  ifi->fwdUnderscoreSize = static_cast<FWORD>(pixHeight > 12 ? pixHeight / 12 : 1);
  ifi->fwdUnderscorePosition = static_cast<FWORD>(ifi->fwdUnderscoreSize / -2);
  ifi->fwdStrikeoutSize = ifi->fwdUnderscoreSize;
  // Measured from the baseline: ascent 40, internal leading 10 and size 4 give 40 + 2 - (20 + 10)
  // = 12.
  ifi->fwdStrikeoutPosition = static_cast<FWORD>(LONG(ascent) + ifi->fwdStrikeoutSize / 2 -
                                                 (2 * (LONG(ascent) - LONG(intLead)) / 3 + LONG(intLead)));
  ifi->chFirstChar = first;
  ifi->chLastChar = last;
  // The resource keeps the default and break characters as distances from the first one: with
  // first 32, a stored 0 means character 32.
  ifi->chDefaultChar = static_cast<BYTE>(first + R[34]);
  ifi->chBreakChar = static_cast<BYTE>(first + R[35]);
  ifi->wcFirstChar = 0;
  ifi->wcLastChar = 0xFFFF;
  const char pair[3] = {static_cast<char>(ifi->chDefaultChar), static_cast<char>(ifi->chBreakChar), 0};
  LPWSTR wpair = QVMultibyteToUnicode(pair);
  // The names are already released by now, so only the block itself has to go back, through the
  // allocator it came from.
  if (wpair == nullptr) {
    mem->free(ifi);
    return nullptr;
  }
  // A NUL default character ends the string early: what is missing is 0.
  ifi->wcDefaultChar = wpair[0];
  ifi->wcBreakChar = wpair[0] ? wpair[1] : 0;
  GlobalFree(wpair);
  ifi->ptlBaseline = {1, 0};
  ifi->ptlAspect = {U16(R + 6), vertRes};
  ifi->ptlCaret = {0, 1};
  // Heights count upwards from the baseline, so the bottom is the negated descender.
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
    // Appends one FONTDIFF and notes its offset from the FONTSIM. The block has room for exactly
    // nSims of them, so the calls below must test the same flags that nSims counts.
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
    // Italic keeps the font's own weight. The caret leans 2493 across for 10000 up, about 14
    // degrees, where the upright one is 0, 1.
    if (flags & QV_SIM_ITALIC)
      add(&sim->dpItalic, ifi->panose.bWeight, ifi->usWinWeight, FM_SEL_ITALIC, 2493, 10000);
    if (flags & QV_SIM_BOLDITALIC)
      add(&sim->dpBoldItalic, PAN_WEIGHT_BOLD, 700, FM_SEL_BOLD | FM_SEL_ITALIC, 2493, 10000);
  }

  *info = at;
  return ifi;
}
