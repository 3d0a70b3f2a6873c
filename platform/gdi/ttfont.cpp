// The engine's TrueType fonts as device-driver objects: realisations with
// their metrics and glyph bits, and the string objects of text requests.
#include "platform/gdi/ttfont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

#include "platform/base/lasterror.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/clipobj.h"
#include "platform/gdi/ddi_fonts.h"
#include "platform/gdi/ddi_host.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/engsurf.h"
#include "platform/gdi/ftglyph.h"

namespace {

// One glyph of a realisation: its GLYPHDATA and GLYPHBITS, kept as long as
// the realisation.
struct Glyph {
  // Its gdf points into store, so a Glyph must stay at one address with its store unresized once
  // GlyphOf has filled it.
  GLYPHDATA gd{};
  std::vector<ULONGLONG> store;  // the GLYPHBITS, 8-byte aligned
  GLYPHBITS* Bits() { return reinterpret_cast<GLYPHBITS*>(store.data()); }
};

// A face at one size, turn and style, with all that drivers are given pointers into. Nothing here
// removes a realisation, so its FONTOBJ, metrics and glyphs stay valid once handed out.
struct Realization {
  FONTOBJ fo{};  // first, so a FONTOBJ pointer is the realisation's
  XFORMOBJ xo{};
  krtft::Realized r;
  std::vector<ULONGLONG> ifi;  // IFIMETRICS and its strings
  // Filled on demand by GlyphOf. Only glyphs that rendered are kept; a failed index is tried again
  // at the next request.
  std::map<HGLYPH, std::unique_ptr<Glyph>> glyphs;
};

// A string object with everything its STROBJ points to: pgp leads into pos, each entry of pos to
// its entry in defs, and pwszOrg into text. The record must not be copied or moved, nor its
// vectors resized, once these pointers are set.
struct StrObj {
  STROBJ so{};  // first, so a STROBJ pointer is the record's
  KrtDrawOp op;  // the request it was made from, and its surface's offset
  // Subtracted from the request's page coordinates to give surface coordinates, and added to go
  // back.
  POINTL shift{};
  std::vector<GLYPHPOS> pos;
  std::vector<GLYPHDEF> defs;
  std::u16string text;
  // The most glyphs one STROBJ_bEnum call returns, fixed when the string is made.
  ULONG batch = 0;
  // Index in pos of the next glyph to enumerate.
  ULONG cursor = 0;
  FONTOBJ* owned = nullptr;  // a device font realised for this string
  double baseX = 0, baseY = 0;  // where the baseline starts
  double endX = 0, endY = 0;    // the pen after the last glyph
  double scale = 0;             // device pixels per font unit
  double cosA = 1, sinA = 0;    // the baseline's turn; (sinA, cosA) points down the glyphs
};

// File, family, size, escapement, style asked for, and the printer face it
// is laid out as (its widths are not the file's).
using Key = std::tuple<std::string, std::u16string, long, long, long, bool, bool, const krtprinterfonts::PrinterFace*>;

// Guards the maps and the set below, the two counters and the glyphs cached in each realisation.
// It is recursive, so a thread already holding it can enter another of these functions.
std::recursive_mutex gLock;
// Allocated once and never destroyed, like the two tables below, so the pointers given out do not
// die during static destruction at exit.
std::map<Key, std::unique_ptr<Realization>>& Realizations() {
  static auto* m = new std::map<Key, std::unique_ptr<Realization>>;
  return *m;
}
// Tells the engine's own fonts from device fonts by address alone, without reading the object.
std::map<const FONTOBJ*, Realization*>& ByObj() {
  static auto* m = new std::map<const FONTOBJ*, Realization*>;
  return *m;
}
// The strings made and not yet freed. A STROBJ pointer is looked up here before it is cast to
// StrObj, so an unknown or freed one is never read.
std::set<const STROBJ*>& LiveStr() {
  static auto* s = new std::set<const STROBJ*>;
  return *s;
}
ULONG gNextUniq = 0x10000;  // apart from the device fonts' numbers
// Batch size for strings made from now on; 0 stands for kDefaultBatch.
ULONG gBatch = 0;
constexpr ULONG kDefaultBatch = 256;

// NULL for a null pointer and for any font not realised here, such as a device font. The caller
// holds gLock.
Realization* Of(FONTOBJ* pfo) {
  auto it = ByObj().find(pfo);
  return it == ByObj().end() ? nullptr : it->second;
}

// Limits a font value to 16 bits instead of letting it wrap: 40000 becomes 32767, where a plain
// cast would give -25536.
FWORD Fw(long v) { return static_cast<FWORD>(std::clamp(v, -32768L, 32767L)); }
BYTE Ch(unsigned v) { return static_cast<BYTE>(std::min(v, 255u)); }
WCHAR Wc(unsigned v) { return static_cast<WCHAR>(std::min(v, 0xFFFFu)); }

// The IFIMETRICS of the realisation's face from its own tables, with the
// family, style and face names after the record.
void BuildIfi(Realization* z) {
  FT_Face f = z->r.face;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  std::u16string family, style, face;
  // The family of the realisation goes before the file's own name, because one file can be offered
  // under several families. Otherwise the file's name is widened byte by byte.
  if (!z->r.family.empty())
    family = z->r.family;
  else
    for (const char* c = f->family_name ? f->family_name : ""; *c; ++c) family.push_back(static_cast<unsigned char>(*c));
  for (const char* c = f->style_name ? f->style_name : ""; *c; ++c) style.push_back(static_cast<unsigned char>(*c));
  face = family;
  if (!style.empty() && style != u"Regular") face += u" " + style;
  const size_t head = sizeof(IFIMETRICS);
  // The 3 counts the terminators. Family "Arial", style "Bold" and face "Arial Bold" take 5 + 4 +
  // 10 + 3 = 22 characters, or 44 bytes.
  const size_t names = (family.size() + style.size() + face.size() + 3) * sizeof(WCHAR);
  // Rounded up to whole 8-byte units to keep the record aligned. The zero fill also supplies the
  // string terminators and the value of every field not set below.
  z->ifi.assign((head + names + 7) / 8, 0);
  auto* base = reinterpret_cast<BYTE*>(z->ifi.data());
  auto* ifi = reinterpret_cast<IFIMETRICS*>(base);
  size_t at = head;
  // Copies one string to the end of the record and returns its offset from the start, stepping
  // over the terminator already there. The calls must match the strings counted in names, or the
  // copy would overrun the buffer.
  auto put = [&](const std::u16string& s) {
    const PTRDIFF32 off = static_cast<PTRDIFF32>(at);
    std::memcpy(base + at, s.data(), s.size() * sizeof(WCHAR));
    at += (s.size() + 1) * sizeof(WCHAR);
    return off;
  };
  ifi->cjThis = static_cast<ULONG>(head + names);
  ifi->dpwszFamilyName = put(family);
  ifi->dpwszStyleName = put(style);
  ifi->dpwszFaceName = put(face);
  ifi->dpwszUniqueName = ifi->dpwszFaceName;
  const bool fixed = FT_IS_FIXED_WIDTH(f);
  ifi->jWinCharSet = ANSI_CHARSET;
  ifi->jWinPitchAndFamily = static_cast<BYTE>(fixed ? FIXED_PITCH : VARIABLE_PITCH);
  ifi->flInfo = FM_INFO_TECH_TRUETYPE | FM_INFO_ARB_XFORMS | FM_INFO_1BPP | FM_INFO_RIGHT_HANDED |
                (fixed ? FM_INFO_CONSTANT_WIDTH | FM_INFO_OPTICALLY_FIXED_PITCH : 0);
  ifi->fwdUnitsPerEm = Fw(f->units_per_EM);
  ifi->fwdLowestPPEm = 1;
  ifi->fwdMacAscender = Fw(f->ascender);
  ifi->fwdMacDescender = Fw(f->descender);
  // FreeType's descender is negative, so it is added: a height of 2400 with ascender 1900 and
  // descender -400 leaves a gap of 100.
  ifi->fwdMacLineGap = Fw(f->height - f->ascender + f->descender);
  ifi->fwdMaxCharInc = Fw(f->max_advance_width);
  const krtft::BarMetrics bars = krtft::FaceBars(f);
  ifi->fwdUnderscoreSize = Fw(bars.underlineSize);
  ifi->fwdUnderscorePosition = Fw(bars.underlinePosition);
  // FreeType marks a missing OS/2 table with version 0xFFFF, so a non-null pointer alone does not
  // prove that there is one.
  if (os2 && os2->version != 0xFFFF) {
    ifi->usWinWeight = os2->usWeightClass;
    ifi->fsSelection = static_cast<USHORT>(os2->fsSelection & (FM_SEL_ITALIC | FM_SEL_BOLD));
    ifi->fsType = os2->fsType;
    ifi->fwdWinAscender = Fw(os2->usWinAscent);
    ifi->fwdWinDescender = Fw(os2->usWinDescent);
    ifi->fwdTypoAscender = os2->sTypoAscender;
    ifi->fwdTypoDescender = os2->sTypoDescender;
    ifi->fwdTypoLineGap = os2->sTypoLineGap;
    ifi->fwdAveCharWidth = os2->xAvgCharWidth;
    ifi->fwdSubscriptXSize = os2->ySubscriptXSize;
    ifi->fwdSubscriptYSize = os2->ySubscriptYSize;
    ifi->fwdSubscriptXOffset = os2->ySubscriptXOffset;
    ifi->fwdSubscriptYOffset = os2->ySubscriptYOffset;
    ifi->fwdSuperscriptXSize = os2->ySuperscriptXSize;
    ifi->fwdSuperscriptYSize = os2->ySuperscriptYSize;
    ifi->fwdSuperscriptXOffset = os2->ySuperscriptXOffset;
    ifi->fwdSuperscriptYOffset = os2->ySuperscriptYOffset;
    ifi->fwdStrikeoutSize = Fw(bars.strikeoutSize);
    ifi->fwdStrikeoutPosition = Fw(bars.strikeoutPosition);
    // Cap height and x-height exist only from version 2 of the table; for older ones the fields
    // stay 0.
    if (os2->version >= 2) {
      ifi->fwdCapHeight = os2->sCapHeight;
      ifi->fwdXHeight = os2->sxHeight;
    }
    ifi->chFirstChar = Ch(os2->usFirstCharIndex);
    ifi->chLastChar = Ch(os2->usLastCharIndex);
    ifi->wcFirstChar = Wc(os2->usFirstCharIndex);
    ifi->wcLastChar = Wc(os2->usLastCharIndex);
    // A default character of 0 is taken as not given and replaced by the face's first character; a
    // missing break character becomes the space.
    const unsigned def = os2->version >= 2 && os2->usDefaultChar ? os2->usDefaultChar : os2->usFirstCharIndex;
    const unsigned brk = os2->version >= 2 && os2->usBreakChar ? os2->usBreakChar : 0x20;
    ifi->chDefaultChar = Ch(def);
    ifi->wcDefaultChar = Wc(def);
    ifi->chBreakChar = Ch(brk);
    ifi->wcBreakChar = Wc(brk);
    std::memcpy(ifi->achVendId, os2->achVendID, 4);
    std::memcpy(&ifi->panose, os2->panose, sizeof ifi->panose);
  } else {
    ifi->usWinWeight = (f->style_flags & FT_STYLE_FLAG_BOLD) ? FW_BOLD : FW_NORMAL;
    ifi->fsSelection = static_cast<USHORT>(((f->style_flags & FT_STYLE_FLAG_ITALIC) ? FM_SEL_ITALIC : 0) |
                                           ((f->style_flags & FT_STYLE_FLAG_BOLD) ? FM_SEL_BOLD : 0));
    ifi->fwdWinAscender = Fw(f->ascender);
    // Negated to be positive below the baseline, as the OS/2 value in the other branch is.
    ifi->fwdWinDescender = Fw(-f->descender);
    // Without an OS/2 table no average width is recorded, so half the widest advance serves as an
    // estimate.
    ifi->fwdAveCharWidth = Fw(f->max_advance_width / 2);
    ifi->chFirstChar = 0x20;
    ifi->chLastChar = 0xFF;
    ifi->chDefaultChar = 0x20;
    ifi->chBreakChar = 0x20;
    ifi->wcFirstChar = 0x20;
    ifi->wcLastChar = 0xFF;
    ifi->wcDefaultChar = 0x20;
    ifi->wcBreakChar = 0x20;
  }
  ifi->ptlBaseline = POINTL{1, 0};
  ifi->ptlAspect = POINTL{1, 1};
  ifi->ptlCaret = POINTL{0, 1};
  // The box is in font units with y upwards, so its top is yMax and its bottom yMin.
  ifi->rclFontBox = RECTL{static_cast<LONG>(f->bbox.xMin), static_cast<LONG>(f->bbox.yMax),
                          static_cast<LONG>(f->bbox.xMax), static_cast<LONG>(f->bbox.yMin)};
}

// Finds or makes the realisation for a request; the caller holds gLock. Requests that resolve to
// the same key share one object, so they also get the same FONTOBJ address and iUniq.
Realization* Realize(const LOGFONTW& lf) {
  krtft::Realized r;
  if (!krtft::Realize(lf, &r)) return nullptr;
  // Em sizes are compared in 64ths of a pixel, so 50.001 and 50.002 both give 3200 and share an
  // entry. The family is part of the key because one file may serve under two names, each needing
  // its own metrics.
  const Key key{r.path, r.family, std::lround(r.emX * 64), std::lround(r.emY * 64), lf.lfEscapement % 3600, r.bold, r.italic, r.printer};
  auto& all = Realizations();
  auto it = all.find(key);
  if (it != all.end()) return it->second.get();
  auto z = std::make_unique<Realization>();
  z->r = r;
  // A face that states no units per em gets 2048, which keeps the divisions below from dividing by
  // zero.
  const double upem = r.face->units_per_EM ? r.face->units_per_EM : 2048;
  const double sx = r.emX / upem, sy = r.emY / upem;
  // Notional units with y down to device pixels, turned by the escapement.
  z->xo.m11 = sx * r.cosA;
  // At a quarter turn (cosine 0, sine 1) this is -sx, so an advance along the baseline moves up
  // the page, where y grows downwards.
  z->xo.m12 = -sx * r.sinA;
  z->xo.m21 = sy * r.sinA;
  z->xo.m22 = sy * r.cosA;
  z->fo.iUniq = gNextUniq++;
  z->fo.iFace = 0;
  z->fo.cxMax = static_cast<ULONG>(std::ceil(r.face->max_advance_width * sx));
  // A simulation flag is set only for a style that was asked for and that the file itself lacks; a
  // true bold file gets no FO_SIM_BOLD.
  z->fo.flFontType =
      FO_TYPE_TRUETYPE | (r.bold && !r.fileBold ? FO_SIM_BOLD : 0) | (r.italic && !r.fileItalic ? FO_SIM_ITALIC : 0);
  z->fo.iTTUniq = z->fo.iUniq;
  z->fo.ulStyleSize = static_cast<ULONG>(std::lround(r.emY));
  z->fo.pvProducer = z.get();
  BuildIfi(z.get());
  // Taken before the unique_ptr is moved into the map. The move leaves the object where it is, so
  // the address put in ByObj stays good.
  Realization* out = z.get();
  ByObj()[&out->fo] = out;
  all.emplace(key, std::move(z));
  return out;
}

// The glyph of index hg rendered once per realisation; NULL when the face has
// no such glyph.
Glyph* GlyphOf(Realization* z, HGLYPH hg) {
  auto it = z->glyphs.find(hg);
  if (it != z->glyphs.end()) return it->second.get();
  if (hg >= static_cast<HGLYPH>(z->r.face->num_glyphs)) return nullptr;
  krtft::MonoGlyph m;
  if (!krtft::RenderGlyph(z->r, hg, &m)) return nullptr;
  auto g = std::make_unique<Glyph>();
  // The header up to aj and the bits, rounded up to 8-byte units, plus one spare unit. With 16
  // bytes of header and 10 of bits that is 4 + 1 = 5 units. The spare one keeps a whole GLYPHBITS
  // inside the store when a glyph has no bits, as a space.
  g->store.assign((offsetof(GLYPHBITS, aj) + m.bits.size() + 7) / 8 + 1, 0);
  GLYPHBITS* gb = g->Bits();
  // FreeType counts top upwards from the baseline and the origin here counts downwards, hence the
  // sign.
  gb->ptlOrigin = POINTL{m.left, -m.top};
  gb->sizlBitmap = SIZEL{static_cast<LONG>(m.width), static_cast<LONG>(m.rows)};
  if (!m.bits.empty()) std::memcpy(gb->aj, m.bits.data(), m.bits.size());
  g->gd.gdf = gb;
  g->gd.hg = hg;
  g->gd.fxD = static_cast<FIX>(m.advX / 4);  // 26.6 to 28.4
  g->gd.fxA = static_cast<FIX>(m.left * 16);
  g->gd.fxAB = static_cast<FIX>((m.left + static_cast<LONG>(m.width)) * 16);
  g->gd.fxInkTop = static_cast<FIX>(-m.top * 16);
  g->gd.fxInkBottom = static_cast<FIX>((static_cast<LONG>(m.rows) - m.top) * 16);
  g->gd.rclInk = RECTL{m.left, -m.top, m.left + static_cast<LONG>(m.width), static_cast<LONG>(m.rows) - m.top};
  // Splits the 26.6 advance into whole pixels and a 32-bit fraction: 672 is 10.5 pixels, giving 10
  // and 32 << 26, or 0x80000000.
  g->gd.ptqD.x.HighPart = static_cast<LONG>(m.advX >> 6);
  g->gd.ptqD.x.LowPart = static_cast<DWORD>((m.advX & 63) << 26);
  // The shift rounds down and the mask keeps the rest positive, so negative values still add up:
  // half a pixel upwards becomes -1 and a fraction of one half.
  g->gd.ptqD.y.HighPart = static_cast<LONG>((-m.advY) >> 6);
  g->gd.ptqD.y.LowPart = static_cast<DWORD>(((-m.advY) & 63) << 26);
  Glyph* out = g.get();
  z->glyphs.emplace(hg, std::move(g));
  return out;
}

}  // namespace

