// Jobs that cannot be delivered fail honestly, output paths are written
// without replacing what is there, and the state folder cannot be turned
// against its owner by planted links, pipes or oversized files.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/base/tests/plantedkinds.h"
#include "platform/base/statefile.h"
#include "platform/spooler/drvui.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/tests/loopback.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

HANDLE Open(const std::string& name, DWORD access = PRINTER_ALL_ACCESS) {
  std::u16string n = W(name);
  PRINTER_DEFAULTSW def{nullptr, nullptr, access};
  HANDLE h = nullptr;
  if (!OpenPrinterW(n.data(), &h, &def)) return nullptr;
  return h;
}

// One job of `bytes`; true only when every step succeeded.
bool RunJob(HANDLE h, const std::string& bytes, const std::string& output = "") {
  std::u16string doc = u"job", out = W(output);
  DOC_INFO_1W di{doc.data(), output.empty() ? nullptr : out.data(), nullptr};
  if (!StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di))) return false;
  DWORD written = 0;
  bool ok = WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written) &&
            written == bytes.size();
  return EndDocPrinter(h) && ok;
}

size_t SpoolFiles() {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(KrtStateRoot() + "/spool")) n += e.path().extension() == ".spl";
  return n;
}

class Safety : public ::testing::Test {
 protected:
  void SetUp() override {
    KrtSpoolerSetAdministrator(TRUE);
    KrtSpoolerFailWriteAfter(0);
    KrtSpoolerFailWriteErrno(0);
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = KrtStateRoot() + "/output/test-out/" + test;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    name_ = "Safety " + test;
    KrtDeletePrinter(name_.c_str());
    ASSERT_TRUE(KrtCreatePrinter(name_.c_str(), "ZARVO KRT-4100 Advanced", ("file:" + dir_ + "/port.prn").c_str()));
    h_ = Open(name_);
    ASSERT_NE(h_, nullptr);
  }
  void TearDown() override {
    KrtSpoolerFailWriteAfter(0);
    KrtSpoolerFailWriteErrno(0);
    if (h_) ClosePrinter(h_);
    KrtDeletePrinter(name_.c_str());
    EXPECT_EQ(KrtSpoolerOpenHandles(), 0);
  }
  std::string Folder() const {
    std::string f = name_;
    for (char& c : f)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return KrtStateRoot() + "/printers/" + f;
  }
  void SetPort(const std::string& port) { ASSERT_TRUE(KrtCreatePrinter(name_.c_str(), "ZARVO KRT-4100 Advanced", port.c_str())); }
  std::string dir_, name_;
  HANDLE h_ = nullptr;
};

TEST_F(Safety, FullSpoolDiskFailsTheJobAndLeavesNothing) {
  const std::string out = dir_ + "/out.prn";
  KrtSpoolerFailWriteErrno(ENOSPC);
  KrtSpoolerFailWriteAfter(1);
  EXPECT_FALSE(RunJob(h_, "a job", out));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_NE(std::string(KrtSpoolerLastFailure()).find("No space left on device"), std::string::npos)
      << KrtSpoolerLastFailure();
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(SpoolFiles(), 0u);
}

