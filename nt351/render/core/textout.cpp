// Device-font selection and the device-font string writers.
#include "nt351/render/core/textout.h"

#include "nt351/render/core/channel.h"
#include "nt351/render/core/fontxform.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/lineattr.h"
#include "nt351/render/core/overlay.h"
#include "nt351/render/core/ttcache.h"
#include "platform/base/globalmem.h"
#include "settings/qvres.h"

namespace {

// The table's size is taken from its memory block and bounds the lookups in QVTransCode. The block
// stays allocated until ReleaseResourceCodes frees it.
BOOL LoadResourceCodes(void*, WORD id, QVCODETABLE* table) {
  auto* p = static_cast<BYTE*>(QVGetResource(id, QVRES_GLYPHSET));
  if (p == nullptr) return FALSE;
  table->bytes = p;
  table->size = static_cast<DWORD>(GlobalSize(p));
  return TRUE;
}
// Clearing the fields turns a second release of the same table into a no-op.
void ReleaseResourceCodes(void*, QVCODETABLE* table) {
  if (table->bytes) GlobalFree(const_cast<BYTE*>(table->bytes));
  table->bytes = nullptr;
  table->size = 0;
}

// In device pixels, rounded up: a notional vector's length once transformed.
LONG PixelLength(XFORMOBJ* pxo, LONG x, LONG y) { return (QVXformFixLength(pxo, x, y) + 15) / 16; }

// Missing metrics count as proportional.
bool FixedPitch(const IFIMETRICS* ifi) { return ifi && (ifi->jWinPitchAndFamily & FIXED_PITCH); }

// Slant 1 when italic is wanted and the device font is not italic.
LONG SlantOf(FONTOBJ* pfo, const QVDEVFONT* rec, const IFIMETRICS* pifi) {
  // Italic is wanted when the engine simulates it or when the metrics the font was realised from
  // are italic themselves, as with a substituted italic TrueType font.
  const bool want = (pfo->flFontType & FO_SIM_ITALIC) || (pifi->fsSelection & FM_SEL_ITALIC);
  return want && !(rec->pIFI->fsSelection & FM_SEL_ITALIC) ? 1 : 0;
}

// skip drops that many leading bytes of the command; a command no longer than skip sends nothing.
void SendCommand(QVDEV* dev, const QVDEVFONT* rec, DWORD skip) {
  if (rec->cmd && rec->cmdLength > skip) QVWriteBYTEChnl(dev->chnl, rec->cmd + skip, rec->cmdLength - skip);
}

// The relative moves of the emboldening passes 1, 2 and 3.
const POINTL kBoldMoves[3] = {{0, -1}, {1, 0}, {1, -1}};

// One half of a double-byte pair.
INT PairSelect(QVDEV* dev, FONTOBJ* pfo, XFORMOBJ* pxo, const QVDEVFONT* rec, const IFIMETRICS* pifi, INT force,
               bool full) {
  // Both halves of a pair are compared with the one text state, but just the full-width call
  // records what it sent. The half-width call therefore sees the values of the full-width font.
  QVTEXTSTATE* ts = dev->text;
  const bool vertical = full && rec->vertical;
  LONG h = PixelLength(pxo, 0, pifi->fwdUnitsPerEm);
  LONG w = PixelLength(pxo, pifi->fwdMaxCharInc, 0);
  // The full width is rounded up to an even pixel count, 25 to 26; the half width is the unrounded
  // width halved, 24 to 12.
  w = full ? (w + 1) & ~1L : w / 2;
  INT sent = 0;
  if ((force & QV_SEL_COMMAND) || rec->number != ts->curFont) {
    // For vertical writing GS_C_2_2ssF goes out first and the font's own command follows without
    // its first 7 bytes, so a vertical font's command must be laid out for that cut.
    if (vertical) {
      QVWriteStrChnl(dev->chnl, GS_C_2_2ssF);
      SendCommand(dev, rec, 7);
    } else {
      SendCommand(dev, rec, 0);
    }
    QVWriteStrChnl(dev->chnl, full ? GS_C_0_1mcF : GS_C_0_2mcF);
    if (full) ts->curFont = rec->number;
    sent |= QV_SEL_COMMAND;
  }
  // The emboldening passes widen the strokes by a pixel in each direction, so the simulated bold
  // is selected one pixel smaller both ways.
  if (pfo->flFontType & FO_SIM_BOLD) {
    h -= 1;
    w -= 1;
  }
  // A current height of 0 means unknown and forces the command; the width below works alike.
  if ((force & QV_SEL_HEIGHT) || ts->curHeight == 0 || h != ts->curHeight) {
    // Vertical writing swaps the two sizes in the commands, while the text state keeps them
    // unswapped, so the comparisons hold for both directions.
    QVPrintChnl(dev->chnl, GS_V_hmF, static_cast<INT>(vertical ? w : h));
    if (full) ts->curHeight = h;
    sent |= QV_SEL_HEIGHT;
  }
  if ((force & QV_SEL_WIDTH) || ts->curWidth == 0 || w != ts->curWidth) {
    QVPrintChnl(dev->chnl, GS_V_wmF, static_cast<INT>(vertical ? h : w));
    if (full) ts->curWidth = w;
    sent |= QV_SEL_WIDTH;
  }
  const LONG slant = SlantOf(pfo, rec, pifi);
  LONG angle = QVGetOrientation(pxo);
  // A slant or angle of -1 means unknown. The two commands go out together even when one value
  // changed.
  if ((force & QV_SEL_SLANT) || ts->curSlant == -1 || ts->curAngle == -1 || slant != ts->curSlant ||
      angle != ts->curAngle) {
    LONG slantValue = slant ? QV_SLANT_ITALIC : 0;
    LONG degrees = angle / 10;
    // Angles are in tenths of a degree. A vertical font is turned a further 90 degrees, and an
    // italic one takes its slant back out of the rotation: angle 0 gives 900, hence 90 - 14 = 76
    // degrees with slant 14; angle 2700 wraps to 0, and 0 - 14 becomes 346.
    if (vertical) {
      const LONG turned = (angle + 900) % 3600;
      degrees = turned / 10;
      if (slant) {
        slantValue = QV_SLANT_VERTICAL;
        degrees = turned / 10 - QV_SLANT_VERTICAL;
        if (degrees < 0) degrees += 360;
      }
    }
    QVPrintChnl(dev->chnl, GS_V_slF, static_cast<INT>(slantValue));
    QVPrintChnl(dev->chnl, GS_V_roF, static_cast<INT>(degrees));
    if (full) {
      ts->curSlant = slant;
      // After a vertical font the angle is left unknown, which makes the next selection send slant
      // and rotation again.
      ts->curAngle = vertical ? -1 : angle;
    }
    sent |= QV_SEL_SLANT;
  }
  // QVSelectFont takes a non-zero result as the sign that it must switch to the other half of the
  // pair.
  return sent;
}

}  // namespace

