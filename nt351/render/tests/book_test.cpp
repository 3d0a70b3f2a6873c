// Print layout and bookbinding: the cell of each logical page, and booklet
// jobs as the printer receives them, each sheet side read back with the
// origins its pages were moved to and the pages drawn on it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "nt351/render/bookfile.h"
#include "nt351/render/core/escape.h"
#include "nt351/render/core/layout.h"
#include "nt351/render/tests/decode.h"
#include "nt351/render/tests/fixture.h"
#include "nt351/render/sink.h"
#include "platform/base/file.h"
#include "platform/base/handles.h"
#include "platform/gdi/ddi_draw.h"

namespace {

using qvtest::Printer;

struct Cell {
  LONG pos;
  LONG x, y;
};

TEST(Layout, CellOfEachPosition) {
  const struct {
    LONG per, orientation, order;
    std::vector<Cell> cells;
  } cases[] = {
      {4, 1, 0, {{1, 0, 0}, {2, 100, 0}, {3, 0, 100}, {4, 100, 100}}},
      {4, 1, 1, {{1, 0, 0}, {2, 0, 100}, {3, 100, 0}, {4, 100, 100}}},
      {6, 1, 3, {{1, 200, 0}, {2, 200, 100}, {3, 100, 0}, {4, 100, 100}, {5, 0, 0}, {6, 0, 100}}},
      {2, 2, 0, {{1, 0, 0}, {2, 0, 100}}},
      {2, 2, 1, {{1, 0, 0}, {2, 0, 100}}},
      {2, 2, 2, {{1, 0, 0}, {2, 0, 100}}},
      {2, 2, 3, {{1, 0, 0}, {2, 0, 100}}},
      {2, 1, 2, {{1, 100, 0}, {2, 0, 0}}},
      {3, 1, 1, {{1, 200, 0}, {2, 100, 0}, {3, 0, 0}}},
      {8, 1, 0, {{1, 0, 0}, {4, 300, 0}, {5, 0, 100}, {8, 300, 100}}},
      {8, 2, 1, {{1, 0, 0}, {4, 0, 300}, {5, 100, 0}, {8, 100, 300}}},
      {16, 1, 2, {{1, 300, 0}, {6, 200, 100}, {16, 0, 300}}},
      // Counts without a grid print one page to a sheet.
      {5, 1, 0, {{1, 0, 0}, {3, 0, 0}}},
      {0, 2, 0, {{1, 0, 0}}},
  };
  for (const auto& c : cases) {
    QVPAGEGEOM page{};
    page.orientation = c.orientation;
    page.paperId = 9;  // A4
    QVJOBSET job{};
    job.layoutOn = 1;
    job.pagesPerSheet = c.per;
    job.layoutOrder = c.order;
    const bool grid = c.per == 2 || c.per == 3 || c.per == 4 || c.per == 6 || c.per == 8 || c.per == 16;
    EXPECT_EQ(QVGetUpCells(&job), grid ? c.per : 1) << c.per;
    for (const Cell& cell : c.cells) {
      SCOPED_TRACE(testing::Message() << c.per << "-up orientation " << c.orientation << " order " << c.order
                                      << " position " << cell.pos);
      job.upPosition = cell.pos;
      const POINTL org = QVGetUpOrg(&page, &job);
      EXPECT_EQ(org.x, cell.x);
      EXPECT_EQ(org.y, cell.y);
    }
    // Every grid shrinks its pages onto the sheet, turned but for four
    // pages (a user-sized 4960 x 7016 page here, sized without the
    // resources); a count without one prints its page whole.
    QVPAGEGEOM user = page;
    user.paperId = QV_PAPER_USER;
    user.outPaperWidth = 4960;
    user.outPaperHeight = 7016;
    const LONG power = QVGetUpPower(&user, &job);
    if (!grid) {
      EXPECT_EQ(power, 100) << c.per;
    } else {
      LONG cols = 0, rows = 0;
      for (const Cell& cell : c.cells) cols = std::max(cols, cell.x / 100 + 1), rows = std::max(rows, cell.y / 100 + 1);
      if (c.orientation == 2) std::swap(cols, rows);  // the grid of the page turned upright
      const LONG across = c.per == 4 ? 4960 : 7016, down = c.per == 4 ? 7016 : 4960;
      EXPECT_GT(power, 10) << c.per;
      EXPECT_LE(power * cols * 4960, 100 * across) << c.per;
      EXPECT_LE(power * rows * 7016, 100 * down) << c.per;
    }
  }
}

// Each page puts its mark at a height of its own; a sheet side shows which
// pages were drawn on it.
LONG MarkY(int page) { return 100 + 150 * page; }

// The temporary folder (where book files go) is one of the test's own
// while it lives.
struct TmpDir {
  std::string path, old;
  bool hadOld = false;
  TmpDir() {
    const char* root = std::getenv("KRT_ROOT");
    path = std::string(root ? root : ".") + "/book-tmp";
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    const char* o = std::getenv("TMPDIR");
    hadOld = o != nullptr;
    if (o) old = o;
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~TmpDir() {
    if (hadOld)
      setenv("TMPDIR", old.c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::filesystem::remove_all(path);
  }
  size_t Files() const {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(path)) n += e.is_regular_file();
    return n;
  }
};

class Book : public ::testing::Test {
 protected:
  void SetUp() override {
    drv = KrtDdiLoadDriver(u"rendr351.dll", DDI_DRIVER_VERSION_351);
    ASSERT_NE(drv, nullptr) << GetLastError();
  }
  void TearDown() override { KrtDdiUnloadDriver(drv); }
  size_t TmpFiles() const { return tmp.Files(); }
  struct Job {
    Printer* printer;
    KRT_DDI_PDEV* dc;
    int pages;
  };
  Job Open(Printer* p, DWORD layout, DWORD perSheet, DWORD book, DWORD order = 0) {
    QVDEVMODE351 dm = qvtest::DefaultDevmode(1, p->h);
    dm.dwGraphicsMode = 1;
    dm.dwLayout = layout;
    dm.dwPagesPerSheet = perSheet;
    dm.dwBookbind = book;
    dm.dwLayoutOrder = order;
    std::u16string name = qvtest::WideModelName(1);
    KRT_DDI_PDEV* dc = KrtDdiCreateDC(drv, reinterpret_cast<const DEVMODEW*>(&dm), name.c_str(), p->h);
    EXPECT_NE(dc, nullptr) << GetLastError();
    if (dc) {
      EXPECT_TRUE(KrtDdiStartDoc(dc, u"book", nullptr));
    }
    return Job{p, dc, 0};
  }
  static void Page(Job* j) {
    EXPECT_TRUE(KrtDdiStartPage(j->dc));
    ++j->pages;
    KRT_DRAWSTYLE st{0, 0, TRUE, 0};
    RECTL r{100, MarkY(j->pages), 200, MarkY(j->pages) + 50};
    EXPECT_TRUE(KrtDdiRectangle(j->dc, &r, &st));
    EXPECT_TRUE(KrtDdiSendPage(j->dc));
  }
  // Ends the job; its sheet sides as decoded, and the width of one cell;
  // formFeeds counts the form feeds between the commands.
  static std::vector<krtdecode::Page351> Close(Job* j, LONG* cellWidth, size_t* formFeeds = nullptr) {
    EXPECT_TRUE(KrtDdiEndDoc(j->dc));
    *cellWidth = j->dc->gdiinfo.szlPhysSize.cx;
    KrtDdiDisablePDEV(j->dc);
    std::vector<krtdecode::Item> items;
    std::vector<krtdecode::Page351> sides;
    qvtest::DecodeJob(qvtest::ReadFile(j->printer->out_path), &items, &sides, true);
    if (formFeeds) {
      *formFeeds = 0;
      for (const auto& it : items)
        if (it.kind == krtdecode::Kind::Bytes)
          for (uint8_t b : it.data) *formFeeds += b == 0x0C;
    }
    return sides;
  }
  // The pages (1-based) whose marks are in the cell of a side's origin k
  // (each page is drawn at its origin, relative to the side's first), or
  // in any of its cells.
  static std::vector<int> PagesOn(const krtdecode::Page351& side, int pages, size_t k = SIZE_MAX) {
    std::vector<int> on;
    for (int p = 1; p <= pages; ++p)
      for (size_t c = 0; c < std::max<size_t>(side.origins.size(), 1); ++c) {
        const long long x = side.origins.empty() ? 0 : side.origins[c].first - side.origins[0].first + side.originX;
        const long long y = side.origins.empty() ? 0 : side.origins[c].second - side.origins[0].second + side.originY;
        if ((k == SIZE_MAX || k == c) && side.Black(x + 150, y + MarkY(p) + 25)) {
          on.push_back(p);
          break;
        }
      }
    return on;
  }
  TmpDir tmp;
  KRT_DDI_DRIVER* drv = nullptr;
};

// Booklets of each length and both opening directions, all printed at the
// same time on printers of their own, page by page in turn: each printer
// gets its own sheets, the sides in book order, each page in its cell.
TEST_F(Book, BookletsReachThePrinterInBookOrder) {
  struct Side {
    std::vector<int> pages;  // in the order they reach the printer
    std::vector<int> cells;  // their columns: 0 left, 1 right
  };
  const struct {
    DWORD mode;
    int pages;
    std::vector<Side> sides;
  } cases[] = {
      {2, 5, {{{1, 4}, {1, 0}}, {{2, 3}, {0, 1}}, {{5}, {1}}}},
      {2, 2, {{{1}, {1}}, {{2}, {0}}}},
      {2, 1, {{{1}, {1}}}},
      {4, 4, {{{1, 4}, {0, 1}}, {{2, 3}, {1, 0}}}},
  };
  std::vector<std::unique_ptr<Printer>> printers;
  std::vector<Job> jobs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    printers.push_back(std::make_unique<Printer>(1, (" book " + std::to_string(i)).c_str()));
    jobs.push_back(Open(printers.back().get(), 1, 2, cases[i].mode));
    ASSERT_NE(jobs.back().dc, nullptr);
  }
  for (int page = 1; page <= 5; ++page)
    for (size_t i = 0; i < std::size(cases); ++i)
      if (page <= cases[i].pages) Page(&jobs[i]);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(testing::Message() << "book mode " << cases[i].mode << ", " << cases[i].pages << " pages");
    LONG cellWidth = 0;
    const auto sides = Close(&jobs[i], &cellWidth);
    ASSERT_EQ(sides.size(), cases[i].sides.size());
    for (size_t s = 0; s < sides.size(); ++s) {
      SCOPED_TRACE(s);
      const Side& want = cases[i].sides[s];
      std::vector<int> drawn = want.pages;
      std::sort(drawn.begin(), drawn.end());
      EXPECT_EQ(PagesOn(sides[s], cases[i].pages), drawn);
      ASSERT_EQ(sides[s].origins.size(), want.cells.size());
      for (size_t k = 0; k < want.cells.size(); ++k) {
        EXPECT_EQ(PagesOn(sides[s], cases[i].pages, k), std::vector<int>{want.pages[k]}) << k;
        EXPECT_EQ(sides[s].origins[k].first / cellWidth, want.cells[k]) << k;
        EXPECT_EQ(sides[s].origins[k].second, sides[0].origins[0].second) << k;
      }
    }
  }
  EXPECT_EQ(TmpFiles(), 0u);
}

