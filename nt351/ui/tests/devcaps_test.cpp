// DrvDeviceCapabilities through the loaded DLL, on both models: the paper,
// size, name and source lists, the scalar answers, the devmodes it refuses,
// and the printer handle it opens for each call.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "nt351/ui/tests/host.h"
#include "platform/base/codepage.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/gdi/dctypes.h"
#include "resources/res351.h"
#include "resources/ressetup351.h"
#include "settings/devmode.h"
#include "settings/qvres.h"

namespace {

using Caps = decltype(&DrvDeviceCapabilities);

const char* const kModels[] = {nullptr, "ZARVO KRT-4100 Advanced", "ZARVO KRT-T2200 Advanced"};

std::u16string Wide(const char* s) { return std::u16string(s, s + std::strlen(s)); }

class DevCaps : public Setup351Host {
 protected:
  void SetUp() override {
    Setup351Host::SetUp();
    caps_ = reinterpret_cast<Caps>(reinterpret_cast<void*>(GetProcAddress(TheDll().module, "DrvDeviceCapabilities")));
    ASSERT_NE(caps_, nullptr);
    KrtDeletePrinter(kModels[2]);
    handles_ = KrtSpoolerOpenHandles();
  }
  void TearDown() override {
    // Every call closed the printer it opened, on every road.
    EXPECT_EQ(KrtSpoolerOpenHandles(), handles_);
    std::filesystem::remove(KrtStateRoot() + "/forms");
    KrtDeletePrinter(kModels[2]);
    Setup351Host::TearDown();
  }
  DWORD Ask(INT model, WORD index, void* out, const void* dm = nullptr) {
    std::u16string name = Wide(kModels[model]);
    return caps_(name.data(), nullptr, index, out, static_cast<const DEVMODEW*>(dm));
  }
  // The model default of a model's printer, as a caller would hand it in.
  QVDEVMODE351 Default(INT model) {
    QVDEVMODE351 d{};
    std::u16string name = Wide(kModels[model]);
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ACCESS_USE};
    EXPECT_TRUE(OpenPrinterW(name.data(), &h, &def));
    auto* rec = static_cast<QVMODELINFO*>(QVGetResource(model, QVRES_MODELINFO));
    EXPECT_EQ(QVGetDefDevmode(&d, rec, h), 1);
    GlobalFree(rec);
    ClosePrinter(h);
    return d;
  }
  // A forms database of three forms either model prints and one larger
  // than any paper (thousandths of a millimetre).
  void ThreeForms() {
    std::FILE* f = std::fopen((KrtStateRoot() + "/forms").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("0\t100000\t150000\t0\t0\t100000\t150000\tPostal\n"
               "0\t2000000\t2000000\t0\t0\t2000000\t2000000\tMural\n"
               "0\t210000\t297000\t0\t0\t210000\t297000\tCarta A4\n"
               "0\t120000\t200000\t0\t0\t120000\t200000\tRecibo\n",
               f);
    std::fclose(f);
  }
  Caps caps_ = nullptr;
  LONG handles_ = 0;
};

TEST_F(DevCaps, PaperListsCarryTheAcceptedFormsBeforeTheUserSize) {
  ThreeForms();
  for (INT model : {1, 2}) {
    SCOPED_TRACE(kModels[model]);
    QVDEVMODE351 dm = Default(model);
    dm.dwUserForms = 1;
    dm.dwUserWidth = 4960;
    dm.dwUserLength = 7016;
    ASSERT_EQ(Ask(model, DC_PAPERS, nullptr, &dm), 26u);
    std::vector<WORD> ids(27, 0xEEEE);
    ASSERT_EQ(Ask(model, DC_PAPERS, ids.data(), &dm), 26u);
    EXPECT_EQ(ids[21], 3);
    EXPECT_EQ(ids[22], 257);
    EXPECT_EQ(ids[23], 258);
    EXPECT_EQ(ids[24], 259);
    EXPECT_EQ(ids[25], QV_PAPER_USER);
    EXPECT_EQ(ids[26], 0xEEEE) << "written past the count";

    std::vector<LONG> sizes(2 * 27, -7);
    ASSERT_EQ(Ask(model, DC_PAPERSIZE, sizes.data(), &dm), 26u);
    using Pair = std::pair<LONG, LONG>;
    const auto at = [&](WORD id) {
      for (size_t i = 0; i < 26; ++i)
        if (ids[i] == id) return Pair(sizes[2 * i], sizes[2 * i + 1]);
      return Pair(-1, -1);
    };
    EXPECT_EQ(at(9), Pair(2100, 2970));
    EXPECT_EQ(at(257), Pair(1000, 1500));
    EXPECT_EQ(at(259), Pair(1200, 2000));
    // 4960 x 7016 dots at 600 dpi, rounded half up.
    EXPECT_EQ(at(QV_PAPER_USER), Pair(2100, 2970));
    EXPECT_EQ(sizes[2 * 26], -7);

    std::vector<WCHAR> names(64 * 26, 0x7777);
    ASSERT_EQ(Ask(model, DC_PAPERNAMES, names.data(), &dm), 26u);
    for (size_t i = 0; i < 26; ++i) {
      const std::u16string name(reinterpret_cast<const char16_t*>(&names[64 * i]));
      if (ids[i] >= 257 && ids[i] <= 259) {
        const char16_t* const forms[] = {u"Postal", u"Carta A4", u"Recibo"};
        EXPECT_EQ(name, forms[ids[i] - 257]);
      } else {
        const char16_t* shipped = KrtRes351String(static_cast<WORD>(QVSTR_PAPER_BASE + ids[i]));
        ASSERT_NE(shipped, nullptr) << "paper " << ids[i];
        EXPECT_EQ(name, shipped) << "paper " << ids[i];
      }
      EXPECT_EQ(names[64 * i + 63], 0) << "paper " << ids[i];
    }

    // Without user forms offered, the model's own 23 papers.
    dm.dwUserForms = 0;
    EXPECT_EQ(Ask(model, DC_PAPERS, nullptr, &dm), 23u);
  }
}

TEST_F(DevCaps, ScalarAnswersAndUnansweredIndexes) {
  struct Case {
    WORD index;
    DWORD answer;
  };
  const Case cases[] = {
      {DC_SIZE, 188},          {DC_EXTRA, 1128},       {DC_VERSION, 0x320},     {DC_DRIVER, 0x50B},
      {DC_ORIENTATION, 90},    {DC_COPIES, 999},       {0, GDI_ERROR},          {DC_MINEXTENT, GDI_ERROR},
      {DC_MAXEXTENT, GDI_ERROR}, {DC_ENUMRESOLUTIONS, GDI_ERROR}, {DC_FILEDEPENDENCIES, GDI_ERROR},
      {DC_TRUETYPE, GDI_ERROR}, {19, GDI_ERROR},      {0xFFFF, GDI_ERROR},
  };
  for (INT model : {1, 2}) {
    SCOPED_TRACE(kModels[model]);
    for (const Case& c : cases) EXPECT_EQ(Ask(model, c.index, nullptr), c.answer) << "index " << c.index;
    QVDEVMODE351 dm = Default(model);
    EXPECT_EQ(Ask(model, DC_FIELDS, nullptr, &dm), dm.dm.dmFields);
    dm.dm.dmFields |= DM_DUPLEX;
    dm.dm.dmDuplex = DMDUP_VERTICAL;
    EXPECT_EQ(Ask(model, DC_DUPLEX, nullptr, &dm), static_cast<DWORD>(DMDUP_VERTICAL));
    dm.dm.dmFields &= ~static_cast<DWORD>(DM_DUPLEX);
    EXPECT_EQ(Ask(model, DC_DUPLEX, nullptr, &dm), 0u);
  }
}

TEST_F(DevCaps, SourceIdsAndNamesStayAligned) {
  // The standard sources in model order, automatic included, then the
  // installed optional source, each id beside its name.
  struct Source {
    WORD id;
    const char* name;
  };
  const std::vector<Source> expected[] = {
      {},
      {{1, "Bandeja MP"}, {7, "Auto Selección"}, {3, "Alimentación Manual"}, {2, "Bandeja Inferior"}},
      {{1, "Bandeja MP"}, {7, "Auto Selección"}, {3, "Bandeja Inferior1"}, {2, "Bandeja Inferior2"}},
  };
  for (INT model : {1, 2}) {
    SCOPED_TRACE(kModels[model]);
    QVDEVMODE351 dm = Default(model);
    dm.lOptSourceCount = 1;
    dm.dwOptSources[0] = 2;
    const std::vector<Source>& want = expected[model];
    const DWORD n = static_cast<DWORD>(want.size());
    ASSERT_EQ(Ask(model, DC_BINS, nullptr, &dm), n);
    ASSERT_EQ(Ask(model, DC_BINNAMES, nullptr, &dm), n);
    std::vector<WORD> ids(n + 1, 0xEEEE);
    std::vector<WCHAR> text(24 * (n + 1), 0x7777);
    ASSERT_EQ(Ask(model, DC_BINS, ids.data(), &dm), n);
    ASSERT_EQ(Ask(model, DC_BINNAMES, text.data(), &dm), n);
    for (DWORD i = 0; i < n; ++i) {
      EXPECT_EQ(ids[i], want[i].id) << "entry " << i;
      EXPECT_EQ(KrtWideToUtf8(reinterpret_cast<const char16_t*>(&text[24 * i])), want[i].name) << "entry " << i;
    }
    EXPECT_EQ(ids[n], 0xEEEE);
    EXPECT_EQ(text[24 * n], 0x7777);
    // Without the option only the standard sources.
    dm.lOptSourceCount = 0;
    EXPECT_EQ(Ask(model, DC_BINS, nullptr, &dm), 3u);
  }
}

TEST_F(DevCaps, LongSourceNamesAreCutInsideTheirSlot) {
  // Resource 517 of model 1 with every name 40 characters long.
  const std::vector<BYTE>& shipped = *KrtRes351Image(QVRES_SOURCENAMES, 1);
  std::vector<BYTE> names;
  for (size_t i = 0; i < shipped.size(); ++i)
    if (shipped[i] == 0) {
      const std::string longName(40, static_cast<char>('A' + names.size() % 26));
      names.insert(names.end(), longName.begin(), longName.end());
      names.push_back(0);
    }
  ASSERT_TRUE(KrtReplaceResource(TheDll().module, QVRES_SOURCENAMES, 1, names.data(), static_cast<DWORD>(names.size())));
  const DWORD n = Ask(1, DC_BINNAMES, nullptr);
  ASSERT_GT(n, 0u);
  ASSERT_NE(n, GDI_ERROR);
  std::vector<WCHAR> text(24 * n + 24, 0x7777);
  ASSERT_EQ(Ask(1, DC_BINNAMES, text.data()), n);
  for (DWORD i = 0; i < n; ++i) {
    const char16_t* slot = reinterpret_cast<const char16_t*>(&text[24 * i]);
    EXPECT_EQ(std::char_traits<char16_t>::length(slot), 23u) << "slot " << i;
    EXPECT_EQ(slot[23], 0);
  }
  EXPECT_EQ(text[24 * n], 0x7777);
}

TEST_F(DevCaps, RefusedAndForeignDevmodes) {
  // Another model's whole record: refused as a bad parameter.
  QVDEVMODE351 other = Default(2);
  SetLastError(0);
  EXPECT_EQ(Ask(1, DC_SIZE, nullptr, &other), GDI_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // Current version markers on a record without its private part: read no
  // further than it claims (the buffer ends there), and answered from the
  // printer's own settings as though none was given.
  QVDEVMODE351 whole = Default(1);
  whole.dm.dmDriverExtra = 0;
  whole.dm.dmFields = DM_ORIENTATION;
  auto* shortRec = static_cast<BYTE*>(std::malloc(QV_DEVMODE_PUBLIC));
  std::memcpy(shortRec, &whole, QV_DEVMODE_PUBLIC);
  EXPECT_EQ(Ask(1, DC_EXTRA, nullptr, shortRec), 1128u);
  EXPECT_EQ(Ask(1, DC_FIELDS, nullptr, shortRec), Default(1).dm.dmFields);
  std::free(shortRec);

  // A printer whose driver is no model of ours, and no printer at all.
  ASSERT_TRUE(KrtCreatePrinter("Ajena", "Otra Impresora 9", nullptr));
  std::u16string foreign = u"Ajena";
  SetLastError(0);
  EXPECT_EQ(caps_(foreign.data(), nullptr, DC_SIZE, nullptr, nullptr), GDI_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  KrtDeletePrinter("Ajena");
  std::u16string none = u"Nadie";
  EXPECT_EQ(caps_(none.data(), nullptr, DC_SIZE, nullptr, nullptr), GDI_ERROR);
  EXPECT_EQ(caps_(nullptr, nullptr, DC_SIZE, nullptr, nullptr), GDI_ERROR);
}

}  // namespace
