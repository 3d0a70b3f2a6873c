// The byte image of a dialog template as the resource compiler writes it
// and DialogBoxParamW reads it (little-endian, no padding):
//
//   KRT_DLGHEADER                      28 bytes
//   caption                            UTF-16, NUL-terminated
//   font face                          UTF-16, NUL-terminated (may be empty)
//   controlCount x {
//     KRT_DLGITEM                      20 bytes
//     class name                       UTF-16, NUL-terminated ("Button", ...)
//     text                             UTF-16, NUL-terminated
//   }
//
// Positions and sizes are dialog units. A reader checks every length
// against the resource size.
#pragma once
#include "platform/base/wintypes.h"

#define KRT_DLG_MAGIC 0x474C444BUL  // "KDLG"
#define KRT_DLG_VERSION 1

#pragma pack(push, 1)
typedef struct KRT_DLGHEADER {
  DWORD magic;
  WORD version;
  WORD controlCount;
  DWORD style;
  DWORD exStyle;
  SHORT x, y, cx, cy;
  WORD pointSize;
  WORD reserved;
} KRT_DLGHEADER;

typedef struct KRT_DLGITEM {
  DWORD style;
  DWORD exStyle;
  SHORT x, y, cx, cy;
  WORD id;
  WORD reserved;
} KRT_DLGITEM;
#pragma pack(pop)

static_assert(sizeof(KRT_DLGHEADER) == 28 && offsetof(KRT_DLGHEADER, style) == 8 && offsetof(KRT_DLGHEADER, x) == 16);
static_assert(sizeof(KRT_DLGITEM) == 20 && offsetof(KRT_DLGITEM, id) == 16);
