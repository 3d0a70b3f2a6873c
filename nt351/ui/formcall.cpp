// The exports through which the forms service asks setup351 about the
// printer models while it shows its dialogs and builds form files: the
// models and function levels, the papers with their names and sizes, the
// zoom and layout ranges, a fit ratio, the help file, and the command that
// selects a device font. The answers come from the model-data resources;
// no devmode is involved. Every resource fetched is freed before returning.
#include <cstring>

#include "nt351/ui/common/formcb.h"
#include "nt351/ui/setup351.h"
#include "platform/base/globalmem.h"
#include "settings/devmode.h"
#include "settings/formsinfo.h"
#include "settings/modelwalk.h"
#include "settings/qvcommon.h"
#include "settings/qvres.h"

namespace {

constexpr INT kMaxCardDirs = 64;  // font cards of a model searched
constexpr DWORD kCmdBuffer = QV_FORM_COMMAND_BUFFER;
constexpr BYTE kVerticalCmd[7] = {0x1D, '2', ';', '2', 's', 's', 'F'};
constexpr WORD kNameMissing = 0xFFFF;

// --- model access -------------------------------------------------------------------
// The model record of an id (resource 514, whole head), or NULL.
PQVMODELINFO LoadModel(INT id) {
  auto* m = static_cast<PQVMODELINFO>(QVGetResource(id, QVRES_MODELINFO));
  if (m != nullptr && QVModelSize(m) < sizeof(QVMODELINFO)) {
    GlobalFree(m);
    return nullptr;
  }
  return m;
}

// Word k of a (count, index) list of the model; false outside it.
bool ListWord(const QVMODELINFO* m, INT count, INT index, INT k, WORD* out) {
  if (k < 0 || k >= count) return false;
  const WORD* w = QVModelList(m, QVModelSize(m), index + k, 1);
  if (w == nullptr) return false;
  *out = *w;
  return true;
}

INT PaperCount(const QVMODELINFO* m, bool standardOnly) {
  return standardOnly ? m->sStdPaperCount : m->sStdPaperCount + m->sExtPaperCount;
}

// Length + 1 of a paper's name in the user's language (string 10400 + id,
// 10005 for the user-defined size), or 0 when it cannot be loaded.
INT PaperNameSize(INT paperId) {
  CHAR name[QV_FORM_NAME_SIZE];
  const UINT id = paperId == QV_PAPER_USER ? QVSTR_USER_SIZE_DLG : QVSTR_PAPER_BASE + static_cast<UINT>(paperId);
  const INT n = QVLoadStringA(QVGetModule(), id, name, sizeof name);
  return n > 0 ? n + 1 : 0;
}

// --- the algorithms -----------------------------------------------------------------
// 1 + the longest name of the model's first count papers; kNameMissing when
// a name cannot be loaded.
WORD _GetPaperNameMaxLength(const QVMODELINFO* m, INT count) {
  INT longest = 0;
  for (INT j = 0; j < count; ++j) {
    WORD id;
    if (!QVModelPaper(m, j, &id, nullptr)) return kNameMissing;
    const INT size = PaperNameSize(id);
    if (size == 0) return kNameMissing;
    if (size > longest) longest = size;
  }
  return static_cast<WORD>(longest);
}

// The caller's paper blocks for the model's first count papers, each name
// limited to nameSize bytes; 1 when every block was filled.
INT _GetFormPaper(const QVMODELINFO* m, INT count, INT nameSize, PQVFORMPAPER blocks) {
  if (blocks == nullptr) return 0;
  for (INT j = 0; j < count; ++j) {
    WORD id;
    if (!QVModelPaper(m, j, &id, nullptr) || !QVFormSetPaper(m, id, nameSize, &blocks[j])) return 0;
  }
  return 1;
}

void PutWords(LPVOID out, std::initializer_list<WORD> words) {
  if (out == nullptr) return;
  auto* w = static_cast<WORD*>(out);
  for (WORD v : words) *w++ = v;
}

void* Resource(INT id, INT type, DWORD* size) {
  void* copy = QVGetResource(id, type);
  *size = copy != nullptr ? static_cast<DWORD>(GlobalSize(copy)) : 0;
  return copy;
}
void Release(void* copy) { GlobalFree(copy); }
const QVFORMRES kResources = {&Resource, &Release, QVRES_FONTDIR, QVRES_FONTMETRICS};

// The model's id (its table id) and its function levels.
INT ModelOf(INT table, WORD* modelId, WORD* levels, INT max) {
  PQVMODELINFO m = LoadModel(table);
  if (m == nullptr) return -1;
  *modelId = static_cast<WORD>(table);
  const INT n = QVModelFormLevels(m, levels, max);
  GlobalFree(m);
  return n;
}

}  // namespace

BOOL QVGetDriverConfig(HANDLE hPrinter, LPWSTR path) { return QVReadDriverConfig(hPrinter, path, QV_DRIVER_CONFIG_CHARS); }

INT QVFormDrvSupportCapabilities(LPVOID, INT mode, WORD* models, WORD* levels) {
  return QVFormCollectCapabilities(&ModelOf, mode, models, levels);
}

