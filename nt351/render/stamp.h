// rendr351's watermark: the record of the device record printed on the
// page, behind the page's contents at its start or in front of them at its
// end, with the colour, screen and transparency commands of this driver
// around the shared image and character output (core/stamp.h).
#pragma once
#include "nt351/render/pdev.h"

// Prints the device record's watermark (path: the bitmap file to read, the
// local copy or the file itself). TRUE without output for a record that
// prints nothing (size outside 1..100, kind neither bitmap nor text);
// otherwise the result of QVStampPrintBmp or QVStampPrintTxt. Every failure
// ends the watermark for this page and sends nothing more of it.
BOOL QVStampPrint(PQVPDEV351 pdev, LPCSTR path);
// FALSE when the file cannot be used; TRUE once it was placed.
BOOL QVStampPrintBmp(PQVPDEV351 pdev, LPCSTR path);
// FALSE on failure (no font, a text of width 0, a position above 4).
BOOL QVStampPrintTxt(PQVPDEV351 pdev);
