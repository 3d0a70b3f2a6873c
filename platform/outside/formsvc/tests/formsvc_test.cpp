// The forms service as the drivers meet it: loaded by name from the driver
// directory, its exports found by name, its registry kept under the state
// root across loads.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/base/say.h"
#include "platform/outside/formsvc/formsvc.h"

namespace {

class FormSvcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove((KrtStateDir("formsvc") + "/forms.idx").c_str());
    Open();
  }
  void TearDown() override { FreeLibrary(dll_); }
  void Open() {
    dll_ = LoadLibraryA("formsvc.dll");
    ASSERT_NE(dll_, nullptr);
  }
  template <typename Fn>
  Fn Get(const char* name) {
    FARPROC p = GetProcAddress(dll_, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<Fn>(p);
  }
  QVFORMPINFO Page(WORD paper, WORD orientation) {
    QVFORMPINFO info{};
    info.wOrientation = orientation;
    info.Paper.wPaperID = paper;
    info.PhysPaper.wPaperID = paper;
    info.wResolution = 600;
    info.wFuncLevel = 3;
    return info;
  }
  LONG Create(QVFORMPINFO* info) {
    LONG handle = 0;
    WORD kind = 7, level = 0;
    EXPECT_EQ(Get<PFN_QVCreateFormDlg>("QVCreateFormDlg")(nullptr, info, 0, "", &handle, &kind, &level), 1);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(level, 3);
    return handle;
  }
  // Runs in a child process, its stderr kept, a listing and the changes
  // a driver asks for (a form file added, printer forms by name and by
  // number), each of which must list no form or be refused; what the
  // child said on stderr.
  std::string SaidWhileNothingIsChanged() {
    const std::string err = ::testing::TempDir() + "/formsvc-stderr";
    QVFORMPINFO a4 = Page(9, 1);
    const WORD levels[] = {1, 2, 3};
    pid_t child = ::fork();
    EXPECT_GE(child, 0);
    if (child < 0) return "";
    if (child == 0) {
      ::alarm(20);
      const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || ::dup2(fd, 2) < 0) _exit(3);
      LONG handle = 0;
      WORD kind = 0, level = 0;
      if (Get<PFN_QVGetFormListNum>("QVGetFormListNum")() != 0) _exit(4);
      if (Get<PFN_QVCreateFormDlg>("QVCreateFormDlg")(nullptr, &a4, 0, "", &handle, &kind, &level) != 0) _exit(5);
      if (Get<PFN_QVSetDevOverlay>("QVSetDevOverlay")(&a4, 3, levels, 2, 0, "New", 0, 1, "", "", &handle) != 0)
        _exit(6);
      if (Get<PFN_QVSetDevOverlay>("QVSetDevOverlay")(&a4, 3, levels, 1, 2, nullptr, 7, 2, "", "", &handle) != 0)
        _exit(7);
      _exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << " (exit 4: forms listed, "
                                                                  << "5 to 7: a change taken)";
    std::ifstream in(err);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(err.c_str());
    return said;
  }
  HMODULE dll_ = nullptr;
};

TEST_F(FormSvcTest, EveryExportTheWrappersCallIsThere) {
  for (const char* name : {"QVSearchForm", "QVGetOverlayForm", "QVErrorForm", "QVGetFormListNum", "QVGetFormList",
                           "QVFormDetailsDlg", "QVCreateFormDlg", "QVEntryFormEditDlg", "QVSetFormConfirm",
                           "QVDriverFormService", "QVSetDevOverlay"})
    EXPECT_NE(GetProcAddress(dll_, name), nullptr) << name;
  EXPECT_EQ(Get<PFN_QVDriverFormService>("QVDriverFormService")(), 1);
}

