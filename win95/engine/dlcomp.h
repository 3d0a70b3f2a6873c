// The two compressors whose output the display-list printers decode: the
// row compressor (whole blocks and large bitmap blocks) and the band codec
// (band bitmaps).
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

// Rows of bytesPerRow bytes coded against the row above and the bytes to the
// left. 0 with *outLength set, or -1 when the output would not fit in
// `capacity` bytes (dest then holds the rows coded so far, with a header that
// counts only those rows, and *outLength their length; 0 when none was done).
LONG RowCompress(const BYTE* src, LONG bytesPerRow, LONG rows, BYTE* dest, LONG capacity, LONG* outLength);

// Rows of bitsPerRow / 32 dwords, method 0. 0 with *outLength = the total
// length (16-byte header included), or 1 when the capacity is only the header
// or the output would not fit.
LONG BandCodecCompress(const BYTE* src, LONG bitsPerRow, LONG rows, BYTE* dest, LONG capacity, LONG* outLength);
