#include "tools/streamdecode/vector351.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

namespace krtdecode {

namespace {

const uint8_t kScreen[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                               {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                               {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                               {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

}  // namespace

bool ScreenBlack(long long x, long long y, int v) { return v < kScreen[y & 7][x & 7] * 4 + 2; }

namespace {

// The largest coordinate a command may carry. The drivers send a path's
// points as the application gave them, so a shape may reach far past the
// page: a page description's furthest point (100 m out) is about 2.4
// million pixels at 600 dpi. Cairo holds path points in 24.8 fixed point,
// so the limit stays short of 2^23 with room for a pen's half width.
constexpr double kMaxCoord = 8e6;
// A downloaded pattern is at most this many pixels either way.
constexpr long long kMaxPattern = 256;
// The largest coverage mask made at once, in bytes.
constexpr long long kMaskBytes = 4 << 20;

// A pattern slot: 0 for draw object 0 (areas), 1 for the others (lines,
// images, text). Kind 0: a gray percentage (percent black); kind 1: a
// downloaded pattern by its number.
struct Brush {
  int kind = 0;
  long long value = 100;
};

struct Pattern {
  long long w = 0, h = 0;
  std::vector<uint8_t> bits;  // rows of (w + 7) / 8 bytes, 1 = black
};

struct Seg {
  bool curve = false;
  double p[6] = {};
};

struct Subpath {
  double x = 0, y = 0;
  std::vector<Seg> segs;
  bool closed = false;
};

struct Path {
  std::vector<Subpath> subs;
  bool ended = false;
};

// How a drawing lays its pixels on: areas use slot 0 and the logic of
// draw object 0, lines slot 1 and draw object 1, sources (images and glyph
// cells) slot 1 and draw object 2, device-font characters slot 1 (the text
// colour) and draw object 3.
enum class Obj { Area, Line, Source, Text };

}  // namespace

struct VecModel {
  bool logic = false;            // the logic mode ("2tsE") is in force
  int rop[4] = {-1, -1, -1, -1};  // ROP3 of draw objects 0..3, -1 before any was sent
  Brush slot[2];
  bool graySpace = false;        // the gray colour space ("1csE")
  int spaceGray[2] = {0, 0};     // its colour of each slot, 0 black .. 255 white
  long long bkMode = 1;          // 0 transparent, 1 and 2 opaque
  long long drawMode = 1;        // figures and rectangles: 0 stroke, 1 fill, 2 both
  bool winding = false;          // figures' fill rule
  double width = 1;
  long long cap = 1, join = 1;  // cap 0 flat, 1 round, 2 square; join 1 round, 2 bevel, 3 mitre
  std::map<long long, std::vector<double>> dashes;
  long long lastDash = -1;
  bool styled = false;
  std::map<long long, Pattern> patterns;
  Path paths[3];
  int building = -1;  // the path being defined
  long long cl = 0, ct = 0, cr = 0, cb = 0;  // clip rectangle, right and bottom outside it
  bool clipPath = false;
  long long pl = 0, pt = 0, pr = 0, pb = 0;  // bounds of the clip path's pixels
  std::vector<uint8_t> clipBits;             // the clip path's pixels, page layout
};

VecModel* NewVecModel() { return new VecModel; }
void FreeVecModel(VecModel* m) { delete m; }

void VecClipRect(VecModel* m, const Page351& page, long long l, long long t, long long r, long long b) {
  m->cl = std::clamp(l, 0LL, page.width);
  m->ct = std::clamp(t, 0LL, page.height);
  m->cr = std::clamp(r, 0LL, page.width);
  m->cb = std::clamp(b, 0LL, page.height);
}

void VecPageGrown(VecModel* m, size_t oldBytesPerRow, const Page351& page) {
  if (!m->clipPath) return;
  std::vector<uint8_t> bits(page.bits.size(), 0);
  const size_t rows = oldBytesPerRow ? m->clipBits.size() / oldBytesPerRow : 0;
  for (size_t y = 0; y < rows; ++y)
    std::copy_n(m->clipBits.begin() + static_cast<long>(y * oldBytesPerRow), oldBytesPerRow,
                bits.begin() + static_cast<long>(y * page.bytesPerRow));
  m->clipBits.swap(bits);
}

void VecNewPage(VecModel* m, const Page351& page) {
  VecClipRect(m, page, 0, 0, page.width, page.height);
  m->clipPath = false;
  m->clipBits.clear();
}

namespace {

void NotModelled(Page351* page, const std::string& what) { page->notModelled[what]++; }

// A parameter as written, or nothing when the command has fewer: what the
// model names must not read past a short command.
std::string Param(const Item& it, size_t i) { return i < it.params.size() ? it.params[i] : std::string(); }

// A ternary raster operation on 8 pixels: p, s and d as the codes define
// them (bit 2 of a code's bit index the pattern, bit 1 the source, bit 0
// the destination).
uint8_t Rop3(int rop, uint8_t p, uint8_t s, uint8_t d) {
  switch (rop) {
    case 0xF0: return p;
    case 0xCC: return s;
    case 0xAA: return d;
    default: break;
  }
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if ((rop >> i) & 1)
      r |= static_cast<uint8_t>(((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d));
  return r;
}

// The ink a logic command leaves: the codes are the drawing calls' own,
// defined on colours with 1 white, while pattern, source and page hold ink
// (1 black); so each is turned over, combined, and the result turned back.
uint8_t InkRop3(int rop, uint8_t p, uint8_t s, uint8_t d) {
  return static_cast<uint8_t>(~Rop3(rop, static_cast<uint8_t>(~p), static_cast<uint8_t>(~s), static_cast<uint8_t>(~d)));
}

// The gray of a slot as the screen takes it, 0 black .. 255 white; -1 for
// a pattern.
int SlotGray(const VecModel& m, int slot) {
  if (m.graySpace) return m.spaceGray[slot];
  const Brush& b = m.slot[slot];
  if (b.kind != 0) return -1;
  const long long pct = std::clamp(b.value, 0LL, 100LL);
  return static_cast<int>(255 - (pct * 255 + 50) / 100);
}

// The 8 pattern pixels of byte column c on row y.
uint8_t PatternByte(const VecModel& m, int slot, int gray, long long y, long long c) {
  uint8_t out = 0;
  if (gray >= 0) {
    for (int i = 0; i < 8; ++i)
      if (ScreenBlack(c * 8 + i, y, gray)) out |= static_cast<uint8_t>(0x80 >> i);
    return out;
  }
  auto f = m.patterns.find(m.slot[slot].value);
  if (f == m.patterns.end()) return 0;
  const Pattern& p = f->second;
  const size_t bpr = static_cast<size_t>((p.w + 7) / 8);
  const uint8_t* row = p.bits.data() + static_cast<size_t>(y % p.h) * bpr;
  if (p.w % 8 == 0) return row[static_cast<size_t>(c % (p.w / 8))];
  for (int i = 0; i < 8; ++i) {
    const long long x = (c * 8 + i) % p.w;
    if ((row[x / 8] >> (7 - x % 8)) & 1) out |= static_cast<uint8_t>(0x80 >> i);
  }
  return out;
}

// Lays one row of covered pixels on the page: byte columns [c0, c1) of
// row y, cover and source bits in page layout starting at column c0
// (source may be null: no source). The clip rectangle and clip path cut
// the cover.
void CombineRow(VecModel& m, Page351& page, Obj obj, long long y, long long c0, long long c1, const uint8_t* cover,
                const uint8_t* src) {
  if (y < m.ct || y >= m.cb || y < 0 || y >= page.height) return;
  if (m.clipPath && (y < m.pt || y >= m.pb)) return;
  long long lo = std::max(m.cl, c0 * 8), hi = std::min(m.cr, c1 * 8);
  if (m.clipPath) lo = std::max(lo, m.pl), hi = std::min(hi, m.pr);
  if (lo >= hi) return;
  const int slot = obj == Obj::Area ? 0 : 1;
  const int drawObject = obj == Obj::Area ? 0 : obj == Obj::Line ? 1 : obj == Obj::Source ? 2 : 3;
  const bool source = obj == Obj::Source, text = obj == Obj::Text;
  const int rop = m.logic ? m.rop[drawObject] : -1;
  const int gray = SlotGray(m, slot);
  const uint8_t grayByte = gray >= 0 ? PatternByte(m, slot, gray, y, 0) : 0;
  uint8_t* row = page.bits.data() + static_cast<size_t>(y) * page.bytesPerRow;
  const uint8_t* clip = m.clipPath ? m.clipBits.data() + static_cast<size_t>(y) * page.bytesPerRow : nullptr;
  for (long long c = lo / 8; c <= (hi - 1) / 8; ++c) {
    uint8_t mask = cover[c - c0];
    if (c * 8 < lo) mask &= static_cast<uint8_t>(0xFF >> (lo - c * 8));
    if (c * 8 + 8 > hi) mask &= static_cast<uint8_t>(0xFF << (c * 8 + 8 - hi));
    if (clip) mask &= clip[c];
    if (!mask) continue;
    const uint8_t d = row[c], s = src ? src[c - c0] : 0;
    uint8_t r;
    if (rop < 0) {
      // Without the logic mode sources add their black; areas and lines
      // lay their pattern on, its white too unless the background is
      // transparent.
      if (source) {
        r = s | d;
      } else if (text) {
        // A character takes the text colour's pattern where it is black;
        // over an opaque background the pattern's white too.
        const uint8_t p = gray >= 0 ? grayByte : PatternByte(m, slot, gray, y, c);
        r = m.bkMode == 0 ? static_cast<uint8_t>((p & s) | d) : static_cast<uint8_t>((p & s) | (d & ~s));
      } else {
        const uint8_t p = gray >= 0 ? grayByte : PatternByte(m, slot, gray, y, c);
        r = m.bkMode == 0 ? (p | d) : p;
      }
    } else {
      // The logic works on colours (1 white) as the drawing calls give
      // them: BLACKNESS fills black, an image under SRCAND keeps the page
      // under its white, a glyph under 0xB8 takes the pattern where it is
      // black. No source is white.
      const uint8_t p = gray >= 0 ? grayByte : PatternByte(m, slot, gray, y, c);
      r = InkRop3(rop, p, s, d);
    }
    row[c] = static_cast<uint8_t>((d & ~mask) | (r & mask));
  }
}

// Pixel bounds [l, r) x [t, b) a drawing is cut to: the page, the clip
// rectangle and the clip path's bounds.
struct Box {
  long long l = 0, t = 0, r = 0, b = 0;
  bool Empty() const { return l >= r || t >= b; }
};

Box ClipBox(const VecModel& m) {
  Box b{m.cl, m.ct, m.cr, m.cb};
  if (m.clipPath) b = Box{std::max(b.l, m.pl), std::max(b.t, m.pt), std::min(b.r, m.pr), std::min(b.b, m.pb)};
  return b;
}

// How a shape is drawn: filled under a rule, or stroked with a pen.
struct Ink {
  bool fill = true;
  bool winding = false;
  double width = 1;
  cairo_line_cap_t cap = CAIRO_LINE_CAP_ROUND;
  cairo_line_join_t join = CAIRO_LINE_JOIN_ROUND;
  std::vector<double> dashes;  // empty: solid
  double dashOffset = 0;
};

using BuildFn = std::function<void(cairo_t*)>;
using RowFn = std::function<void(long long y, long long c0, long long c1, const uint8_t* bits)>;

void SetInk(cairo_t* cr, const Ink& ink) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, ink.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_line_width(cr, ink.width);
  cairo_set_line_cap(cr, ink.cap);
  cairo_set_line_join(cr, ink.join);
  if (!ink.dashes.empty())
    cairo_set_dash(cr, ink.dashes.data(), static_cast<int>(ink.dashes.size()), ink.dashOffset);
}

// Renders a shape (`build` makes its path in page pixels) without
// anti-aliasing, cut to `clip`, and hands each row of covered pixels, in
// page layout from byte column c0, to `row`. False when cairo cannot make
// the mask.
bool Cover(Box clip, const BuildFn& build, const Ink& ink, const RowFn& row) {
  if (clip.Empty()) return true;
  // The shape's own extents first, so that the mask is no larger than it.
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* pc = cairo_create(probe);
  SetInk(pc, ink);
  build(pc);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (ink.fill)
    cairo_fill_extents(pc, &x0, &y0, &x1, &y1);
  else
    cairo_stroke_extents(pc, &x0, &y0, &x1, &y1);
  const bool probed = cairo_status(pc) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(pc);
  cairo_surface_destroy(probe);
  if (!probed) return false;
  if (!(x1 > x0) || !(y1 > y0)) return true;
  Box b{std::max(clip.l, static_cast<long long>(std::floor(x0)) - 1),
        std::max(clip.t, static_cast<long long>(std::floor(y0)) - 1),
        std::min(clip.r, static_cast<long long>(std::ceil(x1)) + 1),
        std::min(clip.b, static_cast<long long>(std::ceil(y1)) + 1)};
  if (b.Empty()) return true;
  const long long c0 = b.l / 8, c1 = (b.r + 7) / 8;
  const int w = static_cast<int>((c1 - c0) * 8);
  // The mask is made a band of rows at a time, so that a page-sized shape
  // needs no page-sized mask.
  const long long bandRows = std::max<long long>(1, kMaskBytes / w);
  const int h = static_cast<int>(std::min(bandRows, b.b - b.t));
  cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(cs) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(cs);
    return false;
  }
  std::vector<uint8_t> bits(static_cast<size_t>(c1 - c0));
  for (long long top = b.t; top < b.b; top += h) {
    cairo_t* cr = cairo_create(cs);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_translate(cr, static_cast<double>(-c0 * 8), static_cast<double>(-top));
    SetInk(cr, ink);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    build(cr);
    if (ink.fill)
      cairo_fill(cr);
    else
      cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(cs);
    const unsigned char* data = cairo_image_surface_get_data(cs);
    const int stride = cairo_image_surface_get_stride(cs);
    const long long rows = std::min<long long>(h, b.b - top);
    for (long long y = 0; y < rows; ++y) {
      const unsigned char* a = data + static_cast<ptrdiff_t>(y) * stride;
      bool any = false;
      for (size_t c = 0; c < bits.size(); ++c) {
        uint8_t v = 0;
        for (int i = 0; i < 8; ++i)
          if (a[c * 8 + static_cast<size_t>(i)] >= 128) v |= static_cast<uint8_t>(0x80 >> i);
        bits[c] = v;
        any = any || v;
      }
      if (any) row(top + y, c0, c1, bits.data());
    }
    cairo_surface_mark_dirty(cs);
  }
  cairo_surface_destroy(cs);
  return true;
}

void BuildPath(cairo_t* cr, const Path& p, double off) {
  for (const Subpath& s : p.subs) {
    cairo_move_to(cr, s.x + off, s.y + off);
    for (const Seg& g : s.segs) {
      if (g.curve)
        cairo_curve_to(cr, g.p[0] + off, g.p[1] + off, g.p[2] + off, g.p[3] + off, g.p[4] + off, g.p[5] + off);
      else
        cairo_line_to(cr, g.p[0] + off, g.p[1] + off);
    }
    if (s.closed) cairo_close_path(cr);
  }
}

// The dash entries (dash, gap, dash, ... in pixels; an odd count repeats)
// as cairo takes them: zero-length dashes and gaps merged into their
// neighbours, the pattern started on a dash with the offset that keeps
// the original phase. False when no dash has a length (nothing is drawn).
bool CairoDashes(std::vector<double> e, Ink* ink) {
  ink->dashes.clear();
  ink->dashOffset = 0;
  if (e.size() % 2) {
    const std::vector<double> once = e;
    e.insert(e.end(), once.begin(), once.end());
  }
  const size_t n = e.size();
  size_t k = n;
  bool anyGap = false;
  for (size_t i = 0; i < n; ++i) {
    if (i % 2 == 0 && e[i] > 0 && k == n) k = i;
    if (i % 2 == 1 && e[i] > 0) anyGap = true;
  }
  if (k == n) return false;
  if (!anyGap) return true;  // solid
  struct Run {
    bool on;
    double len;
  };
  std::vector<Run> runs;
  double offset = 0;
  for (size_t i = k; i < n; ++i) offset += e[i];
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (k + i) % n;
    if (e[j] <= 0) continue;
    const bool on = j % 2 == 0;
    if (!runs.empty() && runs.back().on == on)
      runs.back().len += e[j];
    else
      runs.push_back(Run{on, e[j]});
  }
  if (runs.size() > 1 && runs.back().on) {
    runs.front().len += runs.back().len;
    offset += runs.back().len;
    runs.pop_back();
  }
  double total = 0;
  for (const Run& r : runs) total += r.len, ink->dashes.push_back(r.len);
  ink->dashOffset = std::fmod(offset, total);
  return true;
}

// The pen of the last line-width and line-pattern commands. False when its
// dashes draw nothing.
bool Pen(const VecModel& m, Ink* ink) {
  ink->fill = false;
  ink->width = std::max(1.0, m.width);
  ink->cap = m.cap == 0 ? CAIRO_LINE_CAP_BUTT : m.cap == 2 ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND;
  ink->join = m.join == 2 ? CAIRO_LINE_JOIN_BEVEL : m.join == 3 ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND;
  if (!m.styled) return true;
  auto f = m.dashes.find(m.lastDash);
  if (f == m.dashes.end()) return true;
  return CairoDashes(f->second, ink);
}

// Fills and / or strokes a path: areas through slot 0 and draw object 0,
// the outline through slot 1 and draw object 1. Strokes run through pixel
// centres; fills take the pixels whose centres lie inside.
bool DrawPath(VecModel& m, Page351* page, const Path& p, bool fill, bool winding, bool stroke, std::string* error) {
  const Box clip = ClipBox(m);
  auto lay = [&](Obj obj) {
    return [&m, page, obj](long long y, long long c0, long long c1, const uint8_t* bits) {
      CombineRow(m, *page, obj, y, c0, c1, bits, nullptr);
    };
  };
  bool ok = true;
  if (fill) {
    Ink ink;
    ink.winding = winding;
    ok = Cover(clip, [&p](cairo_t* cr) { BuildPath(cr, p, 0.0); }, ink, lay(Obj::Area));
  }
  if (ok && stroke) {
    Ink ink;
    if (Pen(m, &ink)) ok = Cover(clip, [&p](cairo_t* cr) { BuildPath(cr, p, 0.5); }, ink, lay(Obj::Line));
  }
  if (!ok) {
    *error = "the page's drawing cannot be made";
    return false;
  }
  page->vectorDraws++;
  return true;
}

bool Coord(const std::string& s, double* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && std::isfinite(*v) && std::fabs(*v) <= kMaxCoord;
}

// Reads parameters [from, from + n) of a command as coordinates.
bool Coords(const Item& it, size_t from, size_t n, std::vector<double>* out) {
  out->clear();
  if (from + n > it.params.size()) return false;
  for (size_t i = from; i < from + n; ++i) {
    double v;
    if (!Coord(it.params[i], &v)) return false;
    out->push_back(v);
  }
  return true;
}

bool Bad(std::string* error, const std::string& what) {
  *error = what;
  return false;
}

// Figure commands: a polygon ("pG"), curves ("bG") and a polyline ("lG")
// into a path, each of their subpaths one figure.
bool Polygon(const Item& it, Path* p, std::string* error) {
  size_t at = 0;
  const size_t n = it.params.size();
  if (n < 1) return Bad(error, "polygon without its count");
  const long long count = it.Num(0);
  at = 1;
  if (count < 1 || count > 100000) return Bad(error, "polygon with a bad count");
  for (long long s = 0; s < count; ++s) {
    if (at >= n) return Bad(error, "polygon ends early");
    const long long pts = it.Num(at++);
    std::vector<double> v;
    if (pts < 1 || !Coords(it, at, static_cast<size_t>(pts) * 2, &v)) return Bad(error, "polygon ends early");
    at += static_cast<size_t>(pts) * 2;
    Subpath sp{v[0], v[1], {}, true};
    for (long long i = 1; i < pts; ++i) sp.segs.push_back(Seg{false, {v[i * 2], v[i * 2 + 1]}});
    p->subs.push_back(std::move(sp));
  }
  if (at != n) return Bad(error, "polygon with numbers left over");
  return true;
}

bool Curves(const Item& it, Path* p, std::string* error) {
  const size_t n = it.params.size();
  if (n < 3) return Bad(error, "curve figure without its header");
  const long long count = it.Num(0), closed = it.Num(1);
  if (count < 1 || count > 100000 || (closed != 0 && closed != 1)) return Bad(error, "curve figure with a bad header");
  size_t at = 3;
  for (long long s = 0; s < count; ++s) {
    std::vector<double> v;
    if (at >= n) return Bad(error, "curve figure ends early");
    const long long pts = it.Num(at++);
    if (pts < 1 || !Coords(it, at, 2, &v)) return Bad(error, "curve figure ends early");
    at += 2;
    Subpath sp{v[0], v[1], {}, closed == 1};
    long long done = 1;
    while (done < pts) {
      if (at + 1 >= n) return Bad(error, "curve figure ends early");
      const long long type = it.Num(at), m = it.Num(at + 1);
      at += 2;
      if ((type != 1 && type != 3) || m < 1 || m > pts - done || (type == 3 && m % 3))
        return Bad(error, "curve figure with a bad record");
      if (!Coords(it, at, static_cast<size_t>(m) * 2, &v)) return Bad(error, "curve figure ends early");
      at += static_cast<size_t>(m) * 2;
      if (type == 1)
        for (long long i = 0; i < m; ++i) sp.segs.push_back(Seg{false, {v[i * 2], v[i * 2 + 1]}});
      else
        for (long long i = 0; i < m; i += 3)
          sp.segs.push_back(Seg{true, {v[i * 2], v[i * 2 + 1], v[i * 2 + 2], v[i * 2 + 3], v[i * 2 + 4], v[i * 2 + 5]}});
      done += m;
    }
    p->subs.push_back(std::move(sp));
  }
  if (at != n) return Bad(error, "curve figure with numbers left over");
  return true;
}

bool Polyline(const Item& it, Path* p, std::string* error) {
  std::vector<double> v;
  const size_t n = it.params.size();
  if (n < 4 || n % 2 || !Coords(it, 0, n, &v)) return Bad(error, "polyline with bad points");
  Subpath sp{v[0], v[1], {}, false};
  for (size_t i = 2; i < n; i += 2) sp.segs.push_back(Seg{false, {v[i], v[i + 1]}});
  p->subs.push_back(std::move(sp));
  return true;
}

// The path commands: a path is begun, its subpaths moved to, lined and
// curved and closed, and ended; then drawn or made the clip.
bool PathCommand(VecModel& m, const Item& it, std::string* error) {
  const std::string& nm = it.name;
  if (nm == "bgpG") {
    const long long n = it.Num(0);
    if (n < 0 || n > 2) return Bad(error, "path number out of range");
    if (m.building >= 0) return Bad(error, "path begun inside a path");
    m.paths[n] = Path{};
    m.building = static_cast<int>(n);
    return true;
  }
  if (m.building < 0) return Bad(error, "path command outside a path");
  Path& p = m.paths[m.building];
  if (nm == "enpG") {
    p.ended = true;
    m.building = -1;
    return true;
  }
  if (nm == "clpG") {
    if (p.subs.empty()) return Bad(error, "path closed before a move");
    p.subs.back().closed = true;
    return true;
  }
  std::vector<double> v;
  if (nm == "mvpG") {
    if (it.params.size() != 3 || !Coords(it, 1, 2, &v)) return Bad(error, "path move with bad numbers");
    p.subs.push_back(Subpath{v[0], v[1], {}, false});
    return true;
  }
  // lnpG / bzpG: 0, the point count and the points.
  const long long count = it.Num(1);
  const bool curve = nm == "bzpG";
  if (count < 1 || (curve && count % 3) || it.params.size() != 2 + static_cast<size_t>(count) * 2 ||
      !Coords(it, 2, static_cast<size_t>(count) * 2, &v))
    return Bad(error, std::string(curve ? "path curve" : "path line") + " with bad numbers");
  if (p.subs.empty()) return Bad(error, "path drawn before a move");
  // After a close the next line starts a new subpath where the closed one
  // began.
  if (p.subs.back().closed) {
    const Subpath next{p.subs.back().x, p.subs.back().y, {}, false};
    p.subs.push_back(next);
  }
  if (curve)
    for (long long i = 0; i < count; i += 3)
      p.subs.back().segs.push_back(
          Seg{true, {v[i * 2], v[i * 2 + 1], v[i * 2 + 2], v[i * 2 + 3], v[i * 2 + 4], v[i * 2 + 5]}});
  else
    for (long long i = 0; i < count; ++i) p.subs.back().segs.push_back(Seg{false, {v[i * 2], v[i * 2 + 1]}});
  return true;
}

// Makes path `n` the clip path, under its fill rule; a second clip path
// narrows the first.
bool SetClipPath(VecModel& m, Page351* page, long long n, bool winding, std::string* error) {
  const Path& p = m.paths[n];
  std::vector<uint8_t> bits(page->bits.size(), 0);
  long long l = page->width, t = page->height, r = 0, b = 0;
  Ink ink;
  ink.winding = winding;
  const Box whole{0, 0, page->width, page->height};
  const bool ok = Cover(whole, [&p](cairo_t* cr) { BuildPath(cr, p, 0.0); }, ink,
                        [&](long long y, long long c0, long long c1, const uint8_t* row) {
                          uint8_t* out = bits.data() + static_cast<size_t>(y) * page->bytesPerRow;
                          for (long long c = c0; c < c1; ++c) {
                            if (!row[c - c0]) continue;
                            out[c] = row[c - c0];
                            l = std::min(l, c * 8), r = std::max(r, c * 8 + 8);
                          }
                          t = std::min(t, y), b = std::max(b, y + 1);
                        });
  if (!ok) return Bad(error, "the clip path cannot be made");
  if (m.clipPath && n == 2) {
    for (size_t i = 0; i < bits.size(); ++i) bits[i] &= m.clipBits[i];
    l = std::max(l, m.pl), t = std::max(t, m.pt), r = std::min(r, m.pr), b = std::min(b, m.pb);
  }
  m.clipBits.swap(bits);
  m.pl = l, m.pt = t, m.pr = std::max(l, r), m.pb = std::max(t, b);
  m.clipPath = true;
  return true;
}

bool Figure(VecModel& m, const Item& it, Page351* page, std::string* error) {
  const std::string& nm = it.name;
  Path p;
  if (nm == "pG" && !Polygon(it, &p, error)) return false;
  if (nm == "bG" && !Curves(it, &p, error)) return false;
  if (nm == "lG" && !Polyline(it, &p, error)) return false;
  if (nm == "eG") {
    std::vector<double> v;
    if (it.params.size() != 5 || !Coords(it, 0, 5, &v) || v[2] < 0 || v[3] < 0)
      return Bad(error, "ellipse with bad numbers");
    if (v[4] != 0) {
      NotModelled(page, "eG with a turn");
      return true;
    }
    // The ellipse as four quarter curves, so that it is a path like any
    // other.
    const double k = 0.5522847498307936, cx = v[0], cy = v[1], rx = v[2], ry = v[3];
    Subpath s{cx + rx, cy, {}, true};
    s.segs.push_back(Seg{true, {cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry}});
    s.segs.push_back(Seg{true, {cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy}});
    s.segs.push_back(Seg{true, {cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry}});
    s.segs.push_back(Seg{true, {cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy}});
    p.subs.push_back(std::move(s));
  }
  if (m.drawMode < 0 || m.drawMode > 2) {
    NotModelled(page, "dmG " + std::to_string(m.drawMode));
    return true;
  }
  return DrawPath(m, page, p, m.drawMode >= 1, m.winding, m.drawMode != 1, error);
}

bool NeedsPage(const Page351* page, std::string* error) {
  if (page->width > 0 && page->height > 0) return true;
  return Bad(error, "drawing before the page's clip rectangle");
}

}  // namespace

bool VecCommand(VecModel* mp, const Item& it, Page351* page, bool* handled, std::string* error) {
  VecModel& m = *mp;
  *handled = true;
  if (it.kind != Kind::Command) {
    *handled = false;
    return true;
  }
  const std::string& nm = it.name;
  const size_t np = it.params.size();
  if (nm == "tsE") {
    m.logic = it.Num(0) == 2;
  } else if (nm == "wfE") {
    const long long obj = it.Num(0), rop = it.Num(1);
    if (np != 2 || rop < 0 || rop > 255) return Bad(error, "logic command with bad numbers");
    if (obj < 1 || obj > 4)
      NotModelled(page, "wfE for object " + std::to_string(obj));
    else
      m.rop[obj - 1] = static_cast<int>(rop);
  } else if (nm == "spE") {
    const long long slot = it.Num(0), kind = it.Num(1), v = it.Num(2);
    if (np != 3 || slot < 0 || slot > 1) return Bad(error, "pattern selection with bad numbers");
    if (kind == 0 && v >= 0 && v <= 100) {
      m.slot[slot] = Brush{0, v};
    } else if (kind == 1 && m.patterns.count(v)) {
      m.slot[slot] = Brush{1, v};
    } else {
      NotModelled(page, kind == 1 ? "spE of a pattern not downloaded" : "spE " + Param(it, 1) + ";" + Param(it, 2));
    }
  } else if (nm == "sp{E") {
    const long long bytes = it.Num(0), num = it.Num(1), w = it.Num(2), h = it.Num(3);
    if (w < 1 || h < 1 || w > kMaxPattern || h > kMaxPattern || bytes != (w + 7) / 8 * h ||
        it.data.size() != static_cast<size_t>(bytes))
      return Bad(error, "pattern download with bad numbers");
    m.patterns[num] = Pattern{w, h, it.data};
  } else if (nm == "csE") {
    m.graySpace = it.Num(0) == 1;
  } else if (nm == "ccE") {
    const long long slot = it.Num(1), v = it.Num(2);
    if (np != 3 || it.Num(0) != 1 || slot < 0 || slot > 1 || v < 0 || v > 255)
      return Bad(error, "gray colour with bad numbers");
    m.spaceGray[slot] = static_cast<int>(v);
  } else if (nm == "owE") {
    m.bkMode = it.Num(0);
  } else if (nm == "dmG") {
    m.drawMode = it.Num(0);
  } else if (nm == "irG") {
    m.winding = it.Num(0) == 1;
  } else if (nm == "lwG") {
    const long long w = it.Num(0);
    if (np != 3 || w < 0 || w > 10000) return Bad(error, "line width with bad numbers");
    m.width = static_cast<double>(w);
    m.cap = it.Num(1);
    m.join = it.Num(2);
    if (m.cap < 0 || m.cap > 2 || m.join < 1 || m.join > 3) NotModelled(page, "lwG " + Param(it, 1) + ";" + Param(it, 2));
  } else if (nm == "dlG") {
    std::vector<double> e;
    if (np < 2 || np > 65 || !Coords(it, 1, np - 1, &e)) return Bad(error, "dash pattern with bad numbers");
    // Whole pixels, as the driver sends them: a pattern of slivers would
    // take the model without end along a long line.
    for (double d : e)
      if (d < 0 || d != std::floor(d)) return Bad(error, "dash pattern with bad numbers");
    m.dashes[it.Num(0)] = e;
    m.lastDash = it.Num(0);
  } else if (nm == "lpG") {
    m.styled = it.Num(0) == 1;
    if (m.styled && !m.dashes.count(m.lastDash)) NotModelled(page, "lpG without a dash pattern");
  } else if (nm == "cmE") {
    // 2: path commands follow; 1: back to plain drawing, any clip path
    // given up.
    if (it.Num(0) == 1) {
      m.clipPath = false;
      m.clipBits.clear();
    } else if (it.Num(0) != 2) {
      NotModelled(page, "cmE " + Param(it, 0));
    }
  } else if (nm == "bgpG" || nm == "mvpG" || nm == "lnpG" || nm == "bzpG" || nm == "clpG" || nm == "enpG") {
    return PathCommand(m, it, error);
  } else if (nm == "drpG" || nm == "capG") {
    const long long n = it.Num(0), k = it.Num(1);
    if (np != 2 || n < 0 || n > 2 || m.building >= 0 || !m.paths[n].ended)
      return Bad(error, "path used before it was ended");
    if (!NeedsPage(page, error)) return false;
    if (nm == "capG") {
      if (k != 1 && k != 2) {
        NotModelled(page, "capG " + Param(it, 1));
        return true;
      }
      return SetClipPath(m, page, n, k == 1, error);
    }
    // 0 stroke; 1, 2 fill (winding, alternate); 3, 4 both.
    if (k < 0 || k > 4) {
      NotModelled(page, "drpG " + Param(it, 1));
      return true;
    }
    return DrawPath(m, page, m.paths[n], k >= 1, k == 1 || k == 3, k == 0 || k >= 3, error);
  } else if (nm == "pG" || nm == "bG" || nm == "lG" || nm == "eG") {
    if (!NeedsPage(page, error)) return false;
    return Figure(m, it, page, error);
  } else if (nm == "rG") {
    // Left, top, right, bottom, all four inside the rectangle.
    std::vector<double> v;
    if (np != 5 || !Coords(it, 0, 4, &v)) return Bad(error, "rectangle with bad numbers");
    if (!NeedsPage(page, error)) return false;
    const double l = std::min(v[0], v[2]), t = std::min(v[1], v[3]), r = std::max(v[0], v[2]) + 1,
                 b = std::max(v[1], v[3]) + 1;
    if (m.drawMode < 0 || m.drawMode > 2) {
      NotModelled(page, "dmG " + std::to_string(m.drawMode));
      return true;
    }
    Path p;
    Subpath s{l, t, {}, true};
    s.segs = {Seg{false, {r, t}}, Seg{false, {r, b}}, Seg{false, {l, b}}};
    p.subs.push_back(s);
    Path outline;
    s = Subpath{l, t, {}, true};
    s.segs = {Seg{false, {r - 1, t}}, Seg{false, {r - 1, b - 1}}, Seg{false, {l, b - 1}}};
    outline.subs.push_back(s);
    if (m.drawMode >= 1 && !DrawPath(m, page, p, true, false, false, error)) return false;
    if (m.drawMode != 1 && !DrawPath(m, page, outline, false, false, true, error)) return false;
  } else if (nm == "htmE" || nm == "ccr{E") {
    // The screen and brightness of the gray colour space: the model has
    // one screen, so these change nothing it draws.
  } else {
    *handled = false;
  }
  return true;
}

namespace {

// The part of a 1-bit source (rows of (width + 7) / 8 bytes) from column
// `left` and row `top` on.
std::vector<uint8_t> CropSource(const std::vector<uint8_t>& data, long long width, long long rows, long long left,
                                long long top) {
  const size_t in = static_cast<size_t>((width + 7) / 8), out = static_cast<size_t>((width - left + 7) / 8);
  std::vector<uint8_t> bits(out * static_cast<size_t>(rows - top), 0);
  for (long long r = top; r < rows; ++r)
    for (long long c = left; c < width; ++c)
      if ((data[static_cast<size_t>(r) * in + static_cast<size_t>(c / 8)] >> (7 - c % 8)) & 1)
        bits[static_cast<size_t>(r - top) * out + static_cast<size_t>((c - left) / 8)] |=
            static_cast<uint8_t>(0x80 >> ((c - left) % 8));
  return bits;
}

void PlaceBits(VecModel* m, Page351* page, Obj obj, long long x, long long y, long long width, long long rows,
               const std::vector<uint8_t>& data) {
  if (x + width <= 0 || y + rows <= 0) return;
  if (x < 0 || y < 0) {
    const long long left = std::max(0LL, -x), top = std::max(0LL, -y);
    PlaceBits(m, page, obj, x + left, y + top, width - left, rows - top, CropSource(data, width, rows, left, top));
    return;
  }
  const size_t n = static_cast<size_t>((width + 7) / 8);
  const long long right = std::min(x + width, page->width);
  if (right <= x) return;
  const long long c0 = x / 8, c1 = (right + 7) / 8;
  const unsigned shift = static_cast<unsigned>(x % 8);
  std::vector<uint8_t> src(static_cast<size_t>(c1 - c0)), cover(src.size());
  // The cover: the source's own columns.
  for (long long c = c0; c < c1; ++c) {
    const long long lo = std::max(x, c * 8), hi = std::min(right, c * 8 + 8);
    cover[static_cast<size_t>(c - c0)] =
        lo < hi ? static_cast<uint8_t>((0xFF >> (lo - c * 8)) & (0xFF << (c * 8 + 8 - hi))) : 0;
  }
  const long long drawn = std::min(rows, page->height - y);
  for (long long r = 0; r < drawn; ++r) {
    std::fill(src.begin(), src.end(), 0);
    const uint8_t* in = data.data() + static_cast<size_t>(r) * n;
    for (size_t i = 0; i < n && i < src.size(); ++i) {
      src[i] |= static_cast<uint8_t>(in[i] >> shift);
      if (shift && i + 1 < src.size()) src[i + 1] |= static_cast<uint8_t>(in[i] << (8 - shift));
    }
    CombineRow(*m, *page, obj, y + r, c0, c1, cover.data(), src.data());
  }
}

}  // namespace

void VecPlaceSource(VecModel* m, Page351* page, long long x, long long y, long long width, long long rows,
                    const std::vector<uint8_t>& data) {
  PlaceBits(m, page, Obj::Source, x, y, width, rows, data);
}

void VecPlaceText(VecModel* m, Page351* page, long long x, long long y, long long width, long long rows,
                  const std::vector<uint8_t>& data) {
  PlaceBits(m, page, Obj::Text, x, y, width, rows, data);
}

}  // namespace krtdecode
