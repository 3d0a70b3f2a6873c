// The user-mode driver module as the spooler meets it: loaded by name from
// the driver directory, fed a driver's stream one spooler write at a time,
// its output collected. No record reaches the output; what each record
// asks for is there instead; a record that is wrong fails the job.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/base/statefile.h"
#include "platform/outside/umhelp32/umhelp32.h"

namespace {

std::string Rec(uint32_t code, uint32_t value, const std::string& data = "") {
  std::string r = QV_UMPD_TAG;
  for (uint32_t v : {code, value})
    for (int k = 0; k < 4; ++k) r += static_cast<char>((v >> (8 * k)) & 0xFF);
  return r + data;
}
const std::string kSetup = Rec(20, 0), kEnd = Rec(30, 0);
const std::string kEject = "\x1d" "2coO\x0c";

// Page k's drawing, told apart by its text.
std::string Page(int k) { return "\x1d" + std::to_string(k) + ";0loE\x1dpage" + std::to_string(k) + "X"; }

struct Result {
  bool ok = false;
  std::string out, why;
};

BOOL Collect(void* ctx, const BYTE* bytes, DWORD count) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(bytes), count);
  return TRUE;
}

class UmpdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dll_ = LoadLibraryA("umhelp32.dll");
    ASSERT_NE(dll_, nullptr);
    start_ = reinterpret_cast<PFN_UmpdStartDoc>(GetProcAddress(dll_, "UmpdStartDoc"));
    write_ = reinterpret_cast<PFN_UmpdWritePrinter>(GetProcAddress(dll_, "UmpdWritePrinter"));
    end_ = reinterpret_cast<PFN_UmpdEndDoc>(GetProcAddress(dll_, "UmpdEndDoc"));
    abort_ = reinterpret_cast<PFN_UmpdAbortDoc>(GetProcAddress(dll_, "UmpdAbortDoc"));
    ASSERT_TRUE(start_ && write_ && end_ && abort_);
    work_ = KrtStateDir("spool");
    forms_ = KrtStateDir("umpdforms");
    ASSERT_TRUE(KrtMakeStateDirs(forms_));
  }
  void TearDown() override { FreeLibrary(dll_); }

  // Each string one spooler write; with `cut`, every write of printer data
  // is split into writes of at most that many bytes, as a spooler taking
  // short writes makes the channel write the rest again (a record is
  // always a write of its own: the driver flushes around it).
  Result Run(const std::vector<std::string>& writes, size_t cut = 0) {
    Result r;
    UMPD_SINK sink{&r.out, Collect};
    char why[512] = {};
    UMPD_JOB* job = start_(&sink, work_.c_str(), devmode_.empty() ? nullptr : devmode_.data(),
                           static_cast<DWORD>(devmode_.size()), why, sizeof why);
    EXPECT_NE(job, nullptr) << why;
    if (job == nullptr) return r;
    for (const std::string& w : writes) {
      const bool record = w.rfind(QV_UMPD_TAG, 0) == 0;
      const size_t step = cut && !record ? cut : (w.empty() ? 1 : w.size());
      for (size_t at = 0; at < w.size(); at += step) {
        const std::string part = w.substr(at, step);
        if (!write_(job, reinterpret_cast<const BYTE*>(part.data()), static_cast<DWORD>(part.size()), why,
                    sizeof why)) {
          r.why = why;
          abort_(job);
          return r;
        }
      }
    }
    r.ok = end_(job, why, sizeof why) != FALSE;
    r.why = why;
    return r;
  }

  // The spool folder holds no work file of the module's after a job.
  void ExpectNoWorkFiles() {
    std::vector<BYTE> none;
    const std::string listing = work_;
    int found = 0;
    if (DIR* d = opendir(listing.c_str())) {
      while (dirent* e = readdir(d)) found += std::string(e->d_name).rfind("umhelp32", 0) == 0;
      closedir(d);
    }
    EXPECT_EQ(found, 0) << "a work file was left in " << work_;
  }

  HMODULE dll_ = nullptr;
  PFN_UmpdStartDoc start_ = nullptr;
  PFN_UmpdWritePrinter write_ = nullptr;
  PFN_UmpdEndDoc end_ = nullptr;
  PFN_UmpdAbortDoc abort_ = nullptr;
  std::string work_, forms_;
  std::vector<BYTE> devmode_;  // the job's settings Run gives the module, none when empty
};

