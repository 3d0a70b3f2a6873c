// Barcode fonts: recognition, runs and their classes, the font layout and
// the widths of the cells.
#include "nt351/render/core/barcode.h"

#include <cstring>
#include <iterator>

#include "nt351/render/core/fontxform.h"
#include "nt351/render/core/lineattr.h"
#include "settings/qvcommon.h"

namespace {

// Turns text set in a barcode font into the glyph strings that print its bars and its readable
// line. QVBARCheckFont comes first, as it fills the record with the face, size, angle, glyph table
// and cell width that the rest reads. QVBARSplitRuns then cuts a glyph string into runs,
// QVBARCheckCount judges a run and leaves notes in the record's scratch, and QVBARChange feeds the
// run to the routine of its symbology, one glyph at a time. QVBARCharWidths goes last, since it
// needs the finished strings and their counts.
enum Group { kNone, kEanUpc, kCode39, kCode128, kItf, kNw7, kPostal };

Group GroupOf(WORD face) {
  switch (face) {
    case 500: case 501: case 502: case 503: case 518: case 519: case 520: case 521: return kEanUpc;
    case 504: case 505: case 506: case 507: return kCode39;
    case 508: return kCode128;
    case 509: case 510: case 511: case 512: return kItf;
    case 513: case 514: case 515: case 516: case 522: case 523: case 524: case 525: return kNw7;
    case 517: return kPostal;
    default: return kNone;
  }
}

bool IsFace(WORD face) { return face >= QV_BAR_FIRST_FACE && face <= QV_BAR_LAST_FACE; }

// Consecutive character codes first..last on consecutive glyphs from glyph.
struct CodeRange {
  // The glyph belongs to the first code and the others follow in step, so code c gets glyph + (c -
  // first): under {48, 57, 3}, code 53 gets 3 + 5 = 8.
  BYTE first, last, glyph;
};

// Codes above 126 name printed shapes, not characters, which is how one digit gets several glyphs:
// here the digit 4 is glyph 7 at code 52, glyph 22 at 134 and glyph 32 at 170. The functions that
// choose a code return these same numbers, so a range moved here must move there too.
const CodeRange kEanUpcMap[] = {{48, 57, 3},     {130, 139, 18},  {154, 154, 15},  {155, 155, 16},
                                {156, 156, 17},  {166, 175, 28},  {176, 182, 38},  {184, 186, 45},
                                {192, 201, 48},  {208, 217, 58},  {224, 233, 70},  {240, 249, 80}};
const CodeRange kCode39Map[] = {
    {95, 95, 3},     {36, 36, 4},     {37, 37, 5},     {43, 43, 6},     {45, 45, 7},     {46, 46, 8},
    {47, 47, 9},     {48, 57, 10},    {65, 90, 20},    {130, 130, 48},  {132, 132, 49},  {133, 133, 50},
    {140, 140, 51},  {139, 139, 52},  {189, 189, 53},  {190, 190, 54},  {191, 191, 55},  {134, 138, 56},
    {149, 153, 61},  {161, 164, 66},  {166, 182, 70},  {184, 188, 87},  {192, 192, 94},  {196, 196, 95},
    {197, 197, 96},  {203, 203, 97},  {205, 205, 98},  {206, 206, 99},  {207, 207, 100}, {208, 217, 101},
    {225, 250, 111}};
// The codes have gaps but the symbol glyphs do not: through Code128Bar, symbol value v lands on
// glyph 100 + v, so value 18 gives code 161 and glyph 118.
const CodeRange kCode128Map[] = {{32, 126, 3},    {130, 134, 100}, {135, 139, 113}, {140, 140, 139},
                                 {145, 145, 10},  {146, 146, 10},  {147, 147, 5},  {148, 148, 5},   {149, 156, 105}, {161, 164, 118},
                                 {165, 165, 63},  {166, 182, 122}, {184, 250, 140}};
// Through ItfPair, the digit pair v lands on glyph 15 + v, pair 99 being glyph 114. The start and
// stop bars, codes 253 and 254, follow at 115 and 116.
const CodeRange kItfMap[] = {{48, 57, 3},     {130, 140, 15},  {149, 156, 26},  {159, 159, 34},
                             {161, 164, 35},  {166, 182, 39},  {184, 239, 56},  {240, 249, 119},
                             {250, 254, 112}};
const CodeRange kNw7Map[] = {{36, 36, 3},     {43, 43, 4},     {45, 45, 5},     {46, 46, 6},     {47, 47, 7},
                             {48, 58, 8},     {65, 68, 19},    {164, 164, 25},  {171, 171, 26},  {173, 173, 27},
                             {174, 174, 28},  {175, 175, 29},  {176, 182, 30},  {184, 187, 37},  {193, 196, 41},
                             {212, 212, 47},  {219, 219, 48},  {221, 221, 49},  {222, 222, 50},  {223, 223, 51},
                             {224, 234, 52},  {241, 244, 63}};
const CodeRange kPostalMap[] = {{45, 45, 3},     {48, 57, 4},     {65, 90, 14},
                                {192, 201, 42},  {205, 205, 52},  {208, 217, 53}};

// The character classes as code ranges; each is tested as the interval of
// the glyphs of its first and last character.
struct Codes {
  BYTE first, last;
};
const Codes kDigits[] = {{'0', '9'}};
const Codes kCode39Class[] = {{'0', '9'}, {'A', 'Z'}, {'-', '-'}, {'.', '.'}, {'_', '_'},
                              {'$', '$'}, {'/', '/'}, {'+', '+'}, {'%', '%'}};
const Codes kCode128Class[] = {{32, 126}};
const Codes kNw7Class[] = {{'0', '9'}, {'-', '-'}, {'.', '.'}, {'$', '$'}, {'/', '/'},
                           {'+', '+'}, {':', ':'}, {'A', 'D'}};
const Codes kPostalClass[] = {{'0', '9'}, {'A', 'Z'}, {'-', '-'}};

// Comparing glyph intervals works because the characters inside one range also have consecutive
// glyphs. A range whose characters were spread over the glyphs would let strangers in.
template <size_t N>
bool InCodes(const QVBARREC* rec, HGLYPH hg, const Codes (&codes)[N]) {
  for (const Codes& c : codes)
    if (hg >= rec->glyphTable[c.first] && hg <= rec->glyphTable[c.last]) return true;
  return false;
}

// The glyph of one character code, or of a range of them.
bool Is(const QVBARREC* rec, HGLYPH hg, BYTE c) { return hg == rec->glyphTable[c]; }
bool IsIn(const QVBARREC* rec, HGLYPH hg, BYTE first, BYTE last) {
  return hg >= rec->glyphTable[first] && hg <= rec->glyphTable[last];
}
bool IsDigit(const QVBARREC* rec, HGLYPH hg) { return IsIn(rec, hg, '0', '9'); }
bool IsLetter(const QVBARREC* rec, HGLYPH hg) { return IsIn(rec, hg, 'A', 'Z'); }

// Computes v * num / den rounded to nearest. The product is formed in 32 bits, which is enough for
// a full 16-bit size: 65535 * 2640 is 173,012,400.
LONG Round(LONG v, LONG num, LONG den) {
  return static_cast<LONG>(QVuldiv(static_cast<ULONG>(v) * static_cast<ULONG>(num), static_cast<ULONG>(den)));
}

// The advance factor of a face, per 1024 em units.
LONG AdvanceFactor(const QVBARREC* rec, HGLYPH hg) {
  switch (rec->faceId) {
    case 500: case 520: return 172;
    case 501: return 248;
    case 502: case 521: return 120;
    case 503: return 200;
    case 504: return 552;
    case 505: return 404;
    case 506: return 592;
    case 507: return 432;
    case 508: return IsDigit(rec, hg) ? 234 : 468;
    case 509: return 296;
    case 510: return 212;
    case 511: return 336;
    case 512: return 240;
    case 513: case 522: return 440;
    case 514: case 523: return 320;
    case 515: case 524: return 476;
    case 516: case 525: return 348;
    case 517: return IsLetter(rec, hg) ? 2640 : 1320;
    case 518: return 132;
    case 519: return 144;
    default: return 0;
  }
}

// Accepts the letters A to D at the two ends of the run alone and notes them in scratch as start +
// 10 * stop, a missing letter being 0. "A12B" leaves 1 + 20 = 21, which QVBARNW7 takes apart
// again. The caller must have cleared scratch, because a stop letter is added to it.
INT CheckNw7(QVBARREC* rec, const GLYPHPOS* run, LONG n) {
  for (LONG i = 0; i < n; ++i) {
    const HGLYPH hg = run[i].hg;
    if (IsDigit(rec, hg) || Is(rec, hg, '-') || Is(rec, hg, '.') || Is(rec, hg, '$') || Is(rec, hg, '/') ||
        Is(rec, hg, '+') || Is(rec, hg, ':'))
      continue;
    if (!IsIn(rec, hg, 'A', 'D')) return QV_BAR_TEXT;
    const INT number = static_cast<INT>(hg - QVBARGlyphOf(rec, 'A')) + 1;
    if (i == 0)
      rec->scratch = number;
    else if (i == n - 1)
      rec->scratch += 10 * number;
    else
      return QV_BAR_TEXT;
  }
  return QV_BAR_BARCODE;
}

INT CheckPostal(const QVBARREC* rec, const GLYPHPOS* run, LONG n) {
  // k is the index at which the postal number ends: 6 for seven plain digits, 7 if a hyphen stands
  // at index 3.
  LONG k = n > 3 && Is(rec, run[3].hg, '-') ? 7 : 6;
  bool hyphen = false;
  // A hyphen between the postal number and the rest belongs to the first part. In "123-4567-8" k
  // goes from 7 to 8, and the flag keeps a second hyphen from following directly.
  if (k + 1 < n && Is(rec, run[k + 1].hg, '-')) {
    ++k;
    hyphen = true;
  }
  LONG marks = 0;
  for (LONG i = 0; i < n; ++i) {
    const HGLYPH hg = run[i].hg;
    if (i <= k) {
      if (IsDigit(rec, hg)) {
        ++marks;
        continue;
      }
      const bool allowed = Is(rec, hg, '-') && ((i == 3 && (k == 7 || k == 8)) || (i == 7 && k == 7) ||
                                                (i == 8 && k == 8));
      if (!allowed) return QV_BAR_TEXT;
      continue;
    }
    // Behind the postal number letters are allowed as well, and hyphens as long as two do not
    // stand side by side.
    if (IsDigit(rec, hg) || IsLetter(rec, hg)) {
      ++marks;
      hyphen = false;
    } else if (Is(rec, hg, '-') && !hyphen) {
      hyphen = true;
    } else {
      return QV_BAR_TEXT;
    }
  }
  // marks counts digits and letters without hyphens, so a run too short for a seven-digit postal
  // number stays text.
  return marks >= 7 ? QV_BAR_BARCODE : QV_BAR_TEXT;
}

}  // namespace

