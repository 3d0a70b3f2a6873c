/*
 * Turns a locale name into a Windows language id by normalising it and looking it up in a fixed
 * table. The five default-language functions all go through the same environment lookup, so user
 * and system answers agree, and nothing is cached between calls.
 */
#include "platform/base/lang.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

namespace {

struct LangName {
  const char* name;  // language, or language_REGION, lower case
  LANGID id;
};

// Regions first, then the language's own default.
const LangName kLangs[] = {
    {"es_es", 0x0C0A}, {"es_mx", 0x080A}, {"es_gt", 0x100A}, {"es_cr", 0x140A}, {"es_pa", 0x180A},
    {"es_do", 0x1C0A}, {"es_ve", 0x200A}, {"es_co", 0x240A}, {"es_pe", 0x280A}, {"es_ar", 0x2C0A},
    {"es_ec", 0x300A}, {"es_cl", 0x340A}, {"es_uy", 0x380A}, {"es_py", 0x3C0A}, {"es_bo", 0x400A},
    {"es_sv", 0x440A}, {"es_hn", 0x480A}, {"es_ni", 0x4C0A}, {"es_pr", 0x500A}, {"es_us", 0x540A},
    {"es", 0x0C0A},    {"en_us", 0x0409}, {"en_gb", 0x0809}, {"en_au", 0x0C09}, {"en_ca", 0x1009},
    {"en_nz", 0x1409}, {"en_ie", 0x1809}, {"en", 0x0409},    {"ca", 0x0403},    {"eu", 0x042D},
    {"gl", 0x0456},    {"pt_br", 0x0416}, {"pt", 0x0816},    {"fr", 0x040C},    {"de", 0x0407},
    {"it", 0x0410},    {"nl", 0x0413},    {"ja", 0x0411},
};

constexpr LANGID kDefault = 0x0409;

LANGID from_env() {
  const char* v = std::getenv("KRT_LANG");
  // An empty KRT_LANG counts as unset; when LANG is missing too, the NULL passes on and gives the
  // default.
  if (!v || !*v) v = std::getenv("LANG");
  return KrtLangIdFromName(v);
}

}  // namespace

BOOL KrtIsPortableLocale(LPCSTR name) {
  if (!name) return FALSE;
  // Only the part before the codeset or modifier is measured: "C.UTF-8" gives 1, while "ca" gives
  // 2 and stays a language.
  const size_t n = std::strcspn(name, ".@");
  return (n == 1 && (name[0] == 'C' || name[0] == 'c')) || (n == 5 && strncasecmp(name, "posix", 5) == 0);
}

LANGID KrtLangIdFromName(LPCSTR name) {
  if (!name || !*name || KrtIsPortableLocale(name)) return kDefault;
  // "ll_RR.codeset@modifier" or "ll-RR": keep "ll" and "rr".
  std::string s;
  for (const char* p = name; *p && *p != '.' && *p != '@'; ++p)
    s.push_back(*p == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
  // A name that starts with its codeset, such as ".UTF-8", leaves nothing to look up.
  if (s.empty()) return kDefault;
  std::string lang = s.substr(0, s.find('_'));
  // The full name must be tried over the whole table before the bare language, or "es_MX" would
  // end as plain "es". "en-GB" becomes "en_gb" and matches here with 0x0809; "fr_CA" has no row
  // and falls to "fr", 0x040C.
  for (const LangName& l : kLangs)
    if (s == l.name) return l.id;
  for (const LangName& l : kLangs)
    if (lang == l.name) return l.id;
  return kDefault;
}

LANGID GetUserDefaultLangID(void) { return from_env(); }
LANGID GetSystemDefaultLangID(void) { return from_env(); }
LANGID GetUserDefaultUILanguage(void) { return from_env(); }
// The sort id is 0, so the LCID has the same number as the language id.
LCID GetUserDefaultLCID(void) { return MAKELCID(from_env(), SORT_DEFAULT); }
LCID GetSystemDefaultLCID(void) { return MAKELCID(from_env(), SORT_DEFAULT); }