TEST_F(Safety, DeviceOutputIsWrittenIntoNeverReplaced) {
  // /dev/full takes nothing: the job fails naming the device and the cause,
  // and the device stays a device.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full";
  EXPECT_FALSE(RunJob(h_, std::string(100, 'x'), "/dev/full"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(std::string(KrtSpoolerLastFailure()), "/dev/full: No space left on device");
  struct stat st;
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(SpoolFiles(), 0u);

  // A private device node, where the machine allows one: written into.
  const std::string node = dir_ + "/null";
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    EXPECT_TRUE(RunJob(h_, "into the node", node)) << KrtSpoolerLastFailure();
    ASSERT_EQ(::stat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

TEST_F(Safety, FifoOutputIsWrittenIntoAndAMissingReaderFails) {
  const std::string fifo = dir_ + "/fifo";
  if (::mkfifo(fifo.c_str(), 0600) != 0) GTEST_SKIP() << "no FIFO here";
  // Nobody reading: refused at once, not waited on.
  EXPECT_FALSE(RunJob(h_, "nobody reads", fifo));
  EXPECT_NE(std::string(KrtSpoolerLastFailure()).find(fifo), std::string::npos);
  std::string got;
  std::thread reader([&] {
    int fd = ::open(fifo.c_str(), O_RDONLY);
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    ::close(fd);
  });
  // The reader's open may come a little later: a bounded number of tries.
  bool ok = false;
  for (int i = 0; i < 500 && !ok; ++i) {
    ok = RunJob(h_, "through the pipe", fifo);
    if (!ok) ::usleep(10000);
  }
  if (!ok) {  // unblock the reader
    int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd >= 0) ::close(fd);
  }
  reader.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(got, "through the pipe");
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(Safety, LinksAreWrittenThroughAndProtectedFilesRefused) {
  const std::string real = dir_ + "/real.prn", link = dir_ + "/link.prn";
  Put(real, "old");
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  EXPECT_TRUE(RunJob(h_, "new bytes", link)) << KrtSpoolerLastFailure();
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Slurp(real), "new bytes");

  const std::string ro = dir_ + "/readonly.prn";
  Put(ro, "keep");
  ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
  EXPECT_FALSE(RunJob(h_, "lost", ro));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_NE(std::string(KrtSpoolerLastFailure()).find("Permission denied"), std::string::npos);
  EXPECT_EQ(Slurp(ro), "keep");

  EXPECT_FALSE(RunJob(h_, "lost", dir_));
  EXPECT_EQ(std::string(KrtSpoolerLastFailure()), dir_ + ": Is a directory");
  EXPECT_EQ(SpoolFiles(), 0u);
}

TEST_F(Safety, DirPortNumbersOnFromTheFolder) {
  const std::string out = dir_ + "/jobs";
  fs::create_directories(out);
  Put(out + "/job10000.prn", "an old job");
  SetPort("dir:" + out);
  // Each delivered job names the file the port gave it, in this process's
  // record of it and, for the processes a note file was made for, there.
  const std::string note = KrtStateDir("spool") + "/" + std::to_string(::getpid()) + "-jobnote-dirport.spl";
  Put(note, "");
  ::setenv("KRT_JOB_NOTE", note.c_str(), 1);
  const auto lastOutput = [] {
    KRT_FINISHED_JOB f{};
    return KrtSpoolerFinishedJob(KrtSpoolerFinishedJobs() - 1, &f) ? std::string(f.outputFile) : std::string();
  };
  ASSERT_TRUE(RunJob(h_, "one"));
  EXPECT_EQ(lastOutput(), out + "/job10001.prn");
  ASSERT_TRUE(RunJob(h_, "two"));
  EXPECT_EQ(lastOutput(), out + "/job10002.prn");
  ::unsetenv("KRT_JOB_NOTE");
  EXPECT_EQ(Slurp(note), out + "/job10001.prn" + '\0' + out + "/job10002.prn" + '\0');
  ::unlink(note.c_str());
  EXPECT_EQ(Slurp(out + "/job10001.prn"), "one");
  EXPECT_EQ(Slurp(out + "/job10002.prn"), "two");
  EXPECT_EQ(Slurp(out + "/job10000.prn"), "an old job");
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(out)) files += e.is_regular_file();
  EXPECT_EQ(files, 3u);

  // After the largest number there is none: the job fails, nothing wraps
  // round to job0 or job1.
  Put(out + "/job18446744073709551615.prn", "the last");
  EXPECT_FALSE(RunJob(h_, "three"));
  EXPECT_NE(std::string(KrtSpoolerLastFailure()).find("no job number is left"), std::string::npos)
      << KrtSpoolerLastFailure();
  files = 0;
  for (const auto& e : fs::directory_iterator(out)) files += e.is_regular_file();
  EXPECT_EQ(files, 4u);
  EXPECT_EQ(SpoolFiles(), 0u);
}

// A loopback printer with a small receive buffer that reads what has come
// every few milliseconds, or stops for good after `stop_after` bytes: then,
// once told the job failed, it reads what still reaches it until the
// connection ends, counted apart.
class PacedPrinter {
 public:
  explicit PacedPrinter(size_t stop_after = SIZE_MAX) {
    ls_ = LoopbackListen(&port_, 4096);
    server_ = std::thread([this, stop_after] {
      const int c = LoopbackAcceptOne(ls_);
      if (c < 0) return;
      char buf[4096];
      for (;;) {
        if (got_.size() >= stop_after) {
          for (int i = 0; i < 2000 && !failed_; ++i) ::usleep(10000);
          break;
        }
        ssize_t n = ::read(c, buf, std::min(sizeof buf, stop_after - got_.size()));
        if (n <= 0) break;
        got_.append(buf, static_cast<size_t>(n));
        ::usleep(5000);
      }
      // Told the job failed: whatever still arrives came after that.
      pollfd cp{c, POLLIN, 0};
      ssize_t n;
      while (failed_ && ::poll(&cp, 1, 3000) > 0 && (n = ::read(c, buf, sizeof buf)) > 0)
        after_ += static_cast<size_t>(n);
      ::close(c);
    });
  }
  ~PacedPrinter() {
    failed_ = true;
    if (server_.joinable()) server_.join();
    ::close(ls_);
  }
  const std::string& Port() const { return port_; }
  void ToldFailed() { failed_ = true; }
  const std::string& Got() {
    if (server_.joinable()) server_.join();
    return got_;
  }
  size_t After() {
    Got();
    return after_;
  }

 private:
  int ls_ = -1;
  std::string port_;
  std::thread server_;
  std::string got_;
  size_t after_ = 0;
  std::atomic<bool> failed_{false};
};

// The port timeout is for a printer that takes nothing: a slow printer
// that reads steadily gets the whole job, however long the job takes; one
// that stops fails the job, and nothing more of it reaches the printer
// once the job is failed.
TEST_F(Safety, SocketPrinterIsTimedByWhatItTakes) {
  ::setenv("KRT_PORT_TIMEOUT", "0.5", 1);
  std::string job(1024 * 1024, '\0');
  for (size_t i = 0; i < job.size(); ++i) job[i] = static_cast<char>('a' + (i / 4096 + i) % 26);
  {
    PacedPrinter slow;
    SetPort(slow.Port());
    EXPECT_TRUE(RunJob(h_, job)) << KrtSpoolerLastFailure();
    EXPECT_TRUE(slow.Got() == job) << slow.Got().size() << " of " << job.size() << " bytes";
  }
  {
    PacedPrinter stops(64 * 1024);
    SetPort(stops.Port());
    EXPECT_FALSE(RunJob(h_, job));
    stops.ToldFailed();
    EXPECT_NE(std::string(KrtSpoolerLastFailure()).find("(timed out) ("), std::string::npos)
        << KrtSpoolerLastFailure();
    EXPECT_NE(std::string(KrtSpoolerLastFailure()).find(" of 1048576 bytes handed to the system)"), std::string::npos)
        << KrtSpoolerLastFailure();
    EXPECT_EQ(stops.Got().size(), 64u * 1024);
    // What its own receive buffer held when the job failed, at most.
    EXPECT_LT(stops.After(), 256u * 1024);
  }
  ::unsetenv("KRT_PORT_TIMEOUT");
  EXPECT_EQ(SpoolFiles(), 0u);
}

TEST_F(Safety, SocketPortSucceedsOnlyForWhatThePrinterTook) {
  ::setenv("KRT_PORT_TIMEOUT", "2", 1);
  const std::string job(300 * 1024, 'j');
  {
    Listener whole(-1);
    SetPort(whole.Port());
    EXPECT_TRUE(RunJob(h_, job)) << KrtSpoolerLastFailure();
    EXPECT_EQ(whole.Got().size(), job.size());
  }
  {
    Listener early(4096);
    SetPort(early.Port());
    EXPECT_FALSE(RunJob(h_, job));
    EXPECT_NE(std::string(KrtSpoolerLastFailure()).find("bytes handed to the system"), std::string::npos)
        << KrtSpoolerLastFailure();
  }
  {
    // Ends its side after 4 KB but drains the rest: the job is not printed.
    const std::string big(12 * 1024 * 1024, 'b');
    Listener ended(4096, true);
    SetPort(ended.Port());
    EXPECT_FALSE(RunJob(h_, big));
    EXPECT_NE(std::string(KrtSpoolerLastFailure()).find("ended the connection before the job's end"),
              std::string::npos)
        << KrtSpoolerLastFailure();
  }
  for (int run = 0; run < 10; ++run) {
    // Reads 4 KB of a job the socket buffers hold whole, ends its side and
    // closes: whatever the kernel took, the printer did not read the job.
    SCOPED_TRACE(run);
    const std::string buffered(80 * 1024, 'f');
    Listener closed(4096, true, false);
    SetPort(closed.Port());
    EXPECT_FALSE(RunJob(h_, buffered));
  }
  {
    // A job larger than every buffer: the printer's system cannot have
    // acknowledged it whole for it.
    Listener never(0);
    SetPort(never.Port());
    EXPECT_FALSE(RunJob(h_, std::string(12 * 1024 * 1024, 'n')));
    EXPECT_NE(std::string(KrtSpoolerLastFailure()).find("timed out"), std::string::npos) << KrtSpoolerLastFailure();
  }
  {
    Listener gone(-1);
    std::string port = gone.Port();
    SetPort(port);
    // Nobody listening any more at that port.
    int c = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(port.substr(port.rfind(':') + 1))));
    ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(c);
    gone.Got();
  }
  EXPECT_FALSE(RunJob(h_, "refused"));
  EXPECT_NE(std::string(KrtSpoolerLastFailure()).find("Connection refused"), std::string::npos)
      << KrtSpoolerLastFailure();
  // A port without its number, written into the printer's settings by
  // hand (the spooler takes none such): named as such, without a count of
  // bytes of a job it never began to send.
  {
    const std::string ini = Folder() + "/printer.ini";
    std::string text = Slurp(ini);
    const size_t at = text.find("\nport=") + 6, end = text.find('\n', at);
    Put(ini, text.replace(at, end - at, "socket:127.0.0.1"));
  }
  EXPECT_FALSE(RunJob(h_, "no port number"));
  EXPECT_EQ(std::string(KrtSpoolerLastFailure()), "socket:127.0.0.1: not HOST:PORT");
  ::unsetenv("KRT_PORT_TIMEOUT");
  EXPECT_EQ(SpoolFiles(), 0u);
}