ULONG QVuldiv(ULONG a, ULONG b) {
  // A zero divisor gives 0 instead of a fault.
  if (b == 0) return 0;
  const ULONG q = a / b, r = a % b;
  // A remainder of half the divisor or more rounds up: 7 / 2 leaves remainder 1 and gives 4. The
  // doubling is done in 64 bits because 2 * r can exceed 32.
  return 2ull * r >= b ? q + 1 : q;
}

// Copies exactly n bytes and adds no terminator. A count of zero or less copies nothing, and the
// two areas must not overlap.
void QVStrcpyn(BYTE* dst, const BYTE* src, INT n) {
  if (n > 0) std::memcpy(dst, src, static_cast<size_t>(n));
}

// The face number doubles as the id of the string resource that holds the face's name, so a match
// gives the face directly. A hook may stand in for LoadStringW.
WORD QVBARFaceOf(HINSTANCE module, LPCWSTR name, const QVBARHOOKS* hooks) {
  auto load = hooks && hooks->loadString ? hooks->loadString : LoadStringW;
  for (WORD id = QV_BAR_FIRST_FACE; id <= QV_BAR_LAST_FACE; ++id) {
    WCHAR buffer[QV_BAR_NAME_CHARS] = {};
    // The first string that cannot be loaded ends the search, so the resource ids must run without
    // a gap.
    if (load(module, id, buffer, QV_BAR_NAME_CHARS) == 0) return 0;
    if (QVWStrcmp(buffer, name) == 0) return id;
  }
  return 0;
}

WORD QVBARFamilyFace(HINSTANCE module, const IFIMETRICS* pifi, const QVBARHOOKS* hooks) {
  if (pifi == nullptr || pifi->dpwszFamilyName == 0) return 0;
  // dpwszFamilyName is a byte offset from the start of the structure, not a pointer.
  const auto* family =
      reinterpret_cast<LPCWSTR>(reinterpret_cast<const BYTE*>(pifi) + pifi->dpwszFamilyName);
  // The prefix test turns ordinary fonts away before a string resource has to be loaded.
  if (QVWStrncmp(family, reinterpret_cast<LPCWSTR>(QV_BAR_NAME_PREFIX), 5) != 0) return 0;
  return QVBARFaceOf(module, family, hooks);
}

WORD QVBAREmSize(XFORMOBJ* pxo, const IFIMETRICS* pifi) {
  const LONG len = QVXformFixLength(pxo, 0, pifi->fwdUnitsPerEm);
  // The length comes in sixteenths and is rounded up: 1600 gives 100 and 1601 gives 101. The clamp
  // below keeps the result from wrapping in a WORD.
  const LONG em = (len + 15) >> 4;
  return static_cast<WORD>(em < 0 ? 0 : (em > 0xFFFF ? 0xFFFF : em));
}

// The factor 720 is 72 points times ten, so with dots per inch the result is in tenths of a point:
// an em of 500 at 600 gives 600, or 60 points. Without a usable resolution it is -1, which
// QVBARSizeCheck refuses.
LONG QVBARPointSize(const QVPAGEGEOM* geom, const QVBARREC* rec) {
  const LONG res = geom->xRes >> geom->resShift;
  return res > 0 ? Round(rec->emSize, 720, res) : -1;
}

// Limits in tenths of a point, both inclusive. A most of 0 means there is no upper limit; face 517
// is the one that has one.
void QVBARSizeRange(WORD face, LONG* least, LONG* most) {
  *most = 0;
  switch (face) {
    case 500: case 520: *least = 519; break;
    case 501: case 503: case 505: case 507: case 510: case 512: case 514: case 516: case 523: case 525:
      *least = 359;
      break;
    case 502: case 518: case 519: case 521: *least = 599; break;
    case 517:
      *least = 79;
      *most = 115;
      break;
    default: *least = 259; break;
  }
}

INT QVBARSizeCheck(const QVPAGEGEOM* geom, const QVBARREC* rec) {
  // A number outside the barcode faces has no limits to break and passes.
  if (!IsFace(rec->faceId)) return 1;
  const LONG size = QVBARPointSize(geom, rec);
  if (size < 0) return 0;
  LONG least = 0, most = 0;
  QVBARSizeRange(rec->faceId, &least, &most);
  return size >= least && (most == 0 || size <= most) ? 1 : 0;
}

// The em size has to be set already. With an em of 1024 the advance equals the factor, such as 172
// for face 500.
LONG QVBARScreenWidths(const QVBARREC* rec, const GLYPHPOS* gp) {
  return Round(rec->emSize, AdvanceFactor(rec, gp->hg), 1024);
}

// Tells whether a glyph starts where the one before it ends, looking along the direction of the
// text. The first glyph has no predecessor and passes.
INT QVBARLineCheck(const QVBARREC* rec, const GLYPHPOS* pgp, INT index) {
  if (index <= 0) return 1;
  const POINTL p = pgp[index - 1].ptl;
  const LONG w = QVBARScreenWidths(rec, &pgp[index - 1]);
  POINTL e = p;
  // Angles are in tenths of a degree and y grows downwards, so text at 900 runs towards smaller y.
  switch (rec->angle) {
    case 0: e.x += w; break;
    case 900: e.y -= w; break;
    case 1800: e.x -= w; break;
    default: e.y += w; break;
  }
  const POINTL q = pgp[index].ptl;
  const LONG dx = q.x - e.x, dy = q.y - e.y;
  // Two units of play absorb rounding in the positions: after a glyph at x = 100 with width 40,
  // the next may start from 138 to 142.
  return dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2 ? 1 : 0;
}

INT QVBARInClass(const QVBARREC* rec, HGLYPH hg) {
  switch (GroupOf(rec->faceId)) {
    case kEanUpc: case kItf: return InCodes(rec, hg, kDigits);
    case kCode39: return InCodes(rec, hg, kCode39Class);
    case kCode128: return InCodes(rec, hg, kCode128Class);
    case kNw7: return InCodes(rec, hg, kNw7Class);
    case kPostal: return InCodes(rec, hg, kPostalClass);
    default: return 0;
  }
}

// Writes one entry per stretch: the length of a run, or 0 for a single glyph outside the class.
// Three digits, a foreign glyph and two digits give 3, 0, 2. An entry covers at least one glyph,
// so runs needs room for at most count entries. Their number is not returned; it follows from
// adding up the glyphs they cover.
INT QVBARSplitRuns(const QVBARREC* rec, const GLYPHPOS* pgp, ULONG count, LONG* runs) {
  LONG r = 0;
  ULONG at = 0;
  bool candidate = false;
  const auto put = [&](LONG v) {
    runs[at++] = v;
    if (v > 0) candidate = true;
  };
  for (ULONG i = 0; i < count; ++i) {
    if (!QVBARInClass(rec, pgp[i].hg)) {
      if (r > 0) put(r);
      put(0);
      r = 0;
    } else if (QVBARLineCheck(rec, pgp, static_cast<INT>(i)) == 1) {
      ++r;
    } else {
      // A glyph that is set apart closes the run before it and is itself the first of the next
      // one, hence 1 and not 0.
      if (r > 0) put(r);
      r = 1;
    }
  }
  if (r > 0) put(r);
  return candidate ? 1 : 0;
}

