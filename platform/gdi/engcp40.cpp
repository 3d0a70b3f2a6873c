// The engine's conversions in a named code page. Shift-JIS goes through the
// C library's converter one character at a time, so that a code without a
// character costs that character only and the byte positions of the rest
// stay where the caller expects them.
#include <iconv.h>

#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "platform/gdi/eng40.h"

namespace {

constexpr UINT kShiftJis = 932;
constexpr UINT kEngineDoubleByte = 0xFFFF;

bool IsShiftJis(UINT cp) { return cp == kShiftJis || cp == kEngineDoubleByte; }
bool IsLead(BYTE b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// One converter for one call; closed with it.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // Converts in[0..n) whole into out (room bytes); the bytes written, or -1
  // when the input has no conversion.
  int Run(const char* in, size_t n, char* out, size_t room) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    char* dst = out;
    size_t left = n, free = room;
    if (iconv(cd_, &src, &left, &dst, &free) == static_cast<size_t>(-1) || left != 0) return -1;
    return static_cast<int>(room - free);
  }

 private:
  iconv_t cd_;
};

INT ShiftJisToWide(LPWSTR wide, INT cbWide, const BYTE* mb, INT cbMb) {
  Converter cv("UTF-16LE", "CP932");
  if (!cv.ok()) return -1;
  INT in = 0, out = 0;
  while (in < cbMb && out + 2 <= cbWide) {
    const INT len = IsLead(mb[in]) && in + 1 < cbMb ? 2 : 1;
    char16_t c[2] = {0, 0};
    if (cv.Run(reinterpret_cast<const char*>(mb + in), static_cast<size_t>(len), reinterpret_cast<char*>(c),
               sizeof c) != 2)
      c[0] = 0;
    std::memcpy(reinterpret_cast<BYTE*>(wide) + out, &c[0], 2);
    out += 2;
    in += len;
  }
  return out;
}

INT WideToShiftJis(const char16_t* wide, INT cbWide, BYTE* mb, INT cbMb) {
  Converter cv("CP932", "UTF-16LE");
  if (!cv.ok()) return -1;
  INT in = 0, out = 0;
  while (in + 2 <= cbWide) {
    char code[4] = {};
    int len = cv.Run(reinterpret_cast<const char*>(wide) + in, 2, code, sizeof code);
    if (len <= 0 || len > 2) {
      code[0] = '?';
      len = 1;
    }
    if (out + len > cbMb) break;
    std::memcpy(mb + out, code, static_cast<size_t>(len));
    out += len;
    in += 2;
  }
  return out;
}

// Sizes and buffers a conversion can work with.
bool Usable(const void* from, INT cbFrom, const void* to, INT cbTo) {
  return cbFrom >= 0 && cbTo >= 0 && (cbFrom == 0 || from != nullptr) && (cbTo == 0 || to != nullptr);
}

}  // namespace

INT EngMultiByteToWideChar(UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString, LPSTR MultiByteString,
                           INT BytesInMultiByteString) {
  if (!Usable(MultiByteString, BytesInMultiByteString, WideCharString, BytesInWideCharString)) return -1;
  const auto* mb = reinterpret_cast<const BYTE*>(MultiByteString);
  if (IsShiftJis(CodePage)) return ShiftJisToWide(WideCharString, BytesInWideCharString, mb, BytesInMultiByteString);
  if (!IsValidCodePage(CodePage)) return -1;
  if (BytesInMultiByteString == 0) return 0;
  // Single-byte and UTF-8 pages: the whole conversion, then what fits.
  const INT need = MultiByteToWideChar(CodePage, 0, MultiByteString, BytesInMultiByteString, nullptr, 0);
  if (need <= 0) return -1;
  std::u16string all(static_cast<size_t>(need), u'\0');
  MultiByteToWideChar(CodePage, 0, MultiByteString, BytesInMultiByteString, all.data(), need);
  const INT chars = need < BytesInWideCharString / 2 ? need : BytesInWideCharString / 2;
  std::memcpy(WideCharString, all.data(), static_cast<size_t>(chars) * 2);
  return chars * 2;
}

INT EngWideCharToMultiByte(UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString, LPSTR MultiByteString,
                           INT BytesInMultiByteString) {
  if (!Usable(WideCharString, BytesInWideCharString, MultiByteString, BytesInMultiByteString)) return -1;
  auto* mb = reinterpret_cast<BYTE*>(MultiByteString);
  if (IsShiftJis(CodePage)) return WideToShiftJis(WideCharString, BytesInWideCharString, mb, BytesInMultiByteString);
  if (!IsValidCodePage(CodePage)) return -1;
  const INT chars = BytesInWideCharString / 2;
  if (chars == 0) return 0;
  const INT need = WideCharToMultiByte(CodePage, 0, WideCharString, chars, nullptr, 0, nullptr, nullptr);
  if (need <= 0) return -1;
  std::string all(static_cast<size_t>(need), '\0');
  WideCharToMultiByte(CodePage, 0, WideCharString, chars, all.data(), need, nullptr, nullptr);
  // What fits, cut before a character that would not fit whole.
  INT n = need < BytesInMultiByteString ? need : BytesInMultiByteString;
  if (CodePage == CP_UTF8)
    while (n > 0 && n < need && (static_cast<BYTE>(all[static_cast<size_t>(n)]) & 0xC0) == 0x80) --n;
  std::memcpy(MultiByteString, all.data(), static_cast<size_t>(n));
  return n;
}