// The job's settings as the NT 4.0 driver's devmode holds them (1316
// bytes, its private mark at byte 1188): the copy count, and a form created
// into the printer (overlay on, kind 2, creation kind 1) when asked.
std::vector<BYTE> Devmode(int copies, bool intoPrinter) {
  std::vector<BYTE> dm(1316, 0);
  const auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) dm[at + k] = static_cast<BYTE>(v >> (8 * k));
  };
  put(68, 220, 2);
  put(70, 1096, 2);
  put(86, static_cast<uint32_t>(copies), 2);
  put(1188, 123456789, 4);
  if (intoPrinter) {
    put(352, 1, 4);
    put(360, 2, 2);
    put(362, 1, 2);
  }
  return dm;
}

}  // namespace

namespace {

// A driver's job: its start, each page (set-up, record 20, drawing, the
// eject when the page fills its sheet, record 30), the document's end
// records and the job end; each piece one write, as the driver flushes.
struct Job {
  std::vector<std::string> writes{"START"};
  Job& Add(const std::string& w) {
    writes.push_back(w);
    return *this;
  }
  Job& P(int k, bool eject) {
    Add("\x1d" "1cmE").Add(kSetup).Add(Page(k) + (eject ? kEject : ""));
    return Add(kEnd);
  }
  std::vector<std::string> Done(const std::vector<std::string>& atEnd = {}) {
    for (const std::string& w : atEnd) writes.push_back(w);
    writes.push_back("END");
    return writes;
  }
};

const std::string kShort = "\x1d" "1cmE";
std::string Sheet(const std::vector<int>& pages, const std::string& eject = kEject) {
  std::string s;
  for (size_t i = 0; i < pages.size(); ++i) s += kShort + Page(pages[i]) + (i + 1 == pages.size() ? eject : "");
  return s;
}

TEST_F(UmpdTest, RecordsLeaveTheStreamAndAnUnfinishedSheetIsEjected) {
  struct Case {
    const char* what;
    std::vector<std::string> writes;
    std::string out;
  } cases[] = {
      {"pages that eject their sheets", Job().P(1, true).P(2, true).Done(),
       "START" + Sheet({1}) + Sheet({2}) + "END"},
      // Two pages to a sheet, three pages: the last sheet gets its eject
      // before the job end, with the job's copy count.
      {"a half-filled last sheet", Job().P(1, false).P(2, true).P(3, false).Done(),
       "START" + Sheet({1, 2}) + kShort + Page(3) + kEject + "END"},
      // A reset starts a new sheet: the one under way is ejected first.
      {"a reset mid-sheet", Job().P(1, false).Add(Rec(40, 0)).P(2, true).Done(),
       "START" + kShort + Page(1) + "\x1d" "1coO\x0c" + Sheet({2}) + "END"},
      {"no page at all", Job().Done(), "STARTEND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t cut : {size_t{0}, size_t{3}}) {
      const Result r = Run(c.writes, cut);
      ASSERT_TRUE(r.ok) << r.why;
      EXPECT_EQ(r.out, c.out) << "writes cut to " << cut << " bytes";
      EXPECT_EQ(r.out.find("begin "), std::string::npos);
    }
  }
}

// A booklet sheet holds four pages, two to a side: its first side the
// first and fourth page, its second side the second and third. The driver
// ejects after the third and the fourth; a sheet the document leaves
// unfinished is ejected here, its first side before its second.
TEST_F(UmpdTest, BookletSheetsComeOutSideBySide) {
  auto booklet = [](int pages) {
    Job j;
    j.Add(Rec(10, 12));
    for (int k = 1; k <= pages; ++k) j.P(k, k % 4 == 0 || k % 4 == 3);
    // The document end ejects a sheet left with two pages.
    return j.Done(pages % 4 == 2 ? std::vector<std::string>{kEject, Rec(50, 0)} : std::vector<std::string>{Rec(50, 0)});
  };
  const std::string side14 = kShort + Page(1) + kShort + Page(4) + kEject;
  const std::string side23 = kShort + Page(2) + kShort + Page(3) + kEject;
  struct Case {
    int pages;
    std::string out;
  } cases[] = {
      {4, "START" + side14 + side23 + "END"},
      {8, "START" + side14 + side23 + kShort + Page(5) + kShort + Page(8) + kEject + kShort + Page(6) + kShort +
              Page(7) + kEject + "END"},
      // Before the job's first eject the copy count is 1.
      {1, "START" + kShort + Page(1) + "\x1d" "1coO\x0c" "END"},
      // The driver's own eject of a sheet left with two pages gives the
      // copy count of the first side's.
      {2, "START" + kShort + Page(1) + kEject + kShort + Page(2) + kEject + "END"},
      {3, "START" + kShort + Page(1) + kEject + side23 + "END"},
      {6, "START" + side14 + side23 + kShort + Page(5) + kEject + kShort + Page(6) + kEject + "END"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pages) + " pages");
    const Result r = Run(booklet(c.pages));
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.out, c.out);
    ExpectNoWorkFiles();
  }
}

