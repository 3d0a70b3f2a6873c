#include "tools/streamdecode/rendr351.h"

#include "tools/streamdecode/vector351.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace krtdecode {

bool DecodeRunLength(const uint8_t* src, size_t n, size_t expected, std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  // A pair and its count code at most 257 bytes in 3: reserve no more than
  // the data can code.
  out->reserve(std::min(expected, n / 3 * 257 + 2));
  size_t p = 0;
  bool havePrev = false;
  uint8_t prev = 0;
  while (p < n && out->size() < expected) {
    uint8_t b = src[p++];
    if (havePrev && b == prev) {
      // A pair: the count byte of further copies follows.
      out->push_back(b);
      if (p >= n) {
        *error = "run-length pair without its count";
        return false;
      }
      size_t more = src[p++];
      if (out->size() + more > expected) {
        *error = "run-length data codes more bytes than the image";
        return false;
      }
      out->insert(out->end(), more, b);
      havePrev = false;
      continue;
    }
    out->push_back(b);
    prev = b;
    havePrev = true;
  }
  if (out->size() != expected) {
    *error = "run-length data codes " + std::to_string(out->size()) + " bytes, image has " + std::to_string(expected);
    return false;
  }
  if (p != n) {
    *error = "bytes left after the run-length image";
    return false;
  }
  return true;
}

namespace {

// Canonical code of the gray bands: lengths 1..12 with these counts. The
// codes of one length are consecutive, so a code read so far is a value
// when it lies among its length's codes: the first code of each length,
// how many there are and where their values start in `values`.
struct GrayCode {
  uint16_t first[13] = {};
  uint16_t count[13] = {};
  uint16_t at[13] = {};
  uint8_t values[256] = {};
  GrayCode() {
    static const int counts[12] = {0, 2, 1, 1, 3, 4, 5, 6, 12, 14, 24, 184};
    unsigned value = 0, k = 0;
    for (int l = 1; l <= 12; ++l) {
      first[l] = static_cast<uint16_t>(value);
      count[l] = static_cast<uint16_t>(counts[l - 1]);
      at[l] = static_cast<uint16_t>(k);
      for (int i = 0; i < counts[l - 1]; ++i, ++k, ++value)
        values[k] = static_cast<uint8_t>(k == 0 ? 0 : (k & 1) ? (k + 1) / 2 : (256 - k / 2) & 0xFF);
      value <<= 1;
    }
  }
};

const GrayCode& Code() {
  static GrayCode c;
  return c;
}

struct BitReader {
  const uint8_t* s;
  size_t n;
  size_t bit = 0;
  bool Read(uint8_t* out) {
    // Codes go first bit first into the lowest free bit.
    const GrayCode& c = Code();
    unsigned acc = 0;
    for (int l = 1; l <= 12; ++l) {
      if (bit / 8 >= n) return false;
      unsigned b = (s[bit / 8] >> (bit % 8)) & 1;
      ++bit;
      acc = (acc << 1) | b;
      if (acc >= c.first[l] && acc - c.first[l] < c.count[l]) {
        *out = c.values[c.at[l] + acc - c.first[l]];
        return true;
      }
    }
    return false;
  }
};

const int kPos[4][4] = {{0, 1, 3, 6}, {2, 5, 9, 10}, {4, 8, 12, 13}, {7, 11, 14, 15}};

int Shift(int method, int pos) {
  int s = pos <= 2 ? 4 : pos <= 7 ? 5 : pos <= 11 ? 6 : 7;
  if (method == 16 && pos) ++s;
  return s;
}

}  // namespace

