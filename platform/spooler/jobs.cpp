// Raw print jobs: spooled to a file while they run and handed to the output
// file or the printer's port when they end.
#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "platform/base/cleanup.h"
#include "platform/base/codepage.h"
#include "platform/base/environment.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/base/say.h"
#include "platform/base/statefile.h"
#include "platform/spooler/spool_internal.h"
#include "platform/spooler/umpdstage.h"

namespace krtspl {

struct Job {
  DWORD id = 0;
  std::string spool_path;
  int fd = -1;
  int hold = -1;            // holds the spool file's lock while the job lives (KrtHoldFile)
  std::string output_file;  // native path, or empty for the port
  std::string port;         // the job's own port, or empty for the printer's
  std::string doc_name;     // UTF-8, as StartDocPrinter got it
  std::string data_type;
  bool has_data_type = false;
  DWORD bytes = 0;          // taken by WritePrinter
  DWORD writes = 0;         // WritePrinter calls that succeeded
  DWORD queued = 0;         // bytes handed to the disk's writeback so far
  bool in_page = false;
  bool cancelled = false;  // aborted: further calls fail until EndDocPrinter
  // A write that failed loses the job: nothing of it is delivered.
  DWORD failed = ERROR_SUCCESS;
  std::string failure;
  UmpdStage* umpd = nullptr;  // the printer's user-mode driver module, when it names one
};

namespace {

std::atomic<DWORD> g_next_job{1};
constexpr DWORD kWritebackStep = 1u << 20;
LONG g_fail_after = 0;     // guarded by Lock()
int g_fail_errno = EIO;    // guarded by Lock()
DWORD g_short_write = 0;   // guarded by Lock()
LONG g_fail_start = 0;     // guarded by Lock()

// The jobs this process delivered, oldest first, at most kFinishedKept.
constexpr size_t kFinishedKept = 256;
std::vector<KRT_FINISHED_JOB>& Finished() {  // guarded by Lock()
  static std::vector<KRT_FINISHED_JOB> jobs;
  return jobs;
}

// The jobs this process ended that failed, oldest first, as many.
std::vector<KRT_FAILED_JOB>& FailedJobs() {  // guarded by Lock()
  static std::vector<KRT_FAILED_JOB> jobs;
  return jobs;
}

void CopyCut(char* to, size_t cap, const std::string& from) {
  const size_t n = std::min(cap - 1, from.size());
  std::memcpy(to, from.data(), n);
  to[n] = 0;
}

// A spool file "<pid>-<kind>-XXXXXX.spl" of the state folder's spool
// folder that this process, or the process that started it, made.
bool OwnSpoolFile(const std::string& path, const char* kind) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || KrtResolvedPath(path.substr(0, slash)) != KrtResolvedPath(KrtStateDir("spool")))
    return false;
  const char* name = path.c_str() + slash + 1;
  char* end = nullptr;
  const long pid = std::strtol(name, &end, 10);
  const size_t kindLength = std::strlen(kind);
  if (end == name || *end != '-' || std::strncmp(end + 1, kind, kindLength) != 0 || end[1 + kindLength] != '-' ||
      path.size() < 4 || path.compare(path.size() - 4, 4, ".spl") != 0)
    return false;
  return pid > 0 && (pid == ::getpid() || pid == ::getppid());
}

// A process that has a job printed by another it starts (the Windows 95
// road's replay program) learns where the job went from its job note:
// KRT_JOB_NOTE names it, and only a note that the process itself, or the
// process that started it, made for its jobs is written to: a regular
// file of this user that is there, in the state folder's spool folder,
// named "<pid>-jobnote-XXXXXX.spl" by that process. A note named in an
// environment the user inherited names no such file of a live parent, and
// is left alone. Each name is added whole, ended by a NUL, never through a
// link.
bool OwnJobNote(const std::string& note) { return OwnSpoolFile(note, "jobnote"); }

void TellJobNote(const std::string& output) {
  const char* note = std::getenv("KRT_JOB_NOTE");
  if (!note || !*note || output.empty() || !OwnJobNote(note)) return;
  struct stat st;
  const int fd = KrtOpenPlainFileAs(note, O_WRONLY | O_APPEND, 0, &st, nullptr);
  if (fd < 0) return;
  if (st.st_uid == ::geteuid()) {
    const std::string record = output + '\0';
    if (!KrtWriteAll(fd, reinterpret_cast<const BYTE*>(record.data()), record.size()))
      KrtSay("%s: %s; where the job went is not told there\n", note, KrtErrnoText(errno).c_str());
  }
  ::close(fd);
}

void NoteFinished(const Printer* p, const Job* j, const std::string& output) {
  KRT_FINISHED_JOB f{};
  f.id = j->id;
  CopyCut(f.outputFile, sizeof f.outputFile, output);
  TellJobNote(output);
  CopyCut(f.printer, sizeof f.printer, p->name);
  CopyCut(f.docName, sizeof f.docName, j->doc_name);
  CopyCut(f.dataType, sizeof f.dataType, j->data_type);
  f.hasDataType = j->has_data_type ? TRUE : FALSE;
  f.bytes = j->bytes;
  f.writes = j->writes;
  std::vector<KRT_FINISHED_JOB>& v = Finished();
  if (v.size() >= kFinishedKept) v.erase(v.begin());
  v.push_back(f);
}

