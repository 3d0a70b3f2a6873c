// The device property record: default, reading and conversion of the
// stored forms, validation against the model and the form base.
#include <cstring>

#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvprop40.h"
#include "settings/nt40/qvsvc40.h"
#include "platform/spooler/spooler.h"
#include "settings/qvcommon.h"

namespace {

const WORD kPanelDefaults[6] = {0, 9, 60, 0, 1, 0};

// Only the two layouts that QVMergeOldProperty converts take these values; a record it copies
// whole keeps its own panel words.
void PanelDefaults(PQVDEVPROPERTY p) {
  std::memcpy(p->panelWords, kPanelDefaults, sizeof kPanelDefaults);
  std::memset(p->panelValues, 0, sizeof p->panelValues);
}

// The entry's wSource is left alone, so the source stays listed with form id 0 and the "no
// assignment" text. The English string is loaded only when langIsSupport reports no support.
void NoAssignment(HANDLE module, QVPROPSOURCE* e) {
  e->wFormId = 0;
  const BOOL english = QV40Svc()->langIsSupport() ? FALSE : TRUE;
  QVLoadString(module, QV40_STR_NO_ASSIGNMENT, e->szFormName, 32, english);
}

// Reads low byte first, one byte at a time, so the offset needs no alignment: bytes 0A 01 give
// 0x10A.
WORD Word(const BYTE* p, DWORD off) { return static_cast<WORD>(p[off] | (p[off + 1] << 8)); }

bool IsVersion110To203(WORD v) {
  return v == 0x10A || v == 0x10B || v == 0x114 || v == 0x200 || v == 0x201 || v == 0x203;
}

}  // namespace

// Sets the duplex bit when the model has the unit as standard and it can be fitted; it never
// clears a bit already set.
void QVLocGetDefProperty(PQVDEVPROPERTY prop, const QVMODELINFO40* model) {
  if ((model->bFlagsA & QV40A_DUPLEX_STD) && (model->wDuplexFit & 1)) prop->unitFlags |= QV40_UNIT_DUPLEX;
}

// The record is built in a local and assigned at the end, so a missing or short resource leaves
// prop untouched.
void QVGetDefProperty(HANDLE module, PQVDEVPROPERTY prop, const QVMODELINFO40* model, const QVFORMBASE40* formBase) {
  if (prop == nullptr || model == nullptr) return;
  auto* res = static_cast<const QVDEVPROPERTY*>(QVGetResource(module, model->wModelId, QV40RES_PROPERTY));
  if (res == nullptr) return;
  if (QV40Size(const_cast<QVDEVPROPERTY*>(res)) < sizeof(QVDEVPROPERTY)) {
    QV40Free(const_cast<QVDEVPROPERTY*>(res));
    return;
  }
  QVDEVPROPERTY p;
  std::memset(&p, 0, sizeof p);
  p.version = QV40_PROPERTY_VERSION;
  p.modelId = model->wModelId;
  p.fontCardSlots = model->wFontCardSlots;
  p.memoryInstalled = res->memoryInstalled;
  p.memoryTotal = res->memoryTotal;
  p.sourceCount = static_cast<WORD>(model->wOptSrcCount + model->wStdSrcCount);
  WORD n = 0;
  for (INT k = 0; k < model->wStdSrcCount && n < QV40_PROPERTY_SOURCES; ++k) {
    const QVSOURCE40* s = QV40ModelSource(model, FALSE, k);
    if (s == nullptr) break;
    // The automatic source takes no table entry, so n can fall behind k.
    if (s->wSource == QV40_SOURCE_AUTO) continue;
    QVPROPSOURCE& e = p.sources[n++];
    e.wSource = s->wSource;
    // Only the model's default source starts with a paper, and only if the form base can name it;
    // that lookup also fills in the entry's name.
    if (s->wSource == model->wDefSource && QVGetFormName(model->wDefPaper, formBase, e.szFormName))
      e.wFormId = model->wDefPaper;
    else
      NoAssignment(module, &e);
  }
  // This counts the entries filled, while sourceCount counts every standard and optional source of
  // the model, the automatic one included.
  p.sourceEntryCount = n;
  std::memcpy(p.printerName, res->printerName, QV40_PANEL_SIZE);
  p.word844 = 1;
  QVLocGetDefProperty(&p, model);
  *prop = p;
  QV40Free(const_cast<QVDEVPROPERTY*>(res));
}

