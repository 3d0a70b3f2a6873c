// The tag store's files against other processes and hostile folders: no
// change another process made is lost, temporaries never follow a planted
// link, and a file that is no store file of a sane size is refused.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/tests/plantedkinds.h"
#include "platform/outside/tagstore/tagstore.h"

namespace {

namespace fs = std::filesystem;

struct Module {
  void* lib = nullptr;
  PFN_QVTAGOpenTag open = nullptr;
  PFN_QVTAGCloseTag close = nullptr;
  PFN_QVTAGSubInsert insert = nullptr;
  PFN_QVTAGGetSubID ids = nullptr;
  PFN_QVTAGGetSubName name = nullptr;
  Module() {
    lib = dlopen((KrtDriverDir() + "/libtagstore.so").c_str(), RTLD_NOW);
    if (!lib) return;
    open = reinterpret_cast<PFN_QVTAGOpenTag>(dlsym(lib, "QVTAGOpenTag"));
    close = reinterpret_cast<PFN_QVTAGCloseTag>(dlsym(lib, "QVTAGCloseTag"));
    insert = reinterpret_cast<PFN_QVTAGSubInsert>(dlsym(lib, "QVTAGSubInsert"));
    ids = reinterpret_cast<PFN_QVTAGGetSubID>(dlsym(lib, "QVTAGGetSubID"));
    name = reinterpret_cast<PFN_QVTAGGetSubName>(dlsym(lib, "QVTAGGetSubName"));
  }
};

class TagStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_.lib, nullptr) << dlerror();
    dir_ = KrtStateRoot() + "/tagstore-test/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    mark_ = dir_ + "/marklist.DAT";
    user_ = dir_ + "/uprset%d.STM";
  }
  HANDLE Open() {
    HANDLE h = nullptr;
    return m_.open(mark_.c_str(), user_.c_str(), &h) ? h : nullptr;
  }
  Module m_;
  std::string dir_, mark_, user_;
};

// The list of a kind is every entry the store holds, in store order: the
// default entry 0 and the other shipped ones, then the user's in the order
// they came; the name query tells the shipped ones.
TEST_F(TagStore, ListsTheDefaultEntryFirstThenShippedThenUser) {
  HANDLE h = Open();
  ASSERT_NE(h, nullptr);
  BYTE rec[QV_STAMP_RECSIZE] = {};
  const WORD second = m_.insert(h, rec, "Second", sizeof rec, QVTAG_KIND_STAMP);
  const WORD first = m_.insert(h, rec, "First", sizeof rec, QVTAG_KIND_STAMP);
  ASSERT_NE(second, QVTAG_NO_ID);
  ASSERT_NE(first, QVTAG_NO_ID);
  const WORD n = m_.ids(h, nullptr, QVTAG_KIND_STAMP);
  std::vector<WORD> ids(n);
  ASSERT_EQ(m_.ids(h, ids.data(), QVTAG_KIND_STAMP), n);
  std::vector<std::pair<std::string, INT>> got;
  for (WORD id : ids) {
    char name[QVTAG_NAME_SIZE] = {};
    const INT shipped = m_.name(h, id, name, QVTAG_KIND_STAMP);
    got.emplace_back(name, shipped);
  }
  m_.close(h);
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids[0], 0);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, INT>>{
                     {"Default", 1}, {"Confidential", 1}, {"Draft", 1}, {"Copy", 1}, {"Logo", 1}, {"Second", 0},
                     {"First", 0}}));
}

TEST_F(TagStore, ProcessesInsertingAtOnceLoseNoEntry) {
  HANDLE first = Open();  // seeds the shipped file
  ASSERT_NE(first, nullptr);
  const WORD before = m_.ids(first, nullptr, QVTAG_KIND_STAMP);
  m_.close(first);
  std::vector<pid_t> kids;
  for (int k = 0; k < 4; ++k) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each process keeps its store open across its inserts, as a
      // settings dialog does.
      HANDLE h = Open();
      bool ok = h != nullptr;
      BYTE rec[QV_STAMP_RECSIZE] = {};
      for (int i = 0; ok && i < 5; ++i) {
        std::string name = "p" + std::to_string(k) + "-" + std::to_string(i);
        ok = m_.insert(h, rec, name.c_str(), sizeof rec, QVTAG_KIND_STAMP) != QVTAG_NO_ID;
      }
      if (h) m_.close(h);
      ::_exit(ok ? 0 : 1);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  HANDLE h = Open();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(m_.ids(h, nullptr, QVTAG_KIND_STAMP), before + 20);
  m_.close(h);
}