void NoteFailed(const Printer* p, const Job* j, DWORD err) {
  KRT_FAILED_JOB f{};
  f.id = j->id;
  CopyCut(f.printer, sizeof f.printer, p->name);
  CopyCut(f.docName, sizeof f.docName, j->doc_name);
  CopyCut(f.why, sizeof f.why, !LastFailure().empty() ? LastFailure() : std::string(KrtErrorText(err)));
  std::vector<KRT_FAILED_JOB>& v = FailedJobs();
  if (v.size() >= kFinishedKept) v.erase(v.begin());
  v.push_back(f);
}

std::string Parent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void CloseSpool(Job* j) {
  AbortUmpdStage(j->umpd);
  j->umpd = nullptr;
  if (j->fd >= 0) ::close(j->fd);
  j->fd = -1;
  // The lock goes with the file, not before: a sweep meanwhile would take
  // the file for a dead job's.
  const int hold = j->hold;
  j->hold = -1;
  if (!j->spool_path.empty()) {
    // A spool folder that no longer lets its files go (made read-only
    // meanwhile) keeps the file: its bytes go at least, and the folder that
    // refused is named.
    if (::unlink(j->spool_path.c_str()) != 0 && errno != ENOENT) {
      const int err = errno;
      const bool emptied = ::truncate(j->spool_path.c_str(), 0) == 0;
      KrtSay("%s: %s; the job's spool file %s %s\n", Parent(j->spool_path).c_str(), KrtErrnoText(err).c_str(),
             j->spool_path.c_str(), emptied ? "is emptied but stays" : "stays");
    }
    KrtCleanupName(j->spool_path.c_str(), FALSE, FALSE);
  }
  if (hold >= 0) ::close(hold);
  j->spool_path.clear();
}

int PortTimeoutMs() { return KrtEnvTimeoutMs("KRT_PORT_TIMEOUT", 30000, 3600); }

long long NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Waits for fd to become ready for events until deadline (ms on the
// monotonic clock); false on timeout.
bool WaitFor(int fd, short events, long long deadline_ms) {
  for (;;) {
    long long left = deadline_ms - NowMs();
    if (left <= 0) return false;
    pollfd pf{fd, events, 0};
    int r = ::poll(&pf, 1, static_cast<int>(std::min(left, 60000LL)));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return true;  // the call that follows says why
  }
}

// Writes all n bytes to fd, which does not block (a pipe or a device): a
// reader that takes nothing for timeout ms, counted from *at, the last
// time it took some, fails the write with ETIMEDOUT. false with errno set.
bool WriteAllTaking(int fd, const BYTE* p, size_t n, int timeout, long long* at) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<size_t>(w);
      *at = NowMs();
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) return false;
    if (!WaitFor(fd, POLLOUT, *at + timeout)) {
      errno = ETIMEDOUT;
      return false;
    }
  }
  return true;
}

// Copies the spool file into fd; with timeout_ms >= 0 fd does not block,
// and a reader that takes nothing for that long fails the copy (*err
// ETIMEDOUT). false with *err set; *in_err tells that the spool file
// failed, not the target.
bool CopySpool(const std::string& spool, int out, int* err, bool* in_err, int timeout_ms = -1) {
  *in_err = false;
  int in = ::open(spool.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) {
    *err = errno;
    *in_err = true;
    return false;
  }
  BYTE buf[65536];
  bool ok = true;
  long long at = NowMs();
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = errno;
      *in_err = true;
      ok = false;
    }
    if (n <= 0) break;
    const bool wrote = timeout_ms >= 0 ? WriteAllTaking(out, buf, static_cast<size_t>(n), timeout_ms, &at)
                                       : KrtWriteAll(out, buf, static_cast<size_t>(n));
    if (!wrote) {
      *err = errno;
      ok = false;
      break;
    }
  }
  ::close(in);
  return ok;
}

bool CopyFailed(const std::string& spool, const std::string& target, int err, bool in_err) {
  NoteErrno(in_err ? spool : target, err);
  SetLastError(KrtErrorFromErrno(err));
  return false;
}

bool Failed(const std::string& what, int err) {
  NoteErrno(what, err);
  SetLastError(KrtErrorFromErrno(err));
  return false;
}

// Seconds as a message gives them: "3", "0.5".
std::string SecondsText(int ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", ms / 1000.0);
  return text;
}

