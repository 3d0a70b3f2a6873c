// The book file and the four-state bookbinding cycle of a sheet: state 1
// after the sheet's first page began, 2 while its second page is held, 3
// while its third is, 4 while its fourth goes to the printer beside the
// first. The channel's flush diverts into the book file in states 2 and 3.
#include "nt351/render/bookfile.h"

#include <cstring>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/doccycle.h"
#include "platform/base/file.h"
#include "platform/base/globalmem.h"
#include "platform/base/handles.h"
#include "platform/base/paths.h"

namespace {

const DWORD kReplayChunk = 4096;

// Book mode 4 opens the other way: its cells are those of mode 2 mirrored.
LONG Cell(PQVPDEV351 pdev, LONG mode2Cell) { return pdev->job.bookMode == 4 ? 3 - mode2Cell : mode2Cell; }

// Bytes handed to the sink whole; FALSE when the sink refused or cannot
// take them now.
bool Deliver(PQVPDEV351 pdev, const BYTE* bytes, DWORD n) {
  QVCHNL* c = &pdev->chnl;
  while (n) {
    if (c->jobId < 0) return false;
    DWORD written = 0;
    const INT r = c->sink.write(c->sink.ctx, bytes, n, &written);
    if (r != QV_SINK_TAKEN || written == 0 || written > n) return false;
    bytes += written;
    n -= written;
  }
  return true;
}

}  // namespace

BOOL QVIsBookMode(PQVPDEV351 pdev) { return pdev->job.layoutOn && pdev->job.bookMode != 0; }

INT QVCreateBookFile(PQVPDEV351 pdev) {
  QVDeleteBookFile(pdev);
  CHAR dir[260] = {};
  const DWORD n = GetTempPathA(sizeof dir, dir);
  if (n == 0 || n >= sizeof dir) return 0;
  // The name is made (and the file created) exclusively; it is opened as a
  // plain file only, never through a link put in its place.
  if (GetTempFileNameA(dir, "QVB", 0, pdev->szBook) == 0) {
    pdev->szBook[0] = '\0';
    return 0;
  }
  HANDLE h = CreateFileA(pdev->szBook, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | KRT_FILE_FLAG_PLAIN_FILE, nullptr);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) {
    DeleteFileA(pdev->szBook);
    pdev->szBook[0] = '\0';
    return 0;
  }
  pdev->hBook = h;
  pdev->cbBook = 0;
  return 1;
}

INT QVWriteBookFile(PQVPDEV351 pdev, const BYTE* bytes, DWORD count) {
  if (pdev->hBook == nullptr) return 0;
  DWORD written = 0;
  if (!WriteFile(pdev->hBook, bytes, count, &written, nullptr) || written != count) return 0;
  pdev->cbBook += count;
  return 1;
}

INT QVPrintBookFile(PQVPDEV351 pdev) {
  if (pdev->hBook == nullptr || pdev->cbBook == 0) return 1;
  BYTE* buf = static_cast<BYTE*>(GlobalAlloc(GPTR, kReplayChunk));
  bool whole = buf != nullptr && SetFilePointer(pdev->hBook, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
  while (whole && pdev->cbBook) {
    const DWORD want = pdev->cbBook < kReplayChunk ? pdev->cbBook : kReplayChunk;
    DWORD got = 0;
    if (!ReadFile(pdev->hBook, buf, want, &got, nullptr) || got == 0 || !Deliver(pdev, buf, got)) {
      whole = false;
      break;
    }
    pdev->cbBook -= got;
  }
  if (buf) GlobalFree(buf);
  // A side that did not reach the printer whole is a lost part of the job:
  // the job must not end as if it had printed.
  if (!whole) {
    pdev->cbBook = 0;
    QVKillChnl(&pdev->chnl);
    return 0;
  }
  return 1;
}

void QVDeleteBookFile(PQVPDEV351 pdev) {
  if (pdev->hBook) {
    CloseHandle(pdev->hBook);
    DeleteFileA(pdev->szBook);
  }
  pdev->szBook[0] = '\0';
  pdev->hBook = nullptr;
  pdev->cbBook = 0;
}

INT QVEjectData(PQVPDEV351 pdev) { return QVPrintBookFile(pdev); }

BOOL QVBookStartPage(PQVPDEV351 pdev) {
  if (pdev->job.bookCycle == 0) {
    pdev->job.bookCycle = 1;
  } else if (pdev->job.bookCycle == 2) {
    if (!QVCreateBookFile(pdev)) return FALSE;
  }
  return TRUE;
}

void QVBookSendPage(PQVPDEV351 pdev) {
  switch (pdev->job.bookCycle) {
    case 1:  // page 1 went to the printer
      pdev->job.upPosition = Cell(pdev, 1);
      QVFlushChnl(&pdev->chnl);
      pdev->job.bookCycle = 2;
      break;
    case 2:  // page 2 into the book file
      pdev->job.upPosition = Cell(pdev, 2);
      QVFlushChnl(&pdev->chnl);
      pdev->job.bookCycle = 3;
      break;
    case 3:  // page 3 ends the second side, in the book file
      pdev->job.upPosition = Cell(pdev, 1);
      QVSetFF(pdev);
      OutputManualFeed(QVDevice(pdev), 0, 3, 3);
      QVFlushChnl(&pdev->chnl);
      pdev->job.bookCycle = 4;
      break;
    case 4:  // page 4 ends the first side; the second follows
      pdev->job.upPosition = Cell(pdev, 2);
      QVSetFF(pdev);
      QVFlushChnl(&pdev->chnl);
      QVEjectData(pdev);
      QVDeleteBookFile(pdev);
      pdev->job.bookCycle = 0;
      break;
    default:
      break;
  }
}

void QVBookFinishSheet(PQVPDEV351 pdev) {
  const LONG s = pdev->job.bookCycle;
  if (s != 0) {
    pdev->job.bookCycle = 0;
    QVSetFF(pdev);
    QVFlushChnl(&pdev->chnl);
    pdev->job.bookCycle = s;
    if (s == 3) {
      QVSetFF(pdev);
      QVFlushChnl(&pdev->chnl);
    }
    QVEjectData(pdev);
  }
  QVDeleteBookFile(pdev);
  pdev->job.bookCycle = 0;
}
