// Barcode fonts: where the bar and text glyphs of a converted run stand,
// the clip and the erase of a continued barcode, the continuation of a run
// across calls, and the drawing of a whole string.
#include <cstring>
#include <initializer_list>

#include "nt351/render/core/barcode.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/textnote.h"
#include "nt351/render/core/ttcache.h"
#include "platform/base/codepage.h"
#include "platform/base/globalmem.h"

namespace {

// Glyph indices first.. with the values in order.
struct Span {
  INT first;
  std::initializer_list<BYTE> values;
};
// Glyph indices first..last all with one value.
struct Fill {
  INT first, last;
  BYTE value;
};

// One row for each value QVBAROffsetRow returns, and 257 columns so that a glyph index up to 256
// can be used directly. A cell that no Put fills stays 0, meaning no offset.
struct Offsets {
  WORD front[8][257];
  WORD back[8][257];
};

// Values go to consecutive indices, so {1, 3, 2} from glyph 17 fills 17, 18 and 19. Nothing checks
// the end of the row: a span must finish at index 256 or below.
void Put(WORD* row, const Span& s) {
  INT g = s.first;
  for (BYTE v : s.values) row[g++] = v;
}
void Put(WORD* row, const Fill& f) {
  for (INT g = f.first; g <= f.last; ++g) row[g] = f.value;
}

// The static is filled by the lambda on the first call and only read afterwards, so the reference
// returned stays valid for the life of the module. The spans and fills within one row do not
// overlap, so their order does not matter.
const Offsets& Tables() {
  static const Offsets t = [] {
    Offsets o{};
    const std::initializer_list<BYTE> aBars = {1, 3, 2, 2, 1, 1, 1, 1, 1, 1, 3};  // from glyph 17
    const std::initializer_list<BYTE> bFront = {1, 1, 2, 1, 2, 1, 4, 2, 3, 2, 3, 2, 2, 1, 1, 1, 1, 1, 1, 3};
    const std::initializer_list<BYTE> backSet = {1, 1, 2, 1, 2, 1, 4, 2, 3, 2};
    // EAN-8 and JAN-8.
    Put(o.front[0], Span{17, aBars});
    Put(o.front[0], Span{38, bFront});
    Put(o.front[0], Span{70, {12, 22, 16, 15, 14, 19, 12, 15, 12, 12}});
    Put(o.back[0], Span{16, {1, 1}});
    Put(o.back[0], Span{28, backSet});
    Put(o.back[0], Span{58, backSet});
    Put(o.back[0], Span{70, {11, 36, 15, 12, 12, 17, 11, 10, 11, 11}});
    // JAN-13, EAN-13, UPC-A and UPC-E.
    Put(o.front[1], Span{16, {1}});
    Put(o.front[1], Span{17, aBars});
    Put(o.front[1], Span{38, bFront});
    Put(o.front[1], Span{70, {10, 18, 14, 13, 12, 16, 10, 13, 10, 10, 10, 17, 13, 12, 12, 15, 10, 12, 10, 10}});
    Put(o.back[1], Span{17, {1}});
    Put(o.back[1], Span{28, backSet});
    Put(o.back[1], Span{58, backSet});
    Put(o.back[1], Span{70, {9, 32, 13, 11, 11, 15, 9, 9, 9, 9, 27, 43, 29, 27, 27, 31, 27, 26, 27, 27}});
    // The short JAN faces.
    Put(o.front[2], Span{17, aBars});
    Put(o.front[2], Span{38, bFront});
    Put(o.front[2], Span{70, {17, 31, 23, 22, 20, 27, 17, 22, 17, 17}});
    Put(o.back[2], Span{16, {1, 1}});
    Put(o.back[2], Span{28, backSet});
    Put(o.back[2], Span{58, backSet});
    Put(o.back[2], Span{70, {18, 54, 24, 20, 20, 27, 18, 16, 18, 18}});
    // Code 39.
    Put(o.front[3], Fill{94, 136, 102});
    Put(o.back[3], Fill{48, 93, 1});
    Put(o.back[3], Fill{94, 136, 102});
    // Code 128.
    Put(o.back[4], Span{100, {2, 2, 1, 3, 2, 2, 3, 2, 2, 3, 2, 2, 2, 2, 1, 2, 2, 1, 1, 2, 1, 2, 2, 1, 2, 2, 1,
                              2, 2, 1, 3, 1, 1, 3, 3, 1, 3, 3, 1, 3, 3, 1, 3, 1, 1, 3, 1, 1, 1, 1, 1, 3, 1, 1,
                              3, 1, 1, 3, 1, 1, 1, 1, 1, 4, 2, 4, 1, 2, 1, 4, 2, 4, 1, 2, 1, 1, 4, 1, 2, 1, 2,
                              2, 1, 2, 2, 1, 2, 2, 1, 1, 1, 1, 3, 1, 1, 3, 1, 3, 1, 1, 1, 1, 1, 2, 4, 2}});
    // ITF: the pair bars end in the group 1 2 2 1 2 1 1 2 1 1 of the second digit.
    const BYTE group[10] = {1, 2, 2, 1, 2, 1, 1, 2, 1, 1};
    // The second digit of a pair is the remainder: glyph 26 gives (26 - 15) % 10 = 1, hence
    // group[1] = 2 white modules.
    for (INT g = 15; g <= 114; ++g) o.back[5][g] = group[(g - 15) % 10];
    o.back[5][115] = 1;
    Put(o.front[5], Fill{119, 128, 57});
    Put(o.back[5], Fill{119, 128, 57});
    // NW-7 and Codabar.
    Put(o.back[6], Fill{25, 44, 1});
    Put(o.front[6], Fill{47, 66, 78});
    Put(o.back[6], Fill{47, 66, 78});
    // Postal.
    Put(o.back[7], Fill{42, 62, 1});
    return o;
  }();
  return t;
}

bool IsFace(WORD face) { return face >= QV_BAR_FIRST_FACE && face <= QV_BAR_LAST_FACE; }

// v * num / den rounded half up, with a negative v taken as 0. Rnd(100, 12, 13) is 1200 / 13 =
// 92.3, so 92. The product is formed in 32 bits before the division, so both factors have to stay
// small enough for it.
LONG Rnd(LONG v, LONG num, LONG den) {
  return static_cast<LONG>(QVuldiv(static_cast<ULONG>(v < 0 ? 0 : v) * static_cast<ULONG>(num),
                                   static_cast<ULONG>(den)));
}

// A quotient of a signed difference, its magnitude rounded half up.
LONG RoundSigned(LONG num, LONG den) {
  // No divisor means no distance, so callers need not test for an empty count. The rounding is
  // away from zero on both sides: 7 over 2 gives 4 and -7 over 2 gives -4, which keeps runs
  // written leftwards or upwards symmetrical with the others.
  if (den <= 0) return 0;
  const LONG q = static_cast<LONG>(QVuldiv(static_cast<ULONG>(num < 0 ? -num : num), static_cast<ULONG>(den)));
  return num < 0 ? -q : q;
}

// Moves p by d along the writing direction of angle.
void Along(POINTL* p, LONG angle, LONG d) {
  // Angles are in tenths of a degree and y grows downwards, so 900 writes towards smaller y.
  // Whatever is not 0, 900 or 1800 is handled as 2700, here and in the other angle switches of the
  // geometry.
  switch (angle) {
    case 0: p->x += d; break;
    case 900: p->y -= d; break;
    case 1800: p->x -= d; break;
    default: p->y += d; break;
  }
}

bool Horizontal(LONG angle) { return angle == 0 || angle == 1800; }

bool IsCode128(const QVBARREC* rec) { return rec->faceId == 508; }

// Works as a range test because the glyphs of '0' to '9' are taken to be consecutive in the face's
// table.
bool IsDigitGlyph(const QVBARREC* rec, DWORD hg) {
  return hg >= QVBARGlyphOf(rec, '0') && hg <= QVBARGlyphOf(rec, '9');
}

// The text row and its N of the faces whose texts are centred by the
// offset tables; false for the others.
bool TextRow(WORD face, INT* row, LONG* n) {
  // The row agrees with QVBAROffsetRow for each face listed; n is the number of parts the cell is
  // divided into for that row's text offsets. A new face with centred text needs an entry in both
  // switches.
  switch (face) {
    case 500: case 520: *row = 0; *n = 103; return true;
    case 501: case 503: *row = 2; *n = 149; return true;
    case 502: case 518: case 519: case 521: *row = 1; *n = 89; return true;
    case 505: case 507: *row = 3; *n = 300; return true;
    case 510: case 512: *row = 5; *n = 164; return true;
    case 514: case 516: case 523: case 525: *row = 6; *n = 228; return true;
    default: return false;
  }
}

}  // namespace

