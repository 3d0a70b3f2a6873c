// Fuzzes the ring decoder: arbitrary ring contents, read index, batch size
// and replay state, replayed into the recording engine.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "win95/replay/replay.h"
#include "win95/replay/tests/recorder/recorder.h"

namespace {

CReplayApp* g_app;
CReplayDlg* g_dlg;
BYTE* g_ring;
char g_dir[] = "/tmp/fuzz_replay_ringXXXXXX";

// The private folder goes when the fuzzer ends, with whatever a record
// left in it.
void RemoveDir() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Temporary-file records may name files: they can only ever reach this
  // private, empty folder.
  if (mkdtemp(g_dir)) {
    setenv("TMPDIR", g_dir, 1);
    std::atexit(RemoveDir);
  }
  g_app = new CReplayApp;
  g_dlg = new CReplayDlg;
  g_app->m_pMainWnd = g_dlg;
  g_ring = new BYTE[kRingBytes];
  g_app->m_pRing = g_ring;
  return 0;
}

// Input: read index (2 bytes), batch count (1 byte), state flags (1 byte),
// then the data area from the read index on, under the wrap rule.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  std::memset(g_ring, 0, kRingBytes);
  WORD read = static_cast<WORD>(data[0] | data[1] << 8);
  UINT count = data[2] % 64;
  BYTE flags = data[3];
  std::memcpy(g_ring, &read, 2);
  DWORD at = read >= kRingFirst ? read : kRingFirst;
  for (size_t i = 4; i < size && i - 4 < kRingDataBytes; ++i) {
    g_ring[at] = data[i];
    at = at == kRingLast ? kRingFirst : at + 1;
  }
  RecorderReset();
  g_app->m_bJobActive = flags & 1;
  g_app->m_bDocOpen = (flags >> 1) & 1;
  g_dlg->m_hEngine = (flags & 4) ? static_cast<PGEHANDLE>(RecorderEngine()) : nullptr;
  g_dlg->m_nResolution = (flags & 8) ? 600 : 300;
  RecorderFailInit(flags & 16);
  if (flags & 32) RecorderForce("PGENewPage", PGE_ERR_NOMEMORY);

  ReplayBatch(count);

  g_app->FreeCacheIds();
  RecorderReset();
  return 0;
}
