/*
 * Checks how an environment variable is read into a buffer, with the result, the buffer and the
 * last error compared for each buffer size. The variables are set at the start and removed at the
 * end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/base/environment.h"
#include "platform/base/lasterror.h"

namespace {

TEST(Environment, ValuesAreCopiedOrTheirSizeIsTold) {
  setenv("KRT_ENV_TEST", "value", 1);
  setenv("KRT_ENV_EMPTY", "", 1);
  unsetenv("KRT_ENV_UNSET");
  struct Case {
    const char* name;
    DWORD size;
    DWORD result;
    const char* copied;  // NULL: the buffer is untouched
    DWORD error;
  };
  const Case cases[] = {
      {"KRT_ENV_TEST", 16, 5, "value", ERROR_SUCCESS},
      {"KRT_ENV_TEST", 6, 5, "value", ERROR_SUCCESS},
      {"KRT_ENV_TEST", 5, 6, nullptr, ERROR_SUCCESS},
      {"KRT_ENV_TEST", 0, 6, nullptr, ERROR_SUCCESS},
      {"KRT_ENV_EMPTY", 16, 0, "", ERROR_SUCCESS},
      {"KRT_ENV_UNSET", 16, 0, nullptr, ERROR_ENVVAR_NOT_FOUND},
  };
  for (const Case& c : cases) {
    char buf[16] = "untouched";
    SetLastError(ERROR_SUCCESS);
    // The result has two meanings: with room for 6, "value" gives its length 5, but with room for
    // 5 it gives the needed size 6, NUL included. An empty and an unset variable both give 0, so
    // only the last error tells them apart.
    EXPECT_EQ(GetEnvironmentVariableA(c.name, buf, c.size), c.result) << c.name << " " << c.size;
    EXPECT_STREQ(buf, c.copied ? c.copied : "untouched") << c.name << " " << c.size;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  EXPECT_EQ(GetEnvironmentVariableA("KRT_ENV_TEST", nullptr, 0), 6u);
  unsetenv("KRT_ENV_TEST");
  unsetenv("KRT_ENV_EMPTY");
}

}  // namespace
