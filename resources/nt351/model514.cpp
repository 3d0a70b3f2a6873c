// Model descriptors (resource 514) of both models: the fixed head, then the
// word pool its (count, index) pairs point into, ending with the packed
// media entries. Model 1 comes to 381 bytes, model 2 to 395.
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "resources/res351.h"
#include "settings/modelcaps.h"
#include "settings/qvres.h"

namespace {

// Pool indices (words from byte 176). Index 2 is a spare word kept zero.
struct Pool {
  std::vector<WORD> words;
};

void Add(Pool* p, std::initializer_list<WORD> ws) { p->words.insert(p->words.end(), ws); }

// Paper pairs (paper id, default per-paper value = the paper id).
void Papers(Pool* p, std::initializer_list<WORD> ids) {
  for (WORD id : ids) Add(p, {id, id});
}

const WORD kStdPapers[] = {9, 13, 11, 1, 6, 5, 7, 14, 37, 20, 27, 28, 31, 34, 515, 516, 518};
const WORD kExtPapers[] = {12, 8, 517, 66, 3, QV_PAPER_USER};

struct Media {
  WORD id;
  const char* spanish;
  const char* english;
  const char* keyword;
};
const Media kMedia[] = {
    {0, "Normal", "Normal", "NM"},
    {1, "Grueso", "Thick", "TH"},
    {4, "Transparencia", "Transparency", "TR"},
};

std::vector<BYTE> Build(int model) {
  const bool m1 = model == QV_MODEL_KRT4100;
  QVMODELINFO h;
  std::memset(&h, 0, sizeof h);
  h.sFormat = 256;
  h.sModelID = static_cast<SHORT>(model);
  std::strncpy(h.szModelName, m1 ? "ZARVO KRT-4100 Advanced" : "ZARVO KRT-T2200 Advanced", sizeof h.szModelName);
  h.sResX = h.sResY = 600;
  h.sMarginLeft = h.sMarginTop = h.sMarginRight = h.sMarginBottom = 100;
  h.sMaxCopies = 999;
  h.sUnused52 = 10000;
  h.sHighSpeedKind = 6;
  h.sDefSource = 7;  // automatic
  h.sDefPaper = 9;   // A4
  h.sZoom = 1;
  h.sFontSlots = 1;
  h.sUnused66 = 101;
  h.sUnused68 = 1;
  h.sCompress = 1;
  h.sMinUserWidth = m1 ? 1800 : 2125;
  h.sMinUserLength = m1 ? 3000 : 3496;
  h.sMaxWidth = 5100;
  h.sMaxLength = 8400;
  h.sDefUserWidth = 4960;
  h.sDefUserLength = 7016;
  h.sOverlayLevel = 2;
  h.wFormService = 0x8101;
  h.sTTCache = 2;
  h.sDefMemory = m1 ? 4096 : 8192;
  h.sSpecialSource = 1;
  h.sFontSubst = 1;
  h.sOffsetMin = -990;
  h.sOffsetMax = 990;
  h.sOffsetStep = 10;
  h.sBindMarginMin = 0;
  h.sBindMarginMax = 990;
  h.sBindMarginStep = 10;
  h.sPanelKind = m1 ? 2 : 0;
  // The high word holds 138; only the KRT-T2200 prints both sides.
  h.dwCapFlags = (138u << 16) | QV_CAP_CURVES | QV_CAP_STROKE_FILL | QV_CAP_SAR | QV_CAP_FINESHADE | QV_CAP_PATHS |
                 QV_CAP_SCALED_GRAY | QV_CAP_ROP_LOGIC | QV_CAP_FILL_RULE | QV_CAP_COMPRESS | QV_CAP_ROTATE180 |
                 (m1 ? 0u : QV_CAP_DUPLEX);
  h.dwDlgFlags = m1 ? 31 : 61;
  h.dwJobFlags = m1 ? 47 : 39;

  Pool p;
  // Resolutions: right shifts of 600 dpi (300, 600), then the spare word.
  h.sResCount = 2;
  h.sResIndex = 0;
  Add(&p, {1, 0, 0});
  h.sFontCardCount = 0;
  h.sFontCardIndex = 3;
  h.sStdPaperCount = static_cast<SHORT>(std::size(kStdPapers));
  h.sStdPaperIndex = static_cast<SHORT>(p.words.size());
  for (WORD id : kStdPapers) Papers(&p, {id});
  h.sExtPaperCount = static_cast<SHORT>(std::size(kExtPapers));
  h.sExtPaperIndex = static_cast<SHORT>(p.words.size());
  for (WORD id : kExtPapers) Papers(&p, {id});
  // Sources: (source id, n, n paper ids); n 0 takes any paper.
  h.sStdSourceCount = 3;
  h.sStdSourceIndex = static_cast<SHORT>(p.words.size());
  Add(&p, {1, 0, 7, 0});
  if (m1)
    Add(&p, {3, 0});
  else
    Add(&p, {3, 3, 9, 1, 5});
  h.sOptSourceCount = 1;
  h.sOptSourceIndex = static_cast<SHORT>(p.words.size());
  Add(&p, {2, 3, 9, 1, 5});
  h.sExclCount = 0;
  h.sExclIndex = static_cast<SHORT>(p.words.size());
  // Output trays (model 2): (tray id, name string id).
  h.sStdTrayCount = m1 ? 0 : 1;
  h.sStdTrayIndex = static_cast<SHORT>(p.words.size());
  if (!m1) Add(&p, {1, 11000});
  h.sOptTrayCount = m1 ? 0 : 1;
  h.sOptTrayIndex = static_cast<SHORT>(p.words.size());
  if (!m1) Add(&p, {2, 11001});
  // Memory choices in units of 512 KB.
  h.sMemCount = 5;
  h.sMemIndex = static_cast<SHORT>(p.words.size());
  if (m1)
    Add(&p, {8, 16, 24, 40, 72});
  else
    Add(&p, {16, 24, 32, 48, 80});
  h.sFormLevelCount = 3;
  h.sFormLevelIndex = static_cast<SHORT>(p.words.size());
  Add(&p, {1, 2, 3});
  h.sMediaCount = static_cast<SHORT>(std::size(kMedia));
  h.sMediaIndex = static_cast<SHORT>(p.words.size());

  KrtResWriter w;
  KrtResPutRecord(&w, h);
  for (WORD v : p.words) KrtResPutU16(&w, v);
  for (const Media& m : kMedia) {
    KrtResPutU16(&w, m.id);
    KrtResPutStr(&w, m.spanish);
    KrtResPutStr(&w, m.english);
    KrtResPutStr(&w, m.keyword);
  }
  return w.bytes;
}

}  // namespace

KRT_RES351_PART(model514) {
  for (int model = 1; model <= QV_MODEL_COUNT; ++model) {
    const std::vector<BYTE> img = Build(model);
    const size_t expected = model == QV_MODEL_KRT4100 ? 381 : 395;
    if (img.size() != expected) KrtRes351Broken("model descriptor of the wrong size", QVRES_MODELINFO, static_cast<WORD>(model));
    KrtRes351AddBytes(set, QVRES_MODELINFO, static_cast<WORD>(model), img.data(), img.size());
  }
  KrtRes351AddString(set, 11000, u"Bandeja Cara Abajo");
  KrtRes351AddString(set, 21000, u"FaceDownTray");
  KrtRes351AddString(set, 11001, u"Bandeja Cara Arriba");
  KrtRes351AddString(set, 21001, u"FaceUpTray");
}
