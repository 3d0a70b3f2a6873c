// Test support: a page description printed by krtprint into a job file and
// read back, by krtdecode (its exit status) and by the page decoder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"

namespace krtdecodetest {

// A test's own empty folder in the state folder, named by `prefix` and the
// test, made before each test and removed after it.
class FolderTest : public ::testing::Test {
 protected:
  explicit FolderTest(const char* prefix) : prefix_(prefix) {}
  void SetUp() override {
    dir_ = KrtStateRoot() + "/" + prefix_ + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()), 0);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string dir_;

 private:
  const char* prefix_;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

struct PrintedJob {
  bool printed = false;  // krtprint wrote the job
  int decodeStatus = -1;  // krtdecode's, as std::system gives it
  std::vector<krtdecode::Item> items;
  std::vector<krtdecode::Page351> pages;
};

// Prints `dir`/`desc` (a file name there) with krtprint's `settings` into
// `dir`/job.prn (state in `dir`/state), lists it with krtdecode and its
// `decodeArgs` into job.txt and decode.txt, and decodes its pages; a job
// the decoders refuse fails the test.
inline PrintedJob PrintAndDecode(const std::string& dir, const std::string& desc, const std::string& settings,
                                 const std::string& decodeArgs = "") {
  PrintedJob r;
  const std::string cmd = "cd '" + dir + "' && KRT_ROOT='" + dir + "/state' '" + KRTPRINT_PROGRAM + "' " + settings +
                          " -o job.prn '" + desc + "' 2> krtprint.txt";
  r.printed = std::system(cmd.c_str()) == 0;
  if (!r.printed) return r;
  r.decodeStatus = std::system(("'" + std::string(KRTDECODE_PROGRAM) + "' " + decodeArgs + " '" + dir +
                                "/job.prn' > '" + dir + "/job.txt' 2> '" + dir + "/decode.txt'")
                                   .c_str());
  const std::string job = Slurp(dir + "/job.prn");
  std::string err;
  EXPECT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(job.data()), job.size(), &r.items, &err))
      << err;
  EXPECT_TRUE(krtdecode::DecodePages351(r.items, &r.pages, &err)) << err;
  return r;
}

}  // namespace krtdecodetest
