// Double-byte text of rendr40 (Shift-JIS): the lead-byte ranges of the
// double-byte code page, the valid double-byte codes, the conversion to JIS,
// the extended (user-defined) characters of a string, one character and the
// vertical font selection on the channel, and the double-byte glyph set.
#pragma once
#include "nt351/render/core/devrec.h"
#include "nt351/render/core/glyphset.h"
#include "nt40/render/pdev40.h"
#include "platform/base/wintypes.h"
#include "platform/gdi/fontobj.h"
#include "settings/qvloc.h"

struct QVFONTENTRY40;

// Writes the lead-byte ranges, byte pairs (first, last) ending with a zero
// pair, into ranges (at least 6 bytes); the code page is not consulted.
// Returns 1.
INT QVGetCPInfo(UINT codePage, BYTE* ranges);
// Sum over the pairs of (last - first + 1) x 189 trail bytes; 0 when a
// pair runs backwards.
ULONG QVGetNumberOfDBCS(const BYTE* ranges);
// Whether b lies in a pair before the terminating zero.
BOOL QVIsDBCSLeadByteFromCPINFO(BYTE b, const BYTE* ranges);

// Shift-JIS pair to JIS pair: the settings library's conversion.
inline BYTE QVLocSJtoJis(const BYTE* sjis, BYTE* jis) { return QVLocMotherToJis(sjis, jis); }

// Writes one character: with toJis its JIS pair (the character is a
// Shift-JIS pair), otherwise its length bytes as they are.
void QVLocMojiKaku(QVCHNL* chnl, const BYTE* bytes, DWORD length, BOOL toJis);
// Selects the vertical form of a font: GS "2;2ssF", then the font's select
// command from its 8th byte on (nothing more when it is 7 bytes or shorter).
void QVLocSelectVerticalFont(const QVFONTENTRY40* font, QVCHNL* chnl);
// 1-based position among the first count characters of the first extended
// character (findExtended) or of the first one that is not extended; 0
// when there is none, memory is short or nothing converts.
INT QVLocCheckString(LPCWSTR wide, INT count, BOOL findExtended);
// Lists the valid double-byte codes of the lead ranges as two-byte pairs
// (lead, trail) into codes, which holds the *count pairs the ranges span
// (QVGetNumberOfDBCS); *count drops by every code left out. Returns 1.
INT QVLocFillWithDBCS(BYTE* codes, const BYTE* leadRanges, ULONG* count);
// Whether a directory entry becomes a device font and its kind word: every
// entry does, of kind 0. Returns 1.
INT QVLocCheckFont(const QVPAGE40* geom, const void* layout, INT* include, WORD* kind);

// The double-byte glyph set of the engine's double-byte code page (GETACP
// 0xFFFF): the valid double-byte codes and the single-byte codes that are
// no lead bytes, each under the character it converts to. NULL when memory
// is short or a conversion fails.
FD_GLYPHSET* QVCreateSJGlyphSet(const QVALLOC* mem);