TEST_F(FormSvcTest, CreatedFormsAreListedFoundAndKeptAcrossLoads) {
  QVFORMPINFO a4 = Page(9, 1);
  EXPECT_EQ(Get<PFN_QVGetFormListNum>("QVGetFormListNum")(), 0);
  const LONG first = Create(&a4);
  const LONG second = Create(&a4);
  EXPECT_GT(first, 0);
  EXPECT_NE(first, second);

  // Reloading the module reads the registry back from the state root.
  FreeLibrary(dll_);
  Open();
  ASSERT_EQ(Get<PFN_QVGetFormListNum>("QVGetFormListNum")(), 2);
  LONG ids[2] = {};
  char names[2 * QV_FORM_LIST_NAME];
  DWORD filled = 0;
  ASSERT_EQ(Get<PFN_QVGetFormList>("QVGetFormList")(nullptr, 0, 1, 0, &filled, ids, names), 1);
  EXPECT_EQ(filled, 2u);
  EXPECT_EQ(ids[0], first);
  EXPECT_EQ(ids[1], second);
  EXPECT_STREQ(names, ("Form " + std::to_string(first)).c_str());
  // A caller's smaller range is never overrun.
  LONG one = 0;
  ASSERT_EQ(Get<PFN_QVGetFormList>("QVGetFormList")(nullptr, 1, 1, 0, &filled, &one, names), 1);
  EXPECT_EQ(filled, 1u);
  EXPECT_EQ(one, second);

  // Print mode: the form file's path, known by name, placed before the page.
  char path[QV_FORM_PATH_SIZE] = {};
  DWORD number = 0;
  const WORD levels[] = {1, 2, 3};
  DWORD r = Get<PFN_QVSearchForm>("QVSearchForm")(&a4, 3, levels, first, &number, path);
  EXPECT_EQ(r & 3, 2u);
  EXPECT_EQ(r >> 16, 600u);
  EXPECT_GT(number, 65534u);
  const std::string dir = KrtStateDir("formsvc");
  EXPECT_EQ(std::string(path).rfind(dir + "/", 0), 0u) << path;
  EXPECT_EQ(std::string(path).substr(std::strlen(path) - 4), ".GVX");
  // Create mode names the same file.
  char created[QV_FORM_PATH_SIZE] = {};
  EXPECT_EQ(Get<PFN_QVGetOverlayForm>("QVGetOverlayForm")(&a4, "doc", first, created), 1);
  EXPECT_STREQ(created, path);

  // Unknown handles.
  EXPECT_EQ(Get<PFN_QVSearchForm>("QVSearchForm")(&a4, 3, levels, 4242, &number, path), 0u);
  EXPECT_EQ(Get<PFN_QVSearchForm>("QVSearchForm")(&a4, 3, levels, 0, &number, path), 0u);
  EXPECT_EQ(Get<PFN_QVGetOverlayForm>("QVGetOverlayForm")(&a4, "doc", 4242, created), 0);
}

TEST_F(FormSvcTest, ConfirmChecksThePageTheFormWasMadeFor) {
  QVFORMPINFO a4 = Page(9, 1);
  const LONG form = Create(&a4);
  auto confirm = Get<PFN_QVSetFormConfirm>("QVSetFormConfirm");
  EXPECT_EQ(confirm(nullptr, &a4, 0, "", form, 1), 1);
  QVFORMPINFO a4land = Page(9, 2);
  EXPECT_EQ(confirm(nullptr, &a4land, 0, "", form, 1), 0) << "other orientation";
  QVFORMPINFO letter = Page(1, 1);
  EXPECT_EQ(confirm(nullptr, &letter, 0, "", form, 1), 0) << "other paper";
  EXPECT_EQ(confirm(nullptr, &letter, 0, "", form, 2), 1) << "creating into it";
  EXPECT_EQ(confirm(nullptr, &a4, 0, "", 999, 1), 0) << "unknown form";
  EXPECT_EQ(confirm(nullptr, nullptr, 0, "", form, 1), 0);

  LONG handle = form;
  EXPECT_EQ(Get<PFN_QVFormDetailsDlg>("QVFormDetailsDlg")(nullptr, &a4, 0x8101, 0, "", "LPT1:", &handle), 1);
  handle = 999;
  EXPECT_EQ(Get<PFN_QVFormDetailsDlg>("QVFormDetailsDlg")(nullptr, &a4, 0x8101, 0, "", "LPT1:", &handle), 0);
}

