// Output channel and command formatter.
#include "nt351/render/channel.h"

#include <cstring>

#include "nt351/render/bookfile.h"
#include "nt351/render/overlay.h"
#include "platform/base/globalmem.h"
#include "platform/spooler/spooler.h"
#include "settings/formsinfo.h"

QV_WRITEPRINTER g_pfnQVWritePrinter = WritePrinter;

namespace {

void DropAll(PQVPDEV351 pdev) {
  pdev->chnl.held = 0;
  pdev->chnl.sideHeld = 0;
}

void MarkDead(PQVPDEV351 pdev) {
  pdev->chnl.jobId = -1;
  DropAll(pdev);
}

// Appends to the side buffer, growing it; a failed allocation kills the
// channel rather than losing bytes out of the middle of the stream.
void SideAppend(PQVPDEV351 pdev, const BYTE* p, DWORD n) {
  QVCHNL& c = pdev->chnl;
  if (n == 0) return;
  SIZE_T need = SIZE_T(c.sideHeld) + n;
  if (need > 0x7FFFFFFF) {
    MarkDead(pdev);
    return;
  }
  SIZE_T have = c.hSide ? GlobalSize(c.hSide) : 0;
  if (need > have) {
    SIZE_T grow = have ? have * 2 : QV_CHNL_SIZE;
    while (grow < need) grow *= 2;
    HGLOBAL h = c.hSide ? GlobalReAlloc(c.hSide, grow, GMEM_MOVEABLE) : GlobalAlloc(GHND, grow);
    if (h == nullptr) {
      MarkDead(pdev);
      return;
    }
    c.hSide = h;
  }
  BYTE* side = static_cast<BYTE*>(GlobalLock(c.hSide));
  if (side == nullptr) {
    MarkDead(pdev);
    return;
  }
  std::memcpy(side + c.sideHeld, p, n);
  GlobalUnlock(c.hSide);
  c.sideHeld += n;
}

// Moves the front of the side buffer into the (empty) main buffer.
void RefillFromSide(PQVPDEV351 pdev) {
  QVCHNL& c = pdev->chnl;
  if (c.sideHeld == 0 || c.held != 0) return;
  BYTE* side = static_cast<BYTE*>(GlobalLock(c.hSide));
  if (side == nullptr) {
    MarkDead(pdev);
    return;
  }
  DWORD n = c.sideHeld < QV_CHNL_SIZE ? c.sideHeld : QV_CHNL_SIZE;
  std::memcpy(c.buffer, side, n);
  std::memmove(side, side + n, c.sideHeld - n);
  GlobalUnlock(c.hSide);
  c.sideHeld -= n;
  c.held = n;
}

// Bookbinding passes collect the pages in the book file.
bool DivertToBook(PQVPDEV351 pdev) {
  QVCHNL& c = pdev->chnl;
  if (c.held == 0 || pdev->bookMode == 0 || (pdev->bookCycle != 2 && pdev->bookCycle != 3)) return false;
  while (c.held) {
    QVWriteBookFile(pdev, c.buffer, c.held);  // a failed write is not reported
    c.held = 0;
    RefillFromSide(pdev);
  }
  return true;
}

}  // namespace

void QVFlushChnl(PQVPDEV351 pdev) {
  QVCHNL& c = pdev->chnl;
  if (DivertToBook(pdev)) return;
  if (c.jobId == -1) {
    DropAll(pdev);
    return;
  }
  while (c.jobId >= 0 && c.held) {
    DWORD written = 0;
    if (QVOvlIsCreate(pdev, 0)) {
      if (!pdev->formOutputReady) return;
      if (!QVOvlWriteFormFile(pdev->hFormFile, c.buffer, c.held, &written) || written == 0 || written > c.held) {
        QVCallErrorForm(pdev->hPrinter, pdev->ovlHandle, pdev->formPath);
        MarkDead(pdev);
        return;
      }
    } else {
      if (QVOvlIsCreate(pdev, 1) && !pdev->formOutputReady) return;
      // A write that reports success without taking a byte would repeat for
      // ever: it counts as a failed write.
      if (g_pfnQVWritePrinter(pdev->hPrinter, c.buffer, c.held, &written) != 1 || written == 0 ||
          written > c.held) {
        MarkDead(pdev);
        return;
      }
    }
    std::memmove(c.buffer, c.buffer + written, c.held - written);
    c.held -= written;
    RefillFromSide(pdev);
  }
}

