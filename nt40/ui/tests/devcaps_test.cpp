// Device capabilities through the spooler (DeviceCapabilitiesW loads
// libsetup40.so as the printer's configuration file), checked against the
// record a settings request builds for the same printer.
#include <cstring>
#include <string>
#include <vector>

#include "nt40/ui/entry40.h"
#include "nt40/ui/tests/host40.h"
#include "platform/base/module.h"
#include "settings/nt40/qvsvc40.h"
#include "settings/qvcommon.h"

namespace {

// DeviceCapabilitiesW reports failure as -1; Ask casts its result to DWORD, which makes that
// 0xFFFFFFFF.
constexpr DWORD kFail = 0xFFFFFFFF;
// Filler for output buffers. Finding it intact one element past the expected end shows that the
// driver did not write too far.
constexpr WORD kFill = 0xABAB;

class DevCaps40 : public Setup40Host {
 protected:
  // Hidden resources are restored here too, because a failed ASSERT leaves a test before its own
  // restore and would spoil the tests after it.
  void TearDown() override {
    KrtRestoreResources(QVModule40());
    Setup40Host::TearDown();
  }
  // The output pointer is untyped because its element type depends on the index: WORD ids, LONG
  // pairs or fixed-width names. A null output asks for the count or value alone.
  DWORD Ask(WORD index, void* out, const DEVMODEW* dm = nullptr) {
    return static_cast<DWORD>(DeviceCapabilitiesW(name_.c_str(), nullptr, index, static_cast<LPWSTR>(out), dm));
  }
  // Installs optional sources (and the duplex unit) in the printer's
  // stored device settings.
  void Install(std::initializer_list<WORD> sources, bool duplex) {
    PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DEVICE);
    ASSERT_NE(r, nullptr);
    // Copied by value before the record is freed; starting from a complete record means only the
    // optional sources and the duplex bit change in what is stored.
    QVDEVPROPERTY p = *r->pProperty;
    FreeUiData(r);
    p.optSourceCount = 0;
    for (WORD s : sources) p.optSources[p.optSourceCount++] = s;
    if (duplex)
      p.unitFlags |= QV40_UNIT_DUPLEX;
    else
      p.unitFlags &= static_cast<WORD>(~QV40_UNIT_DUPLEX);
    SetValue(u"QVDeviceProperty", REG_BINARY, &p, sizeof p);
  }
  std::u16string name_;
};

// Reads one name from an array of fixed-width slots, 64 characters for papers and 24 for bins. The
// search stops at the slot's end, so a name without a terminator fails the check and does not run
// into the next slot.
std::u16string Slot(const WCHAR* slots, size_t k, size_t chars) {
  const WCHAR* s = slots + k * chars;
  size_t n = 0;
  while (n < chars && s[n] != 0) ++n;
  EXPECT_LT(n, chars) << "slot " << k << " is not terminated";
  return std::u16string(s, n);
}

std::u16string String(WORD id) {
  WCHAR text[24] = {};
  QVLoadString(QVModule40(), id, text, 24, QVLangIsSupport() ? FALSE : TRUE);
  return text;
}