TEST_F(FormSvcTest, DeviceOverlaysByNameAndNumber) {
  QVFORMPINFO a4 = Page(9, 1);
  auto set = Get<PFN_QVSetDevOverlay>("QVSetDevOverlay");
  auto search = Get<PFN_QVSearchForm>("QVSearchForm");
  const WORD levels[] = {1, 2, 3};
  char buf[QV_FORM_PATH_SIZE];
  DWORD number = 0;

  // By number: a negative handle whose search gives the macro number.
  LONG byNumber = 0;
  ASSERT_EQ(set(&a4, 3, levels, 1, 2, nullptr, 7, 2, "", "", &byNumber), 1);
  EXPECT_LT(byNumber, 0);
  EXPECT_NE(search(&a4, 3, levels, byNumber, &number, buf), 0u);
  EXPECT_EQ(number, 7u);
  EXPECT_STREQ(buf, "");

  // By name in the printer: known by name, the name in the buffer.
  LONG byName = 0;
  ASSERT_EQ(set(&a4, 3, levels, 1, 1, "LETTERHEAD", 0, 2, "", "", &byName), 1);
  EXPECT_LT(byName, 0);
  EXPECT_NE(byName, byNumber);
  EXPECT_NE(search(&a4, 3, levels, byName, &number, buf), 0u);
  EXPECT_GT(number, 65534u);
  EXPECT_STREQ(buf, "LETTERHEAD");
  LONG again = 0;
  ASSERT_EQ(set(&a4, 3, levels, 1, 1, "LETTERHEAD", 0, 2, "", "", &again), 1);
  EXPECT_EQ(again, byName) << "the same printer form keeps its handle";

  // A registered form by name: its positive id; unknown names are refused
  // unless the call creates (extended mode).
  LONG reg = 0;
  EXPECT_EQ(set(&a4, 3, levels, 1, 0, "Invoice", 0, 2, "", "", &reg), 0);
  ASSERT_EQ(set(&a4, 3, levels, 2, 0, "Invoice", 0, 1, "", "", &reg), 1);
  EXPECT_GT(reg, 0);
  LONG same = 0;
  ASSERT_EQ(set(&a4, 3, levels, 1, 0, "Invoice", 0, 2, "", "", &same), 1);
  EXPECT_EQ(same, reg);
  EXPECT_EQ(Get<PFN_QVGetFormListNum>("QVGetFormListNum")(), 1);

  // Refused: no name where one is needed, a number out of range, no handle.
  LONG h = 0;
  EXPECT_EQ(set(&a4, 3, levels, 1, 1, "", 0, 2, "", "", &h), 0);
  EXPECT_EQ(set(&a4, 3, levels, 1, 2, nullptr, 513, 2, "", "", &h), 0);
  EXPECT_EQ(set(&a4, 3, levels, 1, 2, nullptr, 7, 2, "", "", nullptr), 0);
  EXPECT_EQ(set(&a4, 3, levels, 3, 2, nullptr, 7, 2, "", "", &h), 0);
}

// What is planted in the service's folder cannot hold it or lead its
// writes out: a pipe or a device as the index reads as no forms at once, a
// link as the log or in any temporary's place is never written through.
TEST_F(FormSvcTest, PlantedFilesNeitherHoldNorLeadItsWrites) {
  const std::string dir = KrtStateDir("formsvc");
  const std::string index = dir + "/forms.idx", log = dir + "/errors.log";
  const std::string victim = KrtStateRoot() + "/formsvc-victim";
  std::ofstream(victim) << "untouched";
  struct Case {
    const char* what;
    bool (*make)(const std::string&);
  } odd[] = {
      {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
      {"link to /dev/zero", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }},
      {"huge", [](const std::string& p) {
         int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
         bool ok = fd >= 0 && ::ftruncate(fd, 1LL << 31) == 0;
         if (fd >= 0) ::close(fd);
         return ok;
       }},
  };
  auto listNum = Get<PFN_QVGetFormListNum>("QVGetFormListNum");
  for (const Case& c : odd) {
    SCOPED_TRACE(c.what);
    std::remove(index.c_str());
    ASSERT_TRUE(c.make(index));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(20);
      _exit(listNum() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the index read did not end with no forms";
  }
  std::remove(index.c_str());

  // The old fixed temporary's name and the log as links to a file outside
  // (in place of what other tests left there).
  std::remove((index + ".tmp").c_str());
  std::remove(log.c_str());
  ASSERT_EQ(::symlink(victim.c_str(), (index + ".tmp").c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), log.c_str()), 0);
  QVFORMPINFO a4 = Page(9, 1);
  const LONG h = Create(&a4);
  EXPECT_GT(h, 0);
  EXPECT_EQ(listNum(), 1);
  EXPECT_EQ(Get<PFN_QVErrorForm>("QVErrorForm")(h, "X.GVX"), 0);
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "untouched");
  struct stat st;
  ASSERT_EQ(::lstat(index.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);
  std::remove((index + ".tmp").c_str());
  std::remove(log.c_str());
  std::remove(victim.c_str());
}

