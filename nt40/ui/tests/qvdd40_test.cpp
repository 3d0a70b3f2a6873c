// The settings-access exports as an outside program calls them: a request
// naming a printer of either model and carrying its devmode, the item
// blocks, the bytes of the request's devmode after each call, and the tag
// store and forms service behind the watermark and overlay items.
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "nt351/ui/common/qvdd.h"
#include "nt351/ui/common/tests/qvddblock.h"
#include "nt40/ui/tests/host40.h"
#include "platform/base/bufhandle.h"
#include "platform/base/handles.h"
#include "platform/base/module.h"
#include "settings/nt40/qvsvc40.h"

namespace {

namespace fs = std::filesystem;


// The list slot of a block is four bytes wide, so a handle travels as its low 32 bits.
DWORD Token(HANDLE h) { return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(h)); }

// Holds one request buffer, req_, which the exports read and change in place. Printer builds it
// from the printer's default devmode, Reset rebuilds it around another devmode, and Dm reads back
// what a call left. base_ and prop_ are copies of the printer's defaults that tests alter before
// storing them or resetting. The members are public because Play, a free function, uses them.
class Qvdd40 : public Setup40Host {
 public:
  void SetUp() override {
    Setup40Host::SetUp();
    const std::string root = std::getenv("KRT_ROOT");
    // The tag store and the forms service keep their data on disk under the root, so marks changed
    // or forms registered by one test would otherwise be found by the next.
    fs::remove_all(root + "/tagstore");
    fs::remove_all(root + "/formsvc");
    // Remembered because DriversWithOnly points the variable elsewhere; TearDown and some tests
    // put it back.
    drivers_ = std::getenv("KRT_DRIVER_DIR");
  }
  void TearDown() override {
    // Environment, replaced resources, rights and the open fault outlive this object, so each is
    // put back even when a test stopped early.
    setenv("KRT_DRIVER_DIR", drivers_.c_str(), 1);
    KrtRestoreResources(QVModule40());
    KrtSpoolerSetAdministrator(TRUE);
    KrtSpoolerFailOpenAfter(0);
    Setup40Host::TearDown();
  }
  // A printer of the model with its stored device property record; the
  // request carries the printer's validated default devmode.
  void Printer(const char* model, bool duplexUnit = false, bool property = true) {
    Make(model, model);
    PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
    ASSERT_NE(r, nullptr);
    // Both structures are copied by value, so the record can be freed at once.
    base_ = *r->pDevmode;
    prop_ = *r->pProperty;
    FreeUiData(r);
    if (duplexUnit)
      prop_.unitFlags |= QV40_UNIT_DUPLEX;
    else
      prop_.unitFlags &= static_cast<WORD>(~QV40_UNIT_DUPLEX);
    // Stored after the duplex flag is settled, because the exports read the unit from this stored
    // value. With property false it is not written, which is how the QVDD_ERR_SETTINGS answers are
    // provoked.
    if (property) SetValue(u"QVDeviceProperty", REG_BINARY, &prop_, sizeof prop_);
    name_ = model;
    Reset(base_);
  }
  void Reset(const QVDEVMODE40& dm) {
    // Zeroes the whole request first, so nothing from an earlier call stays behind. The layout is
    // the printer name at byte 0, the devmode's offset and the driver text inside the header, and
    // the devmode right after the header.
    req_.assign(QVDD_REQUEST_HEADER + sizeof(QVDEVMODE40), 0);
    std::memcpy(req_.data(), name_.c_str(), name_.size() + 1);
    const SHORT offset = QVDD_REQUEST_HEADER;
    std::memcpy(req_.data() + QVDD_OFFSET_AT, &offset, 2);
    // The 18 bytes are the 17 characters and their terminator.
    std::memcpy(req_.data() + QVDD_DRIVINFO_AT, "KRT NT 4.0 driver", 18);
    std::memcpy(req_.data() + QVDD_REQUEST_HEADER, &dm, sizeof dm);
  }
  QVDEVMODE40 Dm() const {
    // Copied out rather than cast, since the devmode's place in a byte buffer need not suit the
    // structure's alignment.
    QVDEVMODE40 dm;
    std::memcpy(&dm, req_.data() + QVDD_REQUEST_HEADER, sizeof dm);
    return dm;
  }
  // The model table of setup40's resources with a change, for models the
  // package does not ship.
  void Model(int id, const std::function<void(QVMODELINFO40*)>& change) {
    PQVMODELINFO40 m = QVGetModelInfo40(QVModule40(), id);
    ASSERT_NE(m, nullptr);
    // The change works on a copy of exactly the table's size, so it may alter fields but cannot
    // make the table longer. The replaced table stays in force until TearDown restores the
    // resources.
    std::vector<BYTE> bytes(reinterpret_cast<BYTE*>(m), reinterpret_cast<BYTE*>(m) + QV40Size(m));
    QV40Free(m);
    change(reinterpret_cast<QVMODELINFO40*>(bytes.data()));
    ASSERT_TRUE(KrtReplaceResource(QVModule40(), QV40RES_MODEL, static_cast<WORD>(id), bytes.data(),
                                   static_cast<DWORD>(bytes.size())));
  }
  // A driver directory whose "2" subfolder holds only the named companion.
  void DriversWithOnly(const char* module) {
    const std::string dir = std::string(std::getenv("KRT_ROOT")) + "/drivers-" + module;
    fs::create_directories(dir + "/2");
    std::error_code ec;
    // The error code is ignored on purpose of repetition: a second call for the same module finds
    // the link already there, which must not throw. The target comes from drivers_, not from the
    // variable, which may already point at such a reduced directory.
    fs::create_symlink(drivers_ + "/" + module, dir + "/2/" + module, ec);
    setenv("KRT_DRIVER_DIR", dir.c_str(), 1);
  }
  LONG Range(int item, Block* b) { return QVDD_GetRange(req_.data(), item, b->b); }
  LONG Get(int item, Block* b) { return QVDD_GetData(req_.data(), item, b->b); }
  // Two overloads for two kinds of argument. A Block pointer matches the second exactly and passes
  // the block's bytes; the result of Arg goes through here as the value itself.
  LONG Set(int item, void* arg) { return QVDD_SetData(req_.data(), item, arg); }
  LONG Set(int item, Block* b) { return QVDD_SetData(req_.data(), item, b->b); }

  std::string drivers_, name_;
  std::vector<BYTE> req_;
  QVDEVMODE40 base_{};
  QVDEVPROPERTY prop_{};
};

// One request of the table: the devmode it starts from, the block (or the
// value), the result, the block words and the devmode it leaves.
struct Case {
  // Only the words listed are compared, so an empty list checks the result and the devmode alone.
  const char* what;
  int op, item;
  std::function<void(QVDEVMODE40&)> prepare;  // NULL: the default devmode
  std::vector<WORD> in;                       // block words, or for a value item the value
  LONG result;
  std::vector<std::pair<int, WORD>> words;    // block words after the call
  std::function<void(QVDEVMODE40&)> change;   // what the set changed; NULL: nothing
};

// Runs each case on a freshly built request, so cases do not depend on their order. The expected
// devmode is the prepared one plus the case's change, and the comparison covers the whole
// structure. A range, a get or a refusal with no change given must therefore leave every byte
// alone.
void Play(Qvdd40* t, const QVDEVMODE40& base, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QVDEVMODE40 start = base;
    if (c.prepare) c.prepare(start);
    t->Reset(start);
    // A new block per case, so words that an earlier case left cannot satisfy this one.
    Block b;
    for (size_t i = 0; i < c.in.size(); ++i) b.set(static_cast<int>(i), c.in[i]);
    LONG r;
    if (c.op == QVDD_OP_RANGE)
      r = QVDD_GetRange(t->req_.data(), c.item, b.b);
    else if (c.op == QVDD_OP_GET)
      r = QVDD_GetData(t->req_.data(), c.item, b.b);
    else if (QVDDSetTakesValue(c.item))
      r = QVDD_SetData(t->req_.data(), c.item, Arg(c.in.empty() ? 0 : c.in[0]));
    else
      r = QVDD_SetData(t->req_.data(), c.item, b.b);
    EXPECT_EQ(r, c.result);
    for (const auto& [n, v] : c.words) EXPECT_EQ(b.w(n), v) << "word " << n;
    QVDEVMODE40 want = start;
    // Applied to the prepared devmode rather than the base, so a case states only what the set
    // itself does.
    if (c.change) c.change(want);
    const QVDEVMODE40 got = t->Dm();
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "the request's devmode";
  }
}

