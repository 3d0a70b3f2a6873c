// Font directory entries and the parts of a metrics resource.
#include "settings/fontdir.h"

#include <cstring>

namespace {

// Values are put together byte by byte, low byte first, because offsets inside a resource need not
// be aligned.
WORD U16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
DWORD U32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }

constexpr DWORD kEntryHead = QV_FONTDIR_ENTRY_HEAD;
constexpr DWORD kHeaderFace = 44;  // dfFace in the font header
constexpr DWORD kHeaderSize = 56;

}  // namespace

DWORD QVFontDirEntrySize(const BYTE* dir, DWORD cb, DWORD p) {
  // Testing p against cb first keeps cb - p from wrapping.
  if (dir == nullptr || p > cb || cb - p < kEntryHead) return 0;
  DWORD size = U16(dir + p), d = U16(dir + p + 2);
  // The id offset d counts from byte 4: an id right behind the 56-byte header has d = 56 and ends
  // at byte 62, so size must be at least 62.
  if (size < kEntryHead + kHeaderSize || size > cb - p || kEntryHead + d + 2 > size) return 0;
  return size;
}

WORD QVFontDirEntryId(const BYTE* entry) { return U16(entry + kEntryHead + U16(entry + 2)); }

const char* QVFontDirEntryFace(const BYTE* entry, DWORD size) {
  if (size < kEntryHead + kHeaderSize) return "";
  const BYTE* header = entry + kEntryHead;
  const DWORD cb = size - kEntryHead, off = U32(header + kHeaderFace);
  // The offset counts from the font header, not from the entry. The terminator must lie inside the
  // entry too, or reading the name would run past it.
  if (off >= cb || std::memchr(header + off, 0, cb - off) == nullptr) return "";
  return reinterpret_cast<const char*>(header + off);
}

WORD QVFontDirEntryWeight(const BYTE* entry) { return U16(entry + QV_FONTDIR_WEIGHT_AT); }

BOOL QVFontDirEntryItalic(const BYTE* entry) { return entry[QV_FONTDIR_ITALIC_AT] != 0; }

BYTE QVFontDirEntryCharSet(const BYTE* entry) { return entry[QV_FONTDIR_CHARSET_AT]; }

BOOL QVPFMLocate(const BYTE* R, DWORD cb, QVPFMINFO* info) {
  constexpr DWORD kWidthsAt = 58;
  if (R == nullptr || info == nullptr || cb < kWidthsAt) return FALSE;
  const bool variable = (R[26] & 1) != 0;
  const BYTE first = R[32], last = R[33];
  // The width table runs from the first code to one past the last; its real
  // length places the extension (a wider range would misplace it when
  // counted in a byte).
  DWORD nWidths = 0;
  if (variable) {
    if (last < first) return FALSE;
    // Codes 32 to 255 give 225 widths, so the extension starts at 58 + 450 = 508; without a width
    // table it starts at 58.
    nWidths = static_cast<DWORD>(last - first) + 2;
  }
  const DWORD E = kWidthsAt + 2 * nWidths;
  if (E + 28 > cb) return FALSE;
  const DWORD etmAt = U32(R + E + 4), drvAt = U32(R + E + 24);
  if (etmAt == 0 || drvAt == 0) return FALSE;
  if (etmAt > cb || cb - etmAt < 14 || drvAt > cb || cb - drvAt < 24) return FALSE;
  const DWORD cmdAt = U32(R + drvAt + 20);
  if (cmdAt > cb || cb - cmdAt < 6) return FALSE;
  const WORD cmdLen = U16(R + cmdAt + 4);
  if (cmdLen > QV_PFM_CMD_MAX || cb - cmdAt - 6 < cmdLen) return FALSE;
  // Written only after the last check, so a refused resource leaves info untouched.
  info->variable = variable;
  info->first = first;
  info->last = last;
  info->widthsAt = kWidthsAt;
  info->codeTableId = U16(R + drvAt + 12);
  info->cmdLength = cmdLen;
  info->cmdAt = cmdAt + 6;
  info->etmAt = etmAt;
  return TRUE;
}
