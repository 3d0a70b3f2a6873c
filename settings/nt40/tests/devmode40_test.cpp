// The NT 4.0 devmode: model defaults, our mark, older versions, foreign
// devmodes, the printer's record and validation.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvsvc40.h"
#include "settings/nt40/tests/qv40test.h"

namespace {

// Zeroes the whole field first, because the records are compared byte by byte, tail included. A
// text that fills the field leaves no closing zero.
void Wide(WCHAR* field, size_t chars, const char16_t* s) {
  std::memset(field, 0, chars * 2);
  const size_t n = std::char_traits<char16_t>::length(s);
  std::memcpy(field, s, (n < chars ? n : chars) * 2);
}

// The model default written out field by field, independent of the builders.
QVDEVMODE40 Expected(const char16_t* printer, const char16_t* model) {
  QVDEVMODE40 d;
  std::memset(&d, 0, sizeof d);
  Wide(d.dm.dmDeviceName, 32, printer);
  d.dm.dmSpecVersion = 0x401;
  d.dm.dmDriverVersion = 0x20B;
  // 220 public and 1096 private bytes make the 1316 bytes of the whole record.
  d.dm.dmSize = 220;
  d.dm.dmDriverExtra = 1096;
  // Orientation, paper size, copies, source and form name (0x10000). DM_DUPLEX (0x1000) is off,
  // and DM_FORMNAME being on makes the validator check the form name.
  d.dm.dmFields = 0x00010303;
  d.dm.dmOrientation = 1;
  d.dm.dmPaperSize = 9;
  d.dm.dmPaperLength = 2970;
  d.dm.dmPaperWidth = 2100;
  d.dm.dmScale = 100;
  d.dm.dmCopies = 1;
  d.dm.dmDefaultSource = 7;
  d.dm.dmPrintQuality = -4;
  d.dm.dmColor = 1;
  d.dm.dmDuplex = 1;
  d.dm.dmYResolution = 600;
  d.dm.dmTTOption = 1;
  Wide(d.dm.dmFormName, 32, u"A4 210 x 297 mm");
  d.dm.dmLogPixels = 600;
  d.dm.dmBitsPerPel = 1;
  d.featureFlags = 0xC1;
  d.outputFace = 1;
  d.flagsB = 1;
  d.customUnit = 1;
  d.customWidth = 2100;
  d.customLength = 2970;
  d.panelFlags = 2;
  d.dlValue = 3;
  d.fontSubst = 2;
  d.colorAdjust = {24, 0, 0, 10000, 10000, 10000, 0, 10000, 0, 0, 0, 0};
  d.enhHalftoneA = 2;
  d.enhHalftoneB = 3;
  d.zoomX = d.zoomY = 100;
  d.zoomPaperId = 9;
  Wide(d.zoomPaperName, 32, u"A4 210 x 297 mm");
  d.ovlKind = 1;
  d.commandLevel = 3;
  d.ovlMacro = 0xFFFF;
  d.ovlPlacement = 2;
  // The stamp block is written by raw offset, not by member, so a shifted field shows up as a
  // difference. The 260-byte text starts at 648, which puts the font at 908.
  BYTE* w = reinterpret_cast<BYTE*>(&d);
  const WORD one = 1, font = 24, density = 20, angle = 25, size = 50;
  std::memcpy(w + 642, &one, 2);
  std::memcpy(w + 644, &one, 2);
  std::memcpy(w + 646, &one, 2);
  std::memcpy(w + 648, "Confidential", 12);
  std::memcpy(w + 908, &font, 2);
  std::memcpy(w + 916, &density, 2);
  std::memcpy(w + 918, &angle, 2);
  std::memcpy(w + 922, &size, 2);
  d.mark = 123456789;
  Wide(d.modelName, 32, model);
  d.layoutKind = 1;
  d.layoutOrder = 4;
  d.layoutOption = 1;
  std::memcpy(d.uiDll, "DLLName32=setup40.DLL", 21);
  return d;
}

class Devmode40 : public Svc40Test {
 protected:
  // Order counts: the form base needs the model and the printer, and the default property and
  // devmode need the form base. A test that loads twice must free base_ and model_ itself before,
  // as the pointers are overwritten.
  void Load(int model, HANDLE printer = nullptr) {
    model_ = QVGetModelInfo40(module_, model);
    printer_ = printer ? printer : (model == 1 ? Printer1() : Printer2());
    base_ = QVGetFormBase(module_, printer_, model_);
    ASSERT_NE(base_, nullptr);
    QVGetDefProperty(module_, &prop_, model_, base_);
    ASSERT_TRUE(QVGetDefDevmode(module_, &def_, model_, printer_, base_));
  }
  void TearDown() override {
    QV40Free(base_);
    QV40Free(model_);
    Svc40Test::TearDown();
  }
  // Passes prop_ by address, so a test changes the installed units or sources by editing it
  // between calls.
  void Validate(QVDEVMODE40* d, const QVMODELINFO40* m = nullptr) {
    QVValidateDevMode(m ? m : model_, d, &prop_, printer_, base_, nullptr);
  }
  PQVMODELINFO40 model_ = nullptr;
  PQVFORMBASE40 base_ = nullptr;
  HANDLE printer_ = nullptr;
  QVDEVPROPERTY prop_{};
  QVDEVMODE40 def_{};
};
QV40_BOTH_TABLES(Devmode40);

TEST_P(Devmode40, ModelDefaultsByteForByte) {
  Load(1);
  QVDEVMODE40 want = Expected(u"KRT 4100 test", u"ZARVO KRT-4100 Advanced");
  EXPECT_EQ(std::memcmp(&def_, &want, sizeof want), 0);
  QVDEVMODE40 v = def_;
  Validate(&v);
  EXPECT_EQ(std::memcmp(&v, &want, sizeof want), 0);  // the default is valid as it stands
  QV40Free(base_);
  QV40Free(model_);
  Load(2);
  want = Expected(u"KRT T2200 test", u"ZARVO KRT-T2200 Advanced");
  EXPECT_EQ(std::memcmp(&def_, &want, sizeof want), 0);
}

TEST_P(Devmode40, DefaultsFollowTheStoredPropertyAndThePrinterName) {
  Load(2);
  // A duplex-unit property on a model whose flag byte A has bit 0.
  PQVMODELINFO40 m = QV40CopyModel(model_);
  // Set on a copy, so that model_ stays as it was loaded for the second half of the comparison.
  m->bFlagsA |= QV40A_DUPLEX_DEFAULT;
  QVDEVPROPERTY p = prop_;
  p.unitFlags = QV40_UNIT_DUPLEX;
  // With the same stored property, the copy reports duplex and the plain model does not: both the
  // unit and the model's bit are needed.
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"QVDeviceProperty"), REG_BINARY,
                            reinterpret_cast<LPBYTE>(&p), sizeof p),
            0u);
  QVDEVMODE40 d;
  ASSERT_TRUE(QVGetDefDevmode(module_, &d, m, printer_, base_));
  EXPECT_TRUE(d.dm.dmFields & DM_DUPLEX);
  ASSERT_TRUE(QVGetDefDevmode(module_, &d, model_, printer_, base_));
  EXPECT_FALSE(d.dm.dmFields & DM_DUPLEX);
  QV40Free(m);
  // A name of exactly 32 characters fills dmDeviceName; 33 fails.
  const std::string n32(32, 'P'), n33(33, 'Q');
  HANDLE h32 = Printer(n32.c_str(), "ZARVO KRT-T2200 Advanced");
  ASSERT_TRUE(QVGetDefDevmode(module_, &d, model_, h32, base_));
  EXPECT_EQ(d.dm.dmDeviceName[31], u'P');
  // dmSpecVersion follows the 64 bytes of dmDeviceName directly, so a closing zero written after
  // the 32nd character would spoil it.
  EXPECT_EQ(+d.dm.dmSpecVersion, 0x401);
  HANDLE h33 = Printer(n33.c_str(), "ZARVO KRT-T2200 Advanced");
  EXPECT_FALSE(QVGetDefDevmode(module_, &d, model_, h33, base_));
  WCHAR name[33];
  EXPECT_TRUE(QVGetPrinterPortName(h32, name, 2));
  EXPECT_FALSE(QVGetPrinterPortName(h33, name, 2));
  EXPECT_TRUE(QVGetPrinterPortName(h32, name, 3));
  EXPECT_EQ(std::u16string(name), u"ZARVO KRT-T2200 Advanced");
  EXPECT_FALSE(QVGetPrinterPortName(h32, name, 6));
  // No default resource: no devmode.
  ASSERT_TRUE(KrtHideResource(module_, QV40RES_DEVMODE, 2));
  EXPECT_FALSE(QVGetDefDevmode(module_, &d, model_, printer_, base_));
  KrtRestoreResources(module_);
}

