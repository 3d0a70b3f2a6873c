// The replay application: the ring section and the hidden replay window.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/base/cleanup.h"
#include "platform/base/file.h"
#include "platform/base/handles.h"
#include "platform/base/paths.h"
#include "platform/base/statefile.h"
#include "platform/ipc/ipcfailure.h"
#include "platform/ipc/section.h"
#include "platform/ipc/window.h"
#include "win95/replay/replay.h"

CReplayApp* ReplayApp() { return static_cast<CReplayApp*>(AfxGetApp()); }

CReplayDlg* ReplayDlg() {
  CReplayApp* app = ReplayApp();
  return app ? static_cast<CReplayDlg*>(app->m_pMainWnd) : nullptr;
}

void ReplayFormatName(char* out, size_t size, const char* base, const char* cmdline) {
  std::snprintf(out, size, "%s %s", base, cmdline ? cmdline : "");
}

BYTE* ReplayAllocBlock(DWORD size) {
  HGLOBAL h = GlobalAlloc(GHND, size);
  if (!h) return nullptr;
  auto* p = static_cast<BYTE*>(GlobalLock(h));
  if (!p) GlobalFree(h);
  return p;
}

void ReplayFreeBlock(BYTE* locked) {
  if (!locked) return;
  HGLOBAL h = GlobalHandle(locked);
  if (!h) return;
  GlobalUnlock(h);
  GlobalFree(h);
}

namespace {

// The producer names files it made in the temporary folder, and the file is
// deleted once read: a name anywhere else is refused, so that a ring record
// cannot make the program read or delete other files.
bool InTempFolder(const std::string& native) {
  char tmp[MAX_PATH];
  DWORD n = GetTempPathA(sizeof tmp, tmp);
  if (n == 0 || n >= sizeof tmp) return false;
  size_t slash = native.rfind('/');
  if (slash == std::string::npos || slash + 1 >= native.size()) return false;
  std::string dir = KrtResolvedPath(native.substr(0, slash ? slash : 1));
  std::string want = KrtResolvedPath(tmp);
  return !dir.empty() && dir == want;
}

// The producer's note (KRT_REPLAY_NOTE) is its own spool file: killed,
// the producer cannot remove it, and this program, sent SIGTERM then,
// takes it along with its own names. Another file is never removed.
void TakeNoteAlong() {
  const std::string note = ProducersReplayNote();
  if (!note.empty()) KrtCleanupName(note.c_str(), FALSE, TRUE);
}

}  // namespace

std::string ProducersReplayNote() {
  const char* note = std::getenv("KRT_REPLAY_NOTE");
  const std::string mine = KrtStateDir("spool") + "/" + std::to_string(getppid()) + "-replaynote-";
  const size_t n = note ? std::strlen(note) : 0;
  if (n <= mine.size() + 4 || std::strncmp(note, mine.c_str(), mine.size()) != 0 ||
      std::strchr(note + mine.size(), '/') || std::strcmp(note + n - 4, ".spl") != 0)
    return "";
  return note;
}

void NoteForProducer(const std::string& why) {
  const std::string note = ProducersReplayNote();
  if (why.empty() || note.empty()) return;
  struct stat st;
  const int fd = KrtOpenPlainFileAs(note, O_WRONLY, 0, &st, nullptr);
  if (fd < 0) return;
  // Written over the room the producer kept in the note, before what is
  // left of an older reason is cut off: a full disk still takes it.
  const std::string text = why.substr(0, kProducerNoteMax);
  if (st.st_uid == geteuid() && lseek(fd, 0, SEEK_SET) == 0 &&
      KrtWriteAll(fd, reinterpret_cast<const BYTE*>(text.data()), text.size()))
    (void)!ftruncate(fd, static_cast<off_t>(text.size()));
  close(fd);
}

