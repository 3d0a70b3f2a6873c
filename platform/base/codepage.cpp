/*
 * Converts text between UTF-16 and code pages 1252, 850 and UTF-8, in three shapes: Win32-style
 * calls that take a code page number, run-time calls fixed to 1252, and std::string helpers.
 * code_page turns the number into a Cp; decode and encode then choose the UTF-8 routines or the
 * single-byte tables and append to a string. The Win32-style calls build the complete result in
 * such a string before they look at the caller's buffer, so a size query and the real call agree.
 * The tables are constant, so calls share no changing data.
 */
#include "platform/base/codepage.h"

#include "platform/base/lasterror.h"

namespace {

constexpr UINT kAnsiCodePage = 1252;
constexpr UINT kOemCodePage = 850;

// Bytes 0x80..0x9F of 1252. The five bytes the code page leaves undefined
// map to the C1 control of the same value, both ways, as the system does.
const char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes 0x80..0xFF of 850.
const char16_t k850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

enum class Cp { k1252, k850, kUtf8, kUnknown };

// Folds aliases and real numbers together, so CP_ACP and 1252 lead to the same table. An unlisted
// number gives kUnknown, which the caller must refuse: sb_decode and sb_encode would fall through
// to the 1252 table with it.
Cp code_page(UINT cp) {
  switch (cp) {
    case CP_ACP:
    case CP_THREAD_ACP:
    case kAnsiCodePage:
      return Cp::k1252;
    case CP_OEMCP:
    case kOemCodePage:
      return Cp::k850;
    case CP_UTF8:
      return Cp::kUtf8;
    default:
      return Cp::kUnknown;
  }
}

// In 1252 just 0x80 to 0x9F need the table; bytes from 0xA0 up equal their Unicode value. So 0xE9
// is U+00E9 in 1252, while in 850 that character is byte 0x82, index 2 of its table.
char16_t sb_decode(Cp cp, BYTE b) {
  if (b < 0x80) return b;
  if (cp == Cp::k850) return k850High[b - 0x80];
  if (b < 0xA0) return k1252High[b - 0x80];
  return b;
}

// -1 when the character has no byte in the code page.
int sb_encode(Cp cp, char16_t c) {
  if (c < 0x80) return c;
  // This shortcut must stay limited to 1252, since 850 orders its upper half differently.
  if (cp == Cp::k1252 && c >= 0xA0 && c <= 0xFF) return c;
  const char16_t* table = cp == Cp::k850 ? k850High : k1252High;
  int n = cp == Cp::k850 ? 128 : 32;
  // Reverse lookup by linear search: the index plus 0x80 is the byte, so U+20AC at index 0 of the
  // 1252 table gives 0x80. U+0080 stands in neither table and ends in -1.
  for (int i = 0; i < n; ++i)
    if (table[i] == c) return 0x80 + i;
  return -1;
}

bool is_cont(BYTE b) { return (b & 0xC0) == 0x80; }

// Decodes UTF-8; false when a malformed sequence was met (it became U+FFFD).
bool utf8_decode(const BYTE* s, size_t n, std::u16string& out) {
  bool clean = true;
  size_t i = 0;
  while (i < n) {
    BYTE b = s[i];
    char32_t cp = 0;
    size_t len = 0;
    // The smallest code point that needs len bytes. A lower result is an overlong form and is
    // refused below, such as C0 80, which would decode to 0.
    char32_t min = 0;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, cp = b & 0x07, min = 0x10000;
    }
    // k counts the bytes used, the lead byte included. It stops at len, at the end of the input or
    // at the first byte that is no continuation.
    size_t k = 1;
    if (len) {
      while (k < len && i + k < n && is_cont(s[i + k])) cp = (cp << 6) | (s[i + k++] & 0x3F);
    }
    // len is 0 for a stray continuation byte or a lead byte of 0xF8 and above. Surrogate values
    // are refused as well, as UTF-8 may not carry them.
    if (!len || k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      clean = false;
      // Skips just the bytes consumed, so the byte that broke the sequence is decoded afresh: E2
      // 82 41 gives U+FFFD and then 'A'. At least one byte goes, which keeps the loop moving.
      i += len ? k : 1;
      continue;
    }
    if (cp >= 0x10000) {
      // Splits the value into a surrogate pair: U+1F600 leaves 0xF600, whose upper ten bits give
      // D83D and lower ten bits DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return clean;
}

// Writes the shortest form, six bits to each continuation byte: U+20AC becomes E2 82 AC. It checks
// nothing, so callers must first replace surrogates and values above 0x10FFFF.
void put_utf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The code point at s[i] of n units and the units it takes.
char32_t code_point_at(const char16_t* s, size_t n, size_t i, size_t* units) {
  const char32_t c = s[i];
  *units = 1;
  // A high surrogate is joined when a low one follows within n; a lone one is returned unchanged
  // for the caller to judge. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
    *units = 2;
    return 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
  }
  return c;
}

// Encodes UTF-16 as UTF-8; false when a lone surrogate was met (U+FFFD).
bool utf8_encode(const char16_t* s, size_t n, std::string& out) {
  bool clean = true;
  for (size_t i = 0; i < n;) {
    size_t units = 1;
    char32_t c = code_point_at(s, n, i, &units);
    // Pairs are already joined, so a value still in this range had no partner.
    if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
      clean = false;
    }
    put_utf8(c, out);
    i += units;
  }
  return clean;
}

