/*
 * Runs the file, folder, mapping and handle calls against real files, mostly named by drive paths
 * under one folder that the fixture makes. The fixture compares the number of live handles before
 * and after each test, so a test has to close all it opens. Small helpers open, write and read
 * back through the same calls, which lets tests compare content as well as results. The last error
 * is read straight after the call it belongs to, since later calls may change it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"

namespace {

HANDLE open_file(const char* name, DWORD access, DWORD disposition) {
  // Others may only read while the handle is open. Tests that need another share mode or a flag
  // call CreateFile themselves.
  return CreateFileA(name, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool write_all(HANDLE h, const std::string& s) {
  DWORD n = 0;
  // A short write counts as a failure, even when the call itself succeeds.
  return WriteFile(h, s.data(), DWORD(s.size()), &n, nullptr) && n == s.size();
}

std::string read_all(const char* name) {
  HANDLE h = open_file(name, GENERIC_READ, OPEN_EXISTING);
  // The marker covers an open that fails for whatever reason, and lets tables compare a missing
  // file like any other content.
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  // One read of at most 4096 bytes, so this suits small test files only.
  std::string out(4096, '\0');
  DWORD n = 0;
  ReadFile(h, out.data(), DWORD(out.size()), &n, nullptr);
  CloseHandle(h);
  out.resize(n);
  return out;
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // The count is compared with its value at the start and not with zero, so handles that were
    // already open do not matter.
    live_ = KrtLiveHandles();
    // The result is ignored because the folder stays after a test and is normally there already.
    CreateDirectoryA("C:\\files", nullptr);
  }
  void TearDown() override { EXPECT_EQ(KrtLiveHandles(), live_); }
  LONG live_ = 0;
};

TEST_F(Files, DispositionsAndTheirErrors) {
  const char* name = "C:\\files\\disp.bin";
  // The first two rows expect the file to be missing, so a copy left by an earlier run has to go.
  DeleteFileA(name);
  // The rows run in order on one file, and each relies on the state the row before it left. Moving
  // a row changes what the later ones should expect.
  struct Step {
    DWORD disposition;
    bool succeeds;
    DWORD error;        // last error after the call
    std::string after;  // file content after writing "x" (when opened for writing)
  };
  const Step steps[] = {
      {OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, "<missing>"},
      {TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, "<missing>"},
      {CREATE_NEW, true, ERROR_SUCCESS, "x"},
      {CREATE_NEW, false, ERROR_FILE_EXISTS, "x"},
      {OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "x"},  // writes at offset 0 again
      {CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, "x"},
      {TRUNCATE_EXISTING, true, ERROR_SUCCESS, "x"},
      {OPEN_EXISTING, true, ERROR_SUCCESS, "x"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.disposition);
    HANDLE h = open_file(name, GENERIC_READ | GENERIC_WRITE, s.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, s.succeeds);
    // Nothing resets the error before the open, so a plain success has to clear it: the first
    // CREATE_NEW follows a read_all that failed, yet expects ERROR_SUCCESS. The check has to stay
    // ahead of the write and close below.
    EXPECT_EQ(GetLastError(), s.error);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(write_all(h, "x"));
      EXPECT_TRUE(CloseHandle(h));
    }
    EXPECT_EQ(read_all(name), s.after);
  }
  EXPECT_EQ(open_file("C:\\nodir\\x", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(open_file("C:\\files", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);  // a folder
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // 9 is not a disposition, and it is refused although the file exists.
  EXPECT_EQ(open_file(name, GENERIC_READ, 9), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(Files, ReadWriteSeekSizeAndAccess) {
  HANDLE h = CreateFileW(u"C:\\files\\rw.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(write_all(h, "0123456789"));
  EXPECT_EQ(GetFileSize(h, nullptr), 10u);
  // 10 - 4 = 6, which leaves 4 bytes for the 8-byte read that follows.
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
  char buf[8] = {};
  // Starting at 99 shows that the call stores the count itself.
  DWORD n = 99;
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::string(buf, n), "6789");
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);
  // The pointer stands at 10 after the reads, so moving back 20 would land before the start of the
  // file.
  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
  LONG high = 0;
  EXPECT_EQ(SetFilePointer(h, 2, &high, FILE_BEGIN), 2u);
  // The file is cut at the current pointer, which the seek above put at 2.
  EXPECT_TRUE(SetEndOfFile(h));
  // 7 is there to be overwritten: a small file has to report a high part of 0.
  DWORD size_high = 7;
  EXPECT_EQ(GetFileSize(h, &size_high), 2u);
  EXPECT_EQ(size_high, 0u);
  // The pointer is at the end, where a plain read would give nothing. The offset in the structure
  // is used in its place, and from offset 1 a 2-byte file has a single byte left.
  OVERLAPPED at = {};
  at.Offset = 1;
  EXPECT_TRUE(ReadFile(h, buf, 4, &n, &at));
  EXPECT_EQ(std::string(buf, n), "1");
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));

  h = open_file("C:\\files\\rw.bin", GENERIC_READ, OPEN_EXISTING);
  EXPECT_FALSE(WriteFile(h, "z", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  CloseHandle(h);
}

TEST_F(Files, CopyMoveDeleteAttributesAndFolders) {
  HANDLE h = open_file("C:\\files\\a.txt", GENERIC_WRITE, CREATE_ALWAYS);
  write_all(h, "alpha");
  CloseHandle(h);
  // TRUE forbids overwriting, so b.txt must not exist yet. The test keeps that true for the next
  // run by renaming b.txt to c.txt and deleting it below.
  EXPECT_TRUE(CopyFileA("C:\\files\\a.txt", "C:\\files\\b.txt", TRUE));
  EXPECT_EQ(read_all("C:\\files\\b.txt"), "alpha");
  EXPECT_FALSE(CopyFileA("C:\\files\\a.txt", "C:\\files\\b.txt", TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  // The second path spells the same file with another drive case, other slashes and a dot step. A
  // copy that emptied its target first would lose the source, hence the content check.
  EXPECT_FALSE(CopyFileA("C:\\files\\a.txt", "c:/files/./a.txt", FALSE));  // onto itself: data kept
  EXPECT_EQ(read_all("C:\\files\\a.txt"), "alpha");
  EXPECT_FALSE(MoveFileA("C:\\files\\a.txt", "C:\\files\\b.txt"));
  // A refused move reports ERROR_ALREADY_EXISTS, where the refused copy above reported
  // ERROR_FILE_EXISTS.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileExA("C:\\files\\a.txt", "C:\\files\\b.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetFileAttributesA("C:\\files\\a.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(MoveFileW(u"C:\\files\\b.txt", u"C:\\files\\c.txt"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\files\\c.txt"), DWORD(FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA("C:\\files"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_FALSE(DeleteFileA("C:\\files"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(DeleteFileA("C:\\files\\c.txt"));
  EXPECT_FALSE(DeleteFileA("C:\\files\\c.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  EXPECT_FALSE(CreateDirectoryA("C:\\files", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // Only the last folder of a path is created; missing parents are an error, unlike with
  // KrtMakeDirs.
  EXPECT_FALSE(CreateDirectoryA("C:\\no\\such\\parent", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(CreateDirectoryW(u"C:\\files\\sub", nullptr));
  EXPECT_TRUE(RemoveDirectoryA("C:\\files\\sub"));

  h = CreateFileA("C:\\files\\gone.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The file is still visible while the handle is open and disappears with the close.
  EXPECT_NE(GetFileAttributesA("C:\\files\\gone.tmp"), INVALID_FILE_ATTRIBUTES);
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesA("C:\\files\\gone.tmp"), INVALID_FILE_ATTRIBUTES);
}

mode_t mode_of(const std::string& native) {
  struct stat st{};
  // lstat looks at a link itself and not at its target. A failure gives 07777, which matches none
  // of the expected modes, so a missing file fails the comparison.
  return ::lstat(native.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// Under a umask that leaves group write (per-user groups), what is made in
// the state folder still has no group or other write bit: the state folder
// refuses what others may write, so it would refuse its own files. A file or
// folder made outside it keeps what the umask leaves.
TEST_F(Files, MadeInTheStateFolderWithoutOthersWriteWhateverTheUmask) {
  // The second folder is a sibling whose path begins with the same characters as the state folder.
  // A bare text prefix is therefore not enough to tell what lies inside.
  const std::string root = KrtStateRoot(), outside = root + "-outside";
  std::filesystem::remove_all(outside);
  ASSERT_TRUE(KrtMakeDirs(outside));
  // The umask belongs to the whole process, so it has to be put back before the test ends.
  const mode_t saved = ::umask(002);
  HANDLE h = open_file((outside + "/mine.txt").c_str(), GENERIC_WRITE, CREATE_ALWAYS);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(CreateDirectoryA((outside + "/folder").c_str(), nullptr));
  // 0666 without 002 leaves 0664 for the file, and 0777 without 002 leaves 0775 for the folder.
  EXPECT_EQ(mode_of(outside + "/mine.txt"), 0664u);
  EXPECT_EQ(mode_of(outside + "/folder"), 0775u);
  ::chmod((outside + "/mine.txt").c_str(), 0775);

  h = open_file("C:\\files\\made.txt", GENERIC_WRITE, CREATE_ALWAYS);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(CreateDirectoryA("C:\\files\\made", nullptr));
  // The source was just given mode 0775. The copy keeps the execute bits but loses group write,
  // which gives 0755.
  EXPECT_TRUE(CopyFileA((outside + "/mine.txt").c_str(), "C:\\files\\copied.txt", FALSE));
  char temp[MAX_PATH];
  // With a unique number of 0 the call also creates the file, so there is a mode to check and a
  // file to delete.
  EXPECT_NE(GetTempFileNameA("C:\\files", "um", 0, temp), 0u);
  EXPECT_TRUE(KrtMakeDirs(root + "/deep/er"));
  ::umask(saved);
  // Inside the state folder both write bits of 022 are gone: 0644 for files, 0755 for folders.
  // KrtMakeDirs is checked on both levels it makes.
  const struct {
    std::string path;
    mode_t mode;
  } made[] = {{KrtNativePath("C:\\files\\made.txt"), 0644}, {KrtNativePath("C:\\files\\made"), 0755},
              {KrtNativePath("C:\\files\\copied.txt"), 0755}, {KrtNativePath(temp), 0644},
              {root + "/deep", 0755}, {root + "/deep/er", 0755}};
  for (const auto& m : made) EXPECT_EQ(mode_of(m.path), m.mode) << m.path;
  DeleteFileA(temp);
  DeleteFileA("C:\\files\\made.txt");
  DeleteFileA("C:\\files\\copied.txt");
  RemoveDirectoryA("C:\\files\\made");
}

TEST_F(Files, ReadOnlyAndReadWriteMappings) {
  HANDLE f = open_file("C:\\files\\map.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  write_all(f, "mapped bytes");
  CloseHandle(f);

  f = open_file("C:\\files\\map.bin", GENERIC_READ, OPEN_EXISTING);
  // Sizes of 0 and 0 mean the current size of the file, here 12 bytes.
  HANDLE m = CreateFileMappingA(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(m, nullptr);
  CloseHandle(f);  // the mapping keeps the file
  // A view cannot ask for more access than its mapping was created with.
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // A view has to start at a multiple of 64 KB, so a page-sized offset of 4096 is refused; 65536
  // works further down.
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 4096, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MAPPED_ALIGNMENT));
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 100), nullptr);  // past the end
  auto* view = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  CloseHandle(m);  // views outlive the mapping handle
  EXPECT_EQ(std::string(view, 12), "mapped bytes");
  EXPECT_TRUE(UnmapViewOfFile(view));
  // The address no longer belongs to a view after the first unmap, so the second is refused with
  // an error.
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ADDRESS));

  f = open_file("C:\\files\\map.bin", GENERIC_READ, OPEN_EXISTING);
  EXPECT_EQ(CreateFileMappingA(f, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);  // read-only file
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  CloseHandle(f);

  f = open_file("C:\\files\\map.bin", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  m = CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 65536 + 16, nullptr);  // grows the file
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetFileSize(f, nullptr), 65536u + 16);
  // The offset is aligned, and the 16 bytes are exactly what the grown file holds beyond it.
  auto* w = static_cast<char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 65536, 16));
  ASSERT_NE(w, nullptr);
  std::memcpy(w, "tail", 4);
  UnmapViewOfFile(w);
  CloseHandle(m);
  char buf[4];
  DWORD n;
  // Reading through the file handle shows that the bytes written to the view reached the file.
  SetFilePointer(f, 65536, nullptr, FILE_BEGIN);
  ReadFile(f, buf, 4, &n, nullptr);
  EXPECT_EQ(std::string(buf, 4), "tail");
  CloseHandle(f);

  f = open_file("C:\\files\\empty.bin", GENERIC_READ, CREATE_ALWAYS);
  // An empty file gives a mapping without a stated size nothing to cover.
  EXPECT_EQ(CreateFileMappingA(f, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_INVALID));
  CloseHandle(f);

  m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);  // anonymous section
  ASSERT_NE(m, nullptr);
  auto* a = static_cast<BYTE*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(a, nullptr);
  // The last byte of the section is readable and starts as zero.
  EXPECT_EQ(a[4095], 0);
  UnmapViewOfFile(a);
  CloseHandle(m);
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "Named"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
}

TEST_F(Files, OldStyleCalls) {
  HANDLE h = open_file("C:\\files\\mark.bmp", GENERIC_WRITE, CREATE_ALWAYS);
  write_all(h, "BMxxxxxxxxxxxx");
  CloseHandle(h);
  HFILE f = _lopen("C:\\files\\mark.bmp", OF_READ | OF_SHARE_DENY_WRITE);
  ASSERT_NE(f, HFILE_ERROR);
  char buf[4];
  EXPECT_EQ(_lread(f, buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "BM");
  // Origin 2 is the end of the file: 14 - 2 = 12. The next read asks for 4 bytes and gets the 2
  // that are left.
  EXPECT_EQ(_llseek(f, -2, 2), 12);
  EXPECT_EQ(_lread(f, buf, 4), 2u);
  // Origin 1 is the current position, now 14, so the target lies before the start and the seek
  // fails.
  EXPECT_EQ(_llseek(f, -100, 1), HFILE_ERROR);
  EXPECT_EQ(_lclose(f), 0);
  EXPECT_EQ(_lclose(f), HFILE_ERROR);
  EXPECT_EQ(_lread(f, buf, 2), UINT(HFILE_ERROR));
  EXPECT_EQ(_lopen("C:\\files\\none.bmp", OF_READ), HFILE_ERROR);
}

// Serves as the close callback of the test kinds. The object behind the handle is the counter
// itself, so a test can tell how often the callback ran.
BOOL close_counted(void* p) {
  ++*static_cast<int*>(p);
  return TRUE;
}

TEST_F(Files, BadAndStaleHandlesAreRefused) {
  int local = 0;
  // The list mixes the two usual failure values, the address of a live variable and plain numbers.
  // Following such a value as a pointer could crash, so each has to be refused as an unknown
  // handle.
  HANDLE bogus[] = {nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(&local),
                    reinterpret_cast<HANDLE>(ULONG_PTR(0x12345678)), reinterpret_cast<HANDLE>(ULONG_PTR(4))};
  char buf[4];
  DWORD n;
  for (HANDLE h : bogus) {
    EXPECT_FALSE(ReadFile(h, buf, 4, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(WriteFile(h, buf, 4, &n, nullptr));
    EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0), nullptr);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  }
  // A handle of another kind is not a file, and a closed one stays dead.
  static const KrtHandleKind kOther = {"other", &close_counted};
  int closes = 0;
  HANDLE other = KrtHandleAlloc(&kOther, &closes);
  EXPECT_FALSE(ReadFile(other, buf, 4, &n, nullptr));
  // The refused read leaves the handle alive: its object can still be fetched with the right kind.
  EXPECT_EQ(KrtHandleObject(other, &kOther), &closes);
  EXPECT_TRUE(CloseHandle(other));
  EXPECT_EQ(closes, 1);
  // The second close fails without running the callback again, so closes stays at 1.
  EXPECT_FALSE(CloseHandle(other));
  HANDLE f = open_file("C:\\files\\stale.bin", GENERIC_WRITE, CREATE_ALWAYS);
  EXPECT_NE(f, other);  // the slot is reused under a new generation
  EXPECT_FALSE(CloseHandle(other));
  EXPECT_EQ(closes, 1);
  // Below 0x80000000 a handle value keeps its sign when stored in a signed 32-bit integer.
  EXPECT_LT(reinterpret_cast<ULONG_PTR>(f), ULONG_PTR(0x80000000));
  CloseHandle(f);
}

// Word handles: below 0x10000, refused by the ordinary calls' kinds, and a
// closed one stays dead when its slot serves a later handle.
TEST_F(Files, WordHandlesStayBelow64KAndCarryAGeneration) {
  // A kind is known by its address, as KrtHandleKindOf returns this very pointer, so it has to
  // outlive the handles that use it.
  static const KrtHandleKind kWord = {"word", &close_counted};
  int closes = 0;
  HANDLE first = KrtHandleAllocWord(&kWord, &closes);
  ASSERT_NE(first, nullptr);
  char buf[4];
  DWORD n;
  EXPECT_FALSE(ReadFile(first, buf, 4, &n, nullptr));
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(KrtHandleFind(first, &kWord), &closes);
  // A null kind matches a handle of whatever kind.
  EXPECT_EQ(KrtHandleFind(first, nullptr), &closes);
  EXPECT_EQ(KrtHandleKindOf(first), &kWord);
  // The ordinary handle gets its own counter so that closes counts word handles only.
  int other = 0;
  HANDLE ordinary = KrtHandleAlloc(&kWord, &other);
  EXPECT_GE(reinterpret_cast<ULONG_PTR>(ordinary), ULONG_PTR(0x10000));
  EXPECT_TRUE(CloseHandle(ordinary));
  // Every word slot taken: then the next handle has to reuse first's slot.
  std::vector<HANDLE> all{first};
  // The loop runs until the allocation returns null, and each handle is kept because it has to be
  // closed later.
  for (HANDLE h; (h = KrtHandleAllocWord(&kWord, &closes)) != nullptr;) all.push_back(h);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_LE(all.size(), size_t(KRT_WORD_HANDLE_LIMIT));
  for (HANDLE h : all) {
    // Values lie from 0x1000 up to below 0x10000 in steps of 4, which leaves at most 15360 of
    // them.
    EXPECT_LT(reinterpret_cast<ULONG_PTR>(h), ULONG_PTR(0x10000));
    EXPECT_GE(reinterpret_cast<ULONG_PTR>(h), ULONG_PTR(0x1000));
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(h) & 3, 0u);
  }
  // This frees exactly one slot in a full table. The next handle must take it, and its different
  // value shows the generation at work.
  EXPECT_TRUE(CloseHandle(first));
  HANDLE again = KrtHandleAllocWord(&kWord, &closes);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, first);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(KrtHandleFind(first, &kWord), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));  // KrtHandleFind leaves it alone
  EXPECT_FALSE(CloseHandle(first));
  // first is dead, so its place goes to the handle that replaced it and the loop closes each live
  // handle once.
  all[0] = again;
  for (HANDLE h : all) EXPECT_TRUE(CloseHandle(h));
  // One close per entry, plus the earlier close of first; the refused second close adds nothing.
  EXPECT_EQ(closes, static_cast<int>(all.size()) + 1);
  EXPECT_EQ(other, 1);
}

// A plain-file open takes a regular file only, and never through a link.
TEST_F(Files, PlainFileOpenRefusesLinksFoldersAndPipes) {
  // symlink and mkfifo are host calls and need native paths, which CreateFileA takes as well.
  const std::string dir = KrtNativePath("C:\\files");
  const std::string file = dir + "/plain.bin", link = dir + "/plain.lnk", fifo = dir + "/plain.fifo";
  HANDLE h = open_file(file.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_TRUE(write_all(h, "abc"));
  CloseHandle(h);
  unlink(link.c_str());  // left by an interrupted run
  unlink(fifo.c_str());
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  // Opening a pipe for reading can wait for a writer, and there is none here. The refusal has to
  // come without that wait, or the test would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string name;
    bool opens;
  };
  const Case cases[] = {{file, true}, {link, false}, {fifo, false}, {dir, false}};
  for (const Case& c : cases) {
    h = CreateFileA(c.name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, KRT_FILE_FLAG_PLAIN_FILE, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.name;
    if (h == INVALID_HANDLE_VALUE) {
      // The link, the pipe and the folder are all refused with the same error, so a caller cannot
      // tell them apart by it.
      EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << c.name;
      continue;
    }
    EXPECT_EQ(GetFileSize(h, nullptr), 3u);
    CloseHandle(h);
  }
  // Without the flag the link is followed as before.
  EXPECT_EQ(read_all(link.c_str()), "abc");
  // unlink removes the link itself, so the file it points to is still there for DeleteFileA.
  unlink(link.c_str());
  unlink(fifo.c_str());
  DeleteFileA(file.c_str());
}

}  // namespace