// A printed form: defined as the job's macro at each full page set-up and
// executed where the driver places it; inline where the printer has no
// room for it. Of a ".GVY" form only the commands after its header go out.
TEST_F(UmpdTest, ThePrintedFormIsDefinedOnceAndPlacedOnEveryPage) {
  const std::string gvx = forms_ + "/F.GVX", gvy = forms_ + "/F.GVY";
  ASSERT_TRUE(KrtWriteStateFile(gvx, "\x1d" "FORM", 5));
  ASSERT_TRUE(KrtWriteStateFile(gvy, std::string("\x08\0\0\0HEAD\x1d" "FORM", 13).data(), 13));
  for (const std::string& form : {gvx, gvy}) {
    SCOPED_TRACE(form);
    for (bool noRoom : {false, true}) {
      Job j;
      j.Add(Rec(100, 101, form + std::string(1, '\0')));
      if (noRoom) j.Add(Rec(100, 102));
      j.Add("SETUP").Add(kSetup).Add(Rec(100, 105)).Add(Rec(100, 106)).Add(Page(1) + kEject).Add(kEnd);
      j.Add(kShort).Add(kSetup).Add(Rec(100, 106)).Add(Page(2) + kEject).Add(kEnd);
      const Result r = Run(j.Done());
      ASSERT_TRUE(r.ok) << r.why;
      const std::string define = noRoom ? "" : "\x1d" "0bmM\x1d" "FORM\x1d" "emM";
      const std::string place = noRoom ? "\x1d" "FORM" : "\x1d" "0;0smM";
      EXPECT_EQ(r.out, "STARTSETUP" + define + place + Page(1) + kEject + kShort + place + Page(2) + kEject + "END")
          << "no room: " << noRoom;
    }
  }
}