// Into a device or pipe that is already there: written straight, never
// replaced. Neither the open nor the writes wait on a reader for good: a
// pipe without one is refused at once, and one whose reader takes nothing
// for the port timeout fails the job, as a printer on a socket that takes
// nothing does.
bool WriteInto(const std::string& spool, const std::string& target) {
  int out = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (out < 0) return Failed(target, errno);
  const int timeout = PortTimeoutMs();
  int err = 0;
  bool in_err = false;
  bool ok = CopySpool(spool, out, &err, &in_err, timeout);
  if (::close(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok && !in_err && err == ETIMEDOUT) {
    NoteFailure(target + ": its reader took nothing for " + SecondsText(timeout) + " s (timed out; KRT_PORT_TIMEOUT)");
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  return ok || CopyFailed(spool, target, err, in_err);
}

// The spool file itself made the output when it lies on the target's file
// system: given the mode, synced and renamed into place, so the job's bytes
// are not copied once more. False with *tried false when it lies elsewhere
// (then a copy is made), with *tried true when it failed.
bool MoveSpool(const std::string& spool, const std::string& target, mode_t mode, bool* tried) {
  *tried = false;
  int in = ::open(spool.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return false;
  struct stat ss, ts;
  const bool here = ::fstat(in, &ss) == 0 && S_ISREG(ss.st_mode) && ::stat(Parent(target).c_str(), &ts) == 0 &&
                    ss.st_dev == ts.st_dev;
  if (!here) {
    ::close(in);
    return false;
  }
  int err = 0;
  if (::fchmod(in, mode) != 0 || ::fsync(in) != 0) err = errno;
  if (::close(in) != 0 && !err) err = errno;
  if (!err && ::rename(spool.c_str(), target.c_str()) == 0) return true;
  if (!err && errno == EXDEV) return false;  // another mount of the same device
  // The spool folder, not the target's, may refuse to let the file go (made
  // read-only meanwhile): the job is copied instead.
  if (!err && (errno == EACCES || errno == EPERM || errno == EROFS) && ::access(Parent(spool).c_str(), W_OK) != 0)
    return false;
  *tried = true;
  return Failed(target, err ? err : errno);
}

// A new file made whole beside target and renamed into place with the mode
// it is to have: the spool file itself where it can be, else a copy.
bool WriteReplacing(const std::string& spool, const std::string& target, mode_t mode) {
  bool tried = false;
  if (MoveSpool(spool, target, mode, &tried) || tried) return !tried;
  std::string tmp;
  int out = KrtCreateTempBeside(target, 0600, &tmp);
  if (out < 0) return Failed(target, errno);
  int err = 0;
  bool in_err = false;
  bool ok = CopySpool(spool, out, &err, &in_err);
  if (ok && ::fchmod(out, mode) != 0) err = errno, ok = false;
  if (ok && ::fsync(out) != 0) err = errno, ok = false;
  if (::close(out) != 0 && ok) err = errno, ok = false;
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno, ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    return CopyFailed(spool, target, err, in_err);
  }
  return true;
}

// The stdout job's own file (krtprint's "-o -") is the one spool file a
// job is delivered into.
constexpr char kStdoutJobKind[] = "stdout";

// Why no job may go to what is at path (st: what is there, null for
// nothing yet), "" when one may: it is, or lies in, a file or folder the
// package keeps, known by identity rather than by name.
std::string PackagePartFault(const std::string& path, const struct stat* st) {
  return OwnSpoolFile(path, kStdoutJobKind) ? "" : KrtPackagePartFault(path, st);
}

// True, the failure noted, when the job may not go to target.
bool KeptPartRefused(const std::string& target, const struct stat* st) {
  const std::string fault = PackagePartFault(target, st);
  if (fault.empty()) return false;
  NoteFailure(target + ": " + fault);
  SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

// The job's bytes go to the file. What is at the path is never swapped for
// something else: a device or pipe is written into, a link is written
// through to its file, a file the user may not write is refused, and only a
// new or regular file gets the job by write-then-rename. No folder is made
// for it: one that is not there fails the job, as a mistyped path must not
// leave new folders behind.
bool DeliverFile(const std::string& spool, const std::string& target, std::string* output) {
  if (target.empty()) return Failed("output file", ENOENT);
  *output = target;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (KeptPartRefused(target, &st)) return false;
    if (S_ISDIR(st.st_mode)) return Failed(target, EISDIR);
    if (!S_ISREG(st.st_mode)) return WriteInto(spool, target);
    // Write protection holds for every user here, the administrator too.
    if (::access(target.c_str(), W_OK) != 0) return Failed(target, errno);
    if ((st.st_mode & 0222) == 0) return Failed(target, EACCES);
    std::string real = KrtResolvedPath(target);
    if (real.empty()) return Failed(target, ENOENT);
    return WriteReplacing(spool, real, st.st_mode & 07777);
  }
  if (errno != ENOENT) return Failed(target, errno);
  struct stat lst;
  if (::lstat(target.c_str(), &lst) == 0) return Failed(target, ENOENT);  // a link to nothing
  if (KeptPartRefused(target, nullptr)) return false;
  return WriteReplacing(spool, target, 0644);
}

// A port path that is not absolute is taken under the state root.
std::string PortPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  return KrtStateRoot() + "/" + path;
}

bool Within(const std::string& path, const std::string& folder) {
  return path == folder || folder == "/" || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                                              path[folder.size()] == '/');
}

// The folder the package itself delivers jobs to (a new printer's port).
std::string StateOutput() { return KrtStateRoot() + "/output"; }