bool DecodeGrayBand(const uint8_t* src, size_t n, int method, size_t width, size_t rows, std::vector<uint8_t>* out,
                    std::string* error) {
  // Every code is at least 2 bits: a pixel of the row code takes one code,
  // a 4 x 4 block of the block code at least two (its count and a value).
  // More pixels than the data can code are refused before anything is made.
  const size_t blockRows = (rows + 3) / 4;
  const bool tooMany = method == 1 ? rows && width > n * 4 / rows : blockRows && (width + 3) / 4 > n * 2 / blockRows;
  if (tooMany) {
    *error = method == 1 ? "gray rows end early" : "gray blocks end early";
    return false;
  }
  out->assign(width * rows, 0);
  BitReader r{src, n};
  if (method == 1) {
    for (size_t y = 0; y < rows; ++y) {
      uint8_t prev = 0;
      for (size_t x = 0; x < width; ++x) {
        uint8_t d;
        if (!r.Read(&d)) {
          *error = "gray rows end early";
          return false;
        }
        prev = static_cast<uint8_t>(prev + d);
        (*out)[y * width + x] = prev;
      }
    }
    return true;
  }
  if (method != 0 && method != 16) {
    *error = "unknown gray method";
    return false;
  }
  for (size_t by = 0; by < rows; by += 4) {
    int dc = 0, countPred = 0;
    for (size_t bx = 0; bx < width; bx += 4) {
      uint8_t d;
      if (!r.Read(&d)) {
        *error = "gray blocks end early";
        return false;
      }
      int count = (countPred + d) & 0xFF;
      countPred = count;
      if (count < 1 || count > 16) {
        *error = "gray block with a bad count";
        return false;
      }
      int q[16] = {};
      for (int i = 0; i < count; ++i) {
        uint8_t v;
        if (!r.Read(&v)) {
          *error = "gray block ends early";
          return false;
        }
        q[i] = static_cast<int8_t>(v);
      }
      dc = (dc + q[0]) & 0xFF;
      q[0] = dc;
      // Back from the coefficients: the transform is its own inverse up to
      // a factor 16.
      int coef[4][4];
      for (int u = 0; u < 4; ++u)
        for (int v = 0; v < 4; ++v) coef[u][v] = q[kPos[u][v]] * (1 << Shift(method, kPos[u][v]));
      auto inv = [](const int in[4], int o[4]) {
        o[0] = in[0] + in[1] + in[2] + in[3];
        o[1] = in[0] + in[1] - in[2] - in[3];
        o[2] = in[0] - in[1] - in[2] + in[3];
        o[3] = in[0] - in[1] + in[2] - in[3];
      };
      // Rows A..D from column frequencies, then pixels from row frequencies.
      int h[4][4];
      for (int u = 0; u < 4; ++u) {
        int cv[4] = {coef[u][0], coef[u][1], coef[u][2], coef[u][3]}, rowsOut[4];
        inv(cv, rowsOut);
        for (int a = 0; a < 4; ++a) h[a][u] = rowsOut[a];
      }
      for (int a = 0; a < 4; ++a) {
        int px[4];
        inv(h[a], px);
        for (int b = 0; b < 4; ++b) {
          size_t y = by + a, x = bx + b;
          if (y >= rows || x >= width) continue;
          int v = px[b] / 16;
          (*out)[y * width + x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
      }
    }
  }
  return true;
}

namespace {

bool Place(Page351* page, VecModel* vec, long long x, long long y, long long width, long long rows,
           const std::vector<uint8_t>& data, std::string* error, bool cell = false) {
  if (page->width <= 0 || page->height <= 0) {
    *error = "image before the page's clip rectangle";
    return false;
  }
  // Text may run on past the page's edges, as far as a line of it reaches
  // (thousands of characters, the page description's furthest points): the
  // drivers send a glyph that lies partly or wholly off the page, anywhere
  // their position commands reach, and the printer clips what lies outside
  // the page, as it clips any image.
  if (x < INT32_MIN || y < INT32_MIN || x > INT32_MAX || y > INT32_MAX) {
    *error = "image at " + std::to_string(x) + "," + std::to_string(y) + " beyond what a position command carries";
    return false;
  }
  if (cell)
    page->cellDraws++;
  else
    page->images++;
  // What reaches past the page's edges (a band's padding to whole words, a
  // last band longer than the page) is clipped there, as the printer clips
  // at the page's clip rectangle. An image may start at any pixel: its
  // bytes are laid on shifted by the position's bit offset.
  VecPlaceSource(vec, page, x, y, width, rows, data);
  return true;
}

// Bit-image data (plain, or run-length in mode 3) back into the
// (w + 7) / 8 x h bytes it codes. Data of an odd length may be followed by
// a zero fill byte that the count takes in, and nothing else: a count one
// off is a damaged command, whose data would otherwise run into the next.
bool BitData(const Item& it, long long mode, long long w, long long h, std::vector<uint8_t>* data, std::string* error) {
  const size_t raw = static_cast<size_t>((w + 7) / 8 * h);
  const size_t n = it.data.size();
  const bool filled = n % 2 == 0 && n > 0 && it.data.back() == 0;  // the data may end in a fill byte
  if (mode == 3) {
    std::string err;
    if (!DecodeRunLength(it.data.data(), n, raw, data, &err) &&
        !(filled && DecodeRunLength(it.data.data(), n - 1, raw, data, &err))) {
      *error = err;
      return false;
    }
    return true;
  }
  if (n != raw && !(raw % 2 == 1 && n == raw + 1 && filled)) {
    *error = std::string(it.name == "bi{I" ? "plain bit image" : "plain glyph cell") + " with a bad byte count";
    return false;
  }
  data->assign(it.data.begin(), it.data.begin() + static_cast<long>(raw));
  return true;
}

// The printer's glyph cells: downloaded once, drawn by number, deleted to
// make room; they outlive the page. A download into a cell the printer
// still holds replaces its glyph: rendr40 empties its cache after each
// booklet page without freeing the cells on the printer.
struct Cells {
  long long declared = -1;  // from the page set-up
  std::map<long long, Cell351> cells;
};

// The cell numbers a job may use once it has declared its cells: rendr351
// numbers them from 0 and rendr40 from 1, keeping two cells above the
// declared count as the stand-ins of 1010 and 1020, which no cell is
// ever sent as.
constexpr long long kSpareCells = 2;
bool CellInRange(const Cells& c, long long cell) {
  if (cell < 0 || cell == 1010 || cell == 1020) return false;
  return c.declared < 0 || cell <= c.declared + kSpareCells;
}

bool CellCommand(const Item& it, long long mode, long long x, long long y, Cells* c, Page351* page, VecModel* vec,
                 bool* handled, std::string* error) {
  *handled = true;
  if (it.name == "ibI") {
    c->declared = it.Num(0);
  } else if (it.name == "db{I") {
    const long long bytes = it.Num(0), cell = it.Num(1), w = it.Num(2), h = it.Num(3);
    if (!CellInRange(*c, cell)) {
      *error = "glyph cell " + std::to_string(cell) + " outside the declared cells";
      return false;
    }
    if (bytes == 0 && w == 0 && h == 0) {
      if (c->cells.erase(cell) == 0) {
        *error = "delete of the empty glyph cell " + std::to_string(cell);
        return false;
      }
      page->cellDeletes++;
      return true;
    }
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) {
      *error = "glyph cell download with a bad size";
      return false;
    }
    Cell351 cl{w, h, {}, mode == 3};
    if (!BitData(it, mode, w, h, &cl.bits, error)) return false;
    c->cells[cell] = std::move(cl);
    page->cellDownloads++;
  } else if (it.name == "dbI") {
    auto f = c->cells.find(it.Num(0));
    if (f == c->cells.end()) {
      *error = "draw of the empty glyph cell " + std::to_string(it.Num(0));
      return false;
    }
    if (!Place(page, vec, x, y, f->second.width, f->second.height, f->second.bits, error, true)) return false;
  } else {
    *handled = false;
  }
  return true;
}

// A gray-scale image being received: its header, the band code of its
// conversion and the pixels of the bands so far.
struct Gray351 {
  bool open = false;
  int method = 0;  // band code: 1 row differences, 0 or 16 block transform
  long long w = 0, h = 0, tw = 0, th = 0, x = 0, y = 0;
  std::vector<uint8_t> px;
};

// The printer halftones a finished gray image onto the page at its target
// size (nearest pixel) through its screen, and lays the result on as any
// other image.
void PlaceGray(Page351* page, VecModel* vec, const Gray351& g) {
  const long long rows = static_cast<long long>(g.px.size()) / g.w;
  const long long x0 = std::max(0LL, g.x), x1 = std::min(page->width, g.x + g.tw);
  if (x0 < x1) {
    // Each row halftoned into bits from the page's byte column of x0, so
    // that the screen keeps its place on the page.
    const long long c0 = x0 / 8;
    const size_t n = static_cast<size_t>((x1 + 7) / 8 - c0);
    std::vector<uint8_t> bits(n);
    for (long long ty = 0; ty < g.th; ++ty) {
      const long long py = g.y + ty, sy = ty * g.h / g.th;
      if (py < 0 || py >= page->height || sy >= rows) continue;
      std::fill(bits.begin(), bits.end(), 0);
      for (long long px = x0; px < x1; ++px) {
        const uint8_t v = g.px[static_cast<size_t>(sy * g.w + (px - g.x) * g.w / g.tw)];
        if (ScreenBlack(px, py, v)) bits[static_cast<size_t>(px / 8 - c0)] |= static_cast<uint8_t>(0x80 >> (px % 8));
      }
      // Laid on from the byte column's start: the columns before x0 carry
      // no black.
      VecPlaceSource(vec, page, c0 * 8, py, (x1 - c0 * 8), 1, bits);
    }
  }
  page->images++;
  page->compressed++;
}

// The gray-image commands; *handled tells whether it was one.
bool GrayCommand(const Item& it, Gray351* g, Page351* page, VecModel* vec, long long x, long long y, bool* handled,
                 std::string* error) {
  const std::string& nm = it.name;
  *handled = true;
  if (nm == "bct{I") {
    const int kind = static_cast<int>(it.Num(1));
    if (kind == 10 && it.data.size() == 2) {
      g->method = 1;
    } else if (kind == 11 && it.data.size() == 3 && (it.data[2] == 1 || it.data[2] == 2)) {
      g->method = it.data[2] == 2 ? 16 : 0;
    } else {
      *error = "gray conversion with bad parameters";
      return false;
    }
  } else if (nm == "bcrI" || nm == "scrI") {
    const bool scaled = nm == "scrI";
    *g = Gray351{true, g->method, it.Num(scaled ? 5 : 4), it.Num(scaled ? 6 : 5), 0, 0, x, y, {}};
    g->tw = scaled ? it.Num(7) : g->w;
    g->th = scaled ? it.Num(8) : g->h;
    if (g->w <= 0 || g->h <= 0 || g->w > 0xFFFF || g->h > 0xFFFF || g->tw <= 0 || g->th <= 0 || g->tw > 20000 ||
        g->th > 20000) {
      *error = "gray image header with a bad size";
      return false;
    }
  } else if (nm == "cr{I" || nm == "cu{I") {
    const long long rows = it.Num(1);
    if (!g->open || rows <= 0 || static_cast<long long>(g->px.size()) / g->w + rows > g->h) {
      *error = "gray band outside an image";
      return false;
    }
    std::vector<uint8_t> band;
    if (nm == "cu{I") {
      if (static_cast<long long>(it.data.size()) != g->w * rows) {
        *error = "plain gray band with a bad byte count";
        return false;
      }
      band = it.data;
    } else if (!DecodeGrayBand(it.data.data(), it.data.size(), g->method, static_cast<size_t>(g->w),
                               static_cast<size_t>(rows), &band, error)) {
      return false;
    }
    g->px.insert(g->px.end(), band.begin(), band.end());
  } else if (nm == "ecrI") {
    if (!g->open) {
      *error = "gray image end without an image";
      return false;
    }
    PlaceGray(page, vec, *g);
    g->open = false;
    g->px.clear();
  } else {
    *handled = false;
  }
  return true;
}

constexpr long long kMaxMove = 1000000;
constexpr long long kMaxForm = 0xFFFF;
constexpr size_t kMaxExpanded = size_t{1} << 22;

void NewPage(Page351* p, long long w, long long h) {
  *p = Page351{};
  p->width = w;
  p->height = h;
  p->bytesPerRow = static_cast<size_t>((w + 7) / 8);
  p->bits.assign(p->bytesPerRow * static_cast<size_t>(h), 0);
}

}  // namespace

// Overlay forms defined as printer macros: their commands, kept to be
// drawn wherever the form is executed.
struct FormBook {
  std::vector<Form351> forms;
  std::vector<std::vector<Item>> bodies;
  long long defining = -1;
  size_t executed = 0;       // form commands handed on so far
  size_t executedBytes = 0;  // and their data bytes
};

namespace {

// Forms run beyond this much work are no job rendr351 writes.
constexpr size_t kMaxExecutedBytes = size_t{1} << 30;
using ItemSink = std::function<bool(const Item&, std::string*)>;

// Keeps a form definition's items, hands every other item to `emit`, and
// after an execution the executed form's items.
bool TakeFormItem(FormBook* b, const Item& it, const ItemSink& emit, std::string* error) {
  const bool cmd = it.kind == Kind::Command;
  if (cmd && it.name == "bmM") {
    if (b->defining >= 0) {
      *error = "form definition inside a form definition";
      return false;
    }
    b->defining = it.Num(0);
    if (b->defining < 0 || b->defining > kMaxForm) {
      *error = "form number out of range";
      return false;
    }
    size_t k = 0;
    while (k < b->forms.size() && b->forms[k].number != b->defining) ++k;
    if (k == b->forms.size()) {
      b->forms.push_back(Form351{b->defining, it.offset, 0, 0});
      b->bodies.emplace_back();
    }
    // A form defined again replaces the earlier one.
    b->forms[k].offset = it.offset;
    b->forms[k].commands = 0;
    b->bodies[k].clear();
    return true;
  }
  if (cmd && it.name == "emM") {
    if (b->defining < 0) {
      *error = "form end without a definition";
      return false;
    }
    b->defining = -1;
    return true;
  }
  if (b->defining >= 0) {
    if (cmd && it.name == "smM") {
      *error = "form executed inside a form definition";
      return false;
    }
    for (size_t k = 0; k < b->forms.size(); ++k)
      if (b->forms[k].number == b->defining) {
        b->bodies[k].push_back(it);
        b->forms[k].commands += cmd;
      }
    return true;
  }
  if (!emit(it, error)) return false;
  if (!(cmd && it.name == "smM")) return true;
  size_t k = 0;
  while (k < b->forms.size() && b->forms[k].number != it.Num(0)) ++k;
  if (k == b->forms.size()) {
    *error = "form " + std::to_string(it.Num(0)) + " executed before its definition";
    return false;
  }
  b->forms[k].executions++;
  for (const Item& f : b->bodies[k]) {
    b->executedBytes += f.data.size();
    if (++b->executed > kMaxExpanded || b->executedBytes > kMaxExecutedBytes) {
      *error = "forms executed beyond any job's size";
      return false;
    }
    if (!emit(f, error)) return false;
  }
  return true;
}

bool FormsEnded(const FormBook& b, std::string* error) {
  if (b.defining < 0) return true;
  *error = "form definition not ended";
  return false;
}

}  // namespace

bool ExpandForms351(const std::vector<Item>& items, std::vector<Item>* out, std::vector<Form351>* forms,
                    std::string* error) {
  out->clear();
  FormBook book;
  const ItemSink keep = [out](const Item& it, std::string*) {
    out->push_back(it);
    return true;
  };
  bool ok = true;
  for (const Item& it : items)
    if (!(ok = TakeFormItem(&book, it, keep, error))) break;
  ok = ok && FormsEnded(book, error);
  *forms = book.forms;
  return ok;
}

struct PageDecoder351 {
  PageSink351 sink;
  TextDrawer351 text;  // device-font text, when the caller draws it
  std::vector<Glyph351> glyphs;
  Page351 cur;
  bool open = false;
  // Device-font text on the page open, drawn or not: a caller that draws no
  // text still gets the page it prints on.
  bool textOnPage = false;
  long long x = 0, y = 0, mode = 0, rw = -1, rr = -1, copies = 0, keptX = 0, keptY = 0;
  bool rowsNotClosed = false;  // row-delta data seen, its end is the next item
  Gray351 gray;
  Cells cells;
  std::vector<std::pair<long long, long long>> origins;  // of the sheet being read
  FormBook forms;
  VecModel* vec = nullptr;  // the printer model of the vector commands
  bool afterOrigin = false;  // the last command was a page set-up's origin
  // Several logical pages on one sheet: each is drawn on a page of its own
  // (its own clip and surface for the printer model) and laid onto the
  // sheet at its origin when the next one starts or the sheet ends.
  bool originPending = false;  // an origin followed only by X and Y so far
  bool curHasOrigin = false;   // the origin `cur` was set up at
  std::pair<long long, long long> curOrigin;
  long long setUpW = 0, setUpH = 0;  // `cur`'s size as its set-up gave it, before any wider clip
  bool sheetHeld = false;  // `sheet` holds the earlier logical pages
  Page351 sheet;
  long long sheetX = 0, sheetY = 0;  // the sheet picture's corner, from the sheet's first origin
};

namespace {

// Lays the black pixels of `src` onto `dst` with its corner at x, y (both
// at least 0); what lies beyond `dst` is left off.
void OrInto(Page351* dst, const Page351& src, long long x, long long y) {
  const size_t c0 = static_cast<size_t>(x / 8);
  const int shift = static_cast<int>(x % 8);
  for (long long r = 0; r < src.height && y + r < dst->height; ++r) {
    const uint8_t* s = src.bits.data() + static_cast<size_t>(r) * src.bytesPerRow;
    uint8_t* o = dst->bits.data() + static_cast<size_t>(y + r) * dst->bytesPerRow;
    for (size_t i = 0; i < src.bytesPerRow && c0 + i < dst->bytesPerRow; ++i) {
      if (s[i] == 0) continue;
      o[c0 + i] |= static_cast<uint8_t>(s[i] >> shift);
      if (shift != 0 && c0 + i + 1 < dst->bytesPerRow) o[c0 + i + 1] |= static_cast<uint8_t>(s[i] << (8 - shift));
    }
  }
}

// Widens the page being drawn to w x h, keeping what it holds: a clip
// rectangle that reaches past it (an overlay form's own clip, the form
// drawn full size in a cell of a sheet) lets the printer draw there.
void GrowPage(Page351* p, VecModel* vec, long long w, long long h) {
  // No larger than the largest paper, the long side where the page has it.
  const bool across = p->width >= p->height;
  w = std::min(std::max(w, p->width), across ? kLargestPaperLong : kLargestPaperShort);
  h = std::min(std::max(h, p->height), across ? kLargestPaperShort : kLargestPaperLong);
  if (w <= p->width && h <= p->height) return;
  Page351 grown;
  NewPage(&grown, w, h);
  OrInto(&grown, *p, 0, 0);
  const size_t oldBytesPerRow = p->bytesPerRow;
  p->bits.swap(grown.bits);
  p->width = grown.width;
  p->height = grown.height;
  p->bytesPerRow = grown.bytesPerRow;
  VecPageGrown(vec, oldBytesPerRow, *p);
}

void AddCounts(Page351* to, const Page351& from) {
  to->images += from.images;
  to->compressed += from.compressed;
  to->cellDownloads += from.cellDownloads;
  to->cellDeletes += from.cellDeletes;
  to->cellDraws += from.cellDraws;
  to->formExecutions += from.formExecutions;
  to->vectorDraws += from.vectorDraws;
  to->textGlyphs += from.textGlyphs;
  for (const auto& [what, count] : from.notModelled) to->notModelled[what] += count;
}

// Lays the logical page being drawn onto its sheet at its origin, relative
// to the sheet's first origin, the sheet growing to hold it. False when the
// sheet's pages together would be larger than the largest paper.
bool FoldOntoSheet(PageDecoder351* d, std::string* error) {
  const Page351& cur = d->cur;
  for (long long v : {d->curOrigin.first, d->curOrigin.second, d->origins.front().first, d->origins.front().second})
    if (v < -kMaxMove || v > kMaxMove) {
      *error = "origin out of range";
      return false;
    }
  const long long dx = d->curOrigin.first - d->origins.front().first;
  const long long dy = d->curOrigin.second - d->origins.front().second;
  // The sheet holds the pages at the sizes their set-ups gave, and what a
  // wider clip let them draw beyond, as far as the largest paper reaches.
  const auto box = [&](long long w, long long h, long long* l, long long* t, long long* r, long long* b) {
    *l = d->sheetHeld ? std::min(d->sheetX, dx) : dx;
    *t = d->sheetHeld ? std::min(d->sheetY, dy) : dy;
    *r = d->sheetHeld ? std::max(d->sheetX + d->sheet.width, dx + w) : dx + w;
    *b = d->sheetHeld ? std::max(d->sheetY + d->sheet.height, dy + h) : dy + h;
    return std::min(*r - *l, *b - *t) <= kLargestPaperShort && std::max(*r - *l, *b - *t) <= kLargestPaperLong;
  };
  long long l = 0, t = 0, r = 0, b = 0;
  if (!box(std::min(cur.width, d->setUpW), std::min(cur.height, d->setUpH), &l, &t, &r, &b)) {
    *error = "the pages of a sheet reach beyond the largest paper";
    return false;
  }
  if (!box(cur.width, cur.height, &l, &t, &r, &b)) {
    const bool across = r - l >= b - t;  // the sheet's long side
    r = std::min(r, l + (across ? kLargestPaperLong : kLargestPaperShort));
    b = std::min(b, t + (across ? kLargestPaperShort : kLargestPaperLong));
  }
  if (!d->sheetHeld || l != d->sheetX || t != d->sheetY || r - l != d->sheet.width || b - t != d->sheet.height) {
    Page351 grown;
    NewPage(&grown, r - l, b - t);
    if (d->sheetHeld) {
      OrInto(&grown, d->sheet, d->sheetX - l, d->sheetY - t);
      AddCounts(&grown, d->sheet);
    }
    d->sheet = std::move(grown);
    d->sheetX = l;
    d->sheetY = t;
    d->sheetHeld = true;
  }
  OrInto(&d->sheet, cur, dx - l, dy - t);
  AddCounts(&d->sheet, cur);
  return true;
}

// The page handed on at a sheet's end: the page drawn, or with several
// logical pages the sheet they were laid onto.
Page351* SheetToHand(PageDecoder351* d, std::string* error) {
  if (!d->sheetHeld) return &d->cur;
  if (d->open && !FoldOntoSheet(d, error)) return nullptr;
  d->sheetHeld = false;
  d->sheet.originX = -d->sheetX;
  d->sheet.originY = -d->sheetY;
  return &d->sheet;
}

bool EndPage(PageDecoder351* d, std::string* error) {
  if (!d->open) NewPage(&d->cur, 0, 0);
  Page351* page = SheetToHand(d, error);
  if (page == nullptr) return false;
  page->copies = static_cast<int>(d->copies);
  page->origins.swap(d->origins);
  d->origins.clear();
  d->open = false;
  d->textOnPage = false;
  d->curHasOrigin = false;
  return d->sink(*page, error);
}

// The characters of a run of device-font text, drawn on the page being
// drawn; what lies off the page is clipped, as for any image.
void DrawText(PageDecoder351* d, const Item& run) {
  d->glyphs.clear();
  Page351& cur = d->cur;
  const bool drawn = d->open && cur.width > 0 && cur.height > 0;
  d->text(run, drawn ? cur.width : 0, drawn ? cur.height : 0, &d->glyphs);
  if (!drawn) return;
  for (const Glyph351& g : d->glyphs) {
    const long long x = g.x, y = g.y;
    if (g.width <= 0 || g.rows <= 0 || g.bits.size() != static_cast<size_t>((g.width + 7) / 8 * g.rows)) continue;
    if (x >= cur.width || y >= cur.height || x + g.width <= 0 || y + g.rows <= 0) continue;
    VecPlaceText(d->vec, &cur, x, y, g.width, g.rows, g.bits);
    cur.textGlyphs++;
  }
}

bool Draw(PageDecoder351* d, const Item& it, std::string* error) {
  if (d->rowsNotClosed) {
    if (it.kind != Kind::Command || it.name != "erI") {
      *error = "row-delta data not closed";
      return false;
    }
    d->rowsNotClosed = false;
    return true;
  }
  Page351& cur = d->cur;
  if (it.kind == Kind::Bytes) {
    // The text of the run up to each form feed goes on the page it ends.
    size_t from = 0;
    for (size_t k = 0; k <= it.data.size(); ++k) {
      if (k < it.data.size() && it.data[k] != 0x0C) continue;
      for (size_t t = from; t < k && d->open && !d->textOnPage; ++t) d->textOnPage = it.data[t] >= 0x20;
      if (d->text && k > from) {
        Item run;
        run.kind = Kind::Bytes;
        run.offset = it.offset + from;
        run.data.assign(it.data.begin() + static_cast<long>(from), it.data.begin() + static_cast<long>(k));
        DrawText(d, run);
      }
      if (k < it.data.size() && !EndPage(d, error)) return false;
      from = k + 1;
    }
    return true;
  }
  if (it.kind != Kind::Command) return true;
  if (d->text) DrawText(d, it);
  const std::string& nm = it.name;
  const bool afterOrigin = d->afterOrigin;
  d->afterOrigin = nm == "loE";
  const bool originPending = d->originPending;
  d->originPending = nm == "loE" || (originPending && (nm == "X" || nm == "Y"));
  bool gray = false;
  if (!GrayCommand(it, &d->gray, &cur, d->vec, d->x, d->y, &gray, error)) return false;
  if (gray) return true;
  bool cell = false;
  if (!CellCommand(it, d->mode, d->x, d->y, &d->cells, &cur, d->vec, &cell, error)) return false;
  if (cell) return true;
  bool vec = false;
  if (!VecCommand(d->vec, it, &cur, &vec, error)) return false;
  if (vec) return true;
  long long& x = d->x;
  long long& y = d->y;
  if (nm == "caE") {
    const long long w = it.Num(2), h = it.Num(3);
    // No page is larger than the largest paper at the highest resolution,
    // in either orientation.
    if (w <= 0 || h <= 0 || std::min(w, h) > kLargestPaperShort || std::max(w, h) > kLargestPaperLong) {
      *error = "clip rectangle out of range";
      return false;
    }
    // The page's set-up gives its size with a clip rectangle at the
    // page's corner right after its origin; later clip rectangles of the
    // page clip drawing, those at the corner too.
    const bool setUp = afterOrigin && it.Num(0) == 0 && it.Num(1) == 0;
    // A set-up at another origin of the same sheet starts the sheet's next
    // logical page.
    const bool nextOnSheet = originPending && it.Num(0) == 0 && it.Num(1) == 0 && d->open && d->curHasOrigin &&
                             d->origins.back() != d->curOrigin;
    if (nextOnSheet && !FoldOntoSheet(d, error)) return false;
    if (!d->open || nextOnSheet ||
        (setUp && cur.images == 0 && cur.cellDraws == 0 && cur.vectorDraws == 0 && cur.textGlyphs == 0 &&
         (cur.width != w || cur.height != h))) {
      NewPage(&cur, w, h);
      VecNewPage(d->vec, cur);
      d->setUpW = w, d->setUpH = h;
      d->curHasOrigin = !d->origins.empty();
      if (d->curHasOrigin) d->curOrigin = d->origins.back();
    } else {
      // The printer draws as far as the clip reaches, past the page's
      // set-up size too (a form's own clip in a cell of a sheet).
      GrowPage(&cur, d->vec, w, h);
      VecClipRect(d->vec, cur, it.Num(0), it.Num(1), it.Num(2), it.Num(3));
    }
    d->open = true;
  } else if (nm == "X") {
    x = it.Num(0);
  } else if (nm == "Y") {
    y = it.Num(0);
  } else if (nm == "H" || nm == "V") {
    // Moves of more than a page's worth are no stream rendr351 writes.
    long long& at = nm == "H" ? x : y;
    const long long dv = it.Num(0);
    if (dv < -kMaxMove || dv > kMaxMove || at < -kMaxMove || at > kMaxMove) {
      *error = "relative move out of range";
      return false;
    }
    at += dv;
  } else if (nm == "mP" && it.Num(0) == 1) {
    d->keptX = x;
    d->keptY = y;
  } else if (nm == "cP" && it.Num(0) == 1 && it.Num(1) == 0) {
    x = d->keptX;
    y = d->keptY;
  } else if (nm == "loE") {
    d->origins.emplace_back(it.Num(0), it.Num(1));
  } else if (nm == "coO") {
    d->copies = it.Num(0);
  } else if (nm == "smM") {
    cur.formExecutions++;
  } else if (nm == "bcI") {
    d->mode = it.Num(0);
  } else if (nm == "brI") {
    d->rw = it.Num(1);
    d->rr = it.Num(2);
    if (it.Num(0) != 4 || d->rw <= 0 || d->rr <= 0 || d->rw > 0xFFFF || d->rr > 0xFFFF) {
      *error = "raster header with bad parameters";
      return false;
    }
  } else if (nm == "r{I") {
    if (d->rw < 0) {
      *error = "row-delta data without its header";
      return false;
    }
    std::vector<uint8_t> rows;
    if (!DecodeRasterRows(it.data.data(), it.data.size(), static_cast<size_t>((d->rw + 7) / 8),
                          static_cast<size_t>(d->rr), &rows, error))
      return false;
    if (!Place(&cur, d->vec, x, y, d->rw, d->rr, rows, error)) return false;
    cur.compressed++;
    d->rw = d->rr = -1;
    d->rowsNotClosed = true;
  } else if (nm == "bi{I") {
    const long long w = it.Num(1), h = it.Num(2);
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) {
      *error = "bit image with a bad size";
      return false;
    }
    std::vector<uint8_t> data;
    if (!BitData(it, d->mode, w, h, &data, error)) return false;
    if (d->mode == 3) cur.compressed++;
    if (!Place(&cur, d->vec, x, y, w, h, data, error)) return false;
  }
  return true;
}

}  // namespace