// Judges one entry of QVBARSplitRuns. It must run before QVBARChange for the same run, since the
// conversions of face 519 and of NW-7 read the scratch value left here.
INT QVBARCheckCount(QVBARREC* rec, const LONG* entry, const GLYPHPOS* run) {
  rec->scratch = 0;
  rec->sum1 = rec->sum3 = 0;
  const LONG n = *entry;
  if (n < 1) return QV_BAR_NOT_CLASS;
  if (!IsFace(rec->faceId)) return QV_BAR_BARCODE;
  const LONG takes = QVBARTakes(rec->faceId);
  if (takes > 0) {
    if (n != takes) return QV_BAR_TEXT;
    // The sixth digit of UPC-E tells how the short number expands; QVBARCheckUPCEToUPCA picks its
    // weights by it.
    if (rec->faceId == 519) rec->scratch = static_cast<INT>(run[5].hg) - QVBARGlyphOf(rec, '0');
    return QV_BAR_BARCODE;
  }
  if (rec->faceId == 517) return CheckPostal(rec, run, n);
  if (GroupOf(rec->faceId) == kNw7) return CheckNw7(rec, run, n);
  return QV_BAR_BARCODE;
}

// The number of data digits a face needs, without the check digit that the conversion adds. 0
// means the length is not fixed.
LONG QVBARTakes(WORD face) {
  switch (face) {
    case 500: case 501: case 520: return 7;
    case 502: case 503: case 521: return 12;
    case 518: return 11;
    case 519: return 6;
    default: return 0;
  }
}

// The steps build on each other: the size check needs the em size and face, and the widths and
// glyph table need the face. On a 0 return the record may be partly filled and must not be used
// for a barcode.
INT QVBARCheckFont(HINSTANCE module, const QVPAGEGEOM* geom, const IFIMETRICS* pifi, XFORMOBJ* pxo,
                   QVBARREC* rec, const QVBARHOOKS* hooks) {
  rec->barStep = 1;
  if (pxo == nullptr) return 0;
  const WORD face = QVBARFamilyFace(module, pifi, hooks);
  if (face == 0) return 0;
  rec->emSize = QVBAREmSize(pxo, pifi);
  rec->faceId = face;
  if (!QVBARSizeCheck(geom, rec)) return 0;
  rec->angle = QVGetOrientation(pxo);
  // Only quarter turns can be used, because QVBARLineCheck follows the text along one axis.
  if (rec->angle % 900 != 0) return 0;
  QVBARGlyphToChar(rec);
  QVBARFontWidths(rec);
  return 1;
}

void QVBARGlyphToChar(QVBARREC* rec) {
  // Glyph 1 stands for "no glyph" from here on. QVBARCharOf refuses it and QVBARScreenToBar
  // returns it where nothing fits.
  std::memset(rec->glyphTable, 1, sizeof rec->glyphTable);
  const CodeRange* map = nullptr;
  size_t n = 0;
  switch (GroupOf(rec->faceId)) {
    case kEanUpc: map = kEanUpcMap; n = std::size(kEanUpcMap); break;
    case kCode39: map = kCode39Map; n = std::size(kCode39Map); break;
    case kCode128: map = kCode128Map; n = std::size(kCode128Map); break;
    case kItf: map = kItfMap; n = std::size(kItfMap); break;
    case kNw7: map = kNw7Map; n = std::size(kNw7Map); break;
    case kPostal: map = kPostalMap; n = std::size(kPostalMap); break;
    default: return;
  }
  for (size_t i = 0; i < n; ++i)
    for (INT c = map[i].first; c <= map[i].last; ++c)
      rec->glyphTable[c] = static_cast<BYTE>(map[i].glyph + (c - map[i].first));
}

// Searches the table backwards for the printable character of a glyph. Glyph 1 is refused, as it
// would match the first unassigned code; -1 means no character.
INT QVBARCharOf(const QVBARREC* rec, INT glyph) {
  for (INT c = 32; c <= 126; ++c)
    if (rec->glyphTable[c] == glyph && glyph != 1) return c;
  return -1;
}

namespace {

const BYTE kNoCode = 0;  // no role: glyph table entry 0 stays glyph 1

// The codes skip 183, so the B bars split after 6: digit 6 is 182 and digit 7 is 184.
BYTE BBar(INT d) { return static_cast<BYTE>(d <= 6 ? 176 + d : 184 + (d - 7)); }

// The position p is barCount, counted from 1, so callers must raise barCount to the slot being
// filled before they ask. The same digit gives another shape in another slot: in face 500, a 4 is
// code 134 in slot 3 and code 170 in slot 8.
BYTE EanUpcCode(INT glyph, const QVBARREC* rec, INT mode) {
  const INT p = rec->barCount;
  const WORD face = rec->faceId;
  if (face == 519 && mode == QV_BAR_MODE_ALT) {
    // Here the argument is an A bar already put out, not a typed digit. QVBARUPCE uses this to
    // swap it for the B bar of the same digit.
    const INT d = glyph - rec->glyphTable[130];
    return d >= 0 && d <= 9 ? BBar(d) : kNoCode;
  }
  const INT d = glyph - QVBARGlyphOf(rec, '0');
  const bool digit = d >= 0 && d <= 9;
  if (mode == QV_BAR_MODE_TEXT) {
    if (!digit) return kNoCode;
    if (face == 518 && (p < 2 || p > 16)) return static_cast<BYTE>(240 + d);
    if (face == 519) {
      // The first slot shows the number system, which is 0 whatever digit is passed.
      if (p == 1) return 240;
      return static_cast<BYTE>(p <= 9 ? 224 + d : 240 + d);
    }
    return static_cast<BYTE>(224 + d);
  }
  if (mode != QV_BAR_MODE_BAR) return kNoCode;
  // Guards and spaces take no digit.
  switch (face) {
    case 518:
      if (p == 1) return 32;
      if (p == 2 || p == 16) return 154;
      if (p == 9) return 156;
      break;
    case 519:
      if (p == 1) return 32;
      if (p == 2) return 154;
      if (p == 9) return 155;
      break;
    case 502: case 503: case 521:
      if (p == 1) return 32;
      break;
    default: break;
  }
  if (!digit) return kNoCode;
  switch (face) {
    case 500: case 501: case 520:
      if (p >= 2 && p <= 5) return static_cast<BYTE>(130 + d);
      if (p >= 6 && p <= 10) return static_cast<BYTE>(166 + d);
      return kNoCode;
    case 502: case 503: case 521:
      // scratch holds a single bit that QVBARJAN13 moves right digit by digit. If parity has that
      // bit set, the digit takes its B bar, otherwise its A bar.
      if (p >= 2 && p <= 8) return (rec->parity & static_cast<DWORD>(rec->scratch)) ? BBar(d) : static_cast<BYTE>(130 + d);
      if (p >= 9 && p <= 15) return static_cast<BYTE>(166 + d);
      return kNoCode;
    case 518:
      if (p == 3) return static_cast<BYTE>(192 + d);
      if (p >= 4 && p <= 8) return static_cast<BYTE>(130 + d);
      if (p >= 10 && p <= 14) return static_cast<BYTE>(166 + d);
      if (p == 15) return static_cast<BYTE>(208 + d);
      return kNoCode;
    case 519: return p >= 3 && p <= 8 ? static_cast<BYTE>(130 + d) : kNoCode;
    default: return kNoCode;
  }
}

// Code 39: the characters in check-value order, their bars and texts.
const char kCode39Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-._$/+%";

BYTE Code39Bar(INT c) {
  switch (c) {
    case '_': return 130;
    case '$': return 132;
    case '%': return 133;
    case '+': return 139;
    case '-': return 189;
    case '.': return 190;
    case '/': return 191;
    default: break;
  }
  if (c >= '0' && c <= '4') return static_cast<BYTE>(134 + c - '0');
  if (c >= '5' && c <= '9') return static_cast<BYTE>(149 + c - '5');
  if (c >= 'A' && c <= 'D') return static_cast<BYTE>(161 + c - 'A');
  if (c >= 'E' && c <= 'U') return static_cast<BYTE>(166 + c - 'E');
  if (c >= 'V' && c <= 'Z') return static_cast<BYTE>(184 + c - 'V');
  return kNoCode;
}

BYTE Code39Text(INT c) {
  switch (c) {
    case '_': return 192;
    case '$': return 196;
    case '%': return 197;
    case '+': return 203;
    case '-': return 205;
    case '.': return 206;
    case '/': return 207;
    default: break;
  }
  if (c >= '0' && c <= '9') return static_cast<BYTE>(208 + c - '0');
  if (c >= 'A' && c <= 'Z') return static_cast<BYTE>(225 + c - 'A');
  return kNoCode;
}

// Code 128 symbol values 0 to 106 (the starts and the stop last).
BYTE Code128Bar(INT v) {
  // The split into ranges follows the gaps in the code numbers: value 12 is code 156, but 13 goes
  // back to 135.
  if (v < 0) return kNoCode;
  if (v <= 4) return static_cast<BYTE>(130 + v);
  if (v <= 12) return static_cast<BYTE>(149 + v - 5);
  if (v <= 17) return static_cast<BYTE>(135 + v - 13);
  if (v <= 21) return static_cast<BYTE>(161 + v - 18);
  if (v <= 38) return static_cast<BYTE>(166 + v - 22);
  if (v == 39) return 140;
  if (v <= 106) return static_cast<BYTE>(184 + v - 40);
  return kNoCode;
}

// Takes two digits as one number from 0 to 99: the pair 42 gives 184 + 42 - 41 = 185. Other values
// give no code.
BYTE ItfPair(INT v) {
  if (v < 0) return kNoCode;
  if (v <= 10) return static_cast<BYTE>(130 + v);
  if (v <= 18) return static_cast<BYTE>(149 + v - 11);
  if (v == 19) return 159;
  if (v <= 23) return static_cast<BYTE>(161 + v - 20);
  if (v <= 40) return static_cast<BYTE>(166 + v - 24);
  if (v <= 96) return static_cast<BYTE>(184 + v - 41);
  if (v <= 99) return static_cast<BYTE>(250 + v - 97);
  return kNoCode;
}

// NW-7: the characters in check-value order.
const char kNw7Chars[] = "0123456789-$:/.+ABCD";

BYTE Nw7Bar(INT c) {
  switch (c) {
    case '$': return 164;
    case '+': return 171;
    case '-': return 173;
    case '.': return 174;
    case '/': return 175;
    case ':': return 187;
    default: break;
  }
  if (c >= '0' && c <= '6') return static_cast<BYTE>(176 + c - '0');
  if (c >= '7' && c <= '9') return static_cast<BYTE>(184 + c - '7');
  if (c >= 'A' && c <= 'D') return static_cast<BYTE>(193 + c - 'A');
  return kNoCode;
}

BYTE Nw7Text(INT c) {
  switch (c) {
    case '$': return 212;
    case '+': return 219;
    case '-': return 221;
    case '.': return 222;
    case '/': return 223;
    case ':': return 234;
    default: break;
  }
  if (c >= '0' && c <= '9') return static_cast<BYTE>(224 + c - '0');
  if (c >= 'A' && c <= 'D') return static_cast<BYTE>(241 + c - 'A');
  return kNoCode;
}

// The way back from a check value to its character. The -1 for a value out of range falls through
// the bar and text functions to kNoCode.
INT ValueChar(const char* chars, INT n, INT v) { return v >= 0 && v < n ? chars[v] : -1; }

// In ALT mode the argument is a check value from 0 to 18: digits, then the hyphen, then eight
// control bars. In BAR mode it is a glyph.
BYTE PostalCode(INT arg, const QVBARREC* rec, INT mode) {
  if (mode == QV_BAR_MODE_ALT) {
    if (arg >= 0 && arg <= 9) return static_cast<BYTE>(208 + arg);
    if (arg == 10) return 205;
    if (arg >= 11 && arg <= 18) return static_cast<BYTE>(192 + arg - 11);
    return kNoCode;
  }
  if (mode != QV_BAR_MODE_BAR) return kNoCode;
  const INT c = QVBARCharOf(rec, arg);
  if (c >= '0' && c <= '9') return static_cast<BYTE>(208 + c - '0');
  if (c == '-') return 205;
  // A letter keeps just its place within its group of ten here, so "C", "M" and "W" share the bar
  // of 2. QVBARPOST puts a control bar in front to tell them apart.
  if (c >= 'A' && c <= 'Z') return static_cast<BYTE>(208 + (c - 'A') % 10);
  return kNoCode;
}

}  // namespace

