// The tools' command lines as a user of print filters expects them: -
// for standard input and -o - for standard output, a closed output pipe
// failing cleanly, --version, the exit statuses of documents in error, -o
// onto the input, an unknown printer, krtsetup's unplayable steps and
// cancelled sheets, statusmon's usage and its run records.
#include <gtest/gtest.h>
#include <poll.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/spooler/spooler.h"
#include "tools/common/nt40printer.h"
#include "tools/streamdecode/streamdecode.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

struct Result {
  int status = -1;
  std::string out, err;
};

class ToolCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tools run on a state folder of the test's own, never the user's.
    if (std::getenv("KRT_ROOT") == nullptr) GTEST_FAIL() << "KRT_ROOT is not set: run under ctest, or set it to a scratch folder";
    dir_ = KrtStateRoot() + "/toolcli_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/tmp");
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // The environment of the tools' runs: a state folder and a temporary
  // folder of the test's own.
  std::string Env(const char* ipc) const {
    return "cd '" + dir_ + "' && export KRT_ROOT='" + dir_ + "/state' TMPDIR='" + dir_ + "/tmp' KRT_IPC_PREFIX='" + ipc +
           std::to_string(getpid()) + "' && ";
  }
  // Runs a shell command line in the test's folder, its standard input
  // empty unless the line gives one; stdout (into the file given, kept
  // when it is out.bin) and stderr kept.
  Result Sh(const std::string& line, const std::string& into = "out.bin") {
    const std::string cmd = Env("tc") + "{ " + line + " ; } < /dev/null > '" + into + "' 2> err.txt";
    const int rc = std::system(cmd.c_str());
    return Result{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, Slurp(dir_ + "/out.bin"), Slurp(dir_ + "/err.txt")};
  }
  // Runs the command with stdout a pipe whose reading end is closed.
  Result IntoClosedPipe(const std::string& line) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    close(fds[0]);
    const std::string cmd = Env("tp") + "exec " + line + " 2> err.txt < /dev/null";
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[1]);
      // The shell and the tool meet the closed pipe as a user's would: the
      // signal at its default.
      signal(SIGPIPE, SIG_DFL);
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    int st = 0;
    waitpid(pid, &st, 0);
    Result r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.err = Slurp(dir_ + "/err.txt");
    return r;
  }
  // Runs the command with its standard input, output and error a terminal
  // (within 60 s, else it is killed); what it wrote there, without the
  // terminal's carriage returns, in out.
  Result OnTerminal(const std::string& line) {
    const std::string cmd = Env("tt") + "{ " + line + " ; }";
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    Result r;
    if (pid < 0) return r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buf[4096];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        break;
      }
      if (poll(&p, 1, 1000) <= 0) continue;
      const ssize_t n = read(master, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // EIO: the terminal's other side is closed
      for (ssize_t k = 0; k < n; ++k)
        if (buf[k] != '\r') r.out += buf[k];
    }
    int st = 0;
    waitpid(pid, &st, 0);
    close(master);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name, std::ios::binary) << text; }
  size_t FilesIn(const std::string& sub) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_ + "/" + sub, ec)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
  static std::string Q(const char* program) { return std::string("'") + program + "'"; }
  std::string dir_;
};

const std::string kPrint = std::string("'") + KRTPRINT_PROGRAM + "'";
const std::string kDecode = std::string("'") + KRTDECODE_PROGRAM + "'";
const std::string kSetup = std::string("'") + KRTSETUP_PROGRAM + "'";
const std::string kBox = "rect 100 100 500 500 fill=50\n";

// A job on standard output is the same job as one written to a file, and
// krtdecode reads it from standard input as from the file.
TEST_F(ToolCli, StandardInputAndOutput) {
  Write("box.txt", kBox);
  for (const char* road : {"rendr351", "nt40", "win95"}) {
    const std::string r = std::string(" --road ") + road;
    const Result file = Sh(kPrint + r + " -o file.prn box.txt");
    ASSERT_EQ(file.status, 0) << road << file.err;
    // Standard input named "-", or without FILE as a print filter reads it.
    for (const std::string& line : {"cat box.txt | " + kPrint + r + " -o - -", "cat box.txt | " + kPrint + r + " -o -",
                                    kPrint + r + " -o - < box.txt"}) {
      const Result piped = Sh(line);
      ASSERT_EQ(piped.status, 0) << line << piped.err;
      EXPECT_EQ(piped.err, "") << line;
      EXPECT_EQ(piped.out, Slurp(dir_ + "/file.prn")) << line;
    }
    const Result piped = Sh("cat box.txt | " + kPrint + r + " -o - -");
    std::vector<krtdecode::Item> items;
    std::string error;
    EXPECT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(piped.out.data()), piped.out.size(), &items,
                                        &error))
        << road << error;
    EXPECT_FALSE(fs::exists(dir_ + "/-")) << road;
  }
  const Result byName = Sh(kDecode + " file.prn");
  EXPECT_EQ(byName.status, 0) << byName.err;
  EXPECT_NE(byName.out.find("1 page(s)"), std::string::npos) << byName.out;
  // Standard input named "-", or without FILE as krtprint reads its own.
  for (const std::string& line : {kDecode + " - < file.prn", "cat file.prn | " + kDecode, kDecode + " < file.prn"}) {
    const Result byStdin = Sh(line);
    EXPECT_EQ(byStdin.status, 0) << line << byStdin.err;
    EXPECT_EQ(byStdin.out, byName.out) << line;
  }
  // Nothing is left of the jobs on standard output.
  EXPECT_EQ(FilesIn("tmp"), 0u);
  EXPECT_EQ(FilesIn("state/spool"), 0u);
}

// On a terminal: no FILE or SCRIPT with standard input a terminal asks for
// one (the demonstration is --demo), and neither a job's bytes nor a
// settings record are written onto a terminal.
TEST_F(ToolCli, ATerminalIsNeitherTheDocumentNorTheJobsOutput) {
  Write("box.txt", kBox);
  const struct {
    std::string line;
    int status;
    std::string said;
  } cases[] = {
      {kPrint + " -o job.prn", 2,
       "krtprint: no FILE: name a page description, - for standard input, or --demo for the demonstration document "
       "(krtprint --help lists the options)\n"},
      {kPrint + " -o - box.txt", 2,
       "krtprint: -o - would write the job's bytes to the terminal; redirect standard output to a file or a pipe "
       "(krtprint --help lists the options)\n"},
      {kDecode, 2,
       "krtdecode: no FILE: name a job's file, or - for standard input (krtdecode --help lists the options)\n"},
      {kSetup + " --lang en", 2,
       "krtsetup: no SCRIPT: name a script of the user's steps, or - for standard input (krtsetup --help lists the "
       "options)\n"},
      {kSetup + " --lang en -o - box.txt", 2,
       "krtsetup: -o - would write the record's bytes to the terminal; redirect standard output to a file or a pipe "
       "(krtsetup --help lists the options)\n"},
      {kPrint + " --devmode - -o job.prn box.txt", 2,
       "krtprint: --devmode - would read the settings record from the terminal; pipe it in or name its file "
       "(krtprint --help lists the options)\n"},
  };
  for (const auto& c : cases) {
    const Result r = OnTerminal(c.line);
    EXPECT_EQ(r.status, c.status) << c.line;
    EXPECT_EQ(r.out, c.said) << c.line;
  }
  EXPECT_FALSE(fs::exists(dir_ + "/job.prn"));
}

// On a terminal a job that takes a while shows where it is while its one
// page is read and while it is drawn, not only as pages start: here the
// document comes slowly through a pipe, or a picture of the page through a
// pipe that its writer fills late.
TEST_F(ToolCli, ProgressShowsOnTerminalWhileAPageIsReadAndDrawn) {
  const std::string box = "rect 100 100 500 500 fill=50\n";
  Write("doc.txt", box + "image 100 600 400 900 slow.pgm\n" + box);
  ASSERT_EQ(mkfifo((dir_ + "/slow.pgm").c_str(), 0600), 0);
  const struct {
    std::string line, shown;
  } cases[] = {
      {"{ printf '" + box.substr(0, box.size() - 1) + "\\n'; sleep 3; printf '" + box.substr(0, box.size() - 1) +
           "\\n'; } | " + kPrint + " -o job.prn",
       "krtprint: reading standard input: 58 bytes"},
      {"{ sleep 3; printf 'P2 1 1 255 0\\n' > slow.pgm; } & " + kPrint + " -o job.prn doc.txt",
       "krtprint: page 1 of 1, line 3 of 3"},
  };
  for (const auto& c : cases) {
    std::remove((dir_ + "/job.prn").c_str());
    const Result r = OnTerminal(c.line);
    EXPECT_EQ(r.status, 0) << c.line << "\n" << r.out;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.line << "\n" << r.out;
    EXPECT_TRUE(fs::is_regular_file(dir_ + "/job.prn")) << c.line;
  }
}