constexpr int R = QVDD_OP_RANGE, G = QVDD_OP_GET, S = QVDD_OP_SET;
constexpr WORD kA4 = 9, kB4 = 12, kA5 = 11, kMonarch = 37, kA3Plus = 517;
// Clears a field's bit in dmFields while its value stays, to show that an item is refused when the
// devmode does not declare the field.
auto NoFields(DWORD f) {
  return [f](QVDEVMODE40& d) { d.dm.dmFields &= ~f; };
}
// Serves both as a starting state and as the expected change of the set-landscape case.
auto Landscape = [](QVDEVMODE40& d) { d.dm.dmOrientation = 2; };

// The items of either model: ranges, values and refusals, with the bytes
// of the devmode each leaves.
TEST_F(Qvdd40, ItemsOfBothModels) {
  for (const char* model : {kModel4100, kModelT2200}) {
    SCOPED_TRACE(model);
    Printer(model);
    const bool m1 = std::string(model) == kModel4100;
    // The smallest user size of each model in tenths of a millimetre, the unit in which A4 is 2100
    // by 2970. The largest, 2159 by 3556, is the same for both.
    const WORD minW = m1 ? 762 : 900, minL = m1 ? 1270 : 1479;
    const std::vector<Case> cases = {
        {"copies range", R, 10, nullptr, {}, 0, {{0, 999}}, nullptr},
        {"copies", G, 10, nullptr, {}, 0, {{0, 1}}, nullptr},
        {"copies without DM_COPIES", G, 10, NoFields(DM_COPIES), {}, QVDD_ERR_PARAM, {}, nullptr},
        {"set copies", S, 10, nullptr, {999}, 0, {}, [](QVDEVMODE40& d) { d.dm.dmCopies = 999; }},
        {"set copies without DM_COPIES", S, 10, NoFields(DM_COPIES), {5}, QVDD_ERR_PARAM, {}, nullptr},
        {"set copies 0", S, 10, nullptr, {0}, QVDD_ERR_PARAM, {}, nullptr},
        {"set copies above the model's", S, 10, nullptr, {1000}, QVDD_ERR_PARAM, {}, nullptr},
        {"orientation range", R, 20, nullptr, {}, 0, {{0, 2}}, nullptr},
        {"set landscape", S, 20, nullptr, {2}, 0, {}, Landscape},
        {"set orientation 3", S, 20, nullptr, {3}, QVDD_ERR_PARAM, {}, nullptr},
        {"set orientation without the field", S, 20, NoFields(DM_ORIENTATION), {2}, QVDD_ERR_PARAM, {}, nullptr},
        {"paper range", R, 30, nullptr, {}, 0, {{0, 2159}, {1, 3556}, {2, minW}, {3, minL}, {4, 23}}, nullptr},
        {"paper A4", G, 30, nullptr, {}, 0, {{0, 2100}, {1, 2970}, {2, 2015}, {3, 2885}, {4, 42}, {5, 42}, {6, 9}},
         nullptr},
        {"paper without the field", G, 30, NoFields(DM_PAPERSIZE), {}, QVDD_ERR_PARAM, {}, nullptr},
        {"set paper 258 is A3 Plus, larger than the model: zoom on", S, 30, nullptr, {0, 0, 258}, 0, {},
         [](QVDEVMODE40& d) {
           // The interface's 258 becomes 517 in the devmode. At 3290 by 4830 it exceeds the
           // largest sheet of 2159 by 3556, so zoom has to go on for it to be printed.
           d.dm.dmPaperSize = kA3Plus;
           d.dm.dmPaperWidth = 3290;
           d.dm.dmPaperLength = 4830;
           d.featureFlags |= QV40F_ZOOM;
         }},
        {"set interface paper 0 is Wide A4", S, 30, nullptr, {0, 0, 0}, 0, {},
         [](QVDEVMODE40& d) {
           // The paper id 0 of the interface is stored as 518, with the same measures as A4.
           d.dm.dmPaperSize = 518;
           d.dm.dmPaperWidth = 2100;
           d.dm.dmPaperLength = 2970;
         }},
        {"set user size", S, 30, nullptr, {2000, 3000, 256}, 0, {},
         [](QVDEVMODE40& d) {
           // A user size is kept twice, in the public devmode fields and in the driver's own, and
           // customUnit 1 marks the latter as tenths of a millimetre. The cases below go past the
           // limits: 3600 is longer than 3556, and 500 is narrower than either model allows.
           d.dm.dmPaperSize = 256;
           d.dm.dmPaperWidth = 2000;
           d.dm.dmPaperLength = 3000;
           d.customWidth = 2000;
           d.customLength = 3000;
           d.customUnit = 1;
         }},
        {"set user size too long", S, 30, nullptr, {2000, 3600, 256}, QVDD_ERR_PARAM, {}, nullptr},
        {"set user size too narrow", S, 30, nullptr, {500, 2000, 256}, QVDD_ERR_PARAM, {}, nullptr},
        {"set a paper the model lacks", S, 30, nullptr, {0, 0, 2}, QVDD_ERR_PARAM, {}, nullptr},
        {"media range", R, 60, nullptr, {}, 0, {{0, 3}, {1, 2}}, nullptr},
        {"media", G, 60, nullptr, {}, 0, {{0, 1}}, nullptr},
        {"set thick", S, 60, nullptr, {1000}, 0, {}, [](QVDEVMODE40& d) { d.mediaType = 1; }},
        {"set media code 3", S, 60, nullptr, {3}, QVDD_ERR_PARAM, {}, nullptr},
        {"pages range", R, 90, nullptr, {}, 0, {{0, 4}, {1, 2}}, nullptr},
        {"pages off", G, 90, nullptr, {}, 0, {{0, 0}, {1, 0}}, nullptr},
        {"set 2 pages code 2: landscape, order 6", S, 90, nullptr, {2, 2}, 0, {},
         [](QVDEVMODE40& d) {
           // Two pages on a sheet turn a portrait job to landscape as well, which is why this set
           // needs the orientation field; a later case without it is refused.
           d.dm.dmOrientation = 2;
           d.layoutKind = 1;
           d.layoutOrder = 6;
           d.layoutOption = 0;
           d.layoutFlags |= QV40L_NUP;
         }},
        {"set 4 pages code 2 with zoom on: zoom off", S, 90, [](QVDEVMODE40& d) { d.featureFlags |= QV40F_ZOOM; },
         {4, 2}, 0, {},
         [](QVDEVMODE40& d) {
           // Pages per sheet and zoom exclude each other, and the one set last wins. Four pages
           // leave the orientation alone, unlike two.
           d.layoutKind = 3;
           d.layoutOrder = 2;
           d.layoutOption = 0;
           d.layoutFlags |= QV40L_NUP;
           d.featureFlags &= ~QV40F_ZOOM;
         }},
        {"4 pages order 1", G, 90,
         [](QVDEVMODE40& d) {
           // Codes and stored orders are separate numberings: for four pages, order 1 reads back
           // as code 3, while code 2 above is stored as order 2.
           d.layoutFlags |= QV40L_NUP;
           d.layoutKind = 3;
           d.layoutOrder = 1;
         },
         {}, 0, {{0, 4}, {1, 3}}, nullptr},
        {"set pages off", S, 90, [](QVDEVMODE40& d) { d.layoutFlags |= QV40L_NUP; }, {0, 1}, 0, {},
         [](QVDEVMODE40& d) {
           // Switching off also puts kind, order and option back to fixed values, so no remains of
           // the old layout are left behind the cleared flag.
           d.layoutFlags &= ~QV40L_NUP;
           d.layoutKind = 1;
           d.layoutOrder = 4;
           d.layoutOption = 0;
         }},
        {"set 2 pages code 4", S, 90, nullptr, {2, 4}, QVDD_ERR_PARAM, {}, nullptr},
        {"set 3 pages", S, 90, nullptr, {3, 1}, QVDD_ERR_PARAM, {}, nullptr},
        {"set 2 pages without the orientation field", S, 90, NoFields(DM_ORIENTATION), {2, 1}, QVDD_ERR_PARAM, {},
         nullptr},
        {"set a booklet on a model without duplex", S, 90, nullptr, {2, 0xFFFF}, QVDD_ERR_UNSUPPORTED, {}, nullptr},
        {"zoom range", R, 120, nullptr, {}, 0, {{1, 200}, {2, 50}}, nullptr},
        {"zoom off", G, 120, nullptr, {}, 0, {{0, 100}, {3, 9}, {4, 0}, {5, 0}}, nullptr},
        {"set zoom 49 %", S, 120, nullptr, {49, 0, 0, 9, 1, 0}, QVDD_ERR_PARAM, {}, nullptr},
        {"set zoom 201 %", S, 120, nullptr, {201, 0, 0, 9, 1, 0}, QVDD_ERR_PARAM, {}, nullptr},
        {"set zoom onto B4, larger than the model", S, 120, nullptr, {70, 0, 0, kB4, 1, 0}, QVDD_ERR_PARAM, {},
         nullptr},
        {"set fit to page, placement 2", S, 120, nullptr, {70, 0, 0, 9, 3, 2}, QVDD_ERR_PARAM, {}, nullptr},
        {"set zoom mode 2", S, 120, nullptr, {70, 0, 0, 9, 2, 0}, QVDD_ERR_PARAM, {}, nullptr},
        {"set 150 % onto A5 with 2 pages on: pages off", S, 120,
         [](QVDEVMODE40& d) { d.layoutFlags |= QV40L_NUP; }, {150, 0, 0, kA5, 1, 0}, 0, {},
         [](QVDEVMODE40& d) {
           // The other direction of the exclusion: zoom clears the pages flag. Mode 1 sets the
           // percent flag, and the one percentage of the request goes to both axes.
           d.zoomPaperId = kA5;
           d.featureFlags |= QV40F_ZOOM;
           d.zoomX = d.zoomY = 150;
           d.zoomCentre = 0;
           d.flagsB |= QV40B_ZOOM_PERCENT;
           d.layoutFlags &= ~QV40L_NUP;
         }},
        {"fit to page centred", G, 120,
         [](QVDEVMODE40& d) {
           // With the percent flag clear the mode reads as 3, fit to page, and the centring flag
           // as placement 1. The stored paper 518 comes back as the interface's 0.
           d.featureFlags |= QV40F_ZOOM;
           d.flagsB &= ~QV40B_ZOOM_PERCENT;
           d.zoomX = 70;
           d.zoomPaperId = 518;
           d.zoomCentre = 1;
         },
         {}, 0, {{0, 70}, {3, 0}, {4, 3}, {5, 1}}, nullptr},
        {"zoom off on A4", S, 120,
         [](QVDEVMODE40& d) {
           d.featureFlags |= QV40F_ZOOM;
           d.zoomX = d.zoomY = 80;
           d.zoomPaperId = kA5;
         },
         {100, 0, 0, 9, 0, 0}, 0, {},
         [](QVDEVMODE40& d) {
           // Mode 0 resets the percentage, paper and centring together with the flag, so the old
           // 80 % onto A5 is not kept.
           d.featureFlags &= ~QV40F_ZOOM;
           d.zoomX = d.zoomY = 100;
           d.zoomPaperId = kA4;
           d.zoomCentre = 0;
           d.flagsB &= ~QV40B_ZOOM_PERCENT;
         }},
        {"zoom off on an oversize paper keeps the zoom", S, 120,
         [](QVDEVMODE40& d) {
           // B4 is larger than the model, so it cannot be printed without zoom. The call still
           // answers 0 but leaves the devmode as it was, so a caller cannot tell from the result
           // that nothing changed.
           d.dm.dmPaperSize = kB4;
           d.featureFlags |= QV40F_ZOOM;
           d.zoomPaperId = kA4;
         },
         {100, 0, 0, 9, 0, 0}, 0, {}, nullptr},
        {"halftone range", R, 140, nullptr, {}, 0,
         {{0, 2}, {3, 4}, {4, 1}, {5, 5}, {6, 1}, {7, 100}, {8, 0xFF9C}, {9, 100}, {10, 0xFF9C}}, nullptr},
        {"set enhanced 3 / 4", S, 140, nullptr, {2, 3, 4}, 0, {},
         [](QVDEVMODE40& d) {
           // Kind 2 takes the two densities and sets the fine-shade flag. The first runs from 1 to
           // 4 and the second from 1 to 5, as the range reports, so 5 is refused as a first value
           // in the next case.
           d.featureFlags |= QV40F_FINESHADE;
           d.enhHalftoneA = 3;
           d.enhHalftoneB = 4;
         }},
        {"set enhanced density 5", S, 140, nullptr, {2, 5, 4}, QVDD_ERR_PARAM, {}, nullptr},
        {"set contrast -100, brightness 100", S, 140, [](QVDEVMODE40& d) { d.featureFlags |= QV40F_FINESHADE; },
         {1, 0xFF9C, 100}, 0, {},
         [](QVDEVMODE40& d) {
           // Kind 1 clears the fine-shade flag and takes signed words instead: 0xFF9C is 65436 -
           // 65536 = -100.
           d.featureFlags &= ~QV40F_FINESHADE;
           d.colorAdjust.caContrast = -100;
           d.colorAdjust.caBrightness = 100;
         }},
        {"set contrast 101", S, 140, nullptr, {1, 101, 0}, QVDD_ERR_PARAM, {}, nullptr},
        {"set halftone kind 3", S, 140, nullptr, {3, 0, 0}, QVDD_ERR_PARAM, {}, nullptr},
        {"font substitution range", R, 150, nullptr, {}, 0, {{0, 1}}, nullptr},
        {"set font substitution on", S, 150, [](QVDEVMODE40& d) { d.fontSubst = 0; }, {1}, 0, {},
         [](QVDEVMODE40& d) { d.fontSubst = 2; }},
        {"set font substitution 2", S, 150, nullptr, {2}, QVDD_ERR_PARAM, {}, nullptr},
        {"duplex range without duplex", R, 160, nullptr, {}, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, nullptr},
        {"duplex without duplex", G, 160, nullptr, {}, QVDD_ERR_UNSUPPORTED, {}, nullptr},
        {"set duplex without duplex", S, 160, nullptr, {1, 0, 0, 0}, QVDD_ERR_UNSUPPORTED, {}, nullptr},
        {"resolution range", R, 170, nullptr, {}, 0, {{0, 2}, {1, 2}}, nullptr},
        {"resolution 300", G, 170, [](QVDEVMODE40& d) { d.dm.dmPrintQuality = -3; }, {}, 0, {{0, 300}}, nullptr},
        {"set 300 dpi", S, 170, nullptr, {300}, 0, {}, [](QVDEVMODE40& d) { d.dm.dmPrintQuality = -3; }},
        {"set 150 dpi", S, 170, nullptr, {150}, QVDD_ERR_PARAM, {}, nullptr},
        {"upside-down range", R, 180, nullptr, {}, 0, {{0, 1}}, nullptr},
        {"set upside-down", S, 180, nullptr, {1}, 0, {}, [](QVDEVMODE40& d) { d.upsideDown = 1; }},
        {"set upside-down 2", S, 180, nullptr, {2}, QVDD_ERR_PARAM, {}, nullptr},
        {"offset range", R, 190, nullptr, {}, 0, {{0, 99}, {1, 99}, {2, 0xFF9D}, {3, 0xFF9D}}, nullptr},
        {"set offsets 10 / -99 mm", S, 190, nullptr, {10, 0xFF9D}, 0, {},
         [](QVDEVMODE40& d) {
           // The interface counts whole millimetres and the devmode tenths, so 10 becomes 100 and
           // 0xFF9D, which is -99, becomes -990.
           d.topOffset = 100;
           d.leftOffset = -990;
         }},
        {"offsets", G, 190,
         [](QVDEVMODE40& d) {
           // Reading back drops the fraction: 255 tenths read as 25, and -30 as -3, which is
           // 0xFFFD in a word.
           d.topOffset = 255;
           d.leftOffset = -30;
         },
         {}, 0, {{0, 25}, {1, 0xFFFD}}, nullptr},
        {"set offset 100 mm", S, 190, nullptr, {100, 0}, QVDD_ERR_PARAM, {}, nullptr},
        {"watermark range", R, 250, nullptr, {}, 0, {{0, 1}}, nullptr},
        {"overlay range", R, 130, nullptr, {}, 0, {{0, 6}}, nullptr},
        {"extended overlay range", R, 260, nullptr, {}, 0, {{0, 116}}, nullptr},
        {"function level has no range", R, 270, nullptr, {}, QVDD_ERR_UNSUPPORTED, {}, nullptr},
        {"function level 2", G, 270, [](QVDEVMODE40& d) { d.commandLevel = 2; }, {}, 0, {{132, 256}}, nullptr},
        {"set function level word 0", S, 270, nullptr, std::vector<WORD>(133, 0), QVDD_ERR_UNSUPPORTED, {}, nullptr},
        {"item 50", R, 50, nullptr, {}, QVDD_ERR_ITEM, {}, nullptr},
        {"item 50", G, 50, nullptr, {}, QVDD_ERR_ITEM, {}, nullptr},
        {"item 50", S, 50, nullptr, {}, QVDD_ERR_ITEM, {}, nullptr},
    };
    Play(this, base_, cases);

    // The function level travels in the word at byte 264.
    std::vector<WORD> level(133, 0);
    // Word 132 is byte 264, so the block needs 133 words. The word is 256 times the level less
    // one: 256 for level 2 in the get above, 512 for level 3 here.
    level[132] = 512;
    Play(this, base_,
         {{"set function level 3", S, 270, nullptr, level, 0, {}, [](QVDEVMODE40& d) { d.commandLevel = 3; }}});
  }
}

