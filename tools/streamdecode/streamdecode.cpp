#include "tools/streamdecode/streamdecode.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/outside/umhelp32/umhelp32.h"

namespace krtdecode {

namespace {
constexpr uint8_t GS = 0x1D;
constexpr uint8_t ESC = 0x1B;
// Figure commands carry every point of their subpaths, so a long command
// is a normal one; the limit only catches a stream that never ends one.
constexpr size_t kMaxCommandText = size_t{1} << 22;

bool IsParamChar(uint8_t c) { return (c >= '0' && c <= '9') || c == ';' || c == '-'; }

// What a template prints as its parameters: whole numbers; numbers with
// hundredths (".12"); or the paper and source codes of the model tables,
// whole numbers or "e" (the printer's own choice).
enum class ParamKind { Whole, Hundredths, Code };

struct Template {
  const char* name;
  int least, most;  // parameters it prints; most -1: any number from least
  ParamKind kind = ParamKind::Whole;
};

// The commands the drivers (rendr351, rendr40, pdlgen95) write, by the
// templates they print them with and the selection commands of their font
// and symbol-set resources.
const Template kTemplates[] = {
    // job and page set-up
    {"rhE", 0, 0}, {"dpsE", 1, 1}, {"muE", 2, 2, ParamKind::Hundredths}, {"drE", 3, 3}, {"tsE", 1, 1},
    {"mmE", 1, 1}, {"isE", 1, 1}, {"iaF", 1, 1}, {"ipP", 1, 1}, {"imM", 1, 1}, {"ibI", 1, 1},
    {"psE", 1, 3, ParamKind::Code}, {"iuE", 1, 3, ParamKind::Code}, {"poE", 1, 1}, {"loE", 2, 2}, {"X", 1, 1},
    {"Y", 1, 1}, {"caE", 4, 4}, {"cmE", 1, 1}, {"alfP", 1, 1}, {"affP", 1, 1}, {"boP", 1, 1}, {"abP", 1, 1},
    {"ilG", 1, 1}, {"bcI", 1, 1}, {"sarG", 1, 1}, {"pmP", 1, 1}, {"pmE", 1, 1}, {"mfO", 1, 1}, {"coO", 1, 1},
    // colour, screens and logic
    {"spE", 3, 3}, {"owE", 1, 1}, {"wfE", 2, 2}, {"csE", 1, 1}, {"ccE", 3, 3}, {"htmE", 3, 3},
    {"ccr{E", 2, 2}, {"sp{E", 4, 4},
    // raster images and bands
    {"brI", 4, 4}, {"r{I", 1, 1}, {"erI", 0, 0}, {"bi{I", 4, 4}, {"lbaI", 4, 4}, {"cdb{I", 3, 3},
    // vector output: lines, paths, figures and clips
    {"dmG", 1, 1}, {"bgpG", 1, 1}, {"mvpG", 3, 3}, {"lnpG", 1, -1}, {"bzpG", 1, -1}, {"clpG", 0, 0},
    {"enpG", 0, 0}, {"drpG", 2, 2}, {"capG", 2, 2}, {"eG", 5, 5, ParamKind::Hundredths}, {"pG", 1, -1},
    {"bG", 1, -1}, {"lG", 1, -1}, {"irG", 1, 1}, {"rG", 5, 5}, {"lwG", 3, 3}, {"dlG", 2, -1}, {"lpG", 2, 2},
    // gray-scale images
    {"bct{I", 2, 2}, {"bcrI", 7, 7}, {"scrI", 10, 10}, {"cr{I", 2, 2}, {"cu{I", 2, 2}, {"ecrI", 0, 0},
    // glyph cells and the current position
    {"db{I", 5, 5}, {"dbI", 1, 1}, {"mP", 1, 1}, {"cP", 2, 2}, {"H", 1, 1}, {"V", 1, 1},
    // overlay forms as printer macros
    {"bmM", 1, 1}, {"emM", 0, 0}, {"smM", 2, 2},
    // device fonts: selection, symbol set, height, width, slant, rotation,
    // character offset, pitch and the halves of a double-byte pair
    {"ssF", 2, 2}, {"spF", 1, 1}, {"tfF", 1, 1}, {"stF", 1, 1}, {"weF", 1, 1}, {"issF", 1, 1},
    {"dss{F", 2, 2}, {"hmF", 1, 1}, {"wmF", 1, 1}, {"slF", 1, 1}, {"roF", 1, 1}, {"coP", 2, 2}, {"pP", 2, 2},
    {"mcF", 2, 2},
};

const Template* FindTemplate(const std::string& name) {
  for (const Template& t : kTemplates)
    if (name == t.name) return &t;
  return nullptr;
}

bool WholeNumber(const std::string& p) {
  const size_t from = !p.empty() && p[0] == '-' ? 1 : 0;
  if (p.size() == from) return false;
  for (size_t i = from; i < p.size(); ++i)
    if (p[i] < '0' || p[i] > '9') return false;
  return true;
}

// "-12.34", "12", ".12": a whole part, hundredths or both.
bool HundredthsNumber(const std::string& p) {
  const size_t dot = p.find('.');
  if (dot == std::string::npos) return WholeNumber(p);
  const std::string whole = p.substr(0, dot), frac = p.substr(dot + 1);
  if (frac.empty() || frac.size() > 2 || !WholeNumber(frac) || frac[0] == '-') return false;
  return whole.empty() || whole == "-" || WholeNumber(whole);
}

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
      {"dss{F", 0}, // symbol-set download: byte count, 0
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
  // Records only in rendr40's own stream: a delivered job's text may read
  // "begin " too.
  auto record = [&](size_t at) {
    return r->driverStream && s[at] == 'b' && at + QV_UMPD_HEADER_SIZE <= n &&
           std::memcmp(s + at, QV_UMPD_TAG, QV_UMPD_TAG_SIZE) == 0;
  };
  if (record(i)) {
    out->kind = Kind::Record;
    out->offset = i;
    out->name = "begin";
    const auto u32 = [&](size_t at) {
      return static_cast<uint32_t>(s[at] | (s[at + 1] << 8) | (s[at + 2] << 16) |
                                   (static_cast<uint32_t>(s[at + 3]) << 24));
    };
    const uint32_t code = u32(i + offsetof(QVUMPDRECORD, code)), value = u32(i + offsetof(QVUMPDRECORD, value));
    out->numbers = {code, value};
    out->params = {std::to_string(code), std::to_string(value)};
    i += QV_UMPD_HEADER_SIZE;
    if (code == QV_UMPD_OVERLAY && value == QV_UMPD_FORMNAME) {
      // The name with its zero fits the record's bound.
      const size_t most = std::min(n - i, size_t{QV_UMPD_NAME_MAX});
      const auto* zero = static_cast<const uint8_t*>(std::memchr(s + i, 0, most));
      if (zero == nullptr) {
        *error = "form name of the record at offset " + std::to_string(out->offset) + " has no end" +
                 (most == QV_UMPD_NAME_MAX ? " within " + std::to_string(QV_UMPD_NAME_MAX) + " bytes" : "");
        return -1;
      }
      out->data.assign(s + i, zero + 1);
      i = static_cast<size_t>(zero + 1 - s);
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
  // A paper or source code "e" (the printer's choice) is a parameter, not
  // part of the name.
  if (text[nameStart] == 'e') {
    const Template* t = FindTemplate(text.substr(nameStart + 1));
    if (t && t->kind == ParamKind::Code) ++nameStart;
  }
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

bool DecodeStream(const uint8_t* s, size_t n, std::vector<Item>* out, std::string* error, bool driverStream) {
  out->clear();
  StreamReader r{s, n, 0, driverStream};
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

std::string PrintableText(const std::string& s) {
  std::string o;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      o += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789abcdef";
      o += "\\x";
      o += hex[c >> 4];
      o += hex[c & 15];
    }
  }
  return o;
}

std::string QuotedText(const std::string& s, size_t most) { return KrtQuoted(s, "\"", most, PrintableText); }

bool IsDriverCommand(const std::string& name) { return FindTemplate(name) != nullptr; }

namespace {

bool OneOf(const std::string& v, std::initializer_list<const char*> values) {
  for (const char* x : values)
    if (v == x) return true;
  return false;
}

bool Digits(const std::string& v) { return !v.empty() && v[0] != '-' && WholeNumber(v); }

// The paper names of the model tables (the printer's keywords).
bool PaperName(const std::string& v) {
  return OneOf(v, {"LT", "B", "LGL", "HLT", "EXE", "A3", "A4", "A5", "B4", "B5", "GLG", "C10", "DL", "C5", "C6",
                   "IB5", "MON", "A2", "PC", "GLT", "F4", "A3PLUS", "A3WIDE"});
}

// An offset in millimetres, whole or with tenths, with the unit or without.
bool Offset(const std::string& text) {
  std::string v = text;
  if (v.size() > 2 && v.compare(v.size() - 2, 2, "MM") == 0) v.resize(v.size() - 2);
  const size_t dot = v.find('.');
  if (dot == std::string::npos) return WholeNumber(v);
  return (WholeNumber(v.substr(0, dot))) && v.size() == dot + 2 && v[dot + 1] >= '0' && v[dot + 1] <= '9';
}

// The items of a settings line ("SET", the job's) and of a panel line
// ("DE"), by key, with the values the drivers and the panel dialogs send.
bool SettingItem(const std::string& key, const std::string& v) {
  if (OneOf(key, {"DX", "WIDEA4", "FO", "SZ", "RI", "SN"})) return OneOf(v, {"ON", "OFF"});
  if (key == "BD") return OneOf(v, {"SE", "LE"});
  if (key == "EC") return v == "ON";
  if (key == "RS") return OneOf(v, {"QK", "FN"});
  if (key == "PU") return OneOf(v, {"1", "2", "3", "AU"});
  if (key == "MF") return v == "ON";
  if (key == "PS") return PaperName(v);
  if (key == "ZO") return v == "OFF" || Digits(v);
  if (key == "FN" || key == "DL") return Digits(v);
  if (key == "OU") return OneOf(v, {"FD", "FU"});
  if (key == "PK") return OneOf(v, {"NM", "TH", "TN", "TR", "TI"});
  if (OneOf(key, {"TO", "LO", "TB", "LB"})) return Offset(v);
  return false;
}
bool PanelItem(const std::string& key, const std::string& v) {
  if (key == "ST") return OneOf(v, {"DI", "EN", "300", "900", "1800", "3600"});
  if (key == "MS") return PaperName(v) || v == "e";
  if (key == "CM") return Digits(v);
  if (key == "AK") return OneOf(v, {"SH", "NM"});
  if (key == "BI") return OneOf(v, {"OFF", "NI", "ECP"});
  if (key == "PF") return OneOf(v, {"SD", "MAX", "MIN"});
  if (key == "SG") return OneOf(v, {"OFF", "ON", "AUTO"});
  if (OneOf(key, {"TE", "AC", "EC", "AE"})) return OneOf(v, {"OFF", "ON"});
  return false;
}

bool CheckVkt(const Item& it, std::string* error) {
  const std::string& line = it.name;
  const std::string at = "at offset " + std::to_string(it.offset) + ": ";
  if (OneOf(line, {"@VKT ", "@VKT SE LA=VX/SHEET", "@VKT EN LA=VX/SHEET", "@VKT PR EXEC", "@VKT PR CLEARTONERCOUNTER",
                   "@VKT PR CLEAROPCCOUNTER"}))
    return true;
  const bool set = line.compare(0, 8, "@VKT SET") == 0, panel = line.compare(0, 7, "@VKT DE") == 0;
  if (!set && !panel) {
    *error = at + "job-control line " + QuotedText(line) + " is none the drivers send";
    return false;
  }
  // The items follow, each after a blank.
  size_t k = set ? 8 : 7;
  if (k == line.size()) {
    *error = at + "job-control line " + QuotedText(line) + " has no items";
    return false;
  }
  while (k < line.size()) {
    const size_t end = line.find(' ', k + 1);
    const std::string item = line.substr(k + 1, end == std::string::npos ? std::string::npos : end - k - 1);
    const size_t eq = item.find('=');
    const bool ok = line[k] == ' ' && eq != std::string::npos &&
                    (set ? SettingItem(item.substr(0, eq), item.substr(eq + 1))
                         : PanelItem(item.substr(0, eq), item.substr(eq + 1)));
    if (!ok) {
      *error = at + "job-control item " + QuotedText(item) + " is none the drivers send";
      return false;
    }
    if (end == std::string::npos) break;
    k = end;
  }
  return true;
}

// The records rendr40 writes: each code with the values it goes with.
struct RecordKind {
  uint32_t code, least, most;
};
const RecordKind kRecords[] = {
    {QV_UMPD_BOOKLET, 11, 14},  // the layout option + 11
    {QV_UMPD_PAGESETUP, 0, 0},
    {QV_UMPD_PAGEEND, 0, 0},
    {QV_UMPD_RESTART, 0, 0},
    {QV_UMPD_DOCEND, 0, 0},
    {QV_UMPD_OVERLAY, QV_UMPD_FORMNAME, QV_UMPD_PLACE},
};

bool CheckRecord(const Item& it, std::string* error) {
  const long long code = it.Num(0), value = it.Num(1);
  for (const RecordKind& k : kRecords)
    if (code == k.code && value >= k.least && value <= k.most) return true;
  *error = "at offset " + std::to_string(it.offset) + ": record " + std::to_string(code) + "/" +
           std::to_string(value) + " is none rendr40 writes";
  return false;
}

// Bytes the drivers write outside their commands and lines: the switches
// into and out of the page language, form feeds, and text once a device
// font is selected. A job-control line's escape is never text, and a zero
// byte is none of them outside a switch: the drivers write zeros only in
// the data of a counted command, so one here is a count that came short.
bool CheckBytes(const DriverCheck& c, const Item& it, std::string* error) {
  static const std::string kSwitches[] = {std::string(kFixLanguage, 6), std::string(kFreeLanguage, 6),
                                          std::string("\x1bz\0\0", 4)};
  const std::string b(it.data.begin(), it.data.end());
  size_t k = 0;
  bool ok = b.find("\x1b\x01") == std::string::npos;
  while (ok && k < b.size()) {
    if (b[k] == 0x0C) {
      ++k;
      continue;
    }
    const std::string* sw = nullptr;
    for (const std::string& s : kSwitches)
      if (b.compare(k, s.size(), s) == 0) sw = &s;
    if (sw != nullptr) {
      k += sw->size();
    } else if (c.fontSelected && b[k] != 0) {
      ++k;
    } else {
      ok = false;
    }
  }
  if (ok) return true;
  // A zero is named where it stands; other bytes by the run they start.
  const size_t at = k < b.size() && b[k] == 0 ? k : 0;
  *error = "at offset " + std::to_string(it.offset + at) + ": bytes " + QuotedText(b.substr(at), 16) +
           " outside any command, job-control line or text";
  return false;
}

}  // namespace

bool CheckDriverItem(DriverCheck* c, const Item& it, std::string* error) {
  switch (it.kind) {
    case Kind::Record:
      return CheckRecord(it, error);
    case Kind::Vkt:
      return CheckVkt(it, error);
    case Kind::Bytes:
      return CheckBytes(*c, it, error);
    case Kind::Command:
      break;
  }
  const std::string at = "at offset " + std::to_string(it.offset);
  const Template* t = FindTemplate(it.name);
  if (t == nullptr) {
    *error = at + ": command " + QuotedText(it.name) + " is none the drivers write";
    return false;
  }
  const std::string named = at + " (" + it.name + "): ";
  const int n = static_cast<int>(it.params.size());
  if (n < t->least || (t->most >= 0 && n > t->most)) {
    *error = named + std::to_string(n) + " parameter(s), the drivers write " +
             (t->most < 0 ? std::to_string(t->least) + " or more"
              : t->least == t->most ? std::to_string(t->least)
                                    : std::to_string(t->least) + " to " + std::to_string(t->most));
    return false;
  }
  for (int i = 0; i < n; ++i) {
    const std::string& p = it.params[static_cast<size_t>(i)];
    const bool ok = t->kind == ParamKind::Hundredths ? HundredthsNumber(p)
                    : t->kind == ParamKind::Code      ? WholeNumber(p) || p == "e"
                                                      : WholeNumber(p);
    if (!ok) {
      *error = named + "parameter " + std::to_string(i + 1) + " " + QuotedText(p) + " is not a number";
      return false;
    }
  }
  // A printer reset forgets the font; a selection chooses one.
  if (it.name == "rhE") c->fontSelected = false;
  if (it.name == "ssF" || it.name == "mcF") c->fontSelected = true;
  return true;
}

}  // namespace krtdecode
