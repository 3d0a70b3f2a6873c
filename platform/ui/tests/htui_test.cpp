// The halftone user interface as a settings DLL meets it: loaded by name,
// its two dialogs show the caller's block, change it only on an OK with
// every value valid, and only when the caller allows changes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/module.h"
#include "platform/ui/htui.h"
#include "platform/ui/uiscript.h"

using namespace krtui;

namespace {

// Each test loads the library anew and looks up both dialog functions by name. A failed ASSERT in
// SetUp skips the test body, but TearDown still runs, hence its null check before FreeLibrary.
class Htui : public ::testing::Test {
 protected:
  void SetUp() override {
    KrtUiReset();
    lib_ = LoadLibraryA(KRT_HTUI_DLL);
    ASSERT_NE(lib_, nullptr);
    color_ = reinterpret_cast<PFN_HTUI_ColorAdjustment>(GetProcAddress(lib_, "HTUI_ColorAdjustment"));
    device_ = reinterpret_cast<PFN_HTUI_DeviceColorAdjustment>(GetProcAddress(lib_, "HTUI_DeviceColorAdjustment"));
    ASSERT_NE(color_, nullptr);
    ASSERT_NE(device_, nullptr);
  }
  void TearDown() override {
    // These checks must come before KrtUiReset, which clears the recorded events. A test that
    // resets between cases has only its last case checked here.
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
    EXPECT_EQ(KrtScriptLeft(), 0u);
    KrtUiReset();
    if (lib_ != nullptr) FreeLibrary(lib_);
  }
  HMODULE lib_ = nullptr;
  PFN_HTUI_ColorAdjustment color_ = nullptr;
  PFN_HTUI_DeviceColorAdjustment device_ = nullptr;
};

// The block starts zeroed, so the contrast is 0, the value the cases expect wherever a dialog must
// change nothing.
COLORADJUSTMENT Neutral() {
  COLORADJUSTMENT ca{};
  ca.caSize = sizeof ca;
  ca.caRedGamma = ca.caGreenGamma = ca.caBlueGamma = 20000;
  ca.caReferenceWhite = 10000;
  return ca;
}

// Comparing all the bytes also catches a dialog that changes a field the case does not name. Both
// blocks come from Neutral, so they start out identical.
bool Same(const COLORADJUSTMENT& a, const COLORADJUSTMENT& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(Htui, ColourDialogWritesOnlyAcceptedValues) {
  char title[] = "Printer";
  const int contrast = KRT_HTUI_FIELD(KRT_HTUI_CA_CONTRAST), white = KRT_HTUI_FIELD(KRT_HTUI_CA_REF_WHITE);
  struct Case {
    const char* name;
    BOOL permission;
    std::vector<KrtStep> steps;
    LONG result;
    SHORT contrast;
    size_t boxes;
  };
  // In the second case "abc" and 101 each bring up one message box, closed by Answer(IDOK), which
  // makes two boxes. The dialog stays open, and 100 is then accepted, so the upper limit lies
  // between 100 and 101.
  const Case cases[] = {
      {"OK takes the typed values", TRUE, {Type(contrast, u"-35"), Click(IDOK)}, 1, -35, 0},
      {"letters and out-of-range values are refused until mended", TRUE,
       {Type(contrast, u"abc"), Click(IDOK), Answer(IDOK), Type(contrast, u"101"), Click(IDOK), Answer(IDOK),
        Type(contrast, u"100"), Click(IDOK)},
       1, 100, 2},
      {"Cancel keeps the block", TRUE, {Type(contrast, u"50"), Click(IDCANCEL)}, 0, 0, 0},
      {"without permission the fields take no typing and OK changes nothing", FALSE,
       {Type(contrast, u"50"), Type(white, u"7000"), Click(IDOK)}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KrtUiReset();
    KrtSetScript(c.steps);
    COLORADJUSTMENT ca = Neutral();
    EXPECT_EQ(color_(title, nullptr, nullptr, &ca, TRUE, c.permission), c.result);
    COLORADJUSTMENT want = Neutral();
    want.caContrast = c.contrast;
    EXPECT_TRUE(Same(ca, want));
    const auto boxes = KrtUiEventsOf(KrtEventKind::MessageBox);
    ASSERT_EQ(boxes.size(), c.boxes);
    // rfind with start position 0 can match only at the beginning, so each message must open with
    // the name of the refused field.
    for (const KrtEvent& e : boxes) EXPECT_EQ(e.text.rfind(u"Contrast:", 0), 0u);
  }
  // A missing block gives -1, distinct from the 0 of a dialog that was cancelled or changed
  // nothing.
  EXPECT_EQ(color_(title, nullptr, nullptr, nullptr, TRUE, TRUE), -1);
}

TEST_F(Htui, DeviceDialogChangesTheAdjustableBlockOrOnlyShowsTheDefault) {
  // The two sizes differ so that the number read from the dialog tells which block filled it: 9
  // for adj, 5 for def.
  DEVHTINFO def{}, adj{};
  def.HTPatternSize = 5;
  adj.HTPatternSize = 9;
  char name[] = "KRT";
  const int pattern = KRT_HTUI_FIELD(1);
  DWORD seen = 0;
  // The probe runs as the first step of both scripts, before any typing, so it sees the value the
  // dialog opened with.
  auto read = Probe([&](HWND d) { seen = GetDlgItemInt(d, pattern, nullptr, FALSE); });

  DEVHTADJDATA data{0, 300, 300, &def, &adj};
  // 4000000000 is above 2147483647, the largest signed 32-bit number, so it survives only if the
  // field is handled as unsigned.
  KrtSetScript({read, Type(pattern, u"4000000000"), Click(IDOK)});
  EXPECT_EQ(device_(name, &data), 1);
  EXPECT_EQ(seen, 9u);
  EXPECT_EQ(adj.HTPatternSize, 4000000000u);
  EXPECT_EQ(def.HTPatternSize, 5u);

  DEVHTADJDATA shownOnly{0, 300, 300, &def, nullptr};
  KrtSetScript({read, Type(pattern, u"7"), Click(IDOK)});
  EXPECT_EQ(device_(name, &shownOnly), 0);
  EXPECT_EQ(seen, 5u);
  EXPECT_EQ(def.HTPatternSize, 5u);

  DEVHTADJDATA none{0, 300, 300, nullptr, nullptr};
  EXPECT_EQ(device_(name, &none), -1);
  EXPECT_EQ(device_(name, nullptr), -1);
}

}  // namespace