BOOL QVGetPrinterData(HANDLE hPrinter, PQVDEVPROPERTY prop) {
  if (prop == nullptr) return FALSE;
  const QV40SERVICES* svc = QV40Svc();
  BYTE probe[4];
  DWORD type = 0, needed = 0;
  // The first call uses a four-byte probe just to learn the size, so ERROR_MORE_DATA is an
  // expected answer. A size of 0 counts as nothing stored.
  const DWORD rc = svc->getPrinterData(hPrinter, const_cast<LPWSTR>(QV40_REG_PROPERTY), &type, probe, sizeof probe,
                                       &needed);
  if ((rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) || needed == 0) return FALSE;
  auto* data = static_cast<BYTE*>(QV40Alloc(needed));
  if (data == nullptr) return FALSE;
  DWORD got = 0;
  if (svc->getPrinterData(hPrinter, const_cast<LPWSTR>(QV40_REG_PROPERTY), &type, data, needed, &got) !=
      ERROR_SUCCESS) {
    QV40Free(data);
    return FALSE;
  }
  // The second call's count is capped at the allocation, so the merge never reads past the buffer.
  QVMergeOldProperty(prop, data, got < needed ? got : needed);
  QV40Free(data);
  return TRUE;
}

INT QVMergeOldProperty(PQVDEVPROPERTY prop, const void* stored, DWORD storedSize) {
  // The stored bytes in a zeroed image of the largest layout: whatever a
  // short value lacks reads as 0.
  BYTE s[QV40_PROPERTY_SIZE] = {};
  if (stored != nullptr) std::memcpy(s, stored, storedSize < sizeof s ? storedSize : sizeof s);
  QVDEVPROPERTY p;
  std::memset(&p, 0, sizeof p);
  // This layout is known by its size alone, because its first word is the model id and not a
  // version. It must be tested before the version check, which would misread that word.
  if (storedSize == QV40_PROPERTY_SIZE_100) {
    p.modelId = Word(s, 0);
    p.fontCardCount = Word(s, 2);
    std::memcpy(p.fontCards, s + 4, sizeof p.fontCards);
    p.fontCardSlots = Word(s, 14);
    std::memcpy(&p.memoryInstalled, s + 16, 4);
    std::memcpy(&p.memoryTotal, s + 20, 4);
    p.optSourceCount = Word(s, 24);
    std::memcpy(p.optSources, s + 26, sizeof p.optSources);
    p.sourceCount = Word(s, 36);
    p.sourceEntryCount = Word(s, 38);
    std::memcpy(p.sources, s + 40, sizeof p.sources);
    p.unitFlags = Word(s, 720);
    p.word844 = Word(s, 722);
    p.word846 = Word(s, 724);
    p.version = QV40_PROPERTY_VERSION;
    PanelDefaults(&p);
  } else if (storedSize >= 2 && IsVersion110To203(Word(s, 0))) {
    // From byte 2 up to optTrayCount these versions share the current offsets, so one block copy
    // does. The two words at 824 and 826 have moved and are fetched separately.
    std::memcpy(reinterpret_cast<BYTE*>(&p) + 2, s + 2, offsetof(QVDEVPROPERTY, optTrayCount) - 2);
    p.version = QV40_PROPERTY_VERSION;
    p.word844 = Word(s, 824);
    p.word846 = Word(s, 826);
    PanelDefaults(&p);
  } else {
    // Any other size or version is taken as the current layout; with nothing stored this gives an
    // all-zero record.
    std::memcpy(&p, s, sizeof p);
  }
  *prop = p;
  return 1;
}

void QVValidateOPSList(const QVMODELINFO40* model, PQVDEVPROPERTY prop) {
  if (prop->optSourceCount == 0 || model->wOptSrcCount == 0) {
    prop->optSourceCount = 0;
    return;
  }
  // Duplicates and sources the model lacks are dropped and the rest closed up. The loop looks
  // through all five slots until the limit is met: with ids 3, 3, 5 and a limit of 2, the second 3
  // is skipped and 5 still gets in.
  const WORD limit = prop->optSourceCount < model->wOptSrcCount ? prop->optSourceCount : model->wOptSrcCount;
  WORD kept[5] = {};
  WORD n = 0;
  for (INT i = 0; i < 5 && n < limit; ++i) {
    const WORD id = prop->optSources[i];
    bool dup = false;
    for (WORD j = 0; j < n; ++j) dup = dup || kept[j] == id;
    if (dup) continue;
    bool known = false;
    for (INT k = 0; k < model->wOptSrcCount && !known; ++k) {
      const QVSOURCE40* s = QV40ModelSource(model, TRUE, k);
      known = s != nullptr && s->wSource == id;
    }
    if (known) kept[n++] = id;
  }
  std::memcpy(prop->optSources, kept, sizeof kept);
  prop->optSourceCount = n;
}

