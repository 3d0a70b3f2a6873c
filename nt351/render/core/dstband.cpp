// Band compression. Every step fixes the format the printer decodes.
#include "nt351/render/core/dstband.h"

#include <cstring>

#include "nt351/render/core/raster.h"
#include "platform/base/globalmem.h"

namespace {

// The variable-length code, rebuilt per call: lengths 1..12 with these
// numbers of codes, assigned canonically; the k-th code stands for 0, +1,
// -1, +2, -2, ... and last -128. Codes are kept bit-reversed, ready for the
// little-endian bit stream.
struct Code {
  DWORD rev[256];
  BYTE len[256];
};

// The counts add up to 256, so each byte value gets exactly one code. Codes of one length are
// consecutive, and the doubling before the next length keeps a short code from being the start of
// a longer one.
void BuildCode(Code* c) {
  static const int counts[12] = {0, 2, 1, 1, 3, 4, 5, 6, 12, 14, 24, 184};
  DWORD value = 0, k = 0;
  for (int l = 1; l <= 12; ++l) {
    for (int i = 0; i < counts[l - 1]; ++i, ++k, ++value) {
      // k = 1 gives 1, k = 2 gives 255 (the byte of -1) and k = 255 gives 128 (the byte of -128).
      const DWORD v = k == 0 ? 0 : (k & 1) ? (k + 1) / 2 : (256 - k / 2) & 0xFF;
      // Put sends the lowest bit first, so the code is mirrored: k = 2 has value 4 at length 3,
      // binary 100, and is stored as 001.
      DWORD r = 0;
      for (int b = 0; b < l; ++b)
        if (value & (1u << b)) r |= 1u << (l - 1 - b);
      c->rev[v] = r;
      c->len[v] = static_cast<BYTE>(l);
    }
    value <<= 1;
  }
}

struct Bits {
  BYTE* out;
  DWORD acc = 0;
  int n = 0;
  DWORD bytes = 0;
  // At most 7 bits wait in acc between calls and a code adds at most 12, so the 32-bit accumulator
  // cannot overflow.
  void Put(const Code& c, BYTE v) {
    acc |= c.rev[v] << n;
    n += c.len[v];
    while (n >= 8) {
      out[bytes++] = static_cast<BYTE>(acc);
      acc >>= 8;
      n -= 8;
    }
  }
  // Pads the last byte with zero bits at its top. Without this call up to 7 bits of the band would
  // be lost.
  void Finish() {
    if (n > 0) out[bytes++] = static_cast<BYTE>(acc);
    acc = 0;
    n = 0;
  }
};

// Scan position by [row frequency][column frequency], low frequencies first, so that the zeros of
// a smooth block fall at the end, where DSTBand drops them.
const int kPos[4][4] = {{0, 1, 3, 6}, {2, 5, 9, 10}, {4, 8, 12, 13}, {7, 11, 14, 15}};

// Divisors grow along the scan from 16 to 128. The coarse method doubles them except at position
// 0, which stays the rounded block mean.
int ShiftOf(int method, int pos) {
  int s = pos <= 2 ? 4 : pos <= 7 ? 5 : pos <= 11 ? 6 : 7;
  return method == QV_DST_BLOCK_COARSE && pos ? s + 1 : s;
}

void PlainBand(const BYTE* band, BYTE* out, WORD rows, LONG stride, BOOL invert) {
  for (DWORD r = 0; r < rows; ++r) {
    BYTE* dst = out + static_cast<size_t>(r) * static_cast<size_t>(stride);
    std::memcpy(dst, band + static_cast<size_t>(r) * static_cast<size_t>(stride), static_cast<size_t>(stride));
    if (invert) MyLineImageInvert(dst, static_cast<DWORD>(stride));
  }
}

}  // namespace

DWORD QVDSTBandBufferSize(WORD width, WORD rows, LONG stride, INT method) {
  const DWORD plain = static_cast<DWORD>(stride > 0 ? stride : 0) * rows;
  if (method == QV_DST_ROWDIFF) return plain + static_cast<DWORD>(width) + 16;
  const DWORD blocks = ((static_cast<DWORD>(width) + 3) / 4) * ((static_cast<DWORD>(rows) + 3) / 4);
  // A block takes at most 17 codes of 12 bits, the count and 16 coefficients. An 8x4 band has 2
  // blocks: 408 bits, 51 bytes, 67 with the reserve.
  const DWORD coded = (blocks * 204 + 7) / 8 + 16;
  return coded > plain ? coded : plain;
}