// Sources: the model's standard ones and the installed optional ones.
TEST_F(Qvdd40, SourcesOfTheModelAndTheInstalledEquipment) {
  Printer(kModelT2200);
  WORD list[8] = {};
  Block b;
  // The handle carries the size of the list, and its token goes into the block. The same block
  // serves the later range calls, so the token has to stay in place.
  HANDLE h = KrtBufferHandle(list, sizeof list);
  const DWORD token = Token(h);
  std::memcpy(b.b + QVDD_LIST_AT, &token, 4);
  ASSERT_EQ(Range(40, &b), 0);
  EXPECT_EQ(b.w(0), 2);  // 1 and 3; Auto is not listed
  EXPECT_EQ(b.w(1), 2);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[1], 3);
  // Source 2 is a valid number but not in the list just returned, so it is refused and the devmode
  // keeps its source.
  EXPECT_EQ(Set(40, Arg(2)), QVDD_ERR_PARAM);  // the lower cassette is not installed
  EXPECT_EQ(Dm().dm.dmDefaultSource, base_.dm.dmDefaultSource);
  EXPECT_EQ(Set(40, Arg(3)), 0);
  EXPECT_EQ(Dm().dm.dmDefaultSource, 3);

  prop_.optSourceCount = 1;
  prop_.optSources[0] = 2;
  // Stored again without rebuilding the request: the next range already lists the new source, so
  // the property is read on each call. Optional sources follow the standard ones, which puts 2 in
  // third place.
  SetValue(u"QVDeviceProperty", REG_BINARY, &prop_, sizeof prop_);
  ASSERT_EQ(Range(40, &b), 0);
  EXPECT_EQ(b.w(0), 3);
  EXPECT_EQ(list[2], 2);
  EXPECT_EQ(Set(40, Arg(2)), 0);
  Block g;
  EXPECT_EQ(Get(40, &g), 0);
  EXPECT_EQ(g.w(0), 2);
  CloseHandle(h);

  QVDEVMODE40 dm = base_;
  // Clearing the bit makes even source 1, which the list holds, unusable for both get and set.
  dm.dm.dmFields &= ~static_cast<DWORD>(DM_DEFAULTSOURCE);
  Reset(dm);
  EXPECT_EQ(Get(40, &g), QVDD_ERR_PARAM);
  EXPECT_EQ(Set(40, Arg(1)), QVDD_ERR_PARAM);
}

