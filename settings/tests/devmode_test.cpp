// The NT 3.51 devmode: model defaults, form names, the printer's saved and
// held records, installation fields and foreign devmodes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/spooler/spooler.h"
#include "settings/devmode.h"
#include "settings/qvres.h"
#include "settings/tests/qvtest_res.h"

namespace {

// Indexed by the model number the resources use, 1 or 2; slot 0 is null because no test uses a
// model 0. The same string names the driver when a printer is created and is the text expected at
// byte 876 of the default record.
const char* const kModelNames[] = {nullptr, "ZARVO KRT-4100 Advanced", "ZARVO KRT-T2200 Advanced"};

// Widens each char on its own, so it gives the right text only for ASCII names.
std::u16string W(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// Owns what the tests open: Printer() and Model() record each handle and block, and TearDown
// releases them before it compares the count of live blocks. Any difference then comes from the
// routines under test, or from a block a test allocated outside these helpers.
class QVDevmode : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KRT_LANG", "en", 1);
    module_ = QVTestModule();
    KrtSpoolerSetAdministrator(TRUE);
    // Counted last, so blocks that loading the module may allocate are not taken for leaks.
    live_ = KrtGlobalLiveBlocks();
  }
  void TearDown() override {
    for (HANDLE h : open_) ClosePrinter(h);
    for (auto* m : models_) GlobalFree(m);
    // Undoes KrtHideResource here rather than in the test, so that a failed assertion cannot leave
    // a resource hidden for the tests that follow.
    KrtRestoreResources(module_);
    EXPECT_EQ(KrtGlobalLiveBlocks(), live_) << "a routine leaked a block";
  }
  // Also called again with a name that already exists, to reopen a printer or give it another
  // driver, so creation has to succeed then too. Full access is asked for because the tests write
  // printer data and the held devmode through this handle.
  HANDLE Printer(const char* name, INT model) {
    EXPECT_TRUE(KrtCreatePrinter(name, kModelNames[model], nullptr));
    std::u16string n = W(name);
    PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(n.data(), &h, &def));
    open_.push_back(h);
    return h;
  }
  void Close(HANDLE h) {
    ClosePrinter(h);
    // Takes the handle off the list so that TearDown does not close it a second time. It must be
    // one that Printer() returned and that is still listed.
    open_.erase(std::find(open_.begin(), open_.end(), h));
  }
  // The block stays the fixture's: TearDown frees it, so a test must not.
  const QVMODELINFO* Model(INT id) {
    auto* m = static_cast<QVMODELINFO*>(QVGetResource(id, QVRES_MODELINFO));
    EXPECT_NE(m, nullptr);
    models_.push_back(m);
    return m;
  }
  // Copies the whole record, padding and bytes behind string terminators included, so comparing
  // two results is stricter than comparing fields.
  static std::vector<BYTE> Bytes(const QVDEVMODE351& d) {
    const BYTE* p = reinterpret_cast<const BYTE*>(&d);
    return std::vector<BYTE>(p, p + sizeof d);
  }
  // A failed ASSERT leaves only this helper, not the calling test, which then goes on with the old
  // saved value.
  static void Save(HANDLE h, const void* data, DWORD size) {
    std::u16string n = QV_REG_DEVMODE;
    ASSERT_EQ(SetPrinterDataW(h, n.data(), REG_BINARY, static_cast<LPBYTE>(const_cast<void*>(data)), size),
              static_cast<DWORD>(ERROR_SUCCESS));
  }

  HMODULE module_ = nullptr;
  LONG live_ = 0;
  std::vector<HANDLE> open_;
  std::vector<QVMODELINFO*> models_;
};

