// The watermark bitmap's copy: named by content, never rewritten, written
// beside under a temporary name.
#include "nt351/ui/common/stampcopy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct Folder {
  std::string dir;
  Folder() {
    const char* root = std::getenv("KRT_ROOT");
    dir = std::string(root ? root : "/tmp") + "/stampcopy";
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/2'").c_str());
  }
  ~Folder() { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string Put(const std::string& name, const std::string& bytes) const {
    std::string p = dir + "/" + name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  static std::string Read(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  int Files() const {
    std::string cmd = "ls '" + dir + "/2' | wc -l > '" + dir + "/count'";
    std::system(cmd.c_str());
    return std::atoi(Read(dir + "/count").c_str());
  }
};

TEST(StampCopy, EachContentKeepsItsOwnCopy) {
  Folder f;
  const std::string a = f.Put("a.bmp", "BM first bitmap"), b = f.Put("b.bmp", "BM second bitmap");
  const std::string into = f.dir + "/2/";
  char outA[260], outB[260], again[260];
  ASSERT_TRUE(QVStampCopyBitmap(a.c_str(), into.c_str(), outA, sizeof outA));
  ASSERT_TRUE(QVStampCopyBitmap(b.c_str(), into.c_str(), outB, sizeof outB));
  EXPECT_NE(std::string(outA), std::string(outB));
  EXPECT_EQ(std::string(outA).rfind(into + "STAMP-", 0), 0u);
  EXPECT_EQ(Folder::Read(outA), "BM first bitmap");
  EXPECT_EQ(Folder::Read(outB), "BM second bitmap");
  // The same bytes again, from another file, name the same copy.
  const std::string a2 = f.Put("a2.bmp", "BM first bitmap");
  ASSERT_TRUE(QVStampCopyBitmap(a2.c_str(), into.c_str(), again, sizeof again));
  EXPECT_STREQ(again, outA);
  EXPECT_EQ(f.Files(), 2);  // no temporary left behind
}

TEST(StampCopy, NeverOverwritesAndFailsClearly) {
  Folder f;
  const std::string into = f.dir + "/2/";
  const std::string a = f.Put("a.bmp", "BM bitmap");
  char out[260] = "old";
  ASSERT_TRUE(QVStampCopyBitmap(a.c_str(), into.c_str(), out, sizeof out));
  const std::string copy = out;
  // A file of that name with other bytes stays as it is.
  std::ofstream(copy, std::ios::binary) << "BM something else";
  EXPECT_FALSE(QVStampCopyBitmap(a.c_str(), into.c_str(), out, sizeof out));
  EXPECT_STREQ(out, "");
  EXPECT_EQ(Folder::Read(copy), "BM something else");
  // A missing source, a missing folder, a name that does not fit.
  EXPECT_FALSE(QVStampCopyBitmap((f.dir + "/none.bmp").c_str(), into.c_str(), out, sizeof out));
  EXPECT_FALSE(QVStampCopyBitmap(a.c_str(), (f.dir + "/gone/").c_str(), out, sizeof out));
  EXPECT_FALSE(QVStampCopyBitmap(a.c_str(), into.c_str(), out, 10));
  EXPECT_STREQ(out, "");
  EXPECT_NE(QVStampContentHash(reinterpret_cast<const BYTE*>("a"), 1),
            QVStampContentHash(reinterpret_cast<const BYTE*>("b"), 1));
}

}  // namespace