// What arg means depends on the mode: mostly a glyph, but a check value in the two CHECK modes and
// in ALT mode of the postal face. For digit pairs in BAR mode arg is ignored and barCode supplies
// both glyphs.
BYTE QVBARScreenToBar(INT arg, const QVBARREC* rec, INT mode, const BYTE barCode[2]) {
  BYTE code = kNoCode;
  switch (GroupOf(rec->faceId)) {
    case kEanUpc: code = EanUpcCode(arg, rec, mode); break;
    case kCode39: {
      const INT n = static_cast<INT>(sizeof kCode39Chars - 1);
      // The comparison relies on the CHECK modes being numbered above the modes that take a glyph.
      const INT c = mode >= QV_BAR_MODE_CHECK_BAR ? ValueChar(kCode39Chars, n, arg) : QVBARCharOf(rec, arg);
      if (mode == QV_BAR_MODE_BAR || mode == QV_BAR_MODE_CHECK_BAR) code = Code39Bar(c);
      if (mode == QV_BAR_MODE_ALT || mode == QV_BAR_MODE_CHECK_TEXT) code = Code39Text(c);
      break;
    }
    case kCode128:
      if (mode == QV_BAR_MODE_BAR) {
        const INT c = QVBARCharOf(rec, arg);
        // In code set B the symbol value is the character code less 32, so "A" is 33.
        if (c >= 32) code = Code128Bar(c - 32);
      } else if (mode == QV_BAR_MODE_CHECK_BAR) {
        code = Code128Bar(arg);
      }
      break;
    case kItf:
      if (mode == QV_BAR_MODE_BAR && barCode) {
        const INT hi = barCode[0] - QVBARGlyphOf(rec, '0'), lo = barCode[1] - QVBARGlyphOf(rec, '0');
        if (hi >= 0 && hi <= 9 && lo >= 0 && lo <= 9) code = ItfPair(10 * hi + lo);
      }
      if (mode == QV_BAR_MODE_ALT) {
        const INT d = arg - QVBARGlyphOf(rec, '0');
        if (d >= 0 && d <= 9) code = static_cast<BYTE>(240 + d);
      }
      break;
    case kNw7: {
      const INT n = static_cast<INT>(sizeof kNw7Chars - 1);
      const INT c = mode >= QV_BAR_MODE_CHECK_BAR ? ValueChar(kNw7Chars, n, arg) : QVBARCharOf(rec, arg);
      if (mode == QV_BAR_MODE_BAR || mode == QV_BAR_MODE_CHECK_BAR) code = Nw7Bar(c);
      if (mode == QV_BAR_MODE_ALT || mode == QV_BAR_MODE_CHECK_TEXT) code = Nw7Text(c);
      break;
    }
    case kPostal: code = PostalCode(arg, rec, mode); break;
    default: break;
  }
  // A missing role becomes glyph 1, the same value that unassigned table entries hold.
  return code == kNoCode ? 1 : rec->glyphTable[code];
}

// Gives what a glyph adds to the check sum of its symbology. For Code 128 the glyph must be a bar
// already converted, whereas Code 39, NW-7 and the postal face expect the typed character.
INT QVBARCheckChar(INT glyph, const QVBARREC* rec) {
  const INT d = glyph - QVBARGlyphOf(rec, '0');
  const bool digit = d >= 0 && d <= 9;
  switch (GroupOf(rec->faceId)) {
    case kEanUpc: return digit ? d : glyph;
    case kItf: return rec->faceId - 500;
    case kCode39: {
      const INT c = QVBARCharOf(rec, glyph);
      for (INT v = 0; kCode39Chars[v]; ++v)
        if (kCode39Chars[v] == c) return v;
      return 0;
    }
    case kNw7: {
      const INT c = QVBARCharOf(rec, glyph);
      for (INT v = 0; kNw7Chars[v]; ++v)
        if (kNw7Chars[v] == c) return v;
      return 0;
    }
    case kCode128:
      // The search ends at 105, so the stop bar has no value. Glyph 142 gives 42.
      for (INT v = 0; v <= 105; ++v)
        if (Code128Bar(v) != kNoCode && rec->glyphTable[Code128Bar(v)] == glyph) return v;
      return 0;
    case kPostal: {
      const INT c = QVBARCharOf(rec, glyph);
      if (digit) return d;
      if (c == '-') return 10;
      // A letter whose control bar fills the last data slot counts its
      // control bar alone.
      const bool lastSlot = rec->barCount == 21;
      // Control bar and digit bar are added in one go: "C" is 11 + 2 = 13.
      if (c >= 'A' && c <= 'J') return lastSlot ? 11 : 11 + (c - 'A');
      if (c >= 'K' && c <= 'T') return lastSlot ? 12 : 12 + (c - 'K');
      if (c >= 'U' && c <= 'Z') return lastSlot ? 13 : 13 + (c - 'U');
      return 0;
    }
    default: return 0;
  }
}

// The outer remainder turns a 10 into 0. For 1234567 the sums are 16 and 12, 3 * 16 + 12 = 60, and
// the check digit is 0.
INT QVBARMod10(const QVBARREC* rec) { return (10 - (3 * rec->sum3 + rec->sum1) % 10) % 10; }

