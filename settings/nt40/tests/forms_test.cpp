// The forms information record of the NT 4.0 build and the forms-service
// calls when the service is absent.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "settings/nt40/qvforms40.h"
#include "settings/nt40/tests/qv40test.h"
#include "platform/base/handles.h"
#include "platform/base/paths.h"
#include "settings/formsearch.h"

namespace {

using Forms40 = Svc40Test;
QV40_BOTH_TABLES(Forms40);

TEST_P(Forms40, RecordFieldsAndNames) {
  PQVMODELINFO40 m = QVGetModelInfo40(module_, 2);
  const LONG blocks = KrtGlobalLiveBlocks(), handles = KrtLiveHandles();
  const LONG zoom[2] = {86, 90};
  PQVFORMPINFO40 r = QVFormCreatePInfo(module_, m, 600, 2, 9, 13, TRUE, 3, zoom, 3, TRUE);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(QV40Size(r), 56u);
  EXPECT_EQ(+r->wOrientation, 2);
  EXPECT_EQ(+r->Paper.wWidth, 2100);
  EXPECT_EQ(+r->Paper.wPrintWidth, 2015);   // 4760 dots at 600 dpi
  EXPECT_EQ(+r->Paper.wPrintLength, 2885);
  EXPECT_EQ(+r->Paper.wPaperId, 9);
  EXPECT_STREQ(QVFormNameBuffer(r->Paper.dwName), "A4 210 x 297 mm");
  EXPECT_EQ(+r->PhysPaper.wPaperId, 13);
  EXPECT_STREQ(QVFormNameBuffer(r->PhysPaper.dwName), "B5 182 x 257 mm");
  EXPECT_EQ(+r->wPagesPerSheet, 4);
  EXPECT_EQ(+r->wZoom, 86);
  EXPECT_EQ(+r->wResolution, 600);
  EXPECT_EQ(+r->wWord46, 2);
  EXPECT_EQ(+r->wWord48, 2);
  EXPECT_EQ(+r->wCommandLevel, 3);
  EXPECT_EQ(+r->wModelId, 2);
  EXPECT_EQ(+r->wRaster, 3);
  QVFormDeletePInfo(r);
  // A paper the table lacks becomes the user size; layout off gives 0 pages.
  r = QVFormCreatePInfo(module_, m, 300, 1, 999, 9, FALSE, 3, nullptr, 1, FALSE);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(+r->wOrientation, 1);
  EXPECT_EQ(+r->Paper.wPaperId, 256);
  EXPECT_EQ(+r->Paper.wWidth, 0);
  EXPECT_STREQ(QVFormNameBuffer(r->Paper.dwName), "User Defined Size");
  EXPECT_EQ(+r->wPagesPerSheet, 0);
  EXPECT_EQ(+r->wZoom, 0);
  EXPECT_EQ(+r->wRaster, 0);
  QVFormDeletePInfo(r);
  EXPECT_EQ(KrtGlobalLiveBlocks(), blocks);
  EXPECT_EQ(KrtLiveHandles(), handles);
  // Memory short at each step: NULL, nothing left behind.
  for (LONG n = 1; n <= 4; ++n) {
    KrtGlobalFailAfter(n);
    r = QVFormCreatePInfo(module_, m, 600, 1, 9, 9, TRUE, 1, zoom, 3, TRUE);
    KrtGlobalFailAfter(0);
    if (r) QVFormDeletePInfo(r);
    EXPECT_EQ(KrtGlobalLiveBlocks(), blocks) << n;
    EXPECT_EQ(KrtLiveHandles(), handles) << n;
  }
  QV40Free(m);
}

TEST_P(Forms40, AbsentServiceGivesTheFixedValues) {
  HANDLE h = Printer1();
  // A driver directory without the "2" subfolder an NT 4.0 install makes.
  const std::string saved = KrtDriverDir();
  setenv("KRT_DRIVER_DIR", (KrtStateRoot() + "/no-companions").c_str(), 1);
  PQVMODELINFO40 m = QVGetModelInfo40(module_, 1);
  PQVFORMPINFO40 r = QVFormCreatePInfo(module_, m, 600, 1, 9, 9, FALSE, 0, nullptr, 3, FALSE);
  ASSERT_NE(r, nullptr);
  const WORD levels[3] = {1, 2, 3};
  WORD macro = 0xFFFF;
  char path[262] = {};
  // The search claims a find; what it left says no form was named.
  EXPECT_EQ(QVCallSearchForm(h, r, 3, levels, 5, &macro, path), 1u);
  EXPECT_FALSE(QVFormSearchNamed(1, macro, path));
  EXPECT_EQ(QVCallGetOverlayForm(h, r, "", 5, path), 0);
  setenv("KRT_DRIVER_DIR", saved.c_str(), 1);
  QVFormDeletePInfo(r);
  QV40Free(m);
}

// The model's command levels are copied only into the room the caller
// gives, and a list whose count or place runs past the model's data gives
// none rather than words from beyond it.
TEST_P(Forms40, CommandLevelsStayWithinTheRoomAndTheModel) {
  PQVMODELINFO40 m = QVGetModelInfo40(module_, 1);
  ASSERT_NE(m, nullptr);
  const struct {
    const char* what;
    WORD count, index;  // 0 index: the model's own
    INT room;
    std::vector<WORD> copied;
  } cases[] = {
      {"the whole list", 0, 0, 16, {1, 2, 3}},
      {"cut at the room", 0, 0, 2, {1, 2}},
      {"no room", 0, 0, 0, {}},
      {"a negative room", 0, 0, -1, {}},
      {"a count past the data", 0xFFFF, 0, 16, {}},
      {"a list placed past the data", 3, 0xFFF0, 16, {}},
  };
  const WORD count = m->wCmdLevelCount, index = m->wCmdLevelIndex;
  for (const auto& c : cases) {
    m->wCmdLevelCount = c.count ? c.count : count;
    m->wCmdLevelIndex = c.index ? c.index : index;
    std::vector<WORD> levels(17, 0x5555);
    const INT n = QVCopyCommandLevels(m, levels.data(), c.room);
    EXPECT_EQ(std::vector<WORD>(levels.begin(), levels.begin() + (n > 0 ? n : 0)), c.copied) << c.what;
    EXPECT_EQ(std::count(levels.begin() + static_cast<long>(c.copied.size()), levels.end(), 0x5555),
              static_cast<long>(levels.size() - c.copied.size()))
        << c.what << ": words written past the copy";
  }
  QV40Free(m);
}

}  // namespace
