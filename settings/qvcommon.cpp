// Memory, string, rounding, language, code-page and trigonometry helpers of
// the settings library.
#include "settings/qvcommon.h"

#include "platform/base/codepage.h"
#include "platform/base/globalmem.h"
#include "platform/base/lang.h"
#include "platform/base/module.h"

namespace {

// sin(i degrees) x 10000 to the nearest integer, i = 0..449: the cosine
// reads 90 entries on, so 360..449 repeat 0..89.
const SHORT TrigonometricTable[450] = {
         0,    175,    349,    523,    698,    872,   1045,   1219,   1392,   1564,
      1736,   1908,   2079,   2250,   2419,   2588,   2756,   2924,   3090,   3256,
      3420,   3584,   3746,   3907,   4067,   4226,   4384,   4540,   4695,   4848,
      5000,   5150,   5299,   5446,   5592,   5736,   5878,   6018,   6157,   6293,
      6428,   6561,   6691,   6820,   6947,   7071,   7193,   7314,   7431,   7547,
      7660,   7771,   7880,   7986,   8090,   8192,   8290,   8387,   8480,   8572,
      8660,   8746,   8829,   8910,   8988,   9063,   9135,   9205,   9272,   9336,
      9397,   9455,   9511,   9563,   9613,   9659,   9703,   9744,   9781,   9816,
      9848,   9877,   9903,   9925,   9945,   9962,   9976,   9986,   9994,   9998,
     10000,   9998,   9994,   9986,   9976,   9962,   9945,   9925,   9903,   9877,
      9848,   9816,   9781,   9744,   9703,   9659,   9613,   9563,   9511,   9455,
      9397,   9336,   9272,   9205,   9135,   9063,   8988,   8910,   8829,   8746,
      8660,   8572,   8480,   8387,   8290,   8192,   8090,   7986,   7880,   7771,
      7660,   7547,   7431,   7314,   7193,   7071,   6947,   6820,   6691,   6561,
      6428,   6293,   6157,   6018,   5878,   5736,   5592,   5446,   5299,   5150,
      5000,   4848,   4695,   4540,   4384,   4226,   4067,   3907,   3746,   3584,
      3420,   3256,   3090,   2924,   2756,   2588,   2419,   2250,   2079,   1908,
      1736,   1564,   1392,   1219,   1045,    872,    698,    523,    349,    175,
         0,   -175,   -349,   -523,   -698,   -872,  -1045,  -1219,  -1392,  -1564,
     -1736,  -1908,  -2079,  -2250,  -2419,  -2588,  -2756,  -2924,  -3090,  -3256,
     -3420,  -3584,  -3746,  -3907,  -4067,  -4226,  -4384,  -4540,  -4695,  -4848,
     -5000,  -5150,  -5299,  -5446,  -5592,  -5736,  -5878,  -6018,  -6157,  -6293,
     -6428,  -6561,  -6691,  -6820,  -6947,  -7071,  -7193,  -7314,  -7431,  -7547,
     -7660,  -7771,  -7880,  -7986,  -8090,  -8192,  -8290,  -8387,  -8480,  -8572,
     -8660,  -8746,  -8829,  -8910,  -8988,  -9063,  -9135,  -9205,  -9272,  -9336,
     -9397,  -9455,  -9511,  -9563,  -9613,  -9659,  -9703,  -9744,  -9781,  -9816,
     -9848,  -9877,  -9903,  -9925,  -9945,  -9962,  -9976,  -9986,  -9994,  -9998,
    -10000,  -9998,  -9994,  -9986,  -9976,  -9962,  -9945,  -9925,  -9903,  -9877,
     -9848,  -9816,  -9781,  -9744,  -9703,  -9659,  -9613,  -9563,  -9511,  -9455,
     -9397,  -9336,  -9272,  -9205,  -9135,  -9063,  -8988,  -8910,  -8829,  -8746,
     -8660,  -8572,  -8480,  -8387,  -8290,  -8192,  -8090,  -7986,  -7880,  -7771,
     -7660,  -7547,  -7431,  -7314,  -7193,  -7071,  -6947,  -6820,  -6691,  -6561,
     -6428,  -6293,  -6157,  -6018,  -5878,  -5736,  -5592,  -5446,  -5299,  -5150,
     -5000,  -4848,  -4695,  -4540,  -4384,  -4226,  -4067,  -3907,  -3746,  -3584,
     -3420,  -3256,  -3090,  -2924,  -2756,  -2588,  -2419,  -2250,  -2079,  -1908,
     -1736,  -1564,  -1392,  -1219,  -1045,   -872,   -698,   -523,   -349,   -175,
         0,    175,    349,    523,    698,    872,   1045,   1219,   1392,   1564,
      1736,   1908,   2079,   2250,   2419,   2588,   2756,   2924,   3090,   3256,
      3420,   3584,   3746,   3907,   4067,   4226,   4384,   4540,   4695,   4848,
      5000,   5150,   5299,   5446,   5592,   5736,   5878,   6018,   6157,   6293,
      6428,   6561,   6691,   6820,   6947,   7071,   7193,   7314,   7431,   7547,
      7660,   7771,   7880,   7986,   8090,   8192,   8290,   8387,   8480,   8572,
      8660,   8746,   8829,   8910,   8988,   9063,   9135,   9205,   9272,   9336,
      9397,   9455,   9511,   9563,   9613,   9659,   9703,   9744,   9781,   9816,
      9848,   9877,   9903,   9925,   9945,   9962,   9976,   9986,   9994,   9998,
};
// QVCos reads up to index 359 + 90 = 449, so all 450 entries are needed.
static_assert(sizeof TrigonometricTable / sizeof TrigonometricTable[0] == 450);

// Languages whose users get the Spanish string set: (primary id,
// sublanguage or 0 for any), ended by a primary id of -1.
struct QVLANGPAIR {
  // Signed, so that the end mark -1 compares equal after promotion to int.
  SHORT sPrimary;
  SHORT sSub;
};
// The search stops at the first -1, so new pairs go before that entry.
const QVLANGPAIR QVTableLangID[] = {
    {LANG_SPANISH, 0},
    {-1, 0},
};

// A new block with the whole of a text of n bytes converted, its terminator
// with it (the block has room for the converted terminator); NULL when the
// size cannot be had, the block cannot be allocated or the conversion fails.
template <typename To, typename From>
To* ConvertWithTerminator(const From* s, ULONG n, NTSTATUS (*size)(PULONG, const From*, ULONG),
                          NTSTATUS (*convert)(To*, ULONG, PULONG, const From*, ULONG)) {
  // Receives the converted size in bytes without the terminator, because n leaves it out.
  ULONG need = 0;
  if (!NT_SUCCESS(size(&need, s, n))) return nullptr;
  // For a wide "A4", n is 4 and need is 2, so room is 3; the conversion below then reads 6 bytes,
  // terminator included, and writes 3.
  const ULONG room = need + static_cast<ULONG>(sizeof(To));
  To* out = static_cast<To*>(GlobalAlloc(GPTR, room));
  if (out == nullptr) return nullptr;
  ULONG written = 0;
  // Any status other than STATUS_SUCCESS drops the block, so a caller gets the whole text or NULL.
  // The source must be readable for one character past n, which holds for a terminated string.
  if (convert(out, room, &written, s, n + static_cast<ULONG>(sizeof(From))) != STATUS_SUCCESS) {
    GlobalFree(out);
    return nullptr;
  }
  // The block now belongs to the caller, who releases it with GlobalFree.
  return out;
}

// The string routines of both widths, a NULL string reading as empty:
// characters before the terminator; a copy up to and including it (the
// characters copied); 0 when equal, 1 when different.
template <typename C>
INT CharCount(const C* s) {
  if (s == nullptr) return 0;
  INT n = 0;
  while (s[n] != 0) ++n;
  return n;
}

template <typename C>
INT CopyString(C* dst, const C* src) {
  if (dst == nullptr) return 0;
  // A NULL source still leaves dst a valid empty string, and the result 1 counts the terminator
  // written.
  if (src == nullptr) {
    dst[0] = 0;
    return 1;
  }
  // There is no size argument: dst must have room for the source and its terminator.
  INT i = 0;
  while ((dst[i] = src[i]) != 0) ++i;
  return i + 1;
}

template <typename C>
INT Differ(const C* a, const C* b) {
  static const C empty[1] = {0};
  if (a == nullptr) a = empty;
  if (b == nullptr) b = empty;
  for (;; ++a, ++b) {
    // The difference is tested first, so when one string ends early its 0 differs from the other's
    // character and gives 1. Past this test both characters are equal, and checking one of them
    // for the end is enough.
    if (*a != *b) return 1;
    if (*a == 0) return 0;
  }
}

}  // namespace