// Lists go into the caller's buffer by its handle, never past its size.
TEST_F(Qvdd40, ListsStayInsideTheCallersBuffer) {
  Printer(kModel4100);
  WORD papers[6];
  std::fill(std::begin(papers), std::end(papers), 0xEEEE);
  // The handle covers five of the six words. The sixth keeps its 0xEEEE pattern, so a write past
  // the stated size would show.
  HANDLE h = KrtBufferHandle(papers, 5 * sizeof(WORD));
  Block b;
  const DWORD token = Token(h);
  std::memcpy(b.b + QVDD_PAPERLIST_AT, &token, 4);
  ASSERT_EQ(Range(30, &b), 0);
  // The full number of papers is still reported when only five fit, so a caller can see that its
  // buffer was too small.
  EXPECT_EQ(b.w(4), 23);
  const WORD first[] = {9, 0, 13, 12, 1517};  // 518 and 519 in the interface's ids
  for (int i = 0; i < 5; ++i) EXPECT_EQ(papers[i], first[i]);
  EXPECT_EQ(papers[5], 0xEEEE);

  WORD dpis[4] = {};
  HANDLE hr = KrtBufferHandle(dpis, sizeof dpis);
  Block r;
  const DWORD rt = Token(hr);
  std::memcpy(r.b + QVDD_LIST_AT, &rt, 4);
  ASSERT_EQ(Range(170, &r), 0);
  EXPECT_EQ(dpis[0], 600);
  EXPECT_EQ(dpis[1], 300);
  // The same buffer and token now take the pages list and then the media list. Each starts again
  // at the first word, so the checks below see the new values over the old ones.
  ASSERT_EQ(Range(90, &r), 0);
  EXPECT_EQ(r.w(0), 4);
  EXPECT_EQ(dpis[3], 4);
  ASSERT_EQ(Range(60, &r), 0);
  EXPECT_EQ(dpis[0], 1);
  EXPECT_EQ(dpis[1], 1000);
  EXPECT_EQ(dpis[2], 2);

  // A closed handle or a raw address is no list.
  CloseHandle(h);
  // The block still carries the token of the handle just closed.
  EXPECT_EQ(Range(30, &b), QVDD_ERR_PARAM);
  // The low 32 bits of a real, writable address: the slot is looked up as a handle and never used
  // as a pointer.
  const DWORD raw = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(papers));
  std::memcpy(r.b + QVDD_LIST_AT, &raw, 4);
  EXPECT_EQ(Range(40, &r), QVDD_ERR_PARAM);
  CloseHandle(hr);
}

