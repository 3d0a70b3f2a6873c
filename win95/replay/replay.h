// pgreplay: the page-replay program of the Windows 95 road.
//
// The program owns the shared ring that the 16-bit driver writes drawing
// records into, and a hidden window that the driver sends batch messages
// to. Every record becomes one command object (one class per opcode, named
// after the PGE function it calls), which is read from the ring, executed
// as one call into pdlgen95 and released.
#pragma once
#include <string>

#include "platform/base/globalmem.h"
#include "platform/ipc/afx.h"
#include "win95/engine/pge.h"

// ---- Window messages ----
#define WM_REPLAY_RECORDS (WM_USER + 1)  // wParam: records to replay; result: the last one's result
#define WM_REPLAY_QUERY (WM_USER + 2)    // result: 512
constexpr LRESULT kReplayQueryAnswer = 512;

// ---- Names the producer finds us by: "<base> <command line>" ----
constexpr const char kSectionBaseName[] = "Driver Page Shared Memory";
constexpr const char kReplayCaptionBase[] = "ZARVO Driver Page Replay";

// ---- The ring ----
// Offset 0: read index (uint16, ours), 2: write index (uint16, the
// producer's), 4..65535: data area; the byte after 65535 is 4.
constexpr DWORD kRingBytes = 65536;
constexpr DWORD kRingFirst = 4;
constexpr DWORD kRingLast = 65535;
constexpr DWORD kRingDataBytes = kRingLast - kRingFirst + 1;  // 65532, also the largest record

// ---- Opcodes ----
enum : WORD {
  OP_INIT = 0x101, OP_END = 0x102,
  OP_NEWPAGE = 0x201, OP_CLOSEPAGE = 0x202, OP_DISPOSEPAGE = 0x203,
  OP_NEWPATH = 0x301, OP_MOVETO = 0x302, OP_LINESTO = 0x303, OP_ARCTO = 0x304, OP_BEZIER3TO = 0x305,
  OP_CLOSEPATH = 0x306, OP_RECTPATH = 0x307, OP_ROUNDRECTPATH = 0x308, OP_ELLIPSEPATH = 0x309,
  OP_FANPATH = 0x30A, OP_BOWPATH = 0x30B, OP_SCANLINES = 0x30C,
  OP_STROKE = 0x401, OP_FILL = 0x402, OP_DOTPAINT = 0x403,
  OP_SETLINEWIDTH = 0x501, OP_SETLINEDASH = 0x502, OP_SETLINECAP = 0x503, OP_SETLINEJOIN = 0x504,
  OP_SETMITERLIMIT = 0x505, OP_SETCOLOR = 0x506, OP_SETSCREEN = 0x507, OP_SETCOLORCORRECTION = 0x508,
  OP_SETMATRIX = 0x601,
  OP_PUSHGSTATE = 0x701, OP_POPGSTATE = 0x702, OP_SEALEDPATH = 0x703,
  OP_CLIP = 0x801, OP_CLEARCLIP = 0x802,
  OP_PUTIMAGE = 0x901, OP_PUTIMAGEMASK = 0x902,
  OP_SETIMAGECACHEINFO = 0xA01, OP_SETIMAGECACHE = 0xA02, OP_PUTIMAGECACHE = 0xA03, OP_CLEARIMAGECACHE = 0xA04,
  OP_SETLOGICALFUNC = 0xC01, OP_SETLOGICALFUNCSTROKE = 0xC02,
  OP_STARTDOC = 0xD01, OP_ENDDOC = 0xD02, OP_ABORTDOC = 0xD03,
  OP_NEXTBAND = 0xE01,
  OP_PASSTHROUGH = 0xF01, OP_PUTPDLBLOCK = 0xF02,
};

// One image-cache slot: the id PGESetImageCache gave, valid from a
// successful SetImageCache until a successful ClearImageCache.
struct ReplayCacheSlot {
  WORD id;
  WORD valid;
};
static_assert(sizeof(ReplayCacheSlot) == 4);

class CReplayApp : public CWinApp {
 public:
  CReplayApp();
  ~CReplayApp() override;
  // Creates the ring, runs the hidden replay window until the job's EndDoc
  // record, cleans up; always FALSE (the program then ends).
  BOOL InitInstance() override;
  // Frees the image-cache id table if there is one.
  void FreeCacheIds();

  BOOL m_bJobActive = FALSE;          // records execute only while set
  WORD m_nCacheSlots = 0;             // slot count of the last SetImageCacheInfo
  ReplayCacheSlot* m_pCacheIds = nullptr;  // locked global block of m_nCacheSlots slots, or NULL
  HANDLE m_hSection = nullptr;        // the ring section
  BYTE* m_pRing = nullptr;            // its view, kRingBytes long
  // A spooler job is open: StartDoc succeeded and neither EndDoc nor
  // AbortDoc has succeeded since. End, EndDoc and AbortDoc still run while
  // it is set, even when a failed NewPage made the job inactive, so that
  // the spooler job is always ended or aborted.
  BOOL m_bDocOpen = FALSE;
  // The printer, document and output names of the open job. The engine
  // keeps the pointers it was given for the job's life, so they must outlive
  // the StartDoc record (whose bytes are overwritten or freed after it).
  std::string m_jobNames[3];
};