// A port is checked wherever it is given: the printer's (created or set)
// and a job's own, which a job names in place of an output file. A
// malformed one is refused with why, and changes nothing.
TEST_F(Safety, PortsAreCheckedAndAJobMayNameItsOwn) {
  const struct {
    std::string port, fault;
  } cases[] = {
      {"socket:printer.local:9100", ""},
      {"socket:[::1]:9100", ""},
      {"file:" + dir_ + "/own.prn", ""},
      {"dir:output/jobs", ""},
      {"socket:127.0.0.1", "socket: takes HOST:PORT"},
      {"socket:127.0.0.1:0", "socket: takes HOST:PORT"},
      {"socket:127.0.0.1:65536", "socket: takes HOST:PORT"},
      {"socket::9100", "socket: takes HOST:PORT"},
      {"socket:host:ipp", "socket: takes HOST:PORT"},
      {"file:", "file: takes the path of the file"},
      {"dir:", "dir: takes the path of the folder"},
      {"dir:/tmp/a\nport=file:/etc/x", "a port is one line"},
      {"lpt1:", "a port is socket:HOST:PORT, file:PATH or dir:PATH"},
      {"", "a port is socket:HOST:PORT, file:PATH or dir:PATH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    const std::string fault = KrtPortFault(c.port.c_str());
    EXPECT_EQ(fault.substr(0, c.fault.size()), c.fault);
    EXPECT_EQ(fault.empty(), c.fault.empty());
    std::u16string port = W(c.port);
    PRINTER_INFO_2W info{};
    info.pPortName = port.data();
    EXPECT_EQ(SetPrinterW(h_, 2, reinterpret_cast<LPBYTE>(&info), 0) != FALSE, c.fault.empty());
    EXPECT_EQ(KrtCreatePrinter(name_.c_str(), "ZARVO KRT-4100 Advanced", c.port.c_str()) != FALSE, c.fault.empty());
    const bool namesPort = c.port.rfind("socket:", 0) == 0 || c.port.rfind("file:", 0) == 0 || c.port.rfind("dir:", 0) == 0;
    if (!c.fault.empty() && namesPort) {
      EXPECT_FALSE(RunJob(h_, "refused", c.port));
      EXPECT_EQ(std::string(KrtSpoolerLastFailure()), c.port + ": " + fault);
    }
  }
  // The printer keeps the last port it took.
  EXPECT_NE(Slurp(Folder() + "/printer.ini").find("\nport=dir:output/jobs\n"), std::string::npos);

  // A job's own port takes it in place of the printer's.
  SetPort("file:" + dir_ + "/port.prn");
  fs::create_directories(dir_ + "/own");
  ASSERT_TRUE(RunJob(h_, "to its own folder", "dir:" + dir_ + "/own"));
  EXPECT_EQ(Slurp(dir_ + "/own/job1.prn"), "to its own folder");
  EXPECT_FALSE(fs::exists(dir_ + "/port.prn"));
  EXPECT_EQ(SpoolFiles(), 0u);
}

// A printer that reads the whole job and keeps its side open, as many
// raw-port printers do until the client ends the connection: the job has
// printed once every byte of it and its end are acknowledged, and the
// printer staying silent past the timeout does not fail it.
TEST_F(Safety, SocketPrinterThatKeepsItsSideOpenHasPrintedTheJob) {
  ::setenv("KRT_PORT_TIMEOUT", "0.5", 1);
  for (const size_t size : {size_t{9863}, size_t{3} << 20}) {
    SCOPED_TRACE(size);
    std::string job(size, '\0');
    for (size_t i = 0; i < job.size(); ++i) job[i] = static_cast<char>('a' + i % 23);
    Listener held(-1, false, true, true);
    SetPort(held.Port());
    EXPECT_TRUE(RunJob(h_, job)) << KrtSpoolerLastFailure();
    EXPECT_TRUE(held.Got() == job) << held.Got().size() << " of " << job.size() << " bytes";
  }
  ::unsetenv("KRT_PORT_TIMEOUT");
  EXPECT_EQ(SpoolFiles(), 0u);
}

// A pipe (or device) whose reader stops taking is held to the rule of a
// socket printer: the job fails once it took nothing for the port timeout,
// naming it, as an output file and as the printer's file: port.
TEST_F(Safety, PipeWhoseReaderStopsFailsAfterThePortTimeout) {
  const std::string fifo = dir_ + "/stalled";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ::fcntl(reader, F_SETPIPE_SZ, 4096);
  ::signal(SIGPIPE, SIG_IGN);
  // The reader stays, never reading, for 20 s at most.
  std::atomic<bool> done{false};
  std::thread holder([&] {
    for (int i = 0; i < 2000 && !done; ++i) ::usleep(10000);
    ::close(reader);
  });
  ::setenv("KRT_PORT_TIMEOUT", "0.5", 1);
  const std::string job(256 * 1024, 's');
  EXPECT_FALSE(RunJob(h_, job, fifo));
  EXPECT_EQ(std::string(KrtSpoolerLastFailure()), fifo + ": its reader took nothing for 0.5 s (timed out; KRT_PORT_TIMEOUT)");
  SetPort("file:" + fifo);
  EXPECT_FALSE(RunJob(h_, job));
  EXPECT_EQ(std::string(KrtSpoolerLastFailure()), fifo + ": its reader took nothing for 0.5 s (timed out; KRT_PORT_TIMEOUT)");
  ::unsetenv("KRT_PORT_TIMEOUT");
  done = true;
  holder.join();
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(SpoolFiles(), 0u);
}

// A port never names what the package keeps in the state folder (a
// printer's settings, a job's spool file, ...), through a link or ".."
// too: only its output folder. Refused where a port is given, and at
// delivery for one written into the settings by hand; what is there stays.
TEST_F(Safety, PortsMayNotNameWhatThePackageKeeps) {
  const std::string root = KrtStateRoot(), ini = Folder() + "/printer.ini";
  const std::string folderName = Folder().substr(Folder().find_last_of('/') + 1);
  ASSERT_EQ(::symlink((root + "/printers").c_str(), (dir_ + "/into-state").c_str()), 0);
  const std::string settings = Slurp(ini);
  const std::string spool = root + "/spool/" + std::to_string(::getpid()) + "-1.spl";
  const struct {
    std::string port;
    bool refused;
  } cases[] = {
      {"file:" + ini, true},
      {"file:" + spool, true},
      {"dir:" + root + "/spool", true},
      {"dir:" + root, true},
      {"dir:printers", true},
      {"file:" + dir_ + "/into-state/" + folderName + "/printer.ini", true},
      {"file:" + root + "/output/../printers/" + folderName + "/printer.ini", true},
      {"file:" + root + "/registry/no-such-key/new.val", true},
      {"dir:" + root + "/output", false},
      {"file:output/job.prn", false},
      {"file:" + dir_ + "/port.prn", false},
      {"file:/tmp/elsewhere.prn", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    const std::string fault = KrtPortFault(c.port.c_str());
    EXPECT_EQ(!fault.empty(), c.refused) << fault;
    if (!c.refused) continue;
    EXPECT_EQ(fault.rfind("a port may not name a file or folder of the state folder ", 0), 0u) << fault;
    std::u16string port = W(c.port);
    PRINTER_INFO_2W info{};
    info.pPortName = port.data();
    EXPECT_FALSE(SetPrinterW(h_, 2, reinterpret_cast<LPBYTE>(&info), 0));
    EXPECT_FALSE(KrtCreatePrinter(name_.c_str(), "ZARVO KRT-4100 Advanced", c.port.c_str()));
    EXPECT_FALSE(RunJob(h_, "over the settings", c.port));
    EXPECT_EQ(std::string(KrtSpoolerLastFailure()), c.port + ": " + fault);
    EXPECT_EQ(Slurp(ini), settings);
  }
  // Written into the settings by hand: the job fails and the settings stay.
  std::string text = settings;
  const size_t at = text.find("\nport=") + 6, end = text.find('\n', at);
  Put(ini, text.replace(at, end - at, "file:" + ini));
  EXPECT_FALSE(RunJob(h_, "over the settings"));
  EXPECT_NE(std::string(KrtSpoolerLastFailure()).find("a port may not name"), std::string::npos)
      << KrtSpoolerLastFailure();
  EXPECT_EQ(Slurp(ini), text);
  EXPECT_FALSE(fs::exists(spool));
  EXPECT_EQ(SpoolFiles(), 0u);
}

// What the package keeps is known by identity, not only by its path: a
// hard link of a printer's settings outside the state folder is refused as
// a port, as a job's output file, and in the settings by hand; so is the
// settings file named as the output file directly. The one file of those
// folders a job goes into is this process's own "-o -" spool file.
TEST_F(Safety, NoJobGoesOntoWhatThePackageKeepsByAnyName) {
  const std::string ini = Folder() + "/printer.ini", hard = dir_ + "/hard.ini";
  ASSERT_EQ(::link(ini.c_str(), hard.c_str()), 0);
  const std::string settings = Slurp(ini);
  const std::string kept = "is " + ini + ", a file the package keeps in its state folder: nothing is written over it";
  const std::string port = "file:" + hard;
  EXPECT_EQ(std::string(KrtPortFault(port.c_str())), kept);
  std::u16string wport = W(port);
  PRINTER_INFO_2W info{};
  info.pPortName = wport.data();
  EXPECT_FALSE(SetPrinterW(h_, 2, reinterpret_cast<LPBYTE>(&info), 0));
  for (const std::string& out : {port, hard, ini}) {
    SCOPED_TRACE(out);
    EXPECT_FALSE(RunJob(h_, "over the settings", out));
    EXPECT_NE(std::string(KrtSpoolerLastFailure()).find(kept), std::string::npos) << KrtSpoolerLastFailure();
    EXPECT_EQ(Slurp(ini), settings);
  }
  std::string text = settings;
  const size_t at = text.find("\nport=") + 6, end = text.find('\n', at);
  Put(ini, text.replace(at, end - at, port));
  EXPECT_FALSE(RunJob(h_, "over the settings"));
  EXPECT_EQ(std::string(KrtSpoolerLastFailure()), port + ": " + kept);
  EXPECT_EQ(Slurp(ini), text);
  Put(ini, settings);
  const std::string own = KrtStateDir("spool") + "/" + std::to_string(::getpid()) + "-stdout-abcdef.spl";
  Put(own, "");
  EXPECT_TRUE(RunJob(h_, "to standard output", own)) << KrtSpoolerLastFailure();
  EXPECT_EQ(Slurp(own), "to standard output");
  fs::remove(own);
  EXPECT_EQ(SpoolFiles(), 0u);
}

// An output folder that is a link to a folder above the state folder (the
// root, the home) opens none of the state folder to a port.
TEST_F(Safety, AnOutputLinkAboveTheStateFolderOpensNoneOfIt) {
  const std::string root = KrtStateRoot(), ini = Folder() + "/printer.ini";
  std::error_code ec;
  fs::remove_all(root + "/output", ec);
  for (const std::string& above : {std::string("/"), fs::path(root).parent_path().string()}) {
    SCOPED_TRACE(above);
    fs::remove(root + "/output", ec);
    ASSERT_EQ(::symlink(above.c_str(), (root + "/output").c_str()), 0);
    const std::string fault = KrtPortFault(("file:" + ini).c_str());
    EXPECT_EQ(fault.rfind("a port may not name a file or folder of the state folder ", 0), 0u) << fault;
    EXPECT_FALSE(RunJob(h_, "over the settings", "file:" + ini));
  }
  fs::remove(root + "/output", ec);
}

// A port into a folder that is not there fails the job and makes no
// folder: a mistyped path leaves nothing behind, wherever it points.
TEST_F(Safety, PortsIntoMissingFoldersFailAndMakeNone) {
  for (const std::string& port : {"file:" + dir_ + "/missing/deeper/x.prn", "dir:" + dir_ + "/missing/deeper"}) {
    SCOPED_TRACE(port);
    SetPort(port);
    EXPECT_FALSE(RunJob(h_, "lost"));
    EXPECT_NE(std::string(KrtSpoolerLastFailure()).find(dir_ + "/missing/deeper"), std::string::npos)
        << KrtSpoolerLastFailure();
    EXPECT_NE(std::string(KrtSpoolerLastFailure()).find("No such file or directory"), std::string::npos)
        << KrtSpoolerLastFailure();
    SetPort("file:" + dir_ + "/port.prn");
    EXPECT_FALSE(RunJob(h_, "lost", port));
    EXPECT_FALSE(fs::exists(dir_ + "/missing"));
  }
  EXPECT_EQ(SpoolFiles(), 0u);
}

// What a job killed while it was delivered into a dir: port left there is
// removed by the next job on the folder: the folder holds the jobs' files
// and what the user put there, nothing else.
TEST_F(Safety, DirPortSweepsWhatAKilledJobLeft) {
  const std::string out = dir_ + "/jobs";
  fs::create_directories(out);
  Put(out + "/notes.txt", "the user's own");
  SetPort("dir:" + out);
  const auto jobFile = [](const std::string& n) {
    return n.size() > 7 && n.rfind("job", 0) == 0 && n.compare(n.size() - 4, 4, ".prn") == 0 &&
           n.find_first_not_of("0123456789", 3) == n.size() - 4;
  };
  const std::string big(48u << 20, 'k');
  bool killed = false;
  for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      HANDLE h = Open(name_);
      ::_exit(h && RunJob(h, big) ? 0 : 1);
    }
    // Killed while its file is being made in the folder.
    int status = 0;
    while (!killed && ::waitpid(child, &status, WNOHANG) == 0) {
      std::error_code ec;
      for (fs::directory_iterator e(out, ec), last; !ec && e != last; e.increment(ec)) {
        const std::string n = e->path().filename().string();
        if (n == "notes.txt" || jobFile(n)) continue;
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        killed = true;
        break;
      }
    }
  }
  ASSERT_TRUE(killed) << "no job was caught making its file";
  KrtSpoolerRemoveDeadSpoolFiles();
  EXPECT_TRUE(RunJob(h_, "after")) << KrtSpoolerLastFailure();
  for (const auto& e : fs::directory_iterator(out)) {
    const std::string n = e.path().filename().string();
    EXPECT_TRUE(n == "notes.txt" || jobFile(n)) << n;
  }
  EXPECT_EQ(Slurp(out + "/notes.txt"), "the user's own");
  EXPECT_EQ(SpoolFiles(), 0u);
}