// Four pages to a sheet, five pages: the second sheet holds one page and
// gets no form feed of its own.
TEST_F(Book, FourUpFivePagesFillTwoSheets) {
  Printer p(1, " four-up");
  Job j = Open(&p, 1, 4, 0);
  ASSERT_NE(j.dc, nullptr);
  for (int i = 0; i < 5; ++i) Page(&j);
  LONG cellWidth = 0;
  size_t ff = 0;
  const auto sheets = Close(&j, &cellWidth, &ff);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].origins.size(), 4u);
  EXPECT_EQ(PagesOn(sheets[0], 5), (std::vector<int>{1, 2, 3, 4}));
  ASSERT_EQ(sheets[1].origins.size(), 1u);
  EXPECT_EQ(sheets[1].origins[0], sheets[0].origins[0]);
  EXPECT_EQ(PagesOn(sheets[1], 5), (std::vector<int>{5}));
  EXPECT_EQ(ff, 1u);
}

// Spooler writes that carry the marked bytes fail; the others go through.
const char* g_failMark = nullptr;
BOOL FailMarked(HANDLE h, LPVOID buf, DWORD n, LPDWORD written) {
  if (g_failMark && std::string(static_cast<const char*>(buf), n).find(g_failMark) != std::string::npos) return FALSE;
  return WritePrinter(h, buf, n, written);
}

