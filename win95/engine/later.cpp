// PGE functions whose drawing machinery is not in this library yet: paths,
// curves, fills, clips, strokes, images, the image cache, transforms and the
// graphics state. Until it is, each refuses its arguments.
#include "win95/engine/pge.h"

KRT_EXPORT DWORD PGEArcTo(const PGEArcBox*, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEBezier3To(const PGEPoint*, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEBowPath(const PGEArcBox*, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEClearClip(PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEClearImageCache(WORD, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEClip(WORD, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEDotPaint(LONG, LONG, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEEllipsePath(const PGEBox*, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEFanPath(const PGEArcBox*, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEFill(WORD, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEPutImage(const PGEBitmap*, LONG, LONG, LONG, LONG, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEPutImageCache(LONG, LONG, WORD, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEPutImageMask(const PGEBitmap*, LONG, LONG, LONG, LONG, WORD, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGERoundRectPath(LONG, LONG, LONG, LONG, LONG, LONG, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGESetImageCache(WORD, SHORT, SHORT, WORD, const BYTE*, WORD*, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGESetImageCacheInfo(WORD, PGEHANDLE) { return PGE_ERR_PARAM; }
KRT_EXPORT DWORD PGEStroke(PGEHANDLE) { return PGE_ERR_PARAM; }
