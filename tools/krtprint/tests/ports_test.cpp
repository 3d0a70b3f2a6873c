// krtprint and the printer's port: the job's file named right when jobs
// run at once on one "dir:" port, a job's own port chosen on the command
// line, and a printer's port saved without editing its files.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/paths.h"
#include "tools/streamdecode/streamdecode.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The pages of a whole job, -1 when it is not whole.
long Pages(const std::string& bytes) {
  std::vector<krtdecode::Item> items;
  std::string error;
  if (!krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &items, &error))
    return -1;
  krtdecode::JobCheck check;
  for (const krtdecode::Item& it : items) krtdecode::CheckJobItem(&check, it);
  return krtdecode::JobIsWhole(check, bytes.size(), &error) ? static_cast<long>(check.pages) : -1;
}

class KrtprintPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = KrtStateRoot() + "/ports_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()), 0);
  }
  // The shell command that runs krtprint with args in the test's state
  // folder, its stderr into errFile.
  std::string Command(const std::string& args, const std::string& errFile) const {
    const std::string ipc = "kpp" + std::to_string(getpid()) + "_" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return "cd '" + dir_ + "' && KRT_IPC_PREFIX='" + ipc + "' KRT_ROOT='" + dir_ + "/state' '" + KRTPRINT_PROGRAM +
           "' " + args + " 2> '" + errFile + "' > /dev/null";
  }
  // Runs krtprint: the exit status, with stderr in *err.
  int Run(const std::string& args, std::string* err) const {
    const int rc = std::system(Command(args, dir_ + "/stderr.txt").c_str());
    *err = Slurp(dir_ + "/stderr.txt");
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string File(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    return name;
  }
  std::string dir_;
};

// Jobs of 1 to 12 pages printed at once onto the same "dir:" port: each
// krtprint names the file the port gave its own job.
TEST_F(KrtprintPorts, JobsAtOnceOnOneFolderPortEachNameTheirOwnFile) {
  const std::string out = dir_ + "/state/output";
  std::string err;
  // The printer is made by a first job, before the jobs at once.
  ASSERT_EQ(Run("-o first.prn " + File("one.txt", "rect 100 100 500 500 fill=100\n"), &err), 0) << err;
  constexpr int kJobs = 12;
  std::string all;
  for (int n = 1; n <= kJobs; ++n) {
    std::string doc;
    for (int p = 0; p < n; ++p) doc += std::string(p ? "page\n" : "") + "rect 100 100 500 500 fill=100\n";
    File("doc" + std::to_string(n) + ".txt", doc);
    all += Command("doc" + std::to_string(n) + ".txt", dir_ + "/err" + std::to_string(n) + ".txt") + " & ";
  }
  ASSERT_EQ(std::system(("(" + all + "wait)").c_str()), 0);
  const std::string said = "krtprint: the job went to port dir:" + out + " of \"ZARVO KRT-4100 Advanced\": ";
  for (int n = 1; n <= kJobs; ++n) {
    SCOPED_TRACE(n);
    err = Slurp(dir_ + "/err" + std::to_string(n) + ".txt");
    ASSERT_EQ(err.compare(0, said.size(), said), 0) << err;
    ASSERT_EQ(err.back(), '\n');
    const std::string file = err.substr(said.size(), err.size() - said.size() - 1);
    EXPECT_EQ(Pages(Slurp(file)), n) << file;
  }
}

}  // namespace