// A process id that is no process here: a child that has ended.
pid_t EndedPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A file whose lock a live process holds is a live job's, whatever the
// process id in its name says here (a process of another process namespace
// or host has an id that means nothing here): the spool folder's sweep and
// a dir: port's leave it, and remove the same files once nobody holds them.
TEST_F(Safety, SweepsLeaveFilesWhoseLockIsHeld) {
  const std::string spool = KrtStateDir("spool"), out = dir_ + "/jobs";
  fs::create_directories(spool);
  fs::create_directories(out);
  SetPort("dir:" + out);
  const std::string dead = std::to_string(EndedPid());
  const std::vector<std::string> files = {
      spool + "/" + dead + "-7.spl",                 // a job's spool file
      spool + "/" + dead + "-jobnote-Ab12Cd.spl",    // a tool's note
      spool + "/" + dead + "-replaynote-Ab12Cd.spl",
      out + "/" + dead + "-job-Ab12Cd.spl",          // a dir: port's file in the making
  };
  for (const std::string& f : files) Put(f, "a live job's");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    for (const std::string& f : files) {
      const int fd = ::open(f.c_str(), O_RDONLY);
      if (fd < 0 || ::flock(fd, LOCK_SH) != 0) ::_exit(1);
    }
    (void)!::write(ready[1], "r", 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char r = 0;
  ASSERT_EQ(::read(ready[0], &r, 1), 1);
  ::close(ready[0]);
  KrtSpoolerRemoveDeadSpoolFiles();
  EXPECT_TRUE(RunJob(h_, "sweeps the port's folder")) << KrtSpoolerLastFailure();
  for (const std::string& f : files) EXPECT_EQ(Slurp(f), "a live job's") << f;
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  KrtSpoolerRemoveDeadSpoolFiles();
  EXPECT_TRUE(RunJob(h_, "sweeps it again")) << KrtSpoolerLastFailure();
  for (const std::string& f : files) EXPECT_FALSE(fs::exists(f)) << f;
}

// A job of this process seen from another process namespace, where its
// process id is no process: a sweep there leaves its spool file, and the
// job is delivered whole.
TEST_F(Safety, ASweepInAnotherProcessNamespaceLeavesALiveJob) {
  const std::string out = dir_ + "/out.prn";
  std::u16string doc = u"job", o = W(out);
  DOC_INFO_1W di{doc.data(), o.data(), nullptr};
  ASSERT_NE(StartDocPrinterW(h_, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(h_, const_cast<char*>("spooled"), 7, &written));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWPID) != 0) ::_exit(2);
    const pid_t inner = ::fork();  // the namespace's first process
    if (inner == 0) {
      KrtSpoolerRemoveDeadSpoolFiles();
      ::_exit(::getpid() == 1 ? 0 : 3);
    }
    int status = 0;
    ::waitpid(inner, &status, 0);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) {
    AbortPrinter(h_);
    EndDocPrinter(h_);
    GTEST_SKIP() << "no process namespace can be made here (unshare(CLONE_NEWPID) was refused)";
  }
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(EndDocPrinter(h_)) << KrtSpoolerLastFailure();
  EXPECT_EQ(Slurp(out), "spooled");
  EXPECT_EQ(SpoolFiles(), 0u);
}

