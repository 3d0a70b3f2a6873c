// Fuzzes every reader of the state folder's files through the calls that
// read them: printer settings (printer.ini), the held devmode, printer-data
// values, the forms database and the tag store's two kinds of file. The
// first input byte picks the file, the rest is its content.
#include <dlfcn.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/statefile.h"
#include "platform/outside/tagstore/tagstore.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/fuzz/fuzzroot.h"

namespace {

// Writes each input over one state file and then makes the calls that read it, ignoring their
// results, as only a crash or a sanitizer report matters. Start-up makes a private state root with
// one printer and keeps a handle, the printer's good settings and the tag library's entry points
// for the whole run. State carries over between inputs: the settings are put back and the shipped
// tag definitions removed, while the other files stay until overwritten.
const char kPrinter[] = "Fuzz Printer";
std::string g_root, g_folder, g_info;
HANDLE g_h = nullptr;
// Also tells whether the tag library can be used: null makes ReadTags do nothing.
PFN_QVTAGOpenTag g_open;
PFN_QVTAGCloseTag g_close;
PFN_QVTAGGetSubID g_ids;
PFN_QVTAGGetSubName g_name;
PFN_QVTAGGetSubstance g_substance;

void Put(const std::string& path, const uint8_t* data, size_t size) { KrtWriteStateFile(path, data, size); }

void ReadPrinter(HANDLE h) {
  std::vector<BYTE> buf(1 << 16);
  DWORD needed = 0;
  GetPrinterW(h, 2, buf.data(), static_cast<DWORD>(buf.size()), &needed);
  GetPrinterA(h, 2, buf.data(), static_cast<DWORD>(buf.size()), &needed);
  GetPrinterDriverW(h, nullptr, 2, buf.data(), static_cast<DWORD>(buf.size()), &needed);
}

void ReadTags(const std::string& mark, const std::string& user) {
  HANDLE tag = nullptr;
  if (!g_open || !g_open(mark.c_str(), user.c_str(), &tag)) return;
  // The count comes back as a WORD, at most 65535, so 0x10000 entries have room for any count.
  std::vector<WORD> ids(0x10000);
  WORD n = g_ids(tag, ids.data(), QVTAG_KIND_STAMP);
  // At most 64 entries are read, so a file that claims thousands does not slow each run.
  for (WORD i = 0; i < n && i < 64; ++i) {
    char name[QVTAG_NAME_SIZE];
    BYTE rec[QV_STAMP_RECSIZE];
    g_name(tag, ids[i], name, QVTAG_KIND_STAMP);
    g_substance(tag, ids[i], rec, sizeof rec, QVTAG_KIND_STAMP);
  }
  // Closed on every run, or handles would pile up over the many inputs of one process.
  g_close(tag);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_root = KrtFuzzPrivateRoot("fuzz_statefiles");
  KrtSpoolerSetAdministrator(TRUE);
  if (!KrtCreatePrinter(kPrinter, "ZARVO KRT-4100 Advanced", ("file:" + g_root + "/output/out.prn").c_str())) abort();
  if (!OpenPrinterA(const_cast<LPSTR>(kPrinter), &g_h, nullptr)) abort();
  // The folder bears the printer's name in lower case, so it must be changed together with
  // kPrinter.
  g_folder = KrtStateRoot() + "/printers/fuzz printer";
  std::vector<BYTE> info;
  int err = 0;
  // Keeps the settings as created, for putting back after each fuzzed printer.ini; it also stops
  // the run if the folder above is wrong.
  if (!KrtReadStateFile(g_folder + "/printer.ini", 1 << 16, &info, &err)) abort();
  g_info.assign(info.begin(), info.end());
  // The library is optional: without it the tag cases still write their files but read nothing. It
  // is never closed, as the pointers are used until exit.
  if (void* lib = dlopen((KrtDriverDir() + "/libtagstore.so").c_str(), RTLD_NOW)) {
    g_open = reinterpret_cast<PFN_QVTAGOpenTag>(dlsym(lib, "QVTAGOpenTag"));
    g_close = reinterpret_cast<PFN_QVTAGCloseTag>(dlsym(lib, "QVTAGCloseTag"));
    g_ids = reinterpret_cast<PFN_QVTAGGetSubID>(dlsym(lib, "QVTAGGetSubID"));
    g_name = reinterpret_cast<PFN_QVTAGGetSubName>(dlsym(lib, "QVTAGGetSubName"));
    g_substance = reinterpret_cast<PFN_QVTAGGetSubstance>(dlsym(lib, "QVTAGGetSubstance"));
    // All five exports or none: clearing g_open lets ReadTags test that one pointer and call the
    // rest.
    if (!g_open || !g_close || !g_ids || !g_name || !g_substance) g_open = nullptr;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* body = data + 1;
  const size_t n = size - 1;
  // The remainder maps every byte to a case: 7 gives 1, the devmode.
  switch (data[0] % 6) {
    case 0: {  // printer settings, read by every open
      Put(g_folder + "/printer.ini", body, n);
      HANDLE h = nullptr;
      if (OpenPrinterA(const_cast<LPSTR>(kPrinter), &h, nullptr)) {
        ReadPrinter(h);
        ClosePrinter(h);
      }
      // Put back even when the open failed, so the next input starts from a printer that works.
      Put(g_folder + "/printer.ini", reinterpret_cast<const uint8_t*>(g_info.data()), g_info.size());
      break;
    }
    case 1:  // the held devmode, wide and narrowed
      Put(g_folder + "/devmode.bin", body, n);
      ReadPrinter(g_h);
      break;
    case 2: {  // one printer-data value, of any type, in both widths
      std::filesystem::create_directories(g_folder + "/data");
      Put(g_folder + "/data/value.val", body, n);
      std::vector<BYTE> buf(4096);
      DWORD type = 0, needed = 0;
      GetPrinterDataW(g_h, const_cast<LPWSTR>(u"Value"), &type, buf.data(), static_cast<DWORD>(buf.size()), &needed);
      GetPrinterDataA(g_h, const_cast<LPSTR>("Value"), &type, buf.data(), static_cast<DWORD>(buf.size()), &needed);
      // A null buffer of size zero takes the size-query path, which the calls above do not.
      GetPrinterDataA(g_h, const_cast<LPSTR>("Value"), &type, nullptr, 0, &needed);
      break;
    }
    case 3: {  // the forms database
      Put(KrtStateRoot() + "/forms", body, n);
      DWORD needed = 0, returned = 0;
      // The first call only learns the size; the second passes exactly that size, so any write
      // past the computed need lands outside the buffer.
      EnumFormsW(g_h, 1, nullptr, 0, &needed, &returned);
      std::vector<BYTE> buf(needed ? needed : 1);
      EnumFormsW(g_h, 1, buf.data(), needed, &needed, &returned);
      break;
    }
    case 4:  // the tag store's shipped definitions
      Put(g_root + "/tags/marklist.DAT", body, n);
      ReadTags(g_root + "/tags/marklist.DAT", g_root + "/tags/uprset%d.STM");
      // Removed so that the fuzzed definitions do not affect later inputs of the user-file case,
      // which names the same path.
      std::filesystem::remove(g_root + "/tags/marklist.DAT");
      break;
    case 5:  // a tag store user file
      std::filesystem::create_directories(g_root + "/tags");
      // The name is the pattern passed below with %d as 1.
      Put(g_root + "/tags/uprset1.STM", body, n);
      ReadTags(g_root + "/tags/marklist.DAT", g_root + "/tags/uprset%d.STM");
      break;
  }
  return 0;
}