TEST_F(TagStore, PlantedLinksAndOddFilesAreRefused) {
  // A link where the user file goes: the insert writes beside it and
  // replaces the link, never the file it points to.
  const std::string victim = dir_ + "/victim";
  { std::ofstream(victim) << "untouched"; }
  HANDLE h = Open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(::symlink(victim.c_str(), (dir_ + "/uprset1.STM").c_str()), 0);
  BYTE rec[QV_STAMP_RECSIZE] = {};
  // The link itself is no store file: the kind reads as damaged.
  EXPECT_EQ(m_.insert(h, rec, "mine", sizeof rec, QVTAG_KIND_STAMP), QVTAG_NO_ID);
  m_.close(h);
  std::ifstream in(victim);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "untouched");

  // A pipe as the shipped file: refused at once, not waited on.
  fs::remove(mark_);
  ASSERT_EQ(::mkfifo(mark_.c_str(), 0600), 0);
  HANDLE none = nullptr;
  EXPECT_EQ(m_.open(mark_.c_str(), user_.c_str(), &none), 0);
  struct stat st;
  ASSERT_EQ(::lstat(mark_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The store's lock that is no plain file (a pipe, a folder or a link
// planted there) refuses every change, and the store names it with what
// it is on stderr, as the other locks of the state are named; the entries
// there still read, and nothing is written through the link.
TEST_F(TagStore, ALockThatIsNoPlainFileIsNamedAndRefusesChanges) {
  const std::string lock = mark_ + ".lock", victim = dir_ + "/victim", said = dir_ + "/stderr";
  { std::ofstream(victim) << "untouched"; }
  HANDLE seed = Open();  // the shipped file is there
  ASSERT_NE(seed, nullptr);
  const WORD shipped = m_.ids(seed, nullptr, QVTAG_KIND_STAMP);
  m_.close(seed);
  for (const PlantedKind& k : kPlantedKinds) {
    SCOPED_TRACE(k.is);
    ClearPlanted(lock);
    ASSERT_TRUE(k.plant(lock, victim));
    // A process of its own, as the store names a fault once a process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(60);
      const int fd = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(3);
      HANDLE h = Open();
      if (!h) ::_exit(4);
      BYTE rec[QV_STAMP_RECSIZE] = {};
      const bool refused = m_.insert(h, rec, "mine", sizeof rec, QVTAG_KIND_STAMP) == QVTAG_NO_ID;
      const bool read = m_.ids(h, nullptr, QVTAG_KIND_STAMP) == shipped;
      m_.close(h);
      ::_exit(!refused ? 5 : !read ? 6 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << " (exit 4: the store did not open, 5: the change was taken, 6: the entries changed)";
    std::ifstream in(said);
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(err.find(": " + lock + ": " + k.is + "; the tag store leaves it as it is and changes no entry\n"),
              std::string::npos)
        << err;
  }
  ClearPlanted(lock);
  std::ifstream kept(victim);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), "untouched");
  HANDLE h = Open();
  ASSERT_NE(h, nullptr);
  BYTE rec[QV_STAMP_RECSIZE] = {};
  EXPECT_NE(m_.insert(h, rec, "mine", sizeof rec, QVTAG_KIND_STAMP), QVTAG_NO_ID);
  m_.close(h);
}

// The driver directory named relative to the current folder is still the
// read-only install folder: the store it names lives in the state folder,
// and nothing is written beside the installed marklist.DAT.
TEST_F(TagStore, ARelativeDriverDirectoryIsNotWrittenInto) {
  const std::string drivers = dir_ + "/drivers";
  fs::create_directories(drivers);
  { std::ofstream(drivers + "/marklist.DAT", std::ios::binary) << "installed"; }
  const std::string saved = std::getenv("KRT_DRIVER_DIR") ? std::getenv("KRT_DRIVER_DIR") : "";
  const fs::path here = fs::current_path();
  fs::current_path(dir_);
  setenv("KRT_DRIVER_DIR", "drivers", 1);
  const std::string mark = drivers + "/marklist.DAT", user = drivers + "/uprset%d.STM";
  HANDLE h = nullptr;
  const INT opened = m_.open(mark.c_str(), user.c_str(), &h);
  BYTE rec[QV_STAMP_RECSIZE] = {};
  const WORD id = opened ? m_.insert(h, rec, "mine", sizeof rec, QVTAG_KIND_STAMP) : QVTAG_NO_ID;
  if (opened) m_.close(h);
  fs::current_path(here);
  if (saved.empty())
    unsetenv("KRT_DRIVER_DIR");
  else
    setenv("KRT_DRIVER_DIR", saved.c_str(), 1);
  ASSERT_NE(opened, 0);
  EXPECT_NE(id, QVTAG_NO_ID);
  std::ifstream in(drivers + "/marklist.DAT", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "installed");
  EXPECT_FALSE(fs::exists(drivers + "/uprset1.STM"));
  EXPECT_TRUE(fs::exists(KrtStateRoot() + "/tagstore/uprset1.STM"));
  fs::remove_all(KrtStateRoot() + "/tagstore");
}

}  // namespace