// What every range, get and set checks first: the request, its devmode,
// the printer's model and its device property record.
TEST_F(Qvdd40, RequestDevmodeModelAndPropertyChecks) {
  Printer(kModel4100);
  Block b;
  EXPECT_EQ(QVDD_GetCmdLevel(req_.data(), 50), QVDD_ERR_ITEM);
  // The level query looks only at the item, so it answers without a request.
  EXPECT_EQ(QVDD_GetCmdLevel(nullptr, 60), 3);
  EXPECT_EQ(QVDD_GetOrgDevMode(nullptr, nullptr), 1);
  BYTE info[40] = {};
  EXPECT_EQ(QVDD_GetDrivInfo(req_.data(), info), 34);
  EXPECT_STREQ(reinterpret_cast<char*>(info + 2), "KRT NT 4.0 driver");
  EXPECT_EQ(QVDD_GetRange(nullptr, 10, b.b), QVDD_ERR_PARAM);
  EXPECT_EQ(QVDD_GetData(req_.data(), 10, nullptr), QVDD_ERR_PARAM);
  EXPECT_EQ(QVDD_SetData(req_.data(), 30, nullptr), QVDD_ERR_PARAM);

  // Outside bytes that are not a current devmode of this driver are neither
  // read nor written.
  const std::function<void(QVDEVMODE40&)> foreign[] = {
      [](QVDEVMODE40& d) { d.dm.dmSize = 188; },
      [](QVDEVMODE40& d) { d.dm.dmDriverExtra = 1128; },
      [](QVDEVMODE40& d) { d.dm.dmDriverVersion = 0x50B; },
      [](QVDEVMODE40& d) { d.mark = 0; },
  };
  for (const auto& f : foreign) {
    QVDEVMODE40 dm = base_;
    f(dm);
    Reset(dm);
    EXPECT_EQ(Get(10, &b), QVDD_ERR_PARAM);
    EXPECT_EQ(Set(10, Arg(3)), QVDD_ERR_PARAM);
    // Compared with the spoilt devmode, not with base_: a refusal must not repair the bytes
    // either.
    const QVDEVMODE40 after = Dm();
    EXPECT_EQ(std::memcmp(&after, &dm, sizeof dm), 0);
    EXPECT_EQ(Range(10, &b), 0);  // a range reads no devmode
  }
  Reset(base_);
  // The name must end inside its field, the devmode lie past the header.
  std::vector<BYTE> saved = req_;
  // Fills the name field to its last byte, so the name has no terminator within it. The saved
  // request is put back before the offset check, so only one thing is wrong at a time.
  std::memset(req_.data(), 'x', QVDD_NAME_FIELD);
  EXPECT_EQ(Range(10, &b), QVDD_ERR_PARAM);
  req_ = saved;
  // An offset within the header would make the name or driver text pass for a devmode.
  const SHORT inside = 128;
  std::memcpy(req_.data() + QVDD_OFFSET_AT, &inside, 2);
  EXPECT_EQ(Get(10, &b), QVDD_ERR_PARAM);
  req_ = saved;

  // Item 50 is refused only after the model and property checks.
  EXPECT_EQ(Range(50, &b), QVDD_ERR_ITEM);
  name_ = "No Such Printer";
  Reset(base_);
  // The same unknown item now gives the model error, which shows the order of the checks: model,
  // then property record, then item.
  EXPECT_EQ(Range(50, &b), QVDD_ERR_MODEL);
  EXPECT_EQ(Set(10, Arg(2)), QVDD_ERR_MODEL);

  // Without "QVDeviceProperty" every range, get and set answers -7.
  Printer(kModelT2200, false, false);
  // Item 50 is in the list as well, because a missing property record has to answer before an
  // unknown item does.
  for (int item : {10, 30, 50, 120, 250}) {
    EXPECT_EQ(Range(item, &b), QVDD_ERR_SETTINGS) << item;
    EXPECT_EQ(Get(item, &b), QVDD_ERR_SETTINGS) << item;
  }
  EXPECT_EQ(Set(10, Arg(2)), QVDD_ERR_SETTINGS);
  const QVDEVMODE40 after = Dm();
  EXPECT_EQ(std::memcmp(&after, &base_, sizeof after), 0);
}

// A user without administrator rights reads and changes every item: the
// interface stores nothing and opens the printer for use only.
TEST_F(Qvdd40, UserWithoutAdministratorRights) {
  Printer(kModel4100);
  // The rights are withdrawn only after Printer has stored the property record, so the calls
  // below, not the setup, run as an ordinary user.
  KrtSpoolerSetAdministrator(FALSE);
  Block b;
  EXPECT_EQ(Range(30, &b), 0);
  EXPECT_EQ(Get(30, &b), 0);
  EXPECT_EQ(Set(10, Arg(4)), 0);
  EXPECT_EQ(Dm().dm.dmCopies, 4);
  Block o;
  o.set(0, 2).set(1, 7);
  EXPECT_EQ(Set(130, &o), 0);
  EXPECT_EQ(Get(130, &o), 0);
  EXPECT_EQ(o.w(0), 2);
  EXPECT_EQ(o.w(1), 7);
}