PageDecoder351* StartPages351(PageSink351 sink, TextDrawer351 text) {
  auto* d = new PageDecoder351;
  d->sink = std::move(sink);
  d->text = std::move(text);
  d->vec = NewVecModel();
  return d;
}

void FreePages351(PageDecoder351* d) {
  if (d) FreeVecModel(d->vec);
  delete d;
}

bool FeedPages351(PageDecoder351* d, const Item& it, std::string* error) {
  return TakeFormItem(&d->forms, it, [d](const Item& f, std::string* err) { return Draw(d, f, err); }, error);
}

bool FinishPages351(PageDecoder351* d, std::vector<Form351>* forms, std::string* error) {
  if (forms) *forms = d->forms.forms;
  if (!FormsEnded(d->forms, error)) return false;
  if (d->rowsNotClosed) {
    *error = "row-delta data not closed";
    return false;
  }
  // A page cut off before its form feed still shows what it holds, and
  // the printer ejects it with the copy count last set.
  if (d->sheetHeld ||
      (d->open && (d->cur.images || d->cur.cellDraws || d->cur.vectorDraws || d->cur.textGlyphs || d->textOnPage))) {
    Page351* page = SheetToHand(d, error);
    if (page == nullptr) return false;
    page->copies = static_cast<int>(d->copies);
    page->origins.swap(d->origins);
    return d->sink(*page, error);
  }
  return true;
}