// Where a job went is told only to a job note that this process or its
// parent made for its jobs (a spool file named for it): one named by an
// environment the user inherited, anywhere else, is left as it is, for
// every kind of output.
TEST_F(Safety, OnlyAJobNoteMadeForTheJobsProcessIsTold) {
  const std::string spool = KrtStateDir("spool"), out = dir_ + "/jobs";
  fs::create_directories(out);
  SetPort("dir:" + out);
  const pid_t other = ::fork();  // a live process of no kin to the job
  ASSERT_GE(other, 0);
  if (other == 0) {
    ::sleep(30);
    ::_exit(0);
  }
  const std::string self = std::to_string(::getpid());
  const struct {
    std::string note;
    bool told;
  } cases[] = {
      {dir_ + "/inherited.note", false},
      {spool + "/" + std::to_string(other) + "-jobnote-a.spl", false},
      {spool + "/" + self + "-stdout-a.spl", false},
      {spool + "/" + self + "-jobnote-a.spl", true},
      {spool + "/" + std::to_string(::getppid()) + "-jobnote-a.spl", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    Put(c.note, "");
    ::setenv("KRT_JOB_NOTE", c.note.c_str(), 1);
    EXPECT_TRUE(RunJob(h_, "to the port")) << KrtSpoolerLastFailure();
    EXPECT_TRUE(RunJob(h_, "to a file", dir_ + "/o.prn")) << KrtSpoolerLastFailure();
    ::unsetenv("KRT_JOB_NOTE");
    EXPECT_EQ(Slurp(c.note).empty(), !c.told) << Slurp(c.note);
    ::unlink(c.note.c_str());
  }
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  EXPECT_EQ(SpoolFiles(), 0u);
}

TEST_F(Safety, PlantedLinksDoNotLeadWritesOutOfTheFolder) {
  // A link in place of the settings' temporary or of the printer's files
  // must not make a settings change write through it.
  const std::string victim = dir_ + "/victim";
  Put(victim, "untouched");
  for (const char* name : {"/printer.ini.tmp1", "/devmode.bin.tmp-x", "/lock"}) {
    std::string at = Folder() + name;
    ::unlink(at.c_str());
    ::symlink(victim.c_str(), at.c_str());
  }
  ClosePrinter(h_);
  h_ = nullptr;
  // The lock is a link: the change is refused, the victim untouched.
  EXPECT_FALSE(KrtCreatePrinter(name_.c_str(), "ZARVO KRT-4100 Advanced", "file:/tmp/elsewhere.prn"));
  EXPECT_EQ(Slurp(victim), "untouched");
  ::unlink((Folder() + "/lock").c_str());
  EXPECT_TRUE(KrtCreatePrinter(name_.c_str(), "ZARVO KRT-4100 Advanced", ("file:" + dir_ + "/p.prn").c_str()));
  EXPECT_EQ(Slurp(victim), "untouched");
  struct stat st;
  ASSERT_EQ(::lstat((Folder() + "/printer.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);

  // A spool folder that is a link is refused, not written through.
  const std::string spool = KrtStateRoot() + "/spool";
  fs::rename(spool, spool + ".real");
  fs::create_directory_symlink(spool + ".real", spool);
  h_ = Open(name_);
  ASSERT_NE(h_, nullptr);
  EXPECT_FALSE(RunJob(h_, "x"));
  fs::remove(spool);
  fs::rename(spool + ".real", spool);
}

TEST_F(Safety, PrinterFolderThatIsALinkTakesNoWrite) {
  // The printer's folder swapped for a link to a copy elsewhere: settings
  // changes are refused and nothing lands in the folder it points to.
  ClosePrinter(h_);
  h_ = nullptr;
  const std::string outside = dir_ + "/outside";
  fs::copy(Folder(), outside, fs::copy_options::recursive);
  fs::remove_all(Folder());
  fs::create_directory_symlink(outside, Folder());
  auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(outside)) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = listing();
  h_ = Open(name_);
  if (h_) {
    std::u16string value = u"QVDeviceMode";
    BYTE data[16] = {1, 2, 3};
    EXPECT_NE(SetPrinterDataW(h_, value.data(), REG_BINARY, data, sizeof data), static_cast<DWORD>(ERROR_SUCCESS));
    std::u16string perm = u"QVPermission";
    EXPECT_NE(SetPrinterDataW(h_, perm.data(), REG_BINARY, data, 4), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_NE(std::string(KrtSpoolerLastFailure()).find(Folder()), std::string::npos) << KrtSpoolerLastFailure();
  }
  EXPECT_FALSE(KrtCreatePrinter(name_.c_str(), "ZARVO KRT-4100 Advanced", "file:/tmp/elsewhere.prn"));
  EXPECT_EQ(listing(), before);
  if (h_) ClosePrinter(h_);
  h_ = nullptr;
  fs::remove(Folder());
  fs::remove_all(outside);
}

// A spool folder made read-only while a job runs: the job still reaches its
// file (copied, as the spool file cannot be moved out), the spool file is
// emptied and the folder that refused is named. Run in a child on a state
// folder of its own, as another user when the test runs as root (who is
// not held by a folder's mode).
TEST_F(Safety, ReadOnlySpoolFolderIsNamedAndItsFileEmptied) {
  // A folder another user can reach (the test's own may lie under a home
  // folder only its owner can enter).
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/krt-roXXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr) << tmpl;
  ::chmod(tmpl.c_str(), 0755);
  const std::string root = tmpl + "/state", spool = root + "/spool", out = tmpl + "/out/x.prn";
  const std::string err = tmpl + "/stderr";
  fs::create_directories(root);
  fs::create_directories(tmpl + "/out");
  const std::string job(1 << 20, 'j');
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || ::dup2(fd, 2) < 0) _exit(10);
    if (::geteuid() == 0) {
      for (const auto& e : fs::recursive_directory_iterator(tmpl)) (void)!::chown(e.path().c_str(), 65534, 65534);
      if (::chown(tmpl.c_str(), 65534, 65534) != 0 ||
          ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
        _exit(11);
    }
    ::setenv("KRT_ROOT", root.c_str(), 1);
    KrtSpoolerSetAdministrator(TRUE);
    if (!KrtCreatePrinter("Read only", "ZARVO KRT-4100 Advanced", nullptr)) _exit(12);
    HANDLE h = Open("Read only");
    if (!h) _exit(13);
    std::u16string doc = u"job", o = W(out);
    DOC_INFO_1W di{doc.data(), o.data(), nullptr};
    if (!StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di))) _exit(14);
    DWORD written = 0;
    if (!WritePrinter(h, const_cast<char*>(job.data()), static_cast<DWORD>(job.size()), &written)) _exit(15);
    if (::chmod(spool.c_str(), 0555) != 0) _exit(16);
    const bool ended = EndDocPrinter(h);
    ClosePrinter(h);
    _exit(ended ? 0 : 17);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(spool.c_str(), 0755);
  const std::string said = Slurp(err);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;
  EXPECT_TRUE(Slurp(out) == job) << "the job did not reach its file whole: " << said;
  uintmax_t left = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(spool, ec)) left += e.file_size();
  EXPECT_EQ(left, 0u);
  EXPECT_NE(said.find(spool + ": Permission denied"), std::string::npos) << said;
  fs::remove_all(tmpl, ec);
}