// A file name "<pid>-<kind>-....spl" ("<pid>-<anything>.spl" for no kind)
// that no process of that id here owns: perhaps a file a job of a process
// that is gone left. Whether it is, only its lock tells (KrtHoldFile): the
// process may be of another process namespace or host.
bool DeadProcessFile(const char* name, const char* kind) {
  char* end = nullptr;
  const long pid = std::strtol(name, &end, 10);
  if (end == name || *end != '-' || pid <= 0) return false;
  const size_t len = std::strlen(name);
  if (len < 4 || std::strcmp(name + len - 4, ".spl") != 0) return false;
  if (kind && (std::strncmp(end + 1, kind, std::strlen(kind)) != 0 || end[1 + std::strlen(kind)] != '-')) return false;
  return pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The number of a file name "job<N>.prn" or "job<N>-<k>.prn", else 0.
unsigned long long JobNumber(const char* name) {
  if (std::strncmp(name, "job", 3) != 0) return 0;
  char* end = nullptr;
  unsigned long long n = std::strtoull(name + 3, &end, 10);
  if (end == name + 3 || (std::strcmp(end, ".prn") != 0 && *end != '-')) return 0;
  return n;
}

// A job's file is made whole under a name of its process,
// "<pid>-job-XXXXXX.spl", before it is linked in as its job<N>.prn: one
// that a killed job left is removed by the next job on the folder.
constexpr char kDirJobKind[] = "job";

// One new file per job, numbered on from the highest number in the folder,
// so jobs from any number of processes never meet; an existing file is
// never overwritten. The folder must be there, unless it is the package's
// own output folder, which is made.
bool DeliverDir(const std::string& spool, const std::string& named, std::string* output) {
  struct stat st;
  // The output folder, however it is named (a trailing slash, a link to
  // it or to the state folder), is made and taken as itself.
  std::string dir = named;
  if (KrtResolvedAsFar(dir) == KrtResolvedAsFar(StateOutput())) {
    dir = StateOutput();
    if (!KrtMakeStateDirs(dir)) return Failed(dir, errno);
  } else if (::lstat(dir.c_str(), &st) != 0) {
    return Failed(dir, errno);
  } else if (!S_ISDIR(st.st_mode)) {
    return Failed(dir, S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR);
  }
  if (::stat(dir.c_str(), &st) == 0 && KeptPartRefused(dir, &st)) return false;
  unsigned long long top = 0;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      top = std::max(top, JobNumber(e->d_name));
      if (DeadProcessFile(e->d_name, kDirJobKind)) KrtRemoveUnheldFile(::dirfd(d), e->d_name);
    }
    ::closedir(d);
  }
  // Numbers never wrap round to ones an older job may hold.
  if (top == ULLONG_MAX) {
    NoteFailure(dir + ": no job number is left after job" + std::to_string(top) + ".prn");
    SetLastError(ERROR_FILE_EXISTS);
    return false;
  }
  // The file holds its lock until it is linked in and its name gone: a job
  // on the folder from another process namespace or host leaves it be.
  std::string tmp = dir + "/" + std::to_string(::getpid()) + "-" + kDirJobKind + "-XXXXXX.spl";
  int hold = -1;
  bool made = false;
  const int out = KrtMakeHeldFile(&tmp, true, &hold, &made);
  if (out < 0) {
    const int e = errno;
    return Failed(made ? tmp : dir, e);
  }
  KrtCleanupName(tmp.c_str(), FALSE, TRUE);
  int err = 0;
  bool in_err = false;
  bool ok = CopySpool(spool, out, &err, &in_err);
  if (ok && ::fchmod(out, 0644) != 0) err = errno, ok = false;
  if (ok && ::fsync(out) != 0) err = errno, ok = false;
  if (::close(out) != 0 && ok) err = errno, ok = false;
  const auto drop = [&tmp, hold] {
    ::unlink(tmp.c_str());
    KrtCleanupName(tmp.c_str(), FALSE, FALSE);
    ::close(hold);
  };
  if (!ok) {
    drop();
    return CopyFailed(spool, dir, err, in_err);
  }
  // Another process may take a number between the scan and the link: the
  // next one is tried, a bounded number of times.
  for (int n = 1; n <= 1000 && static_cast<unsigned long long>(n) <= ULLONG_MAX - top; ++n) {
    std::string name = dir + "/job" + std::to_string(top + static_cast<unsigned long long>(n)) + ".prn";
    if (::link(tmp.c_str(), name.c_str()) == 0) {
      drop();
      *output = name;
      return true;
    }
    if (errno != EEXIST) {
      err = errno;
      drop();
      return Failed(name, err);
    }
  }
  drop();
  return Failed(dir, EEXIST);
}

// Bytes sent that the peer has not acknowledged yet, our end of stream
// counted as one once the write side is shut: the send queue (SIOCOUTQ)
// gives just that in one call, where TCP_INFO's unacknowledged count is
// in segments, not bytes.
size_t Unacked(int s) {
  int q = 0;
  return ::ioctl(s, SIOCOUTQ, &q) == 0 && q > 0 ? static_cast<size_t>(q) : 0;
}

// What is known of a failed job's bytes is how many the system took from
// us: how many the printer read of them is not.
bool SocketFailed(const std::string& where, const std::string& why, size_t handed, size_t total, DWORD code) {
  NoteFailure("socket:" + where + ": " + why + " (" + std::to_string(handed) + " of " + std::to_string(total) +
              " bytes handed to the system)");
  SetLastError(code);
  return false;
}

// How long a socket printer has, once the whole job is in the socket's
// buffers, to show that it stopped reading early, before our end is sent.
constexpr int kEarlyCloseGraceMs = 200;

// How often a wait on a socket printer looks whether it took more.
constexpr int kProgressLookMs = 100;