void QVWriteBYTEChnl(PQVPDEV351 pdev, const void* bytes, DWORD count) {
  if (bytes == nullptr) return;
  QVCHNL& c = pdev->chnl;
  const BYTE* p = static_cast<const BYTE*>(bytes);
  while (count) {
    if (c.held >= QV_CHNL_SIZE) QVFlushChnl(pdev);
    if (c.held < QV_CHNL_SIZE && c.sideHeld == 0) {
      DWORD n = QV_CHNL_SIZE - c.held;
      if (n > count) n = count;
      std::memcpy(c.buffer + c.held, p, n);
      c.held += n;
      p += n;
      count -= n;
    } else {
      // The sink cannot take bytes yet: keep them, in order, behind the
      // full buffer.
      SideAppend(pdev, p, count);
      return;
    }
  }
}

void QVWriteCharChnl(PQVPDEV351 pdev, BYTE c) { QVWriteBYTEChnl(pdev, &c, 1); }

void QVWriteStrChnl(PQVPDEV351 pdev, LPCSTR s) {
  if (s) QVWriteBYTEChnl(pdev, s, static_cast<DWORD>(std::strlen(s)));
}

void QVFreeChnl(PQVPDEV351 pdev) {
  if (pdev->chnl.hSide) GlobalFree(pdev->chnl.hSide);
  pdev->chnl.hSide = nullptr;
  pdev->chnl.sideHeld = 0;
}

// --- Number forms -----------------------------------------------------------------

