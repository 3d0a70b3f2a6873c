// What the forms service asks setup40 about its models: the models and
// command levels, each model's papers with their names and sizes, its
// resolutions and limits, a fit ratio, the help file and the command that
// selects a device font; and the overlay-file helpers. The answers come
// from the NT 4.0 resource set; every copy is freed before returning.
#include <cstring>

#include "nt351/ui/common/formcb.h"
#include "nt40/ui/form40.h"
#include "platform/base/file.h"
#include "platform/base/handles.h"
#include "settings/nt40/qvsvc40.h"
#include "settings/qvres.h"

namespace {

// Answers the forms service in two steps: kind 0 reports how many items there are and how long
// their names get, and kind 1 fills buffers the caller provides. Both steps choose papers through
// LimitsOf and Listed, so the counts and the filled entries agree only while they share that
// filter. The model is loaded from its resource for a query and freed at the end, after everything
// needed has been copied out. QVFormService looks up fonts through kResources, and QVFormConfirm
// turns the question round and asks the service about a devmode's form.
constexpr BYTE kOverlayFlag = 0x40, kOverlayKindA = 0x80, kOverlayKindB = 0x10;
constexpr BYTE kVerticalCmd[] = {0x1D, '2', ';', '2', 's', 's', 'F'};
constexpr INT kMaxCardDirs = 64;
constexpr INT kNameChars = 64;

PQVMODELINFO40 Model(INT id) { return QVGetModelInfo40(QVModule40(), id); }

// The callback through which QVFormCollectCapabilities reads one model; -1 tells it that the id
// has no model.
INT ModelOf(INT table, WORD* modelId, WORD* levels, INT max) {
  PQVMODELINFO40 m = Model(table);
  if (m == nullptr) return -1;
  *modelId = m->wModelId;
  const INT n = QVCopyCommandLevels(m, levels, max);
  QV40Free(m);
  return n;
}

void* Resource(INT id, INT type, DWORD* size) {
  void* copy = QVGetResource(QVModule40(), id, type);
  *size = copy != nullptr ? static_cast<DWORD>(QV40Size(copy)) : 0;
  return copy;
}
void Release(void* copy) { QV40Free(copy); }
// Pairs the loader with its release function, so that copies made by Resource are given back
// through QV40Free.
const QVFORMRES kResources = {&Resource, &Release, QV40RES_FONTDIR, QV40RES_FONTMETRICS};

// Limits of the papers a form may be made for, 0.1 mm.
struct Limits {
  LONG minW, maxW, minL, maxL;
};
Limits LimitsOf(const QVMODELINFO40* m) {
  // Converts dots to 0.1 mm, with 254 of those to the inch: 2550 dots at 300 dots per inch give
  // 2550 * 254 / 300 = 2159, or 215.9 mm. A resolution of 0 is replaced by 1 to avoid dividing by
  // zero.
  const LONG dx = m->wResX ? m->wResX : 1, dy = m->wResY ? m->wResY : 1;
  return {m->wMinWidth * 254 / dx, m->wMaxWidth * 254 / dx, m->wMinLength * 254 / dy, m->wMaxLength * 254 / dy};
}

// Whether paper id takes part in the list of the kind (1: within the
// limits, without the user-defined size).
bool Listed(const QVPAPERTABLE40* table, const Limits& lim, WORD id, INT kind) {
  if (kind != 1) return true;
  if (id == QV40_FORM_USER) return false;
  WORD w = 0, l = 0;
  // A paper without a readable size cannot be measured against the limits and stays in the list.
  if (!QVGetPaperMMSize(id, table, &w, &l)) return true;
  return w >= lim.minW && w <= lim.maxW && l >= lim.minL && l <= lim.maxL;
}

// The number of papers of the kind and their longest ANSI name; -1 when
// the paper table, a name or a conversion fails.
INT GetPaperNameMaxLength(const QVMODELINFO40* m, INT* count, INT kind) {
  *count = 0;
  PQVPAPERTABLE40 table = QVGetPaperTable40(QVModule40());
  const WORD* ids = QV40ModelList(m, m->wPaperIndex, m->wPaperCount, 1);
  // A missing id list is a failure only if the model claims to have papers; a model with none
  // gives a count and length of 0.
  if (table == nullptr || (m->wPaperCount && ids == nullptr)) {
    QV40Free(table);
    return -1;
  }
  const Limits lim = LimitsOf(m);
  const BOOL english = QV40Svc()->langIsSupportString() ? FALSE : TRUE;
  INT longest = 0;
  for (INT k = 0; k < m->wPaperCount; ++k) {
    if (!Listed(table, lim, ids[k], kind)) continue;
    WCHAR name[kNameChars] = {};
    WORD w = 0, l = 0;
    // A paper without a size entry is listed under the general user-size name, so it still counts
    // towards the longest name.
    const INT n = QVGetPaperMMSize(ids[k], table, &w, &l)
                      ? QVGetPaperNameString(QVModule40(), ids[k], table, name, kNameChars, english)
                      : QVLoadString(QVModule40(), QV40_STR_USER_SIZE, name, kNameChars, english);
    LPSTR ansi = n > 0 ? QVUnicodeToMultibyte40(name) : nullptr;
    if (ansi == nullptr) {
      QV40Free(table);
      return -1;
    }
    // The length is in bytes of the converted name, not in characters, because the service's
    // buffers are sized in bytes. The terminator is not included.
    const INT len = static_cast<INT>(std::strlen(ansi));
    QV40Free(ansi);
    if (len > longest) longest = len;
    ++*count;
  }
  QV40Free(table);
  return longest;
}

// The papers of the kind into consecutive entries, names of at most
// nameSize bytes; FALSE at the first that fails.
BOOL GetFormPaper(const QVMODELINFO40* m, PQVFORMPAPER40 entries, INT kind, INT nameSize) {
  // A target the caller left out is no failure: nothing is written and the rest of the request
  // goes on.
  if (entries == nullptr) return TRUE;
  PQVPAPERTABLE40 table = QVGetPaperTable40(QVModule40());
  const WORD* ids = QV40ModelList(m, m->wPaperIndex, m->wPaperCount, 1);
  BOOL ok = table != nullptr && (m->wPaperCount == 0 || ids != nullptr);
  const Limits lim = LimitsOf(m);
  INT at = 0;
  for (INT k = 0; ok && k < m->wPaperCount; ++k) {
    if (!Listed(table, lim, ids[k], kind)) continue;
    // at moves only for listed papers, so the entries have no holes and their number equals the
    // count GetPaperNameMaxLength gives for the same kind.
    ok = QVFormSetPaper(QVModule40(), m, ids[k], nameSize, &entries[at++]);
  }
  QV40Free(table);
  return ok;
}

void PutWords(LPVOID out, std::initializer_list<WORD> words) {
  // A null target is skipped; otherwise the caller must provide room for all the words.
  if (out == nullptr) return;
  auto* w = static_cast<WORD*>(out);
  for (WORD v : words) *w++ = v;
}

}  // namespace

