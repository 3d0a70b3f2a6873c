// Fuzzes the user-mode driver module's reading of a driver's stream: the
// first input byte cuts the stream into spooler writes of that many bytes
// (0: one write), or, when it is 255 or 254, each write is given by a
// length byte before its bytes, so that writes are whole records, records
// cut short or run on, and printer data that starts like a record; with
// 254 the job's settings ask for a form created into the printer. The rest is the
// stream, with records of every kind and damaged ones. Whatever the
// stream, the module ends the job or fails it with its own message.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/outside/umhelp32/umhelp32.h"

// The module's exports, built into the fuzzer.
extern "C" UMPD_JOB* UmpdStartDoc(const UMPD_SINK* sink, LPCSTR workDir, const BYTE* devmode, DWORD devmodeSize,
                                  LPSTR why, DWORD cchWhy);
extern "C" BOOL UmpdWritePrinter(UMPD_JOB* job, const BYTE* bytes, DWORD count, LPSTR why, DWORD cchWhy);
extern "C" BOOL UmpdEndDoc(UMPD_JOB* job, LPSTR why, DWORD cchWhy);
extern "C" void UmpdAbortDoc(UMPD_JOB* job);

namespace {

std::string g_root;

BOOL Collect(void* ctx, const BYTE* bytes, DWORD count) {
  auto* out = static_cast<size_t*>(ctx);
  *out += count;
  return TRUE;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Forms are created only inside the state folder: a folder of its own.
  char tmpl[] = "/tmp/fuzz_umhelp32_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) abort();
  g_root = tmpl;
  setenv("KRT_ROOT", g_root.c_str(), 1);
  atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool framed = data[0] >= 254;
  // An NT 4.0 devmode of the driver (its private mark) creating a form into
  // the printer, three copies.
  BYTE devmode[1316] = {};
  const auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) devmode[at + k] = static_cast<BYTE>(v >> (8 * k));
  };
  put(86, 3, 2);
  put(352, 1, 4);
  put(360, 2, 2);
  put(362, 1, 2);
  put(1188, 123456789, 4);
  const size_t cut = data[0] ? data[0] : size;
  size_t out = 0;
  UMPD_SINK sink{&out, Collect};
  char why[512];
  const std::string work = g_root + "/spool";
  UMPD_JOB* job = UmpdStartDoc(&sink, work.c_str(), data[0] == 254 ? devmode : nullptr,
                               data[0] == 254 ? sizeof devmode : 0, why, sizeof why);
  if (job == nullptr) abort();
  bool ok = true;
  for (size_t at = 1; ok && at < size;) {
    size_t n = cut;
    if (framed) n = data[at++];
    if (n > size - at) n = size - at;
    ok = UmpdWritePrinter(job, data + at, static_cast<DWORD>(n), why, sizeof why) != FALSE;
    if (!ok && std::strncmp(why, "umhelp32: ", 10) != 0) abort();
    at += n;
  }
  if (ok) {
    UmpdEndDoc(job, why, sizeof why);
  } else {
    UmpdAbortDoc(job);
  }
  return 0;
}