const QVCODESOURCE QvResourceCodes = {LoadResourceCodes, ReleaseResourceCodes, nullptr};

// Font 0 matches no device font, as their numbers start at 1, and the sizes 0 and angles -1 count
// as unknown, so the next selection sends its values afresh. The double-byte character set in
// dbcsCharSet is left as it is.
void QVResetTextState(QVTEXTSTATE* ts) {
  if (ts == nullptr) return;
  ts->curFont = 0;
  ts->fontState = -1;
  ts->curHeight = ts->curWidth = 0;
  ts->curSlant = ts->curAngle = -1;
}

// The result is built in a local first, so out may be a or b; it may also be NULL. It is written
// even for an empty intersection, where its edges can be crossed, so test the return value before
// using it. Rectangles that merely touch, one ending at x = 10 and the other starting there, give
// 0.
INT QVIntersectRect(RECTL* out, const RECTL* a, const RECTL* b) {
  RECTL r{a->left > b->left ? a->left : b->left, a->top > b->top ? a->top : b->top,
          a->right < b->right ? a->right : b->right, a->bottom < b->bottom ? a->bottom : b->bottom};
  if (out) *out = r;
  return r.right > r.left && r.bottom > r.top ? 1 : 0;
}

// The returned pointer leads either into the table or to *code itself, so the bytes must be used
// before the table is released and while the caller's code byte still exists.
const BYTE* QVTransCode(const IFIMETRICS* pifi, BYTE* code, const QVCODETABLE* table, DWORD* len) {
  if (*code < pifi->chFirstChar || *code > pifi->chLastChar) *code = pifi->chDefaultChar;
  *len = 1;
  const BYTE c = *code;
  if (table == nullptr || table->bytes == nullptr || table->size < 4) return code;
  const BYTE* t = table->bytes;
  const BYTE first = t[2], last = t[3];
  if (c < first || c > last) return code;
  const DWORD i = static_cast<DWORD>(c - first);
  switch (t[0]) {
    // Kind 0 holds 16-bit offsets, low byte first, counted from the start of the table; an entry
    // ends where the next one starts. With first code 32, code 33 has i = 1 and reads its offsets
    // at bytes 6 and 8. Equal offsets give a valid pointer with length 0, which WriteCode sends as
    // nothing.
    case 0: {
      const DWORD at = 4 + 2 * i;
      if (at + 4 > table->size) break;
      const DWORD from = static_cast<DWORD>(t[at] | t[at + 1] << 8);
      const DWORD to = static_cast<DWORD>(t[at + 2] | t[at + 3] << 8);
      if (to < from || to > table->size) break;
      *len = to - from;
      return t + from;
    }
    // Kind 1 holds one byte for each code.
    case 1:
      if (4 + i >= table->size) break;
      return t + 4 + i;
    // Kind 2 holds two bytes for each code.
    case 2:
      if (4 + 2 * i + 2 > table->size) break;
      *len = 2;
      return t + 4 + 2 * i;
    default: return code;
  }
  *len = 0;
  return nullptr;
}

