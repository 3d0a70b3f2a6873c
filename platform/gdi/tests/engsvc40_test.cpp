// The NT 4.0 engine services of a printer driver: semaphores, the printer
// output with its record of calls, and banding surfaces.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/eng40.h"
#include "platform/gdi/engsurf.h"
#include "platform/spooler/spooler.h"

namespace {

// The main thread takes the semaphore twice and then lets the second thread contend for it, so one
// test shows both re-entry by the holder and exclusion of others. The last part makes one creation
// fail on request.
TEST(EngSemaphore, ReentrantAndExclusive) {
  HSEMAPHORE s = EngCreateSemaphore();
  ASSERT_NE(s, nullptr);
  // The holder may take it again.
  EngAcquireSemaphore(s);
  EngAcquireSemaphore(s);
  int counter = 0;
  std::thread other([&] {
    EngAcquireSemaphore(s);
    counter += 10;
    EngReleaseSemaphore(s);
  });
  counter = 1;  // the other thread waits until both releases
  // Gives back one of two acquisitions. The semaphore is still held once, so the other thread
  // cannot have added its 10 and counter must read 1.
  EngReleaseSemaphore(s);
  EXPECT_EQ(counter, 1);
  EngReleaseSemaphore(s);
  // The join comes before the last read of counter and before the delete, so the other thread has
  // finished with both.
  other.join();
  EXPECT_EQ(counter, 11);
  EngDeleteSemaphore(s);

  // Counted from here, the second creation fails and the third works again: the failure strikes
  // once and does not stay armed.
  KrtEngFailSemaphoreAfter(2);
  HSEMAPHORE first = EngCreateSemaphore();
  EXPECT_NE(first, nullptr);
  // Clears the thread's error code, so that a code left by an earlier call cannot satisfy the
  // check below.
  SetLastError(0);
  EXPECT_EQ(EngCreateSemaphore(), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  HSEMAPHORE after = EngCreateSemaphore();
  EXPECT_NE(after, nullptr);
  EngDeleteSemaphore(first);
  EngDeleteSemaphore(after);
  EngDeleteSemaphore(nullptr);
}

class EngWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("KRT_ROOT");
    out_ = std::string(root ? root : "/tmp") + "/output/engwrite.prn";
    ASSERT_TRUE(KrtCreatePrinter("EngWrite test", "ZARVO KRT-4100 Advanced", ("file:" + out_).c_str()));
    PRINTER_DEFAULTSA def{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("EngWrite test"), &h_, &def));
    DOC_INFO_1A doc{const_cast<LPSTR>("doc"), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterA(h_, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    KrtEngWriteRecord(TRUE);
  }
  // Runs even when an assertion ends the test or SetUp early. The recording, short-write and
  // failure settings are therefore undone here, before they can reach another test, and h_ is
  // checked because the printer may never have been opened.
  void TearDown() override {
    KrtEngWriteRecord(FALSE);
    KrtSpoolerSetShortWrite(0);
    KrtSpoolerFailWriteAfter(0);
    if (h_) {
      EndDocPrinter(h_);
      ClosePrinter(h_);
    }
  }
  HANDLE h_ = nullptr;
  std::string out_;
};

TEST_F(EngWrite, PartialWritesAndFailuresAreRecorded) {
  char data[] = "abcdefghij";
  DWORD n = 0;
  // Unasked, a write reaches the job and leaves no record.
  KrtEngWriteRecord(FALSE);
  ASSERT_TRUE(EngWritePrinter(h_, data, 5, &n));
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(KrtEngWriteCount(), 0u);
  EXPECT_EQ(KrtEngWrittenBytes(nullptr, 0), 0u);
  KrtEngWriteRecord(TRUE);

  ASSERT_TRUE(EngWritePrinter(h_, data, 10, &n));
  EXPECT_EQ(n, 10u);
  // The spooler now takes at most 4 bytes of a write. The call still succeeds, and only the
  // returned count shows that 6 of the 10 bytes were left.
  KrtSpoolerSetShortWrite(4);
  ASSERT_TRUE(EngWritePrinter(h_, data, 10, &n));
  EXPECT_EQ(n, 4u);
  KrtSpoolerSetShortWrite(0);
  // Makes the very next write fail. It must also set the count to 0, since n still holds 4 from
  // the write before.
  KrtSpoolerFailWriteAfter(1);
  SetLastError(0);
  EXPECT_FALSE(EngWritePrinter(h_, data, 3, &n));
  EXPECT_EQ(n, 0u);
  EXPECT_NE(GetLastError(), 0u);

  // Three calls, not four: the 5-byte write was made while recording was off. A failed call is
  // recorded as well.
  ASSERT_EQ(KrtEngWriteCount(), 3u);
  KRT_ENGWRITE c{};
  const struct {
    DWORD asked, taken;
    BOOL ok;
  } want[] = {{10, 10, TRUE}, {10, 4, TRUE}, {3, 0, FALSE}};
  for (ULONG i = 0; i < 3; ++i) {
    ASSERT_TRUE(KrtEngWriteCall(i, &c));
    EXPECT_EQ(c.hPrinter, h_);
    EXPECT_EQ(c.asked, want[i].asked) << i;
    EXPECT_EQ(c.taken, want[i].taken) << i;
    EXPECT_EQ(c.ok, want[i].ok) << i;
  }
  EXPECT_FALSE(KrtEngWriteCall(3, &c));
  BYTE got[32] = {};
  // 10 bytes of the full write, 4 of the short one and none of the failed one make 14: the record
  // holds bytes taken, not bytes asked for.
  ASSERT_EQ(KrtEngWrittenBytes(got, sizeof got), 14u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 14), "abcdefghijabcd");
  KrtEngWriteReset();
  EXPECT_EQ(KrtEngWriteCount(), 0u);
}

