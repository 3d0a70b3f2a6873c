/*
 * Tests the registry calls, whose keys are folders under the state root. The fixture gives each
 * test a base key named after it, runs it as administrator and, at the end, checks that no handle
 * was left open and deletes the stored registry. Tests reach keys through Create or the open calls
 * and write mostly through SetW. Administrator rights are a setting of the process, so a test that
 * drops them relies on TearDown to bring them back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/environment.h"
#include "platform/base/paths.h"
#include "platform/base/registry.h"

namespace {

// Every test works under a key of its own and leaves no handle open.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    KrtSetAdministrator(TRUE);
    // The count before the test, compared in TearDown; a test that forgets a RegCloseKey fails
    // there.
    open_ = KrtRegOpenKeys();
    const std::string base = std::string("Software\\KrtTest\\") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    base_ = std::u16string(base.begin(), base.end());
  }
  void TearDown() override {
    KrtSetAdministrator(TRUE);
    EXPECT_EQ(KrtRegOpenKeys(), open_);
    // Removes the stored registry as a whole, not just this test's key, so the next test starts
    // from nothing.
    std::filesystem::remove_all(KrtStateDir("registry"));
  }
  // Creates or opens a key and checks the result against want. A refused call is expected to leave
  // k null, so callers compare the returned handle with null.
  HKEY Create(HKEY root, const std::u16string& sub, REGSAM sam = KEY_ALL_ACCESS, LONG want = ERROR_SUCCESS) {
    HKEY k = nullptr;
    DWORD disp = 0;
    EXPECT_EQ(RegCreateKeyExW(root, sub.c_str(), 0, nullptr, 0, sam, nullptr, &k, &disp), want);
    return k;
  }
  // cb counts bytes, not characters, and for strings includes the terminator.
  LONG SetW(HKEY k, const char16_t* name, DWORD type, const void* data, DWORD cb) {
    return RegSetValueExW(k, name, 0, type, static_cast<const BYTE*>(data), cb);
  }
  LONG open_ = 0;
  std::u16string base_;
};

TEST_F(Registry, TypedValuesRoundTripInBothForms) {
  HKEY k = Create(HKEY_CURRENT_USER, base_ + u"\\Printers\\Laser");
  ASSERT_NE(k, nullptr);
  const char16_t text[] = u"umhelp32.dll";
  const DWORD dword = 0x01020304;
  const BYTE blob[5] = {1, 0, 2, 0, 3};
  ASSERT_EQ(SetW(k, u"Module", REG_SZ, text, sizeof text), ERROR_SUCCESS);
  ASSERT_EQ(SetW(k, u"Count", REG_DWORD, &dword, 4), ERROR_SUCCESS);
  ASSERT_EQ(SetW(k, u"Block", REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
  ASSERT_EQ(SetW(k, nullptr, REG_BINARY, blob, 2), ERROR_SUCCESS);  // the default value
  ASSERT_EQ(RegCloseKey(k), ERROR_SUCCESS);

  // Opened again by another spelling of the path.
  std::u16string upper;
  // Raises just the ASCII letters, 'a' - 32 = 'A', which is enough for these names. The key must
  // be found although no letter case matches.
  for (char16_t c : base_ + u"\\PRINTERS\\laser") upper += (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, upper.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD type = 0, cb = 0;
  // Size only, then a buffer too small (untouched), then the value.
  EXPECT_EQ(RegQueryValueExW(k, u"module", nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // 12 characters and the terminator make 13 units of 2 bytes.
  EXPECT_EQ(cb, 26u);
  BYTE buf[64];
  std::memset(buf, 0xEE, sizeof buf);
  // cb goes in as the size of the buffer and comes out as the size of the value, so it has to be
  // set again before each call that passes a buffer.
  cb = 10;
  EXPECT_EQ(RegQueryValueExW(k, u"MODULE", nullptr, &type, buf, &cb), ERROR_MORE_DATA);
  EXPECT_EQ(cb, 26u);
  EXPECT_EQ(buf[0], 0xEE);
  cb = sizeof buf;
  EXPECT_EQ(RegQueryValueExW(k, u"Module", nullptr, &type, buf, &cb), ERROR_SUCCESS);
  EXPECT_EQ(std::memcmp(buf, text, 26), 0);
  cb = sizeof buf;
  EXPECT_EQ(RegQueryValueExW(k, u"Count", nullptr, &type, buf, &cb), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(cb, 4u);
  EXPECT_EQ(std::memcmp(buf, &dword, 4), 0);
  cb = sizeof buf;
  // An empty name and a null one both mean the default value, the one written above with 2 bytes.
  EXPECT_EQ(RegQueryValueExW(k, u"", nullptr, &type, buf, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, 2u);
  cb = sizeof buf;
  EXPECT_EQ(RegQueryValueExW(k, u"Missing", nullptr, &type, buf, &cb), ERROR_FILE_NOT_FOUND);
  // The ANSI form reads the wide string narrow, and writes narrow strings wide.
  cb = sizeof buf;
  EXPECT_EQ(RegQueryValueExA(k, "Module", nullptr, &type, buf, &cb), ERROR_SUCCESS);
  // The same 13 characters, terminator included, now take one byte each; the size reported is that
  // of the converted text, not of the stored one.
  EXPECT_EQ(cb, 13u);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "umhelp32.dll");
  cb = sizeof buf;
  EXPECT_EQ(RegQueryValueExA(k, "Block", nullptr, &type, buf, &cb), ERROR_SUCCESS);  // bytes stay bytes
  EXPECT_EQ(cb, 5u);
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);

  HKEY a = nullptr;
  const std::string ansiBase(base_.begin(), base_.end());
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (ansiBase + "\\Printers\\Laser").c_str(), 0, KEY_ALL_ACCESS, &a),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(a, "Narrow", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 4), ERROR_SUCCESS);
  cb = sizeof buf;
  EXPECT_EQ(RegQueryValueExW(a, u"Narrow", nullptr, &type, buf, &cb), ERROR_SUCCESS);
  // Four narrow bytes, "abc" and its terminator, were stored as four units of 2 bytes.
  EXPECT_EQ(cb, 8u);
  EXPECT_EQ(std::memcmp(buf, u"abc", 8), 0);
  // Replacing a value replaces it whole.
  ASSERT_EQ(SetW(a, u"Narrow", REG_DWORD, &dword, 4), ERROR_SUCCESS);
  cb = sizeof buf;
  EXPECT_EQ(RegQueryValueExW(a, u"Narrow", nullptr, &type, buf, &cb), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(cb, 4u);
  EXPECT_EQ(RegCloseKey(a), ERROR_SUCCESS);

  // Kept on disk under the root: nothing lives only in this process.
  const std::string folder = KrtStateRoot() + "/registry/HKEY_CURRENT_USER/software/krttest";
  // Folder names are in lower case, which is how different spellings of a key meet in one place;
  // the name of the root key keeps its capitals.
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(Registry, CreateReportsWhetherTheKeyWasNew) {
  HKEY k = nullptr;
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (base_ + u"\\A\\B").c_str(), 0, nullptr, 0, KEY_READ, nullptr, &k, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  // A subkey of an open key, and the key itself again.
  HKEY same = nullptr, sub = nullptr;
  // A null subkey opens a second handle to the key itself, which needs its own RegCloseKey.
  EXPECT_EQ(RegOpenKeyExW(k, nullptr, 0, KEY_READ, &same), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(k, u"C", 0, KEY_READ, &sub), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(sub, nullptr);
  RegCloseKey(same);
  RegCloseKey(k);
  // Lower case and a trailing back slash still name the key made above, so it is reported as
  // existing.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (base_ + u"\\a\\b\\").c_str(), 0, nullptr, 0, KEY_READ, nullptr, &k,
                            &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(k);
}

TEST_F(Registry, WritingTheMachineKeysNeedsTheAdministrator) {
  const std::u16string path = base_ + u"\\Servers\\srv";
  HKEY k = Create(HKEY_LOCAL_MACHINE, path);
  ASSERT_NE(k, nullptr);
  const DWORD one = 1;
  ASSERT_EQ(SetW(k, u"Value", REG_DWORD, &one, 4), ERROR_SUCCESS);
  RegCloseKey(k);

  // The key was made with full rights; from here on the same calls run without them.
  KrtSetAdministrator(FALSE);
  struct Case {
    const char* what;
    // The right asked for decides the outcome at the moment of opening, before a value is touched.
    REGSAM sam;
    LONG open;
  } cases[] = {{"read", KEY_READ, ERROR_SUCCESS},
               {"set a value", KEY_SET_VALUE, ERROR_ACCESS_DENIED},
               {"all access", KEY_ALL_ACCESS, ERROR_ACCESS_DENIED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, c.sam, &h), c.open);
    if (h) RegCloseKey(h);
  }
  EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, base_ + u"\\New", KEY_READ, ERROR_ACCESS_DENIED), nullptr);  // making is writing
  // The root handle needs no opening, so the check has to happen in the write itself.
  EXPECT_EQ(SetW(HKEY_LOCAL_MACHINE, u"Direct", REG_DWORD, &one, 4), ERROR_ACCESS_DENIED);
  // A read handle reads and does not write; the user's own keys stay writable.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD v = 0, cb = 4;
  EXPECT_EQ(RegQueryValueExW(k, u"Value", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb), ERROR_SUCCESS);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(SetW(k, u"Value", REG_DWORD, &v, 4), ERROR_ACCESS_DENIED);
  RegCloseKey(k);
  // Rights belong to the handle: opened for setting values alone, it writes but cannot read back,
  // even under the user's own root.
  HKEY user = Create(HKEY_CURRENT_USER, base_, KEY_SET_VALUE);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(SetW(user, u"Value", REG_DWORD, &one, 4), ERROR_SUCCESS);
  cb = 4;
  EXPECT_EQ(RegQueryValueExW(user, u"Value", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb), ERROR_ACCESS_DENIED);
  RegCloseKey(user);
}

TEST_F(Registry, NamesStayInsideTheirKeyAndBadCallsAreRefused) {
  HKEY k = Create(HKEY_CURRENT_USER, base_);
  ASSERT_NE(k, nullptr);
  // Drops the 17 characters of "Software\KrtTest\", which leaves the test's own name, then lowers
  // it to match the folder on disk.
  std::string name(base_.begin() + 17, base_.end());
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string folder = KrtStateRoot() + "/registry/HKEY_CURRENT_USER/software/krttest/" + name;
  struct Case {
    const char* what;
    std::u16string sub;
    LONG result;
  } cases[] = {
      {"leading back slash", u"\\x", ERROR_BAD_PATHNAME},
      {"empty name inside", u"a\\\\b", ERROR_BAD_PATHNAME},
      {"a name too long", std::u16string(256, u'n'), ERROR_INVALID_PARAMETER},
      {"dots are names", u"..\\.", ERROR_SUCCESS},
      {"slashes are characters", u"x/../../y", ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY h = nullptr;
    EXPECT_EQ(RegCreateKeyExW(k, c.sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), c.result);
    if (h) RegCloseKey(h);
  }
  // Those keys are folders inside this one, nothing outside it.
  size_t inside = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) inside += e.is_directory() ? 1 : 0;
  // One folder for the key ".." (with "." inside it, not counted here) and one for the name with
  // slashes, which is a single key. The refused paths must leave nothing, not even an "a" from the
  // one that fails halfway.
  EXPECT_EQ(inside, 2u);
  EXPECT_FALSE(std::filesystem::exists(KrtStateRoot() + "/registry/HKEY_CURRENT_USER/software/y"));

  // A link planted for a key is not followed, for opening or creating.
  const std::string outside = KrtStateRoot() + "/outside";
  std::filesystem::create_directories(outside);
  // The link takes the lower-case folder name that the key "Planted" would have, so the lookup
  // really meets it.
  ASSERT_EQ(symlink(outside.c_str(), (folder + "/planted").c_str()), 0);
  HKEY h = nullptr;
  EXPECT_EQ(RegOpenKeyExW(k, u"Planted", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCreateKeyExW(k, u"Planted\\x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_FILE_NOT_FOUND);
  // ... nor a link planted for a value.
  ASSERT_EQ(symlink((outside + "/v").c_str(), (folder + "/=value").c_str()), 0);
  const DWORD one = 1;
  EXPECT_EQ(SetW(k, u"Value", REG_DWORD, &one, 4), ERROR_SUCCESS);
  // The write succeeded, so it must have gone to the key's own folder and not through the link.
  EXPECT_FALSE(std::filesystem::exists(outside + "/v"));
  std::filesystem::remove_all(outside);

  // Calls that cannot be served.
  DWORD cb = 4, v = 0;
  // A data buffer without a size cannot be filled, as nothing tells how large it is.
  EXPECT_EQ(RegQueryValueExW(k, u"Value", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetW(k, u"Value", REG_BINARY, nullptr, 4), ERROR_NOACCESS);
  // v has 4 bytes, so the size must be refused before the data is read.
  EXPECT_EQ(SetW(k, u"Huge", REG_BINARY, &v, KRT_REG_MAX_VALUE_BYTES + 1), ERROR_INVALID_PARAMETER);
  // The third argument, 1 here, has to be 0.
  EXPECT_EQ(RegOpenKeyExW(k, u"x", 1, KEY_READ, &h), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);  // closed once only
  // A closed handle is refused for values and for subkeys alike, although the key itself still
  // exists on disk.
  EXPECT_EQ(RegQueryValueExW(k, u"Value", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExW(k, u"x", 0, KEY_READ, &h), ERROR_INVALID_HANDLE);
}

}  // namespace
