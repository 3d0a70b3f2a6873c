// The TrueType download cache's mirror of the printer's glyph cells: its
// sizing at the document start, the blank bank and the class queues.
#pragma once
#include "nt40/render/pdev40.h"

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