WORD QVBARFrontOffset(INT row, INT glyph) {
  // Bounds are tested before the lookup, so a row of -1 or a glyph index of 0 yields no offset
  // instead of reading outside the table.
  return row >= 0 && row < 8 && glyph >= 1 && glyph <= 256 ? Tables().front[row][glyph] : 0;
}

WORD QVBARBackOffset(INT row, INT glyph) {
  return row >= 0 && row < 8 && glyph >= 1 && glyph <= 256 ? Tables().back[row][glyph] : 0;
}

INT QVBAROffsetRow(WORD face) {
  switch (face) {
    case 500: case 520: return 0;
    case 502: case 518: case 519: case 521: return 1;
    case 501: case 503: return 2;
    case 504: case 505: case 506: case 507: return 3;
    case 508: return 4;
    case 509: case 510: case 511: case 512: return 5;
    case 513: case 514: case 515: case 516: case 522: case 523: case 524: case 525: return 6;
    case 517: return 7;
    default: return -1;
  }
}

// Needs the widths and the total width from QVBARCharWidths first, since the height of most faces
// follows from the length of the barcode. It reads w[0] and w[1], so the width buffer must hold
// two entries even for a short run. The fractions are the proportions of each face's glyph design.
INT QVBARCalHeight(QVBARREC* rec, const WORD* w) {
  rec->barStart = rec->textStart = rec->heightLeft = 0;
  const LONG e = rec->emSize;
  LONG start = 0, text = 0, piece = 0;
  bool byLength = true;
  switch (rec->faceId) {
    case 500: case 520: start = text = w[1]; piece = Rnd(e, 1823, 2131); byLength = false; break;
    case 501: start = text = w[1]; piece = Rnd(e, 1166, 1474); byLength = false; break;
    case 503: piece = Rnd(e, 1166, 1474); byLength = false; break;
    case 502: case 518: case 519: case 521: piece = Rnd(e, 2286, 2591); break;
    case 504: case 506: start = Rnd(w[0], 20, 29); piece = Rnd(e, 12, 13); break;
    case 505: case 507: start = Rnd(w[0], 20, 29); text = start + w[0]; piece = Rnd(e, 2, 3); break;
    case 508: start = Rnd(w[0], 10, 11); piece = Rnd(e, 12, 13); break;
    case 509: case 511: start = Rnd(w[1], 5, 8); text = start + w[0]; piece = Rnd(e, 12, 13); break;
    case 510: case 512: start = Rnd(w[1], 5, 8); text = start + w[0]; piece = Rnd(e, 2, 3); break;
    case 513: case 515: case 522: case 524: start = text = Rnd(w[1], 10, 11); piece = Rnd(e, 12, 13); break;
    case 514: case 516: case 523: case 525: start = text = Rnd(w[1], 10, 11); piece = Rnd(e, 2, 3); break;
    case 517: start = Rnd(e, 557, 1000); piece = e; byLength = false; break;
    default: return 1;
  }
  rec->barStart = static_cast<WORD>(start);
  rec->textStart = static_cast<WORD>(text);
  rec->pieceHeight = static_cast<WORD>(piece);
  // Faces of fixed height take one pass. The test for a piece of 0, which a tiny em size can round
  // to, also keeps the divisions below from dividing by zero.
  if (!byLength || piece <= 0) {
    rec->heightLeft = static_cast<WORD>(piece);
    return 1;
  }
  // The bars are made 3/20, or 15 percent, as high as the barcode is long, counting the start
  // margin on both sides.
  const LONG h = Rnd(rec->totalWidth + 2 * start, 3, 20);
  // A height below one piece is raised to a whole piece. With piece 100, h 250 gives 3 passes and
  // 250 left, while h 80 gives 1 pass and 100 left. The passes are stacked by QVBARHeightControl.
  rec->heightLeft = static_cast<WORD>(h / piece == 0 ? piece : h);
  return static_cast<INT>(h / piece + 1);
}