// The angle is taken to the nearest quarter turn: 46 to 135 degrees counts as 90, and so on. At 90
// degrees a move of (1, 0) becomes (0, -1), one pixel up the page, because y grows downwards.
void QVRelativeMove(QVDEV* dev, LONG dx, LONG dy, XFORMOBJ* pxo) {
  const LONG d = (QVGetOrientation(pxo) / 10) % 360;
  LONG x = dx, y = dy;
  if (d >= 46 && d <= 135) {
    x = dy;
    y = -dx;
  } else if (d >= 136 && d <= 225) {
    x = -dx;
    y = -dy;
  } else if (d >= 226 && d <= 315) {
    x = -dy;
    y = dx;
  }
  if (x) QVPrintChnl(dev->chnl, GS_V_H, static_cast<INT>(x));
  if (y) QVPrintChnl(dev->chnl, GS_V_V, static_cast<INT>(y));
}

// Works like the double-byte selection, but the width comes from the average character width and
// force is all or nothing.
INT QVUSFontSelect(QVDEV* dev, FONTOBJ* pfo, XFORMOBJ* pxo, const QVDEVFONT* rec, const IFIMETRICS* pifi, INT force) {
  QVTEXTSTATE* ts = dev->text;
  LONG h = PixelLength(pxo, 0, pifi->fwdUnitsPerEm);
  LONG w = PixelLength(pxo, pifi->fwdAveCharWidth, 0);
  INT sent = 0;
  if (force || rec->number != ts->curFont) {
    SendCommand(dev, rec, 0);
    ts->curFont = rec->number;
    sent = 1;
  }
  if (pfo->flFontType & FO_SIM_BOLD) {
    h -= 1;
    w -= 1;
  }
  if (force || ts->curHeight == 0 || h != ts->curHeight) {
    QVPrintChnl(dev->chnl, GS_V_hmF, static_cast<INT>(h));
    ts->curHeight = h;
    sent = 1;
  }
  // When both fonts are proportional no width is sent. Recording 0 makes the next fixed-pitch font
  // send its width even if the value is one used before.
  if (!FixedPitch(pifi) && !FixedPitch(rec->pIFI)) {
    ts->curWidth = 0;
  } else if (force || ts->curWidth == 0 || w != ts->curWidth) {
    QVPrintChnl(dev->chnl, GS_V_wmF, static_cast<INT>(w));
    ts->curWidth = w;
    sent = 1;
  }
  const LONG slant = SlantOf(pfo, rec, pifi);
  const LONG angle = QVGetOrientation(pxo);
  if (force || ts->curSlant == -1 || ts->curAngle == -1 || slant != ts->curSlant || angle != ts->curAngle) {
    QVPrintChnl(dev->chnl, GS_V_slF, slant ? QV_SLANT_ITALIC : 0);
    QVPrintChnl(dev->chnl, GS_V_roF, static_cast<INT>(angle / 10));
    ts->curSlant = slant;
    ts->curAngle = angle;
    sent = 1;
  }
  return sent;
}

