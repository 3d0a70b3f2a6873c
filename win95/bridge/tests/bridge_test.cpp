// These tests play the 16-bit driver: they load libbridge32.so, call its
// thunk targets by index, write records into the ring the replay program
// made, and send its window the batch messages.
#include <algorithm>

#include "win95/bridge/tests/bridge_support.h"

namespace {

TEST_F(Bridge, NamesAndMessagesOfTheReplayWindow) {
  HWND wnd = Start(0x1A2B);
  ASSERT_NE(wnd, nullptr);
  EXPECT_EQ(IpcFindWindow("ZARVO Driver Page Replay 1a2b"), wnd);
  EXPECT_TRUE(IpcSectionExists("Driver Page Shared Memory 1a2b"));
  HANDLE s = IpcOpenSection("Driver Page Shared Memory 1a2b");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(IpcSectionSize(s), 65536u);
  auto* ring = static_cast<BYTE*>(IpcMapView(s));
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring[0] | ring[1] << 8, 4);
  EXPECT_EQ(ring[2] | ring[3] << 8, 4);
  Producer p{ring, 4};

  EXPECT_EQ(IpcSendMessage(wnd, kReplayQuery, 7, 9), 512);
  EXPECT_EQ(IpcSendMessage(wnd, kReplayRecords, 0, 0), 0);
  EXPECT_EQ(p.Read(), 4u);
  // A second replay for the same id finds the section taken and ends
  // without a window.
  EXPECT_EQ(Start(0x1A2B), nullptr);
  EXPECT_EQ(IpcFindWindow("ZARVO Driver Page Replay 1a2b"), wnd);

  // Without a job, EndDoc still ends the program.
  p.Put(Rec(0xD02));
  EXPECT_EQ(IpcSendMessage(wnd, kReplayRecords, 1, 0), 0);
  EXPECT_EQ(IpcReapChildren(20000), 0u);
  EXPECT_EQ(IpcSendMessage(wnd, kReplayQuery, 0, 0), 0);  // gone
  IpcUnmapView(ring);
  IpcCloseSection(s);
  EXPECT_FALSE(IpcSectionExists("Driver Page Shared Memory 1a2b"));

  // The next job may use the id again.
  HWND again = Start(0x1A2B);
  ASSERT_NE(again, nullptr);
  s = IpcOpenSection("Driver Page Shared Memory 1a2b");
  ASSERT_NE(s, nullptr);
  ring = static_cast<BYTE*>(IpcMapView(s));
  p = Producer{ring, 4};
  p.Put(Rec(0xD02));
  EXPECT_EQ(IpcSendMessage(again, kReplayRecords, 1, 0), 0);
  EXPECT_EQ(IpcReapChildren(20000), 0u);
  IpcUnmapView(ring);
  IpcCloseSection(s);
}

TEST_F(Bridge, StartReplayFailsAtOnceWithoutAReplayProgram) {
  // Missing program.
  setenv("KRT_PGREPLAY", "/nonexistent/pgreplay", 1);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Start(0x10), nullptr);
  // A program that ends without a window.
  setenv("KRT_PGREPLAY", "/bin/true", 1);
  EXPECT_EQ(Start(0x11), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_EQ(IpcReapChildren(5000), 0u);
  // Sections of jobs that do not exist cannot be opened or mapped.
  EXPECT_EQ(Call(BRTHUNK_OPEN_PAGE_MAPPING, 0x10), 0u);
  EXPECT_EQ(Call(BRTHUNK_MAP_PAGE_VIEW, 0xFFFF), 0u);
  EXPECT_EQ(Call(BRTHUNK_CLOSE_PAGE_MAPPING, 0xFFFF), 0u);
  DWORD r = 0;
  EXPECT_FALSE(ThunkCall16(kBridgeModule32, BRTHUNK_TARGETS, 0, &r));
}

// The producer's wrap rule: the byte after offset 65535 goes to offset 4,
// a record split across the wrap or ending right on it, and the position
// published at offset 2 each time.
TEST(RingWriter, RecordsWrapFrom65535ToOffset4) {
  std::vector<BYTE> ring(65536, 0xEE);
  Producer p{ring.data(), 65530};
  Rec a(0x0102);
  for (BYTE i = 0; i < 10; ++i) a.c(static_cast<BYTE>(0x10 + i));  // 12 bytes: 6 before the wrap, 6 after
  p.Put(a);
  EXPECT_EQ(p.write, 10u);
  const BYTE before[] = {0x02, 0x01, 0x10, 0x11, 0x12, 0x13};
  const BYTE after[] = {0x14, 0x15, 0x16, 0x17, 0x18, 0x19};
  EXPECT_TRUE(std::equal(before, before + 6, ring.begin() + 65530));
  EXPECT_TRUE(std::equal(after, after + 6, ring.begin() + 4));
  EXPECT_EQ(ring[2] | ring[3] << 8, 10);
  EXPECT_EQ(ring[0], 0xEE);  // the reader's position is not the producer's
  p.write = 65534;
  p.Put(Rec(0xABCD));  // ends on the ring's last byte
  EXPECT_EQ(ring[65534], 0xCD);
  EXPECT_EQ(ring[65535], 0xAB);
  EXPECT_EQ(p.write, 4u);
  EXPECT_EQ(ring[2] | ring[3] << 8, 4);
}

}  // namespace