// Appends to out and keeps what it holds. Single-byte input cannot be malformed, as every byte
// value has a mapping.
void decode(Cp cp, const BYTE* s, size_t n, std::u16string& out, bool* clean) {
  if (cp == Cp::kUtf8) {
    bool ok = utf8_decode(s, n, out);
    if (clean) *clean = ok;
    return;
  }
  out.reserve(out.size() + n);
  for (size_t i = 0; i < n; ++i) out.push_back(sb_decode(cp, s[i]));
  if (clean) *clean = true;
}

// Encodes into out; *defaulted tells whether a character took the default.
void encode(Cp cp, const char16_t* s, size_t n, char def, std::string& out, bool* defaulted) {
  bool used = false;
  if (cp == Cp::kUtf8) {
    used = !utf8_encode(s, n, out);
  } else {
    out.reserve(out.size() + n);
    // Works per UTF-16 unit, so in a single-byte code page a surrogate pair becomes two default
    // characters.
    for (size_t i = 0; i < n; ++i) {
      int b = sb_encode(cp, s[i]);
      if (b < 0) {
        used = true;
        b = static_cast<BYTE>(def);
      }
      out.push_back(static_cast<char>(b));
    }
  }
  if (defaulted) *defaulted = used;
}

size_t wlen(LPCWSTR s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

UINT GetACP(void) { return kAnsiCodePage; }
UINT GetOEMCP(void) { return kOemCodePage; }
BOOL IsValidCodePage(UINT cp) { return cp != CP_ACP && cp != CP_OEMCP && code_page(cp) != Cp::kUnknown; }

INT MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR src, INT cb, LPWSTR dst, INT cch) {
  Cp cp = code_page(CodePage);
  if (cp == Cp::kUnknown || !src || cb == 0 || cb < -1 || cch < 0 || (cch > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // An explicit count converts embedded zeros like other bytes and adds no terminator.
  size_t n = cb == -1 ? std::char_traits<char>::length(src) + 1 : size_t(cb);
  std::u16string w;
  bool clean = true;
  decode(cp, reinterpret_cast<const BYTE*>(src), n, w, &clean);
  if (!clean && (dwFlags & MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // The count is returned as an INT, so a longer result could not be reported.
  if (w.size() > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (cch == 0) return static_cast<INT>(w.size());
  if (w.size() > size_t(cch)) {
    // The buffer is filled with the first cch units although the call fails; that text may lack
    // its terminator.
    w.copy(dst, size_t(cch));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  w.copy(dst, w.size());
  return static_cast<INT>(w.size());
}

INT WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR src, INT cch, LPSTR dst, INT cb, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar) {
  Cp cp = code_page(CodePage);
  if (cp == Cp::kUnknown || !src || cch == 0 || cch < -1 || cb < 0 || (cb > 0 && !dst) ||
      (cp == Cp::kUtf8 && (lpDefaultChar || lpUsedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = cch == -1 ? wlen(src) + 1 : size_t(cch);
  std::string out;
  bool used = false;
  // Just the first byte of lpDefaultChar counts.
  encode(cp, src, n, lpDefaultChar ? lpDefaultChar[0] : '?', out, &used);
  // For UTF-8, used means that a lone surrogate was met.
  if (cp == Cp::kUtf8 && used && (dwFlags & WC_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // Set before the size checks, so a size query or a call with too small a buffer reports it as
  // well.
  if (lpUsedDefaultChar) *lpUsedDefaultChar = used ? TRUE : FALSE;
  if (out.size() > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (cb == 0) return static_cast<INT>(out.size());
  if (out.size() > size_t(cb)) {
    out.copy(dst, size_t(cb));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  out.copy(dst, out.size());
  return static_cast<INT>(out.size());
}

// The ANSI code page is single-byte: one byte per UTF-16 code unit both ways,
// so "what fits" is always a whole number of characters.
NTSTATUS RtlUnicodeToMultiByteSize(PULONG BytesInMultiByteString, PCWCH UnicodeString, ULONG BytesInUnicodeString) {
  // Below 2 bytes there is no whole unit to read, so a NULL source passes.
  if (!BytesInMultiByteString || (!UnicodeString && BytesInUnicodeString >= 2)) return STATUS_INVALID_PARAMETER;
  *BytesInMultiByteString = BytesInUnicodeString / 2;
  return STATUS_SUCCESS;
}

NTSTATUS RtlUnicodeToMultiByteN(PCHAR MultiByteString, ULONG MaxBytesInMultiByteString, PULONG BytesInMultiByteString,
                                PCWCH UnicodeString, ULONG BytesInUnicodeString) {
  ULONG units = BytesInUnicodeString / 2;
  // One unit gives one byte, so cutting the source beforehand fits the output exactly: 10 source
  // bytes with room for 3 convert three units and report 3.
  ULONG n = units < MaxBytesInMultiByteString ? units : MaxBytesInMultiByteString;
  if ((!MultiByteString && MaxBytesInMultiByteString) || (!UnicodeString && units)) return STATUS_INVALID_PARAMETER;
  std::string out;
  encode(Cp::k1252, UnicodeString, n, '?', out, nullptr);
  out.copy(MultiByteString, n);
  if (BytesInMultiByteString) *BytesInMultiByteString = n;
  return STATUS_SUCCESS;
}

NTSTATUS RtlMultiByteToUnicodeSize(PULONG BytesInUnicodeString, PCCH MultiByteString, ULONG BytesInMultiByteString) {
  if (!BytesInUnicodeString || (!MultiByteString && BytesInMultiByteString)) return STATUS_INVALID_PARAMETER;
  *BytesInUnicodeString = BytesInMultiByteString * 2;
  return STATUS_SUCCESS;
}

NTSTATUS RtlMultiByteToUnicodeN(PWCH UnicodeString, ULONG MaxBytesInUnicodeString, PULONG BytesInUnicodeString,
                                PCCH MultiByteString, ULONG BytesInMultiByteString) {
  // Room is counted in whole units: a 7-byte destination takes 3 characters and reports 6 bytes.
  ULONG room = MaxBytesInUnicodeString / 2;
  ULONG n = BytesInMultiByteString < room ? BytesInMultiByteString : room;
  if ((!UnicodeString && room) || (!MultiByteString && BytesInMultiByteString)) return STATUS_INVALID_PARAMETER;
  for (ULONG i = 0; i < n; ++i) UnicodeString[i] = sb_decode(Cp::k1252, static_cast<BYTE>(MultiByteString[i]));
  if (BytesInUnicodeString) *BytesInUnicodeString = n * 2;
  return STATUS_SUCCESS;
}

INT lstrlenW(LPCWSTR s) { return s ? static_cast<INT>(wlen(s)) : 0; }
INT lstrlenA(LPCSTR s) { return s ? static_cast<INT>(std::char_traits<char>::length(s)) : 0; }

std::u16string KrtUtf8ToWide(const std::string& utf8) {
  std::u16string w;
  decode(Cp::kUtf8, reinterpret_cast<const BYTE*>(utf8.data()), utf8.size(), w, nullptr);
  return w;
}

std::string KrtWideToUtf8(const std::u16string& wide) {
  std::string s;
  encode(Cp::kUtf8, wide.data(), wide.size(), '?', s, nullptr);
  return s;
}

std::string KrtWideToUtf8(LPCWSTR wide) { return wide ? KrtWideToUtf8(std::u16string(wide)) : std::string(); }

std::u16string KrtAnsiToWide(const std::string& ansi) {
  std::u16string w;
  decode(Cp::k1252, reinterpret_cast<const BYTE*>(ansi.data()), ansi.size(), w, nullptr);
  return w;
}

std::string KrtWideToAnsi(const std::u16string& wide) {
  std::string s;
  encode(Cp::k1252, wide.data(), wide.size(), '?', s, nullptr);
  return s;
}

std::string KrtAnsiToUtf8(const std::string& ansi) { return KrtWideToUtf8(KrtAnsiToWide(ansi)); }
// Passes through UTF-16, so a character that 1252 lacks becomes '?'.
std::string KrtUtf8ToAnsi(const std::string& utf8) { return KrtWideToAnsi(KrtUtf8ToWide(utf8)); }

KRT_API ULONG KrtCodePointAt(LPCWSTR text, ULONG count, ULONG i, ULONG* units) {
  size_t n = 1;
  // Past the end the answer is 0 with one unit, so a caller that steps by units still advances.
  const char32_t c = i < count ? code_point_at(text, count, i, &n) : 0;
  if (units) *units = static_cast<ULONG>(n);
  return static_cast<ULONG>(c);
}

KRT_CPP_API std::string KrtCodePointToUtf8(ULONG cp) {
  std::string out;
  // Filters out what put_utf8 would encode unchecked.
  put_utf8(cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0xFFFD : static_cast<char32_t>(cp), out);
  return out;
}