TEST_P(Devmode40, PrintersOwnDevmodeOnlyWhenWhole) {
  Load(1);
  QVDEVMODE40 d;
  EXPECT_FALSE(QVGetRegDevmode(printer_, &d));  // none held yet
  QVDEVMODE40 held = def_;
  held.dm.dmCopies = 7;
  PRINTER_INFO_2W info{};
  // info keeps a pointer to held, so the second SetPrinterW below sends the changed size.
  info.pDevMode = &held.dm;
  ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(&info), 0));
  ASSERT_TRUE(QVGetRegDevmode(printer_, &d));
  EXPECT_EQ(+d.dm.dmCopies, 7);
  held.dm.dmDriverExtra = 1000;  // 1220 bytes: not ours
  ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(&info), 0));
  EXPECT_FALSE(QVGetRegDevmode(printer_, &d));
}

// --- older versions ------------------------------------------------------------------

struct Old {
  std::vector<BYTE> b;
  // total must be at least 220, as dmDriverExtra is what remains: 696 gives 476. Both version
  // words, at bytes 64 and 66, receive the version.
  explicit Old(WORD version, DWORD total) : b(total, 0) {
    const WORD size = 220, extra = static_cast<WORD>(total - 220);
    std::memcpy(b.data() + 64, &version, 2);  // dmSpecVersion stays 0
    std::memcpy(b.data() + 66, &version, 2);
    std::memcpy(b.data() + 68, &size, 2);
    std::memcpy(b.data() + 70, &extra, 2);
  }
  void W16(DWORD at, WORD v) { std::memcpy(b.data() + at, &v, 2); }
  void W32(DWORD at, DWORD v) { std::memcpy(b.data() + at, &v, 4); }
  // Cut where the record ends.
  void Str(DWORD at, const char16_t* s) {
    const size_t n = std::char_traits<char16_t>::length(s) * 2;
    std::memcpy(b.data() + at, s, at + n <= b.size() ? n : b.size() - at);
  }
  const DEVMODEW* dm() const { return reinterpret_cast<const DEVMODEW*>(b.data()); }
};

