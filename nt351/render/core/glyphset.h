// The single-byte device code table and the glyph-set builder both drivers
// share: the engine's FD_GLYPHSET of the device fonts is built from a map
// of Unicode values to device codes.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/fontobj.h"

#define QV_CODE_COUNT 224  // single-byte device codes 0x20..0xFF

// Device code -> Unicode of the single-byte device codes, in code order.
typedef struct QVCODEENTRY {
  BYTE code;
  BYTE zero;
  WORD unicode;
} QVCODEENTRY;
static_assert(sizeof(QVCODEENTRY) == 4);
extern const QVCODEENTRY QvCode[QV_CODE_COUNT];

// The memory a driver builds its glyph sets in: zero-filled blocks.
typedef struct QVALLOC {
  PVOID (*alloc)(SIZE_T cb);
  void (*free)(PVOID p);
} QVALLOC;

// A glyph set from a 65536-entry map (device code per Unicode value, 0xFFFF
// none), one block of the header, its runs and the handles; NULL when
// memory is short.
FD_GLYPHSET* SetFDGlyphSet(const WORD* map, const QVALLOC* mem);
// The glyph set of the single-byte device codes (QvCode); NULL when memory
// is short. The caller frees it with mem->free.
FD_GLYPHSET* QVCreateAnsiGlyphSet(const QVALLOC* mem);
