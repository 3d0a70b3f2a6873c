// setup351's device-font list: the faces of the model's font directory and
// of the font cards its settings list, for the dialogs that offer device
// fonts (the watermark dialog keeps the list in its own context).
#pragma once
#include "nt351/ui/common/devfont.h"
#include "settings/devmode.h"
#include "settings/qvres.h"

// The font directories this DLL carries, in the user's language.
QVFONTDIRSOURCE QVFontDirs351(void);
// The font cards the settings list (count at byte 352, ids from byte 356,
// at most five) into ids; their number.
INT QVFontCardIds(const QVDEVMODE351* pdm, INT* ids);

// The list's owner: the settings and model it is built for, and the list
// (movable block, its locked entries, their number).
typedef struct QVDEVFONTCTX {
  const QVDEVMODE351* pdm;
  const QVMODELINFO* model;
  HGLOBAL hDevFont;
  PQVDEVFONT pDevFont;
  WORD wDevFontCount;
} QVDEVFONTCTX, *PQVDEVFONTCTX;

// Builds the list of the model and the settings' font cards (a list held
// before is freed first): 1, or 0 with no list.
INT QVDevFontMakeList(PQVDEVFONTCTX ctx);
void QVDevFontFreeList(PQVDEVFONTCTX ctx);
// Index of the face with exactly that name / of the first face one of whose
// ids is id; -1 when none. The face of an id, NULL when none.
INT QVDevFontGetPosByName(const QVDEVFONTCTX* ctx, LPCWSTR name);
INT QVDevFontGetPosByID(const QVDEVFONTCTX* ctx, WORD id);
const QVDEVFONT* QVDevFontGetNameByID(const QVDEVFONTCTX* ctx, WORD id);