TEST_F(QVDevmode, DefaultRecordOfBothModels) {
  struct Case {
    INT model;
    const char* printer;
    DWORD memory;
  } cases[] = {{1, "Office 4100", 4096}, {2, "Office T2200", 8192}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    HANDLE h = Printer(c.printer, c.model);
    const QVMODELINFO* model = Model(c.model);
    QVDEVMODE351 d;
    // A fill that is neither zero nor a default, so a byte the routine forgets to write shows up
    // instead of passing as 0.
    std::memset(&d, 0xCC, sizeof d);
    ASSERT_EQ(QVGetDefDevmode(&d, model, h), 1);
    const std::vector<BYTE> b = Bytes(d);
    // Reads little-endian words at raw offsets, so the stored layout is checked apart from the
    // struct's declaration: bytes 0B 05 at 66 give 0x50B.
    auto u16 = [&](size_t o) { return static_cast<unsigned>(b[o] | (b[o + 1] << 8)); };
    auto u32 = [&](size_t o) { return u16(o) | (u16(o + 2) << 16); };
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(b.data())), W(c.printer));
    EXPECT_EQ(u16(64), 0x320u);
    EXPECT_EQ(u16(66), 0x50Bu);
    // 188 public bytes and 1128 driver bytes make a record of 1316.
    EXPECT_EQ(u16(68), 188u);
    EXPECT_EQ(u16(70), 1128u);
    // 0x303 is 0x1 + 0x2 + 0x100 + 0x200: orientation, paper size, copies and default source.
    EXPECT_EQ(u32(72), 0x303u);
    EXPECT_EQ(u16(78), 0u);  // paper left for validation
    EXPECT_EQ(u32(740), c.memory);
    EXPECT_EQ(u32(352), 0u);
    EXPECT_EQ(u32(376), 0u);
    EXPECT_EQ(u32(380), 0u);
    EXPECT_EQ(u32(404), 4u);
    // Each entry is two words, four bytes apart from byte 408; entry 2 is read at 416 and 418.
    const unsigned trays[][2] = {{1, 0}, {7, 0}, {3, 0}, {2, 0}};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(u16(408 + 4 * i), trays[i][0]);
      EXPECT_EQ(u16(410 + 4 * i), trays[i][1]);
    }
    EXPECT_EQ(u16(1288), 0u);
    EXPECT_EQ(u16(1310), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[1258]), "DLLName32=setup351.DLL");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(&b[876])), W(kModelNames[c.model]));
    // The watermark record of the resource.
    QVSTAMPREC stamp;
    QVInitStampRec(&stamp);
    EXPECT_EQ(0, std::memcmp(&b[972], &stamp, sizeof stamp));
    EXPECT_EQ(u16(972), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[978]), "Confidential");
    EXPECT_EQ(u16(972 + 276), 25u);
    EXPECT_EQ(u32(960), 0u);
    // The rest of the defaults the record fixes (offset, width, value).
    const struct {
      size_t at, width;
      unsigned value;
    } fixed[] = {{76, 2, 1},     {80, 2, 2970},   {82, 2, 2100},   {84, 2, 100},  {86, 2, 1},    {88, 2, 7},
                 {90, 2, 0xFFFC}, {92, 2, 1},     {94, 2, 1},      {166, 2, 600}, {168, 4, 1},   {188, 4, 1},
                 {192, 4, 0},    {200, 4, 0},     {204, 4, 9},     {208, 4, 9},   {212, 4, 13},  {272, 4, 518}, {276, 4, 12},
                 {296, 4, 256},  {300, 4, 0},     {328, 4, 1},     {332, 4, 4960}, {336, 4, 7016}, {348, 4, 2},
                 {448, 2, 24},   {454, 2, 20000}, {458, 2, 20000}, {462, 2, 10000}, {464, 2, 0},  {472, 4, 0},
                 {476, 2, 2},    {478, 1, 0},     {744, 4, 1},     {748, 4, 0},   {752, 2, 2},   {754, 2, 3},
                 {756, 4, 1},    {760, 4, 0},     {764, 4, 1},     {768, 4, 0},   {780, 4, 0},   {784, 4, 0},
                 {812, 4, 0},    {816, 4, 1},     {820, 2, 100},   {822, 2, 100}, {824, 4, 0},   {832, 4, 2},
                 {836, 4, 0},    {840, 2, 3},     {842, 2, 0},     {844, 2, 9},   {846, 2, 60},  {850, 2, 1},
                 {940, 4, 0},    {944, 2, 1},     {948, 2, 3},     {952, 4, 1},   {956, 4, 1},   {964, 4, 0},
                 {968, 4, 0},    {1312, 2, 0}};
    // The readers return unsigned values, so a negative field stands in the table as its bit
    // pattern: 0xFFFC at byte 90 is the dmPrintQuality of -4 checked by name further down.
    for (const auto& f : fixed) {
      const unsigned v = f.width == 1 ? b[f.at] : (f.width == 2 ? u16(f.at) : u32(f.at));
      EXPECT_EQ(v, f.value) << "byte " << f.at;
    }
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(&b[102])), u"A4 210 x 297 mm");

    // The paper was left at 0 above; validation has to turn that into 9, A4, whose sides are given
    // in tenths of a millimetre.
    ASSERT_EQ(QVValidateDevMode(model, &d, h), 1);
    EXPECT_EQ(d.dm.dmPaperSize, 9);
    EXPECT_EQ(d.dm.dmPaperWidth, 2100);
    EXPECT_EQ(d.dm.dmPaperLength, 2970);
    EXPECT_EQ(d.dm.dmPrintQuality, -4);
    EXPECT_EQ(d.dm.dmDefaultSource, 7);
    // Apart from the printer's name, validation leaves the resource image.
    std::vector<BYTE> image = *KrtRes351Image(QVRES_DEVMODE, static_cast<WORD>(c.model));
    std::vector<BYTE> now = Bytes(d);
    // The first 64 bytes are the 32-character device name, which differs for each printer. The
    // image is a copy of the resource, so clearing it here does not alter what later calls load.
    std::memset(image.data(), 0, 64);
    std::memset(now.data(), 0, 64);
    EXPECT_EQ(now, image);
    ASSERT_EQ(QVSetFormName(model, &d, h), 1);
    EXPECT_EQ(std::u16string(d.dm.dmFormName), u"A4 210 x 297 mm");
  }
}

