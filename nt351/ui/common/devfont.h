// The device-font list of the settings dialogs: the model's device faces and
// those of its font cards, one entry per face with the metrics ids of its
// four styles, built from the same font directories (resource 519) the
// graphics drivers read. Each settings DLL says where its directories come
// from and which font cards are installed.
#pragma once
#include "platform/base/wintypes.h"

#define QV_DEVFONT_FACE_CHARS 32

typedef struct QVDEVFONT {
  WCHAR szFace[QV_DEVFONT_FACE_CHARS];  //  0  face name (dfFace), wide
  DWORD dwBold;                         // 64  1: a bold variant exists
  DWORD dwItalic;                       // 68  1: an italic variant exists
  WORD wRegularId;                      // 72  metrics ids (resource 520), 0 none:
  WORD wBoldId;                         // 74  upright 400, upright 700,
  WORD wItalicId;                       // 76  italic 400,
  WORD wBoldItalicId;                   // 78  italic 700
} QVDEVFONT, *PQVDEVFONT;
static_assert(sizeof(QVDEVFONT) == 80 && offsetof(QVDEVFONT, dwBold) == 64 && offsetof(QVDEVFONT, wRegularId) == 72 &&
              offsetof(QVDEVFONT, wBoldItalicId) == 78);

// Where the font directories come from: load gives a copy of directory id
// and its size (NULL when missing), release frees it. localised: the user's
// language is one the localised texts serve; otherwise double-byte faces
// (character set 255) are left out.
typedef struct QVFONTDIRSOURCE {
  void* ctx;
  const BYTE* (*load)(void* ctx, INT id, DWORD* cb);
  void (*release)(void* ctx, const BYTE* dir);
  BOOL localised;
} QVFONTDIRSOURCE;

// Calls face(ctx, name, entry) with the wide face name of every entry of
// directory dirId that is kept, in directory order. FALSE when the
// directory is missing, a name cannot be converted or face returns FALSE.
typedef BOOL (*QVDIRFACEPROC)(void* ctx, LPCWSTR name, const BYTE* entry);
BOOL QVForEachDirFace(const QVFONTDIRSOURCE* src, INT dirId, QVDIRFACEPROC face, void* ctx);

// Adds the faces of one directory to the list in the movable block *block
// (*count entries): a face not yet listed (exact comparison) gets a new
// zero-filled entry; each weight-400 or 700 entry sets its style's id and
// flags. 1, or 0 on any failure (the block may have grown).
INT _SetDevFont(const QVFONTDIRSOURCE* src, INT dirId, HGLOBAL* block, WORD* count);

// The whole list: the model's directory, then each of the cardCount font
// cards in order; then a face of one style only loses its flags. 1 with the
// block (locked: *list), and the count; 0 with nothing kept on any failure.
INT QVBuildDevFontList(const QVFONTDIRSOURCE* src, INT modelId, const INT* cards, INT cardCount, HGLOBAL* block,
                       PQVDEVFONT* list, WORD* count);
// Unlocks and frees a list; the fields are cleared.
void QVFreeDevFontList(HGLOBAL* block, PQVDEVFONT* list, WORD* count);

// Index of the entry with exactly that face name / the first entry one of
// whose four ids equals id (0 never matches); -1 when none.
INT QVDevFontFindName(const QVDEVFONT* list, WORD count, LPCWSTR name);
INT QVDevFontFindID(const QVDEVFONT* list, WORD count, WORD id);

// The metrics id of the face in a style (QVSTAMP_STYLE_BOLD and _ITALIC
// bits); 0 when the face has no such style.
WORD QVDevFontStyleId(const QVDEVFONT* face, WORD style);
// A face that exists in one style only: that style's bits and id. FALSE,
// with nothing written, for any other face.
BOOL QVDevFontSingleStyle(const QVDEVFONT* face, WORD* style, WORD* id);
