// Check Paper Settings: the user's steps end in the working devmode's
// output paper and answer.
#include <algorithm>

#include "nt40/ui/sheet40.h"
#include "nt40/ui/tests/host40.h"

using namespace krtui;

namespace {

// Runs the paper-check dialog on a real document record and checks what it leaves in the working
// devmode. Each case resets the two devmode fields, plays a script whose first step reads the
// offered form ids, and compares the paper, the answer and the list. One form is marked unfit
// beforehand, so the list must be shorter than the form table.
class ZoomDialog40 : public Setup40Host {
 protected:
  // The form ids the list offers, read by a probe.
  KrtStep Offered(std::vector<WORD>* ids) {
    // The probe runs later, inside the dialog, so the vector must outlive the script.
    return Probe([ids](HWND dlg) {
      HWND list = GetDlgItem(dlg, QV_ID_ZOOM_PAPER);
      const LRESULT n = SendMessageW(list, CB_GETCOUNT, 0, 0);
      for (LRESULT k = 0; k < n; ++k)
        ids->push_back(static_cast<WORD>(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(k), 0)));
    });
  }
};

TEST_F(ZoomDialog40, OnlyYesOrNoEndItAndTheChoiceGoesIntoTheDevmode) {
  Make(kModel4100, kModel4100);
  PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
  ASSERT_NE(r, nullptr);
  ASSERT_GE(r->pForms->wCount, 3);
  // A form that does not fit the printer is not offered.
  const WORD unfit = r->pForms->Entry[1].wFormId;
  r->pForms->Entry[1].wSizeFlags |= 0x0001;
  size_t usable = 0;
  for (INT k = 0; k < r->pForms->wCount; ++k) usable += (r->pForms->Entry[k].wSizeFlags & 0x0001) ? 0 : 1;
  ASSERT_FALSE(r->pForms->Entry[0].wSizeFlags & 0x0001);
  ASSERT_FALSE(r->pForms->Entry[2].wSizeFlags & 0x0001);
  const WORD kept = r->pDevmode->zoomPaperId;
  // With entry 1 left out, list position 1 is table entry 2, the paper the second case picks.
  const WORD other = r->pForms->Entry[2].wFormId;
  struct Case {
    const char* what;
    std::vector<KrtStep> steps;
    WORD paper, answer;
  } cases[] = {
      {"Esc, Cancel and the close box are ignored; Yes keeps the paper",
       {Key(0, VK_ESCAPE), Click(IDCANCEL), Close(), Click(QV_ID_ZOOM_YES)},
       kept,
       1},
      {"a paper picked, then No", {Pick(QV_ID_ZOOM_PAPER, 1), Click(QV_ID_ZOOM_NO)}, other, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KrtUiReset();
    r->pDevmode->zoomPaperId = kept;
    // Neither answer is 7, so a dialog that wrote nothing would be noticed.
    r->pDevmode->paperCheckAnswer = 7;
    std::vector<WORD> ids;
    std::vector<KrtStep> steps = {Offered(&ids)};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    KrtSetScript(steps);
    // The result is 1 for No as well; the answer itself is only in the devmode.
    EXPECT_EQ(QVZoomDialog(nullptr, r), 1);
    EXPECT_EQ(r->pDevmode->zoomPaperId, c.paper);
    EXPECT_EQ(r->pDevmode->paperCheckAnswer, c.answer);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), unfit), 0);
    EXPECT_EQ(ids.size(), usable);
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ForcedEnd).empty());
    EXPECT_EQ(KrtLiveHookCount(), 0);
  }
  FreeUiData(r);
  ExpectNothingLeft();
}

}  // namespace