// A socket printer's progress: the port timeout is for a printer that
// takes nothing, however long a slow one takes for the whole job. What it
// took is what its end acknowledged: the bytes sent less those still in
// our send queue. A wait for room in the send buffer says nothing of it.
struct Progress {
  int fd;
  int timeout;      // ms without progress that fail the job
  size_t sent = 0;  // handed to the system
  size_t taken = 0;
  long long at;     // when taken last grew
};

// False once the printer has taken nothing for the timeout.
bool StillTaking(Progress* p) {
  const size_t queued = Unacked(p->fd);
  const size_t taken = p->sent > queued ? p->sent - queued : 0;
  const long long now = NowMs();
  if (taken > p->taken) {
    p->taken = taken;
    p->at = now;
  }
  return now - p->at < p->timeout;
}

// Waits for events, looking at the printer's progress meanwhile: false once
// it took nothing for the timeout.
bool WaitTaking(Progress* p, short events) {
  for (;;) {
    if (!StillTaking(p)) return false;
    if (WaitFor(p->fd, events, std::min(NowMs() + kProgressLookMs, p->at + p->timeout))) return true;
  }
}

// A job that failed is ended with a reset, so that what the system still
// holds of it never reaches the printer: a printer told the job failed
// does not go on to print it.
void ResetConnection(int s) {
  linger off{1, 0};
  ::setsockopt(s, SOL_SOCKET, SO_LINGER, &off, sizeof off);
  ::close(s);
}

// Raw TCP to HOST:PORT ("[v6addr]:port" for IPv6 literals). Success only
// for bytes the printer took: after the job the write side is shut and the
// peer's end of stream awaited; a printer that acknowledged the whole job
// and our end but keeps its side open past the port timeout has printed
// it. A reset, a stall or an end of stream from the printer before ours
// fails the job, and a failed job's connection is reset. Every wait is
// bounded by the port timeout, counted from the printer's last progress.
bool DeliverSocket(const std::string& spool, const std::string& where) {
  std::string host, port;
  if (!SplitHostPort(where, &host, &port)) {
    NoteFailure("socket:" + where + ": not HOST:PORT");
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  struct stat st;
  int in = ::open(spool.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0 || ::fstat(in, &st) != 0) {
    int err = errno;
    if (in >= 0) ::close(in);
    return Failed(spool, err);
  }
  const size_t total = static_cast<size_t>(st.st_size);
  const int timeout = PortTimeoutMs();
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int gai = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &res);
  if (gai != 0) {
    ::close(in);
    return SocketFailed(where, ::gai_strerror(gai), 0, total, ERROR_INVALID_PRINTER_NAME);
  }
  int s = -1, err = ECONNREFUSED;
  for (addrinfo* a = res; a; a = a->ai_next) {
    s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (s < 0) {
      err = errno;
      continue;
    }
    int r = ::connect(s, a->ai_addr, a->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS) {
      if (!WaitFor(s, POLLOUT, NowMs() + timeout)) {
        err = ETIMEDOUT;
      } else {
        socklen_t len = sizeof err;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) r = 0;
      }
    } else if (r != 0) {
      err = errno;
    }
    if (r == 0) break;
    ::close(s);
    s = -1;
  }
  ::freeaddrinfo(res);
  if (s < 0) {
    ::close(in);
    return SocketFailed(where, KrtErrnoText(err), 0, total, KrtErrorFromErrno(err));
  }
  Progress pr{s, timeout, 0, 0, NowMs()};
  bool ok = true;
  std::string why;
  BYTE buf[65536];
  while (ok) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(in);
      ResetConnection(s);
      return Failed(spool, e);
    }
    if (n == 0) break;
    const BYTE* p = buf;
    size_t left = static_cast<size_t>(n);
    while (ok && left > 0) {
      ssize_t w = ::send(s, p, left, MSG_NOSIGNAL);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 && errno == EAGAIN) {
        if (!WaitTaking(&pr, POLLOUT)) {
          ok = false;
          why = "the printer stopped taking data (timed out)";
        }
        continue;
      }
      if (w <= 0) {
        ok = false;
        why = KrtErrnoText(w < 0 ? errno : EIO);
        break;
      }
      p += w;
      left -= static_cast<size_t>(w);
      pr.sent += static_cast<size_t>(w);
    }
  }
  ::close(in);
  // A printer that ended its side before the whole job and our end of it
  // were sent stopped reading early, whatever the kernel buffered for it
  // (a job that fits the socket buffers is all "sent" at once). Once our
  // end is sent its reset can no longer reach us, so it is looked for a
  // moment first: status it sent is dropped, its end of stream or a reset
  // fails the job.
  const long long grace = NowMs() + std::min(timeout, kEarlyCloseGraceMs);
  while (ok) {
    ssize_t r = ::recv(s, buf, sizeof buf, MSG_DONTWAIT);
    if (r > 0) continue;
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno == EAGAIN) {
      if (WaitFor(s, POLLIN | POLLRDHUP, grace)) continue;
      break;
    }
    ok = false;
    why = r == 0 ? "the printer ended the connection before the job's end" : KrtErrnoText(errno);
  }
  bool keptOpen = false;
  if (ok) {
    ::shutdown(s, SHUT_WR);
    // What the printer sends back (status) is read and dropped until its
    // end of stream.
    for (;;) {
      if (!WaitTaking(&pr, POLLIN)) {
        // Many raw-port printers end their side only once the client has:
        // one that acknowledged every byte and our end of the job (the send
        // queue, which counts our end too, is empty) has the job whole, and
        // staying open past the timeout does not make it a failed job.
        // Progress is measured on that same queue, so the two never
        // disagree on what the printer took.
        keptOpen = pr.sent == total && Unacked(s) == 0;
        if (!keptOpen) {
          ok = false;
          why = "the printer did not finish reading the job (timed out)";
        }
        break;
      }
      ssize_t r = ::recv(s, buf, sizeof buf, MSG_DONTWAIT);
      if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (r < 0) {
        ok = false;
        why = KrtErrnoText(errno);
        break;
      }
      if (r == 0) {
        // A reset that came with or after the printer's end of stream
        // means it threw away what it had not read.
        int soerr = 0;
        socklen_t len = sizeof soerr;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &soerr, &len) == 0 && soerr != 0) {
          ok = false;
          why = KrtErrnoText(soerr);
        } else if (Unacked(s)) {
          ok = false;
          why = "the printer closed the connection early";
        }
        break;
      }
    }
  }
  if (!ok) {
    ResetConnection(s);
    return SocketFailed(where, why, pr.sent, total, ERROR_WRITE_FAULT);
  }
  ::close(s);
  if (keptOpen)
    KrtSay("socket:%s: the printer took the whole job (%zu bytes) but kept the connection open; it was "
           "closed after %s s without the printer's end\n",
           where.c_str(), total, SecondsText(timeout).c_str());
  return true;
}

