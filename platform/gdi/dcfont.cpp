// Fonts and text: logical fonts are realised on the machine's TrueType
// fonts (and those of the state root's fonts/ folder) through FreeType,
// glyphs are drawn without smoothing (a pixel is ink or not) and rotated by
// the font's escapement. The same realisation, rendering and layout serve
// the TrueType font objects of the device-driver interface (ttfont.cpp).
#include <dirent.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/gdi/dcinternal.h"
#include "platform/gdi/ftglyph.h"
#include "platform/gdi/printerfonts.h"

using namespace krtdc;

namespace {

struct FontFile {
  std::string path;
  std::u16string family;
  std::string style;
  bool bold = false, italic = false;
  bool offered = false;  // a file of another family offered under this family's name
};

struct FontState {
  FT_Library lib = nullptr;
  bool scanned = false;
  size_t systemCount = 0;  // files[0, systemCount) are the machine's
  bool rootScanned = false;
  std::string rootDir;
  std::vector<FontFile> files;
  // Faces opened, by file; each with its serial, which keys its glyphs.
  struct OpenFace {
    FT_Face face = nullptr;
    uint64_t id = 0;
  };
  std::map<std::string, OpenFace> faces;
  uint64_t lastFaceId = 0;
  // The printer's cell of a twin's file (font units above and below the
  // baseline), by file.
  std::map<std::string, std::pair<long, long>> printerCells;
  std::vector<std::u16string> testList;
};

FontState& F() {
  static FontState* s = new FontState;
  return *s;
}

// A FreeType face is not safe on two threads: its size, transform and
// glyph slot are set by one call and read by the next. Every use of the
// font state and the faces holds this lock, taken before the glyph
// store's.
std::recursive_mutex& FaceLock() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

char16_t fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

bool sameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

void scanDir(const std::string& dir, int depth) {
  if (depth > 6) return;
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  FontState& s = F();
  for (const std::string& n : names) {
    std::string p = dir + "/" + n;
    std::string low = n;
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool font = low.size() > 4 && (low.ends_with(".ttf") || low.ends_with(".otf"));
    if (!font) {
      scanDir(p, depth + 1);
      continue;
    }
    FT_Face face;
    if (FT_New_Face(s.lib, p.c_str(), 0, &face) != 0) continue;
    if (face->family_name && FT_IS_SCALABLE(face)) {
      FontFile f;
      f.path = p;
      for (const char* c = face->family_name; *c; ++c) f.family.push_back(static_cast<unsigned char>(*c));
      f.style = face->style_name ? face->style_name : "";
      f.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
      f.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
      s.files.push_back(f);
    }
    FT_Done_Face(face);
  }
}

// The families documents usually name, offered as a desktop's font set
// offers them where the machine lacks them: by the free fonts made with the
// same widths, so text laid out for them keeps its measure.
const char16_t* const kUsualFamilies[][2] = {
    {u"Arial", u"Liberation Sans"},
    {u"Times New Roman", u"Liberation Serif"},
    {u"Courier New", u"Liberation Mono"},
};

void offerUsualFamilies() {
  FontState& s = F();
  for (const auto& usual : kUsualFamilies) {
    bool present = false;
    for (const FontFile& f : s.files) present = present || sameName(f.family, usual[0]);
    if (present) continue;
    const size_t n = s.files.size();
    for (size_t i = 0; i < n; ++i) {
      if (!sameName(s.files[i].family, usual[1])) continue;
      FontFile f = s.files[i];
      f.family = usual[0];
      f.offered = true;
      s.files.push_back(f);
    }
  }
}

// The machine's fonts are listed once; the state root's fonts/ folder again
// whenever the root changes (tests and users install fonts there).
void scan() {
  FontState& s = F();
  if (!s.scanned) {
    s.scanned = true;
    if (FT_Init_FreeType(&s.lib) != 0) {
      s.lib = nullptr;
      return;
    }
    scanDir("/usr/share/fonts", 0);
    scanDir("/usr/local/share/fonts", 0);
    offerUsualFamilies();
    s.systemCount = s.files.size();
  }
  if (!s.lib) return;
  const std::string root = KrtStateRoot() + "/fonts";
  if (s.rootScanned && root == s.rootDir) return;
  s.files.resize(s.systemCount);
  s.rootDir = root;
  s.rootScanned = true;
  scanDir(root, 0);
}

int styleScore(const FontFile& f, bool bold, bool italic) {
  if (f.bold != bold || f.italic != italic) return -1;
  static const char* plain[] = {"Book", "Regular", "Roman", "Normal", "Bold", "Italic", "Oblique", "Bold Italic",
                                "Bold Oblique"};
  for (const char* p : plain)
    if (f.style == p) return 2;
  return 1;
}

const FontFile* pick(const std::u16string& family, bool bold, bool italic) {
  const FontFile* best = nullptr;
  int bestScore = -1;
  for (const FontFile& f : F().files) {
    if (!sameName(f.family, family)) continue;
    int sc = styleScore(f, bold, italic);
    if (sc < 0) sc = 0;  // another style of the family, if nothing better
    sc = sc * 2 + (f.offered ? 0 : 1);  // a file of the family itself before one offered for it
    if (sc > bestScore) {
      best = &f;
      bestScore = sc;
    }
  }
  return best;
}

// The file of a twin whose name without its extension is stem, or NULL.
const FontFile* twinFile(const std::string& stem) {
  for (const FontFile& f : F().files) {
    if (f.offered) continue;
    const size_t slash = f.path.rfind('/') + 1, dot = f.path.rfind('.');
    if (dot != std::string::npos && dot > slash && f.path.compare(slash, dot - slash, stem) == 0) return &f;
  }
  return nullptr;
}

// A printer face the machine has no file of, in the free font made with
// its widths: the file of the style asked for (the style's own file, so the
// engine sets the text in the very glyphs the printer's text is shown in),
// or NULL.
const FontFile* pickPrinterTwin(const krtprinterfonts::PrinterFace& printer, bool bold, bool italic) {
  const FontFile* f = twinFile(krtprinterfonts::StyleFile(*printer.twin, bold, italic));
  return f ? f : pick(std::u16string(printer.twin->family), bold, italic);
}

// The face of a file, opened once; NULL when it cannot be.
FontState::OpenFace* openFace(const std::string& path) {
  FontState& s = F();
  auto it = s.faces.find(path);
  if (it != s.faces.end()) return &it->second;
  FT_Face ft;
  if (FT_New_Face(s.lib, path.c_str(), 0, &ft) != 0) return nullptr;
  return &(s.faces[path] = FontState::OpenFace{ft, ++s.lastFaceId});
}

// The printer's cell of a twin: the ink of its printable ASCII characters
// above and below the baseline, in font units, grown above to an em when
// it is shorter (how the printer's metrics were made from the twin's).
std::pair<long, long> printerCell(const std::string& path, FT_Face ft) {
  auto known = F().printerCells.find(path);
  if (known != F().printerCells.end()) return known->second;
  long ascent = 0, descent = 0;
  for (FT_ULong c = 0x20; c < 0x7F; ++c) {
    const FT_UInt gi = FT_Get_Char_Index(ft, c);
    if (gi == 0 || FT_Load_Glyph(ft, gi, FT_LOAD_NO_SCALE) != 0 || ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE) continue;
    if (ft->glyph->outline.n_points == 0) continue;
    FT_BBox box;
    FT_Outline_Get_BBox(&ft->glyph->outline, &box);
    ascent = std::max<long>(ascent, box.yMax);
    descent = std::max<long>(descent, -box.yMin);
  }
  const long em = ft->units_per_EM ? ft->units_per_EM : 1000;
  if (ascent + descent < em) ascent = em - descent;
  return F().printerCells[path] = {ascent, descent};
}

// The printer's width of character c, in font units: the pitch of a
// fixed-pitch face, else the twin's own width, a bold style never narrower
// than the style it emboldens; a character the twin lacks is as wide as
// its "?".
long printerWidth(const krtft::Realized& r, char16_t c) {
  if (r.printer->pitch) return r.printer->pitch * (r.face->units_per_EM ? r.face->units_per_EM : 1000) / 1000;
  auto width = [](FT_Face f, char16_t ch) -> long {
    const FT_UInt gi = f ? FT_Get_Char_Index(f, ch) : 0;
    FT_Fixed w = 0;
    return gi && FT_Get_Advance(f, gi, FT_LOAD_NO_SCALE, &w) == 0 ? static_cast<long>(w) : -1;
  };
  auto widened = [&](char16_t ch) {
    const long w = width(r.face, ch);
    return w < 0 ? w : std::max(w, width(r.emboldened, ch));
  };
  const long w = widened(c);
  if (w >= 0) return w;
  const long q = widened(u'?');
  return q >= 0 ? q : 500;
}

using krtft::Realized;

bool realizeDc(Dc* dc, Realized* r) {
  Font* f = fontOf(dc->st.font);
  return f && krtft::Realize(f->lf, r);
}

std::u16string wideOf(LPCWSTR s, int c) {
  if (!s || c <= 0) return {};
  return std::u16string(s, s + c);
}

std::u16string wideOfA(LPCSTR s, int c) {
  if (!s || c <= 0) return {};
  return KrtAnsiToWide(std::string(s, s + c));
}

BOOL textOut(HDC hdc, int x, int y, const std::u16string& text) {
  Dc* dc = dcOf(hdc);
  Bitmap* b = dc ? bitmapOf(dc->bmp) : nullptr;
  if (!b) return FALSE;
  Realized r;
  if (!realizeDc(dc, &r)) return FALSE;
  double width = krtft::Measure(r, text) / 64.0;
  double height = r.ascent + r.descent;
  // Advance direction (cos, -sin) and "down" direction (sin, cos) on a
  // screen whose y grows downwards.
  double ax = r.cosA, ay = -r.sinA, dx = r.sinA, dy = r.cosA;
  double ox = x, oy = y;  // top-left of the cell
  UINT va = dc->st.align & TA_BASELINE, ha = dc->st.align & TA_CENTER;
  if (va == TA_BASELINE) {
    ox -= dx * r.ascent;
    oy -= dy * r.ascent;
  } else if (va == TA_BOTTOM) {
    ox -= dx * height;
    oy -= dy * height;
  }
  if (ha == TA_CENTER) {
    ox -= ax * width / 2;
    oy -= ay * width / 2;
  } else if (ha == TA_RIGHT) {
    ox -= ax * width;
    oy -= ay * width;
  }
  if (dc->st.bkMode == OPAQUE) {
    double cx[4] = {ox, ox + ax * width, ox + ax * width + dx * height, ox + dx * height};
    double cy[4] = {oy, oy + ay * width, oy + ay * width + dy * height, oy + dy * height};
    int minX = static_cast<int>(std::floor(*std::min_element(cx, cx + 4)));
    int maxX = static_cast<int>(std::ceil(*std::max_element(cx, cx + 4)));
    int minY = static_cast<int>(std::floor(*std::min_element(cy, cy + 4)));
    int maxY = static_cast<int>(std::ceil(*std::max_element(cy, cy + 4)));
    DWORD bk = pixelFor(dc, b, dc->st.bk);
    for (int py = std::max(minY, 0); py < std::min(maxY, b->height); ++py)
      for (int px = std::max(minX, 0); px < std::min(maxX, b->width); ++px) {
        double u = (px + 0.5 - ox) * ax + (py + 0.5 - oy) * ay;
        double v = (px + 0.5 - ox) * dx + (py + 0.5 - oy) * dy;
        if (u >= 0 && u < width && v >= 0 && v < height) plot(dc, b, px, py, bk);
      }
  }
  DWORD ink = pixelFor(dc, b, dc->st.text);
  std::vector<krtft::Placed> glyphs;
  const double baseX = ox + dx * r.ascent, baseY = oy + dy * r.ascent;
  krtft::LayOut(r, text, baseX, baseY, &glyphs);  // from the baseline origin
  for (const krtft::Placed& p : glyphs) {
    const krtft::MonoGlyph& g = p.glyph;
    const long bx = p.x + g.left, by = p.y - g.top;
    const unsigned bpr = (g.width + 7) / 8;
    for (unsigned row = 0; row < g.rows; ++row)
      for (unsigned col = 0; col < g.width; ++col)
        if ((g.bits[row * bpr + (col >> 3)] >> (7 - (col & 7))) & 1)
          plot(dc, b, static_cast<int>(bx + col), static_cast<int>(by + row), ink);
  }
  // Underline and strike-out in the text's colour, placed as the engine
  // places them for its own text.
  const Font* f = fontOf(dc->st.font);
  if (!glyphs.empty() && (f->lf.lfUnderline || f->lf.lfStrikeOut)) {
    krtft::BarRun run;
    run.firstX = glyphs.front().x;
    run.firstY = glyphs.front().y;
    run.endX = glyphs.back().x + glyphs.back().glyph.advX / 64.0;
    run.endY = glyphs.back().y - glyphs.back().glyph.advY / 64.0;
    run.baseX = baseX;
    run.baseY = baseY;
    run.cosA = r.cosA;
    run.sinA = r.sinA;
    run.scale = r.emY / (r.face->units_per_EM ? r.face->units_per_EM : 2048);
    RECTL bars[3];
    const ULONG n = krtft::Bars(run, krtft::FaceBars(r.face), f->lf.lfUnderline != 0, f->lf.lfStrikeOut != 0, bars);
    for (ULONG i = 0; i < n; ++i) fill(dc, b, bars[i].left, bars[i].top, bars[i].right, bars[i].bottom, ink);
  }
  return TRUE;
}

BOOL extent(HDC hdc, const std::u16string& text, LPSIZE out) {
  Dc* dc = dcOf(hdc);
  if (!dc || !out) return FALSE;
  Realized r;
  if (!realizeDc(dc, &r)) {
    *out = SIZE{0, 0};
    return FALSE;
  }
  out->cx = static_cast<LONG>((krtft::Measure(r, text) + 32) / 64);
  out->cy = r.ascent + r.descent;
  return TRUE;
}

int enumerate(LPCWSTR face, FONTENUMPROCW proc, LPARAM lParam) {
  if (!proc) return 0;
  std::unique_lock<std::recursive_mutex> hold(FaceLock());
  scan();
  FontState& s = F();
  std::vector<std::pair<std::u16string, int>> out;  // face, weight/italic packed
  std::u16string want = face ? std::u16string(face) : std::u16string();
  if (!s.testList.empty()) {
    for (const std::u16string& f : s.testList)
      if (want.empty() || sameName(f, want)) out.push_back({f, FW_NORMAL});
  } else {
    for (const FontFile& f : s.files) {
      if (!want.empty() && !sameName(f.family, want)) continue;
      bool dup = false;
      for (auto& o : out) dup = dup || (sameName(o.first, f.family) && want.empty());
      if (!dup) out.push_back({f.family, (f.bold ? FW_BOLD : FW_NORMAL) | (f.italic ? 0x10000 : 0)});
    }
  }
  hold.unlock();  // the callback may draw with the fonts it is offered
  int ret = 1;
  for (auto& [name, packed] : out) {
    LOGFONTW lf{};
    lf.lfHeight = 16;
    lf.lfWeight = packed & 0xFFFF;
    lf.lfItalic = (packed & 0x10000) ? 1 : 0;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    for (size_t i = 0; i < name.size() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = name[i];
    TEXTMETRICW tm{};
    tm.tmHeight = 16;
    tm.tmAscent = 13;
    tm.tmDescent = 3;
    tm.tmAveCharWidth = 7;
    tm.tmWeight = lf.lfWeight;
    tm.tmItalic = lf.lfItalic;
    tm.tmPitchAndFamily = lf.lfPitchAndFamily;
    ret = proc(&lf, &tm, TRUETYPE_FONTTYPE, lParam);
    if (ret == 0) break;
  }
  return ret;
}

}  // namespace

namespace krtft {

bool Realize(const LOGFONTW& lf, Realized* out) {
  std::lock_guard<std::recursive_mutex> hold(FaceLock());
  scan();
  FontState& s = F();
  if (!s.lib || s.files.empty()) return false;
  std::u16string face;
  for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) face.push_back(lf.lfFaceName[i]);
  bool bold = lf.lfWeight >= FW_SEMIBOLD, italic = lf.lfItalic != 0;
  const FontFile* f = face.empty() ? nullptr : pick(face, bold, italic);
  const krtprinterfonts::PrinterFace* printer = f || face.empty() ? nullptr : krtprinterfonts::ByFace(face);
  // A printer face in the style the printer sets the request in.
  const int printerStyle = printer ? krtprinterfonts::NearestStyle(*printer, bold, italic) : 0;
  const bool styleBold = (printerStyle & 2) != 0, styleItalic = (printerStyle & 1) != 0;
  if (printer) f = pickPrinterTwin(*printer, styleBold, styleItalic);
  if (!f) printer = nullptr;
  const bool fileOfFace = f != nullptr;
  if (!f) {
    int family = lf.lfPitchAndFamily & 0xF0;
    const char16_t* fallback = u"DejaVu Sans";
    if (family == FF_ROMAN) fallback = u"DejaVu Serif";
    if (family == FF_MODERN || (lf.lfPitchAndFamily & 3) == FIXED_PITCH) fallback = u"DejaVu Sans Mono";
    f = pick(fallback, bold, italic);
    if (!f) f = pick(u"DejaVu Sans", bold, italic);
    if (!f) f = &s.files.front();
  }
  const FontState::OpenFace* opened = openFace(f->path);
  if (opened == nullptr) return false;
  FT_Face ft = opened->face;
  const uint64_t faceId = opened->id;
  double upem = ft->units_per_EM ? ft->units_per_EM : 2048;
  double asc = ft->ascender, desc = -ft->descender;
  // A printer face is set in the printer's cell, and a bold one as wide
  // as the style it emboldens where that is wider.
  FT_Face emboldened = nullptr;
  if (printer) {
    const std::pair<long, long> cell = printerCell(f->path, ft);
    asc = static_cast<double>(cell.first);
    desc = static_cast<double>(cell.second);
    const FontFile* plain =
        styleBold ? twinFile(krtprinterfonts::StyleFile(*printer->twin, false, styleItalic)) : nullptr;
    const FontState::OpenFace* o = plain && plain != f ? openFace(plain->path) : nullptr;
    emboldened = o ? o->face : nullptr;
  }
  if (asc + desc <= 0) {
    asc = upem * 0.8;
    desc = upem * 0.2;
  }
  double emY;
  LONG h = lf.lfHeight;
  if (h == 0) h = 16;
  if (h > 0)
    emY = h * upem / (asc + desc);
  else
    emY = -static_cast<double>(h);
  double emX = emY;
  if (lf.lfWidth != 0) {
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    double avg = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2;
    emX = std::abs(lf.lfWidth) * upem / avg;
  }
  if (emX < 1 || emY < 1 || emX > 4000 || emY > 4000) return false;
  if (FT_Set_Char_Size(ft, static_cast<FT_F26Dot6>(std::lround(emX * 64)), static_cast<FT_F26Dot6>(std::lround(emY * 64)),
                       72, 72) != 0)
    return false;
  out->face = ft;
  out->faceId = faceId;
  out->printer = printer;
  out->emboldened = emboldened;
  out->standIn = !face.empty() && !fileOfFace;
  out->path = f->path;
  out->family = f->family;
  out->bold = bold;
  out->italic = italic;
  out->fileBold = f->bold;
  out->fileItalic = f->italic;
  out->emX = emX;
  out->emY = emY;
  out->ascent = static_cast<int>(std::lround(emY * asc / upem));
  out->descent = static_cast<int>(std::lround(emY * desc / upem));
  if (h > 0) out->descent = h - out->ascent;
  out->avgWidth = static_cast<int>(std::lround(emX / 2));
  double a = lf.lfEscapement / 10.0 * M_PI / 180.0;
  out->cosA = std::cos(a);
  out->sinA = std::sin(a);
  if (std::abs(out->cosA) < 1e-12) out->cosA = 0;
  if (std::abs(out->sinA) < 1e-12) out->sinA = 0;
  return true;
}


namespace {

// What a rendered glyph depends on: the face (by its serial, so a face
// opened later at a freed one's address never matches its glyphs), its size
// in 26.6, the turn in 16.16 and the glyph.
struct GlyphKey {
  uint64_t face;
  FT_F26Dot6 sx, sy;
  FT_Matrix m;
  FT_UInt gi;
  bool operator==(const GlyphKey& o) const {
    return face == o.face && sx == o.sx && sy == o.sy && m.xx == o.m.xx && m.xy == o.m.xy && m.yx == o.m.yx &&
           m.yy == o.m.yy && gi == o.gi;
  }
};
struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const {
    uint64_t h = k.face;
    for (uint64_t v : {static_cast<uint64_t>(k.sx), static_cast<uint64_t>(k.sy), static_cast<uint64_t>(k.m.xx),
                       static_cast<uint64_t>(k.m.xy), static_cast<uint64_t>(k.m.yx), static_cast<uint64_t>(k.m.yy),
                       static_cast<uint64_t>(k.gi)})
      h = (h ^ v) * 0x100000001B3ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// Glyphs once rendered, for every realisation on the same face, size and
// turn: a job draws the same few glyphs again on every page and in every
// band a line of text crosses, and rendering is the dear part of text.
// Bounded: once what it holds passes the budget it is emptied and fills
// again with what is drawn next. Callers get copies, so emptying it never
// pulls a glyph from under anyone; the lock keeps it whole when the
// engine's text and the device contexts' text meet on two threads.
constexpr size_t kGlyphCacheBudget = size_t{8} << 20;
constexpr size_t kGlyphOverhead = sizeof(GlyphKey) + sizeof(MonoGlyph) + 32;  // the map's node and bucket
constexpr size_t kAdvanceSize = sizeof(GlyphKey) + sizeof(long) + 32;
struct GlyphCache {
  std::mutex lock;
  std::unordered_map<GlyphKey, MonoGlyph, GlyphKeyHash> glyphs;
  // Level advances by character code (in gi, with no turn).
  std::unordered_map<GlyphKey, long, GlyphKeyHash> advances;
  size_t bytes = 0;
  // Makes room for size more bytes, emptying the store when they would
  // pass the budget.
  void Room(size_t size) {
    if (bytes + size <= kGlyphCacheBudget) return;
    glyphs.clear();
    advances.clear();
    bytes = 0;
  }
};

GlyphCache& Glyphs() {
  static auto* c = new GlyphCache;
  return *c;
}

}  // namespace

bool RenderGlyph(const Realized& r, FT_UInt gi, MonoGlyph* out) {
  FT_Matrix m;
  m.xx = static_cast<FT_Fixed>(std::lround(r.cosA * 65536));
  m.xy = static_cast<FT_Fixed>(std::lround(-r.sinA * 65536));
  m.yx = static_cast<FT_Fixed>(std::lround(r.sinA * 65536));
  m.yy = static_cast<FT_Fixed>(std::lround(r.cosA * 65536));
  const GlyphKey key{r.faceId, static_cast<FT_F26Dot6>(std::lround(r.emX * 64)),
                     static_cast<FT_F26Dot6>(std::lround(r.emY * 64)), m, gi};
  GlyphCache& cache = Glyphs();
  {
    std::lock_guard<std::mutex> g(cache.lock);
    auto it = cache.glyphs.find(key);
    if (it != cache.glyphs.end()) {
      *out = it->second;
      return true;
    }
  }
  std::lock_guard<std::recursive_mutex> face(FaceLock());
  if (FT_Set_Char_Size(r.face, key.sx, key.sy, 72, 72) != 0) return false;
  FT_Set_Transform(r.face, &m, nullptr);
  const FT_Error e =
      FT_Load_Glyph(r.face, gi, FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME);
  FT_Set_Transform(r.face, nullptr, nullptr);
  if (e != 0) return false;
  FT_GlyphSlot g = r.face->glyph;
  const FT_Bitmap& bm = g->bitmap;
  out->left = g->bitmap_left;
  out->top = g->bitmap_top;
  out->width = bm.width;
  out->rows = bm.rows;
  out->advX = g->advance.x;
  out->advY = g->advance.y;
  const unsigned bpr = (bm.width + 7) / 8;
  out->bits.assign(static_cast<size_t>(bpr) * bm.rows, 0);
  for (unsigned row = 0; row < bm.rows; ++row) {
    const unsigned char* src = bm.buffer + static_cast<long>(row) * bm.pitch;
    uint8_t* dst = out->bits.data() + static_cast<size_t>(row) * bpr;
    if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
      std::memcpy(dst, src, bpr);
      if (bm.width % 8) dst[bpr - 1] &= static_cast<uint8_t>(0xFF << (8 - bm.width % 8));
    } else {
      for (unsigned col = 0; col < bm.width; ++col)
        if (src[col] >= 128) dst[col >> 3] |= static_cast<uint8_t>(0x80 >> (col & 7));
    }
  }
  std::lock_guard<std::mutex> hold(cache.lock);
  const size_t size = out->bits.size() + kGlyphOverhead;
  cache.Room(size);
  if (cache.glyphs.emplace(key, *out).second) cache.bytes += size;
  return true;
}

void LayOut(const Realized& r, const std::u16string& text, double x, double y, std::vector<Placed>* out) {
  std::lock_guard<std::recursive_mutex> face(FaceLock());
  out->clear();
  out->reserve(text.size());
  for (char16_t c : text) {
    Placed p;
    p.index = FT_Get_Char_Index(r.face, c);
    if (!RenderGlyph(r, p.index, &p.glyph)) continue;
    p.x = PixelOf(x);
    p.y = PixelOf(y);
    if (r.printer) {
      // A printer face's glyph advances as the printer moves past it.
      const POINTL d = PrinterAdvance(r, c);
      p.glyph.advX = 64L * d.x;
      p.glyph.advY = -64L * d.y;
    }
    x += p.glyph.advX / 64.0;
    y -= p.glyph.advY / 64.0;
    out->push_back(std::move(p));
  }
}

BarMetrics FaceBars(FT_Face face) {
  BarMetrics m;
  if (face == nullptr) return m;
  std::lock_guard<std::recursive_mutex> hold(FaceLock());
  m.underlinePosition = face->underline_position;
  m.underlineSize = face->underline_thickness;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF) {
    m.strikeoutPosition = os2->yStrikeoutPosition;
    m.strikeoutSize = os2->yStrikeoutSize;
  }
  return m;
}