// Builds eleven slots from seven digits: guard, four digits, centre, three digits, check digit,
// guard. n counts the glyphs left including this one; the first call resets the record and the
// seventh digit closes the string, so the calls must come in order.
void QVBARJAN8(INT n, QVBARREC* rec, const BYTE* glyph, BYTE* bars, BYTE* text) {
  const BYTE space = rec->glyphTable[32], guard = rec->glyphTable[154], centre = rec->glyphTable[156];
  if (n == rec->runLength) {
    rec->barCount = 0;
    rec->sum1 = rec->sum3 = 0;
    bars[0] = guard;
    text[0] = space;
    rec->barCount = 1;
  }
  const INT d = *glyph - QVBARGlyphOf(rec, '0');
  if (d < 0 || d > 9) return;
  // With seven digits the first arrives with n = 7, so odd counts carry weight 3.
  if (n % 2) rec->sum3 = static_cast<WORD>(rec->sum3 + d);
  else rec->sum1 = static_cast<WORD>(rec->sum1 + d);
  ++rec->barCount;
  // The fifth digit would land in slot 6, which belongs to the centre bar, and moves on to slot 7.
  if (rec->barCount == 6) {
    bars[5] = centre;
    text[5] = space;
    ++rec->barCount;
  }
  bars[rec->barCount - 1] = QVBARScreenToBar(*glyph, rec, QV_BAR_MODE_BAR, nullptr);
  text[rec->barCount - 1] = QVBARScreenToBar(*glyph, rec, QV_BAR_MODE_TEXT, nullptr);
  if (rec->barCount != 9) return;
  const BYTE check = rec->glyphTable['0' + QVBARMod10(rec)];
  // The slot number must be raised before the check digit is looked up, since its shape depends on
  // it.
  rec->barCount = 10;
  bars[9] = QVBARScreenToBar(check, rec, QV_BAR_MODE_BAR, nullptr);
  text[9] = QVBARScreenToBar(check, rec, QV_BAR_MODE_TEXT, nullptr);
  bars[10] = guard;
  text[10] = space;
  rec->barCount = rec->textCount = 11;
}

namespace {
// The set pattern of each first digit: bit 5 for the second digit down to
// bit 0 for the seventh, a set bit choosing set B.
const DWORD kEan13Parity[10] = {0, 11, 13, 14, 19, 25, 28, 21, 22, 26};
}  // namespace

// Builds sixteen slots from twelve digits. The first digit has no bars of its own: it shows as
// text in slot 1 and decides the sets of the next six. For 123456789012 the sums are 26 and 22, 3
// * 22 + 26 = 92, and the check digit is 8.
void QVBARJAN13(INT n, QVBARREC* rec, const BYTE* glyph, BYTE* bars, BYTE* text) {
  const BYTE space = rec->glyphTable[32], guard = rec->glyphTable[154], centre = rec->glyphTable[156];
  const INT d = *glyph - QVBARGlyphOf(rec, '0');
  if (n == rec->runLength) {
    rec->barCount = rec->textCount = 0;
    rec->sum1 = rec->sum3 = 0;
    rec->scratch = 128;
    rec->parity = d >= 0 && d <= 9 ? kEan13Parity[d] : 0;
  }
  if (d < 0 || d > 9) return;
  if (n % 2) rec->sum3 = static_cast<WORD>(rec->sum3 + d);
  else rec->sum1 = static_cast<WORD>(rec->sum1 + d);
  ++rec->barCount;
  if (rec->barCount == 9) {
    bars[8] = centre;
    text[8] = space;
    ++rec->barCount;
  }
  // The bit starts at 128. The first digit moves it to 64, outside the six-bit pattern, and the
  // second to 32, its top bit; the seventh digit, in slot 8, reaches bit 0.
  if (rec->barCount <= 8) rec->scratch >>= 1;
  bars[rec->barCount - 1] = QVBARScreenToBar(*glyph, rec, QV_BAR_MODE_BAR, nullptr);
  text[rec->barCount - 1] = QVBARScreenToBar(*glyph, rec, QV_BAR_MODE_TEXT, nullptr);
  // Slot 2 is the guard, so barCount moves past it and the second digit goes to slot 3.
  if (rec->barCount == 1) {
    bars[1] = guard;
    text[1] = space;
    rec->barCount = 2;
    return;
  }
  if (rec->barCount != 14) return;
  const BYTE check = rec->glyphTable['0' + QVBARMod10(rec)];
  rec->barCount = 15;
  bars[14] = QVBARScreenToBar(check, rec, QV_BAR_MODE_BAR, nullptr);
  text[14] = QVBARScreenToBar(check, rec, QV_BAR_MODE_TEXT, nullptr);
  bars[15] = guard;
  text[15] = space;
  rec->barCount = rec->textCount = 16;
}

namespace {

INT DigitOf(const QVBARREC* rec, INT glyph) {
  const INT d = glyph - QVBARGlyphOf(rec, '0');
  return d >= 0 && d <= 9 ? d : -1;
}

BYTE Role(const QVBARREC* rec, BYTE code) { return rec->glyphTable[code]; }

// Moves the first count entries of a string one place on and puts first in
// front of them.
void ShiftIn(BYTE* s, INT count, BYTE first) {
  // Going from the back keeps entries from being overwritten before they are moved. The buffer
  // needs room for count + 1 bytes.
  for (INT i = count; i > 0; --i) s[i] = s[i - 1];
  s[0] = first;
}

// The parity pattern of UPC-E by its check digit: bit 5 for the first digit,
// a set bit choosing the B bar.
const DWORD kUpcEParity[10] = {56, 52, 50, 49, 44, 38, 35, 42, 41, 37};

}  // namespace

// Builds sixteen bar slots and seventeen text slots from eleven digits. The text is one longer
// because the check digit is printed small to the right of the bars.
void QVBARUPCA(INT n, QVBARREC* rec, const BYTE* glyph, BYTE* bars, BYTE* text) {
  const BYTE space = Role(rec, 32);
  if (n == rec->runLength) {
    rec->barCount = rec->textCount = 0;
    rec->sum1 = rec->sum3 = 0;
  }
  const INT d = DigitOf(rec, *glyph);
  if (d < 0 || rec->barCount >= 16) return;
  if (n % 2) rec->sum3 = static_cast<WORD>(rec->sum3 + d);
  else rec->sum1 = static_cast<WORD>(rec->sum1 + d);
  // Raises the slot number first, as the lookup goes by it. That is why the first digit can be
  // passed three times and come out as a blank, a guard and a long bar.
  const auto emit = [&](BYTE g, bool textOf, bool barOf) {
    ++rec->barCount;
    const INT at = rec->barCount - 1;
    bars[at] = barOf ? QVBARScreenToBar(g, rec, QV_BAR_MODE_BAR, nullptr) : space;
    text[at] = textOf ? QVBARScreenToBar(g, rec, QV_BAR_MODE_TEXT, nullptr) : space;
  };
  if (rec->barCount == 0) {
    emit(*glyph, true, true);   // 1: no bars, the small text of the number system
    emit(*glyph, false, true);  // 2: the guard
    emit(*glyph, false, true);  // 3: the long A bar
    return;
  }
  if (rec->barCount == 8) emit(*glyph, false, true);  // 9: the centre guard
  emit(*glyph, true, true);
  if (rec->barCount != 14) return;
  const BYTE check = rec->glyphTable['0' + QVBARMod10(rec)];
  emit(check, false, true);  // 15: the long C bar of the check digit
  emit(check, false, true);  // 16: the guard
  ++rec->barCount;           // 17: the small text of the check digit alone
  bars[16] = space;
  text[16] = QVBARScreenToBar(check, rec, QV_BAR_MODE_TEXT, nullptr);
  // barCount was 17 just for the lookup of the small text; the bars themselves end at slot 16.
  rec->barCount = 16;
  rec->textCount = 17;
}

// Adds a digit of the short number with the weight it has in the expanded one, so no expansion is
// needed. For 123453 the full number is 01230000045: 1, 3 and 4 make sum1 = 8, 2 and 5 make sum3 =
// 7, the final 3 is left out, and 3 * 7 + 8 = 29 gives check digit 1.
void QVBARCheckUPCEToUPCA(INT glyph, QVBARREC* rec, INT n) {
  const INT d = DigitOf(rec, glyph);
  if (d < 0) return;
  // Per last digit, the characters-left counts of the weight-1 digits; the
  // others have weight 3, except a last digit that is no digit of the
  // expanded number (3 and 4).
  INT weight1 = 0, none = 0;
  switch (rec->scratch) {
    case 0: case 1: case 2: weight1 = (1 << 6) | (1 << 3) | (1 << 1); break;
    case 3: weight1 = (1 << 6) | (1 << 4) | (1 << 3); none = 1 << 1; break;
    case 4: weight1 = (1 << 6) | (1 << 4); none = 1 << 1; break;
    default: weight1 = (1 << 6) | (1 << 4) | (1 << 2); break;
  }
  if (n < 1 || n > 6 || (none & (1 << n))) return;
  if (weight1 & (1 << n)) rec->sum1 = static_cast<WORD>(rec->sum1 + d);
  else rec->sum3 = static_cast<WORD>(rec->sum3 + d);
}

