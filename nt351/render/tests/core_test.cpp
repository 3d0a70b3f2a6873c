// The command generation driven on its own records, as a driver other than
// rendr351 holds them: a channel with a small buffer of its own and its own
// sink, and a QVDEV pointing at records that live in no QVPDEV351.
#include <gtest/gtest.h>

#include <string>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/devrec.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/tests/corerecs.h"

namespace {

using qvcore::Device;

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

TEST(CoreChannel, OwnBufferAndSinkKeepTheBytesInOrder) {
  struct Case {
    bool ready;   // the sink takes bytes from the start
    DWORD take;   // at most this many a call
    bool divert;  // the diversion takes them instead
  } const cases[] = {{true, 0xFFFFFFFF, false}, {true, 5, false}, {false, 0xFFFFFFFF, false}, {true, 3, true}};
  for (const Case& c : cases) {
    Device d;
    d.out.ready = c.ready;
    d.out.take = c.take;
    d.out.divert = c.divert;
    const std::string data = Pattern(100);
    QVWriteBYTEChnl(&d.chnl, data.data(), 60);
    QVPrintChnl(&d.chnl, "%s", data.c_str() + 60);
    QVFlushChnl(&d.chnl);
    if (!c.ready) {
      // Nothing taken: the buffer is full and the rest waits behind it.
      EXPECT_EQ(d.out.taken, "");
      EXPECT_EQ(d.chnl.held, 16u);
      EXPECT_EQ(d.chnl.sideHeld, 84u);
      d.out.ready = true;
      QVFlushChnl(&d.chnl);
    }
    EXPECT_EQ(c.divert ? d.out.diverted : d.out.taken, data);
    EXPECT_EQ(c.divert ? d.out.taken : d.out.diverted, "");
    EXPECT_EQ(d.chnl.held, 0u);
    EXPECT_EQ(d.chnl.sideHeld, 0u);
    EXPECT_EQ(d.chnl.jobId, 1);
  }
}

TEST(CoreDevice, StateCommandsOnRecordsOfTheirOwn) {
  Device d;
  QVForgetGState(&d.dev);
  const RECTL beyond{-5, 10, 500, 20};
  QVDoClipRect(d.dev.page, d.dev.ps, d.dev.chnl, &beyond);
  QVDoClipRect(d.dev.page, d.dev.ps, d.dev.chnl, &beyond);  // unchanged: nothing sent
  QVSetCP(d.dev.ps, d.dev.chnl, 12, 34);
  QVSetBkMode(&d.dev, 2);
  QVSetBkMode(&d.dev, 2);
  QVFlushChnl(&d.chnl);
  EXPECT_EQ(d.out.taken, "\x1d" "0;10;101;21caE\x1d" "12X\x1d" "34Y\x1d" "2owE");
  EXPECT_EQ(d.ps.cpX, 12);
  EXPECT_EQ(d.ps.cpY, 34);
  EXPECT_EQ(d.ps.rclClip.right, 100);
}

}  // namespace
