// DrvDocumentProperties through the loaded DLL: each case gives the
// printer's held devmode and "QVDeviceMode", the caller's devmode and fMode,
// and the exact 1316 bytes and result that come back, as changes to the
// record the printer gives without any input.
#include <cstring>
#include <functional>

#include "nt351/ui/tests/host.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "resources/res351.h"
#include "resources/ressetup351.h"
#include "settings/devmode.h"
#include "settings/qvres.h"

namespace {

using Patch = std::function<void(QVDEVMODE351*)>;
using Input = std::function<std::vector<BYTE>(const QVDEVMODE351&)>;

// Takes the whole record as raw bytes, so a comparison covers fields no case names and any
// padding.
std::vector<BYTE> Bytes(const QVDEVMODE351& d) {
  const BYTE* p = reinterpret_cast<const BYTE*>(&d);
  return std::vector<BYTE>(p, p + sizeof d);
}

// The base record changed by patch, as a caller's devmode.
// The first offset where two records differ, -1 when they are equal.
int FirstDiff(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
  // The value -2 keeps a length mismatch apart from -1 for equal records, and leaving here keeps
  // the loop from indexing past the shorter vector.
  if (a.size() != b.size()) return -2;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return static_cast<int>(i);
  return -1;
}

// Turns a patch into an input that changes a copy of the base, which therefore stays the same for
// later cases. The patch is captured by value because the returned function outlives the
// parameter.
Input From(Patch patch) {
  return [patch](const QVDEVMODE351& base) {
    QVDEVMODE351 d = base;
    patch(&d);
    return Bytes(d);
  };
}

// Gives the record another model's name, which is how a case presents a devmode as coming from a
// different model. The field is cleared first so that no tail of the longer or shorter old name is
// left behind the new one.
void OtherModel(QVDEVMODE351* d) {
  std::memset(d->szModelName, 0, sizeof d->szModelName);
  const char16_t name[] = u"ZARVO KRT-T2200 Advanced";
  std::memcpy(d->szModelName, name, sizeof name);
}

// Writes the name as the expected record must hold it. Clearing the field first matters since it
// is compared byte by byte, and stopping at CCHFORMNAME - 1 keeps the last character as the
// terminator.
void SetFormName(QVDEVMODE351* d, WORD stringId) {
  std::memset(d->dm.dmFormName, 0, sizeof d->dm.dmFormName);
  const char16_t* s = KrtRes351String(stringId);
  for (int i = 0; s[i] && i < CCHFORMNAME - 1; ++i) d->dm.dmFormName[i] = s[i];
}

// One row of the table. An empty function means the item is absent, which differs from a patch
// that does nothing. The last two members default to 0, so a row that shows no message and keeps
// the model record can end at expect.
struct DocCase {
  const char* name;
  Patch held;   // the printer's held devmode, from the base; none when empty
  Patch saved;  // "QVDeviceMode", from the base; none when empty
  Input input;  // the caller's devmode; none when empty
  DWORD fMode;
  bool output;
  LONG result;
  Patch expect;  // the output from the base; output untouched when empty
  UINT message = 0;
  SHORT resClass = 0;  // the model record's resolution class, when changed
};

// Builds the expected base by calling the settings functions directly, while the cases themselves
// go through the DLL.
class DocProps : public Setup351Host {
 protected:
  // What the printer gives without any input: the model default, validated,
  // its form named, DM_PRINTQUALITY clear.
  QVDEVMODE351 Base() {
    // Zeroed first, so that bytes no later step sets still have a known value when records are
    // compared.
    QVDEVMODE351 d{};
    auto* model = static_cast<QVMODELINFO*>(QVGetResource(1, QVRES_MODELINFO));
    EXPECT_NE(model, nullptr);
    EXPECT_EQ(QVGetDefDevmode(&d, model, printer_), 1);
    EXPECT_EQ(QVValidateDevMode(model, &d, printer_), 1);
    EXPECT_EQ(QVSetFormName(model, &d, printer_), 1);
    // The calls return records with this flag clear, so the base needs it clear as well to match
    // them byte for byte.
    d.dm.dmFields &= ~static_cast<DWORD>(DM_PRINTQUALITY);
    GlobalFree(model);
    return d;
  }
  void UseResolutionClass(SHORT cls) {
    const std::vector<BYTE>* img = KrtRes351Image(QVRES_MODELINFO, 1);
    ASSERT_NE(img, nullptr);
    // The resource image is read through a pointer to const, so the change is made on a copy,
    // which then replaces the resource in the DLL's module.
    std::vector<BYTE> m = *img;
    // Copies the two bytes of the SHORT into place, as a byte vector is no object of the record's
    // type.
    std::memcpy(m.data() + offsetof(QVMODELINFO, sResCount), &cls, 2);
    ASSERT_TRUE(KrtReplaceResource(TheDll().module, QVRES_MODELINFO, 1, m.data(), static_cast<DWORD>(m.size())));
  }
};

TEST_F(DocProps, BaseIsTheValidatedModelDefault) {
  QVDEVMODE351 out;
  // The fill makes a byte that the call leaves unwritten show up as a difference.
  std::memset(&out, 0xAB, sizeof out);
  ASSERT_EQ(TheDll().docProps(nullptr, printer_, nullptr, &out.dm, nullptr, QV_DM_COPY), 1);
  EXPECT_EQ(FirstDiff(Bytes(out), Bytes(Base())), -1);
  // Fixes the quality class of the base. The resolution cases below that expect an unchanged
  // record rest on it.
  EXPECT_EQ(out.dm.dmPrintQuality, DMRES_HIGH);
  EXPECT_TRUE(Value(QV_REG_DEVMODE).empty());  // the document road stores nothing
}

TEST_F(DocProps, CasesGiveTheExactRecordAndResult) {
  // Expects an output equal to the base. An empty patch in the expect place means the opposite:
  // the output buffer must not be written.
  const Patch same = [](QVDEVMODE351*) {};
  // Fills the overlay name's field to its last character, which leaves no room for a terminator.
  const std::string huge(QV_OVERLAY_NAME_SIZE, 'A');
  const DocCase cases[] = {
      {"fMode 0 gives the size and does nothing", {}, {}, From(same), 0, true, QV_DEVMODE_SIZE, {}},
      {"modify without input merges the current settings with themselves", {}, {}, {}, QV_DM_MODIFY | QV_DM_COPY,
       true, 1, same},
      {"copy without an output", {}, {}, {}, QV_DM_MODIFY | QV_DM_COPY, false, -1, {}, QV_MSG_BAD_PARAMETER},
      {"copy alone still merges",
       {}, {}, From([](QVDEVMODE351* d) { d->dm.dmCopies = 5; }), QV_DM_COPY, true, 1,
       [](QVDEVMODE351* d) { d->dm.dmCopies = 5; }},
      {"an output without copy still receives the result; update stores nothing",
       {}, {}, From([](QVDEVMODE351* d) { d->dm.dmCopies = 3; }), QV_DM_MODIFY | QV_DM_UPDATE, true, 1,
       [](QVDEVMODE351* d) { d->dm.dmCopies = 3; }},
      {"another model's devmode: public fields and byte 204 only",
       {}, {},
       From([](QVDEVMODE351* d) {
         // Of the changes after the model name, just the copies and dwZoomPaper return in the
         // expected record. The compression, both densities and the fine shade are set so that
         // taking them over would show.
         OtherModel(d);
         d->dm.dmCopies = 7;
         d->dwZoomPaper = 11;
         d->dwCompress = 0;
         d->wDensity = 5;
         d->dwFineshade = 1;
         d->Stamp.density = 12;
       }),
       QV_DM_MODIFY | QV_DM_COPY, true, 1,
       [](QVDEVMODE351* d) {
         d->dm.dmCopies = 7;
         d->dwZoomPaper = 11;
       }},
      {"300 dpi asked becomes the medium class",
       {}, {},
       From([](QVDEVMODE351* d) {
         // The flag marks the quality as given. A positive dmPrintQuality is a number of dots per
         // inch and the DMRES_ classes are negative, so 300 has to be turned into a class.
         d->dm.dmFields |= DM_PRINTQUALITY;
         d->dm.dmPrintQuality = 300;
       }),
       QV_DM_COPY, true, 1, [](QVDEVMODE351* d) { d->dm.dmPrintQuality = DMRES_MEDIUM; }},
      {"600 dpi asked becomes the high class over a held medium one",
       [](QVDEVMODE351* d) { d->dm.dmPrintQuality = DMRES_MEDIUM; }, {},
       From([](QVDEVMODE351* d) {
         // The held record says medium, so a result equal to the base, which is high, shows that
         // the 600 was taken up.
         d->dm.dmFields |= DM_PRINTQUALITY;
         d->dm.dmPrintQuality = 600;
       }),
       QV_DM_COPY, true, 1, same},
      {"200 dpi is refused by a model of two resolutions",
       {}, {},
       From([](QVDEVMODE351* d) {
         // With the model's own two resolutions this value has no class, so the base's high
         // quality stays. The next case gives the same input to a model of three.
         d->dm.dmFields |= DM_PRINTQUALITY;
         d->dm.dmPrintQuality = 200;
       }),
       QV_DM_COPY, true, 1, same},
      {"200 dpi becomes the low class on a model of three",
       {}, {},
       From([](QVDEVMODE351* d) {
         d->dm.dmFields |= DM_PRINTQUALITY;
         d->dm.dmPrintQuality = 200;
       }),
       QV_DM_COPY, true, 1, [](QVDEVMODE351* d) { d->dm.dmPrintQuality = DMRES_LOW; }, 0, 3},
      {"without the flag the resolution passes as it is",
       {}, {}, From([](QVDEVMODE351* d) { d->dm.dmPrintQuality = DMRES_MEDIUM; }), QV_DM_COPY, true, 1,
       [](QVDEVMODE351* d) { d->dm.dmPrintQuality = DMRES_MEDIUM; }},
      {"a user size out of limits takes the model's default user size",
       {}, {},
       From([](QVDEVMODE351* d) {
         // Both sides are far too small, and the expected record takes a full default size in
         // place of the pair.
         d->dm.dmPaperSize = DMPAPER_USER;
         d->dwUserWidth = 100;
         d->dwUserLength = 100;
       }),
       QV_DM_COPY, true, 1,
       [](QVDEVMODE351* d) {
         // The dots and the public paper size describe one sheet. At 600 dots per inch, 4960 dots
         // are 4960 * 254 / 600 = 2099.7 tenths of a millimetre, stored as 2100, and 7016 dots
         // give 2970.
         d->dm.dmPaperSize = DMPAPER_USER;
         d->dwUserWidth = 4960;
         d->dwUserLength = 7016;
         d->dm.dmPaperWidth = 2100;
         d->dm.dmPaperLength = 2970;
         SetFormName(d, QVSTR_USER_SIZE);
       }},
      {"a source without the duplex unit turns duplex printing off",
       [](QVDEVMODE351* d) {
         // Duplex is held in a public field and in the driver's own dwDuplex. The expected record
         // has both back at the base, and just the bit in dmFields stays set.
         d->dm.dmFields |= DM_DUPLEX;
         d->dm.dmDuplex = DMDUP_VERTICAL;
         d->dwDuplex = 1;
       },
       {}, From([](QVDEVMODE351* d) { OtherModel(d); }), QV_DM_COPY, true, 1,
       [](QVDEVMODE351* d) { d->dm.dmFields |= DM_DUPLEX; }},
      {"vertical duplex of a landscape page binds at the top",
       {}, {},
       From([](QVDEVMODE351* d) {
         d->dm.dmFields |= DM_DUPLEX | DM_ORIENTATION;
         d->dm.dmDuplex = DMDUP_VERTICAL;
         d->dm.dmOrientation = DMORIENT_LANDSCAPE;
         // The unit is set in the input because a source without it has its duplex printing turned
         // off, as in the case above.
         d->dwDuplexUnit = 1;
       }),
       QV_DM_COPY, true, 1,
       [](QVDEVMODE351* d) {
         d->dm.dmDuplex = DMDUP_VERTICAL;
         d->dm.dmOrientation = DMORIENT_LANDSCAPE;
         d->dwDuplex = 1;
         // Edge 1 is the top. The input does not set it, so it has to follow from the vertical
         // duplex and the landscape page.
         d->dwBindEdge = 1;
       }},
      {"copies 0 keep the current count",
       {}, {}, From([](QVDEVMODE351* d) { d->dm.dmCopies = 0; }), QV_DM_COPY, true, 1, same},
      {"huge counts and an unterminated overlay name stay inside their fields",
       {}, {},
       From([huge](QVDEVMODE351* d) {
         // The three counts do not return in the expected record, so using them as loop limits or
         // storing them would show.
         d->lFontCardCount = 0x7FFFFFFF;
         d->lOptSourceCount = 0x7FFFFFFF;
         d->dwTrayCount = 0xFFFFFFFF;
         std::memcpy(d->szOverlayName, huge.data(), QV_OVERLAY_NAME_SIZE);
       }),
       QV_DM_COPY, true, 1,
       [huge](QVDEVMODE351* d) {
         // The name is cut by one character and the last place becomes the terminator.
         std::memcpy(d->szOverlayName, huge.data(), QV_OVERLAY_NAME_SIZE - 1);
         d->szOverlayName[QV_OVERLAY_NAME_SIZE - 1] = 0;
       }},
      {"another driver's devmode lays its public part over the current settings",
       {}, {},
       [](const QVDEVMODE351& base) {
         QVDEVMODE351 d = base;
         // A different version and no private part mark the record as another driver's. These two
         // values do not return: the expected record keeps the base's.
         d.dm.dmDriverVersion = 0x100;
         d.dm.dmDriverExtra = 0;
         d.dm.dmCopies = 4;
         d.dm.dmPaperSize = 11;
         d.dm.dmDeviceName[0] = u'X';
         const BYTE* p = reinterpret_cast<const BYTE*>(&d);
         // The vector ends with the public part, so reading any private field from this input
         // would run past its end.
         return std::vector<BYTE>(p, p + QV_DEVMODE_PUBLIC);  // exactly as long as it says
       },
       QV_DM_COPY, true, 1,
       [](QVDEVMODE351* d) {
         d->dm.dmCopies = 4;
         d->dm.dmPaperSize = 11;
         // The caller changes just the paper number, and the size and form name must follow it:
         // paper 11 is 148 by 210 mm, in tenths 1480 by 2100.
         d->dm.dmPaperWidth = 1480;
         d->dm.dmPaperLength = 2100;
         d->dm.dmDeviceName[0] = u'X';
         SetFormName(d, QVSTR_PAPER_BASE + 11);
       }},
      {"the installation fields of QVDeviceMode are merged in",
       {}, [](QVDEVMODE351* d) { d->dwMemory = 9999; }, {}, QV_DM_COPY, true, 1,
       [](QVDEVMODE351* d) { d->dwMemory = 9999; }},
      {"a held devmode with the print-quality flag comes back without it",
       [](QVDEVMODE351* d) { d->dm.dmFields |= DM_PRINTQUALITY; }, {}, {}, QV_DM_COPY, true, 1, same},
      {"a prompt left without an answer is cancelled: the settings as they were",
       {}, {}, {}, QV_DM_PROMPT | QV_DM_COPY, true, IDCANCEL, same},
  };
  // Taken once before the loop, while the model record is still unchanged, so the case with three
  // resolutions is also measured against the normal default.
  const QVDEVMODE351 base = Base();
  for (const DocCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new printer for each case keeps a held or saved devmode from reaching the next one.
    KrtDeletePrinter(kPrinter4100);
    Open(true);
    KrtUiReset();
    // Puts back the model record that an earlier case may have replaced, and comes before the
    // case's own change.
    KrtRestoreResources(TheDll().module);
    if (c.resClass) UseResolutionClass(c.resClass);
    if (c.held) {
      QVDEVMODE351 h = base;
      c.held(&h);
      SetHeld(h);
    }
    if (c.saved) {
      QVDEVMODE351 s = base;
      c.saved(&s);
      SetValue(QV_REG_DEVMODE, &s, sizeof s);
    }
    // Taken after the held and saved records are set up, so a later difference can come only from
    // the call.
    const std::vector<BYTE> savedBefore = Value(QV_REG_DEVMODE), heldBefore = Held();
    // An empty vector stands for no input and is passed as a null pointer below.
    std::vector<BYTE> in = c.input ? c.input(base) : std::vector<BYTE>{};
    QVDEVMODE351 out;
    std::memset(&out, 0xAB, sizeof out);
    const QVDEVMODE351 untouched = out;
    // Clears an error left by the setup, so that the value read after the call belongs to it.
    SetLastError(0);
    const LONG r = TheDll().docProps(nullptr, printer_, nullptr, c.output ? &out.dm : nullptr,
                                     in.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(in.data()), c.fMode);
    // Read at once, before the checks make other calls that could change it.
    const DWORD error = GetLastError();
    EXPECT_EQ(r, c.result);
    if (c.expect) {
      QVDEVMODE351 want = base;
      c.expect(&want);
      EXPECT_EQ(FirstDiff(Bytes(out), Bytes(want)), -1);
      EXPECT_EQ(out.dm.dmFields & DM_PRINTQUALITY, 0u);
    } else {
      EXPECT_EQ(FirstDiff(Bytes(out), Bytes(untouched)), -1);
    }
    // Nothing the printer stores changes, DM_UPDATE or not.
    EXPECT_EQ(Value(QV_REG_DEVMODE), savedBefore);
    EXPECT_EQ(Held(), heldBefore);
    const std::vector<KrtEvent> boxes = KrtUiEventsOf(KrtEventKind::MessageBox);
    // Also guards the access to the first box below. A case that names no message must show none.
    ASSERT_EQ(boxes.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(boxes[0].text, KrtResSetup351String(static_cast<WORD>(c.message)));
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
  }
}

}  // namespace
