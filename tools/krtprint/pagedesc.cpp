#include "tools/krtprint/pagedesc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "platform/base/codepage.h"
#include "platform/base/quote.h"
#include "tools/krtprint/imagefile.h"

namespace krtprint {

namespace {

// Splits a line into its words; *columns gets the column each starts at.
bool Tokens(std::string_view line, std::vector<std::string>* out, std::vector<size_t>* columns, std::string* error) {
  out->clear();
  columns->clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    std::string tok;
    bool quoted = false;
    columns->push_back(i + 1);
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t' && line[i] != '\r'))) {
      char c = line[i++];
      if (c == '"') {
        quoted = !quoted;
        tok += '\x01';  // marks a quoted token
        continue;
      }
      if (quoted && c == '\\' && i < line.size()) c = line[i++];
      tok += c;
    }
    if (quoted) {
      *error = "unterminated string";
      return false;
    }
    out->push_back(tok);
  }
  return true;
}

std::string Unquote(const std::string& s) {
  std::string o;
  for (char c : s)
    if (c != '\x01') o += c;
  return o;
}

// The largest magnitude a number of the description may have.
constexpr double kNumberLimit = 1e6;

// A token written as a number, whatever its size.
bool NumberLike(const std::string& s, double* v) {
  if (s.empty() || s.find('\x01') != std::string::npos) return false;
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && std::isfinite(*v);
}

bool Number(const std::string& s, double* v) { return NumberLike(s, v) && std::fabs(*v) < kNumberLimit; }

// The requests each option means something for, between spaces.
constexpr const char* kPenVerbs = " rect line polyline polygon bezier ";
constexpr const char* kFillVerbs = " rect polygon bezier ";
struct OptionUse {
  const char* option;
  const char* verbs;
};
constexpr OptionUse kOptionUse[] = {
    {"fill", kFillVerbs},      {"hatch", kFillVerbs},     {"winding", " polygon bezier "},
    {"pen", kPenVerbs},        {"dash", kPenVerbs},       {"cap", kPenVerbs},
    {"join", kPenVerbs},       {"gray", " rect line polyline polygon bezier text "},
    {"font", " text "},        {"bold", " text "},        {"italic", " text "},
    {"underline", " text "},   {"strikeout", " text "},   {"angle", " text "},
};

// "" when the request takes the option, else why not.
std::string OptionFault(const std::string& verb, const std::string& option) {
  for (const OptionUse& u : kOptionUse) {
    if (option != u.option) continue;
    if (std::string(u.verbs).find(" " + verb + " ") != std::string::npos) return "";
    std::string takers = u.verbs;
    takers = takers.substr(1, takers.size() - 2);
    for (size_t sp = 0; (sp = takers.find(' ', sp)) != std::string::npos; sp += 2) takers.replace(sp, 1, ", ");
    return option + " means nothing for " + verb + " (it is for " + takers + ")";
  }
  return "";
}

// The first byte of text that is not page-description text (a NUL or other
// control byte, or a byte sequence that is not UTF-8); npos when there is
// none. A cut piece of text may end within a character.
size_t NotTextAt(std::string_view line, bool cut = false) {
  for (size_t i = 0; i < line.size();) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 && c != '\t' && c != '\r') return i;
    if (c == 0x7F) return i;
    size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
    if (extra == 9 || (extra == 1 && c < 0xC2)) return i;
    if (extra && i + extra >= line.size()) return cut ? std::string::npos : i;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(line[i + k]) & 0xC0) != 0x80) return i;
    i += extra + 1;
  }
  return std::string::npos;
}

bool Percent(const std::string& s, int* v) {
  double d;
  if (!Number(s, &d) || d < 0 || d > 100) return false;
  *v = static_cast<int>(std::lround(d));
  return true;
}

BYTE GrayOf(int percentBlack) { return static_cast<BYTE>(255 - (percentBlack * 255 + 50) / 100); }

