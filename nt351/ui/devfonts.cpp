// setup351's device-font list: the model's faces and those of the font
// cards the settings list, from the directories this DLL carries.
#include "nt351/ui/devfonts.h"

#include "nt351/ui/setup351.h"
#include "platform/base/globalmem.h"
#include "settings/qvcommon.h"

namespace {

// The byte count is the size of the global block found back from the resource pointer. A directory
// that cannot be loaded gives a null pointer with a count of 0.
const BYTE* LoadDir(void*, INT id, DWORD* cb) {
  auto* dir = static_cast<const BYTE*>(QVGetResource(id, QVRES_FONTDIR));
  *cb = dir != nullptr ? static_cast<DWORD>(GlobalSize(GlobalHandle(dir))) : 0;
  return dir;
}

// Takes the pointer LoadDir returned, since the block's handle is recovered from it.
void ReleaseDir(void*, const BYTE* dir) { GlobalFree(GlobalHandle(dir)); }

}  // namespace

QVFONTDIRSOURCE QVFontDirs351(void) { return QVFONTDIRSOURCE{nullptr, LoadDir, ReleaseDir, QVLangIsSupport() > 0}; }

// ids must have room for QV_FONT_CARDS entries. The stored count is clamped first, so a damaged
// record cannot lead the loop outside either array: -2 gives 0 cards.
INT QVFontCardIds(const QVDEVMODE351* pdm, INT* ids) {
  const LONG n = pdm->lFontCardCount < 0 ? 0 : pdm->lFontCardCount > QV_FONT_CARDS ? QV_FONT_CARDS : pdm->lFontCardCount;
  for (LONG k = 0; k < n; ++k) ids[k] = static_cast<INT>(pdm->dwFontCards[k]);
  return static_cast<INT>(n);
}

INT QVDevFontMakeList(PQVDEVFONTCTX ctx) {
  // An incomplete context returns before the free, so a list it still holds stays in place.
  if (ctx == nullptr || ctx->pdm == nullptr || ctx->model == nullptr) return 0;
  QVDevFontFreeList(ctx);
  const QVFONTDIRSOURCE src = QVFontDirs351();
  INT cards[QV_FONT_CARDS];
  const INT n = QVFontCardIds(ctx->pdm, cards);
  return QVBuildDevFontList(&src, ctx->model->sModelID, cards, n, &ctx->hDevFont, &ctx->pDevFont,
                            &ctx->wDevFontCount);
}

void QVDevFontFreeList(PQVDEVFONTCTX ctx) { QVFreeDevFontList(&ctx->hDevFont, &ctx->pDevFont, &ctx->wDevFontCount); }

INT QVDevFontGetPosByName(const QVDEVFONTCTX* ctx, LPCWSTR name) {
  return QVDevFontFindName(ctx->pDevFont, ctx->wDevFontCount, name);
}

INT QVDevFontGetPosByID(const QVDEVFONTCTX* ctx, WORD id) {
  return QVDevFontFindID(ctx->pDevFont, ctx->wDevFontCount, id);
}

// The result points into the context's own list, so it is good only until that list is freed or
// rebuilt.
const QVDEVFONT* QVDevFontGetNameByID(const QVDEVFONTCTX* ctx, WORD id) {
  const INT at = QVDevFontGetPosByID(ctx, id);
  return at < 0 ? nullptr : &ctx->pDevFont[at];
}
