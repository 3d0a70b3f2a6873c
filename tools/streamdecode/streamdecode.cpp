#include "tools/streamdecode/streamdecode.h"

#include <cstdlib>
#include <cstring>

namespace krtdecode {

namespace {
constexpr uint8_t GS = 0x1D;
constexpr uint8_t ESC = 0x1B;
// Figure commands carry every point of their subpaths, so a long command
// is a normal one; the limit only catches a stream that never ends one.
constexpr size_t kMaxCommandText = size_t{1} << 22;

bool IsParamChar(uint8_t c) { return (c >= '0' && c <= '9') || c == ';' || c == '-'; }

void SplitParams(const std::string& text, Item* it) {
  if (text.empty()) return;
  size_t start = 0;
  while (true) {
    size_t semi = text.find(';', start);
    std::string p = text.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    it->params.push_back(p);
    char* end = nullptr;
    long long v = std::strtoll(p.c_str(), &end, 10);
    it->numbers.push_back(end && *end == '\0' && !p.empty() ? v : 0);
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
}
}  // namespace

const std::vector<DataCommand>& DataCommands() {
  static const std::vector<DataCommand> table = {
      {"bi{I", 0},  // bit image: byte count, width, rows, ...
      {"r{I", 0},   // compressed raster rows: byte count
      {"cdb{I", 0}, // display-list block: data length (six digits), 0, band number
      {"db{I", 0},  // glyph cell download: byte count, cell, width, height, 0 (count 0: delete)
      {"sp{E", 0},  // pattern download: byte count, number, width, height
      {"ccr{E", 0}, // halftone adjustment: byte count, 1
      {"bct{I", 0}, // gray conversion: byte count, kind
      {"cr{I", 0},  // coded gray band: byte count, rows
      {"cu{I", 0},  // plain gray band: byte count, rows
  };
  return table;
}

int NextItem(StreamReader* r, Item* out, std::string* error) {
  const uint8_t* s = r->bytes;
  const size_t n = r->size;
  size_t i = r->at;
  *out = Item{};
  if (i >= n) return 0;
  const bool vkt = (s[i] == '@' && i + 4 <= n && std::memcmp(s + i, "@VKT", 4) == 0) ||
                   (s[i] == ESC && i + 6 <= n && s[i + 1] == 0x01 && std::memcmp(s + i + 2, "@VKT", 4) == 0);
  if (vkt) {
    out->kind = Kind::Vkt;
    out->offset = i;
    if (s[i] == ESC) i += 2;
    // A line ends at its line feed, or where the next line's escape begins
    // (a setting line the job end sends without a line feed of its own).
    size_t e = i;
    while (e < n && s[e] != '\n' && !(s[e] == ESC && e + 1 < n && s[e + 1] == 0x01)) ++e;
    if (e >= n) {
      *error = "VKT line at offset " + std::to_string(out->offset) + " has no end";
      return -1;
    }
    out->name.assign(reinterpret_cast<const char*>(s + i), e - i);
    r->at = s[e] == '\n' ? e + 1 : e;
    return 1;
  }
  auto record = [&](size_t at) { return s[at] == 'b' && at + 14 <= n && std::memcmp(s + at, "begin ", 6) == 0; };
  if (record(i)) {
    out->kind = Kind::Record;
    out->offset = i;
    out->name = "begin";
    const auto u32 = [&](size_t at) {
      return static_cast<long long>(s[at] | (s[at + 1] << 8) | (s[at + 2] << 16) |
                                    (static_cast<uint32_t>(s[at + 3]) << 24));
    };
    out->numbers = {u32(i + 6), u32(i + 10)};
    out->params = {std::to_string(out->numbers[0]), std::to_string(out->numbers[1])};
    i += 14;
    if (out->numbers[0] == 100 && out->numbers[1] == 101) {
      size_t e = i;
      while (e < n && s[e] != 0) ++e;
      if (e >= n) {
        *error = "form name of the record at offset " + std::to_string(out->offset) + " has no end";
        return -1;
      }
      out->data.assign(s + i, s + e + 1);
      i = e + 1;
    }
    r->at = i;
    return 1;
  }
  if (s[i] != GS) {
    // Bytes outside commands, up to the next command, record or
    // job-control line.
    out->kind = Kind::Bytes;
    out->offset = i;
    size_t e = i + 1;
    while (e < n && s[e] != GS && !record(e) && !(s[e] == '@' && e + 4 <= n && std::memcmp(s + e, "@VKT", 4) == 0) &&
           !(s[e] == ESC && e + 6 <= n && s[e + 1] == 0x01 && std::memcmp(s + e + 2, "@VKT", 4) == 0))
      ++e;
    out->data.assign(s + i, s + e);
    r->at = e;
    return 1;
  }
  out->kind = Kind::Command;
  out->offset = i;
  size_t e = i + 1;
  while (e < n && e - i <= kMaxCommandText && !(s[e] >= 'A' && s[e] <= 'Z')) ++e;
  if (e >= n || e - i > kMaxCommandText) {
    *error = "command at offset " + std::to_string(i) + " has no end";
    return -1;
  }
  std::string text(reinterpret_cast<const char*>(s + i + 1), e - i);  // through the capital letter
  size_t nameStart = text.size();
  while (nameStart > 0 && !IsParamChar(static_cast<uint8_t>(text[nameStart - 1]))) --nameStart;
  out->name = text.substr(nameStart);
  SplitParams(text.substr(0, nameStart), out);
  i = e + 1;
  for (const DataCommand& dc : DataCommands()) {
    if (out->name != dc.name) continue;
    long long len = out->Num(static_cast<size_t>(dc.lengthParam));
    if (len < 0 || static_cast<unsigned long long>(len) > n - i) {
      *error = "data of " + out->name + " at offset " + std::to_string(out->offset) + " runs past the stream";
      return -1;
    }
    out->data.assign(s + i, s + i + len);
    i += static_cast<size_t>(len);
    break;
  }
  r->at = i;
  return 1;
}

bool DecodeStream(const uint8_t* s, size_t n, std::vector<Item>* out, std::string* error) {
  out->clear();
  StreamReader r{s, n, 0};
  Item it;
  int got;
  while ((got = NextItem(&r, &it, error)) > 0) out->push_back(std::move(it));
  return got == 0;
}

namespace {
bool StartsWith(const std::vector<uint8_t>& data, const char* text, size_t n) {
  return data.size() >= n && std::memcmp(data.data(), text, n) == 0;
}
// The switch into the page language of a printer without job control, and
// back out of it at the job end.
const char kFixLanguage[] = "\x1bS\x1b\x1bS\x1c";
const char kFreeLanguage[] = "\x1bS\x1b\x1bSK";
}  // namespace

void CheckJobItem(JobCheck* c, const Item& it) {
  if (it.kind == Kind::Record) return;  // the user-mode driver module's, not the printer's
  if (c->items++ == 0)
    c->started = it.kind == Kind::Vkt || (it.kind == Kind::Bytes && StartsWith(it.data, kFixLanguage, 6));
  c->lastExec = it.kind == Kind::Vkt && it.name.compare(0, 8, "@VKT PR ") == 0;
  if (it.kind == Kind::Vkt) {
    // Two VKT end lines after the reset end the job.
    if (c->resetSeen && it.name == "@VKT ") c->ended = ++c->endLines >= 2;
    return;
  }
  if (it.kind == Kind::Bytes) {
    if (c->resetSeen && StartsWith(it.data, kFreeLanguage, 6)) c->ended = true;
    for (uint8_t b : it.data) {
      if (b != 0x0C) continue;
      c->pages++;
      c->pageOpen = false;
      c->resetSeen = c->ended = false;
      c->endLines = 0;
    }
    return;
  }
  c->commands = true;
  if (it.name == "rhE") {
    c->resetSeen = true;
    c->ended = false;
    c->endLines = 0;
    return;
  }
  // Without job control the job end leaves the page language with "1pmE".
  if (c->resetSeen && it.name == "pmE" && it.Num(0) == 1) return;
  // Anything else begins (or continues) a page, also after a job end: a
  // second job in the same stream.
  c->pageOpen = true;
  c->resetSeen = c->ended = false;
  c->endLines = 0;
}

bool JobIsWhole(const JobCheck& c, size_t size, std::string* error) {
  const std::string at = std::to_string(size);
  if (c.items == 0) {
    *error = "empty file: no job";
    return false;
  }
  if (!c.started) {
    *error = "no job start at offset 0";
    return false;
  }
  if (!c.commands && c.lastExec) return true;  // job-control lines alone
  // A page still open at the job end is ejected by the printer there: the
  // driver ends a partly filled layout sheet that way.
  if (c.pageOpen && !c.ended) {
    *error = c.pages == 0 ? "the job stops at offset " + at + " before the end of its first page"
                          : "the job stops at offset " + at + " inside page " + std::to_string(c.pages + 1) +
                                ", without its page end";
    return false;
  }
  if (!c.ended) {
    *error = c.pages == 0 ? "the job stops at offset " + at + " before its first page"
                          : "the job stops at offset " + at + " after page " + std::to_string(c.pages) +
                                ", without its job end";
    return false;
  }
  return true;
}

bool DecodeRasterRows(const uint8_t* src, size_t n, size_t B, size_t rows, std::vector<uint8_t>* out,
                      std::string* error) {
  // Every row takes at least one code byte: more rows than bytes are
  // refused before the rows are made.
  if (rows > n) {
    *error = "rows end early in row " + std::to_string(n);
    return false;
  }
  out->assign(B * rows, 0);
  size_t p = 0;
  auto need = [&](size_t k) { return p + k <= n; };
  auto count = [&](uint8_t code, size_t* v) -> bool {
    *v = code & 0x3F;
    if (*v != 63) return true;
    while (true) {
      if (!need(1)) return false;
      uint8_t e = src[p++];
      *v += e;
      if (e != 255) return true;
    }
  };
  for (size_t r = 0; r < rows; ++r) {
    uint8_t* row = out->data() + r * B;
    const uint8_t* above = r ? row - B : nullptr;
    auto up = [&](size_t k) -> uint8_t { return above ? above[k] : 0; };
    size_t k = 0;
    while (true) {
      if (!need(1)) {
        *error = "rows end early in row " + std::to_string(r);
        return false;
      }
      uint8_t c = src[p++];
      if (c == 0x80) {
        for (; k < B; ++k) row[k] = up(k);
        break;
      }
      if (c < 0x80) {
        if (k >= B || !need(1)) {
          *error = "literal group past the row in row " + std::to_string(r);
          return false;
        }
        size_t g = B - k < 8 ? B - k : 8;
        row[k] = src[p++];
        for (size_t b = 1; b < g; ++b) {
          if (c & (1u << (b - 1))) {
            if (!need(1)) {
              *error = "literal group cut short";
              return false;
            }
            row[k + b] = src[p++];
          } else {
            row[k + b] = up(k + b);
          }
        }
        k += g;
        continue;
      }
      size_t len = 0;
      if (!count(c, &len)) {
        *error = "run extension cut short";
        return false;
      }
      if (c >= 0x81 && c <= 0xBF) {
        if (len > B - k) {
          *error = "run past the row in row " + std::to_string(r);
          return false;
        }
        for (size_t j = 0; j < len; ++j, ++k) row[k] = up(k);
        continue;
      }
      if (c >= 0xC2) {
        if (!need(1) || len > B - k) {
          *error = "repeat past the row in row " + std::to_string(r);
          return false;
        }
        uint8_t v = src[p++];
        for (size_t j = 0; j < len; ++j) row[k++] = v;
        continue;
      }
      *error = "code " + std::to_string(c) + " is not a row code";
      return false;
    }
  }
  if (p != n) {
    *error = "bytes left after the last row";
    return false;
  }
  return true;
}

namespace {
bool PlaceBand(PageBitmap* page, long long y, size_t B, size_t R, const std::vector<uint8_t>& rows,
               std::string* error) {
  if (y < 0) {
    *error = "band above the page";
    return false;
  }
  if (y > kLargestPaperLong || R > static_cast<size_t>(kLargestPaperLong - y)) {
    *error = "band below the largest page";
    return false;
  }
  if (page->bytesPerRow == 0) page->bytesPerRow = B;
  if (page->bytesPerRow != B) {
    *error = "band width changes within the page";
    return false;
  }
  size_t need = static_cast<size_t>(y) + R;
  if (need > page->rows) {
    page->bits.resize(need * B, 0);
    page->rows = need;
  }
  std::memcpy(page->bits.data() + static_cast<size_t>(y) * B, rows.data(), B * R);
  page->bands++;
  page->bandTops.push_back(y);
  return true;
}
}  // namespace

bool DecodeRasterPage(const std::vector<Item>& items, PageBitmap* page, std::string* error) {
  *page = PageBitmap{};
  long long y = 0;
  long long pendingWidth = -1, pendingRows = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    if (it.kind != Kind::Command) continue;
    if (it.name == "Y") {
      y = it.Num(0);
    } else if (it.name == "bi{I") {
      long long bytes = it.Num(0), width = it.Num(1), rows = it.Num(2);
      if (width <= 0 || width % 8 || rows <= 0 || bytes != width / 8 * rows) {
        *error = "bit image with inconsistent size at offset " + std::to_string(it.offset);
        return false;
      }
      if (!PlaceBand(page, y, static_cast<size_t>(width / 8), static_cast<size_t>(rows), it.data, error))
        return false;
    } else if (it.name == "brI") {
      pendingWidth = it.Num(1);
      pendingRows = it.Num(2);
      if (it.Num(0) != 4 || pendingWidth <= 0 || pendingWidth % 8 || pendingRows <= 0) {
        *error = "raster header with bad parameters at offset " + std::to_string(it.offset);
        return false;
      }
    } else if (it.name == "r{I") {
      if (pendingWidth < 0) {
        *error = "compressed rows without a raster header";
        return false;
      }
      std::vector<uint8_t> rows;
      if (!DecodeRasterRows(it.data.data(), it.data.size(), static_cast<size_t>(pendingWidth / 8),
                            static_cast<size_t>(pendingRows), &rows, error))
        return false;
      if (i + 1 >= items.size() || items[i + 1].kind != Kind::Command || items[i + 1].name != "erI") {
        *error = "compressed rows not closed";
        return false;
      }
      if (!PlaceBand(page, y, static_cast<size_t>(pendingWidth / 8), static_cast<size_t>(pendingRows), rows,
                     error))
        return false;
      pendingWidth = pendingRows = -1;
    }
  }
  return true;
}

std::vector<std::vector<Item>> SplitPagesByBandTop(const std::vector<Item>& items) {
  std::vector<std::vector<Item>> pages;
  std::vector<Item> cur;
  long long lastTop = -1;
  bool sawBand = false;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    if (it.kind == Kind::Command && it.name == "Y") {
      if (sawBand && it.Num(0) <= lastTop) {
        // A band start: the "0X" before this Y belongs to the new page.
        Item x;
        bool moveX = !cur.empty() && cur.back().kind == Kind::Command && cur.back().name == "X";
        if (moveX) {
          x = cur.back();
          cur.pop_back();
        }
        pages.push_back(cur);
        cur.clear();
        if (moveX) cur.push_back(x);
      }
      lastTop = it.Num(0);
      sawBand = true;
    }
    cur.push_back(it);
  }
  if (!cur.empty()) pages.push_back(cur);
  return pages;
}

}  // namespace krtdecode
