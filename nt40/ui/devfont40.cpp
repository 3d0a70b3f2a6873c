// setup40's device-font list: the model's faces and those of the installed
// font cards, from the directories this DLL carries.
#include "nt40/ui/stamp40.h"
#include "settings/nt40/qvsvc40.h"
#include "settings/qvcommon.h"

namespace {

// Load half of a directory source: the block comes from this module's resources, and its byte
// count is read from the block's own size, not from the resource.
const BYTE* LoadDir(void*, INT id, DWORD* cb) {
  auto* dir = static_cast<const BYTE*>(QVGetResource(QVModule40(), id, QV40RES_FONTDIR));
  *cb = QV40Size(const_cast<BYTE*>(dir));
  return dir;
}

void ReleaseDir(void*, const BYTE* dir) { QV40Free(const_cast<BYTE*>(dir)); }

}  // namespace

QVFONTDIRSOURCE QVFontDirs40(BOOL localised) { return QVFONTDIRSOURCE{nullptr, LoadDir, ReleaseDir, localised}; }

BOOL QVDevFontMakeList(PQVUIDATA r) {
  if (r == nullptr || r->pModel == nullptr) return FALSE;
  // The old list goes before the new one is built, so when the build fails the record holds a null
  // handle and pointer, not a stale list.
  QVDevFontFreeList(r);
  const QVFONTDIRSOURCE src = QVFontDirs40(QVLangIsSupport() > 0);
  // The sizeof operands are not evaluated, so this line is sound even with a null pProperty; that
  // case leaves n at 0 and the list gets no card faces.
  INT cards[sizeof r->pProperty->fontCards / sizeof r->pProperty->fontCards[0]] = {};
  INT n = 0;
  if (r->pProperty != nullptr)
    for (; n < r->pProperty->fontCardCount && n < static_cast<INT>(sizeof cards / sizeof cards[0]); ++n)
      cards[n] = r->pProperty->fontCards[n];
  HGLOBAL block = nullptr;
  PQVDEVFONT list = nullptr;
  WORD count = 0;
  if (!QVBuildDevFontList(&src, r->pModel->wModelId, cards, n, &block, &list, &count)) return FALSE;
  r->hFontList = block;
  r->pFontList = list;
  r->wFontCount = count;
  return TRUE;
}

void QVDevFontFreeList(PQVUIDATA r) {
  HGLOBAL block = r->hFontList;
  auto list = static_cast<PQVDEVFONT>(r->pFontList);
  QVFreeDevFontList(&block, &list, &r->wFontCount);
  r->hFontList = nullptr;
  r->pFontList = nullptr;
}

INT QVDevFontGetPosByName(const QVUIDATA* r, LPCWSTR face) {
  return QVDevFontFindName(static_cast<const QVDEVFONT*>(r->pFontList), r->wFontCount, face);
}

// The result points into the record's list block, so it holds only until the list is freed or made
// again.
const QVDEVFONT* QVDevFontGetNameByID(const QVUIDATA* r, WORD id) {
  const INT at = QVDevFontFindID(static_cast<const QVDEVFONT*>(r->pFontList), r->wFontCount, id);
  return at < 0 ? nullptr : &static_cast<const QVDEVFONT*>(r->pFontList)[at];
}

// Reads the directories afresh and needs no list made beforehand. Only the model's directory
// follows dwLocalised; the cards' directories are asked for as localised.
void QVForEachPrinterFace(const QVUIDATA* r, QVDIRFACEPROC face, void* ctx) {
  const QVFONTDIRSOURCE model = QVFontDirs40(r->dwLocalised == 1), card = QVFontDirs40(TRUE);
  QVForEachDirFace(&model, r->pModel->wModelId, face, ctx);
  const QVDEVPROPERTY* prop = r->pProperty;
  const WORD cards = prop == nullptr ? 0 : prop->fontCardCount;
  for (WORD d = 0; d < cards && d < sizeof prop->fontCards / sizeof prop->fontCards[0]; ++d)
    QVForEachDirFace(&card, prop->fontCards[d], face, ctx);
}