// A NULL pointer makes the call do nothing. If dst lies one byte after src, the forward order
// spreads the first byte over the range: copying 3 bytes of 1 2 3 4 gives 1 1 1 1.
void QVMemcpy(void* dst, const void* src, DWORD n) {
  if (dst == nullptr || src == nullptr) return;
  BYTE* d = static_cast<BYTE*>(dst);
  const BYTE* s = static_cast<const BYTE*>(src);
  // volatile keeps the strict forward byte order even when the ranges
  // overlap: the compiler may not turn this into memmove.
  for (DWORD i = 0; i < n; ++i) static_cast<volatile BYTE*>(d)[i] = static_cast<const volatile BYTE*>(s)[i];
}

void QVMemset(void* dst, BYTE value, DWORD n) {
  if (dst == nullptr) return;
  BYTE* d = static_cast<BYTE*>(dst);
  for (DWORD i = 0; i < n; ++i) d[i] = value;
}

// The length is in bytes, not characters: "A4" gives 4. QVUnicodeToMultibyte passes it on as a
// byte count, while QVWStrcpy returns characters with the terminator, here 3.
INT QVWStrlen(LPCWSTR s) { return CharCount(s) * 2; }

INT QVWStrcpy(LPWSTR dst, LPCWSTR src) { return CopyString(dst, src); }

