// rendr351's sink of the output channel.
#include "nt351/render/sink.h"

#include "nt351/render/bookfile.h"
#include "nt351/render/core/overlay.h"
#include "platform/spooler/spooler.h"
#include "settings/formsinfo.h"

QV_WRITEPRINTER g_pfnQVWritePrinter = WritePrinter;

namespace {

// Bookbinding passes collect the pages in the book file.
BOOL ToBook(void* ctx, const BYTE* bytes, DWORD count) {
  auto* pdev = static_cast<PQVPDEV351>(ctx);
  if (!QVIsBookMode(pdev) || (pdev->job.bookCycle != 2 && pdev->job.bookCycle != 3)) return FALSE;
  // Bytes the book file could not take are a side the printer will never
  // get: the job is lost rather than ended as printed.
  if (!QVWriteBookFile(pdev, bytes, count)) QVKillChnl(&pdev->chnl);
  return TRUE;
}

INT Write(void* ctx, const BYTE* bytes, DWORD count, DWORD* written) {
  auto* pdev = static_cast<PQVPDEV351>(ctx);
  if (QVOvlIsCreate(&pdev->ovl, 0)) {
    if (!pdev->ovl.formOutputReady) return QV_SINK_WAIT;
    if (!QVOvlWriteFormFile(pdev->ovl.hFormFile, bytes, count, written) || *written == 0 || *written > count) {
      QVCallErrorForm(pdev->hPrinter, pdev->ovl.ovlHandle, pdev->ovl.formPath);
      return QV_SINK_FAILED;
    }
    return QV_SINK_TAKEN;
  }
  if (QVOvlIsCreate(&pdev->ovl, 1) && !pdev->ovl.formOutputReady) return QV_SINK_WAIT;
  return g_pfnQVWritePrinter(pdev->hPrinter, const_cast<BYTE*>(bytes), count, written) == 1 ? QV_SINK_TAKEN
                                                                                             : QV_SINK_FAILED;
}

}  // namespace

void QVAttachChnl(PQVPDEV351 pdev) {
  const QVCHNLSINK sink{Write, ToBook, pdev};
  QVInitChnl(&pdev->chnl, pdev->chnlBuffer, QV_CHNL_SIZE, &sink);
}
