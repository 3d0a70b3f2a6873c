// The item-based settings interface as an outside program meets it: the
// built setup351 loaded by name, a request carrying a devmode, the item
// blocks, and after every set the request's devmode and the printer's
// "QVDeviceMode".
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "nt351/ui/common/qvdd.h"
#include "nt351/ui/common/tests/qvddblock.h"
#include "nt351/ui/tests/host.h"
#include "platform/base/bufhandle.h"
#include "platform/base/globalmem.h"
#include "platform/base/handles.h"
#include "settings/devmode.h"
#include "settings/modelcaps.h"
#include "settings/qvres.h"

namespace {

namespace fs = std::filesystem;

// The entry points as the outside caller sees them. Each type is taken from the header's
// declaration through decltype, so a changed signature there changes these calls too.
struct Exports {
  decltype(&QVDD_GetCmdLevel) cmdLevel;
  decltype(&QVDD_GetRange) range;
  decltype(&QVDD_GetData) get;
  decltype(&QVDD_SetData) set;
};

// GetProcAddress looks the names up in the loaded module, so the calls go through its export table
// rather than to functions linked into the test. A name that is not exported comes back as a null
// pointer.
Exports TheExports() {
  auto sym = [](const char* n) { return reinterpret_cast<void*>(GetProcAddress(TheDll().module, n)); };
  return {reinterpret_cast<decltype(&QVDD_GetCmdLevel)>(sym("QVDD_GetCmdLevel")),
          reinterpret_cast<decltype(&QVDD_GetRange)>(sym("QVDD_GetRange")),
          reinterpret_cast<decltype(&QVDD_GetData)>(sym("QVDD_GetData")),
          reinterpret_cast<decltype(&QVDD_SetData)>(sym("QVDD_SetData"))};
}



constexpr const char* kPrinter2200 = "ZARVO KRT-T2200 Advanced";
// One-letter operation codes keep a table row on one line; Call and Play branch on them.
constexpr int R = QVDD_OP_RANGE, G = QVDD_OP_GET, S = QVDD_OP_SET;

// One table row for Play. prepare edits a copy of the saved settings before the request is built,
// in fills the block from word 0 upwards, and change turns the starting devmode into the expected
// one.
struct Case {
  const char* what;
  int op, item;
  std::function<void(QVDEVMODE351&)> prepare;
  std::vector<WORD> in;
  LONG result;
  // Pairs of word index and expected value, read from the block after the call. Words that are not
  // listed are not checked.
  std::vector<std::pair<int, WORD>> words;
  std::function<void(QVDEVMODE351&)> change;  // NULL: nothing changed, nothing stored
};

// Keeps three things in step: the printer's stored record, base_ as a copy of it, and the request
// in req_. Printer() sets all three; Reset() rebuilds only the request, so a test can send a
// devmode that differs from the stored one.
class Qvdd351 : public Setup351Host {
 public:
  void SetUp() override {
    Setup351Host::SetUp();
    // KRT_ROOT has to be set by now, since a std::string cannot be built from a null pointer.
    // Removing the two directories keeps watermarks and forms of an earlier test out of this one.
    const std::string root = std::getenv("KRT_ROOT");
    fs::remove_all(root + "/tagstore");
    fs::remove_all(root + "/formsvc");
    KrtDeletePrinter(kPrinter2200);
    x_ = TheExports();
    // A fatal failure in SetUp keeps the test body from running, so no case calls through a null
    // set pointer.
    ASSERT_NE(x_.set, nullptr);
    Printer(kPrinter4100, 1);
  }
  void TearDown() override {
    // StoresOnlyARecordOfThePrintersModel takes the administrator right away. Giving it back here
    // also covers a test that ended early on a fatal assertion.
    KrtSpoolerSetAdministrator(TRUE);
    if (other_) ClosePrinter(other_);
    Setup351Host::TearDown();
  }
  // The printer's saved settings: the model default with the duplex unit
  // as asked; the request carries the same record.
  void Printer(const char* name, int modelId, bool unit = false) {
    HANDLE h = printer_;
    // The KRT-4100 uses the host's own handle. Another name gets a handle in other_, after the
    // previous one is closed, so at most one extra handle is open.
    if (std::string(name) != kPrinter4100) {
      if (other_) ClosePrinter(other_);
      // Widens the name char by char, which is right for plain ASCII names only.
      std::u16string n(name, name + std::strlen(name));
      PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ALL_ACCESS};
      ASSERT_TRUE(OpenPrinterW(n.data(), &other_, &def));
      h = other_;
    }
    // The model record is global memory that the caller frees. It has to live until
    // QVValidateDevMode has read it.
    auto* model = static_cast<QVMODELINFO*>(QVGetResource(modelId, QVRES_MODELINFO));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(QVGetDefDevmode(&base_, model, h), 1);
    // Set before the validation, so that the record is brought within the model with the duplex
    // unit as asked.
    base_.dwDuplexUnit = unit ? 1 : 0;
    QVValidateDevMode(model, &base_, h);
    GlobalFree(model);
    std::u16string v(QV_REG_DEVMODE);
    // Stores exactly the bytes of base_, which lets the tests compare stored and expected records
    // byte by byte.
    ASSERT_EQ(SetPrinterDataW(h, v.data(), REG_BINARY, reinterpret_cast<LPBYTE>(&base_), sizeof base_),
              static_cast<DWORD>(ERROR_SUCCESS));
    // From here on Saved() and Play() work on this printer, and modelId_ has to be the model that
    // belongs to the name, because Play validates against it.
    current_ = h;
    name_ = name;
    modelId_ = modelId;
    Reset(base_);
  }
  // Builds the request from zeroed bytes: the printer name with its terminator at the front, the
  // devmode's offset as two bytes at QVDD_OFFSET_AT, and the devmode one byte past the header.
  void Reset(const QVDEVMODE351& dm) {
    req_.assign(QVDD_REQUEST_HEADER + 1 + sizeof dm, 0);
    std::memcpy(req_.data(), name_.c_str(), name_.size() + 1);
    const SHORT offset = QVDD_REQUEST_HEADER + 1;  // the devmode at an odd offset
    std::memcpy(req_.data() + QVDD_OFFSET_AT, &offset, 2);
    std::memcpy(req_.data() + offset, &dm, sizeof dm);
  }
  // Copies the record out with memcpy because its odd offset does not suit a direct QVDEVMODE351
  // access. The result is a copy; changing it does not change the request.
  QVDEVMODE351 Dm() const {
    QVDEVMODE351 dm;
    std::memcpy(&dm, req_.data() + QVDD_REQUEST_HEADER + 1, sizeof dm);
    return dm;
  }
  // Asks with an empty buffer first. ERROR_MORE_DATA means that there is a value and gives its
  // size; any other answer counts as no value and returns an empty vector.
  std::vector<BYTE> Saved() {
    std::u16string n(QV_REG_DEVMODE);
    DWORD type = 0, needed = 0;
    if (GetPrinterDataW(current_, n.data(), &type, nullptr, 0, &needed) != ERROR_MORE_DATA) return {};
    std::vector<BYTE> v(needed);
    GetPrinterDataW(current_, n.data(), &type, v.data(), needed, &needed);
    return v;
  }
  // Hands the block's address to all three operations. A set whose item takes a plain value does
  // not go through here; Play passes that value itself.
  LONG Call(int op, int item, Block* b) {
    if (op == R) return x_.range(req_.data(), item, b->b);
    if (op == G) return x_.get(req_.data(), item, b->b);
    return x_.set(req_.data(), item, b->b);
  }
  // Runs each row from the same start: a fresh request from base_ plus prepare, the call, then
  // checks of the result, the words, the request's devmode and the stored record.
  void Play(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      QVDEVMODE351 start = base_;
      if (c.prepare) c.prepare(start);
      Reset(start);
      // Read before the call, both to prove later that nothing was stored and to put the record
      // back after a successful set.
      const std::vector<BYTE> saved = Saved();
      Block b;
      for (size_t i = 0; i < c.in.size(); ++i) b.set(static_cast<int>(i), c.in[i]);
      LONG r;
      // For these items the third argument is the value and not a block address, so the row's
      // first word goes in through Arg: {12} for copies passes 12. An empty list passes 0.
      if (c.op == S && QVDDSetTakesValue(c.item))
        r = x_.set(req_.data(), c.item, Arg(c.in.empty() ? 0 : c.in[0]));
      else
        r = Call(c.op, c.item, &b);
      EXPECT_EQ(r, c.result);
      for (const auto& [n, v] : c.words) EXPECT_EQ(b.w(n), v) << "word " << n;
      // Starts from the request's devmode after prepare, not from base_, so fields that prepare
      // changed are expected to stay unless change says otherwise.
      QVDEVMODE351 want = start;
      if (c.change) c.change(want);
      if (c.op == S && c.result == QVDD_OK) {
        // What is stored is brought within the model first.
        auto* model = static_cast<QVMODELINFO*>(QVGetResource(modelId_, QVRES_MODELINFO));
        // Applied to the expected record only after a successful set; a refused set or a read is
        // compared without it.
        QVValidateDevMode(model, &want, current_);
        GlobalFree(model);
      }
      const QVDEVMODE351 got = Dm();
      // Compares the whole record, so a field that the call touched and change does not mention
      // fails the row as well.
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "the request's devmode";
      const std::vector<BYTE> now = Saved();
      if (c.op == S && c.result == QVDD_OK) {
        // Has to be fatal: the memcmp below reads sizeof got bytes from the vector.
        ASSERT_EQ(now.size(), sizeof got);
        EXPECT_EQ(std::memcmp(now.data(), &got, sizeof got), 0) << "the stored devmode";
        // Back to the saved settings the next case starts from.
        std::u16string v(QV_REG_DEVMODE);
        SetPrinterDataW(current_, v.data(), REG_BINARY, const_cast<BYTE*>(saved.data()),
                        static_cast<DWORD>(saved.size()));
      } else {
        // prepare altered only the request, so this also shows that a refused set does not write
        // the request's devmode to the printer.
        EXPECT_EQ(now, saved) << "nothing stored";
      }
    }
  }

  Exports x_{};
  // other_ is owned and closed by this class. current_ is only an alias of printer_ or other_ and
  // is not closed through its own name.
  HANDLE other_ = nullptr, current_ = nullptr;
  std::string name_;
  int modelId_ = 1;
  std::vector<BYTE> req_;
  QVDEVMODE351 base_{};
};

