#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/ipc/afx.h"
#include "platform/ipc/ipcname.h"
#include "platform/ipc/process.h"
#include "platform/ipc/section.h"
#include "platform/ipc/thunk.h"
#include "platform/ipc/tests/heldname.h"
#include "platform/ipc/window.h"

namespace {

// Every test gets a namespace of its own, so parallel runs never meet.
class Ipc : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string p = "ipct" + std::to_string(getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
    setenv("KRT_IPC_PREFIX", p.c_str(), 1);
  }
  // What the owners a test killed left goes with the test.
  void TearDown() override { IpcRemoveStaleNames(); }
};

TEST_F(Ipc, SectionIsExclusiveSharedAndRemovedByItsCreator) {
  HANDLE h = IpcCreateSection("Driver Page Shared Memory 1a2b", 65536);
  ASSERT_NE(h, nullptr);
  EXPECT_LT(reinterpret_cast<uintptr_t>(h), 0x10000u);
  EXPECT_EQ(IpcSectionSize(h), 65536u);
  EXPECT_EQ(IpcCreateSection("Driver Page Shared Memory 1a2b", 65536), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  auto* a = static_cast<BYTE*>(IpcMapView(h));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[65535], 0);
  HANDLE o = IpcOpenSection("Driver Page Shared Memory 1a2b");
  ASSERT_NE(o, nullptr);
  auto* b = static_cast<BYTE*>(IpcMapView(o));
  ASSERT_NE(b, nullptr);
  a[100] = 0x5A;
  EXPECT_EQ(b[100], 0x5A);

  EXPECT_TRUE(IpcCloseSection(h));
  EXPECT_FALSE(IpcSectionExists("Driver Page Shared Memory 1a2b"));
  EXPECT_EQ(IpcOpenSection("Driver Page Shared Memory 1a2b"), nullptr);
  b[101] = 1;  // the opener's view stays valid
  EXPECT_EQ(a[101], 1);
  EXPECT_TRUE(IpcUnmapView(a));
  EXPECT_FALSE(IpcUnmapView(a));
  EXPECT_TRUE(IpcUnmapView(b));
  EXPECT_TRUE(IpcCloseSection(o));
  EXPECT_FALSE(IpcCloseSection(o));
  // The name is free for the next job.
  h = IpcCreateSection("Driver Page Shared Memory 1a2b", 16);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(IpcCloseSection(h));
}

