// A watermark sends its own logic mode; the page's next image, drawn under
// the source-copy operation, must replace what lies under it. Page 1 draws
// an image and ends with the watermark in front; page 2 draws a black
// picture and a white one within it, so a logic mode the driver still
// believed in force would keep the black under the white picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Page-description units (0.1 mm) to pixels at 600 dpi.
long long Px(double v) { return std::lround(v * 600 / 254); }

const char kJob[] =
    "image 400 400 1000 1000 white.pgm\n"
    "page\n"
    "image 200 200 1200 1200 black.pgm\n"
    "image 400 400 1000 1000 white.pgm\n";

// An 8 x 1 1-bit bitmap: four black pixels, four white.
const unsigned char kMark[] = {'B', 'M', 'B', 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0, 8, 0, 0,
                               0,   1,   0,   0, 0, 1, 0, 1, 0, 0, 0,  0, 0, 0, 0, 4,  0, 0, 0, 0, 0,
                               0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 255,
                               255, 255, 0,   15, 0, 0, 0};

void WritePgm(const std::string& path, unsigned char level) {
  std::ofstream f(path, std::ios::binary);
  f << "P5\n4 4\n255\n" << std::string(16, static_cast<char>(level));
}

class WatermarkLogicState : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string safe;
    for (char c : name) safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    setenv("KRT_IPC_PREFIX", ("kwm" + std::to_string(getpid()) + "_" + safe).c_str(), 1);
    dir_ = KrtStateRoot() + "/wmstate_" + safe;
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()), 0);
    std::ofstream(dir_ + "/page.txt") << kJob;
    std::ofstream(dir_ + "/mark.bmp", std::ios::binary).write(reinterpret_cast<const char*>(kMark), sizeof kMark);
    WritePgm(dir_ + "/white.pgm", 255);
    WritePgm(dir_ + "/black.pgm", 0);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};

TEST_P(WatermarkLogicState, NextImageSendsItsOwnLogicMode) {
  for (const char* mark : {"watermark-bitmap=mark.bmp", "watermark-text=X"}) {
    SCOPED_TRACE(mark);
    const std::string cmd = "cd '" + dir_ + "' && KRT_ROOT='" + dir_ + "/state' '" + KRTPRINT_PROGRAM + "' --road " +
                            GetParam() + " --set " + mark +
                            " --set watermark-size=10 --set watermark-layer=front -o job.prn page.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string job = Slurp(dir_ + "/job.prn");
    std::vector<krtdecode::Item> items;
    std::vector<krtdecode::Page351> pages;
    std::string err;
    ASSERT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(job.data()), job.size(), &items, &err) &&
                krtdecode::DecodePages351(items, &pages, &err))
        << err;
    ASSERT_EQ(pages.size(), 2u);
    const krtdecode::Page351& p = pages[1];
    EXPECT_TRUE(p.notModelled.empty());
    // The white picture's middle, and the black one's rim around it.
    EXPECT_FALSE(p.Black(Px(700), Px(700)));
    EXPECT_TRUE(p.Black(Px(300), Px(300)));
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, WatermarkLogicState, ::testing::Values("rendr351", "nt40"));

}  // namespace
