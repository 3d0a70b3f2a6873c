// The device property record: defaults of both models, the stored forms,
// printer data and validation.
#include <cstring>
#include <string>

#include "settings/nt40/qvprop40.h"
#include "settings/nt40/qvsvc40.h"
#include "settings/nt40/tests/qv40test.h"

namespace {


void Name(WCHAR* field, const char16_t* s) {
  std::memset(field, 0, 64);
  std::memcpy(field, s, std::char_traits<char16_t>::length(s) * 2);
}

// The default record as the tables give it, field by field.
QVDEVPROPERTY Expected(int model) {
  QVDEVPROPERTY p;
  std::memset(&p, 0, sizeof p);
  p.version = 0x20B;
  p.modelId = static_cast<WORD>(model);
  p.fontCardSlots = 1;
  p.memoryInstalled = p.memoryTotal = model == 1 ? 4096 : 8192;
  p.sourceCount = 4;
  p.sourceEntryCount = 2;
  // Standard sources other than automatic; the default source holds A4.
  const WORD first = model == 1 ? 4 : 1, second = model == 1 ? 1 : 3;
  p.sources[0].wSource = first;
  p.sources[1].wSource = second;
  QVPROPSOURCE& a4 = model == 1 ? p.sources[1] : p.sources[0];
  QVPROPSOURCE& none = model == 1 ? p.sources[0] : p.sources[1];
  a4.wFormId = 9;
  Name(a4.szFormName, u"A4 210 x 297 mm");
  Name(none.szFormName, u"No Assignment");
  const WORD panel[6] = {0, 9, 60, 0, 1, 0};
  std::memcpy(p.panelWords, panel, sizeof panel);
  p.word844 = 1;
  return p;
}

class PropertyFixture : public Svc40Test {
 protected:
  void Load(int model) {
    model_ = QVGetModelInfo40(module_, model);
    printer_ = model == 1 ? Printer1() : Printer2();
    base_ = QVGetFormBase(module_, printer_, model_);
    ASSERT_NE(base_, nullptr);
  }
  void TearDown() override {
    QV40Free(base_);
    QV40Free(model_);
    Svc40Test::TearDown();
  }
  PQVMODELINFO40 model_ = nullptr;
  PQVFORMBASE40 base_ = nullptr;
  HANDLE printer_ = nullptr;
};
QV40_BOTH_TABLES(PropertyFixture);

TEST_P(PropertyFixture, DefaultsOfBothModelsByteForByte) {
  for (int model = 1; model <= 2; ++model) {
    Load(model);
    QVDEVPROPERTY p;
    std::memset(&p, 0xEE, sizeof p);
    QVGetDefProperty(module_, &p, model_, base_);
    const QVDEVPROPERTY want = Expected(model);
    EXPECT_EQ(std::memcmp(&p, &want, sizeof p), 0) << "model " << model;
    // Validation leaves a default as it is.
    QVValidateProperty(module_, model_, &p, printer_, base_);
    EXPECT_EQ(std::memcmp(&p, &want, sizeof p), 0) << "model " << model;
    QV40Free(base_);
    QV40Free(model_);
    base_ = nullptr;
    model_ = nullptr;
  }
}

TEST_P(PropertyFixture, DuplexCapableModelGetsTheUnitAndMissingResourceBuildsNothing) {
  Load(2);
  PQVMODELINFO40 dup = QV40CopyModel(model_);
  dup->bFlagsA |= QV40A_DUPLEX_STD;  // with byte 78 bit 0, which model 2 has
  QVDEVPROPERTY p;
  QVGetDefProperty(module_, &p, dup, base_);
  EXPECT_EQ(+p.unitFlags, QV40_UNIT_DUPLEX);
  dup->wDuplexFit = 0;
  QVGetDefProperty(module_, &p, dup, base_);
  EXPECT_EQ(+p.unitFlags, 0);
  QV40Free(dup);
  ASSERT_TRUE(KrtHideResource(module_, QV40RES_PROPERTY, 2));
  std::memset(&p, 0x5A, sizeof p);
  QVGetDefProperty(module_, &p, model_, base_);
  EXPECT_EQ(+p.version, 0x5A5A);
  KrtRestoreResources(module_);
}

TEST_P(PropertyFixture, StoredFormsConvert) {
  Load(1);
  // 1.00 to 1.04: 728 bytes, every field two or four bytes earlier.
  BYTE old[728] = {};
  auto put16 = [&](BYTE* b, int at, WORD v) { std::memcpy(b + at, &v, 2); };
  put16(old, 0, 1);
  put16(old, 2, 1);
  put16(old, 4, 7);
  put16(old, 14, 1);
  const DWORD mem = 8192;
  std::memcpy(old + 16, &mem, 4);
  std::memcpy(old + 20, &mem, 4);
  put16(old, 24, 1);
  put16(old, 26, 2);
  put16(old, 36, 4);
  put16(old, 38, 2);
  QVPROPSOURCE src[2] = {};
  src[0].wSource = 1;
  src[0].wFormId = 9;
  Name(src[0].szFormName, u"A4 210 x 297 mm");
  src[1].wSource = 2;
  src[1].wFormId = 13;
  Name(src[1].szFormName, u"B5 182 x 257 mm");
  std::memcpy(old + 40, src, sizeof src);
  put16(old, 720, 1);
  put16(old, 722, 7);
  put16(old, 724, 8);
  QVDEVPROPERTY p;
  std::memset(&p, 0xCC, sizeof p);
  EXPECT_EQ(QVMergeOldProperty(&p, old, sizeof old), 1);
  EXPECT_EQ(+p.version, 0x20B);
  EXPECT_EQ(+p.modelId, 1);
  EXPECT_EQ(+p.fontCards[0], 7);
  EXPECT_EQ(+p.memoryInstalled, 8192u);
  EXPECT_EQ(+p.optSources[0], 2);
  EXPECT_EQ(+p.sourceEntryCount, 2);
  EXPECT_EQ(std::memcmp(p.sources, src, sizeof src), 0);
  EXPECT_EQ(+p.unitFlags, 1);
  EXPECT_EQ(+p.word844, 7);
  EXPECT_EQ(+p.word846, 8);
  EXPECT_EQ(+p.panelWords[1], 9);
  EXPECT_EQ(+p.panelWords[2], 60);
  EXPECT_EQ(+p.optTrayCount, 0);
  EXPECT_EQ(+p.printerName[0], 0);
  // And validates: its sources keep their papers.
  QVValidateProperty(module_, model_, &p, printer_, base_);
  EXPECT_EQ(+p.sourceEntryCount, 2);
  EXPECT_EQ(+p.sources[1].wFormId, 13);
  EXPECT_EQ(+p.memoryInstalled, 8192u);

  // 1.10 to 2.03: 828 bytes, the current layout to 725, then 824 and 826.
  BYTE mid[828];
  std::memset(mid, 0x77, sizeof mid);
  put16(mid, 0, 0x200);
  put16(mid, 2, 1);
  put16(mid, 824, 3);
  put16(mid, 826, 4);
  EXPECT_EQ(QVMergeOldProperty(&p, mid, sizeof mid), 1);
  EXPECT_EQ(+p.version, 0x20B);
  EXPECT_EQ(+p.fontCardCount, 0x7777);
  EXPECT_EQ(+p.unitFlags, 0x7777);
  EXPECT_EQ(+p.optTrayCount, 0);
  EXPECT_EQ(+p.optTrays[9], 0);
  EXPECT_EQ(+p.word844, 3);
  EXPECT_EQ(+p.word846, 4);
  EXPECT_EQ(+p.panelWords[4], 1);
  EXPECT_EQ(+p.panelValues[0], 0);
  QVValidateProperty(module_, model_, &p, printer_, base_);
  EXPECT_EQ(+p.unitFlags, 1);       // only the duplex bit survives
  EXPECT_EQ(+p.fontCardCount, 0);   // no font-card list on the model
  EXPECT_EQ(+p.memoryInstalled, 4096u);  // 0x77777777 is no memory size
  EXPECT_LE(+p.sourceEntryCount, 10);

  // Any other record is taken as stored; a short one reads as zeros beyond.
  const QVDEVPROPERTY cur = Expected(1);
  EXPECT_EQ(QVMergeOldProperty(&p, &cur, sizeof cur), 1);
  EXPECT_EQ(std::memcmp(&p, &cur, sizeof p), 0);
  EXPECT_EQ(QVMergeOldProperty(&p, &cur, 20), 1);
  EXPECT_EQ(+p.modelId, 1);
  EXPECT_EQ(+p.memoryInstalled, 0u);
}

TEST_P(PropertyFixture, PrinterData) {
  Load(1);
  QVDEVPROPERTY p;
  EXPECT_FALSE(QVGetPrinterData(printer_, &p));
  QVDEVPROPERTY stored = Expected(1);
  stored.memoryInstalled = 12288;
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"QVDeviceProperty"), REG_BINARY,
                            reinterpret_cast<LPBYTE>(&stored), sizeof stored),
            0u);
  ASSERT_TRUE(QVGetPrinterData(printer_, &p));
  EXPECT_EQ(+p.memoryInstalled, 12288u);
  // A value of two bytes is read as far as it goes.
  WORD tiny = 0x20B;
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"QVDeviceProperty"), REG_BINARY,
                            reinterpret_cast<LPBYTE>(&tiny), sizeof tiny),
            0u);
  ASSERT_TRUE(QVGetPrinterData(printer_, &p));
  EXPECT_EQ(+p.version, 0x20B);
  EXPECT_EQ(+p.modelId, 0);
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"QVDeviceProperty"), REG_BINARY,
                            reinterpret_cast<LPBYTE>(&tiny), 0),
            0u);
  EXPECT_FALSE(QVGetPrinterData(printer_, &p));
}