// Fills the fields every old layout shares (1.10 offsets from 240 on when
// newer is set) and the public part.
void FillCommon(Old* o, bool newer) {
  o->W16(78, 13);  // dmPaperSize
  o->W16(76, 2);   // dmOrientation
  o->W16(220, 0x0101);
  o->W16(222, 0x0008);
  o->W32(224, 0);
  o->W16(228, 800);
  o->W16(230, 1100);
  o->W16(232, 1);
  o->W16(234, 10);
  o->W16(236, 20);
  o->W16(238, 4);
  // The newer layouts have one more word at 240, which pushes the next fields up by 2: the 24-byte
  // colour block starts at 242 or 244, and the halftone pair at 266 or 268. From 272 on the
  // offsets are the same again.
  const DWORD d = newer ? 2 : 0;
  if (newer) o->W16(240, 5);
  o->W16(240 + d, 2);
  o->W16(242 + d + 16, 55);  // caContrast
  o->W16(266 + d, 4);
  o->W16(268 + d, 5);
  o->W32(272, 150);
  o->W32(276, 160);
  o->W16(280, 13);
  o->Str(282, u"B5 182 x 257 mm");
}

// Counterpart of FillCommon. Most values differ from the model default, so a field that was not
// carried over shows; unequal pairs such as 150 and 160 also betray a swap.
void CheckCommon(const QVDEVMODE40& d, bool newer) {
  EXPECT_EQ(+d.dm.dmPaperSize, 13);
  EXPECT_EQ(+d.dm.dmOrientation, 2);
  EXPECT_EQ(+d.featureFlags, 0x0101);
  EXPECT_EQ(+d.flagsB, 0x0008);
  EXPECT_EQ(+d.customUnit, 0u);
  EXPECT_EQ(+d.customWidth, 800);
  EXPECT_EQ(+d.customLength, 1100);
  EXPECT_EQ(+d.panelFlags, 1);
  EXPECT_EQ(+d.topOffset, 10);
  EXPECT_EQ(+d.leftOffset, 20);
  EXPECT_EQ(+d.mediaType, 4);
  EXPECT_EQ(+d.dlValue, newer ? 5 : 3);  // 1.00 has none: the previous value stays
  EXPECT_EQ(+d.fontSubst, 2);
  EXPECT_EQ(+d.colorAdjust.caContrast, 55);
  EXPECT_EQ(+d.enhHalftoneA, 4);
  EXPECT_EQ(+d.enhHalftoneB, 5);
  EXPECT_EQ(+d.zoomX, 150);
  EXPECT_EQ(+d.zoomY, 160);
  EXPECT_EQ(+d.zoomPaperId, 13);
  EXPECT_EQ(std::u16string(d.zoomPaperName), u"B5 182 x 257 mm");
  // The old record brings its own version and extra size; the result must keep those of the
  // current layout.
  EXPECT_EQ(+d.dm.dmSize, 220);
  EXPECT_EQ(+d.dm.dmDriverExtra, 1096);
  EXPECT_EQ(+d.dm.dmSpecVersion, 0x401);
  EXPECT_EQ(+d.dm.dmDriverVersion, 0x20B);
}

TEST_P(Devmode40, OneDotVersionsConvertFieldByField) {
  Load(1);
  for (WORD v : {0x100, 0x101, 0x104, 0x10A, 0x10B, 0x114, 0x11E}) {
    const bool newer = v >= 0x10A;
    Old o(v, 696);
    FillCommon(&o, newer);
    // The mark sits at 348 in 1.x; the 64-byte model name follows at 352 and the layout part at
    // 416.
    o.W32(348, 123456789);
    o.Str(352, u"ZARVO KRT-4100 Advanced");
    o.W16(416, 0x0008);
    o.W16(418, 2);
    o.W16(420, 30);
    o.W16(422, 40);
    o.W32(424, 1);
    o.W32(428, 1);
    o.W16(690, 2);
    o.W16(692, 5);
    o.W16(694, 3);
    ASSERT_TRUE(HasOurDevmodeMark(o.dm())) << std::hex << v;
    // Starting from the defaults lets fields the old layout lacks be seen as kept.
    QVDEVMODE40 d = def_;
    d.ovlKind = 2;  // the 1.x layouts have no overlay fields: kept
    ASSERT_TRUE(MergeDevmode(&d, o.dm(), FALSE));
    CheckCommon(d, newer);
    EXPECT_EQ(+d.ovlKind, 2);
    EXPECT_EQ(+d.layoutFlags, 0x0008);
    EXPECT_EQ(+d.bindingEdge, 2);
    EXPECT_EQ(+d.bindingFront, 30);
    EXPECT_EQ(+d.bindingBack, 40);
    EXPECT_EQ(+d.duplexMode, 1u);
    EXPECT_EQ(+d.upsideDown, 1u);
    EXPECT_EQ(+d.layoutKind, 2);
    EXPECT_EQ(+d.layoutOrder, 5);
    EXPECT_EQ(+d.layoutOption, 3);
    EXPECT_EQ(std::u16string(d.modelName), u"ZARVO KRT-4100 Advanced");
  }
}