INT QVZENFontSelect(QVDEV* dev, FONTOBJ* pfo, XFORMOBJ* pxo, const QVDEVFONT* rec, const IFIMETRICS* pifi,
                    INT force) {
  return PairSelect(dev, pfo, pxo, rec, pifi, force, true);
}

INT QVHANFontSelect(QVDEV* dev, FONTOBJ* pfo, XFORMOBJ* pxo, const QVDEVFONT* rec, const IFIMETRICS* pifi,
                    INT force) {
  return PairSelect(dev, pfo, pxo, rec, pifi, force, false);
}

// fontState steers the whole selection: -1 is single-byte, 0 a pair with its half-width font
// current, 1 a pair with its full-width font current, and -2 a state in which the fill colour and
// the full font set-up must be sent again.
INT QVSelectFont(QVDEV* dev, FONTOBJ* pfo, const QVDEVFONT* rec, const IFIMETRICS* pifi, XFORMOBJ* pxo) {
  QVTEXTSTATE* ts = dev->text;
  ts->charOffset = POINTL{0, 0};
  if (ts->fontState == -2) {
    // The fill colour again, when the printer state still knows it (a
    // forgotten colour is sent by the text's own colour set-up).
    const QVPRNSTATE* ps = dev->ps;
    if (ps->colorKind[1] >= 0) {
      LONG level = ps->colorValue[1];
      // While QVOvlIsCreate reports an overlay, a colour of kind 1 is sent 16 higher, level 5 as
      // 21. The stored value stays unchanged.
      if (ps->colorKind[1] == 1 && QVOvlIsCreate(dev->ovl, QV_OVL_ANY)) level += 16;
      QVPrintChnl(dev->chnl, GS "%d;%d;%dspE", 1, static_cast<INT>(ps->colorKind[1]), static_cast<INT>(level));
    }
  }
  // With QV_NO_DBCS_CHARSET this comparison fails for every font, and the single-byte path below
  // is taken.
  if (static_cast<LONG>(rec->pIFI->jWinCharSet) == ts->dbcsCharSet) {
    // Nothing is known of the pair yet, so both halves are sent in full, the full-width one first;
    // the half-width one is current afterwards.
    if (ts->fontState == -1 || ts->fontState == -2) {
      QVZENFontSelect(dev, pfo, pxo, rec, pifi, QV_SEL_ALL);
      QVHANFontSelect(dev, pfo, pxo, rec, pifi, QV_SEL_ALL);
      ts->fontState = 0;
    } else if (ts->fontState == 1) {
      if (QVZENFontSelect(dev, pfo, pxo, rec, pifi, 0)) {
        QVWriteStrChnl(dev->chnl, GS_C_1_2mcF);
        QVHANFontSelect(dev, pfo, pxo, rec, pifi, 0);
        ts->fontState = 0;
      }
    } else if (QVHANFontSelect(dev, pfo, pxo, rec, pifi, 0)) {
      QVWriteStrChnl(dev->chnl, GS_C_1_1mcF);
      ts->fontState = 1;
    }
    return 1;
  }
  // In single-byte state the selection is incremental, and the character offset follows just when
  // something changed. Coming from a pair or from -2, everything is forced.
  if (ts->fontState == -1) {
    if (QVUSFontSelect(dev, pfo, pxo, rec, pifi, 0))
      QVPrintChnl(dev->chnl, GS_V_coP, static_cast<INT>(ts->charOffset.x), static_cast<INT>(ts->charOffset.y));
  } else {
    QVUSFontSelect(dev, pfo, pxo, rec, pifi, 1);
    QVPrintChnl(dev->chnl, GS_V_coP, static_cast<INT>(ts->charOffset.x), static_cast<INT>(ts->charOffset.y));
    ts->fontState = -1;
  }
  return 1;
}

// Bold also counts when it comes from the realised font's metrics, which may be NULL. The two
// writers below derive their pass count from FO_SIM_BOLD alone.
INT QVBoldPasses(FONTOBJ* pfo, const IFIMETRICS* pifi, BOOL deviceBold) {
  const bool want = (pfo->flFontType & FO_SIM_BOLD) || (pifi && (pifi->fsSelection & FM_SEL_BOLD));
  return want && !deviceBold ? 4 : 1;
}

void QVEndDeviceString(QVDEV* dev) {
  if (dev->caps->textRules != QV_TEXT_RULES_40) QVSetCP(dev->ps, dev->chnl, 0, 0);
}

