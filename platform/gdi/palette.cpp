// Engine palettes. A palette handle is a small number (so that DEVINFO can
// carry it in 32 bits) naming an entry in one process-wide table.
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/ddi.h"

namespace {

struct Palette {
  ULONG mode;
  std::vector<ULONG> colors;  // indexed entries, or the three bit-field masks
};

// Handle values start high enough never to be mistaken for a small integer
// left in a record, and stay below 2^31.
constexpr ULONG kFirstHandle = 0x00500000;

std::mutex g_lock;
std::map<ULONG, Palette>& Table() {
  static std::map<ULONG, Palette> t;
  return t;
}
ULONG g_next = kFirstHandle;

}  // namespace

KRT_API HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                  FLONG flBlue) {
  Palette p;
  p.mode = iMode;
  switch (iMode) {
    case PAL_INDEXED:
      if (cColors == 0 || cColors > 65536 || pulColors == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      break;
    case PAL_BITFIELDS:
    case PAL_RGB:
    case PAL_BGR:
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  try {
    if (iMode == PAL_INDEXED)
      p.colors.assign(pulColors, pulColors + cColors);
    else if (iMode == PAL_BITFIELDS)
      p.colors = {flRed, flGreen, flBlue};
    std::lock_guard<std::mutex> g(g_lock);
    if (g_next >= 0x7FFFFFF0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    ULONG h = g_next++;
    Table().emplace(h, std::move(p));
    return KrtPaletteFromValue(h);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

KRT_API BOOL EngDeletePalette(HPALETTE hpal) {
  std::lock_guard<std::mutex> g(g_lock);
  return Table().erase(KrtPaletteValue(hpal)) ? TRUE : FALSE;
}

KRT_API ULONG KrtPaletteQuery(HPALETTE hpal, ULONG* piMode, ULONG cMax, ULONG* pulColors) {
  std::lock_guard<std::mutex> g(g_lock);
  auto it = Table().find(KrtPaletteValue(hpal));
  if (it == Table().end()) return 0;
  if (piMode) *piMode = it->second.mode;
  ULONG n = static_cast<ULONG>(it->second.colors.size());
  if (pulColors)
    for (ULONG i = 0; i < n && i < cMax; ++i) pulColors[i] = it->second.colors[i];
  return n;
}

KRT_API LONG KrtPaletteLiveCount(void) {
  std::lock_guard<std::mutex> g(g_lock);
  return static_cast<LONG>(Table().size());
}