BYTE* ReadTempFile(const char* name, DWORD* size) {
  if (size) *size = 0;
  if (!name || !*name) return nullptr;
  std::string native = KrtNativePath(name);
  if (native.empty() || !InTempFolder(native)) return nullptr;
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, KRT_FILE_FLAG_PLAIN_FILE,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;  // not a file of ours: left alone
  DWORD high = 0;
  DWORD bytes = GetFileSize(file, &high);
  if (high != 0 || bytes > 0x7FFFFFFF) {
    CloseHandle(file);
    return nullptr;
  }
  BYTE* block = ReplayAllocBlock(bytes);
  if (block) {
    DWORD got = 0;
    if (!ReadFile(file, block, bytes, &got, nullptr) || got != bytes) {
      ReplayFreeBlock(block);
      block = nullptr;
    }
  }
  CloseHandle(file);
  DeleteFileA(name);  // once opened, the file is always deleted
  if (block && size) *size = bytes;
  return block;
}

CReplayApp::CReplayApp() = default;

CReplayApp::~CReplayApp() { FreeCacheIds(); }

void CReplayApp::FreeCacheIds() {
  if (m_pCacheIds) ReplayFreeBlock(reinterpret_cast<BYTE*>(m_pCacheIds));
  m_pCacheIds = nullptr;
  m_nCacheSlots = 0;
}

BOOL CReplayApp::InitInstance() {
  // The engine frees a page's band memory at the page's end and takes as
  // much again for the next page: the heap keeps what is freed rather than
  // giving it back to the system, which would fault all of it in again,
  // zeroed, on every page. Band-sized blocks come from the heap too.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // This program never outlives its producer: it ends with it, and a signal
  // that ends it first removes its section and spool file.
  KrtInstallSignalCleanup();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() == 1) return FALSE;  // the producer went before the line above
  TakeNoteAlong();
  char name[128];
  ReplayFormatName(name, sizeof name, kSectionBaseName, m_lpCmdLine);
  m_pCacheIds = nullptr;
  // Exclusive: a section of this name belongs to another replay; then this
  // program ends without a window and the producer finds none.
  m_hSection = IpcCreateSection(name, kRingBytes);
  if (!m_hSection) {
    NoteForProducer(IpcLastFailure());
    return FALSE;
  }
  m_pRing = static_cast<BYTE*>(IpcMapView(m_hSection));
  if (!m_pRing) {
    NoteForProducer(IpcLastFailure());
    IpcCloseSection(m_hSection);
    m_hSection = nullptr;
    return FALSE;
  }
  RingSetReadIndex(kRingFirst);
  WORD w = kRingFirst;
  std::memcpy(m_pRing + 2, &w, 2);
  m_bJobActive = FALSE;
  m_bDocOpen = FALSE;

  CReplayDlg* dlg = new (std::nothrow) CReplayDlg;
  if (dlg) {
    m_pMainWnd = dlg;
    dlg->DoModal();
    m_pMainWnd = nullptr;
  }
  IpcUnmapView(m_pRing);
  m_pRing = nullptr;
  IpcCloseSection(m_hSection);
  m_hSection = nullptr;
  FreeCacheIds();
  delete dlg;
  return FALSE;
}

namespace {

LRESULT OnReplay(CDialog*, WPARAM wParam, LPARAM) { return ReplayBatch(static_cast<UINT>(wParam)); }
LRESULT OnReplayQuery(CDialog*, WPARAM, LPARAM) { return kReplayQueryAnswer; }
LRESULT OnQueryDragIcon(CDialog* d, WPARAM, LPARAM) {
  return reinterpret_cast<LRESULT>(static_cast<CReplayDlg*>(d)->m_hIcon);
}

const AFX_MSGMAP_ENTRY kReplayMap[] = {
    {WM_QUERYDRAGICON, OnQueryDragIcon},
    {WM_REPLAY_RECORDS, OnReplay},
    {WM_REPLAY_QUERY, OnReplayQuery},
    {0, nullptr},
};

}  // namespace

CReplayDlg::CReplayDlg() : CDialog(102) {}

const AFX_MSGMAP_ENTRY* CReplayDlg::GetMessageMap() const { return kReplayMap; }

BOOL CReplayDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  char caption[128];
  CReplayApp* app = ReplayApp();
  ReplayFormatName(caption, sizeof caption, kReplayCaptionBase, app ? app->m_lpCmdLine : "");
  // Only the producer that started this program is served.
  if (m_hWnd) IpcSetWindowPeer(m_hWnd, static_cast<DWORD>(getppid()));
  // From now on the producer finds the window; without it the program ends
  // at once, and the producer learns why.
  if (!SetWindowText(caption)) NoteForProducer(IpcLastFailure());
  return FALSE;
}
