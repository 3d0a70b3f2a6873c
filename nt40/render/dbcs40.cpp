// Double-byte text of rendr40: code lists, conversions and the double-byte
// glyph set.
#include "nt40/render/dbcs40.h"

#include <cstring>
#include <initializer_list>

#include "nt351/render/core/channel.h"
#include "nt40/render/fonts40.h"
#include "platform/gdi/eng40.h"
#include "settings/nt40/qvsvc40.h"

namespace {

// Trail bytes a lead byte can take: 0x40-0x7E and 0x80-0xFC.
constexpr ULONG kTrailBytes = 189;
// The span 0x40 to 0xFC is 189 values because it includes the gap 0x7F, so a count of 189 per lead
// byte holds one code that can never be listed.
constexpr BYTE kTrailFirst = 0x40, kTrailLast = 0xFC, kTrailGap = 0x7F;
// The zero pair ends the list, since the loops over ranges stop at a first byte of 0.
const BYTE kLeadRanges[6] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};

// The cells of the first four rows: one bit per trail byte from 0x40
// (word (t - 0x40) / 16, bit t % 16), built from the assigned stretches.
struct Stretch {
  BYTE first, last;
};
struct RowCells {
  // Twelve words of 16 bits cover 0x40 to 0xFF. As 0x40 is a multiple of 16, t % 16 is also the
  // bit within the word: 0x4F is word 0, bit 15.
  WORD bits[12];
};
template <size_t N>
constexpr RowCells Cells(const Stretch (&stretches)[N]) {
  RowCells r{};
  for (const Stretch& s : stretches)
    for (unsigned t = s.first; t <= s.last; ++t) r.bits[(t - 0x40) / 16] |= static_cast<WORD>(1u << (t % 16));
  return r;
}
constexpr Stretch kRow81[] = {{0x40, 0x7E}, {0x80, 0xAC}, {0xB8, 0xBF}, {0xC8, 0xCE},
                              {0xDA, 0xE8}, {0xF0, 0xF7}, {0xFC, 0xFC}};
constexpr Stretch kRow82[] = {{0x4F, 0x58}, {0x60, 0x79}, {0x81, 0x9A}, {0x9F, 0xF1}};
constexpr Stretch kRow83[] = {{0x40, 0x7E}, {0x80, 0x96}, {0x9F, 0xB6}, {0xBF, 0xD6}};
constexpr Stretch kRow84[] = {{0x40, 0x60}, {0x70, 0x7E}, {0x80, 0x91}, {0x9F, 0xBE}};
constexpr RowCells kFirstRows[4] = {Cells(kRow81), Cells(kRow82), Cells(kRow83), Cells(kRow84)};

bool RowLeftOut(unsigned lead) {
  return lead <= 0x80 || (lead >= 0xA0 && lead <= 0xDF) || (lead >= 0xF0 && lead <= 0xFB) || lead >= 0xFD;
}

// Needs t of at least 0x40, or the unsigned index into bits wraps. Rows without a case of their
// own are full except for the gap.
bool CellListed(unsigned lead, unsigned t) {
  if (t == kTrailGap) return false;
  if (lead >= 0x81 && lead <= 0x84) return (kFirstRows[lead - 0x81].bits[(t - 0x40) / 16] >> (t % 16)) & 1;
  if (lead == 0x98) return t < 0x73 || t > 0x9E;
  if (lead == 0xEA) return t < 0xA5;
  return true;
}

// The user-defined (extended) codes.
bool Extended(unsigned code) { return (code >= 0xED40 && code <= 0xEEEC) || (code >= 0xFA40 && code <= 0xFC4B); }

constexpr WCHAR kNoDoubleByte = 0x30FB;   // what a code without a character stands for
constexpr WCHAR kNoSingleByte = 0x002E;

}  // namespace

INT QVGetCPInfo(UINT, BYTE* ranges) {
  if (ranges == nullptr) return 0;
  for (int i = 0; i < 6; ++i) ranges[i] = kLeadRanges[i];
  return 1;
}

ULONG QVGetNumberOfDBCS(const BYTE* ranges) {
  if (ranges == nullptr) return 0;
  ULONG n = 0;
  for (const BYTE* p = ranges; p[0] != 0; p += 2) {
    // One backward pair voids the whole sum, not just its own share.
    if (p[1] < p[0]) return 0;
    // For kLeadRanges this adds 31 x 189 = 5859 and 29 x 189 = 5481, 11340 in all.
    n += (static_cast<ULONG>(p[1] - p[0]) + 1) * kTrailBytes;
  }
  return n;
}

