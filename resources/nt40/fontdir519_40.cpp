// Device-font directories (resource 519) of the NT 4.0 set: the same
// directories, from the same tables, as the NT 3.51 set.
#include "resources/nt351/fontimage.h"
#include "resources/res40.h"
#include "settings/nt40/qvmodel40.h"
#include "settings/qvres.h"

KRT_RES40_PART(fontdir519_40) {
  const KrtResWriter model = KrtDevFontDirImage(1);
  KrtResAdd(set, QV40RES_FONTDIR, QV_MODEL_KRT4100, model);
  KrtResAdd(set, QV40RES_FONTDIR, QV_MODEL_KRT2200, model);
  for (WORD card : {WORD(513), WORD(514)}) {
    KrtResWriter w = KrtDevFontDirImage(card);
    if (w.bytes.size() < 4) KrtRes40Broken("font card directory without fonts", QV40RES_FONTDIR, card);
    KrtResAdd(set, QV40RES_FONTDIR, card, w);
  }
}