namespace krtft {
// Gives NULL for a font that is not the engine's own. The transform belongs to the realisation and
// is not the caller's to free.
XFORMOBJ* TrueTypeXform(FONTOBJ* pfo) {
  std::lock_guard<std::recursive_mutex> g(gLock);
  Realization* z = Of(pfo);
  return z ? &z->xo : nullptr;
}
}  // namespace krtft

KRT_CPP_API std::vector<KrtTrueTypeFile> KrtEngTrueTypeFiles() {
  std::lock_guard<std::recursive_mutex> g(gLock);
  std::vector<KrtTrueTypeFile> out;
  for (const krtft::FileInfo& f : krtft::Files())
    out.push_back(KrtTrueTypeFile{f.path, f.family, f.style, f.bold, f.italic});
  return out;
}

KRT_CPP_API bool KrtEngHasFace(const LOGFONTW& lf, std::u16string* used) {
  krtft::Realized r;
  if (!krtft::Realize(lf, &r) || !r.standIn) return true;
  if (used != nullptr) *used = r.family;
  return false;
}

// The font returned stays with the engine's cache and is shared by equal requests; the caller must
// not free or change it.
KRT_API FONTOBJ* KrtEngRealizeTrueTypeFont(const LOGFONTW* plf) {
  std::lock_guard<std::recursive_mutex> g(gLock);
  Realization* z = plf ? Realize(*plf) : nullptr;
  if (z == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return &z->fo;
}

KRT_API IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo) {
  {
    // Held only for the lookup, so the request for a device font's metrics below runs after this
    // hold is given up.
    std::lock_guard<std::recursive_mutex> g(gLock);
    if (Realization* z = Of(pfo)) return reinterpret_cast<IFIMETRICS*>(z->ifi.data());
  }
  return krtft::DeviceFontMetrics(pfo);  // a device font: the driver's own
}

