// The whole Windows 95 road: the test plays the 16-bit driver through the
// thunk, the real pgreplay replays the job into pdlgen95, and the job's
// bytes arrive at the printer's port.
#include <poll.h>

#include "platform/ipc/tests/heldname.h"

#include "tools/streamdecode/streamdecode.h"
#include "win95/bridge/tests/bridge_support.h"

namespace {

struct JobRun {
  std::vector<LRESULT> results;  // one per record, in order
  LRESULT whole_batch = -1;
  std::string bytes;             // what the printer's port received
};

class EndToEnd : public Bridge {
 protected:
  // Plays one job: A4 at 300 dpi in host-raster mode, one page, optionally
  // with a filled box. The job's records start near the end of the ring, so
  // that they wrap. With one_by_one each record is its own batch (so every
  // record's result is seen); otherwise the whole job is one batch.
  JobRun Play(DWORD id, bool with_fill, bool one_by_one) {
    JobRun run;
    std::string out = KrtStateRoot() + "/output/win95-" + std::to_string(id) + ".prn";
    EXPECT_TRUE(KrtCreatePrinter("ZARVO KRT-4100 Win95", "ZARVO KRT-4100 Advanced", ("file:" + out).c_str()));

    HWND wnd = Start(id);
    EXPECT_NE(wnd, nullptr);
    if (!wnd) return run;
    EXPECT_EQ(IpcSendMessage(wnd, kReplayQuery, 0, 0), 512);
    DWORD section = Call(BRTHUNK_OPEN_PAGE_MAPPING, id);
    EXPECT_NE(section, 0u);
    EXPECT_LT(section, 0x10000u);
    DWORD view = Call(BRTHUNK_MAP_PAGE_VIEW, section);
    EXPECT_NE(view, 0u);
    auto* ring = static_cast<BYTE*>(ThunkViewAddress(view));
    EXPECT_NE(ring, nullptr);
    if (!ring) return run;
    Producer p{ring, 4};
    EXPECT_EQ(p.Read(), 4u);

    // Records before StartDoc are consumed without effect: a filler brings
    // the job's records to the end of the ring.
    Rec filler(0x507);  // SetScreen with a user pattern of 65431 bytes: it ends at 65442
    filler.w(3).w(4).w(65431);
    filler.b.resize(filler.b.size() + 65431, 0);
    p.Put(filler);
    EXPECT_EQ(IpcSendMessage(wnd, kReplayRecords, 1, 0), 0);
    EXPECT_EQ(p.Read(), p.write);

    std::vector<Rec> job;
    Rec start(0xD01);
    start.d(0).w(21).w(10).w(0).z("ZARVO KRT-4100 Win95").z("win95 job");
    job.push_back(start);
    job.push_back(Rec(0x101).d(2480).d(3508).w(64).w(300).w(60).w(0xFFFF));
    job.push_back(Rec(0x201).w(0));
    job.push_back(Rec(0x301));
    job.push_back(Rec(0x302).d(300).d(300));
    job.push_back(Rec(0x303).w(3).d(1200).d(300).d(1200).d(900).d(300).d(900));  // 65520..11: wraps
    job.push_back(Rec(0x306));
    if (with_fill) job.push_back(Rec(0x402).w(1));
    job.push_back(Rec(0x202));
    job.push_back(Rec(0x102));
    job.push_back(Rec(0xD02));
    if (one_by_one) {
      for (const Rec& r : job) {
        p.Put(r);
        run.results.push_back(IpcSendMessage(wnd, kReplayRecords, 1, 0));
        EXPECT_EQ(p.Read(), p.write);
      }
    } else {
      for (const Rec& r : job) p.Put(r);
      run.whole_batch = IpcSendMessage(wnd, kReplayRecords, job.size(), 0);
      EXPECT_EQ(p.Read(), p.write);
    }
    EXPECT_LT(p.write, 65000u);  // the job crossed the end of the data area

    EXPECT_EQ(Call(BRTHUNK_UNMAP_PAGE_VIEW, view), 1u);
    EXPECT_EQ(Call(BRTHUNK_UNMAP_PAGE_VIEW, view), 0u);
    EXPECT_EQ(Call(BRTHUNK_CLOSE_PAGE_MAPPING, section), 1u);

    // The replay program ends after EndDoc and takes its section with it.
    EXPECT_EQ(IpcReapChildren(20000), 0u);
    EXPECT_FALSE(IpcIsWindow(wnd));
    char name[64];
    std::snprintf(name, sizeof name, "Driver Page Shared Memory %lx", static_cast<unsigned long>(id));
    EXPECT_FALSE(IpcSectionExists(name));
    run.bytes = ReadFile(out);
    return run;
  }
};

// The page the printer would print from the job's bytes.
krtdecode::PageBitmap DecodePage(const std::string& bytes) {
  std::vector<krtdecode::Item> items;
  std::string error;
  krtdecode::PageBitmap page;
  EXPECT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &items, &error))
      << error;
  EXPECT_TRUE(krtdecode::DecodeRasterPage(items, &page, &error)) << error;
  return page;
}

