// Raster band output (host-raster mode): every band goes to the printer as a
// bit image, row-compressed against the row above when that makes it smaller
// than the band, else as it is.
#include <cstring>

#include "win95/engine/blit.h"
#include "win95/engine/engine.h"
#include "win95/engine/outstream.h"

namespace {

constexpr BYTE GS = 0x1D;

// Output with a hard capacity: once the count reaches it, compression has
// failed and nothing more is stored.
struct Out {
  BYTE* p;
  LONG n;
  LONG cap;
  bool full() const { return n >= cap; }
  void put(BYTE b) {
    if (n < cap) p[n] = b;
    ++n;
  }
};

// A run count: below 63 in the code's low six bits, else 63 there and the
// rest in extension bytes (255 while more follows, then 0..254).
void PutRun(Out& o, BYTE family, LONG count) {
  if (count < 63) {
    o.put(static_cast<BYTE>(family | count));
    return;
  }
  o.put(static_cast<BYTE>(family | 63));
  LONG rest = count - 63;
  while (rest >= 255) {
    o.put(255);
    rest -= 255;
  }
  o.put(static_cast<BYTE>(rest));
}

}  // namespace

LONG RasterCompress(BYTE* dest, const BYTE* src, LONG bytesPerRow, LONG rows, LONG capacity) {
  Out o{dest, 0, capacity};
  const LONG B = bytesPerRow;
  for (LONG r = 0; r < rows; ++r) {
    const BYTE* row = src + static_cast<size_t>(r) * B;
    const BYTE* above = r > 0 ? row - B : nullptr;
    enum { NONE, LITERAL, ABOVE, REPEAT } open = NONE;
    LONG count = 0;    // bytes of the open above-run or repeat run
    BYTE value = 0;    // repeat value
    LONG pending = 0;  // bytes equal to both the byte above and the next
    BYTE litFlags = 0, litCount = 0, litStoredN = 0;
    BYTE litStored[8];
    auto flushLiteral = [&]() {
      o.put(litFlags);
      for (BYTE i = 0; i < litStoredN; ++i) o.put(litStored[i]);
      open = NONE;
    };
    for (LONG k = 0; k < B; ++k) {
      const BYTE d = row[k];
      const bool hasAbove = above != nullptr;
      const bool eqAbove = hasAbove && above[k] == d;
      const bool last = k == B - 1;
      const bool eqNext = !last && row[k + 1] == d;
      if (open == LITERAL) {
        if (eqAbove) {
          // flag 0: the byte above
        } else {
          litFlags = static_cast<BYTE>(litFlags | (1u << (litCount - 1)));
          litStored[litStoredN++] = d;
        }
        if (++litCount == 8) flushLiteral();
        continue;
      }
      if (open == ABOVE && eqAbove) {
        ++count;
        continue;
      }
      if (eqNext) {
        if (open == REPEAT) {
          ++count;
        } else if (!eqAbove) {
          if (open == ABOVE) PutRun(o, 0x80, count);
          open = REPEAT;
          value = d;
          count = pending + 1;
          pending = 0;
        } else {
          ++pending;
        }
        continue;
      }
      // d closes whatever is open.
      bool consumed = false;
      if (open == REPEAT) {
        PutRun(o, 0xC0, count + 1);
        o.put(value);
        open = NONE;
        consumed = true;
      } else if (pending) {
        if (!eqAbove) {
          PutRun(o, 0x80, pending);
        } else {
          open = ABOVE;
          count = pending + 1;
          consumed = true;
        }
        pending = 0;
      } else if (open == ABOVE) {
        PutRun(o, 0x80, count);  // d differs from the byte above here
        open = NONE;
      }
      if (!consumed) {
        if (eqAbove) {
          open = ABOVE;
          count = 1;
        } else {
          open = LITERAL;
          litFlags = 0;
          litCount = 1;
          litStoredN = 0;
          litStored[litStoredN++] = d;
        }
      }
      if (o.full()) return -1;
    }
    if (open == LITERAL) flushLiteral();
    o.put(0x80);
    if (o.full()) return -1;
  }
  return o.full() ? -1 : o.n;
}

void OutputBandHostRaster(LONG band, BandContext* ctx, EngineInstance* inst) {
  FlushPassThroughQueue(inst);
  RasterState* rs = ctx ? ctx->raster : nullptr;
  if (rs) {
    // Two-level content goes out too: plane 1 holds levels 2 and 3, which
    // print as black; the bit-image command carries one plane.
    const LONG R = rs->rows;
    const LONG B = rs->W * 4;
    const LONG bytes = R * B;
    const int64_t y = int64_t(band) * R;
    char head[128];
    char* p = head;
    auto gs = [&]() { *p++ = static_cast<char>(GS); };
    auto text = [&](const char* t) {
      size_t n = std::strlen(t);
      std::memcpy(p, t, n);
      p += n;
    };
    const LONG len = RasterCompress(rs->rowBuffer, reinterpret_cast<const BYTE*>(rs->plane1), B, R,
                                    rs->rowBufferBytes < bytes ? rs->rowBufferBytes : bytes);
    if (len >= 0) {
      gs(); text("0X");
      gs(); p = WriteDecimal(p, y); text("Y");
      gs(); text("4;"); p = WriteDecimal(p, int64_t(B) * 8); text(";"); p = WriteDecimal(p, R); text(";0brI");
      gs(); p = WriteDecimal(p, len); text("r{I");
      SpoolWrite(inst, head, static_cast<size_t>(p - head));
      SpoolWrite(inst, rs->rowBuffer, static_cast<size_t>(len));
      const char tail[] = {static_cast<char>(GS), 'e', 'r', 'I'};
      SpoolWrite(inst, tail, sizeof tail);
    } else {
      gs(); text("0X");
      gs(); text("0bcI");
      gs(); p = WriteDecimal(p, y); text("Y");
      gs(); p = WriteDecimal(p, bytes); text(";"); p = WriteDecimal(p, int64_t(B) * 8); text(";");
      p = WriteDecimal(p, R); text(";0bi{I");
      SpoolWrite(inst, head, static_cast<size_t>(p - head));
      SpoolWrite(inst, rs->plane1, static_cast<size_t>(bytes));
    }
  }
  SettleOutputRecords(inst->output);
}
