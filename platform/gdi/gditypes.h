// Small drawing types shared by the engine, the device-driver interface and
// the device contexts: logical fonts, palette entries and the colour
// records the halftone code reads. Layouts are the system's, byte for byte.
#pragma once
#include "platform/base/wintypes.h"

#define LF_FACESIZE 32

// The fields of a logical font before its face name: the wide record here
// and the ANSI one (dctypes.h) differ only in the face name's characters.
#define KRT_LOGFONT_FIELDS \
  LONG lfHeight;           \
  LONG lfWidth;            \
  LONG lfEscapement;       \
  LONG lfOrientation;      \
  LONG lfWeight;           \
  BYTE lfItalic;           \
  BYTE lfUnderline;        \
  BYTE lfStrikeOut;        \
  BYTE lfCharSet;          \
  BYTE lfOutPrecision;     \
  BYTE lfClipPrecision;    \
  BYTE lfQuality;          \
  BYTE lfPitchAndFamily;

#pragma pack(push, 1)
typedef struct tagLOGFONTW {
  KRT_LOGFONT_FIELDS
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;

typedef struct tagPALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
} PALETTEENTRY, *PPALETTEENTRY, *LPPALETTEENTRY;

// Colour adjustment of the halftone engine (carried inside devmodes).
typedef struct tagCOLORADJUSTMENT {
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  WORD caRedGamma;
  WORD caGreenGamma;
  WORD caBlueGamma;
  WORD caReferenceBlack;
  WORD caReferenceWhite;
  SHORT caContrast;
  SHORT caBrightness;
  SHORT caColorfulness;
  SHORT caRedGreenTint;
} COLORADJUSTMENT, *PCOLORADJUSTMENT, *LPCOLORADJUSTMENT;
#pragma pack(pop)

static_assert(sizeof(LOGFONTW) == 92 && offsetof(LOGFONTW, lfItalic) == 20 && offsetof(LOGFONTW, lfFaceName) == 28);
static_assert(sizeof(PALETTEENTRY) == 4);
static_assert(sizeof(COLORADJUSTMENT) == 24 && offsetof(COLORADJUSTMENT, caContrast) == 16);

#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define DEFAULT_QUALITY 0
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define OEM_CHARSET 255
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FW_NORMAL 400
#define FW_BOLD 700
