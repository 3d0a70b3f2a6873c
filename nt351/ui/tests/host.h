// Test support: setup351 as the spooler meets it. The built libsetup351.so
// is loaded by name from the driver directory, DllInitialize is called as
// the loader would and the exports are found by name. The test program also
// links the DLL's code, with its own module and resources; the expected
// records are computed with that copy of the settings library.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "nt351/ui/setup351.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/spooler/spooler.h"
#include "platform/ui/uiscript.h"

struct Setup351Dll {
  HMODULE module = nullptr;
  decltype(&DrvDocumentProperties) docProps = nullptr;
  decltype(&DrvAdvancedDocumentProperties) advProps = nullptr;
  decltype(&PrinterProperties) printerProps = nullptr;
  decltype(&DevQueryPrint) queryPrint = nullptr;
  decltype(&DllInitialize) init = nullptr;
};

// Loaded once for the test program and initialised for process attach.
inline Setup351Dll& TheDll() {
  static Setup351Dll d = [] {
    Setup351Dll x;
    x.module = LoadLibraryA("setup351.dll");
    if (x.module == nullptr) return x;
    auto sym = [&](const char* n) { return reinterpret_cast<void*>(GetProcAddress(x.module, n)); };
    x.init = reinterpret_cast<decltype(x.init)>(sym("DllInitialize"));
    x.docProps = reinterpret_cast<decltype(x.docProps)>(sym("DrvDocumentProperties"));
    x.advProps = reinterpret_cast<decltype(x.advProps)>(sym("DrvAdvancedDocumentProperties"));
    x.printerProps = reinterpret_cast<decltype(x.printerProps)>(sym("PrinterProperties"));
    x.queryPrint = reinterpret_cast<decltype(x.queryPrint)>(sym("DevQueryPrint"));
    if (x.init != nullptr) x.init(x.module, QV_DLL_PROCESS_ATTACH, nullptr);
    return x;
  }();
  return d;
}

inline const char* kPrinter4100 = "ZARVO KRT-4100 Advanced";

// A fresh printer of the KRT-4100 for every test, with an administrator's
// handle (admin true) or a user's; the language is Spanish unless a test
// says otherwise.
class Setup351Host : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KRT_LANG", "es", 1);
    KrtUiReset();
    QVModule();  // the test program's own copy reads its own resources
    KrtDeletePrinter(kPrinter4100);
    // The tag store starts from the shipped definitions: what another test
    // saved or changed there is not this test's.
    std::filesystem::remove_all(KrtStateDir("tagstore"));
    ASSERT_NE(TheDll().module, nullptr);
    ASSERT_NE(TheDll().docProps, nullptr);
    Open(true);
  }
  void TearDown() override {
    // Every dialog that opened took part in help and ended through its own
    // OK or Cancel: no message hook is left behind.
    EXPECT_EQ(KrtLiveHookCount(), 0);
    KrtRestoreResources(TheDll().module);
    if (printer_) ClosePrinter(printer_);
    KrtUiReset();
    setenv("KRT_LANG", "es", 1);
  }
  void Open(bool admin) {
    if (printer_) ClosePrinter(printer_);
    printer_ = nullptr;
    std::u16string n(kPrinter4100, kPrinter4100 + std::char_traits<char>::length(kPrinter4100));
    PRINTER_DEFAULTSW def{nullptr, nullptr, admin ? static_cast<DWORD>(PRINTER_ALL_ACCESS) : PRINTER_ACCESS_USE};
    ASSERT_TRUE(OpenPrinterW(n.data(), &printer_, &def));
  }
  std::vector<BYTE> Value(const char16_t* name) {
    std::u16string n(name);
    DWORD type = 0, needed = 0;
    if (GetPrinterDataW(printer_, n.data(), &type, nullptr, 0, &needed) != ERROR_MORE_DATA) return {};
    std::vector<BYTE> v(needed);
    GetPrinterDataW(printer_, n.data(), &type, v.data(), needed, &needed);
    return v;
  }
  void SetValue(const char16_t* name, const void* data, DWORD size) {
    std::u16string n(name);
    ASSERT_EQ(SetPrinterDataW(printer_, n.data(), REG_BINARY, static_cast<LPBYTE>(const_cast<void*>(data)), size),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  // The printer's held devmode (PRINTER_INFO_2), or nothing.
  std::vector<BYTE> Held() {
    DWORD needed = 0;
    GetPrinterW(printer_, 2, nullptr, 0, &needed);
    std::vector<BYTE> b(needed);
    if (!GetPrinterW(printer_, 2, b.data(), needed, &needed)) return {};
    const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_2W*>(b.data())->pDevMode;
    if (dm == nullptr) return {};
    const BYTE* p = reinterpret_cast<const BYTE*>(dm);
    return std::vector<BYTE>(p, p + dm->dmSize + dm->dmDriverExtra);
  }
  void SetHeld(const QVDEVMODE351& dm) {
    PRINTER_INFO_2W info{};
    info.pDevMode = const_cast<DEVMODEW*>(&dm.dm);
    ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(&info), 0));
  }
  // Lays a stand-in template over dialog id of the DLL (both languages).
  void StandInDialog(WORD id) {
    for (WORD own : {WORD(3200), WORD(4200)}) {
      HRSRC r = FindResourceW(QVModule(), MAKEINTRESOURCEW(own), MAKEINTRESOURCEW(5));
      ASSERT_NE(r, nullptr);
      const void* bytes = LockResource(LoadResource(QVModule(), r));
      ASSERT_TRUE(KrtReplaceResource(TheDll().module, 5, static_cast<WORD>(own == 3200 ? id : id + 1000), bytes,
                                     SizeofResource(QVModule(), r)));
    }
  }
  HANDLE printer_ = nullptr;
};
