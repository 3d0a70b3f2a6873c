// The settings interface's skeleton: request and block access, maps, levels
// and dispatch.
#include "nt351/ui/common/qvdd.h"

#include <cstring>

#include "platform/base/bufhandle.h"
#include "platform/spooler/spooler.h"
#include "settings/lebytes.h"

namespace {

struct PaperPair {
  WORD devmode, interface;
};
constexpr PaperPair kPaperMap[] = {{66, 257}, {513, 263}, {515, 1515}, {516, 1516},
                                   {517, 258}, {518, 0},   {519, 1517}};

struct MediaPair {
  WORD type, code;
};
// The table is read both ways: type 3 gives code 1001, and code 1002 gives type 2.
constexpr MediaPair kMediaMap[] = {{0, 1}, {1, 1000}, {2, 1002}, {3, 1001}, {4, 2}};

constexpr WORD kLevel2[] = {QVDD_ITEM_COPIES,   QVDD_ITEM_ORIENT,    QVDD_ITEM_PAPERSIZE, QVDD_ITEM_SOURCE,
                            QVDD_ITEM_ZOOM,     QVDD_ITEM_OVERLAY,   QVDD_ITEM_HALFTONE,  QVDD_ITEM_FONTSUBS,
                            QVDD_ITEM_STAMPMARK, QVDD_ITEM_EXTOVERLAY, QVDD_ITEM_FUNCLEVEL};
constexpr WORD kLevel3[] = {QVDD_ITEM_MEDIA,      QVDD_ITEM_THUMBNAIL,  QVDD_ITEM_DUPLEX,
                            QVDD_ITEM_RESOLUTION, QVDD_ITEM_UPSIDEDOWN, QVDD_ITEM_OFFSET};
// Items whose set carries the value in the argument itself. A NULL argument is then the value 0,
// so QVDDRun must let it pass.
constexpr WORD kValueItems[] = {QVDD_ITEM_COPIES, QVDD_ITEM_ORIENT,    QVDD_ITEM_SOURCE,    QVDD_ITEM_MEDIA,
                                QVDD_ITEM_FONTSUBS, QVDD_ITEM_RESOLUTION, QVDD_ITEM_UPSIDEDOWN};

template <size_t N>
bool In(const WORD (&ids)[N], INT item) {
  for (WORD id : ids)
    if (id == item) return true;
  return false;
}

BYTE* Bytes(void* p) { return static_cast<BYTE*>(p); }
const BYTE* Bytes(const void* p) { return static_cast<const BYTE*>(p); }

}  // namespace

// Nothing is copied: the call record points into the caller's request, which must stay in place
// while the call is in use. On an error the record is left as it was.
INT QVDDOpenRequest(void* request, QVDDCALL* call) {
  if (request == nullptr || call == nullptr) return QVDD_ERR_PARAM;
  BYTE* r = Bytes(request);
  // The name must end inside its field, as printerName is later used as a plain string.
  if (std::memchr(r, 0, QVDD_NAME_FIELD) == nullptr) return QVDD_ERR_PARAM;
  // Read as signed, so 0x8000 and above are negative and are refused together with offsets that
  // point into the header.
  const SHORT offset = static_cast<SHORT>(Rd16(r + QVDD_OFFSET_AT));
  if (offset < QVDD_REQUEST_HEADER) return QVDD_ERR_PARAM;
  call->request = r;
  call->printerName = reinterpret_cast<LPCSTR>(r);
  call->devmode = r + offset;
  return QVDD_OK;
}

LONG QVDDGetOrgDevMode(void) { return 1; }

LONG QVDDGetDrivInfo(const void* request, void* buffer) {
  // A NULL buffer asks for the size needed. This comes before the test of the request, which may
  // then be NULL too.
  if (buffer == nullptr) return QVDD_DRIVINFO_RESULT;
  if (request == nullptr) return 0;
  BYTE* out = Bytes(buffer);
  Wr16(out, QVDD_DRIVINFO_SIZE);
  const BYTE* info = Bytes(request) + QVDD_DRIVINFO_AT;
  INT n = 0;
  // The text starts after the size word and stops at its first zero or after QVDD_DRIVINFO_SIZE -
  // 1 characters, which leaves room for the terminator.
  for (; n < QVDD_DRIVINFO_SIZE - 1 && info[n] != 0; ++n) out[2 + n] = info[n];
  out[2 + n] = 0;
  return QVDD_DRIVINFO_RESULT;
}