ULONG Bars(const BarRun& run, const BarMetrics& m, bool underline, bool strikeout, RECTL out[3]) {
  ULONG n = 0;
  out[0] = RECTL{0, 0, 0, 0};
  // Rectangles only follow a baseline that runs along a side of the page.
  const bool across = run.sinA == 0, up = run.cosA == 0;
  if ((!across && !up) || run.scale <= 0) return 0;
  // Along the baseline: from the first glyph's origin to the pen after the
  // last; the bars lie on the ascent's side of it for positive positions.
  const long a0 = across ? run.firstX : run.firstY;
  const long a1 = std::lround(across ? run.endX : run.endY);
  const LONG lo = static_cast<LONG>(std::min(a0, a1)), hi = static_cast<LONG>(std::max(a0, a1));
  if (hi <= lo) return 0;
  const double base = across ? run.baseY : run.baseX, ascent = across ? -run.cosA : -run.sinA;
  auto bar = [&](long position, long size) {
    const LONG t = std::max<LONG>(1, static_cast<LONG>(std::lround(static_cast<double>(size) * run.scale)));
    const LONG from = static_cast<LONG>(std::lround(base + ascent * static_cast<double>(position) * run.scale)) - t / 2;
    out[n++] = across ? RECTL{lo, from, hi, from + t} : RECTL{from, lo, from + t, hi};
  };
  if (underline) bar(m.underlinePosition, m.underlineSize);
  if (strikeout) bar(m.strikeoutPosition, m.strikeoutSize);
  out[n] = RECTL{0, 0, 0, 0};
  return n;
}

