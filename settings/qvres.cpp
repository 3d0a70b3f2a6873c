// Reading the model-data resources: the fetch, the model lookup and the
// paper-geometry helpers.
#include "settings/qvres.h"

#include <cstring>

#include "platform/base/globalmem.h"
#include "platform/base/module.h"
#include "settings/qvcommon.h"

// Shared by all resource reads below; while it is NULL, QVGetResource returns NULL and the helpers
// built on it report failure.
HMODULE hModule = nullptr;

void QVSetModule(HMODULE module) { hModule = module; }

HMODULE QVGetModule(void) { return hModule; }

LPVOID QVCopyResourceBytes(const void* data, DWORD size, QVALLOCPROC alloc) {
  if (data == nullptr || size == 0 || alloc == nullptr) return nullptr;
  LPVOID block = alloc(size);
  if (block != nullptr) std::memcpy(block, data, size);
  return block;
}

namespace {

void* GlobalBlock(DWORD cb) { return GlobalAlloc(GPTR, cb); }

}  // namespace

LPVOID QVGetResource(INT id, INT type) {
  // MAKEINTRESOURCEA carries only 16 bits, so a larger id would be cut down and could name a
  // different resource.
  if (hModule == nullptr || id <= 0 || id > 0xFFFF || type <= 0 || type > 0xFFFF) return nullptr;
  HRSRC info = FindResourceA(hModule, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
  if (info == nullptr) return nullptr;
  const DWORD size = SizeofResource(hModule, info);
  if (size == 0) return nullptr;
  HGLOBAL res = LoadResource(hModule, info);
  const void* data = res != nullptr ? LockResource(res) : nullptr;
  // LockResource points into the loaded module, so callers get a copy that they can free with
  // GlobalFree.
  return QVCopyResourceBytes(data, size, &GlobalBlock);
}

const WORD* QVPoolWords(const void* record, DWORD cbRecord, DWORD poolOffset, INT index, INT words) {
  if (record == nullptr || index < 0 || words < 0) return nullptr;
  // The sum is taken in 64 bits so that a large index cannot wrap past the check. With a pool at
  // 176, index 10 and 2 words, the end is 176 + 12 x 2 = 200, so the record needs at least 200
  // bytes.
  const ULONGLONG end = poolOffset + (static_cast<ULONGLONG>(index) + static_cast<ULONGLONG>(words)) * 2;
  if (end > cbRecord) return nullptr;
  return reinterpret_cast<const WORD*>(static_cast<const BYTE*>(record) + poolOffset) + index;
}

const WORD* QVModelList(const QVMODELINFO* model, DWORD cbModel, INT index, INT words) {
  return QVPoolWords(model, cbModel, QVMODEL_POOL_OFFSET, index, words);
}

INT QVFindModelByName(LPCSTR modelName, const void* (*fetch)(void* ctx, INT id, DWORD* size),
                      void (*release)(void* ctx, const void* record), void* ctx) {
  if (modelName == nullptr) modelName = "";
  const size_t nameLen = std::strlen(modelName);
  constexpr DWORD kNameAt = 4, kNameSize = 32;
  bool missing = false;
  for (INT id = 1; id <= QV_MODEL_COUNT; ++id) {
    DWORD size = 0;
    auto* rec = static_cast<const BYTE*>(fetch(ctx, id, &size));
    if (rec == nullptr) {
      // The search goes on, since a later record may still match; the flag only turns a final "not
      // found" into -1.
      missing = true;
      continue;
    }
    INT found = 0;
    // A record too short to hold the name head counts as unreadable.
    if (size < kNameAt + kNameSize) {
      missing = true;
    } else {
      // The name field is NUL-padded but need not be terminated when it is
      // a full 32 bytes long.
      const char* field = reinterpret_cast<const char*>(rec + kNameAt);
      const size_t fieldLen = strnlen(field, kNameSize);
      // Comparing the lengths first keeps a name that is merely a prefix of the other from
      // matching, and bounds memcmp to the 32-byte field.
      if (fieldLen == nameLen && std::memcmp(field, modelName, nameLen) == 0)
        found = static_cast<SHORT>(rec[2] | (rec[3] << 8));
    }
    // The id was copied into found, so the record can be released before the return; each record
    // fetched is released exactly once.
    release(ctx, rec);
    // The result is the id stored in the record, not the resource id of the loop; a matching
    // record whose stored id is 0 does not end the search.
    if (found != 0) return found;
  }
  return missing ? -1 : 0;
}

namespace {

const void* FetchModel351(void*, INT id, DWORD* size) {
  LPVOID rec = QVGetResource(id, QVRES_MODELINFO);
  *size = rec != nullptr ? static_cast<DWORD>(GlobalSize(rec)) : 0;
  return rec;
}

void ReleaseModel351(void*, const void* rec) { GlobalFree(const_cast<void*>(rec)); }

}  // namespace

INT QVGetPrinterID(LPCSTR modelName) { return QVFindModelByName(modelName, &FetchModel351, &ReleaseModel351, nullptr); }

INT QVGetPaperMMSize(INT paperId, LONG* width, LONG* length) {
  // Answered before any fetch, so "no paper" succeeds even when the resource cannot be read.
  if (paperId == QV_PAPER_NONE) {
    if (width != nullptr) *width = 0;
    if (length != nullptr) *length = 0;
    return 1;
  }
  auto* rows = static_cast<const QVPAPERSIZE*>(QVGetResource(1, QVRES_PAPERSIZE));
  if (rows == nullptr) return -1;
  const SIZE_T n = GlobalSize(const_cast<QVPAPERSIZE*>(rows)) / sizeof(QVPAPERSIZE);
  INT result = -1;
  // Two limits end the walk: the terminating row with paper id 0, and the number of whole rows in
  // the block in case that row is absent.
  for (SIZE_T i = 0; i < n && rows[i].wPaperID != 0; ++i) {
    if (rows[i].wPaperID == paperId) {
      if (width != nullptr) *width = rows[i].wWidth;
      if (length != nullptr) *length = rows[i].wLength;
      result = 1;
      break;
    }
  }
  GlobalFree(const_cast<QVPAPERSIZE*>(rows));
  return result;
}

INT QVOverSizeCore(LONG width, LONG length, LONG maxWidth, LONG maxLength, LONG dpiX, LONG dpiY) {
  if (dpiX <= 0 || dpiY <= 0) return 0;
  // An inch is 254 tenths of a millimetre. A limit of 5100 dots at 600 dpi is 5100 x 254 / 600 =
  // 2159, so a width of 2159 still fits and 2160 is oversize. The product is taken in 64 bits to
  // avoid overflow.
  const LONGLONG maxW = static_cast<LONGLONG>(maxWidth) * 254 / dpiX;
  const LONGLONG maxL = static_cast<LONGLONG>(maxLength) * 254 / dpiY;
  return (maxW < width || maxL < length) ? 1 : 0;
}

INT QVIsOverSizePaper(LONG width, LONG length, const QVMODELINFO* model) {
  if (model == nullptr) return 0;
  return QVOverSizeCore(width, length, model->sMaxWidth, model->sMaxLength, model->sResX, model->sResY);
}

DWORD QVCalculatePower(DWORD selected, DWORD output) {
  auto ratio = [](DWORD sel, DWORD out) -> DWORD {
    // For 2100 enlarged to 2970 this gives 297000 / 2100 = 141. A selected side of 0 gives 0,
    // which the next line raises to 50.
    DWORD r = sel ? out * 100 / sel : 0;
    return r < 50 ? 50 : (r > 200 ? 200 : r);
  };
  // Both ratios are at most 200, so the width ratio stays in the low word and cannot spill into
  // the length ratio.
  return ratio(selected & 0xFFFF, output & 0xFFFF) | ratio(selected >> 16, output >> 16) << 16;
}

namespace {

// Saturates instead of casting, because a plain cast of an out-of-range value could change its
// sign.
LONG ClampRatio(LONGLONG v) {
  if (v > 0x7FFFFFFFLL) return 0x7FFFFFFF;
  if (v < -0x80000000LL) return static_cast<LONG>(-0x80000000LL);
  return static_cast<LONG>(v);
}

}  // namespace

INT QVGetUpRatio(INT orientation, LONG width, LONG length, const LONG* margins, INT pagesPerSheet) {
  (void)orientation;  // the ratio is the same either way round
  if (pagesPerSheet != 2 && pagesPerSheet != 4) return 100;
  const LONGLONG left = margins ? margins[0] : 0, top = margins ? margins[1] : 0;
  const LONGLONG right = margins ? margins[2] : 0, bottom = margins ? margins[3] : 0;
  const LONGLONG mx = left + right, my = top + bottom;
  // w and h are the extents inside the margins; they serve as divisors below, hence the test for
  // zero or less.
  const LONGLONG w = width - mx, h = length - my;
  // A page whose margins leave no extent cannot be divided by.
  if (w <= 0 || h <= 0) return 100;
  LONGLONG a, b;
  // Two pages lie turned, side by side along the sheet's length, so page width is set against half
  // of h and page length against w. For 2100 x 2970 with margins of 50 each, w is 2000 and h is
  // 2870: a = 2770 x 50 / 2000 = 69 and b = 200000 / 2870 = 69.
  if (pagesPerSheet == 2) {
    a = (h - my) * 50 / w;
    b = w * 100 / h;
  } else {
    // Four pages keep the sheet's orientation, two each way, with one margin pair taken off before
    // halving. The same sheet gives a = 1900 x 50 / 2000 = 47 and b = 2770 x 50 / 2870 = 48, and
    // the smaller, 47, fits both ways.
    a = (w - mx) * 50 / w;
    b = (h - my) * 50 / h;
  }
  return ClampRatio(a < b ? a : b);
}

DWORD QVGetAdjustRatio(DWORD length, DWORD target) {
  if (length == 0) return 1000;
  // Truncation keeps the scaled length within the target: 3000 into 2000 gives 666, and 3000 x 666
  // / 1000 = 1998.
  ULONGLONG n = static_cast<ULONGLONG>(target) * 1000 / length;
  while (static_cast<ULONGLONG>(length) * n / 1000 > target && n > 1) --n;
  return n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(n);
}

namespace {

// Offsets inside a device-font metrics resource.
constexpr DWORD kFmAscent = 8;
constexpr DWORD kFmPixHeight = 24;
constexpr DWORD kFmPitch = 26;
constexpr DWORD kFmAvgWidth = 28;
constexpr DWORD kFmFirstChar = 32;
constexpr DWORD kFmLastChar = 33;
constexpr DWORD kFmDefaultChar = 34;
constexpr DWORD kFmWidthTable = 58;

// Builds the value from single bytes, so the offset needs no alignment; the caller must have
// checked that off + 1 lies in the block.
WORD Word(const BYTE* p, DWORD off) { return static_cast<WORD>(p[off] | (p[off + 1] << 8)); }

}  // namespace

INT QVGetStringSize(INT fontId, LPCSTR text, DWORD* width, WORD* height, WORD* ascent) {
  auto* fm = static_cast<const BYTE*>(QVGetResource(fontId, QVRES_FONTMETRICS));
  if (fm == nullptr) return 0;
  const SIZE_T size = GlobalSize(const_cast<BYTE*>(fm));
  // The fixed fields read below all lie before byte 58, so this one test covers them; the width
  // table is checked entry by entry.
  INT ok = size >= kFmWidthTable ? 1 : 0;
  DWORD sum = 0;
  if (ok) {
    const bool proportional = (fm[kFmPitch] & 1) != 0;
    const unsigned first = fm[kFmFirstChar], last = fm[kFmLastChar], def = fm[kFmDefaultChar];
    for (const CHAR* p = text; ok && p != nullptr && *p != 0; ++p) {
      const unsigned c = static_cast<BYTE>(*p);
      // A fixed-pitch font adds the same width for each character and does not touch the width
      // table, so it may lack one.
      if (!proportional) {
        sum += Word(fm, kFmAvgWidth);
        continue;
      }
      // Entries count from the first character, and the default character is used as an entry
      // number as it stands. With first 32, 'A' (65) is entry 33, at byte 58 + 66 = 124.
      const unsigned entry = (c >= first && c <= last) ? c - first : def;
      const SIZE_T off = kFmWidthTable + SIZE_T(entry) * 2;
      // A width table shorter than its character range is a broken font.
      if (off + 2 > size) {
        ok = 0;
        break;
      }
      sum += Word(fm, static_cast<DWORD>(off));
    }
  }
  // Outputs are written only after the whole text has been measured, so a failure leaves them
  // untouched.
  if (ok) {
    if (width != nullptr) *width = sum;
    if (height != nullptr) *height = Word(fm, kFmPixHeight);
    if (ascent != nullptr) *ascent = Word(fm, kFmAscent);
  }
  GlobalFree(const_cast<BYTE*>(fm));
  return ok;
}

PQVTTSENTRY QVGetTTSTable(INT id, DWORD* count) {
  auto* res = static_cast<const BYTE*>(QVGetResource(id, QVRES_TTSTABLE));
  if (res == nullptr) return nullptr;
  const SIZE_T size = GlobalSize(const_cast<BYTE*>(res));
  PQVTTSENTRY table = nullptr;
  const DWORD n = size >= 2 ? Word(res, 0) : 0;
  bool ok = size >= 2;
  if (ok) {
    // At least one byte so that an empty table is still a block.
    table = static_cast<PQVTTSENTRY>(GlobalAlloc(GPTR, n ? n * sizeof(QVTTSENTRY) : 1));
    ok = table != nullptr;
  }
  // The names follow the count word as NUL-terminated ANSI strings, TrueType face then device face
  // for each entry; pos moves from one to the next.
  SIZE_T pos = 2;
  for (DWORD i = 0; ok && i < n; ++i) {
    WCHAR* fields[2] = {table[i].szTTFace, table[i].szDevFace};
    for (WCHAR* field : fields) {
      const BYTE* s = res + pos;
      // The search is limited to the bytes left in the resource, so an unterminated last name is
      // detected rather than read past the end.
      const void* nul = pos < size ? std::memchr(s, 0, size - pos) : nullptr;
      if (nul == nullptr) {  // a name running off the resource
        ok = false;
        break;
      }
      pos += static_cast<const BYTE*>(nul) - s + 1;
      LPWSTR wide = QVMultibyteToUnicode(reinterpret_cast<LPCSTR>(s));
      // Names longer than the 31 characters an entry holds do not fit.
      if (wide == nullptr || QVWStrlen(wide) / 2 > 31) {
        if (wide) GlobalFree(wide);
        ok = false;
        break;
      }
      QVWStrcpy(field, wide);
      GlobalFree(wide);
    }
  }
  GlobalFree(const_cast<BYTE*>(res));
  // One bad name discards the whole table, so the caller never receives a partly filled one.
  if (!ok) {
    if (table) GlobalFree(table);
    return nullptr;
  }
  if (count != nullptr) *count = n;
  return table;
}
