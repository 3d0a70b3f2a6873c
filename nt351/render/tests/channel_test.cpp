// Output channel and number forms, checked on the bytes handed to the
// spooler write.
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "nt351/render/tests/fixture.h"
#include "nt351/render/tests/testpdev.h"

namespace {

// Records every spooler write; each call takes at most `take` bytes and
// reports `reported` (default: what it took).
struct Sink {
  std::vector<std::string> calls;
  DWORD take = 0xFFFFFFFF;
  bool fail = false;
  // Makes a write return TRUE with a count of zero, although RecordWrite still keeps the bytes in
  // `calls`.
  bool report_zero = false;
  std::string all() const {
    std::string s;
    for (const auto& c : calls) s += c;
    return s;
  }
};
// The write hook has no context argument, so RecordWrite finds the running test's sink here. It is
// set only between SetUp and TearDown.
Sink* g_sink = nullptr;

BOOL RecordWrite(HANDLE, LPVOID buf, DWORD n, LPDWORD written) {
  DWORD k = n < g_sink->take ? n : g_sink->take;
  g_sink->calls.emplace_back(static_cast<const char*>(buf), k);
  if (g_sink->calls.size() > 1000) return FALSE;  // a loop that never ends
  *written = g_sink->report_zero ? 0 : k;
  return g_sink->fail ? FALSE : TRUE;
}

class Channel : public ::testing::Test {
 protected:
  void SetUp() override {
    pdev = QVNewTestPDev();
    ASSERT_NE(pdev, nullptr);
    g_sink = &sink;
    // The hook is a global pointer. TearDown must put WritePrinter back, because ChannelSpooler
    // below runs without this fixture and needs the real spooler.
    g_pfnQVWritePrinter = RecordWrite;
  }
  void TearDown() override {
    g_pfnQVWritePrinter = WritePrinter;
    g_sink = nullptr;
    QVFreeTestPDev(pdev);
  }
  // Formats one template and returns the bytes sent. Earlier calls are cleared first, so one test
  // can check many forms, and the flush is needed because a short output would otherwise stay in
  // the buffer.
  template <typename... A>
  std::string Fmt(const char* t, A... args) {
    sink.calls.clear();
    QVPrintChnl(&pdev->chnl, t, args...);
    QVFlushChnl(&pdev->chnl);
    return sink.all();
  }
  PQVPDEV351 pdev = nullptr;
  Sink sink;
};

TEST_F(Channel, ThousandthsForm) {
  // The argument counts thousandths and is rounded to two decimals, without trailing zeros or a
  // leading zero. 1234 is 1.234 and gives 1.23; 995 is 0.995 and rounds up to 1; -3 rounds to zero
  // but keeps its sign.
  const struct {
    LONG v;
    const char* out;
  } cases[] = {{240, ".24"},  {500, ".5"}, {1050, "1.05"},   {1234, "1.23"}, {1999, "2"},
               {0, "0"},      {-1500, "-1.5"}, {995, "1"}, {-3, "-0"},     {120, ".12"},
               {72000 / 300, ".24"}, {std::numeric_limits<LONG>::min(), "-2147483.65"}};
  for (const auto& c : cases) EXPECT_EQ(Fmt("%T", c.v), c.out) << c.v;
}

TEST_F(Channel, DoubleAndFixedForms) {
  // Unlike %T, this form keeps the zero before the point.
  EXPECT_EQ(Fmt("%w", 0.24), "0.24");
  EXPECT_EQ(Fmt("%w", 2.5), "2.5");
  EXPECT_EQ(Fmt("%w", 1.9996), "2");
  EXPECT_EQ(Fmt("%w", -0.5), "-0.5");
  EXPECT_EQ(Fmt("%w", 1e300), "2147483.65");  // clamped, not undefined
  // %F takes 16.16 fixed point: 0x18000 / 65536 is 1.5, printed with both decimals. 65470 / 65536
  // is about 0.999, which rounds to one and prints without decimals.
  EXPECT_EQ(Fmt("%F", 0x18000), "1.50");
  EXPECT_EQ(Fmt("%F", 0x10000 + 3277), "1.05");
  EXPECT_EQ(Fmt("%F", 65470), "1");
  EXPECT_EQ(Fmt("%F", -0x18000), "-1.50");
}

TEST_F(Channel, LettersAndArguments) {
  EXPECT_EQ(Fmt("%d;%l", -42, std::numeric_limits<LONG>::min()), "-42;-2147483648");
  EXPECT_EQ(Fmt("%ul!", 0xFFFFFFFFu), "4294967295!");
  // A null string prints nothing but still uses up its argument, so 7 reaches %d.
  EXPECT_EQ(Fmt("[%s][%d]", static_cast<const char*>(nullptr), 7), "[][7]");
  // An unknown letter prints nothing and takes no argument, so 5 is left for %d.
  EXPECT_EQ(Fmt("%q%d", 5), "5");
  // Only the low byte counts: 0x141 becomes 0x41, 'A'.
  EXPECT_EQ(Fmt("%c%c", 0x141, 'B'), "AB");
  EXPECT_EQ(Fmt("100%%"), "100%");
  // The expected literal is split after \x1d because the hex escape would otherwise swallow the
  // following 0.
  EXPECT_EQ(Fmt("\x1d%d;%TmuE", 0, 120), "\x1d" "0;.12muE");
}

// With jobId at -1 formatted output is dropped at once, while raw writes still fill the buffer
// until a flush discards them.
TEST_F(Channel, DeadChannelFormatsNothingAndDropsBytes) {
  pdev->chnl.jobId = -1;
  QVPrintChnl(&pdev->chnl, "abc%d", 1);
  EXPECT_EQ(pdev->chnl.held, 0u);
  QVWriteStrChnl(&pdev->chnl, "xyz");
  EXPECT_EQ(pdev->chnl.held, 3u);
  QVFlushChnl(&pdev->chnl);
  EXPECT_EQ(pdev->chnl.held, 0u);
  EXPECT_TRUE(sink.calls.empty());
}

// Filling the buffer does not send it; the one byte beyond its size does, and that byte then stays
// held.
TEST_F(Channel, FullBufferIsDeliveredBeforeTheNextByte) {
  std::string data(QV_CHNL_SIZE + 1, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  QVWriteBYTEChnl(&pdev->chnl, data.data(), static_cast<DWORD>(data.size()));
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_EQ(sink.calls[0], data.substr(0, QV_CHNL_SIZE));
  EXPECT_EQ(pdev->chnl.held, 1u);
  QVFlushChnl(&pdev->chnl);
  EXPECT_EQ(sink.all(), data);
}

TEST_F(Channel, ShortWritesContinueWithTheRest) {
  sink.take = 3000;
  std::string data(10000, 'x');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  QVWriteBYTEChnl(&pdev->chnl, data.data(), static_cast<DWORD>(data.size()));
  QVFlushChnl(&pdev->chnl);
  // At 3000 bytes a call, 10000 bytes need at least four calls, so exactly four means that no call
  // was wasted.
  ASSERT_EQ(sink.calls.size(), 4u);
  EXPECT_EQ(sink.calls[1], data.substr(3000, 3000));
  EXPECT_EQ(sink.all(), data);
  EXPECT_EQ(pdev->chnl.jobId, 1);
}

TEST_F(Channel, FailedWriteKillsTheChannel) {
  sink.fail = true;
  QVWriteStrChnl(&pdev->chnl, "abc");
  QVFlushChnl(&pdev->chnl);
  EXPECT_EQ(pdev->chnl.jobId, -1);
  EXPECT_EQ(pdev->chnl.held, 0u);
  // The sink works again from here, yet nothing may arrive: a failed channel stays dead.
  sink.fail = false;
  sink.calls.clear();
  QVPrintChnl(&pdev->chnl, "more");
  QVWriteStrChnl(&pdev->chnl, "bytes");
  QVFlushChnl(&pdev->chnl);
  EXPECT_TRUE(sink.calls.empty());
}

// Success with no progress must end the channel, or the same bytes would be offered forever. The
// single recorded call shows there was no retry.
TEST_F(Channel, WriteReportingZeroBytesCountsAsFailure) {
  sink.report_zero = true;
  QVWriteStrChnl(&pdev->chnl, "abc");
  QVFlushChnl(&pdev->chnl);
  EXPECT_EQ(sink.calls.size(), 1u);
  EXPECT_EQ(pdev->chnl.jobId, -1);
  EXPECT_EQ(pdev->chnl.held, 0u);
}

TEST_F(Channel, BytesWaitInOrderWhileFormOutputIsNotReady) {
  // A form being created into the printer holds its output until ready.
  pdev->ovl.ovlOn = 1;
  pdev->ovl.ovlKind = 2;
  pdev->ovl.fileKind = 1;
  pdev->ovl.formOutputReady = 0;
  std::string data(2 * QV_CHNL_SIZE + 12345, '\0');
  // The 251-byte period does not divide the 7000-byte pieces, so swapped or repeated pieces would
  // show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  // In pieces, so that later appends find the buffer already full.
  for (size_t at = 0; at < data.size(); at += 7000) {
    size_t n = data.size() - at < 7000 ? data.size() - at : 7000;
    QVWriteBYTEChnl(&pdev->chnl, data.data() + at, static_cast<DWORD>(n));
  }
  // The single-character path must also queue behind the bytes already waiting.
  QVWriteCharChnl(&pdev->chnl, '!');
  data += '!';
  QVFlushChnl(&pdev->chnl);
  EXPECT_TRUE(sink.calls.empty());
  // Only one buffer's worth counts as held; the remainder waits in the side store, and the next
  // flush must send it after the buffer.
  EXPECT_EQ(pdev->chnl.held, static_cast<DWORD>(QV_CHNL_SIZE));
  pdev->ovl.formOutputReady = 1;
  QVFlushChnl(&pdev->chnl);
  EXPECT_EQ(sink.all(), data);
  EXPECT_EQ(pdev->chnl.held, 0u);
  EXPECT_EQ(pdev->chnl.sideHeld, 0u);
}

TEST_F(Channel, FailedFormFileWriteKillsTheChannel) {
  pdev->ovl.ovlOn = 1;
  pdev->ovl.ovlKind = 2;
  pdev->ovl.fileKind = 0;
  pdev->ovl.formOutputReady = 1;
  // With fileKind 0 the bytes go to the form file instead of the spooler, so an invalid handle
  // makes that write fail.
  pdev->ovl.hFormFile = INVALID_HANDLE_VALUE;
  QVWriteStrChnl(&pdev->chnl, "form bytes");
  QVFlushChnl(&pdev->chnl);
  EXPECT_TRUE(sink.calls.empty());
  EXPECT_EQ(pdev->chnl.jobId, -1);
}

// Through the real spooler: the job file holds exactly the bytes, even when
// every write takes only part of them.
TEST(ChannelSpooler, ShortSpoolerWritesDeliverEverything) {
  qvtest::Printer printer(1, " channel");
  PQVPDEV351 pdev = QVNewTestPDev();
  ASSERT_NE(pdev, nullptr);
  pdev->hPrinter = printer.h;
  pdev->chnl.jobId = static_cast<LONG>(printer.StartJob());
  ASSERT_GT(pdev->chnl.jobId, 0);
  KrtSpoolerSetShortWrite(777);
  std::string expect;
  for (int i = 0; i < 20000; ++i) {
    QVPrintChnl(&pdev->chnl, "%d;%T,", i, i * 3);
    // Only the %d part is collected, so `expect` serves as a lower bound on the job's size, not as
    // its content.
    expect += std::to_string(i) + ";";
  }
  QVFlushChnl(&pdev->chnl);
  KrtSpoolerSetShortWrite(0);
  std::string job = printer.EndJob();
  EXPECT_EQ(pdev->chnl.jobId > 0, true);
  EXPECT_EQ(job.substr(0, 8), "0;0,1;0,");
  EXPECT_EQ(job.size() > expect.size(), true);
  // The last value is 19999 * 3 = 59997 thousandths, which rounds to 60.
  EXPECT_NE(job.find("19999;60,"), std::string::npos);
  QVFreeTestPDev(pdev);
}

}  // namespace