// Call for i = 0 first and then in ascending order, because each position is built on the one
// before it. Glyph 0 is moved from where it already stands, so it must be a fresh copy of the
// run's first glyph and be placed only once.
void QVBARBarPos(const QVBARREC* rec, GLYPHPOS* bars, const WORD* w, INT i) {
  if (i == 0) {
    Along(&bars[0].ptl, rec->angle, rec->barStart);
    return;
  }
  POINTL p = bars[i - 1].ptl;
  Along(&p, rec->angle, w[i - 1]);
  bars[i].ptl = p;
}

// Run this only after every QVBARBarPos call: it moves the positions that the next glyph would be
// chained to.
void QVBARBarWidthOffset(GLYPHPOS* bars, const QVBARREC* rec, const WORD* w) {
  const INT row = QVBAROffsetRow(rec->faceId);
  if (row < 0) return;
  const LONG m = QVBARBaseFontWidths(rec);
  for (INT i = 0; i < rec->barCount; ++i) {
    const INT g = static_cast<INT>(bars[i].hg);
    // At 0 and 2700 the coordinate grows along the writing, so the shift is the front white. At
    // 900 and 1800 it falls, so the shift is measured to the far end of the cell: a cell of 22
    // with 1 back module of width 2 moves by 20.
    const LONG a = rec->angle == 0 || rec->angle == 2700 ? QVBARFrontOffset(row, g) * m
                                                         : w[i] - QVBARBackOffset(row, g) * m;
    Along(&bars[i].ptl, rec->angle, a);
  }
}

LONG QVBARBarOffset(INT glyph, const QVBARREC* rec) {
  if (rec->angle == 0 || rec->angle == 900) return 0;
  const BYTE* t = rec->glyphTable;
  // Glyphs in these three table ranges get no drop at any angle; the other bars of the EAN/UPC
  // faces get a fixed fraction of the em, for example 43 pixels at em size 600 for face 500.
  const bool full = (glyph >= t[154] && glyph <= t[156]) || (glyph >= t[192] && glyph <= t[201]) ||
                    (glyph >= t[208] && glyph <= t[217]);
  if (full) return 0;
  switch (rec->faceId) {
    case 500: case 520: return Rnd(rec->emSize, 43, 600);
    case 501: case 503: return Rnd(rec->emSize, 163, 1474);
    case 502: case 518: case 519: case 521: return Rnd(rec->emSize, 37, 600);
    default: return 0;
  }
}

// Each pass consumes part of the height left, so passes must run from 0 upwards, once each. Only
// the coordinate across the writing is set; the position along it, with its width offset, is kept.
void QVBARHeightControl(QVBARREC* rec, POINTL o, GLYPHPOS* bars, INT j) {
  const LONG e = rec->emSize, p = rec->pieceHeight, left = rec->heightLeft;
  // A last piece that does not fit is pulled back to overlap the previous one instead of
  // overshooting. With piece 100 and height 250 the passes stand at 0, 100 and 150, so the bars
  // end exactly at 250.
  const bool lastShort = j > 0 && left < p;
  const LONG across = lastShort ? p * (j - 1) + left : p * j;
  if (!lastShort) rec->heightLeft = static_cast<WORD>(left > p ? left - p : 0);
  for (INT i = 0; i < rec->barCount; ++i) {
    POINTL& at = bars[i].ptl;
    const LONG drop = QVBARBarOffset(static_cast<INT>(bars[i].hg), rec);
    // At 0 and 900 further passes move towards larger coordinates, at 1800 and 2700 towards
    // smaller ones. The parts of e - p place the piece inside the em, whose unused share lies
    // differently at each angle.
    switch (rec->angle) {
      case 0: at.y = o.y + across; break;
      case 900: at.x = o.x + (e - p) / 3 + across; break;
      case 1800: at.y = o.y + 2 * (e - p) / 3 + drop - across; break;
      default: at.x = o.x + 2 * (e - p) / 3 + drop - across; break;
    }
  }
}

