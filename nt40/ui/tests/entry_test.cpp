// The entry points as the spooler meets them: the document and device
// sheets driven by the user's steps, the request without a dialog, devmode
// conversion, the printer events and the upgrade. Calls marked "through the
// spooler" load libsetup40.so as the printer's configuration file.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "nt40/ui/entry40.h"
#include "nt40/ui/sheet40.h"
#include "nt40/ui/tests/host40.h"
#include "platform/base/environment.h"
#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "settings/nt40/qvsvc40.h"

using namespace krtui;

namespace {

// Exercises the driver's entry points, partly by direct calls and partly through the spooler
// functions that load the driver. Sheets are driven by scripts set before the call, and probes
// among the steps read the live record, which is then compared with the output buffer or the
// stored printer values. Expected contents mostly come from a record or devmode built afresh
// without a dialog. Replaced hooks, resources and rights are process-wide, so the fixture puts
// them back after a test.
constexpr BYTE kFill = 0xAB;
// A bit in the model table's bFlagsB that means absence: while it is set the sheets leave out the
// Utility pages, and clearing it brings them in.
constexpr BYTE kModelNoUtility = 0x20;
// Twelve characters and the terminating null at two bytes each make the 26 bytes that the stored
// value must have.
const std::u16string kUmModule = u"umhelp32.dll";

// The number of pages the sheet shows, read by a probe from its page list.
KrtStep CountPages(LRESULT* count) {
  // The step keeps the pointer and writes through it while the sheet is up, so the caller's
  // variable must live until the sheet call returns.
  return Probe([count](HWND frame) { *count = SendDlgItemMessageW(frame, KRT_SHEET_PAGE_LIST, CB_GETCOUNT, 0, 0); });
}

// The record behind the sheet's shown page.
KrtStep RecordMode(WORD* mode) {
  return Probe([mode](HWND frame) {
    // Finds the page by its user data, where a page keeps its record; children without any are
    // passed over. If none has a record, the caller's value stays as it was.
    for (HWND w = GetWindow(frame, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      if (const auto* r = reinterpret_cast<const QVUIDATA*>(GetWindowLongPtrW(w, GWLP_USERDATA))) *mode = r->wMode;
  });
}

// The working devmode of the sheet's record as it stands.
KrtStep CaptureWorking(std::vector<BYTE>* out) {
  return Probe([out](HWND frame) {
    for (HWND w = GetWindow(frame, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      if (const auto* r = reinterpret_cast<const QVUIDATA*>(GetWindowLongPtrW(w, GWLP_USERDATA))) {
        const BYTE* p = reinterpret_cast<const BYTE*>(r->pDevmode);
        // Copies the bytes out, so the comparison after the sheet has closed does not depend on
        // the record still existing.
        out->assign(p, p + QV40_DEVMODE_SIZE);
      }
  });
}

// A global, because QVEquipmentCheck takes a plain function that cannot carry state. It must be
// zeroed before a count begins.
int g_checks = 0;
INT CountingCheck(PQVUIDATA) {
  ++g_checks;
  return 0;
}

// Holds the printer's wide name and builds the reference devmode that results are compared with.
class Entry40 : public Setup40Host {
 protected:
  // Runs even after a failed ASSERT, so a test may swap the equipment check, replace a resource or
  // drop the administrator right without putting it back on each way out.
  void TearDown() override {
    QVEquipmentCheck = QVBIDICompAndModify;
    KrtRestoreResources(nullptr);
    KrtSetAdministrator(TRUE);
    Setup40Host::TearDown();
    std::filesystem::remove_all(KrtStateDir("registry"));
  }
  // The working devmode a fresh request builds for the printer.
  std::vector<BYTE> Working(const DEVMODEW* in = nullptr) {
    PQVUIDATA r = FillUiData(printer_, in, QV_UI_DOCUMENT);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. A failed
    // request yields an empty vector, which no full devmode equals.
    EXPECT_NE(r, nullptr);
    if (r == nullptr) return {};
    const BYTE* p = reinterpret_cast<const BYTE*>(r->pDevmode);
    // Must be copied before FreeUiData gives up the record that pDevmode belongs to.
    std::vector<BYTE> v(p, p + QV40_DEVMODE_SIZE);
    FreeUiData(r);
    return v;
  }
  // A member string, since the entry points take a pointer to writable characters; it has to match
  // the name given to Make.
  std::u16string name_;
};

TEST_F(Entry40, DocumentSheetThroughTheSpoolerWritesTheWorkingDevmode) {
  Make(kModel4100, kModel4100);
  name_ = Wide(kModel4100);
  // Taken before a sheet has run, and used at the end to show that the sheets left no trace in
  // what a new request builds.
  const std::vector<BYTE> working = Working();
  struct Case {
    const char* what;
    std::vector<KrtStep> steps;  // the last one ends the sheet
    LONG result;
    bool written;
  } cases[] = {
      {"Layout shown, OK", {Pick(KRT_SHEET_PAGE_LIST, 1), Click(IDOK)}, IDOK, true},
      {"Layout shown, Cancel", {Pick(KRT_SHEET_PAGE_LIST, 1), Click(IDCANCEL)}, IDCANCEL, false},
      {"OK at once: the pages never made count as applied", {Click(IDOK)}, IDOK, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KrtUiReset();
    // What the sheet's record holds when the user ends it is what comes back.
    std::vector<BYTE> atEnd;
    std::vector<KrtStep> steps = c.steps;
    // The probe goes in just before the last step, because that step ends the sheet. It therefore
    // sees what the record holds after the user's other steps.
    steps.insert(steps.end() - 1, CaptureWorking(&atEnd));
    KrtSetScript(steps);
    // The 16 bytes beyond the devmode reveal a write past its end, and the fill shows whether
    // anything was written at all.
    std::vector<BYTE> out(QV40_DEVMODE_SIZE + 16, kFill);
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<PDEVMODEW>(out.data()), nullptr,
                                  DM_PROMPT | DM_COPY),
              c.result);
    if (c.written)
      EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + QV40_DEVMODE_SIZE), atEnd);
    else
      EXPECT_EQ(out, std::vector<BYTE>(out.size(), kFill));
    EXPECT_EQ(out[QV40_DEVMODE_SIZE], kFill);  // never past the devmode
    EXPECT_EQ(KrtLiveHookCount(), 0);
  }

  // A caller's devmode of 156 public bytes gets 156 bytes back, with its own
  // header.
  std::vector<BYTE> small = ForeignDevmode(156, 0x30A);
  // Gives the caller's header a version of its own, unlike the header that the driver would build.
  reinterpret_cast<DEVMODEW*>(small.data())->dmDriverVersion = 0x77;
  // The same input merged without a dialog gives the expected contents, although in the driver's
  // full size.
  const std::vector<BYTE> merged = Working(reinterpret_cast<const DEVMODEW*>(small.data()));
  std::vector<BYTE> out(QV40_DEVMODE_SIZE, kFill);
  KrtUiReset();
  KrtSetScript({Click(IDOK)});
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<PDEVMODEW>(out.data()),
                                reinterpret_cast<PDEVMODEW>(small.data()), DM_PROMPT | DM_COPY),
            IDOK);
  const auto* got = reinterpret_cast<const DEVMODEW*>(out.data());
  EXPECT_EQ(got->dmSize, 156);
  EXPECT_EQ(got->dmDriverExtra, 0);
  EXPECT_EQ(got->dmSpecVersion, 0x30A);
  EXPECT_EQ(got->dmOrientation, 2);
  // Compared in two pieces around the header fields from dmSpecVersion up to dmFields. Those
  // differ by design: the output keeps the caller's, such as dmSize 156 with no driver extra,
  // while merged describes a full devmode.
  EXPECT_EQ(std::memcmp(out.data(), merged.data(), offsetof(DEVMODEW, dmSpecVersion)), 0);
  EXPECT_EQ(std::memcmp(out.data() + offsetof(DEVMODEW, dmFields), merged.data() + offsetof(DEVMODEW, dmFields),
                        156 - offsetof(DEVMODEW, dmFields)),
            0);
  // The buffer could hold a full devmode, yet nothing beyond the caller's 156 bytes may be
  // touched.
  EXPECT_EQ(std::vector<BYTE>(out.begin() + 156, out.end()), std::vector<BYTE>(out.size() - 156, kFill));

