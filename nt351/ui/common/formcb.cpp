// The form-service answers both settings DLLs share.
#include "nt351/ui/common/formcb.h"

#include <cstring>

#include "settings/fontdir.h"

namespace {

constexpr INT kModelTables = 2;  // model tables 1 and 2
constexpr INT kLevelTable = 3;   // distinct command levels kept
constexpr INT kLevelsRead = 16;  // levels read of one model

}  // namespace

// The table needs room for one more than count. The result is the amount to add to count.
INT QVFormSetShortTable(WORD* table, INT count, WORD value) {
  for (INT i = 0; i < count; ++i)
    if (table[i] == value) return 0;
  table[count] = value;
  return 1;
}

INT QVFormCollectCapabilities(INT (*modelOf)(INT table, WORD* modelId, WORD* levels, INT max), INT kind,
                              WORD* models, WORD* levels) {
  WORD modelTable[kModelTables] = {}, levelTable[kLevelTable] = {};
  INT nModels = 0, nLevels = 0;
  for (INT table = 1; table <= kModelTables; ++table) {
    WORD id = 0, own[kLevelsRead] = {};
    const INT n = modelOf(table, &id, own, kLevelsRead);
    if (n < 0) continue;
    if (nModels < kModelTables) nModels += QVFormSetShortTable(modelTable, nModels, id);
    // Levels 3 and 4 from table 1 and 4, 5, 6 from table 2 leave 3, 4, 5: the repeat is skipped
    // and the loop stops at three.
    for (INT k = 0; k < n && k < kLevelsRead && nLevels < kLevelTable; ++k)
      nLevels += QVFormSetShortTable(levelTable, nLevels, own[k]);
  }
  if (kind == 0) {
    if (models) *models = static_cast<WORD>(nModels);
    if (levels) *levels = static_cast<WORD>(nLevels);
  } else if (kind == 1) {
    // Only the entries found are written; the rest of the caller's array keeps its contents.
    if (models) std::memcpy(models, modelTable, nModels * sizeof(WORD));
    if (levels) std::memcpy(levels, levelTable, nLevels * sizeof(WORD));
  }
  return 1;
}

// Works in two lookups: the face name gives a metrics id from a directory, and that id gives the
// metrics that hold the command.
INT QVFormFaceCommand(const QVFORMRES* res, const WORD* dirIds, INT count, const char* face, BOOL vertical,
                      BYTE* cmd) {
  for (INT d = 0; d < count; ++d) {
    DWORD cb = 0;
    auto* dir = static_cast<BYTE*>(res->get(dirIds[d], res->dirType, &cb));
    if (dir == nullptr) continue;
    const DWORD entries = cb >= 2 ? static_cast<DWORD>(dir[0] | dir[1] << 8) : 0;
    WORD metricsId = 0;
    bool found = false;
    for (DWORD p = 2, i = 0; !found && i < entries; ++i) {
      const DWORD size = QVFontDirEntrySize(dir, cb, p);
      if (size == 0) break;  // a damaged entry ends the directory
      const BYTE* entry = dir + p;
      // Without vertical the first entry of that name is taken, whatever its character set.
      if (std::strcmp(QVFontDirEntryFace(entry, size), face) == 0 &&
          (!vertical || entry[QV_FONTDIR_CHARSET_AT] == QV_FONTDIR_VERTICAL)) {
        metricsId = QVFontDirEntryId(entry);
        found = true;
      }
      p += size;
    }
    res->release(dir);
    if (!found) continue;
    DWORD mcb = 0;
    auto* metrics = static_cast<BYTE*>(res->get(metricsId, res->metricsType, &mcb));
    // The first match decides: without metrics or a usable command the result is 0 and later
    // directories are not tried.
    if (metrics == nullptr) return 0;
    QVPFMINFO at{};
    INT got = 0;
    // A command that would leave no room for the terminator is refused and cmd stays unwritten.
    if (QVPFMLocate(metrics, mcb, &at) && at.cmdLength < QV_FORM_COMMAND_BUFFER) {
      std::memcpy(cmd, metrics + at.cmdAt, at.cmdLength);
      cmd[at.cmdLength] = 0;
      got = at.cmdLength;
    }
    res->release(metrics);
    return got;
  }
  return 0;
}