// Clears bits in dmFields but leaves the values, so the item counts as not given although its
// number is still in the record. f is captured by value because the lambda outlives this call.
auto NoFields(DWORD f) {
  return [f](QVDEVMODE351& d) { d.dm.dmFields &= ~f; };
}

TEST_F(Qvdd351, ItemsOfTheKrt4100) {
  // An item that does not exist gives the item error, while item 90 gets its level even with no
  // request at all.
  EXPECT_EQ(x_.cmdLevel(req_.data(), 100), QVDD_ERR_ITEM);
  EXPECT_EQ(x_.cmdLevel(nullptr, 90), 3);
  Play({
      {"copies range", R, 10, nullptr, {}, 0, {{0, 999}}, nullptr},
      {"copies without DM_COPIES", G, 10, NoFields(DM_COPIES), {}, QVDD_ERR_PARAM, {}, nullptr},
      {"set copies", S, 10, nullptr, {12}, 0, {}, [](QVDEVMODE351& d) { d.dm.dmCopies = 12; }},
      {"set copies 1000", S, 10, nullptr, {1000}, QVDD_ERR_PARAM, {}, nullptr},
      {"set orientation 0", S, 20, nullptr, {0}, QVDD_ERR_PARAM, {}, nullptr},
      {"set landscape", S, 20, nullptr, {2}, 0, {}, [](QVDEVMODE351& d) { d.dm.dmOrientation = 2; }},
      {"paper range", R, 30, nullptr, {}, 0, {{0, 2159}, {1, 3556}, {2, 762}, {3, 1270}, {4, 23}}, nullptr},
      {"paper A4", G, 30, nullptr, {}, 0, {{0, 2100}, {1, 2970}, {6, 9}}, nullptr},
      {"set interface paper 0 is Wide A4", S, 30, nullptr, {0, 0, 0}, 0, {},
       [](QVDEVMODE351& d) {
         // The two size words are 0 and the third picks the paper. The devmode gets the paper's
         // number and its size in tenths of a millimetre, 210.0 x 297.0 mm.
         d.dm.dmPaperSize = 518;
         d.dm.dmPaperWidth = 2100;
         d.dm.dmPaperLength = 2970;
       }},
      {"set a user size of 2100 x 2970", S, 30, nullptr, {2100, 2970, 256}, 0, {},
       [](QVDEVMODE351& d) {
         d.dm.dmPaperSize = 256;
         d.dm.dmPaperWidth = 2100;
         d.dm.dmPaperLength = 2970;
         // The user size is also kept in dots at 600 dpi, rounded down: 210 mm / 25.4 * 600 =
         // 4960.6 gives 4960, and 297 mm gives 7015.
         d.dwUserWidth = 4960;
         d.dwUserLength = 7015;
       }},
      {"set B4: zoom on", S, 30, nullptr, {0, 0, 12}, 0, {},
       [](QVDEVMODE351& d) {
         // B4 is 2570 x 3640, beyond the 2159 x 3556 of the range row above, so choosing it has to
         // turn the zoom on.
         d.dm.dmPaperSize = 12;
         d.dm.dmPaperWidth = 2570;
         d.dm.dmPaperLength = 3640;
         d.dwZoom = 1;
       }},
      {"set a user size too wide", S, 30, nullptr, {2200, 2970, 256}, QVDD_ERR_PARAM, {}, nullptr},
      {"media range", R, 60, nullptr, {}, 0, {{0, 3}, {1, 2}}, nullptr},
      {"set transparency", S, 60, nullptr, {2}, 0, {}, [](QVDEVMODE351& d) { d.dwMedia = 4; }},
      {"booklet without duplex", S, 90, nullptr, {2, 0xFFFF}, QVDD_ERR_UNSUPPORTED, {}, nullptr},
      {"set 2 pages code 2", S, 90, [](QVDEVMODE351& d) { d.dwZoom = 1; }, {2, 2}, 0, {},
       [](QVDEVMODE351& d) {
         // Two pages on a sheet also turn the page to landscape and end the zoom that prepare
         // switched on. The order is stored one lower than its code: code 2 becomes 1.
         d.dm.dmOrientation = 2;
         d.dwLayout = 1;
         d.dwPagesPerSheet = 2;
         d.dwLayoutOrder = 1;
         d.dwBookbind = 0;
         d.dwZoom = 0;
       }},
      {"4 pages, order 3", G, 90,
       [](QVDEVMODE351& d) {
         // The same step backwards: stored order 2 is reported as code 3.
         d.dwLayout = 1;
         d.dwPagesPerSheet = 4;
         d.dwLayoutOrder = 2;
       },
       {}, 0, {{0, 4}, {1, 3}}, nullptr},
      {"zoom range", R, 120, nullptr, {}, 0, {{1, 200}, {2, 50}}, nullptr},
      {"set zoom 201 %", S, 120, nullptr, {201, 0, 0, 9, 1, 0}, QVDD_ERR_PARAM, {}, nullptr},
      {"set zoom onto B4, no standard paper", S, 120, nullptr, {80, 0, 0, 12, 1, 0}, QVDD_ERR_PARAM, {}, nullptr},
      {"zoom off on an oversize paper keeps the zoom", S, 120,
       [](QVDEVMODE351& d) {
         // Paper 12 is larger than the model takes, so switching the zoom off is accepted but has
         // no effect. The empty change expects the prepared record, and Play still checks that it
         // is stored.
         d.dm.dmPaperSize = 12;
         d.dwZoom = 1;
         d.dwZoomPaper = 9;
       },
       {100, 0, 0, 9, 0, 0}, 0, {}, [](QVDEVMODE351&) {}},
      {"fit to page, top left, on A5", S, 120, nullptr, {70, 0, 0, 11, 3, 3}, 0, {},
       [](QVDEVMODE351& d) {
         // Block codes and stored values differ: mode 3 is stored as dwZoomMode 1 and place 3 as
         // dwFitPlace 1. The one scale of 70 goes to both directions.
         d.dwZoom = 1;
         d.dwZoomPaper = 11;
         d.wZoomX = d.wZoomY = 70;
         d.dwZoomMode = 1;
         d.dwFitPlace = 1;
       }},
      {"fit to page centred", G, 120,
       [](QVDEVMODE351& d) {
         // Reading maps back: paper 518 is reported as interface paper 0, dwZoomMode 1 as 3, and
         // the centred place 2 as 1.
         d.dwZoom = 1;
         d.dwZoomPaper = 518;
         d.wZoomX = 90;
         d.dwZoomMode = 1;
         d.dwFitPlace = 2;
       },
       {}, 0, {{0, 90}, {3, 0}, {4, 3}, {5, 1}}, nullptr},
      {"set enhanced halftone", S, 140, nullptr, {2, 4, 5}, 0, {},
       [](QVDEVMODE351& d) {
         d.dwFineshade = 1;
         d.sFsDensity = 4;
         d.sFsBright = 5;
       }},
      {"set font substitution 3", S, 150, nullptr, {3}, QVDD_ERR_PARAM, {}, nullptr},
      {"duplex without duplex", G, 160, nullptr, {}, QVDD_ERR_UNSUPPORTED, {}, nullptr},
      {"resolution range", R, 170, nullptr, {}, 0, {{0, 2}, {1, 2}}, nullptr},
      {"set 300 dpi", S, 170, nullptr, {300}, 0, {}, [](QVDEVMODE351& d) { d.dm.dmPrintQuality = -3; }},
      {"set 400 dpi", S, 170, nullptr, {400}, QVDD_ERR_PARAM, {}, nullptr},
      {"set upside-down", S, 180, nullptr, {1}, 0, {}, [](QVDEVMODE351& d) { d.dwRotate180 = 1; }},
      {"offset range", R, 190, nullptr, {}, 0, {{0, 99}, {1, 0xFF9D}}, nullptr},
      {"set offsets", S, 190, nullptr, {5, 0xFFFF}, 0, {},
       [](QVDEVMODE351& d) {
         // Offsets are stored at ten times the block's value, and the words are signed: 5 gives
         // 50, and 0xFFFF is -1 and gives -10. The lower limit 0xFF9D above is -99.
         d.lOffsetTop = 50;
         d.lOffsetLeft = -10;
       }},
      {"function level has no range", R, 270, nullptr, {}, QVDD_ERR_UNSUPPORTED, {}, nullptr},
      {"item 100", G, 100, nullptr, {}, QVDD_ERR_ITEM, {}, nullptr},
  });
}

