// TrueType glyph download cache and the two glyph image writers.
#include "nt351/render/core/ttcache.h"

#include <cstring>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/raster.h"
#include "platform/base/globalmem.h"

namespace {

// The table keeps this many bytes beyond its entries.
constexpr DWORD kTableSpare = 40;
// The entry count QVTTEntryCount gives once the budget would hold 32768 cells or more.
constexpr LONG kMaxEntries = 32758;

// A step function in KB: 8000 KB of extra memory reserves 8192, anything under 3072 KB reserves
// nothing.
LONG Reserve(long long extraKB) {
  if (extraKB >= 31744) return 32768;
  if (extraKB >= 15360) return 16384;
  if (extraKB >= 7168) return 8192;
  if (extraKB >= 3072) return 4096;
  return 0;
}

long long Clamp(long long v, long long lo, long long hi) { return v < lo ? lo : v > hi ? hi : v; }

// The effective resolution after the page's shift: 600 shifted by 1 counts as 300.
LONG EffX(const QVPAGEGEOM* page) { return page->xRes >> page->resShift; }
LONG EffY(const QVPAGEGEOM* page) { return page->yRes >> page->resShift; }

// NULL when there is no cache or its table has not been set up, which the callers take as nothing
// cached.
QVTTCASHENTRY* Table(QVTTCACHE* tt) { return tt ? tt->pTable : nullptr; }

// Needs the table as well as the job's flag; QVTTSetUpCache clears the flag when it cannot build a
// table, and glyphs then go out as images.
bool DownloadOn(const QVDEV* dev) { return dev->job->ttDownload && dev->tt && dev->tt->pTable; }

// A glyph this large may go out compressed (the resolution fields as they
// stand, not shifted).
BOOL Large(const QVDEV* dev, LONG w, LONG h) {
  // One side is enough: the limit is 192 pixels at 300 dpi and 384 at 600.
  return w >= (dev->page->xRes / 300) * 192 || h >= (dev->page->yRes / 300) * 192;
}

// The glyph's bits fetched from its font by handle; NULL when there are none.
const GLYPHBITS* FetchBits(FONTOBJ* pfo, HGLYPH hg) {
  // The result points into the font's glyph data; nothing here frees it.
  PVOID pv = nullptr;
  if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, &pv) != 1 || pv == nullptr) return nullptr;
  return static_cast<const GLYPHBITS*>(static_cast<GLYPHDATA*>(pv)->gdf);
}

// The image origin of an entry: its own glyph definition's, else the one of
// the bits fetched for its handle.
bool Origin(const GLYPHPOS& gp, FONTOBJ* pfo, POINTL* o, SIZEL* size) {
  // A glyph position without its own definition is looked up by handle.
  const GLYPHBITS* gb = gp.pgdf ? gp.pgdf->pgb : nullptr;
  if (gb == nullptr) gb = FetchBits(pfo, gp.hg);
  if (gb == nullptr) return false;
  *o = gb->ptlOrigin;
  *size = gb->sizlBitmap;
  return true;
}

// Draws a found glyph's cell and moves it to the front; false when it is
// not cached.
bool DrawCached(QVDEV* dev, HGLYPH hg, FONTOBJ* pfo) {
  // prev is the entry ahead of slot in the list, which QVTTReviseLink needs to unhook it. Moving
  // each hit to the front keeps the least recently used glyph at the tail, where
  // QVTTThrowAwayLastOne evicts.
  LONG prev = -1, slot = -1;
  if (!QVTTSearchInCashTable(dev->tt, hg, pfo->iUniq, &prev, &slot)) return false;
  QVPrintChnl(dev->chnl, GS_V_ddbI, static_cast<INT>(QVChangeCashNo(dev->tt, slot)));
  QVTTReviseLink(dev->tt, prev, slot);
  return true;
}

