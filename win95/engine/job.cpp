// The print job and the engine instance: PGEStartDoc, PGEInit, PGEEndDoc,
// PGEAbortDoc, the live instances and the look-ups of an instance's open
// page. (PGEEnd is with the pages: it disposes of an open one.)
#include "win95/engine/job.h"

#include <cstring>

#include "platform/spooler/spooler.h"
#include "win95/engine/outstream.h"

namespace {

// The process's spooler job: 0 before the first job, all ones after one ended.
HANDLE const kNoPrinterYet = nullptr;
HANDLE const kJobEnded = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0xFFFFFFFFu));

struct SpoolerJob {
  const char* printerName;
  const char* documentName;
  const char* outputFile;
  HANDLE printer;
  DWORD docMode;
  bool open;
};
SpoolerJob g_job = {nullptr, nullptr, nullptr, kNoPrinterYet, 0, false};

void EmptyJob() {
  g_job.printerName = g_job.documentName = g_job.outputFile = nullptr;
  g_job.printer = kJobEnded;
  g_job.open = false;
}

// Instances alive in the process, so that a stale or foreign handle is refused
// instead of followed.
EngineInstance* g_live = nullptr;

bool ValidMode(WORD mode) { return mode <= PGE_MODE_DISPLAYLIST_LAST || mode == PGE_MODE_HOSTRASTER; }

}  // namespace

bool IsLiveInstance(const EngineInstance* inst) {
  if (!inst) return false;
  for (const EngineInstance* i = g_live; i; i = i->nextLive)
    if (i == inst) return true;
  return false;
}

PageObject* CurrentPage(EngineInstance* inst) {
  if (!IsLiveInstance(inst) || !inst->current) return nullptr;
  return inst->current->page;
}

GraphicsState* TopGState(EngineInstance* inst) {
  if (!IsLiveInstance(inst) || !inst->current) return nullptr;
  return inst->current->top;
}

void ForgetInstance(EngineInstance* inst) {
  for (EngineInstance** pp = &g_live; *pp; pp = &(*pp)->nextLive) {
    if (*pp == inst) {
      *pp = inst->nextLive;
      break;
    }
  }
}

KRT_EXPORT DWORD PGEStartDoc(DWORD docMode, const char* printer, const char* document, const char* output,
                             PGEHANDLE) {
  // One job at a time: a second StartDoc would orphan the open printer.
  if (g_job.open) return PGE_ERR_PARAM;
  if (!printer) return PGE_ERR_SPOOLER;
  HANDLE h = nullptr;
  if (!OpenPrinterA(const_cast<LPSTR>(printer), &h, nullptr) || !h) return PGE_ERR_SPOOLER;
  // The spooler takes the document name, output file and data type; the
  // direct-channel mode is kept with the job.
  DOC_INFO_1A di{};
  di.pDocName = const_cast<LPSTR>(document);
  di.pOutputFile = const_cast<LPSTR>(output);
  di.pDatatype = const_cast<LPSTR>("RAW");
  if (StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&di)) == 0) {
    ClosePrinter(h);
    return PGE_ERR_SPOOLER;
  }
  g_job.printerName = printer;
  g_job.documentName = document;
  g_job.outputFile = output;
  g_job.printer = h;
  g_job.docMode = docMode;
  g_job.open = true;
  return PGE_OK;
}

KRT_EXPORT PGEHANDLE PGEInit(LONG width, LONG height, SHORT bandRows, SHORT resolution, SHORT screenFrequency,
                             WORD mode) {
  if (bandRows < 1 || bandRows > 255 || width < 1 || width > 65504 || height < 1 || !ValidMode(mode)) return nullptr;
  EngineInstance* inst = static_cast<EngineInstance*>(EngAlloc(sizeof(EngineInstance)));
  if (!inst) return nullptr;
  inst->output = CreateOutputState(mode, RasterScratchBytes((width + 31) / 32, bandRows, mode));
  if (!inst->output) {
    EngFree(inst);
    return nullptr;
  }
  inst->printerName = g_job.printerName;
  inst->documentName = g_job.documentName;
  inst->outputFile = g_job.outputFile;
  inst->printer = g_job.printer;
  inst->width = width;
  inst->height = height;
  inst->dwordsPerRow = static_cast<SHORT>((width + 31) / 32);
  inst->bandRows = bandRows;
  inst->bandCount = static_cast<LONG>((int64_t(height) + bandRows - 1) / bandRows);
  inst->bandBytes = bandRows * inst->dwordsPerRow * 4;
  inst->resolution = resolution;
  inst->screenFrequency = screenFrequency;
  inst->pageBytes = static_cast<LONG>(int64_t(inst->bandCount) * inst->bandBytes);
  inst->cacheSlots = 32;
  inst->cacheTable = nullptr;
  inst->cacheEnabled = 1;
  std::memset(inst->patternCache, 0, sizeof inst->patternCache);
  inst->current = nullptr;
  inst->bandCounter = 0;
  inst->mode = mode;
  inst->writeFailed = FALSE;
  inst->callWriteFailed = FALSE;
  inst->halftone = nullptr;
  inst->nextLive = g_live;
  g_live = inst;
  return inst;
}

KRT_EXPORT DWORD PGEEndDoc(PGEHANDLE) {
  if (!g_job.open) return PGE_ERR_SPOOLER;
  if (!EndDocPrinter(g_job.printer)) return PGE_ERR_SPOOLER;
  if (!ClosePrinter(g_job.printer)) return PGE_ERR_SPOOLER;
  EmptyJob();
  return PGE_OK;
}

KRT_EXPORT DWORD PGEAbortDoc(PGEHANDLE) {
  if (!g_job.open) return PGE_ERR_SPOOLER;
  if (!AbortPrinter(g_job.printer)) return PGE_ERR_SPOOLER;
  if (!ClosePrinter(g_job.printer)) return PGE_ERR_SPOOLER;
  EmptyJob();
  return PGE_OK;
}
