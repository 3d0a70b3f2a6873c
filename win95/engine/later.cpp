// PGE functions whose drawing machinery is not in this library yet: paths,
// curves, fills, clips, strokes, images, the image cache, transforms and the
// graphics state. Until it is, each refuses its arguments.
#include "win95/engine/pge.h"

KRT_EXPORT DWORD PGEClearImageCache(WORD, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEPutImage(const PGEBitmap*, LONG, LONG, LONG, LONG, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEPutImageCache(LONG, LONG, WORD, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEPutImageMask(const PGEBitmap*, LONG, LONG, LONG, LONG, WORD, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGERoundRectPath(LONG, LONG, LONG, LONG, LONG, LONG, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGESetImageCache(WORD, SHORT, SHORT, WORD, const BYTE*, WORD*, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGESetImageCacheInfo(WORD, PGEHANDLE) { return PGE_ERR_PARAM; }
