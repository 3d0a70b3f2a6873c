// Test support: a printer of either model whose jobs land in a file, and a
// device record made in-process so the tests can drive the internals and
// read back the bytes that reached WritePrinter.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nt351/render/core/channel.h"
#include "nt351/render/entries.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/spooler/spooler.h"
#include "settings/devmode.h"

namespace qvtest {

inline const char* ModelName(int model) {
  return model == 1 ? "ZARVO KRT-4100 Advanced" : "ZARVO KRT-T2200 Advanced";
}
inline std::u16string WideModelName(int model) {
  return model == 1 ? u"ZARVO KRT-4100 Advanced" : u"ZARVO KRT-T2200 Advanced";
}

// The local copies of remote files (watermark bitmaps, overlay forms) the
// driver holds in the temporary folder: files named "JPN...".
inline size_t TempCopies() {
  CHAR temp[260] = {};
  GetTempPathA(sizeof temp, temp);
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(temp)) n += e.path().filename().string().rfind("JPN", 0) == 0;
  return n;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The input of a pass-through escape: the 16-bit count (by default the
// bytes' own), then the bytes.
inline std::vector<BYTE> PassThroughBlock(const std::string& bytes, int count = -1) {
  std::vector<BYTE> b(2 + bytes.size());
  const WORD n = static_cast<WORD>(count < 0 ? bytes.size() : static_cast<size_t>(count));
  std::memcpy(b.data(), &n, 2);
  std::memcpy(b.data() + 2, bytes.data(), bytes.size());
  return b;
}

// One printer of a model, opened; jobs go to out_path.
struct Printer {
  HANDLE h = nullptr;
  std::string out_path;
  std::string name;
  explicit Printer(int model, const char* suffix = "") {
    const char* root = std::getenv("KRT_ROOT");
    std::string dir = root ? root : "/tmp";
    name = std::string(ModelName(model)) + suffix;
    out_path = dir + "/output/job-" + std::to_string(model) + suffix + ".prn";
    std::string port = "file:" + out_path;
    EXPECT_TRUE(KrtCreatePrinter(name.c_str(), ModelName(model), port.c_str()));
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    EXPECT_TRUE(OpenPrinterA(const_cast<LPSTR>(name.c_str()), &h, &defaults));
  }
  ~Printer() {
    if (h) ClosePrinter(h);
  }
  DWORD StartJob() {
    DOC_INFO_1A doc{const_cast<LPSTR>("test"), nullptr, nullptr};
    return StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&doc));
  }
  std::string EndJob() {
    EXPECT_TRUE(EndDocPrinter(h));
    return ReadFile(out_path);
  }
};

// Resources are read from the module this test program registered them
// with (the driver's code is linked in).
inline void EnsureModule() {
  if (QVGetModule() == nullptr) QVSetModule(KrtModuleOf(reinterpret_cast<const void*>(&DrvEnablePDEV)));
}

// The model's default devmode with the changes a test asks for.
inline QVDEVMODE351 DefaultDevmode(int model, HANDLE hPrinter) {
  EnsureModule();
  QVDEVMODE351 dm{};
  auto* rec = static_cast<PQVMODELINFO>(QVGetResource(model, QVRES_MODELINFO));
  EXPECT_NE(rec, nullptr);
  if (rec) {
    EXPECT_EQ(QVGetDefDevmode(&dm, rec, hPrinter), 1);
    GlobalFree(rec);
  }
  std::u16string m = WideModelName(model);
  for (size_t i = 0; i < m.size(); ++i) dm.szModelName[i] = m[i];
  return dm;
}

// A record made by DrvEnablePDEV in this process.
struct Device {
  PQVPDEV351 pdev = nullptr;
  GDIINFO gdi{};
  DEVINFO devinfo{};
  Device(const Printer& p, int model, const QVDEVMODE351* dm) {
    std::u16string m = WideModelName(model);
    HSURF pats[6];
    pdev = reinterpret_cast<PQVPDEV351>(DrvEnablePDEV(
        reinterpret_cast<DEVMODEW*>(const_cast<QVDEVMODE351*>(dm)), nullptr, 6, pats, sizeof gdi,
        reinterpret_cast<ULONG*>(&gdi), sizeof devinfo, &devinfo, nullptr, const_cast<LPWSTR>(m.c_str()), p.h));
  }
  ~Device() {
    if (pdev) DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
  }
};

}  // namespace qvtest