void QVValidateOFCList(const QVMODELINFO40* model, PQVDEVPROPERTY prop) {
  prop->fontCardSlots = model->wFontCardSlots;
  // A card entry is three words, of which only the first, the id, is compared below.
  const WORD* cards = QV40ModelWords(model, model->wFontCardIndex, model->wFontCardCount * 3);
  if (prop->fontCardCount == 0 || model->wFontCardSlots == 0 || model->wFontCardCount == 0 || cards == nullptr) {
    std::memset(prop->fontCards, 0, sizeof prop->fontCards);
    prop->fontCardCount = 0;
    return;
  }
  WORD count = prop->fontCardCount < model->wFontCardSlots ? prop->fontCardCount : model->wFontCardSlots;
  // The fontCards array has five slots, whatever the model or the stored count says.
  if (count > 5) count = 5;
  WORD valid = 0;
  // An unknown card is zeroed in its own slot and the others do not move up, unlike the optional
  // sources. The new count is therefore the number of known cards found, not the end of a packed
  // list.
  for (WORD i = 0; i < count; ++i) {
    const WORD id = prop->fontCards[i];
    if (id == 0) continue;
    bool known = false;
    for (INT k = 0; k < model->wFontCardCount && !known; ++k) known = cards[3 * k] == id;
    if (known)
      ++valid;
    else
      prop->fontCards[i] = 0;
  }
  prop->fontCardCount = valid;
}

void QVValidateMemory(const QVMODELINFO40* model, PQVDEVPROPERTY prop) {
  const WORD* mem = QV40ModelWords(model, model->wMemIndex, model->wMemCount * 2);
  for (INT k = 0; mem != nullptr && k < model->wMemCount; ++k) {
    DWORD kb;
    // Each size is a 32-bit value in a list of words, so entry 3 lies in words 6 and 7. It is
    // copied out because the list is only word-aligned.
    std::memcpy(&kb, mem + 2 * k, 4);
    if (kb == prop->memoryInstalled) return;
  }
  // Reached when the model lists no sizes or none equals the stored one.
  prop->memoryInstalled = model->dwDefMemory;
}

void QVLocValidateProperty(const QVMODELINFO40* model, PQVDEVPROPERTY prop, const QVFORMBASE40* formBase) {
  (void)model;
  (void)formBase;
  // Every unit bit except duplex is dropped.
  prop->unitFlags &= QV40_UNIT_DUPLEX;
}

void QVValidateProperty(HANDLE module, const QVMODELINFO40* model, PQVDEVPROPERTY prop, HANDLE hPrinter,
                        const QVFORMBASE40* formBase) {
  (void)hPrinter;
  if (model == nullptr || prop == nullptr) return;
  // The optional sources must be settled first: the walk below takes its length from
  // optSourceCount, and QVSupportSource is handed the same record.
  QVValidateOPSList(model, prop);
  QVValidateOFCList(model, prop);
  QVValidateMemory(model, prop);
  prop->sourceCount = static_cast<WORD>(model->wOptSrcCount + model->wStdSrcCount);
  const DWORD walk = static_cast<DWORD>(prop->optSourceCount) + model->wStdSrcCount;
  WORD kept = 0;
  if (walk >= 1) {
    // The table holds ten entries, whatever the stored counts say.
    const DWORD n = walk < QV40_PROPERTY_SOURCES ? walk : QV40_PROPERTY_SOURCES;
    for (DWORD i = 0; i < n; ++i) {
      // The entry is worked on as a copy and written back at kept, which never passes i, so
      // closing up the table in place overwrites no entry still to be read.
      QVPROPSOURCE e = prop->sources[i];
      if (e.wSource == QV40_SOURCE_AUTO || !QVSupportSource(model, e.wSource, prop)) continue;
      e.szFormName[31] = 0;  // a stored name is read within its field
      // The paper must be supported by id and its name must be found in the form base. Failing
      // either costs the entry its paper, not its place.
      if (!QVSupportPaper(e.wFormId, formBase, TRUE) || QVGetFormId(formBase, e.szFormName) == 0)
        NoAssignment(module, &e);
      prop->sources[kept++] = e;
    }
  }
  // Clears what closing up left behind, so no stale source or form id remains after the kept
  // entries.
  for (WORD i = kept; i < QV40_PROPERTY_SOURCES; ++i) std::memset(&prop->sources[i], 0, sizeof prop->sources[i]);
  prop->sourceEntryCount = kept;
  prop->printerName[31] = 0;
  QVLocValidateProperty(model, prop, formBase);
}

// Picks a source for the paper in order of preference: the devmode's own source if it holds the
// paper, the first source that does, the first with any paper assigned, then the devmode's source
// unchanged. If source 2 is the default with form 9 and source 4 holds form 11, paper 11 gives 4.
LONG QVChangeSource(const QVDEVPROPERTY* property, const QVDEVMODE40* pdm, LONG paperId, const QVMODELINFO40*) {
  const LONG def = pdm->dm.dmDefaultSource;
  // sourceCount is the model's total and can exceed the table, so it is capped before indexing.
  const WORD n = property->sourceCount < QV40_PROPERTY_SOURCES ? property->sourceCount : QV40_PROPERTY_SOURCES;
  for (WORD i = 0; i < n; ++i)
    if (property->sources[i].wSource == def) {
      if (property->sources[i].wFormId == paperId) return def;
      break;
    }
  for (WORD i = 0; i < n; ++i)
    if (property->sources[i].wFormId == paperId) return property->sources[i].wSource;
  for (WORD i = 0; i < n; ++i)
    if (property->sources[i].wFormId != 0) return property->sources[i].wSource;
  return def;
}