LONG QVDDGetCmdLevel(INT item) {
  if (In(kLevel2, item)) return 2;
  if (In(kLevel3, item)) return 3;
  return QVDD_ERR_ITEM;
}

// An id without an entry passes unchanged. Toward the interface 66 becomes 257, and 257 turns back
// into 66. The pair of 518 and 0 means that an interface id of 0 becomes 518 in the devmode.
WORD ChangePaperID(INT direction, WORD id) {
  for (const PaperPair& p : kPaperMap) {
    if (direction == QVDD_TO_INTERFACE && p.devmode == id) return p.interface;
    if (direction == QVDD_TO_DEVMODE && p.interface == id) return p.devmode;
  }
  return id;
}

WORD QVDDMediaCode(WORD mediaType) {
  for (const MediaPair& m : kMediaMap)
    if (m.type == mediaType) return m.code;
  // No entry has code 0, so 0 can stand for an unknown type.
  return 0;
}

INT QVDDMediaType(WORD code) {
  for (const MediaPair& m : kMediaMap)
    if (m.code == code) return m.type;
  // Type 0 is a valid result, so an unknown code needs a negative one.
  return -1;
}

// n counts words, not bytes: word 3 is at bytes 6 and 7. Byte offsets such as QVDD_LEVEL_AT are
// halved before they are passed here.
WORD QVDDWord(const void* block, INT n) { return Rd16(Bytes(block) + 2 * n); }
SHORT QVDDShort(const void* block, INT n) { return static_cast<SHORT>(QVDDWord(block, n)); }
void QVDDPutWord(void* block, INT n, WORD value) { Wr16(Bytes(block) + 2 * n, value); }

// Here at is a byte offset. The slot holds a 32-bit buffer handle: 0 means that the caller wants
// no list and is no error, while a handle without a buffer is one.
INT QVDDPutList(void* block, INT at, const WORD* list, WORD count) {
  const DWORD slot = Rd32(Bytes(block) + at);
  if (slot == 0) return QVDD_OK;
  DWORD size = 0;
  BYTE* out = static_cast<BYTE*>(KrtBufferOf32(slot, &size));
  if (out == nullptr) return QVDD_ERR_PARAM;
  // A short buffer gets the first entries that fit: 7 bytes take 3 words. The result is still
  // QVDD_OK.
  const DWORD n = count < size / 2 ? count : size / 2;
  for (DWORD i = 0; i < n; ++i) Wr16(out + 2 * i, list[i]);
  return QVDD_OK;
}

INT QVDDPutChoices(void* block, const WORD* list, WORD count) {
  // The full count, even when the caller's buffer takes fewer entries.
  QVDDPutWord(block, 0, count);
  QVDDPutWord(block, 1, 2);
  return QVDDPutList(block, QVDD_LIST_AT, list, count);
}

// Gives the whole name or none: one without a terminator before the block's end, or too long for
// out, returns FALSE with out empty. A size of 8 takes 7 characters.
BOOL QVDDGetNameA(const void* block, INT at, LPSTR out, INT size) {
  if (size <= 0) return FALSE;
  out[0] = 0;
  const BYTE* p = Bytes(block) + at;
  const BYTE* end = static_cast<const BYTE*>(std::memchr(p, 0, QVDD_BLOCK_SIZE - at));
  if (end == nullptr || end - p >= size) return FALSE;
  std::memcpy(out, p, static_cast<size_t>(end - p) + 1);
  return TRUE;
}

// Unlike the reader, this cuts a name that is too long. The field runs from at up to, not
// including, end: 10 to 20 holds 9 characters and the terminator. A NULL name is written as an
// empty one.
void QVDDPutNameA(void* block, INT at, INT end, LPCSTR name) {
  BYTE* p = Bytes(block) + at;
  const INT room = end - at - 1;
  INT n = 0;
  for (; name != nullptr && n < room && name[n] != 0; ++n) p[n] = static_cast<BYTE>(name[n]);
  p[n] = 0;
}

BOOL QVDDGetNameW(const void* block, INT at, LPWSTR out, INT count) {
  if (count <= 0) return FALSE;
  const BYTE* p = Bytes(block) + at;
  // Copies while it looks for the terminator, within both the buffer and the block. Without one,
  // out already holds part of the name, so its first character is zeroed below.
  for (INT i = 0; i < count && at + 2 * i + 2 <= QVDD_BLOCK_SIZE; ++i) {
    out[i] = static_cast<WCHAR>(Rd16(p + 2 * i));
    if (out[i] == 0) return TRUE;
  }
  out[0] = 0;
  return FALSE;
}

