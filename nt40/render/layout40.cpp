// Job-control items, the page layout steps, the layout state and the
// records for the user-mode driver module.
#include "nt40/render/layout40.h"

#include <cstring>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/jobctl.h"
#include "nt40/render/ttcache40.h"
#include "platform/gdi/eng40.h"

namespace {

// Items 1 to 33 by number; those with an argument are handled apart.
const char* const kItems[] = {
    nullptr,        VKT_In,          VKT_SP,    VKT_AC_SEL, VKT_AC_SET, VKT_AC_ENT, VKT_LANG,   VKT_TERM_LF,
    nullptr,        nullptr,         " ZO=OFF", " ZO=80",   "",         " RS=FN",   " RS=QK",   " EC=ON",
    " SZ=ON",       " SZ=OFF",       " RI=ON",  " RI=OFF",  " SN=ON",   " SN=OFF",  " PK=NM",   " PK=TH",
    " PK=TN",       " PK=TR",        " PK=TI",  nullptr,    " MF=ON",   " WIDEA4=ON", " OU=FD", " OU=FU",
    nullptr,        " FO=OFF",
};
// QVLocSendVKT uses the item number as the index, so the table must end exactly at the last item.
// A new item without its string stops the build.
static_assert(sizeof kItems / sizeof kItems[0] == QV40VKT_FORM_OFF + 1);

bool NupOn(const QVPDEV40* p) { return (p->layoutFlags & QV40LF_NUP) != 0; }
bool Portrait(const QVPDEV40* p) { return p->geom.orientation != 2; }
// The n-up flag is tested first because QVLocSetPDevice leaves layoutKind untouched when n-up is
// off.
bool Booklet(const QVPDEV40* p) { return NupOn(p) && p->layoutKind == QV40LK_BOOKLET; }

// The copy count goes out before every form feed, so each ejected sheet states its own.
void Eject(const QVPDEV40* p, QVCHNL* chnl) {
  QVPrintChnl(chnl, GS "%dcoO", static_cast<INT>(p->geom.copies));
  QVWriteCharChnl(chnl, 0x0C);
}

LONG Min(LONG a, LONG b) { return a < b ? a : b; }
LONG Max(LONG a, LONG b) { return a > b ? a : b; }

}  // namespace

void QVLocSendVKT(QVCHNL* chnl, INT item, LPCSTR text, LONG value) {
  switch (item) {
    case QV40VKT_SOURCE:
      QVWriteStrChnl(chnl, VKT_SET_PU);
      if (text) QVWriteStrChnl(chnl, text);
      return;
    case QV40VKT_PAPER:
      QVWriteStrChnl(chnl, VKT_SET_PS);
      if (text) QVWriteStrChnl(chnl, text);
      return;
    case QV40VKT_DENSITY:
      QVPrintChnl(chnl, VKT_SET_DL, static_cast<INT>(value));
      return;
    case QV40VKT_FORM_ON:
      QVWriteStrChnl(chnl, VKT_SET_FORM_ON);
      QVPrintChnl(chnl, VKT_SET_FORM_NUM "%ud", static_cast<DWORD>(value));
      return;
    default:
      // Null entries, the empty string and numbers outside the table send nothing.
      if (item >= 1 && item <= QV40VKT_FORM_OFF && kItems[item] && kItems[item][0]) QVWriteStrChnl(chnl, kItems[item]);
  }
}

void OutputOffset(QVCHNL* chnl, LPCSTR wholeTemplate, LPCSTR decimalTemplate, LONG minimum, LONG maximum, LONG step,
                  LONG value) {
  // One limit with a tenth is enough to choose the decimal form. In the whole form the division
  // drops the tenths, so 37 goes out as 3.
  if (minimum % 10 == 0 && maximum % 10 == 0 && step % 10 == 0) {
    QVPrintChnl(chnl, wholeTemplate, static_cast<INT>(value / 10));
    return;
  }
  // The sign travels as a string of its own, because -5 / 10 is 0 and would lose it: -5 gives "-",
  // 0 and 5, printed as -0.5.
  const LONG m = value < 0 ? -value : value;
  QVPrintChnl(chnl, decimalTemplate, value < 0 ? "-" : "", static_cast<INT>(m / 10), static_cast<INT>(m % 10));
}

