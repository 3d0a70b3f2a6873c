// Device-font directories (resource 519): the built-in fonts of both models
// (ids 1 and 2 carry the same list) and the fonts of font cards 513 and 514.
#include "resources/nt351/fontimage.h"
#include "resources/res351.h"
#include "settings/qvres.h"

KRT_RES351_PART(fontdir519) {
  const KrtResWriter model = KrtDevFontDirImage(1);
  KrtRes351Add(set, QVRES_FONTDIR, QV_MODEL_KRT4100, model);
  KrtRes351Add(set, QVRES_FONTDIR, QV_MODEL_KRT2200, model);
  for (WORD card : {WORD(513), WORD(514)}) {
    KrtResWriter w = KrtDevFontDirImage(card);
    if (w.bytes.size() < 4) KrtRes351Broken("font card directory without fonts", QVRES_FONTDIR, card);
    KrtRes351Add(set, QVRES_FONTDIR, card, w);
  }
}