TEST_F(Qvdd351, DuplexAndBookletOnTheKrtT2200) {
  Printer(kPrinter2200, 2, true);
  Play({
      {"duplex range", R, 160, nullptr, {}, 0, {{0, 1}, {2, 30}, {3, 30}}, nullptr},
      {"set duplex, top binding, portrait", S, 160, nullptr, {1, 1, 10, 0}, 0, {},
       [](QVDEVMODE351& d) {
         // Binding a portrait page at the top means turning on the short edge, which is
         // DMDUP_HORIZONTAL, 3, in the public devmode.
         d.dwDuplex = 1;
         d.dwBindEdge = 1;
         d.dwDuplexStart = 0;
         d.dwBindMarginFront = 10;
         d.dwBindMarginBack = 0;
         d.dm.dmDuplex = 3;
       }},
      {"set duplex on thick paper", S, 160, [](QVDEVMODE351& d) { d.dwMedia = 1; }, {1, 1, 0, 0}, QVDD_ERR_PARAM, {},
       nullptr},
      {"booklet to the left, landscape", S, 90,
       [](QVDEVMODE351& d) {
         // Binding edge, cache and margin start at values the booklet has to change, so that the
         // resets expected below can be seen.
         d.dm.dmOrientation = 2;
         d.dwBindEdge = 0;
         d.dwTTCache = 1;
         d.dwBindMarginFront = 5;
       },
       {2, 0xFFFF}, 0, {},
       [](QVDEVMODE351& d) {
         // A booklet switches duplex and two pages per sheet on by itself and clears margins,
         // start side, cache and zoom. Word 0xFFFF is stored as dwBookbind 4; the next row reads 2
         // back as 0xFFFE.
         d.dwDuplex = 1;
         d.dm.dmDuplex = 3;
         d.dwLayout = 1;
         d.dwPagesPerSheet = 2;
         d.dwLayoutOrder = 0;
         d.dwBookbind = 4;
         d.dwTTCache = 0;
         d.dwBindMarginFront = d.dwBindMarginBack = d.dwDuplexStart = 0;
         d.dwBindEdge = 1;
         d.dwZoom = 0;
       }},
      {"booklet", G, 90,
       [](QVDEVMODE351& d) {
         d.dwLayout = 1;
         d.dwPagesPerSheet = 2;
         d.dwBookbind = 2;
       },
       {}, 0, {{0, 2}, {1, 0xFFFE}}, nullptr},
      {"thick paper turns duplex off", S, 60, [](QVDEVMODE351& d) { d.dwDuplex = 1; }, {1000}, 0, {},
       [](QVDEVMODE351& d) {
         // Code 1000 is stored as media 1. Duplex on that media is refused in the row above, so
         // choosing the media has to switch duplex off.
         d.dwMedia = 1;
         d.dwDuplex = 0;
       }},
  });
  // The duplex unit is the printer's, whatever the request says.
  Printer(kPrinter2200, 2, false);
  // Refused, yet the request does change: its dwDuplexUnit goes from 1 to the printer's 0. This is
  // why the row has a change although nothing is stored.
  Play({{"booklet without the unit", S, 90, [](QVDEVMODE351& d) { d.dwDuplexUnit = 1; }, {2, 0xFFFF},
         QVDD_ERR_PARAM, {}, [](QVDEVMODE351& d) { d.dwDuplexUnit = 0; }}});
}