// Works out the top and left offsets for the front (to, lo) and the back (tb, lb), then prints
// them. Without duplex only the front pair goes out, with no binding shift.
void QVLocSendItemOfSET(const QVPDEV40* p, QVCHNL* chnl) {
  const QVPAGE40& g = p->geom;
  const LONG T = g.topOffset, L = g.leftOffset;
  const LONG F = static_cast<LONG>(p->bindingFront), B = static_cast<LONG>(p->bindingBack);
  const LONG L7 = g.offsetLimits[7], L10 = g.offsetLimits[10];
  LONG lo = L, lb = 0, to = T, tb = 0;
  const bool duplex = (p->layoutFlags & QV40LF_DUPLEX) != 0;
  if (!duplex) {
    QVWriteStrChnl(chnl, VKT_SET_DX_OFF);
  } else {
    QVWriteStrChnl(chnl, VKT_SET_DX_ON);
    const bool P = (p->bindingEdge == 1 && Portrait(p)) || (p->bindingEdge != 1 && !Portrait(p));
    // Two-up and booklet pages are turned on the sheet, which swaps the binding command; four-up
    // pages are not. Portrait with edge 0 sends VKT_SET_BD_LE, and the same job as two-up sends
    // VKT_SET_BD_SE.
    const bool turned = NupOn(p) && p->layoutKind != QV40LK_FOUR;
    QVWriteStrChnl(chnl, P != turned ? VKT_SET_BD_SE : VKT_SET_BD_LE);
    // Front and back shift in opposite directions, as the binding edge changes sides when the
    // sheet is turned over. With L 0, F and B 80 and L10 50, edge 0 gives lo 50 and lb -50. Edge 1
    // moves the top offsets instead, and other edges mirror edge 0.
    if (p->bindingEdge == 0) {
      lo = Min(L + F, L10);
      lb = Max(L - B, -L10);
      to = tb = T;
    } else if (p->bindingEdge == 1) {
      to = Min(T + F, L7);
      tb = Max(T - B, -L7);
      lo = lb = L;
    } else {
      lo = Max(L - F, -L10);
      lb = Min(L + B, L10);
      to = tb = T;
    }
  }
  const SHORT* lim = g.offsetLimits;
  if (!duplex) {
    OutputOffset(chnl, " TO=%d", " TO=%s%d.%d", lim[0], lim[1], lim[2], to);
    OutputOffset(chnl, " LO=%d", " LO=%s%d.%d", lim[3], lim[4], lim[5], lo);
    return;
  }
  // Top binding states the top offsets first, the other edges the left ones.
  const bool topFirst = p->bindingEdge == 1;
  for (int k = 0; k < 2; ++k) {
    // For edge 1 the first pass prints the top pair and the second the left pair; for other edges
    // the comparison reverses the order.
    if ((k == 0) == topFirst) {
      OutputOffset(chnl, " TO=%d", " TO=%s%d.%d", lim[0], lim[1], lim[2], to);
      OutputOffset(chnl, " TB=%d", " TB=%s%d.%d", lim[0], lim[1], lim[2], tb);
    } else {
      OutputOffset(chnl, " LO=%d", " LO=%s%d.%d", lim[3], lim[4], lim[5], lo);
      OutputOffset(chnl, " LB=%d", " LB=%s%d.%d", lim[3], lim[4], lim[5], lb);
    }
  }
}

INT GetPageOrient(const QVPDEV40* p, LONG* code) {
  const bool turned = NupOn(p) && (p->layoutKind == QV40LK_TWO || p->layoutKind == QV40LK_BOOKLET);
  // Turning a portrait page makes it landscape and turning a landscape page makes it portrait, so
  // equality decides. Portrait two-up gives code 1, or 3 when upside down.
  const bool landscape = Portrait(p) == turned;
  if (p->layoutFlags & QV40LF_UPSIDEDOWN)
    *code = landscape ? 3 : 2;
  else
    *code = landscape ? 1 : 0;
  return 1;
}

// The origin is the margin plus the shift of the page's slot on the sheet. Two-up and booklet
// pages are turned, so half the paper height appears as an x shift and half the width as a y
// shift. Without n-up the margins alone remain.
INT GetPageOrg(const QVPDEV40* p, POINTL* o) {
  const LONG W = static_cast<LONG>(p->geom.physWidth / 2), H = static_cast<LONG>(p->geom.physHeight / 2);
  const ULONG s = p->sheetPage;
  const bool odd = (s & 1) != 0;
  POINTL d{0, 0};
  if (NupOn(p)) {
    if (p->layoutKind == QV40LK_TWO) {
      switch (p->layoutOrder) {
        case 4: d = odd ? POINTL{H, 0} : POINTL{0, 0}; break;
        case 5: d = odd ? POINTL{0, 0} : POINTL{H, 0}; break;
        case 6: d = odd ? POINTL{0, W} : POINTL{0, 0}; break;
        default: break;
      }
    } else if (p->layoutKind == QV40LK_BOOKLET) {
      switch (p->layoutOption) {
        case 1: d = odd ? POINTL{0, 0} : POINTL{H, 0}; break;
        case 2: d = odd ? POINTL{0, W} : POINTL{0, 0}; break;
        case 3: d = odd ? POINTL{0, 0} : POINTL{0, W}; break;
        default: d = odd ? POINTL{H, 0} : POINTL{0, 0}; break;
      }
    } else if (p->layoutKind == QV40LK_FOUR) {
      static const POINTL kOrder[4][4] = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}},
                                          {{1, 0}, {0, 0}, {1, 1}, {0, 1}},
                                          {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
                                          {{1, 0}, {1, 1}, {0, 0}, {0, 1}}};
      // Orders outside 1 to 3 fall back to row 0, which keeps the index inside the table.
      const ULONG order = p->layoutOrder >= 1 && p->layoutOrder <= 3 ? p->layoutOrder : 0;
      const POINTL q = kOrder[order][s % 4];
      d = POINTL{q.x * W, q.y * H};
    }
  }
  o->x = static_cast<LONG>(p->geom.marginLeft) + d.x;
  o->y = static_cast<LONG>(p->geom.marginTop) + d.y;
  return 1;
}