TEST_P(Devmode40, TwoDotVersionsConvertAnd202IsTakenWhole) {
  Load(1);
  for (WORD v : {0x200, 0x201, 0x203}) {
    Old o(v, 1008);
    FillCommon(&o, true);
    o.W32(348, 1);
    o.W32(352, 77);
    o.W16(356, 2);
    o.W16(358, 1);
    o.W16(360, 2);
    o.W16(362, 0x300);
    QVSTAMPREC s;
    QVInitStampRec(&s);
    s.angle = -45;
    std::memcpy(o.b.data() + 364, &s, sizeof s);
    std::memcpy(o.b.data() + 650, "C:\\marks\\draft.bmp", 19);
    // In 2.x the mark sits at 912, behind the bitmap path, and the model name at 916.
    o.W32(912, 123456789);
    o.Str(916, u"ZARVO KRT-4100 Advanced");
    o.W16(980, 1);
    o.W16(982, 1);
    // Twelve consecutive values, 0x100 at 984 to 0x10B at 1006, fill the record to its end at
    // 1008. Checking the first and the last, layoutFlags and reserved1282, catches a copy that
    // starts or stops at the wrong place.
    for (int i = 0; i < 12; ++i) o.W16(984 + 2 * i, static_cast<WORD>(0x100 + i));
    ASSERT_TRUE(HasOurDevmodeMark(o.dm())) << std::hex << v;
    QVDEVMODE40 d = def_;
    ASSERT_TRUE(MergeDevmode(&d, o.dm(), FALSE));
    CheckCommon(d, true);
    EXPECT_EQ(+d.ovlOn, 1u);
    EXPECT_EQ(+d.ovlForm, 77);
    EXPECT_EQ(+d.ovlKind, 2);
    EXPECT_EQ(+d.commandLevel, 2);
    EXPECT_EQ(+d.watermarkFlags, 0x300);
    EXPECT_EQ(std::memcmp(&d.watermark, &s, sizeof s), 0);  // the shared record, byte for byte
    EXPECT_STREQ(d.watermarkBitmap, "C:\\marks\\draft.bmp");
    EXPECT_EQ(+d.zoomCentre, 1);
    EXPECT_EQ(+d.paperCheckAnswer, 1);
    EXPECT_EQ(+d.layoutFlags, 0x100);
    EXPECT_EQ(+d.reserved1282, 0x10B);
    EXPECT_EQ(+d.manualFeed, 0);  // past the layout part: kept
  }
  // 2.02: the whole record, markers made current.
  QVDEVMODE40 src = def_;
  src.dm.dmDriverVersion = 0x202;
  src.dm.dmCopies = 9;
  src.ovlFileSize = 1234;
  ASSERT_TRUE(HasOurDevmodeMark(&src.dm));
  QVDEVMODE40 d;
  // Zeroed and not defaulted, so that equality below can only come from copying the whole record.
  std::memset(&d, 0, sizeof d);
  ASSERT_TRUE(MergeDevmode(&d, &src.dm, FALSE));
  // The one difference expected: the driver version is raised to the current one. dmSpecVersion
  // was 0x401 already.
  src.dm.dmDriverVersion = 0x20B;
  EXPECT_EQ(std::memcmp(&d, &src, sizeof d), 0);
}

TEST_P(Devmode40, MarkIsLookedForWhereTheVersionKeepsItAndInsideTheRecord) {
  Load(1);
  // The same mark value counts only at the place its version uses: 348 for 1.x, 912 for 2.00, 1188
  // for 0x20B. The last two rows have the right place but a record too short.
  struct Case {
    WORD version;
    DWORD total, at;
    bool ours;
  } cases[] = {
      {0x100, 696, 348, true},   {0x11E, 696, 348, true},  {0x100, 696, 1188, false},
      {0x200, 1008, 912, true},  {0x203, 1008, 348, false}, {0x20B, 1316, 1188, true},
      {0x202, 1316, 912, false}, {0x100, 351, 348, false},  // mark cut by the record's end
      {0x100, 400, 348, false},  // dmDriverExtra 180 < 192
  };
  for (const Case& c : cases) {
    Old o(c.version, c.total);
    // With 351 bytes the mark would end at 352, so it is not written at all; with 400 it is there
    // and still refused.
    if (c.at + 4 <= c.total) o.W32(c.at, 123456789);
    EXPECT_EQ(HasOurDevmodeMark(o.dm()) != FALSE, c.ours) << std::hex << c.version << " at " << std::dec << c.at;
  }
}

TEST_P(Devmode40, TruncatedOldRecordsReadOnlyWhatTheyHold) {
  Load(1);
  // A 1.10 record that ends inside its layout part (dmDriverExtra 200):
  // what lies beyond keeps the previous values (ASan checks that nothing
  // past the end is read).
  Old o(0x10A, 420);
  FillCommon(&o, true);
  o.W32(348, 123456789);
  o.Str(352, u"ZARVO KRT-4100 Advanced");
  o.W16(416, 0x0008);
  o.W16(418, 2);
  // A heap block of exactly the record's size, so that reading one byte more is caught.
  auto exact = std::make_unique<BYTE[]>(o.b.size());
  std::memcpy(exact.get(), o.b.data(), o.b.size());
  QVDEVMODE40 d = def_;
  // Neither the default nor a value from the record, so its survival shows that the field was not
  // touched.
  d.bindingFront = 77;
  ASSERT_TRUE(MergeDevmode(&d, reinterpret_cast<const DEVMODEW*>(exact.get()), FALSE));
  CheckCommon(d, true);
  EXPECT_EQ(std::u16string(d.modelName), u"ZARVO KRT-4100 Advanced");
  EXPECT_EQ(+d.layoutFlags, 0x0008);
  EXPECT_EQ(+d.bindingEdge, 2);
  EXPECT_EQ(+d.bindingFront, 77);
  EXPECT_EQ(+d.layoutOrder, 4);
  // A 2.00 record cut inside its bitmap path: the path ends where the record
  // does, the mark and the rest are not there (so it is no longer ours).
  Old t(0x200, 700);
  std::memset(t.b.data() + 650, 'p', 50);
  QVDEVMODE40 e = def_;
  // Called directly: the record is too short to hold the mark at 912 by which this version is
  // recognised.
  ASSERT_TRUE(QVMergeOldDevmode(&e, t.dm()));
  EXPECT_EQ(std::string(e.watermarkBitmap), std::string(50, 'p'));
  EXPECT_EQ(std::u16string(e.modelName), u"ZARVO KRT-4100 Advanced");
  // The bytes form: a header that claims more than is there is refused.
  EXPECT_FALSE(MergeDevmodeBytes(&d, exact.get(), 300, FALSE));
  EXPECT_FALSE(MergeDevmodeBytes(&d, exact.get(), 60, FALSE));
  EXPECT_TRUE(MergeDevmodeBytes(&d, exact.get(), 420, FALSE));
}