BOOL QVIsDBCSLeadByteFromCPINFO(BYTE b, const BYTE* ranges) {
  if (ranges == nullptr) return FALSE;
  for (const BYTE* p = ranges; p[0] != 0; p += 2)
    if (b >= p[0] && b <= p[1]) return TRUE;
  return FALSE;
}

// With toJis the length is ignored and the output is two bytes, so bytes must then hold a full
// pair.
void QVLocMojiKaku(QVCHNL* chnl, const BYTE* bytes, DWORD length, BOOL toJis) {
  if (chnl == nullptr || bytes == nullptr) return;
  if (toJis) {
    BYTE jis[2];
    QVLocSJtoJis(bytes, jis);
    QVWriteBYTEChnl(chnl, jis, 2);
    return;
  }
  QVWriteBYTEChnl(chnl, bytes, length);
}

void QVLocSelectVerticalFont(const QVFONTENTRY40* font, QVCHNL* chnl) {
  if (font == nullptr || chnl == nullptr) return;
  QVWriteStrChnl(chnl, "\x1D" "2;2ssF");
  // The first 7 bytes select the horizontal form; a shorter command has
  // nothing to add.
  constexpr WORD kHorizontalPart = 7;
  const WORD len = font->selectLength <= QV40_SELECT_MAX ? font->selectLength : QV40_SELECT_MAX;
  if (len > kHorizontalPart) QVWriteBYTEChnl(chnl, font->select + kHorizontalPart, len - kHorizontalPart);
}

INT QVLocCheckString(LPCWSTR wide, INT count, BOOL findExtended) {
  // The upper limit keeps the byte sizes in range: twice 0x3FFFFFFF is 0x7FFFFFFE, which still
  // fits an INT.
  if (wide == nullptr || count <= 0 || count > 0x3FFFFFFF) return 0;
  const ULONG cbWide = static_cast<ULONG>(count) * 2;
  auto* copy = static_cast<WCHAR*>(QV40PoolAlloc(cbWide + 2));
  auto* mb = static_cast<BYTE*>(QV40PoolAlloc(cbWide + 1));
  INT found = 0;
  if (copy && mb) {
    std::memcpy(copy, wide, cbWide);
    // Both sizes are in bytes. A result of zero or less leaves the loop below unentered, and the
    // answer is 0.
    const INT n = EngWideCharToMultiByte(GETACP(), copy, static_cast<INT>(cbWide), reinterpret_cast<LPSTR>(mb),
                                         static_cast<INT>(cbWide));
    INT pos = 0;
    // i steps over bytes and pos over characters. For the codes 0x41, 0xED40 a search for an
    // extended character returns 2, although the pair starts at byte 1; the opposite search
    // returns 1.
    for (INT i = 0; i < n && pos < count && found == 0;) {
      unsigned code = mb[i];
      INT len = 1;
      // A lead byte that is the last byte has no partner and is taken as a single-byte code.
      if (QVIsDBCSLeadByteFromCPINFO(mb[i], kLeadRanges) && i + 1 < n) {
        code = code * 256 + mb[i + 1];
        len = 2;
      }
      ++pos;
      if (Extended(code) == (findExtended != FALSE)) found = pos;
      i += len;
    }
  }
  if (copy) QV40PoolFree(copy);
  if (mb) QV40PoolFree(mb);
  return found;
}

// The result is 1 even for null arguments, so only *count tells what was listed. It starts as the
// full span and loses one for each code skipped, which makes it equal the pairs written when it
// came from QVGetNumberOfDBCS.
INT QVLocFillWithDBCS(BYTE* codes, const BYTE* leadRanges, ULONG* count) {
  if (codes == nullptr || leadRanges == nullptr || count == nullptr) return 1;
  // Never more pairs than the caller made room for.
  const ULONG room = *count;
  ULONG listed = 0;
  for (const BYTE* p = leadRanges; p[0] != 0; p += 2) {
    for (unsigned lead = p[0]; lead <= p[1]; ++lead) {
      if (RowLeftOut(lead)) {
        *count -= *count >= kTrailBytes ? kTrailBytes : *count;
        continue;
      }
      for (unsigned t = kTrailFirst; t <= kTrailLast; ++t) {
        if (t == kTrailGap) continue;
        // Row 0x98 lists 51 + 94 = 145 codes: 189 less the 43 cells from 0x73 to 0x9E, dropped
        // here, and less the gap, dropped after the loop.
        if (!CellListed(lead, t) || listed >= room) {
          if (*count) --*count;
          continue;
        }
        codes[2 * listed] = static_cast<BYTE>(lead);
        codes[2 * listed + 1] = static_cast<BYTE>(t);
        ++listed;
      }
      if (*count) --*count;  // trail 0x7F
    }
  }
  return 1;
}