// Builds nine bar slots and ten text slots from six digits. The check digit has no bars; it
// decides which digits take the B bar, so all six are first written as A bars and corrected at the
// end. scratch must hold the last digit, set by QVBARCheckCount.
void QVBARUPCE(INT n, QVBARREC* rec, const BYTE* glyph, BYTE* bars, BYTE* text) {
  const BYTE space = Role(rec, 32);
  if (n == rec->runLength) {
    rec->barCount = rec->textCount = 0;
    rec->sum1 = rec->sum3 = 0;
  }
  const INT d = DigitOf(rec, *glyph);
  if (d < 0 || rec->barCount >= 8) return;
  QVBARCheckUPCEToUPCA(*glyph, rec, n);
  if (rec->barCount == 0) {
    rec->barCount = 1;  // 1: no bars, the small text of the number system 0
    bars[0] = space;
    text[0] = QVBARScreenToBar(*glyph, rec, QV_BAR_MODE_TEXT, nullptr);
    rec->barCount = 2;
    bars[1] = QVBARScreenToBar(*glyph, rec, QV_BAR_MODE_BAR, nullptr);
    text[1] = space;
  }
  ++rec->barCount;
  bars[rec->barCount - 1] = QVBARScreenToBar(*glyph, rec, QV_BAR_MODE_BAR, nullptr);
  text[rec->barCount - 1] = QVBARScreenToBar(*glyph, rec, QV_BAR_MODE_TEXT, nullptr);
  if (rec->barCount != 8) return;
  const INT c = QVBARMod10(rec);
  rec->parity = kUpcEParity[c];
  // Check digit 1 has the pattern 52, or 110100, so the first, second and fourth digits are
  // changed to B bars.
  for (INT k = 0; k < 6; ++k)
    if (rec->parity & (1u << (5 - k))) bars[2 + k] = QVBARScreenToBar(bars[2 + k], rec, QV_BAR_MODE_ALT, nullptr);
  const BYTE check = rec->glyphTable['0' + c];
  rec->barCount = 9;
  bars[8] = QVBARScreenToBar(check, rec, QV_BAR_MODE_BAR, nullptr);  // the end guard
  text[8] = space;
  // Slot 10 selects the small digits for the text. Afterwards barCount goes back to 9, the last
  // slot with bars.
  rec->barCount = 10;
  bars[9] = space;
  text[9] = QVBARScreenToBar(check, rec, QV_BAR_MODE_TEXT, nullptr);
  rec->barCount = 9;
  rec->textCount = 10;
}

// Writes the characters at their own index and adds up their values; the last call appends the
// check character and puts the start and stop bars around it. "A1" sums to 10 + 1 = 11, so "B" is
// added. A run of n characters fills n + 3 bars, which the buffer must hold.
void QVBARCODE39(INT n, QVBARREC* rec, const BYTE* glyph, BYTE* bars, BYTE* text) {
  const INT i = rec->runLength - n;
  if (i == 0) {
    rec->barCount = rec->textCount = 0;
    rec->sum1 = 0;
  }
  bars[i] = QVBARScreenToBar(*glyph, rec, QV_BAR_MODE_BAR, nullptr);
  text[i] = QVBARScreenToBar(*glyph, rec, QV_BAR_MODE_ALT, nullptr);
  rec->sum1 = static_cast<WORD>(rec->sum1 + QVBARCheckChar(*glyph, rec));
  if (n != 1) return;
  const INT length = rec->runLength, v = rec->sum1 % 43;
  bars[length] = QVBARScreenToBar(v, rec, QV_BAR_MODE_CHECK_BAR, nullptr);
  text[length] = QVBARScreenToBar(v, rec, QV_BAR_MODE_CHECK_TEXT, nullptr);
  const BYTE startStop = Role(rec, 140);
  ShiftIn(bars, length + 1, startStop);
  bars[length + 2] = startStop;
  rec->barCount = length + 3;
  // The check character's text has been written in any case; a count of length leaves it out of
  // the printed line.
  rec->textCount = rec->faceId == 506 || rec->faceId == 507 ? length + 1 : length;
}

namespace {

// Code 128 set flags in the record's scratch.
const INT kInB = 2, kInC = 4, kWaiting = 8;

BYTE Symbol128(const QVBARREC* rec, INT v) { return QVBARScreenToBar(v, rec, QV_BAR_MODE_CHECK_BAR, nullptr); }

// The code B bar of a digit value.
BYTE DigitBar128(const QVBARREC* rec, INT d) { return Symbol128(rec, '0' + d - 32); }

// The clean-up after conversion: a single pair in code C between stretches
// of code B goes back to code B, which is no longer.
void Clean128(QVBARREC* rec, BYTE* bars) {
  const BYTE startB = Role(rec, 248), startC = Role(rec, 249), codeB = Role(rec, 244), codeC = Role(rec, 243);
  bool inB = true;
  for (INT i = 0; i < rec->barCount - 3; ++i) {
    const BYTE b = bars[i];
    if (b == startB || b == codeB) {
      inB = true;
    } else if (b == startC) {
      // Keeping track of the set matters because value 99 is the change to code C in set B but the
      // digit pair 99 in set C, with one and the same glyph.
      inB = false;
    } else if (b == codeC && inB) {
      if (bars[i + 2] == codeB) {
        const BYTE pair = bars[i + 1];
        bars[i] = QVBARCodeCToCodeB(pair, rec, 1);
        bars[i + 1] = QVBARCodeCToCodeB(pair, rec, 2);
        // The two digits fill the places of code C and the pair; the rest moves up over the code B
        // that is no longer needed.
        for (INT k = i + 2; k + 1 < rec->barCount; ++k) bars[k] = bars[k + 1];
        --rec->barCount;
        ++i;  // on behind the second digit
      } else {
        inB = false;
      }
    }
  }
}

}  // namespace

// Splits a pair bar into the code B bar of its tens (which = 1) or units. Glyph 142 is 42 and
// gives symbols 20 and 18; a glyph that is no pair gives 1.
BYTE QVBARCodeCToCodeB(INT glyph, const QVBARREC* rec, INT which) {
  for (INT c = 130; c <= 243; ++c) {
    if (rec->glyphTable[c] != glyph) continue;
    const INT v = QVBARCheckChar(glyph, rec);
    if (v < 0 || v > 99) return 1;
    return DigitBar128(rec, which == 1 ? v / 10 : v % 10);
  }
  return 1;
}

// Encodes with code sets B and C, packing two digits into one symbol where they follow each other.
// It begins in set B and corrects that once a second digit turns up. For "1234" the bars are start
// C, 12, 34; the sum is 105 + 12 * 1 + 34 * 2 = 185, and 185 mod 103 gives check symbol 82.
void QVBARCODE128(INT n, QVBARREC* rec, const BYTE* glyph, BYTE* bars, BYTE* text) {
  (void)text;
  if (rec->barCount == 0) {
    rec->sum1 = 104;
    bars[0] = Role(rec, 248);
    rec->scratch = kInB;
    rec->barCount = 1;
  }
  const INT g = *glyph;
  const INT d = DigitOf(rec, g);
  const bool printable = g >= rec->glyphTable[32] && g <= rec->glyphTable[126];
  if (!(rec->scratch & kWaiting)) {
    if (d >= 0) {
      bars[rec->barCount++] = QVBARScreenToBar(g, rec, QV_BAR_MODE_BAR, nullptr);
      rec->scratch |= kWaiting;
      // The digit is kept as its tens value, ready to have the next digit added.
      rec->barCode[0] = static_cast<BYTE>(10 * d);
    } else if (printable) {
      if (!(rec->scratch & kInB)) bars[rec->barCount++] = Role(rec, 244);
      bars[rec->barCount++] = QVBARScreenToBar(g, rec, QV_BAR_MODE_BAR, nullptr);
      rec->scratch = kInB;
    }
  } else if (d >= 0) {
    const INT pair = rec->barCode[0] + d;
    rec->barCode[1] = Symbol128(rec, pair);
    // Two slots mean that nothing but the start and the waiting digit is there, so the start
    // itself can become start C and no change symbol is needed.
    if (rec->barCount == 2) {
      bars[0] = Role(rec, 249);
      bars[1] = rec->barCode[1];
    } else if (!(rec->scratch & kInC)) {
      // The slot of the waiting digit is reused for the change to code C, and the pair goes behind
      // it.
      bars[rec->barCount - 1] = Role(rec, 243);
      bars[rec->barCount++] = rec->barCode[1];
    } else {
      bars[rec->barCount - 1] = rec->barCode[1];
    }
    rec->scratch = kInC;
  } else if (printable) {
    // The waiting digit stayed alone after a stretch in code C. It already has its code B shape,
    // so the change to code B is slipped in front of it.
    if (!(rec->scratch & kInB)) {
      bars[rec->barCount] = bars[rec->barCount - 1];
      bars[rec->barCount - 1] = Role(rec, 244);
      ++rec->barCount;
    }
    bars[rec->barCount++] = QVBARScreenToBar(g, rec, QV_BAR_MODE_BAR, nullptr);
    rec->scratch = kInB;
  }
  if (n != 1) return;
  // The same correction for an odd digit at the very end, where no further character will trigger
  // it.
  if ((rec->scratch & kWaiting) && (rec->scratch & kInC)) {
    const BYTE digit = bars[rec->barCount - 1];
    bars[rec->barCount - 1] = Role(rec, 244);
    bars[rec->barCount++] = digit;
  }
  if (rec->barCount > 5) Clean128(rec, bars);
  LONG sum = bars[0] == Role(rec, 247) ? 103 : bars[0] == Role(rec, 249) ? 105 : 104;
  // The weight is the position behind the start symbol, so this must come after every insertion
  // and clean-up.
  for (INT i = 1; i < rec->barCount; ++i) sum += static_cast<LONG>(QVBARCheckChar(bars[i], rec)) * i;
  bars[rec->barCount++] = Symbol128(rec, static_cast<INT>(sum % 103));
  bars[rec->barCount++] = Role(rec, 250);
  rec->textCount = 0;
  rec->sum1 = 0;
  rec->scratch = 0;
}

