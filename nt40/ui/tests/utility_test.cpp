// The Utility pages and the status-monitor launch, end to end: the device
// and document sheets of a model with the Utility pages, the real
// status-monitor stand-in started from the path the registry names, the
// arguments it got, and the launches that must start nothing.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "nt40/ui/entry40.h"
#include "nt40/ui/prtset40.h"
#include "nt40/ui/sheet40.h"
#include "nt40/ui/tests/host40.h"
#include "platform/base/handles.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/base/registry.h"
#include "platform/base/statefile.h"
#include "platform/ipc/process.h"
#include "platform/outside/statusmon/statusmon.h"

using namespace krtui;

namespace {

namespace fs = std::filesystem;

enum : int { kPrtButton = 10401, kDocButton = 11101, kDocLabel = 11100 };
// Bits of the same model flag byte. The page code disables the button, label and text when 0x08 is
// clear; 0x20 is cleared throughout these tests, including where the page must show a disabled
// button.
constexpr BYTE kNoUtility = 0x20, kUtilityButton = 0x08;

INT g_checks = 0, g_checkResult = 0;
// Takes the place of QVEquipmentCheck. A result of 1 makes the printer's page set its refresh
// bits; with 0 they are left alone, and the monitor is launched either way.
INT CountingCheck(PQVUIDATA) {
  ++g_checks;
  return g_checkResult;
}

class Utility : public Setup40Host {
 protected:
  void SetUp() override {
    Setup40Host::SetUp();
    runs_ = KrtStateRoot() + "/statusmon";
    // A run left by an earlier test would be counted by Runs().
    fs::remove_all(runs_);
    const std::string folder = KrtStateRoot() + "/Program Files/ZARVO QSM";
    fs::create_directories(folder);
    // Both the folder and the program name contain spaces, so the path reaches the monitor as one
    // argument only if the launch quotes it.
    program_ = folder + "/qsm2 mon";
    fs::copy_file(KRT_STATUSMON_PATH, program_, fs::copy_options::overwrite_existing);
    // The size counts the ending zero, because GetQSM2Name refuses a value with no zero among its
    // stored bytes.
    Register(REG_SZ, program_.c_str(), static_cast<DWORD>(program_.size() + 1));
    ModelFlags(kUtilityButton, kNoUtility);
    saved_ = QVEquipmentCheck;
    QVEquipmentCheck = CountingCheck;
    g_checks = g_checkResult = 0;
  }
  void TearDown() override {
    QVEquipmentCheck = saved_;
    KrtRestoreResources(QVModule40());
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, KRT_STATUSMON_KEY, 0, KEY_SET_VALUE, &k) == ERROR_SUCCESS) {
      RegSetValueExA(k, KRT_STATUSMON_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
      RegCloseKey(k);
    }
    // Children are reaped before the folders go, so no running monitor still uses its program or
    // writes a run there.
    IpcReapChildren(60000);
    fs::remove_all(runs_);
    fs::remove_all(KrtStateRoot() + "/Program Files");
    Setup40Host::TearDown();
  }
  // Type and size are passed through unchecked so that a test can store a malformed value. A
  // failed ASSERT leaves only this helper, not the test that called it.
  void Register(DWORD type, const void* data, DWORD size) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, KRT_STATUSMON_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(k, KRT_STATUSMON_VALUE, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  // Model table 1 with flag byte 77 changed.
  void ModelFlags(BYTE set, BYTE clear) {
    HRSRC res = FindResourceW(QVModule40(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(QV40RES_MODEL));
    ASSERT_NE(res, nullptr);
    const BYTE* shipped = static_cast<const BYTE*>(LockResource(LoadResource(QVModule40(), res)));
    // The changes go into a copy; the locked resource itself is not written.
    std::vector<BYTE> model(shipped, shipped + SizeofResource(QVModule40(), res));
    BYTE& flags = model[offsetof(QVMODELINFO40, bFlagsB)];
    // Bits are set first and cleared second, so a bit named in both ends up clear. With set 0x08
    // and clear 0x20, a byte of 0x30 becomes 0x38 and then 0x18.
    flags = static_cast<BYTE>((flags | set) & ~clear);
    ASSERT_TRUE(KrtReplaceResource(QVModule40(), QV40RES_MODEL, 1, model.data(), static_cast<DWORD>(model.size())));
  }
  // Every child reaped, then the arguments of each recorded run, oldest
  // first.
  std::vector<std::vector<std::string>> Runs() {
    // The folder is read only after the children have ended; a run still being written could
    // otherwise be missed or read in part.
    EXPECT_EQ(IpcReapChildren(60000), 0u);
    std::vector<std::pair<fs::file_time_type, std::vector<std::string>>> runs;
    if (fs::exists(runs_ + "/runs"))
      for (const auto& f : fs::directory_iterator(runs_ + "/runs")) {
        std::vector<BYTE> bytes;
        int err = 0;
        EXPECT_TRUE(KrtReadStateFile(f.path().string(), 4096, &bytes, &err));
        // Each zero byte ends an argument and opens the next, so the last zero leaves one empty
        // string too many, dropped after the loop. The bytes of "/M", zero, zero give "/M", "" and
        // "", and then "/M" and "": a real empty argument survives.
        std::vector<std::string> args(1);
        for (BYTE b : bytes) {
          if (b == 0) {
            args.emplace_back();
          } else {
            args.back() += static_cast<char>(b);
          }
        }
        args.pop_back();
        runs.emplace_back(fs::last_write_time(f.path()), args);
      }
    // Pairs compare by write time first and by arguments when the times are equal.
    std::sort(runs.begin(), runs.end());
    std::vector<std::vector<std::string>> out;
    for (auto& r : runs) out.push_back(r.second);
    return out;
  }
  // Follows the order of the command line QVBIDIExecute builds. The quotes are absent because the
  // monitor records its arguments already split.
  std::vector<std::string> Expected(const std::string& printer, const std::string& driver, const std::string& port,
                                    const std::string& model) {
    return {program_, "/P", printer, "/D", driver, "/O", port, "/M", model};
  }
  // The script must be set before the call, since the sheet plays it while it is open. The result
  // is TRUE after OK and FALSE after Cancel.
  BOOL DeviceSheet(const std::vector<KrtStep>& steps) {
    KrtUiReset();
    KrtSetScript(steps);
    return PrinterProperties(nullptr, printer_);
  }
  std::string runs_, program_;
  PFN_QVEquipmentCheck saved_ = nullptr;
};

KrtStep ButtonReleased(int id) {
  return Probe([id](HWND frame) {
    // The pages are children of the frame, so the control is looked up in each child instead of in
    // the frame itself.
    for (HWND w = GetWindow(frame, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      if (GetDlgItem(w, id) != nullptr) {
        EXPECT_EQ(IsDlgButtonChecked(w, id), static_cast<UINT>(BST_UNCHECKED));
      }
  });
}

TEST_F(Utility, ThePrinterButtonChecksThenStartsTheMonitorEachTimeWithItsArguments) {
  const std::string name = "Office\\KRT 4100";
  Make(name, kModel4100);
  const std::string port = "socket:127.0.0.1:9100";
  ASSERT_TRUE(KrtCreatePrinter(name.c_str(), kModel4100, port.c_str()));
  g_checkResult = 1;  // the check brings the record to the printer's report
  WORD refresh = 0;
  // The refresh bits are read by a probe before OK, because the record is freed with the sheet.
  ASSERT_TRUE(DeviceSheet({Pick(KRT_SHEET_PAGE_LIST, 3), Click(kPrtButton), ButtonReleased(kPrtButton),
                           Click(kPrtButton), ButtonReleased(kPrtButton), Probe([&](HWND frame) {
                             for (HWND w = GetWindow(frame, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
                               if (GetDlgItem(w, kPrtButton) != nullptr) {
                                 refresh = QVPageRecord(w)->wDevRefreshBits;
                               }
                           }),
                           Click(IDOK)}));
  EXPECT_EQ(g_checks, 3);  // the sheet's own at its start, then one a press
  EXPECT_EQ(refresh & (QV_DEVREFRESH_PRINTER | QV_DEVREFRESH_EQUIPMENT),
            QV_DEVREFRESH_PRINTER | QV_DEVREFRESH_EQUIPMENT);
  // The model argument is whatever follows the first space of the driver name.
  const auto want = Expected(name, kModel4100, port, "KRT-4100 Advanced");
  EXPECT_EQ(Runs(), (std::vector<std::vector<std::string>>{want, want}));
}

TEST_F(Utility, TheDocumentButtonStartsTheMonitorAndAModelWithoutItDisablesIt) {
  Make("KRT doc", kModel4100);
  ASSERT_TRUE(KrtCreatePrinter("KRT doc", kModel4100, "socket:127.0.0.1:9100"));  // a port name that fits
  std::vector<BYTE> out(QV40_DEVMODE_SIZE);
  std::u16string wide = Wide("KRT doc");
  KrtUiReset();
  KrtSetScript({Pick(KRT_SHEET_PAGE_LIST, 7), Click(kDocButton), ButtonReleased(kDocButton), Click(IDCANCEL)});
  DrvDocumentProperties(nullptr, printer_, wide.data(), reinterpret_cast<PDEVMODEW>(out.data()), nullptr,
                        DM_PROMPT | DM_COPY);
  // The document page starts the monitor without running the equipment check.
  EXPECT_EQ(g_checks, 0);
  ASSERT_EQ(Runs().size(), 1u);

  // The model table is read when a sheet's record is built, so the change must come before the
  // second sheet opens.
  ModelFlags(0, kUtilityButton | kNoUtility);
  KrtUiReset();
  KrtSetScript({Pick(KRT_SHEET_PAGE_LIST, 7), Probe([](HWND frame) {
                  for (HWND w = GetWindow(frame, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
                    if (GetDlgItem(w, kDocButton) != nullptr) {  // the Utility page
                      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, kDocButton)));
                      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, kDocLabel)));
                    }
                }),
                Click(kDocButton), Click(IDCANCEL)});
  DrvDocumentProperties(nullptr, printer_, wide.data(), reinterpret_cast<PDEVMODEW>(out.data()), nullptr,
                        DM_PROMPT | DM_COPY);
  // The run folder was not cleared in between, so a count still at one means the click on the
  // disabled button started nothing.
  EXPECT_EQ(Runs().size(), 1u);
}

TEST_F(Utility, ALaunchThatCannotBeQuotedOrDoesNotFitStartsNothing) {
  const LONG handles = KrtLiveHandles();
  // A one-word driver name gives an empty model name.
  EXPECT_TRUE(QVBIDIExecute("KRT", "ZARVO", "FILE:"));
  EXPECT_EQ(Runs(), (std::vector<std::vector<std::string>>{Expected("KRT", "ZARVO", "FILE:", "")}));
  // Removes the run just made, so the check after the refused launches can expect none at all.
  fs::remove_all(runs_);

  // With a program path of P characters, the quotes, switches and other names bring the fixed part
  // to P + 43. This name adds 220 - P, which makes 263, four over the limit.
  const std::string longName(260 - program_.size() - 40, 'n');
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char *printer, *driver;
  } cases[] = {
      {"a name with a double quote", [] {}, "KRT \"A\"", "ZARVO KRT"},
      {"a command line over 259 characters", [] {}, longName.c_str(), "ZARVO KRT"},
      {"a path of another type", [&] { Register(REG_BINARY, program_.c_str(), static_cast<DWORD>(program_.size() + 1)); },
       "KRT", "ZARVO KRT"},
      {"a path without its end", [&] { Register(REG_SZ, program_.c_str(), static_cast<DWORD>(program_.size())); },
       "KRT", "ZARVO KRT"},
      {"no path", [&] { Register(REG_SZ, "", 1); }, "KRT", "ZARVO KRT"},
  };
  // What a case registers stays for those after it, so the two that need the good path come first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    EXPECT_FALSE(QVBIDIExecute(c.printer, c.driver, "FILE:"));
  }
  EXPECT_TRUE(Runs().empty());
  // Neither the one launch nor the refused ones may leave a registry, process or thread handle
  // open.
  EXPECT_EQ(KrtLiveHandles(), handles);

