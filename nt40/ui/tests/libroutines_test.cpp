// The library routines: devmode versions and conversions, the model and
// form lookups, the driver queries and the message boxes.
#include <cstring>
#include <vector>

#include "nt40/ui/tests/host40.h"
#include "platform/base/module.h"
#include "settings/nt40/qvsvc40.h"

namespace {

// Calls the driver's helper functions directly and checks their results, the buffers they write
// and the records they change. Where a test needs live settings, Record makes a printer and fills
// a record that the test may alter in place and must release with FreeUiData. CallerDevmode stands
// for an application's buffer and shows how far a conversion wrote into it. The resource test at
// the end needs no printer and looks into the settings module itself.
class LibRoutines : public Setup40Host {
 protected:
  PQVUIDATA Record(const char* model = kModel4100) {
    Make(model, model);
    PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
    EXPECT_NE(r, nullptr);
    return r;
  }
};

// A caller's devmode as bytes: its public size, its private size, and a
// guard pattern behind both that nothing may touch.
struct CallerDevmode {
  std::vector<BYTE> bytes;
  DEVMODEW* dm() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
  // Clears the public and private parts and then writes the four header fields. These end at byte
  // 72, so a devmode with a smaller size still has 72 bytes that are not guard.
  CallerDevmode(WORD size, WORD extra, WORD spec) : bytes(2000, 0xA5) {
    std::memset(bytes.data(), 0, size + extra);
    dm()->dmSize = size;
    dm()->dmDriverExtra = extra;
    dm()->dmSpecVersion = spec;
    // An arbitrary mark, checked later to show that a conversion keeps the caller's driver
    // version.
    dm()->dmDriverVersion = 0x77;
  }
  // Searches backwards from the end, so it gives how far writing reached, not how many bytes
  // changed. A written 0xA5 at the very end would count as guard.
  size_t Touched() const {  // the last byte not of the guard, + 1
    size_t n = bytes.size();
    while (n > 0 && bytes[n - 1] == 0xA5) --n;
    return n;
  }
};

// The sizes 188, 212 and 220 decide the version by themselves, and the 0x111 in the field is
// ignored. For other sizes the field is returned as it stands: 0x30A for 156, and 0 for 1316. A
// null devmode gives 0.
TEST_F(LibRoutines, DevmodeVersionBySize) {
  struct Case {
    WORD size, spec, expected;
  } cases[] = {{188, 0x111, 0x320}, {212, 0x111, 0x400}, {220, 0x111, 0x401}, {156, 0x30A, 0x30A}, {1316, 0, 0}};
  for (const Case& c : cases) {
    CallerDevmode d(c.size, 0, c.spec);
    EXPECT_EQ(CheckDevmodeVersion(d.dm()), c.expected) << c.size;
  }
  EXPECT_EQ(CheckDevmodeVersion(nullptr), 0);
}

// The result is the number of bytes filled, public plus private: 220 + 100 = 320, with the private
// part cut short. A devmode whose version is 0, or whose size is just 60, is refused with -1.
TEST_F(LibRoutines, ConvertDevmodeKeepsTheDestinationsLayout) {
  PQVUIDATA r = Record();
  ASSERT_NE(r, nullptr);
  const QVDEVMODE40& ours = *r->pDevmode;
  struct Case {
    WORD size, extra, spec;
    LONG copied;
  } cases[] = {{188, 0, 0x320, 188}, {220, 1096, 0x401, 1316}, {220, 100, 0x401, 320}, {156, 0, 0x30A, 156},
               {156, 0, 0, -1}, {60, 0, 0x100, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    CallerDevmode d(c.size, c.extra, c.spec);
    EXPECT_EQ(ConvertDevmode(&ours.dm, d.dm()), c.copied);
    if (c.copied < 0) {
      // A refused devmode must not have grown. For size 60 the constructor's header already
      // reaches byte 72, so that is the expected end.
      EXPECT_EQ(d.Touched(), static_cast<size_t>(c.size < 72 ? 72 : c.size));  // the header as it was given
      continue;
    }
    EXPECT_EQ(d.Touched(), static_cast<size_t>(c.size + c.extra));
    // Size, private size and both versions describe the caller's buffer, so they must survive the
    // copy; taking ours would claim room the caller may not have.
    EXPECT_EQ(d.dm()->dmSize, c.size);
    EXPECT_EQ(d.dm()->dmDriverExtra, c.extra);
    EXPECT_EQ(d.dm()->dmSpecVersion, c.spec);
    EXPECT_EQ(d.dm()->dmDriverVersion, 0x77);
    EXPECT_EQ(d.dm()->dmCopies, ours.dm.dmCopies);
    // The private part starts at byte 220 in our devmode but right after the public part in the
    // caller's, so the two offsets differ when c.size is not 220. With no private bytes this
    // compares nothing.
    EXPECT_EQ(std::memcmp(d.bytes.data() + c.size, reinterpret_cast<const BYTE*>(&ours) + 220, c.extra), 0);
  }
  FreeUiData(r);
}

TEST_F(LibRoutines, ConvertDevmodeOutWritesNoMoreThanTheCallerHas) {
  PQVUIDATA r = Record();
  ASSERT_NE(r, nullptr);
  const QVDEVMODE40& ours = *r->pDevmode;
  // Without the caller's devmode: ours whole.
  CallerDevmode whole(0, 0, 0);
  // With no input devmode there is no limit to go by, so the output buffer must hold a full
  // QVDEVMODE40.
  EXPECT_TRUE(ConvertDevmodeOut(&ours, nullptr, whole.dm()));
  EXPECT_EQ(whole.Touched(), sizeof(QVDEVMODE40));
  EXPECT_EQ(std::memcmp(whole.bytes.data(), &ours, sizeof ours), 0);
  // The last case claims 2000 bytes and a version above ours: it gets our 1316 bytes (220 + 1096)
  // with our own sizes and version, not the larger ones it claimed. The first is held to its 156
  // bytes.
  struct Case {
    WORD size, extra, spec;
    size_t written;
    WORD outSize, outExtra, outSpec;
  } cases[] = {{156, 0, 0x30A, 156, 156, 0, 0x30A},
               {220, 1096, 0x401, 1316, 220, 1096, 0x401},
               {400, 2000 - 400, 0x500, 1316, 220, 1096, 0x401}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    CallerDevmode in(c.size, c.extra, c.spec);
    // Starts without a private size or version, so those checked below must have been written by
    // the conversion.
    CallerDevmode out(c.size, 0, 0);
    EXPECT_TRUE(ConvertDevmodeOut(&ours, in.dm(), out.dm()));
    EXPECT_EQ(out.Touched(), c.written);
    EXPECT_EQ(out.dm()->dmSize, c.outSize);
    EXPECT_EQ(out.dm()->dmDriverExtra, c.outExtra);
    EXPECT_EQ(out.dm()->dmSpecVersion, c.outSpec);
  }
  FreeUiData(r);
}

TEST_F(LibRoutines, SmallHelpers) {
  // Among these are the user size, 256, and the C10 envelope, 20; both come up again in the poor
  // devmode cases.
  for (WORD id : {WORD(256), WORD(37), WORD(20), WORD(27), WORD(28), WORD(517), WORD(43)}) EXPECT_FALSE(QVIsDuplexPaper(id));
  for (WORD id : {WORD(9), WORD(1), WORD(8)}) EXPECT_TRUE(QVIsDuplexPaper(id));
  // The result is the root of the product, rounded down: 3 * 12 = 36 gives 6, and 2 * 1 gives 1.
  // The product is held in 32 bits: 65535 * 65535 still fits, while 65536 * 65536 wraps to 0 and
  // so does the root.
  struct Root {
    DWORD a, b, r;
  } roots[] = {{3, 12, 6}, {2, 1, 1}, {0, 5, 0}, {100, 100, 100}, {65535, 65535, 65535}, {65536, 65536, 0}, {10, 10, 10}};
  for (const Root& c : roots) EXPECT_EQ(GetSQRT(c.a, c.b), c.r) << c.a << " " << c.b;
}

TEST_F(LibRoutines, ModelLookups) {
  PQVUIDATA r = Record(kModelT2200);
  ASSERT_NE(r, nullptr);
  // A copy, so the qualities tried below do not disturb the record.
  QVDEVMODE40 dm = *r->pDevmode;
  struct Res {
    SHORT quality;
    WORD dpi;
  } res[] = {{-3, 300}, {-4, 600}, {-2, 0xFFFF}, {600, 0xFFFF}};
  // The named qualities -3 and -4 give a resolution. The other two give 0xFFFF, even 600, so a
  // resolution written as a plain number is not recognised.
  for (const Res& c : res) {
    dm.dm.dmPrintQuality = c.quality;
    EXPECT_EQ(QVGetResolution(r->pModel, &dm), c.dpi) << c.quality;
  }
  // Sources of the standard list and the optional one; the output trays.
  EXPECT_EQ(TrayIdToNamestringId(r->pModel, 1), 105);
  EXPECT_EQ(TrayIdToNamestringId(r->pModel, 3), 110);
  EXPECT_EQ(TrayIdToNamestringId(r->pModel, 2), 111);
  // An unknown tray id gives 0, for sources here and for output trays below.
  EXPECT_EQ(TrayIdToNamestringId(r->pModel, 4), 0);
  EXPECT_EQ(QVGetOutputTrayStringID(r->pModel, 1), 130);
  EXPECT_EQ(QVGetOutputTrayStringID(r->pModel, 2), 131);
  EXPECT_EQ(QVGetOutputTrayStringID(r->pModel, 3), 0);
  // Automatic selection once three sources are there.
  QVDEVPROPERTY prop = *r->pProperty;
  // Removes the optional sources, so that the standard list alone has to account for the three.
  prop.optSourceCount = 0;
  EXPECT_EQ(GetDefaultPaperSource(&prop, r->pModel), QV40_SOURCE_AUTO);  // three standard sources
  WCHAR name[33] = {};
  EXPECT_TRUE(QVGetQSM2Name(9, r->pForms, name));
  EXPECT_EQ(std::u16string(name), u"A4");
  // An id missing from the form table fails, and so does a missing table on the next line.
  EXPECT_FALSE(QVGetQSM2Name(999, r->pForms, name));
  EXPECT_FALSE(QVGetQSM2Name(9, nullptr, name));
  // Without the automatic source in the standard list: the model's default.
  r->pModel->wStdSrcCount = 1;
  prop.optSourceCount = 2;
  EXPECT_EQ(GetDefaultPaperSource(&prop, r->pModel), r->pModel->wDefSource);
  FreeUiData(r);
}

TEST_F(LibRoutines, DriverQueriesAndPrinterData) {
  Make(kModel4100, kModel4100);
  WCHAR name[32] = {}, config[MAX_PATH] = {};
  EXPECT_TRUE(QVGetDriverInfo(printer_, name));
  EXPECT_EQ(std::u16string(name), Wide(kModel4100));
  EXPECT_TRUE(QVGetDriverConfig(printer_, config));
  EXPECT_EQ(std::u16string(config), Wide(std::string(std::getenv("KRT_DRIVER_DIR")) + "/setup40.dll"));
  PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DEVICE);
  ASSERT_NE(r, nullptr);
  // Changes one value first, so that the bytes read back below must include a change made after
  // the record was filled.
  r->pProperty->panelValues[0] = 3;
  EXPECT_TRUE(QVSetPrinterData(printer_, r->pProperty));
  std::vector<BYTE> stored = Value(QV40_REG_PROPERTY);
  ASSERT_EQ(stored.size(), sizeof(QVDEVPROPERTY));
  EXPECT_EQ(std::memcmp(stored.data(), r->pProperty, sizeof(QVDEVPROPERTY)), 0);
  EXPECT_TRUE(QVCheckPermission(printer_));
  // Released before Make is called again, since the record was filled from the printer that Make
  // is about to replace.
  FreeUiData(r);
  // A user's handle may not write the printer's data.
  Make(kModel4100, kModel4100, false);
  EXPECT_FALSE(QVCheckPermission(printer_));
  // A driver name of 32 characters does not fit.
  Make("Long driver", "ZARVO KRT-4100 Advanced and more");
  // The buffer has 32 characters including the terminator, so 31 is the longest name that fits.
  EXPECT_FALSE(QVGetDriverInfo(printer_, name));
}

TEST_F(LibRoutines, ThrowMessageInBothLanguages) {
  struct Case {
    BOOL localised;
    std::u16string title, text;
  } cases[] = {{FALSE, u"WARNING!", u"Invalid number of copies."},
               {TRUE, u"\u00A1CUIDADO!", u"N\u00FAmero de copias no v\u00E1lido."}};
  for (const Case& c : cases) {
    KrtUiReset();
    // Set after the reset; the scripted button is what ThrowMessage has to return.
    KrtSetScript({krtui::Answer(IDYES)});
    EXPECT_EQ(ThrowMessage(nullptr, c.localised, QV_MSG_TITLE_WARNING, 9001, MB_YESNO | MB_ICONEXCLAMATION), IDYES);
    auto boxes = KrtUiEventsOf(KrtEventKind::MessageBox);
    // An ASSERT, because the next lines index the first box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, c.title);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION));
  }
  // A text that cannot be loaded shows nothing.
  KrtUiReset();
  // The title is a valid one, so the missing text by itself is enough to give -1 and no box.
  EXPECT_EQ(ThrowMessage(nullptr, FALSE, QV_MSG_TITLE_WARNING, 9999, MB_OK), -1);
  EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::MessageBox).empty());
}

