// Conversion of older devmode layouts into the current record. One table
// says where each current field lies in each old layout; the few lists and
// strings that need more than a byte copy have their own steps.
#include "settings/olddevmode.h"

#include <cstring>

#include "platform/base/globalmem.h"
#include "settings/qvcommon.h"
#include "settings/lebytes.h"
#include "settings/qvres.h"

namespace {

constexpr SHORT X = -1;  // the layout does not have the field
constexpr int kLayouts = 10;

// The old layouts, A to J.
enum : BYTE { kTrayU16All, kTrayU32All, kTrayU32Count };
struct Layout {
  WORD total;      // dmSize + dmDriverExtra
  WORD spec;       // dmSpecVersion
  WORD size;       // dmSize
  WORD outSlots;   // slots of the output paper list
  BYTE trayKind;   // how the tray paper table is stored
  WORD nameBytes;  // width of the overlay name field
  // Lists and strings:
  SHORT outPapers, cardCount, cardIds, srcCount, srcIds, trayCount, tray, overlayName, modelName, dllName;
};
constexpr Layout kLayout[kLayouts] = {
    // total spec   size slots tray            name  out  cards     sources   trays     ovl  model dll
    {456, 0x320, 188, 20, kTrayU32Count, 0, 208, 292, 296, 320, 324, 344, 348, X, X, X},         // A 1.00, 3.80
    {956, 0x320, 188, 20, kTrayU32All, 0, 208, 312, 316, 340, 344, 364, 368, X, X, X},           // B 3.81
    {1020, 0x320, 188, 20, kTrayU32All, 0, 208, 312, 316, 340, 344, 364, 368, X, 956, X},        // C 3.82
    {1008, 0x320, 188, 20, kTrayU16All, 256, 208, 312, 316, 340, 344, 364, 368, 688, 944, X},    // D 3.90
    {776, 0x320, 188, 20, kTrayU16All, 256, 208, 312, 316, 340, 344, 364, 368, 448, 712, X},     // E 3.91-4.01
    {872, 0x400, 212, 20, kTrayU16All, 256, 232, 340, 344, 368, 372, 392, 396, 472, 808, X},     // F 4.10-4.12
    {896, 0x400, 212, 20, kTrayU16All, 256, 232, 340, 344, 368, 372, 392, 396, 472, 832, X},     // G 4.20-4.22
    {916, 0x320, 188, 30, kTrayU16All, 260, 208, 356, 360, 384, 388, 408, 412, 488, 852, X},     // H 4.23-4.25
    {944, 0x320, 188, 30, kTrayU16All, 260, 208, 356, 360, 384, 388, 408, 412, 488, 880, X},     // I 4.30-4.50
    {1288, 0x320, 188, 30, kTrayU16All, 262, 208, 352, 356, 380, 384, 404, 408, 478, 876, 1258}, // J 5.00-5.03
};

// Fields copied byte for byte: current offset, width, offset in A..J.
struct Field {
  WORD dst;
  WORD bytes;
  SHORT src[kLayouts];
};
constexpr Field kFields[] = {
    {188, 4, {188, 188, 188, 188, 188, 212, 212, 188, 188, 188}},  // bitmap compression
    {192, 4, {192, 192, 192, 192, 192, 216, 216, 192, 192, 192}},  // graphics mode
    {200, 4, {200, 200, 200, 200, 200, 224, 224, 200, 200, 200}},  // zoom on
    {204, 4, {204, 204, 204, 204, 204, 228, 228, 204, 204, 204}},  // zoom paper
    {328, 4, {X, 288, 288, 288, 288, 312, 312, 328, 328, 328}},    // user size unit
    {332, 4, {X, 292, 292, 292, 292, 316, 316, 332, 332, 332}},    // user width
    {336, 4, {X, 296, 296, 296, 296, 320, 320, 336, 336, 336}},    // user length
    {340, 4, {X, 300, 300, 300, 300, 324, 324, 340, 340, 340}},    // base-line adjustment
    {344, 4, {428, 928, 928, 648, 408, 332, 332, 348, 348, 344}},  // manual feed
    {348, 4, {288, 308, 308, 308, 308, 336, 336, 352, 352, 348}},  // font substitution
    {376, 4, {316, 336, 336, 336, 336, 364, 364, 380, 380, 376}},  // font-card slots
    {448, 24, {432, 932, 932, 652, 412, 436, 436, 452, 452, 448}}, // COLORADJUSTMENT
    {472, 4, {X, X, X, 676, 436, 460, 460, 476, 476, 472}},        // overlay on
    {476, 2, {X, X, X, 684, 444, 468, 468, 484, 484, 476}},        // overlay number
    {740, 4, {X, X, X, X, 704, 728, 728, 748, 748, 740}},          // memory
    {744, 4, {X, X, X, X, 708, 732, 732, 752, 752, 744}},          // font cache
    {748, 4, {X, X, X, X, X, 736, 736, 756, 756, 748}},            // Fineshade
    {752, 2, {X, X, X, X, X, 740, 740, 760, 760, 752}},            // Fineshade density
    {754, 2, {X, X, X, X, X, 742, 742, 762, 762, 754}},            // Fineshade brightness
    {756, 64, {X, X, X, X, X, 744, 744, 764, 764, 756}},           // 756..819: graphics, job, offsets, duplex...
    {820, 2, {X, X, X, X, X, X, 808, 828, 828, 820}},              // zoom x
    {822, 2, {X, X, X, X, X, X, 810, 830, 830, 822}},              // zoom y
    {824, 16, {X, X, X, X, X, X, 812, 832, 832, 824}},             // print layout, order, pages, bookbinding
    {840, 14, {X, X, X, X, X, X, X, X, 848, 840}},                 // density and six panel words
    {856, 12, {X, X, X, X, X, X, X, X, 864, 856}},                 // three panel switches
    {868, 2, {X, X, X, X, X, X, X, X, X, 868}},                    // panel error code
    {872, 4, {X, X, X, X, X, X, X, X, X, 872}},                    // panel avoid error
    {940, 32, {X, X, X, X, X, X, X, X, X, 940}},                   // overlay handle .. watermark flags
    {972, 286, {X, X, X, X, X, X, X, X, X, 972}},                  // watermark record
};

// Driver versions and their layouts (-1: only the public part is taken).
struct Version {
  WORD version;
  SHORT layout;
};
constexpr Version kVersions[] = {
    {0x100, 0}, {0x350, 0}, {0x351, 1}, {0x352, 2}, {0x35A, 3}, {0x35B, 4}, {0x400, 4}, {0x401, 4}, {0x40A, 5},
    {0x40B, 5}, {0x40C, 5}, {0x414, 6}, {0x415, 6}, {0x416, 6}, {0x417, 7}, {0x418, 7}, {0x419, 7}, {0x41E, 8},
    {0x41F, 8}, {0x428, 8}, {0x429, 8}, {0x42A, 8}, {0x432, 8}, {0x500, 9}, {0x501, 9}, {0x503, 9}, {0x50A, -1},
    {0x50B, -1},
};
constexpr WORD kExtras[] = {268, 588, 660, 684, 728, 756, 768, 820, 832, 1100, 1128};

// Every table entry must stay inside its old layout and inside the current
// record's private part.
constexpr bool Inside(SHORT src, DWORD bytes, DWORD total) { return src == X || src + bytes <= total; }
constexpr bool TablesFit() {
  for (int l = 0; l < kLayouts; ++l) {
    const Layout& a = kLayout[l];
    if (a.size + 0u > a.total) return false;
    for (const Field& f : kFields) {
      if (!Inside(f.src[l], f.bytes, a.total) || f.dst < QV_DEVMODE_PUBLIC || f.dst + f.bytes > QV_DEVMODE_SIZE)
        return false;
      if (f.src[l] != X && f.src[l] < a.size) return false;
    }
    const DWORD trayBytes = a.trayKind == kTrayU16All ? 4 : 8;
    if (!Inside(a.outPapers, 4u * a.outSlots, a.total) || !Inside(a.cardCount, 4, a.total) ||
        !Inside(a.cardIds, 4 * QV_FONT_CARDS, a.total) || !Inside(a.srcCount, 4, a.total) ||
        !Inside(a.srcIds, 4 * QV_OPT_SOURCES, a.total) || !Inside(a.trayCount, 4, a.total) ||
        !Inside(a.tray, trayBytes * QV_TRAY_PAPERS, a.total) || !Inside(a.overlayName, a.nameBytes, a.total) ||
        !Inside(a.modelName, 64, a.total) || !Inside(a.dllName, QV_DLLNAME_SIZE, a.total) ||
        a.outSlots > QV_OUT_PAPERS || a.nameBytes > QV_OVERLAY_NAME_SIZE)
      return false;
  }
  return true;
}
static_assert(TablesFit(), "an old-layout table entry lies outside its record");


// A count from an old record, as the number of entries of a list of max.
DWORD Count(const BYTE* p, DWORD max) {
  const LONG n = static_cast<LONG>(Rd32(p));
  return n < 0 ? 0 : static_cast<DWORD>(n) > max ? max : static_cast<DWORD>(n);
}

// Strings: read within the old field, terminated within the new one, the
// rest of the new field zeroed.
void CopyAnsi(CHAR* dst, DWORD dstSize, const BYTE* src, DWORD srcSize) {
  DWORD n = 0;
  for (; n < srcSize && n + 1 < dstSize && src[n]; ++n) dst[n] = static_cast<CHAR>(src[n]);
  std::memset(dst + n, 0, dstSize - n);
}
void CopyWide(WCHAR* dst, DWORD dstChars, const BYTE* src, DWORD srcChars) {
  DWORD n = 0;
  for (; n < srcChars && n + 1 < dstChars; ++n) {
    const WCHAR c = Rd16(src + 2 * n);
    if (!c) break;
    dst[n] = c;
  }
  for (; n < dstChars; ++n) dst[n] = 0;
}

bool Accepted(WORD spec, WORD version, WORD size, WORD extra, SHORT* layout) {
  if (spec != DM_SPECVERSION_320 && spec != DM_SPECVERSION_400) return false;
  if (size != 188 && size != 212) return false;
  bool known = false;
  for (WORD e : kExtras) known = known || e == extra;
  if (!known) return false;
  for (const Version& v : kVersions) {
    if (v.version == version) {
      *layout = v.layout;
      return true;
    }
  }
  return false;
}

// The public fields from dmOrientation to dmDisplayFrequency, which every
// layout keeps at the same offsets (dmFormName as a string).
void CopyDevmode320(PQVDEVMODE351 out, const BYTE* old) {
  BYTE* o = reinterpret_cast<BYTE*>(out);
  std::memcpy(o + offsetof(DEVMODEW, dmOrientation), old + offsetof(DEVMODEW, dmOrientation),
              offsetof(DEVMODEW, dmFormName) - offsetof(DEVMODEW, dmOrientation));
  CopyWide(out->dm.dmFormName, CCHFORMNAME, old + offsetof(DEVMODEW, dmFormName), CCHFORMNAME);
  std::memcpy(o + offsetof(DEVMODEW, dmLogPixels), old + offsetof(DEVMODEW, dmLogPixels),
              QV_DEVMODE_PUBLIC - offsetof(DEVMODEW, dmLogPixels));
}

// Public fields by the old record's dmFields and dmSize.
void AdjustMembers(PQVDEVMODE351 out, const BYTE* old) {
  const DWORD f = Rd32(old + offsetof(DEVMODEW, dmFields));
  const WORD s = Rd16(old + offsetof(DEVMODEW, dmSize));
  auto i16 = [&](size_t at) { return static_cast<SHORT>(Rd16(old + at)); };
  if ((f & DM_ORIENTATION) && s >= 78) out->dm.dmOrientation = i16(76);
  if ((f & DM_PAPERSIZE) && s >= 80) out->dm.dmPaperSize = i16(78);
  if (s >= 84) {
    out->dm.dmPaperLength = i16(80);
    out->dm.dmPaperWidth = i16(82);
  }
  if ((f & DM_COPIES) && s >= 88) out->dm.dmCopies = i16(86);
  if ((f & DM_DEFAULTSOURCE) && s >= 90) out->dm.dmDefaultSource = i16(88);
  out->dm.dmPrintQuality = i16(90);
  if (s >= 166) CopyWide(out->dm.dmFormName, CCHFORMNAME, old + offsetof(DEVMODEW, dmFormName), CCHFORMNAME);
}

// One old layout over the defaults already in out.
INT MergeLayout(PQVDEVMODE351 out, const BYTE* old, const QVMODELINFO* model, int l) {
  const Layout& a = kLayout[l];
  const WORD spec = Rd16(old + offsetof(DEVMODEW, dmSpecVersion));
  const WORD size = Rd16(old + offsetof(DEVMODEW, dmSize));
  const WORD extra = Rd16(old + offsetof(DEVMODEW, dmDriverExtra));
  if (DWORD(size) + extra != a.total) return 0;
  if (spec != a.spec || size != a.size) return 1;  // defaults only

  CopyDevmode320(out, old);
  BYTE* o = reinterpret_cast<BYTE*>(out);
  for (const Field& f : kFields)
    if (f.src[l] != X) std::memcpy(o + f.dst, old + f.src[l], f.bytes);

  // One output paper slot per paper of the current model, as far as the
  // old list goes.
  LONG papers = static_cast<LONG>(model->sStdPaperCount) + model->sExtPaperCount;
  if (papers < 0) papers = 0;
  const DWORD slots = static_cast<DWORD>(papers) < a.outSlots ? static_cast<DWORD>(papers) : a.outSlots;
  for (DWORD i = 0; i < slots; ++i) out->dwOutPaper[i] = Rd32(old + a.outPapers + 4 * i);

  const DWORD cards = Count(old + a.cardCount, QV_FONT_CARDS);
  out->lFontCardCount = static_cast<LONG>(cards);
  for (DWORD i = 0; i < cards; ++i) out->dwFontCards[i] = Rd32(old + a.cardIds + 4 * i);
  const DWORD sources = Count(old + a.srcCount, QV_OPT_SOURCES);
  out->lOptSourceCount = static_cast<LONG>(sources);
  for (DWORD i = 0; i < sources; ++i) out->dwOptSources[i] = Rd32(old + a.srcIds + 4 * i);

  const DWORD trays = Count(old + a.trayCount, QV_TRAY_PAPERS);
  out->dwTrayCount = trays;
  const DWORD entries = a.trayKind == kTrayU32Count ? trays : QV_TRAY_PAPERS;
  for (DWORD i = 0; i < entries; ++i) {
    if (a.trayKind == kTrayU16All) {
      out->TrayPaper[i].wSource = Rd16(old + a.tray + 4 * i);
      out->TrayPaper[i].wPaper = Rd16(old + a.tray + 4 * i + 2);
    } else {
      out->TrayPaper[i].wSource = static_cast<WORD>(Rd32(old + a.tray + 8 * i));
      out->TrayPaper[i].wPaper = static_cast<WORD>(Rd32(old + a.tray + 8 * i + 4));
    }
  }

  if (a.overlayName != X) CopyAnsi(out->szOverlayName, QV_OVERLAY_NAME_SIZE, old + a.overlayName, a.nameBytes);
  if (a.modelName != X) CopyWide(out->szModelName, 32, old + a.modelName, 32);
  if (a.dllName != X) CopyAnsi(out->szDllName, QV_DLLNAME_SIZE, old + a.dllName, QV_DLLNAME_SIZE);
  return 1;
}

// The printer's model record, or NULL.
QVMODELINFO* PrinterModel(HANDLE hPrinter) {
  WCHAR name[64] = {};
  if (!QVGetPrinterInfo(hPrinter, name)) return nullptr;
  LPSTR ansi = QVUnicodeToMultibyte(name);
  if (!ansi) return nullptr;
  const INT id = QVGetPrinterID(ansi);
  GlobalFree(ansi);
  if (id < 1) return nullptr;
  auto* model = static_cast<QVMODELINFO*>(QVGetResource(id, QVRES_MODELINFO));
  if (model && GlobalSize(model) < sizeof(QVMODELINFO)) {
    GlobalFree(model);
    return nullptr;
  }
  return model;
}

}  // namespace

