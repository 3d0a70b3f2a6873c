// Lead-byte ranges of the double-byte code page.
#include "nt40/render/dbcs40.h"

namespace {

// Trail bytes a lead byte can take: 0x40-0x7E and 0x80-0xFC.
constexpr ULONG kTrailBytes = 189;
const BYTE kLeadRanges[6] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};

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
    if (p[1] < p[0]) return 0;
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
