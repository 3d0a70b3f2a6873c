#include "tools/krtdecode/devtext.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <map>

#include "platform/gdi/printerfonts.h"

namespace krtdecode {
namespace {

// The driver's single-byte codes 0x80..0x9F that are not Latin-1.
const uint16_t kHigh[32] = {0,      0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                            0x2039, 0x0152, 0,      0,      0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0,      0x0178};

struct State {
  long long typeface = -1, style = 0, weight = 0, height = 0, slant = 0, angle = 0;
  double x = 0, y = 0, keptX = 0, keptY = 0;
  long long pitchX = 0, pitchY = 0;
};

class Fonts {
 public:
  explicit Fonts(const std::string& dir) : dir_(dir) { ok_ = FT_Init_FreeType(&lib_) == 0; }
  ~Fonts() {
    for (auto& f : faces_)
      if (f.second) FT_Done_Face(f.second);
    if (ok_) FT_Done_FreeType(lib_);
  }
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;
  FT_Face Get(const char* name) {
    if (!ok_) return nullptr;
    auto it = faces_.find(name);
    if (it != faces_.end()) return it->second;
    FT_Face face = nullptr;
    for (const char* ext : {".otf", ".t1"}) {
      const std::string path = dir_ + "/" + name + ext;
      if (FT_New_Face(lib_, path.c_str(), 0, &face) == 0) break;
      face = nullptr;
    }
    faces_[name] = face;
    return face;
  }

