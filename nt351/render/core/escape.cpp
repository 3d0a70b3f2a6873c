// Escapes of the graphics drivers.
#include "nt351/render/core/escape.h"

#include <cstring>

#include "nt351/render/core/channel.h"
#include "platform/base/lasterror.h"

namespace {

const char kTechnology[10] = {'V', 'X', '/', 'S', 'h', 'e', 'e', 't', '\0', '\0'};

ULONG Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

// Two 32-bit values, only into a buffer that holds both.
ULONG PutPair(ULONG cjOut, void* pvOut, LONG a, LONG b) {
  if (pvOut == nullptr || cjOut < 2 * sizeof(LONG)) return Refuse();
  const LONG v[2] = {a, b};
  std::memcpy(pvOut, v, sizeof v);
  return 1;
}

ULONG PassThrough(QVCHNL* chnl, ULONG cjIn, const void* pvIn) {
  if (pvIn == nullptr) return 0;
  if (cjIn < sizeof(WORD)) return Refuse();
  WORD count = 0;
  std::memcpy(&count, pvIn, sizeof count);
  // The count comes from the application: it may not reach past the input.
  if (count > cjIn - sizeof(WORD)) return Refuse();
  // Without a job the bytes have nowhere to go; the application is told
  // they were taken, as a printer without a document would.
  if (chnl->jobId == -1) return count;
  QVWriteBYTEChnl(chnl, static_cast<const BYTE*>(pvIn) + sizeof(WORD), count);
  return chnl->jobId < 0 ? 0 : count;
}

}  // namespace

BOOL QVEscapeUsesDevice(ULONG iEsc) {
  return iEsc == GETPHYSPAGESIZE || iEsc == GETPRINTINGOFFSET || iEsc == PASSTHROUGH;
}

ULONG QVEscape(QVDEV* dev, ULONG iEsc, ULONG cjIn, const void* pvIn, ULONG cjOut, void* pvOut, ULONG unknown) {
  if (QVEscapeUsesDevice(iEsc) && dev == nullptr) return Refuse();
  switch (iEsc) {
    case QUERYESCSUPPORT: {
      if (pvIn == nullptr || cjIn < sizeof(DWORD)) return Refuse();
      DWORD asked = 0;
      std::memcpy(&asked, pvIn, sizeof asked);
      return asked == QUERYESCSUPPORT || asked == GETPHYSPAGESIZE || asked == GETPRINTINGOFFSET ||
             asked == PASSTHROUGH || asked == GETTECHNOLOGY;
    }
    case GETPHYSPAGESIZE:
      return PutPair(cjOut, pvOut, dev->page->physWidth, dev->page->physHeight);
    case GETPRINTINGOFFSET:
      return PutPair(cjOut, pvOut, dev->page->orgX, dev->page->orgY);
    case PASSTHROUGH:
      return PassThrough(dev->chnl, cjIn, pvIn);
    case GETTECHNOLOGY:
      // Asked without a buffer, the answer is only that there is one.
      if (pvOut == nullptr) return 1;
      if (cjOut < sizeof kTechnology) return Refuse();
      std::memcpy(pvOut, kTechnology, sizeof kTechnology);
      return 1;
    default:
      return unknown;
  }
}
