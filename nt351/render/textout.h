// rendr351's text output: the string roads of DrvTextOut (entries.h) and
// the device font that stands in for a TrueType font.
#pragma once
#include "nt351/render/core/textout.h"
#include "nt351/render/pdev.h"

// The device font (from 1) that prints the TrueType font: one of the same
// family, else the one the printer's substitution table (printer data
// "QVNumberTTSTable" and "QVTTSTable") or, without one, the model's default
// table names for it; 0 for none.
LONG QVGetSubstFontID(PQVPDEV351 pdev, FONTOBJ* pfo);
// One batch of glyphs on the road of its font; wtext is the batch's own
// characters (count of them).
BOOL QVDrawGlyphs(PQVPDEV351 pdev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, STROBJ* pstro, LPCWSTR wtext,
                  const QVDEVFONT* rec, const IFIMETRICS* pifi, XFORMOBJ* pxo);
