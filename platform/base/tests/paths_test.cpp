#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/file.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"

namespace {

bool is_dir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string cwd() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "";
}

TEST(Paths, StateRootAndDriverDirectory) {
  std::string root = KrtStateRoot();
  ASSERT_FALSE(root.empty());
  if (const char* env = std::getenv("KRT_ROOT")) {
    EXPECT_EQ(root, std::string(env));
  }
  // A root not there yet is made with its folders (other tests may remove
  // the folders of the shared root, so a fresh one of this test's own).
  const std::string fresh = root + "/fresh-root";
  std::filesystem::remove_all(fresh);
  setenv("KRT_ROOT", fresh.c_str(), 1);
  EXPECT_EQ(KrtStateRoot(), fresh);
  for (const char* sub : {"printers", "registry", "spool"}) EXPECT_TRUE(is_dir(fresh + "/" + sub)) << sub;
  struct stat st{};
  EXPECT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  setenv("KRT_ROOT", root.c_str(), 1);
  std::filesystem::remove_all(fresh);
  EXPECT_EQ(KrtStateDir("forms-test"), root + "/forms-test");
  EXPECT_TRUE(is_dir(root + "/forms-test"));
  EXPECT_EQ(KrtStateDir("../escape"), root + "/escape");  // stays under the root

  // Without KRT_ROOT: the XDG state folder.
  std::string xdg = root + "/xdg";
  setenv("KRT_ROOT", "", 1);
  setenv("XDG_STATE_HOME", xdg.c_str(), 1);
  EXPECT_EQ(KrtStateRoot(), xdg + "/krt");
  EXPECT_TRUE(is_dir(xdg + "/krt/spool"));
  unsetenv("XDG_STATE_HOME");
  setenv("KRT_ROOT", root.c_str(), 1);
  EXPECT_EQ(KrtStateRoot(), root);

  std::string saved = std::getenv("KRT_DRIVER_DIR") ? std::getenv("KRT_DRIVER_DIR") : "";
  setenv("KRT_DRIVER_DIR", "/opt/krt/drivers/", 1);
  EXPECT_EQ(KrtDriverDir(), "/opt/krt/drivers");
  // A relative one is the current folder's, as the paths that name it are.
  setenv("KRT_DRIVER_DIR", "./drv/../drivers/", 1);
  EXPECT_EQ(KrtDriverDir(), cwd() + "/drivers");
  unsetenv("KRT_DRIVER_DIR");
  // Unset: the folder the platform library was loaded from, which holds it.
  EXPECT_EQ(access((KrtDriverDir() + "/libplatform.so").c_str(), F_OK), 0) << KrtDriverDir();
  if (!saved.empty()) setenv("KRT_DRIVER_DIR", saved.c_str(), 1);
}