// Serves one glyph per call, in FO_GLYPHBITS mode only, and returns 0 for anything else. *ppvGlyph
// receives the GLYPHDATA, whose gdf leads to the bits; both belong to the realisation.
KRT_API ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
  std::lock_guard<std::recursive_mutex> g(gLock);
  Realization* z = Of(pfo);
  if (z == nullptr || iMode != FO_GLYPHBITS || cGlyph != 1 || phg == nullptr || ppvGlyph == nullptr) return 0;
  Glyph* gl = GlyphOf(z, *phg);
  if (gl == nullptr) return 0;
  *ppvGlyph = &gl->gd;
  return 1;
}

// Lays the request out with a TrueType realisation and returns a string object that the caller
// ends with KrtEngFreeStrObj. The font in *ppfo is the cached one and outlives the string.
KRT_CPP_API STROBJ* KrtEngTextStrObj(const KrtDrawOp& op, POINTL shift, FONTOBJ** ppfo) {
  std::lock_guard<std::recursive_mutex> g(gLock);
  if (ppfo) *ppfo = nullptr;
  if (op.kind != KRT_DRAW_TEXT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Realization* z = Realize(op.lf);
  if (z == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const krtft::Realized& r = z->r;
  // The engine's own text: the cell's top-left corner at (x, y), the
  // baseline an ascent below it along the "down" direction.
  const double bx = op.x - shift.x + r.sinA * r.ascent, by = op.y - shift.y + r.cosA * r.ascent;
  std::vector<krtft::Placed> placed;
  krtft::LayOut(r, op.text, bx, by, &placed);
  auto s = std::make_unique<StrObj>();
  s->op = op;
  s->shift = shift;
  s->text = op.text;
  // Both vectors get their final size before the loop, because each position stores the address of
  // its entry in defs.
  s->pos.resize(placed.size());
  s->defs.resize(placed.size());
  bool sameAdvance = !placed.empty();
  for (size_t i = 0; i < placed.size(); ++i) {
    // A glyph that cannot be rendered keeps its place in the string with a null bitmap pointer, so
    // the count and the later positions do not change.
    Glyph* gl = GlyphOf(z, placed[i].index);
    s->defs[i].pgb = gl ? gl->Bits() : nullptr;
    s->pos[i] =
        GLYPHPOS{placed[i].index, &s->defs[i], POINTL{static_cast<LONG>(placed[i].x), static_cast<LONG>(placed[i].y)}};
    sameAdvance =
        sameAdvance && placed[i].glyph.advX == placed[0].glyph.advX && placed[i].glyph.advY == placed[0].glyph.advY;
  }
  s->baseX = s->endX = bx;
  s->baseY = s->endY = by;
  if (!placed.empty()) {
    // The last glyph's advance is in 64ths of a pixel. It is subtracted for y because the advance
    // counts upwards and the page downwards.
    s->endX = placed.back().x + placed.back().glyph.advX / 64.0;
    s->endY = placed.back().y - placed.back().glyph.advY / 64.0;
  }
  s->scale = r.emY / (r.face->units_per_EM ? r.face->units_per_EM : 2048);
  s->cosA = r.cosA;
  s->sinA = r.sinA;
  STROBJ& so = s->so;
  so.cGlyphs = static_cast<ULONG>(placed.size());
  so.flAccel = SO_FLAG_DEFAULT_PLACEMENT;
  if (r.sinA == 0) so.flAccel |= SO_HORIZONTAL | (r.cosA < 0 ? SO_REVERSED : 0);
  // With a positive sine the text climbs the page, against the downward direction of vertical
  // text, and so is marked reversed.
  if (r.cosA == 0) so.flAccel |= SO_VERTICAL | (r.sinA > 0 ? SO_REVERSED : 0);
  // A fixed-pitch face whose glyphs all advance by the same whole number of
  // pixels along the baseline gives its increment.
  if (sameAdvance && FT_IS_FIXED_WIDTH(r.face) && (so.flAccel & (SO_HORIZONTAL | SO_VERTICAL))) {
    // The baseline lies along one axis here, so one of the two parts is zero and the sum is the
    // advance. 640 gives an increment of 10; 672, or 10.5 pixels, leaves it 0, and the positions
    // must be used.
    const long adv = std::abs(placed[0].glyph.advX) + std::abs(placed[0].glyph.advY);
    if (adv % 64 == 0) so.ulCharInc = static_cast<ULONG>(adv / 64);
  }
  so.rclBkGround =
      RECTL{op.rect.left - shift.x, op.rect.top - shift.y, op.rect.right - shift.x, op.rect.bottom - shift.y};
  so.pwszOrg = reinterpret_cast<LPWSTR>(s->text.data());
  s->batch = gBatch ? gBatch : kDefaultBatch;
  // A string longer than its batch gets no direct array, so its reader must go through
  // STROBJ_bEnum. With the default, 256 glyphs are still given directly and 257 are not.
  so.pgp = so.cGlyphs <= s->batch ? s->pos.data() : nullptr;
  if (ppfo) *ppfo = &z->fo;
  // From here LiveStr is what keeps track of the record; only KrtEngFreeStrObj deletes it.
  STROBJ* out = &s.release()->so;
  LiveStr().insert(out);
  return out;
}

KRT_API void KrtEngFreeStrObj(STROBJ* pstro) {
  std::lock_guard<std::recursive_mutex> g(gLock);
  // The erase is test and removal in one, so a null, unknown or already freed pointer is ignored
  // without being read.
  if (pstro == nullptr || LiveStr().erase(pstro) == 0) return;
  StrObj* s = reinterpret_cast<StrObj*>(pstro);
  // A device font ends with the string it was realised for, so the font pointer given out with
  // that string must not be used after this.
  if (s->owned) KrtDdiFreeFont(s->owned);
  delete s;
}

namespace {

// An offset of 0 means that the record has no such string.
const char16_t* NameOf(const IFIMETRICS* ifi, PTRDIFF32 at) {
  return at ? reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + at) : u"";
}

// How far a device font is from the style asked for (lower is nearer); a
// style the request does not want counts more than one it lacks.
int StyleDistance(const IFIMETRICS* ifi, bool bold, bool italic) {
  const FONTSIM* sim = ifi->dpFontSim ? reinterpret_cast<const FONTSIM*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpFontSim)
                                      : nullptr;
  const bool fb = (ifi->fsSelection & FM_SEL_BOLD) != 0, fi = (ifi->fsSelection & FM_SEL_ITALIC) != 0;
  // For a bold italic request with no simulations offered, a regular font scores 34 + 17 = 51, a
  // bold one 34 and an italic one 17, so the italic is taken. For a regular request, bold scores
  // 48 and italic 64.
  int d = 0;
  if (italic != fi) d += italic ? 32 + ((sim && sim->dpItalic) ? 0 : 2) : 64;
  if (bold != fb) d += bold ? 16 + ((sim && sim->dpBold) ? 0 : 1) : 48;
  return d;
}

// The low part is a fraction of 2^32, so 0x80000000 adds one half.
double Quad(const QUADPART& q) { return q.HighPart + q.LowPart / 4294967296.0; }

}  // namespace

