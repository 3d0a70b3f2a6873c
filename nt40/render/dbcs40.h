// Lead-byte ranges of the double-byte code page: the number of double-byte
// codes they span and the test for a lead byte.
#pragma once
#include "platform/base/wintypes.h"

// Writes the lead-byte ranges, byte pairs (first, last) ending with a zero
// pair, into ranges (at least 6 bytes); the code page is not consulted.
// Returns 1.
INT QVGetCPInfo(UINT codePage, BYTE* ranges);
// Sum over the pairs of (last - first + 1) x 189 trail bytes; 0 when a
// pair runs backwards.
ULONG QVGetNumberOfDBCS(const BYTE* ranges);
// Whether b lies in a pair before the terminating zero.
BOOL QVIsDBCSLeadByteFromCPINFO(BYTE b, const BYTE* ranges);
