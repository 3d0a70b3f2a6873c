// The user's and the system's default language, read afresh from the
// environment on every call: $KRT_LANG, else $LANG. Accepted forms: a
// language ("es", "en", "ca"), a locale name ("es_MX", "en-GB", "ca_ES.UTF-8",
// "es_ES@euro"), case-insensitive. Unset, empty, "C", "POSIX" or an unknown
// language -> English (United States) 0x0409. "es" / "es_ES" -> Spanish
// (Spain, modern sort) 0x0C0A; "es_MX" -> 0x080A; "ca" -> 0x0403.
#pragma once
#include "platform/base/wintypes.h"

#define SORT_DEFAULT 0x0
#define MAKELCID(lgid, srtid) (static_cast<DWORD>((static_cast<DWORD>(static_cast<WORD>(srtid)) << 16) | \
                                                  static_cast<DWORD>(static_cast<WORD>(lgid))))
#define LANGIDFROMLCID(lcid) (static_cast<WORD>(lcid))
#define SUBLANG_SPANISH_MODERN 0x03
#define SUBLANG_ENGLISH_UK 0x02

KRT_API LANGID GetUserDefaultLangID(void);
KRT_API LANGID GetSystemDefaultLangID(void);
KRT_API LANGID GetUserDefaultUILanguage(void);
KRT_API LCID GetUserDefaultLCID(void);
KRT_API LCID GetSystemDefaultLCID(void);

// The parse itself: a locale or language name -> LANGID (NULL/unknown ->
// 0x0409).
KRT_API LANGID KrtLangIdFromName(LPCSTR name);
// True for the portable locale, "C" or "POSIX" in any case, with or without
// a codeset or modifier ("C.UTF-8"): the value scripts set, taken as English.
KRT_API BOOL KrtIsPortableLocale(LPCSTR name);
