/*
 * Runs the printing layer through its Win32-style calls and checks what lands in files, in folders
 * and on a socket. A typical job goes from a printer made with KrtCreatePrinter to a handle, a
 * document, one or more writes and the document's end; only then is the output read back and
 * compared. Settings are stored through one handle and read through a later one, since they belong
 * to the printer and not to the handle. The fixture resets the shared switches and empties an
 * output folder before each test, then checks that no handle is left open. Fault switches count
 * calls, so the order of calls after arming one matters.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/base/statefile.h"
#include "platform/spooler/drvui.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/tests/loopback.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps NUL bytes and line ends as they were delivered. A file that cannot be opened
// reads as an empty string, so a missing output shows up as a failed comparison and not as an
// exception.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Widens one char at a time, so it suits ASCII only: where char is signed, the byte 0xE9 would
// become 0xFFE9 and not U+00E9.
std::u16string W(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// Asks for administrator access unless told otherwise, so a test of restricted calls has to pass
// PRINTER_ACCESS_USE. A failed open is recorded without stopping the test, and the caller goes on
// with whatever the call left in h.
HANDLE Open(const char* name, DWORD access = PRINTER_ALL_ACCESS) {
  std::u16string n = W(name);
  PRINTER_DEFAULTSW def{nullptr, nullptr, access};
  HANDLE h = nullptr;
  EXPECT_TRUE(OpenPrinterW(n.data(), &h, &def)) << GetLastError();
  return h;
}

// Walks through the sizing protocol on the way to the data: no buffer fails and reports the size,
// one byte too few fails and reports the same size, and the exact size succeeds. The strings and
// the devmode that the structure points to lie in the same buffer, so the returned vector must
// outlive any pointer taken from it.
std::vector<BYTE> GetInfo2(HANDLE h) {
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buf(needed);
  DWORD again = 0;
  EXPECT_FALSE(GetPrinterW(h, 2, buf.data(), needed - 1, &again));
  EXPECT_EQ(again, needed);
  EXPECT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &again));
  return buf;
}

// Sends the bytes as a one-page document. A null output leaves the job to the printer's own port,
// while a path sends it to that file. If the document cannot be started there is nothing to end,
// hence the early return.
bool RunJob(HANDLE h, const std::string& bytes, const char* output = nullptr) {
  std::u16string doc = W("test job"), out = output ? W(output) : std::u16string();
  DOC_INFO_1W di{doc.data(), output ? out.data() : nullptr, nullptr};
  if (!StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di))) return false;
  StartPagePrinter(h);
  DWORD written = 0;
  // A call that succeeds but takes fewer bytes counts as a failure here; nothing is written again.
  bool ok = WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written) &&
            written == bytes.size();
  EndPagePrinter(h);
  // EndDocPrinter comes first so that it runs even after a failed write. With the operands
  // swapped, a false ok would skip it and leave the document open on the handle.
  return EndDocPrinter(h) && ok;
}

// Common ground for the tests: known switches, an empty folder and a check for leaked handles.
class SpoolerTest : public ::testing::Test {
 protected:
  // The switches take no handle and outlast a test, so a value left by a test that stopped early
  // would reach the next one. Zero turns the write fault and the short writes off.
  void SetUp() override {
    KrtSpoolerSetAdministrator(TRUE);
    KrtSpoolerFailWriteAfter(0);
    KrtSpoolerSetShortWrite(0);
    // The folder carries the test's name, which keeps tests apart, and it is emptied first so that
    // files of an earlier run cannot pass for new output.
    out_dir_ = KrtStateRoot() + "/output/test-out/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(out_dir_);
    fs::create_directories(out_dir_);
  }
  // Runs after a fatal assertion too, so a test that stops before its ClosePrinter also reports a
  // failure here.
  void TearDown() override { EXPECT_EQ(KrtSpoolerOpenHandles(), 0); }
  std::string out_dir_;
};

// Opening a model's name is enough to get a printer, with the model as its driver and a folder as
// its port. The null devmode holds only as long as nothing stores one on this shared printer.
TEST_F(SpoolerTest, ModelPrinterIsCreatedOnFirstOpenOthersAreUnknown) {
  HANDLE h = Open("ZARVO KRT-4100 Advanced");
  ASSERT_NE(h, nullptr);
  std::vector<BYTE> buf = GetInfo2(h);
  auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  EXPECT_EQ(std::u16string(pi->pPrinterName), u"ZARVO KRT-4100 Advanced");
  EXPECT_EQ(std::u16string(pi->pDriverName), u"ZARVO KRT-4100 Advanced");
  EXPECT_EQ(pi->pServerName, nullptr);
  EXPECT_EQ(pi->pDevMode, nullptr);
  // With a start position of 0, rfind can match only at the beginning, so this tests for a prefix.
  EXPECT_EQ(std::u16string(pi->pPortName).rfind(u"dir:", 0), 0u);
  EXPECT_TRUE(ClosePrinter(h));
  // Closing twice must be refused as an invalid handle.
  EXPECT_FALSE(ClosePrinter(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  std::u16string unknown = u"No Such Printer";
  // Starts as a non-null value so that the check below proves the failed open cleared it.
  HANDLE u = reinterpret_cast<HANDLE>(1);
  EXPECT_FALSE(OpenPrinterW(unknown.data(), &u, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  EXPECT_EQ(u, nullptr);
}

// Stores a devmode through an administrator handle, then reads it back through a second handle in
// both the wide and the narrow form.
TEST_F(SpoolerTest, HeldDevmodeSurvivesReopenAndNarrowsForAnsiCallers) {
  ASSERT_TRUE(KrtCreatePrinter("Devmode Printer", "ZARVO KRT-T2200 Advanced", nullptr));
  // 188 bytes of public part and 40 bytes of driver data after it, 228 in all.
  std::vector<BYTE> dm(188 + 40);
  // Since 7 is odd, i * 7 + 1 does not repeat within 256 steps. The 228 bytes all differ, and a
  // shifted or swapped copy cannot compare equal.
  for (size_t i = 0; i < dm.size(); ++i) dm[i] = static_cast<BYTE>(i * 7 + 1);
  DEVMODEW head{};
  // The header is edited in a copy and then put back. Fields not assigned in between, dmFields
  // among them, keep their pattern bytes, which gives the later comparison something other than
  // zero to check.
  std::memcpy(&head, dm.data(), sizeof head);
  std::u16string dev = u"Devmode Printer", form = u"A4";
  // Clearing first gives the names their terminators; otherwise pattern bytes would follow the
  // last character.
  std::memset(head.dmDeviceName, 0, sizeof head.dmDeviceName);
  std::memset(head.dmFormName, 0, sizeof head.dmFormName);
  std::memcpy(head.dmDeviceName, dev.data(), dev.size() * 2);
  std::memcpy(head.dmFormName, form.data(), form.size() * 2);
  head.dmSize = 188;
  head.dmDriverExtra = 40;
  std::memcpy(dm.data(), &head, sizeof head);

  HANDLE h = Open("Devmode Printer");
  // Fields other than the devmode stay null or zero. The driver name read back later shows that a
  // null here does not wipe the stored one.
  PRINTER_INFO_2W in{};
  in.pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
  ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&in), 0));
  ClosePrinter(h);

  h = Open("Devmode Printer", PRINTER_ACCESS_USE);
  std::vector<BYTE> buf = GetInfo2(h);
  auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  ASSERT_NE(pi->pDevMode, nullptr);
  // Compares the full 228 bytes, so the driver data has to survive along with the public part.
  EXPECT_EQ(0, std::memcmp(pi->pDevMode, dm.data(), dm.size()));
  EXPECT_EQ(std::u16string(pi->pDriverName), u"ZARVO KRT-T2200 Advanced");

  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterA(h, 2, nullptr, 0, &needed));
  std::vector<BYTE> abuf(needed);
  ASSERT_TRUE(GetPrinterA(h, 2, abuf.data(), needed, &needed));
  auto* pa = reinterpret_cast<PRINTER_INFO_2A*>(abuf.data());
  EXPECT_STREQ(pa->pPrinterName, "Devmode Printer");
  ASSERT_NE(pa->pDevMode, nullptr);
  EXPECT_STREQ(reinterpret_cast<char*>(pa->pDevMode->dmDeviceName), "Devmode Printer");
  EXPECT_STREQ(reinterpret_cast<char*>(pa->pDevMode->dmFormName), "A4");
  // The two name fields hold 32 characters each and lose one byte per character when narrowed: 188
  // - 2 * 32 = 124.
  EXPECT_EQ(pa->pDevMode->dmSize, 124);
  EXPECT_EQ(pa->pDevMode->dmDriverExtra, 40);
  EXPECT_EQ(pa->pDevMode->dmFields, head.dmFields);
  // Driver data begins right after dmSize bytes, at offset 124 in the narrow form and 188 in the
  // wide one, and its 40 bytes must pass through unconverted.
  EXPECT_EQ(0, std::memcmp(reinterpret_cast<BYTE*>(pa->pDevMode) + 124, dm.data() + 188, 40));

  // A handle without administrator access cannot replace it.
  EXPECT_FALSE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&in), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ClosePrinter(h);
  EXPECT_TRUE(KrtDeletePrinter("Devmode Printer"));
}

// With the switch off, a request for full access is refused at the open. With it on, the same
// request and the same write succeed.
TEST_F(SpoolerTest, AdministratorRightsAreASettingOfTheLayer) {
  KrtSpoolerSetAdministrator(FALSE);
  std::u16string n = u"ZARVO KRT-4100 Advanced";
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinterW(n.data(), &h, &all));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Null defaults still open the printer, but the handle carries no right to change printer data,
  // as the refused write shows.
  ASSERT_TRUE(OpenPrinterW(n.data(), &h, nullptr));
  DWORD one = 1;
  std::u16string perm = u"QVPermission";
  EXPECT_EQ(SetPrinterDataW(h, perm.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ClosePrinter(h);
  KrtSpoolerSetAdministrator(TRUE);
  h = Open("ZARVO KRT-4100 Advanced");
  EXPECT_EQ(SetPrinterDataW(h, perm.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4),
            static_cast<DWORD>(ERROR_SUCCESS));
  ClosePrinter(h);
}

// A name is free only where nothing stands in its place: a printer, even
// with settings that cannot be read, holds it; a place that is not a folder
// is named as such, not as a printer that is there.
TEST_F(SpoolerTest, AddingAPrinterNamesWhatHoldsItsPlace) {
  // The folder is built from the lower-case name although the printer is "Held Place". It must
  // match the path the layer uses for that printer, or the obstacles below would stand somewhere
  // else and AddPrinterW would succeed.
  const std::string folder = KrtStateRoot() + "/printers/" + KrtEscapeFileName("held place");
  // One obstacle and the error it must cause. The lambdas capture nothing, so they convert to
  // plain function pointers and get the folder as an argument.
  struct Case {
    const char* what;
    void (*make)(const std::string& folder);
    DWORD error;
  } cases[] = {
      {"a printer", [](const std::string&) { ASSERT_TRUE(KrtCreatePrinter("Held Place", "ZARVO KRT-4100 Advanced", nullptr)); },
       ERROR_PRINTER_ALREADY_EXISTS},
      {"a printer with damaged settings",
       [](const std::string& f) {
         // The settings file exists but gives no name, which still counts as a printer holding the
         // place.
         fs::create_directories(f);
         std::ofstream(f + "/printer.ini") << "no name here\n";
       },
       ERROR_PRINTER_ALREADY_EXISTS},
      {"a file", [](const std::string& f) { std::ofstream(f) << "x"; }, ERROR_PATH_NOT_FOUND},
  };
  std::u16string name = u"Held Place", driver = u"ZARVO KRT-4100 Advanced";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The result is ignored because there may be no such printer. The remove_all that follows
    // clears what the delete leaves, such as the plain file, and the parent folder must exist
    // before a case can put a file in it.
    KrtDeletePrinter("Held Place");
    fs::remove_all(folder);
    fs::create_directories(KrtStateRoot() + "/printers");
    c.make(folder);
    PRINTER_INFO_2W p{};
    p.pPrinterName = name.data();
    p.pDriverName = driver.data();
    // Two cases expect the same error, so a code left over from the one before could otherwise
    // satisfy the check.
    SetLastError(0);
    EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p)), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The last case leaves a plain file in the printer's place, which would block later use of the
  // name, so the path is removed as well.
  KrtDeletePrinter("Held Place");
  fs::remove_all(folder);
}

// Processes that add one printer at once (the tools make a model's NT 4.0
// printer on first use in each job) each find it whole: with the driver it
// was added with, never the default driver of a printer another process
// has only begun to make.
TEST_F(SpoolerTest, PrinterAddedByProcessesAtOnceIsFoundWithItsDriver) {
  constexpr int kProcesses = 12;
  // Removes a printer left by an earlier run, which would take away the race to create it.
  KrtDeletePrinter("Added at once");
  std::u16string name = u"Added at once", driver = u"ZARVO KRT-4100 Advanced", env = u"Windows NT x86";
  std::u16string file = u"rendr40.dll", config = u"setup40.dll";
  // A starting gate: children block reading the pipe, no byte is ever sent, and read returns 0
  // once the last write end is closed. That is why each child closes its own copy of gate[1]
  // before it reads.
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  pid_t children[kProcesses];
  for (pid_t& child : children) {
    child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit on each path, so it never returns into the test framework or
    // flushes output buffers copied from the parent. Its codes are 1 for a failed driver install,
    // 2 for a failed add or open, 3 for a wrong or unreadable driver and 4 for a gate that did not
    // end as expected. The alarm kills a child that hangs.
    if (child == 0) {
      ::alarm(60);
      ::close(gate[1]);
      char go;
      if (::read(gate[0], &go, 1) != 0) _exit(4);  // all start when the gate closes
      DRIVER_INFO_2W di{KRT_DRIVER_VERSION_NT40, driver.data(), env.data(), file.data(), file.data(), config.data()};
      if (!AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&di))) _exit(1);
      PRINTER_INFO_2W p{};
      p.pPrinterName = name.data();
      p.pDriverName = driver.data();
      // Usually only one process wins the race. For the others ERROR_PRINTER_ALREADY_EXISTS is a
      // normal result, and they go on to open the printer by name like the winner.
      HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
      if (h == nullptr && GetLastError() != ERROR_PRINTER_ALREADY_EXISTS) _exit(2);
      if (h != nullptr) ClosePrinter(h);
      PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
      if (!OpenPrinterW(name.data(), &h, &use)) _exit(2);
      BYTE buf[1024];
      DWORD needed = 0;
      const bool got = GetPrinterDriverW(h, nullptr, 2, buf, sizeof buf, &needed);
      ClosePrinter(h);
      _exit(got && reinterpret_cast<DRIVER_INFO_2W*>(buf)->cVersion == KRT_DRIVER_VERSION_NT40 ? 0 : 3);
    }
  }
  ::close(gate[0]);
  ::close(gate[1]);
  // A child killed by its alarm did not exit normally, so WIFEXITED is false and it counts as
  // failed.
  for (int k = 0; k < kProcesses; ++k) {
    int status = 0;
    ASSERT_EQ(::waitpid(children[k], &status, 0), children[k]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "process " << k << " status " << status << " (3: the printer had another driver)";
  }
  EXPECT_TRUE(KrtDeletePrinter("Added at once"));
}

// Printer data calls return their error code directly, so the checks look at the result and not at
// GetLastError.
TEST_F(SpoolerTest, PrinterDataIsTypedSizedAndKeptPerValue) {
  HANDLE h = Open("ZARVO KRT-4100 Advanced");
  std::u16string name = u"QVDeviceMode";
  std::vector<BYTE> value(1316);
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<BYTE>(i ^ 0x5A);
  ASSERT_EQ(SetPrinterDataW(h, name.data(), REG_BINARY, value.data(), 1316), static_cast<DWORD>(ERROR_SUCCESS));
  ClosePrinter(h);

  h = Open("ZARVO KRT-4100 Advanced", PRINTER_ACCESS_USE);
  DWORD type = 0, needed = 0;
  std::u16string lower = u"qvdevicemode";
  // One call covers two rules: value names ignore case, and asking without a buffer gives
  // ERROR_MORE_DATA together with the size.
  EXPECT_EQ(GetPrinterDataW(h, lower.data(), &type, nullptr, 0, &needed), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(needed, 1316u);
  std::vector<BYTE> back(1316);
  // One byte short of the 1316 stored must fail as well.
  EXPECT_EQ(GetPrinterDataW(h, name.data(), &type, back.data(), 1315, &needed), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(GetPrinterDataW(h, name.data(), &type, back.data(), 1316, &needed), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(back, value);

  std::u16string missing = u"QVNothing";
  EXPECT_EQ(GetPrinterDataW(h, missing.data(), &type, back.data(), 1316, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetPrinterDataW(nullptr, name.data(), &type, back.data(), 1316, &needed),
            static_cast<DWORD>(ERROR_INVALID_HANDLE));
  ClosePrinter(h);

  // Narrow callers see string values narrowed; a name with path characters
  // stays inside the printer's folder.
  h = Open("ZARVO KRT-4100 Advanced");
  // Two levels up from a folder under printers/ is the state root, so a name taken as a path would
  // leave a "Comment" entry there. The loop at the end looks for that.
  char sname[] = "..\\..\\Comment/x";
  char text[] = "caf\xe9";
  // The length counts the terminator: four characters and a NUL make 5 bytes. Read back wide, the
  // same value takes 5 * 2 = 10.
  ASSERT_EQ(SetPrinterDataA(h, sname, REG_SZ, reinterpret_cast<LPBYTE>(text), 5), static_cast<DWORD>(ERROR_SUCCESS));
  std::u16string wname = u"..\\..\\Comment/x";
  BYTE wide[16] = {};
  ASSERT_EQ(GetPrinterDataW(h, wname.data(), &type, wide, sizeof wide, &needed), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(needed, 10u);
  EXPECT_EQ(0, std::memcmp(wide, u"caf\u00e9", 10));
  char narrow[8] = {};
  ASSERT_EQ(GetPrinterDataA(h, sname, &type, reinterpret_cast<LPBYTE>(narrow), sizeof narrow, &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_STREQ(narrow, text);
  // Leaving out the first letter finds the name in either case.
  for (const auto& e : fs::directory_iterator(KrtStateRoot()))
    EXPECT_EQ(e.path().filename().string().find("omment"), std::string::npos);
  ClosePrinter(h);
}

TEST_F(SpoolerTest, PrinterDataIsRemovedAndItsWritesCanBeMadeToFail) {
  HANDLE h = Open("ZARVO KRT-4100 Advanced");
  std::u16string name = u"QVTTSTable";
  BYTE v[3] = {1, 2, 3};
  // Puts a known 3-byte value in place, against which the failed write below can be seen to change
  // nothing.
  ASSERT_EQ(SetPrinterDataW(h, name.data(), REG_BINARY, v, 3), static_cast<DWORD>(ERROR_SUCCESS));
  // The second write from now fails and changes nothing; the next succeeds.
  KrtSpoolerFailSetDataAfter(2);
  BYTE w[2] = {9, 9};
  EXPECT_EQ(SetPrinterDataW(h, name.data(), REG_BINARY, v, 3), static_cast<DWORD>(ERROR_SUCCESS));
  // The fault was armed for the second write, which is this one. SetUp does not clear this switch,
  // so the test has to use it up itself.
  EXPECT_EQ(SetPrinterDataW(h, name.data(), REG_BINARY, w, 2), static_cast<DWORD>(ERROR_WRITE_FAULT));
  DWORD type = 0, needed = 0;
  BYTE back[4] = {};
  // The size is still 3 and not 2, so the failed write did not replace the value.
  EXPECT_EQ(GetPrinterDataW(h, name.data(), &type, back, sizeof back, &needed), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(needed, 3u);
  EXPECT_EQ(SetPrinterDataW(h, name.data(), REG_BINARY, w, 2), static_cast<DWORD>(ERROR_SUCCESS));
  ClosePrinter(h);

  // Removal needs administrator access, and a removed value is gone.
  h = Open("ZARVO KRT-4100 Advanced", PRINTER_ACCESS_USE);
  EXPECT_EQ(DeletePrinterDataW(h, name.data()), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ClosePrinter(h);
  h = Open("ZARVO KRT-4100 Advanced");
  EXPECT_EQ(DeletePrinterDataW(h, name.data()), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(GetPrinterDataW(h, name.data(), &type, back, sizeof back, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Removing a value that is already gone is reported, not passed over.
  EXPECT_EQ(DeletePrinterDataW(h, name.data()), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ClosePrinter(h);
}

// The version and file names are the ones a printer has when no driver files were set for it.
// Installing NT 4.0 files under this model's name elsewhere would change what is expected here.
TEST_F(SpoolerTest, DriverInformationNamesTheModelAndTheDriverDirectory) {
  HANDLE h = Open("ZARVO KRT-T2200 Advanced", PRINTER_ACCESS_USE);
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 2, buf.data(), needed, &needed));
  auto* di = reinterpret_cast<DRIVER_INFO_2W*>(buf.data());
  std::u16string dir = W(KrtDriverDir().c_str());
  EXPECT_EQ(std::u16string(di->pName), u"ZARVO KRT-T2200 Advanced");
  EXPECT_EQ(di->cVersion, static_cast<DWORD>(KRT_DRIVER_VERSION_NT351));
  EXPECT_EQ(std::u16string(di->pDriverPath), dir + u"/rendr351.dll");
  EXPECT_EQ(std::u16string(di->pConfigFile), dir + u"/setup351.dll");

  EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed));
  // The size is in bytes and includes the terminator: a path of 20 characters needs (20 + 1) * 2 =
  // 42. The vector below holds two-byte units, hence needed / 2.
  EXPECT_EQ(needed, (dir.size() + 1) * 2);
  std::vector<WCHAR> wdir(needed / 2);
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(wdir.data()), needed,
                                         &needed));
  EXPECT_EQ(std::u16string(wdir.data()), dir);
  char adir[MAX_PATH];
  ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(adir), MAX_PATH, &needed));
  EXPECT_EQ(std::string(adir), KrtDriverDir());
  ClosePrinter(h);
}

// Installing an NT 4.0 driver makes the "2" subfolder of the driver
// directory with links to the companion modules the directory holds; a
// second install keeps them, and a "2" that is a link is not written into.
TEST_F(SpoolerTest, Nt40DriverInstallMakesTheCompanionFolder) {
  const char* old = std::getenv("KRT_DRIVER_DIR");
  // Copied before setenv runs, because changing the variable can invalidate the pointer from
  // getenv. Afterwards old serves only to tell a variable that was unset from one that was empty.
  const std::string saved = old ? old : "";
  const std::string dir = KrtStateRoot() + "/drivers-install";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Only one companion module is put in the directory, so the checks can tell a link to a present
  // module from one to an absent module.
  std::ofstream(dir + "/libtagstore.so") << "module";
  setenv("KRT_DRIVER_DIR", dir.c_str(), 1);
  ASSERT_TRUE(KrtCreatePrinter("NT40 install", "ZARVO KRT-4100 Advanced", nullptr));
  // The second round finds the folder and its link already there and must succeed with the same
  // result.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(KrtSetPrinterDriverFiles("NT40 install", KRT_DRIVER_VERSION_NT40, "rendr40.dll", "rendr40.dll",
                                         "setup40.dll"));
    EXPECT_TRUE(fs::is_symlink(dir + "/2/libtagstore.so"));
    EXPECT_EQ(Slurp(dir + "/2/libtagstore.so"), "module");
    // symlink_status does not follow links, so a dangling link would be noticed; a plain exists
    // would report it as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir + "/2/libformsvc.so")));  // not in the directory
  }
  fs::remove_all(dir + "/2");
  fs::create_directories(dir + "/elsewhere");
  // Now "2" leads to another folder. The install has to refuse, and the folder it points to must
  // stay empty.
  fs::create_directory_symlink(dir + "/elsewhere", dir + "/2");
  EXPECT_FALSE(KrtSetPrinterDriverFiles("NT40 install", KRT_DRIVER_VERSION_NT40, "rendr40.dll", "rendr40.dll",
                                        "setup40.dll"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(fs::is_empty(dir + "/elsewhere"));
  // An NT 3.51 driver has no such folder to make.
  EXPECT_TRUE(KrtSetPrinterDriverFiles("NT40 install", KRT_DRIVER_VERSION_NT351, "rendr351.dll", "setup351.dll",
                                       "setup351.dll"));
  if (old)
    setenv("KRT_DRIVER_DIR", saved.c_str(), 1);
  else
    unsetenv("KRT_DRIVER_DIR");
  EXPECT_TRUE(KrtDeletePrinter("NT40 install"));
  fs::remove_all(dir);
}

TEST_F(SpoolerTest, FormsDatabaseIsSeededAndTakesNewForms) {
  HANDLE h = Open("ZARVO KRT-4100 Advanced");
  // Starts at 7 so that the check for 0 proves the failed call wrote the count.
  DWORD needed = 0, count = 7;
  EXPECT_FALSE(EnumFormsW(h, 1, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(count, 0u);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumFormsW(h, 1, buf.data(), needed, &needed, &count));
  ASSERT_GE(count, 41u);
  auto* forms = reinterpret_cast<FORM_INFO_1W*>(buf.data());
  bool a4 = false;
  for (DWORD i = 0; i < count; ++i)
    if (std::u16string(forms[i].pName) == u"A4") {
      a4 = true;
      // Form sizes are in thousandths of a millimetre: 210000 by 297000 is 210 by 297 mm.
      EXPECT_EQ(forms[i].Size.cx, 210000);
      EXPECT_EQ(forms[i].Size.cy, 297000);
      EXPECT_EQ(forms[i].Flags, static_cast<DWORD>(FORM_BUILTIN));
    }
  EXPECT_TRUE(a4);

  char fname[] = "Custom 100x200";
  FORM_INFO_1A f{FORM_USER, fname, {100000, 200000}, {4000, 5000, 95000, 195000}};
  ASSERT_TRUE(AddFormA(h, 1, reinterpret_cast<LPBYTE>(&f)));
  // The same name a second time is refused.
  EXPECT_FALSE(AddFormA(h, 1, reinterpret_cast<LPBYTE>(&f)));
  // The right edge, 100001, lies one unit beyond the width of 100000. The name is changed on the
  // next line so that the refusal comes from the area and not from the duplicate name.
  FORM_INFO_1A bad{FORM_USER, fname, {100000, 200000}, {0, 0, 100001, 200000}};
  bad.pName = const_cast<char*>("Bad area");
  EXPECT_FALSE(AddFormA(h, 1, reinterpret_cast<LPBYTE>(&bad)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_SIZE));

  DWORD count2 = 0;
  EnumFormsA(h, 1, nullptr, 0, &needed, &count2);
  std::vector<BYTE> abuf(needed);
  ASSERT_TRUE(EnumFormsA(h, 1, abuf.data(), needed, &needed, &count2));
  // Exactly one more than before, so neither the duplicate nor the bad form was stored.
  ASSERT_EQ(count2, count + 1);
  // New forms follow the earlier ones, so with count forms before, the new one is at index count.
  auto* last = reinterpret_cast<FORM_INFO_1A*>(abuf.data()) + count;
  EXPECT_STREQ(last->pName, "Custom 100x200");
  EXPECT_EQ(last->ImageableArea.left, 4000);
  EXPECT_EQ(last->Flags, static_cast<DWORD>(FORM_USER));
  EXPECT_TRUE(DeleteFormA(h, fname));
  ClosePrinter(h);

  h = Open("ZARVO KRT-4100 Advanced", PRINTER_ACCESS_USE);
  // The form was deleted above, so the name is free again and only the missing access can cause
  // the refusal.
  EXPECT_FALSE(AddFormA(h, 1, reinterpret_cast<LPBYTE>(&f)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ClosePrinter(h);
}

TEST_F(SpoolerTest, JobsReachFilePortOutputFileAndFolderPort) {
  std::string file = out_dir_ + "/port.prn";
  ASSERT_TRUE(KrtCreatePrinter("File Printer", "ZARVO KRT-4100 Advanced", ("file:" + file).c_str()));
  HANDLE h = Open("File Printer", PRINTER_ACCESS_USE);
  // The explicit length keeps the NUL inside the job: 5 + 1 + 3 = 9 bytes. Built from the literal
  // alone, the string would end after "first".
  ASSERT_TRUE(RunJob(h, std::string("first\0job", 9)));
  EXPECT_EQ(Slurp(file), std::string("first\0job", 9));
  // A file port holds the latest job only; the second replaces the first and is not appended.
  ASSERT_TRUE(RunJob(h, "second"));
  EXPECT_EQ(Slurp(file), "second");

  std::string other = out_dir_ + "/given.prn";
  // A file named in the document information takes the job in place of the port, whose file keeps
  // its earlier content.
  ASSERT_TRUE(RunJob(h, "to the output file", other.c_str()));
  EXPECT_EQ(Slurp(other), "to the output file");
  EXPECT_EQ(Slurp(file), "second");
  ClosePrinter(h);

  std::string dir = out_dir_ + "/jobs";
  fs::create_directories(dir);
  // Creating a printer under a name already in use succeeds and gives it the new port.
  ASSERT_TRUE(KrtCreatePrinter("File Printer", "ZARVO KRT-4100 Advanced", ("dir:" + dir).c_str()));
  h = Open("File Printer", PRINTER_ACCESS_USE);
  ASSERT_TRUE(RunJob(h, "one"));
  ASSERT_TRUE(RunJob(h, "two"));
  ClosePrinter(h);
  std::vector<std::string> got;
  for (const auto& e : fs::directory_iterator(dir)) got.push_back(Slurp(e.path().string()));
  // Directory iteration has no fixed order, so the contents are sorted before comparing.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(fs::is_empty(KrtStateDir("spool")));
}

// A job of several megabytes reaches an output file on the state folder's
// file system (where the spool file itself is moved into place) and on
// another one (where it is copied), whole, with the mode of the file it
// replaces or 0644 for a new one, and no spool file stays behind.
TEST_F(SpoolerTest, OutputFilesGetTheWholeJobWithTheirModeOnAnyFileSystem) {
  std::string job(3 * 1024 * 1024 + 17, '\0');
  // i * 131 alone repeats every 256 bytes. Adding i / 4099 shifts the pattern at steps that match
  // no power-of-two block, so a lost or swapped block shows up.
  for (size_t i = 0; i < job.size(); ++i) job[i] = static_cast<char>(i * 131 + i / 4099);
  std::vector<std::string> folders{out_dir_};
  struct stat here{}, shm{};
  const std::string other = "/dev/shm/krt-spooler-test-" + std::to_string(::getpid());
  // Different st_dev values mean different file systems. Where /dev/shm is absent or on the same
  // one, only the first folder is tested.
  if (::stat(out_dir_.c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 && shm.st_dev != here.st_dev &&
      fs::create_directories(other))
    folders.push_back(other);
  HANDLE h = Open("ZARVO KRT-4100 Advanced", PRINTER_ACCESS_USE);
  for (const std::string& dir : folders) {
    const std::string kept = dir + "/kept.prn", fresh = dir + "/fresh.prn";
    { std::ofstream(kept) << "old"; }
    // 0640 differs from the 0644 of new files, so the check can tell a kept mode from a fresh one.
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    ASSERT_TRUE(RunJob(h, job, kept.c_str())) << dir;
    ASSERT_TRUE(RunJob(h, job, fresh.c_str())) << dir;
    struct stat k{}, f{};
    ASSERT_EQ(::stat(kept.c_str(), &k), 0);
    ASSERT_EQ(::stat(fresh.c_str(), &f), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(k.st_mode & 07777, 0640u) << dir;
    EXPECT_EQ(f.st_mode & 07777, 0644u) << dir;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of job data.
    EXPECT_TRUE(Slurp(kept) == job) << dir;
    EXPECT_TRUE(Slurp(fresh) == job) << dir;
    EXPECT_TRUE(fs::is_empty(KrtStateDir("spool"))) << dir;
  }
  ClosePrinter(h);
  if (folders.size() > 1) fs::remove_all(other);
}

TEST_F(SpoolerTest, AbortedOrUnfinishedJobsLeaveNoOutput) {
  std::string file = out_dir_ + "/port.prn";
  ASSERT_TRUE(KrtCreatePrinter("Abort Printer", "ZARVO KRT-4100 Advanced", ("file:" + file).c_str()));
  HANDLE h = Open("Abort Printer", PRINTER_ACCESS_USE);
  std::u16string doc = u"doc";
  DOC_INFO_1W di{doc.data(), nullptr, nullptr};
  ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
  DWORD w = 0;
  char data[] = "partial";
  ASSERT_TRUE(WritePrinter(h, data, 7, &w));
  ASSERT_TRUE(AbortPrinter(h));
  // After the abort no document is open, so both writing and ending are refused.
  EXPECT_FALSE(WritePrinter(h, data, 7, &w));
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_FALSE(fs::exists(file));

  ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
  ASSERT_TRUE(WritePrinter(h, data, 7, &w));
  // Closing the handle with a document still open drops the job: no output file appears and the
  // spool folder is left empty.
  ClosePrinter(h);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::is_empty(KrtStateDir("spool")));

  h = Open("Abort Printer", PRINTER_ACCESS_USE);
  EXPECT_FALSE(WritePrinter(h, data, 7, &w));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
  std::u16string emf = u"NT EMF 1.003";
  DOC_INFO_1W di_emf{doc.data(), nullptr, emf.data()};
  // A data type of "NT EMF 1.003" is refused at the start, before any data is taken.
  EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di_emf)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
  ClosePrinter(h);
}

TEST_F(SpoolerTest, InjectedWriteFailuresAndShortWrites) {
  std::string file = out_dir_ + "/port.prn";
  ASSERT_TRUE(KrtCreatePrinter("Fault Printer", "ZARVO KRT-4100 Advanced", ("file:" + file).c_str()));
  HANDLE h = Open("Fault Printer", PRINTER_ACCESS_USE);
  std::u16string doc = u"doc";
  DOC_INFO_1W di{doc.data(), nullptr, nullptr};
  DWORD w = 99;
  char data[] = "0123456789";

  // Short writes: each call takes part, and the job arrives whole.
  ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
  EXPECT_TRUE(WritePrinter(h, data, 10, &w));
  KrtSpoolerSetShortWrite(3);
  std::string rest = "abcdefgh";
  size_t at = 0;
  int calls = 0;
  // The bound on calls ends the loop if a write succeeds but takes nothing.
  while (at < rest.size() && calls < 10) {
    EXPECT_TRUE(WritePrinter(h, &rest[at], static_cast<DWORD>(rest.size() - at), &w));
    EXPECT_LE(w, 3u);
    at += w;
    ++calls;
  }
  // Eight bytes at up to three per call take 3 + 3 + 2, so three calls.
  EXPECT_EQ(calls, 3);
  KrtSpoolerSetShortWrite(0);
  EXPECT_TRUE(EndDocPrinter(h));
  EXPECT_EQ(Slurp(file), "0123456789abcdefgh");

  // A write that fails loses the job: later writes fail alike, and its end
  // delivers nothing (the earlier job's file stays as it was).
  ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
  // Counting starts here: the first write goes through and the second fails.
  KrtSpoolerFailWriteAfter(2);
  EXPECT_TRUE(WritePrinter(h, data, 10, &w));
  EXPECT_EQ(w, 10u);
  EXPECT_FALSE(WritePrinter(h, data, 10, &w));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
  EXPECT_EQ(w, 0u);
  // The fault has already struck, yet this write fails too, because the job itself is now lost.
  EXPECT_FALSE(WritePrinter(h, data, 10, &w));
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
  EXPECT_EQ(Slurp(file), "0123456789abcdefgh");
  ClosePrinter(h);
}

TEST_F(SpoolerTest, DeliveredJobsKeepTheirDocumentNameAndDataType) {
  std::string file = out_dir_ + "/port.prn";
  ASSERT_TRUE(KrtCreatePrinter("Record Printer", "ZARVO KRT-4100 Advanced", ("file:" + file).c_str()));
  // The records are shared by the whole process, so jobs of earlier tests must go before the
  // counts mean anything.
  KrtSpoolerForgetFinishedJobs();
  HANDLE h = Open("Record Printer", PRINTER_ACCESS_USE);
  char data[] = "abc";
  DWORD w = 0;
  struct {
    const char16_t* doc;
    const char16_t* type;
  } jobs[] = {{u"ZARVO Panel", nullptr}, {u"second", u"RAW"}, {u"aborted", nullptr}};
  for (const auto& j : jobs) {
    // An empty string stands in only to keep the code simple; the document information still gets
    // a null pointer when no type is given.
    std::u16string doc = j.doc, type = j.type ? j.type : u"";
    DOC_INFO_1W di{doc.data(), nullptr, j.type ? type.data() : nullptr};
    ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
    ASSERT_TRUE(WritePrinter(h, data, 3, &w));
    if (doc == u"aborted") {
      ASSERT_TRUE(AbortPrinter(h));
    }
    // The abort has already closed the document, so ending it fails for that job alone.
    EXPECT_EQ(EndDocPrinter(h), doc != u"aborted");
  }
  ClosePrinter(h);
  // Only what reached the port is kept.
  ASSERT_EQ(KrtSpoolerFinishedJobs(), 2u);
  KRT_FINISHED_JOB f{};
  ASSERT_TRUE(KrtSpoolerFinishedJob(0, &f));
  EXPECT_STREQ(f.printer, "Record Printer");
  EXPECT_STREQ(f.docName, "ZARVO Panel");
  // A type that was not given is told apart from one that was by this flag.
  EXPECT_FALSE(f.hasDataType);
  EXPECT_EQ(f.bytes, 3u);
  ASSERT_TRUE(KrtSpoolerFinishedJob(1, &f));
  EXPECT_STREQ(f.docName, "second");
  EXPECT_TRUE(f.hasDataType);
  EXPECT_STREQ(f.dataType, "RAW");
  // Two records have the indexes 0 and 1, so 2 is refused.
  EXPECT_FALSE(KrtSpoolerFinishedJob(2, &f));
  // A job cancelled is no failure; one that lost bytes is kept with why,
  // for a caller whose settings DLL only tells it failed.
  EXPECT_EQ(KrtSpoolerFailedJobs(), 0u);
  {
    h = Open("Record Printer", PRINTER_ACCESS_USE);
    std::u16string doc = u"lost";
    DOC_INFO_1W di{doc.data(), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
    // A count of 1 hits the very next write.
    KrtSpoolerFailWriteAfter(1);
    EXPECT_FALSE(WritePrinter(h, data, 3, &w));
    EXPECT_FALSE(EndDocPrinter(h));
    ClosePrinter(h);
    ASSERT_EQ(KrtSpoolerFailedJobs(), 1u);
    KRT_FAILED_JOB failed{};
    ASSERT_TRUE(KrtSpoolerFailedJob(0, &failed));
    EXPECT_STREQ(failed.printer, "Record Printer");
    EXPECT_STREQ(failed.docName, "lost");
    // Only the start of the reason is fixed; the rest may vary.
    EXPECT_EQ(std::string(failed.why).rfind("spool file ", 0), 0u) << failed.why;
    EXPECT_FALSE(KrtSpoolerFailedJob(1, &failed));
    EXPECT_EQ(KrtSpoolerFinishedJobs(), 2u);
  }

  // Injected open and start faults fail the next call once.
  KrtSpoolerFailOpenAfter(1);
  std::u16string n = W("Record Printer");
  HANDLE none = nullptr;
  EXPECT_FALSE(OpenPrinterW(n.data(), &none, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  h = Open("Record Printer", PRINTER_ACCESS_USE);
  std::u16string doc = u"doc";
  DOC_INFO_1W di{doc.data(), nullptr, nullptr};
  KrtSpoolerFailStartDocAfter(1);
  EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The fault is spent after one call, so the same start on the same handle now works.
  EXPECT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
  EXPECT_TRUE(EndDocPrinter(h));
  ClosePrinter(h);
  // Two from before plus this one, which was ended without a single write and still counts as
  // delivered.
  EXPECT_EQ(KrtSpoolerFinishedJobs(), 3u);
  // Forgetting the jobs forgets those that failed too.
  KrtSpoolerForgetFinishedJobs();
  EXPECT_EQ(KrtSpoolerFailedJobs(), 0u);
}

TEST_F(SpoolerTest, SocketPortSendsTheJobOverTcp) {
  // Lives outside the block so that the same address can be used again once the listener is gone.
  std::string port;
  {
    Listener printer(-1);
    port = printer.Port();
    ASSERT_TRUE(KrtCreatePrinter("Net Printer", "ZARVO KRT-4100 Advanced", port.c_str()));
    HANDLE h = Open("Net Printer", PRINTER_ACCESS_USE);
    EXPECT_TRUE(RunJob(h, "\x1b%-12345X@VKT JOB\r\n"));
    ClosePrinter(h);
    // Read only after the job has ended and the handle is closed. The bytes must arrive exactly as
    // given, with nothing added around them.
    EXPECT_EQ(printer.Got(), "\x1b%-12345X@VKT JOB\r\n");
  }

  // Nobody listening: the job fails at its end.
  ASSERT_TRUE(KrtCreatePrinter("Net Printer", "ZARVO KRT-4100 Advanced", port.c_str()));
  HANDLE h = Open("Net Printer", PRINTER_ACCESS_USE);
  EXPECT_FALSE(RunJob(h, "lost"));
  ClosePrinter(h);
}

}  // namespace