TEST(Paths, WindowsNamesMapUnderTheRoot) {
  std::string root = KrtStateRoot();
  std::string here = cwd();
  struct Case {
    const char* in;
    std::string out;
  };
  const Case cases[] = {
      {"C:\\dir\\file.ext", root + "/drives/c/dir/file.ext"},
      {"c:/dir/file.ext", root + "/drives/c/dir/file.ext"},
      {"D:\\a\\.\\b\\..\\c.txt", root + "/drives/d/a/c.txt"},
      {"C:\\..\\..\\etc\\passwd", root + "/drives/c/etc/passwd"},
      {"C:file", root + "/drives/c/file"},
      {"C:", root + "/drives/c"},
      {"\\Windows\\temp\\x", root + "/drives/c/Windows/temp/x"},
      {"\\\\server\\share\\forms\\a.gvx", root + "/unc/server/share/forms/a.gvx"},
      {"\\\\server\\share\\..\\..\\other\\x", root + "/unc/server/share/other/x"},
      {"//server/share/x", root + "/unc/server/share/x"},
      {"\\\\?\\C:\\long\\name", root + "/drives/c/long/name"},
      {"/usr/lib/x.so", "/usr/lib/x.so"},
      {"/work/lib\\formsvc.dll", "/work/lib/formsvc.dll"},
      {"STAMP.BMP", here + "/STAMP.BMP"},
      {"", ""},
      {"\\\\server", ""},
      {"\\\\server\\..\\x", ""},
      {"\\\\.\\pipe\\x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(KrtNativePath(c.in), c.out) << c.in;
  EXPECT_EQ(KrtNativePath(u"C:\\Programas\\Selecci\u00F3n.txt"), root + "/drives/c/Programas/Selecci\xC3\xB3n.txt");
  EXPECT_EQ(KrtNativePath("C:\\Selecci\xF3n.txt"), root + "/drives/c/Selecci\xC3\xB3n.txt");  // ANSI in, UTF-8 out
  EXPECT_TRUE(is_dir(root + "/drives/c"));
  EXPECT_TRUE(is_dir(root + "/unc/server/share"));
}

// A relative name means what it means to the shell, from a folder below
// the one it names: ".." climbs above the working folder, and through a
// link climbs from where the link leads, as the system takes it.
TEST(Paths, RelativeNamesClimbAsTheShellTakesThem) {
  const std::string saved = cwd();
  const std::string top = KrtResolvedPath(KrtStateDir("relative-names"));
  ASSERT_FALSE(top.empty());
  std::filesystem::remove_all(top + "/a");
  std::filesystem::remove_all(top + "/other");
  std::filesystem::create_directories(top + "/a/b");
  std::filesystem::create_directories(top + "/other/inner");
  std::filesystem::create_directory_symlink("../../other/inner", top + "/a/b/link");
  ASSERT_EQ(chdir((top + "/a/b").c_str()), 0);
  struct Case {
    const char* in;
    std::string out;
  };
  const Case cases[] = {
      {"..\\job.prn", top + "/a/job.prn"},
      {"../job.prn", top + "/a/job.prn"},
      {"./../x", top + "/a/x"},
      {"..\\..\\x", top + "/x"},
      {"sub\\..\\..\\..\\x.bmp", top + "/x.bmp"},
      {"link/../y", top + "/other/y"},
      {"link\\..\\..\\z", top + "/z"},
      {"job.prn", top + "/a/b/job.prn"},
      {".", top + "/a/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(KrtNativePath(c.in), c.out) << c.in;
  // Climbing stops at the top of the file system.
  std::string deep;
  for (int i = 0; i < 64; ++i) deep += "../";
  EXPECT_EQ(KrtNativePath((deep + "etc").c_str()), "/etc");
  EXPECT_EQ(KrtNativePath(u"..\\w.prn"), top + "/a/w.prn");
  ASSERT_EQ(chdir(saved.c_str()), 0);
  std::filesystem::remove_all(top);
}

// Every combination of a few hostile tokens: a translated name is either
// refused or, in a drive's or share's mapped form, lands inside its area,
// with no "." or ".." left in it; a relative name may climb.
TEST(Paths, NoCombinationEscapesTheMappedArea) {
  const std::string root = KrtStateRoot();
  const char* tokens[] = {"..", ".", "\\", "/", "a", "C:", "\\\\"};
  const int kTokens = 7, kLength = 5;
  int combos = 1;
  for (int i = 0; i < kLength; ++i) combos *= kTokens;
  for (int c = 0; c < combos; ++c) {
    std::string in;
    for (int k = 0, v = c; k < kLength; ++k, v /= kTokens) in += tokens[v % kTokens];
    std::string out = KrtNativePath(in.c_str());
    if (out.empty()) continue;
    if (in[0] == '/' && in[1] != '/' && in[1] != '\\') {  // a doubled separator is a UNC name
      std::string expect = in;
      for (char& ch : expect)
        if (ch == '\\') ch = '/';
      ASSERT_EQ(out, expect) << in;  // native names pass through
      continue;
    }
    const bool mapped = in[0] == '\\' || in[0] == '/' || (in.size() >= 2 && in[0] == 'C' && in[1] == ':');
    const bool inside = out.rfind(root + "/drives/", 0) == 0 || out.rfind(root + "/unc/", 0) == 0;
    if (mapped) {
      ASSERT_TRUE(inside) << in << " -> " << out;
    }
    ASSERT_EQ(out[0], '/') << in << " -> " << out;
    ASSERT_EQ(out.find("/../"), std::string::npos) << in;
    ASSERT_EQ(out.find("/./"), std::string::npos) << in;
    ASSERT_NE(out.substr(out.size() >= 3 ? out.size() - 3 : 0), "/..") << in;
  }
}

TEST(Paths, TempPathAndTempFileNames) {
  setenv("TMPDIR", KrtStateDir("tmp").c_str(), 1);
  char tmp[MAX_PATH];
  DWORD n = GetTempPathA(MAX_PATH, tmp);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::string(tmp), KrtStateRoot() + "/tmp/");
  EXPECT_EQ(GetTempPathA(3, tmp), n + 1);  // too small: the size needed
  WCHAR wtmp[MAX_PATH];
  EXPECT_EQ(GetTempPathW(MAX_PATH, wtmp), n);

  GetTempPathA(MAX_PATH, tmp);
  char name1[MAX_PATH], name2[MAX_PATH];
  UINT u1 = GetTempFileNameA(tmp, "QVBOOK", 0, name1);
  UINT u2 = GetTempFileNameA(tmp, "QVBOOK", 0, name2);
  ASSERT_NE(u1, 0u);
  ASSERT_NE(u2, 0u);
  EXPECT_NE(std::string(name1), std::string(name2));
  EXPECT_EQ(std::string(name1).rfind(std::string(tmp) + "QVB", 0), 0u) << name1;
  EXPECT_EQ(GetFileAttributesA(name1), DWORD(FILE_ATTRIBUTE_NORMAL));  // created
  EXPECT_EQ(GetTempFileNameA("C:\\temp", "abc", 0x1F, name1), 0x1Fu);
  EXPECT_STREQ(name1, "C:\\temp\\abc1F.TMP");
  EXPECT_EQ(GetFileAttributesA(name1), INVALID_FILE_ATTRIBUTES);  // only named
  EXPECT_EQ(GetTempFileNameA("C:\\no\\such\\dir", "abc", 0, name1), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
  WCHAR wname[MAX_PATH];
  EXPECT_NE(GetTempFileNameW(wtmp, u"QV", 0, wname), 0u);
  unsetenv("TMPDIR");
  EXPECT_EQ(GetTempPathA(MAX_PATH, tmp), 5u);
  EXPECT_STREQ(tmp, "/tmp/");
}

}  // namespace