// The same kind of string object on one of the printer's own fonts. It returns NULL without
// setting an error itself when no device font bears the family name. The font in *ppfo belongs to
// the string and is freed with it.
KRT_CPP_API STROBJ* KrtEngDeviceTextStrObj(KRT_DDI_PDEV* pdev, const KrtDrawOp& op, POINTL shift, FONTOBJ** ppfo) {
  if (ppfo) *ppfo = nullptr;
  if (pdev == nullptr || op.kind != KRT_DRAW_TEXT || op.lf.lfHeight == 0) return nullptr;
  std::u16string face;
  for (int i = 0; i < LF_FACESIZE && op.lf.lfFaceName[i]; ++i) face.push_back(op.lf.lfFaceName[i]);
  const bool bold = op.lf.lfWeight >= 600, italic = op.lf.lfItalic != 0;
  ULONG best = 0;
  int bestDistance = 0;
  // Device fonts are numbered from 1, which leaves 0 in best to mean that none was found.
  for (ULONG n = 1; n <= KrtDdiDeviceFontCount(pdev); ++n) {
    const IFIMETRICS* ifi = KrtDdiDeviceFontMetrics(pdev, n);
    // The family must match exactly, case included. Fonts without positive units per em are passed
    // over because the scale divides by them.
    if (ifi == nullptr || face != NameOf(ifi, ifi->dpwszFamilyName) || ifi->fwdUnitsPerEm <= 0) continue;
    const int d = StyleDistance(ifi, bold, italic);
    // The strict comparison keeps the earlier font when two are equally near.
    if (best == 0 || d < bestDistance) {
      best = n;
      bestDistance = d;
    }
  }
  if (best == 0) return nullptr;
  const IFIMETRICS* ifi = KrtDdiDeviceFontMetrics(pdev, best);
  const FD_GLYPHSET* gs = KrtDdiDeviceFontGlyphSet(pdev, best);
  if (gs == nullptr) return nullptr;
  const FONTSIM* sim = ifi->dpFontSim ? reinterpret_cast<const FONTSIM*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpFontSim)
                                      : nullptr;
  FLONG sims = 0;
  // A style the font lacks is simulated only when its metrics offer that simulation; otherwise the
  // text prints without it.
  if (bold && !(ifi->fsSelection & FM_SEL_BOLD) && sim && sim->dpBold) sims |= FO_SIM_BOLD;
  if (italic && !(ifi->fsSelection & FM_SEL_ITALIC) && sim && sim->dpItalic) sims |= FO_SIM_ITALIC;
  // The em of the request: its height is the em when negative, else the cell.
  const LONG cell = ifi->fwdWinAscender + ifi->fwdWinDescender;
  // A positive height of 100 with 1000 units per em and a cell of 1200 gives an em of 83. When the
  // metrics give no cell, the height itself is used.
  const LONG em = op.lf.lfHeight < 0 ? -op.lf.lfHeight
                                     : (cell > 0 ? static_cast<LONG>(std::lround(static_cast<double>(op.lf.lfHeight) *
                                                                                 ifi->fwdUnitsPerEm / cell))
                                                 : op.lf.lfHeight);
  // Brings any escapement into 0 to 3599 tenths of a degree: -900 becomes 2700.
  const LONG angle = ((op.lf.lfEscapement % 3600) + 3600) % 3600;
  FONTOBJ* pfo = KrtDdiRealizeDeviceFontWidth(pdev, best, em < 1 ? 1 : em, std::abs(op.lf.lfWidth), angle, sims);
  if (pfo == nullptr) return nullptr;
  const double scale = static_cast<double>(em < 1 ? 1 : em) / ifi->fwdUnitsPerEm;
  double cosA = std::cos(angle * 3.14159265358979323846 / 1800.0), sinA = std::sin(angle * 3.14159265358979323846 / 1800.0);
  // The computed cosine of a right angle is a tiny number, not 0. Without this the exact tests for
  // horizontal and vertical text below would miss quarter turns.
  if (std::abs(cosA) < 1e-12) cosA = 0;
  if (std::abs(sinA) < 1e-12) sinA = 0;
  const double ascent = ifi->fwdWinAscender * scale;
  double px = op.x - shift.x + sinA * ascent, py = op.y - shift.y + cosA * ascent;
  auto s = std::make_unique<StrObj>();
  s->op = op;
  s->shift = shift;
  s->text = op.text;
  s->owned = pfo;
  s->baseX = px;
  s->baseY = py;
  s->scale = scale;
  s->cosA = cosA;
  s->sinA = sinA;
  s->pos.resize(op.text.size());
  s->defs.resize(op.text.size());
  bool same = true;
  double firstDx = 0, firstDy = 0;
  HGLYPH fallback = KrtGlyphSetLookup(gs, ifi->wcDefaultChar);
  for (size_t i = 0; i < op.text.size(); ++i) {
    HGLYPH hg = KrtGlyphSetLookup(gs, op.text[i]);
    // Tries the character's own glyph, then that of the font's default character, and last uses
    // the default character's code itself as the handle.
    if (hg == HGLYPH_INVALID) hg = fallback != HGLYPH_INVALID ? fallback : ifi->chDefaultChar;
    GLYPHDATA gd{};
    double dx = 0, dy = 0;
    // When the driver's query fails, the advance stays 0 and the next glyph lands on the same
    // spot.
    if (KrtDdiQueryFontData(pdev, pfo, QFD_GLYPHANDBITMAP, hg, &gd, nullptr, 0) != -1) {
      // The driver's advance vector, 28.4 in its high parts.
      dx = Quad(gd.ptqD.x) / 16;
      dy = Quad(gd.ptqD.y) / 16;
    }
    if (i == 0) {
      firstDx = dx;
      firstDy = dy;
    }
    same = same && dx == firstDx && dy == firstDy;
    // No bitmap is attached: the glyphs of a device font are the driver's.
    s->defs[i].pgb = nullptr;
    // Each position is rounded from the exact pen, so errors do not add up: advances of 10.4 from
    // 0 land on 0, 10, 21 and 31.
    s->pos[i] = GLYPHPOS{hg, &s->defs[i], POINTL{static_cast<LONG>(std::lround(px)), static_cast<LONG>(std::lround(py))}};
    px += dx;
    py += dy;
  }
  s->endX = px;
  s->endY = py;
  STROBJ& so = s->so;
  so.cGlyphs = static_cast<ULONG>(s->pos.size());
  so.flAccel = SO_FLAG_DEFAULT_PLACEMENT;
  if (sinA == 0) so.flAccel |= SO_HORIZONTAL | (cosA < 0 ? SO_REVERSED : 0);
  if (cosA == 0) so.flAccel |= SO_VERTICAL | (sinA > 0 ? SO_REVERSED : 0);
  // A fixed-pitch font whose glyphs all advance by the same whole number of
  // pixels along the baseline gives its increment.
  if (same && !s->pos.empty() && (ifi->jWinPitchAndFamily & FIXED_PITCH) && (so.flAccel & (SO_HORIZONTAL | SO_VERTICAL))) {
    const double adv = std::abs(firstDx) + std::abs(firstDy);
    if (adv > 0 && adv == std::floor(adv)) so.ulCharInc = static_cast<ULONG>(adv);
  }
  so.rclBkGround =
      RECTL{op.rect.left - shift.x, op.rect.top - shift.y, op.rect.right - shift.x, op.rect.bottom - shift.y};
  so.pwszOrg = reinterpret_cast<LPWSTR>(s->text.data());
  // Taken only now, for the batch setting and the table of live strings. The calls about the
  // driver's fonts above are made without this function holding it.
  std::lock_guard<std::recursive_mutex> g(gLock);
  s->batch = gBatch ? gBatch : kDefaultBatch;
  so.pgp = so.cGlyphs <= s->batch ? s->pos.data() : nullptr;
  if (ppfo) *ppfo = pfo;
  STROBJ* out = &s.release()->so;
  LiveStr().insert(out);
  return out;
}