TEST_P(Devmode40, ForeignDevmodes) {
  Load(1);
  // dmSpecVersion 0x320: only the first 188 bytes change.
  std::vector<BYTE> f(188 + 100, 0xAB);
  DEVMODEW* fd = reinterpret_cast<DEVMODEW*>(f.data());
  fd->dmSpecVersion = 0x320;
  fd->dmDriverVersion = 0x300;
  fd->dmSize = 188;
  fd->dmDriverExtra = 0;
  QVDEVMODE40 d = def_;
  // dmICMMethod starts at byte 188, the first one past the foreign public part, and marks where
  // copying must stop.
  d.dmICMMethod = 0x12345678;
  ASSERT_TRUE(MergeDevmode(&d, fd, FALSE));
  EXPECT_EQ(+d.dmICMMethod, 0x12345678u);
  EXPECT_EQ(+d.dm.dmSize, 220);
  EXPECT_EQ(+d.dm.dmCopies, static_cast<SHORT>(0xABAB));
  EXPECT_EQ(std::memcmp(reinterpret_cast<BYTE*>(&d) + 220, reinterpret_cast<BYTE*>(&def_) + 220, 1096), 0);
  // dmDriverExtra 100: 50 private bytes, taken from after its own public part.
  fd->dmDriverExtra = 100;
  d = def_;
  ASSERT_TRUE(MergeDevmode(&d, fd, FALSE));
  // p looks into d, so after d is reset it shows the result of the next merge as well.
  const BYTE* p = reinterpret_cast<const BYTE*>(&d);
  for (int i = 220; i < 270; ++i) EXPECT_EQ(p[i], 0xAB) << i;
  // Byte 270 is 220 plus 50, the first that must be left alone.
  EXPECT_EQ(p[270], reinterpret_cast<const BYTE*>(&def_)[270]);
  // Public only: the private part stays.
  d = def_;
  ASSERT_TRUE(MergeDevmode(&d, fd, TRUE));
  EXPECT_EQ(std::memcmp(p + 220, reinterpret_cast<BYTE*>(&def_) + 220, 1096), 0);
  EXPECT_EQ(GetValidPrivateSize(fd), 50);
  // Beside the 50 for 100, an extra size of 1 gives 0, and 1096 gives 216, well below its half.
  fd->dmDriverExtra = 1;
  EXPECT_EQ(GetValidPrivateSize(fd), 0);
  fd->dmDriverExtra = 1096;
  EXPECT_EQ(GetValidPrivateSize(fd), 216);
  EXPECT_FALSE(MergeDevmode(nullptr, fd, FALSE));
  EXPECT_FALSE(MergeDevmode(&d, nullptr, FALSE));
}

// --- validation -------------------------------------------------------------------------

TEST_P(Devmode40, ZoomRules) {
  Load(1);
  // 30 and 60 have a mean of 45, so both become 50; 200 and 202 have 201, so both become 200. -100
  // and 300 have 100, which passes, and only the first side is then lifted to 50.
  struct Case {
    LONG x, y, wx, wy;
  } cases[] = {{30, 60, 50, 50},      {150, 210, 150, 210}, {200, 202, 200, 200},
               {-100, 300, 50, 300},  {0, 200, 50, 200},    {100, 900, 200, 200},
               {0x7FFFFFFF, 0x7FFFFFFF, 200, 200}};
  for (const Case& c : cases) {
    QVDEVMODE40 d = def_;
    d.featureFlags |= QV40F_ZOOM;
    d.flagsB |= QV40B_ZOOM_PERCENT;
    d.zoomPaperId = 13;
    d.zoomX = c.x;
    d.zoomY = c.y;
    Validate(&d);
    EXPECT_EQ(+d.zoomX, c.wx) << c.x << "," << c.y;
    EXPECT_EQ(+d.zoomY, c.wy) << c.x << "," << c.y;
    EXPECT_EQ(std::u16string(d.zoomPaperName), u"B5 182 x 257 mm");
  }
  // Fit mode: both the smaller fit ratio of B5 onto A4.
  QVDEVMODE40 d = def_;
  // 182/210 is 0.867 and 257/297 is 0.865, so both axes give 86 in whole percent.
  d.featureFlags |= QV40F_ZOOM;
  d.zoomPaperId = 13;
  Validate(&d);
  EXPECT_EQ(+d.zoomX, 86);
  EXPECT_EQ(+d.zoomY, 86);
  // An unusable zoom paper (A3 is beyond the model) switches zoom off.
  d = def_;
  d.featureFlags |= QV40F_ZOOM;
  d.flagsB |= QV40B_ZOOM_PERCENT;
  d.zoomPaperId = 8;
  d.layoutFlags = QV40L_NUP;
  Validate(&d);
  EXPECT_FALSE(d.featureFlags & QV40F_ZOOM);
  EXPECT_FALSE(d.flagsB & QV40B_ZOOM_PERCENT);
  // Zoom off brings the default zoom paper, and A4 against A4 is 100.
  EXPECT_EQ(+d.zoomPaperId, 9);
  EXPECT_EQ(+d.zoomX, 100);
  // Zoom on clears n-up.
  d = def_;
  d.featureFlags |= QV40F_ZOOM;
  d.zoomPaperId = 9;
  d.layoutFlags = QV40L_NUP;
  Validate(&d);
  EXPECT_EQ(d.layoutFlags & QV40L_NUP, 0);
}