TEST(EngBanding, MarkedSurfacesAndUnknownHandles) {
  // A row of 64 pixels at 1 bit each is 8 bytes, the width passed here.
  HBITMAP b = EngCreateBitmap(SIZEL{64, 8}, 8, BMF_1BPP, BMF_TOPDOWN, nullptr);
  ASSERT_NE(b, nullptr);
  auto h = reinterpret_cast<HSURF>(b);
  EXPECT_FALSE(KrtEngSurfaceIsBanding(h));
  EXPECT_TRUE(EngMarkBandingSurface(h));
  EXPECT_TRUE(KrtEngSurfaceIsBanding(h));
  EXPECT_TRUE(EngDeleteSurface(h));
  // The handle is stale from here on. Marking it must fail, and the query must answer no although
  // the surface was marked while it lived.
  EXPECT_FALSE(EngMarkBandingSurface(h));
  EXPECT_FALSE(KrtEngSurfaceIsBanding(h));
}

}  // namespace

// A data file loaded as an engine module is read whole when it is a plain
// file; a FIFO, a device, a folder or a link is refused at once (the name
// comes from a job's settings: a pipe there must not hold the job).
TEST(EngDataModule, OnlyAPlainFileIsLoaded) {
  const char* root = std::getenv("KRT_ROOT");
  ASSERT_NE(root, nullptr) << "KRT_ROOT names the test's private state folder";
  const std::string dir = std::string(root) + "/engmodule";
  // Clears what an earlier run left, since mkfifo and create_symlink fail on names that already
  // exist.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/folder.bmp");
  { std::ofstream(dir + "/plain.bmp", std::ios::binary) << "BMdata"; }
  ASSERT_EQ(::mkfifo((dir + "/fifo.bmp").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir + "/plain.bmp", dir + "/link.bmp");
  struct Case {
    std::string path;
    bool loads;
  } cases[] = {{dir + "/plain.bmp", true},  {dir + "/fifo.bmp", false}, {"/dev/zero", false},
               {dir + "/folder.bmp", false}, {dir + "/link.bmp", false}, {dir + "/none.bmp", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Widens byte by byte, which is right only for ASCII paths.
    std::u16string wide(c.path.begin(), c.path.end());
    HANDLE h = EngLoadModule(reinterpret_cast<LPWSTR>(wide.data()));
    EXPECT_EQ(h != nullptr, c.loads);
    if (h == nullptr) continue;
    ULONG size = 0;
    const PVOID base = EngMapModule(h, &size);
    ASSERT_NE(base, nullptr);
    // The mapped bytes are compared by the returned size, not as a terminated string.
    EXPECT_EQ(std::string(static_cast<const char*>(base), size), "BMdata");
    EngFreeModule(h);
  }
}
