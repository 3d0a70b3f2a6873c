// Watermarks through whole jobs: rendr351 loaded by the engine's side of
// the device-driver interface prints documents with the devmode's
// watermark, behind or in front of the pages' contents and an overlay
// form, on every page or on the first page only, across documents and
// device record resets; the job's bytes are read back page by page.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "nt351/render/tests/bmpwrite.h"
#include "nt351/render/tests/decode.h"
#include "nt351/render/tests/fixture.h"
#include "nt351/render/tests/forms.h"
#include "platform/base/paths.h"
#include "platform/gdi/ddi_draw.h"
#include "platform/gdi/engsurf.h"
#include "settings/stamp.h"
#include "tools/streamdecode/streamdecode.h"

namespace {

using krtdecode::Item;
using krtdecode::Kind;
using qvtest::Printer;

constexpr WORD kCourierMetrics = 41;  // the metrics resource of "Courier SWC"

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The command names of each page of a job, a page ending at its form feed.
std::vector<std::vector<std::string>> Pages(const std::string& job) {
  std::vector<Item> items;
  std::vector<krtdecode::Page351> pages;
  qvtest::DecodeJob(job, &items, &pages, true);
  std::vector<std::vector<std::string>> out(1);
  for (const Item& it : items) {
    if (it.kind == Kind::Command) out.back().push_back(it.name);
    if (it.kind == Kind::Bytes && std::memchr(it.data.data(), 0x0C, it.data.size())) out.emplace_back();
  }
  out.pop_back();  // after the last form feed: the job's end
  return out;
}

long Find(const std::vector<std::string>& page, const std::string& name) {
  for (size_t i = 0; i < page.size(); ++i)
    if (page[i] == name) return static_cast<long>(i);
  return -1;
}

// Text watermarks per page ("roF" is the watermark's own rotation: the
// pages draw no device-font text).
std::vector<int> Marks(const std::string& job, const char* mark = "roF") {
  std::vector<int> n;
  for (const auto& page : Pages(job)) {
    int k = 0;
    for (const auto& c : page) k += c == mark;
    n.push_back(k);
  }
  return n;
}

class StampPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    drv = KrtDdiLoadDriver(u"rendr351.dll", DDI_DRIVER_VERSION_351);
    ASSERT_NE(drv, nullptr) << GetLastError();
  }
  void TearDown() override {
    for (const std::string& f : files) std::remove(f.c_str());
    KrtDdiUnloadDriver(drv);
  }
  // Vector mode with the default watermark in Courier SWC.
  QVDEVMODE351 Devmode(const Printer& p, DWORD firstOnly = 0) {
    QVDEVMODE351 dm = qvtest::DefaultDevmode(1, p.h);
    dm.dwStamp = 1;
    dm.dwStampFirstOnly = firstOnly;
    dm.Stamp.fontId = kCourierMetrics;
    return dm;
  }
  KRT_DDI_PDEV* Open(const Printer& p, const QVDEVMODE351& dm) {
    KRT_DDI_PDEV* dc =
        KrtDdiCreateDC(drv, reinterpret_cast<const DEVMODEW*>(&dm), qvtest::WideModelName(1).c_str(), p.h);
    EXPECT_NE(dc, nullptr) << GetLastError();
    return dc;
  }
  std::string Out(const char* name) {
    // A job's file is the user's, in a folder of the test's own: the forms
    // service's folder is the package's, which no job is written into.
    const std::string path = KrtStateDir("stamp-jobs") + "/" + name + ".prn";
    files.push_back(path);
    return path;
  }
  // One page: a rectangle's outline, a path ("bgpG").
  static void Page(KRT_DDI_PDEV* dc) {
    EXPECT_TRUE(KrtDdiStartPage(dc));
    KRT_DRAWSTYLE st{};
    st.penWidth = 4;
    RECTL r{100, 200, 900, 300};
    EXPECT_TRUE(KrtDdiRectangle(dc, &r, &st));
    EXPECT_TRUE(KrtDdiSendPage(dc));
  }
  // A document of `pages` pages (before(dc, i) runs before page i); the
  // job's bytes.
  std::string Document(KRT_DDI_PDEV** dc, int pages, const char* name,
                       const std::function<void(KRT_DDI_PDEV**, int)>& before = nullptr) {
    const std::string out = Out(name);
    // The watermark's bitmaps are given back unlocked.
    const LONG held = KrtEngLockedCount(), deletedLocked = KrtEngDeletedLockedCount();
    EXPECT_TRUE(KrtDdiStartDoc(*dc, u"doc", Wide(out).c_str()));
    for (int i = 0; i < pages; ++i) {
      if (before) before(dc, i);
      Page(*dc);
    }
    EXPECT_TRUE(KrtDdiEndDoc(*dc));
    EXPECT_EQ(KrtEngLockedCount(), held) << "locks left at the job's end";
    EXPECT_EQ(KrtEngDeletedLockedCount(), deletedLocked) << "surfaces deleted while locked";
    return qvtest::ReadFile(out);
  }

  KRT_DDI_DRIVER* drv = nullptr;
  qvtest::Forms forms;
  std::vector<std::string> files;
};