// *output gets the file the job's bytes went to (none for a socket port).
// A port's file or folder is looked at again as the job is delivered: the
// state folder may have changed under a link since the job started, and a
// printer's port may have been written into its settings by hand.
bool Deliver(const Printer* p, const Job* j, std::string* output) {
  if (!j->output_file.empty()) return DeliverFile(j->spool_path, j->output_file, output);
  PrinterInfo info;
  if (j->port.empty() && !LoadInfo(p->folder, &info)) {
    SetLastError(ERROR_FILE_INVALID);
    return false;
  }
  const std::string& port = j->port.empty() ? info.port : j->port;
  if (port.rfind("socket:", 0) == 0) return DeliverSocket(j->spool_path, port.substr(7));
  if (port.rfind("file:", 0) != 0 && port.rfind("dir:", 0) != 0) {
    NoteFailure(p->folder + "/printer.ini: unknown port \"" + port + "\"");
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (const std::string fault = PortPlaceFault(port); !fault.empty()) {
    NoteFailure(port + ": " + fault);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  std::string path = PortPath(port.substr(port.find(':') + 1));
  if (port[0] == 'd') return DeliverDir(j->spool_path, path, output);
  // The package's own output folder is made for a file in it, however it
  // is named; no other.
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  if (KrtResolvedAsFar(folder) == KrtResolvedAsFar(StateOutput())) {
    if (!KrtMakeStateDirs(StateOutput())) return Failed(StateOutput(), errno);
    path = StateOutput() + path.substr(slash);
  }
  return DeliverFile(j->spool_path, path, output);
}

// Spool files of jobs whose process is gone are removed: "<pid>-<job>.spl"
// names the owner, and a file whose lock somebody holds is a live job's.
void RemoveDeadSpoolFiles(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d))
    if (DeadProcessFile(e->d_name, nullptr)) KrtRemoveUnheldFile(::dirfd(d), e->d_name);
  ::closedir(d);
}

DWORD StartDocCommon(HANDLE h, DWORD level, bool has_info, const std::string& output_native, bool output_bad,
                     const std::string& port, const std::string& docname, bool has_datatype,
                     const std::string& datatype) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Printer* p = FromHandleAtLevel(h, level, 1);
  if (!p) return 0;
  if (!has_info || output_bad) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (const char* fault = KrtPortFault(port.c_str()); !port.empty() && *fault) {
    NoteFailure(port + ": " + fault);
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // An output file the package keeps is refused before the job is made,
  // as at its delivery.
  if (!output_native.empty()) {
    struct stat st;
    if (KeptPartRefused(output_native, ::stat(output_native.c_str(), &st) == 0 ? &st : nullptr)) return 0;
  }
  if (g_fail_start > 0 && --g_fail_start == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  if (!datatype.empty() && LowerAscii(datatype) != "raw") {
    SetLastError(ERROR_INVALID_DATATYPE);
    return 0;
  }
  if (p->job && p->job->cancelled) DiscardJob(p);
  if (p->job) {
    SetLastError(ERROR_INVALID_PRINTER_STATE);
    return 0;
  }
  ClearFailure();
  const std::string spool = KrtStateDir("spool");
  if (!KrtMakeStateDirs(spool)) {
    Failed(spool, errno);
    return 0;
  }
  static std::atomic<bool> swept{false};  // once per process, before its first job
  if (!swept.exchange(true)) RemoveDeadSpoolFiles(spool);
  Job* j = new Job;
  j->id = g_next_job++;
  j->output_file = output_native;
  j->port = port;
  j->doc_name = docname;
  j->data_type = datatype;
  j->has_data_type = has_datatype;
  j->spool_path = spool + "/" + std::to_string(::getpid()) + "-" + std::to_string(j->id) + ".spl";
  // A sweep of another process namespace or host may remove the file
  // before it holds its lock: it is then made anew.
  bool made = false;
  j->fd = KrtMakeHeldFile(&j->spool_path, false, &j->hold, &made);
  if (j->fd < 0) {
    const int e = errno;
    Failed(j->spool_path, e);
    j->spool_path.clear();
    delete j;
    return 0;
  }
  KrtCleanupName(j->spool_path.c_str(), FALSE, TRUE);
  bool stageFailed = false;
  j->umpd = OpenUmpdStage(h, p->folder, j->fd, j->spool_path, p->devmode, &stageFailed);
  if (stageFailed) {
    const DWORD err = GetLastError();
    CloseSpool(j);
    delete j;
    SetLastError(err);
    return 0;
  }
  p->job = j;
  return j->id;
}

Job* OpenJob(HANDLE h, Printer** out) {
  Printer* p = FromHandle(h);
  if (!p) return nullptr;
  if (!p->job) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return nullptr;
  }
  if (p->job->cancelled) {
    SetLastError(ERROR_PRINT_CANCELLED);
    return nullptr;
  }
  if (out) *out = p;
  return p->job;
}

}  // namespace

