// Shared fixture of the engine tests: a spooler job whose bytes land in a
// file, and direct drawing into the bands of the open page.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/globalmem.h"
#include "platform/spooler/spooler.h"
#include "tools/streamdecode/streamdecode.h"
#include "win95/engine/engine.h"
#include "win95/engine/job.h"
#include "win95/engine/outstream.h"

// Carries a test from drawing calls to decoded output: a job is opened on a file named after the
// running test, an engine instance is created, a page is drawn, and the file's bytes are read back
// and decoded. The instance ends before the job, and the bytes are read once the job has closed.
// inst_ and jobOpen_ record what is still open, so TearDown can tidy up after a test that stops at
// a failed assertion.
constexpr const char* kPrinter = "ZARVO KRT-4100 Advanced";

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A page drawn both into the engine's bands and into a plain bitmap.
struct RefPage {
  size_t bytesPerRow = 0, rows = 0;
  std::vector<uint8_t> bits;
  void Init(LONG width, LONG rowsTotal) {
    // Rows are padded to whole 32-bit words: 32 pixels take 4 bytes, 33 take 8.
    bytesPerRow = static_cast<size_t>((width + 31) / 32) * 4;
    rows = static_cast<size_t>(rowsTotal);
    bits.assign(bytesPerRow * rows, 0);
  }
  void Ink(LONG x0, LONG y0, LONG x1, LONG y1) {
    // The right and bottom ends are left out, and the leftmost pixel is the top bit of its byte: x
    // 10 sets 0x20 in byte 1. The caller keeps the rectangle inside the size given to Init.
    for (LONG y = y0; y < y1; ++y)
      for (LONG x = x0; x < x1; ++x) bits[y * bytesPerRow + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
};

class EngineTest : public ::testing::Test {
 protected:
  std::string out_;
  PGEHANDLE inst_ = nullptr;
  bool jobOpen_ = false;

  void SetUp() override {
    const char* root = std::getenv("KRT_ROOT");
    out_ = std::string(root ? root : "/tmp") + "/" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".prn";
    // A file left by an earlier run could otherwise be read as this test's output.
    std::remove(out_.c_str());
    KrtSpoolerFailWriteAfter(0);
  }
  void TearDown() override {
    KrtSpoolerFailWriteAfter(0);
    if (inst_) PGEEnd(inst_);
    if (jobOpen_) PGEAbortDoc(nullptr);
  }
  void StartJob() {
    ASSERT_EQ(PGEStatusOf(PGEStartDoc(0, kPrinter, "engine test", out_.c_str(), nullptr)), PGE_OK);
    jobOpen_ = true;
  }
  std::vector<uint8_t> EndJob() {
    EXPECT_EQ(PGEStatusOf(PGEEndDoc(nullptr)), PGE_OK);
    jobOpen_ = false;
    return ReadAll(out_);
  }
  void Init(LONG width, LONG height, SHORT bandRows, WORD mode) {
    inst_ = PGEInit(width, height, bandRows, 600, 106, mode);
    ASSERT_NE(inst_, nullptr);
  }
  void End() {
    EXPECT_EQ(PGEStatusOf(PGEEnd(inst_)), PGE_OK);
    inst_ = nullptr;
  }
  PageObject* Page() { return inst_->current ? inst_->current->page : nullptr; }

  // Inks [x0, x1) x [y0, y1) through rectangle items, band by band.
  void DrawRect(LONG x0, LONG y0, LONG x1, LONG y1, RefPage* ref = nullptr) {
    PageObject* page = Page();
    ASSERT_NE(page, nullptr);
    const LONG R = page->bandRows;
    for (LONG b = y0 / R; b <= (y1 - 1) / R; ++b) {
      const LONG top = b * R;
      // Rows count from the band's own top: y 30 to 70 with 32-row bands becomes 30..32, 0..32 and
      // 0..6.
      const LONG r0 = std::max(y0, top) - top, r1 = std::min(y1, top + R) - top;
      BandEntry* e = &page->bands[b];
      ASSERT_EQ(EnsureBandContext(e, b, page), 0);
      // The first two values count the pixels left out at either end: x 10 to 70 gives 10 and 31 -
      // 69 % 32 = 26, over words 0 to 2, hence a width of 3.
      RectSpec rect{static_cast<BYTE>(x0 % 32), static_cast<BYTE>(31 - (x1 - 1) % 32), static_cast<WORD>(x0 / 32),
                    static_cast<BYTE>(r0), static_cast<WORD>((x1 - 1) / 32 - x0 / 32 + 1)};
      // The height goes in less one, so 256 rows still fit a byte. An empty rectangle is not
      // allowed: zero rows would wrap to 255.
      ASSERT_EQ(PutRect(e, top, rect, static_cast<BYTE>(r1 - r0 - 1), page), 0);
    }
    if (ref) ref->Ink(x0, y0, x1, y1);
  }

  static std::vector<krtdecode::Item> Decode(const std::vector<uint8_t>& bytes) {
    std::vector<krtdecode::Item> items;
    std::string err;
    EXPECT_TRUE(krtdecode::DecodeStream(bytes, &items, &err)) << err;
    return items;
  }
  static std::vector<long long> BandTops(const std::vector<krtdecode::Item>& items) {
    std::vector<long long> tops;
    for (const auto& it : items)
      if (it.kind == krtdecode::Kind::Command && it.name == "Y") tops.push_back(it.Num(0));
    return tops;
  }
};

// One host-raster page drawn through the PGE calls and read back from the
// job's bytes, for the tests that compare every pixel with an expectation.
class PageTest : public EngineTest {
 protected:
  LONG w_ = 0, h_ = 0;
  void BeginPage(LONG w, LONG h, SHORT bandRows) {
    w_ = w, h_ = h;
    StartJob();
    Init(w, h, bandRows, PGE_MODE_HOSTRASTER);
    ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  }
  krtdecode::PageBitmap Finish() {
    EXPECT_EQ(PGEClosePage(inst_), PGE_OK);
    End();
    krtdecode::PageBitmap got;
    std::string err;
    EXPECT_TRUE(krtdecode::DecodeRasterPage(Decode(EndJob()), &got, &err)) << err;
    // The decoded bitmap is brought to the page height, added rows being white, so that
    // comparisons can visit all h_ rows even if the stream held fewer.
    got.bits.resize(got.bytesPerRow * static_cast<size_t>(h_), 0);
    got.rows = static_cast<size_t>(h_);
    return got;
  }
  static bool Pix(const krtdecode::PageBitmap& p, LONG x, LONG y) {
    return (p.Byte(static_cast<size_t>(y), static_cast<size_t>(x / 8)) >> (7 - x % 8)) & 1;
  }
  // Every pixel of the page against an expectation.
  template <typename F>
  void ExpectPage(const krtdecode::PageBitmap& p, F expected) {
    // All wrong pixels are counted but the first eight are reported, so a shifted shape does not
    // flood the log.
    int bad = 0;
    for (LONG y = 0; y < h_; ++y)
      for (LONG x = 0; x < w_; ++x)
        if (Pix(p, x, y) != expected(x, y) && bad++ < 8) ADD_FAILURE() << "pixel " << x << "," << y;
    EXPECT_EQ(bad, 0);
  }
};