TEST_F(Ipc, SectionBadArguments) {
  EXPECT_EQ(IpcCreateSection("", 16), nullptr);
  EXPECT_EQ(IpcCreateSection("x", 0), nullptr);
  EXPECT_EQ(IpcCreateSection(std::string(300, 'x').c_str(), 16), nullptr);
  EXPECT_EQ(IpcOpenSection("no such section"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(IpcMapView(reinterpret_cast<HANDLE>(uintptr_t(999))), nullptr);
}

LRESULT EchoProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam, void* ctx) {
  static_cast<std::atomic<int>*>(ctx)->fetch_add(1);
  return msg == WM_USER + 2 ? 512 : static_cast<LRESULT>(wParam * 10 + static_cast<WPARAM>(lParam));
}

TEST_F(Ipc, WindowIsFoundByCaptionAndAnswersOneSendAtATime) {
  HWND w = IpcCreateWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(IpcFindWindow("ZARVO Driver Page Replay 7"), nullptr);
  ASSERT_TRUE(IpcSetWindowText(w, "ZARVO Driver Page Replay 7"));
  char text[64];
  EXPECT_EQ(IpcGetWindowText(w, text, sizeof text), 26);
  EXPECT_STREQ(text, "ZARVO Driver Page Replay 7");

  // A second window cannot take the caption.
  HWND other = IpcCreateWindow();
  EXPECT_FALSE(IpcSetWindowText(other, "ZARVO Driver Page Replay 7"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  IpcDestroyWindow(other);

  std::atomic<int> handled{0};
  std::atomic<bool> stop{false};
  std::thread owner([&] {
    while (!stop) IpcDispatchMessage(w, EchoProc, &handled, 50);
  });
  HWND found = IpcFindWindow("ZARVO Driver Page Replay 7");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(IpcGetWindowProcessId(found), static_cast<DWORD>(getpid()));
  EXPECT_EQ(IpcFindWindow("ZARVO Driver Page Replay"), nullptr);  // exact caption only
  EXPECT_EQ(IpcSendMessage(found, WM_USER + 1, 4, 2), 42);
  EXPECT_EQ(IpcSendMessage(found, WM_USER + 2, 0, 0), 512);
  EXPECT_EQ(handled.load(), 2);  // the finder's probe is no message
  stop = true;
  owner.join();

  EXPECT_TRUE(IpcDestroyWindow(w));
  EXPECT_FALSE(IpcIsWindow(found));
  EXPECT_EQ(IpcSendMessage(found, WM_USER + 1, 1, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(IpcFindWindow("ZARVO Driver Page Replay 7"), nullptr);
}

TEST_F(Ipc, ChildProcessesAreStartedWaitedForAndReaped) {
  IPC_PROCESS_INFORMATION pi{};
  ASSERT_TRUE(IpcCreateProcess("/bin/false", "false\tnothing", &pi));
  EXPECT_EQ(IpcWaitForInputIdle(pi.hProcess, 4096), 0u);
  EXPECT_EQ(IpcWaitForProcess(pi.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  EXPECT_TRUE(IpcGetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 1u);
  EXPECT_TRUE(IpcCloseProcess(pi.hProcess));
  EXPECT_FALSE(IpcCloseProcess(pi.hProcess));

  EXPECT_FALSE(IpcCreateProcess("/nonexistent/pgreplay", "pgreplay.exe 1a2b", &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // A child whose handle is closed while it runs is still reaped.
  ASSERT_TRUE(IpcCreateProcess("/bin/sleep", "sleep 0.2", &pi));
  EXPECT_TRUE(IpcGetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  pid_t pid = static_cast<pid_t>(pi.dwProcessId);
  EXPECT_TRUE(IpcCloseProcess(pi.hProcess));
  EXPECT_EQ(IpcReapChildren(10000), 0u);
  EXPECT_NE(kill(pid, 0), 0);  // gone, not a zombie

  // A child that would run on is ended and reaped.
  ASSERT_TRUE(IpcCreateProcess("/bin/sleep", "sleep 60", &pi));
  EXPECT_EQ(IpcWaitForProcess(pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(IpcTerminateProcess(pi.hProcess, 9));
  EXPECT_EQ(IpcWaitForProcess(pi.hProcess, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(IpcGetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 9u);
  EXPECT_NE(kill(static_cast<pid_t>(pi.dwProcessId), 0), 0);
  EXPECT_TRUE(IpcCloseProcess(pi.hProcess));
}

// A closed section, window or process handle is refused, also once a later
// one has taken its place in the handle table.
TEST_F(Ipc, ClosedHandlesAreNotTakenForLaterOnes) {
  HANDLE s = IpcCreateSection("stale section", 16);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(IpcCloseSection(s));
  HANDLE s2 = IpcCreateSection("stale section", 16);
  ASSERT_NE(s2, nullptr);
  EXPECT_NE(s2, s);
  EXPECT_LT(reinterpret_cast<uintptr_t>(s2), 0x10000u);
  EXPECT_EQ(IpcSectionSize(s), 0u);
  EXPECT_EQ(IpcMapView(s), nullptr);
  EXPECT_FALSE(IpcCloseSection(s));
  EXPECT_TRUE(IpcSectionExists("stale section"));
  EXPECT_EQ(IpcSectionSize(s2), 16u);
  EXPECT_TRUE(IpcCloseSection(s2));

  HWND w = IpcCreateWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(IpcDestroyWindow(w));
  HWND w2 = IpcCreateWindow();
  ASSERT_NE(w2, nullptr);
  EXPECT_NE(w2, w);
  EXPECT_FALSE(IpcSetWindowText(w, "stale window"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(IpcDestroyWindow(w));
  EXPECT_TRUE(IpcIsWindow(w2));
  EXPECT_TRUE(IpcDestroyWindow(w2));

  IPC_PROCESS_INFORMATION pi{}, pi2{};
  ASSERT_TRUE(IpcCreateProcess("/bin/true", "true", &pi));
  EXPECT_EQ(IpcWaitForProcess(pi.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(IpcCloseProcess(pi.hProcess));
  ASSERT_TRUE(IpcCreateProcess("/bin/true", "true", &pi2));
  EXPECT_NE(pi2.hProcess, pi.hProcess);
  EXPECT_EQ(IpcWaitForProcess(pi.hProcess, 0), static_cast<DWORD>(WAIT_FAILED));
  EXPECT_FALSE(IpcCloseProcess(pi.hProcess));
  EXPECT_EQ(IpcWaitForProcess(pi2.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(IpcCloseProcess(pi2.hProcess));
}

// Waiting for a child's window ends when the child ends without one, or
// when the time is up while it runs on.
TEST_F(Ipc, WaitingForAChildsWindowEndsWithTheChildOrTheTime) {
  IPC_PROCESS_INFORMATION pi{};
  ASSERT_TRUE(IpcCreateProcess("/bin/true", "true", &pi));
  EXPECT_EQ(IpcWaitForProcessWindow(pi.hProcess, "ZARVO Driver Page Replay 3", 60000), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_EQ(IpcWaitForProcess(pi.hProcess, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(IpcCloseProcess(pi.hProcess));

  ASSERT_TRUE(IpcCreateProcess("/bin/sleep", "sleep 60", &pi));
  EXPECT_EQ(IpcWaitForProcessWindow(pi.hProcess, "ZARVO Driver Page Replay 3", 20), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_TRUE(IpcTerminateProcess(pi.hProcess, 1));
  EXPECT_TRUE(IpcCloseProcess(pi.hProcess));

  EXPECT_EQ(IpcWaitForProcessWindow(pi.hProcess, "ZARVO Driver Page Replay 3", 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(IpcIsProgram("/bin/true"));
  EXPECT_FALSE(IpcIsProgram("/nonexistent/pgreplay"));
}

DWORD Twice(DWORD a) { return a * 2; }
DWORD Wide(DWORD a) { return 0x12345678u + a; }

TEST_F(Ipc, ThunkCallsHonourTheTableWidths) {
  static const THUNKTARGET targets[] = {{Twice, 2, 4}, {Wide, 4, 2}, {nullptr, 4, 4}};
  static const THUNKDATA32 data = {0x4B525431, 0xBEEF, targets, 3};
  ASSERT_TRUE(ThunkConnect32(&data, "t_ThunkData16", "t16.dll", "t32.dll", nullptr, DLL_PROCESS_ATTACH));
  THUNKDATA16 mine{0x4B525431, 0xBEEF};
  THUNKDATA16 wrong{0x4B525431, 0xBEEE};
  EXPECT_TRUE(ThunkConnect16("T32.DLL", &mine));
  EXPECT_FALSE(ThunkConnect16("t32.dll", &wrong));

  DWORD r = 0;
  EXPECT_TRUE(ThunkCall16("t32.dll", 0, 0xFFFF8001u, &r));  // word argument: zero-extended low half
  EXPECT_EQ(r, 0x10002u);
  EXPECT_TRUE(ThunkCall16("t32.dll", 1, 1, &r));  // word result: low half only
  EXPECT_EQ(r, 0x5679u);
  EXPECT_FALSE(ThunkCall16("t32.dll", 2, 0, &r));
  EXPECT_FALSE(ThunkCall16("t32.dll", 3, 0, &r));
  EXPECT_TRUE(ThunkConnect32(&data, "t_ThunkData16", "t16.dll", "t32.dll", nullptr, DLL_PROCESS_DETACH));
  EXPECT_FALSE(ThunkCall16("t32.dll", 0, 1, &r));

  int x = 0, y = 0;
  DWORD tx = ThunkViewToken(&x);
  DWORD ty = ThunkViewToken(&y);
  EXPECT_NE(tx, 0u);
  EXPECT_NE(tx, ty);
  EXPECT_EQ(ThunkViewToken(&x), tx);
  EXPECT_EQ(ThunkViewAddress(tx), &x);
  EXPECT_EQ(ThunkViewAddress(tx + 1), nullptr);
  EXPECT_TRUE(ThunkViewRelease(tx));
  EXPECT_EQ(ThunkViewAddress(tx), nullptr);
  EXPECT_FALSE(ThunkViewRelease(tx));
  EXPECT_TRUE(ThunkViewRelease(ty));
}

class TestDialog : public CDialog {
 public:
  TestDialog() : CDialog(102) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetWindowText("test dialog");
    return FALSE;
  }
  const AFX_MSGMAP_ENTRY* GetMessageMap() const override {
    static const AFX_MSGMAP_ENTRY map[] = {
        {WM_USER + 1, [](CDialog* d, WPARAM w, LPARAM) -> LRESULT {
           d->EndDialog(static_cast<INT>(w));
           return 7;
         }},
        {0, nullptr}};
    return map;
  }
};

TEST_F(Ipc, ModalDialogAnswersItsMessageMapUntilEndDialog) {
  TestDialog dlg;
  EXPECT_TRUE(dlg.IsKindOf(RUNTIME_CLASS(CDialog)));
  EXPECT_TRUE(dlg.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(dlg.IsKindOf(RUNTIME_CLASS(CWinApp)));
  INT_PTR result = 0;
  std::thread t([&] { result = dlg.DoModal(); });
  HWND w = nullptr;
  for (int i = 0; i < 2000 && !w; ++i) {
    w = IpcFindWindow("test dialog");
    if (!w) usleep(1000);
  }
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(IpcSendMessage(w, WM_USER + 9, 0, 0), 0);  // not in the map
  EXPECT_EQ(IpcSendMessage(w, WM_USER + 1, 5, 0), 7);
  t.join();
  EXPECT_EQ(result, 5);
  EXPECT_EQ(IpcFindWindow("test dialog"), nullptr);
}

}  // namespace

namespace {

// Connects to the window's socket the way any process of this user could,
// without sending anything.
int IdleConnection(const char* caption) {
  sockaddr_un addr;
  socklen_t len;
  const int folder = WindowAddress(caption, &addr, &len);
  int fd = folder >= 0 ? socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    close(fd);
    fd = -1;
  }
  if (folder >= 0) close(folder);
  return fd;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

// A section or a window whose owner was killed before it could remove its
// name leaves the name behind; it is taken for none: a live owner's name
// is kept, a dead one's gives way to the next maker, and the sweep removes
// what is left. Once the last name goes, so does the namespace's folder.
TEST_F(Ipc, NamesLeftByAKilledOwnerGiveWayAndAreSwept) {
  const char* name = "Driver Page Shared Memory 5e";
  const char* caption = "ZARVO Driver Page Replay 5e";
  const std::string section_file = IpcNamePath('s', name), socket_file = IpcNamePath('w', caption);
  ASSERT_FALSE(section_file.empty());
  const std::string folder = section_file.substr(0, section_file.rfind('/'));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Makes both and dies without removing them.
    HWND w = IpcCreateWindow();
    _exit(IpcCreateSection(name, 4096) && w && IpcSetWindowText(w, caption) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(IpcSectionExists(name));
  EXPECT_TRUE(Exists(socket_file));
  EXPECT_EQ(IpcFindWindow(caption), nullptr);
  // A live creator's section is kept; a dead one's gives way.
  HANDLE live = IpcCreateSection("Driver Page Shared Memory 5f", 16);
  ASSERT_NE(live, nullptr);
  EXPECT_FALSE(IpcRemoveStaleSection("Driver Page Shared Memory 5f"));
  EXPECT_EQ(IpcCreateSection("Driver Page Shared Memory 5f", 16), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE h = IpcCreateSection(name, 4096);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(IpcCloseSection(h));
  EXPECT_FALSE(IpcSectionExists(name));
  // The dead window's name gives way to a live one, which keeps it.
  HWND w = IpcCreateWindow();
  ASSERT_TRUE(IpcSetWindowText(w, caption)) << GetLastError();
  HWND twin = IpcCreateWindow();
  EXPECT_FALSE(IpcSetWindowText(twin, caption));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(IpcDestroyWindow(twin));
  EXPECT_TRUE(IpcDestroyWindow(w));
  EXPECT_FALSE(Exists(socket_file));
  // Killed again: the sweep takes both names, and leaves the live section.
  pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    HWND again = IpcCreateWindow();
    _exit(IpcCreateSection(name, 4096) && again && IpcSetWindowText(again, caption) ? 0 : 1);
  }
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(IpcRemoveStaleNames(), 2u);
  EXPECT_FALSE(IpcSectionExists(name));
  EXPECT_FALSE(Exists(socket_file));
  EXPECT_TRUE(IpcSectionExists("Driver Page Shared Memory 5f"));
  EXPECT_TRUE(IpcCloseSection(live));
  EXPECT_FALSE(Exists(folder));
}

// A window of another host sharing the names folder: no connection from
// here reaches its socket, but its owner holds the window's lock, so the
// sweep leaves it and its caption is not taken; once nobody holds the lock
// the window is a dead one's, swept with its lock.
TEST_F(Ipc, AWindowWhoseLockIsHeldElsewhereIsNotSwept) {
  const char* caption = "ZARVO Driver Page Replay 6a";
  const std::string socket_file = IpcNamePath('w', caption), lock_file = IpcNamePath('l', caption);
  ASSERT_FALSE(socket_file.empty());
  const std::string folder = socket_file.substr(0, socket_file.rfind('/'));
  // The socket as this host sees another host's: bound, nobody here listening.
  sockaddr_un addr;
  socklen_t len;
  const int dir = WindowAddress(caption, &addr, &len);
  ASSERT_GE(dir, 0);
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), len), 0);
  close(s);
  close(dir);
  const int lock = open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_SH), 0);
  EXPECT_EQ(IpcRemoveStaleNames(), 0u);
  EXPECT_TRUE(Exists(socket_file));
  EXPECT_TRUE(Exists(lock_file));
  HWND w = IpcCreateWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(IpcSetWindowText(w, caption));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  close(lock);  // its owner is gone
  EXPECT_EQ(IpcRemoveStaleNames(), 1u);
  EXPECT_FALSE(Exists(socket_file));
  EXPECT_FALSE(Exists(lock_file));
  // A window made here holds its lock, and takes both away when destroyed.
  ASSERT_TRUE(IpcSetWindowText(w, caption)) << GetLastError();
  EXPECT_EQ(IpcRemoveStaleNames(), 0u);
  EXPECT_TRUE(Exists(lock_file));
  EXPECT_TRUE(IpcDestroyWindow(w));
  EXPECT_FALSE(Exists(socket_file));
  EXPECT_FALSE(Exists(lock_file));
  EXPECT_FALSE(Exists(folder));
}

// The folder the names live in: made, mode 0700, where it is missing, and
// refused, naming it, where it is a link, no folder, open to other users or
// another user's; nothing is made in a refused one. A folder deeper than a
// socket address holds still serves its windows.
TEST_F(Ipc, TheNamesFolderIsThisUsersOwnOrRefused) {
  const std::string top = KrtStateRoot() + "/runtime_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("rm -rf '" + top + "' && mkdir -p '" + top + "/elsewhere'").c_str()), 0);
  const char* was = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = was ? was : "";
  const struct {
    const char* what;
    const char* make;  // shell command in the runtime folder making krt
    const char* said;  // "" when the folder serves
  } cases[] = {
      {"missing", "true", ""},
      {"a link", "ln -s ../elsewhere krt", "is a symbolic link"},
      {"a file", "touch krt", "is no folder"},
      {"open to others", "mkdir -m 0755 krt", "the folder is open to other users (mode 0755)"},
      {"another user's", "mkdir -m 0700 krt && (chown 65534 krt 2>/dev/null || true)", "the folder belongs to another user (uid 65534)"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string run = top + "/" + std::to_string(n++) + std::string(120, 'd');
    ASSERT_EQ(std::system(("mkdir -p -m 0700 '" + run + "' && cd '" + run + "' && " + c.make).c_str()), 0);
    struct stat st;
    if (std::string(c.what) == "another user's" && (lstat((run + "/krt").c_str(), &st) != 0 || st.st_uid == geteuid())) {
      std::printf("skipped: %s (handing a folder to another user needs root)\n", c.what);
      continue;
    }
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    std::string why;
    const std::string folder = IpcNameFolder(&why);
    if (!*c.said) {
      ASSERT_EQ(folder, run + "/krt/n." + std::getenv("KRT_IPC_PREFIX")) << why;
      ASSERT_EQ(lstat((run + "/krt").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u);
      // Deeper than a socket address holds, and still found and served.
      HWND w = IpcCreateWindow();
      ASSERT_TRUE(IpcSetWindowText(w, "ZARVO Driver Page Replay 7d")) << GetLastError();
      std::atomic<int> handled{0};
      std::atomic<bool> stop{false};
      std::thread owner([&] {
        while (!stop) IpcDispatchMessage(w, EchoProc, &handled, 20);
      });
      HWND found = IpcFindWindow("ZARVO Driver Page Replay 7d");
      EXPECT_EQ(IpcSendMessage(found, WM_USER + 1, 4, 2), 42);
      stop = true;
      owner.join();
      HANDLE s = IpcCreateSection("Driver Page Shared Memory 7d", 64);
      EXPECT_NE(s, nullptr);
      EXPECT_TRUE(IpcSectionExists("Driver Page Shared Memory 7d"));
      EXPECT_TRUE(IpcCloseSection(s));
      EXPECT_TRUE(IpcDestroyWindow(w));
      EXPECT_FALSE(Exists(folder));  // nothing is left of the namespace
      continue;
    }
    EXPECT_EQ(folder, "");
    EXPECT_EQ(why.find(run + "/krt: " + c.said), 0u) << why;
    EXPECT_EQ(IpcCreateSection("Driver Page Shared Memory 7d", 64), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HWND w = IpcCreateWindow();
    EXPECT_FALSE(IpcSetWindowText(w, "ZARVO Driver Page Replay 7d"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(IpcDestroyWindow(w));
    EXPECT_EQ(IpcFindWindow("ZARVO Driver Page Replay 7d"), nullptr);
    EXPECT_EQ(std::system(("test -z \"$(ls -A '" + top + "/elsewhere')\"").c_str()), 0) << "made through the link";
  }
  if (was) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  std::system(("rm -rf '" + top + "'").c_str());
}

// A runtime folder is taken only as the base-directory rule has it: an
// absolute path to a folder of this user's own, mode 0700. Any other is
// passed over for the state folder's, where the names still serve: one
// that is not there, a relative one, one open to others, a shared sticky
// folder (where another account could make "krt" first) and another
// user's.
TEST_F(Ipc, ARuntimeFolderNotThisUsersOwnIsPassedOver) {
  const std::string root = KrtStateRoot(), top = root + "/passed_" + std::to_string(getpid());
  const char* was = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = was ? was : "";
  const struct {
    const char* what;
    const char* make;  // shell command in top making "run"
    const char* named; // XDG_RUNTIME_DIR, relative to top unless it is "relative"
  } cases[] = {
      {"missing", "true", "run"},
      {"relative", "mkdir -m 0700 run", "relative"},
      {"open to others", "mkdir -m 0755 run", "run"},
      {"shared and sticky", "mkdir -m 1777 run && mkdir -m 0700 run/krt", "run"},
      {"another user's", "mkdir -m 0700 run && (chown 65534 run 2>/dev/null || true)", "run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(std::system(("rm -rf '" + top + "' && mkdir -p '" + top + "' && cd '" + top + "' && " + c.make).c_str()), 0);
    struct stat st;
    if (std::string(c.what) == "another user's" && (lstat((top + "/run").c_str(), &st) != 0 || st.st_uid == geteuid())) {
      std::printf("skipped: %s (handing a folder to another user needs root)\n", c.what);
      continue;
    }
    const std::string named = std::string(c.named) == "relative" ? "run" : top + "/" + c.named;
    setenv("XDG_RUNTIME_DIR", named.c_str(), 1);
    std::string why;
    EXPECT_EQ(IpcNameFolder(&why), root + "/ipc/n." + std::getenv("KRT_IPC_PREFIX")) << why;
    HWND w = IpcCreateWindow();
    EXPECT_TRUE(IpcSetWindowText(w, "ZARVO Driver Page Replay 7e")) << GetLastError();
    EXPECT_NE(IpcFindWindow("ZARVO Driver Page Replay 7e"), nullptr);
    HANDLE h = IpcCreateSection("Driver Page Shared Memory 7e", 64);
    EXPECT_NE(h, nullptr) << GetLastError();
    EXPECT_TRUE(Exists(root + "/ipc/n." + std::getenv("KRT_IPC_PREFIX") + "/s.Driver Page Shared Memory 7e"));
    if (h) {
      EXPECT_TRUE(IpcCloseSection(h));
    }
    EXPECT_TRUE(IpcDestroyWindow(w));
    EXPECT_FALSE(Exists(named + "/krt/n." + std::getenv("KRT_IPC_PREFIX")));
  }
  if (was) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  std::system(("rm -rf '" + top + "'").c_str());
}

// Names are made, bound and removed in the folder that was opened and
// checked, never looked up again by its path: a folder swapped in for it
// by that path (as an account owning a folder above it could) gets none of
// them, and the names made before the swap are removed where they are.
TEST_F(Ipc, NamesStayInTheFolderThatWasChecked) {
  const std::string run = KrtStateRoot() + "/swapped_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("rm -rf '" + run + "' && mkdir -p -m 0700 '" + run + "'").c_str()), 0);
  const char* was = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = was ? was : "";
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  const std::string ns = std::string("/n.") + std::getenv("KRT_IPC_PREFIX");
  auto swap = [&] {
    return std::system(("cd '" + run + "' && rm -rf away && mv krt away && mkdir -m 0700 krt krt" + ns).c_str()) == 0;
  };
  // Made before the swap: removed in the folder they are in.
  HWND w = IpcCreateWindow();
  ASSERT_TRUE(IpcSetWindowText(w, "ZARVO Driver Page Replay 7f")) << GetLastError();
  HANDLE h = IpcCreateSection("Driver Page Shared Memory 7f", 64);
  ASSERT_NE(h, nullptr) << GetLastError();
  ASSERT_TRUE(swap());
  EXPECT_TRUE(IpcCloseSection(h));
  EXPECT_TRUE(IpcDestroyWindow(w));
  EXPECT_FALSE(Exists(run + "/away" + ns)) << "the names or their folder were left where they were made";
  EXPECT_TRUE(Exists(run + "/krt" + ns));
  // Bound after the folder was opened and the path swapped: bound in the
  // folder opened.
  krt_ipc::Folder f;
  ASSERT_TRUE(f.Open(true));
  ASSERT_TRUE(f.Lock());
  ASSERT_TRUE(swap());
  sockaddr_un addr;
  socklen_t len;
  ASSERT_TRUE(f.SocketAddress("w.test", &addr, &len));
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), len), 0) << std::strerror(errno);
  close(s);
  EXPECT_TRUE(Exists(run + "/away" + ns + "/w.test"));
  EXPECT_FALSE(Exists(run + "/krt" + ns + "/w.test"));
  if (was) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  std::system(("rm -rf '" + run + "'").c_str());
}

// Another user can neither take, fill nor reach this user's names: names
// it holds where shared names used to be (every slot of a window's caption
// bound in the abstract socket namespace, every shared-memory name of a
// section) do not stop a window or a section of ours, and our names' own
// files can be neither made ahead nor connected to nor opened by it. Needs
// root to act as somebody else.
TEST_F(Ipc, AnotherUserCanNeitherTakeFillNorReachOurNames) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const char* caption = "ZARVO Driver Page Replay 7c";
  const char* name = "Driver Page Shared Memory 7c";
  const std::string prefix = std::getenv("KRT_IPC_PREFIX");
  const std::string socket_file = IpcNamePath('w', caption), section_file = IpcNamePath('s', name);
  ASSERT_FALSE(socket_file.empty() || section_file.empty());
  const int folder = open(section_file.substr(0, section_file.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t stranger = fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    close(ready[0]);
    close(go[1]);
    // What the stranger managed: bit 0 it became nobody, 1 it holds the
    // old names, 2 it made one of our files, 3 it reached one of them, 4
    // an attempt failed for another reason than the folder's permissions.
    char got = 0;
    if (setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0) got |= 1;
    bool held = true;
    for (int k = 0; k < 32; ++k) {
      std::string abstract = "krt-window:" + prefix + ":" + caption;
      if (k > 0) abstract += '\0' + std::to_string(k);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path + 1, abstract.data(), abstract.size());
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      held = held && fd >= 0 &&
             bind(fd, reinterpret_cast<sockaddr*>(&addr),
                  static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstract.size())) == 0 &&
             listen(fd, 0) == 0;
    }
    for (int k = 0; k < 8; ++k) {
      const std::string shm = "/krt." + prefix + "." + name + (k ? "." + std::to_string(k) : "");
      held = held && shm_open(shm.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666) >= 0;
    }
    if (held) got |= 2;
    // Even with a descriptor of the folder (inherited), the folder's own
    // permissions stop every attempt.
    auto try_names = [&] {
      const std::string base = socket_file.substr(socket_file.rfind('/') + 1);
      const std::string at = "/proc/self/fd/" + std::to_string(folder) + "/" + base;
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path, at.c_str(), std::min(at.size(), sizeof addr.sun_path - 1));
      const int s = socket(AF_UNIX, SOCK_STREAM, 0);
      if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) got |= 4;
      else if (errno != EACCES) got |= 16;
      if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) got |= 8;
      else if (errno != EACCES) got |= 16;
      close(s);
      const std::string section_base = section_file.substr(section_file.rfind('/') + 1);
      if (openat(folder, section_base.c_str(), O_RDWR | O_CREAT, 0666) >= 0) got |= 4;
      else if (errno != EACCES) got |= 16;
      if (openat(folder, ".", O_RDONLY | O_DIRECTORY) >= 0 && fchmod(folder, 0777) == 0) got |= 8;
    };
    try_names();  // before our names are there: taken ahead
    char c = got;
    if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(1);
    try_names();  // once they are there: reached
    c = got;
    if (write(ready[1], &c, 1) != 1) _exit(1);
    (void)!read(go[0], &c, 1);  // holds the old names until the parent is done
    _exit(0);
  }
  close(ready[1]);
  close(go[0]);
  char got = 0;
  ASSERT_EQ(read(ready[0], &got, 1), 1);
  if (!(got & 1)) {
    close(go[1]);
    close(folder);
    waitpid(stranger, nullptr, 0);
    GTEST_SKIP() << "cannot act as another user here";
  }
  EXPECT_TRUE(got & 2) << "the stranger could not hold the shared names";
  HANDLE h = IpcCreateSection(name, 4096);
  EXPECT_NE(h, nullptr) << GetLastError();
  HWND w = IpcCreateWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(IpcSetWindowText(w, caption)) << GetLastError();
  ASSERT_EQ(write(go[1], "g", 1), 1);
  ASSERT_EQ(read(ready[0], &got, 1), 1);
  EXPECT_EQ(got & 28, 0) << "the stranger made or reached a name of ours (4 made, 8 reached, 16 not refused): "
                         << static_cast<int>(got);
  // Ours serve as they should: the section shared, the window found.
  HANDLE o = IpcOpenSection(name);
  ASSERT_NE(o, nullptr);
  auto* a = static_cast<volatile BYTE*>(IpcMapView(h));
  auto* b = static_cast<volatile BYTE*>(IpcMapView(o));
  ASSERT_TRUE(a && b);
  a[7] = 0x5A;
  EXPECT_EQ(b[7], 0x5A);
  EXPECT_TRUE(IpcUnmapView(const_cast<BYTE*>(a)));
  EXPECT_TRUE(IpcUnmapView(const_cast<BYTE*>(b)));
  HWND found = IpcFindWindow(caption);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(IpcGetWindowProcessId(found), static_cast<DWORD>(getpid()));
  EXPECT_TRUE(IpcCloseSection(o));
  EXPECT_TRUE(IpcCloseSection(h));
  EXPECT_TRUE(IpcDestroyWindow(w));
  EXPECT_FALSE(IpcSectionExists(name));
  EXPECT_EQ(IpcFindWindow(caption), nullptr);
  close(go[1]);
  close(folder);
  int status = 0;
  ASSERT_EQ(waitpid(stranger, &status, 0), stranger);
  for (int k = 0; k < 8; ++k)
    shm_unlink(("/krt." + prefix + "." + name + (k ? "." + std::to_string(k) : "")).c_str());
}

TEST_F(Ipc, OnlyTheWindowsPeerIsServedAndIdleStrangersAreDroppedAtOnce) {
  HWND w = IpcCreateWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(IpcSetWindowText(w, "ZARVO Driver Page Replay 9"));
  // Served: only a process that is not this one (a stand-in producer id).
  ASSERT_TRUE(IpcSetWindowPeer(w, static_cast<DWORD>(getppid())));
  std::vector<int> idle;
  for (int i = 0; i < 4; ++i) idle.push_back(IdleConnection("ZARVO Driver Page Replay 9"));
  std::atomic<int> handled{0};
  // Each stranger is hung up on without a wait for its request: four
  // dispatch calls return at once, none handled.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(IpcDispatchMessage(w, EchoProc, &handled, 1000), 0);
  for (int fd : idle) {
    ASSERT_GE(fd, 0);
    char c;
    EXPECT_EQ(read(fd, &c, 1), 0);  // closed by the window
    close(fd);
  }
  EXPECT_EQ(handled.load(), 0);
  // A request from a stranger is not handled either.
  std::atomic<bool> stop{false};
  std::thread serve([&] {
    while (!stop) IpcDispatchMessage(w, EchoProc, &handled, 50);
  });
  HWND found = IpcFindWindow("ZARVO Driver Page Replay 9");
  if (found) {
    EXPECT_EQ(IpcSendMessage(found, WM_USER + 1, 4, 2), 0);
  }
  EXPECT_EQ(handled.load(), 0);
  // With the peer rule lifted (any process of this user), it is served.
  ASSERT_TRUE(IpcSetWindowPeer(w, 0));
  found = IpcFindWindow("ZARVO Driver Page Replay 9");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(IpcSendMessage(found, WM_USER + 1, 4, 2), 42);
  stop = true;
  serve.join();
  IpcDestroyWindow(w);
}

size_t OpenFds() {
  size_t n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// A sender's sends travel one connection, which both ends keep: after the
// first send no further connection is opened. A kept connection the owner
// has given up is replaced by a new one for the next send, and a send to a
// destroyed window fails.
TEST_F(Ipc, ManySendsTravelOneConnection) {
  HWND w = IpcCreateWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(IpcSetWindowText(w, "ZARVO Driver Page Replay c"));
  std::atomic<int> handled{0};
  std::atomic<bool> stop{false};
  std::thread owner([&] {
    while (!stop) IpcDispatchMessage(w, EchoProc, &handled, 20);
  });
  // Counted before the finder's probe, which the owner has closed once it
  // has answered the first send.
  const size_t before = OpenFds();
  HWND found = IpcFindWindow("ZARVO Driver Page Replay c");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(IpcSendMessage(found, WM_USER + 1, 1, 2), 12);
  const size_t kept = OpenFds();
  EXPECT_EQ(kept, before + 2);  // the sender's end and the owner's
  for (int i = 0; i < 300; ++i) ASSERT_EQ(IpcSendMessage(found, WM_USER + 1, static_cast<WPARAM>(i), 3), i * 10 + 3);
  EXPECT_EQ(OpenFds(), kept);
  // The owner drops the connections it kept (a new peer rule): the next
  // send goes over a new one.
  ASSERT_TRUE(IpcSetWindowPeer(w, static_cast<DWORD>(getpid())));
  EXPECT_EQ(IpcSendMessage(found, WM_USER + 1, 7, 0), 70);
  EXPECT_EQ(IpcSendMessage(found, WM_USER + 1, 8, 0), 80);
  EXPECT_EQ(OpenFds(), kept);
  EXPECT_EQ(handled.load(), 303);
  stop = true;
  owner.join();
  EXPECT_TRUE(IpcDestroyWindow(w));
  EXPECT_EQ(IpcSendMessage(found, WM_USER + 1, 1, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// The messages of an array sent as one stream: how many were answered,
// their results in results.
UINT SendArray(HWND hwnd, UINT msg, const WPARAM* params, UINT count, LPARAM lParam, LRESULT* results) {
  struct Array {
    const WPARAM* params;
    UINT count, given;
    LRESULT* results;
    UINT answered;
  } a{params, count, 0, results, 0};
  auto next = [](void* ctx, WPARAM* wParam, BOOL* last) -> BOOL {
    auto* s = static_cast<Array*>(ctx);
    if (s->given == s->count) {
      *last = TRUE;
      return FALSE;
    }
    *wParam = s->params[s->given++];
    return TRUE;
  };
  auto answer = [](void* ctx, LRESULT result) {
    auto* s = static_cast<Array*>(ctx);
    s->results[s->answered++] = result;
  };
  return IpcSendMessageStream(hwnd, msg, lParam, next, answer, &a);
}

// The wParams the owner saw, in the order it handled them.
LRESULT RecordingProc(HWND, UINT, WPARAM wParam, LPARAM lParam, void* ctx) {
  static_cast<std::vector<WPARAM>*>(ctx)->push_back(wParam);
  return static_cast<LRESULT>(wParam * 10 + static_cast<WPARAM>(lParam));
}

TEST_F(Ipc, MessagesSentTogetherAreAnsweredEachInTurn) {
  HWND w = IpcCreateWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(IpcSetWindowText(w, "ZARVO Driver Page Replay r"));
  std::vector<WPARAM> seen;
  std::atomic<bool> stop{false};
  std::thread owner([&] {
    while (!stop) IpcDispatchMessage(w, RecordingProc, &seen, 20);
  });
  HWND found = IpcFindWindow("ZARVO Driver Page Replay r");
  ASSERT_NE(found, nullptr);
  // More messages than travel before their replies are read.
  std::vector<WPARAM> params(300);
  for (size_t i = 0; i < params.size(); ++i) params[i] = (i * 7919) % 1000;
  std::vector<LRESULT> results(params.size(), -1);
  EXPECT_EQ(SendArray(found, WM_USER + 1, params.data(), static_cast<UINT>(params.size()), 3, results.data()),
            params.size());
  for (size_t i = 0; i < params.size(); ++i) ASSERT_EQ(results[i], static_cast<LRESULT>(params[i] * 10 + 3)) << i;
  // A single send after them goes over the same connection, answered alone.
  EXPECT_EQ(IpcSendMessage(found, WM_USER + 1, 5, 1), 51);
  LRESULT none = -1;
  EXPECT_EQ(SendArray(found, WM_USER + 1, params.data(), 0, 0, &none), 0u);
  EXPECT_EQ(none, -1);
  // A stream whose source has room for three unanswered messages: it is
  // asked again as answers come, and hears them in order.
  struct Source {
    UINT given = 0, answered = 0, most = 0;
    std::vector<LRESULT> results;
  } src;
  auto next = [](void* ctx, WPARAM* wParam, BOOL* last) -> BOOL {
    auto* s = static_cast<Source*>(ctx);
    if (s->given == 100) {
      *last = TRUE;
      return FALSE;
    }
    if (s->given - s->answered == 3) return FALSE;
    *wParam = 1000 + s->given++;
    s->most = std::max(s->most, s->given - s->answered);
    return TRUE;
  };
  auto answer = [](void* ctx, LRESULT result) {
    auto* s = static_cast<Source*>(ctx);
    s->results.push_back(result);
    ++s->answered;
  };
  EXPECT_EQ(IpcSendMessageStream(found, WM_USER + 1, 2, next, answer, &src), 100u);
  EXPECT_EQ(src.most, 3u);
  ASSERT_EQ(src.results.size(), 100u);
  for (UINT i = 0; i < 100; ++i) ASSERT_EQ(src.results[i], static_cast<LRESULT>((1000 + i) * 10 + 2)) << i;
  stop = true;
  owner.join();
  params.push_back(5);
  for (WPARAM i = 0; i < 100; ++i) params.push_back(1000 + i);
  EXPECT_EQ(seen, params);
  EXPECT_TRUE(IpcDestroyWindow(w));
  EXPECT_EQ(SendArray(found, WM_USER + 1, params.data(), 2, 0, results.data()), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// An owner that serves until a message ends it answers every message up to
// that one, the replies it held for requests that came together included,
// when its loop ends: not only once its window goes.
TEST_F(Ipc, AServingLoopAnswersEveryMessageUpToTheOneThatEndsIt) {
  HWND w = IpcCreateWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(IpcSetWindowText(w, "ZARVO Driver Page Replay u"));
  struct Owner {
    BOOL ended = FALSE;
    UINT seen = 0;
  } o;
  auto proc = [](HWND, UINT, WPARAM wParam, LPARAM, void* ctx) -> LRESULT {
    auto* s = static_cast<Owner*>(ctx);
    if (++s->seen == 250) s->ended = TRUE;
    return static_cast<LRESULT>(wParam + 1);
  };
  // The sender has more messages after the one that ends the loop; the
  // window goes once the answers up to that one have come, or after five
  // seconds.
  struct Sender {
    UINT given = 0;
    std::vector<LRESULT> results;
    std::atomic<bool> answered{false}, destroyed{false}, early{false};
  } snd;
  std::thread owner([&] {
    IpcServeUntil(w, proc, &o, &o.ended);
    for (int i = 0; i < 500 && !snd.answered; ++i) usleep(10000);
    snd.destroyed = true;
    IpcDestroyWindow(w);
  });
  HWND found = IpcFindWindow("ZARVO Driver Page Replay u");
  ASSERT_NE(found, nullptr);
  auto next = [](void* ctx, WPARAM* wParam, BOOL* last) -> BOOL {
    auto* s = static_cast<Sender*>(ctx);
    if (s->given == 300) {
      *last = TRUE;
      return FALSE;
    }
    *wParam = s->given++;
    return TRUE;
  };
  auto answer = [](void* ctx, LRESULT result) {
    auto* s = static_cast<Sender*>(ctx);
    s->results.push_back(result);
    if (s->results.size() == 250) {
      s->early = !s->destroyed;
      s->answered = true;
    }
  };
  EXPECT_EQ(IpcSendMessageStream(found, WM_USER + 1, 0, next, answer, &snd), 250u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  owner.join();
  EXPECT_TRUE(snd.early.load());
  EXPECT_EQ(o.seen, 250u);
  ASSERT_EQ(snd.results.size(), 250u);
  for (size_t i = 0; i < 250; ++i) ASSERT_EQ(snd.results[i], static_cast<LRESULT>(i + 1)) << i;
}

// An owner that ends or stops in the middle of a run: the messages it
// answered keep their results, the first one unanswered names why.
TEST_F(Ipc, MessagesSentTogetherStopWhereTheOwnerDoes) {
  const struct {
    const char* what;
    int serves;     // messages the owner answers before it ends or stops
    bool stops;     // stopped (else it exits)
    DWORD why;
  } cases[] = {
      {"ends after three", 3, false, ERROR_INVALID_WINDOW_HANDLE},
      {"ends before any", 0, false, ERROR_INVALID_WINDOW_HANDLE},
      {"stopped after two", 2, true, ERROR_TIMEOUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string caption = std::string("ZARVO Driver Page Replay ") + c.what;
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      HWND w = IpcCreateWindow();
      bool ok = w && IpcSetWindowText(w, caption.c_str());
      char b = ok ? 1 : 0;
      if (write(ready[1], &b, 1) != 1 || read(go[0], &b, 1) != 1) _exit(2);
      // The finder's probe is no message: only requests count.
      std::vector<WPARAM> seen;
      for (int tries = 0; static_cast<int>(seen.size()) < c.serves && tries < 100; ++tries)
        IpcDispatchMessage(w, RecordingProc, &seen, 100);
      if (c.stops) raise(SIGSTOP);
      _exit(0);
    }
    char b = 0;
    ASSERT_EQ(read(ready[0], &b, 1), 1);
    ASSERT_EQ(b, 1);
    HWND found = IpcFindWindow(caption.c_str());
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(write(go[1], &b, 1), 1);
    const WPARAM params[6] = {4, 8, 15, 16, 23, 42};
    LRESULT results[6] = {-1, -1, -1, -1, -1, -1};
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(SendArray(found, WM_USER + 1, params, 6, 1, results), static_cast<UINT>(c.serves));
    EXPECT_EQ(GetLastError(), c.why);
    for (int i = 0; i < c.serves; ++i) EXPECT_EQ(results[i], static_cast<LRESULT>(params[i] * 10 + 1)) << i;
    close(go[0]);
    close(go[1]);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(ready[0]);
    close(ready[1]);
  }
}

TEST_F(Ipc, SendToAStoppedOwnerFailsInsteadOfWaiting) {
  // The owner is a child that serves one request slowly after being
  // stopped; the send gives up once it sees the owner stopped.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    HWND w = IpcCreateWindow();
    bool ok = w && IpcSetWindowText(w, "ZARVO Driver Page Replay b");
    char c = ok ? 1 : 0;
    if (write(ready[1], &c, 1) != 1) _exit(2);
    for (int i = 0; i < 200; ++i) IpcDispatchMessage(w, EchoProc, nullptr, 100);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 1);
  HWND found = IpcFindWindow("ZARVO Driver Page Replay b");
  ASSERT_NE(found, nullptr);
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  EXPECT_EQ(IpcSendMessage(found, WM_USER + 1, 1, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(ready[0]);
  close(ready[1]);
}

TEST(CommandLine, SplitsByThePlatformsQuotingRule) {
  struct Case {
    const char* line;
    std::vector<std::string> want;
  } cases[] = {
      {"\"C:\\Program Files\\mon.exe\" /P \"a b\"", {"C:\\Program Files\\mon.exe", "/P", "a b"}},
      {"prog /M \"\" last", {"prog", "/M", "", "last"}},
      {"  prog\ta\\b  c\\\\d ", {"prog", "a\\b", "c\\\\d"}},
      {"prog \"a\\\"b\" c\\\\\"d e\"", {"prog", "a\"b", "c\\d e"}},
      {"prog \"x\"\"y\" ab\"c d\"e", {"prog", "x\"y", "abc de"}},
      {"\"open quote", {"open quote"}},
      {"C:\\dir\\\"tail", {"C:\\dir\\\"tail"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(IpcSplitCommandLine(c.line), c.want) << c.line;
}

TEST_F(Ipc, CreateProcessStartsTheApplicationAndGivesHandlesToClose) {
  const LONG handles = KrtLiveHandles();
  STARTUPINFOA si{};
  si.cb = 68;
  PROCESS_INFORMATION pi{};
  char line[] = "\"no such program\" /x";
  // The application is what runs, whatever the first argument says.
  ASSERT_TRUE(CreateProcessA("/bin/true", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_NE(pi.hThread, nullptr);
  EXPECT_EQ(IpcWaitForProcess(pi.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 9;
  EXPECT_TRUE(IpcGetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  EXPECT_EQ(KrtLiveHandles(), handles);

  // Nothing is run through a shell: a command is no program.
  char shell[] = "true; touch /tmp/never";
  EXPECT_FALSE(CreateProcessA("true; touch /tmp/never", shell, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // What this layer does not carry is refused.
  int attributes = 0;
  EXPECT_FALSE(CreateProcessA("/bin/true", line, &attributes, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_FALSE(CreateProcessA("/bin/true", line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_FALSE(CreateProcessA("/bin/true", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  EXPECT_EQ(KrtLiveHandles(), handles);

  // A child whose handles were closed while it ran is reaped.
  char sleep[] = "sleep 0.2";
  ASSERT_TRUE(CreateProcessA("/bin/sleep", sleep, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  const pid_t pid = static_cast<pid_t>(pi.dwProcessId);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(IpcReapChildren(10000), 0u);
  EXPECT_NE(kill(pid, 0), 0);
}
