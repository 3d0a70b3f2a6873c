#include "platform/ipc/window.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <sched.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/cleanup.h"
#include "platform/base/environment.h"
#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/ipc/ipcfailure.h"
#include "platform/ipc/ipcname.h"
#include "platform/ipc/process.h"

namespace {

// One request and one reply on the wire; both ends are on this machine, so
// native byte order, but fixed widths.
#pragma pack(push, 1)
struct Request {
  DWORD magic;
  DWORD msg;
  uint64_t wparam;
  int64_t lparam;
};
struct Reply {
  DWORD magic;
  int64_t result;
};
#pragma pack(pop)
static_assert(sizeof(Request) == 24 && sizeof(Reply) == 12);
constexpr DWORD kRequestMagic = 0x5257524B;  // "KRWR"
constexpr DWORD kReplyMagic = 0x5057524B;    // "KRWP"
constexpr int kRequestWaitMs = 5000;  // a connected sender has this long to send its request

constexpr size_t kClientsMax = 16;    // connections an owner keeps open at once

// Requests a send puts on the connection before it reads their replies: the
// owner's replies wait in the connection meanwhile, and this many of them
// stay well within what a connection holds, so the owner never blocks on a
// reply the sender has not yet read.
constexpr UINT kSendsInFlight = 128;

// Replies an owner that serves request after request holds while the next
// request is already read, so that they go to the sender together; fewer
// than the sender's requests in flight, so that it sends more before the
// owner runs out of them.
constexpr UINT kRepliesTogether = kSendsInFlight / 4;

// An owner's connection to one sender, with the requests that came in one
// read beyond the one it answered: those are answered next, without another
// look at the socket.
constexpr size_t kPendingBytes = kSendsInFlight * sizeof(Request);
struct Client {
  int fd = -1;
  size_t at = 0, have = 0;          // requests read and not yet answered: [at, have)
  std::unique_ptr<char[]> pending;  // kPendingBytes, made on the first read
  Reply held[kRepliesTogether];     // replies not yet sent, in order
  UINT replies = 0;
};

bool WriteAll(int fd, const void* buf, size_t n);

// Sends the replies the client holds; false when the connection failed.
bool SendHeld(Client* c) {
  const UINT n = c->replies;
  c->replies = 0;
  return n == 0 || WriteAll(c->fd, c->held, sizeof(Reply) * n);
}

// Done with the connection: the replies it holds go first.
void CloseClient(Client* c) {
  SendHeld(c);
  close(c->fd);
}

struct Window {
  bool own = false;      // created here (owner side) or found by caption
  int listen_fd = -1;    // owner side
  krt_ipc::Folder socket_folder;  // owner side: the folder the listening socket was made in, kept open
  std::string socket_file;        // and the socket's name in it
  int hold_fd = -1;               // owner side: holds the window's lock (krt_ipc::WindowLockFile) while it listens
  pid_t peer = 0;        // owner side: the only process served (0: any of this user)
  std::vector<Client> clients;  // owner side: accepted connections kept for further requests, oldest first
  std::string caption;
  pid_t pid = 0;         // sender side: owner process when found
  int conn = -1;         // sender side: the connection of the last send, kept for the next
  HWND hwnd = nullptr;
};

void CloseClients(Window* w) {
  for (Client& c : w->clients) CloseClient(&c);
  w->clients.clear();
}

// The window is no longer found under its caption: the socket's file and
// its lock go before the socket and the lock's hold, so that nobody takes
// the live name for one left by an owner that is gone.
void StopListening(Window* w) {
  if (w->listen_fd < 0) return;
  const std::string lock = krt_ipc::WindowLockFile(w->socket_file);
  KrtCleanupName(w->socket_folder.At(w->socket_file).c_str(), FALSE, FALSE);
  KrtCleanupName(w->socket_folder.At(lock).c_str(), FALSE, FALSE);
  krt_ipc::RemoveName(&w->socket_folder, w->socket_file, lock);
  close(w->listen_fd);
  close(w->hold_fd);
  w->listen_fd = w->hold_fd = -1;
  w->socket_file.clear();
}

// Handles come from the process's handle table (word handles: they stay
// 16-bit values). The lock guards the windows' fields and the list of live
// windows that IpcFindWindow looks through.
struct State {
  std::mutex lock;
  std::vector<Window*> windows;
};

State& state() {
  static State* s = new State;
  return *s;
}

BOOL CloseWindow(void* object) {
  auto* w = static_cast<Window*>(object);
  {
    State& t = state();
    std::lock_guard<std::mutex> g(t.lock);
    StopListening(w);
    if (w->conn >= 0) close(w->conn);
    CloseClients(w);
    for (size_t i = 0; i < t.windows.size(); ++i) {
      if (t.windows[i] == w) {
        t.windows.erase(t.windows.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  delete w;
  return TRUE;
}

const KrtHandleKind kWindowKind = {"window", &CloseWindow};

Window* Find(HWND h) { return static_cast<Window*>(KrtHandleFind(h, &kWindowKind)); }

// A handle for the window (lock held); NULL when the table is full.
HWND Add(State& t, Window w) {
  auto* object = new Window(std::move(w));
  object->hwnd = static_cast<HWND>(KrtHandleAllocWord(&kWindowKind, object));
  if (!object->hwnd) {
    delete object;
    return nullptr;
  }
  t.windows.push_back(object);
  return object->hwnd;
}

uint64_t NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// How long a connect waits for room among the connections a window has
// not taken yet. A window that answers takes them at once; a process that
// listens under the name and never takes any (stopped, hung) keeps its
// queue full, and a blocking connect would wait there for as long as it
// stays so: the window is taken for none instead.
constexpr uint64_t kConnectWaitNs = 50000000;

// A connection to the window at the address, with its owner's
// credentials; -1 when nobody listens there or the listener takes no
// connection within kConnectWaitNs.
int ConnectTo(const sockaddr_un& addr, socklen_t len, ucred* cred) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const uint64_t until = NowNs() + kConnectWaitNs;
  for (;;) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) break;
    if (errno == EINTR) continue;
    if (errno == EAGAIN && NowNs() < until) {
      usleep(1000);
      continue;
    }
    close(fd);
    return -1;
  }
  // The conversation itself waits in poll, with its own bounds.
  const int fl = fcntl(fd, F_GETFL);
  socklen_t cl = sizeof *cred;
  if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0 ||
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, cred, &cl) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// How long a wait for the other side of a conversation looks without
// sleeping first. A sender and its window answer each other in turn, each
// within microseconds when the other has little to do; a process put to
// sleep for each turn and woken on another processor spends far longer in
// the waking than in the work, so each wait looks again and again for this
// long before it sleeps.
constexpr uint64_t kLookNs = 100000;

// Whether one of fds became ready within kLookNs, looked at without
// sleeping (ready, hung up or failed alike: the caller's own poll sorts them).
// Between two looks the processor is offered to any other process that is
// waiting for it: on a busy machine that is often the other side itself,
// which a look that kept the processor would hold up.
bool ReadyWithoutSleeping(pollfd* fds, nfds_t n) {
  const uint64_t until = NowNs() + kLookNs;
  do {
    const int r = poll(fds, n, 0);
    if (r != 0) return r > 0;
    sched_yield();
  } while (NowNs() < until);
  return false;
}

// A connection to this user's window with the caption, of process `want`
// when that is given (not 0); -1 when there is none. The owner is looked
// at before anything is sent: another process's window, where the process
// is known, is not talked to.
int Connect(const std::string& caption, pid_t want, pid_t* peer) {
  const std::string file = krt_ipc::FileName(krt_ipc::kWindowName, caption.c_str());
  krt_ipc::Folder f;
  sockaddr_un addr;
  socklen_t len;
  if (file.empty() || !f.Open(false) || !f.SocketAddress(file, &addr, &len)) return -1;
  ucred cred{};
  const int fd = ConnectTo(addr, len, &cred);
  if (fd < 0) return -1;
  if (cred.uid == geteuid() && (want == 0 || cred.pid == want)) {
    *peer = cred.pid;
    return fd;
  }
  close(fd);  // not the process asked for: not ours to talk to
  return -1;
}

// A listening socket for the caption; -1 with the last error set when a
// live window of this user shows it already (ERROR_ALREADY_EXISTS: one
// whose owner is gone is replaced), the caption does not fit a socket's
// name (ERROR_INVALID_NAME) or the names folder is not this user's own
// (ERROR_ACCESS_DENIED). *kept gets the folder the socket is in, opened
// for the window to remove it there, *file its name, and *hold the
// descriptor that holds the window's lock (krt_ipc::WindowLockFile) while
// it listens.
int Listen(const std::string& caption, krt_ipc::Folder* kept, std::string* file_out, int* hold) {
  krt_ipc::ClearFailure();
  const std::string file = krt_ipc::FileName(krt_ipc::kWindowName, caption.c_str());
  krt_ipc::Folder f;
  if (!f.Open(true)) return -1;
  // Under the folder's lock: a name left by an owner that is gone is
  // replaced by one maker only. The address is taken after it, as taking
  // the lock may open the folder anew (the address goes through its
  // descriptor, so the socket is bound in the folder that was checked).
  if (!f.Lock()) return -1;
  if (!f.Keep(kept)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  sockaddr_un addr;
  socklen_t len;
  if (!f.SocketAddress(file, &addr, &len)) {
    SetLastError(ERROR_INVALID_NAME);
    return -1;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  int e = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
      e = listen(fd, 16) == 0 ? 0 : errno;
      if (e != 0) unlinkat(f.fd(), file.c_str(), 0);
      break;
    }
    e = errno;
    if (e != EADDRINUSE || !krt_ipc::RemoveIfStale(f, file)) break;
  }
  if (e != 0) {
    close(fd);
    if (e != EADDRINUSE) krt_ipc::NoteFailure(f.path() + "/" + file, e);
    SetLastError(e == EADDRINUSE ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
    return -1;
  }
  // The lock tells the live window from one an owner that is gone left, to
  // a process that cannot reach the socket (of another host sharing the
  // folder) as to one that can.
  const std::string lock = krt_ipc::WindowLockFile(file);
  const int lk = openat(f.fd(), lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  *hold = lk >= 0 ? KrtHoldFile(lk) : -1;
  if (*hold < 0) {
    const int err = errno;
    if (lk >= 0) close(lk);
    unlinkat(f.fd(), file.c_str(), 0);
    close(fd);
    krt_ipc::NoteFailure(f.path() + "/" + lock, err);
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  close(lk);
  *file_out = file;
  KrtCleanupName(kept->At(file).c_str(), FALSE, TRUE);
  KrtCleanupName(kept->At(lock).c_str(), FALSE, TRUE);
  return fd;
}

// The longest wait for one reply: KRT_IPC_REPLY_TIMEOUT seconds, else 300.
int ReplyTimeoutMs() { return KrtEnvTimeoutMs("KRT_IPC_REPLY_TIMEOUT", 300000, 86400); }

// Whether the process is stopped (SIGSTOP, a debugger): the state letter
// of /proc/<pid>/stat, after the command name in parentheses.
bool Stopped(pid_t pid) {
  char path[64], buf[512];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return false;
  buf[n] = 0;
  const char* paren = std::strrchr(buf, ')');
  return paren && paren[1] == ' ' && (paren[2] == 'T' || paren[2] == 't');
}

// Waits until the reply can be read. Every wait ends: when the owner is
// gone, has been stopped for a second, or the reply timeout has passed.
bool AwaitReply(int fd, pid_t owner, DWORD* err) {
  const int limit = ReplyTimeoutMs();
  int waited = 0, stopped = 0;
  {
    pollfd pfd{fd, POLLIN, 0};
    if (ReadyWithoutSleeping(&pfd, 1)) return true;
  }
  for (;;) {
    pollfd pfd{fd, POLLIN, 0};
    int r = poll(&pfd, 1, 100);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
    waited += 100;
    if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) return false;
    stopped = owner > 0 && Stopped(owner) ? stopped + 100 : 0;
    if (stopped >= 1000 || waited >= limit) {
      *err = ERROR_TIMEOUT;
      return false;
    }
  }
}

bool WriteAll(int fd, const void* buf, size_t n) {
  auto* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t put = send(fd, p, n, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

HWND IpcCreateWindow(void) {
  State& t = state();
  std::lock_guard<std::mutex> g(t.lock);
  Window w;
  w.own = true;
  w.pid = getpid();
  HWND h = Add(t, std::move(w));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

BOOL IpcSetWindowText(HWND hwnd, LPCSTR caption) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = Find(hwnd);
  if (!w || !w->own) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::string text = caption ? caption : "";
  if (text == w->caption && w->listen_fd >= 0) return TRUE;
  int fd = -1, hold = -1;
  krt_ipc::Folder folder;
  std::string file;
  if (!text.empty()) {
    fd = Listen(text, &folder, &file, &hold);
    if (fd < 0) return FALSE;
  }
  StopListening(w);
  CloseClients(w);  // they reached the window under its old caption
  w->listen_fd = fd;
  w->socket_folder = std::move(folder);
  w->socket_file = file;
  w->hold_fd = hold;
  w->caption = text;
  return TRUE;
}

INT IpcGetWindowText(HWND hwnd, LPSTR buffer, INT size) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = Find(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  size_t n = w->caption.size();
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  std::memcpy(buffer, w->caption.data(), n);
  buffer[n] = 0;
  return static_cast<INT>(n);
}

namespace {

// Reads one request from a connection and answers it: 1 when a message was
// handled, 0 when the sender hung up or sent no well-formed request (the
// connection is then done with). What has come is read at once, as many
// requests as the client holds; the wait is only for a request begun or
// none read yet. hold: the caller serves the next request at once, so the
// reply may wait for those of the requests already read after it.
INT Serve(HWND hwnd, Client* c, IPCWNDPROC proc, void* context, bool hold) {
  if (!c->pending) c->pending.reset(new (std::nothrow) char[kPendingBytes]);
  if (!c->pending) return 0;
  while (c->have - c->at < sizeof(Request)) {
    if (c->at > 0) {  // what is left of a request to the front
      std::memmove(c->pending.get(), c->pending.get() + c->at, c->have - c->at);
      c->have -= c->at;
      c->at = 0;
    }
    const ssize_t got = recv(c->fd, c->pending.get() + c->have, kPendingBytes - c->have, MSG_DONTWAIT);
    if (got > 0) {
      c->have += static_cast<size_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{c->fd, POLLIN, 0};
      const int r = poll(&pfd, 1, kRequestWaitMs);
      if (r > 0 || (r < 0 && errno == EINTR)) continue;
    }
    return 0;
  }
  Request req;
  std::memcpy(&req, c->pending.get() + c->at, sizeof req);
  c->at += sizeof req;
  if (c->at == c->have) c->at = c->have = 0;
  if (req.magic != kRequestMagic) return 0;
  LRESULT res = proc ? proc(hwnd, req.msg, static_cast<WPARAM>(req.wparam), static_cast<LPARAM>(req.lparam), context)
                     : 0;
  c->held[c->replies++] = Reply{kReplyMagic, static_cast<int64_t>(res)};
  if (hold && c->have - c->at >= sizeof(Request) && c->replies < kRepliesTogether) return 1;
  return SendHeld(c) ? 1 : 0;
}

// Keeps a connection that was served for the sender's next request (the
// oldest goes when too many are kept), or closes it.
void Keep(HWND hwnd, Client&& c, bool keep) {
  if (keep) {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = Find(hwnd);
    if (w && w->own && w->listen_fd >= 0) {
      if (w->clients.size() >= kClientsMax) {
        CloseClient(&w->clients.front());
        w->clients.erase(w->clients.begin());
      }
      w->clients.push_back(std::move(c));
      return;
    }
  }
  CloseClient(&c);
}

// Takes the kept connection out of the window's list (lock held); false
// when it is no longer there.
bool TakeClient(Window* w, size_t k, Client* c) {
  if (k >= w->clients.size()) return false;
  *c = std::move(w->clients[k]);
  w->clients.erase(w->clients.begin() + static_cast<std::ptrdiff_t>(k));
  return true;
}

// One request answered (IpcDispatchMessage), its reply held as Serve holds it.
INT Dispatch(HWND hwnd, IPCWNDPROC proc, void* context, INT timeout_ms, bool hold) {
  int lfd;
  pollfd fds[kClientsMax + 1];
  nfds_t nfds = 0;
  Client c;
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = Find(hwnd);
    if (!w || !w->own || w->listen_fd < 0) return -1;
    lfd = w->listen_fd;
    // A request already read with the one before comes first: it is
    // answered without a look at the sockets.
    bool ready = false;
    for (size_t k = 0; k < w->clients.size() && !ready; ++k)
      if (w->clients[k].have - w->clients[k].at >= sizeof(Request)) ready = TakeClient(w, k, &c);
    if (!ready) {
      fds[nfds++] = pollfd{lfd, POLLIN, 0};
      for (const Client& k : w->clients) fds[nfds++] = pollfd{k.fd, POLLIN, 0};
    }
  }
  if (c.fd >= 0) {
    const INT handled = Serve(hwnd, &c, proc, context, hold);
    Keep(hwnd, std::move(c), handled == 1);
    return handled;
  }
  while (timeout_ms == 0 || !ReadyWithoutSleeping(fds, nfds)) {
    int r = poll(fds, nfds, timeout_ms < 0 ? -1 : timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return 0;
    break;
  }
  // A kept connection with a request (or a hang-up) comes first.
  for (nfds_t i = 1; i < nfds; ++i) {
    if (!fds[i].revents) continue;
    const int cfd = fds[i].fd;
    {
      std::lock_guard<std::mutex> g(state().lock);
      Window* w = Find(hwnd);
      if (!w) return -1;
      bool kept = false;
      for (size_t k = 0; k < w->clients.size() && !kept; ++k)
        if (w->clients[k].fd == cfd) kept = TakeClient(w, k, &c);
      if (!kept) return 0;
    }
    const INT handled = Serve(hwnd, &c, proc, context, hold);
    Keep(hwnd, std::move(c), handled == 1);
    return handled;
  }
  int cfd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
  if (cfd < 0) return 0;
  // Only this user's processes, and the window's own peer when it has one,
  // are served; anybody else is hung up on at once, so a foreign
  // connection can neither hold the window nor feed it requests.
  pid_t peer = 0;
  {
    std::lock_guard<std::mutex> g(state().lock);
    if (Window* w = Find(hwnd)) peer = w->peer;
  }
  ucred cred{};
  socklen_t cl = sizeof cred;
  if (getsockopt(cfd, SOL_SOCKET, SO_PEERCRED, &cred, &cl) != 0 || cred.uid != geteuid() ||
      (peer != 0 && cred.pid != peer)) {
    close(cfd);
    return 0;
  }
  // A finder connects and hangs up without a request: nothing to answer.
  // A sender's connection stays open for its next request.
  c.fd = cfd;
  const INT handled = Serve(hwnd, &c, proc, context, hold);
  Keep(hwnd, std::move(c), handled == 1);
  return handled;
}

}  // namespace

INT IpcDispatchMessage(HWND hwnd, IPCWNDPROC proc, void* context, INT timeout_ms) {
  return Dispatch(hwnd, proc, context, timeout_ms, false);
}

INT IpcServeUntil(HWND hwnd, IPCWNDPROC proc, void* context, const BOOL* ended) {
  INT r = 0;
  while (!*ended) {
    r = Dispatch(hwnd, proc, context, -1, true);
    if (r < 0) break;
  }
  // What is held goes now: nothing serves the requests after it here.
  std::lock_guard<std::mutex> g(state().lock);
  if (Window* w = Find(hwnd))
    for (Client& c : w->clients) SendHeld(&c);
  return r;
}

BOOL IpcSetWindowPeer(HWND hwnd, DWORD pid) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = Find(hwnd);
  if (!w || !w->own) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  w->peer = static_cast<pid_t>(pid);
  // Connections kept from before are served under the old rule no more.
  if (pid != 0) CloseClients(w);
  return TRUE;
}

BOOL IpcDestroyWindow(HWND hwnd) {
  if (!Find(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return CloseHandle(hwnd);
}

HWND IpcFindWindow(LPCSTR caption) { return IpcFindProcessWindow(caption, 0); }

HWND IpcFindProcessWindow(LPCSTR caption, DWORD process) {
  if (!caption || !*caption) {
    SetLastError(ERROR_NOT_FOUND);
    return nullptr;
  }
  pid_t pid = 0;
  int fd = Connect(caption, static_cast<pid_t>(process), &pid);
  if (fd < 0) {
    SetLastError(ERROR_NOT_FOUND);
    return nullptr;
  }
  close(fd);
  State& t = state();
  std::lock_guard<std::mutex> g(t.lock);
  for (const Window* w : t.windows)
    if (w->caption == caption && w->pid == pid) return w->hwnd;
  Window w;
  w.caption = caption;
  w.pid = pid;
  HWND h = Add(t, std::move(w));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

DWORD IpcGetWindowProcessId(HWND hwnd) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = Find(hwnd);
  return w ? static_cast<DWORD>(w->pid) : 0;
}

namespace {

// A run of messages to one window: the requests the sender's source gives,
// sent ahead of their replies, at most kSendsInFlight unanswered at a time.
struct Pump {
  UINT msg;
  LPARAM lParam;
  IPCNEXTPROC next;
  IPCANSWERPROC answer;
  void* ctx;
  Request flight[kSendsInFlight];  // sent and unanswered, oldest at head
  UINT head = 0, count = 0;
  bool done = false;  // the source has no more
  UINT answered = 0;
};

// Sends the pump's requests over the connection and hands their replies to
// its answer procedure in order, until the source has no more and every
// request is answered (true). The requests in flight from an attempt
// before go first. The source is asked for more once half the requests in
// flight are answered, so that they travel together. false: *given_up when
// the connection was found closed before any reply (a kept connection the
// owner had given up since, which takes no request); otherwise *err says
// why a reply is missing.
bool RunPump(int fd, pid_t owner, Pump* p, DWORD* err, bool* given_up) {
  *given_up = false;
  for (UINT k = 0; k < p->count; ++k)
    if (!WriteAll(fd, &p->flight[(p->head + k) % kSendsInFlight], sizeof(Request))) {
      *given_up = p->answered == 0;
      return false;
    }
  Reply buf[kSendsInFlight];
  size_t have = 0;  // bytes of replies read and not yet taken
  for (;;) {
    while (have >= sizeof(Reply)) {
      if (buf[0].magic != kReplyMagic) return false;
      const LRESULT result = static_cast<LRESULT>(buf[0].result);
      have -= sizeof(Reply);
      std::memmove(buf, reinterpret_cast<char*>(buf) + sizeof(Reply), have);
      p->head = (p->head + 1) % kSendsInFlight;
      --p->count;
      ++p->answered;
      if (p->answer) p->answer(p->ctx, result);
    }
    if (!p->done && p->count <= kSendsInFlight / 2) {
      Request more[kSendsInFlight];
      UINT k = 0;
      while (p->count + k < kSendsInFlight) {
        WPARAM wParam = 0;
        BOOL last = FALSE;
        if (!p->next(p->ctx, &wParam, &last)) {
          // Nothing now with nothing in flight: no answer can bring more.
          if (last || p->count + k == 0) p->done = true;
          break;
        }
        more[k++] = Request{kRequestMagic, p->msg, static_cast<uint64_t>(wParam), static_cast<int64_t>(p->lParam)};
      }
      for (UINT i = 0; i < k; ++i) p->flight[(p->head + p->count + i) % kSendsInFlight] = more[i];
      p->count += k;
      if (k && !WriteAll(fd, more, sizeof *more * k)) {
        *given_up = p->answered == 0;
        return false;
      }
    }
    if (p->count == 0) return true;
    // What has come is taken at once, as many replies as have come; the
    // wait is only for what has not.
    const ssize_t got = recv(fd, reinterpret_cast<char*>(buf) + have, sizeof(Reply) * p->count - have, MSG_DONTWAIT);
    if (got > 0) {
      have += static_cast<size_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A reply begun is finished within a second; one not begun is
      // waited for as long as the owner may take.
      if (have > 0) {
        pollfd pfd{fd, POLLIN, 0};
        const int r = poll(&pfd, 1, 1000);
        if (r > 0 || (r < 0 && errno == EINTR)) continue;
        return false;
      }
      if (!AwaitReply(fd, owner, err)) return false;
      continue;
    }
    *given_up = p->answered == 0 && have == 0;
    return false;
  }
}

// Runs the pump to the window over its kept connection (or a new one to
// the same owner): how many requests were answered, with the last error set
// when the source's requests did not all get their answers.
UINT SendAll(HWND hwnd, Pump* p) {
  std::string caption;
  pid_t pid;
  int fd;
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = Find(hwnd);
    if (!w || w->caption.empty()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    caption = w->caption;
    pid = w->pid;
    // The connection of the last send is taken for this one; a send from
    // another thread meanwhile makes its own.
    fd = w->conn;
    w->conn = -1;
  }
  DWORD err = ERROR_INVALID_WINDOW_HANDLE;
  bool ok = false;
  // A kept connection the owner has given up since (it closes only idle
  // ones) takes no request or ends before the first reply: the requests
  // then go over a new connection, to the same owner only.
  for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
    const bool kept = fd >= 0;
    if (!kept) {
      pid_t peer = 0;
      fd = Connect(caption, pid, &peer);
      if (fd < 0 || peer != pid) {
        if (fd >= 0) close(fd);
        fd = -1;
        break;
      }
    }
    bool given_up = false;
    ok = RunPump(fd, pid, p, &err, &given_up);
    if (ok) break;
    close(fd);
    fd = -1;
    if (!given_up || !kept) break;
  }
  if (!ok) {
    SetLastError(err);
    return p->answered;
  }
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = Find(hwnd);
    if (w && w->conn < 0 && w->caption == caption) {
      w->conn = fd;
      fd = -1;
    }
  }
  if (fd >= 0) close(fd);
  return p->answered;
}

// A source of the messages of an array, and where their results go.
struct ArraySource {
  const WPARAM* params;
  UINT count, given;
  LRESULT* results;
  UINT answered;
};

BOOL NextOfArray(void* ctx, WPARAM* wParam, BOOL* last) {
  auto* a = static_cast<ArraySource*>(ctx);
  if (a->given == a->count) {
    *last = TRUE;
    return FALSE;
  }
  *wParam = a->params[a->given++];
  return TRUE;
}

void AnswerOfArray(void* ctx, LRESULT result) {
  auto* a = static_cast<ArraySource*>(ctx);
  a->results[a->answered++] = result;
}

UINT SendArray(HWND hwnd, UINT msg, const WPARAM* params, UINT count, LPARAM lParam, LRESULT* results) {
  ArraySource a{params, count, 0, results, 0};
  Pump p{msg, lParam, &NextOfArray, &AnswerOfArray, &a};
  return SendAll(hwnd, &p);
}

}  // namespace

LRESULT IpcSendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  return SendArray(hwnd, msg, &wParam, 1, lParam, &result) == 1 ? result : 0;
}

UINT IpcSendMessageStream(HWND hwnd, UINT msg, LPARAM lParam, IPCNEXTPROC next, IPCANSWERPROC answer, void* ctx) {
  if (!next) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Pump p{msg, lParam, next, answer, ctx};
  return SendAll(hwnd, &p);
}

BOOL IpcIsWindow(HWND hwnd) {
  std::string caption;
  pid_t pid;
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    if (w->own) return TRUE;
    caption = w->caption;
    pid = w->pid;
  }
  pid_t peer = 0;
  int fd = Connect(caption, pid, &peer);
  if (fd < 0) return FALSE;
  close(fd);
  return peer == pid;
}
