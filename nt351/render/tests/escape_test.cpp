// Escapes of rendr351 as an application sends them through its device
// context: the answers, raw printer data in the job, and calls whose
// buffers do not hold what the escape needs.
#include <cstring>
#include <string>
#include <vector>

#include "nt351/render/tests/decode.h"
#include "nt351/render/tests/fixture.h"
#include "nt351/render/tests/testpdev.h"
#include "platform/gdi/ddi_draw.h"

namespace {

using qvtest::Printer;

class Escape : public ::testing::Test {
 protected:
  void SetUp() override {
    drv = KrtDdiLoadDriver(u"rendr351.dll", DDI_DRIVER_VERSION_351);
    ASSERT_NE(drv, nullptr) << GetLastError();
    dm = qvtest::DefaultDevmode(1, printer.h);
    dm.dwGraphicsMode = 0;
    std::u16string name = qvtest::WideModelName(1);
    dc = KrtDdiCreateDC(drv, reinterpret_cast<const DEVMODEW*>(&dm), name.c_str(), printer.h);
    ASSERT_NE(dc, nullptr) << GetLastError();
  }
  void TearDown() override {
    if (dc) KrtDdiDisablePDEV(dc);
    KrtDdiUnloadDriver(drv);
  }
  ULONG Pass(const std::vector<BYTE>& b) {
    return KrtDdiEscape(dc, PASSTHROUGH, static_cast<ULONG>(b.size()), b.data(), 0, nullptr);
  }
  Printer printer{1, " escape"};
  QVDEVMODE351 dm{};
  KRT_DDI_DRIVER* drv = nullptr;
  KRT_DDI_PDEV* dc = nullptr;
};

TEST_F(Escape, AnswersTheListedEscapes) {
  const struct {
    DWORD asked;
    ULONG supported;
  } cases[] = {{QUERYESCSUPPORT, 1}, {GETPHYSPAGESIZE, 1}, {GETPRINTINGOFFSET, 1}, {PASSTHROUGH, 1},
               {GETTECHNOLOGY, 1},   {21, 0},              {0, 0},                  {14, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(KrtDdiEscape(dc, QUERYESCSUPPORT, 4, &c.asked, 0, nullptr), c.supported);
  }
  EXPECT_EQ(KrtDdiEscape(dc, 21, 0, nullptr, 0, nullptr), static_cast<ULONG>(-1));

  // A4 portrait at 600 dpi: the sheet is the printable 4760 x 6816 with
  // 100 pixels on every side.
  LONG size[2] = {};
  ASSERT_EQ(KrtDdiEscape(dc, GETPHYSPAGESIZE, 0, nullptr, sizeof size, size), 1u);
  EXPECT_EQ(size[0], 4960);
  EXPECT_EQ(size[1], 7016);
  EXPECT_EQ(size[0], dc->gdiinfo.szlPhysSize.cx);
  LONG org[2] = {};
  ASSERT_EQ(KrtDdiEscape(dc, GETPRINTINGOFFSET, 0, nullptr, sizeof org, org), 1u);
  EXPECT_EQ(org[0], 100);
  EXPECT_EQ(org[1], 100);
  EXPECT_EQ(org[1], dc->gdiinfo.ptlPhysOffset.y);

  char tech[12];
  std::memset(tech, 'x', sizeof tech);
  ASSERT_EQ(KrtDdiEscape(dc, GETTECHNOLOGY, 0, nullptr, 10, tech), 1u);
  EXPECT_EQ(std::string(tech, 12), std::string("VX/Sheet\0\0xx", 12));
  EXPECT_EQ(KrtDdiEscape(dc, GETTECHNOLOGY, 0, nullptr, 0, nullptr), 1u);
}

// Buffers that do not hold what the escape reads or writes: 0, the last
// error, and the caller's memory as it was.
TEST_F(Escape, ShortBuffersAreRefusedUntouched) {
  const DWORD asked = GETTECHNOLOGY;
  const auto refused = [](ULONG result) {
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  };
  SetLastError(0);
  refused(KrtDdiEscape(dc, QUERYESCSUPPORT, 3, &asked, 0, nullptr));
  SetLastError(0);
  refused(KrtDdiEscape(dc, QUERYESCSUPPORT, 4, nullptr, 0, nullptr));
  const struct {
    ULONG esc;
    ULONG cjOut;
  } outs[] = {{GETPHYSPAGESIZE, 7}, {GETPHYSPAGESIZE, 0}, {GETPRINTINGOFFSET, 4}, {GETTECHNOLOGY, 9}};
  for (const auto& c : outs) {
    SCOPED_TRACE(c.esc);
    BYTE out[16];
    std::memset(out, 0xAB, sizeof out);
    SetLastError(0);
    refused(KrtDdiEscape(dc, c.esc, 0, nullptr, c.cjOut, out));
    for (BYTE b : out) EXPECT_EQ(b, 0xAB);
  }
  // Without a buffer only the technology keeps its answer.
  for (ULONG esc : {GETPHYSPAGESIZE, GETPRINTINGOFFSET}) {
    SetLastError(0);
    refused(KrtDdiEscape(dc, esc, 0, nullptr, 16, nullptr));
  }
  EXPECT_EQ(KrtDdiEscape(dc, GETTECHNOLOGY, 0, nullptr, 16, nullptr), 1u);
  // A record without the magic is refused for the escapes that read it.
  SURFOBJ so{};
  DWORD junk[4] = {1, 2, 3, 4};
  so.dhpdev = reinterpret_cast<DHPDEV>(junk);
  auto escape = KRT_DDI_FN(drv, DrvEscape);
  for (ULONG esc : {GETPHYSPAGESIZE, GETPRINTINGOFFSET, PASSTHROUGH}) {
    LONG out[2] = {};
    SetLastError(0);
    refused(escape(&so, esc, 0, nullptr, sizeof out, out));
  }
  EXPECT_EQ(escape(&so, QUERYESCSUPPORT, 4, const_cast<DWORD*>(&asked), 0, nullptr), 1u);
}

// Raw bytes reach the job at their place in the page's commands; before
// the document and with a count the input does not hold, nothing does.
TEST_F(Escape, PassThroughWritesIntoTheJob) {
  EXPECT_EQ(Pass(qvtest::PassThroughBlock("EARLY", 5)), 5u);  // no job yet: taken and dropped
  ASSERT_TRUE(KrtDdiStartDoc(dc, u"escape", nullptr));
  ASSERT_TRUE(KrtDdiStartPage(dc));
  EXPECT_EQ(Pass(qvtest::PassThroughBlock("", 0)), 0u);
  EXPECT_EQ(Pass(qvtest::PassThroughBlock("RAW-1", 5)), 5u);
  EXPECT_EQ(Pass(qvtest::PassThroughBlock("ABC", 2)), 2u);  // the count, not the input size, decides
  SetLastError(0);
  EXPECT_EQ(Pass(qvtest::PassThroughBlock("LONGER", 7)), 0u);  // one byte more than the input holds
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  const BYTE one = 1;
  EXPECT_EQ(KrtDdiEscape(dc, PASSTHROUGH, 1, &one, 0, nullptr), 0u);
  EXPECT_EQ(KrtDdiEscape(dc, PASSTHROUGH, 4, nullptr, 0, nullptr), 0u);
  ASSERT_TRUE(KrtDdiSendPage(dc));
  ASSERT_TRUE(KrtDdiEndDoc(dc));
  const std::string bytes = qvtest::ReadFile(printer.out_path);
  EXPECT_EQ(bytes.find("EARLY"), std::string::npos);
  EXPECT_EQ(bytes.find("LONGER"), std::string::npos);
  const size_t raw = bytes.find("RAW-1AB");
  ASSERT_NE(raw, std::string::npos);
  EXPECT_EQ(bytes.find("RAW-1AB", raw + 1), std::string::npos);
  EXPECT_EQ(bytes.find("RAW-1ABC"), std::string::npos);
  // Inside the page: after its set-up, before its copies and form feed.
  EXPECT_LT(bytes.find("caE"), raw);
  EXPECT_GT(bytes.find("coO"), raw);
}

// A channel that dies while the bytes go out: the application learns that
// none were taken.
TEST(EscapeChannel, PassThroughIntoADyingChannelGivesZero) {
  PQVPDEV351 pdev = QVNewTestPDev();
  ASSERT_NE(pdev, nullptr);
  const QV_WRITEPRINTER saved = g_pfnQVWritePrinter;
  g_pfnQVWritePrinter = [](HANDLE, LPVOID, DWORD, LPDWORD) -> BOOL { return FALSE; };
  std::vector<BYTE> fill(QV_CHNL_SIZE - 10, 'f');
  QVWriteBYTEChnl(&pdev->chnl, fill.data(), static_cast<DWORD>(fill.size()));
  std::vector<BYTE> block(2 + 100, 'p');
  const WORD count = 100;
  std::memcpy(block.data(), &count, 2);
  SURFOBJ so{};
  so.dhpdev = reinterpret_cast<DHPDEV>(pdev);
  EXPECT_EQ(DrvEscape(&so, PASSTHROUGH, static_cast<ULONG>(block.size()), block.data(), 0, nullptr), 0u);
  EXPECT_LT(pdev->chnl.jobId, 0);
  g_pfnQVWritePrinter = saved;
  QVFreeTestPDev(pdev);
}

}  // namespace