void QVDDPutNameW(void* block, INT at, INT end, LPCWSTR name) {
  BYTE* p = Bytes(block) + at;
  // Counted in characters: a field of 10 bytes holds 4 and the terminator.
  const INT room = (end - at) / 2 - 1;
  INT n = 0;
  for (; name != nullptr && n < room && name[n] != 0; ++n) Wr16(p + 2 * n, name[n]);
  Wr16(p + 2 * n, 0);
}

// The value travels in the pointer itself; bits above the low 16 are dropped.
WORD QVDDValue(const void* arg) { return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(arg)); }

BOOL QVDDSetTakesValue(INT item) { return In(kValueItems, item) ? TRUE : FALSE; }

// Runs one request: checks, the driver's begin, the item's handler, then the driver's end. Once
// begin has been called end follows, even if begin or the handler failed, and what end returns is
// the result. The errors returned before begin skip both.
LONG QVDDRun(const QVDDDRIVER* driver, void* context, void* request, INT op, INT item, void* arg) {
  if (request == nullptr) return QVDD_ERR_PARAM;
  if (op != QVDD_OP_SET && arg == nullptr) return QVDD_ERR_PARAM;
  QVDDCALL call{};
  if (QVDDOpenRequest(request, &call) != QVDD_OK) return QVDD_ERR_PARAM;
  INT result = driver->begin(context, &call, op);
  if (result == QVDD_OK) {
    const QVDDITEMDEF* def = nullptr;
    for (INT i = 0; i < driver->count && def == nullptr; ++i)
      if (driver->items[i].id == item) def = &driver->items[i];
    if (def == nullptr) {
      result = QVDD_ERR_ITEM;
    } else {
      // Any op other than range and get is taken as a set here.
      const QVDDITEMFN fn = op == QVDD_OP_RANGE ? def->range : op == QVDD_OP_GET ? def->get : def->set;
      // A block item needs its block. This test comes before the one for a missing handler, so a
      // NULL block gives QVDD_ERR_PARAM even when the item has no set.
      if (op == QVDD_OP_SET && !QVDDSetTakesValue(item) && arg == nullptr)
        result = QVDD_ERR_PARAM;
      else
        result = fn != nullptr ? fn(context, arg) : QVDD_ERR_UNSUPPORTED;
    }
  }
  return driver->end(context, result, op);
}

// --- the item blocks both drivers read and write alike -------------------------------

namespace {
// Indexed by position: 2 is sent as 4. QVDDReadStamp searches the same table for the way back.
constexpr WORD kPositionCodes[] = {1, 2, 4, 8, 16};  // QVSTAMP_POS_* 0 to 4
constexpr WORD kLevelWords[] = {128, 256, 512};      // function levels 1 to 3
// Keeps the low 16 bits, so -100 is stored as 0xFF9C and QVDDShort reads it as -100 again.
void Put(void* b, INT n, LONG v) { QVDDPutWord(b, n, static_cast<WORD>(v)); }
}  // namespace

INT QVDDPutLayoutRange(void* block, BOOL booklets) {
  // The booklet codes stand last, so a count of 4 leaves them out.
  const WORD list[] = {1, 2, 3, 4, QVDD_BOOKLET_LEFT, QVDD_BOOKLET_RIGHT};
  Put(block, 0, booklets ? 6 : 4);
  Put(block, 1, 2);
  return QVDDPutList(block, QVDD_LIST_AT, list, booklets ? 6 : 4);
}

INT QVDDReadLayout(const void* block, WORD* pages, WORD* code) {
  *pages = QVDDWord(block, 0);
  *code = QVDDWord(block, 1);
  // The outputs are already written when a value is refused, so use them only after QVDD_OK. A
  // page count of 1 or 3 is refused.
  if (*pages != 0 && *pages != 2 && *pages != 4) return QVDD_ERR_PARAM;
  if ((*code < 1 || *code > 4) && *code != QVDD_BOOKLET_LEFT && *code != QVDD_BOOKLET_RIGHT) return QVDD_ERR_PARAM;
  return QVDD_OK;
}

// Gives the limits 200 and 50 that QVDDReadZoom applies; word 0 is left as the caller sent it.
void QVDDPutZoomRange(void* block) {
  Put(block, 1, 200);
  Put(block, 2, 50);
}