// Downloads the glyph into a cell and draws it; false when it cannot be
// cached (too large, or it never fits), so it goes out as an image.
bool DownloadAndDraw(QVDEV* dev, HGLYPH hg, FONTOBJ* pfo, const GLYPHBITS* gb) {
  const LONG w = gb->sizlBitmap.cx, h = gb->sizlBitmap.cy, bpr = (w + 7) / 8;
  const DWORD raw = static_cast<DWORD>(bpr) * static_cast<DWORD>(h);
  // A blank glyph has no bytes and is turned down here too; ImageStrips then prints nothing for
  // it.
  if (!DownloadOn(dev) || raw == 0 || raw >= QV_TT_MAX_CELL) return false;
  BOOL compressed = FALSE;
  // The size must be known before the download, as the eviction and the download command both
  // depend on it.
  const DWORD bytes = QVTTDownloadSize(dev, gb->aj, w, h, &compressed);
  const LONG slot = QVTTLinkToTable(dev, pfo->iUniq, hg, gb->aj, bpr, w, h, bytes, compressed);
  if (slot < 0) return false;
  QVPrintChnl(dev->chnl, GS_V_ddbI, static_cast<INT>(QVChangeCashNo(dev->tt, slot)));
  return true;
}

// The glyph as images of at most QV_STRIP_MAX bytes; each strip placed at
// (x, y + rows sent) when absolute, else followed by a move down by its rows.
void ImageStrips(QVDEV* dev, const GLYPHBITS* gb, LONG x, LONG y, bool absolute) {
  const LONG w = gb->sizlBitmap.cx, h = gb->sizlBitmap.cy, bpr = (w + 7) / 8;
  // The image call takes the width as a WORD, so a wider glyph is not printed.
  if (w <= 0 || h <= 0 || w > 0xFFFF) return;
  const LONG per = QVStripRows(w, h);
  const BOOL large = Large(dev, w, h);
  // With 100 rows and strips of 40 this sends 40, 40 and 20. A strip height of 0 ends the loop at
  // once instead of repeating it forever.
  for (LONG sent = 0; sent < h && per > 0; sent += per) {
    const LONG rows = h - sent < per ? h - sent : per;
    if (absolute) QVSetCP(dev->ps, dev->chnl, x, y + sent);
    QVOutputImage(dev, gb->aj + static_cast<size_t>(sent) * static_cast<size_t>(bpr), 0, bpr, static_cast<WORD>(w),
                  static_cast<WORD>(rows), large, QV_IMAGE_GLYPH);
    if (!absolute) QVPrintChnl(dev->chnl, GS_V_V, static_cast<INT>(rows));
  }
}

}  // namespace

DWORD QVTTDownloadSize(const QVDEV* dev, const BYTE* bits, LONG w, LONG h, BOOL* compressed) {
  const LONG bpr = (w + 7) / 8;
  const DWORD raw = static_cast<DWORD>(bpr) * static_cast<DWORD>(h);
  *compressed = FALSE;
  const DWORD caps = dev->caps->caps1;
  if (!Large(dev, w, h) || !(caps & QV_CAP_COMPRESS) || (caps & QV_CAP_COMPRESS_BITMAP_ONLY)) return raw;
  // With 0 as last argument the compressor is used for its size alone; QVTTLinkToTable makes the
  // same call with 1 to send the data.
  const DWORD packed = QVCompImage(dev->chnl, bits, 0, bpr, static_cast<WORD>(w), static_cast<WORD>(h), 0);
  // Compression must save more than 8 bytes: of 5000 raw bytes, 4991 packed go out compressed,
  // 4992 do not.
  if (packed + 8 < raw) {
    *compressed = TRUE;
    return packed;
  }
  return raw;
}