// A form created into its file: the job's first page from its set-up to
// its end is the form, written whole over the file; nothing reaches the
// printer. A ".GVY" form keeps its header.
TEST_F(UmpdTest, AFormIsCreatedFromTheJobsFirstPage) {
  const std::string gvx = forms_ + "/NEW.GVX", gvy = forms_ + "/NEW.GVY";
  ASSERT_TRUE(KrtWriteStateFile(gvx, "OLD", 3));
  ASSERT_TRUE(KrtWriteStateFile(gvy, std::string("\x06\0\0\0HHOLD", 9).data(), 9));
  for (const std::string& form : {gvx, gvy}) {
    SCOPED_TRACE(form);
    Job j;
    j.writes.clear();
    j.Add(Rec(100, 101, form + std::string(1, '\0'))).Add(Rec(100, 103)).Add("SETUP").Add(kSetup).Add(Page(1));
    j.Add(Rec(100, 104)).Add(kShort).Add(kSetup).Add(Page(2)).Add(Rec(100, 104));
    j.Add(Rec(50, 0)).Add(Rec(100, 104));
    const Result r = Run(j.writes);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.out, "");
    std::ifstream f(form, std::ios::binary);
    const std::string made((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(made, (form == gvy ? std::string("\x06\0\0\0HH", 6) : std::string()) + "SETUP" + Page(1));
  }
  // A form whose page never ends leaves the file as it was.
  const Result cut = Run({Rec(100, 101, gvx + std::string(1, '\0')), Rec(100, 103), "SETUP", kSetup, Page(1)});
  EXPECT_FALSE(cut.ok);
  EXPECT_NE(cut.why.find("has no end"), std::string::npos) << cut.why;
  std::ifstream f(gvx, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), {}), "SETUP" + Page(1));
}

// A record the module does not know, or a damaged one, fails the job with a
// message that says which and where; it never reaches the output.
TEST_F(UmpdTest, AWrongRecordFailsTheJob) {
  struct Case {
    const char* what;
    std::vector<std::string> writes;
    const char* says;
  } cases[] = {
      {"unknown code", {"START", Rec(7, 0), "END"}, "unknown record 7/0 at byte 5"},
      {"booklet option out of range", {Rec(10, 20)}, "unknown record 10/20 at byte 0"},
      {"page record with a value", {"X", Rec(30, 1)}, "unknown record 30/1 at byte 1"},
      {"overlay value out of range", {Rec(100, 107)}, "unknown record 100/107"},
      {"form placed without a form", {Rec(100, 106)}, "names no form"},
      {"form that cannot be read", {Rec(100, 101, "/nonexistent/F.GVX" + std::string(1, '\0')), Rec(100, 105)},
       "overlay form /nonexistent/F.GVX: cannot be read: No such file"},
      {"form created outside the state folder", {Rec(100, 101, "/tmp/F.GVX" + std::string(1, '\0')), Rec(100, 103)},
       "form file /tmp/F.GVX to create at byte 25 of the driver's stream lies outside the state folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = Run(c.writes);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.why.find(c.says), std::string::npos) << r.why;
    EXPECT_EQ(r.why.rfind("umhelp32: ", 0), 0u) << r.why;
    EXPECT_EQ(r.out.find("begin "), std::string::npos);
  }
}

// A record is a write of its own that holds one whole record and nothing
// else; every other write is the printer's data, passed on as it is, even
// when it starts like a record: printed text reading "begin ", a record
// cut short or run on, a form name without its end or with bytes after it.
TEST_F(UmpdTest, AWriteThatIsNotOneWholeRecordIsPrinterData) {
  const std::string name = forms_ + "/F.GVX";
  const std::string cases[] = {
      "begin begin begin ",
      "begin ",
      Rec(20, 0).substr(0, 10),
      Rec(20, 0) + "X",
      Rec(30, 0) + Rec(20, 0),
      Rec(7, 0) + "text",
      Rec(100, 101),
      Rec(100, 101, std::string(300, 'a')),
      Rec(100, 101, std::string(300, 'a') + std::string(1, '\0')),
      Rec(100, 101, name + std::string(1, '\0') + "X"),
      Rec(100, 101, "A" + std::string(1, '\0') + "B" + std::string(1, '\0')),
  };
  for (const std::string& data : cases) {
    SCOPED_TRACE(::testing::PrintToString(data));
    const Result r = Run(Job().Add(kShort).Add(kSetup).Add(data).Add(Page(1) + kEject).Add(kEnd).Done());
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.out, "START" + kShort + data + Page(1) + kEject + "END");
  }
}

