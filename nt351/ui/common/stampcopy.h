// The printer's copy of a watermark bitmap. The graphics driver reads the
// bitmap from the copy that the devmode names, so a copy is named by its
// content ("STAMP-<16 hex digits>.BMP"): printers, users and documents
// that chose different bitmaps keep different copies, and a copy an
// earlier job's devmode names is never rewritten. A copy is written under
// a temporary name created exclusively and then renamed into place.
#pragma once
#include "platform/base/wintypes.h"

// 64-bit FNV-1a of the bytes (the copy's name).
ULONGLONG QVStampContentHash(const BYTE* data, SIZE_T size);
// Copies the file source into folder (which ends in a path separator) as
// STAMP-<hash>.BMP, or finds the copy already there with the same bytes,
// and puts the copy's full path into out (outSize bytes with the
// terminator). FALSE, with out empty, when the source cannot be read, the
// name does not fit, or the copy cannot be written; also when a file of
// that name holds other bytes (it is left as it is).
BOOL QVStampCopyBitmap(LPCSTR source, LPCSTR folder, LPSTR out, DWORD outSize);