// The images the description can name: the built-in pictures or a PNG,
// PBM or PGM file.
bool LoadImage(const std::string& name, std::vector<BYTE>* bits, LONG* w, LONG* h, LONG* stride, ULONG* bpp,
               std::string* error) {
  Picture pic;
  if (!BuiltinPicture(name, &pic) && !LoadPictureFile(name, &pic, error)) return false;
  *bits = std::move(pic.bits);
  *w = pic.width, *h = pic.height, *stride = pic.stride, *bpp = pic.bpp;
  return true;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kBlanks = " \t\r";
// What ends a line's first word: a blank, or a quote that makes it a
// string (which only the whole line tells the end of).
constexpr const char* kWordEnds = " \t\r\"";

const char* const kVerbs[] = {"page", "clip", "rect", "line", "polyline", "polygon", "bezier", "text", "image"};

bool KnownVerb(std::string_view verb) {
  return std::any_of(std::begin(kVerbs), std::end(kVerbs), [&](const char* v) { return verb == v; });
}

std::string LineText(int no, const std::string& m) { return "line " + std::to_string(no) + ": " + m; }
std::string ColumnText(int no, size_t column, const std::string& m) {
  return "line " + std::to_string(no) + ", column " + std::to_string(column) + ": " + m;
}

// The message for a byte that is no text, at index `at` of the line.
std::string NotTextText(int no, char byte, size_t at) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(byte));
  return LineText(no, std::string("this is not text: byte ") + hex + " at column " + std::to_string(at + 1) +
                          " (a page description is UTF-8 text)");
}

// The longest request's name, and the bytes of a longer first word that
// a message needs: the start it quotes, and one more to cut it at.
constexpr size_t kLongestVerb = 8;
constexpr size_t kQuotedStart = KRT_QUOTED_BYTES + 1;

// The message for a line that starts with no request, most likely a file
// that is no page description at all: the word quoted by its start (all
// of it when it is short) and its length.
std::string UnknownRequestText(std::string_view start, size_t length) {
  std::string quoted = KrtQuoted(std::string(start.substr(0, kQuotedStart)));
  if (length > KRT_QUOTED_BYTES) quoted = quoted.substr(0, quoted.rfind(" (")) + " (" + std::to_string(length) + " bytes)";
  return "unknown request " + quoted +
         " (a page description is expected: one drawing request a line, which krtprint --help lists)";
}

// Whether what a message would quote of a line's first word is text;
// false with the message for the byte that is not.
bool FirstWordIsText(int no, std::string_view start, size_t length, size_t at, std::string* error) {
  const bool cut = length > KRT_QUOTED_BYTES;
  const size_t bad = NotTextAt(start.substr(0, cut ? KRT_QUOTED_BYTES : length), cut);
  if (bad == std::string::npos) return true;
  *error = NotTextText(no, start[bad], at + bad);
  return false;
}

// A line's first word, at index `at` of the line, checked as soon as it
// ends (or, a word too long for a request, once its start is there): the
// start a message would quote is text, and the word a request's name. A
// file fed in place of a description ends here, at its first word.
// `length` is the whole word's, of which `start` holds at least
// kQuotedStart bytes when it is longer.
bool CheckFirstWord(int no, std::string_view start, size_t length, size_t at, std::string* error) {
  if (!FirstWordIsText(no, start, length, at, error)) return false;
  if (length <= kLongestVerb && KnownVerb(start.substr(0, length))) return true;
  *error = ColumnText(no, at + 1, UnknownRequestText(start, length));
  return false;
}

// Whether the line (its mark stripped) has a first word to check: not a
// blank line, a comment or a string; *at and *end (npos: the line's end)
// bound it, up to a blank or a quote.
bool FirstWordOf(std::string_view line, size_t* at, size_t* end) {
  *at = line.find_first_not_of(kBlanks);
  if (*at == std::string::npos || line[*at] == '#') return false;
  *end = line.find_first_of(kWordEnds, *at);
  return *end != *at;
}

