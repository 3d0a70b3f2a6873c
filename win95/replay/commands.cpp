// One command class per ring record; each Execute is one PGE call.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/base/statefile.h"
#include "platform/spooler/spooler.h"
#include "win95/replay/replay.h"

namespace {

inline BOOL Ok(DWORD result) { return PGEStatusOf(result) == PGE_OK; }

// HEAD leaves the class open in its public part, so what is written up to the matching TAIL
// becomes a member. size is the fixed length in bytes, the two opcode bytes included: CPGEMoveTo
// has 10, the opcode and two 4-byte values at 2 and 6.
#define REPLAY_CLASS_HEAD(cls, size)  \
  class cls : public CPGECommand {    \
    DECLARE_DYNAMIC(cls)              \
   public:                            \
    cls() : CPGECommand(size) {}

#define REPLAY_CLASS_TAIL(cls) \
  }                            \
  ;                            \
  IMPLEMENT_DYNAMIC(cls, CPGECommand)

// A record of fixed size whose Execute is one expression.
#define REPLAY_FIXED(cls, size, ...)       \
  REPLAY_CLASS_HEAD(cls, size)             \
  BOOL Execute() override { __VA_ARGS__; } \
  REPLAY_CLASS_TAIL(cls)

// A record with a counted variable part: the count is the word at
// count_off, the variable part count * unit bytes. The count is taken once,
// when the record is read, so a later change in the ring cannot make the
// call read past what was fetched.
#define REPLAY_COUNTED(cls, size, count_off, unit, ...)                      \
  REPLAY_CLASS_HEAD(cls, size)                                               \
  BOOL ReadRecord() override {                                               \
    if (!CPGECommand::ReadRecord()) return FALSE;                            \
    m_nCount = W(count_off);                                                 \
    return ReadExtra(static_cast<DWORD>(m_nCount) * (unit));                 \
  }                                                                          \
  BOOL Execute() override { __VA_ARGS__; }                                   \
  WORD m_nCount = 0;                                                         \
  REPLAY_CLASS_TAIL(cls)

// ---- Engine instance ----
REPLAY_CLASS_HEAD(CPGEInit, 18)
BOOL NeedsEngine() const override { return FALSE; }
// Creates the engine instance and keeps it in the dialog, which is why this class answers FALSE to
// NeedsEngine. The resolution is stored before the call, so it is set even when PGEInit gives null
// and the record fails.
BOOL Execute() override {
  CReplayDlg* dlg = ReplayDlg();
  dlg->m_nResolution = W(12);
  dlg->m_hEngine = PGEInit(D(2), D(6), static_cast<SHORT>(W(10)), static_cast<SHORT>(W(12)),
                           static_cast<SHORT>(W(14)), W(16));
  return dlg->m_hEngine != nullptr;
}
REPLAY_CLASS_TAIL(CPGEInit)

REPLAY_CLASS_HEAD(CPGEEnd, 2)
BOOL EndsJob() const override { return TRUE; }
BOOL Execute() override {
  PGEEnd(m_hEngine);
  ReplayDlg()->m_hEngine = nullptr;  // the instance is gone: nothing may use it again
  return TRUE;
}
// The table holds ids handed out by the engine instance, so it goes with it. Freeing it also lets
// a later CPGESetImageCacheInfo succeed, which refuses while a table exists.
BOOL ReleaseRecord() override {
  CPGECommand::ReleaseRecord();
  ReplayApp()->FreeCacheIds();
  return TRUE;
}
REPLAY_CLASS_TAIL(CPGEEnd)

// ---- Pages ----
REPLAY_CLASS_HEAD(CPGENewPage, 4)
BOOL Execute() override {
  if (Ok(PGENewPage(W(2), m_hEngine))) return TRUE;
  ReplayApp()->m_bJobActive = FALSE;
  return FALSE;
}
REPLAY_CLASS_TAIL(CPGENewPage)

REPLAY_FIXED(CPGEClosePage, 2, PGEClosePage(m_hEngine); return TRUE)
REPLAY_FIXED(CPGEDisposePage, 2, PGEDisposePage(m_hEngine); return TRUE)
REPLAY_FIXED(CPGENextBand, 4, return Ok(PGENextBand(static_cast<SHORT>(W(2)), m_hEngine)))

// ---- Paths ----
REPLAY_FIXED(CPGENewPath, 2, PGENewPath(m_hEngine); return TRUE)
REPLAY_FIXED(CPGEMoveTo, 10, return Ok(PGEMoveTo(D(2), D(6), m_hEngine)))
REPLAY_COUNTED(CPGELinesTo, 4, 2, 8,
               return Ok(PGELinesTo(reinterpret_cast<const PGEPoint*>(R(4)), m_nCount, m_hEngine)))
REPLAY_FIXED(CPGEArcTo, 34, return Ok(PGEArcTo(reinterpret_cast<const PGEArcBox*>(R(2)), m_hEngine)))
REPLAY_FIXED(CPGEBezier3To, 26, return Ok(PGEBezier3To(reinterpret_cast<const PGEPoint*>(R(2)), m_hEngine)))
REPLAY_FIXED(CPGEClosePath, 2, PGEClosePath(m_hEngine); return TRUE)
REPLAY_FIXED(CPGERectPath, 18, return Ok(PGERectPath(D(2), D(6), D(10), D(14), m_hEngine)))
REPLAY_FIXED(CPGERoundRectPath, 26, return Ok(PGERoundRectPath(D(2), D(6), D(10), D(14), D(18), D(22), m_hEngine)))
REPLAY_FIXED(CPGEEllipsePath, 18, return Ok(PGEEllipsePath(reinterpret_cast<const PGEBox*>(R(2)), m_hEngine)))
REPLAY_FIXED(CPGEFanPath, 34, return Ok(PGEFanPath(reinterpret_cast<const PGEArcBox*>(R(2)), m_hEngine)))
REPLAY_FIXED(CPGEBowPath, 34, return Ok(PGEBowPath(reinterpret_cast<const PGEArcBox*>(R(2)), m_hEngine)))
REPLAY_COUNTED(CPGEScanLines, 8, 6, 8,
               return Ok(PGEScanLines(reinterpret_cast<const PGESpan*>(R(8)), D(2), m_nCount, m_hEngine)))

// ---- Painting ----
REPLAY_FIXED(CPGEStroke, 2, return Ok(PGEStroke(m_hEngine)))
REPLAY_FIXED(CPGEFill, 4, return Ok(PGEFill(W(2), m_hEngine)))
REPLAY_FIXED(CPGEDotPaint, 10, return Ok(PGEDotPaint(D(2), D(6), m_hEngine)))

// ---- Graphics state ----
REPLAY_FIXED(CPGESetLineWidth, 6, return Ok(PGESetLineWidth(D(2), m_hEngine)))
// The lengths are handed over as an aligned array (the record may start at
// any byte of the ring); the dash offset is always 0.
REPLAY_COUNTED(CPGESetLineDash, 4, 2, 4,
               std::vector<LONG> lengths(m_nCount);
               if (m_nCount) std::memcpy(lengths.data(), R(4), 4u * m_nCount);
               return Ok(PGESetLineDash(lengths.data(), m_nCount, 0, m_hEngine)))
REPLAY_FIXED(CPGESetLineCap, 4, return Ok(PGESetLineCap(W(2), m_hEngine)))
REPLAY_FIXED(CPGESetLineJoin, 4, return Ok(PGESetLineJoin(W(2), m_hEngine)))
REPLAY_FIXED(CPGESetMiterLimit, 6, return Ok(PGESetMiterLimit(D(2), m_hEngine)))
REPLAY_FIXED(CPGESetColor, 6, PGERGB rgb{B(2), B(3), B(4)}; PGESetColor(&rgb, m_hEngine); return TRUE)
REPLAY_FIXED(CPGESetColorCorrection, 34,
             return Ok(PGESetColorCorrection(reinterpret_cast<const PGEColorCurve*>(R(2)), m_hEngine)))
REPLAY_FIXED(CPGESetMatrix, 28, return Ok(PGESetMatrix(reinterpret_cast<const PGEMatrix*>(R(2)), m_hEngine)))
REPLAY_FIXED(CPGEPushGState, 2, return Ok(PGEPushGState(m_hEngine)))
REPLAY_FIXED(CPGEPopGState, 2, return Ok(PGEPopGState(m_hEngine)))
REPLAY_FIXED(CPGESealedPath, 2, return Ok(PGESealedPath(m_hEngine)))
REPLAY_FIXED(CPGESetLogicalFunc, 4, return Ok(PGESetLogicalFunc(W(2), m_hEngine)))
REPLAY_FIXED(CPGESetLogicalFuncStroke, 4, return Ok(PGESetLogicalFuncStroke(W(2), m_hEngine)))

// ---- Clipping ----
REPLAY_FIXED(CPGEClip, 4, return Ok(PGEClip(W(2), m_hEngine)))
REPLAY_FIXED(CPGEClearClip, 2, PGEClearClip(m_hEngine); return TRUE)

// ---- Images ----
// Both image records carry their bits in the record (length field nonzero)
// or name a temporary file (length 0) whose contents are the bits.
class CPGEImageBase : public CPGECommand {
 public:
  // fixed is the size of the record's fixed part and len_off the place of the length word in it.
  // Bits or file name start right behind the fixed part: for CPGEPutImage the length is at 30 and
  // the data at 32.
  CPGEImageBase(DWORD fixed, DWORD len_off) : CPGECommand(fixed), m_nFixed(fixed), m_nLenOff(len_off) {}
  ~CPGEImageBase() override {
    if (m_pImage) ReplayFreeBlock(m_pImage);
  }
  BOOL ReleaseRecord() override {
    CPGECommand::ReleaseRecord();
    if (m_pImage) ReplayFreeBlock(m_pImage);
    m_pImage = nullptr;
    return TRUE;
  }
  BYTE* m_pImage = nullptr;     // locked global block with the bits, or NULL
  DWORD m_nImageBytes = 0;      // bytes at m_pImage
  const BYTE* m_pBits = nullptr;  // the bits the call gets
  DWORD m_nBits = 0;
  PGEBitmap m_bitmap{};

