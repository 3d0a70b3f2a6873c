// Forms another process adds between a table's size query and its read, as
// the spooler stand-in adds them on request: the cases both settings
// cores' form tables are held to, for their one reader of the forms.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/spooler/spooler.h"
#include "settings/formsread.h"

// build makes and checks one table, true when it was made, with the last
// error it left in *err. Forms added once or up to the last try are read at
// the new size; a database that grows on every read ends the tries with
// the buffer error, not a wait without end. The grown forms go again.
inline void ExpectFormsAddedWhileReadingTaken(HANDLE printer, const std::function<bool(DWORD* err)>& build) {
  struct Case {
    LONG grows;
    bool built;
  } cases[] = {{1, true}, {QV_FORMS_READ_TRIES - 1, true}, {1000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grows);
    KrtSpoolerGrowFormsAfterEnum(c.grows);
    DWORD err = 0;
    const bool built = build(&err);
    KrtSpoolerGrowFormsAfterEnum(0);
    EXPECT_EQ(built, c.built);
    if (!built) {
      EXPECT_EQ(err, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    }
  }
  DWORD needed = 0, n = 0;
  EnumFormsA(printer, 1, nullptr, 0, &needed, &n);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumFormsA(printer, 1, buf.data(), needed, &needed, &n));
  std::vector<std::string> grown;
  for (DWORD i = 0; i < n; ++i) {
    const char* name = reinterpret_cast<FORM_INFO_1A*>(buf.data())[i].pName;
    if (std::strncmp(name, "Grown form ", 11) == 0) grown.push_back(name);
  }
  for (std::string& g : grown) EXPECT_TRUE(DeleteFormA(printer, g.data()));
}
