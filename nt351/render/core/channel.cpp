// Output channel and command formatter.
#include "nt351/render/core/channel.h"

#include <cstring>

#include "platform/base/globalmem.h"

namespace {

void DropAll(QVCHNL* c) {
  c->held = 0;
  c->sideHeld = 0;
}

void MarkDead(QVCHNL* c) {
  c->jobId = -1;
  DropAll(c);
}

// Appends to the side buffer, growing it; a failed allocation kills the
// channel rather than losing bytes out of the middle of the stream.
void SideAppend(QVCHNL* c, const BYTE* p, DWORD n) {
  if (n == 0) return;
  SIZE_T need = SIZE_T(c->sideHeld) + n;
  if (need > 0x7FFFFFFF) {
    MarkDead(c);
    return;
  }
  SIZE_T have = c->hSide ? GlobalSize(c->hSide) : 0;
  if (need > have) {
    SIZE_T grow = have ? have * 2 : c->size;
    while (grow < need) grow *= 2;
    HGLOBAL h = c->hSide ? GlobalReAlloc(c->hSide, grow, GMEM_MOVEABLE) : GlobalAlloc(GHND, grow);
    if (h == nullptr) {
      MarkDead(c);
      return;
    }
    c->hSide = h;
  }
  BYTE* side = static_cast<BYTE*>(GlobalLock(c->hSide));
  if (side == nullptr) {
    MarkDead(c);
    return;
  }
  std::memcpy(side + c->sideHeld, p, n);
  GlobalUnlock(c->hSide);
  c->sideHeld += n;
}

// Moves the front of the side buffer into the (empty) main buffer.
void RefillFromSide(QVCHNL* c) {
  if (c->sideHeld == 0 || c->held != 0) return;
  BYTE* side = static_cast<BYTE*>(GlobalLock(c->hSide));
  if (side == nullptr) {
    MarkDead(c);
    return;
  }
  DWORD n = c->sideHeld < c->size ? c->sideHeld : c->size;
  std::memcpy(c->buffer, side, n);
  std::memmove(side, side + n, c->sideHeld - n);
  GlobalUnlock(c->hSide);
  c->sideHeld -= n;
  c->held = n;
}

}  // namespace

void QVInitChnl(QVCHNL* c, BYTE* buffer, DWORD size, const QVCHNLSINK* sink) {
  c->buffer = buffer;
  c->size = size;
  c->sink = *sink;
}

void QVFlushChnl(QVCHNL* c) {
  // A diverting sink takes every byte, whatever the job state.
  if (c->held != 0 && c->sink.divert && c->sink.divert(c->sink.ctx, c->buffer, c->held)) {
    c->held = 0;
    RefillFromSide(c);
    while (c->held) {
      c->sink.divert(c->sink.ctx, c->buffer, c->held);  // a failed write is not reported
      c->held = 0;
      RefillFromSide(c);
    }
    return;
  }
  if (c->jobId == -1) {
    DropAll(c);
    return;
  }
  while (c->jobId >= 0 && c->held) {
    DWORD written = 0;
    const INT r = c->sink.write(c->sink.ctx, c->buffer, c->held, &written);
    if (r == QV_SINK_WAIT) return;
    // A write that reports success without taking a byte would repeat for
    // ever: it counts as a failed write.
    if (r != QV_SINK_TAKEN || written == 0 || written > c->held) {
      MarkDead(c);
      return;
    }
    std::memmove(c->buffer, c->buffer + written, c->held - written);
    c->held -= written;
    RefillFromSide(c);
  }
}

void QVWriteBYTEChnl(QVCHNL* c, const void* bytes, DWORD count) {
  if (bytes == nullptr) return;
  if (count) c->wrote = 1;
  const BYTE* p = static_cast<const BYTE*>(bytes);
  while (count) {
    if (c->held >= c->size) QVFlushChnl(c);
    if (c->held < c->size && c->sideHeld == 0) {
      DWORD n = c->size - c->held;
      if (n > count) n = count;
      std::memcpy(c->buffer + c->held, p, n);
      c->held += n;
      p += n;
      count -= n;
    } else {
      // The sink cannot take bytes yet: keep them, in order, behind the
      // full buffer.
      SideAppend(c, p, count);
      return;
    }
  }
}

void QVWriteCharChnl(QVCHNL* c, BYTE b) { QVWriteBYTEChnl(c, &b, 1); }

void QVWriteStrChnl(QVCHNL* c, LPCSTR s) {
  if (s) QVWriteBYTEChnl(c, s, static_cast<DWORD>(std::strlen(s)));
}

void QVKillChnl(QVCHNL* c) { MarkDead(c); }

