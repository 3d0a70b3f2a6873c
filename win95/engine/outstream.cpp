// The output stream of an instance: the spooler writes every band and every
// client block goes through, the output state that records what was sent
// (downloads and patterns), the pass-through queue and the band-area header.
// It lies below the band set, the display-list output and the raster output,
// and calls none of them.
#include "win95/engine/outstream.h"

#include <cstring>

#include "platform/spooler/spooler.h"

// ---- Spooler writes ----

void SpoolWrite(EngineInstance* inst, const void* bytes, size_t length) {
  if (!length) return;
  if (inst->writeFailed) {
    // The stream already lost bytes: sending more would only corrupt it.
    inst->callWriteFailed = TRUE;
    return;
  }
  const BYTE* p = static_cast<const BYTE*>(bytes);
  while (length) {
    // The count goes to WritePrinter as a DWORD, so a long buffer is cut into pieces: 0x50000000
    // bytes go out as 0x40000000 and then 0x10000000.
    DWORD chunk = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
    DWORD written = 0;
    // A short write is fine and the loop sends the rest. Zero bytes written would loop forever,
    // and more than the chunk would make the unsigned length wrap, so both count as failures.
    if (!WritePrinter(inst->printer, const_cast<BYTE*>(p), chunk, &written) || written == 0 || written > chunk) {
      inst->writeFailed = TRUE;
      inst->callWriteFailed = TRUE;
      return;
    }
    p += written;
    length -= written;
  }
}

// ---- Output state ----

OutputState* CreateOutputState(LONG mode, LONG rowScratchBytes) {
  OutputState* out = static_cast<OutputState*>(EngAllocZero(sizeof(OutputState)));
  if (!out) return nullptr;
  out->rowScratch = static_cast<BYTE*>(EngAlloc(static_cast<size_t>(rowScratchBytes)));
  if (!out->rowScratch) {
    EngFree(out);
    return nullptr;
  }
  out->rowScratchBytes = rowScratchBytes;
  out->scratch[0] = 0x80;
  out->mode = mode;
  return out;
}

void ReleaseOutputState(OutputState* out, EngineInstance* inst) {
  if (!out) return;
  // The flush reads inst->output and frees the queue nodes, so it has to run while the state still
  // exists.
  FlushPassThroughQueue(inst);
  for (DownloadRecord* d = out->downloads; d;) {
    DownloadRecord* next = d->next;
    EngFree(d);
    d = next;
  }
  for (PatternRecord* p = out->patterns; p;) {
    PatternRecord* next = p->next;
    EngFree(p);
    p = next;
  }
  EngFree(out->rowScratch);
  EngFree(out);
}

void SettleOutputRecords(OutputState* out) {
  // pp is the address of the link that leads to d, so unlinking the first record needs no special
  // case. After a removal pp stays put, since its link already names the next record.
  for (DownloadRecord** pp = &out->downloads; *pp;) {
    DownloadRecord* d = *pp;
    if (d->deleted) {
      *pp = d->next;
      EngFree(d);
    } else {
      d->sent = 1;
      pp = &d->next;
    }
  }
  for (PatternRecord* p = out->patterns; p; p = p->next) p->sent = 1;
  // A pending reset drops the whole list, so the sent marks set just above last only when no reset
  // is pending.
  if (out->patternResetPending) {
    for (PatternRecord* p = out->patterns; p;) {
      PatternRecord* next = p->next;
      EngFree(p);
      p = next;
    }
    out->patterns = nullptr;
    out->patternResetPending = 0;
  }
}

// ---- Pass-through and the band-area header ----

void FlushPassThroughQueue(EngineInstance* inst) {
  OutputState* out = inst->output;
  // Blocks leave in the order they were queued. Each node is freed even if its write fails, so a
  // broken stream still empties the queue.
  for (PassThroughNode* n = out->queueHead; n;) {
    PassThroughNode* next = n->next;
    SpoolWrite(inst, n->bytes, static_cast<size_t>(n->length));
    EngFree(n->bytes);
    EngFree(n);
    n = next;
  }
  out->queueHead = out->queueTail = nullptr;
  out->passThroughPending = 0;
}

LONG PassThroughWrite(LONG length, const BYTE* bytes, LONG queueFlag, EngineInstance* inst) {
  OutputState* out = inst->output;
  // Only the low 16 bits of the length count: 0x10005 gives 5.
  const LONG len = length & 0xFFFF;
  if (queueFlag) {
    // A single byte is not queued: it is written at once, ahead of any blocks still waiting.
    if (len == 1) {
      SpoolWrite(inst, bytes, 1);
      return 0;
    }
    if (len == 0) return 0;
    PassThroughNode* n = static_cast<PassThroughNode*>(EngAllocZero(sizeof(PassThroughNode)));
    BYTE* copy = n ? static_cast<BYTE*>(EngAlloc(static_cast<size_t>(len))) : nullptr;
    // copy is null when either allocation failed; EngFree accepts a null n.
    if (!copy) {
      EngFree(n);
      return -1;
    }
    std::memcpy(copy, bytes, static_cast<size_t>(len));
    n->bytes = copy;
    n->length = len;
    n->next = nullptr;
    if (out->queueTail) out->queueTail->next = n;
    else out->queueHead = n;
    out->queueTail = n;
    out->passThroughPending = 1;
    return 0;
  }
  // The order in the stream is queued blocks, then the band-area header if it is still due, then
  // this block.
  FlushPassThroughQueue(inst);
  WriteBandAreaHeader(inst);
  if (len) SpoolWrite(inst, bytes, static_cast<size_t>(len));
  return 0;
}

void PrepareBandAreaHeader(LONG count, LONG multiplier, EngineInstance* inst) {
  OutputState* out = inst->output;
  const int64_t pos = int64_t(count) * multiplier;
  out->bandPosition = static_cast<SHORT>(pos);
  out->headerWritten = 0;
  // With count 4 and multiplier 600 the text is the byte 0x1D followed by "0;2400;1;4lbaI", 15
  // bytes in all.
  char* p = out->headerText;
  *p++ = 0x1D;
  *p++ = '0';
  *p++ = ';';
  p = WriteDecimal(p, pos);
  std::memcpy(p, ";1;", 3);
  p += 3;
  p = WriteDecimal(p, count);
  std::memcpy(p, "lbaI", 4);
  p += 4;
  out->headerLength = static_cast<BYTE>(p - out->headerText);
}

void WriteBandAreaHeader(EngineInstance* inst) {
  OutputState* out = inst->output;
  if (out->headerWritten) return;
  if (out->headerLength) SpoolWrite(inst, out->headerText, out->headerLength);
  // Set even when the header is empty; PrepareBandAreaHeader clears it to make a new header due.
  out->headerWritten = 1;
}

// ---- Decimal text ----

char* WriteDecimal(char* p, int64_t v) {
  char tmp[24];
  int n = 0;
  // Adding 1 before negating keeps the lowest int64_t from overflowing: -5 becomes 4, then 5.
  uint64_t u = v < 0 ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
  // Digits come out lowest first and are copied back in reverse. The body runs at least once, so 0
  // gives "0".
  do {
    tmp[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u && n < 20);
  if (v < 0) *p++ = '-';
  while (n) *p++ = tmp[--n];
  // No terminator is written; the caller continues from the returned end.
  return p;
}