TEST_F(StampPrint, BehindAndInFrontOfThePageAndItsForm) {
  forms.Write("WM.GVX", "\x1d" "0;0;50spE");
  files.push_back(forms.Path("WM.GVX"));
  forms.Set({{1, "WM.GVX"}});
  for (const bool behind : {true, false}) {
    Printer p(1, behind ? " wm back" : " wm front");
    QVDEVMODE351 dm = Devmode(p);
    dm.dwOverlay = 1;
    dm.wOverlayKind = 1;
    dm.lOverlayHandle = 1;
    dm.Stamp.layer = behind ? QVSTAMP_LAYER_BACK : 0;
    KRT_DDI_PDEV* dc = Open(p, dm);
    ASSERT_NE(dc, nullptr);
    // The form goes where the watermark goes: behind the content at the
    // page's start, or in front of it at its end.
    const std::string job = Document(&dc, 2, behind ? "back" : "front", [&](KRT_DDI_PDEV** d, int) {
      reinterpret_cast<PQVPDEV351>((*d)->dhpdev)->ovl.pageSelection = behind ? 2 : 1;
    });
    KrtDdiDisablePDEV(dc);
    const auto pages = Pages(job);
    ASSERT_EQ(pages.size(), 2u);
    for (const auto& page : pages) {
      const long form = Find(page, "smM"), mark = Find(page, "roF"), content = Find(page, "bgpG");
      ASSERT_GE(form, 0);
      ASSERT_GE(mark, 0);
      ASSERT_GE(content, 0);
      if (behind) {
        EXPECT_LT(form, mark);
        EXPECT_LT(mark, content);
      } else {
        EXPECT_LT(content, form);
        EXPECT_LT(form, mark);
        // Nothing but the sheet's end follows the watermark.
        EXPECT_EQ(Find(std::vector<std::string>(page.begin() + mark, page.end()), "bgpG"), -1);
      }
    }
  }
}

TEST_F(StampPrint, FirstPageOnlyAcrossPagesDocumentsAndResets) {
  Printer p(1, " wm first");
  const QVDEVMODE351 every = Devmode(p, 0);
  KRT_DDI_PDEV* dc = Open(p, every);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(Marks(Document(&dc, 3, "every")), (std::vector<int>{1, 1, 1}));
  KrtDdiDisablePDEV(dc);

  const QVDEVMODE351 first = Devmode(p, 1);
  dc = Open(p, first);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(Marks(Document(&dc, 3, "first")), (std::vector<int>{1, 0, 0}));
  // The record remembers it past its document.
  EXPECT_EQ(Marks(Document(&dc, 2, "second")), (std::vector<int>{0, 0}));
  // A new record taking over the job carries the memory; settings restarted
  // in place forget it, so the next page prints the watermark again.
  const std::string job = Document(&dc, 4, "resets", [&](KRT_DDI_PDEV** d, int page) {
    if (page == 1) {
      KRT_DDI_PDEV* next = KrtDdiResetPDEV(*d, reinterpret_cast<const DEVMODEW*>(&first));
      ASSERT_NE(next, nullptr) << GetLastError();
      *d = next;
    }
    if (page == 2) {
      EXPECT_TRUE(KrtDdiRestartPDEV(*d, reinterpret_cast<const DEVMODEW*>(&first)));
    }
  });
  EXPECT_EQ(Marks(job), (std::vector<int>{0, 0, 1, 0}));
  KrtDdiDisablePDEV(dc);
}

TEST_F(StampPrint, UnfinishedBookletSheetGetsItsFrontMarkOnTheBlankPage) {
  // Three pages of a booklet: the fourth cell, never drawn, is the sheet's
  // last page; a mark in front of the contents goes on it too, one behind
  // them does not.
  for (const bool behind : {false, true}) {
    Printer p(1, behind ? " wm bk1" : " wm bk2");
    QVDEVMODE351 dm = Devmode(p);
    dm.dwLayout = 1;
    dm.dwPagesPerSheet = 2;
    dm.dwBookbind = 2;
    dm.Stamp.layer = behind ? QVSTAMP_LAYER_BACK : 0;
    KRT_DDI_PDEV* dc = Open(p, dm);
    ASSERT_NE(dc, nullptr);
    const std::vector<int> marks = Marks(Document(&dc, 3, behind ? "book-back" : "book-front"));
    KrtDdiDisablePDEV(dc);
    int total = 0;
    for (int n : marks) total += n;
    EXPECT_EQ(total, behind ? 3 : 4) << behind;
  }
}

