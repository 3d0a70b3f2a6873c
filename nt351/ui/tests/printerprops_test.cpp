// PrinterProperties, DrvAdvancedDocumentProperties, the confirmed document
// dialog's write-back and the small printer-data helpers, through the
// loaded DLL.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "nt351/ui/common/tagcall.h"
#include "nt351/ui/tests/host.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "settings/devmode.h"
#include "settings/htinfo.h"
#include "settings/qvres.h"

namespace {

using namespace krtui;

std::vector<BYTE> Bytes(const void* p, size_t n) {
  const BYTE* b = static_cast<const BYTE*>(p);
  return std::vector<BYTE>(b, b + n);
}

class PrinterProps : public Setup351Host {
 protected:
  QVDEVMODE351 ModelDefault() {
    QVDEVMODE351 d{};
    auto* model = static_cast<QVMODELINFO*>(QVGetResource(1, QVRES_MODELINFO));
    EXPECT_EQ(QVGetDefDevmode(&d, model, printer_), 1);
    GlobalFree(model);
    return d;
  }
  WORD TagEntries() { return QVCallTAGGetSubID(printer_, nullptr, QV_TAG_KIND_STAMP); }
  void EmptyTagStore() {
    std::filesystem::remove_all(KrtStateDir("tagstore"));
    std::filesystem::create_directories(KrtStateDir("tagstore"));
    std::ofstream(KrtStateDir("tagstore") + "/marklist.DAT", std::ios::binary)
        << std::string("KTAG\x01\0\0\0\0\0\0\0", 12);
  }
};

TEST_F(PrinterProps, FirstUseStoresTheModelDefaultOnlyWhenTheUserMayWrite) {
  for (bool admin : {true, false}) {
    SCOPED_TRACE(admin ? "administrator" : "user");
    KrtDeletePrinter(kPrinter4100);
    Open(admin);
    EmptyTagStore();
    ASSERT_EQ(TagEntries(), 0);
    // What is stored while the dialog is open, read through a new handle;
    // then a paper for the administrator's OK (the user's pick is refused).
    std::vector<BYTE> stored;
    KrtSetScript({Probe([&](HWND) {
                    HANDLE dialogs = printer_;
                    printer_ = nullptr;
                    Open(true);
                    stored = Value(QV_REG_DEVMODE);
                    ClosePrinter(printer_);
                    printer_ = dialogs;
                  }),
                  Pick(10105, 1), Click(IDOK)});
    EXPECT_TRUE(TheDll().printerProps(nullptr, printer_));
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ForcedEnd).empty());
    EXPECT_EQ(TagEntries(), 5);  // the shipped definitions merged in, the default entry among them
    if (admin) {
      const QVDEVMODE351 def = ModelDefault();
      EXPECT_EQ(stored, Bytes(&def, sizeof def));
    } else {
      EXPECT_TRUE(stored.empty());
    }
    // Once stored, the next call starts from it and merges nothing.
    EmptyTagStore();
    Open(admin);
    TheDll().printerProps(nullptr, printer_);
    EXPECT_EQ(TagEntries(), admin ? 0 : 5);
  }
}