void QVLocSendGSCommand(const QVPDEV40* p, QVCHNL* chnl, INT step) {
  switch (step) {
    case QV40STEP_DUPLEX:
      if (p->layoutFlags & QV40LF_DUPLEXMODE) QVPrintChnl(chnl, GS_C_dpsE);
      return;
    case QV40STEP_ORIENT: {
      LONG code = 0;
      GetPageOrient(p, &code);
      QVPrintChnl(chnl, GS_V_poE, static_cast<INT>(code));
      return;
    }
    case QV40STEP_ORIGIN: {
      POINTL o{};
      GetPageOrg(p, &o);
      QVPrintChnl(chnl, GS_V_loE, static_cast<INT>(o.x), static_cast<INT>(o.y));
      return;
    }
    case QV40STEP_PAGEEND: {
      // Under n-up the sheet stays in the printer until its side is full: two-up ejects on even
      // pages, four-up on every fourth. In a booklet, pages 3 and 4 of each group of four eject
      // and pages 1 and 2 do not. An unknown kind never ejects here.
      bool eject = true;
      if (NupOn(p)) {
        const ULONG s = p->sheetPage;
        switch (p->layoutKind) {
          case QV40LK_TWO: eject = s % 2 == 0; break;
          case QV40LK_BOOKLET: eject = s % 4 == 0 || s % 4 == 3; break;
          case QV40LK_FOUR: eject = s % 4 == 0; break;
          default: eject = false; break;
        }
      }
      if (eject) Eject(p, chnl);
      // Sent for every page, ejected or not.
      SendCommandToUmPd(chnl, QV40UM_PAGEEND, 0);
      return;
    }
    default:
      return;
  }
}

// Needs the orientation and form size in geom already set. The flags are rebuilt from nothing, but
// with n-up off it returns before the kind, order, option and page count are written, so readers
// must test the n-up flag first.
INT QVLocSetPDevice(PQVPDEV40 p, const QVDEVMODE40* pdm) {
  ULONG f = 0;
  if (pdm->layoutFlags & QV40L_DUPLEX) f |= QV40LF_DUPLEX;
  if (pdm->layoutFlags & QV40L_NUP) f |= QV40LF_NUP;
  if (pdm->duplexMode) f |= QV40LF_DUPLEXMODE;
  if (pdm->upsideDown) f |= QV40LF_UPSIDEDOWN;
  p->layoutFlags = f;
  p->bindingEdge = pdm->bindingEdge;
  // Going through LONG lets a negative value survive storage as ULONG and the cast back in
  // QVLocSendItemOfSET.
  p->bindingFront = static_cast<ULONG>(static_cast<LONG>(pdm->bindingFront));
  p->bindingBack = static_cast<ULONG>(static_cast<LONG>(pdm->bindingBack));
  if (!(f & QV40LF_NUP)) return 1;
  QVPAGE40& g = p->geom;
  // Takes 10 mm off each dimension, as the form size is in 0.1 mm.
  const LONG w = g.formWidth - 100, l = g.formLength - 100;
  const ULONG kind = pdm->layoutKind;
  // A form too small to leave a page prints at the zoom it has.
  if (w > 100 && l > 100) {
    LONG zx, zy;
    const bool four = kind == QV40LK_FOUR;
    // A portrait form of 2100 by 2970 leaves w 2000 and l 2870. Two-up gives 2770 * 50 / 2000 = 69
    // and 2000 * 100 / 2870 = 69; four-up gives 47 and 48, so 47 is used.
    if (Portrait(p)) {
      zx = four ? (w - 100) * 50 / w : (l - 100) * 50 / w;
      zy = four ? (l - 100) * 50 / l : w * 100 / l;
    } else {
      zy = four ? (w - 100) * 50 / w : (l - 100) * 50 / w;
      zx = four ? (l - 100) * 50 / l : w * 100 / l;
    }
    // The smaller zoom serves both axes, so the page fits both ways and keeps its proportions. A
    // very long, narrow form can round down to 0, and then the old zoom stays.
    const LONG z = Min(zx, zy);
    if (z > 0) g.zoomX = g.zoomY = z;
  }
  p->layoutKind = kind;
  p->layoutOrder = pdm->layoutOrder;
  p->layoutOption = pdm->layoutOption;
  p->sheetPage = 0;
  return 1;
}

