// Document and page cycle: job start and end, page set-up, the page's
// output at its end, copies, form feed and the print-layout sheet count.
#pragma once
#include "nt351/render/core/jobctl.h"
#include "nt351/render/pdev.h"

// Sizes and allocates the document's TrueType download cache when download
// is on (download goes off for the document when it cannot be had); TRUE
// when the cache is ready.
BOOL QVSizeTTCache(PQVPDEV351 pdev);
void QVSetCopies(PQVPDEV351 pdev);
void QVSetFF(PQVPDEV351 pdev);
// Makes a local copy of a file on a remote drive (a "\\server\share"
// path) in the temporary directory; otherwise the path is used as it is.
// out gets the path to use (cchOut characters), *remote whether it is a
// copy to delete. 1, or 0 when the copy could not be made (out is then
// the source path and *remote 0).
INT MakeTmpFile(LPCSTR path, LPSTR out, DWORD cchOut, BOOL* remote);
// Delete the record's local copy of the overlay form, or of the watermark
// bitmap, when it made one.
void QVDropOvlCopy(QVOVLREC* ovl);
void QVDropBmpCopy(PQVPDEV351 pdev);