// The bytes of printer memory the cached glyphs may take. With 4096 KB installed, a model size of
// 4096 KB, neither reserve flag and a page of 2400 by 3200, the last formula gives (3355443 -
// 960000) / 3 = 798481; above 300 dpi that stands, at 300 it is cut to 409600. The sums are 64-bit
// because sizes in bytes could overflow a LONG.
LONG QVTTBudget(const QVDEV* dev, const QVTTSIZING* sz) {
  const long long I = static_cast<long long>(sz->installedKB) * 1024;
  const long long M = static_cast<long long>(sz->modelKB) * 1024;
  // Cache kind 1 takes the installed size as it is, without page or reserve deductions.
  if (sz->cacheKind == 1) return static_cast<LONG>(Clamp(I, 0, 0x7FFFFFFF));
  const long long R = Reserve((I - M) / 1024);
  const LONG X = EffX(dev->page);
  // The page as a bitmap of one bit per pixel, in bytes.
  const long long P = static_cast<long long>(dev->page->printWidth) * dev->page->printHeight / 8;
  // With exact300 a resolution below 300 does not count as low.
  const bool low = sz->exact300 ? X == 300 : X <= 300;
  const long long L = low ? 112640 : 0;
  // The reserve-block formula wins when both flags are set. A result below zero is legal here,
  // since the clamps below raise it to their minimum.
  long long B;
  if (dev->caps->caps1 & QV_CAP_TT_RESERVE_BLOCKS)
    B = (I + L - P - (R / 1024) * 122880 - 456704) / 3;
  else if (dev->caps->caps1 & QV_CAP_TT_HALF_RESERVE)
    B = (I + L - (R / 2) * 1024 - P - 512000) / 3;
  else
    B = (I * 8 / 10 - P) / 3;
  // The smaller minimum is for models under 4096 KB: 4095 KB is 4193280 bytes, just below the
  // limit.
  if (!low) return static_cast<LONG>(Clamp(B, M < 4193281 ? 102400 : 204800, 1638400));
  return static_cast<LONG>(Clamp(B, 51200, 409600));
}

// Derives the number of cells from an average cell size: 176 bytes, doubled for each axis at 600
// dpi or more. A budget of 409600 at 300 dpi gives 2327 - 2 = 2325. A tiny budget gives zero or
// less, which QVTTSetUpCache takes as no cache.
LONG QVTTEntryCount(const QVPAGEGEOM* page, LONG budget) {
  LONG unit = EffX(page) < 600 ? 176 : 352;
  if (EffY(page) >= 600) unit *= 2;
  const LONG q = budget / unit;
  return q >= 32768 ? kMaxEntries : q - 2;
}

LONG QVTTOverlayBudget(QVDEV* dev, const QVTTSIZING* sz) {
  LONG budget = QVTTBudget(dev, sz);
  // A negative overlay size leaves the budget alone. An overlay larger than the budget is not
  // deducted either, so the glyphs keep the full amount.
  if (sz->overlayBytes >= 0) {
    if (budget < sz->overlayBytes)
      dev->ovl->ovlTooLarge = 1;  // the form is copied inline on every page instead
    else
      budget -= sz->overlayBytes;
  }
  return budget;
}

BOOL QVTTSetUpCache(QVDEV* dev, const QVTTSIZING* sz) {
  QVTTCACHE* tt = dev->tt;
  if (tt == nullptr) {
    dev->job->ttDownload = 0;
    return FALSE;
  }
  // Frees the table of an earlier set-up and also resets the list head and the counters, which the
  // new table relies on.
  QVTTFreeCache(tt);
  const LONG budget = QVTTOverlayBudget(dev, sz);
  const LONG n = QVTTEntryCount(dev->page, budget);
  tt->budget = budget;
  tt->entryCount = n;
  // Not a single cell: the document prints its glyphs as images.
  if (n < 1) {
    tt->entryCount = 0;
    dev->job->ttDownload = 0;
    return FALSE;
  }
  // Zeroed memory marks the entries as not in use.
  tt->hTable = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(n) * sizeof(QVTTCASHENTRY) + kTableSpare);
  tt->pTable = tt->hTable ? static_cast<QVTTCASHENTRY*>(GlobalLock(tt->hTable)) : nullptr;
  // Also reached when the block was allocated but could not be locked; QVTTFreeCache then frees
  // the handle.
  if (tt->pTable == nullptr) {
    QVTTFreeCache(tt);
    tt->entryCount = 0;
    dev->job->ttDownload = 0;
    return FALSE;
  }
  return TRUE;
}