BOOL QVFormDrvSupportCapabilities(LPVOID, INT kind, WORD* models, WORD* levels) {
  return QVFormCollectCapabilities(&ModelOf, kind, models, levels);
}

BOOL QVFormPrinterSpec(LPVOID, INT kind, INT modelId, LPVOID out) {
  PQVMODELINFO40 m = Model(modelId);
  if (m == nullptr) return FALSE;
  INT all = 0, limited = 0;
  // Both lists are measured for either kind of request, since kind 1 needs the name lengths to
  // size its entries.
  const INT allName = GetPaperNameMaxLength(m, &all, 0), limitedName = GetPaperNameMaxLength(m, &limited, 1);
  BOOL ok = allName >= 0 && limitedName >= 0;
  // With this flag half of the model's resolution entries are reported, so 4 entries give 2.
  const INT resolutions = (m->bFlagsB & QV40B_CLASS_RES) ? m->wResCount / 2 : m->wResCount;
  if (ok && kind == 0) {
    // Ten words, which make up the 20-byte summary. The name lengths leave out the terminator that
    // kind 1 adds.
    PutWords(out, {2, static_cast<WORD>(all), static_cast<WORD>(allName), static_cast<WORD>(limited),
                   static_cast<WORD>(limitedName), 3, static_cast<WORD>(resolutions), 1, QV40_FORM_MODEL_NAME,
                   m->wCmdLevelCount});
  } else if (ok && kind == 1 && out != nullptr) {
    auto** p = static_cast<LPVOID*>(out);
    PutWords(p[0], {1, 2});
    // The name size counts the terminator, so that the longest name fits.
    ok = GetFormPaper(m, static_cast<PQVFORMPAPER40>(p[1]), 0, allName + 1) &&
         GetFormPaper(m, static_cast<PQVFORMPAPER40>(p[6]), 1, limitedName + 1);
    PutWords(p[2], {2});
    PutWords(p[3], {0, 2, 4});
    PutWords(p[4], {200});
    PutWords(p[5], {50});
    const WORD* res = QV40ModelList(m, m->wResIndex, m->wResCount, 4);
    for (INT k = 0, at = 0; p[7] != nullptr && res != nullptr && k < m->wResCount; ++k)
      if (res[4 * k + 2] == 0) static_cast<WORD*>(p[7])[at++] = res[4 * k + 1];
    PutWords(p[8], {2});
    if (p[9] != nullptr) {
      // At most 31 bytes are copied, which leaves the last of the 32 for the terminator.
      const size_t n = strnlen(m->szModelName, QV40_FORM_MODEL_NAME - 1);
      std::memcpy(p[9], m->szModelName, n);
      static_cast<CHAR*>(p[9])[n] = 0;
    }
    INT n = 0;
    const WORD* levels = QVFormCommandLevels(m, &n);
    if (p[10] != nullptr && levels != nullptr) std::memcpy(p[10], levels, static_cast<size_t>(n) * sizeof(WORD));
  }
  QV40Free(m);
  return ok;
}