TEST_P(Devmode40, FieldRangesAndDefaults) {
  Load(1);
  QVDEVMODE40 d = def_;
  // Out of range gives 0 and not the nearest limit: 1000 becomes 0, while 500 is kept. Below, -990
  // is the lowest value allowed and -991 becomes 0.
  d.topOffset = 1000;
  d.leftOffset = 500;
  Validate(&d);
  EXPECT_EQ(+d.topOffset, 0);
  EXPECT_EQ(+d.leftOffset, 500);
  d.topOffset = -990;
  d.leftOffset = -991;
  Validate(&d);
  EXPECT_EQ(+d.topOffset, -990);
  EXPECT_EQ(+d.leftOffset, 0);

  d = def_;
  d.dm.dmCopies = 1000;
  d.dm.dmScale = 49;
  d.dm.dmOrientation = 3;
  d.dm.dmTTOption = 2;
  d.fontSubst = 1;
  d.enhHalftoneA = 5;
  d.enhHalftoneB = 0;
  // 0xFF loses bits 3 and 4, which are cleared for every model, and bits 6 and 7, which this
  // model's mask lacks, leaving 0x27.
  d.panelFlags = 0xFF;
  d.mediaType = 2;
  // An unknown unit turns to millimetres before the sizes are clamped, so 100 is raised to 762 and
  // 9999 cut to 3556, in tenths of a millimetre.
  d.customUnit = 5;
  d.customWidth = 100;
  d.customLength = 9999;
  Validate(&d);
  EXPECT_EQ(+d.dm.dmCopies, 1);
  EXPECT_EQ(+d.dm.dmScale, 100);
  EXPECT_EQ(+d.dm.dmOrientation, 1);
  EXPECT_EQ(+d.dm.dmTTOption, 1);
  EXPECT_EQ(+d.fontSubst, 0);
  EXPECT_EQ(+d.enhHalftoneA, 2);
  EXPECT_EQ(+d.enhHalftoneB, 3);
  EXPECT_EQ(+d.panelFlags, 0x27);
  EXPECT_EQ(+d.mediaType, 0);
  EXPECT_EQ(+d.customUnit, 1u);
  EXPECT_EQ(+d.customWidth, 762);
  EXPECT_EQ(+d.customLength, 3556);
  // The same lower limit in the other unit: 300 hundredths of an inch are 76.2 mm, the 762 from
  // above.
  d.customUnit = 0;
  d.customWidth = 10;
  d.mediaType = 4;
  Validate(&d);
  EXPECT_EQ(+d.customWidth, 300);  // 0.01 inch
  EXPECT_EQ(+d.mediaType, 4);

  // Paper: unknown ids and names fall back to A4; the user size takes the
  // custom size.
  d = def_;
  d.dm.dmPaperSize = 999;
  Validate(&d);
  EXPECT_EQ(+d.dm.dmPaperSize, 9);
  // 13 is a valid paper, but DM_FORMNAME is on by default and the unknown name overrules it.
  d.dm.dmPaperSize = 13;
  Wide(d.dm.dmFormName, 32, u"No Such Form");
  Validate(&d);
  EXPECT_EQ(+d.dm.dmPaperSize, 9);
  d.dm.dmPaperSize = 256;
  // With the flag off the name is not consulted; the A4 name left by the previous call is replaced
  // by that of form 256.
  d.dm.dmFields &= ~static_cast<DWORD>(DM_FORMNAME);
  d.customWidth = 1500;
  d.customLength = 2000;
  Validate(&d);
  EXPECT_EQ(+d.dm.dmPaperSize, 256);
  EXPECT_EQ(+d.dm.dmPaperWidth, 1500);
  EXPECT_EQ(+d.dm.dmPaperLength, 2000);
  EXPECT_EQ(std::u16string(d.dm.dmFormName), u"User Defined Size");
}