TEST_F(Qvdd351, LongUserPaperOnAModelThatTakesIt) {
  auto* model = static_cast<QVMODELINFO*>(QVGetResource(1, QVRES_MODELINFO));
  ASSERT_NE(model, nullptr);
  // Copies the whole resource by its allocated size, not by sizeof the struct, so that the
  // replacement is as long as the original.
  std::vector<BYTE> bytes(reinterpret_cast<BYTE*>(model),
                          reinterpret_cast<BYTE*>(model) + GlobalSize(GlobalHandle(model)));
  GlobalFree(model);
  auto* m = reinterpret_cast<QVMODELINFO*>(bytes.data());
  // m points into bytes, so the flag set here is part of what KrtReplaceResource receives.
  m->dwCapFlags |= QV_CAP_LONG_USER_SOURCE3;
  ASSERT_TRUE(KrtReplaceResource(TheDll().module, QVRES_MODELINFO, 1, bytes.data(), static_cast<DWORD>(bytes.size())));
  // The rows probe the limit on both sides: from 9961 dots only source 3 is taken and 600 dpi is
  // refused, while 9960 still allows source 1.
  auto longPaper = [](DWORD length) {
    return [length](QVDEVMODE351& d) {
      d.dm.dmPaperSize = 256;
      d.dwUserLength = length;
    };
  };
  Play({
      {"source 1 refused", S, 40, longPaper(9961), {1}, QVDD_ERR_PARAM, {}, nullptr},
      {"source 3", S, 40, longPaper(9961), {3}, 0, {}, [](QVDEVMODE351& d) { d.dm.dmDefaultSource = 3; }},
      {"600 dpi refused", S, 170, longPaper(9961), {600}, QVDD_ERR_PARAM, {}, nullptr},
      {"one dot shorter: source 1", S, 40, longPaper(9960), {1}, 0, {},
       [](QVDEVMODE351& d) { d.dm.dmDefaultSource = 1; }},
  });
}

