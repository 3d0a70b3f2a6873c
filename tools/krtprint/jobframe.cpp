// The job's framing pieces, written by rendr351's own command generation
// on copies of the records its device record holds for the settings.
#include "tools/krtprint/jobframe.h"

#include <memory>
#include <vector>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/raster.h"
#include "nt351/render/core/ttcache.h"
#include "nt351/render/pdev.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/ddi_draw.h"

namespace krtprint {

// The records are copies, so the framing changes them without touching the driver's own. dev and
// the channel's sink hold pointers into this same object, so it must stay at one address: it is
// made on the heap and never copied or moved.
struct JobFrame {
  KRT_DDI_PDEV* dc = nullptr;
  QVPAGEGEOM page{};
  QVJOBSET job{};
  QVMODELCAPS caps{};
  QVPRNSTATE ps{};
  QVOVLREC ovl{};
  QVTEXTSTATE text{};
  QVBARCONT bar{};
  QVTTCACHE tt{};
  QVCHNL chnl{};
  QVDEV dev{};
  std::vector<BYTE> buffer;
  std::string out;  // what the channel delivered since the last piece
};

namespace {

// The channel's sink: collects the bytes in out and reports them all as taken.
INT Take(void* ctx, const BYTE* bytes, DWORD count, DWORD* written) {
  static_cast<JobFrame*>(ctx)->out.append(reinterpret_cast<const char*>(bytes), count);
  *written = count;
  return QV_SINK_TAKEN;
}

// Flushes first, since bytes still waiting in the channel's buffer would otherwise turn up in the
// next piece. The swap hands over the text and leaves out empty.
std::string Piece(JobFrame* f) {
  QVFlushChnl(&f->chnl);
  std::string s;
  s.swap(f->out);
  return s;
}

}  // namespace

JobFrame* OpenJobFrame(KRT_DDI_DRIVER* drv, const DEVMODEW* devmode, LPCWSTR deviceName, HANDLE printer,
                       std::string* error) {
  auto f = std::make_unique<JobFrame>();
  f->dc = KrtDdiCreateDC(drv, devmode, deviceName, printer);
  const auto* pdev = f->dc ? static_cast<const QVPDEV351*>(static_cast<void*>(f->dc->dhpdev)) : nullptr;
  // The magic number is checked before any other field of the record is read.
  if (pdev == nullptr || pdev->magic != QV_PDEV_MAGIC) {
    // Read before the message is built and the context released, as either could change the last
    // error.
    const DWORD err = GetLastError();
    *error = "the printer's device context cannot be made: " + std::string(KrtErrorText(err)) + " (error " +
             std::to_string(err) + ")";
    // The unique_ptr frees only the JobFrame; the device context has to be released by hand.
    if (f->dc) KrtDdiDisablePDEV(f->dc);
    return nullptr;
  }
  f->page = pdev->page;
  f->job = pdev->job;
  f->caps = pdev->caps;
  f->ps = pdev->ps;
  f->ovl = pdev->ovl;
  f->text = pdev->text;
  f->ovl.ovlOn = 0;  // this road prints no form
  // The channel gets a pointer into this buffer, so it must not be resized afterwards.
  f->buffer.resize(QV_CHNL_SIZE);
  const QVCHNLSINK sink{Take, nullptr, f.get()};
  QVInitChnl(&f->chnl, f->buffer.data(), static_cast<DWORD>(f->buffer.size()), &sink);
  f->chnl.jobId = 1;
  // The generation code reaches each record through dev, so it is wired up in full before the
  // first call that takes it.
  QVDEV& d = f->dev;
  d.chnl = &f->chnl;
  d.page = &f->page;
  d.ps = &f->ps;
  d.caps = &f->caps;
  d.job = &f->job;
  d.ovl = &f->ovl;
  d.text = &f->text;
  d.bar = &f->bar;
  d.tt = &f->tt;
  // The document's glyph cells, sized as rendr351 sizes them at the
  // document's start: the set-up declares them.
  const QVTTSIZING sz{pdev->printerMemKB, pdev->modelMemKB, pdev->ttCacheKind, -1, 0};
  // Only a job that downloads TrueType glyphs needs the cache.
  if (f->job.ttDownload) QVTTSetUpCache(&d, &sz);
  // Ownership passes to the caller, who ends it with CloseJobFrame.
  return f.release();
}

void CloseJobFrame(JobFrame* f) {
  if (f == nullptr) return;
  // The channel and the cache are freed while the buffer and records they belong with still exist;
  // delete comes last.
  QVFreeChnl(&f->chnl);
  QVTTFreeCache(&f->tt);
  if (f->dc) KrtDdiDisablePDEV(f->dc);
  delete f;
}

FrameGeometry JobFrameGeometry(const JobFrame* f) {
  const GDIINFO& g = f->dc->gdiinfo;
  // The shift halves the resolution once per step: 600 with a shift of 1 is 300. The other values
  // come from the device context, which is why it stays open.
  return {f->page.xRes >> f->page.resShift, static_cast<LONG>(g.ulLogPixelsX), static_cast<LONG>(g.ulLogPixelsY),
          static_cast<LONG>(g.ulHorzRes), static_cast<LONG>(g.ulVertRes)};
}

std::string FrameJobStart(JobFrame* f) {
  QVStartJob(&f->dev);
  return Piece(f);
}

bool FramePageStart(JobFrame* f, std::string* bytes) {
  // A page count of 0 marks the first page, so the count is raised only after the set-up; raising
  // it earlier would lose the job's full set-up.
  const bool ok = QVPageSetUp(&f->dev, f->job.pageCount == 0 ? 1 : 0) != 0;
  QVForgetGState(&f->dev);
  f->job.pageCount++;
  OutputManualFeed(&f->dev, 1, 1, 0);
  // What rendr351 sends before a raster page's images.
  QVRasterPrologue(&f->dev);
  *bytes = Piece(f);
  // The bytes are handed over even when the set-up failed, so the caller has to look at the
  // result.
  return ok;
}

std::string FramePageEnd(JobFrame* f) {
  QVEndPlainSheet(&f->dev);
  return Piece(f);
}

// Comes after the last FramePageEnd; the frame itself stays open until CloseJobFrame.
std::string FrameJobEnd(JobFrame* f) {
  QVTermJob(&f->dev);
  return Piece(f);
}

}  // namespace krtprint
