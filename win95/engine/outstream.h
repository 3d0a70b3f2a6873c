// The output stream of an instance: spooler writes, the output state, the
// pass-through queue and the band-area header. The band set, the
// display-list output and the raster output write through it; it calls
// nothing above it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win95/engine/engine.h"

// Spooler output of an instance (whole buffer, short writes retried).
void SpoolWrite(EngineInstance* inst, const void* bytes, size_t length);

// Output state of an instance with its raster scratch of rowScratchBytes;
// releasing it sends the queued pass-through bytes first.
OutputState* CreateOutputState(LONG mode, LONG rowScratchBytes);
void ReleaseOutputState(OutputState* out, EngineInstance* inst);
// Drops the download records marked deleted and, when a reset is pending,
// every pattern record (bookkeeping after a band went out).
void SettleOutputRecords(OutputState* out);

// Pass-through and the band-area header. Returns 0 or -1 (queue copy failed).
LONG PassThroughWrite(LONG length, const BYTE* bytes, LONG queueFlag, EngineInstance* inst);
void FlushPassThroughQueue(EngineInstance* inst);
void PrepareBandAreaHeader(LONG count, LONG multiplier, EngineInstance* inst);
void WriteBandAreaHeader(EngineInstance* inst);

// Decimal text of v at p; returns the position after it.
char* WriteDecimal(char* p, int64_t v);