// Distances are built from r(k), the em height outside the piece divided by k and rounded before
// it is multiplied. For face 504 at em size 130 the piece is 120 and r(10) is 1, so at angle 0 a
// digit stands at 122, a hyphen at 123 and a dot at 124. The result is a magnitude; QVBAROCRBPos
// gives it its sign.
LONG QVBAROCRBOffset(INT glyph, const QVBARREC* rec, INT i) {
  const LONG e = rec->emSize, p = rec->pieceHeight;
  const auto r = [&](LONG k) { return Rnd(e - p, 1, k); };
  const bool near = rec->angle == 0 || rec->angle == 900;
  const BYTE* t = rec->glyphTable;
  switch (rec->faceId) {
    case 500: case 520: return near ? p - 3 * r(10) : 19 * r(40);
    case 501: return near ? p - 3 * r(10) : 14 * r(40);
    case 503: return near ? p - 3 * r(10) : 55 * r(40);
    case 502: case 521: return near ? p + r(50) : e - p;
    // Positions 0 and 16 stand lower than the rest. With em size 425 the piece is 375, so these
    // two are at 385 and the others at 376. Face 519 does the same for positions 0 and 9.
    case 518: return near ? ((i == 0 || i == 16) ? p + r(5) : p + r(50)) : e - p;
    case 519: return near ? ((i == 0 || i == 9) ? p + r(5) : p + r(50)) : e - p;
    case 504: case 505: case 506: case 507:
    case 513: case 514: case 515: case 516: case 522: case 523: case 524: case 525: {
      // The two groups of faces keep their hyphen and dot texts at different places in the glyph
      // table, so the slot has to be chosen by face before the comparison.
      const bool code39 = rec->faceId <= 507;
      const bool hyphen = glyph == t[code39 ? 205 : 221], dot = glyph == t[code39 ? 206 : 222];
      if (near) return hyphen ? p + 3 * r(10) : dot ? p + 4 * r(10) : p + 2 * r(10);
      return hyphen ? 4 * r(10) : 5 * r(10);
    }
    case 508: case 509: case 510: case 511: case 512: case 517: return near ? p + 2 * r(10) : 5 * r(10);
    default: return near ? p + r(5) : 4 * r(5);
  }
}

// text[i].hg must be set beforehand, since the distance depends on the glyph, and i must ascend
// from 0. The coordinate across is taken afresh from bar glyph 0 each time, so one glyph's special
// distance is not passed on to the next.
void QVBAROCRBPos(const QVBARREC* rec, POINTL first, const GLYPHPOS* bars, GLYPHPOS* text, const WORD* tw, INT i) {
  POINTL p = first;
  if (i == 0) {
    Along(&p, rec->angle, rec->textStart);
  } else {
    p = text[i - 1].ptl;
    Along(&p, rec->angle, tw[i - 1]);
  }
  const POINTL b = bars[0].ptl;
  const LONG d = QVBAROCRBOffset(static_cast<INT>(text[i].hg), rec, i);
  // The text lies beyond the bars as the reader sees them, so the distance is added at 0 and 900
  // and subtracted at the two turned angles.
  switch (rec->angle) {
    case 0: p.y = b.y + d; break;
    case 900: p.x = b.x + d; break;
    case 1800: p.y = b.y - d; break;
    default: p.x = b.x - d; break;
  }
  text[i].ptl = p;
}

// Like the bar offsets, this belongs after all glyphs have been placed, because QVBAROCRBPos
// chains from the unshifted positions. Faces without a text row are left as they stand.
void QVBAROCRBWidthOffset(GLYPHPOS* text, const QVBARREC* rec, const WORD* tw) {
  INT row = 0;
  LONG n = 0;
  if (!TextRow(rec->faceId, &row, &n)) return;
  for (INT i = 0; i < rec->textCount; ++i) {
    const INT g = static_cast<INT>(text[i].hg);
    const LONG cell = tw[i];
    // The table value is scaled from N parts to the cell: front 12 of 103 in a cell of 50 is 5.8,
    // so 6 pixels. At 900 and 1800 a back value of 11 gives 50 - 5 = 45.
    const LONG b = rec->angle == 0 || rec->angle == 2700 ? Rnd(QVBARFrontOffset(row, g), cell, n)
                                                         : cell - Rnd(QVBARBackOffset(row, g), cell, n);
    Along(&text[i].ptl, rec->angle, b);
  }
}

// Uses the height left as QVBARCalHeight set it, so it has to be called before the first height
// pass reduces it. At angle 0 with g (100, 200), start 10, total width 300, height 120, em 130 and
// piece 120, the extra is 40 / 3 = 13 and the rectangle is 90, 200, 400, 333.
RECTL QVBARClipRect(const QVBARREC* rec, POINTL g) {
  const LONG s = rec->barStart, h = rec->heightLeft, e = rec->emSize, p = rec->pieceHeight, t = rec->totalWidth;
  const LONG extra = 4 * (e - p) / 3;
  switch (rec->angle) {
    case 0: return RECTL{g.x - s, g.y, g.x + t, g.y + h + extra};
    case 900: return RECTL{g.x, g.y + s, g.x + h + extra, g.y - t};
    case 1800: return RECTL{g.x + s, g.y - e, g.x - t, g.y + h - p};
    default: return RECTL{g.x + e, g.y - s, g.x - h + p, g.y + t};
  }
}

void QVBARClip(QVDEV* dev, const QVBARREC* rec, POINTL g) {
  const RECTL r = QVBARClipRect(rec, g);
  const RECTL& c = dev->ps->rclClip;
  if (r.left < c.left || r.top < c.top || r.right > c.right || r.bottom > c.bottom)
    QVDoClipRect(dev->page, dev->ps, dev->chnl, &r);
}

