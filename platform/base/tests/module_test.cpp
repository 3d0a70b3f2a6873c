/*
 * Tests modules together with the resources and strings registered for them. The program registers
 * its own tables once, and the Resources tests look them up, mostly through fetch, undoing hides
 * and replacements in TearDown. The Modules tests load libkrttestmod.so, whose constructor
 * registers resources of its own, and follow its load count down to unloading. They share that
 * library within one process, so each test has to free it as often as it loads it, or the next one
 * starts with a count left over.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/file.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/base/strblock.h"

namespace {

// Resources of the test program itself.
const BYTE kModel1[] = {0, 1, 1, 0, 'Z', 'A', 'R', 'V', 'O'};
const BYTE kModel2[] = {0, 1, 2, 0};
const BYTE kPattern[] = {0xAA, 0x55};
// Type, id, bytes and size, then a type name and a name for the entry found by name instead of by
// number. The 513 entry has a pointer but size 0, which must read as present and empty, not as
// missing.
const KRT_RESOURCE kTable[] = {
    {514, 1, kModel1, sizeof kModel1},
    {514, 2, kModel2, sizeof kModel2},
    {513, 1, kModel2, 0},
    {0, 0, kPattern, sizeof kPattern, "Pattern", "GRAY600"},
};
// Strings are stored in blocks of 16 ids: 10400 to 10415 share one block, as 10400 = 16 * 650, so
// 10415 is its last slot. Id 7 has an empty text.
const KRT_STRING kStrings[] = {
    {10400, u"Sin papel"},   {10401, u"Selecci\u00F3n \u4E2D"}, {10415, u"last of the block"},
    {20400, u"No paper"},    {7, u""},
};

// An address inside a module identifies it, and kTable lies in the test program, so this gives the
// program's own handle.
HMODULE self() { return KrtModuleOf(kTable); }

// Fixture for the tests that need the program's tables registered. The tables stay for the life of
// the process; what a test hides or replaces does not.
class Resources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool done = false;  // once per process, also under --gtest_repeat
    if (done) return;
    done = true;
    ASSERT_TRUE(KrtRegisterResources(self(), kTable, sizeof kTable / sizeof kTable[0]));
    ASSERT_TRUE(KrtRegisterStrings(self(), kStrings, sizeof kStrings / sizeof kStrings[0]));
  }
  // Runs even when an assertion ends the test early, so a resource hidden or replaced there does
  // not stay so for the next one.
  void TearDown() override { KrtRestoreResources(nullptr); }
};

// Goes through find, load, lock and size, and returns the bytes. They are copied by length, so the
// zero bytes inside kModel1 survive. "<missing>" keeps an absent resource apart from an empty one,
// and the last error left by FindResourceA can still be read by the caller.
std::string fetch(HMODULE m, WORD type, WORD id) {
  HRSRC r = FindResourceA(m, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
  if (!r) return "<missing>";
  HGLOBAL g = LoadResource(m, r);
  auto* p = static_cast<const char*>(LockResource(g));
  return std::string(p, SizeofResource(m, r));
}

TEST_F(Resources, FindSizeAndLock) {
  EXPECT_EQ(self(), GetModuleHandleA(nullptr));  // the test program is the main module
  EXPECT_EQ(fetch(self(), 514, 1), std::string(reinterpret_cast<const char*>(kModel1), sizeof kModel1));
  EXPECT_EQ(fetch(nullptr, 514, 2).size(), sizeof kModel2);
  EXPECT_EQ(fetch(self(), 513, 1), "");  // registered with size 0

  // The error tells which part was not found: type 514 exists but has no id 3, whereas type 599
  // does not exist at all.
  EXPECT_EQ(FindResourceA(self(), MAKEINTRESOURCEA(3), MAKEINTRESOURCEA(514)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(FindResourceA(self(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(599)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));

  HRSRC named = FindResourceW(self(), u"gray600", u"PATTERN");  // names ignore case
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(SizeofResource(self(), named), 2u);
  // "#514" is the text form of the number 514, so both calls must give the very same handle.
  EXPECT_EQ(FindResourceA(self(), "#1", "#514"), FindResourceA(self(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(514)));

  // The address of a local serves as a handle that nobody registered; each call has to refuse it.
  int local = 0;
  EXPECT_EQ(SizeofResource(self(), reinterpret_cast<HRSRC>(&local)), 0u);
  EXPECT_EQ(LoadResource(self(), reinterpret_cast<HRSRC>(&local)), nullptr);
  EXPECT_EQ(FindResourceA(reinterpret_cast<HMODULE>(&local), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(514)), nullptr);
  EXPECT_FALSE(KrtRegisterResources(reinterpret_cast<HMODULE>(&local), kTable, 1));
}

TEST_F(Resources, HideReplaceAndRestore) {
  ASSERT_TRUE(KrtHideResource(self(), 514, 1));
  EXPECT_EQ(fetch(self(), 514, 1), "<missing>");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(fetch(self(), 514, 2).size(), sizeof kModel2);
  ASSERT_TRUE(KrtHideResource(self(), 514, 2));
  EXPECT_EQ(fetch(self(), 514, 2), "<missing>");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));  // no visible 514 left

  {
    std::string odd = "short";
    // Id 1 is still hidden at this point: a replacement makes it visible again with the new bytes.
    ASSERT_TRUE(KrtReplaceResource(self(), 514, 1, odd.data(), DWORD(odd.size())));
  }  // the bytes are copied
  EXPECT_EQ(fetch(self(), 514, 1), "short");
  ASSERT_TRUE(KrtReplaceResource(self(), 777, 5, "new", 3));  // a resource the module lacks
  EXPECT_EQ(fetch(self(), 777, 5), "new");
  EXPECT_FALSE(KrtHideResource(self(), 778, 1));

  // Restoring brings back the two hidden entries and also drops 777, which existed only as a
  // replacement.
  KrtRestoreResources(self());
  EXPECT_EQ(fetch(self(), 514, 1).size(), sizeof kModel1);
  EXPECT_EQ(fetch(self(), 514, 2).size(), sizeof kModel2);
  EXPECT_EQ(fetch(self(), 777, 5), "<missing>");
}

TEST(StringBlocks, LayoutAsStored) {
  // The ids come unsorted and the blocks go out in order. An id belongs to block id / 16 + 1, slot
  // id % 16, so 17 is block 2, slot 1 and 31 is block 2, slot 15.
  auto blocks = KrtBuildStringBlocks({{17, u"ab"}, {31, u"z"}, {1, u"q"}});
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].block_id, 1);  // id 1 -> block 1, slot 1
  // Sixteen slots, each a 16-bit length with the low byte first and then its text without
  // terminator: 16 * 2 bytes of lengths plus 2 for the q make 34.
  const std::vector<BYTE> first = {0, 0, 1, 0, 'q', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(blocks[0].bytes, first);
  EXPECT_EQ(blocks[1].block_id, 2);  // ids 16..31
  EXPECT_EQ(blocks[1].bytes.size(), 32u + 2 * 3);
  const BYTE* text = nullptr;
  EXPECT_EQ(KrtFindInStringBlock(blocks[1].bytes.data(), blocks[1].bytes.size(), 31, &text), 1);
  EXPECT_EQ(text[0], 'z');
  EXPECT_EQ(KrtFindInStringBlock(blocks[1].bytes.data(), blocks[1].bytes.size(), 17, &text), 2);
  // The first 10 bytes hold slot 0 (2), slot 1 with "ab" (2 + 4) and the length of slot 2 (2), so
  // the walk to slot 15 runs out of data.
  EXPECT_EQ(KrtFindInStringBlock(blocks[1].bytes.data(), 10, 31, &text), -1);  // cut short
  const BYTE lying[] = {0xFF, 0x00, 'a', 0};                                    // claims 255 units
  // 255 units would need 2 + 510 bytes and the block has 4; the length must be checked against the
  // size before the text is handed out.
  EXPECT_EQ(KrtFindInStringBlock(lying, sizeof lying, 0, &text), -1);
}

TEST_F(Resources, LoadStringWAndA) {
  WCHAR w[32];
  EXPECT_EQ(LoadStringW(self(), 10400, w, 32), 9);
  EXPECT_EQ(std::u16string(w), u"Sin papel");
  EXPECT_EQ(LoadStringW(self(), 10400, w, 4), 3);  // truncated and terminated
  EXPECT_EQ(std::u16string(w), u"Sin");
  EXPECT_EQ(LoadStringW(self(), 10415, w, 32), 17);
  EXPECT_EQ(LoadStringW(self(), 20400, w, 32), 8);
  // A mark that the call has to overwrite: finding nothing still leaves an empty string in the
  // buffer.
  w[0] = u'x';
  EXPECT_EQ(LoadStringW(self(), 10402, w, 32), 0);  // empty slot of a present block
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(LoadStringW(self(), 30400, w, 32), 0);  // no block
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(LoadStringW(self(), 7, w, 32), 0);

  const WCHAR* ro = nullptr;
  // With size 0 the buffer argument is taken as the place to store a pointer to the text. Stored
  // strings have no terminator, so the returned length of 11 has to go with that pointer.
  EXPECT_EQ(LoadStringW(self(), 10401, reinterpret_cast<LPWSTR>(&ro), 0), 11);  // read-only pointer
  ASSERT_NE(ro, nullptr);
  EXPECT_EQ(std::u16string(ro, 11), u"Selecci\u00F3n \u4E2D");

  char a[32];
  EXPECT_EQ(LoadStringA(self(), 10401, a, 32), 11);
  EXPECT_STREQ(a, "Selecci\xF3n ?");  // ANSI code page; no 1252 byte for the ideograph
  EXPECT_EQ(LoadStringA(self(), 10401, a, 5), 4);
  EXPECT_STREQ(a, "Sele");
  EXPECT_EQ(LoadStringA(self(), 10401, a, 0), 0);
  EXPECT_EQ(LoadStringA(self(), 30400, a, 32), 0);
  EXPECT_STREQ(a, "");

  // Strings whose block is already there are refused, the table is untouched.
  const KRT_STRING clash[] = {{10403, u"other"}};
  // 10403 falls in the block that 10400, 10401 and 10415 already occupy.
  EXPECT_FALSE(KrtRegisterStrings(self(), clash, 1));
  EXPECT_EQ(LoadStringW(self(), 10403, w, 32), 0);
}

TEST(Modules, LoadLibraryByWindowsNameFromTheDriverDirectory) {
  ASSERT_NE(std::getenv("KRT_DRIVER_DIR"), nullptr);
  HMODULE m = LoadLibraryA("krttestmod.dll");
  ASSERT_NE(m, nullptr) << GetLastError();
  EXPECT_EQ(LoadLibraryW(u"KRTTESTMOD.DLL"), m);  // counted again, same record

  using SelfFn = HMODULE (*)();
  using AddFn = INT (*)(INT, INT);
  using LoadsFn = INT (*)();
  auto self_fn = reinterpret_cast<SelfFn>(GetProcAddress(m, "KrtTestModSelf"));
  auto add = reinterpret_cast<AddFn>(GetProcAddress(m, "KrtTestModAdd"));
  auto loads = reinterpret_cast<LoadsFn>(GetProcAddress(m, "KrtTestModLoads"));
  ASSERT_TRUE(self_fn && add && loads);
  EXPECT_EQ(self_fn(), m);  // the DLL's own hInstance is the loaded module
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(GetProcAddress(m, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
  // A number in place of a name asks for an export by ordinal, which finds nothing here.
  EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(1)), nullptr);

  // Its resources, registered by its constructor.
  EXPECT_EQ(fetch(m, 600, 1), "hello");
  EXPECT_NE(FindResourceA(m, "Gray300", "pattern"), nullptr);
  EXPECT_EQ(fetch(GetModuleHandleA(nullptr), 600, 1), "<missing>");  // not the program's
  WCHAR w[32];
  EXPECT_EQ(LoadStringW(m, 100, w, 32), 16);

  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(m, path, MAX_PATH);
  ASSERT_GT(n, 0u);
  EXPECT_NE(std::string(path).find("libkrttestmod.so"), std::string::npos);
  char tiny[4];
  // When the path does not fit, the result is the buffer size itself, with three characters and a
  // terminator written.
  EXPECT_EQ(GetModuleFileNameA(m, tiny, 4), 4u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(tiny[3], 0);
  EXPECT_EQ(GetModuleHandleA("krttestmod.dll"), m);
  EXPECT_GT(GetModuleFileNameW(nullptr, w, 32), 0u);

  // The two loads above need two frees; the first one must leave the module in place.
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_EQ(GetModuleHandleA("krttestmod.dll"), m);  // one count left
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_EQ(GetModuleHandleA("krttestmod.dll"), nullptr);  // unloaded and forgotten
  EXPECT_FALSE(FreeLibrary(m));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetProcAddress(m, "KrtTestModAdd"), nullptr);

  // Loaded again: the constructor registers afresh on the same record.
  std::string dir = KrtDriverDir();
  // A native folder joined to the file name by a back slash is accepted as well.
  HMODULE again = LoadLibraryA((dir + "\\krttestmod.dll").c_str());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(fetch(again, 600, 1), "hello");
  EXPECT_TRUE(FreeLibrary(again));
}

TEST(Modules, LoadLibraryThroughATranslatedWindowsPath) {
  std::string built = KrtDriverDir() + "/libkrttestmod.so";
  ASSERT_TRUE(CreateDirectoryA("C:\\drivers", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(CopyFileA(built.c_str(), "C:\\drivers\\libkrttestmod.so", FALSE));
  // The name asked for differs from the file in case, prefix and extension, and still has to find
  // libkrttestmod.so in the mapped folder.
  HMODULE m = LoadLibraryA("C:\\drivers\\KrtTestMod.DLL");
  ASSERT_NE(m, nullptr);
  char path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(m, path, MAX_PATH), 0u);
  // The module reports its path with links resolved, so the expected one is resolved too. realpath
  // allocates the result, which is why it is freed below.
  char* real = realpath(KrtNativePath("C:\\drivers\\libkrttestmod.so").c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(std::string(path), std::string(real));
  std::free(real);
  EXPECT_EQ(fetch(m, 600, 1), "hello");
  EXPECT_EQ(GetModuleHandleA("C:\\drivers\\krttestmod.dll"), m);
  EXPECT_TRUE(FreeLibrary(m));
  // MissingAndOverlongNames expects C:\drivers\krttestmod.dll not to be found, so the copy must
  // not stay behind.
  EXPECT_TRUE(DeleteFileA("C:\\drivers\\libkrttestmod.so"));
}

TEST(Modules, MissingAndOverlongNames) {
  struct Case {
    std::string name;
  };
  std::string overlong = KrtDriverDir();  // names the real library, but too long
  while (overlong.size() <= MAX_PATH) overlong += "/.";
  overlong += "/krttestmod.dll";
  const Case cases[] = {{"nosuchmodule.dll"}, {"C:\\drivers\\krttestmod.dll"}, {overlong}, {""}, {"\\\\server"}};
  for (const Case& c : cases) {
    // Cleared first, so that an error left by the previous case cannot pass for this one.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(c.name.c_str()), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND)) << c.name;
  }
  int local = 0;
  EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(&local), "x"), nullptr);
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&local)));
  EXPECT_TRUE(FreeLibrary(GetModuleHandleA(nullptr)));  // not counted: nothing happens
  EXPECT_EQ(KrtModuleOf(nullptr), nullptr);
  EXPECT_EQ(KrtModuleOf(reinterpret_cast<const void*>(&GetLastError)), GetModuleHandleA("libplatform.so"));
}

// Loading runs the library's constructor, which calls back into the
// registry while other threads look resources up: no lock-order deadlock,
// and every load sees its module's resources.
TEST(Modules, ConcurrentLoadsAndLookups) {
  std::vector<std::thread> threads;
  // One counter per thread, so they need no lock; they are read after the joins.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 25; ++i) {
        HMODULE m = LoadLibraryA("krttestmod.dll");
        if (!m || fetch(m, 600, 1) != "hello") ++failures[size_t(t)];
        // The result is ignored because this test does not use the Resources fixture, and the
        // program's table may not be registered when it runs alone.
        fetch(nullptr, 514, 1);
        // Another thread may still hold a count, so this free may or may not unload the library,
        // and loads and unloads interleave.
        if (m) FreeLibrary(m);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