INT QVDDReadZoom(const void* block, WORD* percent, WORD* paper, WORD* mode, WORD* place) {
  *percent = QVDDWord(block, 0);
  *paper = ChangePaperID(QVDD_TO_DEVMODE, QVDDWord(block, 3));
  *mode = QVDDWord(block, 4);
  *place = QVDDWord(block, 5);
  // With zoom off the percentage and the place are not checked and may hold anything.
  if (*mode == 0) return QVDD_OK;
  if (*mode != 1 && *mode != 3) return QVDD_ERR_PARAM;
  if (*percent < 50 || *percent > 200) return QVDD_ERR_PARAM;
  // The place counts in mode 3 alone; mode 1 accepts any value there.
  if (*mode == 3 && *place != 1 && *place != 3) return QVDD_ERR_PARAM;
  return QVDD_OK;
}

// Writes words that QVDDReadZoom accepts again, given a percentage from 50 to 200. On, 150
// percent, fitted and not centred gives 150, mode 3 and place 3; off gives 100, the document's
// paper, mode 0 and place 0.
void QVDDPutZoom(void* block, BOOL on, WORD percent, WORD paper, BOOL fit, BOOL centre, WORD documentPaper) {
  Put(block, 0, on ? percent : 100);
  Put(block, 3, ChangePaperID(QVDD_TO_INTERFACE, on ? paper : documentPaper));
  Put(block, 4, !on ? 0 : fit ? 3 : 1);
  Put(block, 5, !on || !fit ? 0 : centre ? 1 : 3);
}

// Words 3 to 6 are the highest and lowest values of kind 2 (4 and 1, then 5 and 1), words 7 to 10
// those of kind 1. They must agree with the limits in QVDDReadHalftone.
void QVDDPutHalftoneRange(void* block, BOOL enhanced) {
  Put(block, 0, enhanced ? 2 : 1);
  Put(block, 3, enhanced ? 4 : 0);
  Put(block, 4, enhanced ? 1 : 0);
  Put(block, 5, enhanced ? 5 : 0);
  Put(block, 6, enhanced ? 1 : 0);
  Put(block, 7, 100);
  Put(block, 8, -100);
  Put(block, 9, 100);
  Put(block, 10, -100);
}

void QVDDPutHalftone(void* block, BOOL enhanced, SHORT first, SHORT second) {
  Put(block, 0, enhanced ? 2 : 1);
  Put(block, 1, first);
  Put(block, 2, second);
}

INT QVDDReadHalftone(const void* block, BOOL enhancedModel, WORD* kind, SHORT* first, SHORT* second) {
  *kind = QVDDWord(block, 0);
  *first = QVDDShort(block, 1);
  *second = QVDDShort(block, 2);
  if (*kind == 1)
    return *first < -100 || *first > 100 || *second < -100 || *second > 100 ? QVDD_ERR_PARAM : QVDD_OK;
  if (*kind != 2) return QVDD_ERR_PARAM;
  // Tested before the values, so a model without the enhanced kind answers "unsupported" whatever
  // they are.
  if (!enhancedModel) return QVDD_ERR_UNSUPPORTED;
  return *first < 1 || *first > 4 || *second < 1 || *second > 5 ? QVDD_ERR_PARAM : QVDD_OK;
}

// Word 1 is not written. The 30 in words 2 and 3 is the limit QVDDReadDuplex sets for front and
// back.
void QVDDPutDuplexRange(void* block, BOOL duplex) {
  Put(block, 0, duplex ? 1 : 0);
  Put(block, 2, duplex ? 30 : 0);
  Put(block, 3, duplex ? 30 : 0);
}

INT QVDDReadDuplex(const void* block, WORD* mode, WORD* edge, WORD* front, WORD* back) {
  *mode = QVDDWord(block, 0);
  *edge = QVDDWord(block, 1);
  *front = QVDDWord(block, 2);
  *back = QVDDWord(block, 3);
  // The words are unsigned, so upper limits are enough. Unlike zoom and stamp, mode 0 does not
  // excuse the other words: a front of 31 is refused even then.
  return *mode > 2 || *edge > 2 || *front > 30 || *back > 30 ? QVDD_ERR_PARAM : QVDD_OK;
}

void QVDDPutDuplex(void* block, BOOL on, BOOL fromBack, WORD edge, WORD front, WORD back) {
  Put(block, 0, !on ? 0 : fromBack ? 2 : 1);
  Put(block, 1, on ? edge : 0);
  Put(block, 2, on ? front : 0);
  Put(block, 3, on ? back : 0);
}