// Forgets the cached glyphs but keeps the table, its size and the budget. Nothing is sent, so
// cells already in the printer are not deleted by this.
void QVTTEmptyCache(QVTTCACHE* tt) {
  tt->head = -1;
  tt->entriesInUse = 0;
  tt->bytesInUse = 0;
  if (tt->pTable) std::memset(tt->pTable, 0, GlobalSize(tt->hTable));
}

// Moves the table from one cache record to the other. The receiver's old block must be freed
// before the copy overwrites its handle, and the giver is cleared afterwards so that the block has
// a single owner. The receiver starts with no glyphs cached.
void QVTTHandOverCache(QVTTCACHE* to, QVTTCACHE* from) {
  if (to == from) return;
  QVTTFreeCache(to);
  *to = *from;
  QVTTEmptyCache(to);
  *from = QVTTCACHE{};
  // An empty list is marked by -1; 0 would name the first slot.
  from->head = -1;
}

// Budget and entry count survive, so a caller that gives up on the cache clears the count itself.
void QVTTFreeCache(QVTTCACHE* tt) {
  if (tt == nullptr) return;
  if (tt->hTable) {
    if (tt->pTable) GlobalUnlock(tt->hTable);
    GlobalFree(tt->hTable);
  }
  tt->hTable = nullptr;
  tt->pTable = nullptr;
  tt->head = -1;
  tt->entriesInUse = 0;
  tt->bytesInUse = 0;
}

// Makes room for the cell numbers QVChangeCashNo moves past the end: 1021 entries use numbers up
// to 1022 and 1024 cells are declared.
LONG QVTTDeclaredCells(LONG n) {
  if (n >= 1020) return n + 3;
  if (n >= 1010) return n + 2;
  return n;
}

// Slots map to printer cells of the same number except 1010 and 1020, which are not used as cell
// numbers. With 1021 entries slot 1010 becomes 1021 and slot 1020 becomes 1022. The result depends
// on the entry count, so that must not change while cells are in use, or later draws would name
// other cells.
LONG QVChangeCashNo(const QVTTCACHE* tt, LONG slot) {
  const LONG n = tt->entryCount;
  if (slot == 1010) {
    if (n == 1011) return 1012;
    if (n == 1020) return 1021;
    return n;
  }
  if (slot == 1020) return n + 1;
  return slot;
}

// Walks from the most recently used glyph on. A glyph matches by handle and font together; prev is
// -1 for the first entry, and both outputs stay untouched when nothing is found.
INT QVTTSearchInCashTable(const QVTTCACHE* tt, DWORD glyph, DWORD font, LONG* prev, LONG* slot) {
  const QVTTCASHENTRY* t = tt ? tt->pTable : nullptr;
  if (t == nullptr) return 0;
  LONG before = -1;
  // The list has at most n entries; a longer walk would be a broken link.
  for (LONG s = tt->head, steps = 0; s >= 0 && s < tt->entryCount && steps < tt->entryCount; s = t[s].next, ++steps) {
    if (t[s].glyph == glyph && t[s].font == font) {
      *prev = before;
      *slot = s;
      return 1;
    }
    before = s;
  }
  return 0;
}

void QVTTReviseLink(QVTTCACHE* tt, LONG prev, LONG slot) {
  QVTTCASHENTRY* t = Table(tt);
  if (t == nullptr || slot == tt->head || prev < 0) return;
  // The entry must be unhooked before its own link is overwritten, or the rest of the list is
  // lost. Moving 7 to the front of 5, 2, 7 gives 7, 5, 2.
  t[prev].next = t[slot].next;
  t[slot].next = tt->head;
  tt->head = slot;
}