TEST_F(Safety, ReadersRefuseWhatIsNoFileOfItsKind) {
  // A held devmode that is a pipe, a link to an endless device or far too
  // large is refused at once; the printer still opens and prints.
  const std::string dm = Folder() + "/devmode.bin";
  struct Case {
    const char* what;
    bool (*make)(const std::string&);
  } cases[] = {
      {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
      {"link to /dev/zero", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }},
      {"huge", [](const std::string& p) {
         int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
         bool ok = fd >= 0 && ::ftruncate(fd, 1LL << 32) == 0;
         if (fd >= 0) ::close(fd);
         return ok;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(dm.c_str());
    if (!c.make(dm)) continue;
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(h_, 2, nullptr, 0, &needed));
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterW(h_, 2, buf.data(), needed, &needed));
    EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pDevMode, nullptr);
    EXPECT_TRUE(RunJob(h_, "prints"));
  }
  ::unlink(dm.c_str());

  // Damaged settings fail the open naming the file; they are not replaced
  // by a new printer with the default port.
  ClosePrinter(h_);
  h_ = nullptr;
  Put(Folder() + "/printer.ini", "garbage\n");
  EXPECT_EQ(Open(name_), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
  EXPECT_NE(std::string(KrtSpoolerLastFailure()).find("printer.ini"), std::string::npos);
  EXPECT_EQ(Slurp(Folder() + "/printer.ini"), "garbage\n");
  EXPECT_FALSE(KrtCreatePrinter(name_.c_str(), "ZARVO KRT-4100 Advanced", nullptr));
  EXPECT_EQ(Slurp(Folder() + "/printer.ini"), "garbage\n");
}

