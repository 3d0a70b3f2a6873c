// krtprint and the printer's port: the job's file named right when jobs
// run at once on one "dir:" port, a job's own port chosen on the command
// line, and a printer's port saved without editing its files.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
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
    ASSERT_EQ(std::system(("mkdir '" + folder + "'").c_str()), 0);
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
  ASSERT_EQ(std::system(("mkdir '" + dir_ + "/saved' '" + dir_ + "/saved40'").c_str()), 0);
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
  ASSERT_EQ(std::system(("mkdir '" + dir_ + "/elsewhere'").c_str()), 0);
  EXPECT_EQ(Run("--save-port dir:elsewhere", &err, "KRT_ADMIN=0"), 1);
  EXPECT_EQ(err, "krtprint: the port of " + m + " cannot be set: access was denied (it takes the right to administer the printer)\n");
  ASSERT_EQ(Run("box.txt", &err), 0) << err;
  EXPECT_EQ(Pages(Slurp(dir_ + "/saved/job2.prn")), 1) << err;
}

// A printer's own lock that is no plain file (a pipe, a folder or a link
// planted there) refuses a change of its port, and krtprint names the lock
// and what it is, on both NT roads; jobs still print on the printer as it
// is, and nothing is written through the link.
TEST_F(KrtprintPorts, APrintersLockThatIsNoPlainFileIsNamedWhenThePortIsSaved) {
  File("box.txt", "rect 100 100 500 500 fill=100\n");
  File("victim", "untouched");
  ASSERT_EQ(std::system(("mkdir '" + dir_ + "/saved'").c_str()), 0);
  const struct {
    const char* is;
    const char* plant;  // the shell command that puts it at "$lock"
  } kinds[] = {
      {"is a named pipe", "mkfifo \"$lock\""},
      {"is a folder", "mkdir \"$lock\""},
      {"is a symbolic link", "ln -s \"$victim\" \"$lock\""},
  };
  for (const char* road : {"rendr351", "nt40"}) {
    const bool nt40 = std::string(road) == "nt40";
    const std::string printer = nt40 ? "ZARVO KRT-4100 Advanced (NT4)" : "ZARVO KRT-4100 Advanced";
    const std::string lock = dir_ + "/state/printers/" + (nt40 ? "zarvo krt-4100 advanced (nt4)" : "zarvo krt-4100 advanced") + "/lock";
    std::string err;
    ASSERT_EQ(Run(std::string("--road ") + road + " box.txt", &err), 0) << err;  // the printer is there
    for (const auto& k : kinds) {
      SCOPED_TRACE(std::string(road) + ": " + k.is);
      const std::string plant = "lock='" + lock + "' victim='" + dir_ + "/victim' && rm -rf \"$lock\" && " + k.plant;
      ASSERT_EQ(std::system(plant.c_str()), 0);
      EXPECT_EQ(Run(std::string("--road ") + road + " --save-port dir:saved", &err), 1);
      const std::string said = ": the port of \"" + printer + "\" cannot be set: " + lock + ": " + k.is + "\n";
      EXPECT_NE(err.find(said), std::string::npos) << err;
      EXPECT_EQ(Run(std::string("--road ") + road + " box.txt", &err), 0) << err;
    }
    ASSERT_EQ(std::system(("rm -rf '" + lock + "'").c_str()), 0);
  }
  EXPECT_EQ(Slurp(dir_ + "/victim"), "untouched");
  EXPECT_EQ(Slurp(dir_ + "/saved/job1.prn"), "");  // no job went to the port that was never saved
}

