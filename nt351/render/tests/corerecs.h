// Test support: the command generation's records on their own, as a driver
// other than rendr351 holds them: a channel with a small buffer of its own
// and its own sink, and a QVDEV pointing at records in no QVPDEV351.
#pragma once
#include <string>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/devrec.h"

namespace qvcore {

// A sink that waits while `ready` is false, takes at most `take` bytes a
// call, and can stand aside for a diversion.
struct Out {
  std::string taken, diverted;
  bool ready = true, divert = false;
  DWORD take = 0xFFFFFFFF;
};

inline INT Take(void* ctx, const BYTE* bytes, DWORD count, DWORD* written) {
  auto* o = static_cast<Out*>(ctx);
  if (!o->ready) return QV_SINK_WAIT;
  *written = count < o->take ? count : o->take;
  o->taken.append(reinterpret_cast<const char*>(bytes), *written);
  return QV_SINK_TAKEN;
}

inline BOOL Divert(void* ctx, const BYTE* bytes, DWORD count) {
  auto* o = static_cast<Out*>(ctx);
  if (!o->divert) return FALSE;
  o->diverted.append(reinterpret_cast<const char*>(bytes), count);
  return TRUE;
}

struct Device {
  BYTE buffer[16];
  Out out;
  QVCHNL chnl{};
  QVPAGEGEOM page{};
  QVPRNSTATE ps{};
  QVMODELCAPS caps{};
  QVJOBSET job{};
  QVOVLREC ovl{};
  QVDEV dev{};
  Device() {
    const QVCHNLSINK sink{Take, Divert, &out};
    QVInitChnl(&chnl, buffer, sizeof buffer, &sink);
    chnl.jobId = 1;
    page.printWidth = 100;
    page.printHeight = 200;
    ovl.macroId = -1;
    dev = QVDEV{&chnl, &page, &ps, &caps, &job, &ovl, nullptr, nullptr, nullptr, nullptr};
  }
  ~Device() { QVFreeChnl(&chnl); }
};

}  // namespace qvcore