// A single pass sends nothing. Otherwise pass 0 must come first, because the later passes return
// to the position it stored.
void QVStartPass(QVDEV* dev, INT pass, INT passes, XFORMOBJ* pxo) {
  if (passes < 2) return;
  if (pass == 0) {
    QVWriteStrChnl(dev->chnl, GS_C_1mP);
    return;
  }
  QVWriteStrChnl(dev->chnl, GS_C_1_0cP);
  // The moves start from the stored position and do not add up: the four passes print at (0, 0),
  // (0, -1), (1, 0) and (1, -1).
  QVRelativeMove(dev, kBoldMoves[pass - 1].x, kBoldMoves[pass - 1].y, pxo);
}

namespace {

// The font's code table for the duration of one writer.
struct Codes {
  const QVCODESOURCE* src;
  QVCODETABLE table{};
  bool loaded = false;
  // A NULL source means the DLL's own resources.
  Codes(const QVCODESOURCE* s) : src(s ? s : &QvResourceCodes) {}
  // Id 0 succeeds without a table; Get then returns NULL and the codes go out untranslated.
  bool Load(WORD id) {
    if (id == 0) return true;
    loaded = src->load(src->ctx, id, &table) != FALSE;
    return loaded;
  }
  // A table is released just when its load succeeded, on whichever path the writer returns.
  ~Codes() {
    if (loaded) src->release(src->ctx, &table);
  }
  const QVCODETABLE* Get() const { return loaded ? &table : nullptr; }
};

// The glyph handles of a device font are used as character codes; one of 256 or more cannot be a
// code and prints as the default character.
void WriteCode(QVDEV* dev, const IFIMETRICS* pifi, HGLYPH hg, const QVCODETABLE* table) {
  BYTE code = hg < 256 ? static_cast<BYTE>(hg) : pifi->chDefaultChar;
  DWORD len = 0;
  const BYTE* bytes = QVTransCode(pifi, &code, table, &len);
  if (bytes && len) QVWriteBYTEChnl(dev->chnl, bytes, len);
}

}  // namespace

BOOL QVPDFastWriteStrings(QVDEV* dev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, STROBJ* pstro, const QVDEVFONT* rec,
                          const IFIMETRICS* pifi, XFORMOBJ* pxo, const QVCODESOURCE* codes) {
  const INT passes = (pfo->flFontType & FO_SIM_BOLD) ? 4 : 1;
  Codes ct(codes);
  // Loading comes before any output, so a FALSE return has sent nothing. The writer starts at the
  // current position, which the caller must have set.
  if (!ct.Load(rec->codeTableId)) return FALSE;
  bool first = true;
  QVWritePasses(
      dev, count, passes, pxo,
      [&](ULONG) {
        // The callback runs ahead of each glyph, but the pitch has to go out just once, before the
        // first code. A reversed horizontal string with an increment of 50 sends -50;0.
        if (!first) return;
        LONG pitch = static_cast<LONG>(pstro->ulCharInc);
        if (pstro->flAccel & SO_REVERSED) pitch = -pitch;
        QVPrintChnl(dev->chnl, GS_V_pP, (pstro->flAccel & SO_HORIZONTAL) ? static_cast<INT>(pitch) : 0,
                    (pstro->flAccel & SO_VERTICAL) ? static_cast<INT>(pitch) : 0);
        first = false;
      },
      [&](ULONG i) { WriteCode(dev, pifi, pgp[i].hg, ct.Get()); });
  QVEndDeviceString(dev);
  return TRUE;
}

BOOL QVPDWriteStrings(QVDEV* dev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, const QVDEVFONT* rec,
                      const IFIMETRICS* pifi, XFORMOBJ* pxo, const QVCODESOURCE* codes) {
  const INT passes = (pfo->flFontType & FO_SIM_BOLD) ? 4 : 1;
  Codes ct(codes);
  if (!ct.Load(rec->codeTableId)) return FALSE;
  QVWritePasses(
      dev, count, passes, pxo,
      [&](ULONG i) {
        // Glyph 0 prints at the current position, so the caller must have moved there; the later
        // glyphs are placed absolutely.
        if (i) QVSetCP(dev->ps, dev->chnl, pgp[i].ptl.x, pgp[i].ptl.y);
      },
      [&](ULONG i) { WriteCode(dev, pifi, pgp[i].hg, ct.Get()); });
  QVEndDeviceString(dev);
  return TRUE;
}