void QVBAREraseArea(QVDEV* dev, const QVBARREC* rec, POINTL g, INT erase) {
  // Only a call that continues a saved run erases; without the flag there is nothing on the page
  // to replace.
  if (dev->bar == nullptr || dev->bar->contFlag != 1) return;
  if (dev->barHooks && dev->barHooks->eraseColour) {
    dev->barHooks->eraseColour(dev, erase);  // the driver's colour model
  } else {
    if (erase) QVSetLogicMode(dev, 240, 0, 1);
    else QVSetBkMode(dev, 2);
    QVPRNSTATE* ps = dev->ps;
    if (ps->colorSpace == 1) {
      // In this colour space the command is sent each time. In the others it is sent only when one
      // of the two recorded slot values differs from 0, and the record is updated with it so that
      // later colour changes compare against the new state.
      QVPrintChnl(dev->chnl, GS "1;%d;%dccE", 0, 255);
    } else if (ps->colorValue[0] != 0 || ps->colorValue[1] != 0) {
      // Slot 1 was not sent: it is forgotten, so its next use sends it.
      ps->colorValue[0] = 0;
      ps->colorKind[0] = 0;
      ps->colorValue[1] = 0;
      ps->colorKind[1] = -1;
      QVPrintChnl(dev->chnl, GS "%d;%d;%dspE", 0, 0, 0);
    }
  }
  // Same corners as QVBARClipRect, except that at 0 and 900 the margin is e - p and not 4/3 of it.
  // A change to one geometry usually needs the matching change in the other. The heights must
  // still be those from before the passes.
  const LONG s = rec->barStart, h = rec->heightLeft, e = rec->emSize, p = rec->pieceHeight, t = rec->totalWidth;
  RECTL r{};
  switch (rec->angle) {
    case 0: r = RECTL{g.x - s, g.y, g.x + t, g.y + h + e - p}; break;
    case 900: r = RECTL{g.x, g.y + s, g.x + h + e - p, g.y - t}; break;
    case 1800: r = RECTL{g.x + s, g.y - e, g.x - t, g.y + h - p}; break;
    default: r = RECTL{g.x + e, g.y - s, g.x - h + p, g.y + t}; break;
  }
  QVPrintChnl(dev->chnl, GS "%ddmG", 1);
  QVPrintChnl(dev->chnl, GS "%d;%d;%d;%d;%drG", static_cast<INT>(r.left), static_cast<INT>(r.top),
              static_cast<INT>(r.right), static_cast<INT>(r.bottom), 0);
}

// Needs the face in the record, so it comes after QVBARCheckFont. A saved count of 0, as
// QVBARClearLast leaves it, rules out a continuation.
void QVBARContCheck(QVBARCONT* cont, const QVBARREC* rec, const GLYPHPOS* pgp, ULONG count) {
  cont->contFlag = 0;
  if (!IsFace(rec->faceId) || cont->savedCount <= 0 || count == 0) return;
  if (cont->lastFace != static_cast<SHORT>(rec->faceId)) return;
  // A call of one glyph is allowed 5 pixels of deviation, a longer one 2. With the next position
  // predicted at x 500, a string of several glyphs starting at 502 continues the run and one
  // starting at 503 does not.
  const LONG t = count == 1 ? 5 : 2;
  const LONG dx = pgp[0].ptl.x - cont->nextX, dy = pgp[0].ptl.y - cont->nextY;
  if (dx >= -t && dx <= t && dy >= -t && dy <= t) cont->contFlag = 1;
}

// run must hold at least one glyph, and the caller makes sure that count fits the backup array.
void QVBARSetLastPos(QVBARCONT* cont, const QVBARREC* rec, LONG count, const GLYPHPOS* run, POINTL origin) {
  cont->firstX = run[0].ptl.x;
  cont->firstY = run[0].ptl.y;
  cont->originX = origin.x;
  cont->originY = origin.y;
  cont->savedCount = count;
  // One glyph gives no step to measure, so the face's layout advance predicts the next position.
  if (count < 2) {
    POINTL p = run[0].ptl;
    Along(&p, rec->angle, QVBARScreenWidths(rec, &run[0]));
    cont->nextX = p.x;
    cont->nextY = p.y;
    return;
  }
  const GLYPHPOS& a = run[count - 1];
  const GLYPHPOS& b = run[count - 2];
  const bool horizontal = Horizontal(rec->angle);
  const LONG av = horizontal ? a.ptl.x : a.ptl.y, bv = horizontal ? b.ptl.x : b.ptl.y;
  // The last step is assumed to repeat: glyphs at 280 and 300 predict 320.
  LONG next = 2 * av - bv;
  // In this face a digit is half as wide as other characters, and the last step shows the width of
  // the glyph before, not of the last one. From 280 and 300, a digit followed by a letter predicts
  // 340, and a letter followed by a digit 310.
  if (IsCode128(rec)) {
    const bool aDigit = IsDigitGlyph(rec, a.hg), bDigit = IsDigitGlyph(rec, b.hg);
    if (bDigit && !aDigit) next = av + 2 * (av - bv);
    else if (!bDigit && aDigit) next = av + RoundSigned(av - bv, 2);
  }
  cont->nextX = horizontal ? next : a.ptl.x;
  cont->nextY = horizontal ? a.ptl.y : next;
}

void QVBARClearLast(QVBARCONT* cont) {
  cont->firstX = cont->firstY = 0;
  cont->originX = cont->originY = 0;
  cont->nextX = cont->nextY = 0;
  cont->savedCount = 0;
}

// Two digits and a letter make 1 + 1 + 2 = 4 units. The low byte is enough because the face's
// glyph indices are held as bytes in the glyph table.
LONG QVBARUnitAllCount(const QVBARREC* rec, const QVBARCONT* cont, LONG n) {
  if (!IsCode128(rec)) return 1;
  LONG units = 0;
  for (LONG i = 0; i < n && i < cont->savedCount; ++i) units += IsDigitGlyph(rec, cont->backUp[i] & 0xFF) ? 1 : 2;
  return units;
}