TEST_F(DevCaps40, EveryIndexOfBothModels) {
  for (const char* model : {kModel4100, kModelT2200}) {
    SCOPED_TRACE(model);
    Make(model, model);
    name_ = Wide(model);
    PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
    ASSERT_NE(r, nullptr);
    // The devmode, model and forms are copied out so the record can be freed before the driver is
    // asked and builds its own.
    const QVDEVMODE40 dm = *r->pDevmode;
    const QVMODELINFO40 m = *r->pModel;
    std::vector<QVFORMENTRY40> forms(r->pForms->Entry, r->pForms->Entry + r->pForms->wCount);
    FreeUiData(r);
    const DWORD n = static_cast<DWORD>(forms.size());

    // Papers: the form base, the user size last; each list counts without
    // an output and fills exactly its entries with one.
    EXPECT_EQ(Ask(DC_PAPERS, nullptr), n);
    std::vector<WORD> ids(n + 1, kFill);
    ASSERT_EQ(Ask(DC_PAPERS, ids.data()), n);
    EXPECT_EQ(ids[n - 1], QV40_FORM_USER);
    EXPECT_EQ(ids[n], kFill);
    // Each paper takes two values, width then length, and one extra element guards the end.
    std::vector<LONG> sizes(2 * n + 1, -1);
    ASSERT_EQ(Ask(DC_PAPERSIZE, sizes.data()), n);
    std::vector<WCHAR> names(64 * n + 1, kFill);
    ASSERT_EQ(Ask(DC_PAPERNAMES, names.data()), n);
    EXPECT_EQ(names[64 * n], kFill);
    for (DWORD k = 0; k < n; ++k) {
      EXPECT_EQ(ids[k], forms[k].wFormId);
      EXPECT_EQ(sizes[2 * k], static_cast<LONG>(forms[k].dwWidth));
      EXPECT_EQ(sizes[2 * k + 1], static_cast<LONG>(forms[k].dwLength));
      EXPECT_EQ(Slot(names.data(), k, 64), std::u16string(forms[k].szName));
    }
    EXPECT_EQ(sizes[2 * n], -1);

    // Extents in 0.1 mm from the model's pixel limits.
    LONG pair[2] = {};
    const DWORD minExtent = Ask(DC_MINEXTENT, pair);
    // The return value packs the length into the high word and the width into the low word, the
    // same pair that is written to the output.
    EXPECT_EQ(minExtent, (static_cast<DWORD>(pair[1]) << 16) | static_cast<DWORD>(pair[0]));
    // An inch is 254 tenths of a millimetre, so pixels * 254 / resolution gives the extent,
    // rounded down. At 300 dpi, 900 pixels would give 762, three inches.
    EXPECT_EQ(pair[0], m.wMinWidth * 254 / m.wResX);
    if (m.wModelId == 1) {
      EXPECT_EQ(minExtent, 1270u * 65536 + 762);
    }
    const DWORD maxExtent = Ask(DC_MAXEXTENT, pair);
    EXPECT_EQ(maxExtent, (static_cast<DWORD>(pair[1]) << 16) | static_cast<DWORD>(pair[0]));
    EXPECT_GT(pair[1] * 65536 + pair[0], static_cast<LONG>(minExtent));

    // The devmode's own answers, and the fixed ones.
    struct Fixed {
      WORD index;
      DWORD answer;
    } fixed[] = {{DC_FIELDS, dm.dm.dmFields}, {DC_SIZE, 220},        {DC_EXTRA, 1096},  {DC_VERSION, 0x401},
                 {DC_DRIVER, 0x20B},          {DC_TRUETYPE, 0},      {DC_ORIENTATION, 90}, {DC_COPIES, m.wMaxCopies},
                 {0, kFail},                  {DC_ENUMRESOLUTIONS, kFail}, {19, kFail},     {100, kFail}};
    for (const Fixed& f : fixed) EXPECT_EQ(Ask(f.index, nullptr), f.answer) << "index " << f.index;
    // The list is empty but still terminated: the count is 0 and a zero WORD is written over the
    // filler.
    WORD deps = kFill;
    EXPECT_EQ(Ask(DC_FILEDEPENDENCIES, &deps), 0u);
    EXPECT_EQ(deps, 0);
  }
  ExpectNothingLeft();
}

