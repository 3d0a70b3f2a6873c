// krtprint --road win95: the page description goes through the bridge, the
// real replay program and pdlgen95; the bytes are decoded back into the page.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "tools/streamdecode/streamdecode.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

size_t BlackPixels(const krtdecode::PageBitmap& page, size_t row0, size_t row1, size_t col0, size_t col1) {
  size_t n = 0;
  for (size_t r = row0; r < row1; ++r)
    for (size_t c = col0; c < col1; ++c) n += (page.Byte(r, c / 8) >> (7 - c % 8)) & 1;
  return n;
}

// The job's raster page, decoded from the printer bytes in `path`.
::testing::AssertionResult DecodeJobPage(const std::string& path, krtdecode::PageBitmap* page) {
  std::string bytes = Slurp(path);
  if (bytes.empty()) return ::testing::AssertionFailure() << "no bytes in " << path;
  std::vector<krtdecode::Item> items;
  std::string error;
  if (!krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &items, &error) ||
      !krtdecode::DecodeRasterPage(items, page, &error))
    return ::testing::AssertionFailure() << error;
  return ::testing::AssertionSuccess();
}

class Win95Road : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string p = "kpw" + std::to_string(getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
    setenv("KRT_IPC_PREFIX", p.c_str(), 1);
    unsetenv("KRT_PGREPLAY");
    dir_ = KrtStateRoot() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "'").c_str()), 0);
  }
  // Runs krtprint on a description; its exit status.
  int Print(const std::string& description, const std::string& out, const std::string& extra = "") {
    std::string file = dir_ + "/page.txt";
    std::ofstream(file, std::ios::binary) << description;
    std::string cmd = std::string("'") + KRTPRINT_PROGRAM + "' --road win95 " + extra + " -o '" + out + "' '" +
                      file + "' 2> '" + dir_ + "/stderr.txt'";
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string dir_;
};

TEST_F(Win95Road, AFilledRectangleIsBlackWhereDrawnAndWhiteElsewhere) {
  // 254..1270 by 254..762 tenths of a millimetre: 600..3000 by 600..1800 at 600 dpi.
  std::string out = dir_ + "/job.prn";
  ASSERT_EQ(Print("rect 254 254 1270 762 fill=100\ntext 254 1500 12 \"not drawn here\"\n", out), 0)
      << Slurp(dir_ + "/stderr.txt");
  EXPECT_NE(Slurp(dir_ + "/stderr.txt").find("1 drawing request(s) not drawn"), std::string::npos);

  krtdecode::PageBitmap page;
  ASSERT_TRUE(DecodeJobPage(out, &page));
  // The page is A4's printable area at 600 dpi, 4760 pixels in whole
  // 32-bit words; lengths count from its corner.
  EXPECT_EQ(page.bytesPerRow, 596u);
  EXPECT_GE(page.bands, 1u);
  EXPECT_EQ(BlackPixels(page, 602, 1798, 602, 2998), 1196u * 2396u);
  EXPECT_EQ(BlackPixels(page, 0, 595, 0, 4760), 0u);
  EXPECT_EQ(BlackPixels(page, 1805, 6816, 0, 4760), 0u);
  EXPECT_EQ(BlackPixels(page, 595, 1805, 0, 595), 0u);
  EXPECT_EQ(BlackPixels(page, 595, 1805, 3005, 4760), 0u);
}

TEST_F(Win95Road, GrayFillsAndStrokesAreHalftonedNotSolid) {
  // A 50% rectangle (600..3000 by 600..1800 pixels) beside a 50% line.
  std::string out = dir_ + "/job.prn";
  ASSERT_EQ(Print("rect 254 254 1270 762 fill=50\nline 254 1016 1270 1016 pen=20 gray=50\n", out), 0)
      << Slurp(dir_ + "/stderr.txt");
  krtdecode::PageBitmap page;
  ASSERT_TRUE(DecodeJobPage(out, &page));
  const double area = 1196.0 * 2396.0;
  const double fill = BlackPixels(page, 602, 1798, 602, 2998) / area;
  EXPECT_GT(fill, 0.35);
  EXPECT_LT(fill, 0.65);
  // The line is 20 tenths of a millimetre (47 pixels) wide around row 2400.
  const double lineArea = 30.0 * 2300.0;
  const double line = BlackPixels(page, 2385, 2415, 650, 2950) / lineArea;
  EXPECT_GT(line, 0.35);
  EXPECT_LT(line, 0.65);
}

TEST_F(Win95Road, ABadRoadIsRefused) {
  std::string file = dir_ + "/page.txt";
  std::ofstream(file) << "rect 0 0 10 10 fill=100\n";
  std::string cmd = std::string("'") + KRTPRINT_PROGRAM + "' --road win31 '" + file + "' 2>/dev/null";
  int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2);
}

}  // namespace