// A lock or the forms database that is no plain file (a pipe, a folder or
// a link planted there) is named with what it is. A lock is needed only to
// change or make something: an existing printer that reads as asked is
// taken as it is, and printers are made under the state folder's lock on
// every road, through AddPrinterW, KrtCreatePrinter or a model's first open.
TEST_F(Safety, LocksAndFormsThatAreNoPlainFileAreNamedWithTheirKind) {
  const std::string root = KrtStateRoot(), victim = dir_ + "/victim";
  Put(victim, "untouched");
  const std::string port = "file:" + dir_ + "/port.prn", other = "file:" + dir_ + "/other.prn";
  const char* const model = "ZARVO KRT-4100 Advanced";
  std::u16string fresh = u"Safety made under a lock", driver = W(model);
  PRINTER_INFO_2W added{};
  added.pPrinterName = fresh.data();
  added.pDriverName = driver.data();
  const auto clear = ClearPlanted;
  for (const PlantedKind& k : kPlantedKinds) {
    SCOPED_TRACE(k.is);
    // The printer's own lock.
    const std::string lock = Folder() + "/lock";
    clear(lock);
    ASSERT_TRUE(k.plant(lock, victim));
    EXPECT_TRUE(KrtCreatePrinter(name_.c_str(), model, port.c_str())) << KrtSpoolerLastFailure();
    EXPECT_FALSE(KrtCreatePrinter(name_.c_str(), model, other.c_str()));
    EXPECT_EQ(std::string(KrtSpoolerLastFailure()), lock + ": " + k.is);
    // Every change of the printer is refused so: its port, its data.
    std::u16string otherPort = W(other), value = u"Safety value";
    PRINTER_INFO_2W ported{};
    ported.pPortName = otherPort.data();
    EXPECT_FALSE(SetPrinterW(h_, 2, reinterpret_cast<LPBYTE>(&ported), 0));
    EXPECT_EQ(std::string(KrtSpoolerLastFailure()), lock + ": " + k.is);
    DWORD data = 1;
    EXPECT_NE(SetPrinterDataW(h_, value.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&data), sizeof data),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(std::string(KrtSpoolerLastFailure()), lock + ": " + k.is);
    clear(lock);

    // The lock printers are made under.
    const std::string adding = root + "/printers.lock";
    clear(adding);
    ASSERT_TRUE(k.plant(adding, victim));
    EXPECT_TRUE(KrtCreatePrinter(name_.c_str(), model, port.c_str())) << KrtSpoolerLastFailure();
    KrtDeletePrinter("Safety made under a lock");
    EXPECT_FALSE(KrtCreatePrinter("Safety made under a lock", model, nullptr));
    EXPECT_EQ(std::string(KrtSpoolerLastFailure()), adding + ": " + k.is);
    EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&added)), nullptr);
    EXPECT_EQ(std::string(KrtSpoolerLastFailure()), adding + ": " + k.is);
    KrtDeletePrinter("ZARVO KRT-T2200 Advanced");
    EXPECT_EQ(Open("ZARVO KRT-T2200 Advanced"), nullptr);
    EXPECT_EQ(std::string(KrtSpoolerLastFailure()), adding + ": " + k.is);
    EXPECT_FALSE(fs::exists(root + "/printers/" + KrtEscapeFileName("safety made under a lock")));
    clear(adding);

    // The forms database's lock: a change is refused, the forms still read.
    const std::string formsLock = root + "/forms.lock";
    clear(formsLock);
    ASSERT_TRUE(k.plant(formsLock, victim));
    std::u16string form = u"Safety form";
    FORM_INFO_1W fi{0, form.data(), {100000, 100000}, {0, 0, 100000, 100000}};
    EXPECT_FALSE(AddFormW(h_, 1, reinterpret_cast<LPBYTE>(&fi)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(std::string(KrtSpoolerLastFailure()), formsLock + ": " + k.is);
    std::u16string letter = u"Letter";
    EXPECT_FALSE(DeleteFormW(h_, letter.data()));
    EXPECT_EQ(std::string(KrtSpoolerLastFailure()), formsLock + ": " + k.is);
    DWORD needed = 0, returned = 0;
    EnumFormsW(h_, 1, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buf(needed);
    EXPECT_TRUE(EnumFormsW(h_, 1, buf.data(), needed, &needed, &returned));
    clear(formsLock);

    // The database itself: the standard forms, and why.
    const std::string forms = root + "/forms", saved = forms + ".saved";
    ::rename(forms.c_str(), saved.c_str());
    ASSERT_TRUE(k.plant(forms, victim));
    needed = returned = 0;
    EnumFormsW(h_, 1, nullptr, 0, &needed, &returned);
    buf.assign(needed, 0);
    EXPECT_TRUE(EnumFormsW(h_, 1, buf.data(), needed, &needed, &returned));
    EXPECT_GT(returned, 40u);
    EXPECT_EQ(std::string(KrtSpoolerLastFailure()), forms + ": " + k.is);
    clear(forms);
    ::rename(saved.c_str(), forms.c_str());
  }
  EXPECT_EQ(Slurp(victim), "untouched");
  EXPECT_TRUE(KrtCreatePrinter("Safety made under a lock", model, nullptr)) << KrtSpoolerLastFailure();
  KrtDeletePrinter("Safety made under a lock");
}

TEST_F(Safety, FormsDatabaseWithoutAValidLineGivesTheStandardForms) {
  // Reported, and printing goes on with the standard forms; the damaged
  // file is kept for whoever mends it.
  const std::string forms = KrtStateRoot() + "/forms";
  const std::string saved = Slurp(forms);
  Put(forms, "no form here\n");
  DWORD needed = 0, returned = 0;
  EXPECT_FALSE(EnumFormsW(h_, 1, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumFormsW(h_, 1, buf.data(), needed, &needed, &returned));
  EXPECT_GT(returned, 40u);
  EXPECT_EQ(Slurp(forms), "no form here\n");
  EXPECT_TRUE(RunJob(h_, "prints"));
  if (!saved.empty()) Put(forms, saved);
  else fs::remove(forms);
}

TEST_F(Safety, HeldDevmodeWithTinyPublicPartNarrowsSafely) {
  // dmSize below the narrow record's own size field, with a large private
  // part: refused as damaged, so the narrowing never runs past its block.
  std::vector<BYTE> dm(30 + 2000, 0x41);
  WORD size = 30, extra = 2000;
  std::memcpy(dm.data() + 68, &size, 2);
  std::memcpy(dm.data() + 70, &extra, 2);
  Put(Folder() + "/devmode.bin", std::string(dm.begin(), dm.end()));
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterA(h_, 2, nullptr, 0, &needed));
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterA(h_, 2, buf.data(), needed, &needed));
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2A*>(buf.data())->pDevMode, nullptr);

  // A string value of no characters reads back empty.
  char value[] = "Empty";
  ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"Empty"), REG_SZ, nullptr, 0), static_cast<DWORD>(ERROR_SUCCESS));
  DWORD type = 0;
  BYTE out[8];
  EXPECT_EQ(GetPrinterDataA(h_, value, &type, out, sizeof out, &needed), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(needed, 0u);
}

