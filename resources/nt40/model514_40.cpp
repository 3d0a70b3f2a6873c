// NT 4.0 model tables (resource 514): 82 header words, then the word area
// the lists point into. Model 1 comes to 346 bytes, model 2 to 356.
#include <cstring>
#include <vector>

#include "settings/nt40/qvmodel40.h"
#include "resources/res40.h"

namespace {

// Builds one binary table per printer model: a fixed header followed by a run of words holding
// variable-length lists. Build fills the header fields and, as it appends each list to an Area,
// stores the list's start in the matching index field. Indices count words from the start of the
// area, not bytes from the start of the image, so the header can only be written once the lists
// are done. The part at the end checks each image's length before adding it to the set.
struct Area {
  std::vector<WORD> words;
  WORD At() const { return static_cast<WORD>(words.size()); }
  void Add(std::initializer_list<WORD> ws) { words.insert(words.end(), ws); }
  // Low word first, to match the little-endian image: 36864 becomes the words 0x9000 and 0.
  void AddU32(DWORD v) { Add({static_cast<WORD>(v & 0xFFFF), static_cast<WORD>(v >> 16)}); }
};

struct Source {
  WORD id;
  const char* job;    // 4 bytes, sent after " PU="
  const char* param;  // 5 bytes, the page-language source parameter
  WORD stringId;
  std::vector<WORD> papers;
};

// A fixed-width text field: the text's bytes, NUL-padded, with no
// terminator when the text fills the field.
template <size_t N>
void SetField(CHAR (&field)[N], const char* text) {
  // Copies only the text's own bytes, so the padding comes from the caller having zeroed the
  // record first. Text longer than the field is cut.
  const size_t n = std::strlen(text);
  std::memcpy(field, text, n < N ? n : N);
}

void AddSource(Area* a, const Source& s) {
  QVSOURCE40 e;
  std::memset(&e, 0, sizeof e);
  e.wSource = s.id;
  SetField(e.szJobName, s.job);
  SetField(e.szPageParam, s.param);
  e.wStringId = s.stringId;
  // The paper ids follow the record, so the next record starts 8 + wExtra words on: a source with
  // papers {9} takes 9 words, one with none takes 8.
  e.wExtra = static_cast<WORD>(s.papers.size());
  WORD w[sizeof e / 2];
  // The record's size must be even, or this copy would run past w; its 16 bytes fill 8 words.
  std::memcpy(w, &e, sizeof e);
  for (WORD v : w) a->Add({v});
  for (WORD p : s.papers) a->Add({p});
}

const WORD kPapers[] = {9, 518, 13, 12, 519, 8, 517, 11, 1, 3, 5, 6, 7, 14, 20, 27, 34, 28, 31, 37, 515, 516, 256};

std::vector<BYTE> Build(int model) {
  const bool m1 = model == 1;
  QVMODELINFO40 h;
  std::memset(&h, 0, sizeof h);
  h.wFormat = 0x100;
  h.wModelId = static_cast<WORD>(model);
  SetField(h.szModelName, m1 ? "ZARVO KRT-4100 Advanced" : "ZARVO KRT-T2200 Advanced");
  h.wResX = h.wResY = 600;
  h.wMarginX = h.wMarginY = 100;
  h.wWord22 = h.wWord23 = 100;
  h.wMinWidth = m1 ? 1800 : 2126;
  h.wMinLength = m1 ? 3000 : 3496;
  h.wMaxWidth = 5100;
  h.wMaxLength = 8400;
  h.wMaxCopies = 999;
  h.wWord29 = 10000;
  h.wHalftoneLevels = 6;
  h.wCompressLevel = 6;
  h.wDefSource = 1;
  h.wDefPaper = 9;
  h.wDefResolution = 600;
  h.wAltSource = 1;
  h.wSubstTableId = QV40_SUBST_TABLE_ID;
  h.wWord37 = 128;
  h.bFlagsA = 0xDA;
  h.bFlagsB = m1 ? 0x6F : 0xEF;
  h.wDuplexFit = m1 ? 0 : 1;
  h.wFontCardSlots = 1;
  h.wFormService = 0x8101;
  h.wGrayLevels = 101;
  h.wPanelKind = m1 ? 2 : 0;
  h.dwDefMemory = m1 ? 4096 : 8192;
  h.wTTCache = 3;
  h.wFlagsC = m1 ? 0x3F : 0x37;
  h.sTopMin = h.sLeftMin = -990;
  h.sTopMax = h.sLeftMax = 990;
  h.wTopStep = h.wLeftStep = 10;
  h.sFrontMin = h.sBackMin = 0;
  h.sFrontMax = h.sBackMax = 990;
  h.wFrontStep = h.wBackStep = 10;

  Area a;
  // Resolutions: (quality code, dpi, class flag, string id).
  h.wResCount = 4;
  h.wResIndex = a.At();
  // Each entry is four words, and a negative quality code is kept as its 16-bit pattern: -4 is
  // stored as 0xFFFC.
  a.Add({static_cast<WORD>(-4), 600, 0, 60, static_cast<WORD>(-3), 300, 0, 61});
  a.Add({static_cast<WORD>(-4), 600, 1, 62, static_cast<WORD>(-3), 300, 1, 63});
  h.wFontCardCount = 0;
  // An empty list still gets an index, the place where the next list starts: here 16, the same as
  // wPaperIndex.
  h.wFontCardIndex = a.At();
  h.wPaperCount = static_cast<WORD>(std::size(kPapers));
  h.wPaperIndex = a.At();
  for (WORD p : kPapers) a.Add({p});
  h.wStdSrcCount = 3;
  h.wStdSrcIndex = a.At();
  if (m1) {
    AddSource(&a, {4, "MF", "0;0", 112, {}});
    AddSource(&a, {1, "1", "1;1", 105, {}});
    AddSource(&a, {7, "AU", "e;e", 107, {}});
  } else {
    AddSource(&a, {1, "1", "1;1", 105, {}});
    AddSource(&a, {7, "AU", "e;e", 107, {}});
    AddSource(&a, {3, "2", "2;1", 110, {9}});
  }
  h.wOptSrcCount = 1;
  h.wOptSrcIndex = a.At();
  if (m1)
    AddSource(&a, {2, "2", "2;1", 109, {9}});
  else
    AddSource(&a, {2, "3", "3;1", 111, {9}});
  h.wEmptyCount = 0;
  h.wEmptyIndex = a.At();
  h.wStdTrayCount = m1 ? 0 : 1;
  h.wStdTrayIndex = a.At();
  if (!m1) a.Add({1, 130});
  h.wOptTrayCount = m1 ? 0 : 1;
  h.wOptTrayIndex = a.At();
  if (!m1) a.Add({2, 131});
  h.wMemCount = 5;
  h.wMemIndex = a.At();
  for (DWORD kb : m1 ? std::vector<DWORD>{4096, 8192, 12288, 20480, 36864}
                     : std::vector<DWORD>{8192, 12288, 16384, 24576, 40960})
    a.AddU32(kb);
  h.wCmdLevelCount = 3;
  h.wCmdLevelIndex = a.At();
  a.Add({1, 2, 3});
  h.wMediaCount = 3;
  h.wMediaIndex = a.At();
  a.Add({0, 50, 1, 51, 4, 54});

  KrtResWriter w;
  KrtResPutRecord(&w, h);
  for (WORD v : a.words) KrtResPutU16(&w, v);
  return w.bytes;
}

}  // namespace

KRT_RES40_PART(model514_40) {
  for (int model = 1; model <= QV40_MODEL_COUNT; ++model) {
    const std::vector<BYTE> img = Build(model);
    // Catches a list changed without its count or size being reconsidered: one more paper id makes
    // each image 2 bytes longer and stops the process until both numbers here are updated.
    if (img.size() != (model == 1 ? 346u : 356u))
      KrtRes40Broken("model table of the wrong size", QV40RES_MODEL, static_cast<WORD>(model));
    KrtResAddBytes(set, QV40RES_MODEL, static_cast<WORD>(model), img.data(), img.size());
  }
}
