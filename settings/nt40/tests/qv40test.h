// Test support: the test program carries the NT 4.0 resource set like
// rendr40 and setup40 do, and every test runs through both services tables.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "settings/nt40/qvsvc40.h"
#include "platform/base/globalmem.h"
#include "platform/base/module.h"
#include "platform/gdi/eng40.h"
#include "platform/spooler/spooler.h"
#include "resources/res40.h"

inline HMODULE QV40TestModule() {
  static const int anchor = 0;
  static const HMODULE module = [] {
    HMODULE m = KrtModuleOf(&anchor);
    KrtRegisterRes40(m);
    return m;
  }();
  return module;
}

// Fixture parameterised over the kernel and the user services table. The
// module handle of the test program stands for the DLL's own module (the
// kernel side reaches it through EngFindResource, the user side through
// FindResourceW). A printer of each model is opened on demand.
class Svc40Test : public ::testing::TestWithParam<const QV40SERVICES*> {
 protected:
  void SetUp() override {
    module_ = QV40TestModule();
    QV40UseServices(GetParam());
    KrtEngSetCodePage(850, 1252);
  }
  void TearDown() override {
    for (HANDLE h : printers_) ClosePrinter(h);
    KrtEngSetCodePage(850, 1252);
    QV40UseServices(nullptr);
  }
  HANDLE Printer(const char* name, const char* model) {
    EXPECT_TRUE(KrtCreatePrinter(name, model, nullptr));
    HANDLE h = nullptr;
    std::u16string w(name, name + std::char_traits<char>::length(name));
    PRINTER_DEFAULTSW def = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(w.c_str()), &h, &def));
    printers_.push_back(h);
    return h;
  }
  HANDLE Printer1() { return Printer("KRT 4100 test", "ZARVO KRT-4100 Advanced"); }
  HANDLE Printer2() { return Printer("KRT T2200 test", "ZARVO KRT-T2200 Advanced"); }
  HMODULE module_ = nullptr;
  std::vector<HANDLE> printers_;
};

// A writable copy of a model table in services memory (so its size is
// known to the list walks), for synthetic models.
inline PQVMODELINFO40 QV40CopyModel(const QVMODELINFO40* m) {
  const ULONG n = QV40Size(const_cast<QVMODELINFO40*>(m));
  auto* c = static_cast<PQVMODELINFO40>(QV40Alloc(n));
  std::memcpy(c, m, n);
  return c;
}

// Adds a spooler form (sizes and area in micrometres).
inline bool QV40AddForm(HANDLE h, const std::u16string& name, LONG cx, LONG cy, RECTL area) {
  FORM_INFO_1W f = {0, const_cast<LPWSTR>(name.c_str()), {cx, cy}, area};
  return AddFormW(h, 1, reinterpret_cast<LPBYTE>(&f)) != FALSE;
}

#define QV40_BOTH_TABLES(suite)                                                                   \
  INSTANTIATE_TEST_SUITE_P(Tables, suite, ::testing::Values(&QV40KernelServices, &QV40UserServices), \
                           [](const auto& info) { return std::string(info.param->name); })