// A form file that is no plain file fails the job at once, printed or
// read for its header while a form is created, and the message names what
// it is: a FIFO must not hold the job, a device not feed it without end.
TEST_F(UmpdTest, AFormThatIsNoPlainFileFailsTheJobNamingWhatItIs) {
  const std::string fifo = forms_ + "/PIPE.GVY", folder = forms_ + "/DIR.GVY", link = forms_ + "/LINK.GVY";
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(KrtMakeStateDirs(folder));
  ::unlink(link.c_str());
  ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
  // Printed (100/105), and read for its header to create (100/103): a
  // name that is no form file's is refused before that.
  const struct {
    std::string path;
    const char* says;
    std::vector<uint32_t> records;
  } cases[] = {
      {fifo, "is a named pipe", {105, 103}},
      {"/dev/zero", "is a character device", {105}},
      {folder, "is a folder", {105, 103}},
      {link, "is a symbolic link", {105, 103}},
  };
  for (const auto& c : cases) {
    for (uint32_t value : c.records) {
      SCOPED_TRACE(c.path + " with record 100/" + std::to_string(value));
      const Result r = Run({Rec(100, 101, c.path + std::string(1, '\0')), Rec(100, value)});
      EXPECT_FALSE(r.ok);
      EXPECT_NE(r.why.find(c.path + ": " + c.says), std::string::npos) << r.why;
    }
  }
}

// A sheet eject the module adds carries the job's copy count from its
// settings, where the driver's stream has no eject to take it from yet: a
// two-up job of one page, a one-page booklet, a reset before the first
// sheet is full. Without settings the count is 1.
TEST_F(UmpdTest, AnEjectTheModuleAddsCarriesTheJobsCopies) {
  struct Case {
    const char* what;
    std::vector<std::string> writes;
    std::string before, after;  // around the added eject
  } cases[] = {
      {"a two-up job of one page", Job().P(1, false).Done(), "START" + kShort + Page(1), "END"},
      {"a booklet of one page", Job().Add(Rec(10, 12)).P(1, false).Done({Rec(50, 0)}), "START" + kShort + Page(1),
       "END"},
      {"a reset mid-sheet", Job().P(1, false).Add(Rec(40, 0)).Add(kShort).Add(kSetup).Add(Page(2)).Done(),
       "START" + kShort + Page(1), kShort + Page(2) + "END"},
  };
  for (const Case& c : cases) {
    for (int copies : {0, 1, 3}) {
      SCOPED_TRACE(std::string(c.what) + ", copies " + std::to_string(copies));
      if (copies) devmode_ = Devmode(copies, false);
      else devmode_.clear();
      const Result r = Run(c.writes);
      ASSERT_TRUE(r.ok) << r.why;
      EXPECT_EQ(r.out, c.before + "\x1d" + std::to_string(copies ? copies : 1) + "coO\x0c" + c.after);
    }
  }
}

// The settings are read only within their size: a record that ends inside
// its copy count gives the job one copy, one that ends right after it its
// count, and one short of the driver's size is no NT 4.0 record, so no form
// is created into the printer from it.
TEST_F(UmpdTest, SettingsAreReadWithinTheirSize) {
  const struct {
    size_t size;
    const char* copies;
  } cases[] = {{87, "1"}, {88, "3"}};
  for (const auto& c : cases) {
    devmode_ = Devmode(3, false);
    devmode_.resize(c.size);
    const Result r = Run(Job().P(1, false).Done());
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.out, "START" + kShort + Page(1) + "\x1d" + c.copies + "coO\x0c" + "END") << c.size;
  }
  devmode_ = Devmode(2, true);
  devmode_.pop_back();
  const Result r = Run(Job().P(1, true).writes);
  EXPECT_TRUE(r.ok) << "a record one byte short is taken for a form created into the printer: " << r.why;
}

