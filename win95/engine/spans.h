// Span buffers of band entries, and the blocks of item data made by the paint
// procedures. A span buffer collects the horizontal spans of a band into one
// spans item; a block holds the data of a row or block item. Both live as
// long as the band item that refers to them.
#pragma once

#include <cstddef>

#include "win95/engine/engine.h"

// The buffer is a count and room for 64 spans.
constexpr LONG kSpanBufferSpans = 64;
LONG AddSpan(BandEntry* entry, LONG bandTop, const BandSpan& span, PageObject* page);
LONG FlushSpans(BandEntry* entry, PageObject* page);
LONG FlushAllSpans(PageObject* page);
// Frees the span buffers and blocks whose items are in band lists but that
// no resource list could take (once the page's bands are written).
void FreeOrphanSpanBuffers(PageObject* page);

// Blocks of item data made by the procedures: a small header (a link used
// while no resource list holds the block) before the data.
constexpr size_t kPaintBlockHeader = 16;
void* NewPaintBlock(size_t dataBytes);  // zero-filled; null when memory runs out
inline BYTE* PaintBlockData(void* block) { return static_cast<BYTE*>(block) + kPaintBlockHeader; }
// After an item that refers to the block went to the band: frees the block
// when the item was drawn at once, else hands it to the band's resource list
// (when that cannot grow, the block waits for the page's end and
// PGE_ERR_NOMEMORY is returned).
LONG KeepPaintBlock(BandEntry* entry, void* block, PageObject* page);