// Evicts from the tail, the least recently used end, until the bytes in use are within the budget,
// and returns the slot freed last; -1 when the list is empty.
LONG QVTTThrowAwayLastOne(QVDEV* dev) {
  QVTTCACHE* tt = dev->tt;
  QVTTCASHENTRY* t = Table(tt);
  if (t == nullptr) return -1;
  for (;;) {
    if (tt->head < 0) return -1;
    LONG before = -1, last = tt->head;
    while (t[last].next >= 0) {
      before = last;
      last = t[last].next;
    }
    // A download of size 0 to the cell clears it in the printer, keeping printer and table in
    // step.
    QVPrintChnl(dev->chnl, GS_V_dbLI, 0u, static_cast<INT>(QVChangeCashNo(tt, last)), 0, 0, 0);
    if (before < 0)
      tt->head = -1;
    else
      t[before].next = -1;
    tt->bytesInUse -= static_cast<LONG>(t[last].size);
    tt->entriesInUse--;
    t[last] = QVTTCASHENTRY{-1, 0, 0, 0, 0};
    if (tt->bytesInUse <= tt->budget) return last;
  }
}

LONG QVTTLinkToTable(QVDEV* dev, DWORD font, DWORD glyph, const BYTE* bits, LONG bytesPerRow, LONG width, LONG height,
                     DWORD bytes, BOOL compressed) {
  QVTTCACHE* tt = dev->tt;
  QVTTCASHENTRY* t = Table(tt);
  // A glyph that could not fit even into an empty cache evicts nothing.
  if (t == nullptr || tt->entryCount < 1 || bytes >= static_cast<DWORD>(tt->budget)) return -1;
  const LONG S = static_cast<LONG>(bytes);
  // Both limits count: a free entry, and a total strictly below the budget.
  auto fits = [&] { return tt->entriesInUse < tt->entryCount && S + tt->bytesInUse < tt->budget; };
  LONG slot = -1;
  if (fits()) {
    for (LONG s = 0; s < tt->entryCount; ++s)
      if (!t[s].inUse) {
        slot = s;
        break;
      }
  } else {
    // One eviction may not free enough. With a budget of 51200 and 51000 in use, a glyph of 300
    // bytes would make 51300, so tail entries go until it fits. The slot freed last is used;
    // others freed on the way are found by a later scan.
    while (!fits()) {
      const LONG freed = QVTTThrowAwayLastOne(dev);
      if (freed < 0) break;
      slot = freed;
    }
  }
  if (slot < 0 || !fits()) return -1;
  // The new entry links to the old head here; it joins the list at the end, when the head is set
  // to it.
  t[slot] = QVTTCASHENTRY{tt->head, glyph, font, bytes, 1};
  const INT cell = static_cast<INT>(QVChangeCashNo(tt, slot));
  // An odd byte count is filled up to an even one unless the device forbids it. The extra byte is
  // part of the announced length, but not of the size kept in the table.
  const DWORD pad = (bytes % 2 && !(dev->caps->caps1 & QV_CAP_NO_FILL_BYTE)) ? 1 : 0;
  // The compression mode is set just for this download and put back to 0 after the data.
  if (compressed) QVPrintChnl(dev->chnl, GS_V_bcI, 3);
  QVPrintChnl(dev->chnl, GS_V_dbLI, bytes + pad, cell, static_cast<INT>(width), static_cast<INT>(height), 0);
  if (compressed) {
    QVCompImage(dev->chnl, bits, 0, bytesPerRow, static_cast<WORD>(width), static_cast<WORD>(height), 1);
  } else {
    for (LONG r = 0; r < height; ++r)
      QVWriteBYTEChnl(dev->chnl, bits + static_cast<size_t>(r) * static_cast<size_t>(bytesPerRow),
                      static_cast<DWORD>(bytesPerRow));
  }
  if (pad) QVWriteCharChnl(dev->chnl, 0);
  if (compressed) QVPrintChnl(dev->chnl, GS_V_bcI, 0);
  tt->entriesInUse++;
  tt->bytesInUse += S;
  tt->head = slot;
  return slot;
}