// A log line that cannot be written whole (the file may grow by a few
// bytes only) is a failed report, never one claimed as made; with room it
// is written whole.
TEST_F(FormSvcTest, AnErrorReportIsLoggedWholeOrFails) {
  QVFORMPINFO a4 = Page(9, 1);
  const LONG h = Create(&a4);
  ASSERT_GT(h, 0);
  auto report = Get<PFN_QVErrorForm>("QVErrorForm");
  const std::string log = KrtStateDir("formsvc") + "/errors.log";
  std::remove(log.c_str());
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(20);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit room{4, 4};
    if (::setrlimit(RLIMIT_FSIZE, &room) != 0) _exit(2);
    _exit(report(h, "C:\\FORMS\\X.GVX") == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a cut-short log line was reported as logged";
  std::remove(log.c_str());
  EXPECT_EQ(report(h, "C:\\FORMS\\X.GVX"), 1);
  std::ifstream in(log);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            std::to_string(h) + "\tC:\\FORMS\\X.GVX\n");
  std::remove(log.c_str());
}

// Processes adding forms at once each keep every form they were told was
// made, under an id no other caller was given.
TEST_F(FormSvcTest, ConcurrentAddsKeepEveryFormUnderItsOwnId) {
  constexpr int kProcesses = 8, kEach = 10;
  int pipes[kProcesses][2];
  pid_t children[kProcesses];
  for (int p = 0; p < kProcesses; ++p) {
    ASSERT_EQ(::pipe(pipes[p]), 0);
    children[p] = ::fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      ::alarm(60);
      ::close(pipes[p][0]);
      QVFORMPINFO a4 = Page(9, 1);
      auto create = Get<PFN_QVCreateFormDlg>("QVCreateFormDlg");
      for (int k = 0; k < kEach; ++k) {
        LONG handle = 0;
        WORD kind = 0, level = 0;
        if (create(nullptr, &a4, 0, "", &handle, &kind, &level) != 1) _exit(1);
        if (::write(pipes[p][1], &handle, sizeof handle) != static_cast<ssize_t>(sizeof handle)) _exit(2);
      }
      _exit(0);
    }
    ::close(pipes[p][1]);
  }
  std::set<LONG> given;
  size_t told = 0;
  for (int p = 0; p < kProcesses; ++p) {
    LONG handle = 0;
    while (::read(pipes[p][0], &handle, sizeof handle) == static_cast<ssize_t>(sizeof handle)) {
      ++told;
      given.insert(handle);
    }
    ::close(pipes[p][0]);
    int status = 0;
    ASSERT_EQ(::waitpid(children[p], &status, 0), children[p]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "adder " << p << " status " << status;
  }
  EXPECT_EQ(told, size_t{kProcesses * kEach});
  EXPECT_EQ(given.size(), told) << "one id given to several callers";
  const INT count = Get<PFN_QVGetFormListNum>("QVGetFormListNum")();
  ASSERT_EQ(count, kProcesses * kEach) << "forms lost";
  std::vector<LONG> ids(static_cast<size_t>(count));
  std::vector<char> names(static_cast<size_t>(count) * QV_FORM_LIST_NAME);
  DWORD filled = 0;
  ASSERT_EQ(Get<PFN_QVGetFormList>("QVGetFormList")(nullptr, 0, count - 1, 0, &filled, ids.data(), names.data()), 1);
  EXPECT_EQ(std::set<LONG>(ids.begin(), ids.end()), given);
}

