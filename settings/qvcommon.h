// Small routines every part of the settings library and both NT 3.51 DLLs
// lean on: memory and string copies with the exact results callers rely on
// (a wide length in BYTES, comparisons that only say equal or different),
// rounding division, code-page conversion into fresh global blocks, the
// choice between the Spanish and the English string set, companion DLLs
// loaded from the printer-driver directory, and integer sine and cosine.
//
// Blocks returned here are zero-initialised global-memory blocks
// (GlobalAlloc(GPTR): the pointer is the handle); the caller frees them
// with GlobalFree.
//
// The string routines trust their callers to size buffers (names are at
// most 32 characters); a NULL string reads as empty and a NULL destination
// copies nothing, so a missing argument never faults.
#pragma once
#include "platform/base/wintypes.h"

// Offset between a Spanish-series string or dialog id and its English twin.
#define QV_ENGLISH_STRING_OFFSET 10000

// --- memory ------------------------------------------------------------------
// Copies n bytes forward, one at a time (an overlapping destination above
// the source repeats the leading bytes, as callers expect of a forward copy).
void QVMemcpy(void* dst, const void* src, DWORD n);
void QVMemset(void* dst, BYTE value, DWORD n);

// --- wide strings (WCHAR) ------------------------------------------------------
// Length in BYTES (characters x 2), terminator excluded.
INT QVWStrlen(LPCWSTR s);
// Copies up to and including the terminator; returns the characters copied
// including the terminator (0 when dst is NULL).
INT QVWStrcpy(LPWSTR dst, LPCWSTR src);
// 0 when equal, 1 when different (no ordering).
INT QVWStrcmp(LPCWSTR a, LPCWSTR b);
// Compares at most n characters: 0 when the first n are equal or both end
// together before, else 1.
INT QVWStrncmp(LPCWSTR a, LPCWSTR b, INT n);

// --- byte strings --------------------------------------------------------------
INT QVStrlen(LPCSTR s);                // length in characters
INT QVStrcpy(LPSTR dst, LPCSTR src);   // characters copied, terminator included
INT QVStrcmp(LPCSTR a, LPCSTR b);      // 0 equal, 1 different
void QVStrUpper(LPSTR s);              // 'a'..'z' only; bytes above 0x7F stay

// --- arithmetic ----------------------------------------------------------------
LONG QVlabs(LONG v);
// a / b truncated, plus 1 when 2 x (a mod b) >= b: positive quotients round
// half up. A zero divisor gives 0; a quotient beyond the 32-bit range is
// clamped to it.
LONG QVrdiv(LONG a, LONG b);
// The NT 4.0 graphics DLL's rounding division: the same rule on unsigned
// values (the quotient plus 1 when twice the remainder is at least b); a
// zero divisor gives 0.
DWORD QVrdivU(DWORD a, DWORD b);
// A length in dots at dpi as 0.1 mm; 0 for a dpi of 0 or below. The product
// dots x 254 is taken in 32 bits; then truncated unsigned division (the
// printable sizes the forms service is given), or QVrdiv of it as a signed
// value (a user paper size in the devmode).
LONG QVDotsTo01mm(DWORD dots, LONG dpi, BOOL rounded);

// --- language and strings ------------------------------------------------------
// 1 when the user's default language is one of the languages the Spanish
// string set serves, else 0.
INT QVLangIsSupport(void);
// The same test, asked where the language of paper names is chosen (the NT
// 4.0 settings DLL keeps the two questions apart).
INT QVLangIsSupportString(void);
// LoadString of id (Spanish users) or id + 10000 (everyone else); callers
// always pass the Spanish-series id. 0 for a missing string, a NULL buffer
// or a size below 1.
INT QVLoadStringA(HINSTANCE hInst, UINT id, LPSTR buffer, INT size);
INT QVLoadStringW(HINSTANCE hInst, UINT id, LPWSTR buffer, INT size);

// --- code pages (system ANSI code page) ----------------------------------------
// New ANSI copy of a wide string, or NULL (NULL input, conversion or
// allocation failure).
LPSTR QVUnicodeToMultibyte(LPCWSTR s);
// New wide copy of an ANSI string, or NULL.
LPWSTR QVMultibyteToUnicode(LPCSTR s);
// Converts *count characters of wide text (no terminator needed) into a new
// ANSI block with a NUL added; *count becomes the number of bytes written.
// NULL on failure (NULL text or count, negative count), *count untouched.
LPSTR QVMultiUnicodeToMultibyte(LPCWSTR text, INT* count);

// --- trigonometry --------------------------------------------------------------
// Sine and cosine x 10000 of an angle in whole degrees (any sign).
INT QVSin(INT degrees);
INT QVCos(INT degrees);

// --- companion DLLs ------------------------------------------------------------
// Loads the named DLL (e.g. u"formsvc.DLL") from the printer's driver
// directory. NULL when the printer or its driver directory cannot be read
// or the whole path would reach 260 characters. Callers treat a handle
// value of 32 or below as failure, load per call and free right after.
HMODULE QVLoadDLL(HANDLE hPrinter, LPCWSTR fileName);
// The NT 4.0 settings DLL's loader: the same, from the "2" subfolder of the
// driver directory ("<dir>\2\<name>").
HMODULE QVLoadDLL40(HANDLE hPrinter, LPCWSTR fileName);
BOOL QVFreeDLL(HMODULE hModule);
// The printer-driver directory of the printer's server into dir (MAX_PATH
// characters, always terminated); FALSE when the printer or the directory
// cannot be read.
BOOL QVGetDriverDirectory(HANDLE hPrinter, LPWSTR dir);