void QVHandOverChnl(QVCHNL* to, QVCHNL* from) {
  QVFreeChnl(to);
  to->jobId = from->jobId;
  to->wrote = from->wrote;
  to->held = 0;
  // The receiving buffer takes what fits, the rest waits in its side buffer
  // in order.
  DWORD n = from->held < to->size ? from->held : to->size;
  std::memcpy(to->buffer, from->buffer, n);
  to->held = n;
  if (from->held > n) SideAppend(to, from->buffer + n, from->held - n);
  if (from->sideHeld) {
    BYTE* side = static_cast<BYTE*>(GlobalLock(from->hSide));
    if (side) {
      SideAppend(to, side, from->sideHeld);
      GlobalUnlock(from->hSide);
    } else {
      MarkDead(to);
    }
  }
  QVFreeChnl(from);
  from->held = 0;
  from->jobId = -1;
  from->wrote = 0;
}

void QVFreeChnl(QVCHNL* c) {
  if (c->hSide) GlobalFree(c->hSide);
  c->hSide = nullptr;
  c->sideHeld = 0;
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

void PutDecimal(QVCHNL* c, ULONGLONG v) {
  char buf[24];
  QVWriteBYTEChnl(c, buf, static_cast<DWORD>(Decimal(v, buf)));
}

// Shared tail of the thousandths and double forms: integer part (shown when
// non-zero, or when `always_int`), then up to two decimals without trailing
// zero; "0" when no digit came out.
void PutHundredths(QVCHNL* c, bool negative, ULONGLONG ip, unsigned h, bool always_int) {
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
  QVWriteBYTEChnl(c, buf, static_cast<DWORD>(n));
}

}  // namespace

void QVIntToChnl(QVCHNL* c, va_list* ap) {
  LONG v = static_cast<LONG>(va_arg(*ap, int));
  if (v < 0) {
    QVWriteCharChnl(c, '-');
    PutDecimal(c, static_cast<ULONGLONG>(-static_cast<LONGLONG>(v)));
  } else {
    PutDecimal(c, static_cast<ULONGLONG>(v));
  }
}

void QVUIntToChnl(QVCHNL* c, va_list* ap) { PutDecimal(c, static_cast<DWORD>(va_arg(*ap, unsigned int))); }

void QVStrToChnl(QVCHNL* c, va_list* ap) {
  const char* s = va_arg(*ap, const char*);
  QVWriteStrChnl(c, s);
}

void QV1000thLongToChnl(QVCHNL* c, va_list* ap) {
  LONGLONG v = static_cast<LONG>(va_arg(*ap, int));
  ULONGLONG a = static_cast<ULONGLONG>(v < 0 ? -v : v);
  PutHundredths(c, v < 0, a / 1000, static_cast<unsigned>((a % 1000 + 5) / 10), false);
}

void QVDoubleToChnl(QVCHNL* c, va_list* ap) {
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
  PutHundredths(c, negative, static_cast<ULONGLONG>(t / 1000), h, true);
}

void QVFixedToChnl(QVCHNL* c, va_list* ap) {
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
  QVWriteBYTEChnl(c, buf, static_cast<DWORD>(n));
}

void QVVPrintChnl(QVCHNL* c, LPCSTR templ, va_list ap_in) {
  if (c->jobId < 0 || templ == nullptr) return;
  va_list ap;
  va_copy(ap, ap_in);
  for (const char* p = templ; *p; ++p) {
    if (*p != '%') {
      QVWriteCharChnl(c, static_cast<BYTE>(*p));
      continue;
    }
    char f = *++p;
    if (f == '\0') break;
    switch (f) {
      case '%':
        QVWriteCharChnl(c, '%');
        break;
      case 'c':
        QVWriteCharChnl(c, static_cast<BYTE>(va_arg(ap, int) & 0xFF));
        break;
      case 'd':
      case 'l':
        QVIntToChnl(c, &ap);
        break;
      case 'u':
        QVUIntToChnl(c, &ap);
        if (p[1]) ++p;  // the letter after u ("%ul") is part of the sequence
        break;
      case 's':
        QVStrToChnl(c, &ap);
        break;
      case 'F':
        QVFixedToChnl(c, &ap);
        break;
      case 'T':
        QV1000thLongToChnl(c, &ap);
        break;
      case 'w':
        QVDoubleToChnl(c, &ap);
        break;
      default:
        break;  // unknown letter: skipped, no argument taken
    }
  }
  va_end(ap);
}

void QVPrintChnl(QVCHNL* c, LPCSTR templ, ...) {
  va_list ap;
  va_start(ap, templ);
  QVVPrintChnl(c, templ, ap);
  va_end(ap);
}