// An index that is there but cannot be read is never written over: a
// change is refused and the file kept as it was, and the service names it
// and why on stderr, where a caller would otherwise see only no forms.
TEST_F(FormSvcTest, AnUnreadableIndexIsNamedAndNeverReplaced) {
  const std::string dir = KrtStateDir("formsvc");
  const std::string index = dir + "/forms.idx", target = dir + "/forms-elsewhere";
  const std::string form = "1\tF\t0\t9\t1\t600\t3\tkept\tFORM0001.GVX\n";
  struct Case {
    const char* what;
    const char* why;  // what the message says of it
    bool (*make)(const std::string& index, const std::string& target, const std::string& form);
  } cases[] = {
      {"fifo", "is a named pipe",
       [](const std::string& i, const std::string&, const std::string&) { return ::mkfifo(i.c_str(), 0600) == 0; }},
      {"link to a good index", "is a symbolic link",
       [](const std::string& i, const std::string& t, const std::string& f) {
         std::ofstream(t) << f;
         return ::symlink(t.c_str(), i.c_str()) == 0;
       }},
      {"folder", "is a folder",
       [](const std::string& i, const std::string&, const std::string&) { return ::mkdir(i.c_str(), 0700) == 0; }},
      {"over its bound", "too large",
       [](const std::string& i, const std::string&, const std::string& f) {
         std::string big;
         while (big.size() <= (1u << 20)) big += f;
         std::ofstream(i) << big;
         return true;
       }},
      {"garbage", "damaged",
       [](const std::string& i, const std::string&, const std::string&) {
         std::ofstream(i) << std::string(3000, '\x5a') << "\n\x01\x02\n";
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::rmdir(index.c_str());
    std::remove(index.c_str());
    std::remove(target.c_str());
    ASSERT_TRUE(c.make(index, target, form));
    struct stat before{};
    ASSERT_EQ(::lstat(index.c_str(), &before), 0);
    const std::string said = SaidWhileNothingIsChanged();
    EXPECT_NE(said.find(index + ": "), std::string::npos) << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
    struct stat after{};
    ASSERT_EQ(::lstat(index.c_str(), &after), 0) << "the index is gone";
    EXPECT_EQ(after.st_ino, before.st_ino) << "the index was replaced";
    EXPECT_EQ(after.st_size, before.st_size);
    std::ifstream kept(target);
    if (kept) {
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), form)
          << "the file the link names was changed";
    }
  }
  ::rmdir(index.c_str());
  std::remove(index.c_str());
  std::remove(target.c_str());
}

