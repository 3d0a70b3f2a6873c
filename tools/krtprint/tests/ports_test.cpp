// krtprint and the printer's port: the job's file named right when jobs
// run at once on one "dir:" port, a job's own port chosen on the command
// line, and a printer's port saved without editing its files.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/spooler/tests/loopback.h"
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
  std::string Command(const std::string& args, const std::string& errFile, const std::string& env = "") const {
    const std::string ipc = "kpp" + std::to_string(getpid()) + "_" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return "cd '" + dir_ + "' && " + env + " KRT_IPC_PREFIX='" + ipc + "' KRT_ROOT='" + dir_ + "/state' '" + KRTPRINT_PROGRAM +
           "' " + args + " 2> '" + errFile + "' > /dev/null";
  }
  // Runs krtprint: the exit status, with stderr in *err.
  int Run(const std::string& args, std::string* err, const std::string& env = "") const {
    const int rc = std::system(Command(args, dir_ + "/stderr.txt", env).c_str());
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

// A job's own port (--port), on every road: a network printer's raw TCP
// port, a folder, a file; relative paths from the current folder. The
// printer's port stays as it was.
TEST_F(KrtprintPorts, AJobGoesToThePortItNames) {
  File("box.txt", "rect 100 100 500 500 fill=100\n");
  const std::string m = "\"ZARVO KRT-4100 Advanced\"";
  for (const char* road : {"rendr351", "nt40", "win95"}) {
    SCOPED_TRACE(road);
    const std::string r = std::string("--road ") + road + " ";
    const std::string printer = std::string(road) == "nt40" ? "\"ZARVO KRT-4100 Advanced (NT4)\"" : m;
    std::string err;
    {
      Listener net(-1);
      ASSERT_EQ(Run(r + "--port " + net.Port() + " box.txt", &err), 0) << err;
      EXPECT_EQ(err, "krtprint: the job went to port " + net.Port() + " of " + printer + "\n");
      EXPECT_EQ(Pages(net.Got()), 1);
    }
    const std::string folder = dir_ + "/" + road;
    ASSERT_EQ(Run(r + "--port dir:" + road + " box.txt", &err), 0) << err;
    EXPECT_EQ(err, "krtprint: the job went to port dir:" + folder + " of " + printer + ": " + folder + "/job1.prn\n");
    EXPECT_EQ(Pages(Slurp(folder + "/job1.prn")), 1);
    ASSERT_EQ(Run(r + "--port file:" + road + ".prn box.txt", &err), 0) << err;
    EXPECT_EQ(err, "krtprint: the job went to port file:" + dir_ + "/" + road + ".prn of " + printer + "\n");
    EXPECT_EQ(Pages(Slurp(dir_ + "/" + road + ".prn")), 1);
    // -o names a file, even one named like a port.
    ASSERT_EQ(Run(r + "-o dir:x box.txt", &err), 0) << err;
    EXPECT_EQ(Pages(Slurp(dir_ + "/dir:x")), 1);
  }
  // The printer's own port is still the folder of the state.
  std::string err;
  ASSERT_EQ(Run("box.txt", &err), 0) << err;
  EXPECT_EQ(err, "krtprint: the job went to port dir:" + dir_ + "/state/output of " + m + ": " + dir_ +
                     "/state/output/job1.prn\n");
}

// A printer's port saved without editing its files (--save-port), used by
// the jobs that follow; a malformed port, or one given where it cannot
// apply, is refused with why and changes nothing.
TEST_F(KrtprintPorts, APrintersPortIsSavedAndMalformedPortsRefused) {
  File("box.txt", "rect 100 100 500 500 fill=100\n");
  const std::string m = "\"ZARVO KRT-4100 Advanced\"";
  std::string err;
  {
    Listener net(-1);
    ASSERT_EQ(Run("--save-port " + net.Port(), &err), 0) << err;
    EXPECT_EQ(err, "krtprint: " + m + " prints to port " + net.Port() + " from now on\n");
    ASSERT_EQ(Run("box.txt", &err), 0) << err;
    EXPECT_EQ(err, "krtprint: the job went to port " + net.Port() + " of " + m + "\n");
    EXPECT_EQ(Pages(net.Got()), 1);
  }
  ASSERT_EQ(Run("--save-port dir:saved", &err), 0) << err;
  ASSERT_EQ(Run("box.txt", &err), 0) << err;
  EXPECT_EQ(Pages(Slurp(dir_ + "/saved/job1.prn")), 1) << err;
  ASSERT_EQ(Run("--road nt40 --save-port dir:saved40", &err), 0) << err;
  EXPECT_EQ(err, "krtprint: \"ZARVO KRT-4100 Advanced (NT4)\" prints to port dir:" + dir_ + "/saved40 from now on\n");
  ASSERT_EQ(Run("--road nt40 box.txt", &err), 0) << err;
  EXPECT_EQ(Pages(Slurp(dir_ + "/saved40/job1.prn")), 1) << err;

  const std::string help = " (krtprint --help lists the options)\n";
  const std::string hostPort = "socket: takes HOST:PORT, the port a number from 1 to 65535 ([ADDRESS]:PORT for an IPv6 address)";
  const struct {
    std::string args;
    int status;
    std::string err;
  } refused[] = {
      {"--port socket:127.0.0.1 box.txt", 2, "krtprint: --port socket:127.0.0.1: " + hostPort + help},
      {"--save-port socket:printer:99999", 2, "krtprint: --save-port socket:printer:99999: " + hostPort + help},
      {"--port lpt1: box.txt", 2, "krtprint: --port lpt1:: a port is socket:HOST:PORT, file:PATH or dir:PATH" + help},
      {"--save-port dir:", 2, "krtprint: --save-port dir:: dir: takes the path of the folder" + help},
      {"--port dir:d -o x.prn box.txt", 2, "krtprint: -o and --port both say where the job goes: give one" + help},
      {"--port file:box.txt box.txt", 2,
       "krtprint: --port file:" + dir_ + "/box.txt is the document being printed; give another port" + help},
      {"--save-port dir:d box.txt", 2,
       "krtprint: --save-port sets the printer's port and prints nothing: print in a run of its own" + help},
      {"--save-port", 2, "krtprint: --save-port needs a value" + help},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(Run(c.args, &err), c.status) << c.args;
    EXPECT_EQ(err, c.err) << c.args;
  }
  EXPECT_EQ(Slurp(dir_ + "/box.txt"), "rect 100 100 500 500 fill=100\n");
  // Without the right to administer printers the port stays.
  EXPECT_EQ(Run("--save-port dir:elsewhere", &err, "KRT_ADMIN=0"), 1);
  EXPECT_EQ(err, "krtprint: the port of " + m + " cannot be set: access was denied (it takes the right to administer the printer)\n");
  ASSERT_EQ(Run("box.txt", &err), 0) << err;
  EXPECT_EQ(Pages(Slurp(dir_ + "/saved/job2.prn")), 1) << err;
}

}  // namespace