INT QVLocCheckFont(const QVPAGE40*, const void*, INT* include, WORD* kind) {
  if (include) *include = 1;
  if (kind) *kind = 0;
  return 1;
}

namespace {

// Codes to characters and back in the engine's code page: wide gets the
// characters (none 0: they become `none`), back the codes they convert
// back to, which must be as many bytes as the codes.
bool RoundTrip(UINT cp, BYTE* codes, INT cb, INT chars, WCHAR* wide, BYTE* back, WCHAR none, INT keepFirst) {
  // The engine's lengths are in bytes, hence chars * 2; a shorter result means some codes did not
  // convert and fails the whole trip.
  if (EngMultiByteToWideChar(cp, wide, chars * 2, reinterpret_cast<LPSTR>(codes), cb) != chars * 2) return false;
  for (INT i = keepFirst; i < chars; ++i)
    if (wide[i] == 0) wide[i] = none;
  return EngWideCharToMultiByte(cp, wide, chars * 2, reinterpret_cast<LPSTR>(back), cb) == cb;
}

}  // namespace

// Two passes fill one table indexed by character: double-byte codes first, then single-byte codes,
// which win where both give the same character. The buffers sized for the first pass serve the
// second as well.
FD_GLYPHSET* QVCreateSJGlyphSet(const QVALLOC* mem) {
  if (mem == nullptr) return nullptr;
  const UINT cp = GETACP();
  BYTE ranges[6];
  QVGetCPInfo(cp, ranges);
  ULONG n = QVGetNumberOfDBCS(ranges);
  if (n == 0) return nullptr;
  auto* codes = static_cast<BYTE*>(mem->alloc(2 * n));
  auto* wide = static_cast<WCHAR*>(mem->alloc(2 * n));
  auto* back = static_cast<BYTE*>(mem->alloc(2 * n));
  auto* map = static_cast<WORD*>(mem->alloc(0x10000 * sizeof(WORD)));
  FD_GLYPHSET* set = nullptr;
  if (codes && wide && back && map) {
    // From here n is the number of codes listed, no longer the span the buffers were sized for.
    QVLocFillWithDBCS(codes, ranges, &n);
    std::memset(map, 0xFF, 0x10000 * sizeof(WORD));
    bool ok = RoundTrip(cp, codes, static_cast<INT>(2 * n), static_cast<INT>(n), wide, back, kNoDoubleByte, 0);
    // The code converted back is stored, not the one listed, so codes sharing a character agree on
    // one entry. The lead byte is the low one: 0x81, 0x40 becomes 0x4081. Entries left at 0xFFFF
    // have no code.
    for (ULONG i = 0; ok && i < n; ++i) map[wide[i]] = static_cast<WORD>(back[2 * i] | back[2 * i + 1] << 8);
    // The single-byte codes that lead no pair; the space is kept as it is.
    BYTE single[0xE0];
    INT count = 0;
    for (unsigned c = 0x20; c <= 0xFF; ++c)
      if (!QVIsDBCSLeadByteFromCPINFO(static_cast<BYTE>(c), ranges)) single[count++] = static_cast<BYTE>(c);
    // The first entry is the space, 0x20, and keepFirst 1 exempts it from the replacement
    // character.
    ok = ok && RoundTrip(cp, single, count, count, wide, back, kNoSingleByte, 1);
    for (INT i = 0; ok && i < count; ++i) map[wide[i]] = back[i];
    if (ok) set = SetFDGlyphSet(map, mem);
  }
  // All four buffers go back on success and on failure alike, so the finished set must hold no
  // pointer into map.
  for (void* p : {static_cast<void*>(codes), static_cast<void*>(wide), static_cast<void*>(back),
                  static_cast<void*>(map)})
    if (p) mem->free(p);
  return set;
}
