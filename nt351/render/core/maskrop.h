// The masked ROP4s a printer in the ROP logic mode draws itself: the mask
// goes ahead as 1-bpp images combined with the page under logic commands,
// and where the page depends on the source the engine draws that part
// through the driver under a plain ROP4.
#pragma once
#include "nt351/render/core/devrec.h"

// Sends the logic the next mask image is combined with the page under;
// each driver keeps its own mirror of that command.
typedef void (*QV_MASKLOGIC)(QVDEV* dev, INT rop3);

// When rop4 is one of the masked operations drawn this way: does it and
// returns TRUE with its outcome in *result (FALSE when a mask could not be
// stretched or sent, or the engine's blit failed). Otherwise returns FALSE
// and draws nothing. The ROP4 the engine's part is drawn under goes into
// the device's blit ROP4 (dev->htb.rop4, else the printer state's).
BOOL QVMaskedLogicBlt(QVDEV* dev, QV_MASKLOGIC logic, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                      CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                      BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4, BOOL* result);
