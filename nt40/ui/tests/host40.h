// Test support: a fresh NT 4.0 printer for every test (its driver installed
// as version 2, so the driver directory has its "2" subfolder), a handle
// with or without administrator rights, printer data access, and the
// language. The test program links setup40's code with its resources.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "nt40/ui/entry40.h"
#include "nt40/ui/setup40.h"
#include "platform/base/globalmem.h"
#include "platform/base/heap.h"
#include "platform/base/module.h"
#include "platform/spooler/spooler.h"
#include "platform/ui/uiscript.h"
#include "settings/nt40/qvsvc40.h"

inline const char* kModel4100 = "ZARVO KRT-4100 Advanced";
inline const char* kModelT2200 = "ZARVO KRT-T2200 Advanced";

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The driver directory's names use either separator.
inline std::string Native(std::string p) {
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

inline std::string ReadFileBytes(const std::string& p) {
  std::ifstream f(Native(p), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A public-only devmode of another driver in a buffer exactly as long as
// it claims, so that a read past it is caught; landscape.
inline std::vector<BYTE> ForeignDevmode(WORD size, WORD specVersion) {
  DEVMODEW head{};
  head.dmSize = size;
  head.dmSpecVersion = specVersion;
  head.dmFields = DM_ORIENTATION;
  head.dmOrientation = 2;
  std::vector<BYTE> bytes(size);
  std::memcpy(bytes.data(), &head, bytes.size() < sizeof head ? bytes.size() : sizeof head);
  return bytes;
}

// The page of a sheet frame that holds the control.
inline HWND PageWith(HWND frame, int id) {
  for (HWND w = GetWindow(frame, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (GetDlgItem(w, id) != nullptr) return w;
  return nullptr;
}

// A probe on the page that holds the control.
inline KrtStep OnPageWith(int id, std::function<void(HWND)> fn) {
  return krtui::Probe([id, fn](HWND frame) {
    HWND page = PageWith(frame, id);
    ASSERT_NE(page, nullptr);
    fn(page);
  });
}

class Setup40Host : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KRT_LANG", "en", 1);
    KrtUiReset();
    globals_ = KrtGlobalLiveBlocks();
    heaps_ = KrtHeapLiveCount();
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    for (const std::string& n : made_) KrtDeletePrinter(n.c_str());
    KrtUiReset();
    setenv("KRT_LANG", "en", 1);
  }
  // A new printer of the model under the name, its NT 4.0 driver installed
  // (on the port when one is given).
  void Make(const std::string& name, const char* model, bool admin = true, const char* port = nullptr) {
    if (printer_) ClosePrinter(printer_);
    printer_ = nullptr;
    KrtDeletePrinter(name.c_str());
    ASSERT_TRUE(KrtCreatePrinter(name.c_str(), model, port));
    made_.push_back(name);
    ASSERT_TRUE(KrtSetPrinterDriverFiles(name.c_str(), KRT_DRIVER_VERSION_NT40, "rendr40.dll", "rendr40.dll",
                                         "setup40.dll"));
    std::u16string n = Wide(name);
    PRINTER_DEFAULTSW def{nullptr, nullptr, admin ? static_cast<DWORD>(PRINTER_ALL_ACCESS) : PRINTER_ACCESS_USE};
    ASSERT_TRUE(OpenPrinterW(n.data(), &printer_, &def));
  }
  void SetValue(const char16_t* name, DWORD type, const void* data, DWORD size) {
    std::u16string n(name);
    ASSERT_EQ(SetPrinterDataW(printer_, n.data(), type, static_cast<LPBYTE>(const_cast<void*>(data)), size),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  std::vector<BYTE> Value(const char16_t* name) {
    std::u16string n(name);
    DWORD type = 0, needed = 0;
    if (GetPrinterDataW(printer_, n.data(), &type, nullptr, 0, &needed) != ERROR_MORE_DATA) return {};
    std::vector<BYTE> v(needed);
    GetPrinterDataW(printer_, n.data(), &type, v.data(), needed, &needed);
    return v;
  }
  // The shipped model table with a change, in place of table 1 (the
  // caller restores the module's resources).
  void ReplaceModel(const std::function<void(QVMODELINFO40*)>& patch) {
    HRSRC res = FindResourceW(QVModule40(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(QV40RES_MODEL));
    ASSERT_NE(res, nullptr);
    const BYTE* shipped = static_cast<const BYTE*>(LockResource(LoadResource(QVModule40(), res)));
    std::vector<BYTE> model(shipped, shipped + SizeofResource(QVModule40(), res));
    patch(reinterpret_cast<QVMODELINFO40*>(model.data()));
    ASSERT_TRUE(KrtReplaceResource(QVModule40(), QV40RES_MODEL, 1, model.data(), static_cast<DWORD>(model.size())));
  }
  // The printer's device settings with the duplex unit fitted.
  void FitDuplexUnit() {
    PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DEVICE);
    ASSERT_NE(r, nullptr);
    QVDEVPROPERTY p = *r->pProperty;
    FreeUiData(r);
    p.unitFlags |= QV40_UNIT_DUPLEX;
    SetValue(QV40_REG_PROPERTY, REG_BINARY, &p, sizeof p);
  }
  // The document sheet of the printer run by the steps (OK last) over the
  // caller's devmode; the devmode it hands back.
  QVDEVMODE40 RunDocumentSheet(const std::string& name, QVDEVMODE40* in, const std::vector<KrtStep>& steps) {
    std::u16string n = Wide(name);
    QVDEVMODE40 out{};
    KrtUiReset();
    KrtSetScript(steps);
    EXPECT_EQ(DrvDocumentProperties(nullptr, printer_, n.data(), reinterpret_cast<PDEVMODEW>(&out),
                                    reinterpret_cast<PDEVMODEW>(in), DM_PROMPT | DM_COPY | DM_MODIFY),
              IDOK);
    EXPECT_EQ(KrtScriptLeft(), 0u);
    return out;
  }
  // The texts of the message boxes shown since the last reset.
  static std::vector<std::u16string> MessagesShown() {
    std::vector<std::u16string> out;
    for (const KrtEvent& e : KrtUiEventsOf(KrtEventKind::MessageBox)) out.push_back(e.text);
    return out;
  }
  // Nothing of a released record is left: no global block, no heap.
  void ExpectNothingLeft() {
    EXPECT_EQ(KrtGlobalLiveBlocks(), globals_);
    EXPECT_EQ(KrtHeapLiveCount(), heaps_);
  }
  HANDLE printer_ = nullptr;
  std::vector<std::string> made_;
  LONG globals_ = 0, heaps_ = 0;
};