DWORD QVFormFitMagnification(const SHORT* a, const SHORT* b, INT layout) {
  if (layout == 0) {
    if (a == nullptr || b == nullptr) return QV40_FIT_NONE;
    auto pack = [](SHORT w, SHORT l) {
      // Width goes into the low half and length into the high half. The casts through WORD keep a
      // negative width from spreading its sign bits into the length.
      return static_cast<DWORD>(static_cast<WORD>(w)) | static_cast<DWORD>(static_cast<WORD>(l)) << 16;
    };
    return QVCalculatePower(pack(a[2], a[3]), pack(b[2], b[3]));
  }
  if (a == nullptr) return QV40_FIT_NONE;
  // Only layouts 2 and 4 name a page count; others pass 0 on to QVGetUpRatio.
  const INT pages = layout == 2 ? 2 : layout == 4 ? 4 : 0;
  // The difference between the outer and inner size is split evenly over both sides: 2100 and 2000
  // give margins of 50 each.
  const LONG mx = (static_cast<LONG>(a[0]) - a[2]) / 2, my = (static_cast<LONG>(a[1]) - a[3]) / 2;
  const LONG margins[4] = {mx, my, mx, my};
  return static_cast<DWORD>(QVGetUpRatio(1, a[0], a[1], margins, pages));
}

BOOL QVFormHelpFile(LPVOID, INT language, LPSTR out) {
  LPSTR ansi = QVUnicodeToMultibyte40(language == 1 ? u"setup40e.HLP" : u"setup40.HLP");
  if (ansi == nullptr || out == nullptr) {
    QV40Free(ansi);
    return FALSE;
  }
  // The copy is not bounded, so out needs at least 13 bytes for the longer name with its
  // terminator.
  std::strcpy(out, ansi);
  QV40Free(ansi);
  return TRUE;
}

SHORT QVFormService(INT service, LPCSTR modelName, LPSTR text) {
  if (modelName == nullptr || (service != 0 && service != 1)) return 0;
  const INT id = QVGetPrinterID(QVModule40(), modelName);
  if (id < 1) return 0;
  PQVMODELINFO40 m = Model(id);
  if (m == nullptr) return 0;
  SHORT result = 0;
  if (service == 0) {
    const BYTE a = m->bFlagsA;
    // The word is given only when the overlay flag is joined by one of the two kind flags: 0xC0 or
    // 0x50 passes, while 0x40 alone gives 0.
    result = (a & kOverlayFlag) && (a & (kOverlayKindA | kOverlayKindB)) ? static_cast<SHORT>(m->wFormService) : 0;
  } else if (text != nullptr && std::memchr(text, 0, QV_FORM_COMMAND_BUFFER) != nullptr) {
    const bool vertical = text[0] == '@';
    const char* face = vertical ? text + 1 : text;
    // The model's own directory, then its cards' in list order.
    WORD dirs[1 + kMaxCardDirs] = {m->wModelId};
    INT n = 1;
    const WORD* cards = QV40ModelList(m, m->wFontCardIndex, m->wFontCardCount, 3);
    // n starts at 1 for the model's own directory, so the limit lets 64 cards fill places 1 to 64
    // of the 65 and drops any beyond that.
    for (INT k = 0; cards != nullptr && k < m->wFontCardCount && n <= kMaxCardDirs; ++k) dirs[n++] = cards[3 * k];
    BYTE cmd[QV_FORM_COMMAND_BUFFER];
    INT length = QVFormFaceCommand(&kResources, dirs, n, face, vertical ? TRUE : FALSE, cmd);
    // The face is looked up first even for the vertical variant, so an unknown face still gives 0.
    // Only a face that was found has its command replaced by the fixed one.
    if (length > 0 && vertical) {
      std::memcpy(cmd, kVerticalCmd, sizeof kVerticalCmd);
      length = sizeof kVerticalCmd;
      cmd[length] = 0;
    }
    // Copied only when it fits the buffer with its terminator.
    if (length > 0 && length < QV_FORM_COMMAND_BUFFER) {
      std::memcpy(text, cmd, static_cast<size_t>(length) + 1);
      result = static_cast<SHORT>(length);
    }
  }
  QV40Free(m);
  return result;
}

INT QVFormConfirm(HANDLE module, HWND hwnd, HANDLE hPrinter, const QVDEVMODE40* pdm, const QVMODELINFO40* model) {
  PQVFORMPINFO40 info = QVFormPageRecord(module, model, pdm);
  if (info == nullptr) return 0;
  WCHAR wide[MAX_PATH] = {};
  // Without a configuration path the service is not asked and the answer is 0. Both the path and
  // the page record are released whatever the answer was.
  LPSTR config = QVGetDriverConfig(hPrinter, wide) ? QVUnicodeToMultibyte40(wide) : nullptr;
  const INT ok =
      config != nullptr && QVCallSetFormConfirm40(hPrinter, hwnd, info, config, pdm->ovlForm, pdm->ovlKind) == 1 ? 1
                                                                                                                : 0;
  QV40Free(config);
  QVFormDeletePInfo(info);
  return ok;
}