// The boundary of the device name field: 32 characters fill it completely and are accepted, 33 are
// refused with the record untouched.
TEST_F(QVDevmode, PrinterNameOfMoreThan32CharactersIsRefused) {
  const QVMODELINFO* model = Model(1);
  const std::string n32(32, 'N'), n33(33, 'N');
  QVDEVMODE351 d;
  ASSERT_EQ(QVGetDefDevmode(&d, model, Printer(n32.c_str(), 1)), 1);
  // The length is given explicitly because a constructor looking for a terminator would run on
  // into the version fields.
  EXPECT_EQ(std::u16string(d.dm.dmDeviceName, 32), W(n32.c_str()));  // no terminator
  std::memset(&d, 0x11, sizeof d);
  const QVDEVMODE351 before = d;
  EXPECT_EQ(QVGetDefDevmode(&d, model, Printer(n33.c_str(), 1)), 0);
  EXPECT_EQ(Bytes(d), Bytes(before));
  EXPECT_EQ(QVGetDefDevmode(&d, model, nullptr), 0);
  WCHAR name[40];
  EXPECT_EQ(QVGetPrinterName(nullptr, name), 0);
  // The 32-character printer is created again, now with model 2, and the name read back is the new
  // driver's, not the printer's.
  EXPECT_EQ(QVGetPrinterInfo(Printer(n32.c_str(), 2), name), 1);
  EXPECT_EQ(std::u16string(name), u"ZARVO KRT-T2200 Advanced");
}

TEST_F(QVDevmode, MissingDefaultResourceFails) {
  HANDLE h = Printer("No Resource", 1);
  const QVMODELINFO* model = Model(1);
  // Hidden only after the printer and the model block are in hand, so the default devmode is the
  // one thing lacking when the call is made.
  ASSERT_TRUE(KrtHideResource(module_, QVRES_DEVMODE, 1));
  QVDEVMODE351 d{};
  EXPECT_EQ(QVGetDefDevmode(&d, model, h), 0);
}

