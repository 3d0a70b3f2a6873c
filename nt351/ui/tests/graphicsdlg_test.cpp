// The graphics dialog played by scripts: halftoning or Fineshade, the two
// bars under every scroll code, Default, the high-speed switch; the colour
// adjustment and the printer dialog's halftoning through the system
// halftone interface the DLL loads by name.
#include <cstring>

#include "nt351/ui/common/halftone.h"
#include "nt351/ui/tests/dialogcase.h"
#include "platform/base/codepage.h"
#include "platform/ui/htui.h"
#include "settings/htinfo.h"
#include "settings/modelcaps.h"

namespace {

using namespace krtui;

// kPrinterHalftoning is a button of the printer dialog and serves the Halftoning tests; the other
// ids belong to the graphics dialog.
enum : int {
  kHalftoning = 10900, kFineshade = 10901, kColorAdjust = 10902, kFsGroup = 10903, kBright = 10905,
  kDense = 10909, kHighSpeed = 10912, kDefault = 10000,
  kPrinterHalftoning = 10108,
};

using namespace dlgcase;
bool Shown(HWND d, int id) { return Visible(d, id) && Enabled(d, id); }
// SB_CTL asks the bar's own window, because each bar is a control and not the dialog's built-in
// scroll bar.
int Pos(HWND d, int id) { return GetScrollPos(GetDlgItem(d, id), SB_CTL); }

using GraphicsCase = DialogCase;

// Sets the switch together with both values, so a case that starts here has the bars enabled and
// knows where each one stands.
void FineshadeAt(QVDEVMODE351* d, SHORT bright, SHORT dense) {
  d->dwFineshade = 1;
  d->sFsBright = bright;
  d->sFsDensity = dense;
}

// Binds the shared player to the graphics dialog, so that a case holds data only: the record
// before, the steps, the result and the record after.
class GraphicsDialog : public DialogHost {
 protected:
  void Play(const GraphicsCase& c) {
    PlayDialog(c, c.modelPatch, QV_DLG_GRAPHICS, FnGraphicsDialog);
  }
};

// Every row ends with Cancel and still expects the new value in the record: the dialog writes a
// value when its bar moves and does not wait for OK. Both ends of each range are tried with a
// further step, which must stay put: brightness 5 with SB_PAGERIGHT gives 5 again.
TEST_F(GraphicsDialog, ScrollCodesMoveTheBarsAndStoreAtOnce) {
  // pos counts for the thumb codes alone and is 0 elsewhere. from is the value stored before the
  // scroll; to is both the bar position and the stored value expected after it. A page moves as
  // far as a line: density 2 with SB_PAGERIGHT gives 3.
  struct Row {
    int bar, code, pos;
    SHORT from, to;
  };
  // Brightness runs 1..5, density 1..4.
  const Row rows[] = {
      {kBright, SB_LINELEFT, 0, 3, 2},  {kBright, SB_LINELEFT, 0, 1, 1},    {kBright, SB_PAGELEFT, 0, 2, 1},
      {kBright, SB_LINERIGHT, 0, 4, 5}, {kBright, SB_PAGERIGHT, 0, 5, 5},   {kBright, SB_THUMBPOSITION, 4, 1, 4},
      {kBright, SB_THUMBTRACK, 2, 5, 2}, {kBright, SB_TOP, 0, 4, 1},        {kBright, SB_BOTTOM, 0, 2, 5},
      {kDense, SB_LINELEFT, 0, 1, 1},   {kDense, SB_LINERIGHT, 0, 4, 4},    {kDense, SB_PAGERIGHT, 0, 2, 3},
      {kDense, SB_THUMBTRACK, 3, 1, 3}, {kDense, SB_BOTTOM, 0, 1, 4},       {kDense, SB_TOP, 0, 3, 1},
      {kDense, SB_ENDSCROLL, 0, 3, 3},
  };
  for (const Row& r : rows) {
    const bool bright = r.bar == kBright;
    const std::string name = std::string(bright ? "brightness" : "density") + " code " + std::to_string(r.code) +
                             " from " + std::to_string(r.from);
    // The bar that is not scrolled gets a fixed value, density 2 or brightness 3, so a scroll that
    // reaches the wrong field shows up in the record.
    auto before = [&](QVDEVMODE351* d) { FineshadeAt(d, bright ? r.from : 3, bright ? 2 : r.from); };
    // Works on the record as before left it, so naming the scrolled field alone also demands that
    // the rest stays.
    auto expect = [&](QVDEVMODE351* d) { (bright ? d->sFsBright : d->sFsDensity) = r.to; };
    const int bar = r.bar, to = r.to;
    Play({name.c_str(), 1, before,
          {Scroll(r.bar, r.code, r.pos), Expect([bar, to](HWND d) { return Pos(d, bar) == to; }, "bar position"),
           Click(IDCANCEL)},
          IDCANCEL, expect});
  }
}

// An empty function before the steps means the model's default record, and an empty one after the
// result means that the record comes out as it went in. The model patch is the last member and is
// given only where the shipped model would not take the branch.
TEST_F(GraphicsDialog, ScriptedCasesGiveTheExactRecord) {
  auto colour = [](QVDEVMODE351* d) {
    d->ca.caBrightness = 40;
    d->ca.caContrast = -20;
  };
  const std::vector<GraphicsCase> cases = {
      {"halftoning: the Fineshade controls are off, the colour adjustment on", 1, {},
       {Expect([](HWND d) {
          return On(d, kHalftoning) && !On(d, kFineshade) && Enabled(d, kColorAdjust) && !Enabled(d, kFsGroup) &&
                 !Enabled(d, kBright) && !Enabled(d, kDense) && Shown(d, kHighSpeed);
        }, "halftoning controls"),
        Click(IDOK)},
       IDOK, {}},
      {"Fineshade chosen: the bars show the stored values and the colour adjustment goes off", 1,
       [](QVDEVMODE351* d) {
         // Fineshade stays off here and the values differ from those Default sets (3 and 2), so
         // the bars can only show 4 and 1 by reading the record.
         d->sFsBright = 4;
         d->sFsDensity = 1;
       },
       {Click(kFineshade),
        Expect([](HWND d) {
          return Enabled(d, kBright) && Enabled(d, kFsGroup) && !Enabled(d, kColorAdjust) && Pos(d, kBright) == 4 &&
                 Pos(d, kDense) == 1;
        }, "Fineshade controls"),
        Click(IDOK)},
       IDOK, [](QVDEVMODE351* d) { d->dwFineshade = 1; }},
      {"halftoning chosen again switches Fineshade off", 1, [](QVDEVMODE351* d) { FineshadeAt(d, 2, 2); },
       {Click(kHalftoning), Expect([](HWND d) { return !Enabled(d, kBright) && Enabled(d, kColorAdjust); }, "off"),
        Click(IDOK)},
       IDOK, [](QVDEVMODE351* d) { d->dwFineshade = 0; }},
      {"the high-speed box toggles the switch", 1, [](QVDEVMODE351* d) { d->dwHighSpeed = 1; },
       {Expect([](HWND d) { return On(d, kHighSpeed); }, "checked"), Click(kHighSpeed), Click(IDOK)}, IDOK,
       [](QVDEVMODE351* d) { d->dwHighSpeed = 0; }},
      {"Default: halftoning, high speed from the model, density 2, brightness 3; the colour block stays", 1,
       [&](QVDEVMODE351* d) {
         // Each field that Default resets starts elsewhere: brightness 5 must become 3, density 4
         // must become 2 and high speed 0 must become 1.
         FineshadeAt(d, 5, 4);
         d->dwHighSpeed = 0;
         colour(d);
       },
       {Click(kDefault),
        Expect([](HWND d) { return On(d, kHalftoning) && !On(d, kFineshade) && On(d, kHighSpeed) && !Enabled(d, kBright); },
               "defaults shown"),
        Click(IDOK)},
       IDOK,
       [](QVDEVMODE351* d) {
         // The colour block is left out on purpose: it must still hold the brightness 40 and
         // contrast -20 set before.
         d->dwFineshade = 0;
         d->dwHighSpeed = 1;
         d->sFsDensity = 2;
         d->sFsBright = 3;
       }},
      {"Default on a model without the high-speed default turns it off", 1, [](QVDEVMODE351* d) { d->dwHighSpeed = 1; },
       {Click(kDefault), Click(IDOK)}, IDOK, [](QVDEVMODE351* d) { d->dwHighSpeed = 0; }, {},
       [](std::vector<BYTE>* m) {
         // Reads the flags first and clears a single bit, because writing a fresh value would drop
         // the model's other capabilities and change more than the branch under test.
         DWORD caps;
         std::memcpy(&caps, m->data() + offsetof(QVMODELINFO, dwCapFlags), 4);
         PutAt<DWORD>(m, offsetof(QVMODELINFO, dwCapFlags), caps & ~static_cast<DWORD>(QV_CAP_HIGH_SPEED_DEFAULT));
       }},
      {"a model of another graphics kind hides the high-speed box", 1, {},
       {Expect([](HWND d) { return !IsWindowVisible(GetDlgItem(d, kHighSpeed)); }, "hidden"), Click(IDOK)}, IDOK, {},
       {}, [](std::vector<BYTE>* m) { PutAt<SHORT>(m, offsetof(QVMODELINFO, sHighSpeedKind), 5); }},
  };
  for (const GraphicsCase& c : cases) Play(c);
}

// The colour adjustment runs the system's dialog on the devmode's block:
// OK writes the fields typed, a value out of range is refused first, and
// Cancel leaves the block as it was.
TEST_F(GraphicsDialog, ColourAdjustmentEditsTheDevmodesBlock) {
  const int bright = KRT_HTUI_FIELD(KRT_HTUI_CA_BRIGHTNESS), contrast = KRT_HTUI_FIELD(KRT_HTUI_CA_CONTRAST);
  const int gamma = KRT_HTUI_FIELD(KRT_HTUI_CA_RED_GAMMA);
  ModelBlock model(1, {});
  // Both passes type the same brightness and contrast, so the button that closes the system's
  // dialog decides whether they reach the devmode.
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    QVResetDialogState();
    QVDEVMODE351 dm = Default(model.model);
    // Copied before the run, because the dialog edits dm in place.
    const COLORADJUSTMENT before = dm.ca;
    std::u16string shownGamma;
    std::vector<KrtStep> steps = {Click(kColorAdjust),
                                  Probe([&](HWND d) { shownGamma = Text(d, gamma); }),
                                  Type(bright, u"25"), Type(contrast, u"-10")};
    // Gamma 100 is refused with a message box, which Answer closes; the system's dialog stays open
    // with the focus on that field, and 12000 then passes.
    if (ok)
      steps.insert(steps.end(), {Type(gamma, u"100"), Click(IDOK), Answer(IDOK),
                                 Expect([=](HWND d) { return GetFocus() == GetDlgItem(d, gamma); }, "focus"),
                                 Type(gamma, u"12000"), Click(IDOK)});
    else
      steps.push_back(Click(IDCANCEL));
    // This OK closes the graphics dialog itself, in both passes; the clicks before it ended the
    // system's dialog on top of it.
    steps.push_back(Click(IDOK));
    EXPECT_EQ(Run(QV_DLG_GRAPHICS, FnGraphicsDialog, model.model, &dm, steps), IDOK);
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
    // No step may be left over: a remainder would mean that a dialog closed early or did not open.
    EXPECT_EQ(KrtScriptLeft(), 0u);
    EXPECT_EQ(shownGamma, std::u16string(KrtAnsiToWide(std::to_string(before.caRedGamma))));
    COLORADJUSTMENT want = before;
    if (ok) {
      want.caBrightness = 25;
      want.caContrast = -10;
      want.caRedGamma = 12000;
    }
    EXPECT_EQ(std::memcmp(&dm.ca, &want, sizeof want), 0);
    // The OK pass runs first and sets the flag, so a flag carried over into the Cancel pass would
    // fail here.
    EXPECT_EQ((QVHTUIFlags() & QV_HTUI_COLOR_CHANGED) != 0, ok);
    EXPECT_EQ(KrtUiEventsOf(KrtEventKind::MessageBox).size(), ok ? 1u : 0u);
  }
}

