#include "platform/ipc/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/lasterror.h"

extern char** environ;

namespace {

struct Child {
  bool used = false;     // the handle is open
  pid_t pid = 0;
  bool ended = false;
  DWORD exit_code = 0;
};

struct Table {
  std::mutex lock;
  std::vector<Child> children;  // handle n is children[n - 1]
  std::vector<pid_t> orphans;   // handles closed while running
};

Table& table() {
  static Table* t = new Table;
  return *t;
}

DWORD StatusToCode(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<DWORD>(WTERMSIG(status));
  return 0;
}

// Reaps the orphans that have ended (lock held).
void ReapOrphans(Table& t) {
  for (size_t i = 0; i < t.orphans.size();) {
    int status;
    pid_t r = waitpid(t.orphans[i], &status, WNOHANG);
    if (r == t.orphans[i] || (r < 0 && errno == ECHILD)) {
      t.orphans.erase(t.orphans.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

Child* Find(Table& t, HANDLE h) {
  uintptr_t n = reinterpret_cast<uintptr_t>(h);
  if (n == 0 || n > t.children.size() || !t.children[n - 1].used) return nullptr;
  return &t.children[n - 1];
}

// Looks whether the child has ended (lock held).
bool Poll(Child* c) {
  if (c->ended) return true;
  int status;
  pid_t r = waitpid(c->pid, &status, WNOHANG);
  if (r == c->pid) {
    c->ended = true;
    c->exit_code = StatusToCode(status);
  } else if (r < 0 && errno == ECHILD) {
    c->ended = true;  // reaped elsewhere; its status is lost
  }
  return c->ended;
}

std::vector<std::string> SplitWords(const char* s) {
  std::vector<std::string> words;
  std::string cur;
  for (; s && *s; ++s) {
    if (*s == ' ' || *s == '\t') {
      if (!cur.empty()) words.push_back(cur), cur.clear();
    } else {
      cur += *s;
    }
  }
  if (!cur.empty()) words.push_back(cur);
  return words;
}

}  // namespace

BOOL IpcCreateProcess(LPCSTR program, LPCSTR command_line, IPC_PROCESS_INFORMATION* info) {
  std::vector<std::string> words = SplitWords(command_line);
  if (words.empty() && !program) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (words.empty()) words.push_back(program);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  ReapOrphans(t);
  pid_t pid = 0;
  int rc = program ? posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ)
                   : posix_spawnp(&pid, words[0].c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  size_t slot = t.children.size();
  for (size_t i = 0; i < t.children.size(); ++i)
    if (!t.children[i].used) { slot = i; break; }
  if (slot == t.children.size()) t.children.emplace_back();
  t.children[slot] = Child{true, pid, false, 0};
  if (info) {
    info->hProcess = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(slot + 1));
    info->dwProcessId = static_cast<DWORD>(pid);
  }
  return TRUE;
}

DWORD IpcWaitForInputIdle(HANDLE process, DWORD) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  return Find(t, process) ? 0 : WAIT_FAILED;
}

DWORD IpcWaitForProcess(HANDLE process, DWORD timeout_ms) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    {
      Table& t = table();
      std::lock_guard<std::mutex> g(t.lock);
      Child* c = Find(t, process);
      if (!c) return WAIT_FAILED;
      if (Poll(c)) return WAIT_OBJECT_0;
    }
    if (timeout_ms != INFINITE &&
        std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeout_ms))
      return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

BOOL IpcGetExitCodeProcess(HANDLE process, LPDWORD code) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  Child* c = Find(t, process);
  if (!c || !code) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *code = Poll(c) ? c->exit_code : STILL_ACTIVE;
  return TRUE;
}

BOOL IpcTerminateProcess(HANDLE process, UINT code) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  Child* c = Find(t, process);
  if (!c) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (Poll(c)) return TRUE;
  kill(c->pid, SIGKILL);
  int status;
  while (waitpid(c->pid, &status, 0) < 0 && errno == EINTR) {
  }
  c->ended = true;
  c->exit_code = code;
  return TRUE;
}

BOOL IpcCloseProcess(HANDLE process) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  Child* c = Find(t, process);
  if (!c) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!Poll(c)) t.orphans.push_back(c->pid);
  *c = Child{};
  ReapOrphans(t);
  return TRUE;
}

DWORD IpcReapChildren(DWORD timeout_ms) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    size_t left;
    {
      Table& t = table();
      std::lock_guard<std::mutex> g(t.lock);
      ReapOrphans(t);
      left = t.orphans.size();
    }
    if (left == 0) return 0;
    if (timeout_ms != INFINITE &&
        std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeout_ms))
      return static_cast<DWORD>(left);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