namespace {

// Decimal digits of v into out (no terminator); returns the count.
int Decimal(ULONGLONG v, char* out) {
  char tmp[24];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

void PutDecimal(PQVPDEV351 pdev, ULONGLONG v) {
  char buf[24];
  QVWriteBYTEChnl(pdev, buf, static_cast<DWORD>(Decimal(v, buf)));
}

// Shared tail of the thousandths and double forms: integer part (shown when
// non-zero, or when `always_int`), then up to two decimals without trailing
// zero; "0" when no digit came out.
void PutHundredths(PQVPDEV351 pdev, bool negative, ULONGLONG ip, unsigned h, bool always_int) {
  char buf[32];
  int n = 0;
  if (h >= 100) {
    ++ip;
    h = 0;
  }
  if (negative) buf[n++] = '-';
  int digits_at = n;
  if (ip != 0 || always_int) n += Decimal(ip, buf + n);
  if (h != 0) {
    buf[n++] = '.';
    buf[n++] = static_cast<char>('0' + h / 10);
    if (h % 10) buf[n++] = static_cast<char>('0' + h % 10);
  }
  if (n == digits_at) buf[n++] = '0';
  QVWriteBYTEChnl(pdev, buf, static_cast<DWORD>(n));
}

}  // namespace

void QVIntToChnl(PQVPDEV351 pdev, va_list* ap) {
  LONG v = static_cast<LONG>(va_arg(*ap, int));
  if (v < 0) {
    QVWriteCharChnl(pdev, '-');
    PutDecimal(pdev, static_cast<ULONGLONG>(-static_cast<LONGLONG>(v)));
  } else {
    PutDecimal(pdev, static_cast<ULONGLONG>(v));
  }
}

void QVUIntToChnl(PQVPDEV351 pdev, va_list* ap) { PutDecimal(pdev, static_cast<DWORD>(va_arg(*ap, unsigned int))); }

void QVStrToChnl(PQVPDEV351 pdev, va_list* ap) {
  const char* s = va_arg(*ap, const char*);
  QVWriteStrChnl(pdev, s);
}

void QV1000thLongToChnl(PQVPDEV351 pdev, va_list* ap) {
  LONGLONG v = static_cast<LONG>(va_arg(*ap, int));
  ULONGLONG a = static_cast<ULONGLONG>(v < 0 ? -v : v);
  PutHundredths(pdev, v < 0, a / 1000, static_cast<unsigned>((a % 1000 + 5) / 10), false);
}

void QVDoubleToChnl(PQVPDEV351 pdev, va_list* ap) {
  double x = va_arg(*ap, double);
  bool negative = x < 0;
  double mag = negative ? -x : x;
  // Thousandths truncated to 32 bits; out-of-range and NaN values are
  // clamped instead of being undefined.
  double scaled = mag * 1000.0;
  LONG t = 0;
  if (scaled >= 2147483647.0)
    t = 2147483647;
  else if (scaled > 0)
    t = static_cast<LONG>(scaled);
  unsigned r = static_cast<unsigned>(t % 1000);
  unsigned h = r / 10 + (r % 10 >= 5 ? 1 : 0);
  PutHundredths(pdev, negative, static_cast<ULONGLONG>(t / 1000), h, true);
}

void QVFixedToChnl(PQVPDEV351 pdev, va_list* ap) {
  LONG v = static_cast<LONG>(va_arg(*ap, int));
  DWORD mag = v < 0 ? static_cast<DWORD>(-static_cast<LONGLONG>(v)) : static_cast<DWORD>(v);
  ULONGLONG ip = mag >> 16;
  DWORD t = static_cast<DWORD>((ULONGLONG(mag & 0xFFFF) * 1000) >> 16);
  unsigned h = t / 10 + (t % 10 >= 5 ? 1 : 0);
  if (h >= 100) {
    ++ip;
    h = 0;
  }
  char buf[32];
  int n = 0;
  if (v < 0) buf[n++] = '-';
  n += Decimal(ip, buf + n);
  if (h) {
    buf[n++] = '.';
    buf[n++] = static_cast<char>('0' + h / 10);
    buf[n++] = static_cast<char>('0' + h % 10);
  }
  QVWriteBYTEChnl(pdev, buf, static_cast<DWORD>(n));
}

void QVVPrintChnl(PQVPDEV351 pdev, LPCSTR templ, va_list ap_in) {
  if (pdev->chnl.jobId < 0 || templ == nullptr) return;
  va_list ap;
  va_copy(ap, ap_in);
  for (const char* p = templ; *p; ++p) {
    if (*p != '%') {
      QVWriteCharChnl(pdev, static_cast<BYTE>(*p));
      continue;
    }
    char f = *++p;
    if (f == '\0') break;
    switch (f) {
      case '%':
        QVWriteCharChnl(pdev, '%');
        break;
      case 'c':
        QVWriteCharChnl(pdev, static_cast<BYTE>(va_arg(ap, int) & 0xFF));
        break;
      case 'd':
      case 'l':
        QVIntToChnl(pdev, &ap);
        break;
      case 'u':
        QVUIntToChnl(pdev, &ap);
        if (p[1]) ++p;  // the letter after u ("%ul") is part of the sequence
        break;
      case 's':
        QVStrToChnl(pdev, &ap);
        break;
      case 'F':
        QVFixedToChnl(pdev, &ap);
        break;
      case 'T':
        QV1000thLongToChnl(pdev, &ap);
        break;
      case 'w':
        QVDoubleToChnl(pdev, &ap);
        break;
      default:
        break;  // unknown letter: skipped, no argument taken
    }
  }
  va_end(ap);
}

void QVPrintChnl(PQVPDEV351 pdev, LPCSTR templ, ...) {
  va_list ap;
  va_start(ap, templ);
  QVVPrintChnl(pdev, templ, ap);
  va_end(ap);
}
