// These tests play the 16-bit driver: they load libbridge32.so, call its
// thunk targets by index, write records into the ring the replay program
// made, and send its window the batch messages.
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

}  // namespace