// A form created into the printer is the job's first page: what reaches
// the printer is the job up to that page's job end, a job of its own; the
// pages after it, which the driver ends with a job end each, are not
// printed. A page that ends no sheet gets its eject; a form page that no
// job end follows fails the job.
TEST_F(UmpdTest, AFormCreatedIntoThePrinterIsTheJobsFirstPageOnly) {
  devmode_ = Devmode(2, true);
  for (const std::string& end : {std::string("\x1d" "rhE\x1b\x01@VKT \n\x1b\x01@VKT \n"),
                                std::string("\x1d" "rhE\x1d" "1pmE\x1bS\x1b\x1bSK")}) {
    SCOPED_TRACE(::testing::PrintToString(end));
    for (bool eject : {true, false}) {
      Job j;
      j.P(1, eject).Add(end).P(2, eject).Add(end).Add(end).Add(Rec(100, 104));
      for (size_t cut : {size_t{0}, size_t{3}}) {
        const Result r = Run(j.writes, cut);
        ASSERT_TRUE(r.ok) << r.why;
        EXPECT_EQ(r.out, "START" + kShort + Page(1) + (eject ? kEject : "\x1d" "2coO\x0c") + end)
            << "eject " << eject << ", writes cut to " << cut;
      }
    }
  }
  const Result cut = Run(Job().P(1, true).writes);
  EXPECT_FALSE(cut.ok);
  EXPECT_NE(cut.why.find("followed by no job end"), std::string::npos) << cut.why;
}

// A form leaves the printer's font as it found it: after the form is
// placed, the font selection, size and the rest the driver's own stream
// last sent go out again before the page's next text, but for what the
// driver sends again itself (the driver sends them only when they change,
// so the next page's text would come out in the form's font). What the
// form itself or the data of a data command holds is no part of the
// page's font; a command the driver's writes cut in two is.
TEST_F(UmpdTest, AFormLeavesThePrintersFontAsItFoundIt) {
  const std::string form = forms_ + "/BIG.GVX";
  const std::string big = "\x1d" "90;0ssF\x1d" "300hmF\x1d" "7;0pPFORM";
  ASSERT_TRUE(KrtWriteStateFile(form, big.data(), big.size()));
  const std::string ss = "\x1d" "80;0ssF\x1d" "0spF", hm = "\x1d" "117hmF", wm = "\x1d" "71wmF", pp = "\x1d" "70;0pP";
  const std::string select = ss + hm + wm + pp;
  // Glyph-cell data that reads like a font command.
  const std::string cell = "\x1d" "8;1;8;8;0db{I\x1d" "999hmF";
  const std::string at = "\x1d" "236X";
  for (bool noRoom : {false, true}) {
    SCOPED_TRACE(noRoom ? "the form inline" : "the form as macro");
    Job j;
    j.Add(Rec(100, 101, form + std::string(1, '\0')));
    if (noRoom) j.Add(Rec(100, 102));
    j.Add("SETUP").Add(kSetup).Add(Rec(100, 105)).Add(Rec(100, 106));
    j.Add(select.substr(0, 9)).Add(select.substr(9) + cell + at + "one" + kEject).Add(kEnd);
    j.Add(kShort).Add(kSetup).Add(Rec(100, 106)).Add(at + hm + "two" + kEject).Add(kEnd);
    j.Add(kShort).Add(kSetup).Add(Rec(100, 106)).Add(at + select + "three" + kEject).Add(kEnd);
    const Result r = Run(j.Done());
    ASSERT_TRUE(r.ok) << r.why;
    const std::string define = noRoom ? "" : "\x1d" "0bmM" + big + "\x1d" "emM";
    const std::string place = noRoom ? big : "\x1d" "0;0smM";
    // Before the page's first text the driver had sent no font to restore;
    // the third page selects its font afresh itself.
    EXPECT_EQ(r.out, "STARTSETUP" + define + place + select + cell + at + "one" + kEject + kShort + place + at + hm +
                         ss + wm + pp + "two" + kEject + kShort + place + at + select + "three" + kEject + "END");
  }
}

}  // namespace