bool ParseLine(DescriptionParser* p, std::string_view line, std::string* error) {
  const int no = ++p->line;
  if (p->onLine) p->onLine(0, no);
  // A byte-order mark that an editor put before the first line.
  if (no == 1 && line.substr(0, kByteOrderMark.size()) == kByteOrderMark) line.remove_prefix(kByteOrderMark.size());
  size_t at = 0, end = 0;
  if (FirstWordOf(line, &at, &end)) {
    const std::string_view word = line.substr(at, end == std::string::npos ? end : end - at);
    if (!CheckFirstWord(no, word, word.size(), at, error)) return false;
  }
  std::vector<std::string> t;
  std::vector<size_t> columns;
  std::string err;
  auto fail = [&](const std::string& m) {
    *error = LineText(no, m);
    return false;
  };
  // A message that quotes word k of the line says where it starts.
  auto failAt = [&](size_t k, const std::string& m) {
    *error = ColumnText(no, columns[k], m);
    return false;
  };
  if (const size_t bad = NotTextAt(line); bad != std::string::npos) {
    *error = NotTextText(no, line[bad], bad);
    return false;
  }
  if (!Tokens(line, &t, &columns, &err)) return fail(err);
  if (t.empty()) return true;
  Request r;
  r.line = no;
  r.verb = t[0];
  if (!KnownVerb(r.verb)) {
    const std::string verb = Unquote(r.verb);
    return failAt(0, UnknownRequestText(verb, verb.size()));
  }
  if (r.verb == "line") r.pen = 3;
  bool haveString = false, stringQuoted = false;
  std::vector<std::string> given;  // the options of the request so far
  for (size_t i = 1; i < t.size(); ++i) {
    const std::string& s = t[i];
    double v;
    size_t eq = s.find('=');
    // KEY=VALUE, its key unquoted; or a bare style word.
    const bool keyed = eq != std::string::npos && s.substr(0, eq).find('\x01') == std::string::npos;
    const bool flag = s.find('\x01') == std::string::npos &&
                      (s == "bold" || s == "italic" || s == "underline" || s == "strikeout" || s == "winding");
    const std::string option = keyed ? s.substr(0, eq) : flag ? s : std::string();
    if (!option.empty()) {
      const std::string fault = OptionFault(r.verb, option);
      if (!fault.empty()) return fail(fault);
      if (std::find(given.begin(), given.end(), option) != given.end())
        return fail(option + " is given twice");
      given.push_back(option);
    }
    if (keyed) {
      const std::string& key = option;
      std::string val = Unquote(s.substr(eq + 1));
      if (key == "fill") {
        if (!Percent(val, &r.fill)) return fail("fill wants a percentage 0..100");
      } else if (key == "gray") {
        if (!Percent(val, &r.gray)) return fail("gray wants a percentage 0..100");
      } else if (key == "pen") {
        if (!Number(val, &r.pen) || r.pen < 0 || r.pen > 1000) return fail("pen wants a width 0..1000");
      } else if (key == "font") {
        r.font = val;
      } else if (key == "angle") {
        double deg;
        if (!Number(val, &deg) || deg < -360 || deg > 360) return fail("angle wants degrees -360..360");
        r.angle = static_cast<int>(std::lround(deg * 10));
      } else if (key == "dash") {
        r.dash.clear();
        std::stringstream parts(val);
        std::string part;
        double d;
        while (std::getline(parts, part, ',')) {
          if (!Number(part, &d) || d < 0 || d > 1000) return fail("dash wants lengths 0..1000");
          if (r.dash.size() == kMaxDashes)
            return fail("dash takes at most " + std::to_string(kMaxDashes) + " lengths");
          r.dash.push_back(d);
        }
        if (r.dash.empty()) return fail("dash wants lengths 0..1000");
      } else if (key == "cap" || key == "join") {
        static const char* const caps[] = {"round", "square", "flat"};
        static const char* const joins[] = {"round", "bevel", "miter"};
        int& out = key == "cap" ? r.cap : r.join;
        out = 0;
        for (int k = 0; k < 3; ++k)
          if (val == (key == "cap" ? caps[k] : joins[k])) out = k + 1;
        if (!out) return fail(key == "cap" ? "cap is round, square or flat" : "join is round, bevel or miter");
      } else if (key == "hatch") {
        static const char* const hatches[] = {"horizontal", "vertical", "fdiagonal", "bdiagonal", "cross", "diagcross"};
        r.hatch = 0;
        for (int k = 0; k < 6; ++k)
          if (val == hatches[k]) r.hatch = k + 1;
        if (!r.hatch) return fail("hatch is horizontal, vertical, fdiagonal, bdiagonal, cross or diagcross");
        if (r.fill < 0) r.fill = 100;
      } else {
        return failAt(i, "unknown option " + KrtQuoted(key));
      }
    } else if (flag) {
      bool& style = s == "bold"        ? r.bold
                    : s == "italic"    ? r.italic
                    : s == "underline" ? r.underline
                    : s == "strikeout" ? r.strikeout
                                       : r.winding;
      style = true;
    } else if (Number(s, &v)) {
      r.numbers.push_back(v);
    } else if (NumberLike(s, &v)) {
      return failAt(i, "the number " + KrtQuoted(s) + " is out of range: numbers lie between -" +
                  std::to_string(static_cast<long>(kNumberLimit)) + " and " +
                  std::to_string(static_cast<long>(kNumberLimit)));
    } else if (!haveString && (r.verb == "text" || r.verb == "image")) {
      r.text = Unquote(s);
      haveString = true;
      stringQuoted = s.find('\x01') != std::string::npos;
    } else if (haveString && !stringQuoted && s.find('\x01') == std::string::npos) {
      // A second bare word after the string: the user meant one string.
      return failAt(i, "unexpected " + KrtQuoted(s) + ": " + (r.verb == "text" ? "a text" : "a file name") +
                           " with spaces is quoted (" + KrtQuoted(r.text + " " + s) + ")");
    } else {
      return failAt(i, "unexpected " + KrtQuoted(Unquote(s)));
    }
  }
  const size_t n = r.numbers.size();
  if (r.verb == "page" && n != 0) return fail("page takes nothing");
  if (r.verb == "clip" && n % 4) return fail("clip takes left top right bottom of each rectangle, or nothing");
  if (r.verb == "clip" && n / 4 > KRT_DDI_MAX_CLIP)
    return fail("a clip is at most " + std::to_string(KRT_DDI_MAX_CLIP) + " rectangles, this one has " +
                std::to_string(n / 4));
  if (r.verb == "polyline" && (n < 4 || n % 2)) return fail("polyline takes two or more x y pairs");
  if (r.verb == "polyline" && r.pen <= 0) return fail("a polyline needs a pen width");
  if (r.verb == "rect" && n != 4) return fail("rect takes left top right bottom");
  if (r.verb == "line" && n != 4) return fail("line takes x0 y0 x1 y1");
  if (r.verb == "polygon" && (n < 6 || n % 2)) return fail("polygon takes three or more x y pairs");
  if (r.verb == "bezier" && (n < 8 || (n - 2) % 6)) return fail("bezier takes a start point and three points a curve");
  if (r.verb == "text" && (n != 3 || !haveString)) return fail("text takes x y size \"string\"");
  // Above 480 points a text cell at 600 dpi is more than the engine draws.
  if (r.verb == "text" && (r.numbers[2] <= 0 || r.numbers[2] > kMaxTextPoints))
    return fail("text size is more than 0 and at most " + std::to_string(static_cast<int>(kMaxTextPoints)) + " points");
  if (r.verb == "text" && KrtUtf8ToWide(r.text).size() > kMaxTextChars)
    return fail("a text is at most " + std::to_string(kMaxTextChars) + " characters, this one has " +
                std::to_string(KrtUtf8ToWide(r.text).size()));
  if (r.verb == "image" && (n != 4 || !haveString)) return fail("image takes left top right bottom and an image");
  if ((r.verb == "rect" || r.verb == "polygon" || r.verb == "bezier") && r.fill < 0 && r.pen <= 0)
    return fail("nothing to draw: give fill= or pen=");
  if (r.verb == "line" && r.pen <= 0) return fail("a line needs a pen width");
  // A picture file is named from the document's folder, as the document
  // was written beside it.
  if (r.verb == "image" && !r.text.empty() && r.text[0] != '/' && !IsBuiltinPicture(r.text))
    r.text = p->folder + r.text;
  p->out->push_back(std::move(r));
  return true;
}