bool GrayImages351(const std::vector<Item>& items, std::vector<GrayImage351>* out, std::string* error) {
  long long x = 0, y = 0;
  int kind = 10, method = 1;
  bool open = false;
  for (const Item& it : items) {
    if (it.kind != Kind::Command) continue;
    const std::string& nm = it.name;
    if (nm == "X") x = it.Num(0);
    if (nm == "Y") y = it.Num(0);
    if (nm == "bct{I") {
      kind = static_cast<int>(it.Num(1));
      method = kind == 10 ? 1 : it.data.size() == 3 && it.data[2] == 2 ? 16 : 0;
    }
    if (nm == "bcrI" || nm == "scrI") {
      const bool scaled = nm == "scrI";
      GrayImage351 g;
      g.x = x, g.y = y, g.kind = kind;
      g.width = it.Num(scaled ? 5 : 4), g.height = it.Num(scaled ? 6 : 5);
      g.targetWidth = scaled ? it.Num(7) : g.width, g.targetHeight = scaled ? it.Num(8) : g.height;
      if (g.width <= 0 || g.height <= 0 || g.width > 0xFFFF || g.height > 0xFFFF) {
        *error = "gray image header with a bad size";
        return false;
      }
      out->push_back(std::move(g));
      open = true;
    }
    if (nm == "cu{I" || nm == "cr{I") {
      GrayImage351* g = open ? &out->back() : nullptr;
      const long long rows = it.Num(1);
      if (g == nullptr || rows <= 0 || static_cast<long long>(g->pixels.size()) / g->width + rows > g->height) {
        *error = "gray band outside an image";
        return false;
      }
      std::vector<uint8_t> band;
      if (nm == "cu{I") {
        if (static_cast<long long>(it.data.size()) != g->width * rows) {
          *error = "plain gray band with a bad byte count";
          return false;
        }
        band = it.data;
        g->plainBands++;
      } else {
        if (!DecodeGrayBand(it.data.data(), it.data.size(), method, static_cast<size_t>(g->width),
                            static_cast<size_t>(rows), &band, error))
          return false;
        g->codedBands++;
      }
      g->pixels.insert(g->pixels.end(), band.begin(), band.end());
    }
    if (nm == "ecrI") {
      if (!open || static_cast<long long>(out->back().pixels.size()) != out->back().width * out->back().height) {
        *error = "gray image ended before its bands filled it";
        return false;
      }
      open = false;
    }
  }
  return true;
}

bool DecodePages351(const std::vector<Item>& items, std::vector<Page351>* pages, std::string* error) {
  pages->clear();
  PageDecoder351* d = StartPages351([pages](const Page351& p, std::string*) {
    pages->push_back(p);
    return true;
  });
  bool ok = true;
  for (const Item& it : items)
    if (!(ok = FeedPages351(d, it, error))) break;
  ok = ok && FinishPages351(d, nullptr, error);
  FreePages351(d);
  return ok;
}

}  // namespace krtdecode