// Turns digits into pair symbols, with ocrb counting the digits held in barCode. For 1234 in face
// 511 a leading zero is added, sum3 is 0 + 2 + 4 = 6 and sum1 is 1 + 3 = 4; 3 * 6 + 4 = 22 gives
// check digit 8, and the pairs are 01, 23 and 48.
void QVBARINTER25(INT n, QVBARREC* rec, const BYTE* glyph, BYTE* bars, BYTE* text) {
  const INT length = rec->runLength, i = length - n;
  const bool check = rec->faceId == 511 || rec->faceId == 512;
  if (i == 0) {
    rec->barCount = rec->textCount = 0;
    rec->sum1 = rec->sum3 = 0;
    // The digits including the check digit must come to an even number. The zero counts as a digit
    // already held, so the first glyph completes a pair.
    const bool zero = check ? length % 2 == 0 : length % 2 == 1;
    rec->scratch = zero ? 1 : 0;
    rec->barCode[0] = QVBARGlyphOf(rec, '0');
    rec->ocrb = zero ? 1 : 0;
  }
  if (DigitOf(rec, *glyph) < 0) return;
  rec->barCode[rec->ocrb & 1] = *glyph;
  text[i] = QVBARScreenToBar(*glyph, rec, QV_BAR_MODE_ALT, nullptr);
  if (++rec->ocrb == 2) {
    rec->sum3 = static_cast<WORD>(rec->sum3 + DigitOf(rec, rec->barCode[0]));
    rec->sum1 = static_cast<WORD>(rec->sum1 + DigitOf(rec, rec->barCode[1]));
    // With or without the leading zero, i / 2 is the index of the pair just completed.
    bars[i / 2] = QVBARScreenToBar(0, rec, QV_BAR_MODE_BAR, rec->barCode);
    rec->ocrb = 0;
  }
  if (n != 1) return;
  const BYTE start = Role(rec, 253), stop = Role(rec, 254);
  INT pairs = (length + 1) / 2;
  if (check) {
    // The leading zero was chosen so that one digit is still waiting here; it enters the sum, and
    // the check digit completes its pair.
    rec->sum3 = static_cast<WORD>(rec->sum3 + DigitOf(rec, rec->barCode[0]));
    const BYTE c = rec->glyphTable['0' + QVBARMod10(rec)];
    rec->barCode[1] = c;
    bars[length / 2] = QVBARScreenToBar(0, rec, QV_BAR_MODE_BAR, rec->barCode);
    text[length] = QVBARScreenToBar(c, rec, QV_BAR_MODE_ALT, nullptr);
    pairs = length / 2 + 1;
  }
  ShiftIn(bars, pairs, start);
  bars[pairs + 1] = stop;
  rec->barCount = pairs + 2;
  INT texts = check ? length + 1 : length;
  // The text was written from index 0 while the run was read, so the added zero is pushed in front
  // at the end.
  if (rec->scratch == 1) {
    ShiftIn(text, texts, QVBARScreenToBar(QVBARGlyphOf(rec, '0'), rec, QV_BAR_MODE_ALT, nullptr));
    ++texts;
  }
  rec->textCount = texts;
}

namespace {

// The glyph of NW-7 start/stop letter number k (1 "A" to 4 "D").
BYTE Nw7Letter(const QVBARREC* rec, INT k) { return static_cast<BYTE>(QVBARGlyphOf(rec, 'A') + k - 1); }

}  // namespace

// Puts start and stop letters around the run, inventing those that were not typed, and a check
// character before the stop. scratch must come from QVBARCheckCount. For "12" the letters are A
// and A, the sum is 16 + 1 + 2 + 16 = 35, and (16 - 35 mod 16) mod 16 = 13 gives "/".
void QVBARNW7(INT n, QVBARREC* rec, const BYTE* glyph, BYTE* bars, BYTE* text) {
  const INT length = rec->runLength, i = length - n;
  const INT start = rec->scratch % 10, stop = rec->scratch / 10;
  if (i == 0) {
    rec->barCount = rec->textCount = 0;
    rec->sum1 = 0;
    if (start == 0) {
      // A missing start letter copies the typed stop letter, or is "A" when neither was typed.
      const BYTE letter = Nw7Letter(rec, stop ? stop : 1);
      rec->sum1 = static_cast<WORD>(QVBARCheckChar(letter, rec));
      rec->barCode[0] = QVBARScreenToBar(letter, rec, QV_BAR_MODE_BAR, nullptr);
      rec->ocrb = QVBARScreenToBar(letter, rec, QV_BAR_MODE_ALT, nullptr);
      bars[0] = rec->barCode[0];
      text[0] = rec->ocrb;
    } else {
      rec->sum1 = static_cast<WORD>(QVBARCheckChar(*glyph, rec));
    }
  }
  const INT at = start == 0 ? i + 1 : i;
  bars[at] = QVBARScreenToBar(*glyph, rec, QV_BAR_MODE_BAR, nullptr);
  text[at] = QVBARScreenToBar(*glyph, rec, QV_BAR_MODE_ALT, nullptr);
  const bool letter = *glyph >= QVBARGlyphOf(rec, 'A') && *glyph <= QVBARGlyphOf(rec, 'D');
  // Typed letters are left out here because the start is added with the first glyph and the stop
  // with the last.
  if (!letter) rec->sum1 = static_cast<WORD>(rec->sum1 + QVBARCheckChar(*glyph, rec));
  if (n != 1) return;
  const BYTE last = Nw7Letter(rec, stop ? stop : (start ? start : 1));
  rec->sum1 = static_cast<WORD>(rec->sum1 + QVBARCheckChar(last, rec));
  const INT count = length + (start ? 0 : 1) + (stop ? 0 : 1) + 1;
  const INT v = (16 - rec->sum1 % 16) % 16;
  rec->barCode[1] = QVBARScreenToBar(last, rec, QV_BAR_MODE_BAR, nullptr);
  // When the stop letter was typed it stands at this index already; the check character takes its
  // place and the letter moves one on.
  bars[count - 2] = QVBARScreenToBar(v, rec, QV_BAR_MODE_CHECK_BAR, nullptr);
  text[count - 2] = QVBARScreenToBar(v, rec, QV_BAR_MODE_CHECK_TEXT, nullptr);
  bars[count - 1] = rec->barCode[1];
  text[count - 1] = QVBARScreenToBar(last, rec, QV_BAR_MODE_ALT, nullptr);
  rec->barCount = rec->textCount = count;
  if (rec->faceId == 514 || rec->faceId == 523) {
    // These faces do not show the check character, so the stop letter is moved over it in the
    // text.
    text[count - 2] = text[count - 1];
    rec->textCount = count - 1;
  }
}

// Builds a fixed 23 slots: start, twenty data bars, check bar, stop. Data beyond slot 21 is
// dropped and a short run is filled up. For "1234567" the digits add 28 and thirteen fillers add
// 182; 210 mod 19 is 1, so the check value is 18.
void QVBARPOST(INT n, QVBARREC* rec, const BYTE* glyph, BYTE* bars, BYTE* text) {
  (void)text;
  if (n == rec->runLength) {
    rec->barCount = rec->textCount = 0;
    rec->sum1 = 0;
    bars[0] = Role(rec, 200);
    rec->barCount = 1;
  }
  const INT g = *glyph;
  const bool hyphen = g == QVBARGlyphOf(rec, '-');
  const bool letter = g >= QVBARGlyphOf(rec, 'A') && g <= QVBARGlyphOf(rec, 'Z');
  if (rec->barCount < 21) {
    ++rec->barCount;
    const INT p = rec->barCount;
    if (hyphen && (p == 5 || p == 9)) {
      --rec->barCount;  // the hyphens of the postal number are not coded
    } else {
      // barCount must already name this letter's slot, as QVBARCheckChar counts a letter in slot
      // 21 differently.
      rec->sum1 = static_cast<WORD>(rec->sum1 + QVBARCheckChar(g, rec));
      if (!letter || p <= 8) {
        bars[p - 1] = QVBARScreenToBar(g, rec, QV_BAR_MODE_BAR, nullptr);
      } else {
        const INT group = g < QVBARGlyphOf(rec, 'K') ? 0 : g < QVBARGlyphOf(rec, 'U') ? 1 : 2;
        // The control bar tells the letter's group, A to J, K to T or U to Z; the digit bar behind
        // it gives the place within the group.
        bars[p - 1] = QVBARScreenToBar(11 + group, rec, QV_BAR_MODE_ALT, nullptr);
        if (p != 21) {
          ++rec->barCount;
          bars[p] = QVBARScreenToBar(g, rec, QV_BAR_MODE_BAR, nullptr);
        }
      }
    }
  }
  if (n != 1) return;
  for (INT k = rec->barCount; k <= 20; ++k) {
    bars[k] = Role(rec, 195);  // CC4, the filler
    // The filler has to be counted with its value, 11 + 3, or the check bar would not match what
    // is printed.
    rec->sum1 = static_cast<WORD>(rec->sum1 + 14);
  }
  const INT v = (19 - rec->sum1 % 19) % 19;
  bars[21] = QVBARScreenToBar(v, rec, QV_BAR_MODE_ALT, nullptr);
  bars[22] = Role(rec, 201);
  rec->barCount = 23;
  rec->textCount = 0;
}