TEST_F(PrinterProps, ConfirmedDialogStoresTheSettingsAndTheHalftoneBlock) {
  DEVHTINFO custom = QVDefDevHTInfo;
  custom.HTPatternSize = 9;
  custom.ColorInfo.RedGamma = 777;
  struct Case {
    const char* name;
    std::vector<BYTE> stored;  // "QVCurDevHTInfo" before; none when empty
    std::vector<BYTE> after;
  };
  DEVHTINFO def = QVDefDevHTInfo;
  def.HTPatternSize = 5;
  const Case cases[] = {
      {"no block: the default is written", {}, Bytes(&def, sizeof def)},
      {"a block of 128 bytes counts as none", std::vector<BYTE>(128, 7), Bytes(&def, sizeof def)},
      {"a block of its own stays", Bytes(&custom, sizeof custom), Bytes(&custom, sizeof custom)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KrtDeletePrinter(kPrinter4100);
    Open(true);
    if (!c.stored.empty()) SetValue(QV_REG_HTINFO, c.stored.data(), static_cast<DWORD>(c.stored.size()));
    // A paper for the current source, so that OK is taken.
    KrtSetScript({Pick(10105, 1), Click(IDOK)});
    EXPECT_TRUE(TheDll().printerProps(nullptr, printer_));
    EXPECT_EQ(Value(QV_REG_HTINFO), c.after);
    EXPECT_EQ(Value(QV_REG_DEVMODE).size(), size_t(QV_DEVMODE_SIZE));
    KrtUiReset();
  }
  // Cancelled: nothing is written (the stored settings have a paper, so
  // Cancel is taken).
  KrtDeletePrinter(kPrinter4100);
  Open(true);
  QVDEVMODE351 withPaper = ModelDefault();
  withPaper.TrayPaper[0].wPaper = 9;
  SetValue(QV_REG_DEVMODE, &withPaper, sizeof withPaper);
  KrtSetScript({Click(IDCANCEL)});
  EXPECT_TRUE(TheDll().printerProps(nullptr, printer_));
  EXPECT_TRUE(Value(QV_REG_HTINFO).empty());
}

TEST_F(PrinterProps, ConfirmedDocumentDialogLeavesTheHeldDevmodeAsItWas) {
  QVDEVMODE351 held{};
  ASSERT_EQ(TheDll().docProps(nullptr, printer_, nullptr, &held.dm, nullptr, QV_DM_COPY), 1);
  held.dm.dmCopies = 2;
  SetHeld(held);
  const std::vector<BYTE> before = Held();
  ASSERT_EQ(before.size(), size_t(QV_DEVMODE_SIZE));

  QVDEVMODE351 in = held, out{};
  in.dm.dmCopies = 5;
  KrtSetScript({Click(IDOK)});
  EXPECT_EQ(TheDll().docProps(nullptr, printer_, nullptr, &out.dm, &in.dm, QV_DM_PROMPT | QV_DM_COPY), IDOK);
  EXPECT_EQ(out.dm.dmCopies, 5);
  EXPECT_EQ(Held(), before);

  // Cancel gives the settings as they stood before the dialog.
  KrtSetScript({Click(IDCANCEL)});
  in.dm.dmCopies = 6;
  EXPECT_EQ(TheDll().docProps(nullptr, printer_, nullptr, &out.dm, &in.dm, QV_DM_PROMPT | QV_DM_COPY), IDCANCEL);
  EXPECT_EQ(out.dm.dmCopies, 6);
  EXPECT_EQ(Held(), before);
}

TEST_F(PrinterProps, AdvancedPropertiesTakeTheDialogsResultOrGiveTheInputBack) {
  QVDEVMODE351 in{}, out{};
  ASSERT_EQ(TheDll().docProps(nullptr, printer_, nullptr, &in.dm, nullptr, QV_DM_COPY), 1);
  in.dm.dmCopies = 4;
  in.dm.dmFields |= DM_PRINTQUALITY;
  // Without an output: failure, parameter error.
  EXPECT_EQ(TheDll().advProps(nullptr, printer_, nullptr, nullptr, &in.dm), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Cancelled: the input comes back, flag cleared.
  std::memset(&out, 0, sizeof out);
  KrtSetScript({Click(IDCANCEL)});
  EXPECT_EQ(TheDll().advProps(nullptr, printer_, nullptr, &out.dm, &in.dm), IDCANCEL);
  QVDEVMODE351 want = in;
  want.dm.dmFields &= ~static_cast<DWORD>(DM_PRINTQUALITY);
  EXPECT_EQ(Bytes(&out, sizeof out), Bytes(&want, sizeof want));
  // Confirmed: the input's settings, validated.
  KrtSetScript({Click(IDOK)});
  std::memset(&out, 0, sizeof out);
  EXPECT_EQ(TheDll().advProps(nullptr, printer_, nullptr, &out.dm, &in.dm), IDOK);
  EXPECT_EQ(out.dm.dmCopies, 4);
  EXPECT_EQ(out.dm.dmFields & DM_PRINTQUALITY, 0u);
  EXPECT_TRUE(Held().empty());  // a printer that holds no devmode is not written to
}

TEST_F(PrinterProps, PrintCheckPermissionAndPortName) {
  DWORD res = 77;
  QVDEVMODE351 any{};
  EXPECT_TRUE(TheDll().queryPrint(printer_, &any.dm, &res));
  EXPECT_EQ(res, 0u);
  EXPECT_TRUE(QVCheckPermission(printer_));
  Open(false);
  EXPECT_FALSE(QVCheckPermission(printer_));
  EXPECT_FALSE(QVSetPrinterData(printer_, &any));
  struct {
    const char* port;
    bool ok;
  } ports[] = {{"file:/tmp/x.prn", true}, {"dir:/tmp/abcdefghijklmnopqrstuvwxyz", false}};
  for (const auto& p : ports) {
    ASSERT_TRUE(KrtCreatePrinter(kPrinter4100, kPrinter4100, p.port));
    WCHAR name[40] = {};
    EXPECT_EQ(QVGetPrinterPortName(printer_, name), p.ok) << p.port;
    if (p.ok) {
      EXPECT_EQ(std::u16string(name), std::u16string(p.port, p.port + std::strlen(p.port)));
    }
  }
  EXPECT_EQ(QVDoAdvancedDialog(nullptr, nullptr), -1);
}

}  // namespace