// Duplex, booklet and zoom change one another, on a model with duplex and
// a printer with the duplex unit.
TEST_F(Qvdd40, DuplexBookletAndZoomInteractions) {
  // The table is changed before the printer is made, so the default devmode already comes from a
  // model with duplex.
  Model(2, [](QVMODELINFO40* m) { m->bFlagsA |= QV40A_DUPLEX_STD; });
  Printer(kModelT2200, true);
  // Gives a devmode with duplex already on, at dmDuplex 2 whatever the edge, so cases can show
  // which of these fields a set clears and which it leaves.
  auto duplexOn = [](WORD edge, WORD mode) {
    return [edge, mode](QVDEVMODE40& d) {
      d.layoutFlags |= QV40L_DUPLEX;
      d.bindingEdge = edge;
      d.duplexMode = mode;
      d.dm.dmDuplex = 2;
    };
  };
  const std::vector<Case> cases = {
      {"duplex range", R, 160, nullptr, {}, 0, {{0, 1}, {2, 30}, {3, 30}}, nullptr},
      {"pages range with booklets", R, 90, nullptr, {}, 0, {{0, 6}}, nullptr},
      {"duplex off", G, 160, nullptr, {9, 9, 9, 9}, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, nullptr},
      {"set long-edge duplex, top binding, portrait", S, 160, nullptr, {1, 1, 10, 20}, 0, {},
       [](QVDEVMODE40& d) {
         // dmDuplex follows from the edge and the orientation together. Top binding on portrait
         // gives 3, left binding on landscape in the next case gives 3 too, and left binding on
         // portrait would give 2.
         d.layoutFlags |= QV40L_DUPLEX;
         d.bindingEdge = 1;
         d.duplexMode = 0;
         d.bindingFront = 10;
         d.bindingBack = 20;
         d.dm.dmDuplex = 3;
       }},
      {"set duplex from the back, left binding, landscape", S, 160, Landscape, {2, 0, 0, 0}, 0, {},
       [](QVDEVMODE40& d) {
         d.layoutFlags |= QV40L_DUPLEX;
         d.bindingEdge = 0;
         d.duplexMode = 1;
         d.bindingFront = d.bindingBack = 0;
         d.dm.dmDuplex = 3;
       }},
      {"duplex from the back", G, 160, duplexOn(2, 1), {}, 0, {{0, 2}, {1, 2}}, nullptr},
      {"set duplex on Monarch", S, 160, [](QVDEVMODE40& d) { d.dm.dmPaperSize = kMonarch; }, {1, 0, 0, 0},
       QVDD_ERR_PARAM, {}, nullptr},
      {"set duplex on thick media", S, 160, [](QVDEVMODE40& d) { d.mediaType = 1; }, {1, 0, 0, 0},
       QVDD_ERR_PARAM, {}, nullptr},
      {"set duplex zoomed onto Monarch", S, 160,
       [](QVDEVMODE40& d) {
         // The sheet that goes through the printer counts: A4 zoomed onto Monarch is refused just
         // as Monarch itself is.
         d.featureFlags |= QV40F_ZOOM;
         d.zoomPaperId = kMonarch;
       },
       {1, 0, 0, 0}, QVDD_ERR_PARAM, {}, nullptr},
      {"set a margin of 31", S, 160, nullptr, {1, 0, 31, 0}, QVDD_ERR_PARAM, {}, nullptr},
      {"set duplex off", S, 160, duplexOn(2, 1), {0, 2, 5, 5}, 0, {},
       [](QVDEVMODE40& d) {
         // Edge 2 and the margins of 5 in the request are ignored when the first word is 0, and
         // all duplex fields return to their off values.
         d.layoutFlags &= ~QV40L_DUPLEX;
         d.bindingEdge = 0;
         d.duplexMode = 0;
         d.dm.dmDuplex = 1;
         d.bindingFront = d.bindingBack = 0;
       }},
      {"thick media turns duplex off", S, 60, duplexOn(0, 0), {1000}, 0, {},
       [](QVDEVMODE40& d) {
         // Only the flag goes when another item turns duplex off. Binding edge, mode and dmDuplex
         // stay, unlike the explicit switch-off above, so the flag decides whether duplex is on.
         d.mediaType = 1;
         d.layoutFlags &= ~QV40L_DUPLEX;
       }},
      {"A3 Plus turns duplex off and zoom on", S, 30, duplexOn(0, 0), {0, 0, 258}, 0, {},
       [](QVDEVMODE40& d) {
         // Two follow-on changes from one paper: A3 Plus rules out duplex, and being larger than
         // the model it needs zoom.
         d.layoutFlags &= ~QV40L_DUPLEX;
         d.featureFlags |= QV40F_ZOOM;
         d.dm.dmPaperSize = kA3Plus;
         d.dm.dmPaperWidth = 3290;
         d.dm.dmPaperLength = 4830;
       }},
      {"zoom onto Monarch turns duplex off", S, 120, duplexOn(0, 0), {80, 0, 0, kMonarch, 3, 3}, 0, {},
       [](QVDEVMODE40& d) {
         d.layoutFlags &= ~QV40L_DUPLEX;
         d.featureFlags |= QV40F_ZOOM;
         d.zoomPaperId = kMonarch;
         d.zoomX = d.zoomY = 80;
         // Fit to page knows placements 1, centred, and 3, not centred. Placement 2 is refused in
         // the table for both models.
         d.zoomCentre = 0;
         d.flagsB &= ~QV40B_ZOOM_PERCENT;
       }},
      {"booklet, short opening, portrait, zoomed", S, 90,
       [](QVDEVMODE40& d) {
         d.featureFlags |= QV40F_ZOOM | QV40F_TTCACHE;
         d.bindingEdge = 0;
         d.bindingFront = 7;
       },
       {2, 0xFFFE}, 0, {},
       [](QVDEVMODE40& d) {
         // The order of steps shows in the result: dmDuplex is worked out from the old edge 0 on
         // portrait, giving 2, before the booklet sets the edge to 2. Zoom, the cache flag and the
         // margins are cleared because the booklet takes over the sheet layout.
         d.layoutFlags |= QV40L_DUPLEX | QV40L_NUP;
         d.dm.dmDuplex = 2;  // the edge it had, 0
         d.layoutKind = 2;
         d.layoutOrder = 4;
         d.layoutOption = 1;
         d.featureFlags &= ~(QV40F_ZOOM | QV40F_TTCACHE);
         d.bindingFront = d.bindingBack = 0;
         d.duplexMode = 0;
         d.bindingEdge = 2;
       }},
      {"booklet, long opening, landscape", S, 90,
       [](QVDEVMODE40& d) {
         d.dm.dmOrientation = 2;
         d.bindingEdge = 0;
       },
       {2, 0xFFFF}, 0, {},
       [](QVDEVMODE40& d) {
         // In landscape the old edge 0 gives dmDuplex 3, and the long opening is stored as option
         // 2 with edge 1. Portrait with the short opening above gave option 1 and edge 2.
         d.bindingFront = d.bindingBack = 0;
         d.layoutFlags |= QV40L_DUPLEX | QV40L_NUP;
         d.dm.dmDuplex = 3;
         d.layoutKind = 2;
         d.layoutOrder = 4;
         d.layoutOption = 2;
         d.featureFlags &= ~QV40F_TTCACHE;
         d.duplexMode = 0;
         d.bindingEdge = 1;
       }},
      {"booklet", G, 90,
       [](QVDEVMODE40& d) {
         // Option 3 also reads as the short opening, 0xFFFE, the code that was stored as option 1
         // on portrait above.
         d.layoutFlags |= QV40L_NUP;
         d.layoutKind = 2;
         d.layoutOption = 3;
       },
       {}, 0, {{0, 2}, {1, 0xFFFE}}, nullptr},
      {"booklet on thick media is refused", S, 90, [](QVDEVMODE40& d) { d.mediaType = 1; }, {2, 0xFFFF},
       QVDD_ERR_PARAM, {}, nullptr},
      {"booklet on Monarch is refused", S, 90, [](QVDEVMODE40& d) { d.dm.dmPaperSize = kMonarch; }, {2, 0xFFFF},
       QVDD_ERR_PARAM, {}, nullptr},
      {"duplex on a booklet takes the booklet's edge", S, 160,
       [](QVDEVMODE40& d) {
         d.layoutFlags |= QV40L_NUP;
         d.layoutKind = 2;
         d.layoutOption = 0;
       },
       {1, 1, 0, 0}, 0, {},
       [](QVDEVMODE40& d) {
         // The booklet's option 0 forces the edge back to 0, though the request asked for 1.
         // dmDuplex was still derived from the requested top edge on portrait, hence 3.
         d.layoutFlags |= QV40L_DUPLEX;
         d.bindingFront = d.bindingBack = 0;
         d.bindingEdge = 0;
         d.duplexMode = 0;
         d.dm.dmDuplex = 3;
       }},
  };
  Play(this, base_, cases);

  // Without the duplex unit.
  Printer(kModelT2200, false);
  // A missing unit gives QVDD_ERR_PARAM, while a model without duplex gives QVDD_ERR_UNSUPPORTED.
  // The get does not fail: it reports duplex as off even though the devmode has it on.
  Play(this, base_,
       {{"booklet without the unit", S, 90, nullptr, {2, 0xFFFF}, QVDD_ERR_PARAM, {}, nullptr},
        {"duplex without the unit", S, 160, nullptr, {1, 0, 0, 0}, QVDD_ERR_PARAM, {}, nullptr},
        {"duplex without the unit reads off", G, 160, duplexOn(1, 1), {9, 9, 9, 9}, 0,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, nullptr}});
}

// The long-paper rule of the source and resolution items.
TEST_F(Qvdd40, LongUserPaperAllowsOnlyTheLowerCassetteAnd300Dpi) {
  Model(2, [](QVMODELINFO40* m) {
    m->wMaxLength = 12000;
    m->wFlagsC |= 0x01;
  });
  Printer(kModelT2200);
  // The length limit is the same in both units: 4216 tenths of a millimetre are 421.6 mm and 1660
  // hundredths of an inch are 421.64 mm. One step further, 4217 or 1661, the rule applies. Only
  // paper 256 reads the custom length, so the last case passes with 5000 stored beside a standard
  // paper.
  auto user = [](DWORD unit, WORD length) {
    return [unit, length](QVDEVMODE40& d) {
      d.dm.dmPaperSize = 256;
      d.customUnit = unit;
      d.customLength = length;
    };
  };
  Play(this, base_,
       {{"4217 tenths of a mm: source 1 refused", S, 40, user(1, 4217), {1}, QVDD_ERR_PARAM, {}, nullptr},
        {"4217 tenths of a mm: source 3", S, 40, user(1, 4217), {3}, 0, {},
         [](QVDEVMODE40& d) { d.dm.dmDefaultSource = 3; }},
        {"4216 tenths of a mm: source 1", S, 40, user(1, 4216), {1}, 0, {},
         [](QVDEVMODE40& d) { d.dm.dmDefaultSource = 1; }},
        {"1661 hundredths of an inch: 600 dpi refused", S, 170, user(0, 1661), {600}, QVDD_ERR_PARAM, {}, nullptr},
        {"1661 hundredths of an inch: 300 dpi", S, 170, user(0, 1661), {300}, 0, {},
         [](QVDEVMODE40& d) { d.dm.dmPrintQuality = -3; }},
        {"1660 hundredths of an inch: 600 dpi", S, 170, user(0, 1660), {600}, 0, {},
         [](QVDEVMODE40& d) { d.dm.dmPrintQuality = -4; }},
        {"a long standard paper is no user size", S, 40,
         [](QVDEVMODE40& d) {
           d.customUnit = 1;
           d.customLength = 5000;
         },
         {1}, 0, {}, [](QVDEVMODE40& d) { d.dm.dmDefaultSource = 1; }}});
}