// Only a current record of the printer's own model is stored; a user
// without administrator rights reads every item but stores nothing.
TEST_F(Qvdd351, StoresOnlyARecordOfThePrintersModel) {
  // Each entry spoils one thing in an otherwise valid record: the driver version, the size or the
  // model name.
  const std::vector<std::function<void(QVDEVMODE351&)>> refused = {
      [](QVDEVMODE351& d) { d.dm.dmDriverVersion = 0x350; },
      [](QVDEVMODE351& d) { d.dm.dmSize = 220; },
      [](QVDEVMODE351& d) {
        const std::u16string other(u"ZARVO KRT-T2200 Advanced");
        // Two bytes for each character, with the terminator included, so that nothing of the old
        // name remains behind the new one.
        std::memcpy(d.szModelName, other.c_str(), (other.size() + 1) * 2);
      },
  };
  for (const auto& f : refused) {
    QVDEVMODE351 dm = base_;
    f(dm);
    Reset(dm);
    const std::vector<BYTE> saved = Saved();
    EXPECT_EQ(x_.set(req_.data(), 10, Arg(3)), QVDD_ERR_PARAM);
    EXPECT_EQ(Saved(), saved);
    // A refused record is also handed back untouched, without being corrected to the printer's
    // model.
    const QVDEVMODE351 after = Dm();
    EXPECT_EQ(std::memcmp(&after, &dm, sizeof dm), 0);
  }
  // Without saved settings nothing is answered.
  Reset(base_);
  std::u16string v(QV_REG_DEVMODE);
  BYTE junk[4] = {};
  // Four bytes cannot be a devmode record. The range call and the set call report this with
  // different codes.
  SetPrinterDataW(current_, v.data(), REG_BINARY, junk, sizeof junk);
  Block b;
  EXPECT_EQ(x_.range(req_.data(), 10, b.b), QVDD_ERR_SETTINGS);
  EXPECT_EQ(x_.set(req_.data(), 10, Arg(3)), QVDD_ERR_MODEL);
  // The good record has to be back before the next part, which reads every listed item
  // successfully.
  SetPrinterDataW(current_, v.data(), REG_BINARY, reinterpret_cast<LPBYTE>(&base_), sizeof base_);

  KrtSpoolerSetAdministrator(FALSE);
  for (int item : {10, 20, 30, 40, 60, 90, 120, 140, 150, 170, 180, 190, 250})
    EXPECT_EQ(x_.get(req_.data(), item, b.b), QVDD_OK) << item;
  const std::vector<BYTE> saved = Saved();
  // The same value 3 is refused here only for want of rights, hence the settings error and not the
  // parameter error seen above.
  EXPECT_EQ(x_.set(req_.data(), 10, Arg(3)), QVDD_ERR_SETTINGS);
  EXPECT_EQ(Saved(), saved);
}