// Works out the underline and strike-out bars from the string's own pen path and the metrics
// passed in, so it serves TrueType and device strings alike. The first rectangle is zeroed at
// once, which makes the list read as empty on an early return.
KRT_CPP_API ULONG KrtEngTextDecorations(STROBJ* pstro, const IFIMETRICS* ifi, RECTL out[3]) {
  std::lock_guard<std::recursive_mutex> g(gLock);
  if (out) out[0] = RECTL{0, 0, 0, 0};
  if (pstro == nullptr || ifi == nullptr || out == nullptr || LiveStr().count(pstro) == 0) return 0;
  const StrObj* s = reinterpret_cast<const StrObj*>(pstro);
  if (s->pos.empty()) return 0;
  krtft::BarRun run;
  run.firstX = s->pos[0].ptl.x;
  run.firstY = s->pos[0].ptl.y;
  // The run ends at the unrounded pen position after the last glyph, so the bars cover its advance
  // too.
  run.endX = s->endX;
  run.endY = s->endY;
  run.baseX = s->baseX;
  run.baseY = s->baseY;
  run.cosA = s->cosA;
  run.sinA = s->sinA;
  run.scale = s->scale;
  krtft::BarMetrics m;
  m.underlinePosition = ifi->fwdUnderscorePosition;
  m.underlineSize = ifi->fwdUnderscoreSize;
  m.strikeoutPosition = ifi->fwdStrikeoutPosition;
  m.strikeoutSize = ifi->fwdStrikeoutSize;
  return krtft::Bars(run, m, s->op.lf.lfUnderline != 0, s->op.lf.lfStrikeOut != 0, out);
}