 protected:
  // Fetches the record and its bits; in-record bits stay in the ring.
  BOOL ReadImage() {
    if (!CPGECommand::ReadRecord()) return FALSE;
    WORD len = W(m_nLenOff);
    if (len) {
      if (!ReadExtra(len)) return FALSE;
      m_pBits = R(m_nFixed);
      m_nBits = len;
      return TRUE;
    }
    if (!ReadTempPayload()) return FALSE;
    m_pBits = m_pImage;
    m_nBits = m_nImageBytes;
    return TRUE;
  }
  // rows * bytes_per_row bytes must be there, and a row must hold width
  // pixels; otherwise the record is malformed.
  BOOL CheckGeometry(LONG width, LONG rows, WORD bytes_per_row, DWORD bits_per_pixel) {
    // The products are formed in 64 bits so that large counts cannot wrap to a small need. 3 rows
    // of 2 bytes need 6 bytes, and a width of 10 at 1 bit fits the 16 bits of such a row. Zero or
    // negative counts need nothing and pass here. m_nBits must already be set, so ReadImage comes
    // first.
    uint64_t need = rows > 0 ? static_cast<uint64_t>(rows) * bytes_per_row : 0;
    uint64_t row_bits = width > 0 ? static_cast<uint64_t>(width) * bits_per_pixel : 0;
    if (need > m_nBits || row_bits > 8ull * bytes_per_row) {
      m_bMalformed = TRUE;
      return FALSE;
    }
    return TRUE;
  }