void QVDDPutStamp(void* block, BOOL on, const QVSTAMPREC* rec) {
  Put(block, 0, on ? 1 : 0);
  // A position outside the table is sent as 0, a code that QVDDReadStamp refuses.
  Put(block, 1, rec->position <= QVSTAMP_POS_BOTTOMRIGHT ? kPositionCodes[rec->position] : 0);
  Put(block, 2, rec->offsetX);
  Put(block, 3, rec->offsetY);
  Put(block, 4, rec->size);
  Put(block, 5, 1);
  Put(block, 6, rec->density);
}

INT QVDDReadStamp(const void* block, QVDDSTAMP* out) {
  *out = QVDDSTAMP{};
  out->on = QVDDWord(block, 0);
  // A stamp that is off leaves the rest of the record zero and unchecked.
  if (out->on == 0) return QVDD_OK;
  if (out->on != 1) return QVDD_ERR_PARAM;
  const WORD code = QVDDWord(block, 1);
  // The search ends one past the last position when the code is unknown: code 8 gives 3, code 3
  // gives 5, and the range test below refuses 5. The bound is tested before the table is read.
  WORD position = 0;
  while (position <= QVSTAMP_POS_BOTTOMRIGHT && kPositionCodes[position] != code) ++position;
  out->position = position;
  out->x = QVDDShort(block, 2);
  out->y = QVDDShort(block, 3);
  // Size and density are read as signed, so 0xFFFF is -1 and fails the lower limit.
  out->size = QVDDShort(block, 4);
  out->density = QVDDShort(block, 6);
  if (position > QVSTAMP_POS_BOTTOMRIGHT || out->x < -50 || out->x > 50 || out->y < -50 || out->y > 50 ||
      out->size < 0 || out->size > 100 || out->density < 0 || out->density > 100 || QVDDWord(block, 5) != 1)
    return QVDD_ERR_PARAM;
  return QVDD_OK;
}

// The stored record is read first and the request's fields are laid over it, so fields that the
// request does not carry keep their values. On success rec holds what was written.
INT QVDDStoreStamp(const QVDDTAGOPS* ops, LPCSTR name, const QVDDSTAMP* s, QVSTAMPREC* rec) {
  const WORD id = ops->idOfName(ops->store, name);
  // 0xFFFF is the answer for a name that has no entry.
  if (id == 0xFFFF) return QVDD_ERR_PARAM;
  if (!ops->read(ops->store, id, rec)) return QVDD_ERR_SETTINGS;
  rec->entryId = id;
  rec->position = s->position;
  rec->offsetX = s->x;
  rec->offsetY = s->y;
  rec->size = s->size;
  rec->density = static_cast<WORD>(s->density);
  return ops->write(ops->store, id, rec) ? QVDD_OK : QVDD_ERR_SETTINGS;
}

INT QVDDReadOverlay(const void* block, QVDDOVERLAY* out) {
  out->kind = QVDDWord(block, 0);
  out->number = QVDDWord(block, 1);
  out->formMode = 2;
  // A missing or overlong name is no error yet; whether one is needed depends on the kind.
  const BOOL named = QVDDGetNameA(block, QVDD_NAME_AT, out->name, sizeof out->name) && out->name[0] != 0;
  switch (out->kind) {
    // Returns without setting the selector, so the caller has to look at the kind first.
    case QVDD_OVERLAY_OFF: return QVDD_OK;
    case 1: out->selector = 1; out->number = 0; return named ? QVDD_OK : QVDD_ERR_PARAM;
    // The one kind chosen by number, from 1 to 512; a name sent with it is dropped.
    case 2: out->selector = 2; out->name[0] = 0; return out->number >= 1 && out->number <= 512 ? QVDD_OK : QVDD_ERR_PARAM;
    case 4: out->selector = 0; out->number = 0; return named ? QVDD_OK : QVDD_ERR_PARAM;
    default: return QVDD_ERR_PARAM;
  }
}

INT QVDDReadExtOverlay(const void* block, QVDDOVERLAY* out) {
  out->kind = QVDDWord(block, 0);
  out->number = 0;
  out->formMode = QVDDWord(block, QVDD_FORMMODE_AT / 2);
  out->selector = out->kind == 68 ? 1 : 0;
  const BOOL named = QVDDGetNameA(block, QVDD_NAME_AT, out->name, sizeof out->name) && out->name[0] != 0;
  if (!named) out->name[0] = 0;
  // Off is accepted before the form mode is looked at, so that word may hold anything.
  if (out->kind == QVDD_EXTOVERLAY_OFF) return QVDD_OK;
  if (out->kind != 68 && out->kind != 80 && out->kind != 96) return QVDD_ERR_PARAM;
  // Kind 80 may come without a name; 68 and 96 need one.
  if (out->kind != 80 && !named) return QVDD_ERR_PARAM;
  return out->formMode == 1 || out->formMode == 2 ? QVDD_OK : QVDD_ERR_PARAM;
}

