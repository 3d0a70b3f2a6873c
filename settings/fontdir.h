// Reading the device-font resources both NT 3.51 DLLs carry: the entries of
// a font directory (519) and where the parts of a font's metrics (520)
// lie, its selection command among them. Every read stays inside the
// resource; a damaged entry or metrics resource reads as missing.
#pragma once
#include "platform/base/wintypes.h"

// Directory entry layout: size, offset of the metrics id (from entry byte
// 4), then the font header.
#define QV_FONTDIR_ENTRY_HEAD 4
#define QV_FONTDIR_CHARSET_AT 24  // the character-set word of an entry
#define QV_FONTDIR_ITALIC_AT 18   // dfItalic
#define QV_FONTDIR_WEIGHT_AT 22   // dfWeight
#define QV_FONTDIR_VERTICAL 0xFF  // that byte of a vertical-writing font

// Size of a well-formed directory entry at p of a directory of cb bytes,
// else 0: it must hold its font header and its metrics id.
DWORD QVFontDirEntrySize(const BYTE* dir, DWORD cb, DWORD p);
// The metrics id of a well-formed entry.
WORD QVFontDirEntryId(const BYTE* entry);
// The face name of an entry of `size` bytes; "" when it lies outside it.
const char* QVFontDirEntryFace(const BYTE* entry, DWORD size);
// dfWeight, dfItalic and dfCharSet of a well-formed entry.
WORD QVFontDirEntryWeight(const BYTE* entry);
BOOL QVFontDirEntryItalic(const BYTE* entry);
BYTE QVFontDirEntryCharSet(const BYTE* entry);

#define QV_PFM_CMD_MAX 102  // longest selection command a metrics resource may hold

// Where the parts of a metrics resource lie.
typedef struct QVPFMINFO {
  BOOL variable;     // a width table follows the header
  BYTE first, last;  // character range
  DWORD widthsAt;    // offset of the width table (last - first + 1 used)
  WORD codeTableId;  // its 521 resource, 0 none
  WORD cmdLength;
  DWORD cmdAt;       // offset of the selection command's bytes
  DWORD etmAt;       // offset of the EXTTEXTMETRIC
} QVPFMINFO;

// Where the parts of a metrics resource of cb bytes lie (the width table,
// the selection command, the code table id): FALSE when a part lies
// outside it or the command is longer than QV_PFM_CMD_MAX.
BOOL QVPFMLocate(const BYTE* res, DWORD cb, QVPFMINFO* info);