  // Asking for the size opens nothing.
  KrtUiReset();
  // Either a mode of 0 or a missing output buffer makes the call a size query. In the second case
  // even DM_PROMPT opens no sheet.
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<PDEVMODEW>(out.data()), nullptr, 0),
            QV40_DEVMODE_SIZE);
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, name_.data(), nullptr, nullptr, DM_PROMPT | DM_COPY),
            QV40_DEVMODE_SIZE);
  EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::DialogShown).empty());
  // Without a prompt the request is made without a dialog.
  std::vector<BYTE> quiet(QV40_DEVMODE_SIZE, kFill);
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<PDEVMODEW>(quiet.data()), nullptr,
                                DM_COPY),
            IDOK);
  // Also shows that the sheets ended with OK above did not change the printer's own starting
  // settings.
  EXPECT_EQ(quiet, working);
  EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::DialogShown).empty());
  ExpectNothingLeft();
}

TEST_F(Entry40, AdvancedDocumentPropertiesRunsTheSheetInAdvancedMode) {
  Make(kModelT2200, kModelT2200);
  name_ = Wide(kModelT2200);
  struct Case {
    const char* what;
    KrtStep end;
    // The result is a BOOL here, not the button: Cancel gives FALSE (0), where DocumentPropertiesW
    // returns IDCANCEL (2).
    LONG result;
  } cases[] = {{"OK", Click(IDOK), TRUE}, {"Cancel", Click(IDCANCEL), FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KrtUiReset();
    WORD mode = 0;
    // The probe must come before the step that closes the sheet, while there is still a page to
    // ask.
    KrtSetScript({RecordMode(&mode), c.end});
    std::vector<BYTE> out(QV40_DEVMODE_SIZE, kFill);
    EXPECT_EQ(AdvancedDocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<PDEVMODEW>(out.data()),
                                          nullptr),
              c.result);
    EXPECT_EQ(mode, QV_UI_ADVANCED);
  }
  // Without an output buffer this call, too, answers with the size instead of TRUE or FALSE.
  EXPECT_EQ(AdvancedDocumentPropertiesW(nullptr, printer_, name_.data(), nullptr, nullptr), QV40_DEVMODE_SIZE);
  ExpectNothingLeft();
}