TEST_F(Safety, ConcurrentRunsLoseNoSettingsChange) {
  // Processes that print (which creates the printer if needed) and processes
  // that change the port run at once: the last port set is the one kept.
  ClosePrinter(h_);
  h_ = nullptr;
  std::vector<pid_t> kids;
  for (int k = 0; k < 8; ++k) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < 8; ++i) {
        if (k % 2 == 0) {
          ok = KrtCreatePrinter(name_.c_str(), "ZARVO KRT-4100 Advanced", nullptr) && ok;
        } else {
          std::string port = "file:" + dir_ + "/p" + std::to_string(k) + "-" + std::to_string(i) + ".prn";
          ok = KrtCreatePrinter(name_.c_str(), "ZARVO KRT-4100 Advanced", port.c_str()) && ok;
        }
      }
      ::_exit(ok ? 0 : 1);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Each changer's last change: one of them is what the file holds, and the
  // file was never rewritten by a run that only prints.
  std::string ini = Slurp(Folder() + "/printer.ini");
  bool last = false;
  for (int k = 1; k < 8; k += 2)
    last = last || ini.find("port=file:" + dir_ + "/p" + std::to_string(k) + "-7.prn\n") != std::string::npos;
  EXPECT_TRUE(last) << ini;
}

}  // namespace
