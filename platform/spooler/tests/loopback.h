// Test support: network printers on 127.0.0.1: a listening socket, the
// stand-in for a printer's raw port, and a printer that reads from it.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

// Listens at a free port of 127.0.0.1 (with a receive buffer of rcvbuf
// bytes when not 0, which the connections it takes keep): the socket, -1
// when it cannot; *port gets "socket:127.0.0.1:<number>".
inline int LoopbackListen(std::string* port, int rcvbuf = 0) {
  const int ls = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (ls < 0) return -1;
  if (rcvbuf) ::setsockopt(ls, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(ls, 1) != 0 ||
      ::getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(ls);
    return -1;
  }
  *port = "socket:127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  return ls;
}

// The one connection a test's printer takes on ls, within 20 s: the
// socket, -1 when none came.
inline int LoopbackAcceptOne(int ls) {
  pollfd pf{ls, POLLIN, 0};
  if (::poll(&pf, 1, 20000) <= 0) return -1;
  return ::accept(ls, nullptr, nullptr);
}

// A loopback listener that takes `take` bytes (all when negative) and then
// closes, or never reads at all. With `end_early` it ends its side after
// `take` bytes and then reads and drops the rest (`drain`), through a small
// receive buffer so that a job larger than every buffer is still being sent
// then, or closes at once, the rest unread. With `hold` it keeps its side
// open once it has read all, until the test looks at what it got, as a
// printer that ends the connection only when the client does.
class Listener {
 public:
  explicit Listener(long take, bool end_early = false, bool drain = true, bool hold = false) {
    ls_ = LoopbackListen(&port_, end_early && drain ? 4096 : 0);
    server_ = std::thread([this, take, end_early, drain, hold] {
      const int c = LoopbackAcceptOne(ls_);
      if (c < 0) return;
      char buf[4096];
      const auto holdOn = [this] {
        for (int i = 0; i < 2000 && !stop_; ++i) ::usleep(10000);
      };
      if (take == 0) {
        holdOn();  // never reads
      } else {
        ssize_t n;
        while ((take < 0 || static_cast<long>(got_.size()) < take) &&
               (n = ::read(c, buf, take < 0 ? sizeof buf : std::min<size_t>(sizeof buf, take - got_.size()))) > 0)
          got_.append(buf, static_cast<size_t>(n));
        if (end_early) {
          ::shutdown(c, SHUT_WR);
          pollfd cp{c, POLLIN, 0};
          while (drain && ::poll(&cp, 1, 20000) > 0 && ::read(c, buf, sizeof buf) > 0) {
          }
        }
        if (hold) holdOn();
      }
      ::close(c);
    });
  }
  ~Listener() {
    stop_ = true;
    if (server_.joinable()) server_.join();
    ::close(ls_);
  }
  const std::string& Port() const { return port_; }
  // What it read, once the job is over: a printer that holds the
  // connection lets it go then.
  const std::string& Got() {
    stop_ = true;
    if (server_.joinable()) server_.join();
    return got_;
  }

 private:
  int ls_ = -1;
  std::string port_;
  std::thread server_;
  std::string got_;
  std::atomic<bool> stop_{false};
};