INT QVWStrcmp(LPCWSTR a, LPCWSTR b) { return Differ(a, b); }

// Compares at most n characters, with 0 for equal and 1 for different, so the result gives no sort
// order. An n of 0 or less compares nothing and gives 0.
INT QVWStrncmp(LPCWSTR a, LPCWSTR b, INT n) {
  static const WCHAR empty[1] = {0};
  if (a == nullptr) a = empty;
  if (b == nullptr) b = empty;
  for (INT i = 0; i < n; ++i) {
    if (a[i] != b[i]) return 1;
    // Stops at the shared terminator, so neither string is read past its end when n is larger than
    // its length.
    if (a[i] == 0) return 0;
  }
  return 0;
}

INT QVStrlen(LPCSTR s) { return CharCount(s); }

INT QVStrcpy(LPSTR dst, LPCSTR src) { return CopyString(dst, src); }

INT QVStrcmp(LPCSTR a, LPCSTR b) { return Differ(a, b); }

// Changes the letters a to z in place, whatever the locale; accented characters keep their bytes.
void QVStrUpper(LPSTR s) {
  if (s == nullptr) return;
  for (; *s != 0; ++s)
    if (*s >= 'a' && *s <= 'z') *s = static_cast<CHAR>(*s - 'a' + 'A');
}

LONG QVlabs(LONG v) {
  // Through unsigned arithmetic so that the most negative value does not
  // overflow (it stays itself, as two's complement negation gives).
  return v < 0 ? static_cast<LONG>(0u - static_cast<DWORD>(v)) : v;
}

LONG QVrdiv(LONG a, LONG b) {
  if (b == 0) return 0;
  // 64 bits hold the one quotient that does not fit a LONG, -0x80000000 / -1, and also the doubled
  // remainder. The result is then clamped to the LONG range.
  const LONGLONG q = static_cast<LONGLONG>(a) / b;
  const LONGLONG r = static_cast<LONGLONG>(a) % b;
  // With positive operands a remainder of half the divisor or more rounds up: 7 / 2 has q 3 and r
  // 1, and 2 >= 2 gives 4.
  LONGLONG res = q + ((2 * r >= b) ? 1 : 0);
  if (res > 0x7FFFFFFFLL) res = 0x7FFFFFFFLL;
  if (res < -0x80000000LL) res = -0x80000000LL;
  return static_cast<LONG>(res);
}

DWORD QVrdivU(DWORD a, DWORD b) {
  if (b == 0) return 0;
  // r is below b, so b - r cannot wrap. The added 1 cannot overflow either: a divisor of 1 leaves
  // no remainder, and a larger one at least halves the quotient.
  const DWORD q = a / b, r = a % b;
  // 2 r >= b, without overflowing when r is above half the range.
  return q + (r >= b - r ? 1u : 0u);
}

// An inch is 254 tenths of a millimetre. 3496 dots at 600 dpi make 887984 / 600 = 1479.97, which
// gives 1479 when truncated and 1480 when rounded.
LONG QVDotsTo01mm(DWORD dots, LONG dpi, BOOL rounded) {
  // Besides the division by zero, this keeps a negative dpi from turning into a huge DWORD below.
  if (dpi <= 0) return 0;
  const DWORD prod = dots * 254u;
  if (!rounded) return static_cast<LONG>(prod / static_cast<DWORD>(dpi));
  return QVrdiv(static_cast<LONG>(prod), dpi);
}