  // Exactly 259 characters still start.
  Register(REG_SZ, program_.c_str(), static_cast<DWORD>(program_.size() + 1));
  const std::string fixed = "\"" + program_ + "\" /P \"\" /D \"ZARVO KRT\" /O \"FILE:\" /M \"KRT\"";
  // Fills the line to exactly 259 characters; one more "p" makes 260, which leaves no room for the
  // ending zero.
  const std::string printer(259 - fixed.size(), 'p');
  EXPECT_TRUE(QVBIDIExecute(printer.c_str(), "ZARVO KRT", "FILE:"));
  EXPECT_FALSE(QVBIDIExecute((printer + "p").c_str(), "ZARVO KRT", "FILE:"));
  EXPECT_EQ(Runs().size(), 1u);
}

TEST_F(Utility, APrinterNameWithADoubleQuoteStartsNothingFromThePage) {
  Make("KRT \"Q\"", kModel4100);
  // The refused launch must still release the button and leave the sheet able to end with OK.
  ASSERT_TRUE(DeviceSheet({Pick(KRT_SHEET_PAGE_LIST, 3), Click(kPrtButton), ButtonReleased(kPrtButton), Click(IDOK)}));
  EXPECT_TRUE(Runs().empty());
}

TEST_F(Utility, TheBlockTheMonitorLeavesMakesTheNextCheckAskAndYesStoresIt) {
  QVEquipmentCheck = saved_;  // the real check
  Make("KRT bidi", kModel4100);
  ASSERT_TRUE(KrtCreatePrinter("KRT bidi", kModel4100, "socket:127.0.0.1:9100"));
  ASSERT_TRUE(KrtMakeStateDirs(runs_));
  const std::string report = "memory 8192\n";
  // Written after SetUp, which empties this folder, and before the first press. The memory figure
  // in it is the one expected in the stored property at the end.
  ASSERT_TRUE(KrtWriteStateFile(runs_ + "/report", report.data(), report.size()));
  WORD refresh = 0;
  ASSERT_TRUE(DeviceSheet({Pick(KRT_SHEET_PAGE_LIST, 3), Click(kPrtButton),
                           // The monitor has written its block once it has ended.
                           Probe([](HWND) { EXPECT_EQ(IpcReapChildren(60000), 0u); }), Click(kPrtButton),
                           Answer(IDYES), ButtonReleased(kPrtButton), Probe([&](HWND frame) {
                             for (HWND w = GetWindow(frame, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
                               if (GetDlgItem(w, kPrtButton) != nullptr) {
                                 refresh = QVPageRecord(w)->wDevRefreshBits;
                               }
                           }),
                           Click(IDCANCEL)}) == FALSE);
  std::vector<KrtEvent> boxes = KrtUiEventsOf(KrtEventKind::MessageBox);
  // Just one question: opening the sheet and the first press asked nothing, as no block had been
  // left yet.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            u"Printer's current condition is different from the driver's setting. Do you want to change the setting ?");
  EXPECT_EQ(refresh & (QV_DEVREFRESH_PRINTER | QV_DEVREFRESH_EQUIPMENT),
            QV_DEVREFRESH_PRINTER | QV_DEVREFRESH_EQUIPMENT);
  // Stored at once, though the sheet was cancelled.
  const std::vector<BYTE> stored = Value(QV40_REG_PROPERTY);
  // The size is checked first so that the copy below stays inside the stored bytes.
  ASSERT_EQ(stored.size(), sizeof(QVDEVPROPERTY));
  DWORD memory = 0;
  std::memcpy(&memory, stored.data() + offsetof(QVDEVPROPERTY, memoryInstalled), 4);
  EXPECT_EQ(memory, 8192u);
  // Both presses launched; the question asked on the second did not replace its launch.
  EXPECT_EQ(Runs().size(), 2u);
}

}  // namespace