// The private files of a krtprint that was killed mid-job, the file a job
// for standard output is delivered into and the note the replay program's
// spooler names a dir: port's file in, are removed by the next job as dead
// jobs' spool files are. The first job stalls on a standard output never
// read, the second on a picture whose pipe is never written.
TEST_F(ToolCli, APrivateFileLeftByAKilledRunIsRemoved) {
  Write("box.txt", kBox);
  Write("slow.txt", kBox + "image 100 600 400 900 slow.pgm\n");
  ASSERT_EQ(mkfifo((dir_ + "/slow.pgm").c_str(), 0600), 0);
  fs::create_directories(dir_ + "/out");
  const struct {
    std::string args, kind;
  } cases[] = {
      {"--demo -o -", "stdout"},
      {"--road win95 --port dir:out slow.txt", "jobnote"},
  };
  for (const auto& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string cmd = Env("tk") + "exec " + kPrint + " " + c.args + " 2> killed.txt < /dev/null";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);  // the pipe is never read
    // The file is a spool file of the killed process, in the state folder.
    const std::string own = std::to_string(pid) + "-" + c.kind + "-";
    const auto made = [&] {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(dir_ + "/state/spool", ec))
        if (e.path().filename().string().rfind(own, 0) == 0) return true;
      return false;
    };
    for (int k = 0; k < 600 && !made(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool killedWithFile = made();
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    close(fds[0]);
    ASSERT_TRUE(killedWithFile) << c.args << ": the killed run made no " << own << "*.spl in state/spool: "
                                << Slurp(dir_ + "/killed.txt");
    // The replay program the killed run started ends, as its producer went,
    // and takes its own spool file with it; the next job is left to sweep
    // only what the killed process left.
    const auto othersGone = [&] {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(dir_ + "/state/spool", ec))
        if (e.path().filename().string().rfind(std::to_string(pid) + "-", 0) != 0) return false;
      return true;
    };
    for (int k = 0; k < 200 && !othersGone(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Result next = Sh(kPrint + " -o - box.txt");
    EXPECT_EQ(next.status, 0) << c.args << ": " << next.err;
    EXPECT_EQ(FilesIn("tmp") + FilesIn("state/spool"), 0u) << c.args;
  }
}

// A live job seen from another process namespace (a container sharing the
// state folder), where its processes' ids are no processes: a job there
// sweeps the spool folder, the names folder and the port's folder, and
// leaves the live job's notes, spool file and names, so the live job ends
// whole and says where it went.
TEST_F(ToolCli, AJobInAnotherProcessNamespaceLeavesALiveJobBe) {
  if (geteuid() != 0 || std::system("unshare -pf true 2> /dev/null") != 0)
    GTEST_SKIP() << "no process namespace can be made here (unshare -pf takes root)";
  Write("box.txt", kBox);
  Write("slow.txt", kBox + "image 100 600 400 900 slow.pgm\n");
  ASSERT_EQ(mkfifo((dir_ + "/slow.pgm").c_str(), 0600), 0);
  fs::create_directories(dir_ + "/out");
  // Held on its picture, with its job started in the replay program.
  const std::string cmd = Env("tn") + "exec " + kPrint + " --road win95 --port dir:out slow.txt 2> live.txt < /dev/null";
  const pid_t live = fork();
  ASSERT_GE(live, 0);
  if (live == 0) {
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto spoolFiles = [&] {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_ + "/state/spool", ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::string own = std::to_string(live) + "-";
  const auto started = [&] {  // its notes, and the replay program's spool file
    size_t mine = 0, replay = 0;
    for (const std::string& n : spoolFiles()) ++(n.rfind(own, 0) == 0 ? mine : replay);
    return mine == 2 && replay == 1;
  };
  for (int k = 0; k < 600 && !started(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::vector<std::string> held = spoolFiles();
  const bool wasStarted = started();
  // The other namespace's job, on the same road and port, run by a shell
  // there so that it is not the namespace's first process.
  const std::string inner = "unshare -pf sh -c \"" + kPrint + " --road win95 --port dir:out box.txt\"";
  const Result other = wasStarted ? Sh(inner, "other.bin") : Result{};
  const std::vector<std::string> after = spoolFiles();
  {
    std::ofstream picture(dir_ + "/slow.pgm");
    picture << "P2 1 1 255 0\n";
  }
  int st = 0;
  waitpid(live, &st, 0);
  ASSERT_TRUE(wasStarted) << "the live job was not caught under way: " << Slurp(dir_ + "/live.txt");
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_EQ(after, held);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << Slurp(dir_ + "/live.txt");
  EXPECT_NE(Slurp(dir_ + "/live.txt").find("the job went to port dir:" + dir_ + "/out"), std::string::npos)
      << Slurp(dir_ + "/live.txt");
  EXPECT_EQ(FilesIn("out"), 2u);
  EXPECT_EQ(FilesIn("state/spool"), 0u);
}

// A job or a settings record written onto a closed output pipe fails with
// a message, not a signal, and leaves no file behind: what was cut short
// does not count as delivered. A listing, a report or help whose reader
// went away ends quietly, by SIGPIPE, as other listing programs end.
TEST_F(ToolCli, AClosedOutputPipeFailsCleanly) {
  Write("box.txt", kBox);
  Write("ok.txt", "click 1\n");
  Write("cancel.txt", "click 2\n");
  ASSERT_EQ(Sh(kPrint + " --demo -o job.prn").status, 0);
  struct Case {
    std::string line;
    int status;
    std::string said;  // how stderr ends
  };
  const int quiet = 128 + SIGPIPE;
  const Case cases[] = {
      {kPrint + " -o - box.txt", 1, "krtprint: standard output: Broken pipe: the job was not delivered whole\n"},
      {kPrint + " --road win95 -o - box.txt", 1,
       "krtprint: standard output: Broken pipe: the job was not delivered whole\n"},
      {kSetup + " --lang en -o - ok.txt", 1,
       "result: 1 (OK)\nkrtsetup: standard output: Broken pipe: the record was not delivered whole\n"},
      {kDecode + " job.prn", quiet, ""},
      {kPrint + " --help", quiet, ""},
      {kDecode + " --version", quiet, ""},
      {kSetup + " --lang en cancel.txt", quiet, ""},
  };
  for (const Case& c : cases) {
    const Result r = IntoClosedPipe(c.line);
    EXPECT_EQ(r.status, c.status) << c.line << "\n" << r.err;
    const bool endsSo = r.err.size() >= c.said.size() && r.err.substr(r.err.size() - c.said.size()) == c.said;
    EXPECT_TRUE(endsSo) << c.line << "\n" << r.err;
    if (c.status == quiet) {
      EXPECT_EQ(r.err, "") << c.line;
    }
  }
  EXPECT_EQ(FilesIn("tmp"), 0u);
  EXPECT_EQ(FilesIn("state/spool"), 0u);
}

// Every tool gives the one version of the build.
TEST_F(ToolCli, EveryToolGivesTheBuildsVersion) {
  const std::pair<std::string, std::string> tools[] = {
      {kPrint, "krtprint"}, {kDecode, "krtdecode"}, {kSetup, "krtsetup"}, {Q(STATUSMON_PROGRAM), "statusmon"}};
  for (const auto& [program, name] : tools) {
    const Result r = Sh(program + " --version");
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.out, name + " " + KRT_VERSION + "\n");
    EXPECT_EQ(r.err, "") << name;
  }
  // --help names the exit statuses and the environment; krtprint's says
  // where a job goes without -o and sums up the page-description requests.
  const std::pair<std::string, std::vector<std::string>> helps[] = {
      {kPrint,
       {"Exit status: 0", "KRT_ROOT", "KRT_LANG", "KRT_DRIVER_DIR", "without -o the job goes to the port",
        "text X Y SIZE \"string\"", "docs/page-description.md"}},
      {kDecode, {"Exit status: 0", "KRT_ROOT"}},
      {kSetup, {"Exit status: 0", "KRT_ROOT", "KRT_LANG", "KRT_DRIVER_DIR"}},
  };
  for (const auto& [program, phrases] : helps) {
    const Result r = Sh(program + " --help");
    EXPECT_EQ(r.status, 0) << program;
    for (const std::string& phrase : phrases) EXPECT_NE(r.out.find(phrase), std::string::npos) << program << ": " << phrase;
  }
}

// What a tool writes on standard output is its answer: when a full disk
// takes it short, the tool says so and fails, whatever it was asked.
TEST_F(ToolCli, AStandardOutputThatCannotTakeTheAnswerFailsTheRun) {
  if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
  Write("cancel.txt", "probe controls\nclick 2\n");
  struct Case {
    std::string line;
    int status;
    std::string said;
  };
  const std::string statusmon = Q(STATUSMON_PROGRAM);
  const Case cases[] = {
      {kPrint + " --help", 1, "krtprint: standard output: No space left on device\n"},
      {kPrint + " --version", 1, "krtprint: standard output: No space left on device\n"},
      {kDecode + " --help", 1, "krtdecode: standard output: No space left on device\n"},
      {kDecode + " --version", 1, "krtdecode: standard output: No space left on device\n"},
      {kSetup + " --help", 1, "krtsetup: standard output: No space left on device\n"},
      {kSetup + " --version", 1, "krtsetup: standard output: No space left on device\n"},
      // The report of the dialogs met, the controls probed and the result.
      {kSetup + " --lang en cancel.txt", 1, "krtsetup: standard output: No space left on device\n"},
      {statusmon + " --help", 3, "statusmon: standard output: No space left on device\n"},
      {statusmon + " --version", 3, "statusmon: standard output: No space left on device\n"},
  };
  for (const Case& c : cases) {
    const Result r = Sh(c.line, "/dev/full");
    EXPECT_EQ(r.status, c.status) << c.line;
    EXPECT_EQ(r.err, c.said) << c.line;
  }
}

// A state folder named relative to the current folder: a job without -o
// goes to its output folder, which krtprint names with the job's file.
TEST_F(ToolCli, ARelativeStateFolderTakesTheJobIntoItsOutputFolder) {
  Write("box.txt", kBox);
  const Result r = Sh("KRT_ROOT=relative/state " + kPrint + " box.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string out = dir_ + "/relative/state/output";
  EXPECT_EQ(r.err, "krtprint: the job went to port dir:" + out + " of \"ZARVO KRT-4100 Advanced\": " + out + "/job1.prn\n");
  EXPECT_TRUE(fs::is_regular_file(out + "/job1.prn"));
}

// Without KRT_ROOT the state folder goes under the home folder: under one
// that is there it is made; a home that is not there is never made, and
// each tool refuses in one line, before the job or the dialog.
TEST_F(ToolCli, TheStateFolderIsMadeOnlyUnderAHomeThatIsThere) {
  Write("box.txt", kBox);
  const std::string home = dir_ + "/home", none = dir_ + "/no-home";
  fs::create_directories(home);
  const std::string unset = "unset KRT_ROOT XDG_STATE_HOME; ";
  const Result made = Sh(unset + "HOME='" + home + "' " + kPrint + " -o out.prn box.txt");
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(fs::is_directory(home + "/.local/state/krt/printers"));
  const std::string said = "the state folder " + none + "/.local/state/krt is not made: HOME names " + none +
                           ", which is no folder (KRT_ROOT names the state folder to use)\n";
  struct Case {
    std::string line, tool;
  } cases[] = {
      {kPrint + " -o out.prn box.txt", "krtprint"},
      {kPrint + " --road nt40 -o out.prn box.txt", "krtprint"},
      {kPrint + " --save-port dir:.", "krtprint"},
      {kSetup + " --printer-dialog", "krtsetup"},
  };
  for (const Case& c : cases) {
    const Result r = Sh(unset + "HOME='" + none + "' " + c.line);
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_EQ(r.err, c.tool + ": " + said) << c.line;
    EXPECT_FALSE(fs::exists(none)) << c.line;
  }
}

// A document is read only up to its first bad line: plain text fed in
// place of a page description is refused at its first word, however long
// its line, and so is a bad line among good ones that never end; the
// refusal says what krtprint expects.
TEST_F(ToolCli, TheReadingStopsAtTheFirstBadLine) {
  const std::string expected = " (a page description is expected: one drawing request a line, which krtprint --help lists)\n";
  const struct {
    std::string feed, said;
  } cases[] = {
      {"yes 'Dear Sir or Madam, ' | tr -d '\\n'", "krtprint: standard input: line 1, column 1: unknown request \"Dear\"" + expected},
      {"{ printf 'rect 0 0 10 10 fill=5\\n  recct 1\\n'; yes 'rect 0 0 10 10 fill=5'; }",
       "krtprint: standard input: line 2, column 3: unknown request \"recct\"" + expected},
      // A first word of megabytes is counted as it comes, not held.
      {"{ printf '\\tdocument'; head -c 20000000 /dev/zero | tr '\\0' x; printf ' two\\n'; }",
       "krtprint: standard input: line 1, column 2: unknown request \"document" + std::string(32, 'x') +
           "...\" (20000008 bytes)" + expected},
  };
  for (const auto& c : cases) {
    // Bounded: a krtprint that read on would be ended.
    const Result r = Sh(c.feed + " | timeout 120 " + kPrint + " -o job.prn");
    EXPECT_EQ(r.status, 2) << c.feed << "\n" << r.err;
    EXPECT_EQ(r.err, c.said) << c.feed;
    EXPECT_FALSE(fs::exists(dir_ + "/job.prn")) << c.feed;
  }
}

// The command line's start that runs a tool as another account (nobody),
// "" where this process cannot act as another (only root can) or that
// account cannot reach the test's folder dir.
std::string AsNobody(const std::string& dir) {
  const std::string as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  if (geteuid() != 0 || std::system((as + "test -x '" + dir + "' 2> /dev/null").c_str()) != 0) return "";
  return as;
}

// Whether a case, one acting as another account (other) where AsNobody gave
// "" (as), is skipped: said on stdout with what it would have checked.
bool SkipsAsOther(bool other, const std::string& as, const std::string& what) {
  if (!other || !as.empty()) return false;
  std::printf("skipped: %s (acting as another account needs root, setpriv and a test folder it reaches)\n", what.c_str());
  return true;
}

// A state folder that cannot be made is named, with the reason, before
// anything needs it: a link to nowhere, and one in a folder this user may
// not write in.
TEST_F(ToolCli, AStateFolderThatCannotBeMadeIsNamedFirst) {
  Write("box.txt", kBox);
  fs::create_symlink(dir_ + "/nowhere/state", dir_ + "/dangling");
  const Result r = Sh("KRT_ROOT='" + dir_ + "/dangling' " + kPrint + " -o job.prn box.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "krtprint: the state folder " + dir_ + "/dangling could not be made: No such file or directory\n");
  // Root may write anywhere: the folder is then another account's to make.
  fs::create_directories(dir_ + "/closed");
  const std::string as = AsNobody(dir_);
  if (as.empty() && geteuid() == 0) GTEST_SKIP() << "a folder root may not write in needs another account (setpriv) that reaches " << dir_;
  if (as.empty()) fs::permissions(dir_ + "/closed", fs::perms::owner_read | fs::perms::owner_exec);
  const Result closed = Sh("KRT_ROOT='" + dir_ + "/closed/state' " + as + kPrint + " -o /dev/null box.txt");
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.err, "krtprint: the state folder " + dir_ + "/closed/state could not be made: Permission denied\n");
}

// A state folder another account could have written steers none of this
// user's jobs: one of another account's (its HOME taken over, as sudo
// keeping the user's home does, or KRT_ROOT naming it), one others may
// write in, and in one of the user's own a printer's settings or folder
// that is another's or writable by others. Each is refused in one line
// naming it, its owner and what to do, and the file the other account
// pointed the printer at is left as it was.
TEST_F(ToolCli, AStateFolderAnotherAccountCouldWriteSteersNoJob) {
  Write("box.txt", kBox);
  Write("secret", "root's own\n");
  const std::string as = AsNobody(dir_), secret = dir_ + "/secret", mine = dir_ + "/state";
  const std::string printer = mine + "/printers/zarvo krt-4100 advanced";
  const std::string me = std::string(getpwuid(geteuid())->pw_name) + " (uid " + std::to_string(geteuid()) + ")";
  const struct {
    bool other;        // needs another account
    std::string make;  // shell commands setting the stage
    std::string run;   // the environment of the job
    std::string said;  // after the tool's name
  } cases[] = {
      {true, "mkdir home && chown 65534 home && unset KRT_ROOT XDG_STATE_HOME && HOME=\"$PWD/home\" " + as + kPrint +
                " --save-port file:" + secret,
       "unset KRT_ROOT XDG_STATE_HOME; HOME='" + dir_ + "/home' ",
       "the state folder " + dir_ + "/home/.local/state/krt belongs to nobody (uid 65534), not to " + me +
           "; run with your own HOME (sudo -H) or set KRT_ROOT to a folder of your own"},
      {true, "mkdir theirs && chown 65534 theirs && KRT_ROOT=\"$PWD/theirs\" " + as + kPrint + " --save-port file:" + secret,
       "KRT_ROOT='" + dir_ + "/theirs' ",
       "the state folder " + dir_ + "/theirs belongs to nobody (uid 65534), not to " + me +
           "; set KRT_ROOT to a folder of your own"},
      {false, "mkdir -m 0777 open && chmod 0777 open", "KRT_ROOT='" + dir_ + "/open' ",
       "the state folder " + dir_ + "/open is writable by other users (mode 0777); take the others' write permission "
       "away (chmod go-w) or set KRT_ROOT to a folder of your own"},
      {false, "mkdir -m 1777 sticky && chmod 1777 sticky", "KRT_ROOT='" + dir_ + "/sticky' ",
       "the state folder " + dir_ + "/sticky is writable by other users (mode 1777); take the others' write permission "
       "away (chmod go-w) or set KRT_ROOT to a folder of your own"},
      {true, kPrint + " --save-port file:" + secret + " && chown 65534 \"" + printer + "/printer.ini\"", "",
       printer + "/printer.ini belongs to nobody (uid 65534), not to " + me + "; remove it, or give it to " +
           getpwuid(geteuid())->pw_name + " (chown), to use the state folder"},
      {true, kPrint + " --save-port file:" + secret + " && chown 65534 \"" + printer + "\"", "",
       printer + " belongs to nobody (uid 65534), not to " + me + "; remove it, or give it to " +
           getpwuid(geteuid())->pw_name + " (chown), to use the state folder"},
      {false, kPrint + " --save-port file:" + secret + " && chmod 0666 \"" + printer + "/printer.ini\"", "",
       printer + "/printer.ini is writable by other users (mode 0666); take their write permission away (chmod go-w) "
       "to use the state folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    if (SkipsAsOther(c.other, as, c.said)) continue;
    fs::remove_all(mine);
    const Result made = Sh(c.make);
    ASSERT_EQ(made.status, 0) << made.err;
    // The NT 4.0 driver's printer is another one, whose settings the
    // cases in a printer's folder leave alone.
    for (const char* road : {"", " --road win95", " --road nt40"}) {
      if (c.run.empty() && std::string(road) == " --road nt40") continue;
      const Result r = Sh(c.run + kPrint + road + " box.txt");
      EXPECT_EQ(r.status, 1) << road;
      EXPECT_NE(r.err.find(": " + c.said + "\n"), std::string::npos) << road << ": " << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << road << ": " << r.err;
      EXPECT_EQ(Slurp(secret), "root's own\n") << road;
    }
  }
}

// XDG_RUNTIME_DIR names the folder the Windows 95 road's processes meet in
// only when it is the user's own, mode 0700: one that is not there, or a
// shared sticky folder where another account made "krt" first, is passed
// over for the state folder's, said once, and the job prints.
TEST_F(ToolCli, ARuntimeFolderNotTheUsersOwnIsPassedOverOnce) {
  Write("box.txt", kBox);
  const std::string as = AsNobody(dir_);
  const struct {
    bool other;
    std::string make, named, why;
  } cases[] = {
      {false, "true", dir_ + "/norun", "No such file or directory"},
      {true, "mkdir -m 1777 shared && chmod 1777 shared && " + as + "mkdir -m 0700 shared/krt", dir_ + "/shared",
       "its mode is 1777"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    if (SkipsAsOther(c.other, as, c.named)) continue;
    ASSERT_EQ(Sh(c.make).status, 0);
    const Result r = Sh("XDG_RUNTIME_DIR='" + c.named + "' " + kPrint + " --road win95 -o job.prn box.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(": XDG_RUNTIME_DIR " + c.named + " is not used: " + c.why), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kept in " + dir_ + "/state/ipc\n"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_GT(fs::file_size(dir_ + "/job.prn"), 0u);
  }
}

// Documents in error end with status 2 and say what is wrong, before
// anything prints; -o onto the document is refused and leaves it whole.
TEST_F(ToolCli, DocumentsInErrorAreRefused) {
  struct Case {
    std::string document;
    std::string said;
  };
  const Case cases[] = {
      {"# only a comment\n\n", "krtprint: doc.txt has no drawing request: nothing to print\n"},
      {"page\nclip 0 0 10 10\npage\n", "krtprint: doc.txt has no drawing request: nothing to print\n"},
      {"rect -99999999 0 100 100 fill=5\n",
       "krtprint: doc.txt: line 1, column 6: the number \"-99999999\" is out of range: numbers lie between -1000000 "
       "and 1000000\n"},
      {"line 0 0 100 100 dash=1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\n",
       "krtprint: doc.txt: line 1: dash takes at most 16 lengths\n"},
      {"line 0 0 100 100 dash=1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\nrect 0 0 10 10 bold\n",
       "krtprint: doc.txt: line 2: bold means nothing for rect (it is for text)\n"},
      {"text 10 10 12 \"x\" fill=20\n",
       "krtprint: doc.txt: line 1: fill means nothing for text (it is for rect, polygon, bezier)\n"},
      {"rect 0 0 10 10 fill=20 pen=2 fill=30\n", "krtprint: doc.txt: line 1: fill is given twice\n"},
      {"rect 0 0 10 10 fill=5\nclip" + [] {
         std::string rects;
         for (int i = 0; i < 1001; ++i) rects += " 0 0 10 10";
         return rects;
       }() + "\nrect 0 0 10 10 fill=5\n",
       "krtprint: doc.txt: line 2: a clip is at most 1000 rectangles, this one has 1001\n"},
      {"text 10 10 12 \"x\" bold bold\n", "krtprint: doc.txt: line 1: bold is given twice\n"},
      // Words after an unquoted text or picture name: the user meant one string.
      {"text 100 100 12 Hello world\n",
       "krtprint: doc.txt: line 1, column 23: unexpected \"world\": a text with spaces is quoted (\"Hello world\")\n"},
      {"image 0 0 100 100 my pic.png\n",
       "krtprint: doc.txt: line 1, column 22: unexpected \"pic.png\": a file name with spaces is quoted (\"my "
       "pic.png\")\n"},
      {"text 100 100 12 \"Hello\" world\n", "krtprint: doc.txt: line 1, column 25: unexpected \"world\"\n"},
      {std::string("\x89PNG\r\n\x1a\n\0\0", 10),
       "krtprint: doc.txt: line 1: this is not text: byte 0x89 at column 1 (a page description is UTF-8 text)\n"},
      {"rect 0 0 10 10 fill=5\ntext 1 1 9 \"caf\xe9\"\n",
       "krtprint: doc.txt: line 2: this is not text: byte 0xE9 at column 16 (a page description is UTF-8 text)\n"},
  };
  for (const Case& c : cases) {
    Write("doc.txt", c.document);
    const Result r = Sh(kPrint + " -o job.prn doc.txt");
    EXPECT_EQ(r.status, 2) << c.document;
    EXPECT_EQ(r.err, c.said) << c.document;
    EXPECT_FALSE(fs::exists(dir_ + "/job.prn")) << c.document;
  }
  Write("doc.txt", kBox);
  Write("dm.bin", "x");
  fs::create_symlink(dir_ + "/doc.txt", dir_ + "/link.txt");
  for (const char* args : {"-o doc.txt doc.txt", "-o link.txt doc.txt", "--devmode dm.bin -o dm.bin doc.txt"}) {
    const Result r = Sh(kPrint + " " + args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("being printed; give another output file"), std::string::npos) << args << r.err;
  }
  EXPECT_EQ(Slurp(dir_ + "/doc.txt"), kBox);
  EXPECT_EQ(Slurp(dir_ + "/dm.bin"), "x");
}

// An unknown printer is named with the printers there are.
TEST_F(ToolCli, AnUnknownPrinterIsNamedWithThePrinters) {
  Write("box.txt", kBox);
  ASSERT_EQ(Sh(kPrint + " -o job.prn box.txt").status, 0);
  const std::string list = "the printers are \"ZARVO KRT-4100 Advanced\"";
  for (const std::string& line : {kPrint + " --printer Nowhere -o job.prn box.txt",
                                  kPrint + " --road nt40 --printer Nowhere -o job.prn box.txt",
                                  kSetup + " --printer Nowhere"}) {
    const Result r = Sh(line);
    EXPECT_EQ(r.status, 2) << line;
    EXPECT_NE(r.err.find("no printer \"Nowhere\"; " + list), std::string::npos) << line << r.err;
    EXPECT_EQ(r.err.find("1801"), std::string::npos) << r.err;
  }
}

// A model's printer that cannot be made (the printers' folder is a plain
// file): each tool names the printer with the spooler's reason, not an
// error number, and fails.
TEST_F(ToolCli, AModelsPrinterThatCannotBeMadeIsNamed) {
  Write("box.txt", kBox);
  fs::create_directories(dir_ + "/state");
  Write("state/printers", "");
  for (const std::string& line : {kPrint + " -o job.prn box.txt", kPrint + " --road nt40 -o job.prn box.txt",
                                  kSetup, kSetup + " --nt40"}) {
    const Result r = Sh(line);
    EXPECT_EQ(r.status, 1) << line;
    EXPECT_NE(r.err.find(" printer \"ZARVO KRT-4100 Advanced"), std::string::npos) << line << r.err;
    EXPECT_NE(r.err.find("printers"), std::string::npos) << line << ": no reason given: " << r.err;
    EXPECT_NE(r.err.find(": Not a directory"), std::string::npos) << line << ": no reason given: " << r.err;
    EXPECT_EQ(r.err.find("error"), std::string::npos) << line << r.err;
  }
}

// A driver folder that lacks the drivers: the module, the folder it was
// looked for in and the reason are named, and the run fails.
TEST_F(ToolCli, ADriverFolderWithoutTheDriversIsNamed) {
  Write("box.txt", kBox);
  ASSERT_EQ(Sh(kPrint + " -o job.prn box.txt").status, 0);  // the printer exists
  const std::string none = dir_ + "/nodrivers";
  const std::string in = " cannot be loaded from " + none + " (KRT_DRIVER_DIR): a module was not found (error 126)\n";
  const struct {
    std::string line, said;
  } cases[] = {
      {kPrint + " -o x.prn box.txt", "krtprint: rendr351" + in},
      {kPrint + " --road win95 -o x.prn box.txt", "krtprint: rendr351" + in},
      {kSetup + " --lang en", "krtsetup: setup351.dll" + in},
  };
  for (const auto& c : cases) {
    const Result r = Sh("KRT_DRIVER_DIR='" + none + "' " + c.line);
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_EQ(r.err, c.said) << c.line;
  }
  EXPECT_FALSE(fs::exists(dir_ + "/x.prn"));
}

// A user who may not administer the printers still prints on those there,
// on every road, the same job as an administrator's, and opens the settings
// dialogs; what would change a printer is refused as not allowed, and a
// model's printer that is not there yet cannot be made.
TEST_F(ToolCli, AUserWhoMayNotAdministerPrintsOnThePrintersThere) {
  Write("box.txt", kBox);
  const std::string t2200 = " --printer 'ZARVO KRT-T2200 Advanced'";
  const std::string roads[] = {"", " --road nt40", " --road win95", " --road nt40" + t2200};
  for (const std::string& road : roads) {
    ASSERT_EQ(Sh(kPrint + road + " -o admin.prn box.txt").status, 0) << road;
    const Result r = Sh("KRT_ADMIN=0 " + kPrint + road + " -o user.prn box.txt");
    EXPECT_EQ(r.status, 0) << road << r.err;
    EXPECT_EQ(Slurp(dir_ + "/user.prn"), Slurp(dir_ + "/admin.prn")) << road;
  }
  Write("cancel.txt", "click 2\n");
  for (const std::string& line : {kSetup + " --lang en cancel.txt", kSetup + " --nt40 --lang en cancel.txt"})
    EXPECT_EQ(Sh("KRT_ADMIN=0 " + line).status, 0) << line;
  Result r = Sh("KRT_ADMIN=0 " + kPrint + " --road nt40" + t2200 + " --set duplex-unit=installed -o x.prn box.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "krtprint: the printer's equipment cannot be kept: access was denied (error 5)\n");
  fs::remove_all(dir_ + "/state");
  r = Sh("KRT_ADMIN=0 " + kPrint + " --road nt40 -o none.prn box.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot create printer \"ZARVO KRT-4100 Advanced (NT4)\": access was denied"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir_ + "/none.prn"));
}

// Printers a user added under names of their own language, typed as UTF-8
// on the command line: each is found by the tools, printed to, its port's
// folder named as given, and listed as it was named. The Windows 95 road
// sends names in its ANSI code page: one that fits goes through, one that
// does not is refused before anything is printed.
TEST_F(ToolCli, PrintersNamedBeyondAsciiAreFoundPrintedToAndListed) {
  const std::string office = "B\u00fcro \u03a9mega", kitchen = "K\u00fcche", kitchen40 = "K\u00fcche (NT4)";
  const std::string folder = dir_ + "/Ausgabe f\u00fcr " + office;
  fs::create_directories(folder);
  {
    // The printers are added where the tools will look for them.
    const std::string root = KrtStateRoot();
    ASSERT_EQ(setenv("KRT_ROOT", (dir_ + "/state").c_str(), 1), 0);
    const bool added = KrtCreatePrinter(office.c_str(), "ZARVO KRT-4100 Advanced", ("dir:" + folder).c_str()) &&
                       KrtCreatePrinter(kitchen.c_str(), "ZARVO KRT-T2200 Advanced", nullptr) &&
                       krttools::EnsureNt40Printer(kitchen40, "ZARVO KRT-4100 Advanced");
    setenv("KRT_ROOT", root.c_str(), 1);
    ASSERT_TRUE(added) << "error " << GetLastError();
  }
  Write("box.txt", kBox);

  const Result toPort = Sh(kPrint + " --printer '" + office + "' box.txt");
  EXPECT_EQ(toPort.status, 0) << toPort.err;
  EXPECT_EQ(toPort.err, "krtprint: the job went to port dir:" + folder + " of \"" + office + "\": " + folder + "/job1.prn\n");
  const struct {
    std::string args, file;
  } jobs[] = {
      {"--road nt40 --printer '" + kitchen40 + "'", "nt40.prn"},
      {"--road win95 --printer '" + kitchen + "'", "w\u00e4rme.prn"},
  };
  for (const auto& j : jobs) {
    const Result r = Sh(kPrint + " " + j.args + " -o '" + j.file + "' box.txt");
    EXPECT_EQ(r.status, 0) << j.args << r.err;
    EXPECT_TRUE(fs::exists(dir_ + "/" + j.file)) << j.args;
  }
  for (const std::string& job : {folder + "/job1.prn", jobs[0].file, jobs[1].file}) {
    const Result decoded = Sh(kDecode + " '" + job + "'");
    EXPECT_EQ(decoded.status, 0) << job << decoded.err;
    EXPECT_NE(decoded.out.find("1 page(s)"), std::string::npos) << job << decoded.out;
  }
  const Result refused = Sh(kPrint + " --road win95 --printer '" + office + "' -o w.prn box.txt");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "krtprint: \"" + office +
                             "\" has characters the Windows 95 road cannot send (it takes the Western European code page)\n");
  EXPECT_FALSE(fs::exists(dir_ + "/w.prn"));

  Write("cancel.txt", "click 2\n");
  const Result setup = Sh(kSetup + " --printer '" + office + "' cancel.txt");
  EXPECT_EQ(setup.status, 0) << setup.err;
  EXPECT_NE(setup.out.find("(Cancel)"), std::string::npos) << setup.out;

  const Result listed = Sh(kPrint + " --printer Nowhere -o job.prn box.txt");
  EXPECT_EQ(listed.status, 2);
  EXPECT_NE(listed.err.find("no printer \"Nowhere\"; the printers are \"" + office + "\", \"" + kitchen + "\", \"" +
                            kitchen40 + "\" ("),
            std::string::npos)
      << listed.err;
}

// Without -o the Windows 95 road says which port took the job; blank texts
// are no requests lost.
TEST_F(ToolCli, TheWindows95RoadSaysWhereTheJobWent) {
  Write("text.txt", "text 100 100 12 \"one\"\ntext 100 200 12 \"\"\ntext 100 300 12 \"   \"\npage\ntext 100 100 12 \"two\"\n");
  const Result r = Sh(kPrint + " --road win95 text.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string out = dir_ + "/state/output";
  EXPECT_EQ(r.err, "krtprint: the job went to port dir:" + out + " of \"ZARVO KRT-4100 Advanced\": " + out + "/job1.prn\n");
  const Result decoded = Sh(kDecode + " state/output/job1.prn");
  EXPECT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_NE(decoded.out.find("2 page(s)"), std::string::npos);
  // What the road cannot draw (a text too wide for its records) is counted
  // and its lines named; the blank text between them is not.
  const std::string wide = "text 10 10 480 \"" + std::string(200, 'W') + "\"\n";
  Write("wide.txt", wide + "rect 10 10 100 100 fill=50\ntext 100 100 12 \"\"\n" + wide);
  const Result lost = Sh(kPrint + " --road win95 -o wide.prn wide.txt");
  EXPECT_EQ(lost.status, 0) << lost.err;
  EXPECT_EQ(lost.err, "krtprint: 2 drawing request(s) not drawn: the Windows 95 road does not draw them (lines 1, 4)\n");
}

// krtsetup: a step that cannot be played ends with status 2 and is named;
// a cancelled dialog or sheet reads as cancelled, and opens no help; a
// script that runs out before the dialog ends fails the run, naming where,
// and writes no record.
TEST_F(ToolCli, KrtsetupStepsAndCancel) {
  Write("missing.txt", "click 31999\nclick 1\n");
  Write("noitem.txt", "pick 10603 \"No such paper\"\nclick 1\n");
  Write("noindex.txt", "pick 10603 99\nclick 1\n");
  const std::string kNoPaper = "no item \"No such paper\"; the items of 10603 are 0 \"A4 210 x 297 mm\", 1 \"B5 182 x "
                               "257 mm\", 2 \"A5 148 x 210 mm\", ";
  Write("cancel.txt", "click 2\n");
  Write("-dash.txt", "click 2\n");
  Write("box.txt", "type 10613 \"0\"\nclick 1\nanswer yes\nclick 2\n");
  Write("short.txt", "type 10613 \"1000\"\n# the box that follows is left unanswered\nclick 1\n");
  struct Case {
    std::string args;
    int status;
    std::string line;  // a line the report holds
  };
  const Case cases[] = {
      {"--lang en missing.txt", 2, "step ignored: click 31999: no such control\n"},
      // A list item not there is named with the items there are.
      {"--lang en noitem.txt", 2, "script error: pick (line 1): " + kNoPaper},
      {"--lang en box.txt", 2,
       "message: WARNING!: Invalid number of copies. -> ok\nscript error: answer 6 is not a button of the box\n"},
      {"--lang en cancel.txt", 0, "result: 2 (Cancel)\n"},
      {"--nt40 --lang en cancel.txt", 0, "result: 2 (Cancel)\n"},
      {"--nt40 --advanced --lang en cancel.txt", 0, "result: 0 (Cancel)\n"},
      {"--nt40 --printer-dialog --lang en cancel.txt", 0, "result: 0 (Cancel)\n"},
      // The device sheet is titled with its printer's name, as the document sheet is.
      {"--nt40 --printer-dialog --lang en cancel.txt", 0, "dialog: ZARVO KRT-4100 Advanced (NT4)\n"},
      {"--lang en -o short.bin short.txt", 1,
       "message: WARNING!: Invalid number of copies. -> ok\nscript ran out after step 2 (line 3), at the message box "
       "\"WARNING!\"\nresult: 2 (Cancel)\n"},
      // Standard input empty: no step at all.
      {"--lang en -o short.bin", 1,
       "script ran out before its first step, in \"ZARVO KRT Series Document Setting: ZARVO KRT-4100 Advanced\"\n"},
      // A script piped in, without SCRIPT or as "-".
      {"--lang en < missing.txt", 2, "step ignored: click 31999: no such control\n"},
      {"--lang en - < noitem.txt", 2, "script error: pick (line 1): " + kNoPaper},
      {"--lang en noindex.txt", 2,
       "script error: pick (line 1): no item 99 (items count from 0); the items of 10603 are 0 \"A4 210 x 297 mm\", "},
      // "--" ends the options: a SCRIPT after it may start with "-".
      {"--lang en -- -dash.txt", 0, "result: 2 (Cancel)\n"},
  };
  for (const Case& c : cases) {
    const Result r = Sh(kSetup + " " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_EQ(r.out.find("help:"), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_EQ(r.err.empty(), c.status == 0) << c.args << "\n" << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ + "/short.bin"));
  const Result r = Sh(kSetup + " --lang en short.txt");
  EXPECT_EQ(r.err, "krtsetup: the steps of short.txt ran out after step 2 (line 3), at the message box \"WARNING!\", "
                   "before the dialog ended\n");
}

// What becomes of the user's choice is said: "-o -" writes the record to
// standard output, the same bytes as -o FILE, and the report to standard
// error; without -o a document dialog's OK keeps nothing, which is said;
// the printer dialog's panel job is named with the port and file it went to.
TEST_F(ToolCli, KrtsetupSaysWhatBecameOfTheChoice) {
  Write("ok.txt", "click 1\n");
  for (const std::string& args :
       {std::string("--lang en ok.txt"), std::string("--nt40 --printer-dialog --lang en ok.txt")}) {
    ASSERT_EQ(Sh(kSetup + " -o file.bin " + args).status, 0) << args;
    const Result r = Sh(kSetup + " -o - " + args);
    EXPECT_EQ(r.status, 0) << args << r.err;
    EXPECT_EQ(r.out, Slurp(dir_ + "/file.bin")) << args;
    EXPECT_FALSE(r.out.empty()) << args;
    EXPECT_NE(r.err.find("\nresult: 1 ("), std::string::npos) << args << r.err;
    EXPECT_FALSE(fs::exists(dir_ + "/-")) << args;
  }
  Result r = Sh(kSetup + " --lang en ok.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "krtsetup: the settings chosen are not kept: -o FILE writes their record\n");
  Write("panel.txt",
        "pick 10105 \"A4 210 x 297 mm\"\nclick 10106\npick 10555 \"120 sec\"\nclick 10571\nclick 1\nclick 1\n");
  r = Sh(kSetup + " --printer-dialog --lang en panel.txt");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string out = dir_ + "/state/output";
  EXPECT_EQ(r.err, "krtsetup: the job \"ZARVO Panel\" went to port dir:" + out + " of \"ZARVO KRT-4100 Advanced\": " +
                       out + "/job1.prn\n");
}

// krtsetup quotes a bad word of its command line or its script by its
// start, refuses an empty SCRIPT, and names a script that cannot be read,
// standard input too.
TEST_F(ToolCli, KrtsetupQuotesABadWordByItsStart) {
  const std::string word(5000, 'w'), start = "\"" + std::string(40, 'w') + "...\" (5000 bytes)";
  Write("bad.txt", "jump 1\n");
  Write("long.txt", "click 1\n" + word + "\n");
  const struct {
    std::string args, said;
  } cases[] = {
      {"--lang " + word, "krtsetup: --lang is es or en (or a locale of either, such as es_MX), not " + start +
                             " (krtsetup --help lists the options)\n"},
      {"-" + word, "krtsetup: unknown option \"-" + std::string(39, 'w') + "...\" (5001 bytes) (krtsetup --help lists "
                   "the options)\n"},
      {word + " two.txt", "krtsetup: one SCRIPT only, not both " + start + " and \"two.txt\" (krtsetup --help lists the "
                          "options)\n"},
      {"''", "krtsetup: SCRIPT is an empty name (krtsetup --help lists the options)\n"},
      {"bad.txt", "krtsetup: bad.txt: line 1: unknown step 'jump'\n"},
      {"< bad.txt", "krtsetup: standard input: line 1: unknown step 'jump'\n"},
      {"long.txt", "krtsetup: long.txt: line 2: unknown step '" + std::string(40, 'w') + "...' (5000 bytes)\n"},
  };
  for (const auto& c : cases) {
    const Result r = Sh(kSetup + " " + c.args);
    EXPECT_EQ(r.status, 2) << c.said;
    EXPECT_EQ(r.err, c.said);
  }
}

// Each tool takes an option's value in the option's word, as --opt=value
// and -oVALUE, as well as in the next word; an option where the value
// should be names the value left out, and a word that gives a value to an
// option that takes none is no option.
TEST_F(ToolCli, AnOptionsValueMayBeInItsWord) {
  Write("box.txt", kBox);
  Write("ok.txt", "click 1\n");
  const struct {
    std::string line, made, shown;  // made: the file the run writes; shown: a part of what it says
  } runs[] = {
      {kPrint + " --set=copies=3 --road=rendr351 -ojob.prn box.txt", "job.prn", ""},
      {kDecode + " --png=pages job.prn", "pages/page-1.png", ", copies 3, "},
      {kSetup + " --lang=en --printer=ZARVO\\ KRT-4100\\ Advanced -orecord.dm ok.txt", "record.dm", "result: "},
  };
  for (const auto& run : runs) {
    const Result r = Sh(run.line);
    EXPECT_EQ(r.status, 0) << run.line << "\n" << r.err;
    EXPECT_TRUE(fs::is_regular_file(dir_ + "/" + run.made)) << run.line;
    EXPECT_NE(r.out.find(run.shown), std::string::npos) << run.line << "\n" << r.out;
  }
  const struct {
    std::string line, said;
  } wrong[] = {
      {kPrint + " --quiet=yes box.txt", "krtprint: unknown option \"--quiet=yes\" (krtprint --help lists the options)\n"},
      {kDecode + " --png -x job.prn", "krtdecode: --png needs a value, not the option \"-x\" (krtdecode --help lists the options)\n"},
      {kSetup + " -o", "krtsetup: -o needs a value (krtsetup --help lists the options)\n"},
      // An empty value, as an unset variable gives, names nothing.
      {kPrint + " --devmode= box.txt", "krtprint: --devmode needs a value (krtprint --help lists the options)\n"},
      {kDecode + " --png= job.prn", "krtdecode: --png needs a value (krtdecode --help lists the options)\n"},
      {kSetup + " --in '' ok.txt", "krtsetup: --in needs a value (krtsetup --help lists the options)\n"},
  };
  for (const auto& w : wrong) {
    const Result r = Sh(w.line);
    EXPECT_EQ(r.status, 2) << w.line;
    EXPECT_EQ(r.err, w.said);
  }
}

// The language is held to one rule, from KRT_LANG as from --lang: Spanish or
// English, by a language or a locale name of either; another is refused
// with the same words, where it would show English unsaid.
TEST_F(ToolCli, KrtsetupTakesOneLanguageRule) {
  Write("ok.txt", "click 1\n");
  const std::string refused = " is es or en (or a locale of either, such as es_MX), not \"fr\" (krtsetup --help lists the options)\n";
  const struct {
    std::string line;
    int status;
    std::string said;
  } cases[] = {
      {"KRT_LANG=fr " + kSetup, 2, "krtsetup: KRT_LANG" + refused},
      {kSetup + " --lang fr", 2, "krtsetup: --lang" + refused},
      {"KRT_LANG=fr " + kSetup + " --lang en ok.txt", 0, ""},
      {"KRT_LANG=es_MX.UTF-8 " + kSetup + " ok.txt", 0, ""},
      {kSetup + " --lang EN_gb ok.txt", 0, ""},
  };
  for (const auto& c : cases) {
    const Result r = Sh(c.line);
    EXPECT_EQ(r.status, c.status) << c.line << "\n" << r.err;
    if (c.status != 0) {
      EXPECT_EQ(r.err, c.said) << c.line;
    }
  }
  // The portable locale a script sets, "C" or "POSIX", is English, over a
  // Spanish LANG as well.
  const Result english = Sh(kSetup + " --lang en ok.txt");
  ASSERT_EQ(english.status, 0) << english.err;
  ASSERT_NE(english.out.find("Document Setting"), std::string::npos) << english.out;
  for (const char* line : {"KRT_LANG=C", "KRT_LANG=POSIX", "KRT_LANG=C.UTF-8", "KRT_LANG=es --lang=C", "KRT_LANG=es --lang POSIX"}) {
    const std::string s(line);
    const size_t blank = s.find(' ');
    const std::string env = s.substr(0, blank), opts = blank == std::string::npos ? "" : s.substr(blank);
    const Result r = Sh("LANG=es_ES.UTF-8 " + env + " " + kSetup + opts + " ok.txt");
    EXPECT_EQ(r.status, 0) << line << "\n" << r.err;
    EXPECT_EQ(r.out, english.out) << line;
  }
}

// krtsetup's record is not written over the script it plays, nor through a
// link onto it; the script is left whole.
TEST_F(ToolCli, KrtsetupWritesNoRecordOverItsScript) {
  const std::string steps = "click 1\n";
  Write("steps.txt", steps);
  fs::create_symlink(dir_ + "/steps.txt", dir_ + "/link.txt");
  for (const char* args : {"-o steps.txt steps.txt", "-o link.txt steps.txt"}) {
    const Result r = Sh(kSetup + " --lang en " + args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("is the script being played; give another output file"), std::string::npos) << args << r.err;
  }
  EXPECT_EQ(Slurp(dir_ + "/steps.txt"), steps);
}

// -o NAME=VALUE, as a user of the print system's lp gives an option, is
// refused with the --set that says it, by krtprint and krtsetup, and writes
// no file; a name with a folder, or one that reads as no setting, is a file.
TEST_F(ToolCli, AnOutputNameThatReadsAsASettingIsRefused) {
  Write("box.txt", kBox);
  Write("ok.txt", "click 1\n");
  const std::string hint = " is an output file name; settings are given with --set, e.g. ";
  const struct {
    std::string line, file;  // file: the name -o gave
    int status;
    std::string said;
  } cases[] = {
      {kPrint + " -o media=A4 box.txt", "media=A4", 2,
       "krtprint: -o media=A4" + hint + "--set paper=A4; -o ./media=A4 writes a file so named"},
      {kPrint + " -o sides=two-sided-long-edge box.txt", "sides=two-sided-long-edge", 2,
       "krtprint: -o sides=two-sided-long-edge" + hint + "--set duplex=left (on --road nt40); -o "},
      {kPrint + " -ocopies=2 box.txt", "copies=2", 2, "krtprint: -o copies=2" + hint + "--set copies=2; "},
      {kPrint + " -o number-up=4 box.txt", "number-up=4", 2, "krtprint: -o number-up=4" + hint + "--set layout=4; "},
      {kPrint + " -o number-up=5 box.txt", "number-up=5", 2, "krtprint: -o number-up=5" + hint + "--set layout=2; "},
      {kPrint + " -o orientation-requested=3 box.txt", "orientation-requested=3", 2,
       "krtprint: -o orientation-requested=3" + hint + "--set orientation=portrait; "},
      {kPrint + " -o orientation-requested=4 box.txt", "orientation-requested=4", 2,
       "krtprint: -o orientation-requested=4" + hint + "--set orientation=landscape; "},
      {kPrint + " -o watermark-text=Draft box.txt", "watermark-text=Draft", 2,
       "krtprint: -o watermark-text=Draft" + hint + "--set watermark-text=Draft; "},
      {kSetup + " --lang en -o media=A4 ok.txt", "media=A4", 2,
       "krtsetup: -o media=A4 is the settings record's file name; settings are chosen by SCRIPT's steps, or given to "
       "krtprint with --set, e.g. --set paper=A4; -o ./media=A4 writes a file so named"},
      {kPrint + " -o ./media=A4 box.txt", "media=A4", 0, ""},
      {kPrint + " -o v=2.prn box.txt", "v=2.prn", 0, ""},
      {kSetup + " --lang en -o ./media=A4 ok.txt", "media=A4", 0, ""},
  };
  for (const auto& c : cases) {
    fs::remove(dir_ + "/" + c.file);
    const Result r = Sh(c.line);
    EXPECT_EQ(r.status, c.status) << c.line << "\n" << r.err;
    EXPECT_EQ(fs::exists(dir_ + "/" + c.file), c.status == 0) << c.line;
    if (c.status != 0) {
      EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << c.line << "\n" << r.err;
    }
  }
  // Every setting --help lists reads as one, however new: the settings'
  // lines between "--set" and the next option, each FIELD= of them.
  const Result help = Sh(kPrint + " --help");
  ASSERT_EQ(help.status, 0);
  const size_t from = help.out.find("--set FIELD=VALUE"), to = help.out.find("\n  --", from + 1);
  ASSERT_NE(from, std::string::npos);
  const std::string block = help.out.substr(from, to - from);
  std::vector<std::string> fields;
  for (size_t at = 0; (at = block.find('=', at)) != std::string::npos; ++at) {
    size_t start = at;
    while (start > 0 && (std::islower(static_cast<unsigned char>(block[start - 1])) || block[start - 1] == '-')) --start;
    const std::string field = block.substr(start, at - start);
    if (!field.empty() && field[0] != '-' && std::find(fields.begin(), fields.end(), field) == fields.end())
      fields.push_back(field);
  }
  // The help's settings were found, its first and its last.
  for (const char* known : {"graphics-mode", "watermark-layer"})
    EXPECT_NE(std::find(fields.begin(), fields.end(), known), fields.end()) << known << " in\n" << block;
  for (const std::string& field : fields) {
    const std::string file = field + "=1";
    fs::remove(dir_ + "/" + file);
    const Result r = Sh(kPrint + " -o " + file + " box.txt");
    EXPECT_EQ(r.status, 2) << file << "\n" << r.err;
    EXPECT_FALSE(fs::exists(dir_ + "/" + file)) << file;
    EXPECT_NE(r.err.find(hint), std::string::npos) << file << "\n" << r.err;
  }
}

// krtsetup's record on standard output is krtprint's settings on standard
// input ("--devmode -"), the same job as from the record's file; standard
// input cannot then be the document too.
TEST_F(ToolCli, ASettingsRecordComesThroughAPipe) {
  Write("box.txt", kBox);
  Write("a5.txt", "pick 10603 \"A5 148 x 210 mm\"\nclick 1\n");
  ASSERT_EQ(Sh(kSetup + " --lang en -o a5.dm a5.txt").status, 0);
  ASSERT_EQ(Sh(kPrint + " --devmode a5.dm -o file.prn box.txt").status, 0);
  Result r = Sh(kSetup + " --lang en -o - a5.txt 2> /dev/null | " + kPrint + " --devmode - -o piped.prn box.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(dir_ + "/piped.prn"), Slurp(dir_ + "/file.prn"));
  EXPECT_NE(Slurp(dir_ + "/piped.prn").find(" PS=A5 "), std::string::npos);
  const std::string both = "krtprint: --devmode - reads the settings record from standard input, which cannot be the "
                           "document too: name the document's file (krtprint --help lists the options)\n";
  const struct {
    std::string line;
    int status;
    std::string said;
  } cases[] = {
      {"cat a5.dm | " + kPrint + " --devmode - -o job.prn -", 2, both},
      {"cat box.txt | " + kPrint + " --devmode - -o job.prn", 2, both},
      {"cat box.txt | " + kPrint + " --devmode - -o job.prn box.txt", 2,
       "krtprint: --devmode - (standard input) is not a settings record of 1316 bytes\n"},
      {"cat a5.dm | " + kPrint + " --road nt40 --devmode - -o job.prn box.txt", 2,
       "krtprint: --devmode - (standard input) is a settings record of the NT 3.51 driver, which the rendr351 and "
       "win95 roads print with\n"},
  };
  for (const auto& c : cases) {
    r = Sh(c.line);
    EXPECT_EQ(r.status, c.status) << c.line;
    EXPECT_EQ(r.err, c.said) << c.line;
    EXPECT_FALSE(fs::exists(dir_ + "/job.prn")) << c.line;
  }
}

// An input that cannot be read ends the run with exit status 1, whichever
// tool and input: krtprint's document, record and watermark bitmap,
// krtsetup's script and starting record; an input in error stays 2.
TEST_F(ToolCli, AnInputThatCannotBeReadEndsWithStatus1) {
  Write("box.txt", kBox);
  Write("ok.txt", "click 1\n");
  fs::create_directories(dir_ + "/folder");
  const struct {
    std::string line;
    int status;
    std::string said;
  } cases[] = {
      {kPrint + " -o job.prn none.txt", 1, "krtprint: none.txt: No such file or directory\n"},
      {kPrint + " --devmode none.dm -o job.prn box.txt", 1, "krtprint: --devmode none.dm: No such file or directory\n"},
      {kPrint + " --set watermark-bitmap=none.bmp -o job.prn box.txt", 1,
       "krtprint: watermark-bitmap: none.bmp: No such file or directory\n"},
      {kPrint + " --road nt40 --set watermark-bitmap=folder -o job.prn box.txt", 1,
       "krtprint: watermark-bitmap: folder: Is a directory\n"},
      {kPrint + " --set watermark-bitmap=box.txt -o job.prn box.txt", 2,
       "krtprint: watermark-bitmap: box.txt: not a BMP file a watermark can print: it does not start as a BMP file "
       "(\"BM\")\n"},
      {kSetup + " --lang en none.txt", 1, "krtsetup: none.txt: No such file or directory\n"},
      {kSetup + " --lang en folder", 1, "krtsetup: folder: Is a directory\n"},
      {kSetup + " --lang en --in none.dm ok.txt", 1, "krtsetup: none.dm: No such file or directory\n"},
      {kSetup + " --lang en --in box.txt ok.txt", 2, "krtsetup: box.txt: a settings record has 1316 bytes, not 29\n"},
  };
  for (const auto& c : cases) {
    const Result r = Sh(c.line);
    EXPECT_EQ(r.status, c.status) << c.line;
    EXPECT_EQ(r.err, c.said) << c.line;
    EXPECT_FALSE(fs::exists(dir_ + "/job.prn")) << c.line;
  }
}

// A panel job the printer dialog sends to a port that refuses it is named
// with its port and the system's reason, and fails the run (exit status 1):
// the dialog's own "Printer setup error!" box, which the script could not
// foresee, is no step the script got wrong.
TEST_F(ToolCli, KrtsetupNamesTheJobThatFailedAndWhy) {
  // A socket bound and not listening: a connection to it is refused, and
  // no other program takes its port while the test holds it.
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::getsockname(sock, reinterpret_cast<sockaddr*>(&at), &len), 0);
  const std::string port = "socket:127.0.0.1:" + std::to_string(ntohs(at.sin_port));
  ASSERT_EQ(Sh(kPrint + " --save-port " + port).status, 0);
  Write("panel.txt",
        "pick 10105 \"A4 210 x 297 mm\"\nclick 10106\npick 10555 \"120 sec\"\nclick 10571\nclick 1\nclick 1\n");
  const Result r = Sh(kSetup + " --printer-dialog --lang en panel.txt");
  ::close(sock);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("message: ERROR!: Printer setup error! -> ok\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result: 1 (done)\n"), std::string::npos) << r.out;
  const std::string said = "krtsetup: the job \"ZARVO Panel\" to port " + port +
                           " of \"ZARVO KRT-4100 Advanced\" failed and was not delivered whole: " + port +
                           ": Connection refused (0 of ";
  EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
  EXPECT_EQ(r.err.find("could not be played"), std::string::npos) << r.err;
}

// statusmon answers --help with its report's format and another command
// line with its usage; it keeps the records of its last runs only.
TEST_F(ToolCli, StatusmonUsageAndRunRecords) {
  const std::string program = Q(STATUSMON_PROGRAM);
  const Result help = Sh(program + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: statusmon /P \"PRINTER\" /D \"DRIVER\" /O \"PORT\" /M \"MODEL\"\n", 0), 0u) << help.out;
  for (const char* key : {"sources P0 P1", "cards SLOTS", "card STATE NAME", "memory KILOBYTES", "duplex 0|1"})
    EXPECT_NE(help.out.find(key), std::string::npos) << key;
  for (const std::string& args : {std::string(""), std::string("--bogus"), std::string("/P x /D y")}) {
    const Result r = Sh(program + " " + args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.err, "usage: statusmon /P \"PRINTER\" /D \"DRIVER\" /O \"PORT\" /M \"MODEL\" (statusmon --help tells more)\n")
        << args;
  }
  for (int k = 0; k < 20; ++k) ASSERT_EQ(Sh(program + " /P p /D d /O o /M m").status, 0);
  EXPECT_EQ(FilesIn("state/statusmon/runs"), 16u);
}

// statusmon names the file or key it cannot read or write and why: a
// state folder that is no folder, a report that is no plain file or holds
// a line it cannot read, a registry it cannot write into.
TEST_F(ToolCli, StatusmonNamesWhatItCannotReadOrWrite) {
  const std::string program = Q(STATUSMON_PROGRAM) + " /P p /D d /O o /M m";
  const std::string state = dir_ + "/state";
  struct Case {
    const char* what;
    std::string root;                  // the state folder the run is given
    void (*lay)(const std::string&);   // puts the fault there
    int status;
    std::string said;
  };
  const Case cases[] = {
      {"a state folder that is a file", dir_ + "/plain", [](const std::string& root) { std::ofstream(root) << "x"; }, 3,
       "statusmon: the run's record cannot be written: " + dir_ + "/plain/statusmon/runs: Not a directory\n"},
      {"a report that is a folder", state, [](const std::string& root) { fs::create_directories(root + "/statusmon/report"); },
       2, "statusmon: " + state + "/statusmon/report: is a folder\n"},
      {"a report that is a link",
       state,
       [](const std::string& root) {
         fs::create_directories(root + "/statusmon");
         fs::create_symlink("/dev/zero", root + "/statusmon/report");
       },
       2, "statusmon: " + state + "/statusmon/report: is a symbolic link\n"},
      {"a report line it cannot read",
       state,
       [](const std::string& root) {
         fs::create_directories(root + "/statusmon");
         std::ofstream(root + "/statusmon/report") << "memory 4096\n\nduplex yes\n";
       },
       2, "statusmon: " + state + "/statusmon/report: line 3 cannot be read (statusmon --help has the format)\n"},
      {"a registry that is a file",
       state,
       [](const std::string& root) {
         fs::create_directories(root + "/statusmon");
         std::ofstream(root + "/statusmon/report") << "memory 4096\n";
         fs::remove_all(root + "/registry");
         std::ofstream(root + "/registry") << "x";
       },
       3, "statusmon: the printer's information block cannot be written: HKEY_CURRENT_USER\\Software\\ZARVO\\Printers\\p"
          "\\PrinterDriverData: "},
  };
  for (const Case& c : cases) {
    fs::remove_all(c.root);
    c.lay(c.root);
    const Result r = Sh("KRT_ROOT='" + c.root + "' " + program);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.err.substr(0, c.said.size()), c.said) << c.what;
    fs::remove_all(c.root);
  }
}

}  // namespace
