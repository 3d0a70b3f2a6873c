// Pages and the band frame: PGENewPage, PGENextBand, PGEClosePage,
// PGEDisposePage, the two ways client bytes reach the printer,
// PGEPassThrough and PGEPutPDLBlock, and PGEEnd, which disposes of a page
// still open before the instance goes.
#include <cstring>

#include "platform/spooler/spooler.h"
#include "win95/engine/edge.h"
#include "win95/engine/engine.h"
#include "win95/engine/job.h"
#include "win95/engine/outstream.h"

namespace {

// A status the call already holds wins over a write failure; callWriteFailed turns only a PGE_OK
// into PGE_ERR_SPOOLER. The flag stays set until cleared, so callers reset it before they start
// writing, or an earlier call's failure would be reported again.
DWORD Finish(EngineInstance* inst, DWORD status) {
  if (status == PGE_OK && inst->callWriteFailed) return PGE_ERR_SPOOLER;
  return status;
}

// Bands of the current output range: the dirty range in band mode 0, the
// window (kept inside the page) in band mode 1. Empty when first > last.
void OutputRange(const PageObject* page, LONG* first, LONG* last) {
  if (page->bandMode == 0) {
    *first = page->dirtyFirst;
    *last = page->dirtyLast;
    return;
  }
  *first = page->windowFirst;
  *last = page->windowLast;
  // The marker is tested before the clamps, so that callers can still compare first with kNoBand.
  if (*first == kNoBand) {
    *last = -1;
    return;
  }
  if (*first < 0) *first = 0;
  // With 10 bands, a window of 8..10 becomes 8..9, and one of 10..10 becomes 10..9, which the
  // callers' loops treat as empty.
  if (*last > page->bandCount - 1) *last = page->bandCount - 1;
}

// Band mode 1: what was drawn below the window is discarded.
void DropBeyondWindow(PageObject* page) {
  LONG from = page->windowLast + 1;
  if (from < 0) from = 0;
  // With nothing drawn dirtyLast is -1, so the loop does not run.
  LONG to = page->dirtyLast < page->bandCount - 1 ? page->dirtyLast : page->bandCount - 1;
  for (LONG i = from; i <= to; ++i)
    if (page->bands[i].context) DropBandEntry(page, i);
}

// Frees nothing: the context, resources and span buffer must have been released already, or they
// leak here.
void ClearEntry(BandEntry* e, LONG lastRop) {
  e->context = nullptr;
  e->lastPattern = nullptr;
  e->lastRop = lastRop;
  e->resources = nullptr;
  e->spanBuffer = nullptr;
}

// Also serves PGENewPage for a page that never got its graphics state. The hooks run first, while
// the bands and resources they may look at still exist. The page record and inst->current are left
// to the caller.
void FreePage(EngineInstance* inst, PageObject* page) {
  for (SHORT i = 0; i < page->endHookCount; ++i) page->endHooks[i](page);
  page->endHookCount = 0;
  FreeFillState(page);
  FreePageWork(page);
  if (page->bands) {
    // Any band still holding a context (drawn outside the ranges that were
    // output) goes without output.
    for (LONG i = 0; i < page->bandCount; ++i) {
      BandEntry* e = &page->bands[i];
      if (e->context) FreeBandContext(e->context, inst);
      FreeResourceList(&e->resources);
      EngFree(e->spanBuffer);
    }
    EngFree(page->bands);
  }
  FreeResourceList(&page->resources);
  for (PatternCacheRecord* r = page->patternRecords; r;) {
    PatternCacheRecord* next = r->next;
    EngFree(r);
    r = next;
  }
  EngFree(page);
}

// Ends the page: outputs (or drops) the dirty bands and the last band, frees
// the page.
void EndPage(EngineInstance* inst, bool output) {
  // The caller must have checked that a page is open. The last band is kept out of the loop
  // because the page's closing work goes into its context, which therefore has to be output after
  // all the others.
  PageRecord* rec = inst->current;
  PageObject* page = rec->page;
  FreeGStates(rec->top);
  rec->top = nullptr;
  const LONG lastBand = page->bandCount - 1;
  if (page->dirtyFirst != kNoBand) {
    for (LONG i = page->dirtyFirst; i <= page->dirtyLast && i < lastBand; ++i) {
      if (!page->bands[i].context) continue;
      if (output) OutputBandEntry(page, i, 0);
      else DropBandEntry(page, i);
    }
  }
  BandEntry* last = &page->bands[lastBand];
  // A last band that was never drawn in, or was already output by PGEPutPDLBlock, has no context;
  // one is made so that the closing work has somewhere to go.
  if (!last->context) {
    last->context = CreateBandContext(page->width, page->bandRows, page->bandBytes, inst);
    // In host-raster mode a band reaches the printer only as a bitmap, so the
    // empty last band gets one.
    if (last->context && output && IsHostRaster(page->mode)) ForceBandRaster(last->context, inst);
  }
  if (last->context) {
    // Both calls need the context, and either branch below frees it, so they come first even when
    // the page is dropped.
    EndPageCache(last->context, inst);
    ClosePagePatterns(page, last->context, inst);
    if (output) OutputBandEntry(page, lastBand, 0);
    else DropBandEntry(page, lastBand);
  }
  FreePage(inst, page);
  EngFree(rec);
  // PGENewPage refuses to start while current is set, so clearing it is what allows the next page.
  inst->current = nullptr;
  EndPagePrinter(inst->printer);
}

}  // namespace