// Ends the pending line's state once the line is parsed.
void NextLine(DescriptionParser* p) {
  p->pending.clear();
  p->scanned = 0;
  p->wordAt = std::string::npos;
  p->firstWordSeen = false;
  p->skipped = 0;
}

// Counts the bytes of the pending line's first word that is too long for
// a request, up to its end in the piece; false with the refusal once it
// ends (at the end of the document too: ended), true to read on. *used
// gets the piece's bytes counted.
bool SkipFirstWord(DescriptionParser* p, std::string_view piece, bool ended, size_t* used, std::string* error) {
  // What ends the word: the first of these, each looked for by the
  // library's fast search, the word being megabytes long.
  size_t end = std::string::npos;
  for (const char c : {' ', '\t', '\r', '"', '\n'}) {
    const size_t within = end == std::string::npos ? piece.size() : end;
    if (const void* at = within ? std::memchr(piece.data(), c, within) : nullptr)
      end = static_cast<size_t>(static_cast<const char*>(at) - piece.data());
  }
  *used = end == std::string::npos ? piece.size() : end;
  p->skipped += *used;
  if (end == std::string::npos && !ended) return true;
  CheckFirstWord(p->line + 1, p->pending, p->skipped, p->wordColumn, error);
  return false;
}

// Checks the pending line's first word once it has ended, the line still
// coming. Each byte is looked at once, however the line comes in pieces.
bool CheckPendingWord(DescriptionParser* p, std::string* error) {
  if (p->firstWordSeen) return true;
  const std::string& raw = p->pending;
  // The first line's mark is waited for whole before its word is looked at.
  if (p->line == 0 && raw.size() < kByteOrderMark.size() && kByteOrderMark.substr(0, raw.size()) == raw) return true;
  const size_t mark = p->line == 0 && raw.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? kByteOrderMark.size() : 0;
  if (p->wordAt == std::string::npos) {
    const size_t at = raw.find_first_not_of(kBlanks, std::max(mark, p->scanned));
    p->scanned = at == std::string::npos ? raw.size() : at;
    if (at == std::string::npos) return true;
    if (raw[at] == '#') {
      p->firstWordSeen = true;
      return true;
    }
    p->wordAt = at;
  }
  const size_t end = raw.find_first_of(kWordEnds, p->scanned);
  p->scanned = end == std::string::npos ? raw.size() : end;
  if (end == std::string::npos) {
    if (p->scanned - p->wordAt <= kLongestVerb + kQuotedStart) return true;
    // A word this long is no request: its start is kept, for the message,
    // and the rest is counted as it comes, not held.
    const std::string_view start = std::string_view(raw).substr(p->wordAt, kQuotedStart);
    p->wordColumn = p->wordAt - mark;
    if (!FirstWordIsText(p->line + 1, start, p->scanned - p->wordAt, p->wordColumn, error)) return false;
    p->skipped = p->scanned - p->wordAt;
    p->pending = std::string(start);
    p->firstWordSeen = true;
    return true;
  }
  p->firstWordSeen = true;
  if (end == p->wordAt) return true;
  return CheckFirstWord(p->line + 1, std::string_view(raw).substr(p->wordAt, end - p->wordAt), end - p->wordAt,
                        p->wordAt - mark, error);
}

}  // namespace