// The watermark and overlay items through the tag store and forms service.
TEST_F(Qvdd351, WatermarkAndOverlaysRoundTrip) {
  Block s;
  // 0xFFF6 is -10 as a signed word and comes back as offsetX below; position code 4 becomes
  // QVSTAMP_POS_TOPRIGHT.
  s.set(0, 1).set(1, 4).set(2, 0xFFF6).set(3, 5).set(4, 60).set(5, 1).set(6, 25).name(QVDD_STAMPNAME_AT, "Copy");
  ASSERT_EQ(x_.set(req_.data(), 250, s.b), 0);
  QVDEVMODE351 dm = Dm();
  EXPECT_EQ(dm.dwStamp, 1u);
  // The watermark is given by name; the set looks the name up and keeps the entry's id beside it.
  EXPECT_EQ(dm.Stamp.entryId, 3);
  EXPECT_STREQ(dm.Stamp.source, "Copy");
  EXPECT_EQ(dm.Stamp.position, QVSTAMP_POS_TOPRIGHT);
  EXPECT_EQ(dm.Stamp.offsetX, -10);
  std::vector<BYTE> stored = Saved();
  ASSERT_EQ(stored.size(), sizeof dm);
  EXPECT_EQ(std::memcmp(stored.data(), &dm, sizeof dm), 0);
  Block g;
  ASSERT_EQ(x_.get(req_.data(), 250, g.b), 0);
  EXPECT_EQ(g.w(0), 1);
  EXPECT_EQ(g.w(1), 4);
  EXPECT_EQ(g.w(4), 60);
  EXPECT_EQ(g.ansi(QVDD_STAMPNAME_AT), "Copy");
  // Differs from the accepted block in the name only, so the refusal comes from the name not being
  // found.
  Block nope = s;
  nope.name(QVDD_STAMPNAME_AT, "Nope");
  EXPECT_EQ(x_.set(req_.data(), 250, nope.b), QVDD_ERR_PARAM);

  Block num;
  num.set(0, 2).set(1, 9);
  ASSERT_EQ(x_.set(req_.data(), 130, num.b), 0);
  // A form chosen by number is held as a negative handle, and the read below still turns it into
  // kind 2, number 9.
  EXPECT_LT(Dm().lOverlayHandle, 0);
  Block o;
  ASSERT_EQ(x_.get(req_.data(), 130, o.b), 0);
  EXPECT_EQ(o.w(0), 2);
  EXPECT_EQ(o.w(1), 9);
  {
    // A driver directory without the forms service: the form cannot be
    // found, so none is reported.
    const std::string drivers = std::getenv("KRT_DRIVER_DIR");
    // The request still carries form 9; only the way to look it up is gone. The read succeeds all
    // the same and reports zeros.
    setenv("KRT_DRIVER_DIR", (std::string(std::getenv("KRT_ROOT")) + "/no-drivers").c_str(), 1);
    Block none;
    const LONG r = x_.get(req_.data(), 130, none.b);
    // Put back before the assertion on r, because a fatal failure returns at once and would leave
    // the wrong directory set for later tests.
    setenv("KRT_DRIVER_DIR", drivers.c_str(), 1);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(none.w(0), 0);
    EXPECT_EQ(none.w(1), 0);
  }
  Block byName;
  // Kind 1 selects by name. o still holds kind 2 from the earlier read, so the checks below also
  // show that the read overwrites it.
  byName.set(0, 1).name(QVDD_NAME_AT, "STAMP");
  ASSERT_EQ(x_.set(req_.data(), 130, byName.b), 0);
  ASSERT_EQ(x_.get(req_.data(), 130, o.b), 0);
  EXPECT_EQ(o.w(0), 1);
  EXPECT_EQ(o.ansi(QVDD_NAME_AT), "STAMP");

  Block ext;
  // QVDD_FORMMODE_AT counts bytes while set() counts words, hence the division by 2.
  ext.set(0, 68).name(QVDD_NAME_AT, "HEAD").set(QVDD_FORMMODE_AT / 2, 2);
  ASSERT_EQ(x_.set(req_.data(), 260, ext.b), 0);
  dm = Dm();
  EXPECT_EQ(dm.wOverlayKind, 2);
  EXPECT_EQ(dm.wOverlayFileKind, 0);
  Block e;
  ASSERT_EQ(x_.get(req_.data(), 260, e.b), 0);
  EXPECT_EQ(e.w(0), 68);
  EXPECT_EQ(e.ansi(QVDD_NAME_AT), "HEAD");
  Block create;
  create.set(0, 80).set(QVDD_FORMMODE_AT / 2, 1);
  ASSERT_EQ(x_.set(req_.data(), 260, create.b), 0);
  ASSERT_EQ(x_.get(req_.data(), 260, e.b), 0);
  EXPECT_EQ(e.w(0), 80);
  Block off;
  // 64 switches the overlay off and is also what a read then reports, so it is a valid answer and
  // not an error.
  off.set(0, 64);
  ASSERT_EQ(x_.set(req_.data(), 260, off.b), 0);
  dm = Dm();
  EXPECT_EQ(dm.dwOverlay, 0u);
  // Switching off clears dwOverlay but leaves the form level at 3.
  EXPECT_EQ(dm.wFormLevel, 3);
  stored = Saved();
  EXPECT_EQ(std::memcmp(stored.data(), &dm, sizeof dm), 0);
  ASSERT_EQ(x_.get(req_.data(), 260, e.b), 0);
  EXPECT_EQ(e.w(0), 64);

  // A list slot names the caller's buffer by its handle.
  WORD ids[3] = {};
  HANDLE h = KrtBufferHandle(ids, sizeof ids);
  Block r;
  // The slot is four bytes wide, so the handle is narrowed to a DWORD and copied in as raw bytes.
  const DWORD token = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(h));
  std::memcpy(r.b + QVDD_LIST_AT, &token, 4);
  ASSERT_EQ(x_.range(req_.data(), 40, r.b), 0);
  // The block gets the count, and the ids go to the buffer behind the handle. That buffer has room
  // for three and two are filled.
  EXPECT_EQ(r.w(0), 2);  // sources 1 and 3 of the KRT-4100
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], 3);
  CloseHandle(h);
  // The same block after CloseHandle: its token no longer names a buffer, so the call is refused.
  EXPECT_EQ(x_.range(req_.data(), 40, r.b), QVDD_ERR_PARAM);
}

}  // namespace
