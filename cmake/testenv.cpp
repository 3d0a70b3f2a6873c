// Linked into every test program: the tests work on a state folder of
// their own that ctest names (KRT_ROOT) and load the built modules from
// KRT_DRIVER_DIR. Run by hand without them, a program says which is
// missing and fails before any test, rather than read a variable that is
// not there or write into the user's own state folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class RequiredVariables : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string missing;
    for (const char* name : {"KRT_ROOT", "KRT_DRIVER_DIR"}) {
      const char* value = std::getenv(name);
      if (value == nullptr || *value == '\0') missing += (missing.empty() ? "" : " and ") + std::string(name);
    }
    if (!missing.empty())
      GTEST_FAIL() << missing << " not set: run the tests through ctest, or set KRT_ROOT to a fresh folder of "
                   << "their own and KRT_DRIVER_DIR to the build's lib folder";
  }
};

[[maybe_unused]] const ::testing::Environment* const g_required =
    ::testing::AddGlobalTestEnvironment(new RequiredVariables);

}  // namespace