TEST_F(QVDevmode, SavedDevmodeComesBackByteForByteAfterReopen) {
  HANDLE h = Printer("Saved Settings", 2);
  const QVMODELINFO* model = Model(2);
  QVDEVMODE351 d;
  ASSERT_EQ(QVGetDefDevmode(&d, model, h), 1);
  ASSERT_EQ(QVValidateDevMode(model, &d, h), 1);
  // Changed after validation and saved without another pass, so the read must hand these values
  // back as they are and not rebuild them.
  d.dm.dmCopies = 7;
  d.dwDuplexUnit = 1;
  d.dwDuplex = 1;
  d.Stamp.angle = -45;
  // The six bytes include the terminator; whatever the old text left behind it is part of the
  // comparison too.
  std::memcpy(d.Stamp.source, "Draft", 6);
  Save(h, &d, sizeof d);
  Close(h);

  h = Printer("Saved Settings", 2);
  QVDEVMODE351 back;
  // Cleared so that a match can only come from the saved value.
  std::memset(&back, 0, sizeof back);
  ASSERT_EQ(QVGetPrinterData(h, &back), 1);
  EXPECT_EQ(Bytes(back), Bytes(d));
}

// The record has its full size, so only the version word, 0x50A against 0x50B, keeps it from being
// copied whole. The copies count is public and is carried over; dwCompress is in the driver part
// and is not.
TEST_F(QVDevmode, SavedRecordOfAnOlderVersionIsConvertedNotCopied) {
  HANDLE h = Printer("Older Saved", 1);
  const QVMODELINFO* model = Model(1);
  QVDEVMODE351 d, out;
  ASSERT_EQ(QVGetDefDevmode(&d, model, h), 1);
  d.dm.dmDriverVersion = 0x50A;  // 5.10: only public fields are taken over
  d.dm.dmCopies = 5;
  d.dwCompress = 0;
  Save(h, &d, sizeof d);
  // With the output zeroed, the default expected in dwCompress must be supplied by the read
  // itself, not by what the caller passed in.
  std::memset(&out, 0, sizeof out);
  ASSERT_EQ(QVGetPrinterData(h, &out), 1);
  EXPECT_EQ(out.dm.dmDriverVersion, QV_DRIVER_VERSION);
  EXPECT_EQ(out.dm.dmCopies, 5);
  EXPECT_EQ(out.dwCompress, 1u);  // the model default, not the saved byte
}

// The same record goes through every failing read without being reset, so one comparison after the
// last of them covers them all.
TEST_F(QVDevmode, UnusableSavedValuesFailAndKeepTheRecord) {
  HANDLE h = Printer("Bad Saved", 1);
  const QVMODELINFO* model = Model(1);
  QVDEVMODE351 d;
  ASSERT_EQ(QVGetDefDevmode(&d, model, h), 1);
  const QVDEVMODE351 before = d;

  // Nothing saved yet.
  EXPECT_EQ(QVGetPrinterData(h, &d), 0);
  // Too short to hold even a header.
  BYTE tiny[40] = {1, 2, 3};
  // 40 bytes end inside the 64-byte device name, before the version and size fields.
  Save(h, tiny, sizeof tiny);
  EXPECT_EQ(QVGetPrinterData(h, &d), 0);
  // A header that claims more bytes than the value holds.
  std::vector<BYTE> cut = Bytes(before);
  // The header still claims 188 + 1128 = 1316 bytes, while 600 are saved.
  cut.resize(600);
  // Low byte of the version word: 0x50B becomes 0x50A.
  cut[66] = 0x0A;  // an older driver version
  Save(h, cut.data(), static_cast<DWORD>(cut.size()));
  EXPECT_EQ(QVGetPrinterData(h, &d), 0);
  EXPECT_EQ(Bytes(d), Bytes(before));

  // A missing printer.
  EXPECT_EQ(QVGetPrinterData(nullptr, &d), 0);
  // There is no result to test here, so the unchanged record is the only evidence.
  QVMergeRegData(nullptr, &d);
  EXPECT_EQ(Bytes(d), Bytes(before));
}