// Builds a TrueType string just to measure it and frees it again. The shift is zero, so the
// rectangles come back in the request's own coordinates.
KRT_CPP_API ULONG KrtEngTextOpDecorations(const KrtDrawOp& op, RECTL out[3]) {
  if (out) out[0] = RECTL{0, 0, 0, 0};
  if (out == nullptr || op.kind != KRT_DRAW_TEXT || !(op.lf.lfUnderline || op.lf.lfStrikeOut)) return 0;
  FONTOBJ* pfo = nullptr;
  STROBJ* pstro = KrtEngTextStrObj(op, POINTL{0, 0}, &pfo);
  const ULONG n = pstro ? KrtEngTextDecorations(pstro, FONTOBJ_pifi(pfo), out) : 0;
  KrtEngFreeStrObj(pstro);
  return n;
}

// Affects only strings made afterwards, as each keeps the batch it was made with.
KRT_API void KrtEngSetStrObjBatch(ULONG cGlyphs) {
  std::lock_guard<std::recursive_mutex> g(gLock);
  gBatch = cGlyphs;
}

KRT_API void STROBJ_vEnumStart(STROBJ* pstro) {
  std::lock_guard<std::recursive_mutex> g(gLock);
  if (pstro && LiveStr().count(pstro)) reinterpret_cast<StrObj*>(pstro)->cursor = 0;
}