// --- the printer dialog's halftoning -------------------------------------------------------

class Halftoning : public Setup351Host {
 protected:
  // Stored settings with a paper in the first source, so that the printer
  // dialog takes OK and Cancel from anyone.
  void StoreSettingsWithPaper() {
    QVDEVMODE351 d{};
    // The model block comes as global memory that the caller owns, so it is freed once the
    // defaults have been taken from it.
    auto* model = static_cast<QVMODELINFO*>(QVGetResource(1, QVRES_MODELINFO));
    ASSERT_EQ(QVGetDefDevmode(&d, model, printer_), 1);
    GlobalFree(model);
    d.TrayPaper[0].wPaper = 9;
    SetValue(QV_REG_DEVMODE, &d, sizeof d);
  }
};

std::vector<BYTE> Bytes(const DEVHTINFO& h) {
  const BYTE* p = reinterpret_cast<const BYTE*>(&h);
  return std::vector<BYTE>(p, p + sizeof h);
}

// The device fields shown by the system's dialog, and whether they can be
// typed into.
struct DeviceFields {
  std::vector<DWORD> values;
  bool editable = false;
};
// The probe fills *out while the dialog runs, so the target must outlive the script. Fields are
// read in index order, which makes values[i] line up with the i-th DWORD that Values() takes from
// a block.
KrtStep ReadDeviceDialog(DeviceFields* out) {
  return Probe([out](HWND d) {
    out->values.clear();
    for (int i = 0; i < KRT_HTUI_DEVICE_FIELDS; ++i) {
      // ok is only there for the call: a field without a readable number counts as 0 in the
      // comparison.
      BOOL ok = FALSE;
      out->values.push_back(GetDlgItemInt(d, KRT_HTUI_FIELD(i), &ok, FALSE));
    }
    out->editable = !(GetWindowLongPtrW(GetDlgItem(d, KRT_HTUI_FIELD(1)), GWL_STYLE) & ES_READONLY);
  });
}
// The copy takes the whole block, so KRT_HTUI_DEVICE_FIELDS DWORDs must be at least as large as
// DEVHTINFO.
std::vector<DWORD> Values(const DEVHTINFO& h) {
  std::vector<DWORD> v(KRT_HTUI_DEVICE_FIELDS);
  std::memcpy(v.data(), &h, sizeof h);
  return v;
}

