/*
 * Starts programs with posix_spawn and follows each child until waitpid has collected it. Both
 * creating calls end in Spawn, which puts a Child behind a process handle; the waiting, exit code
 * and ending calls look that Child up again and bring it up to date through Poll. Closing the
 * handle of a running child leaves just its pid, in a list that ReapOrphans goes through on later
 * spawns, closes and IpcReapChildren calls. One mutex guards the children's fields and that list;
 * it is not recursive, so code that holds it must not call a function here that takes it.
 */
#include "platform/ipc/process.h"

#include <sched.h>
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

#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/ipc/window.h"

extern char** environ;

namespace {

struct Child {
  pid_t pid = 0;
  // Once set, the pid is not waited on or signalled again, since the system may give it to another
  // process.
  bool ended = false;
  DWORD exit_code = 0;
};

// Handles come from the process's handle table; the lock guards the
// children's fields and the orphans.
struct State {
  std::mutex lock;
  std::vector<pid_t> orphans;  // handles closed while running
};

// Allocated once and never freed, so a handle closed during static destruction still finds a live
// mutex and list.
State& state() {
  static State* s = new State;
  return *s;
}

// An exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
DWORD StatusToCode(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<DWORD>(WTERMSIG(status));
  return 0;
}

// Reaps the orphans that have ended (lock held).
void ReapOrphans(State& t) {
  for (size_t i = 0; i < t.orphans.size();) {
    int status;
    pid_t r = waitpid(t.orphans[i], &status, WNOHANG);
    // ECHILD means the pid is no longer ours to wait for. It is dropped too, or IpcReapChildren
    // would count it as running for ever. After an erase the next pid sits at index i, so i stays.
    if (r == t.orphans[i] || (r < 0 && errno == ECHILD)) {
      t.orphans.erase(t.orphans.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// Looks whether the child has ended (lock held).
bool Poll(Child* c) {
  if (c->ended) return true;
  int status;
  // With WNOHANG waitpid returns 0 while the child runs, which leaves the fields untouched.
  pid_t r = waitpid(c->pid, &status, WNOHANG);
  if (r == c->pid) {
    c->ended = true;
    c->exit_code = StatusToCode(status);
  } else if (r < 0 && errno == ECHILD) {
    // exit_code keeps its initial 0 in this case.
    c->ended = true;  // reaped elsewhere; its status is lost
  }
  return c->ended;
}

// A child that still runs when its handle closes is reaped later.
BOOL CloseChild(void* object) {
  auto* c = static_cast<Child*>(object);
  {
    State& t = state();
    std::lock_guard<std::mutex> g(t.lock);
    // The Child is deleted below, so the pid alone has to survive for the later reaping.
    if (!Poll(c)) t.orphans.push_back(c->pid);
    ReapOrphans(t);
  }
  delete c;
  return TRUE;
}

const KrtHandleKind kProcessKind = {"process", &CloseChild};

Child* Find(HANDLE h) { return static_cast<Child*>(KrtHandleFind(h, &kProcessKind)); }

std::vector<std::string> SplitWords(const char* s) {
  std::vector<std::string> words;
  std::string cur;
  for (; s && *s; ++s) {
    if (*s == ' ' || *s == '\t') {
      // Runs of blanks give no empty words. Quotes mean nothing here: a "b c" becomes the three
      // words a, "b and c".
      if (!cur.empty()) words.push_back(cur), cur.clear();
    } else {
      cur += *s;
    }
  }
  if (!cur.empty()) words.push_back(cur);
  return words;
}

// Starts the program (searched in PATH when asked) with the words as its
// arguments; the handle into info.
BOOL Spawn(const char* program, bool search, std::vector<std::string>* words, IPC_PROCESS_INFORMATION* info) {
  std::vector<char*> argv;
  // argv points into the strings of words, which must stay unchanged until the spawn has returned.
  for (auto& w : *words) argv.push_back(w.data());
  argv.push_back(nullptr);
  State& t = state();
  std::lock_guard<std::mutex> g(t.lock);
  ReapOrphans(t);
  pid_t pid = 0;
  // Both calls return the error number instead of setting errno; any failure is reported as
  // ERROR_FILE_NOT_FOUND.
  int rc = search ? posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ)
                  : posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  auto* c = new Child{pid, false, 0};
  HANDLE h = KrtHandleAlloc(&kProcessKind, c);
  if (!h) {  // no handle to wait with: it is reaped once it ends
    delete c;
    t.orphans.push_back(pid);
    return FALSE;
  }
  if (info) {
    info->hProcess = h;
    info->dwProcessId = static_cast<DWORD>(pid);
  }
  return TRUE;
}

// The thread handle of a started program: nothing behind it to wait on.
BOOL CloseThread(void*) { return TRUE; }
const KrtHandleKind kThreadKind = {"thread", &CloseThread};

}  // namespace

BOOL IpcCreateProcess(LPCSTR program, LPCSTR command_line, IPC_PROCESS_INFORMATION* info) {
  std::vector<std::string> words = SplitWords(command_line);
  if (words.empty() && !program) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (words.empty()) words.push_back(program);
  // With a program given, the first word is still only argv[0]: program /bin/x with the command
  // line "y 1" runs /bin/x, which sees itself called y.
  return Spawn(program ? program : words[0].c_str(), !program, &words, info);
}

DWORD IpcWaitForInputIdle(HANDLE process, DWORD) { return Find(process) ? 0 : WAIT_FAILED; }

DWORD IpcWaitForProcess(HANDLE process, DWORD timeout_ms) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    {
      // Lock and lookup are repeated each round, so other threads can use the service during the
      // sleep and no Child pointer is kept across it.
      std::lock_guard<std::mutex> g(state().lock);
      Child* c = Find(process);
      if (!c) return WAIT_FAILED;
      if (Poll(c)) return WAIT_OBJECT_0;
    }
    // Checked after the poll, so a timeout of 0 still looks once.
    if (timeout_ms != INFINITE &&
        std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeout_ms))
      return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

BOOL IpcGetExitCodeProcess(HANDLE process, LPDWORD code) {
  std::lock_guard<std::mutex> g(state().lock);
  Child* c = Find(process);
  if (!c || !code) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *code = Poll(c) ? c->exit_code : STILL_ACTIVE;
  return TRUE;
}

BOOL IpcTerminateProcess(HANDLE process, UINT code) {
  std::lock_guard<std::mutex> g(state().lock);
  Child* c = Find(process);
  if (!c) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A child that ended by itself keeps its own exit code; the caller's code is not stored.
  if (Poll(c)) return TRUE;
  // Poll has just found the child unreaped and the lock keeps others here from reaping it, so the
  // pid still names this child.
  kill(c->pid, SIGKILL);
  int status;
  while (waitpid(c->pid, &status, 0) < 0 && errno == EINTR) {
  }
  c->ended = true;
  // Replaces the 137 that the SIGKILL would have given.
  c->exit_code = code;
  return TRUE;
}

BOOL IpcCloseProcess(HANDLE process) {
  if (!Find(process)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Called without the lock, because CloseChild takes it.
  return CloseHandle(process);
}

DWORD IpcReapChildren(DWORD timeout_ms) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    size_t left;
    {
      State& t = state();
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

HWND IpcWaitForProcessWindow(HANDLE process, LPCSTR caption, DWORD timeout_ms) {
  DWORD pid;
  {
    std::lock_guard<std::mutex> g(state().lock);
    Child* c = Find(process);
    if (!c) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // Only the pid leaves the locked block; IpcWaitForProcess below takes the same lock.
    pid = static_cast<DWORD>(c->pid);
  }
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    HWND w = IpcFindProcessWindow(caption, pid);
    if (w) return w;
    // A timeout of 0 only polls, and reaps the child if it has ended. The window is looked for
    // first in each round.
    if (IpcWaitForProcess(process, 0) == WAIT_OBJECT_0) {
      SetLastError(ERROR_NOT_FOUND);
      return nullptr;
    }
    if (timeout_ms != INFINITE &&
        std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeout_ms)) {
      SetLastError(ERROR_TIMEOUT);
      return nullptr;
    }
    sched_yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

BOOL IpcIsProgram(LPCSTR program) { return program && access(program, X_OK) == 0 ? TRUE : FALSE; }

std::vector<std::string> IpcSplitCommandLine(const char* s) {
  std::vector<std::string> args;
  if (s == nullptr) return args;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // The program: quoted up to the next quote, else up to a blank.
  while (blank(*s)) ++s;
  if (*s == 0) return args;
  std::string cur;
  if (*s == '"') {
    for (++s; *s && *s != '"'; ++s) cur += *s;
    // Text directly after the closing quote starts the next argument: "a"b gives a and b.
    if (*s == '"') ++s;
  } else {
    for (; *s && !blank(*s); ++s) cur += *s;
  }
  args.push_back(cur);
  for (;;) {
    while (blank(*s)) ++s;
    if (*s == 0) break;
    cur.clear();
    bool quoted = false;
    // An unclosed quote runs to the end of the string.
    while (*s && (quoted || !blank(*s))) {
      if (*s == '\\') {
        size_t n = 0;
        while (*s == '\\') ++n, ++s;
        if (*s == '"') {
          // Two backslashes before a quote add one, and the quote is left for the next round to
          // open or close the quoted part; three add one backslash and a literal quote.
          cur.append(n / 2, '\\');
          if (n % 2) {
            cur += '"';
            ++s;
          }
        } else {
          cur.append(n, '\\');
        }
      } else if (*s == '"') {
        // The part stays quoted after a doubled quote: "a""b c" is the single argument a"b c.
        if (quoted && s[1] == '"') {
          cur += '"';
          s += 2;
        } else {
          quoted = !quoted;
          ++s;
        }
      } else {
        cur += *s++;
      }
    }
    // Pushed even when empty, so that "" passes an empty argument.
    args.push_back(cur);
  }
  return args;
}

BOOL CreateProcessA(LPCSTR application, LPSTR command_line, void* process_attributes, void* thread_attributes,
                    BOOL inherit_handles, DWORD creation_flags, void* environment, LPCSTR current_directory,
                    LPSTARTUPINFOA startup_info, LPPROCESS_INFORMATION info) {
  // startup_info must be given, but none of its fields is read.
  if (process_attributes || thread_attributes || inherit_handles || creation_flags || environment ||
      current_directory || !startup_info || !info || (!application && !command_line)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> words = IpcSplitCommandLine(command_line);
  if (words.empty()) words.push_back(application);
  IPC_PROCESS_INFORMATION pi{};
  // tool is searched in PATH, while ./tool runs as the path it is.
  const bool search = !application && words[0].find('/') == std::string::npos;
  if (!Spawn(application ? application : words[0].c_str(), search, &words, &pi)) return FALSE;
  HANDLE thread = KrtHandleAlloc(&kThreadKind, nullptr);
  if (!thread) {
    // Closing the handle hands a child that still runs to the orphans, so it is still reaped.
    CloseHandle(pi.hProcess);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  info->hProcess = pi.hProcess;
  info->hThread = thread;
  info->dwProcessId = pi.dwProcessId;
  // On Linux the first thread of a process has the process's own id.
  info->dwThreadId = pi.dwProcessId;
  return TRUE;
}