TEST_F(Entry40, UtilityPagesAndTheEquipmentCheckFollowTheModelFlag) {
  Make(kModel4100, kModel4100);
  name_ = Wide(kModel4100);
  HRSRC res = FindResourceW(QVModule40(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(QV40RES_MODEL));
  ASSERT_NE(res, nullptr);
  const BYTE* shipped = static_cast<const BYTE*>(LockResource(LoadResource(QVModule40(), res)));
  // An editable copy, as the locked resource data is not to be written to.
  std::vector<BYTE> model(shipped, shipped + SizeofResource(QVModule40(), res));
  // The first case relies on the flag being set in the shipped table; if it were not, both cases
  // would test the same thing.
  ASSERT_NE(model[offsetof(QVMODELINFO40, bFlagsB)] & kModelNoUtility, 0);  // shipped tables have no Utility pages
  struct Case {
    const char* what;
    bool utility;
    LRESULT documentPages, devicePages;
    int checks;
  } cases[] = {{"shipped model table", false, 7, 3, 0}, {"a table with the Utility pages", true, 8, 4, 1}};
  // Swapped for the counting function so that calls can be counted; TearDown puts the real check
  // back.
  QVEquipmentCheck = CountingCheck;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The replaced table stays in force until TearDown, so the shipped case has to come first.
    if (c.utility) {
      model[offsetof(QVMODELINFO40, bFlagsB)] &= static_cast<BYTE>(~kModelNoUtility);
      ASSERT_TRUE(KrtReplaceResource(QVModule40(), QV40RES_MODEL, 1, model.data(), static_cast<DWORD>(model.size())));
    }
    g_checks = 0;
    LRESULT pages = 0;
    KrtUiReset();
    KrtSetScript({CountPages(&pages), Click(IDCANCEL)});
    std::vector<BYTE> out(QV40_DEVMODE_SIZE, kFill);
    EXPECT_EQ(DrvDocumentProperties(nullptr, printer_, name_.data(), reinterpret_cast<PDEVMODEW>(out.data()), nullptr,
                                    DM_PROMPT | DM_COPY),
              IDCANCEL);
    EXPECT_EQ(pages, c.documentPages);
    // The document sheet must not start the equipment check, even when it shows the Utility page.
    EXPECT_EQ(g_checks, 0);
    KrtUiReset();
    KrtSetScript({CountPages(&pages), Click(IDOK)});
    EXPECT_TRUE(PrinterProperties(nullptr, printer_));
    EXPECT_EQ(pages, c.devicePages);
    // On the device sheet the check runs once, and only with the Utility pages present.
    EXPECT_EQ(g_checks, c.checks);
  }
  ExpectNothingLeft();
}