// One finding only, in the order long paper, duplex, two-up.
TEST_F(LibRoutines, PoorDevmodeReportsTheFirstFinding) {
  PQVUIDATA r = Record();
  ASSERT_NE(r, nullptr);
  // Each case changes the record in place, so it starts again from this copy and from the model
  // flags saved below.
  const QVDEVMODE40 base = *r->pDevmode;
  const BYTE modelFlags = r->pModel->bFlagsB;
  // The user form's length is what makes a paper long, so each case writes its own length into
  // this entry.
  QVFORMENTRY40* user = nullptr;
  for (WORD k = 0; k < r->pForms->wCount; ++k)
    if (r->pForms->Entry[k].wFormId == QV40_FORM_USER) user = &r->pForms->Entry[k];
  ASSERT_NE(user, nullptr);
  // Long begins at 4318; 4317 does not count. The first case also has duplex on a user size but
  // reports just the long paper. On A4 with plain paper, duplex ends the check with no finding,
  // even though the layout flags after it would give one without duplex.
  struct Case {
    const char* what;
    bool longPaperModel;
    SHORT paper, source, quality;
    DWORD userLength;
    WORD layout, kind, media;
    BOOL poor;
    WORD flags;
  } cases[] = {
      {"long user paper, 600 dpi, duplex", true, 256, 7, -4, 4318, QV40L_DUPLEX, 1, 0, TRUE, QV_POOR_LONG_PAPER},
      {"long paper from the manual feed at 300 dpi", true, 256, 3, -3, 4318, 0, 1, 0, FALSE, 0},
      {"long paper on a model without the flag", false, 256, 7, -4, 4318, 0, 1, 0, FALSE, 0},
      {"just short of long", true, 256, 7, -4, 4317, 0, 1, 0, FALSE, 0},
      {"duplex on a user size", false, 256, 7, -4, 2970, QV40L_DUPLEX, 1, 0, TRUE, QV_POOR_DUPLEX},
      {"duplex on C10", false, 20, 7, -4, 2970, QV40L_DUPLEX, 1, 0, TRUE, QV_POOR_DUPLEX},
      {"duplex with a paper type", false, 9, 7, -4, 2970, QV40L_DUPLEX, 1, 1, TRUE, QV_POOR_DUPLEX},
      {"duplex on A4 ends the check", false, 9, 7, -4, 2970, QV40L_DUPLEX | QV40L_NUP, 2, 0, FALSE, 0},
      {"two-up", false, 9, 7, -4, 2970, QV40L_NUP, 2, 0, TRUE, QV_POOR_TWO_UP},
      {"four-up", false, 9, 7, -4, 2970, QV40L_NUP, 3, 0, FALSE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *r->pDevmode = base;
    // Bit 0x10 marks a model that the long paper check applies to. It is set or cleared for each
    // case, whatever the real model has.
    r->pModel->bFlagsB = static_cast<BYTE>(c.longPaperModel ? (modelFlags | 0x10) : (modelFlags & ~0x10));
    r->pDevmode->dm.dmPaperSize = c.paper;
    r->pDevmode->dm.dmDefaultSource = c.source;
    r->pDevmode->dm.dmPrintQuality = c.quality;
    // With zoom on, the output paper would be examined in place of dmPaperSize, so it has to be
    // off for these cases.
    r->pDevmode->featureFlags &= static_cast<WORD>(~QV40F_ZOOM);
    r->pDevmode->layoutFlags = c.layout;
    r->pDevmode->layoutKind = c.kind;
    r->pDevmode->mediaType = c.media;
    user->dwLength = c.userLength;
    // Starts with all bits set, so that a result of no finding must really write the 0.
    WORD flags = 0xFFFF;
    EXPECT_EQ(IsPoorDevmode(r, &flags), c.poor);
    EXPECT_EQ(flags, c.flags);
    // The flags pointer may be null; the answer must be the same without it.
    EXPECT_EQ(IsPoorDevmode(r, nullptr), c.poor);
  }
  // With zoom on, the paper printed is the zoom's output paper.
  *r->pDevmode = base;
  r->pDevmode->dm.dmPaperSize = 9;
  r->pDevmode->featureFlags |= QV40F_ZOOM;
  // The document paper, A4, may be duplexed but the output paper, 20, may not, so a finding proves
  // that the output paper was the one looked at.
  r->pDevmode->zoomPaperId = 20;
  r->pDevmode->layoutFlags = QV40L_DUPLEX;
  r->pDevmode->mediaType = 0;
  EXPECT_TRUE(IsPoorDevmode(r, nullptr));
  FreeUiData(r);
}

TEST_F(LibRoutines, TentativeChangeKeepsOrDropsTheCopy) {
  PQVUIDATA r = Record();
  ASSERT_NE(r, nullptr);
  PQVDEVMODE40 kept = r->pDevmode;
  PQVFORMBASE40 keptForms = r->pForms;
  const SHORT copies = kept->dm.dmCopies;
  // FALSE has to come first. Keeping the copy changes the originals for good, so a later dropped
  // round would still find 42 copies and the width 1234.
  for (BOOL keep : {FALSE, TRUE}) {
    PQVDEVMODE40 dm = nullptr;
    PQVFORMBASE40 forms = nullptr;
    ASSERT_TRUE(BackupPrivateData(r, &dm, &forms));
    EXPECT_NE(dm, kept);
    // During the change the record works on the copy, and the original waits in pSavedDevmode.
    EXPECT_EQ(r->pDevmode, dm);
    EXPECT_EQ(r->pSavedDevmode, kept);
    // The 2 is the WORD count in front of the entries, so the whole form table is compared.
    EXPECT_EQ(std::memcmp(forms, keptForms, 2 + keptForms->wCount * sizeof(QVFORMENTRY40)), 0);
    dm->dm.dmCopies = 42;
    forms->Entry[0].dwWidth = 1234;
    RestorePrivateData(r, &dm, &forms, keep);
    // Restoring also points the caller's two variables back at the originals, so neither is left
    // pointing at a copy.
    EXPECT_EQ(dm, kept);
    EXPECT_EQ(forms, keptForms);
    EXPECT_EQ(r->pDevmode, kept);
    EXPECT_EQ(r->pSavedDevmode, nullptr);
    EXPECT_EQ(kept->dm.dmCopies, keep ? 42 : copies);
    EXPECT_EQ(keptForms->Entry[0].dwWidth == 1234, keep == TRUE);
  }
  // A heap that cannot give both copies changes nothing.
  for (LONG n : {1, 2}) {
    // Makes the first allocation fail, then the second. In the second round one copy already
    // exists and must be released, which ExpectNothingLeft confirms at the end.
    KrtHeapFailAfter(n);
    PQVDEVMODE40 dm = nullptr;
    EXPECT_FALSE(BackupPrivateData(r, &dm, nullptr));
    // Turns the failures off again before anything else needs the heap.
    KrtHeapFailAfter(0);
    EXPECT_EQ(r->pDevmode, kept);
    EXPECT_EQ(r->pSavedDevmode, nullptr);
    EXPECT_EQ(dm, nullptr);
  }
  FreeUiData(r);
  ExpectNothingLeft();
}

}  // namespace