// A lock that is no plain file refuses every change, as an index that
// cannot be read does, and the service names it with what it is on stderr:
// a caller sees only a refused change. Nothing is written through it.
TEST_F(FormSvcTest, ALockThatIsNoPlainFileIsNamedAndRefusesChanges) {
  const std::string dir = KrtStateDir("formsvc");
  const std::string lock = dir + "/forms.lock", victim = dir + "/lock-elsewhere";
  struct Case {
    const char* is;
    bool (*make)(const std::string& lock, const std::string& victim);
  } cases[] = {
      {"is a named pipe", [](const std::string& l, const std::string&) { return ::mkfifo(l.c_str(), 0600) == 0; }},
      {"is a folder", [](const std::string& l, const std::string&) { return ::mkdir(l.c_str(), 0700) == 0; }},
      {"is a symbolic link",
       [](const std::string& l, const std::string& v) {
         std::ofstream(v) << "untouched";
         return ::symlink(v.c_str(), l.c_str()) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.is);
    ::rmdir(lock.c_str());
    std::remove(lock.c_str());
    ASSERT_TRUE(c.make(lock, victim));
    EXPECT_EQ(SaidWhileNothingIsChanged(),
              std::string(KrtProgramName()) + ": " + lock + ": " + c.is + "; the forms service leaves it as it is and adds or changes no form\n");
  }
  std::ifstream kept(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "untouched");
  ::rmdir(lock.c_str());
  std::remove(lock.c_str());
  std::remove(victim.c_str());
  QVFORMPINFO a4 = Page(9, 1);
  EXPECT_GT(Create(&a4), 0);
}

TEST_F(FormSvcTest, CallerNamesCannotBreakTheRegistry) {
  QVFORMPINFO a4 = Page(9, 1);
  const WORD levels[] = {1, 2, 3};
  LONG h = 0;
  // Tabs and line breaks in a name would split a registry line.
  ASSERT_EQ(Get<PFN_QVSetDevOverlay>("QVSetDevOverlay")(&a4, 3, levels, 2, 0, "a\tb\nc", 0, 1, "", "", &h), 1);
  std::string longName(300, 'x');
  LONG h2 = 0;
  ASSERT_EQ(Get<PFN_QVSetDevOverlay>("QVSetDevOverlay")(&a4, 3, levels, 2, 0, longName.c_str(), 0, 1, "", "", &h2),
            1);
  // A line that is not the registry's own is skipped.
  FILE* f = std::fopen((KrtStateDir("formsvc") + "/forms.idx").c_str(), "a");
  ASSERT_NE(f, nullptr);
  std::fputs("garbage line\n5\tF\t0\t0\t0\t0\t0\tevil\t../../etc/passwd\n", f);
  std::fclose(f);
  EXPECT_EQ(Get<PFN_QVGetFormListNum>("QVGetFormListNum")(), 2);
  LONG ids[2];
  char names[2 * QV_FORM_LIST_NAME];
  DWORD filled = 0;
  ASSERT_EQ(Get<PFN_QVGetFormList>("QVGetFormList")(nullptr, 0, 1, 0, &filled, ids, names), 1);
  EXPECT_STREQ(names, "a b c");
  EXPECT_EQ(std::strlen(names + QV_FORM_LIST_NAME), QV_FORM_LIST_NAME - 1u);

  EXPECT_EQ(Get<PFN_QVErrorForm>("QVErrorForm")(h, "C:\\FORMS\\X.GVX"), 1);
}

}  // namespace

// The NT 4.0 drivers' 56-byte record: orientation at 0, the papers at 4 and
// 28 (id at +8), the resolution at 44, the words 2 and 2, the level at 50.
// The service reads it as such and answers a search with a word-wide macro.
TEST_F(FormSvcTest, TheNt40RecordIsReadInItsOwnLayout) {
  auto record40 = [](WORD paper, WORD orientation) {
    std::vector<BYTE> r(56, 0);
    auto put = [&](size_t at, WORD v) {
      r[at] = static_cast<BYTE>(v);
      r[at + 1] = static_cast<BYTE>(v >> 8);
    };
    put(0, orientation);
    put(4 + 8, paper);
    put(28 + 8, paper);
    put(44, 600);
    put(46, 2);
    put(48, 2);
    put(50, 3);
    return r;
  };
  std::vector<BYTE> a4 = record40(9, 1), letter = record40(1, 1);
  const LONG form = Create(reinterpret_cast<PQVFORMPINFO>(a4.data()));
  auto confirm = Get<PFN_QVSetFormConfirm>("QVSetFormConfirm");
  EXPECT_EQ(confirm(nullptr, reinterpret_cast<PQVFORMPINFO>(a4.data()), 0, "", form, 1), 1);
  EXPECT_EQ(confirm(nullptr, reinterpret_cast<PQVFORMPINFO>(letter.data()), 0, "", form, 1), 0);
  WORD macro[2] = {0, 0x5A5A};
  char path[QV_FORM_PATH_SIZE] = {};
  const WORD levels[] = {3};
  const DWORD r = Get<PFN_QVSearchForm>("QVSearchForm")(reinterpret_cast<PQVFORMPINFO>(a4.data()), 3, levels, form,
                                                         reinterpret_cast<DWORD*>(macro), path);
  EXPECT_EQ(r, (600u << 16) | 2);
  EXPECT_EQ(macro[0], 0xFFFF);  // known by name
  EXPECT_EQ(macro[1], 0x5A5A);  // the word after it untouched
}