std::vector<FileInfo> Files() {
  std::lock_guard<std::recursive_mutex> hold(FaceLock());
  scan();
  std::vector<FileInfo> out;
  for (const FontFile& f : F().files) out.push_back(FileInfo{f.path, f.family, f.style, f.bold, f.italic});
  return out;
}

namespace {

// A length in pixels in 28.4, rounded to the nearest whole pixel.
LONG WholePixels(double v) {
  const long fx = std::lround(v * 16) + 8;
  return static_cast<LONG>(fx >= 0 ? fx / 16 : -((-fx + 15) / 16));
}

// The printer's width of character c in pixels, before rounding.
double PrinterPixels(const Realized& r, char16_t c) {
  std::lock_guard<std::recursive_mutex> face(FaceLock());
  return static_cast<double>(printerWidth(r, c)) * r.emX / (r.face->units_per_EM ? r.face->units_per_EM : 1000);
}

}  // namespace

POINTL PrinterAdvance(const Realized& r, char16_t c) {
  const double w = PrinterPixels(r, c);
  return POINTL{WholePixels(w * r.cosA), WholePixels(-w * r.sinA)};
}

long Measure(const Realized& r, const std::u16string& text) {
  if (r.printer) {
    long w = 0;
    for (char16_t c : text) w += 64L * WholePixels(PrinterPixels(r, c));
    return w;
  }
  // The level advances of characters, kept beside the rendered glyphs
  // under the same budget (a character the face cannot load advances 0).
  GlyphKey key{r.faceId, static_cast<FT_F26Dot6>(std::lround(r.emX * 64)),
               static_cast<FT_F26Dot6>(std::lround(r.emY * 64)), FT_Matrix{}, 0};
  GlyphCache& cache = Glyphs();
  std::lock_guard<std::recursive_mutex> face(FaceLock());
  bool sized = false;
  long w = 0;
  for (char16_t c : text) {
    key.gi = c;
    {
      std::lock_guard<std::mutex> g(cache.lock);
      auto it = cache.advances.find(key);
      if (it != cache.advances.end()) {
        w += it->second;
        continue;
      }
    }
    if (!sized) {
      if (FT_Set_Char_Size(r.face, key.sx, key.sy, 72, 72) != 0) return 0;
      FT_Set_Transform(r.face, nullptr, nullptr);
      sized = true;
    }
    const long adv = FT_Load_Char(r.face, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 ? r.face->glyph->advance.x : 0;
    w += adv;
    std::lock_guard<std::mutex> g(cache.lock);
    cache.Room(kAdvanceSize);
    if (cache.advances.emplace(key, adv).second) cache.bytes += kAdvanceSize;
  }
  return w;
}

}  // namespace krtft