namespace {

// The settings DLL carries the model data the settings read, its own texts
// and its page templates in both languages, not the graphics DLL's glyph
// tables.
TEST(Setup40Resources, CarriesWhatTheSettingsRead) {
  HMODULE m = QVModule40();
  for (WORD type : {513, 514, 515, 519, 520, 523, 524}) {
    bool any = false;
    // The ids in use differ from type to type, so one hit among these is enough to show that the
    // type is present.
    for (WORD id : {1, 2, 12, 1025, 1026}) any = any || FindResourceW(m, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
    EXPECT_TRUE(any) << type;
  }
  for (WORD id : {1, 2, 3, 10, 12}) {
    EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(521)), nullptr);
    EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(522)), nullptr);
  }
  // Pages are children: the version box (a popup of both languages) holds them here.
  HWND frame = CreateDialogParamW(m, MAKEINTRESOURCEW(2999), nullptr, nullptr, 0);
  ASSERT_NE(frame, nullptr);
  EXPECT_NE(GetDlgItem(frame, 29901), nullptr);
  // The second language has the same pages 1000 higher: page 1004 is also 2004. Both templates
  // must hold the same marker controls.
  for (WORD page = 1000; page <= 1011; ++page)
    for (WORD id : {page, static_cast<WORD>(page + 1000)}) {
      SCOPED_TRACE(id);
      HWND dlg = CreateDialogParamW(m, MAKEINTRESOURCEW(id), frame, nullptr, 0);
      ASSERT_NE(dlg, nullptr);
      EXPECT_NE(GetDlgItem(dlg, 10001), nullptr);
      const bool document = page >= 1004 && page != 1003;
      // Control 10003 is on the pages from 1004 up and must be missing from the earlier ones;
      // 10000 is on those pages and also on 1002.
      EXPECT_EQ(GetDlgItem(dlg, 10003) != nullptr, document);
      EXPECT_EQ(GetDlgItem(dlg, 10000) != nullptr, document || page == 1002);
      // Destroyed at once, so the frame holds one page at a time.
      DestroyWindow(dlg);
    }
  DestroyWindow(frame);
  WCHAR text[64] = {};
  EXPECT_GT(QVLoadComString(m, 100, text, 64), 0);
  EXPECT_GT(QVLoadString(m, 8001, text, 64, TRUE), 0);
  // The second number is padded to two digits, so 4 and 5 would print as 4.05d.
  EXPECT_EQ(std::u16string(text), u"Version %u.%.2ud");
  EXPECT_GT(QVLoadString(m, 8001, text, 64, FALSE), 0);
}

}  // namespace