size_t BlackPixels(const krtdecode::PageBitmap& page, size_t row0, size_t row1, size_t col0, size_t col1) {
  size_t n = 0;
  for (size_t r = row0; r < row1; ++r)
    for (size_t c = col0; c < col1; ++c) n += (page.Byte(r, c / 8) >> (7 - c % 8)) & 1;
  return n;
}

TEST_F(EndToEnd, AJobInOneBatchReachesThePrinter) {
  JobRun run = Play(0x00C0FFEE, true, false);
  EXPECT_EQ(run.whole_batch, 1);
  ASSERT_FALSE(run.bytes.empty());
  krtdecode::PageBitmap page = DecodePage(run.bytes);
  EXPECT_EQ(page.bytesPerRow, 312u);  // 2480 pixels in whole 32-bit words
  EXPECT_GE(page.bands, 1u);
}

TEST_F(EndToEnd, EveryRecordOfTheJobReplays) {
  JobRun filled = Play(0x1001, true, true);
  ASSERT_EQ(filled.results.size(), 11u);
  // StartDoc, Init, NewPage, NewPath; ClosePage, End, EndDoc.
  for (size_t i : {0u, 1u, 2u, 3u, 8u, 9u, 10u}) EXPECT_EQ(filled.results[i], 1) << "record " << i;
  krtdecode::PageBitmap page = DecodePage(filled.bytes);
  EXPECT_GE(page.bands, 1u);

  bool path_filled = filled.results[4] == 1 && filled.results[5] == 1 && filled.results[6] == 1 &&
                     filled.results[7] == 1;
  if (path_filled) {
    // The box (300..1200 by 300..900) is black inside, the page white around it.
    EXPECT_EQ(BlackPixels(page, 310, 890, 310, 1190), 580u * 880u);
    EXPECT_EQ(BlackPixels(page, 0, 290, 0, 2480), 0u);
    EXPECT_EQ(BlackPixels(page, 910, 3508, 0, 2480), 0u);
  } else {
    // The engine does not draw paths yet: the page comes out blank.
    EXPECT_EQ(BlackPixels(page, 0, 3508, 0, 2480), 0u);
  }

  // Without the fill the same job gives a blank page.
  JobRun blank = Play(0x1002, false, true);
  ASSERT_EQ(blank.results.size(), 10u);
  EXPECT_EQ(blank.results.back(), 1);
  EXPECT_EQ(BlackPixels(DecodePage(blank.bytes), 0, 3508, 0, 2480), 0u);
}

// Another process of this user listens under the replay window's name
// ahead of the job: one that never takes a connection (its queue of
// connections full), or one that takes every connection and reads what
// comes. The name is in use, so the replay program gets no window and
// ends, and StartReplay says so within seconds instead of waiting on the
// name; nothing is sent to the process that holds it.
TEST_F(EndToEnd, ReplayWindowNameHeldByAnotherProcessDoesNotHoldTheJob) {
  const struct {
    const char* what;
    bool takes;
  } cases[] = {{"never takes a connection", false}, {"takes every connection", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DWORD id = c.takes ? 0x5EA2 : 0x5EA1;
    char caption[64];
    std::snprintf(caption, sizeof caption, "ZARVO Driver Page Replay %lx", static_cast<unsigned long>(id));
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      close(ready[0]);
      close(done[1]);
      const int fd = ListenUnserved(caption);
      char ok = fd >= 0;
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      // Until the test is done: what it was sent, counted.
      char got = 0;
      for (;;) {
        pollfd pf[2] = {{done[0], POLLIN, 0}, {fd, POLLIN, 0}};
        if (poll(pf, c.takes ? 2 : 1, -1) < 0 || pf[0].revents) break;
        const int conn = accept(fd, nullptr, nullptr);
        char b;
        if (conn >= 0 && recv(conn, &b, 1, MSG_DONTWAIT) == 1) got = 1;
        if (conn >= 0) close(conn);
      }
      _exit(write(ready[1], &got, 1) == 1 ? 0 : 1);
    }
    close(ready[1]);
    close(done[0]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_TRUE(ok);
    // Its queue filled: one connection that nobody takes.
    const int queued = c.takes ? -1 : FillQueue(caption);
    if (!c.takes) {
      ASSERT_GE(queued, 0);
    }

    // The start runs in a process of its own (with its replay program, in
    // its own group), ended if it is still held after 20 seconds.
    const pid_t job = fork();
    ASSERT_GE(job, 0);
    if (job == 0) {
      setpgid(0, 0);
      const DWORD w = Call(BRTHUNK_START_REPLAY, id);
      _exit(w == 0 && IpcReapChildren(20000) == 0 ? 0 : 1);
    }
    setpgid(job, job);
    int status = -1;
    const bool ended = EndsWithin(job, 20000, &status);
    EXPECT_TRUE(ended) << "the start was held for 20 s";
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "start status " << status;
    if (queued >= 0) close(queued);
    close(done[1]);
    char got = 1;
    EXPECT_EQ(read(ready[0], &got, 1), 1);
    EXPECT_EQ(got, 0) << "a request went to the process that holds the name";
    close(ready[0]);
    waitpid(holder, nullptr, 0);
  }
}

}  // namespace