LONG DSTBand(const BYTE* band, BYTE* out, WORD width, WORD rows, LONG stride, INT method, BOOL invert) {
  if ((method != QV_DST_BLOCK && method != QV_DST_ROWDIFF && method != QV_DST_BLOCK_COARSE) || width == 0 ||
      rows == 0 || band == nullptr || out == nullptr || stride < width)
    return QV_DST_FAILED;
  // Work rows: four rows of the block row (each padded to a multiple of 4
  // pixels) and a spare.
  const DWORD rowLen = (static_cast<DWORD>(width) + 3) & ~3u;
  const DWORD workLen = rowLen > static_cast<DWORD>(stride) ? rowLen : static_cast<DWORD>(stride);
  HGLOBAL hWork = GlobalAlloc(GPTR, static_cast<SIZE_T>(workLen) * 5);
  BYTE* work = hWork ? static_cast<BYTE*>(GlobalLock(hWork)) : nullptr;
  if (work == nullptr) {
    if (hWork) GlobalFree(hWork);
    return QV_DST_FAILED;
  }
  Code code;
  BuildCode(&code);
  Bits bits{out};
  LONG result = 0;
  if (method == QV_DST_ROWDIFF) {
    const DWORD limit = static_cast<DWORD>(width) * rows;
    bool pays = true;
    for (DWORD r = 0; r < rows && pays; ++r) {
      std::memcpy(work, band + static_cast<size_t>(r) * static_cast<size_t>(stride), width);
      if (invert) MyLineImageInvert(work, width);
      // Starting from 0 in each row makes the first code the pixel itself, so no row depends on
      // the one above.
      BYTE prev = 0;
      for (DWORD x = 0; x < width; ++x) {
        // The difference wraps modulo 256 and loses nothing: from 250 to 4 it is 10, and 250 + 10
        // wraps back to 4.
        bits.Put(code, static_cast<BYTE>(work[x] - prev));
        prev = work[x];
      }
      // Once the code is as long as the band it can only lose: stop.
      if (bits.bytes >= limit) pays = false;
    }
    bits.Finish();
    // Finish may have added the byte that reaches the limit, hence the second test. PlainBand then
    // overwrites the coded bytes from the start of out.
    if (!pays || bits.bytes >= limit) {
      PlainBand(band, out, rows, stride, invert);
      result = QV_DST_PLAIN;
    } else {
      result = static_cast<LONG>(bits.bytes);
    }
  } else {
    for (DWORD by = 0; by < rows; by += 4) {
      for (DWORD k = 0; k < 4; ++k) {
        BYTE* w = work + k * workLen;
        if (by + k < rows)
          std::memcpy(w, band + static_cast<size_t>(by + k) * static_cast<size_t>(stride), width);
        else
          std::memcpy(w, work + (k - 1) * workLen, rowLen);
        for (DWORD x = width; x < rowLen; ++x) w[x] = w[width - 1];
        // A row repeated below the band's end copies a work row that is already inverted;
        // inverting it again would undo that.
        if (invert && by + k < rows) MyLineImageInvert(w, rowLen);
      }
      int dcPred = 0, countPred = 0;
      for (DWORD bx = 0; bx < rowLen; bx += 4) {
        int h[4][4];  // [pixel row][row frequency]
        for (int a = 0; a < 4; ++a) {
          const BYTE* p = work + a * workLen + bx;
          h[a][0] = p[0] + p[1] + p[2] + p[3];
          h[a][1] = p[0] + p[1] - p[2] - p[3];
          h[a][2] = p[0] - p[1] - p[2] + p[3];
          h[a][3] = p[0] - p[1] + p[2] - p[3];
        }
        int q[16];
        // The column pass completes the transform. A flat block of 100 sums to 1600, and (1600 +
        // 8) >> 4 gives 100 at position 0, with 0 everywhere else.
        for (int u = 0; u < 4; ++u) {
          const int A = h[0][u], B = h[1][u], C = h[2][u], D = h[3][u];
          const int c[4] = {A + B + C + D, A + B - C - D, A - B - C + D, A - B + C - D};
          for (int v = 0; v < 4; ++v) {
            const int pos = kPos[u][v], s = ShiftOf(method, pos);
            q[pos] = (c[v] + (1 << (s - 1))) >> s;
          }
        }
        const int mean = q[0];
        q[0] = static_cast<signed char>(static_cast<BYTE>(mean - dcPred));
        dcPred = mean;
        int count = 1;
        // Finds the last nonzero coefficient. The count stays at least 1, so the mean difference
        // is sent even for a flat block.
        for (int i = 15; i >= 1; --i)
          if (q[i] != 0) {
            count = i + 1;
            break;
          }
        bits.Put(code, static_cast<BYTE>(count - countPred));
        countPred = count;
        for (int i = 0; i < count; ++i) {
          // Two white rows over two black ones give 2040, which rounds to 128 at shift 4 and would
          // turn into -128 as a byte.
          int v = q[i] > 127 ? 127 : q[i] < -128 ? -128 : q[i];
          bits.Put(code, static_cast<BYTE>(v));
        }
      }
    }
    bits.Finish();
    result = static_cast<LONG>(bits.bytes);
  }
  GlobalUnlock(hWork);
  GlobalFree(hWork);
  return result;
}