 private:
  std::string dir_;
  FT_Library lib_ = nullptr;
  bool ok_ = false;
  std::map<std::string, FT_Face> faces_;
};

// The part on the page (`pageW` by `pageH`) of the glyph loaded in `g`,
// its pen (baseline origin) at page pixel (penX, penY), added to `glyphs`.
// It is covered as FreeType's own renderer covers it (the pixels of its
// control box, each black from half covered), but only the pixels on the
// page are made, so that a character many times the page's size, as a
// watermark of one letter is, needs no more memory than the page.
void AddGlyph(FT_GlyphSlot g, long long penX, long long penY, long long pageW, long long pageH,
              std::vector<Glyph351>* glyphs) {
  if (g->format != FT_GLYPH_FORMAT_OUTLINE) return;
  FT_BBox cb;
  FT_Outline_Get_CBox(&g->outline, &cb);
  // The box's whole pixels about the pen, y up.
  const long long x0 = static_cast<long long>(cb.xMin) >> 6, x1 = (static_cast<long long>(cb.xMax) + 63) >> 6;
  const long long y0 = static_cast<long long>(cb.yMin) >> 6, y1 = (static_cast<long long>(cb.yMax) + 63) >> 6;
  const long long left = std::max(penX + x0, 0LL), right = std::min(penX + x1, pageW);
  const long long top = std::max(penY - y1, 0LL), bottom = std::min(penY - y0, pageH);
  if (left >= right || top >= bottom) return;
  const unsigned width = static_cast<unsigned>(right - left), rows = static_cast<unsigned>(bottom - top);
  std::vector<unsigned char> gray(static_cast<size_t>(width) * rows, 0);
  FT_Bitmap bm{};
  bm.rows = rows;
  bm.width = width;
  bm.pitch = static_cast<int>(width);
  bm.buffer = gray.data();
  bm.num_grays = 256;
  bm.pixel_mode = FT_PIXEL_MODE_GRAY;
  // The bitmap's bottom-left corner is page pixel (left, bottom).
  FT_Outline_Translate(&g->outline, static_cast<FT_Pos>((penX - left) * 64), static_cast<FT_Pos>((bottom - penY) * 64));
  if (FT_Outline_Get_Bitmap(g->library, &g->outline, &bm) != 0) return;
  Glyph351 out;
  out.x = left;
  out.y = top;
  out.width = width;
  out.rows = rows;
  const size_t bpr = (width + 7) / 8;
  out.bits.assign(bpr * rows, 0);
  for (unsigned r = 0; r < rows; ++r) {
    const unsigned char* row = gray.data() + static_cast<size_t>(r) * width;
    for (unsigned c = 0; c < width; ++c)
      if (row[c] >= 128) out.bits[r * bpr + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
  }
  glyphs->push_back(std::move(out));
}

// One character at the pen (baseline origin), its part on the page added
// to `glyphs`, the pen moved past it. A face whose codes are its own
// encoding (`ownCodes`) may hold them in its Unicode map alone: the map
// that holds the code is taken.
void DrawChar(FT_Face face, unsigned code, bool ownCodes, State* st, long long pageW, long long pageH,
              std::vector<Glyph351>* glyphs) {
  if (ownCodes && FT_Get_Char_Index(face, code) == 0) {
    for (int i = 0; i < face->num_charmaps; ++i) {
      if (face->charmaps[i] == face->charmap) continue;
      FT_CharMap was = face->charmap;
      if (FT_Set_Charmap(face, face->charmaps[i]) == 0 && FT_Get_Char_Index(face, code) != 0) break;
      FT_Set_Charmap(face, was);
    }
  }
  if (FT_Load_Char(face, code, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return;
  const FT_GlyphSlot g = face->glyph;
  AddGlyph(g, std::lround(st->x), std::lround(st->y), pageW, pageH, glyphs);
  if (st->pitchX || st->pitchY) {
    st->x += static_cast<double>(st->pitchX);
    st->y += static_cast<double>(st->pitchY);
  } else {
    st->x += g->advance.x / 64.0;
    st->y -= g->advance.y / 64.0;  // the page's y runs down
  }
}

// The largest character height FreeType sets a face to, in pixels.
constexpr long long kMaxHeight = 0xFFFF;

// Sets the face's size and the turn and slant of the current selection.
bool Prepare(FT_Face face, const State& st, const krtprinterfonts::FreeFace& kind) {
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(st.height)) != 0) return false;
  const double a = static_cast<double>(st.angle) * M_PI / 180.0;
  const double s = st.slant ? 0.2 : 0.0;  // a simulated italic leans the upright face
  FT_Matrix m;
  m.xx = static_cast<FT_Fixed>(std::cos(a) * 65536.0);
  m.xy = static_cast<FT_Fixed>((std::cos(a) * s - std::sin(a)) * 65536.0);
  m.yx = static_cast<FT_Fixed>(std::sin(a) * 65536.0);
  m.yy = static_cast<FT_Fixed>((std::sin(a) * s + std::cos(a)) * 65536.0);
  FT_Set_Transform(face, &m, nullptr);
  if (kind.symbolic) {
    // Their codes are the font's own encoding, not Unicode.
    for (int i = 0; i < face->num_charmaps; ++i)
      if (face->charmaps[i]->encoding != FT_ENCODING_UNICODE) return FT_Set_Charmap(face, face->charmaps[i]) == 0;
  }
  return true;
}

unsigned Unicode(uint8_t b, const krtprinterfonts::FreeFace& kind) {
  if (kind.symbolic) return b;
  if (b >= 0x80 && b <= 0x9F) return kHigh[b - 0x80] ? kHigh[b - 0x80] : '?';
  return b;
}

}  // namespace

// The device-font text of one job as its items come.
struct DevText351 {
  explicit DevText351(const std::string& dir) : fonts(dir) {}
  Fonts fonts;
  State st;
  DevTextResult result;
};

namespace {

void TakeTextItem(DevText351* t, const Item& it, long long pageW, long long pageH, std::vector<Glyph351>* glyphs) {
  State& st = t->st;
  if (it.kind == Kind::Command) {
    const std::string& nm = it.name;
    if (nm == "ssF") st.typeface = it.Num(0);
    else if (nm == "stF") st.style = it.Num(0);
    else if (nm == "weF") st.weight = it.Num(0);
    else if (nm == "hmF") st.height = it.Num(0);
    else if (nm == "slF") st.slant = it.Num(0);
    else if (nm == "roF") st.angle = it.Num(0);
    else if (nm == "pP") st.pitchX = it.Num(0), st.pitchY = it.Num(1);
    else if (nm == "X") st.x = static_cast<double>(it.Num(0));
    else if (nm == "Y") st.y = static_cast<double>(it.Num(0));
    else if (nm == "H") st.x += static_cast<double>(it.Num(0));
    else if (nm == "V") st.y += static_cast<double>(it.Num(0));
    else if (nm == "mP" && it.Num(0) == 1) st.keptX = st.x, st.keptY = st.y;
    else if (nm == "cP" && it.Num(0) == 1 && it.Num(1) == 0) st.x = st.keptX, st.y = st.keptY;
    return;
  }
  if (it.kind != Kind::Bytes) return;
  const bool text = st.typeface >= 0 && !it.data.empty() && it.data[0] >= 0x20;
  if (!text) return;
  const krtprinterfonts::PrinterFace* printer = krtprinterfonts::ByTypeface(st.typeface);
  const krtprinterfonts::FreeFace& kind = printer ? *printer->twin : krtprinterfonts::kFixed;
  if (st.height <= 0 || st.height > kMaxHeight) {
    ++t->result.unsized;
    return;
  }
  FT_Face face = printer ? t->fonts.Get(krtprinterfonts::StyleFile(kind, st.weight >= 3, st.style == 1)) : nullptr;
  if (face && !Prepare(face, st, kind)) face = nullptr;
  if (!face) {
    ++t->result.unfonted;
    return;
  }
  ++t->result.strings;
  // A dingbat's page prefix is below the codes.
  for (uint8_t b : it.data)
    if (b >= 0x20) DrawChar(face, Unicode(b, kind), kind.symbolic, &st, pageW, pageH, glyphs);
}

}  // namespace

DevText351* StartDeviceText351(const std::string& fontDir) { return new DevText351(fontDir); }
void FreeDeviceText351(DevText351* t) { delete t; }
TextDrawer351 DeviceTextDrawer351(DevText351* t) {
  return [t](const Item& it, long long pageW, long long pageH, std::vector<Glyph351>* glyphs) {
    TakeTextItem(t, it, pageW, pageH, glyphs);
  };
}
DevTextResult DeviceTextResult351(const DevText351* t) { return t->result; }

DevTextResult DrawDeviceText351(const std::vector<Item>& items, std::vector<Page351>* pages,
                                const std::string& fontDir) {
  DevText351* t = StartDeviceText351(fontDir);
  std::vector<Page351> drawn;
  PageDecoder351* d = StartPages351(
      [&drawn](const Page351& p, std::string*) {
        drawn.push_back(p);
        return true;
      },
      DeviceTextDrawer351(t));
  std::string error;
  bool ok = true;
  for (const Item& it : items)
    if (!(ok = FeedPages351(d, it, &error))) break;
  ok = ok && FinishPages351(d, nullptr, &error);
  FreePages351(d);
  if (ok) pages->swap(drawn);
  const DevTextResult result = t->result;
  FreeDeviceText351(t);
  return result;
}

}  // namespace krtdecode