// A network printer that reads the whole job and keeps its side open, as
// many raw-port printers do until the client ends the connection: the job
// printed, on every road, and krtprint says the printer kept it open.
TEST_F(KrtprintPorts, APrinterThatKeepsTheConnectionOpenPrintedTheJob) {
  File("box.txt", "rect 100 100 500 500 fill=100\n");
  for (const char* road : {"rendr351", "nt40", "win95"}) {
    SCOPED_TRACE(road);
    Listener held(-1, false, true, true);
    std::string err;
    ASSERT_EQ(Run(std::string("--road ") + road + " --port " + held.Port() + " box.txt", &err, "KRT_PORT_TIMEOUT=1"), 0)
        << err;
    const std::string kept = "krtprint: " + held.Port() + ": the printer took the whole job (";
    EXPECT_EQ(err.rfind(kept, 0), 0u) << err;
    EXPECT_NE(err.find(" bytes) but kept the connection open; it was closed after 1 s without the printer's end\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("krtprint: the job went to port " + held.Port() + " of "), std::string::npos) << err;
    EXPECT_EQ(Pages(held.Got()), 1);
  }
}

// A pipe whose reader stops taking, as -o or a file: port, fails the job
// after the port timeout, naming it, rather than holding it for good.
TEST_F(KrtprintPorts, APipeWhoseReaderStopsFailsTheJob) {
  // A job larger than the pipe holds.
  std::string doc;
  for (int p = 0; p < 40; ++p) doc += std::string(p ? "page\n" : "") + "rect 100 100 500 500 fill=100\n";
  File("box.txt", doc);
  const std::string fifo = dir_ + "/stalled";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ::fcntl(reader, F_SETPIPE_SZ, 4096);
  // The reader stays, never reading, for 60 s at most.
  std::atomic<bool> done{false};
  std::thread holder([&] {
    for (int i = 0; i < 6000 && !done; ++i) ::usleep(10000);
    ::close(reader);
  });
  const std::string said = fifo + ": its reader took nothing for 1 s (timed out; KRT_PORT_TIMEOUT)";
  for (const std::string& where : {"-o " + fifo, "--port file:" + fifo}) {
    SCOPED_TRACE(where);
    std::string err;
    EXPECT_EQ(Run(where + " box.txt", &err, "KRT_PORT_TIMEOUT=1"), 1);
    EXPECT_NE(err.find(said), std::string::npos) << err;
  }
  done = true;
  holder.join();
}

// A port never names the printers' settings, spool files or anything else
// the package keeps in the state folder, only its output folder; nor a
// folder that is not there. Refused before anything prints, naming why,
// and nothing is made or written over.
TEST_F(KrtprintPorts, PortsIntoTheStateFolderOrMissingFoldersAreRefused) {
  File("box.txt", "rect 100 100 500 500 fill=100\n");
  std::string err;
  ASSERT_EQ(Run("box.txt", &err), 0) << err;  // the printer and its settings
  const std::string state = dir_ + "/state", ini = state + "/printers/zarvo krt-4100 advanced/printer.ini";
  const std::string settings = Slurp(ini);
  ASSERT_FALSE(settings.empty());
  const std::string kept = ": a port may not name a file or folder of the state folder " + state +
                           " (its printers' settings, spool files and the rest the package keeps), only its output "
                           "folder " + state + "/output (krtprint --help lists the options)\n";
  const std::string spool = "file:state/spool/" + std::to_string(::getpid()) + "-1.spl";
  const struct {
    std::string args;
    int status;
    std::string err;
  } refused[] = {
      {"--port 'file:" + ini + "' box.txt", 2, "krtprint: --port file:" + ini + kept},
      {"--save-port 'file:" + ini + "'", 2, "krtprint: --save-port file:" + ini + kept},
      {"--port " + spool + " box.txt", 2, "krtprint: --port " + spool + kept},
      {"--road win95 --port dir:state/printers box.txt", 2, "krtprint: --port dir:state/printers" + kept},
      {"--port file:missing/x.prn box.txt", 1,
       "krtprint: --port file:" + dir_ + "/missing/x.prn: the folder " + dir_ + "/missing does not exist\n"},
      {"--road nt40 --port dir:missing box.txt", 1,
       "krtprint: --port dir:" + dir_ + "/missing: the folder " + dir_ + "/missing does not exist\n"},
      {"--save-port dir:missing", 1,
       "krtprint: --save-port dir:" + dir_ + "/missing: the folder " + dir_ + "/missing does not exist\n"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(Run(c.args, &err), c.status) << c.args;
    EXPECT_EQ(err, c.err) << c.args;
  }
  EXPECT_EQ(Slurp(ini), settings);
  EXPECT_EQ(std::system(("test ! -e '" + dir_ + "/missing'").c_str()), 0);
  // The output folder is a port's to name.
  ASSERT_EQ(Run("--port dir:state/output box.txt", &err), 0) << err;
  EXPECT_EQ(Pages(Slurp(state + "/output/job2.prn")), 1) << err;
  // An output folder that is a link into the rest of the state folder
  // opens none of it, for the printer's own port too.
  ASSERT_EQ(std::system(("rm -r '" + state + "/output' && ln -s printers '" + state + "/output'").c_str()), 0);
  EXPECT_EQ(Run("--port dir:state/output box.txt", &err), 2);
  EXPECT_EQ(err, "krtprint: --port dir:state/output" + kept);
  EXPECT_EQ(Run("box.txt", &err), 1);
  EXPECT_NE(err.find(": a port may not name a file or folder of the state folder"), std::string::npos) << err;
  EXPECT_EQ(std::system(("ls '" + state + "/printers' | grep -q job").c_str()) == 0, false);
}

// A KRT_JOB_NOTE krtprint inherited is no note of its own: no road writes
// where a job went into it, whatever the job's output; krtprint still
// names a dir: job's file on every road.
TEST_F(KrtprintPorts, AnInheritedJobNoteIsNotWritten) {
  File("box.txt", "rect 100 100 500 500 fill=100\n");
  const std::string note = File("note", "");
  for (const char* road : {"rendr351", "nt40", "win95"}) {
    SCOPED_TRACE(road);
    const std::string r = std::string("--road ") + road + " ";
    std::string err;
    for (const std::string& where : {std::string("-o o.prn"), std::string("--port file:p.prn"), std::string()}) {
      ASSERT_EQ(Run(r + where + " box.txt", &err, "KRT_JOB_NOTE='" + dir_ + "/note'"), 0) << where << err;
      if (where.empty()) {
        EXPECT_NE(err.find(": " + dir_ + "/state/output/job"), std::string::npos) << err;
      }
    }
  }
  EXPECT_EQ(Slurp(dir_ + "/note"), "");
}

}  // namespace