// Passes the run glyph by glyph with a falling count, from which the routines see their first and
// last call. It leaves scratch alone, because QVBARCheckCount may have put the UPC-E digit or the
// NW-7 letters there. The buffers must be longer than the run, since guards, check characters and
// stops are added.
void QVBARChange(QVBARREC* rec, const GLYPHPOS* run, const LONG* entry, BYTE* bars, BYTE* text) {
  rec->runLength = static_cast<WORD>(*entry);
  rec->barCount = rec->textCount = 0;
  rec->sum1 = rec->sum3 = 0;
  void (*routine)(INT, QVBARREC*, const BYTE*, BYTE*, BYTE*) = nullptr;
  switch (rec->faceId) {
    case 500: case 501: case 520: routine = QVBARJAN8; break;
    case 502: case 503: case 521: routine = QVBARJAN13; break;
    case 504: case 505: case 506: case 507: routine = QVBARCODE39; break;
    case 508: routine = QVBARCODE128; break;
    case 509: case 510: case 511: case 512: routine = QVBARINTER25; break;
    case 517: routine = QVBARPOST; break;
    case 518: routine = QVBARUPCA; break;
    case 519: routine = QVBARUPCE; break;
    default:
      if (GroupOf(rec->faceId) == kNw7) routine = QVBARNW7;
      break;
  }
  // An unknown face or an empty entry leaves both counts at 0.
  if (routine == nullptr || *entry < 1) return;
  for (INT i = 0; i < rec->runLength; ++i) {
    const BYTE g = static_cast<BYTE>(run[i].hg & 0xFF);
    routine(rec->runLength - i, rec, &g, bars, text);
  }
  // These faces print bars without a readable line, so the text that was built is discarded.
  switch (rec->faceId) {
    case 504: case 506: case 508: case 509: case 511: case 513: case 515: case 517: case 522: case 524:
      rec->textCount = 0;
      break;
    default: break;
  }
  // These faces carry no check character. It sits just before the stop bar, which is moved over
  // it.
  switch (rec->faceId) {
    case 504: case 505: case 513: case 514: case 522: case 523:
      if (rec->barCount >= 2) {
        bars[rec->barCount - 2] = bars[rec->barCount - 1];
        --rec->barCount;
      }
      break;
    default: break;
  }
}

// The factors are widths per 1024 of the em. QVBARCheckFont calls this after the em size and face
// are set.
void QVBARFontWidths(QVBARREC* rec) {
  LONG f = 0;
  switch (rec->faceId) {
    case 500: case 520: f = 103; break;
    case 501: case 503: f = 149; break;
    case 502: case 518: case 519: case 521: f = 89; break;
    case 504: case 506: f = 412; break;
    case 505: case 507: f = 300; break;
    case 508: f = 312; break;
    case 509: case 511: f = 228; break;
    case 510: case 512: f = 164; break;
    case 513: case 515: case 522: case 524: f = 312; break;
    case 514: case 516: case 523: case 525: f = 228; break;
    case 517: rec->cellWidth = rec->emSize; return;
    default: break;
  }
  rec->cellWidth = static_cast<WORD>(Round(rec->emSize, f, 1024));
}

// Divides the cell by the number of narrow units it counts as: 7 for EAN and UPC, 11 for Code 128
// and NW-7, and 14.5 for Code 39, written as 10 / 145 to stay in integers.
LONG QVBARBaseFontWidths(const QVBARREC* rec) {
  const LONG w = rec->cellWidth;
  switch (GroupOf(rec->faceId)) {
    case kEanUpc: return Round(w, 1, 7);
    case kCode39: return Round(w, 10, 145);
    case kCode128: case kNw7: return Round(w, 1, 11);
    case kItf: return Round(w, 1, 8);
    case kPostal: return Round(w, 1, 6);
    default: return w;
  }
}

namespace {

// The cell width of glyph i of a string of count glyphs; text picks the
// human-readable string's rules.
LONG CellWidth(const QVBARREC* rec, LONG w, INT i, INT count, BYTE glyph, bool text) {
  const INT last = count - 1;
  switch (rec->faceId) {
    case 500: case 520:
      if (i == 0 || (!text && i == last)) return Round(w, 44, 103);
      return i == 5 ? Round(w, 74, 103) : w;
    case 501:
      if (i == 0 || (!text && i == last)) return Round(w, 64, 149);
      return i == 5 ? Round(w, 106, 149) : w;
    case 502: case 521:
      if (i == 0) return Round(w, 11, 7);
      if (i == 1 || i == last) return Round(w, 38, 89);
      return i == 8 ? Round(w, 64, 89) : w;
    case 503:
      if (i == 0) return Round(w, 11, 7);
      if (i == 1 || i == last) return Round(w, 64, 149);
      return i == 8 ? Round(w, 106, 149) : w;
    // The stop bar is 13 units wide where other symbols have 11.
    case 508: return !text && i == last ? Round(w, 13, 11) : w;
    case 509: case 511:
      if (text) return w;
      if (i == 0) return Round(w, 112, 228);
      // A bar cell between start and stop stands for two digits, so it is twice as wide as a digit
      // of the text.
      return i == last ? Round(w, 128, 228) : 2 * w;
    case 510: case 512:
      if (text) return w;
      if (i == 0) return Round(w, 84, 164);
      return i == last ? Round(w, 92, 164) : 2 * w;
    case 513: case 515: case 522: case 524:
    case 514: case 516: case 523: case 525: {
      if (text) return w;
      // The narrow bars: the digits (176-182, 184-186), "-" (173), "$" (164).
      const BYTE* t = rec->glyphTable;
      const bool narrow = (glyph >= t[176] && glyph <= t[182]) || (glyph >= t[184] && glyph <= t[186]) ||
                          glyph == t[173] || glyph == t[164];
      if (narrow) return w;
      const bool wide = rec->faceId == 513 || rec->faceId == 515 || rec->faceId == 522 || rec->faceId == 524;
      return wide ? Round(w, 356, 312) : Round(w, 256, 228);
    }
    case 517: return i == 0 || i == last ? Round(rec->cellWidth, 684, 1024) : rec->cellWidth;
    case 518:
      if (!text) {
        if (i == 0) return Round(w, 9, 7);
        if (i == 1 || i == last) return Round(w, 38, 89);
        return i == 8 ? Round(w, 64, 89) : w;
      }
      if (i == 0) return Round(w, 9, 7);
      if (i == last) return Round(w, 4, 7);
      if (i == 1) return Round(w, 38, 89);
      if (i == last - 1) return Round(w, 8, 7);
      return i == 8 ? Round(w, 64, 89) : w;
    case 519:
      if (!text) {
        if (i == 0) return Round(w, 9, 7);
        if (i == 1) return Round(w, 38, 89);
        return i == last ? Round(w, 77, 89) : w;
      }
      if (i == 0) return Round(w, 9, 7);
      if (i == last) return Round(w, 4, 7);
      if (i == 1) return Round(w, 3, 7);
      return i == last - 1 ? Round(w, 8, 7) : w;
    default: return w;
  }
}

}  // namespace

// Needs the strings and counts left by QVBARChange. barWidths must hold barCount entries and
// textWidths textCount; passing null for the text or its widths gives the bar widths and the total
// alone.
void QVBARCharWidths(QVBARREC* rec, const BYTE* bars, const BYTE* text, const LONG* base, WORD* barWidths,
                     WORD* textWidths) {
  const LONG w = *base;
  LONG total = 0;
  for (INT i = 0; i < rec->barCount; ++i) {
    barWidths[i] = static_cast<WORD>(CellWidth(rec, w, i, rec->barCount, bars[i], false));
    total += barWidths[i];
  }
  // The small check digit of UPC-A and UPC-E stands to the right of the last bar, so the total is
  // widened by room that no bar slot accounts for.
  if (rec->faceId == 518) total += Round(w, 9, 7);
  if (rec->faceId == 519) total += w;
  rec->totalWidth = static_cast<WORD>(total);
  if (rec->faceId == 517 || text == nullptr || textWidths == nullptr) return;
  for (INT i = 0; i < rec->textCount; ++i)
    textWidths[i] = static_cast<WORD>(CellWidth(rec, w, i, rec->textCount, text[i], true));
}