class CReplayDlg : public CDialog {
 public:
  CReplayDlg();
  BOOL OnInitDialog() override;
  const AFX_MSGMAP_ENTRY* GetMessageMap() const override;

  PGEHANDLE m_hEngine = nullptr;  // from Init until End
  WORD m_nResolution = 0;         // dpi of the current job, from the Init record
  HICON m_hIcon = nullptr;        // no icons in a hidden program
};

// The program's objects (the dialog is the application's main window).
CReplayApp* ReplayApp();
CReplayDlg* ReplayDlg();

// "<base> <command line>" into a std::string-free buffer of `size` bytes.
void ReplayFormatName(char* out, size_t size, const char* base, const char* cmdline);

// Replays `count` records from the read index; the result of the last one
// (1 success, 0 failure). A record that is malformed (does not fit the
// ring, unknown opcode, read index outside the data area, a temporary-file
// name without its end, image data shorter than its geometry) fails without
// a PGE call and ends the batch with 0.
INT ReplayBatch(UINT count);

// ---- Command objects ----
class CPGECommand : public CObject {
  DECLARE_DYNAMIC(CPGECommand)
 public:
  explicit CPGECommand(DWORD fixed_size);
  ~CPGECommand() override;
  // Fetches the record's fixed part (in place, or copied when it wraps).
  virtual BOOL ReadRecord();
  // Frees the copy, or moves the read index past a record used in place.
  virtual BOOL ReleaseRecord();
  virtual BOOL Execute() = 0;
  // Whether the record calls the engine instance (all but the job records and Init).
  virtual BOOL NeedsEngine() const { return TRUE; }
  // Whether the record still runs while a failed NewPage left the job
  // inactive (End, EndDoc, AbortDoc).
  virtual BOOL EndsJob() const { return FALSE; }

  // Extends the fetched record by the next n bytes of the ring.
  BOOL ReadExtra(DWORD n);
  // Field readers on the fetched record (0 past its end).
  WORD W(DWORD off) const;
  LONG D(DWORD off) const;
  BYTE B(DWORD off) const { return off < m_nFetched ? m_pRecord[off] : 0; }
  const BYTE* R(DWORD off) const { return m_pRecord + off; }

  PGEHANDLE m_hEngine;
  BOOL m_bCopied = FALSE;
  BYTE* m_pRecord = nullptr;
  DWORD m_nSize;            // record size fetched so far (32 bits: sums cannot wrap)
  DWORD m_nFetched = 0;     // bytes at m_pRecord
  BOOL m_bMalformed = FALSE;  // ends the batch

 protected:
  BOOL Fetch(DWORD n);
  // The fixed part, then a variable part of n bytes (a computed length).
  BOOL ReadWithExtra(DWORD n);
};

// Creates the command object of the opcode at the read index, or NULL (an
// unknown opcode is skipped and marks *malformed; a read index outside the
// data area marks *malformed and moves nothing).
CPGECommand* CreateCommand(BOOL* malformed);

// The ring's read index and the wrap rule.
WORD RingReadIndex();
void RingSetReadIndex(DWORD r);
DWORD RingAdvance(DWORD r, DWORD n);
void RingCopy(BYTE* dst, DWORD r, DWORD n);

// Reads a whole temporary file into a new locked global block and deletes
// it; NULL when there is no name, it cannot be opened or read, or it is not
// a plain file directly in the temporary folder. *size gets its length.
BYTE* ReadTempFile(const char* name, DWORD* size);

// The producer's note of why the spooler failed the job, as KRT_REPLAY_NOTE
// names it: only the producer's own spool file "<producer's id>-replaynote-
// ....spl", else "" (a name the user's environment carried in is no note).
std::string ProducersReplayNote();
// The longest reason a note takes: the producer keeps that much room in it,
// so that a full disk does not keep the reason from it.
constexpr size_t kProducerNoteMax = 4000;
// Tells the producer why the job or this program failed, in its note (a
// plain file of this user that is there), replacing what it held; nothing
// when there is no note. The program itself tells nobody.
void NoteForProducer(const std::string& why);
// Unlocks and frees a block that ReadTempFile or ReplayAllocBlock returned.
void ReplayFreeBlock(BYTE* locked);
// A new zero-filled locked movable global block, or NULL.
BYTE* ReplayAllocBlock(DWORD size);

// ---- Pattern resources of the SetScreen record ----
// The tile bits of pattern resource (type, id), e.g. ("GRAY300", 102), or
// NULL; *size gets the byte count.
const BYTE* ReplayFindPattern(const char* type, WORD id, DWORD* size);
// The SetScreen record's command object.
CPGECommand* CreateSetScreen();