bool ParseMore(DescriptionParser* p, std::string_view piece, std::string* error) {
  if (p->skipped != 0) {
    size_t used = 0;
    if (!SkipFirstWord(p, piece, false, &used, error)) return false;
    piece.remove_prefix(used);
  }
  while (!piece.empty()) {
    const size_t nl = piece.find('\n');
    if (nl == std::string::npos) {
      p->pending.append(piece);
      return CheckPendingWord(p, error);
    }
    bool ok;
    if (p->pending.empty()) {
      ok = ParseLine(p, piece.substr(0, nl), error);
    } else {
      p->pending.append(piece.substr(0, nl));
      ok = ParseLine(p, p->pending, error);
    }
    NextLine(p);
    if (!ok) return false;
    piece.remove_prefix(nl + 1);
  }
  return true;
}

bool ParseEnd(DescriptionParser* p, std::string* error) {
  size_t used = 0;
  if (p->skipped != 0) return SkipFirstWord(p, {}, true, &used, error);
  if (p->pending.empty()) return true;
  const bool ok = ParseLine(p, p->pending, error);
  NextLine(p);
  return ok;
}

bool Parse(const std::string& text, std::vector<Request>* out, std::string* error, const ProgressFn& onLine) {
  out->clear();
  DescriptionParser p;
  p.out = out;
  p.onLine = onLine;
  return ParseMore(&p, text, error) && ParseEnd(&p, error);
}

