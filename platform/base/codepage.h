// Code pages: the ANSI code page is 1252 (Western European), the OEM code
// page 850; UTF-8 (65001) is also known. Unmappable characters become the
// default character '?' as the system does (no best-fit mapping).
#pragma once
#include <string>

#include "platform/base/wintypes.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

KRT_API UINT GetACP(void);    // 1252
KRT_API UINT GetOEMCP(void);  // 850
KRT_API BOOL IsValidCodePage(UINT CodePage);

// cbMultiByte / cchWideChar -1: the source is NUL-terminated and the
// terminator is converted and counted. Output size 0: returns the count
// needed. Too small a buffer: 0 with ERROR_INSUFFICIENT_BUFFER. Unknown code
// page or bad arguments: 0 with ERROR_INVALID_PARAMETER. With UTF-8,
// MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS make malformed input fail with
// ERROR_NO_UNICODE_TRANSLATION (otherwise it becomes U+FFFD); lpDefaultChar
// and lpUsedDefaultChar must be NULL for UTF-8.
KRT_API INT MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, INT cbMultiByte,
                                LPWSTR lpWideCharStr, INT cchWideChar);
KRT_API INT WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, INT cchWideChar,
                                LPSTR lpMultiByteStr, INT cbMultiByte, LPCSTR lpDefaultChar,
                                LPBOOL lpUsedDefaultChar);

// Run-time forms, always in the ANSI code page. Counts are BYTES on both
// sides (a wide character is 2 bytes; an odd trailing byte is ignored).
// ...Size: bytes the conversion of the whole source needs.
// ...N: converts what fits into the destination (whole characters only) and
// stores the bytes written in *Bytes... (optional). As the system's run time
// does, a cut-short output is not an error: STATUS_SUCCESS, and the byte
// count tells the caller. STATUS_INVALID_PARAMETER for NULL string pointers
// (with a non-zero size). The output is terminated only when the source
// includes its terminator and it fits.
KRT_API NTSTATUS RtlUnicodeToMultiByteSize(PULONG BytesInMultiByteString, PCWCH UnicodeString,
                                           ULONG BytesInUnicodeString);
KRT_API NTSTATUS RtlUnicodeToMultiByteN(PCHAR MultiByteString, ULONG MaxBytesInMultiByteString,
                                        PULONG BytesInMultiByteString, PCWCH UnicodeString,
                                        ULONG BytesInUnicodeString);
KRT_API NTSTATUS RtlMultiByteToUnicodeSize(PULONG BytesInUnicodeString, PCCH MultiByteString,
                                           ULONG BytesInMultiByteString);
KRT_API NTSTATUS RtlMultiByteToUnicodeN(PWCH UnicodeString, ULONG MaxBytesInUnicodeString,
                                        PULONG BytesInUnicodeString, PCCH MultiByteString,
                                        ULONG BytesInMultiByteString);

// Small wide-string helpers (NULL-safe: NULL counts as empty).
KRT_API INT lstrlenW(LPCWSTR s);
KRT_API INT lstrlenA(LPCSTR s);

// The code point at text[i] (of count units) and, in *units, how many units
// it takes: 2 for a surrogate pair, else 1 (a lone surrogate is itself).
KRT_API ULONG KrtCodePointAt(LPCWSTR text, ULONG count, ULONG i, ULONG* units);

// --- C++ helpers for the other platform services --------------------------
// UTF-8 <-> UTF-16 (malformed input becomes U+FFFD / '?'); ANSI <-> UTF-16.
KRT_CPP_API std::u16string KrtUtf8ToWide(const std::string& utf8);
KRT_CPP_API std::string KrtWideToUtf8(const std::u16string& wide);
KRT_CPP_API std::string KrtWideToUtf8(LPCWSTR wide);  // NULL -> ""
// One code point as UTF-8 (U+FFFD for a surrogate or none).
KRT_CPP_API std::string KrtCodePointToUtf8(ULONG cp);
KRT_CPP_API std::u16string KrtAnsiToWide(const std::string& ansi);
KRT_CPP_API std::string KrtWideToAnsi(const std::u16string& wide);
// ANSI (1252) <-> UTF-8, e.g. for native file names built from ANSI text.
KRT_CPP_API std::string KrtAnsiToUtf8(const std::string& ansi);
KRT_CPP_API std::string KrtUtf8ToAnsi(const std::string& utf8);