ULONG QVBARMakepgpBackUp(QVBARCONT* cont, ULONG count, const QVBARREC* rec, GLYPHPOS* work, const GLYPHPOS* pgp,
                         LONG* runs) {
  // Only a call whose first glyph is one of the face's characters takes the
  // saved glyphs in front of it.
  if (cont->contFlag && (count == 0 || runs[0] < 1)) cont->contFlag = 0;
  if (!cont->contFlag) {
    std::memcpy(work, pgp, count * sizeof(GLYPHPOS));
    return count;
  }
  // The flag is set only with a saved count above 0, so the divisions below have a real divisor.
  // work must have room for the saved glyphs as well as the call's own.
  const LONG saved = cont->savedCount;
  const bool horizontal = Horizontal(rec->angle);
  const LONG first = horizontal ? cont->firstX : cont->firstY;
  const LONG newFirst = horizontal ? pgp[0].ptl.x : pgp[0].ptl.y;
  const LONG units = QVBARUnitAllCount(rec, cont, saved);
  // Saved glyphs are respaced evenly up to the new first glyph, which absorbs the small deviation
  // QVBARContCheck allows. Three glyphs from 100 to a new first at 160 stand at 100, 120 and 140.
  const LONG step = RoundSigned(newFirst - first, saved);
  for (LONG i = 0; i < saved; ++i) {
    GLYPHPOS& g = work[i];
    // Copying the call's first glyph supplies the coordinate across the writing and the remaining
    // fields; the glyph index and the position along are then replaced.
    g = pgp[0];
    g.hg = cont->backUp[i] & 0xFF;
    LONG at = first + i * step;
    // Steps here are weighted by width. Two digits and a letter between 100 and 180 have 4 units
    // of 20, so they stand at 100, 120 and 140, and the new glyph follows the two-unit letter at
    // 180.
    if (IsCode128(rec))
      at = i == 0 ? first : first + RoundSigned(QVBARUnitAllCount(rec, cont, i) * (newFirst - first), units);
    if (horizontal) g.ptl.x = at;
    else g.ptl.y = at;
  }
  std::memcpy(work + saved, pgp, count * sizeof(GLYPHPOS));
  // The restored glyphs and the call's first run now count as one entry, so the symbology judges
  // and draws them together. The table still has only count entries although there are more
  // working glyphs.
  runs[0] += saved;
  return count + static_cast<ULONG>(saved);
}

namespace {

bool IsSpace(ULONG cp) { return cp == 0x20 || cp == 0xA0 || cp == 0x3000; }

// The character of working glyph k: a restored glyph (before restored) by
// the face's table, one of the call's by its text. 0 for the second half
// of a surrogate pair, counted with the first.
ULONG WorkChar(const QVBARREC* rec, const GLYPHPOS* work, ULONG k, ULONG restored, ULONG count) {
  // The text covers only the call's own glyphs, so the index drops the restored ones: with 3
  // restored, working glyph 5 is character 2.
  if (k >= restored && rec->wtext != nullptr) {
    const ULONG i = k - restored;
    if (i < count && rec->wtext[i] >= 0xDC00 && rec->wtext[i] <= 0xDFFF) return 0;
    ULONG units = 1;
    return KrtCodePointAt(rec->wtext, count, i, &units);
  }
  const INT c = QVBARCharOf(rec, static_cast<INT>(work[k].hg));
  // A glyph without a typed character is reported as U+FFFD, the Unicode replacement character, so
  // it is still counted in the word.
  return c < 0 ? 0xFFFD : static_cast<ULONG>(c);
}

// Why the symbology refuses a run of n of the face's characters.
void RunFault(const QVBARREC* rec, LONG n, KRT_BARNOTE* note) {
  const LONG takes = QVBARTakes(rec->faceId);
  // Length is looked at first, and only for faces with a fixed one. A face that takes 12
  // characters and gets a run of 9 is noted with takes 12 and has 9.
  if (takes > 0 && n != takes) {
    note->cause = KRT_NOTE_BAR_LENGTH;
    note->takes = static_cast<ULONG>(takes);
    note->has = static_cast<ULONG>(n);
  } else {
    // The postal code's layout, or NW-7's start and stop letters.
    note->cause = rec->faceId == 517 ? KRT_NOTE_BAR_LAYOUT : KRT_NOTE_BAR_STARTSTOP;
  }
}

// Notes the words of a string that print as glyphs for its symbology: a
// word runs between spaces, and is named with its first character outside
// the face's set (which also cuts the run it stands in), else its first
// run the symbology does not take. A word whose only fault is the
// string's last run, which the next string may continue, is held. work
// holds total glyphs, the first restored of them saved from the string
// before; runs is the string's run table.
void NoteWords(QVDEV* dev, FONTOBJ* pfo, QVBARREC* rec, const GLYPHPOS* work, ULONG total, ULONG restored,
               ULONG count, const LONG* runs) {
  KRT_BARNOTE word = QVBarNoteOf(0, pfo);
  bool open = false, fault = false, outside = false;
  bool heldRun = false;  // the word's fault is the run saved for the next string
  // A held word waits because the next string may complete its run. A character outside the set
  // cannot be mended that way, so such a word is noted at once even when its last run is saved.
  const auto end = [&]() {
    if (fault && heldRun && !outside) QVHoldBarcode(dev, word);
    else if (fault) QVNoteBarcode(dev, word);
    word = QVBarNoteOf(0, pfo);
    open = fault = outside = heldRun = false;
  };
  const auto add = [&](ULONG k) {
    const ULONG cp = WorkChar(rec, work, k, restored, count);
    if (cp != 0) KrtBarNoteAddChar(&word, cp);
    open = true;
    return cp;
  };
  ULONG at = 0;
  for (ULONG slot = 0; at < total && slot < count; ++slot) {
    const LONG* entry = &runs[slot];
    const INT kind = QVBARCheckCount(rec, entry, work + at);
    if (kind == QV_BAR_NOT_CLASS) {
      const ULONG cp = WorkChar(rec, work, at, restored, count);
      if (IsSpace(cp)) {
        end();
      } else {
        add(at);
        // The first outside character replaces a run fault already found in the word, and later
        // ones change nothing. The two lengths are cleared because RunFault may have filled them
        // for the earlier cause.
        if (!outside && cp != 0) {
          word.cause = KRT_NOTE_BAR_CHAR;
          word.codePoint = cp;
          word.takes = word.has = 0;
          fault = outside = true;
        }
      }
      ++at;
      continue;
    }
    const ULONG n = static_cast<ULONG>(*entry);
    if (at + n > total) break;
    for (ULONG i = 0; i < n; ++i) add(at + i);
    if (kind == QV_BAR_TEXT && !fault) {
      RunFault(rec, static_cast<LONG>(n), &word);
      fault = true;
      // Only a run that reaches the end of the string and fits the backup array can be continued,
      // which matches the condition under which QVBARImageOut saves it.
      heldRun = at + n == total && n <= QV_BAR_BACKUP;
    }
    at += n;
  }
  // The last word has no space after it to close it.
  if (open) end();
}

}  // namespace

