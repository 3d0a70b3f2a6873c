// The TrueType download cache's mirror of the printer's glyph cells: its
// sizing at the document start, the blank bank and the class queues.
#pragma once
#include "nt40/render/pdev40.h"
#include "platform/gdi/strobj.h"

// Clears the queue, or allocates a cleared one (engine memory) when NULL is
// given; NULL when that allocation fails.
QVTTQUEUE40* CreateQueue(QVTTQUEUE40* queue);
// Links count cells of the array into a bank queue, numbered from 1; NULL
// when the array is NULL, the cell size below 13 or the count 0.
QVTTQUEUE40* ConfigBlankBank(QVTTCELL40* cells, ULONG cellSize, ULONG count, QVTTQUEUE40* queue);
// Inserts the cell before the queue's cursor and makes it the cursor.
void InsertEntry(QVTTCELL40* cell, QVTTQUEUE40* queue);
// Unlinks the cell (the cursor when NULL); NULL for an empty queue.
QVTTCELL40* TakeEntry(QVTTCELL40* cell, QVTTQUEUE40* queue);

// The budget of the job (bytes) before the overlay is taken off it, by the
// record's memory, cache mode, resolution and page.
LONG QVTTBudget40(const QVPDEV40* pdev);
// Sizes the cache of the job and makes its cells; with no room for a cell
// or no memory the job runs without the cache (fontFlags bit 2 cleared).
// *formNoRoom: the overlay form printed in the job did not fit the budget.
BOOL QVTTSizeCache40(PQVPDEV40 pdev, BOOL* formNoRoom);
// Frees the cell array; the record keeps no cache.
void QVTTFreeCells40(QVTTCACHE40* tt);

// The number a cell goes out under: 1010 and 1020 are never sent, they
// stand in for the two spare cells beyond the limit (cellLimit + 1 and
// + 2, which the bank never hands out) in that order, passing over 1020.
LONG QVChangeCashNo(const QVTTCACHE40* tt, ULONG cell);
// Draws the glyph's cell at the current position when the glyph of this
// font object is cached, the cell then the most recently used of its
// class; FALSE when it is not.
BOOL QVTTCOutputCachedChar(QVCHNL* chnl, QVTTCACHE40* tt, HGLYPH hg, FONTOBJ* pfo);
// Frees least recently used cells (the other-handles class first, then
// 0x00xx, then 0x30xx) until a glyph of bytes fits within both limits.
void QVTTCThrowAwaySomeOne(QVTTCACHE40* tt, QVCHNL* chnl, ULONG bytes);
// Takes a blank cell for the glyph, downloads its bits (rows of rowBytes,
// or their run-length form when compressed, bytes in all) and draws it.
void QVTTCCacheDrawCharactor(QVCHNL* chnl, QVTTCACHE40* tt, FONTOBJ* pfo, HGLYPH hg, const BYTE* bits, LONG rowBytes,
                             LONG width, LONG height, ULONG bytes, BOOL compressed, INT mode);
// Glyph images at the glyphs' own positions / of a fixed-increment string
// from the current position (set by the caller to the first glyph's):
// through the cache when it is on, else as images. FALSE when a glyph's
// bits cannot be had. origin, when given, stands for every glyph's image
// origin (glyphs of an earlier call, drawn where they were drawn then).
BOOL QVTTImageOut(PQVPDEV40 pdev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, XFORMOBJ* pxo,
                  const POINTL* origin = nullptr);
BOOL QVFixedTTImageOut(PQVPDEV40 pdev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, XFORMOBJ* pxo, STROBJ* pstro);
