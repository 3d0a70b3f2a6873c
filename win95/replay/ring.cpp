// The ring and the fetch of records from it, and the batch loop.
#include <cstdlib>
#include <cstring>

#include "win95/replay/replay.h"

WORD RingReadIndex() {
  WORD r;
  std::memcpy(&r, ReplayApp()->m_pRing, 2);
  return r;
}

void RingSetReadIndex(DWORD r) {
  WORD w = static_cast<WORD>(r);
  std::memcpy(ReplayApp()->m_pRing, &w, 2);
}

// r + n under the wrap rule (r inside the data area; n may be larger than
// the data area for a record that cannot exist, and is taken modulo it).
DWORD RingAdvance(DWORD r, DWORD n) {
  return (r - kRingFirst + (n % kRingDataBytes)) % kRingDataBytes + kRingFirst;
}

void RingCopy(BYTE* dst, DWORD r, DWORD n) {
  const BYTE* ring = ReplayApp()->m_pRing;
  while (n > 0) {
    DWORD run = kRingLast + 1 - r;
    if (run > n) run = n;
    std::memcpy(dst, ring + r, run);
    dst += run;
    n -= run;
    r = RingAdvance(r, run);
  }
}

IMPLEMENT_DYNAMIC(CPGECommand, CObject)

CPGECommand::CPGECommand(DWORD fixed_size) : m_hEngine(ReplayDlg() ? ReplayDlg()->m_hEngine : nullptr), m_nSize(fixed_size) {}

CPGECommand::~CPGECommand() {
  if (m_bCopied) std::free(m_pRecord);
}

WORD CPGECommand::W(DWORD off) const {
  WORD v = 0;
  if (off + 2 <= m_nFetched) std::memcpy(&v, m_pRecord + off, 2);
  return v;
}

LONG CPGECommand::D(DWORD off) const {
  LONG v = 0;
  if (off + 4 <= m_nFetched) std::memcpy(&v, m_pRecord + off, 4);
  return v;
}

BOOL CPGECommand::Fetch(DWORD n) {
  DWORD r = RingReadIndex();
  if (n > kRingDataBytes) {  // cannot be in the ring at all
    m_bMalformed = TRUE;
    return FALSE;
  }
  if (kRingLast - r >= n) {  // ends at or before 65534: used in place
    m_pRecord = ReplayApp()->m_pRing + r;
    m_nFetched = n;
    return TRUE;
  }
  auto* copy = static_cast<BYTE*>(std::malloc(n));
  if (!copy) return FALSE;
  RingCopy(copy, r, n);
  RingSetReadIndex(RingAdvance(r, n));
  m_bCopied = TRUE;
  m_pRecord = copy;
  m_nFetched = n;
  return TRUE;
}

BOOL CPGECommand::ReadRecord() {
  m_bCopied = FALSE;
  return Fetch(m_nSize);
}

BOOL CPGECommand::ReadExtra(DWORD n) {
  if (n == 0) return TRUE;
  DWORD total = m_nFetched + n;
  if (!m_bCopied) {
    // In place: fetch again with the larger size. Should that fail, the
    // release still moves the read index past the whole record.
    m_nSize = total;
    return Fetch(total);
  }
  DWORD r = RingReadIndex();
  if (total > kRingDataBytes) {
    m_bMalformed = TRUE;
    RingSetReadIndex(RingAdvance(r, n));
    return FALSE;
  }
  auto* copy = static_cast<BYTE*>(std::malloc(total));
  if (!copy) {
    RingSetReadIndex(RingAdvance(r, n));  // skip the rest of the record all the same
    return FALSE;
  }
  std::memcpy(copy, m_pRecord, m_nFetched);
  RingCopy(copy + m_nFetched, r, n);
  RingSetReadIndex(RingAdvance(r, n));
  std::free(m_pRecord);
  m_pRecord = copy;
  m_nFetched = total;
  return TRUE;
}

BOOL CPGECommand::ReadWithExtra(DWORD n) {
  if (!CPGECommand::ReadRecord()) return FALSE;
  return ReadExtra(n);
}

BOOL CPGECommand::ReleaseRecord() {
  if (m_bCopied) {
    std::free(m_pRecord);
    m_pRecord = nullptr;
    m_bCopied = FALSE;
  } else {
    RingSetReadIndex(RingAdvance(RingReadIndex(), m_nSize));
  }
  return TRUE;
}

INT ReplayBatch(UINT count) {
  CReplayApp* app = ReplayApp();
  CReplayDlg* dlg = ReplayDlg();
  if (!app || !app->m_pRing) return 0;
  INT result = 0;
  for (UINT i = 0; i < count; ++i) {
    result = 0;
    BOOL malformed = FALSE;
    CPGECommand* cmd = CreateCommand(&malformed);
    if (malformed) return 0;
    if (!cmd) continue;
    if (cmd->ReadRecord() && !cmd->m_bMalformed) {
      BOOL runs = app->m_bJobActive || (cmd->EndsJob() && app->m_bDocOpen);
      // A record that needs the engine instance fails while there is none.
      if (runs && (!cmd->NeedsEngine() || (dlg && dlg->m_hEngine))) result = cmd->Execute() ? 1 : 0;
    }
    malformed = cmd->m_bMalformed;
    cmd->ReleaseRecord();
    delete cmd;
    if (malformed) return 0;
  }
  return result;
}