INT QVFormPrinterSpec(LPVOID, INT mode, INT modelId, LPVOID out) {
  if (mode != 0 && mode != 1) return 1;
  PQVMODELINFO m = LoadModel(modelId);
  if (m == nullptr || out == nullptr) {
    if (m) GlobalFree(m);
    return 0;
  }
  const INT all = PaperCount(m, false), standard = PaperCount(m, true);
  const WORD allName = _GetPaperNameMaxLength(m, all), stdName = _GetPaperNameMaxLength(m, standard);
  INT ok = 1;
  if (mode == 0) {
    PutWords(out, {2, static_cast<WORD>(all), allName, static_cast<WORD>(standard), stdName, 3,
                   static_cast<WORD>(m->sResCount), 1, QV_FORM_MODEL_NAME, static_cast<WORD>(m->sFormLevelCount)});
  } else {
    auto** p = static_cast<LPVOID*>(out);
    PutWords(p[0], {1, 2});
    if (allName == kNameMissing || stdName == kNameMissing ||
        !_GetFormPaper(m, all, allName, static_cast<PQVFORMPAPER>(p[1])) ||
        !_GetFormPaper(m, standard, stdName, static_cast<PQVFORMPAPER>(p[6])))
      ok = 0;
    PutWords(p[2], {2});
    PutWords(p[3], {0, 2, 4});
    PutWords(p[4], {200});
    PutWords(p[5], {50});
    WORD shift;
    for (INT k = 0; p[7] && ListWord(m, m->sResCount, m->sResIndex, k, &shift); ++k)
      static_cast<WORD*>(p[7])[k] = static_cast<WORD>(shift < 16 ? m->sResX >> shift : 0);
    PutWords(p[8], {2});
    if (p[9]) {
      const size_t n = strnlen(m->szModelName, QV_FORM_MODEL_NAME - 1);
      std::memcpy(p[9], m->szModelName, n);
      static_cast<CHAR*>(p[9])[n] = 0;
    }
    if (p[10]) QVModelFormLevels(m, static_cast<WORD*>(p[10]), m->sFormLevelCount);
  }
  GlobalFree(m);
  return ok;
}

SHORT QVFormFitMagnification(const QVFORMPAPER* a, const QVFORMPAPER* b, INT pages) {
  if (pages == 0) {
    if (a == nullptr || b == nullptr) return -1;
    const DWORD selected = a->wPrintWidth | static_cast<DWORD>(a->wPrintLength) << 16;
    const DWORD output = b->wPrintWidth | static_cast<DWORD>(b->wPrintLength) << 16;
    return static_cast<SHORT>(QVCalculatePower(selected, output) & 0xFFFF);
  }
  if (a == nullptr) return -1;
  const LONG mx = (static_cast<LONG>(a->wWidth) - a->wPrintWidth) / 2;
  const LONG my = (static_cast<LONG>(a->wLength) - a->wPrintLength) / 2;
  const LONG margins[4] = {mx, my, mx, my};
  const INT code = pages == 2 ? 2 : pages == 4 ? 4 : 0;
  return static_cast<SHORT>(QVGetUpRatio(1, a->wWidth, a->wLength, margins, code));
}

INT QVFormHelpFile(LPVOID, LPVOID, LPSTR buffer) {
  LPSTR ansi = QVUnicodeToMultibyte(QV_HELP_FILE);
  if (ansi == nullptr || buffer == nullptr) {
    if (ansi) GlobalFree(ansi);
    return 0;
  }
  std::strcpy(buffer, ansi);
  GlobalFree(ansi);
  return 1;
}

SHORT QVFormService(INT mode, LPCSTR modelName, LPSTR buffer) {
  if (mode != 0 && mode != 1) return 0;
  const INT id = modelName != nullptr ? QVGetPrinterID(modelName) : 0;
  if (id < 1) return 0;
  PQVMODELINFO m = LoadModel(id);
  if (m == nullptr) return 0;
  SHORT result = 0;
  if (mode == 0) {
    result = m->sOverlayLevel == 2 ? static_cast<SHORT>(m->wFormService) : 0;
  } else if (buffer != nullptr && std::memchr(buffer, 0, kCmdBuffer) != nullptr) {
    // The face name ends inside the buffer the caller must provide.
    const bool vertical = buffer[0] == '@';
    const char* face = vertical ? buffer + 1 : buffer;
    BYTE cmd[kCmdBuffer];
    // The model's own directory, then its cards' in list order.
    WORD dirs[1 + kMaxCardDirs] = {static_cast<WORD>(id)};
    INT n = 1;
    for (WORD card; n <= kMaxCardDirs && QVModelPair(m, m->sFontCardCount, m->sFontCardIndex, n - 1, &card, nullptr);)
      dirs[n++] = card;
    INT length = QVFormFaceCommand(&kResources, dirs, n, face, vertical ? TRUE : FALSE, cmd);
    if (length > 0 && vertical) {
      std::memcpy(cmd, kVerticalCmd, sizeof kVerticalCmd);
      if (length < static_cast<INT>(sizeof kVerticalCmd)) {
        length = sizeof kVerticalCmd;
        cmd[length] = 0;
      }
    }
    if (length > 0) std::memcpy(buffer, cmd, static_cast<size_t>(length) + 1);
    result = static_cast<SHORT>(length);
  }
  GlobalFree(m);
  return result;
}