INT QVLangIsSupportString(void) { return QVLangIsSupport(); }

// The language is asked for on each call and not cached. A result of 1 selects the Spanish strings
// and 0 the English ones.
INT QVLangIsSupport(void) {
  const LANGID lang = GetUserDefaultLangID();
  for (const QVLANGPAIR* p = QVTableLangID; p->sPrimary != -1; ++p) {
    // A sublanguage of 0 in the table matches every regional variant, so the single Spanish entry
    // covers them all.
    if (p->sPrimary == PRIMARYLANGID(lang) && (p->sSub == 0 || p->sSub == SUBLANGID(lang))) return 1;
  }
  return 0;
}

INT QVLoadStringA(HINSTANCE hInst, UINT id, LPSTR buffer, INT size) {
  if (buffer == nullptr || size < 1) return 0;
  // Each text exists twice in the resources, Spanish at id and English at id plus the offset, so a
  // new string needs both entries. Callers pass the plain id.
  const UINT use = QVLangIsSupport() == 1 ? id : id + QV_ENGLISH_STRING_OFFSET;
  return LoadStringA(hInst, use, buffer, size);
}

INT QVLoadStringW(HINSTANCE hInst, UINT id, LPWSTR buffer, INT size) {
  // The size check matters here: with a size of 0, LoadStringW stores a pointer to the resource in
  // the buffer instead of copying text.
  if (buffer == nullptr || size < 1) return 0;
  const UINT use = QVLangIsSupport() == 1 ? id : id + QV_ENGLISH_STRING_OFFSET;
  return LoadStringW(hInst, use, buffer, size);
}

// An empty string gives a block holding just the terminator, so NULL means a NULL argument or a
// failure. The caller frees the block with GlobalFree.
LPSTR QVUnicodeToMultibyte(LPCWSTR s) {
  if (s == nullptr) return nullptr;
  return ConvertWithTerminator(s, static_cast<ULONG>(QVWStrlen(s)), &RtlUnicodeToMultiByteSize, &RtlUnicodeToMultiByteN);
}

LPWSTR QVMultibyteToUnicode(LPCSTR s) {
  if (s == nullptr) return nullptr;
  return ConvertWithTerminator(s, static_cast<ULONG>(QVStrlen(s)), &RtlMultiByteToUnicodeSize, &RtlMultiByteToUnicodeN);
}

// Converts counted text that need not be terminated. count goes in as characters and comes back as
// bytes without the added terminator; on failure it keeps its value.
LPSTR QVMultiUnicodeToMultibyte(LPCWSTR text, INT* count) {
  // The upper limit keeps the doubled count at 0x7FFFFFFE or less, so the byte count cannot wrap.
  if (text == nullptr || count == nullptr || *count < 0 || *count > 0x3FFFFFFF) return nullptr;
  const ULONG n = static_cast<ULONG>(*count) * 2;
  ULONG size = 0;
  if (!NT_SUCCESS(RtlUnicodeToMultiByteSize(&size, text, n))) return nullptr;
  LPSTR out = static_cast<LPSTR>(GlobalAlloc(GPTR, size + 1));
  if (out == nullptr) return nullptr;
  ULONG written = 0;
  // The size passed leaves out the last byte of the block, and written is checked against it, so
  // the terminator below lands inside the block.
  if (RtlUnicodeToMultiByteN(out, size, &written, text, n) != STATUS_SUCCESS || written > size) {
    GlobalFree(out);
    return nullptr;
  }
  out[written] = 0;
  *count = static_cast<INT>(written);
  return out;
}

INT QVSin(INT degrees) {
  // The magnitude is taken unsigned so that the most negative angle works.
  if (degrees >= 0) return TrigonometricTable[degrees % 360];
  // Sine is odd, so the magnitude is looked up and the sign put back: -90 gives -10000. The most
  // negative INT has the magnitude 2147483648, which leaves 128 and gives -7880.
  const DWORD mag = 0u - static_cast<DWORD>(degrees);
  return -TrigonometricTable[mag % 360];
}

INT QVCos(INT degrees) {
  // Cosine is even, so the sign is simply dropped.
  const DWORD mag = degrees < 0 ? 0u - static_cast<DWORD>(degrees) : static_cast<DWORD>(degrees);
  // cos x = sin(x + 90): 60 reads entry 150, which is 5000. The table runs on past 359, so the
  // index needs no second modulo.
  return TrigonometricTable[mag % 360 + 90];
}
