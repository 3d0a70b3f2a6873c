// The watermark record: one watermark, a line of text in a device font or a
// bitmap file, with its placement, size, angle and density. It is stored
// byte for byte inside the devmode (bytes 972..1257), in the graphics
// driver's device record and in the tag store, and copied as 286 bytes
// wherever it goes: no field is converted on the way.
#pragma once
#include <cstring>

#include "platform/base/wintypes.h"

#define QV_STAMP_RECSIZE 286
#define QV_STAMP_SOURCE_SIZE 260

#define QVSTAMP_KIND_BITMAP 0
#define QVSTAMP_KIND_TEXT 1
#define QVSTAMP_LAYER_BACK 0x0001  // printed behind the page contents

#define QVSTAMP_POS_CENTRE 0
#define QVSTAMP_POS_TOPLEFT 1
#define QVSTAMP_POS_TOPRIGHT 2
#define QVSTAMP_POS_BOTTOMLEFT 3
#define QVSTAMP_POS_BOTTOMRIGHT 4

#pragma pack(push, 1)
typedef struct _QVSTAMPREC {
  WORD entryId;    //   0  tag-store entry it was taken from (0 default entry)
  WORD kind;       //   2  0 bitmap, 1 text; other values print nothing
  WORD layer;      //   4  bit 0: behind the page; clear: in front
  CHAR source[QV_STAMP_SOURCE_SIZE];  // 6  text, or full path of the .BMP file (ANSI)
  WORD fontId;     // 266  font-metric resource id of the device font
  WORD style;      // 268  bit 0 bold, bit 1 italic
  BYTE textColor[4];  // 270  red, green, blue, 0 (preview only)
  WORD density;    // 274  0..100 percent
  SHORT angle;     // 276  -180..180 degrees, counter-clockwise
  WORD position;   // 278  QVSTAMP_POS_*
  SHORT size;      // 280  0..100 percent of a page side; 0 prints nothing
  SHORT offsetX;   // 282  percent
  SHORT offsetY;   // 284  percent
} QVSTAMPREC, *PQVSTAMPREC;
#pragma pack(pop)

static_assert(sizeof(QVSTAMPREC) == QV_STAMP_RECSIZE, "watermark record");
static_assert(offsetof(QVSTAMPREC, source) == 6 && offsetof(QVSTAMPREC, fontId) == 266 &&
              offsetof(QVSTAMPREC, style) == 268 && offsetof(QVSTAMPREC, textColor) == 270 &&
              offsetof(QVSTAMPREC, density) == 274 && offsetof(QVSTAMPREC, angle) == 276 &&
              offsetof(QVSTAMPREC, position) == 278 && offsetof(QVSTAMPREC, size) == 280 &&
              offsetof(QVSTAMPREC, offsetX) == 282 && offsetof(QVSTAMPREC, offsetY) == 284);

// The watermark both models ship with: "Confidential" in the first device
// font, behind the page, centred at 25 degrees, half a page side, 20 percent.
// Header-only so that the resource builder and the dialogs share it.
inline void QVInitStampRec(PQVSTAMPREC rec) {
  std::memset(rec, 0, sizeof *rec);
  rec->entryId = 1;
  rec->kind = QVSTAMP_KIND_TEXT;
  rec->layer = QVSTAMP_LAYER_BACK;
  std::memcpy(rec->source, "Confidential", sizeof "Confidential");
  rec->fontId = 1;
  rec->style = 0;
  rec->density = 20;
  rec->angle = 25;
  rec->position = QVSTAMP_POS_CENTRE;
  rec->size = 50;
  rec->offsetX = 0;
  rec->offsetY = 0;
}