// The watermark item against the tag store the driver ships.
TEST_F(Qvdd40, WatermarkThroughTheTagStore) {
  Printer(kModel4100);
  QVDEVMODE40 dm = base_;
  dm.watermark.entryId = 1;
  dm.watermark.position = 3;
  // This bit is what word 0 of the item reports as on; the set that switches the mark off clears
  // it.
  dm.watermarkFlags |= 0x0100;
  Reset(dm);
  Block b;
  ASSERT_EQ(Get(250, &b), 0);
  EXPECT_EQ(b.w(0), 1);
  // Positions have their own codes in the interface: stored position 3 reads as 8, and code 16
  // below is stored as the bottom right one.
  EXPECT_EQ(b.w(1), 8);
  EXPECT_EQ(b.w(5), 1);
  EXPECT_EQ(b.w(6), dm.watermark.density);
  EXPECT_EQ(b.wideAt(QVDD_STAMPNAME_AT), u"Confidential");

  // "Draft" at the bottom right, moved, half size, 30 %.
  Block s;
  // Word by word: on, position, x and y offset, size, kind and density. The negative offset is
  // cast to a word and comes back as -20.
  s.set(0, 1).set(1, 16).set(2, 10).set(3, static_cast<WORD>(-20)).set(4, 50).set(5, 1).set(6, 30);
  s.wide(QVDD_STAMPNAME_AT, u"Draft");
  ASSERT_EQ(Set(250, &s), 0);
  const QVDEVMODE40 after = Dm();
  // The entry is found by its name alone; the block has no field for its number.
  EXPECT_EQ(after.watermark.entryId, 2);
  EXPECT_STREQ(after.watermark.source, "Draft");
  EXPECT_EQ(after.watermark.position, QVSTAMP_POS_BOTTOMRIGHT);
  EXPECT_EQ(after.watermark.offsetX, 10);
  EXPECT_EQ(after.watermark.offsetY, -20);
  EXPECT_EQ(after.watermark.size, 50);
  EXPECT_EQ(after.watermark.density, 30);
  // The store keeps what was set.
  Block again;
  ASSERT_EQ(Get(250, &again), 0);
  EXPECT_EQ(again.wideAt(QVDD_STAMPNAME_AT), u"Draft");
  EXPECT_EQ(again.w(1), 16);
  // Reads the store directly, past the exports, to show that the set reached the file and not only
  // the request.
  HMODULE tag = GetTagDll();
  ASSERT_NE(tag, nullptr);
  auto open = reinterpret_cast<PFN_QVTAGOpenTag>(reinterpret_cast<void*>(GetProcAddress(tag, "QVTAGOpenTag")));
  auto read =
      reinterpret_cast<PFN_QVTAGGetSubstance>(reinterpret_cast<void*>(GetProcAddress(tag, "QVTAGGetSubstance")));
  auto close = reinterpret_cast<PFN_QVTAGCloseTag>(reinterpret_cast<void*>(GetProcAddress(tag, "QVTAGCloseTag")));
  LPSTR marks = QVMakeFullPath("marklist.DAT"), users = QVMakeFullPath("uprset%d.STM");
  HANDLE store = nullptr;
  ASSERT_EQ(open(marks, users, &store), 1);
  QVSTAMPREC rec{};
  EXPECT_EQ(read(store, 2, &rec, sizeof rec, QVTAG_KIND_STAMP), 1);
  // The stored entry and the watermark part of the devmode have to agree in every byte.
  EXPECT_EQ(std::memcmp(&rec, &after.watermark, sizeof rec), 0);
  // The store is closed before the library is freed, because the close function lies in that
  // library. The two paths come from QVMakeFullPath and are the caller's to free.
  close(store);
  GlobalFree(marks);
  GlobalFree(users);
  FreeLibrary(tag);

  // Off, and the refusals, which leave the devmode as it was.
  Block off;
  // An all-zero block has 0 in word 0, which means off, and then needs no name.
  ASSERT_EQ(Set(250, &off), 0);
  EXPECT_EQ(Dm().watermarkFlags & 0x0100, 0);
  Reset(dm);
  struct Bad {
    const char* what;
    int word;
    WORD value;
    const char16_t* name;
  } bad[] = {{"unknown name", -1, 0, u"Nope"},       {"position 3", 1, 3, u"Draft"},
             {"x offset 51", 2, 51, u"Draft"},       {"size 101", 4, 101, u"Draft"},
             {"kind 2", 5, 2, u"Draft"},             {"density -1", 6, 0xFFFF, u"Draft"},
             {"on 2", 0, 2, u"Draft"},               {"no name", -1, 0, u""}};
  // Each case copies the accepted block and spoils one word or the name, so a refusal can only
  // come from that. A word of -1 leaves the words alone and tests the name.
  for (const Bad& c : bad) {
    Block x = s;
    x.wide(QVDD_STAMPNAME_AT, c.name);
    if (c.word >= 0) x.set(c.word, c.value);
    EXPECT_EQ(Set(250, &x), QVDD_ERR_PARAM) << c.what;
    const QVDEVMODE40 same = Dm();
    EXPECT_EQ(std::memcmp(&same, &dm, sizeof dm), 0) << c.what;
  }
  // A name without its terminator inside the block.
  Block x = s;
  // Fills from the name to the end of the block, so a search for the terminator would run out of
  // the block if it were not bounded.
  for (int i = QVDD_STAMPNAME_AT / 2; i < QVDD_BLOCK_SIZE / 2; ++i) x.set(i, u'a');
  EXPECT_EQ(Set(250, &x), QVDD_ERR_PARAM);

  // Without the tag store: -7 for both, the words of a get still written.
  DriversWithOnly("libformsvc.so");
  Block g;
  EXPECT_EQ(Get(250, &g), QVDD_ERR_SETTINGS);
  // The position was written before the lookup of the name failed, so a caller may find filled
  // words beside an error.
  EXPECT_EQ(g.w(1), 8);
  EXPECT_EQ(Set(250, &s), QVDD_ERR_SETTINGS);
  const QVDEVMODE40 same = Dm();
  EXPECT_EQ(std::memcmp(&same, &dm, sizeof dm), 0);
}