TEST_F(Entry40, WithoutTheSheetServiceBothRoadsFail) {
  Make(kModel4100, kModel4100);
  name_ = Wide(kModel4100);
  // Copied into a string, since setenv may invalidate the pointer that getenv returned. The
  // variable has to be set, as a string cannot be built from a null pointer.
  const std::string saved = std::getenv("KRT_DRIVER_DIR");
  const std::string empty = KrtStateRoot() + "/no-service";
  std::filesystem::create_directories(empty);
  setenv("KRT_DRIVER_DIR", empty.c_str(), 1);
  std::vector<BYTE> out(QV40_DEVMODE_SIZE, kFill);
  // Both results are held until the variable is back, so the checks and the teardown work with the
  // real driver folder again.
  const LONG doc = DrvDocumentProperties(nullptr, printer_, name_.data(), reinterpret_cast<PDEVMODEW>(out.data()),
                                         nullptr, DM_PROMPT | DM_COPY);
  const BOOL dev = PrinterProperties(nullptr, printer_);
  setenv("KRT_DRIVER_DIR", saved.c_str(), 1);
  // -1 sets a sheet that could not be opened apart from one the user cancelled, which returns
  // IDCANCEL.
  EXPECT_EQ(doc, -1);
  EXPECT_FALSE(dev);
  EXPECT_EQ(out, std::vector<BYTE>(out.size(), kFill));
  // A device sheet that did not open must not store a record either.
  EXPECT_TRUE(Value(u"QVDeviceProperty").empty());
  ExpectNothingLeft();
}