// The duplicate check comes before the capacity check, so a hook already registered gives true
// even when the table is full. False means there was no room.
bool AddPageEndHook(PageObject* page, PageEndHook hook) {
  for (SHORT i = 0; i < page->endHookCount; ++i)
    if (page->endHooks[i] == hook) return true;
  if (page->endHookCount >= kMaxPageEndHooks) return false;
  page->endHooks[page->endHookCount++] = hook;
  return true;
}

// Leaves lastPattern and lastRop as they were; a caller that goes on drawing in the band must
// follow with ClearEntry. The resources are released only after OutputBand has run.
void OutputBandEntry(PageObject* page, LONG band, LONG planeForm) {
  BandEntry* e = &page->bands[band];
  if (!e->context) return;
  EngineInstance* inst = page->instance;
  CloseBandList(e->context);
  OutputBand(band, e->context, planeForm, inst);
  FreeBandContext(e->context, inst);
  FreeResourceList(&e->resources);
  EngFree(e->spanBuffer);
  e->context = nullptr;
  e->spanBuffer = nullptr;
}

// Unlike OutputBandEntry, this releases the resources and span buffer even without a context, and
// resets the whole entry ready for reuse.
void DropBandEntry(PageObject* page, LONG band) {
  BandEntry* e = &page->bands[band];
  EngineInstance* inst = page->instance;
  if (e->context) {
    CloseBandList(e->context);
    FreeBandContext(e->context, inst);
  }
  FreeResourceList(&e->resources);
  EngFree(e->spanBuffer);
  ClearEntry(e, kRopInitial);
}

KRT_EXPORT DWORD PGENewPage(WORD bandMode, PGEHANDLE inst) {
  if (!IsLiveInstance(inst) || inst->current) return PGE_ERR_PARAM;
  if (bandMode > 1) return PGE_ERR_PARAM;
  PageRecord* rec = static_cast<PageRecord*>(EngAlloc(sizeof(PageRecord)));
  if (!rec) return PGE_ERR_NOMEMORY;
  PageObject* page = static_cast<PageObject*>(EngAllocZero(sizeof(PageObject)));
  BandEntry* bands =
      page ? static_cast<BandEntry*>(EngAllocZero(sizeof(BandEntry) * static_cast<size_t>(inst->bandCount)))
           : nullptr;
  // One test covers both failures, as the band array is allocated only once the page exists.
  if (!bands) {
    EngFree(page);
    EngFree(rec);
    return PGE_ERR_NOMEMORY;
  }
  page->instance = inst;
  page->bandMode = bandMode;
  page->resources = nullptr;
  page->grayLevel = 0;
  page->pattern = nullptr;
  page->rop = kRopInitial;
  page->requestedRop = kRopInitial;
  page->width = inst->width;
  page->height = inst->height;
  page->dwordsPerRow = inst->dwordsPerRow;
  page->bandRows = inst->bandRows;
  page->bandCount = inst->bandCount;
  page->activeBand = -1;
  page->bandBytes = inst->bandBytes;
  page->resolution = inst->resolution;
  page->dirtyFirst = kNoBand;
  page->dirtyLast = -1;
  // The window starts empty: in band mode 1 the first PGENextBand outputs no band and only places
  // the window.
  page->windowFirst = kNoBand;
  page->windowLast = -1;
  page->mode = static_cast<LONG>(inst->mode);
  page->bands = bands;
  for (LONG i = 0; i < inst->bandCount; ++i) ClearEntry(&bands[i], kRopInitial);

  const bool started = StartPagePrinter(inst->printer) != FALSE;
  GraphicsState* gs = started ? CreateFirstGState(page) : nullptr;
  if (!gs) {
    FreePage(inst, page);
    // Only a spooler page that really started is ended.
    if (started) EndPagePrinter(inst->printer);
    EngFree(rec);
    return PGE_ERR_NOMEMORY;
  }
  page->screen = GStateScreen(gs);
  page->correction = GStateCorrection(gs);
  rec->top = gs;
  rec->page = page;
  inst->current = rec;
  inst->bandCounter = 0;
  PrepareBandAreaHeader(inst->bandCount, 0, inst);
  return PGE_OK;
}