TEST_P(Devmode40, SourcesAndResolutionClasses) {
  Load(2);
  QVDEVMODE40 d = def_;
  d.dm.dmDefaultSource = 2;  // optional, not installed
  Validate(&d);
  EXPECT_EQ(+d.dm.dmDefaultSource, 1);
  prop_.optSourceCount = 1;
  prop_.optSources[0] = 2;
  d.dm.dmDefaultSource = 2;
  Validate(&d);
  EXPECT_EQ(+d.dm.dmDefaultSource, 2);
  // Automatic needs more than two sources in all.
  prop_.optSourceCount = 0;
  PQVMODELINFO40 two = QV40CopyModel(model_);
  // 2 standard and 0 optional sources make 2, which is not more than 2, so 7 (automatic) is
  // refused.
  two->wStdSrcCount = 2;
  d.dm.dmDefaultSource = 7;
  Validate(&d, two);
  EXPECT_EQ(+d.dm.dmDefaultSource, 1);
  QV40Free(two);

  // The count is halved when flag 0x40 is set: 4 entries give class 2, while 2 give class 1, which
  // always ends in -4. In class 3 the steps lie at 600 and 300, so 299 already drops to -2.
  struct Case {
    WORD count;
    BYTE flagsB;
    SHORT q, want;
  } cases[] = {
      // class 2 (4 entries, class flag): the shipped models
      {4, 0x40, 300, -3}, {4, 0x40, 600, -4}, {4, 0x40, 1200, -4}, {4, 0x40, -1, -3}, {4, 0x40, -2, -3},
      {4, 0x40, -3, -3},  {4, 0x40, -7, -4},  {4, 0x40, 0, -4},
      // class 3 (synthetic)
      {3, 0x00, 600, -4}, {3, 0x00, 300, -3}, {3, 0x00, 299, -2}, {3, 0x00, -1, -2}, {3, 0x00, -2, -2},
      {3, 0x00, -9, -4},
      // any other class
      {2, 0x40, -3, -4},  {5, 0x00, 300, -4},
  };
  PQVMODELINFO40 m = QV40CopyModel(model_);
  for (const Case& c : cases) {
    m->wResCount = c.count;
    m->bFlagsB = static_cast<BYTE>((m->bFlagsB & ~0x40) | c.flagsB);
    QVDEVMODE40 r = def_;
    r.dm.dmPrintQuality = c.q;
    QVValidateResolution(m, &r);
    EXPECT_EQ(+r.dm.dmPrintQuality, c.want) << c.count << " " << c.q;
  }
  QV40Free(m);
}

TEST_P(Devmode40, FeatureFlagsFollowSyntheticModels) {
  Load(1);
  PQVMODELINFO40 m = QV40CopyModel(model_);
  QVDEVMODE40 d = def_;
  d.featureFlags = 0x01FF;
  Validate(&d, m);
  EXPECT_EQ(+d.featureFlags, 0x01FB);  // bit 2 needs flag byte A bit 2, which neither model has
  m->bFlagsA |= QV40A_DBCS_QUICK;
  m->wHalftoneLevels = 0;
  m->wTTCache = 0;
  m->wCompressLevel = 2;
  // Set again, because the call before has cleared a bit. The result then lacks 0xE1: the two
  // halftone bits, the compression bit and the TTCACHE bit. Bit 2 now stays.
  d.featureFlags = 0x01FF;
  d.zoomPaperId = 9;
  Validate(&d, m);
  EXPECT_EQ(+d.featureFlags, 0x011E);
  // Layout flag bits 0 and 1 need the model's flags.
  m->bFlagsA = 0;
  d.layoutFlags = 0x0003;
  Validate(&d, m);
  EXPECT_EQ(+d.layoutFlags, 0);
  QV40Free(m);
}

TEST_P(Devmode40, LayoutRules) {
  Load(1);
  // A booklet in landscape with option 1 becomes 2.
  QVDEVMODE40 d = def_;
  d.dm.dmOrientation = 2;
  d.layoutFlags = QV40L_NUP;
  d.layoutKind = 2;
  d.layoutOption = 1;
  d.layoutOrder = 4;
  Validate(&d);
  EXPECT_EQ(+d.layoutOption, 2);
  EXPECT_EQ(+d.layoutOrder, 6);
  // Portrait booklet keeps its order unless it is 6; option 3 becomes 1.
  d.dm.dmOrientation = 1;
  d.layoutOption = 3;
  d.layoutOrder = 6;
  Validate(&d);
  EXPECT_EQ(+d.layoutOption, 1);
  EXPECT_EQ(+d.layoutOrder, 4);
  // Four pages a sheet: option follows the orientation, order is kept.
  d.layoutKind = 3;
  // The order is not checked for kind 3, so 2 survives, while option 7 is overwritten whatever its
  // value.
  d.layoutOrder = 2;
  d.layoutOption = 7;
  Validate(&d);
  EXPECT_EQ(+d.layoutOption, 1);
  EXPECT_EQ(+d.layoutOrder, 2);
  // Without n-up the layout is reset.
  d.layoutFlags = 0;
  // Landscape, so the reset gives order 6 and option 2 in place of 4 and 1.
  d.dm.dmOrientation = 2;
  Validate(&d);
  EXPECT_EQ(+d.layoutKind, 1);
  EXPECT_EQ(+d.layoutOrder, 6);
  EXPECT_EQ(+d.layoutOption, 2);
  // Duplex needs the unit; bindings and switches stay in range.
  d = def_;
  d.layoutFlags = QV40L_DUPLEX;
  d.dm.dmFields |= DM_DUPLEX;
  d.bindingEdge = 3;
  d.bindingFront = 1000;
  d.bindingBack = 990;
  d.duplexMode = 2;
  d.upsideDown = 5;
  Validate(&d);
  EXPECT_EQ(d.layoutFlags & QV40L_DUPLEX, 0);
  EXPECT_FALSE(d.dm.dmFields & DM_DUPLEX);
  EXPECT_EQ(+d.bindingEdge, 0);
  EXPECT_EQ(+d.bindingFront, 0);
  EXPECT_EQ(+d.bindingBack, 990);
  EXPECT_EQ(+d.duplexMode, 0u);
  EXPECT_EQ(+d.upsideDown, 0u);
  // With the unit present the validator sets DM_DUPLEX by itself, but it only lets the layout bit
  // stand, so the test has to set that.
  prop_.unitFlags = QV40_UNIT_DUPLEX;
  d.layoutFlags = QV40L_DUPLEX;
  Validate(&d);
  EXPECT_TRUE(d.dm.dmFields & DM_DUPLEX);
  EXPECT_EQ(d.layoutFlags & QV40L_DUPLEX, QV40L_DUPLEX);
}