// The overlay items against the forms service's registry of forms.
TEST_F(Qvdd40, OverlaysThroughTheFormsService) {
  Printer(kModel4100);
  QVDEVMODE40 dm = base_;
  // The overlay items accept the resolution only in the devmode's coded form, -4 for 600 dpi. The
  // plain 600 is refused further down.
  dm.dm.dmPrintQuality = -4;
  Reset(dm);
  Block b;
  ASSERT_EQ(Get(130, &b), 0);
  EXPECT_EQ(b.w(0), 0);

  // A form kept in the printer by number.
  Block num;
  // The first word picks how the form is named: 1 is a printer form by name, 2 a printer form by
  // number, and 4 a registered form by name.
  num.set(0, 2).set(1, 5);
  ASSERT_EQ(Set(130, &num), 0);
  QVDEVMODE40 after = Dm();
  EXPECT_EQ(after.ovlOn, 1u);
  EXPECT_EQ(after.ovlKind, 1);
  // The sign of ovlForm tells where a form lives: below zero for one kept in the printer, above
  // zero for a registered one, as the form made below shows.
  EXPECT_LT(after.ovlForm, 0);
  ASSERT_EQ(Get(130, &b), 0);
  EXPECT_EQ(b.w(0), 2);
  EXPECT_EQ(b.w(1), 5);
  EXPECT_EQ(b.ansi(QVDD_NAME_AT), "");
  // Without the service no form can be found: none is reported, not the
  // one the settings name.
  DriversWithOnly("libtagstore.so");
  ASSERT_EQ(Get(130, &b), 0);
  EXPECT_EQ(b.w(0), 0);
  EXPECT_EQ(b.w(1), 0);
  EXPECT_EQ(b.ansi(QVDD_NAME_AT), "");
  setenv("KRT_DRIVER_DIR", drivers_.c_str(), 1);

  // ... and by name.
  Block byName;
  byName.set(0, 1).name(QVDD_NAME_AT, "LOGO");
  ASSERT_EQ(Set(130, &byName), 0);
  ASSERT_EQ(Get(130, &b), 0);
  EXPECT_EQ(b.w(0), 1);
  EXPECT_EQ(b.ansi(QVDD_NAME_AT), "LOGO");

  // A registered form, made through the extended item, then chosen by name.
  Block make;
  // 96 creates a registered form under the given name. Reading the item back gives a name with
  // .GVX in it, not the name that was set.
  make.set(0, 96).name(QVDD_NAME_AT, "Letterhead").set(QVDD_FORMMODE_AT / 2, 1);
  ASSERT_EQ(Set(260, &make), 0);
  after = Dm();
  EXPECT_EQ(after.ovlKind, 2);
  EXPECT_EQ(after.ovlCreateKind, 0);
  EXPECT_GT(after.ovlForm, 0);
  Block ext;
  ASSERT_EQ(Get(260, &ext), 0);
  EXPECT_EQ(ext.w(0), 96);
  EXPECT_NE(ext.ansi(QVDD_NAME_AT).find(".GVX"), std::string::npos);
  Block reg;
  reg.set(0, 4).name(QVDD_NAME_AT, "Letterhead");
  ASSERT_EQ(Set(130, &reg), 0);
  ASSERT_EQ(Get(130, &b), 0);
  EXPECT_EQ(b.w(0), 4);
  ASSERT_EQ(Get(260, &ext), 0);
  // The two items share the overlay fields, so choosing a form to print ends the creation, and the
  // extended item reports 64, its off code.
  EXPECT_EQ(ext.w(0), 64);  // a print overlay is no extended one

  // Creating into the printer, and a printer form by name.
  Block create;
  // 80 creates into the printer and needs no name, whereas 96 without one is refused below. 68
  // picks a printer form by name.
  create.set(0, 80).set(QVDD_FORMMODE_AT / 2, 2);
  ASSERT_EQ(Set(260, &create), 0);
  EXPECT_EQ(Dm().ovlCreateKind, 1);
  ASSERT_EQ(Get(260, &ext), 0);
  EXPECT_EQ(ext.w(0), 80);
  Block sign;
  sign.set(0, 68).name(QVDD_NAME_AT, "SIGN").set(QVDD_FORMMODE_AT / 2, 1);
  ASSERT_EQ(Set(260, &sign), 0);
  ASSERT_EQ(Get(260, &ext), 0);
  EXPECT_EQ(ext.w(0), 68);
  EXPECT_EQ(ext.ansi(QVDD_NAME_AT), "SIGN");

  // Off through either item.
  Block off;
  off.set(0, 64);
  ASSERT_EQ(Set(260, &off), 0);
  after = Dm();
  EXPECT_EQ(after.ovlOn, 0u);
  EXPECT_EQ(after.ovlForm, 0);
  EXPECT_EQ(after.ovlKind, 1);
  // Switching off also sets the model's last command level, here 3. The test of a model without
  // levels covers the case with no such entry.
  EXPECT_EQ(after.commandLevel, 3);

  // Refusals leave the devmode as it was.
  const QVDEVMODE40 before = Dm();
  Block noName;
  noName.set(0, 1);
  Block tooBig;
  tooBig.set(0, 2).set(1, 513);
  Block kind3;
  kind3.set(0, 3).name(QVDD_NAME_AT, "LOGO");
  Block extNoName;
  extNoName.set(0, 96).set(QVDD_FORMMODE_AT / 2, 1);
  Block extMode;
  extMode.set(0, 80).set(QVDD_FORMMODE_AT / 2, 3);
  for (Block* x : {&noName, &tooBig, &kind3}) EXPECT_EQ(Set(130, x), QVDD_ERR_PARAM);
  for (Block* x : {&extNoName, &extMode}) EXPECT_EQ(Set(260, x), QVDD_ERR_PARAM);
  // One comparison at the end covers all five refusals, as a change made by any of them would
  // still be there.
  EXPECT_EQ(std::memcmp(req_.data() + QVDD_REQUEST_HEADER, &before, sizeof before), 0);
  QVDEVMODE40 dpi = before;
  dpi.dm.dmPrintQuality = 600;
  Reset(dpi);
  EXPECT_EQ(Set(130, &num), QVDD_ERR_PARAM);
  EXPECT_EQ(Get(130, &b), QVDD_ERR_PARAM);
  Reset(before);

  // The printer cannot be opened for the service: -6; no service: -7.
  KrtSpoolerFailOpenAfter(3);
  // The fault lets the first opens of the printer through, so the earlier checks pass and the
  // service's own open is the one that fails.
  EXPECT_EQ(Set(130, &num), QVDD_ERR_TAG);
  // Disarmed first, so the next answers come from the missing service and not from the open fault.
  KrtSpoolerFailOpenAfter(0);
  DriversWithOnly("libtagstore.so");
  EXPECT_EQ(Set(130, &num), QVDD_ERR_SETTINGS);
  EXPECT_EQ(Set(260, &create), QVDD_ERR_SETTINGS);
  const QVDEVMODE40 same = Dm();
  EXPECT_EQ(std::memcmp(&same, &before, sizeof same), 0);

  // A model without overlays.
  setenv("KRT_DRIVER_DIR", drivers_.c_str(), 1);
  // The full driver directory is back by now, so the answers below come from the model's missing
  // flag and not from a missing service.
  Model(1, [](QVMODELINFO40* m) { m->bFlagsA &= ~QV40A_OVERLAY; });
  EXPECT_EQ(Range(130, &b), 0);
  // A range still succeeds and reports no kinds at all; only get and set answer that the item is
  // unsupported.
  EXPECT_EQ(b.w(0), 0);
  EXPECT_EQ(Range(260, &b), 0);
  EXPECT_EQ(b.w(0), 0);
  EXPECT_EQ(Get(130, &b), QVDD_ERR_UNSUPPORTED);
  EXPECT_EQ(Set(260, &create), QVDD_ERR_UNSUPPORTED);
}

// A model whose command-level list lies past its data has no levels: the
// overlay switched off keeps the devmode's level (no last entry to take,
// and 0 is no level of the printer language) and no level can be set.
TEST_F(Qvdd40, AModelWithoutCommandLevels) {
  Printer(kModel4100);
  Model(1, [](QVMODELINFO40* m) { m->wCmdLevelIndex = 0xFFF0; });
  // Starts at level 2, not at the usual 3, so a level that was wrongly replaced would show.
  auto on = [](QVDEVMODE40& d) {
    d.ovlOn = 1;
    d.ovlForm = 5;
    d.ovlKind = 2;
    d.ovlCreateKind = 1;
    d.commandLevel = 2;
  };
  // Says nothing of commandLevel, so Play expects the 2 from the starting devmode to survive.
  auto off = [](QVDEVMODE40& d) {
    d.ovlOn = 0;
    d.ovlForm = 0;
    d.ovlKind = 1;
    d.ovlCreateKind = 0;
  };
  std::vector<WORD> level3(133, 0);
  // The same word is accepted in the table for both models; here it is refused because the list
  // has no level to match it.
  level3[132] = 512;
  Play(this, base_,
       {{"overlay off", S, 130, on, {QVDD_OVERLAY_OFF}, 0, {}, off},
        {"extended overlay off", S, 260, on, {QVDD_EXTOVERLAY_OFF}, 0, {}, off},
        {"set function level 3", S, 270, nullptr, level3, QVDD_ERR_PARAM, {}, nullptr}});
}

}  // namespace
