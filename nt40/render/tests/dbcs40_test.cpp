// The lead-byte ranges of the double-byte code page.
#include <gtest/gtest.h>

#include "nt40/render/dbcs40.h"

TEST(Dbcs40, RangesCountAndLeadBytes) {
  BYTE r[6] = {};
  ASSERT_EQ(QVGetCPInfo(0, r), 1);
  EXPECT_EQ(QVGetNumberOfDBCS(r), 11340u);  // 60 lead bytes x 189 trail bytes
  struct {
    BYTE b;
    BOOL lead;
  } cases[] = {{0x80, FALSE}, {0x81, TRUE}, {0x9F, TRUE}, {0xA0, FALSE}, {0xDF, FALSE},
               {0xE0, TRUE},  {0xFC, TRUE}, {0xFD, FALSE}, {0x20, FALSE}, {0x00, FALSE}};
  for (const auto& c : cases) EXPECT_EQ(QVIsDBCSLeadByteFromCPINFO(c.b, r), c.lead) << int(c.b);
  // A pair that runs backwards counts nothing at all.
  const BYTE backwards[6] = {0x81, 0x9F, 0xFC, 0xE0, 0, 0};
  EXPECT_EQ(QVGetNumberOfDBCS(backwards), 0u);
  const BYTE none[2] = {0, 0};
  EXPECT_EQ(QVGetNumberOfDBCS(none), 0u);
  EXPECT_FALSE(QVIsDBCSLeadByteFromCPINFO(0x81, none));
}