// TRUE means that more glyphs follow, so the last batch comes with FALSE and a count above 0, and
// the caller must use it before testing the result. 600 glyphs in batches of 256 give 256 and
// TRUE, 256 and TRUE, then 88 and FALSE.
KRT_API BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos) {
  std::lock_guard<std::recursive_mutex> g(gLock);
  if (pc) *pc = 0;
  if (ppgpos) *ppgpos = nullptr;
  if (pstro == nullptr || pc == nullptr || ppgpos == nullptr || LiveStr().count(pstro) == 0) return FALSE;
  StrObj* s = reinterpret_cast<StrObj*>(pstro);
  const ULONG left = static_cast<ULONG>(s->pos.size()) - s->cursor;
  const ULONG n = std::min(left, s->batch);
  if (n == 0) return FALSE;
  *ppgpos = s->pos.data() + s->cursor;
  *pc = n;
  s->cursor += n;
  return s->cursor < s->pos.size() ? TRUE : FALSE;
}

namespace {

BOOL DrawGlyphs(SURFOBJ* pso, STROBJ* pstro, CLIPOBJ* pco, RECTL* prclExtra, BRUSHOBJ* pboFore);

}  // namespace

// Draws from the request kept in the string object. The font, the opaque rectangle and its brush,
// the brush origin and the mix are not used.
KRT_API BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ*, CLIPOBJ* pco, RECTL* prclExtra, RECTL*,
                        BRUSHOBJ* pboFore, BRUSHOBJ*, POINTL*, MIX) {
  return DrawGlyphs(pso, pstro, pco, prclExtra, pboFore);
}