// A held side that cannot reach the printer whole, because the book file
// could not take it or its replay was refused, fails the job instead of
// ending it as printed; no book file is left either way.
TEST(BookFile, LostSecondSideFailsTheJob) {
  TmpDir tmp;
  for (bool replayFails : {true, false}) {
    SCOPED_TRACE(replayFails ? "replay refused" : "book file refused");
    Printer p(1, " lost");
    QVDEVMODE351 dm = qvtest::DefaultDevmode(1, p.h);
    dm.dwGraphicsMode = 0;
    dm.dwLayout = 1;
    dm.dwPagesPerSheet = 2;
    dm.dwBookbind = 2;
    qvtest::Device dev(p, 1, &dm);
    ASSERT_NE(dev.pdev, nullptr);
    SURFOBJ so{};
    so.dhpdev = reinterpret_cast<DHPDEV>(dev.pdev);
    so.iType = STYPE_DEVICE;
    const DWORD job = p.StartJob();
    ASSERT_NE(job, 0u);
    ASSERT_TRUE(DrvStartDoc(&so, const_cast<LPWSTR>(u"lost"), job));
    for (int page = 1; page <= 2; ++page) {
      ASSERT_TRUE(DrvStartPage(&so));
      if (page == 2) {
        ASSERT_NE(dev.pdev->hBook, nullptr);
        if (!replayFails) {
          // The book file can be read but no longer written.
          CloseHandle(dev.pdev->hBook);
          dev.pdev->hBook = CreateFileA(dev.pdev->szBook, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
          ASSERT_NE(dev.pdev->hBook, INVALID_HANDLE_VALUE);
        }
      }
      const std::string mark = "PAGE-" + std::to_string(page);
      std::vector<BYTE> block = qvtest::PassThroughBlock(mark);
      EXPECT_EQ(DrvEscape(&so, PASSTHROUGH, static_cast<ULONG>(block.size()), block.data(), 0, nullptr),
                mark.size());
      ASSERT_TRUE(DrvSendPage(&so));
    }
    g_failMark = "PAGE-2";
    g_pfnQVWritePrinter = FailMarked;
    EXPECT_FALSE(DrvEndDoc(&so, 0));
    g_pfnQVWritePrinter = WritePrinter;
    g_failMark = nullptr;
    EXPECT_LT(dev.pdev->chnl.jobId, 0);
    EXPECT_EQ(dev.pdev->hBook, nullptr);
    EXPECT_EQ(tmp.Files(), 0u);
    AbortPrinter(p.h);
  }
}

}  // namespace