TEST_P(PropertyFixture, ValidationOfSourcesAndOptions) {
  Load(2);
  // Optional sources 3, 3, 5 on a model whose optional list holds only 3.
  PQVMODELINFO40 m = QV40CopyModel(model_);
  const_cast<QVSOURCE40*>(QV40ModelSource(m, TRUE, 0))->wSource = 3;
  QVDEVPROPERTY p = Expected(2);
  p.optSourceCount = 3;
  p.optSources[0] = 3;
  p.optSources[1] = 3;
  p.optSources[2] = 5;
  QVValidateOPSList(m, &p);
  EXPECT_EQ(+p.optSourceCount, 1);
  EXPECT_EQ(+p.optSources[0], 3);
  EXPECT_EQ(+p.optSources[1], 0);
  QV40Free(m);

  // A deleted spooler form: the entry stays with paper 0 and "No Assignment";
  // source 7 and sources the printer does not have are dropped.
  p = Expected(2);
  p.sources[0].wFormId = 300;
  Name(p.sources[0].szFormName, u"Gone Form");
  p.sources[1].wSource = 7;
  p.sources[2].wSource = 3;
  p.sources[2].wFormId = 13;
  Name(p.sources[2].szFormName, u"B5 182 x 257 mm");
  p.sources[3].wSource = 2;  // optional source, not installed
  p.sourceEntryCount = 4;
  p.optSourceCount = 1;
  p.optSources[0] = 2;
  p.sources[3].wFormId = 9;
  Name(p.sources[3].szFormName, u"A4 210 x 297 mm");
  QVValidateProperty(module_, model_, &p, printer_, base_);
  EXPECT_EQ(+p.sourceEntryCount, 3);
  EXPECT_EQ(+p.sources[0].wSource, 1);
  EXPECT_EQ(+p.sources[0].wFormId, 0);
  EXPECT_EQ(std::u16string(p.sources[0].szFormName), u"No Assignment");
  EXPECT_EQ(+p.sources[1].wSource, 3);
  EXPECT_EQ(+p.sources[1].wFormId, 13);
  EXPECT_EQ(+p.sources[2].wSource, 2);
  EXPECT_EQ(+p.sources[3].wSource, 0);

  // One standard source left and no optional ones: no entry for source 7.
  m = QV40CopyModel(model_);
  m->wStdSrcCount = 2;  // sources 1 and 7
  p = Expected(2);
  p.sources[1].wSource = 7;
  QVValidateProperty(module_, m, &p, printer_, base_);
  EXPECT_EQ(+p.sourceEntryCount, 1);
  EXPECT_EQ(+p.sources[0].wSource, 1);
  EXPECT_EQ(+p.sourceCount, 3);
  QV40Free(m);
}

TEST_P(PropertyFixture, HostileCountsAndNamesStayInside) {
  Load(1);
  QVDEVPROPERTY p;
  std::memset(&p, 0xFF, sizeof p);
  QVValidateProperty(module_, model_, &p, printer_, base_);
  EXPECT_LE(+p.optSourceCount, 1);
  EXPECT_EQ(+p.fontCardCount, 0);
  EXPECT_LE(+p.sourceEntryCount, 10);
  EXPECT_EQ(+p.unitFlags, 1);
  EXPECT_EQ(+p.printerName[31], 0);
  EXPECT_EQ(+p.memoryInstalled, 4096u);
  for (WORD i = 0; i < p.sourceEntryCount; ++i) EXPECT_EQ(+p.sources[i].szFormName[31], 0);
}

}  // namespace