INT QVBARCheck(HINSTANCE module, QVDEV* dev, const GLYPHPOS* pgp, ULONG count, FONTOBJ* pfo, XFORMOBJ* pxo,
               QVBARREC* rec, LONG* runs) {
  rec->barStep = 1;
  // Cleared before the font check, so a face id found after a refusal means a barcode face at an
  // unsuitable size or angle, while 0 means an ordinary font, for which nothing is noted.
  rec->faceId = 0;
  if (dev->bar) dev->bar->contFlag = 0;
  if (!QVBARCheckFont(module, dev->page, FONTOBJ_pifi(pfo), pxo, rec, dev->barHooks)) {
    // A barcode face refused for its size or its angle prints as glyphs:
    // that is said.
    if (rec->faceId != 0) {
      // The angle is assumed to be the cause and is replaced when the size check fails, so a font
      // wrong in both is reported for its size.
      KRT_BARNOTE note = QVBarNoteOf(KRT_NOTE_BAR_ANGLE, pfo);
      if (!QVBARSizeCheck(dev->page, rec)) {
        note.cause = KRT_NOTE_BAR_SIZE;
        note.size = QVBARPointSize(dev->page, rec);
        QVBARSizeRange(rec->faceId, &note.least, &note.most);
      }
      QVBarNoteText(&note, rec->wtext, count);
      QVNoteBarcode(dev, note);
    }
    return 0;
  }
  // The font check has filled the face by now, which the comparison with the saved run depends on.
  // The run table it is followed by covers this call's glyphs only; the saved ones join in
  // QVBARMakepgpBackUp.
  if (dev->bar) QVBARContCheck(dev->bar, rec, pgp, count);
  const INT any = QVBARSplitRuns(rec, pgp, count, runs);
  // Not one of the face's characters: the string prints as glyphs whole.
  if (!any) NoteWords(dev, pfo, rec, pgp, count, 0, count, runs);
  return any;
}

namespace {

// Work memory of the driver's, else global memory.
PVOID WorkAlloc(const QVDEV* dev, SIZE_T cb) {
  // The alloc and release hooks are tested separately, so a driver has to supply both, and they
  // must not change while a block is in use. GPTR gives zeroed memory at a fixed address, which
  // makes the handle usable as a pointer.
  if (dev->barHooks && dev->barHooks->alloc) return dev->barHooks->alloc(cb);
  return GlobalAlloc(GPTR, cb);
}
void WorkFree(const QVDEV* dev, PVOID p) {
  if (p == nullptr) return;
  if (dev->barHooks && dev->barHooks->release)
    dev->barHooks->release(p);
  else
    GlobalFree(p);
}

// Glyph images of a run through the driver's glyph output, else the
// command generation's.
BOOL Glyphs(QVDEV* dev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, XFORMOBJ* pxo, const POINTL* origin) {
  if (dev->barHooks && dev->barHooks->glyphs) return dev->barHooks->glyphs(dev, count, pgp, pfo, pxo, origin);
  return QVTTImageOutAt(dev, count, pgp, pfo, pxo, origin);
}

// The work buffers of one barcode run.
struct RunBuffers {
  // A single block carved into six arrays and released by the destructor, so each early return in
  // DrawBarcode frees it. The pointers are valid only after Make returned true, and only while the
  // object lives.
  const QVDEV* dev;
  explicit RunBuffers(const QVDEV* d) : dev(d) {}
  PVOID h = nullptr;
  BYTE* bars = nullptr;
  BYTE* text = nullptr;
  WORD* barWidths = nullptr;
  WORD* textWidths = nullptr;
  GLYPHPOS* barPos = nullptr;
  GLYPHPOS* textPos = nullptr;
  bool Make(LONG length) {
    // Four glyphs per character is the room QVBARChange requires for each string. A run of 10 gets
    // 40 entries in each array.
    const SIZE_T chars = 4 * static_cast<SIZE_T>(length);
    h = WorkAlloc(dev, 2 * chars + 2 * chars * sizeof(WORD) + 2 * chars * sizeof(GLYPHPOS) + 16);
    if (h == nullptr) return false;
    auto* p = static_cast<BYTE*>(h);
    // Arrays are laid out from the strictest alignment to the loosest, positions, then words, then
    // bytes, so none needs padding. Keep that order when adding one.
    barPos = reinterpret_cast<GLYPHPOS*>(p);
    textPos = barPos + chars;
    barWidths = reinterpret_cast<WORD*>(textPos + chars);
    textWidths = barWidths + chars;
    bars = reinterpret_cast<BYTE*>(textWidths + chars);
    text = bars + chars;
    return true;
  }
  ~RunBuffers() { WorkFree(dev, h); }
};

// Draws one barcode run of the working glyphs; origin, when given, is the
// image origin of its first glyph (a restored one).
BOOL DrawBarcode(QVDEV* dev, GLYPHPOS* run, const LONG* entry, FONTOBJ* pfo, XFORMOBJ* pxo, QVBARREC* rec,
                 const POINTL* origin, bool eraseFirst, INT erase) {
  RunBuffers b(dev);
  if (!b.Make(*entry)) return FALSE;
  QVBARChange(rec, run, entry, b.bars, b.text);
  if (rec->barCount <= 0) return FALSE;
  const LONG cell = rec->cellWidth;
  // The widths come before QVBARCalHeight, which uses the total width set here. A null text string
  // tells it that this face has no human-readable line.
  QVBARCharWidths(rec, b.bars, rec->textCount ? b.text : nullptr, &cell, b.barWidths,
                  rec->textCount ? b.textWidths : nullptr);
  const INT passes = QVBARCalHeight(rec, b.barWidths);
  for (INT i = 0; i < rec->barCount; ++i) {
    b.barPos[i] = run[0];
    b.barPos[i].hg = b.bars[i];
    QVBARBarPos(rec, b.barPos, b.barWidths, i);
  }
  // A restored glyph uses the image origin saved when it was first drawn, so the repeated barcode
  // lands on the earlier one; otherwise the origin is measured from the run's first glyph.
  POINTL o{};
  if (origin) o = *origin;
  else if (!QVTTGlyphOrigin(&run[0], pfo, &o)) return FALSE;
  // Taken before the width offsets move glyph 0 and before the passes reduce the height left,
  // since the clip and erase rectangles are reckoned from the plain start of the bars.
  const POINTL g{b.barPos[0].ptl.x + o.x, b.barPos[0].ptl.y + o.y};
  QVBARClip(dev, rec, g);
  // The erase follows the clip and precedes the bars: later it would paint over what has just been
  // drawn.
  if (eraseFirst) QVBAREraseArea(dev, rec, g, erase);
  QVBARBarWidthOffset(b.barPos, rec, b.barWidths);
  for (INT j = 0; j < passes; ++j) {
    QVBARHeightControl(rec, run[0].ptl, b.barPos, j);
    if (!Glyphs(dev, static_cast<ULONG>(rec->barCount), b.barPos, pfo, pxo, origin)) return FALSE;
  }
  // The text waits until the last height pass, because its distance is measured from where that
  // pass left bar glyph 0.
  if (rec->textCount) {
    for (INT i = 0; i < rec->textCount; ++i) {
      b.textPos[i] = run[0];
      b.textPos[i].hg = b.text[i];
      QVBAROCRBPos(rec, run[0].ptl, b.barPos, b.textPos, b.textWidths, i);
    }
    QVBAROCRBWidthOffset(b.textPos, rec, b.textWidths);
    if (!Glyphs(dev, static_cast<ULONG>(rec->textCount), b.textPos, pfo, pxo, origin)) return FALSE;
  }
  rec->barCount = rec->textCount = 0;
  return TRUE;
}

}  // namespace