TEST_F(QVDevmode, InstallationFieldsComeFromTheSavedRecord) {
  HANDLE h = Printer("Installed", 2);
  const QVMODELINFO* model = Model(2);
  QVDEVMODE351 saved, doc;
  ASSERT_EQ(QVGetDefDevmode(&saved, model, h), 1);
  doc = saved;
  saved.lOptSourceCount = 1;
  saved.dwOptSources[0] = 2;
  saved.dwMemory = 24576;
  saved.dwUserForms = 0;
  saved.wOutTrayCount = 1;
  saved.wOutTrays[0] = 2;
  saved.TrayPaper[1].wPaper = 9;
  saved.dwDuplexUnit = 0;
  saved.dm.dmCopies = 9;  // a document field: not taken
  Save(h, &saved, sizeof saved);

  // Duplex is switched on in all three places that hold it, because a merge from a printer without
  // the unit must clear the flag, set dmDuplex back to 1 (one-sided) and zero dwDuplex.
  doc.dm.dmFields |= DM_DUPLEX;
  doc.dm.dmDuplex = 2;
  doc.dwDuplex = 1;
  QVMergeRegData(h, &doc);
  EXPECT_EQ(doc.lOptSourceCount, 1);
  EXPECT_EQ(doc.dwOptSources[0], 2u);
  EXPECT_EQ(doc.dwMemory, 24576u);
  EXPECT_EQ(doc.dwUserForms, 0u);
  EXPECT_EQ(doc.wOutTrayCount, 1);
  EXPECT_EQ(doc.wOutTrays[0], 2);
  EXPECT_EQ(doc.TrayPaper[1].wPaper, 9);
  EXPECT_EQ(doc.dm.dmCopies, 1);
  EXPECT_EQ(doc.dm.dmFields & DM_DUPLEX, 0u);
  EXPECT_EQ(doc.dm.dmDuplex, 1);
  EXPECT_EQ(doc.dwDuplex, 0u);

  saved.dwDuplexUnit = 1;
  saved.lOptSourceCount = 40;  // never more than five ids
  Save(h, &saved, sizeof saved);
  QVMergeRegData(h, &doc);
  EXPECT_NE(doc.dm.dmFields & DM_DUPLEX, 0u);
  EXPECT_EQ(doc.dwDuplexUnit, 1u);
  // The count arrives as stored, even above the number of ids held, so it is no loop limit by
  // itself.
  EXPECT_EQ(doc.lOptSourceCount, 40);
}

TEST_F(QVDevmode, HeldDevmodeOfTheSpooler) {
  HANDLE h = Printer("Held", 1);
  const QVMODELINFO* model = Model(1);
  QVDEVMODE351 d, out;
  std::memset(&out, 0, sizeof out);
  EXPECT_EQ(QVGetRegDevmode(h, &out), 0);  // none held yet
  ASSERT_EQ(QVGetDefDevmode(&d, model, h), 1);
  d.dm.dmOrientation = 2;
  PRINTER_INFO_2W pi{};
  // Pointing at the public part is enough: the driver part follows it in the same record, and
  // dmDriverExtra tells how long it is.
  pi.pDevMode = &d.dm;
  ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&pi), 0));
  ASSERT_EQ(QVGetRegDevmode(h, &out), 1);
  EXPECT_EQ(Bytes(out), Bytes(d));

  // Current version with sizes that do not add up to the record.
  std::vector<BYTE> odd(188 + 1000);
  std::memcpy(odd.data(), &d, odd.size());
  // The version stays current but the sizes now give 188 + 1000 = 1188, not 1316. The spooler
  // takes this devmode; it is QVGetRegDevmode that must refuse it.
  reinterpret_cast<DEVMODEW*>(odd.data())->dmDriverExtra = 1000;
  pi.pDevMode = reinterpret_cast<DEVMODEW*>(odd.data());
  ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&pi), 0));
  std::memset(&out, 0, sizeof out);
  EXPECT_EQ(QVGetRegDevmode(h, &out), 0);
  EXPECT_EQ(QVGetRegDevmode(nullptr, &out), 0);
}