INT QVMergeOldDevmodeEx(PQVDEVMODE351 pdmOut, const void* pdmOld, DWORD cbOld, HANDLE hPrinter) {
  if (!pdmOut || !pdmOld || cbOld < offsetof(DEVMODEW, dmFields)) return 0;
  const BYTE* old = static_cast<const BYTE*>(pdmOld);
  const WORD spec = Rd16(old + offsetof(DEVMODEW, dmSpecVersion));
  const WORD version = Rd16(old + offsetof(DEVMODEW, dmDriverVersion));
  const WORD size = Rd16(old + offsetof(DEVMODEW, dmSize));
  const WORD extra = Rd16(old + offsetof(DEVMODEW, dmDriverExtra));
  SHORT layout = -1;
  if (!Accepted(spec, version, size, extra, &layout)) return 0;
  if (cbOld < DWORD(size) + extra) return 0;  // shorter than it claims

  // A current record whose public part was enlarged: the private part
  // follows the 212 bytes and moves down to 188.
  if (version == QV_DRIVER_VERSION && spec == QV_SPEC_VERSION && size == 212 && extra == QV_DEVMODE_EXTRA) {
    std::memcpy(pdmOut, old, QV_DEVMODE_PUBLIC);
    pdmOut->dm.dmSize = QV_DEVMODE_PUBLIC;
    std::memcpy(reinterpret_cast<BYTE*>(pdmOut) + QV_DEVMODE_PUBLIC, old + size, QV_DEVMODE_EXTRA);
    return 1;
  }

  QVMODELINFO* model = PrinterModel(hPrinter);
  if (!model) return 0;
  INT result = 0;
  if (QVGetDefDevmode(pdmOut, model, hPrinter)) {
    if (layout < 0) {
      AdjustMembers(pdmOut, old);
      result = 1;
    } else {
      result = MergeLayout(pdmOut, old, model, layout);
    }
  }
  GlobalFree(model);
  return result;
}

INT QVMergeOldDevmode(PQVDEVMODE351 pdmOut, const DEVMODEW* pdmOld, HANDLE hPrinter) {
  if (!pdmOld) return 0;
  return QVMergeOldDevmodeEx(pdmOut, pdmOld, DWORD(pdmOld->dmSize) + pdmOld->dmDriverExtra, hPrinter);
}
