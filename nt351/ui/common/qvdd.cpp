// The settings interface's skeleton: request and block access, maps, levels
// and dispatch.
#include "nt351/ui/common/qvdd.h"

#include <cstring>

#include "platform/base/bufhandle.h"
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
constexpr MediaPair kMediaMap[] = {{0, 1}, {1, 1000}, {2, 1002}, {3, 1001}, {4, 2}};

constexpr WORD kLevel2[] = {QVDD_ITEM_COPIES,   QVDD_ITEM_ORIENT,    QVDD_ITEM_PAPERSIZE, QVDD_ITEM_SOURCE,
                            QVDD_ITEM_ZOOM,     QVDD_ITEM_OVERLAY,   QVDD_ITEM_HALFTONE,  QVDD_ITEM_FONTSUBS,
                            QVDD_ITEM_STAMPMARK, QVDD_ITEM_EXTOVERLAY, QVDD_ITEM_FUNCLEVEL};
constexpr WORD kLevel3[] = {QVDD_ITEM_MEDIA,      QVDD_ITEM_THUMBNAIL,  QVDD_ITEM_DUPLEX,
                            QVDD_ITEM_RESOLUTION, QVDD_ITEM_UPSIDEDOWN, QVDD_ITEM_OFFSET};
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

INT QVDDOpenRequest(void* request, QVDDCALL* call) {
  if (request == nullptr || call == nullptr) return QVDD_ERR_PARAM;
  BYTE* r = Bytes(request);
  if (std::memchr(r, 0, QVDD_NAME_FIELD) == nullptr) return QVDD_ERR_PARAM;
  const SHORT offset = static_cast<SHORT>(Rd16(r + QVDD_OFFSET_AT));
  if (offset < QVDD_REQUEST_HEADER) return QVDD_ERR_PARAM;
  call->request = r;
  call->printerName = reinterpret_cast<LPCSTR>(r);
  call->devmode = r + offset;
  return QVDD_OK;
}

LONG QVDDGetOrgDevMode(void) { return 1; }

LONG QVDDGetDrivInfo(const void* request, void* buffer) {
  if (buffer == nullptr) return QVDD_DRIVINFO_RESULT;
  if (request == nullptr) return 0;
  BYTE* out = Bytes(buffer);
  Wr16(out, QVDD_DRIVINFO_SIZE);
  const BYTE* info = Bytes(request) + QVDD_DRIVINFO_AT;
  INT n = 0;
  for (; n < QVDD_DRIVINFO_SIZE - 1 && info[n] != 0; ++n) out[2 + n] = info[n];
  out[2 + n] = 0;
  return QVDD_DRIVINFO_RESULT;
}

LONG QVDDGetCmdLevel(INT item) {
  if (In(kLevel2, item)) return 2;
  if (In(kLevel3, item)) return 3;
  return QVDD_ERR_ITEM;
}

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
  return 0;
}

INT QVDDMediaType(WORD code) {
  for (const MediaPair& m : kMediaMap)
    if (m.code == code) return m.type;
  return -1;
}

WORD QVDDWord(const void* block, INT n) { return Rd16(Bytes(block) + 2 * n); }
SHORT QVDDShort(const void* block, INT n) { return static_cast<SHORT>(QVDDWord(block, n)); }
void QVDDPutWord(void* block, INT n, WORD value) { Wr16(Bytes(block) + 2 * n, value); }

INT QVDDPutList(void* block, INT at, const WORD* list, WORD count) {
  const DWORD slot = Rd32(Bytes(block) + at);
  if (slot == 0) return QVDD_OK;
  DWORD size = 0;
  BYTE* out = static_cast<BYTE*>(KrtBufferOf32(slot, &size));
  if (out == nullptr) return QVDD_ERR_PARAM;
  const DWORD n = count < size / 2 ? count : size / 2;
  for (DWORD i = 0; i < n; ++i) Wr16(out + 2 * i, list[i]);
  return QVDD_OK;
}

BOOL QVDDGetNameA(const void* block, INT at, LPSTR out, INT size) {
  if (size <= 0) return FALSE;
  out[0] = 0;
  const BYTE* p = Bytes(block) + at;
  const BYTE* end = static_cast<const BYTE*>(std::memchr(p, 0, QVDD_BLOCK_SIZE - at));
  if (end == nullptr || end - p >= size) return FALSE;
  std::memcpy(out, p, static_cast<size_t>(end - p) + 1);
  return TRUE;
}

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
  for (INT i = 0; i < count && at + 2 * i + 2 <= QVDD_BLOCK_SIZE; ++i) {
    out[i] = static_cast<WCHAR>(Rd16(p + 2 * i));
    if (out[i] == 0) return TRUE;
  }
  out[0] = 0;
  return FALSE;
}

void QVDDPutNameW(void* block, INT at, INT end, LPCWSTR name) {
  BYTE* p = Bytes(block) + at;
  const INT room = (end - at) / 2 - 1;
  INT n = 0;
  for (; name != nullptr && n < room && name[n] != 0; ++n) Wr16(p + 2 * n, name[n]);
  Wr16(p + 2 * n, 0);
}

WORD QVDDValue(const void* arg) { return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(arg)); }

BOOL QVDDSetTakesValue(INT item) { return In(kValueItems, item) ? TRUE : FALSE; }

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
      const QVDDITEMFN fn = op == QVDD_OP_RANGE ? def->range : op == QVDD_OP_GET ? def->get : def->set;
      if (op == QVDD_OP_SET && !QVDDSetTakesValue(item) && arg == nullptr)
        result = QVDD_ERR_PARAM;
      else
        result = fn != nullptr ? fn(context, arg) : QVDD_ERR_UNSUPPORTED;
    }
  }
  return driver->end(context, result, op);
}