std::string DocumentFolder(const std::string& name) {
  const size_t slash = name == "-" ? std::string::npos : name.rfind('/');
  return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

std::string DemoDocument(const std::string& road) {
  return R"(# Demonstration page of the ZARVO KRT page printers (units: 0.1 mm)
text 100 60 28 "ZARVO KRT page printer" bold
text 100 200 12 "Demonstration page, printed through )" + road + R"("
line 100 300 1900 300 pen=6
rect 100 380 900 980 pen=5
rect 160 440 840 920 fill=25
text 200 600 14 "Rectangles" italic
polygon 1050 980 1450 380 1850 980 fill=60 pen=4
bezier 100 1250 450 1000 800 1500 1150 1250 pen=8
bezier 1150 1250 1400 1050 1650 1450 1900 1250 pen=3 gray=60
image 100 1450 950 1900 gradient
image 1100 1450 1900 1900 checker
text 100 1980 10 "Gray levels: 0% 25% 50% 75% 100%"
rect 100 2100 400 2350 pen=2
rect 400 2100 700 2350 fill=25
rect 700 2100 1000 2350 fill=50
rect 1000 2100 1300 2350 fill=75
rect 1300 2100 1600 2350 fill=100
text 100 2450 9 "The quick brown fox jumps over the lazy dog. 0123456789"
text 100 2550 9 "Sphinx of black quartz, judge my vow." italic font="DejaVu Serif"
line 100 2700 1900 2700 pen=2 gray=50
page
text 100 60 20 "Pictures" bold
text 100 180 10 "A photograph in gray levels and a 1-bit logo"
image 100 300 1700 1500 photo
image 100 1650 700 2250 logo
image 900 1650 1200 1950 logo
text 900 2050 9 "The logo at half size"
page
text 100 60 20 "Pens, brushes, paths and clipping" bold
text 100 180 10 "In vector graphics mode the printer draws these itself"
line 100 300 1900 300 pen=4 dash=60,20
polyline 100 420 600 620 1100 420 1600 620 1900 420 pen=10 cap=round join=round
polyline 100 720 600 920 1100 720 1600 920 1900 720 pen=10 cap=flat join=bevel dash=50,20,10,20
rect 100 1050 600 1550 hatch=horizontal pen=3
rect 700 1050 1200 1550 hatch=cross pen=3
rect 1300 1050 1800 1550 hatch=diagcross fill=60 pen=3
polygon 400 1650 600 2250 100 1850 700 1850 200 2250 fill=50 pen=2 winding
polygon 1000 1650 1200 2250 700 1850 1300 1850 800 2250 fill=50 pen=2
text 100 2300 9 "Winding and alternate fill rules"
clip 1400 1650 1600 2350 1700 1650 1900 2350
rect 1350 1600 1950 2400 hatch=fdiagonal
bezier 1350 2000 1500 1600 1800 2400 1950 2000 pen=10
clip
text 1100 2450 9 "A hatch and a curve through a two-part clip"
page
text 100 60 20 "Text" bold
text 100 180 10 "In vector graphics mode the printer's own fonts print the faces it has"
text 100 350 14 "Courier SWC, a font of the printer" font="Courier SWC"
text 100 500 14 "Swiss721 SWM bold italic, underlined" font="Swiss721 SWM" bold italic underline
text 100 650 14 "Dutch801 SWM struck out" font="Dutch801 SWM" strikeout
text 1700 1900 14 "Turned up the page" font="Swiss721 SWM" angle=90
text 100 800 14 "DejaVu Serif: a TrueType font, downloaded as glyphs" font="DejaVu Serif"
text 100 950 14 "Arial: a TrueType font the printer substitutes" font="Arial"
text 100 1150 10 "Barcode fonts: JAN-13 and Code 128. The NT drivers print them as barcodes in vector graphics mode;"
text 100 1200 10 "in raster graphics mode and on the Windows 95 road they print as the fonts' plain glyphs"
text 100 1300 60 "490123456789" font="ZARVO JAN-13"
text 100 2000 36 "A1234B" font="ZARVO Code128"
)";
}