namespace {

// What a file: or dir: port's path is, looked at by identity: a bind
// mount or hard link of a part of the state folder is that part.
std::string IdentityFault(const std::string& port) {
  const std::string path = PortPath(port.substr(port.find(':') + 1));
  struct stat st;
  return PackagePartFault(path, ::stat(path.c_str(), &st) == 0 ? &st : nullptr);
}

}  // namespace

std::string PortPlaceFault(const std::string& port) {
  const size_t colon = port.find(':');
  if (port.rfind("socket:", 0) == 0 || colon == std::string::npos || colon + 1 >= port.size()) return "";
  const std::string path = KrtResolvedAsFar(PortPath(port.substr(colon + 1)));
  const std::string root = KrtResolvedAsFar(KrtStateRoot());
  if (!Within(path, root)) return IdentityFault(port);
  // Only the output folder itself is open to ports: one that is a link
  // (into another part of the state folder, or to a folder above it) opens
  // none of the state folder.
  if (KrtResolvedAsFar(StateOutput()) == root + "/output" && Within(path, root + "/output")) return IdentityFault(port);
  return "a port may not name a file or folder of the state folder " + root + " (its printers' settings, spool "
         "files and the rest the package keeps), only its output folder " + root + "/output";
}

void DiscardJob(Printer* p) {
  if (!p || !p->job) return;
  CloseSpool(p->job);
  delete p->job;
  p->job = nullptr;
}

}  // namespace krtspl

using namespace krtspl;

DWORD StartDocPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  const DOC_INFO_1A* di = reinterpret_cast<const DOC_INFO_1A*>(pDocInfo);
  std::string out, port, doc, dt;
  bool bad = false;
  if (di && di->pOutputFile && *di->pOutputFile) {
    port = KrtAnsiToUtf8(di->pOutputFile);
    if (!KrtNamesPort(port.c_str())) {
      port.clear();
      out = KrtNativePath(static_cast<LPCSTR>(di->pOutputFile));
      bad = out.empty();
    }
  }
  if (di && di->pDocName) doc = KrtAnsiToUtf8(di->pDocName);
  if (di && di->pDatatype) dt = KrtAnsiToUtf8(di->pDatatype);
  return StartDocCommon(hPrinter, Level, di != nullptr, out, bad, port, doc, di && di->pDatatype, dt);
}

DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  const DOC_INFO_1W* di = reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
  std::string out, port, doc, dt;
  bool bad = false;
  if (di && di->pOutputFile && *di->pOutputFile) {
    port = KrtWideToUtf8(di->pOutputFile);
    if (!KrtNamesPort(port.c_str())) {
      port.clear();
      out = KrtNativePath(static_cast<LPCWSTR>(di->pOutputFile));
      bad = out.empty();
    }
  }
  if (di && di->pDocName) doc = KrtWideToUtf8(di->pDocName);
  if (di && di->pDatatype) dt = KrtWideToUtf8(di->pDatatype);
  return StartDocCommon(hPrinter, Level, di != nullptr, out, bad, port, doc, di && di->pDatatype, dt);
}

BOOL StartPagePrinter(HANDLE hPrinter) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Job* j = OpenJob(hPrinter, nullptr);
  if (!j) return FALSE;
  j->in_page = true;
  return TRUE;
}

BOOL EndPagePrinter(HANDLE hPrinter) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Job* j = OpenJob(hPrinter, nullptr);
  if (!j) return FALSE;
  j->in_page = false;
  return TRUE;
}

BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (pcWritten) *pcWritten = 0;
  Job* j = OpenJob(hPrinter, nullptr);
  if (!j) return FALSE;
  if (!pcWritten || (!pBuf && cbBuf)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (j->failed != ERROR_SUCCESS) {
    SetLastError(j->failed);
    return FALSE;
  }
  DWORD take = cbBuf;
  if (g_short_write && take > g_short_write) take = g_short_write;
  int err = 0;
  DWORD umpdErr = ERROR_SUCCESS;
  std::string umpdWhy;
  if (g_fail_after > 0 && --g_fail_after == 0) err = g_fail_errno;
  else if (take && j->umpd && !UmpdStageWrite(j->umpd, static_cast<const BYTE*>(pBuf), take, &umpdErr, &umpdWhy)) {
    j->failed = umpdErr;
    j->failure = umpdWhy;
    NoteFailure(j->failure);
    SetLastError(j->failed);
    return FALSE;
  }
  else if (take && !j->umpd && !KrtWriteAll(j->fd, static_cast<const BYTE*>(pBuf), take)) err = errno;
  if (err) {
    // The job has lost bytes: it fails as a whole, here and at its end.
    j->failed = err == EIO ? static_cast<DWORD>(ERROR_WRITE_FAULT) : KrtErrorFromErrno(err);
    j->failure = KrtFailureText("spool file " + j->spool_path, err);
    NoteFailure(j->failure);
    SetLastError(j->failed);
    return FALSE;
  }
  *pcWritten = take;
  j->bytes += take;
  ++j->writes;
  // The spool file usually becomes the output itself: its bytes start on
  // their way to the disk as the job runs, so the sync at the end has
  // little left to wait for.
  if (j->bytes - j->queued >= kWritebackStep) {
    ::sync_file_range(j->fd, j->queued, j->bytes - j->queued, SYNC_FILE_RANGE_WRITE);
    j->queued = j->bytes;
  }
  return TRUE;
}

BOOL EndDocPrinter(HANDLE hPrinter) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Printer* p = FromHandle(hPrinter);
  if (!p) return FALSE;
  Job* j = p->job;
  if (!j) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return FALSE;
  }
  bool cancelled = j->cancelled;
  DWORD failed = j->failed;
  bool ok = false;
  if (!cancelled && failed == ERROR_SUCCESS) {
    // Delivery syncs what it delivers: the spool file itself where it
    // becomes the output file, else the copy it makes.
    int err = 0;
    if (j->umpd) {
      // What the module still holds goes into the spool file first.
      DWORD umpdErr = ERROR_SUCCESS;
      std::string umpdWhy;
      const bool staged = CloseUmpdStage(j->umpd, &umpdErr, &umpdWhy);
      j->umpd = nullptr;
      if (!staged) {
        failed = umpdErr;
        j->failure = umpdWhy;
      }
    }
    if (::close(j->fd) != 0) err = errno;
    j->fd = -1;
    if (failed != ERROR_SUCCESS) {
      NoteFailure(j->failure);
    } else if (err) {
      failed = KrtErrorFromErrno(err);
      NoteErrno("spool file " + j->spool_path, err);
    } else {
      std::string output;
      ok = Deliver(p, j, &output);
      if (ok) NoteFinished(p, j, output);
      if (!ok) failed = GetLastError() ? GetLastError() : static_cast<DWORD>(ERROR_WRITE_FAULT);
    }
  } else if (failed != ERROR_SUCCESS) {
    NoteFailure(j->failure);
  }
  if (!cancelled && !ok) NoteFailed(p, j, failed);
  if (cancelled || ok) {
    DiscardJob(p);
  } else {
    // The spool file goes at once; the job stays open, ended as if
    // aborted, so a caller that answers the failure with AbortPrinter still
    // finds it.
    CloseSpool(j);
    j->cancelled = true;
  }
  if (cancelled) {
    SetLastError(ERROR_PRINT_CANCELLED);
    return FALSE;
  }
  if (!ok) {
    SetLastError(failed);
    return FALSE;
  }
  return TRUE;
}

BOOL AbortPrinter(HANDLE hPrinter) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Printer* p = FromHandle(hPrinter);
  if (!p) return FALSE;
  if (!p->job) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return FALSE;
  }
  // The spooled bytes go at once; the job stays open (cancelled) so the
  // caller's EndDocPrinter still ends it.
  CloseSpool(p->job);
  p->job->cancelled = true;
  return TRUE;
}

void KrtSpoolerFailWriteAfter(LONG n) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  g_fail_after = n > 0 ? n : 0;
}

void KrtSpoolerFailStartDocAfter(LONG n) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  g_fail_start = n > 0 ? n : 0;
}

void KrtSpoolerRemoveDeadSpoolFiles(void) { RemoveDeadSpoolFiles(KrtStateDir("spool")); }

void KrtSpoolerFailWriteErrno(int err) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  g_fail_errno = err > 0 ? err : EIO;
}

void KrtSpoolerSetShortWrite(DWORD max_bytes) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  g_short_write = max_bytes;
}

DWORD KrtSpoolerFinishedJobs(void) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  return static_cast<DWORD>(Finished().size());
}

BOOL KrtSpoolerFinishedJob(DWORD index, KRT_FINISHED_JOB* out) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (!out || index >= Finished().size()) return FALSE;
  *out = Finished()[index];
  return TRUE;
}

DWORD KrtSpoolerFailedJobs(void) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  return static_cast<DWORD>(FailedJobs().size());
}

BOOL KrtSpoolerFailedJob(DWORD index, KRT_FAILED_JOB* out) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (!out || index >= FailedJobs().size()) return FALSE;
  *out = FailedJobs()[index];
  return TRUE;
}

void KrtSpoolerForgetFinishedJobs(void) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Finished().clear();
  FailedJobs().clear();
}

BOOL KrtNamesPort(const char* output) {
  if (!output) return FALSE;
  const std::string o = output;
  return o.rfind("socket:", 0) == 0 || o.rfind("file:", 0) == 0 || o.rfind("dir:", 0) == 0;
}
