// Locale decisions of the text paths. The driver's text routines are written
// for single-byte and double-byte (Shift-JIS) text alike; this build runs in
// a single-byte locale, so no byte leads a double-byte character, every
// character is ordinary and the device fonts use character set 0 (ANSI).
#pragma once
#include "platform/base/wintypes.h"

// Kinds of a character run.
#define QVLOC_NONE 0      // no run (start at or past the end, or a failed conversion)
#define QVLOC_NORMAL 1    // ordinary characters
#define QVLOC_GAIJI 2     // user-defined characters (double-byte code 0xF040 and up)

// Whether a byte starts a double-byte character: 0 for every byte here.
INT QVLocIsFirstChar(BYTE c);
// Kind of the run starting at text[start]; *runLength gets the number of
// characters in it. Callers loop from start 0, advancing by the run length,
// until the result is 0. NULL text or a negative start gives 0.
INT QVLocGetStringType(LPCWSTR text, INT count, INT start, INT* runLength);
// 1 when every one of the count characters is user-defined, else 0 (also
// for count 0).
INT QVLocIsAllGaiji(LPCWSTR text, INT count);
// Converts one Shift-JIS pair (sjis[0] lead, sjis[1] trail) to its JIS
// X 0208 pair in jis[0], jis[1] and returns jis[1]. Pairs outside the
// mapping give 0x21 0x26 (leads 0xFA, 0xFB, 0xFC up to trail 0x4B) or
// 0x21 0x21. NULL pointers give 0 and write nothing.
BYTE QVLocMotherToJis(const BYTE* sjis, BYTE* jis);
// Character set of the device fonts: 0 (ANSI).
INT QVLocGetCharSet(void);