KRT_API HFONT CreateFontIndirectW(const LOGFONTW* lplf) {
  if (!lplf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  systemPalette();
  auto* f = new Font;
  f->lf = *lplf;
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(addObject(std::unique_ptr<Obj>(f)));
}

KRT_API HFONT CreateFontIndirectA(const LOGFONTA* lplf) {
  if (!lplf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LOGFONTW w{};
  std::memcpy(&w, lplf, offsetof(LOGFONTA, lfFaceName));
  size_t n = strnlen(lplf->lfFaceName, LF_FACESIZE);
  std::u16string face = KrtAnsiToWide(std::string(lplf->lfFaceName, n));
  for (size_t i = 0; i < face.size() && i < LF_FACESIZE - 1; ++i) w.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&w);
}

KRT_API HFONT CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                          DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                          DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName) {
  LOGFONTW lf{cHeight,
              cWidth,
              cEscapement,
              cOrientation,
              cWeight,
              static_cast<BYTE>(bItalic),
              static_cast<BYTE>(bUnderline),
              static_cast<BYTE>(bStrikeOut),
              static_cast<BYTE>(iCharSet),
              static_cast<BYTE>(iOutPrecision),
              static_cast<BYTE>(iClipPrecision),
              static_cast<BYTE>(iQuality),
              static_cast<BYTE>(iPitchAndFamily),
              {}};
  for (int i = 0; pszFaceName && pszFaceName[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = pszFaceName[i];
  return CreateFontIndirectW(&lf);
}

KRT_API BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR s, int c) { return textOut(hdc, x, y, wideOf(s, c)); }
KRT_API BOOL TextOutA(HDC hdc, int x, int y, LPCSTR s, int c) { return textOut(hdc, x, y, wideOfA(s, c)); }
KRT_API BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR s, int c, LPSIZE out) { return extent(hdc, wideOf(s, c), out); }
KRT_API BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR s, int c, LPSIZE out) { return extent(hdc, wideOfA(s, c), out); }