// After a permitted printer dialog's OK the printer holds the block the
// device dialog set; a user without permission sees the current block
// only, and what is typed there goes nowhere.
TEST_F(Halftoning, PrinterDialogRunsTheDeviceDialogOnTheCurrentBlock) {
  DEVHTINFO stored = QVDefDevHTInfo;
  stored.HTPatternSize = 9;
  stored.ColorInfo.RedGamma = 11111;
  const int pattern = KRT_HTUI_FIELD(1), redGamma = KRT_HTUI_FIELD(24);
  // Ties the field index to the block's layout: field 24 is the DWORD at byte 96. If the structure
  // shifts, the build stops instead of the script typing into another field.
  static_assert(offsetof(DEVHTINFO, ColorInfo) + offsetof(COLORINFO, RedGamma) == 24 * sizeof(DWORD));
  for (bool admin : {true, false}) {
    SCOPED_TRACE(admin ? "administrator" : "user");
    // The administrator pass changes the stored block, so the user pass needs a new printer.
    KrtDeletePrinter(kPrinter4100);
    Open(true);
    SetValue(QV_REG_HTINFO, &stored, sizeof stored);
    StoreSettingsWithPaper();
    // The settings were written through an administrator's handle; from here on the handle has the
    // rights under test.
    Open(admin);
    DeviceFields shown;
    // The first OK ends the device dialog, the second the printer dialog. A user's script types as
    // well, to show that the typing has no effect.
    KrtSetScript({Click(kPrinterHalftoning), ReadDeviceDialog(&shown), Type(pattern, u"7"),
                  Type(redGamma, u"12500"), Click(IDOK), Click(IDOK)});
    EXPECT_TRUE(TheDll().printerProps(nullptr, printer_));
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
    EXPECT_EQ(KrtScriptLeft(), 0u);
    EXPECT_EQ(shown.values, Values(stored));
    EXPECT_EQ(shown.editable, admin);
    DEVHTINFO want = stored;
    if (admin) {
      want.HTPatternSize = 7;
      want.ColorInfo.RedGamma = 12500;
    }
    Open(true);
    EXPECT_EQ(Value(QV_REG_HTINFO), Bytes(want));
  }
}

