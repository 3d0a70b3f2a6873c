// setup351's own strings beside the NT 3.51 set it also carries: both are
// registered with the DLL's one module, so they must not meet in a string
// block, and every text exists in both languages.
#include <gtest/gtest.h>

#include "resources/res351.h"
#include "resources/ressetup351.h"

namespace {

TEST(ResSetup351, StringsShareNoBlockWithTheNt351SetAndComeInBothLanguages) {
  int count = 0;
  for (int id = 0; id <= 0xFFFF; ++id) {
    if (KrtResSetup351String(static_cast<WORD>(id)) == nullptr) continue;
    ++count;
    const int block = id / 16;
    for (int other = block * 16; other < block * 16 + 16; ++other) {
      EXPECT_EQ(KrtRes351String(static_cast<WORD>(other)), nullptr) << "string " << id << " meets " << other;
    }
    // Spanish 10000.. and 30000.., English twins 10000 above.
    const bool spanish = (id >= 10000 && id < 20000) || (id >= 30000 && id < 40000);
    const bool english = (id >= 20000 && id < 30000) || id >= 40000;
    if (spanish || english) {
      EXPECT_NE(KrtResSetup351String(static_cast<WORD>(spanish ? id + 10000 : id - 10000)), nullptr) << id;
    }
  }
  EXPECT_GT(count, 0);
}

}  // namespace