LOGFONTW TextFont(const Request& r, double dpiY) {
  LOGFONTW lf{};
  lf.lfHeight = -std::max<LONG>(1, static_cast<LONG>(std::lround(r.numbers[2] * dpiY / 72.0)));
  lf.lfWeight = r.bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = r.italic ? 1 : 0;
  lf.lfUnderline = r.underline ? 1 : 0;
  lf.lfStrikeOut = r.strikeout ? 1 : 0;
  lf.lfEscapement = lf.lfOrientation = ((r.angle % 3600) + 3600) % 3600;
  std::u16string face = KrtUtf8ToWide(r.font);
  for (size_t i = 0; i < face.size() && i + 1 < LF_FACESIZE; ++i) lf.lfFaceName[i] = face[i];
  return lf;
}

bool HasDrawing(const std::vector<Request>& reqs) {
  return std::any_of(reqs.begin(), reqs.end(), [](const Request& r) { return r.verb != "page" && r.verb != "clip"; });
}

size_t PageCount(const std::vector<Request>& reqs) {
  if (reqs.empty()) return 0;
  return 1 + static_cast<size_t>(std::count_if(reqs.begin() + 1, reqs.end(),
                                               [](const Request& r) { return r.verb == "page"; }));
}

LONG Pixels(double tenthsMm, double dpi) { return static_cast<LONG>(std::lround(tenthsMm * dpi / 254.0)); }

std::vector<RECTL> ClipRects(const Request& r, double dpiX, double dpiY) {
  auto X = [&](double v) { return Pixels(v, dpiX); };
  auto Y = [&](double v) { return Pixels(v, dpiY); };
  const auto& n = r.numbers;
  std::vector<RECTL> clip;
  for (size_t i = 0; i + 3 < n.size(); i += 4)
    clip.push_back(RECTL{X(std::min(n[i], n[i + 2])), Y(std::min(n[i + 1], n[i + 3])), X(std::max(n[i], n[i + 2])),
                         Y(std::max(n[i + 1], n[i + 3]))});
  return clip;
}