KRT_API BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm) {
  Dc* dc = dcOf(hdc);
  if (!dc || !tm) return FALSE;
  Realized r;
  if (!realizeDc(dc, &r)) return FALSE;
  Font* f = fontOf(dc->st.font);
  *tm = TEXTMETRICW{};
  tm->tmAscent = r.ascent;
  tm->tmDescent = r.descent;
  tm->tmHeight = r.ascent + r.descent;
  // A font asked for by width answers that width, as a height answers its
  // height, so callers can place text by its metrics.
  tm->tmAveCharWidth = f->lf.lfWidth ? std::abs(f->lf.lfWidth) : r.avgWidth;
  tm->tmMaxCharWidth = r.avgWidth * 2;
  tm->tmWeight = f->lf.lfWeight ? f->lf.lfWeight : FW_NORMAL;
  tm->tmItalic = f->lf.lfItalic;
  tm->tmUnderlined = f->lf.lfUnderline;
  tm->tmStruckOut = f->lf.lfStrikeOut;
  tm->tmPitchAndFamily = f->lf.lfPitchAndFamily;
  tm->tmCharSet = f->lf.lfCharSet;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = u'?';
  tm->tmBreakChar = u' ';
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  return TRUE;
}

KRT_API int EnumFontsW(HDC, LPCWSTR face, FONTENUMPROCW proc, LPARAM lParam) { return enumerate(face, proc, lParam); }
KRT_API int EnumFontFamiliesW(HDC, LPCWSTR face, FONTENUMPROCW proc, LPARAM lParam) {
  return enumerate(face, proc, lParam);
}

KRT_CPP_API size_t KrtGlyphCacheBytes() {
  krtft::GlyphCache& c = krtft::Glyphs();
  std::lock_guard<std::mutex> g(c.lock);
  return c.bytes;
}

KRT_CPP_API size_t KrtGlyphCacheBudget() { return krtft::kGlyphCacheBudget; }

KRT_CPP_API void KrtSetFontList(const std::vector<std::u16string>& faces) {
  std::lock_guard<std::recursive_mutex> hold(FaceLock());
  F().testList = faces;
}