TEST_F(Entry40, DeviceSheetStoresOnlyWhatItMayAndReportsAFailedStore) {
  struct Case {
    const char* what;
    bool admin;
    bool blockStore;  // a folder where the record's value file goes
    KrtStep end;
    BOOL result;
    bool stored;
  } cases[] = {
      {"OK stores the record and the halftone data", true, false, Click(IDOK), TRUE, true},
      {"Cancel stores nothing", true, false, Click(IDCANCEL), FALSE, false},
      {"a user without the right stores nothing", false, false, Click(IDOK), TRUE, false},
      {"a store that fails is no success", true, true, Click(IDOK), FALSE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new printer for each case, so that a record stored by an earlier one cannot pass for this
    // one's.
    Make(kModel4100, kModel4100, c.admin);
    const std::string data = KrtStateRoot() + "/printers/zarvo krt-4100 advanced/data";
    // A folder under the value file's own name makes writing that file fail. The entry inside
    // keeps it from being empty, so a plain remove cannot clear it out of the way.
    if (c.blockStore) std::filesystem::create_directories(data + "/qvdeviceproperty.val/x");
    // A fresh device record, taken before the sheet runs, is what OK should store, because the
    // script picks a page but changes no setting.
    PQVUIDATA expected = FillUiData(printer_, nullptr, QV_UI_DEVICE);
    ASSERT_NE(expected, nullptr);
    const std::vector<BYTE> property(reinterpret_cast<BYTE*>(expected->pProperty),
                                     reinterpret_cast<BYTE*>(expected->pProperty) + QV40_PROPERTY_SIZE);
    FreeUiData(expected);
    KrtUiReset();
    KrtSetScript({Pick(KRT_SHEET_PAGE_LIST, 2), c.end});
    // A user without the right still gets TRUE from OK, though nothing is stored; a store that was
    // tried and failed gives FALSE.
    EXPECT_EQ(PrinterProperties(nullptr, printer_), c.result);
    if (c.stored) {
      EXPECT_EQ(Value(u"QVDeviceProperty"), property);
      EXPECT_EQ(Value(u"QVCurDevHTInfo").size(), 132u);
    } else if (!c.blockStore) {
      EXPECT_TRUE(Value(u"QVDeviceProperty").empty());
      EXPECT_TRUE(Value(u"QVCurDevHTInfo").empty());
    }
    // Clears the blocking folder again; where the path does not exist, this does nothing.
    std::filesystem::remove_all(data + "/qvdeviceproperty.val");
  }
  // The spooler's PrinterProperties (this program's own name for the DLL's
  // export is the DLL's) loads the configuration file and runs the same sheet.
  void* platform = dlopen("libplatform.so", RTLD_NOLOAD | RTLD_LAZY);
  ASSERT_NE(platform, nullptr);
  // Looked up through the library's own handle. A lookup by plain name would find the function of
  // the same name linked into this program. The address stays valid after dlclose, which only
  // drops the reference taken here on a library that was already loaded.
  auto spoolerProps = reinterpret_cast<PFN_PrinterProperties>(dlsym(platform, "PrinterProperties"));
  dlclose(platform);
  ASSERT_NE(spoolerProps, nullptr);
  // If the two were the same function, the rest would merely repeat the direct calls above.
  ASSERT_NE(reinterpret_cast<void*>(spoolerProps), reinterpret_cast<void*>(&PrinterProperties));
  Make(kModel4100, kModel4100);
  KrtUiReset();
  KrtSetScript({Click(IDOK)});
  EXPECT_TRUE(spoolerProps(nullptr, printer_));
  EXPECT_EQ(Value(u"QVDeviceProperty").size(), static_cast<size_t>(QV40_PROPERTY_SIZE));
  ExpectNothingLeft();
}

TEST_F(Entry40, ConvertDevModeModes) {
  Make(kModelT2200, kModelT2200);
  name_ = Wide(kModelT2200);
  PQVMODELINFO40 model = GetLogPrinter(printer_, nullptr);
  PQVFORMBASE40 forms = QVGetFormBase(QVModule40(), printer_, model);
  QVDEVMODE40 def{};
  // The reference for the default modes, built from the model and form tables without going
  // through DrvConvertDevMode.
  ASSERT_TRUE(QVGetDefDevmode(QVModule40(), &def, model, printer_, forms));
  QV40Free(forms);
  QV40Free(model);
  // 188 public bytes of another origin, smaller than the driver's own devmode, so conversion has
  // to fill in the rest.
  std::vector<BYTE> foreign = ForeignDevmode(188, 0x320);
  struct Case {
    const char* what;
    DWORD mode;
    bool in;
    bool out;
    DWORD cb;
    BOOL result;
    DWORD error;
    DWORD cbAfter;
  } cases[] = {
      {"driver default, short buffer", CDM_DRIVER_DEFAULT, false, true, 1000, FALSE, ERROR_INSUFFICIENT_BUFFER, 1316},
      {"driver default, no output", CDM_DRIVER_DEFAULT, false, false, 1316, FALSE, ERROR_INSUFFICIENT_BUFFER, 1316},
      {"driver default", CDM_DRIVER_DEFAULT, false, true, 1316, TRUE, 0, 1316},
      {"NT 3.51 conversion", CDM_CONVERT351, false, true, 2000, TRUE, 0, 1316},
      {"unknown mode", 3, true, true, 1316, FALSE, ERROR_INVALID_PARAMETER, 1316},
      {"convert, short buffer", CDM_CONVERT, true, true, 1000, FALSE, ERROR_INSUFFICIENT_BUFFER, 1316},
      {"convert without input", CDM_CONVERT, false, true, 1316, FALSE, ERROR_INVALID_PARAMETER, 1316},
      {"convert", CDM_CONVERT, true, true, 1316, TRUE, 0, 1316},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> out(QV40_DEVMODE_SIZE, 0);
    DWORD cb = c.cb;
    // Cleared so that an error left by the case before cannot satisfy the check.
    SetLastError(0);
    const BOOL r = DrvConvertDevMode(name_.data(), c.in ? reinterpret_cast<PDEVMODEW>(foreign.data()) : nullptr,
                                     c.out ? reinterpret_cast<PDEVMODEW>(out.data()) : nullptr, &cb, c.mode);
    EXPECT_EQ(r, c.result);
    if (!r) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    // A short buffer or a success reports the needed size: 1000 and 2000 both become 1316. A
    // failure with a large enough buffer leaves the count alone.
    EXPECT_EQ(cb, c.cb < 1316 || c.result ? c.cbAfter : c.cb);
    // The NT 3.51 mode is held to the same bytes as the driver default.
    if (r && c.mode != CDM_CONVERT) {
      EXPECT_EQ(std::memcmp(out.data(), &def, QV40_DEVMODE_SIZE), 0);
    }
    if (r && c.mode == CDM_CONVERT) {
      const auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
      // Unlike the document sheet, which keeps a caller's size, conversion gives the driver's full
      // layout; the orientation shows that the input's settings came along.
      EXPECT_EQ(dm->dmSize, QV40_DEVMODE_PUBLIC);
      EXPECT_EQ(dm->dmDriverExtra, QV40_DEVMODE_EXTRA);
      EXPECT_EQ(dm->dmOrientation, 2);
    }
  }
  DWORD cb = 1316;
  // A missing size pointer fails even though the output buffer is large enough.
  EXPECT_FALSE(DrvConvertDevMode(name_.data(), nullptr, reinterpret_cast<PDEVMODEW>(&def), nullptr, CDM_DRIVER_DEFAULT));
  std::u16string unknown = u"No Such Printer";
  EXPECT_FALSE(DrvConvertDevMode(unknown.data(), nullptr, reinterpret_cast<PDEVMODEW>(&def), &cb, CDM_DRIVER_DEFAULT));
  ExpectNothingLeft();
}

TEST_F(Entry40, InitializeStoresTheDefaultsOnceAndMergesTheTagStore) {
  Make(kModel4100, kModel4100);
  name_ = Wide(kModel4100);
  PQVUIDATA record = FillUiData(printer_, nullptr, QV_UI_DEVICE);
  ASSERT_NE(record, nullptr);
  const std::vector<BYTE> property(reinterpret_cast<BYTE*>(record->pProperty),
                                   reinterpret_cast<BYTE*>(record->pProperty) + QV40_PROPERTY_SIZE);
  FreeUiData(record);
  // Counted after the reference record is freed and before the first event, so that the later
  // comparison covers the events alone.
  const LONG handles = KrtSpoolerOpenHandles(), live = KrtLiveHandles();

  // The store keeps the driver directory's files in the state folder.
  const std::string marks = KrtStateDir("tagstore") + "/2/marklist.DAT";
  // Removed first, so that finding the file afterwards proves the event created it.
  std::filesystem::remove(marks);
  EXPECT_TRUE(DrvPrinterEvent(name_.data(), PRINTER_EVENT_INITIALIZE, 0, 0));
  EXPECT_TRUE(std::filesystem::exists(marks));  // opened and merged
  EXPECT_EQ(Value(u"QVDeviceProperty"), property);
  EXPECT_EQ(std::u16string(reinterpret_cast<const QVDEVPROPERTY*>(property.data())->printerName), name_);
  std::vector<BYTE> um = Value(u"SPLUserModePrinterDriver");
  // ASSERT, because the comparison that follows reads 26 bytes from the vector.
  ASSERT_EQ(um.size(), 26u);
  EXPECT_EQ(std::memcmp(um.data(), kUmModule.c_str(), 26), 0);
  DWORD type = 0, needed = 0;
  WCHAR umName[] = u"SPLUserModePrinterDriver";
  // Called with no buffer just to learn the type; the result is ignored because a size of 0 cannot
  // hold the value.
  GetPrinterDataW(printer_, umName, &type, nullptr, 0, &needed);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

  // A printer that has its settings keeps them.
  std::vector<BYTE> changed = property;
  // XOR with a value other than 0 is certain to change the byte, so a record written over with the
  // defaults would show.
  changed[QV40_PROPERTY_SIZE - 1] ^= 0x5A;
  SetValue(u"QVDeviceProperty", REG_BINARY, changed.data(), QV40_PROPERTY_SIZE);
  EXPECT_TRUE(DrvPrinterEvent(name_.data(), PRINTER_EVENT_INITIALIZE, 0, 0));
  EXPECT_EQ(Value(u"QVDeviceProperty"), changed);
  DRIVER_UPGRADE_INFO_1 up{name_.data(), nullptr};
  // A well-formed level 1 request returns FALSE here as well, so the return value does not tell it
  // from a bad one.
  EXPECT_FALSE(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&up)));
  // Nothing of the events stays: no handle, block or library.
  EXPECT_EQ(KrtSpoolerOpenHandles(), handles);
  EXPECT_EQ(KrtLiveHandles(), live);
  // canonical throws if the file does not exist, so the null result below means that the library
  // is not loaded, not that the path was wrong.
  const std::string tagLib = std::filesystem::canonical(std::string(std::getenv("KRT_DRIVER_DIR")) + "/libtagstore.so");
  EXPECT_EQ(dlopen(tagLib.c_str(), RTLD_NOLOAD | RTLD_LAZY), nullptr);
  ExpectNothingLeft();

  // Bad upgrade requests, and events it does not serve.
  SetLastError(0);
  // Told apart from the request above by its error code, which is why the last error is cleared
  // first.
  EXPECT_FALSE(DrvUpgradePrinter(2, reinterpret_cast<LPBYTE>(&up)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(DrvUpgradePrinter(1, nullptr));
  // Events return TRUE even when not served or when the printer is unknown, so the tests look at
  // the stored values rather than the result.
  EXPECT_TRUE(DrvPrinterEvent(name_.data(), PRINTER_EVENT_DELETE, 0, 0));
  std::u16string unknown = u"No Such Printer";
  EXPECT_TRUE(DrvPrinterEvent(unknown.data(), PRINTER_EVENT_INITIALIZE, 0, 0));
  // A user who cannot administer the printer gets nothing written.
  Make(kModel4100, kModel4100);
  // Taken away only after the printer has been made, so that just the event runs without the
  // right.
  KrtSetAdministrator(FALSE);
  EXPECT_TRUE(DrvPrinterEvent(name_.data(), PRINTER_EVENT_INITIALIZE, 0, 0));
  KrtSetAdministrator(TRUE);
  EXPECT_TRUE(Value(u"QVDeviceProperty").empty());
}

TEST_F(Entry40, AddingAPrinterThroughTheSpoolerInitialisesIt) {
  for (const char* model : {kModel4100, kModelT2200}) {
    SCOPED_TRACE(model);
    const std::u16string driver = Wide(model);
    std::u16string env = u"Windows NT x86", file = u"rendr40.dll", config = u"setup40.dll";
    // The same file serves as driver and data file; setup40.dll is the configuration file, which
    // the spooler loads for the printer event.
    DRIVER_INFO_2W info{KRT_DRIVER_VERSION_NT40, const_cast<LPWSTR>(driver.c_str()), env.data(), file.data(),
                        file.data(), config.data()};
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
    const std::string name = std::string("Added ") + model;
    // A printer of this name left from an earlier run would make the first AddPrinterW fail as
    // already existing.
    KrtDeletePrinter(name.c_str());
    made_.push_back(name);
    std::u16string wide = Wide(name);
    PRINTER_INFO_2W p{};
    p.pPrinterName = wide.data();
    p.pDriverName = const_cast<LPWSTR>(driver.c_str());
    // Closed before the member is overwritten, or the handle from the previous round would be
    // lost.
    if (printer_) ClosePrinter(printer_);
    printer_ = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    ASSERT_NE(printer_, nullptr);
    // No event is sent by hand here, so these values can come only from AddPrinterW having raised
    // it.
    std::vector<BYTE> stored = Value(u"QVDeviceProperty");
    ASSERT_EQ(stored.size(), static_cast<size_t>(QV40_PROPERTY_SIZE));
    EXPECT_EQ(std::u16string(reinterpret_cast<const QVDEVPROPERTY*>(stored.data())->printerName), wide);
    EXPECT_EQ(Value(u"SPLUserModePrinterDriver").size(), 26u);
    // The name is taken by now, so adding it again must give no handle and the matching error.
    HANDLE again = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_ALREADY_EXISTS));
  }
}

