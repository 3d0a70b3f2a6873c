// Reading the device-font resources both NT 3.51 DLLs carry: the entries of
// a font directory (519) and the selection command of a font's metrics
// (520). Every read stays inside the resource; a damaged entry or
// descriptor reads as missing.
#pragma once
#include "platform/base/wintypes.h"

// Directory entry layout: size, offset of the metrics id (from entry byte
// 4), then the font header.
#define QV_FONTDIR_ENTRY_HEAD 4
#define QV_FONTDIR_CHARSET_AT 24  // the character-set word of an entry
#define QV_FONTDIR_VERTICAL 0xFF  // that byte of a vertical-writing font

// Size of a well-formed directory entry at p of a directory of cb bytes,
// else 0: it must hold its font header and its metrics id.
DWORD QVFontDirEntrySize(const BYTE* dir, DWORD cb, DWORD p);
// The metrics id of a well-formed entry.
WORD QVFontDirEntryId(const BYTE* entry);
// The face name of an entry of `size` bytes; "" when it lies outside it.
const char* QVFontDirEntryFace(const BYTE* entry, DWORD size);

// The selection command of a metrics resource of cb bytes: its bytes from
// *at, *length of them. FALSE when the extension, the driver information or
// the command descriptor lies outside the resource.
BOOL QVFontMetricsCommand(const BYTE* res, DWORD cb, DWORD* at, WORD* length);
