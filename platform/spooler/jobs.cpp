// Raw print jobs: spooled to a file while they run and handed to the output
// file or the printer's port when they end.
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/spooler/spool_internal.h"

namespace krtspl {

struct Job {
  DWORD id = 0;
  std::string spool_path;
  int fd = -1;
  std::string output_file;  // native path, or empty for the port
  bool in_page = false;
  bool cancelled = false;  // aborted: further calls fail until EndDocPrinter
};

namespace {

std::atomic<DWORD> g_next_job{1};
LONG g_fail_after = 0;     // guarded by Lock()
DWORD g_short_write = 0;   // guarded by Lock()

void CloseSpool(Job* j) {
  if (j->fd >= 0) ::close(j->fd);
  j->fd = -1;
  if (!j->spool_path.empty()) ::unlink(j->spool_path.c_str());
  j->spool_path.clear();
}

bool WriteAll(int fd, const BYTE* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Copies the spool file into a new file next to target, flushed, and returns
// its name; the caller renames or links it into place.
bool CopyBeside(const std::string& spool, const std::string& target, std::string* tmp_out) {
  std::string tmp = target + ".part" + std::to_string(::getpid());
  int in = ::open(spool.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  BYTE buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out, buf, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  if (::fsync(out) != 0) ok = false;
  if (::close(out) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  *tmp_out = tmp;
  return true;
}

std::string Parent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The job's bytes replace the file.
bool DeliverFile(const std::string& spool, const std::string& target) {
  if (target.empty() || !KrtMakeDirs(Parent(target))) return false;
  std::string tmp;
  if (!CopyBeside(spool, target, &tmp)) return false;
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// One new file per job; an existing file is never overwritten.
bool DeliverDir(const std::string& spool, const std::string& dir, DWORD job_id) {
  if (!KrtMakeDirs(dir)) return false;
  std::string base = dir + "/job" + std::to_string(job_id);
  std::string tmp;
  if (!CopyBeside(spool, base, &tmp)) return false;
  for (int n = 0; n < 10000; ++n) {
    std::string name = base;
    if (n) {
      name += '-';
      name += std::to_string(n);
    }
    name += ".prn";
    if (::link(tmp.c_str(), name.c_str()) == 0) {
      ::unlink(tmp.c_str());
      return true;
    }
    if (errno != EEXIST) break;
  }
  ::unlink(tmp.c_str());
  return false;
}

// Raw TCP to HOST:PORT ("[v6addr]:port" for IPv6 literals).
bool DeliverSocket(const std::string& spool, const std::string& where) {
  size_t colon = where.find_last_of(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= where.size()) return false;
  std::string host = where.substr(0, colon), port = where.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0) return false;
  int s = -1;
  for (addrinfo* a = res; a; a = a->ai_next) {
    s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) continue;
    timeval tv{30, 0};
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (::connect(s, a->ai_addr, a->ai_addrlen) == 0) break;
    ::close(s);
    s = -1;
  }
  ::freeaddrinfo(res);
  if (s < 0) return false;
  int in = ::open(spool.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = in >= 0;
  BYTE buf[65536];
  while (ok) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    const BYTE* p = buf;
    size_t left = static_cast<size_t>(n);
    while (ok && left > 0) {
      ssize_t w = ::send(s, p, left, MSG_NOSIGNAL);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else {
        p += w;
        left -= static_cast<size_t>(w);
      }
    }
  }
  if (in >= 0) ::close(in);
  if (ok) ::shutdown(s, SHUT_WR);
  ::close(s);
  return ok;
}

// A port path that is not absolute is taken under the state root.
std::string PortPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  return KrtStateRoot() + "/" + path;
}

bool Deliver(const Printer* p, const Job* j) {
  if (!j->output_file.empty()) return DeliverFile(j->spool_path, j->output_file);
  PrinterInfo info;
  if (!LoadInfo(p->folder, &info)) return false;
  const std::string& port = info.port;
  if (port.rfind("file:", 0) == 0) return DeliverFile(j->spool_path, PortPath(port.substr(5)));
  if (port.rfind("dir:", 0) == 0) return DeliverDir(j->spool_path, PortPath(port.substr(4)), j->id);
  if (port.rfind("socket:", 0) == 0) return DeliverSocket(j->spool_path, port.substr(7));
  return false;
}

DWORD StartDocCommon(HANDLE h, DWORD level, bool has_info, const std::string& output_native, bool output_bad,
                     const std::string& datatype) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Printer* p = FromHandleAtLevel(h, level, 1);
  if (!p) return 0;
  if (!has_info || output_bad) {
    SetLastError(ERROR_INVALID_PARAMETER);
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
  Job* j = new Job;
  j->id = g_next_job++;
  j->output_file = output_native;
  j->spool_path = KrtStateDir("spool") + "/" + std::to_string(::getpid()) + "-" + std::to_string(j->id) + ".spl";
  j->fd = ::open(j->spool_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (j->fd < 0) {
    delete j;
    SetLastError(ERROR_WRITE_FAULT);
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
  std::string out, dt;
  bool bad = false;
  if (di && di->pOutputFile && *di->pOutputFile) {
    out = KrtNativePath(static_cast<LPCSTR>(di->pOutputFile));
    bad = out.empty();
  }
  if (di && di->pDatatype) dt = KrtAnsiToUtf8(di->pDatatype);
  return StartDocCommon(hPrinter, Level, di != nullptr, out, bad, dt);
}

DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  const DOC_INFO_1W* di = reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
  std::string out, dt;
  bool bad = false;
  if (di && di->pOutputFile && *di->pOutputFile) {
    out = KrtNativePath(static_cast<LPCWSTR>(di->pOutputFile));
    bad = out.empty();
  }
  if (di && di->pDatatype) dt = KrtWideToUtf8(di->pDatatype);
  return StartDocCommon(hPrinter, Level, di != nullptr, out, bad, dt);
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
  if (g_fail_after > 0 && --g_fail_after == 0) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  DWORD take = cbBuf;
  if (g_short_write && take > g_short_write) take = g_short_write;
  if (take && !WriteAll(j->fd, static_cast<const BYTE*>(pBuf), take)) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  *pcWritten = take;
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
  bool ok = false;
  if (!cancelled) {
    ok = ::fsync(j->fd) == 0;
    ok = (::close(j->fd) == 0) && ok;
    j->fd = -1;
    ok = ok && Deliver(p, j);
  }
  DiscardJob(p);
  if (cancelled) {
    SetLastError(ERROR_PRINT_CANCELLED);
    return FALSE;
  }
  if (!ok) {
    SetLastError(ERROR_WRITE_FAULT);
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

void KrtSpoolerSetShortWrite(DWORD max_bytes) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  g_short_write = max_bytes;
}