TEST_F(QVDevmode, ForeignDevmodesOfKnownSpecificationsGiveTheirPublicPart) {
  HANDLE h = Printer("Stranger", 1);
  const QVMODELINFO* model = Model(1);
  QVDEVMODE351 def;
  ASSERT_EQ(QVGetDefDevmode(&def, model, h), 1);

  // A shorter public part of 156 bytes with 20 private bytes behind it, which must never reach our
  // record.
  std::vector<BYTE> foreign(156 + 20, 0);
  auto* f = reinterpret_cast<DEVMODEW*>(foreign.data());
  f->dmSpecVersion = 0x400;
  f->dmDriverVersion = 0x123;
  f->dmSize = 156;
  f->dmDriverExtra = 20;
  f->dmOrientation = 2;
  f->dmCopies = 3;
  QVDEVMODE351 out = def;
  QVMergeStranger(&out, f, static_cast<DWORD>(foreign.size()));
  // Specification 0x400 is not one of the known ones, so nothing at all is merged.
  EXPECT_EQ(Bytes(out), Bytes(def));

  f->dmSpecVersion = 0x30A;
  QVMergeStranger(&out, f, static_cast<DWORD>(foreign.size()));
  EXPECT_EQ(out.dm.dmOrientation, 2);
  EXPECT_EQ(out.dm.dmCopies, 3);
  // The public part is taken over, but the versions and sizes must go on describing our own
  // record, or later reads would misjudge its layout.
  EXPECT_EQ(out.dm.dmDriverVersion, QV_DRIVER_VERSION);
  EXPECT_EQ(out.dm.dmSpecVersion, QV_SPEC_VERSION);
  EXPECT_EQ(out.dm.dmSize, QV_DEVMODE_PUBLIC);
  EXPECT_EQ(out.dm.dmDriverExtra, QV_DEVMODE_EXTRA);
  EXPECT_EQ(0, std::memcmp(reinterpret_cast<BYTE*>(&out) + 156, reinterpret_cast<BYTE*>(&def) + 156,
                           sizeof out - 156));

  // A header that claims more than the caller has is read only as far as given.
  f->dmSize = 188;
  out = def;
  QVMergeStranger(&out, f, 100);
  EXPECT_EQ(0, std::memcmp(reinterpret_cast<BYTE*>(&out) + 100, reinterpret_cast<BYTE*>(&def) + 100,
                           sizeof out - 100));
  // Nothing is compared afterwards; the call only has to return without reading beyond the 10
  // bytes.
  QVMergeStranger(&out, f, 10);  // not even a header
}

TEST_F(QVDevmode, FormNames) {
  HANDLE h = Printer("Form Names", 1);
  const QVMODELINFO* model = Model(1);
  QVDEVMODE351 d;
  ASSERT_EQ(QVGetDefDevmode(&d, model, h), 1);
  struct Case {
    SHORT paper;
    const char16_t* name;
  } cases[] = {{518, u"Wide A4 210 x 297 mm"}, {1, u"LT 8.5 x 11 in"}, {520, u"User Defined Size"},
               {256, u"User Defined Size"}, {-3, u"User Defined Size"}};
  // One record serves all cases, so each name has to replace the one before it, terminator
  // included.
  for (const Case& c : cases) {
    d.dm.dmPaperSize = c.paper;
    ASSERT_EQ(QVSetFormName(model, &d, h), 1) << c.paper;
    EXPECT_EQ(std::u16string(d.dm.dmFormName), c.name) << c.paper;
  }
  // User form 257 is the first form of the database the model accepts.
  d.dm.dmPaperSize = 257;
  ASSERT_EQ(QVSetFormName(model, &d, h), 1);
  EXPECT_EQ(std::u16string(d.dm.dmFormName), u"Letter");
  // A null record counts as success: there is nothing to name.
  EXPECT_EQ(QVSetFormName(model, nullptr, h), 1);

  // The language is changed between two calls on the same model block, so the name has to follow
  // the setting at the time of the call.
  setenv("KRT_LANG", "es", 1);
  d.dm.dmPaperSize = 518;
  ASSERT_EQ(QVSetFormName(model, &d, h), 1);
  // Set back before the check; if the assertion above ends the test early, the next SetUp restores
  // it.
  setenv("KRT_LANG", "en", 1);
  EXPECT_EQ(std::u16string(d.dm.dmFormName), u"A4 Ancho 210 x 297 mm");
}

}  // namespace