BOOL QVTTGlyphOrigin(const GLYPHPOS* gp, FONTOBJ* pfo, POINTL* origin) {
  SIZEL size{};
  return gp && pfo && Origin(*gp, pfo, origin, &size);
}

BOOL QVTTImageOut(QVDEV* dev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, XFORMOBJ* pxo) {
  return QVTTImageOutAt(dev, count, pgp, pfo, pxo, nullptr);
}

BOOL QVTTImageOutAt(QVDEV* dev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, XFORMOBJ*, const POINTL* origin) {
  if (count && (pgp == nullptr || pfo == nullptr)) return FALSE;
  for (ULONG i = 0; i < count; ++i) {
    const GLYPHPOS& gp = pgp[i];
    POINTL o{};
    SIZEL size{};
    if (!Origin(gp, pfo, &o, &size)) return FALSE;
    // A given origin replaces that of each glyph; the size still comes from the glyph.
    if (origin) o = *origin;
    const POINTL p = gp.ptl;
    // A glyph 20 wide at x = -20 is skipped, one at -19 is printed. The test leaves the image
    // origin out.
    if (p.x <= 0 && p.x + size.cx <= 0) continue;  // wholly left of the page
    if (DownloadOn(dev)) {
      // A cell prints at the current position, so this must come before both the cached draw and
      // the download; ImageStrips sets its own positions.
      QVSetCP(dev->ps, dev->chnl, p.x + o.x, p.y + o.y);
      if (DrawCached(dev, gp.hg, pfo)) continue;
    }
    const GLYPHBITS* gb = FetchBits(pfo, gp.hg);
    // Glyphs before this one have already gone out when FALSE is returned.
    if (gb == nullptr) return FALSE;
    if (DownloadAndDraw(dev, gp.hg, pfo, gb)) continue;
    ImageStrips(dev, gb, p.x + o.x, p.y + o.y, true);
  }
  return TRUE;
}

// Prints from the current position, which the caller must have set, and advances by the string's
// increment; the positions in pgp are not used.
BOOL QVFixedTTImageOut(QVDEV* dev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, XFORMOBJ*, STROBJ* pstro) {
  if (count && (pgp == nullptr || pfo == nullptr || pstro == nullptr)) return FALSE;
  LONG pitch = count ? static_cast<LONG>(pstro->ulCharInc) : 0;
  if (count && (pstro->flAccel & SO_REVERSED)) pitch = -pitch;
  const LONG dx = count && (pstro->flAccel & SO_HORIZONTAL) ? pitch : 0;
  const LONG dy = count && (pstro->flAccel & SO_VERTICAL) ? pitch : 0;
  for (ULONG i = 0; i < count; ++i) {
    const GLYPHPOS& gp = pgp[i];
    POINTL o{};
    SIZEL size{};
    if (!Origin(gp, pfo, &o, &size)) return FALSE;
    // The glyph's start is stored, and after drawing the position returns to it. Origin moves and
    // strip moves thus leave no trace, and the advance counts from the start.
    QVPrintChnl(dev->chnl, GS_C_1mP);
    if (o.x) QVPrintChnl(dev->chnl, GS_V_H, static_cast<INT>(o.x));
    if (o.y) QVPrintChnl(dev->chnl, GS_V_V, static_cast<INT>(o.y));
    if (!(DownloadOn(dev) && DrawCached(dev, gp.hg, pfo))) {
      const GLYPHBITS* gb = FetchBits(pfo, gp.hg);
      if (gb == nullptr) return FALSE;
      if (!DownloadAndDraw(dev, gp.hg, pfo, gb)) ImageStrips(dev, gb, 0, 0, false);
    }
    QVPrintChnl(dev->chnl, GS_C_1_0cP);
    if (dx) QVPrintChnl(dev->chnl, GS_V_H, static_cast<INT>(dx));
    if (dy) QVPrintChnl(dev->chnl, GS_V_V, static_cast<INT>(dy));
  }
  QVSetCP(dev->ps, dev->chnl, 0, 0);
  return TRUE;
}