TEST_F(StampPrint, PagesPrintWithoutAMarkThatCannotBeHad) {
  Printer p(1, " wm none");
  struct Case {
    const char* what;
    WORD kind;
    WORD fontId;
    const char* source;
  } cases[] = {
      {"a font id that names no font", QVSTAMP_KIND_TEXT, 1, "Confidential"},
      {"a bitmap file that is not there", QVSTAMP_KIND_BITMAP, 0, "/nonexistent/mark.bmp"},
  };
  for (const Case& k : cases) {
    QVDEVMODE351 dm = Devmode(p);
    dm.Stamp.kind = k.kind;
    if (k.fontId) dm.Stamp.fontId = k.fontId;
    std::strcpy(dm.Stamp.source, k.source);
    KRT_DDI_PDEV* dc = Open(p, dm);
    ASSERT_NE(dc, nullptr);
    const auto pages = Pages(Document(&dc, 2, "none"));
    KrtDdiDisablePDEV(dc);
    ASSERT_EQ(pages.size(), 2u) << k.what;
    for (const auto& page : pages) {
      EXPECT_GE(Find(page, "bgpG"), 0) << k.what;
      EXPECT_EQ(Find(page, "roF"), -1) << k.what;
      EXPECT_EQ(Find(page, "scrI"), -1) << k.what;
    }
  }
}

TEST_F(StampPrint, BitmapWatermarkOnEveryPageOfEveryDocument) {
  Printer p(1, " wm bmp");
  qvtest::BmpSpec b;
  b.bpp = 24;
  b.width = 7;
  b.height = 3;
  for (int i = 0; i < 21; ++i) b.color.push_back(qvtest::Rgb{static_cast<uint8_t>(i * 12), 40, 200});
  const std::string path = forms.dir + "/logo.bmp";
  ASSERT_TRUE(qvtest::WriteBmp(path, b));
  files.push_back(path);
  QVDEVMODE351 dm = Devmode(p);
  dm.Stamp.kind = QVSTAMP_KIND_BITMAP;
  std::strcpy(dm.Stamp.source, path.c_str());
  KRT_DDI_PDEV* dc = Open(p, dm);
  ASSERT_NE(dc, nullptr);
  for (const char* doc : {"bmp1", "bmp2"}) {
    const std::string job = Document(&dc, 2, doc);
    EXPECT_EQ(Marks(job, "scrI"), (std::vector<int>{1, 1})) << doc;
    EXPECT_EQ(Marks(job, "ecrI"), (std::vector<int>{1, 1})) << doc;
  }
  KrtDdiDisablePDEV(dc);
}

TEST_F(StampPrint, TwoJobsAtOnceEachPrintFromTheirOwnCopyOfARemoteBitmap) {
  // A bitmap on a network share: each document prints from a local copy
  // of its own, which its end deletes.
  const std::string share = KrtStateRoot() + "/unc/srv/marks";
  std::filesystem::create_directories(share);
  qvtest::BmpSpec b;
  b.bpp = 24;
  b.width = 4;
  b.height = 2;
  b.color.assign(8, qvtest::Rgb{10, 200, 90});
  ASSERT_TRUE(qvtest::WriteBmp(share + "/logo.bmp", b));
  files.push_back(share + "/logo.bmp");
  const size_t before = qvtest::TempCopies();
  Printer pa(1, " wm ra"), pb(1, " wm rb");
  KRT_DDI_PDEV* dc[2] = {};
  for (int i = 0; i < 2; ++i) {
    QVDEVMODE351 dm = Devmode(i ? pb : pa);
    dm.Stamp.kind = QVSTAMP_KIND_BITMAP;
    std::strcpy(dm.Stamp.source, "\\\\srv\\marks\\logo.bmp");
    dc[i] = Open(i ? pb : pa, dm);
    ASSERT_NE(dc[i], nullptr);
  }
  const std::string outA = Out("remote-a"), outB = Out("remote-b");
  // The second job starts and ends inside the first.
  ASSERT_TRUE(KrtDdiStartDoc(dc[0], u"a", Wide(outA).c_str()));
  Page(dc[0]);
  ASSERT_TRUE(KrtDdiStartDoc(dc[1], u"b", Wide(outB).c_str()));
  EXPECT_EQ(qvtest::TempCopies(), before + 2);
  Page(dc[1]);
  EXPECT_TRUE(KrtDdiEndDoc(dc[1]));
  Page(dc[0]);
  EXPECT_TRUE(KrtDdiEndDoc(dc[0]));
  EXPECT_EQ(qvtest::TempCopies(), before);
  for (KRT_DDI_PDEV* d : dc) KrtDdiDisablePDEV(d);
  EXPECT_EQ(Marks(qvtest::ReadFile(outA), "scrI"), (std::vector<int>{1, 1}));
  EXPECT_EQ(Marks(qvtest::ReadFile(outB), "scrI"), (std::vector<int>{1}));
}

}  // namespace