TEST_P(Devmode40, WatermarkAndStringFields) {
  Load(1);
  QVDEVMODE40 d = def_;
  d.watermarkFlags = 0x400;
  d.watermark.kind = 5;
  d.watermark.layer = 2;
  std::memset(d.watermark.source, 0, sizeof d.watermark.source);
  d.watermark.fontId = 0;
  d.watermark.style = 0xFF;
  // The lowest value over 0xFFFFFF: only the top byte is in use, which is textColor[3].
  const DWORD colour = 0x01000000;
  std::memcpy(d.watermark.textColor, &colour, 4);
  d.watermark.density = 101;
  d.watermark.angle = 181;
  d.watermark.position = 5;
  d.watermark.size = 101;
  d.watermark.offsetX = 51;
  d.watermark.offsetY = -51;
  Validate(&d);
  EXPECT_EQ(+d.watermarkFlags, 0);
  EXPECT_EQ(+d.watermark.kind, 1);
  EXPECT_EQ(+d.watermark.layer, 1);
  EXPECT_STREQ(d.watermark.source, "Confidential");
  EXPECT_EQ(+d.watermark.fontId, 24);
  EXPECT_EQ(+d.watermark.style, 3);
  EXPECT_EQ(+d.watermark.textColor[3], 0);
  EXPECT_EQ(+d.watermark.density, 20);
  EXPECT_EQ(+d.watermark.angle, 25);
  EXPECT_EQ(+d.watermark.position, 0);
  EXPECT_EQ(+d.watermark.size, 50);
  EXPECT_EQ(+d.watermark.offsetX, 0);
  EXPECT_EQ(+d.watermark.offsetY, 0);
  // Every string field ends inside itself; dmDeviceName may stay full.
  std::memset(d.zoomPaperName, 0x41, sizeof d.zoomPaperName);
  std::memset(d.modelName, 0x41, sizeof d.modelName);
  std::memset(d.ovlFileName, 'a', sizeof d.ovlFileName);
  std::memset(d.watermarkBitmap, 'b', sizeof d.watermarkBitmap);
  std::memset(d.watermark.source, 'c', sizeof d.watermark.source);
  std::memset(d.uiDll, 'd', sizeof d.uiDll);
  // A full name without a closing zero is legal here, as a 32-character printer name produces one.
  for (WCHAR& c : d.dm.dmDeviceName) c = u'N';
  Validate(&d);
  EXPECT_EQ(+d.modelName[31], 0);
  EXPECT_EQ(+d.ovlFileName[261], 0);
  EXPECT_EQ(+d.watermarkBitmap[259], 0);
  EXPECT_EQ(+d.watermark.source[259], 0);
  EXPECT_EQ(+d.uiDll[29], 0);
  EXPECT_EQ(+d.dm.dmDeviceName[31], u'N');
}

TEST_P(Devmode40, HostileRecordsAreRepaired) {
  Load(1);
  // 0xFF makes signed fields -1, 0x80 makes them strongly negative and 0x7F very large, so range
  // checks are met from both ends; 0x00 tries the empty record.
  for (BYTE fill : {0x00, 0xFF, 0x80, 0x7F}) {
    QVDEVMODE40 d;
    std::memset(&d, fill, sizeof d);
    Validate(&d);
    EXPECT_TRUE(d.dm.dmOrientation == 1 || d.dm.dmOrientation == 2);
    EXPECT_GE(+d.dm.dmCopies, 1);
    EXPECT_LE(+d.zoomX, 350);
    EXPECT_GE(+d.zoomX, 50);
    EXPECT_LE(+d.watermark.size, 100);
    EXPECT_LE(+d.layoutKind, 3);
    EXPECT_TRUE(QVSupportPaper(d.dm.dmPaperSize, base_, FALSE));
  }
  // Without a form base the validator still never fails.
  QVDEVMODE40 d = def_;
  // Without a base no paper is supported, so the id is replaced by the model default, which is 9
  // as well.
  QVValidateDevMode(model_, &d, &prop_, printer_, nullptr, nullptr);
  EXPECT_EQ(+d.dm.dmPaperSize, 9);
}

TEST(Toning40, OnlyModelsOneAndTwo) {
  // Both variables carry over from call to call, so each check also shows what a call left alone.
  // Model 3 changes nothing, model 2 sets 0x40 in feature and keeps panel, and model 1 takes a
  // null feature pointer and turns panel into 2.
  WORD feature = 0, panel = 0x7;
  ToningDefaultDevmode(3, &feature, nullptr, nullptr, &panel, 15);
  EXPECT_EQ(feature, 0);
  EXPECT_EQ(panel, 7);
  ToningDefaultDevmode(2, &feature, nullptr, nullptr, &panel, 1);
  EXPECT_EQ(feature, 0x40);
  EXPECT_EQ(panel, 7);
  ToningDefaultDevmode(1, nullptr, nullptr, nullptr, &panel, 8);
  EXPECT_EQ(panel, 2);
}

}  // namespace
