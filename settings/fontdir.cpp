// Font directory entries and the selection command of a metrics resource.
#include "settings/fontdir.h"

#include <cstring>

namespace {

WORD U16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
DWORD U32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }

constexpr DWORD kEntryHead = QV_FONTDIR_ENTRY_HEAD;
constexpr DWORD kHeaderFace = 44;  // dfFace in the font header
constexpr DWORD kHeaderSize = 56;
constexpr DWORD kWidthsAt = 58;    // width table of a metrics resource
constexpr DWORD kExtensionSize = 28;

}  // namespace

DWORD QVFontDirEntrySize(const BYTE* dir, DWORD cb, DWORD p) {
  if (dir == nullptr || p > cb || cb - p < kEntryHead) return 0;
  DWORD size = U16(dir + p), d = U16(dir + p + 2);
  if (size < kEntryHead + kHeaderSize || size > cb - p || kEntryHead + d + 2 > size) return 0;
  return size;
}

WORD QVFontDirEntryId(const BYTE* entry) { return U16(entry + kEntryHead + U16(entry + 2)); }

const char* QVFontDirEntryFace(const BYTE* entry, DWORD size) {
  if (size < kEntryHead + kHeaderSize) return "";
  const BYTE* header = entry + kEntryHead;
  const DWORD cb = size - kEntryHead, off = U32(header + kHeaderFace);
  if (off >= cb || std::memchr(header + off, 0, cb - off) == nullptr) return "";
  return reinterpret_cast<const char*>(header + off);
}

BOOL QVFontMetricsCommand(const BYTE* R, DWORD cb, DWORD* at, WORD* length) {
  if (R == nullptr || cb < kWidthsAt) return FALSE;
  const bool variable = (R[26] & 1) != 0;
  const BYTE first = R[32], last = R[33];
  DWORD nWidths = 0;
  if (variable) {
    if (last < first) return FALSE;
    nWidths = static_cast<DWORD>(last - first) + 2;
  }
  const DWORD E = kWidthsAt + 2 * nWidths;
  if (E + kExtensionSize > cb) return FALSE;
  const DWORD drvAt = U32(R + E + 24);
  if (drvAt == 0 || drvAt > cb || cb - drvAt < 24) return FALSE;
  const DWORD cmdAt = U32(R + drvAt + 20);
  if (cmdAt > cb || cb - cmdAt < 6) return FALSE;
  const WORD cmdLen = U16(R + cmdAt + 4);
  if (cb - cmdAt - 6 < cmdLen) return FALSE;
  if (at) *at = cmdAt + 6;
  if (length) *length = cmdLen;
  return TRUE;
}
