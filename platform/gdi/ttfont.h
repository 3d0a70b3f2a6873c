// The engine's TrueType fonts as device-driver objects: the TrueType files
// the engine knows (the machine's and those of the state root's fonts/
// folder), a FONTOBJ per realisation (file, size, escapement, simulations)
// with its IFIMETRICS and its rendered glyphs, and the STROBJ of a text
// request. Glyphs are the very bitmaps the engine draws itself, at the same
// positions, so a driver that prints them prints the engine's page.
#pragma once
#include <string>
#include <vector>

#include "platform/gdi/ddi_host.h"
#include "platform/gdi/engdraw.h"
#include "platform/gdi/fontobj.h"
#include "platform/gdi/strobj.h"

struct KrtTrueTypeFile {
  std::string path;
  std::u16string family;
  std::string style;
  bool bold = false, italic = false;
};
// The TrueType files the engine renders from, in the order it looks at them.
KRT_CPP_API std::vector<KrtTrueTypeFile> KrtEngTrueTypeFiles();

// The realisation of a logical font (lfHeight in device pixels, negative:
// the em). The same FONTOBJ, and so the same iUniq, for the same file,
// size, escapement and simulations; the engine keeps it for the process.
// NULL with ERROR_INVALID_PARAMETER when no font can be realised.
KRT_API FONTOBJ* KrtEngRealizeTrueTypeFont(const LOGFONTW* plf);

// Whether the engine has the face a logical font names: a TrueType family
// of the machine or of the state root's fonts/ folder (or one it offers
// for it), or a printer face it sets in its free twin. False for a face it
// has not, with the family it sets the font's text in instead in *used.
// No face named, or no font at all, is no face lacking: true.
KRT_CPP_API bool KrtEngHasFace(const LOGFONTW& lf, std::u16string* used);

// The string object of a text request drawn on a surface at page offset
// shift: its glyphs at the positions the engine would draw them, pointing
// at the realisation's glyph bits. NULL when the request is not text or its
// font cannot be realised. *ppfo gets the font. Freed by KrtEngFreeStrObj.
KRT_CPP_API STROBJ* KrtEngTextStrObj(const KrtDrawOp& op, POINTL shift, FONTOBJ** ppfo);
KRT_API void KrtEngFreeStrObj(STROBJ* pstro);
// The string object of a text request in a device font of the PDEV whose
// family is the request's face: the nearest style, bold and italic
// simulated where the font offers it, the glyphs laid out with the
// driver's advances (DrvQueryFontData). NULL when no device font has that
// family or the font cannot be realised. *ppfo gets the realisation, which
// the string object frees with it.
KRT_CPP_API STROBJ* KrtEngDeviceTextStrObj(KRT_DDI_PDEV* pdev, const KrtDrawOp& op, POINTL shift, FONTOBJ** ppfo);
// The underline and strike-out rectangles the request asks for
// (lfUnderline, lfStrikeOut) under and through a string of the engine's, from
// the metrics of its font, into out (two at most) followed by an all-zero
// rectangle; the count. Text turned by a quarter, half or three-quarter
// turn gets them turned with it; text at any other angle gets none.
KRT_CPP_API ULONG KrtEngTextDecorations(STROBJ* pstro, const IFIMETRICS* ifi, RECTL out[3]);
// The same rectangles for a text request in the engine's own font, in page
// coordinates: what the engine draws with the request's glyphs.
KRT_CPP_API ULONG KrtEngTextOpDecorations(const KrtDrawOp& op, RECTL out[3]);
// Glyphs per STROBJ_bEnum batch of the string objects made from now on
// (0: the default). A string of more glyphs than one batch has no pgp, so
// the driver enumerates it.
KRT_API void KrtEngSetStrObjBatch(ULONG cGlyphs);

// The engine's text where the driver declines: the request the string was
// made from (one of the engine's string objects), in the foreground brush's
// gray, into a bitmap surface, or onto a device surface as a 1-bpp bitmap
// through the driver's DrvCopyBits; both within the clip's bounds, with
// the extra rectangles (underline and strike-out) filled in the same gray
// in place of the request's own. The opaque rectangle and mix are not
// drawn (requests have none).
KRT_API BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                        BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
