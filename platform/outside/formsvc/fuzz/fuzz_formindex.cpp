// Fuzzes the forms service's index reader through the exports that read
// it: the input is the index file, then the forms are counted, listed,
// searched and named, and one change writes the index back.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/base/statefile.h"
#include "platform/outside/formsvc/formsvc.h"
#include "platform/spooler/fuzz/fuzzroot.h"

namespace {

// Turns each input into the forms index on disk, then calls the service's exports over it. The
// path and export pointers are set once at start-up and shared by every run, so an input must
// replace the whole index before the first call.
std::string g_index;
PFN_QVGetFormListNum g_num;
PFN_QVGetFormList g_list;
PFN_QVSearchForm g_search;
PFN_QVGetOverlayForm g_overlay;
PFN_QVSetDevOverlay g_set;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KrtFuzzPrivateRoot("fuzz_formindex");
  g_index = KrtStateDir("formsvc") + "/forms.idx";
  HMODULE dll = LoadLibraryA("formsvc.dll");
  if (!dll) abort();
  g_num = reinterpret_cast<PFN_QVGetFormListNum>(GetProcAddress(dll, "QVGetFormListNum"));
  g_list = reinterpret_cast<PFN_QVGetFormList>(GetProcAddress(dll, "QVGetFormList"));
  g_search = reinterpret_cast<PFN_QVSearchForm>(GetProcAddress(dll, "QVSearchForm"));
  g_overlay = reinterpret_cast<PFN_QVGetOverlayForm>(GetProcAddress(dll, "QVGetOverlayForm"));
  g_set = reinterpret_cast<PFN_QVSetDevOverlay>(GetProcAddress(dll, "QVSetDevOverlay"));
  // A missing export stops the run here rather than as a call through null on some input.
  if (!g_num || !g_list || !g_search || !g_overlay || !g_set) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a fresh index the calls below would not be testing this input, so it is dropped.
  if (!KrtWriteStateFile(g_index, data, size)) return 0;
  QVFORMPINFO page{};
  page.wOrientation = 1;
  page.Paper.wPaperID = 9;
  page.PhysPaper.wPaperID = 9;
  page.wResolution = 600;
  page.wFuncLevel = 3;
  const WORD levels[] = {1, 2, 3};
  const INT n = g_num();
  std::vector<LONG> ids(64);
  std::vector<char> names(ids.size() * QV_FORM_LIST_NAME);
  DWORD filled = 0;
  // The last index is inclusive: 0 to 63 fills at most 64 ids and 64 * 25 = 1600 name bytes,
  // however many forms the index claims.
  g_list(nullptr, 0, static_cast<INT>(ids.size()) - 1, 0, &filled, ids.data(), names.data());
  char path[QV_FORM_PATH_SIZE];
  DWORD number = 0;
  for (DWORD i = 0; i < filled && i < ids.size() && static_cast<INT>(i) < n; ++i) {
    g_search(&page, 3, levels, ids[i], &number, path);
    g_overlay(&page, "fuzz", ids[i], path);
  }
  // These ids are tried whether or not the index lists them; negative ones are the kind given to
  // printer forms.
  for (LONG id : {-1L, 1L, 2L, 0x7FFFFFFFL, -0x7FFFFFFFL}) g_search(&page, 3, levels, id, &number, path);
  LONG handle = 0;
  // Mode 2 may add the form, so this comes after the reads.
  g_set(&page, 3, levels, 2, 0, "fuzz", 0, 1, "", "", &handle);
  return 0;
}
