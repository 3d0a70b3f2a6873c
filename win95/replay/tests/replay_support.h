// Test support: a replay application over an in-memory ring, and a
// producer that writes records into it the way the 16-bit driver does.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "win95/replay/replay.h"
#include "win95/replay/tests/recorder/recorder.h"

// One record under construction: little-endian fields appended in order.
struct Rec {
  std::vector<BYTE> b;
  explicit Rec(WORD op) { w(op); }
  Rec& w(WORD v) { b.push_back(BYTE(v)); b.push_back(BYTE(v >> 8)); return *this; }
  Rec& d(LONG v) { for (int i = 0; i < 4; ++i) b.push_back(BYTE(DWORD(v) >> (8 * i))); return *this; }
  Rec& by(BYTE v) { b.push_back(v); return *this; }
  Rec& s(const std::string& t) { b.insert(b.end(), t.begin(), t.end()); return *this; }
  Rec& z(const std::string& t) { s(t); return by(0); }
  Rec& raw(const std::vector<BYTE>& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
};

inline Rec StartDocRec(const std::string& printer, const std::string& doc, const std::string& out, LONG flag = 0) {
  Rec r(OP_STARTDOC);
  r.d(flag).w(WORD(printer.size() + 1)).w(WORD(doc.size() + 1)).w(WORD(out.empty() ? 0 : out.size() + 1));
  r.z(printer).z(doc);
  if (!out.empty()) r.z(out);
  return r;
}
inline Rec InitRec(LONG w, LONG h, WORD band, WORD dpi, WORD lpi, WORD mode) {
  return Rec(OP_INIT).d(w).d(h).w(band).w(dpi).w(lpi).w(mode);
}

class ReplayFixture {
 public:
  ReplayFixture() : ring_(kRingBytes + 16, 0) {
    RecorderReset();
    app_.m_pRing = ring_.data();
    app_.m_pMainWnd = &dlg_;
    SetRead(kRingFirst);
    write_ = kRingFirst;
  }
  ~ReplayFixture() { app_.m_pMainWnd = nullptr; }

  // Writes the record at the write position under the wrap rule.
  DWORD Put(const Rec& r) {
    DWORD at = write_;
    for (BYTE c : r.b) {
      ring_[write_] = c;
      write_ = write_ == kRingLast ? kRingFirst : write_ + 1;
    }
    return at;
  }
  void PutAll(std::initializer_list<Rec> rs) {
    for (const Rec& r : rs) Put(r);
  }
  void SetRead(DWORD r) {
    WORD w = WORD(r);
    std::memcpy(ring_.data(), &w, 2);
  }
  void SetWrite(DWORD r) { write_ = r; }
  DWORD Read() const {
    WORD w;
    std::memcpy(&w, ring_.data(), 2);
    return w;
  }
  // Positions reading and writing at r.
  void At(DWORD r) {
    SetRead(r);
    SetWrite(r);
  }
  // An open job and engine instance, as after StartDoc and Init.
  void OpenJob(WORD dpi = 600) {
    app_.m_bJobActive = TRUE;
    app_.m_bDocOpen = TRUE;
    dlg_.m_hEngine = static_cast<PGEHANDLE>(RecorderEngine());
    dlg_.m_nResolution = dpi;
  }
  std::vector<std::string>& Calls() { return RecorderCalls(); }

  CReplayApp app_;
  CReplayDlg dlg_;
  std::vector<BYTE> ring_;
  DWORD write_;
};