KRT_EXPORT DWORD PGENextBand(SHORT advance, PGEHANDLE inst) {
  PageObject* page = CurrentPage(inst);
  if (!page) return PGE_ERR_PARAM;
  inst->callWriteFailed = FALSE;
  const LONG lastBand = page->bandCount - 1;
  LONG first, last;
  OutputRange(page, &first, &last);
  if (first != kNoBand) {
    for (LONG i = first; i <= last; ++i) {
      // The last band keeps its context until EndPage, which adds the page's closing work to it.
      if (i == lastBand || !page->bands[i].context) continue;
      OutputBandEntry(page, i, 0);
      ClearEntry(&page->bands[i], kRopInitial);
    }
  }
  if (page->bandMode == 1) DropBeyondWindow(page);
  if (last != lastBand) {
    // The counter is passed before it is incremented, so the page's first such call gives 0, the
    // next 1.
    PrepareBandAreaHeader(advance, inst->bandCounter, inst);
    inst->bandCounter++;
  }
  page->dirtyFirst = kNoBand;
  page->dirtyLast = -1;
  // The window moves on; it never leaves the page by more than one band on
  // either side, whatever the advances add up to.
  int64_t wl = int64_t(page->windowLast) + advance;
  // Must read windowLast before it is replaced below. With 10 bands and advances of 4 the window
  // goes from empty to 0..3, 4..7, then 8..11 held to 8..10, and then 10..10. The sum is 64-bit so
  // that it cannot overflow before it is clamped.
  page->windowFirst = page->windowLast + 1;
  if (wl < -1) wl = -1;
  if (wl > page->bandCount) wl = page->bandCount;
  page->windowLast = static_cast<LONG>(wl);
  if (page->windowFirst > page->bandCount) page->windowFirst = page->bandCount;
  return Finish(inst, PGE_OK);
}

KRT_EXPORT DWORD PGEClosePage(PGEHANDLE inst) {
  if (!CurrentPage(inst)) return PGE_ERR_PARAM;
  inst->callWriteFailed = FALSE;
  EndPage(inst, true);
  return Finish(inst, PGE_OK);
}

KRT_EXPORT DWORD PGEDisposePage(PGEHANDLE inst) {
  if (!CurrentPage(inst)) return PGE_ERR_PARAM;
  inst->callWriteFailed = FALSE;
  EndPage(inst, false);
  return Finish(inst, PGE_OK);
}

KRT_EXPORT DWORD PGEPassThrough(WORD length, const BYTE* bytes, PGEHANDLE inst) {
  if (!CurrentPage(inst)) return PGE_ERR_PARAM;
  if (length && !bytes) return PGE_ERR_PARAM;
  inst->callWriteFailed = FALSE;
  // A failed queue copy is reported ahead of any write failure.
  if (PassThroughWrite(length, bytes, 1, inst) < 0) return PGE_ERR_BANDMEMORY;
  return Finish(inst, PGE_OK);
}

// Bands drawn so far go out first, the last one included, so that the client's bytes follow them.
// The bands still to come then get contexts at once. The dirty range is not reset.
KRT_EXPORT DWORD PGEPutPDLBlock(WORD length, const BYTE* bytes, const void*, PGEHANDLE inst) {
  PageObject* page = CurrentPage(inst);
  if (!page) return PGE_ERR_PARAM;
  if (length && !bytes) return PGE_ERR_PARAM;
  inst->callWriteFailed = FALSE;
  LONG first, last;
  OutputRange(page, &first, &last);
  if (first != kNoBand) {
    for (LONG i = first; i <= last; ++i) {
      if (!page->bands[i].context) continue;
      OutputBandEntry(page, i, 1);
      ClearEntry(&page->bands[i], -1);  // the next item of the band repeats its operation
    }
  }
  if (page->bandMode == 1) DropBeyondWindow(page);
  PassThroughWrite(length, bytes, 0, inst);
  DWORD status = PGE_OK;
  // In band mode 1 only bands after the window are prepared: a window of 4..7 on a page of 10
  // gives 8 and 9. Band mode 0 prepares them all.
  LONG from = page->bandMode == 1 ? page->windowLast + 1 : 0;
  if (from < 0) from = 0;
  for (LONG i = from; i < page->bandCount; ++i) {
    LONG r = EnsureBandContext(&page->bands[i], i, page);
    if (r != 0) {
      // A result of -1 means band memory; any other nonzero result is passed on as its low 16
      // bits.
      status = r == -1 ? PGE_ERR_BANDMEMORY : static_cast<DWORD>(r & 0xFFFF);
      break;
    }
    KeepBandList(page->bands[i].context);
  }
  page->activeBand = -1;
  return Finish(inst, status);
}

KRT_EXPORT DWORD PGEEnd(PGEHANDLE inst) {
  if (!IsLiveInstance(inst)) return PGE_ERR_PARAM;
  inst->callWriteFailed = FALSE;
  // A page still open is disposed of first, so its bands and its spooler
  // page do not outlive the instance.
  if (inst->current) PGEDisposePage(inst);
  // Disposing may have set the flag again; from here on it covers only the writes made while the
  // instance itself is released.
  inst->callWriteFailed = FALSE;
  FreeInstanceCaches(inst);
  ReleaseOutputState(inst->output, inst);
  // Copied out because the instance is freed before the result is returned.
  const bool failed = inst->callWriteFailed;
  ForgetInstance(inst);
  EngFree(inst);
  return failed ? PGE_ERR_SPOOLER : PGE_OK;
}
