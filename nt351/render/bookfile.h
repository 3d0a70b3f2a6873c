// Bookbinding: four logical pages on the two sides of one sheet, two to a
// side, so that the folded sheet reads in order. The first side goes to the
// printer as its pages arrive; the second side's pages are held in the
// record's book file and replayed once the first side is out.
#pragma once
#include "nt351/render/pdev.h"

// TRUE when the record prints in book order (print layout on, a book mode).
BOOL QVIsBookMode(PQVPDEV351 pdev);

// A fresh book file in the temporary directory; 1, or 0 when none can be
// made or opened.
INT QVCreateBookFile(PQVPDEV351 pdev);
// Appends bytes to the book file; 1 or 0.
INT QVWriteBookFile(PQVPDEV351 pdev, const BYTE* bytes, DWORD count);
// Replays the book file into the channel's sink (the printer, or the form
// being created). 1, or 0 when it cannot be replayed whole: then the job
// has lost the side and the channel is dead.
INT QVPrintBookFile(PQVPDEV351 pdev);
// Closes and deletes the book file, if there is one.
void QVDeleteBookFile(PQVPDEV351 pdev);
// The held side goes out: the book file's replay.
INT QVEjectData(PQVPDEV351 pdev);

// The book steps of the page cycle. At a page's start: the sheet begins,
// or its second page creates the book file (FALSE when that fails).
BOOL QVBookStartPage(PQVPDEV351 pdev);
// At a page's end, after its copies: the next page's cell and where this
// page's output goes; the sheet's last page sends both sides.
void QVBookSendPage(PQVPDEV351 pdev);
// A sheet left unfinished by the end of the document (or by a reset):
// the first side is fed out, the second side closed and replayed. The book
// file is gone afterwards and the cycle starts again.
void QVBookFinishSheet(PQVPDEV351 pdev);