TEST_F(Entry40, AConnectionRegistersTheModuleInTheProvidersKey) {
  const std::string name = "\\\\srv\\Laser";
  Make(name, kModel4100);
  std::u16string wide = Wide(name);
  ASSERT_TRUE(AddPrinterConnectionW(wide.data()));
  // The connection's name is split: srv goes under Servers and Laser under that server's Printers.
  const std::u16string key =
      u"SYSTEM\\CurrentControlSet\\Control\\Print\\Providers\\LanMan Print Services\\Servers\\srv\\Printers\\Laser\\"
      u"PrinterDriverData";
  // Read back from a key opened afresh: what was written is on disk, not in
  // this process.
  HKEY k = nullptr;
  // ASSERT, since the query and the close below need an open key.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
  BYTE buf[64] = {};
  // In and out: it goes in as the 64 bytes of buf and comes back as the 26 that were stored.
  DWORD type = 0, cb = sizeof buf;
  EXPECT_EQ(RegQueryValueExW(k, u"SPLUserModePrinterDriver", nullptr, &type, buf, &cb), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(cb, 26u);
  EXPECT_EQ(std::memcmp(buf, kUmModule.c_str(), 26), 0);
  // On disk the key's parts are folders in lower case, whatever case the caller wrote.
  EXPECT_TRUE(std::filesystem::is_directory(KrtStateRoot() +
                                            "/registry/HKEY_LOCAL_MACHINE/system/currentcontrolset/control/print/"
                                            "providers/lanman print services/servers/srv/printers/laser"));
  // Connections name a server and a printer.
  for (const char16_t* bad : {u"Laser", u"\\\\srv", u"\\\\\\Laser", u"\\\\srv\\"}) {
    std::u16string b = bad;
    EXPECT_FALSE(AddPrinterConnectionW(b.data()));
  }
  // Well formed, but the server has no such printer, so a correct name alone is not enough.
  std::u16string absent = u"\\\\srv\\Absent";
  EXPECT_FALSE(AddPrinterConnectionW(absent.data()));
}

}  // namespace