bool Play(KRT_DDI_PDEV* dc, const std::vector<Request>& reqs, double dpiX, double dpiY, std::string* error,
          size_t* undrawn, const ProgressFn& onStep) {
  size_t pages = 0;
  auto X = [&](double v) { return Pixels(v, dpiX); };
  auto Y = [&](double v) { return Pixels(v, dpiY); };
  bool inPage = false;
  std::vector<RECTL> clip;  // the page's clip region: the device context's for every request
  auto fail = [&](const Request& r, const std::string& m) {
    *error = "line " + std::to_string(r.line) + ": " + m;
    return false;
  };
  for (const Request& r : reqs) {
    if (r.verb == "page" && inPage) {
      if (!KrtDdiSendPage(dc)) return fail(r, "the page could not be sent");
      inPage = false;
    }
    if (!inPage) {
      if (!KrtDdiStartPage(dc)) return fail(r, "the page could not be started");
      inPage = true;
      ++pages;
      clip.clear();
      KrtDdiSetClip(dc, nullptr, 0);
    }
    if (onStep) onStep(pages, r.line);
    if (r.verb == "page") continue;
    const auto& n = r.numbers;
    if (r.verb == "clip") {
      clip = ClipRects(r, dpiX, dpiY);
      if (!KrtDdiSetClip(dc, clip.data(), static_cast<ULONG>(clip.size()))) return fail(r, "the clip could not be set");
      continue;
    }
    KRT_DRAWSTYLE st{};
    st.penWidth = r.pen > 0 ? std::max<LONG>(1, X(r.pen)) : 0;
    st.penGray = GrayOf(r.gray);
    st.fill = r.fill >= 0;
    st.fillGray = st.fill ? GrayOf(r.fill) : 0;
    std::vector<LONG> dashes;
    for (double d : r.dash) dashes.push_back(std::max<LONG>(0, X(d)));
    if (!dashes.empty() && *std::max_element(dashes.begin(), dashes.end()) == 0) dashes[0] = 1;
    st.hatch = r.hatch;
    st.cDashes = static_cast<ULONG>(dashes.size());
    st.dashes = dashes.empty() ? nullptr : dashes.data();
    st.cap = static_cast<BYTE>(r.cap);
    st.join = static_cast<BYTE>(r.join);
    st.winding = r.winding;
    const bool vector = st.hatch || st.cDashes || st.cap || st.join || !clip.empty();
    BOOL ok = TRUE;
    if (r.verb == "rect") {
      RECTL rc{X(std::min(n[0], n[2])), Y(std::min(n[1], n[3])), X(std::max(n[0], n[2])), Y(std::max(n[1], n[3]))};
      if (rc.right == rc.left) rc.right++;
      if (rc.bottom == rc.top) rc.bottom++;
      ok = KrtDdiRectangle(dc, &rc, &st);
    } else if (r.verb == "line" && !vector) {
      ok = KrtDdiLine(dc, X(n[0]), Y(n[1]), X(n[2]), Y(n[3]), st.penWidth, st.penGray);
    } else if (r.verb == "line" || r.verb == "polyline") {
      std::vector<POINTL> pts;
      for (size_t i = 0; i + 1 < n.size(); i += 2) pts.push_back(POINTL{X(n[i]), Y(n[i + 1])});
      ok = KrtDdiPolyline(dc, pts.data(), static_cast<ULONG>(pts.size()), &st);
    } else if (r.verb == "polygon" || r.verb == "bezier") {
      std::vector<POINTL> pts;
      for (size_t i = 0; i + 1 < n.size(); i += 2) pts.push_back(POINTL{X(n[i]), Y(n[i + 1])});
      ok = r.verb == "polygon" ? KrtDdiPolygon(dc, pts.data(), static_cast<ULONG>(pts.size()), &st)
                               : KrtDdiBezier(dc, pts.data(), static_cast<ULONG>(pts.size()), &st);
    } else if (r.verb == "text") {
      const LOGFONTW lf = TextFont(r, dpiY);
      std::u16string s = KrtUtf8ToWide(r.text);
      if (s.empty()) continue;
      ok = KrtDdiText(dc, X(n[0]), Y(n[1]), reinterpret_cast<LPCWSTR>(s.c_str()), static_cast<ULONG>(s.size()), &lf,
                      GrayOf(r.gray));
    } else if (r.verb == "image") {
      std::vector<BYTE> bits;
      LONG w, h, stride;
      ULONG bpp;
      std::string err;
      if (!LoadImage(r.text, &bits, &w, &h, &stride, &bpp, &err)) return fail(r, err);
      RECTL rc{X(std::min(n[0], n[2])), Y(std::min(n[1], n[3])), X(std::max(n[0], n[2])), Y(std::max(n[1], n[3]))};
      if (rc.right == rc.left) rc.right++;
      if (rc.bottom == rc.top) rc.bottom++;
      ok = KrtDdiImage(dc, &rc, bits.data(), w, h, stride, bpp);
    }
    if (!ok && !undrawn) return fail(r, "the " + r.verb + " could not be drawn");
    if (!ok) ++*undrawn;
  }
  if (inPage && !KrtDdiSendPage(dc)) {
    *error = "the last page could not be sent";
    return false;
  }
  return true;
}

}  // namespace krtprint
