// The bidirectional equipment check over the status monitor's block.
#include <cstdio>
#include <cstring>

#include "nt40/ui/bidi40.h"
#include "nt40/ui/entry40.h"
#include "platform/base/globalmem.h"
#include "platform/base/registry.h"
#include "settings/lebytes.h"
#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvsvc40.h"

namespace {

// Stands for "paper not known": QVBIDIGetSrcPaperID gives it for a tray the report does not list
// and for the automatic source.
constexpr WORD kNoPaper = 65535;
constexpr DWORD kCardDetected = 0x80010000u;  // bits 31 and 16; the low 16 bits 0
// Keeps bit 31, bit 16 and the low 16 bits, so bits 17 to 30 have no say: 0x80030000 masks to
// 0x80010000 and counts as detected, while 0x80010001 does not.
constexpr DWORD kCardStateMask = 0x8001FFFFu;
constexpr BYTE kNameCut = 0xA5;
constexpr INT kNameChars = 64;
constexpr INT kPrinterChars = 33;
constexpr UINT kMsgDiffers = 9009;
constexpr UINT kStyleQuestion = MB_YESNO | MB_ICONEXCLAMATION;
constexpr WORD kStrNoDetect = 167;
constexpr WORD kMaxCards = 5, kMaxOptSources = 5;

// Source-name ids of the report's tray order.
constexpr WORD kNameFront = 105, kNameFrontAlt = 106, kNameCassette = 101, kNameLower1 = 102, kNameLower = 109,
               kNameLower2 = 103, kNameLower3 = 104, kNameAuto = 107;

// The names report index i may go by, in the order they are tried.
INT TrayNames(DWORD i, const WORD** names) {
  // Static, because the caller gets a pointer to the array and reads it after the return.
  static const WORD k0[] = {kNameFront, kNameFrontAlt}, k1[] = {kNameCassette, kNameLower1, kNameLower},
                    k2[] = {kNameLower2}, k3[] = {kNameLower3};
  switch (i) {
    case 0: *names = k0; return 2;
    case 1: *names = k1; return 3;
    case 2: *names = k2; return 1;
    case 3: *names = k3; return 1;
    // With no names for index 4 and up, FindTray answers -1 there, and CompPaperSize takes that as
    // a difference.
    default: *names = nullptr; return 0;
  }
}

// A model card: its id and name string id; FALSE past the list.
BOOL ModelCard(const QVMODELINFO40* m, INT k, WORD* id, WORD* nameId) {
  if (k < 0 || k >= m->wFontCardCount) return FALSE;
  // Each card takes three words in the model's list, so card 2 starts 6 words after
  // wFontCardIndex. The middle word is not used here.
  const WORD* w = QV40ModelWords(m, m->wFontCardIndex + 3 * k, 3);
  if (w == nullptr) return FALSE;
  *id = w[0];
  *nameId = w[2];
  return TRUE;
}

// String id in the sheet's language, as ANSI; the caller frees it with
// QV40Free. NULL when the conversion fails.
LPSTR AnsiString(const QVUIDATA* r, WORD id) {
  WCHAR text[kNameChars] = {};
  QVLoadString(QVModule40(), id, text, kNameChars, QVUIEnglish(r));
  return QVUnicodeToMultibyte40(text);
}

// A model card's name as the report spells it: ANSI, ending at its first
// byte 0xA5.
LPSTR CardName(const QVUIDATA* r, WORD nameId) {
  // The cut is made in place, so the pointer returned is still the one to hand to QV40Free. A name
  // without the byte stays whole.
  LPSTR s = AnsiString(r, nameId);
  if (s != nullptr)
    if (char* cut = std::strchr(s, static_cast<char>(kNameCut))) *cut = 0;
  return s;
}

BOOL Installed(const QVDEVPROPERTY* p, WORD card) {
  // The stored count is capped at five, so a larger one cannot take the loop past the slots that
  // ModOptionFont fills.
  const INT n = p->fontCardCount < kMaxCards ? p->fontCardCount : kMaxCards;
  for (INT k = 0; k < n; ++k)
    if (p->fontCards[k] == card) return TRUE;
  return FALSE;
}

// The detected cards of the report in order, as model card ids (0 for a
// detected card the model does not know). -1 when a name cannot be
// converted.
INT DetectedCards(const QVUIDATA* r, const QVBIDIREPORT* rep, WORD* ids, INT max) {
  // A slot whose name equals this text counts as empty even when its state says detected. The text
  // comes in the sheet's language, as the card names do.
  LPSTR noDetect = AnsiString(r, kStrNoDetect);
  if (noDetect == nullptr) return -1;
  INT n = 0;
  for (DWORD i = 0; i < rep->cardSlots; ++i) {
    CHAR name[QV_BIDI_CARD_NAME + 1];
    QVBIDICardName(rep, i, name);
    if ((QVBIDICardState(rep, i) & kCardStateMask) != kCardDetected || std::strcmp(name, noDetect) == 0) continue;
    // Stays 0 when no model name matches. Compare treats that as a difference, and ModOptionFont
    // leaves the card out.
    WORD found = 0;
    for (INT k = 0;; ++k) {
      WORD id = 0, nameId = 0;
      if (!ModelCard(r->pModel, k, &id, &nameId)) break;
      LPSTR mine = CardName(r, nameId);
      if (mine == nullptr) {
        QV40Free(noDetect);
        return -1;
      }
      const bool same = std::strcmp(mine, name) == 0;
      QV40Free(mine);
      if (same) {
        found = id;
        break;
      }
    }
    // n goes on counting past max although nothing more is stored, so the result can exceed the
    // array; callers must bound their index by the array size as well as by n.
    if (n < max) ids[n] = found;
    ++n;
  }
  QV40Free(noDetect);
  return n;
}

DWORD ExpectedOptSources(const QVUIDATA* r, const QVBIDIREPORT* rep) {
  // What the report lists beyond the model's own trays must be optional: 4 reported with 2
  // standard gives 2, and 1 reported with 2 standard gives 0. The cap at 0x7FFF keeps a huge count
  // from turning negative in the cast to LONG.
  const LONG n = static_cast<LONG>(rep->sourceCount > 0x7FFF ? 0x7FFF : rep->sourceCount) - GetRealSPSCount(r);
  return n > 0 ? static_cast<DWORD>(n) : 0;
}

BOOL DuplexFits(const QVUIDATA* r) { return (r->pModel->wDuplexFit & QV40_DUPLEX_FITS) != 0; }
BOOL ReportedDuplex(const QVBIDIREPORT* rep) { return rep->duplex == 1; }

// The tray entry report index i stands for, -1 when none.
INT FindTray(const QVUIDATA* r, const QVDEVPROPERTY* p, DWORD i) {
  const WORD* names = nullptr;
  const INT n = TrayNames(i, &names);
  for (INT k = 0; k < n; ++k) {
    // A name counts only when the model has it and the property table holds its source; otherwise
    // the next name is tried.
    const INT pos = GetTblPosFromName(r, p, names[k]);
    if (pos >= 0) return pos;
  }
  return -1;
}

// TRUE means the papers differ. A report without a paper list gives nothing to compare and so no
// difference, while a tray that cannot be found in the table is one.
BOOL CompPaperSize(const QVUIDATA* r, const QVDEVPROPERTY* p, const QVBIDIREPORT* rep) {
  if (!rep->hasPapers) return FALSE;
  if (p->sourceEntryCount != rep->sourceCount) return TRUE;
  for (DWORD i = 0; i < rep->sourceCount; ++i) {
    const INT pos = FindTray(r, p, i);
    if (pos < 0 || p->sources[pos].wFormId != QVBIDIPaper(rep, i)) return TRUE;
  }
  return FALSE;
}

BOOL CompPrintMem(const QVDEVPROPERTY* p, const QVBIDIREPORT* rep) { return p->memoryInstalled != rep->memory; }

BOOL CompOptionFont(const QVUIDATA* r, const QVDEVPROPERTY* p, const QVBIDIREPORT* rep) {
  if (!rep->hasCards) return FALSE;
  if (r->pModel->wFontCardSlots != rep->cardSlots) return TRUE;
  WORD ids[QV40_PROPERTY_SOURCES] = {};
  const INT n = DetectedCards(r, rep, ids, QV40_PROPERTY_SOURCES);
  // A failed name conversion leaves the cards unknown and is answered as a difference;
  // ModOptionFont then fails on the same condition, so nothing is changed on the strength of it.
  if (n < 0) return TRUE;
  for (INT k = 0; k < n; ++k)
    if (k >= QV40_PROPERTY_SOURCES || ids[k] == 0 || !Installed(p, ids[k])) return TRUE;
  // The loop only proves that each detected card is installed. The count finds the opposite case:
  // with cards 3 and 7 installed and only 3 detected, 2 against 1 is a difference.
  return p->fontCardCount != n;
}

BOOL CompOptionSource(const QVUIDATA* r, const QVDEVPROPERTY* p, const QVBIDIREPORT* rep) {
  return p->optSourceCount != ExpectedOptSources(r, rep);
}

BOOL CompDuplexUnit(const QVUIDATA* r, const QVDEVPROPERTY* p, const QVBIDIREPORT* rep) {
  if (!DuplexFits(r)) return FALSE;
  // Both sides are reduced to true or false first, because the flag's bit value could not be
  // compared with a BOOL directly.
  return ((p->unitFlags & QV40_UNIT_DUPLEX) != 0) != (ReportedDuplex(rep) != 0);
}

INT Compare(const QVUIDATA* r, const QVDEVPROPERTY* p, const QVBIDIREPORT* rep) {
  // The first difference ends the chain. The result is only 0 or 1, which leaves 2 free for
  // QVBIDICompare to say that there was no report.
  return CompPaperSize(r, p, rep) || CompPrintMem(p, rep) || CompOptionFont(r, p, rep) ||
                 CompOptionSource(r, p, rep) || CompDuplexUnit(r, p, rep)
             ? 1
             : 0;
}

BOOL ModPaperSize(const QVUIDATA* r, PQVDEVPROPERTY p, const QVBIDIREPORT* rep) {
  if (!rep->hasPapers) return TRUE;
  // The cap keeps i, which may serve as a table position below, inside the sources array.
  const DWORD count = rep->sourceCount < QV40_PROPERTY_SOURCES ? rep->sourceCount : QV40_PROPERTY_SOURCES;
  for (DWORD i = 0; i < count; ++i) {
    const WORD* names = nullptr;
    const INT n = TrayNames(i, &names);
    INT pos = -1;
    WORD source = 0;
    for (INT k = 0; k < n; ++k) {
      pos = GetTblPosFromName(r, p, names[k]);
      source = GetPaperSourceID(r, names[k]);
      // Stops at the first name known to either the table or the model. With pos still -1, source
      // then holds the id for an entry yet to be made.
      if (pos >= 0 || source != 0) break;
    }
    if (pos < 0) {
      // A tray missing from the table takes the position of its report index, and its source id is
      // written there; a tray found keeps its own id and gets only a new paper.
      pos = static_cast<INT>(i);
      p->sources[pos].wSource = source;
    }
    QVPROPSOURCE& e = p->sources[pos];
    e.wFormId = QVBIDIPaper(rep, i);
    // Cleared first, so that a shorter name leaves no tail of the old one; the copy below writes
    // no terminator itself.
    std::memset(e.szFormName, 0, sizeof e.szFormName);
    WCHAR name[64] = {};
    if (e.wFormId == 0)
      QVLoadString(QVModule40(), QV40_STR_NO_ASSIGNMENT, name, 32, QVUIEnglish(r));
    else
      QVGetFormName(e.wFormId, r->pForms, name);
    for (INT k = 0; k < 31 && name[k] != 0; ++k) e.szFormName[k] = name[k];
  }
  // Set only after the loop, because GetTblPosFromName limits its search by this count and must
  // search the old table until every tray has been placed.
  p->sourceEntryCount = static_cast<WORD>(count);
  return TRUE;
}

BOOL ModOptionFont(const QVUIDATA* r, PQVDEVPROPERTY p, const QVBIDIREPORT* rep) {
  if (!rep->hasCards) return TRUE;
  WORD ids[QV40_PROPERTY_SOURCES] = {};
  const INT n = DetectedCards(r, rep, ids, QV40_PROPERTY_SOURCES);
  if (n < 0) return FALSE;
  WORD count = 0;
  WORD cards[kMaxCards] = {};
  // Unknown cards are dropped and the rest close up: ids 3, 0, 7 become 3, 7, 0, 0, 0 with a count
  // of 2. The bound on k is needed because n may be larger than the ids array.
  for (INT k = 0; k < n && k < QV40_PROPERTY_SOURCES && count < kMaxCards; ++k)
    if (ids[k] != 0) cards[count++] = ids[k];
  p->fontCardCount = count;
  // Free slots hold 0.
  std::memcpy(p->fontCards, cards, sizeof cards);
  return TRUE;
}

void ModOptionSource(const QVUIDATA* r, PQVDEVPROPERTY p, const QVBIDIREPORT* rep) {
  // The report gives only a number, so the first n optional sources in the model's order are taken
  // as installed. n is held to the model's list and to the five slots, and unused slots are
  // written as 0.
  DWORD n = ExpectedOptSources(r, rep);
  if (n > r->pModel->wOptSrcCount) n = r->pModel->wOptSrcCount;
  if (n > kMaxOptSources) n = kMaxOptSources;
  WORD ids[kMaxOptSources] = {};
  WORD count = 0;
  for (DWORD k = 0; k < n; ++k)
    if (const QVSOURCE40* s = QV40ModelSource(r->pModel, TRUE, static_cast<INT>(k))) ids[count++] = s->wSource;
  p->optSourceCount = count;
  std::memcpy(p->optSources, ids, sizeof ids);
}

void ModDuplexUnit(const QVUIDATA* r, PQVDEVPROPERTY p, const QVBIDIREPORT* rep) {
  // On a model without the duplex fit the flag stays as it was, matching CompDuplexUnit, which
  // sees no difference there.
  if (!DuplexFits(r)) return;
  if (ReportedDuplex(rep))
    p->unitFlags |= QV40_UNIT_DUPLEX;
  else
    p->unitFlags &= static_cast<WORD>(~QV40_UNIT_DUPLEX);
}

// Every step on the copy; FALSE at the first that fails.
BOOL Modify(const QVUIDATA* r, PQVDEVPROPERTY p, const QVBIDIREPORT* rep) {
  // A failure can leave p half changed, so callers pass a copy and drop it on FALSE.
  if (!ModPaperSize(r, p, rep)) return FALSE;
  p->memoryInstalled = rep->memory;
  if (!ModOptionFont(r, p, rep)) return FALSE;
  ModOptionSource(r, p, rep);
  ModDuplexUnit(r, p, rep);
  return TRUE;
}

// The printer's report, or NULL; *block is what the caller frees.
BOOL ReadReport(const QVUIDATA* r, QVBIDIREPORT* rep, PVOID* block) {
  // rep points into the block instead of holding its own bytes, so the block may be freed only
  // after the last use of rep. On FALSE there is nothing left to free.
  DWORD size = 0;
  *block = GetPrinterInfo(r->hPrinter, &size);
  if (*block == nullptr) return FALSE;
  if (!QVBIDIReadBlock(*block, size, rep)) {
    GlobalFree(*block);
    *block = nullptr;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL QVBIDIReadBlock(const void* block, DWORD size, QVBIDIREPORT* out) {
  // The size is tested before any header field is read, since the reads below have no bounds check
  // of their own.
  if (block == nullptr || out == nullptr || size < QV_BIDI_HEADER_SIZE) return FALSE;
  const auto* b = static_cast<const BYTE*>(block);
  // Filled locally and copied out at the end, so a refused block leaves *out untouched.
  QVBIDIREPORT rep{};
  rep.bytes = b;
  rep.size = size;
  if (Rd32(b + offsetof(QVPRINTERINFO, headerSize)) != QV_BIDI_HEADER_SIZE ||
      Rd32(b + offsetof(QVPRINTERINFO, version)) != QV_BIDI_VERSION)
    return FALSE;
  rep.sourceCount = Rd32(b + offsetof(QVPRINTERINFO, sourceCount));
  rep.paperOffset = Rd32(b + offsetof(QVPRINTERINFO, paperOffset));
  rep.cardSlots = Rd32(b + offsetof(QVPRINTERINFO, cardSlots));
  rep.cardOffset = Rd32(b + offsetof(QVPRINTERINFO, cardOffset));
  rep.memory = Rd32(b + offsetof(QVPRINTERINFO, memory));
  rep.duplex = Rd32(b + offsetof(QVPRINTERINFO, duplex));
  // Widened, so that no offset and count wrap around into the block.
  auto fits = [size](DWORD offset, DWORD count, DWORD entry) {
    // For example, offset 0xFFFFFFF0 with 8 entries of 4 bytes ends at 0x100000010; in 32 bits
    // that would wrap to 0x10 and seem to fit.
    return static_cast<unsigned long long>(offset) + static_cast<unsigned long long>(count) * entry <= size;
  };
  // Offset 0 means the list is absent, and its count then goes unchecked. Callers must test
  // hasPapers or hasCards before they use the entry readers below.
  rep.hasPapers = rep.paperOffset != 0;
  rep.hasCards = rep.cardOffset != 0;
  if (rep.hasPapers && !fits(rep.paperOffset, rep.sourceCount, 4)) return FALSE;
  if (rep.hasCards && !fits(rep.cardOffset, rep.cardSlots, sizeof(QVPRINTERCARD))) return FALSE;
  *out = rep;
  return TRUE;
}

WORD QVBIDIPaper(const QVBIDIREPORT* rep, DWORD i) {
  // There is no check of i here: it must be below sourceCount, which QVBIDIReadBlock has matched
  // to the block size. Entries are 4 bytes wide, and only the low 16 bits are the paper id.
  return static_cast<WORD>(Rd32(rep->bytes + rep->paperOffset + 4 * i) & 0xFFFF);
}

DWORD QVBIDICardState(const QVBIDIREPORT* rep, DWORD i) {
  // The state is the first DWORD of the card's entry; i must be below cardSlots.
  return Rd32(rep->bytes + rep->cardOffset + sizeof(QVPRINTERCARD) * i);
}

void QVBIDICardName(const QVBIDIREPORT* rep, DWORD i, CHAR name[QV_BIDI_CARD_NAME + 1]) {
  std::memcpy(name, rep->bytes + rep->cardOffset + sizeof(QVPRINTERCARD) * i + offsetof(QVPRINTERCARD, name),
              QV_BIDI_CARD_NAME);
  // The field in the block may be filled to its last byte, so the terminator goes into the extra
  // byte of the caller's buffer.
  name[QV_BIDI_CARD_NAME] = 0;
}

PVOID GetPrinterInfo(HANDLE hPrinter, DWORD* size) {
  if (size != nullptr) *size = 0;
  WCHAR printer[kPrinterChars] = {};
  if (!QVGetPrinterPortName(hPrinter, printer, 2)) return nullptr;
  // A backslash separates key levels in a registry path, so the name must not contain one:
  // \\server\printer becomes ,,server,printer.
  for (WCHAR* c = printer; *c != 0; ++c)
    if (*c == u'\\') *c = u',';
  LPSTR ansi = QVUnicodeToMultibyte40(printer);
  if (ansi == nullptr) return nullptr;
  char path[160];
  const int n = std::snprintf(path, sizeof path, QV_BIDI_KEY_FORMAT, ansi);
  QV40Free(ansi);
  // snprintf returns the length it needed, so a value of sizeof path or more means the path was
  // cut and would name a different key.
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) return nullptr;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return nullptr;
  DWORD claimed = 0, type = 0, cb = sizeof claimed;
  PVOID block = nullptr;
  // The size value is read first to allocate the block. It must be a full DWORD between the header
  // size and the registry limit, or block stays null and the second read is skipped.
  if (RegQueryValueExA(key, QV_BIDI_VALUE_SIZE, nullptr, &type, reinterpret_cast<LPBYTE>(&claimed), &cb) ==
          ERROR_SUCCESS &&
      cb == sizeof claimed && claimed >= QV_BIDI_HEADER_SIZE && claimed <= KRT_REG_MAX_VALUE_BYTES)
    block = GlobalAlloc(GPTR, claimed);
  // Passes the buffer size in and comes back as the number of bytes read, which can be less than
  // claimed; the check and *size both use that number.
  cb = claimed;
  QVBIDIREPORT rep{};
  // The block counts only with the bytes the read gave.
  if (block != nullptr &&
      (RegQueryValueExA(key, QV_BIDI_VALUE_BLOCK, nullptr, &type, static_cast<LPBYTE>(block), &cb) != ERROR_SUCCESS ||
       !QVBIDIReadBlock(block, cb, &rep))) {
    GlobalFree(block);
    block = nullptr;
  }
  RegCloseKey(key);
  if (block != nullptr && size != nullptr) *size = cb;
  return block;
}

INT GetRealSPSCount(const QVUIDATA* r) {
  INT n = 0;
  for (INT k = 0; k < r->pModel->wStdSrcCount; ++k) {
    const QVSOURCE40* s = QV40ModelSource(r->pModel, FALSE, k);
    if (s == nullptr) break;
    // Automatic selection is an entry in the model's list but no tray of its own, so it is left
    // out of the count that ExpectedOptSources subtracts.
    if (s->wSource != QV40_SOURCE_AUTO) ++n;
  }
  return n;
}

WORD GetPaperSourceID(const QVUIDATA* r, WORD nameId) {
  // Standard sources are searched before optional ones, so a name in both lists gives the standard
  // id. 0 means that neither list has it.
  for (BOOL optional : {FALSE, TRUE}) {
    const INT n = optional ? r->pModel->wOptSrcCount : r->pModel->wStdSrcCount;
    for (INT k = 0; k < n; ++k) {
      const QVSOURCE40* s = QV40ModelSource(r->pModel, optional, k);
      if (s == nullptr) break;
      if (s->wStringId == nameId) return s->wSource;
    }
  }
  return 0;
}

INT GetTblPosFromName(const QVUIDATA* r, const QVDEVPROPERTY* p, WORD nameId) {
  const INT entries = p->sourceEntryCount < QV40_PROPERTY_SOURCES ? p->sourceEntryCount : QV40_PROPERTY_SOURCES;
  for (BOOL optional : {FALSE, TRUE}) {
    const INT n = optional ? r->pModel->wOptSrcCount : r->pModel->wStdSrcCount;
    for (INT k = 0; k < n; ++k) {
      const QVSOURCE40* s = QV40ModelSource(r->pModel, optional, k);
      if (s == nullptr) break;
      if (s->wStringId != nameId) continue;
      // The name leads to a source id through the model, and the id to a table position. If the
      // table lacks that id, the search goes on to later sources with the same name.
      for (INT e = 0; e < entries; ++e)
        if (p->sources[e].wSource == s->wSource) return e;
    }
  }
  return -1;
}

INT QVBIDICompare(PQVUIDATA r) {
  QVBIDIREPORT rep{};
  PVOID block = nullptr;
  // 2 means that no valid report could be read, as distinct from 0 for a match and 1 for a
  // difference.
  if (!ReadReport(r, &rep, &block)) return 2;
  const INT result = Compare(r, r->pProperty, &rep);
  GlobalFree(block);
  return result;
}

INT QVBIDIModify(PQVUIDATA r) {
  QVBIDIREPORT rep{};
  PVOID block = nullptr;
  // No report counts as success with nothing to change; 0 is kept for an update that failed.
  if (!ReadReport(r, &rep, &block)) return 1;
  QVDEVPROPERTY copy;
  std::memcpy(&copy, r->pProperty, sizeof copy);
  const BOOL done = Modify(r, &copy, &rep);
  GlobalFree(block);
  if (!done) return 0;
  // The record changes only once every step has succeeded. Nothing is written to the printer here,
  // unlike in QVBIDICompAndModify.
  std::memcpy(r->pProperty, &copy, sizeof copy);
  return 1;
}

INT QVBIDICompAndModify(PQVUIDATA r) {
  // Only a user who may change the printer's settings is asked.
  if (r == nullptr || r->pProperty == nullptr || !r->dwPermission || QVBIDICompare(r) != 1) return 0;
  if (ThrowMessage(nullptr, r->dwLocalised, QV_MSG_TITLE_WARNING, kMsgDiffers, kStyleQuestion) != IDYES) return 0;
  // The status monitor may have written a new block meanwhile: the update
  // follows the report read now, and only when it still differs.
  QVBIDIREPORT rep{};
  PVOID block = nullptr;
  if (!ReadReport(r, &rep, &block)) return 0;
  QVDEVPROPERTY copy;
  std::memcpy(&copy, r->pProperty, sizeof copy);
  // Modify runs only if the fresh report still differs from the copy; a match or a failed step
  // leaves update FALSE.
  const BOOL update = Compare(r, &copy, &rep) == 1 && Modify(r, &copy, &rep);
  GlobalFree(block);
  // The printer's data is stored first, so a failed write leaves the record in memory as it was.
  // The result is 1 only when both were updated.
  if (!update || !QVSetPrinterData(r->hPrinter, &copy)) return 0;
  std::memcpy(r->pProperty, &copy, sizeof copy);
  return 1;
}

INT QVBIDIGetSrcPaperID(PQVUIDATA r, WORD sourceId, WORD* paper) {
  QVBIDIREPORT rep{};
  PVOID block = nullptr;
  if (!ReadReport(r, &rep, &block)) return 0;
  if (!rep.hasPapers) {
    GlobalFree(block);
    return 0;
  }
  // An index past the end of the report's list gives kNoPaper instead of a read beyond the
  // entries.
  auto reported = [&](DWORD i) { return rep.sourceCount > i ? QVBIDIPaper(&rep, i) : kNoPaper; };
  // The indexes must agree with TrayNames: the front names are 0, the cassette group 1, and the
  // two further lower trays 2 and 3.
  switch (TrayIdToNamestringId(r->pModel, sourceId)) {
    case kNameCassette:
    case kNameLower1:
    case kNameLower: *paper = reported(1); break;
    case kNameLower2: *paper = reported(2); break;
    case kNameLower3: *paper = reported(3); break;
    case kNameFront:
    case kNameFrontAlt: *paper = reported(0); break;
    case kNameAuto: *paper = kNoPaper; break;
    // *paper is not written for any other name, yet the result is still 1, so the caller must set
    // it beforehand, as ShowSourcePaperName does.
    default: break;
  }
  GlobalFree(block);
  return 1;
}