ULONG QVLocGetRestartInitializer(const QVPDEV40* p) { return Booklet(p) ? 127 : 0; }

void QVLocResetFontCache(PQVPDEV40 p) {
  if (!Booklet(p) || p->tt.cells == nullptr) return;
  QVTTCACHE40& tt = p->tt;
  // The cell array is kept; only the bookkeeping starts again, with the cells all returned to the
  // blank bank.
  tt.usedCells = tt.usedBytes = 0;
  CreateQueue(&tt.queueA);
  CreateQueue(&tt.queueB);
  CreateQueue(&tt.queueC);
  if (ConfigBlankBank(tt.cells, sizeof(QVTTCELL40), tt.cellLimit + 2, &tt.bank) == nullptr) {
    // If the bank cannot be rebuilt, the cells are freed and the flag cleared together, so the
    // flag does not announce a cache that is gone.
    QVTTFreeCells40(&tt);
    p->fontFlags &= ~QV40FF_TTCACHE;
  }
}

void LocSetupUmPd(PQVPDEV40 p, QVCHNL* chnl) {
  if (Booklet(p)) SendCommandToUmPd(chnl, QV40UM_BOOKLET, p->layoutOption + 11);
}

// Counts from 1, since QVLocSetPDevice and LocCleanUp set 0. The page-end step relies on this: the
// second page of a two-up sheet must be even.
void LocPageSetup(PQVPDEV40 p) { ++p->sheetPage; }

void LocCleanUp(PQVPDEV40 p, QVCHNL* chnl, ULONG resetPending) {
  if (!NupOn(p) || !resetPending) return;
  // The next page starts a new sheet, as its number becomes 1 again.
  p->sheetPage = 0;
  SendCommandToUmPd(chnl, QV40UM_RESTART, 0);
}

void LocEndDoc(PQVPDEV40 p, QVCHNL* chnl) {
  if (!Booklet(p)) return;
  // Page 2 of a group is not ejected at its page end, so a booklet that stops there, for example
  // after six pages, still holds a sheet to send out.
  if (p->sheetPage % 4 == 2) Eject(p, chnl);
  SendCommandToUmPd(chnl, QV40UM_DOCEND, 0);
}

INT LocResetPDEV(PQVPDEV40, PQVPDEV40) { return 1; }

void SendCommandToUmPdMemory(QVCHNL* chnl, DWORD code, DWORD value, const void* data, DWORD length) {
  QVFlushChnl(chnl);
  // The tag is written separately, so only the 8 bytes of code and value are built here. Shifting
  // fixes the byte order whatever the host: code 30 becomes 1E 00 00 00. No length is stored, so a
  // reader must know from the value what data follows.
  BYTE head[QV40_UMPD_HEADER - 6];
  for (int i = 0; i < 4; ++i) {
    head[i] = static_cast<BYTE>(code >> (8 * i));
    head[4 + i] = static_cast<BYTE>(value >> (8 * i));
  }
  QVWriteStrChnl(chnl, QV40_UMPD_TAG);
  QVWriteBYTEChnl(chnl, head, sizeof head);
  if (data && length) QVWriteBYTEChnl(chnl, data, length);
  QVFlushChnl(chnl);
}

void SendCommandToUmPd(QVCHNL* chnl, DWORD code, DWORD value) { SendCommandToUmPdMemory(chnl, code, value, nullptr, 0); }

void SetupUmPd(PQVPDEV40 p) { LocSetupUmPd(p, &p->chnl); }

BOOL MAPFILE(LPCWSTR fileName, HANDLE* module, PVOID* base, ULONG* size) {
  if (module == nullptr || base == nullptr) return FALSE;
  *module = nullptr;
  *base = nullptr;
  if (fileName == nullptr) return FALSE;
  HANDLE h = EngLoadModule(const_cast<LPWSTR>(fileName));
  if (h == nullptr) return FALSE;
  ULONG n = 0;
  PVOID p = EngMapModule(h, &n);
  if (p == nullptr) {
    // The caller gets no handle on failure, so the module must be released here. On success the
    // caller owns it, and size is written only then.
    EngFreeModule(h);
    return FALSE;
  }
  *module = h;
  *base = p;
  if (size) *size = n;
  return TRUE;
}