// A positive handle gives kind 4 without number or name. For a negative handle the number decides:
// 12 gives kind 2 with 12 in word 1, while 0xFFFF or more gives kind 1 with the name. In all other
// cases the block says 0 with an empty name.
void QVDDPutOverlay(void* block, BOOL found, BOOL on, LONG handle, DWORD number, LPCSTR name) {
  WORD kind = 0, shown = 0;
  LPCSTR text = "";
  if (found && on && handle != 0) {
    if (handle > 0) {
      kind = 4;
    } else if (number >= 0xFFFF) {
      kind = 1;  // known by name
      text = name;
    } else {
      kind = 2;
      shown = static_cast<WORD>(number);
    }
  }
  Put(block, 0, kind);
  Put(block, 1, shown);
  QVDDPutNameA(block, QVDD_NAME_AT, QVDD_NAME_END, text);
}

void QVDDPutExtOverlay(void* block, BOOL asked, BOOL got, BOOL created, LONG handle, LPCSTR name) {
  WORD kind = QVDD_EXTOVERLAY_OFF;
  LPCSTR text = "";
  if (asked && got) {
    // A created overlay is reported without its name. Otherwise the sign of the handle chooses 96
    // or 68, the kinds for which QVDDReadExtOverlay requires a name.
    if (created) {
      kind = 80;
    } else {
      kind = handle > 0 ? 96 : 68;
      text = name;
    }
  }
  Put(block, 0, kind);
  QVDDPutNameA(block, QVDD_NAME_AT, QVDD_NAME_END, text);
}

// The word 256 gives level 2; a word outside the table gives 0, which is no level.
INT QVDDLevelOfWord(const void* block) {
  const WORD word = QVDDWord(block, QVDD_LEVEL_AT / 2);
  for (INT k = 0; k < 3; ++k)
    if (kLevelWords[k] == word) return k + 1;
  return 0;
}

void QVDDPutLevel(void* block, WORD level) {
  // Another level leaves the word in the block as it was.
  if (level >= 1 && level <= 3) QVDDPutWord(block, QVDD_LEVEL_AT / 2, kLevelWords[level - 1]);
}

// --- the request's printer and the public devmode ----------------------------------

HANDLE QVDDOpenPrinter(LPCSTR name, DWORD access) {
  HANDLE h = nullptr;
  // The access right is asked for when the printer is opened, so a user without it gets NULL here.
  // The caller owns the handle returned.
  PRINTER_DEFAULTSA def{nullptr, nullptr, access};
  return OpenPrinterA(const_cast<LPSTR>(name), &h, &def) ? h : nullptr;
}

namespace {
// Maps a single DM_ bit to its member; other bits give NULL, which both callers turn into
// QVDD_ERR_PARAM.
SHORT* PublicField(DEVMODEW* dm, DWORD field) {
  switch (field) {
    case DM_COPIES: return &dm->dmCopies;
    case DM_ORIENTATION: return &dm->dmOrientation;
    case DM_DEFAULTSOURCE: return &dm->dmDefaultSource;
    default: return nullptr;
  }
}
}  // namespace

INT QVDDGetPublic(const DEVMODEW* dm, DWORD field, void* block) {
  // The cast lets both directions share PublicField; the devmode is only read here.
  const SHORT* f = PublicField(const_cast<DEVMODEW*>(dm), field);
  if (f == nullptr || !(dm->dmFields & field)) return QVDD_ERR_PARAM;
  QVDDPutWord(block, 0, static_cast<WORD>(*f));
  return QVDD_OK;
}

INT QVDDSetPublic(DEVMODEW* dm, DWORD field, WORD value, WORD low, WORD high) {
  SHORT* f = PublicField(dm, field);
  // The devmode must declare the field in dmFields, and both limits are allowed values. All tests
  // come before the store, so a refused set changes nothing.
  if (f == nullptr || !(dm->dmFields & field) || value < low || value > high) return QVDD_ERR_PARAM;
  *f = static_cast<SHORT>(value);
  return QVDD_OK;
}