// The device dialog is accepted and only the printer dialog cancelled: the pattern size 3 is
// dropped and the printer keeps 9, so storing waits for the outer OK.
TEST_F(Halftoning, PrinterDialogCancelWritesNothing) {
  DEVHTINFO stored = QVDefDevHTInfo;
  stored.HTPatternSize = 9;
  SetValue(QV_REG_HTINFO, &stored, sizeof stored);
  StoreSettingsWithPaper();
  KrtSetScript({Click(kPrinterHalftoning), Type(KRT_HTUI_FIELD(1), u"3"), Click(IDOK), Click(IDCANCEL)});
  EXPECT_TRUE(TheDll().printerProps(nullptr, printer_));
  EXPECT_EQ(Value(QV_REG_HTINFO), Bytes(stored));
}

// The halftone calls as setup40 will make them, on the process's blocks:
// without permission the device dialog gets the current block as its
// default and nothing to change.
TEST_F(Halftoning, DeviceDialogWithoutPermissionShowsTheCurrentBlockOnly) {
  QVResetHTUIState();
  DEVHTINFO stored = QVDefDevHTInfo;
  stored.HTPatternSize = 11;
  SetValue(QV_REG_HTINFO, &stored, sizeof stored);
  // Makes the printer's stored block the current one; loading it must not count as a change, hence
  // the zero flags below.
  vGetDeviceHTData(printer_, nullptr);
  ASSERT_EQ(QVHTUIFlags(), 0u);
  char name[] = "KRT";
  // The flags are not reset between the passes, so the one without permission goes first: it
  // expects the changed flag clear, and the permitted one sets it.
  for (BOOL permission : {FALSE, TRUE}) {
    SCOPED_TRACE(permission ? "permitted" : "not permitted");
    DeviceFields shown;
    KrtUiReset();
    KrtSetScript({ReadDeviceDialog(&shown), Click(IDOK)});
    EXPECT_EQ(vDoDeviceHTDataUI(name, FALSE, permission), permission ? 1 : 0);
    EXPECT_EQ(shown.values, Values(stored));
    EXPECT_EQ(shown.editable, permission != FALSE);
    // With permission, OK alone raises the flag, although nothing was typed and the block keeps
    // its values.
    EXPECT_EQ((QVHTUIFlags() & QV_HTUI_DEVICE_CHANGED) != 0, permission != FALSE);
  }
  EXPECT_EQ(Bytes(*QVCurDevHTInfo()), Bytes(stored));
}

}  // namespace
