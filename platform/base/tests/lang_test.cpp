/*
 * Checks how a locale name becomes a Windows language id. The first test sets KRT_LANG and LANG
 * for each case and expects the user and system calls to agree; the second goes straight to
 * KrtLangIdFromName. The first changes the environment of the whole process and leaves both
 * variables unset.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/lang.h"

namespace {

struct EnvCase {
  const char* krt_lang;  // NULL: unset
  const char* lang;
  LANGID expected;
};

TEST(Language, PickedFromTheEnvironmentOnEveryCall) {
  // KRT_LANG wins when it has text, even "C": with LANG es_ES.UTF-8 that still gives 0x0409. Empty
  // counts as unset, so "" with ca_ES gives 0x0403.
  const EnvCase cases[] = {
      {"es", nullptr, 0x0C0A},        {"en", "es_ES.UTF-8", 0x0409}, {nullptr, "es_MX.UTF-8", 0x080A},
      {"", "ca_ES", 0x0403},          {nullptr, "C", 0x0409},        {nullptr, "POSIX", 0x0409},
      {nullptr, nullptr, 0x0409},     {"ES-ar", nullptr, 0x2C0A},    {nullptr, "es_ES@euro", 0x0C0A},
      {nullptr, "xx_YY", 0x0409},     {nullptr, "en_GB", 0x0809},    {"es_XX", nullptr, 0x0C0A},
      {"C", "es_ES.UTF-8", 0x0409},   {"posix", "es_MX", 0x0409},    {"C.UTF-8", "es", 0x0409},
  };
  for (const EnvCase& c : cases) {
    SCOPED_TRACE(std::string(c.krt_lang ? c.krt_lang : "(unset)") + " / " + (c.lang ? c.lang : "(unset)"));
    if (c.krt_lang) setenv("KRT_LANG", c.krt_lang, 1); else unsetenv("KRT_LANG");
    if (c.lang) setenv("LANG", c.lang, 1); else unsetenv("LANG");
    EXPECT_EQ(GetUserDefaultLangID(), c.expected);
    EXPECT_EQ(GetSystemDefaultLangID(), c.expected);
    EXPECT_EQ(GetUserDefaultLCID(), LCID(c.expected));
  }
  unsetenv("KRT_LANG");
  unsetenv("LANG");
}

// What the string loaders decide on: Spanish in any region selects the
// Spanish strings, Catalan and English do not.
TEST(Language, PrimaryLanguageOfTheUsualLocales) {
  EXPECT_EQ(PRIMARYLANGID(KrtLangIdFromName("es_MX")), LANG_SPANISH);
  // The low 10 bits hold the primary language and the rest the sublanguage: 0x080A splits into
  // 0x0A and 0x080A >> 10 = 2.
  EXPECT_EQ(SUBLANGID(KrtLangIdFromName("es_MX")), SUBLANG_SPANISH_MEXICAN);
  EXPECT_EQ(PRIMARYLANGID(KrtLangIdFromName("es")), LANG_SPANISH);
  EXPECT_NE(PRIMARYLANGID(KrtLangIdFromName("ca_ES")), LANG_SPANISH);
  EXPECT_NE(PRIMARYLANGID(KrtLangIdFromName("en_US")), LANG_SPANISH);
  EXPECT_EQ(KrtLangIdFromName(nullptr), 0x0409);
}

}  // namespace