TEST_F(DevCaps40, BinsAndTheirNamesLineUp) {
  Make(kModel4100, kModel4100);
  name_ = Wide(kModel4100);
  Install({2}, true);
  std::vector<WORD> bins(5, kFill);
  ASSERT_EQ(Ask(DC_BINS, nullptr), 4u);
  ASSERT_EQ(Ask(DC_BINS, bins.data()), 4u);
  // The built-in bins 4, 1 and 7 come first and the installed source 2 follows; the fifth element
  // must keep its filler.
  EXPECT_EQ(bins, (std::vector<WORD>{4, 1, 7, 2, kFill}));
  std::vector<WCHAR> names(24 * 4 + 1, kFill);
  ASSERT_EQ(Ask(DC_BINNAMES, names.data()), 4u);
  EXPECT_EQ(names[24 * 4], kFill);
  PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DEVICE);
  ASSERT_NE(r, nullptr);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_FALSE(Slot(names.data(), k, 24).empty()) << k;
    // Names are looked up from the ids just returned, so a different order in the two lists would
    // fail here.
    EXPECT_EQ(Slot(names.data(), k, 24), String(TrayIdToNamestringId(r->pModel, bins[k])));
  }
  EXPECT_EQ(Ask(DC_DUPLEX, nullptr), 1u);

  // A source the model does not list still gets a name, string 0, so the
  // names stay beside their ids.
  QVDEVPROPERTY p = *r->pProperty;
  p.optSourceCount = 2;
  // The unknown source is placed before a known one: if its name were skipped, source 2's name
  // would move from slot 4 to slot 3.
  p.optSources[0] = 99;
  p.optSources[1] = 2;
  std::vector<WORD> ids(5, kFill);
  std::vector<WCHAR> slots(24 * 5, kFill);
  EXPECT_EQ(QVEnumBins(ids.data(), &p, r->pModel, DC_BINS), 5u);
  EXPECT_EQ(QVEnumBins(slots.data(), &p, r->pModel, DC_BINNAMES), 5u);
  EXPECT_EQ(ids, (std::vector<WORD>{4, 1, 7, 99, 2}));
  EXPECT_EQ(Slot(slots.data(), 3, 24), u"No Assignment");
  EXPECT_EQ(Slot(slots.data(), 4, 24), String(TrayIdToNamestringId(r->pModel, 2)));
  FreeUiData(r);

  Install({}, false);
  EXPECT_EQ(Ask(DC_BINS, nullptr), 3u);
  EXPECT_EQ(Ask(DC_DUPLEX, nullptr), 0u);
  ExpectNothingLeft();
}

TEST_F(DevCaps40, CallersDevmodeIsReadNoFurtherThanItSays) {
  Make(kModelT2200, kModelT2200);
  name_ = Wide(kModelT2200);
  // Public only, exactly as long as it claims: a read past it is caught.
  const std::vector<BYTE> small = ForeignDevmode(156, 0x30A);
  // The answer is the driver's own public size, 220, and not the 156 bytes of the devmode passed
  // in.
  EXPECT_EQ(Ask(DC_SIZE, nullptr, reinterpret_cast<const DEVMODEW*>(small.data())), 220u);
  // Ours is taken whole.
  PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
  ASSERT_NE(r, nullptr);
  QVDEVMODE40 ours = *r->pDevmode;
  FreeUiData(r);
  EXPECT_EQ(Ask(DC_FIELDS, nullptr, &ours.dm), ours.dm.dmFields);
}

TEST_F(DevCaps40, AMissingPieceWritesNothing) {
  Make(kModel4100, kModel4100);
  name_ = Wide(kModel4100);
  // Each of these pieces is needed to build the record, so hiding one makes every index asked
  // below fail, even the file dependencies, which otherwise write a zero.
  struct Case {
    const char* what;
    WORD type, id;
  } cases[] = {{"paper table", QV40RES_PAPER, 1025}, {"model table", QV40RES_MODEL, 1}, {"default devmode", QV40RES_DEVMODE, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(KrtHideResource(QVModule40(), c.type, c.id));
    for (WORD index : {WORD(DC_PAPERS), WORD(DC_BINS), WORD(DC_FILEDEPENDENCIES)}) {
      std::vector<WORD> out(8, kFill);
      // Called directly, without the spooler, so the untouched buffer is the driver's own doing.
      EXPECT_EQ(DrvDeviceCapabilities(printer_, nullptr, index, out.data(), nullptr), kFail) << index;
      EXPECT_EQ(out, std::vector<WORD>(8, kFill));
    }
    // Restored after each case so that just one piece is missing at a time.
    KrtRestoreResources(QVModule40());
  }
  // A printer that cannot be opened, through the spooler.
  name_ = u"No Such Printer";
  EXPECT_EQ(Ask(DC_SIZE, nullptr), kFail);
  ExpectNothingLeft();
}

}  // namespace
