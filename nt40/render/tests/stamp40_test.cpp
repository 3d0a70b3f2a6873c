// rendr40's watermarks through whole one-page jobs: a text in a device font
// and a bitmap file, each behind the page, with rendr40's own commands
// around them; the bitmap's colours are never lightened by the density.
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <functional>
#include <string>

#include "platform/base/paths.h"
#include "nt351/render/tests/bmpwrite.h"
#include "nt351/render/tests/decode.h"
#include "nt40/render/tests/fixture40.h"

namespace qv40test {
namespace {

constexpr WORD kCourierMetrics = 41;  // the metrics resource of "Courier SWC"

class Stamp40Test : public Rendr40Test {
 protected:
  // The bytes of a one-page vector job whose devmode edit has set up.
  std::string Job(const std::function<void(QVDEVMODE40&)>& edit) {
    HANDLE h = Printer(1, (" w" + std::to_string(++jobs_)).c_str());
    QVDEVMODE40 dm = OurDevmode(h);
    dm.featureFlags &= ~QV40F_RASTER;
    dm.watermarkFlags |= QV40WM_ON;
    dm.watermark.size = 50;
    dm.watermark.layer = QVSTAMP_LAYER_BACK;
    edit(dm);
    KRT_DDI_PDEV* dc = KrtDdiCreateDC(drv_, reinterpret_cast<const DEVMODEW*>(&dm), nullptr, h);
    EXPECT_NE(dc, nullptr) << GetLastError();
    if (dc == nullptr) return "";
    pdevs_.push_back(dc);
    KrtEngWriteReset();
    // The watermark's bitmaps are given back unlocked.
    const LONG held = KrtEngLockedCount(), deletedLocked = KrtEngDeletedLockedCount();
    EXPECT_TRUE(KrtDdiStartDoc(dc, u"w", nullptr));
    EXPECT_TRUE(KrtDdiStartPage(dc));
    EXPECT_TRUE(KrtDdiSendPage(dc));
    EXPECT_TRUE(KrtDdiEndDoc(dc));
    EXPECT_EQ(KrtEngLockedCount(), held) << "locks left at the job's end";
    EXPECT_EQ(KrtEngDeletedLockedCount(), deletedLocked) << "surfaces deleted while locked";
    const ULONG n = KrtEngWrittenBytes(nullptr, 0);
    std::string s(n, '\0');
    KrtEngWrittenBytes(reinterpret_cast<LPBYTE>(s.data()), n);
    return s;
  }
  static void Text(QVDEVMODE40& dm, const char* text) {
    dm.watermark.kind = QVSTAMP_KIND_TEXT;
    dm.watermark.fontId = kCourierMetrics;
    std::memset(dm.watermark.source, 0, sizeof dm.watermark.source);
    std::memcpy(dm.watermark.source, text, std::strlen(text));
  }
  // A small 8-bpp bitmap file in the state folder.
  std::string Bitmap() {
    qvtest::BmpSpec b;
    b.bpp = 8;
    b.width = 8;
    b.height = 4;
    for (int i = 0; i < 256; ++i)
      b.palette.push_back(qvtest::Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
    for (int i = 0; i < b.width * b.height; ++i) b.index.push_back((i * 37) % 256);
    const std::string path = KrtStateRoot() + "/mark40.bmp";
    std::ofstream(path, std::ios::binary) << qvtest::BmpFile(b);
    return path;
  }
  static void UseBitmap(QVDEVMODE40& dm, const std::string& path, WORD density) {
    dm.watermark.kind = QVSTAMP_KIND_BITMAP;
    dm.watermark.density = density;
    std::memset(dm.watermarkBitmap, 0, sizeof dm.watermarkBitmap);
    std::memcpy(dm.watermarkBitmap, path.data(), path.size());
  }
  // The bytes from the scaled image command to the image end.
  static std::string Image(const std::string& job) {
    const size_t a = job.find("scrI"), b = job.find("ecrI");
    return a == std::string::npos || b == std::string::npos ? "" : job.substr(a, b - a);
  }
  int jobs_ = 0;
};

TEST_F(Stamp40Test, TextInADeviceFont) {
  const std::string job = qvtest::Listing(Job([](QVDEVMODE40& dm) {
    Text(dm, "DRAFT");
    dm.watermark.density = 40;
    dm.watermark.angle = 30;
  }));
  // Its own raster operation before the characters, each at its place.
  const size_t at = job.find("4;168wfE");
  ASSERT_NE(at, std::string::npos) << job.substr(0, 2000);
  EXPECT_NE(job.find("30roF"), std::string::npos);
  EXPECT_LT(job.find("30roF"), at);
  for (const char* c : {"[D]", "[R]", "[A]", "[F]", "[T]"}) EXPECT_NE(job.find(c, at), std::string::npos) << c;

  // Nothing for a size of 0; the page still prints.
  const std::string none = qvtest::Listing(Job([](QVDEVMODE40& dm) {
    Text(dm, "DRAFT");
    dm.watermark.size = 0;
  }));
  EXPECT_EQ(none.find("4;168wfE"), std::string::npos) << none.substr(0, 1500);
  EXPECT_NE(none.find("rhE"), std::string::npos);
}

TEST_F(Stamp40Test, BitmapMappedAndNeverLightened) {
  const std::string path = Bitmap();
  const std::string dark = Job([&](QVDEVMODE40& dm) { UseBitmap(dm, path, 100); });
  const std::string listing = qvtest::Listing(dark);
  const size_t wf = listing.find("3;136wfE");
  ASSERT_NE(wf, std::string::npos) << listing.substr(0, 2000);
  EXPECT_LT(listing.find("1csE"), wf);
  EXPECT_GT(listing.find("scrI", wf), wf);
  EXPECT_NE(listing.find("ecrI"), std::string::npos);
  // The same image whatever the density.
  const std::string light = Job([&](QVDEVMODE40& dm) { UseBitmap(dm, path, 10); });
  ASSERT_FALSE(Image(dark).empty());
  EXPECT_EQ(Image(light), Image(dark));
  // A file that is not there prints no mark.
  const std::string missing = Job([&](QVDEVMODE40& dm) { UseBitmap(dm, path + ".gone", 100); });
  EXPECT_EQ(missing.find("scrI"), std::string::npos);
}

}  // namespace
}  // namespace qv40test