namespace {

// The extra rectangles of a call (surface coordinates; the list ends at an
// all-zero one) as the engine's rectangle requests in the text's gray and
// under its clip region.
std::vector<KrtDrawOp> ExtraOps(const KrtDrawOp& text, POINTL shift, const RECTL* prclExtra) {
  std::vector<KrtDrawOp> out;
  for (const RECTL* r = prclExtra; r && (r->left | r->top | r->right | r->bottom) != 0; ++r) {
    KrtDrawOp bar;
    bar.kind = KRT_DRAW_RECT;
    // Moved from surface to page coordinates, because the drawing takes the offset off again for
    // these as it does for the text.
    bar.rect = RECTL{r->left + shift.x, r->top + shift.y, r->right + shift.x, r->bottom + shift.y};
    bar.fillGray = text.textGray;
    bar.clip = text.clip;
    out.push_back(std::move(bar));
  }
  return out;
}

BOOL DrawGlyphs(SURFOBJ* pso, STROBJ* pstro, CLIPOBJ* pco, RECTL* prclExtra, BRUSHOBJ* pboFore) {  KrtDrawOp op;
  POINTL shift{};
  {
    // The request is copied out under the lock, which is then released. Drawing and the driver's
    // copy work on that copy and do not hold up other threads.
    std::lock_guard<std::recursive_mutex> g(gLock);
    if (pso == nullptr || pstro == nullptr || LiveStr().count(pstro) == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const StrObj* s = reinterpret_cast<const StrObj*>(pstro);
    op = s->op;
    shift = s->shift;
  }
  // Underline and strike-out are the extra rectangles, not the glyphs'.
  op.lf.lfUnderline = op.lf.lfStrikeOut = 0;
  // 0xFFFFFFFF marks a brush that is not a solid colour; the gray of the request is kept then.
  if (pboFore && pboFore->iSolidColor != 0xFFFFFFFF) {
    const ULONG c = pboFore->iSolidColor;
    // The low byte weighs 30, the middle 59 and the high 11, out of 100: 0x0000FF gives 76 and
    // 0xFFFFFF gives 255.
    op.textGray = static_cast<BYTE>((((c >> 16) & 0xFF) * 11 + ((c >> 8) & 0xFF) * 59 + (c & 0xFF) * 30) / 100);
  }
  const std::vector<KrtDrawOp> extra = ExtraOps(op, shift, prclExtra);
  RECTL area{op.rect.left - shift.x, op.rect.top - shift.y, op.rect.right - shift.x, op.rect.bottom - shift.y};
  // Grows the area to take in the bars, which may reach beyond the text's rectangle and would be
  // cut from the temporary bitmap otherwise.
  for (const KrtDrawOp& bar : extra) {
    area.left = std::min(area.left, bar.rect.left - shift.x);
    area.top = std::min(area.top, bar.rect.top - shift.y);
    area.right = std::max(area.right, bar.rect.right - shift.x);
    area.bottom = std::max(area.bottom, bar.rect.bottom - shift.y);
  }
  // The glyphs, then the rectangles, into a bitmap at an offset.
  auto draw = [&](SURFOBJ* target, POINTL at, const RECTL* clip) {
    if (!KrtEngDrawOp(target, op, at, clip)) return FALSE;
    for (const KrtDrawOp& bar : extra)
      if (!KrtEngDrawOp(target, bar, at, clip)) return FALSE;
    return TRUE;
  };
  RECTL lim{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
  // Only the clip's bounding box narrows the limits; on a device surface the clip object itself is
  // passed on to the driver with the copy.
  if (pco && pco->iDComplexity != DC_TRIVIAL) {
    lim.left = std::max(lim.left, pco->rclBounds.left);
    lim.top = std::max(lim.top, pco->rclBounds.top);
    lim.right = std::min(lim.right, pco->rclBounds.right);
    lim.bottom = std::min(lim.bottom, pco->rclBounds.bottom);
  }
  // The engine's own text, into the bitmap itself.
  if (pso->pvScan0) return draw(pso, shift, &lim);
  // A device surface takes it as a bitmap through the driver's DrvCopyBits.
  if (pso->iType != STYPE_DEVICE || pso->hdev == nullptr || !(KrtEngSurfaceHooks(pso->hsurf) & HOOK_COPYBITS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto copy = KRT_DDI_FN(reinterpret_cast<KRT_DDI_PDEV*>(pso->hdev)->driver, DrvCopyBits);
  if (copy == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Clears the low three bits, so a left edge of 13 becomes 8. The area may thus begin up to 7
  // pixels before the limit.
  area.left = std::max(area.left, lim.left) & ~LONG{7};  // byte-aligned on the page, as the printer's images are
  area.top = std::max(area.top, lim.top);
  area.right = std::min(area.right, lim.right);
  area.bottom = std::min(area.bottom, lim.bottom);
  // Nothing would show, which counts as success and not as an error.
  if (area.left >= area.right || area.top >= area.bottom) return TRUE;
  HBITMAP bm = EngCreateBitmap(SIZEL{area.right - area.left, area.bottom - area.top}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  if (bm == nullptr) return FALSE;
  SURFOBJ* tmp = EngLockSurface(reinterpret_cast<HSURF>(bm));
  // Sets the background of the new bitmap before any glyph is drawn, since the whole rectangle is
  // copied to the device.
  BOOL ok = tmp != nullptr && EngEraseSurface(tmp, nullptr, 1);
  // The offset puts the area's corner at the bitmap's origin: with a shift of 100 and a left edge
  // of 8, page column 108 lands in column 0. No clip is passed, as the bitmap is already cut to
  // size.
  ok = ok && draw(tmp, POINTL{shift.x + area.left, shift.y + area.top}, nullptr);
  if (ok) {
    POINTL src{0, 0};
    ok = copy(pso, tmp, pco, nullptr, &area, &src);
  }
  // Reached on success and on failure alike, so the temporary bitmap does not outlive the call. It
  // is unlocked before it is deleted.
  if (tmp) EngUnlockSurface(tmp);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  return ok;
}

}  // namespace