BOOL QVBARImageOut(QVDEV* dev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, XFORMOBJ* pxo, QVBARREC* rec, LONG* runs,
                   INT erase) {
  // Without a device record an empty local one stands in: nothing is continued, and what is saved
  // in it ends with the call.
  QVBARCONT none{};
  QVBARCONT* cont = dev->bar ? dev->bar : &none;
  const ULONG saved = cont->contFlag ? static_cast<ULONG>(cont->savedCount) : 0;
  PVOID h = WorkAlloc(dev, (static_cast<SIZE_T>(count) + saved) * sizeof(GLYPHPOS));
  if (h == nullptr) return FALSE;
  auto* work = static_cast<GLYPHPOS*>(h);
  const ULONG total = QVBARMakepgpBackUp(cont, count, rec, work, pgp, runs);
  const ULONG restored = total - count;
  // Copied now because the loop overwrites or clears the saved run while the origin is still
  // needed. The continue flag is read only here, after QVBARMakepgpBackUp may have withdrawn it.
  const POINTL savedOrigin{cont->originX, cont->originY};
  const bool continued = cont->contFlag == 1;
  // The run the string before left refused is one of this string's now.
  if (restored > 0) QVDropHeldBarcode(dev);
  NoteWords(dev, pfo, rec, work, total, restored, count, runs);
  BOOL ok = TRUE;
  ULONG at = 0;
  for (ULONG slot = 0; ok && at < total; ++slot) {
    // Every entry stands for a glyph or more: a table that runs out first
    // does not describe the string.
    if (slot >= count) {
      ok = FALSE;
      break;
    }
    const LONG* entry = &runs[slot];
    const INT kind = QVBARCheckCount(rec, entry, work + at);
    if (kind == QV_BAR_NOT_CLASS) {
      ok = Glyphs(dev, 1, work + at, pfo, pxo, nullptr);
      // A glyph outside the set breaks the line of characters, so no earlier run may be continued
      // by the next string.
      QVBARClearLast(cont);
      ++at;
      continue;
    }
    const ULONG n = static_cast<ULONG>(*entry);
    if (at + n > total) {
      ok = FALSE;
      break;
    }
    GLYPHPOS* run = work + at;
    const POINTL* origin = at < restored ? &savedOrigin : nullptr;
    if (kind == QV_BAR_BARCODE) {
      // Only the run that holds the restored glyphs was drawn before.
      ok = DrawBarcode(dev, run, entry, pfo, pxo, rec, origin, continued && at < restored, erase);
    } else {
      // Restored and new glyphs are drawn separately because the first part needs the saved
      // origin. With 3 restored glyphs in a run of 5 at the start, 3 are drawn with it and 2 with
      // their own.
      const ULONG old = at < restored ? (restored - at < n ? restored - at : n) : 0;
      ok = Glyphs(dev, old, run, pfo, pxo, &savedOrigin) &&
           Glyphs(dev, n - old, run + old, pfo, pxo, nullptr);
      rec->barCount = rec->textCount = 0;
    }
    // Only the run that ends the string can be continued. It is saved whether it printed as bars
    // or as glyphs, since more characters may turn a refused run into a barcode; one too long for
    // the backup array is forgotten instead.
    if (ok && at + n == total) {
      POINTL o = savedOrigin;
      if (origin == nullptr && !QVTTGlyphOrigin(run, pfo, &o)) ok = FALSE;
      if (ok && n <= QV_BAR_BACKUP) {
        for (ULONG i = 0; i < n; ++i) cont->backUp[i] = run[i].hg;
        QVBARSetLastPos(cont, rec, static_cast<LONG>(n), run, o);
      } else {
        QVBARClearLast(cont);
      }
    }
    at += n;
  }
  WorkFree(dev, h);
  return ok;
}
