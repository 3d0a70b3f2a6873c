// The device-font list: faces of the font directories with their styles.
#include "nt351/ui/common/devfont.h"

#include "platform/outside/tagstore/tagstore.h"

#include "platform/base/globalmem.h"
#include "settings/fontdir.h"
#include "settings/qvcommon.h"

namespace {

constexpr BYTE kDoubleByteCharSet = 255;
constexpr WORD kRegular = 400, kBold = 700;

// Both members point at the caller's variables: the handle may change when the block grows, and
// the next face needs the new one.
struct Adding {
  HGLOBAL* block;
  WORD* count;
};

// Finds or appends the face, then fills in the entry's style. Resizing may move the block, so it
// is unlocked first and locked again for a fresh pointer.
BOOL AddFace(void* ctx, LPCWSTR name, const BYTE* entry) {
  auto* a = static_cast<Adding*>(ctx);
  WCHAR face[QV_DEVFONT_FACE_CHARS] = {};
  // The name is cut to 31 characters before the search, so longer names that agree that far share
  // one entry.
  for (INT i = 0; i < QV_DEVFONT_FACE_CHARS - 1 && name[i]; ++i) face[i] = name[i];
  auto* list = static_cast<PQVDEVFONT>(GlobalLock(*a->block));
  if (list == nullptr) return FALSE;
  INT at = QVDevFontFindName(list, *a->count, face);
  GlobalUnlock(*a->block);
  if (at < 0) {
    // One more entry would wrap the WORD count to 0.
    if (*a->count == 0xFFFF) return FALSE;
    // With 3 faces listed this asks for 4 * 80 = 320 bytes. On failure the old block stays valid
    // and *a->block still names it, so the caller can free it.
    HGLOBAL grown =
        GlobalReAlloc(*a->block, static_cast<SIZE_T>(*a->count + 1) * sizeof(QVDEVFONT), GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (grown == nullptr) return FALSE;
    *a->block = grown;
    at = (*a->count)++;
    list = static_cast<PQVDEVFONT>(GlobalLock(*a->block));
    if (list == nullptr) return FALSE;
    QVWStrcpy(list[at].szFace, face);
    GlobalUnlock(*a->block);
  }
  list = static_cast<PQVDEVFONT>(GlobalLock(*a->block));
  if (list == nullptr) return FALSE;
  QVDEVFONT& f = list[at];
  const WORD id = QVFontDirEntryId(entry);
  const WORD weight = QVFontDirEntryWeight(entry);
  const bool italic = QVFontDirEntryItalic(entry) != FALSE;
  // A repeated face and style overwrites the earlier id, so a card's entry replaces the model's.
  // An entry of another weight, say 500, leaves the face listed but sets no style.
  if (weight == kRegular && !italic) {
    f.wRegularId = id;
  } else if (weight == kBold && !italic) {
    f.dwBold = 1;
    f.wBoldId = id;
  } else if (weight == kRegular) {
    f.dwItalic = 1;
    f.wItalicId = id;
  } else if (weight == kBold) {
    f.dwBold = f.dwItalic = 1;
    f.wBoldItalicId = id;
  }
  GlobalUnlock(*a->block);
  return TRUE;
}

}  // namespace

BOOL QVForEachDirFace(const QVFONTDIRSOURCE* src, INT dirId, QVDIRFACEPROC face, void* ctx) {
  DWORD cb = 0;
  const BYTE* dir = src->load(src->ctx, dirId, &cb);
  if (dir == nullptr) return FALSE;
  // The count is little-endian: bytes 03 00 give 3. Fewer than two bytes count as an empty
  // directory, which is still a success.
  const INT n = cb >= 2 ? static_cast<INT>(dir[0] | dir[1] << 8) : 0;
  BOOL ok = TRUE;
  DWORD p = 2;
  for (INT i = 0; i < n && ok; ++i) {
    const DWORD size = QVFontDirEntrySize(dir, cb, p);
    if (size == 0) break;  // a damaged entry ends the directory
    const BYTE* entry = dir + p;
    p += size;
    if (!src->localised && QVFontDirEntryCharSet(entry) == kDoubleByteCharSet) continue;
    LPWSTR name = QVMultibyteToUnicode(QVFontDirEntryFace(entry, size));
    if (name == nullptr) {
      ok = FALSE;
      break;
    }
    // The name is freed right after the call, so the callback must copy what it keeps.
    ok = face(ctx, name, entry);
    GlobalFree(name);
  }
  src->release(src->ctx, dir);
  return ok;
}

INT _SetDevFont(const QVFONTDIRSOURCE* src, INT dirId, HGLOBAL* block, WORD* count) {
  Adding a{block, count};
  return QVForEachDirFace(src, dirId, AddFace, &a) ? 1 : 0;
}

INT QVBuildDevFontList(const QVFONTDIRSOURCE* src, INT modelId, const INT* cards, INT cardCount, HGLOBAL* block,
                       PQVDEVFONT* list, WORD* count) {
  *block = nullptr;
  *list = nullptr;
  *count = 0;
  // One byte, since a movable block of size 0 could not be locked and AddFace locks it before the
  // first face is added.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 1);
  if (h == nullptr) return 0;
  WORD n = 0;
  bool ok = _SetDevFont(src, modelId, &h, &n) != 0;
  for (INT k = 0; ok && k < cardCount; ++k) ok = _SetDevFont(src, cards[k], &h, &n) != 0;
  auto* fonts = ok ? static_cast<PQVDEVFONT>(GlobalLock(h)) : nullptr;
  if (fonts == nullptr) {
    GlobalFree(h);
    return 0;
  }
  // A face of one style only offers no choice of style.
  for (WORD i = 0; i < n; ++i) {
    // Only the flags go; the ids stay, so QVDevFontSingleStyle can still report the style. A face
    // with bold id 12 alone ends with dwBold 0 and wBoldId 12.
    QVDEVFONT& f = fonts[i];
    const bool regular = f.wRegularId != 0, bold = f.wBoldId != 0, italic = f.wItalicId != 0,
               boldItalic = f.wBoldItalicId != 0;
    if (bold && !regular && !italic && !boldItalic) f.dwBold = 0;
    if (italic && !regular && !bold && !boldItalic) f.dwItalic = 0;
    if (boldItalic && !regular && !bold && !italic) f.dwBold = f.dwItalic = 0;
  }
  *block = h;
  *list = fonts;
  *count = n;
  return 1;
}

void QVFreeDevFontList(HGLOBAL* block, PQVDEVFONT* list, WORD* count) {
  if (*block != nullptr) {
    if (*list != nullptr) GlobalUnlock(*block);
    GlobalFree(*block);
  }
  *block = nullptr;
  *list = nullptr;
  *count = 0;
}

INT QVDevFontFindName(const QVDEVFONT* list, WORD count, LPCWSTR name) {
  if (list == nullptr || name == nullptr) return -1;
  for (WORD i = 0; i < count; ++i)
    if (QVWStrcmp(list[i].szFace, name) == 0) return i;
  return -1;
}

INT QVDevFontFindID(const QVDEVFONT* list, WORD count, WORD id) {
  // 0 marks an absent style and would otherwise match the first face that lacks one.
  if (list == nullptr || id == 0) return -1;
  for (WORD i = 0; i < count; ++i) {
    const QVDEVFONT& f = list[i];
    if (f.wRegularId == id || f.wBoldId == id || f.wItalicId == id || f.wBoldItalicId == id) return i;
  }
  return -1;
}

WORD QVDevFontStyleId(const QVDEVFONT* face, WORD style) {
  const bool bold = (style & QVSTAMP_STYLE_BOLD) != 0, italic = (style & QVSTAMP_STYLE_ITALIC) != 0;
  return bold && italic ? face->wBoldItalicId : bold ? face->wBoldId : italic ? face->wItalicId : face->wRegularId;
}

// Goes by the ids, as QVBuildDevFontList has cleared the flags of such a face. Ids {0, 31, 0, 0}
// give the bold bit and 31; a second non-zero id, or none at all, gives FALSE.
BOOL QVDevFontSingleStyle(const QVDEVFONT* face, WORD* style, WORD* id) {
  const WORD ids[4] = {face->wRegularId, face->wBoldId, face->wItalicId, face->wBoldItalicId};
  const WORD styles[4] = {0, QVSTAMP_STYLE_BOLD, QVSTAMP_STYLE_ITALIC, QVSTAMP_STYLE_BOLD | QVSTAMP_STYLE_ITALIC};
  INT only = -1;
  for (INT i = 0; i < 4; ++i) {
    if (ids[i] == 0) continue;
    if (only >= 0) return FALSE;
    only = i;
  }
  if (only < 0) return FALSE;
  *style = styles[only];
  *id = ids[only];
  return TRUE;
}
