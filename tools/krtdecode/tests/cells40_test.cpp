// rendr40's glyph cells read back as the printer keeps them: a text job
// that overflows the cache, the same over an overlay form, and a booklet,
// whose cache starts afresh after each page while the printer still holds
// the cells, print the same pages with the cache as without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/krtdecode/tests/printedjob.h"
#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"

namespace {

using krtdecodetest::Slurp;

class Cells40 : public krtdecodetest::FolderTest {
 protected:
  Cells40() : FolderTest("cells40_") {}
  // The description printed on the nt40 road in vector mode with the cache
  // on and off; both jobs read back whole by krtdecode.
  void PrintBoth(const std::string& desc, const std::string& settings, krtdecodetest::PrintedJob* on,
                 krtdecodetest::PrintedJob* off) {
    for (bool cache : {true, false}) {
      krtdecodetest::PrintedJob& job = cache ? *on : *off;
      job = krtdecodetest::PrintAndDecode(dir_, desc,
                                          "--road nt40 --set graphics-mode=vector --set cache=" +
                                              std::string(cache ? "on " : "off ") + settings);
      ASSERT_TRUE(job.printed) << Slurp(dir_ + "/krtprint.txt");
      EXPECT_EQ(job.decodeStatus, 0) << Slurp(dir_ + "/decode.txt");
    }
  }
};

void ExpectSamePages(const krtdecodetest::PrintedJob& a, const krtdecodetest::PrintedJob& b) {
  ASSERT_EQ(a.pages.size(), b.pages.size());
  for (size_t i = 0; i < a.pages.size(); ++i) {
    EXPECT_EQ(a.pages[i].width, b.pages[i].width) << "page " << i + 1;
    EXPECT_EQ(a.pages[i].height, b.pages[i].height) << "page " << i + 1;
    EXPECT_TRUE(a.pages[i].bits == b.pages[i].bits) << "page " << i + 1 << " differs";
  }
}

// The declared cell count and the highest cell downloaded into.
void CellRange(const std::vector<krtdecode::Item>& items, long long* declared, long long* highest) {
  *declared = *highest = -1;
  for (const krtdecode::Item& it : items) {
    if (it.kind != krtdecode::Kind::Command) continue;
    if (it.name == "ibI") *declared = it.Num(0);
    if (it.name == "db{I" && it.Num(0) > 0) *highest = std::max(*highest, it.Num(1));
  }
}

// Every printable character at six sizes: more glyphs than the cells, and
// lines longer than the page, whose glyphs past its edge the printer clips
// away.
void WriteOverflowingText(const std::string& path) {
  std::string chars;
  for (char c = '!'; c <= '~'; ++c)
    if (c != '"' && c != '\\') chars += c;
  std::ofstream desc(path);
  for (int k = 0; k < 6; ++k) desc << "text 100 " << 100 + 150 * k << " " << 8 + 2 * k << " \"" << chars << "\"\n";
}

TEST_F(Cells40, ATextJobOverflowingTheCacheDrawsAsWithoutIt) {
  WriteOverflowingText(dir_ + "/text.txt");
  krtdecodetest::PrintedJob on, off;
  PrintBoth("text.txt", "", &on, &off);
  ASSERT_FALSE(HasFatalFailure());
  long long declared = 0, highest = 0;
  CellRange(on.items, &declared, &highest);
  ASSERT_GT(declared, 0);
  EXPECT_EQ(highest, declared) << "the cache fills its cells 1 to the declared count";
  ASSERT_EQ(on.pages.size(), 1u);
  EXPECT_GT(on.pages[0].cellDeletes, 0u) << "the cache overflowed";
  EXPECT_GT(on.pages[0].cellDownloads, static_cast<size_t>(declared));
  ExpectSamePages(on, off);
}

// An overlay-print job: a form created on the road from a page of text,
// printed under a page whose text overflows the cache, reads back whole
// and as it does without the cache.
TEST_F(Cells40, AnOverlayPrintJobDrawsAsWithoutTheCache) {
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/state/formsvc'").c_str()), 0);
  std::ofstream(dir_ + "/state/formsvc/forms.idx") << "2\tF\t0\t0\t0\t0\t0\tfull\tFULL.GVX\n";
  WriteOverflowingText(dir_ + "/text.txt");
  std::ofstream(dir_ + "/form.txt") << "rect 50 50 1900 2700 pen=5\ntext 100 2600 10 \"Form footer\"\n";
  const std::string create = "cd '" + dir_ + "' && KRT_ROOT='" + dir_ + "/state' '" + KRTPRINT_PROGRAM +
                             "' --road nt40 --set graphics-mode=vector --set overlay=create-file:2 -o create.prn "
                             "form.txt 2> krtprint.txt";
  ASSERT_EQ(std::system(create.c_str()), 0) << Slurp(dir_ + "/krtprint.txt");
  krtdecodetest::PrintedJob on, off;
  PrintBoth("text.txt", "--set overlay=print:2", &on, &off);
  ASSERT_FALSE(HasFatalFailure());
  long long declared = 0, highest = 0;
  CellRange(on.items, &declared, &highest);
  EXPECT_EQ(highest, declared);
  ASSERT_EQ(on.pages.size(), 1u);
  EXPECT_GT(on.pages[0].cellDeletes, 0u) << "the cache overflowed";
  EXPECT_GT(on.pages[0].images, 0u) << "the form's own drawing";
  ExpectSamePages(on, off);
}

TEST_F(Cells40, AVectorBookletDrawsAsWithoutTheCache) {
  // Eight pages, each with its own number: after each page the driver's
  // cache starts again from cell 1, downloading over the cells the printer
  // holds.
  {
    std::ofstream desc(dir_ + "/pages.txt");
    for (int k = 1; k <= 8; ++k) desc << (k > 1 ? "page\n" : "") << "text 100 100 24 \"Page " << k << " of 8\"\n";
  }
  krtdecodetest::PrintedJob on, off;
  PrintBoth("pages.txt", "--set booklet=2", &on, &off);
  ASSERT_FALSE(HasFatalFailure());
  // A cell downloaded again while it is held, with another glyph.
  std::map<long long, std::vector<uint8_t>> held;
  size_t replaced = 0;
  for (const krtdecode::Item& it : on.items) {
    if (it.kind != krtdecode::Kind::Command || it.name != "db{I") continue;
    if (it.Num(0) == 0) {
      held.erase(it.Num(1));
      continue;
    }
    auto f = held.find(it.Num(1));
    if (f != held.end() && f->second != it.data) ++replaced;
    held[it.Num(1)] = it.data;
  }
  EXPECT_GT(replaced, 0u);
  EXPECT_GT(on.pages.size(), 1u);
  ExpectSamePages(on, off);
}

}  // namespace