 private:
  // The name's length is not in the record (the field is 0), so the ring is searched for the
  // closing zero, the name is fetched with that length, and ReadTempFile turns it into a block
  // owned through m_pImage.
  BOOL ReadTempPayload() {
    const BYTE* ring = ReplayApp()->m_pRing;
    DWORD r = RingReadIndex();
    // With m_bCopied set the read index already stands behind the fixed part; otherwise it still
    // stands at the record's start and the fixed part is stepped over.
    DWORD p = m_bCopied ? r : RingAdvance(r, m_nFixed);
    // The name with its zero must fit the record.
    DWORD room = kRingDataBytes - m_nFixed;
    DWORD len = 0;
    BOOL ended = FALSE;
    // len counts the zero as well, so it is at least 1 once the zero is found and len - 1 below
    // cannot wrap: the name A.TMP gives 6. RingAdvance carries the search across the end of the
    // ring, and room bounds it if no zero comes.
    while (len < room) {
      ++len;
      if (ring[p] == 0) {
        ended = TRUE;
        break;
      }
      p = RingAdvance(p, 1);
    }
    if (!ended) {
      m_bMalformed = TRUE;
      return FALSE;
    }
    WORD w = static_cast<WORD>(len);
    std::memcpy(m_pRecord + m_nLenOff, &w, 2);  // the record now says how long its name is
    if (!ReadExtra(len)) return FALSE;
    std::string name(reinterpret_cast<const char*>(R(m_nFixed)), len - 1);
    // The ring is shared, so its bytes may have changed between the search and the fetch. The
    // fetched name must still have its only zero at the end, or it would be cut short when passed
    // as a C string.
    if (name.find('\0') != std::string::npos || R(m_nFixed)[len - 1] != 0) {
      m_bMalformed = TRUE;
      return FALSE;
    }
    // A file that cannot be read fails the record without marking it malformed, as the record
    // itself was well formed.
    m_pImage = ReadTempFile(name.c_str(), &m_nImageBytes);
    return m_pImage != nullptr;
  }
  DWORD m_nFixed, m_nLenOff;
};

class CPGEPutImage : public CPGEImageBase {
  DECLARE_DYNAMIC(CPGEPutImage)
 public:
  CPGEPutImage() : CPGEImageBase(32, 30) {}
  BOOL ReadRecord() override { return ReadImage() && CheckGeometry(D(18), D(22), W(26), B(28)); }
  BOOL Execute() override {
    m_bitmap = PGEBitmap{m_pBits, D(18), D(22), W(26), B(28), 0, 0};
    return Ok(PGEPutImage(&m_bitmap, D(2), D(6), D(10), D(14), m_hEngine));
  }
};
IMPLEMENT_DYNAMIC(CPGEPutImage, CPGECommand)

// The mask bits always travel in a block of their own, which the engine
// takes over with the call.
class CPGEPutImageMask : public CPGEImageBase {
  DECLARE_DYNAMIC(CPGEPutImageMask)
 public:
  // Two bytes shorter than the fixed part of CPGEPutImage: a mask has 1 bit per pixel and carries
  // no field for it, so the length moves to 28.
  CPGEPutImageMask() : CPGEImageBase(30, 28) {}
  BOOL ReadRecord() override {
    if (!ReadImage() || !CheckGeometry(D(18), D(22), W(26), 1)) return FALSE;
    // Bits that came in the record are copied into a block of their own; bits from a file are
    // already in one. A pointer into the record would not do, as the engine takes the block over.
    if (!m_pImage) {
      m_pImage = ReplayAllocBlock(m_nBits);
      if (!m_pImage) return FALSE;
      std::memcpy(m_pImage, m_pBits, m_nBits);
      m_nImageBytes = m_nBits;
    }
    return TRUE;
  }
  BOOL Execute() override {
    // The bitmap must take the pointer before m_pImage is cleared; clearing it keeps the
    // destructor and ReleaseRecord from freeing a block the engine now owns.
    m_bitmap = PGEBitmap{m_pImage, D(18), D(22), W(26), 1, 0, 0};
    m_pImage = nullptr;  // the engine's from now on, whatever the status
    return Ok(PGEPutImageMask(&m_bitmap, D(2), D(6), D(10), D(14), 1, m_hEngine));
  }
};
IMPLEMENT_DYNAMIC(CPGEPutImageMask, CPGECommand)

// ---- Image cache ----
REPLAY_CLASS_HEAD(CPGESetImageCacheInfo, 4)
BOOL Execute() override {
  CReplayApp* app = ReplayApp();
  WORD slots = W(2);
  // One table at a time: a second record is refused until CPGEEnd has freed the first.
  if (app->m_pCacheIds || slots > 32767) return FALSE;
  app->m_nCacheSlots = slots;
  if (!Ok(PGESetImageCacheInfo(slots, m_hEngine))) return FALSE;
  // The block comes zeroed, so every slot starts as not valid. If an earlier step fails, the slot
  // count stays set without a table, which CacheSlot handles by testing the table first.
  app->m_pCacheIds = reinterpret_cast<ReplayCacheSlot*>(ReplayAllocBlock(sizeof(ReplayCacheSlot) * slots));
  return app->m_pCacheIds != nullptr;
}
REPLAY_CLASS_TAIL(CPGESetImageCacheInfo)

// The slot of field W2 when the table has it and (unless defining) it holds an image.
ReplayCacheSlot* CacheSlot(WORD slot, BOOL must_be_valid) {
  CReplayApp* app = ReplayApp();
  if (!app->m_pCacheIds || slot >= app->m_nCacheSlots) return nullptr;
  ReplayCacheSlot* s = &app->m_pCacheIds[slot];
  return (must_be_valid && !s->valid) ? nullptr : s;
}

// Stores an image in the engine and files the id it returns under the producer's slot number; the
// put and clear records name the slot and are translated back to that id.
REPLAY_CLASS_HEAD(CPGESetImageCache, 10)
BOOL ReadRecord() override {
  if (!CPGECommand::ReadRecord()) return FALSE;
  // Taken once and used for both the fetch and the call, so a later change in the ring cannot make
  // the two differ. Rows are whole bytes: 10 pixels by 3 rows need (10 + 7) / 8 = 2 bytes each, 6
  // in all.
  m_nLength = W(8);
  if (!ReadExtra(m_nLength)) return FALSE;
  // W4 pixels wide, W6 rows of 1-bit image.
  if (static_cast<DWORD>(W(6)) * ((W(4) + 7u) / 8u) > m_nLength) {
    m_bMalformed = TRUE;
    return FALSE;
  }
  return ReplayApp()->m_pCacheIds != nullptr;
}
BOOL Execute() override {
  ReplayCacheSlot* s = CacheSlot(W(2), FALSE);
  if (!s) return FALSE;
  WORD id = 0;
  // The slot is written only after the engine took the image, so a failure leaves the slot as it
  // was.
  if (!Ok(PGESetImageCache(0, static_cast<SHORT>(W(4)), static_cast<SHORT>(W(6)), m_nLength, R(10), &id, m_hEngine)))
    return FALSE;
  *s = ReplayCacheSlot{id, 1};
  return TRUE;
}
WORD m_nLength = 0;
REPLAY_CLASS_TAIL(CPGESetImageCache)

REPLAY_CLASS_HEAD(CPGEPutImageCache, 12)
BOOL ReadRecord() override { return CPGECommand::ReadRecord() && ReplayApp()->m_pCacheIds != nullptr; }
BOOL Execute() override {
  ReplayCacheSlot* s = CacheSlot(W(2), TRUE);
  return s && Ok(PGEPutImageCache(D(4), D(8), s->id, m_hEngine));
}
REPLAY_CLASS_TAIL(CPGEPutImageCache)

REPLAY_CLASS_HEAD(CPGEClearImageCache, 4)
BOOL ReadRecord() override { return CPGECommand::ReadRecord() && ReplayApp()->m_pCacheIds != nullptr; }
BOOL Execute() override {
  ReplayCacheSlot* s = CacheSlot(W(2), TRUE);
  if (!s || !Ok(PGEClearImageCache(s->id, m_hEngine))) return FALSE;
  // Cleared only once the engine has dropped the image; from then on the slot is refused until
  // CPGESetImageCache fills it again.
  s->valid = 0;
  return TRUE;
}
REPLAY_CLASS_TAIL(CPGEClearImageCache)

// ---- Job ----
// The producer learns why the spooler failed the job (the file or port and
// the system's reason), as the record's result only says that it failed.
void NoteSpoolerFailure() {
  const char* why = KrtSpoolerLastFailure();
  if (why && *why) NoteForProducer(why);
}

REPLAY_CLASS_HEAD(CPGEStartDoc, 12)
BOOL NeedsEngine() const override { return FALSE; }
// Fetches up to three names that follow the 12 fixed bytes back to back, with their lengths at 6,
// 8 and 10. Lengths 4, 0 and 6 put the first name at 12, leave the second null and put the third
// at 16.
BOOL ReadRecord() override {
  if (!CPGECommand::ReadRecord()) return FALSE;
  m_nLen[0] = W(6);
  m_nLen[1] = W(8);
  m_nLen[2] = W(10);
  if (!ReadExtra(static_cast<DWORD>(m_nLen[0]) + m_nLen[1] + m_nLen[2])) return FALSE;
  // Each name ends with its zero inside its own length (an empty field: no name).
  DWORD off = 12;
  for (int i = 0; i < 3; ++i) {
    m_pName[i] = nullptr;
    if (m_nLen[i]) {
      if (!std::memchr(R(off), 0, m_nLen[i])) {
        m_bMalformed = TRUE;
        return FALSE;
      }
      m_pName[i] = reinterpret_cast<const char*>(R(off));
    }
    off += m_nLen[i];
  }
  ReplayApp()->m_bJobActive = TRUE;  // so that this record executes
  return TRUE;
}
BOOL Execute() override {
  CReplayApp* app = ReplayApp();
  const char* names[3];
  for (int i = 0; i < 3; ++i) {
    // The pointers from ReadRecord lead into the record, so the names are copied into the
    // application, where they outlive it. A missing name reaches the engine as null, which differs
    // from a name that is just a zero.
    app->m_jobNames[i] = m_pName[i] ? m_pName[i] : "";
    names[i] = m_pName[i] ? app->m_jobNames[i].c_str() : nullptr;
  }
  BOOL ok = Ok(PGEStartDoc(D(2) == 0x10000 ? PGE_DOC_CHANNEL : 0, names[0], names[1], names[2], m_hEngine));
  if (!ok) NoteSpoolerFailure();
  // Takes back the flag ReadRecord set in advance if the document could not be started.
  app->m_bJobActive = ok;
  app->m_bDocOpen = ok;
  return ok;
}
WORD m_nLen[3] = {0, 0, 0};
const char* m_pName[3] = {nullptr, nullptr, nullptr};
REPLAY_CLASS_TAIL(CPGEStartDoc)

REPLAY_CLASS_HEAD(CPGEEndDoc, 2)
BOOL NeedsEngine() const override { return FALSE; }
BOOL EndsJob() const override { return TRUE; }
BOOL Execute() override {
  if (!Ok(PGEEndDoc(m_hEngine))) {
    NoteSpoolerFailure();
    return FALSE;
  }
  ReplayApp()->m_bDocOpen = FALSE;
  return TRUE;
}
BOOL ReleaseRecord() override {
  CPGECommand::ReleaseRecord();
  // Ending the dialog makes DoModal return in InitInstance, which then unmaps the ring and closes
  // the section.
  if (CReplayDlg* dlg = ReplayDlg()) dlg->EndDialog(1);  // executed or not, the program ends
  return TRUE;
}
REPLAY_CLASS_TAIL(CPGEEndDoc)

REPLAY_CLASS_HEAD(CPGEAbortDoc, 2)
BOOL NeedsEngine() const override { return FALSE; }
BOOL EndsJob() const override { return TRUE; }
// The document is marked closed only when the abort succeeded. Unlike CPGEEndDoc, this record does
// not end the dialog itself.
BOOL Execute() override {
  if (!Ok(PGEAbortDoc(m_hEngine))) return FALSE;
  ReplayApp()->m_bDocOpen = FALSE;
  return TRUE;
}
REPLAY_CLASS_TAIL(CPGEAbortDoc)

// ---- Client bytes ----
REPLAY_COUNTED(CPGEPassThrough, 4, 2, 1, return Ok(PGEPassThrough(m_nCount, R(4), m_hEngine)))
REPLAY_COUNTED(CPGEPutPDLBlock, 20, 18, 1, return Ok(PGEPutPDLBlock(m_nCount, R(20), R(2), m_hEngine)))

template <class T>
CPGECommand* Make() {
  // Gives null when memory runs out; CreateCommand passes that on with malformed still FALSE,
  // which tells it apart from a bad record. The caller owns the object.
  return new (std::nothrow) T;
}

struct Entry {
  WORD opcode;
  CPGECommand* (*create)();
};

const Entry kCommands[] = {
    {OP_INIT, Make<CPGEInit>},
    {OP_END, Make<CPGEEnd>},
    {OP_NEWPAGE, Make<CPGENewPage>},
    {OP_CLOSEPAGE, Make<CPGEClosePage>},
    {OP_DISPOSEPAGE, Make<CPGEDisposePage>},
    {OP_NEWPATH, Make<CPGENewPath>},
    {OP_MOVETO, Make<CPGEMoveTo>},
    {OP_LINESTO, Make<CPGELinesTo>},
    {OP_ARCTO, Make<CPGEArcTo>},
    {OP_BEZIER3TO, Make<CPGEBezier3To>},
    {OP_CLOSEPATH, Make<CPGEClosePath>},
    {OP_RECTPATH, Make<CPGERectPath>},
    {OP_ROUNDRECTPATH, Make<CPGERoundRectPath>},
    {OP_ELLIPSEPATH, Make<CPGEEllipsePath>},
    {OP_FANPATH, Make<CPGEFanPath>},
    {OP_BOWPATH, Make<CPGEBowPath>},
    {OP_SCANLINES, Make<CPGEScanLines>},
    {OP_STROKE, Make<CPGEStroke>},
    {OP_FILL, Make<CPGEFill>},
    {OP_DOTPAINT, Make<CPGEDotPaint>},
    {OP_SETLINEWIDTH, Make<CPGESetLineWidth>},
    {OP_SETLINEDASH, Make<CPGESetLineDash>},
    {OP_SETLINECAP, Make<CPGESetLineCap>},
    {OP_SETLINEJOIN, Make<CPGESetLineJoin>},
    {OP_SETMITERLIMIT, Make<CPGESetMiterLimit>},
    {OP_SETCOLOR, Make<CPGESetColor>},
    {OP_SETSCREEN, CreateSetScreen},
    {OP_SETCOLORCORRECTION, Make<CPGESetColorCorrection>},
    {OP_SETMATRIX, Make<CPGESetMatrix>},
    {OP_PUSHGSTATE, Make<CPGEPushGState>},
    {OP_POPGSTATE, Make<CPGEPopGState>},
    {OP_SEALEDPATH, Make<CPGESealedPath>},
    {OP_CLIP, Make<CPGEClip>},
    {OP_CLEARCLIP, Make<CPGEClearClip>},
    {OP_PUTIMAGE, Make<CPGEPutImage>},
    {OP_PUTIMAGEMASK, Make<CPGEPutImageMask>},
    {OP_SETIMAGECACHEINFO, Make<CPGESetImageCacheInfo>},
    {OP_SETIMAGECACHE, Make<CPGESetImageCache>},
    {OP_PUTIMAGECACHE, Make<CPGEPutImageCache>},
    {OP_CLEARIMAGECACHE, Make<CPGEClearImageCache>},
    {OP_SETLOGICALFUNC, Make<CPGESetLogicalFunc>},
    {OP_SETLOGICALFUNCSTROKE, Make<CPGESetLogicalFuncStroke>},
    {OP_STARTDOC, Make<CPGEStartDoc>},
    {OP_ENDDOC, Make<CPGEEndDoc>},
    {OP_ABORTDOC, Make<CPGEAbortDoc>},
    {OP_NEXTBAND, Make<CPGENextBand>},
    {OP_PASSTHROUGH, Make<CPGEPassThrough>},
    {OP_PUTPDLBLOCK, Make<CPGEPutPDLBlock>},
};
// Catches a forgotten or extra entry, but not an opcode listed twice: the search would take the
// first.
static_assert(sizeof kCommands / sizeof kCommands[0] == 48, "one class per opcode");

}  // namespace

// Peeks at the opcode and makes the matching command. The read index is left on the opcode,
// because the command fetches its record from there, with fields counted from the opcode (the
// first is at 2).
CPGECommand* CreateCommand(BOOL* malformed) {
  *malformed = FALSE;
  const BYTE* ring = ReplayApp()->m_pRing;
  DWORD r = RingReadIndex();
  if (r < kRingFirst) {  // the producer wrote a read index outside the data area
    *malformed = TRUE;
    return nullptr;
  }
  // The opcode is stored low byte first and may straddle the end of the ring: with r at kRingLast
  // its high byte is at kRingFirst.
  WORD op = r == kRingLast ? static_cast<WORD>(ring[kRingLast] | (ring[kRingFirst] << 8))
                           : static_cast<WORD>(ring[r] | (ring[r + 1] << 8));
  for (const Entry& e : kCommands)
    if (e.opcode == op) return e.create();
  // An unknown opcode says nothing about its record's length, so just its two bytes are skipped.
  RingSetReadIndex(RingAdvance(r, 2));
  *malformed = TRUE;
  return nullptr;
}
