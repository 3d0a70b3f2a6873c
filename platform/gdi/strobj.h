// The string object of a text call: the glyphs of one request with their
// handles, baseline positions in device pixels and glyph definitions, the
// placement flags, the text it came from and its background box. The
// engine builds one from a text request (ttfont.h); drivers read it
// directly or in batches through STROBJ_vEnumStart / STROBJ_bEnum.
//
// In-process records: they hold native pointers and are never stored.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/fontobj.h"

// One glyph's bitmap: rows of (cx + 7) / 8 bytes, top row first, most
// significant bit leftmost, 1 = ink. ptlOrigin is the bitmap's top-left
// corner relative to the glyph's baseline position.
typedef struct GLYPHBITS {
  POINTL ptlOrigin;
  SIZEL sizlBitmap;
  BYTE aj[1];
} GLYPHBITS, *PGLYPHBITS;

typedef union GLYPHDEF {
  GLYPHBITS* pgb;
  PATHOBJ* ppo;
} GLYPHDEF, *PGLYPHDEF;

typedef struct GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF* pgdf;
  POINTL ptl;  // the glyph's baseline position in device pixels
} GLYPHPOS, *PGLYPHPOS;

typedef struct STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;    // SO_*
  ULONG ulCharInc;  // the fixed advance of a default placement, else 0
  RECTL rclBkGround;
  GLYPHPOS* pgp;    // all glyphs, or NULL when the driver is to enumerate
  LPWSTR pwszOrg;   // the request's text, cGlyphs characters
} STROBJ, *PSTROBJ;

// STROBJ flAccel.
#define SO_FLAG_DEFAULT_PLACEMENT 0x00000001
#define SO_HORIZONTAL 0x00000002
#define SO_VERTICAL 0x00000004
#define SO_REVERSED 0x00000008

// Starts (again) the enumeration of the string's glyphs.
KRT_API void STROBJ_vEnumStart(STROBJ* pstro);
// The next batch: *pc glyphs at *ppgpos. TRUE while more batches follow,
// FALSE with the last one (or, with *pc 0, when none is left or pstro is
// not one of the engine's).
KRT_API BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos);
