// krtprint as a user meets it: what it says on stderr and how it ends for
// settings the model cannot take, oversize papers, wrong command lines and
// page descriptions; and the page set-up of the jobs it writes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"

namespace {

const char* const kM1 = "ZARVO KRT-4100 Advanced";
const char* const kM2 = "ZARVO KRT-T2200 Advanced";
// What the demonstration says after it printed in raster graphics mode, its
// mode on rendr351 unless asked otherwise: its barcode lines print as glyphs.
const std::string kDemoRasterBarcodes =
    "krtprint: barcode text \"490123456789\" in \"ZARVO JAN-13\" printed as plain glyphs, not as a barcode: raster "
    "graphics mode draws every font as glyphs; vector graphics mode prints it as a barcode "
    "(--set graphics-mode=vector)\n"
    "krtprint: barcode text \"A1234B\" in \"ZARVO Code128\" printed as plain glyphs, not as a barcode: raster "
    "graphics mode draws every font as glyphs; vector graphics mode prints it as a barcode "
    "(--set graphics-mode=vector)\n";

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class KrtprintCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = KrtStateRoot() + "/cli_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()), 0);
  }
  // Runs krtprint with args in a state folder of its own (a fresh one
  // unless keepState); the exit status, with stderr in *err.
  int Run(const std::string& args, std::string* err, bool keepState = false) {
    const std::string state = dir_ + "/state";
    if (!keepState) std::system(("rm -rf '" + state + "'").c_str());
    // The Windows 95 road's windows and sections are named apart from
    // those of other tests running at the same time.
    const std::string ipc = "kpc" + std::to_string(getpid()) + "_" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string cmd = "cd '" + dir_ + "' && KRT_IPC_PREFIX='" + ipc + "' KRT_ROOT='" + state + "' '" +
                      KRTPRINT_PROGRAM + "' " + args + " 2> '" + dir_ + "/stderr.txt' > /dev/null";
    int rc = std::system(cmd.c_str());
    *err = Slurp(dir_ + "/stderr.txt");
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string File(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    return name;
  }
  std::string dir_;
};

struct Case {
  std::string args;
  int status;
  std::string stderrText;
};

}  // namespace

// Exposes Run to the table helper.
class KrtprintTable : public KrtprintCli {
 public:
  int RunPublic(const std::string& args, std::string* err) { return Run(args + " -o job.prn", err); }
};

namespace {
void RunCases(KrtprintTable* t, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(t->RunPublic(c.args, &err), c.status) << c.args;
    EXPECT_EQ(err, c.stderrText) << c.args;
  }
}
}  // namespace

// Each value a model cannot take is named with what the driver made of it;
// values that are no value at all are refused.
TEST_F(KrtprintTable, SettingsTheModelCannotTake) {
  for (const char* model : {kM1, kM2}) {
    const std::string m = model, p = std::string("--demo --printer '") + model + "' ";
    const std::string cantSource5 = "krtprint: source=5: the " + m + " cannot take source 5; printing with source=7 (Auto Selection)\n";
    const std::string cantHagaki = "krtprint: paper=513: the " + m +
                                   " cannot take Hagaki 100 x 148 mm; printing with paper=9 (A4 210 x 297 mm)\n";
    const std::string res150 = "krtprint: resolution=150: the " + m +
                               " prints at 600 or 300 dpi; printing with resolution=300 (300 dpi)\n";
    const std::string res1200 = "krtprint: resolution=1200: the " + m +
                                " prints at 600 or 300 dpi; printing with resolution=600 (600 dpi)\n";
    // A count the model cannot print is refused, not printed as one copy.
    const std::string copies = "krtprint: copies=1000: the " + m + " prints 1 to 999 copies\n";
    const std::string lower = m == kM1 ? "Lower Cassette" : "Lower Cassette2";
    const std::string notInstalled = "krtprint: source=2: the " + m + " cannot take " + lower +
                                     "; printing with source=7 (Auto Selection)\n";
    const std::vector<std::string> args = {
        p,                                    // the defaults: nothing to say
        p + "--set resolution=600 --set resolution=300 --set copies=999 --set source=1 --set paper=LG",
        p + "--set resolution=150",  p + "--set resolution=1200", p + "--set paper=513",
        p + "--set source=5",        p + "--set source=2",        p + "--set copies=1000",
        p + "--set paper=9999",      p + "--set paper=A6",        p + "--set resolution=high",
        p + "--set resolution=0",    p + "--set copies=0",        p + "--set copies=-2",
        p + "--set source=auto",     p + "--set orientation=up",  p + "--set colour=on",
        p + "--set paper",           p + "--set copeis=2",        p + "--set duplex=long",
        p + "--set paper=a4 --set paper=Legal",
    };
    const std::vector<std::pair<int, std::string>> expected = {
        {0, ""},
        {0, ""},
        {0, res150},
        {0, res1200},
        {0, cantHagaki},
        {0, cantSource5},
        {0, notInstalled},
        {2, copies},
        {2, "krtprint: no paper has the id 9999 (krtprint --help lists each model's papers)\n"},
        {2, "krtprint: bad value \"A6\" for paper (krtprint --help lists the values)\n"},
        {2, "krtprint: bad value \"high\" for resolution (krtprint --help lists the values)\n"},
        {2, "krtprint: bad value \"0\" for resolution (krtprint --help lists the values)\n"},
        {2, "krtprint: copies=0: the " + m + " prints 1 to 999 copies\n"},
        {2, "krtprint: copies=-2: the " + m + " prints 1 to 999 copies\n"},
        {2, "krtprint: bad value \"auto\" for source (krtprint --help lists the values)\n"},
        {2, "krtprint: bad value \"up\" for orientation (krtprint --help lists the values)\n"},
        {2, "krtprint: unknown setting \"colour\" (krtprint --help lists the settings)\n"},
        {2, "krtprint: --set wants FIELD=VALUE, not \"paper\"\n"},
        {2, "krtprint: unknown setting \"copeis\" (krtprint --help lists the settings)\n"},
        {2, "krtprint: --set duplex=long: duplex is a setting of the nt40 road (--road nt40), not of rendr351\n"},
        // A paper's short name in any case is the paper.
        {0, ""},
    };
    ASSERT_EQ(args.size(), expected.size());
    for (size_t i = 0; i < args.size(); ++i) {
      std::string err;
      EXPECT_EQ(RunPublic(args[i], &err), expected[i].first) << args[i];
      EXPECT_EQ(err, expected[i].second + (expected[i].first == 0 ? kDemoRasterBarcodes : "")) << args[i];
    }
  }
}

// The Windows 95 road takes the fields its job's framing carries (paper,
// orientation, source, resolution, copies), names what validation changed
// of those, and refuses the rest.
TEST_F(KrtprintTable, Win95RoadNamesItsOwnFields) {
  File("box.txt", "rect 100 100 500 500 fill=50\n");
  const std::string takes = ": the Windows 95 road takes only paper, orientation, source, resolution and copies\n";
  RunCases(this, {
                     {"--road win95 --set paper=513 --set resolution=150 box.txt", 0,
                      "krtprint: paper=513: the ZARVO KRT-4100 Advanced cannot take Hagaki 100 x 148 mm; printing "
                      "with paper=9 (A4 210 x 297 mm)\n"
                      "krtprint: resolution=150: the ZARVO KRT-4100 Advanced prints at 600 or 300 dpi; printing "
                      "with resolution=300 (300 dpi)\n"},
                     {"--road win95 --set paper=LT --set orientation=landscape --set copies=1000 box.txt", 2,
                      "krtprint: copies=1000: the ZARVO KRT-4100 Advanced prints 1 to 999 copies\n"},
                     {"--road win95 --set layout=2 box.txt", 2, "krtprint: --set layout=2" + takes},
                     {"--road win95 --set watermark-text=Draft box.txt", 2,
                      "krtprint: --set watermark-text=Draft" + takes},
                 });
}

// The NT 4.0 road names what its driver changed of the job's settings and
// refuses what it cannot take: layouts other than 2 and 4, bad overlays, papers
// no paper has, records that are not NT 4.0 settings, names the driver
// cannot hold.
TEST_F(KrtprintTable, Nt40RoadSettings) {
  File("box.txt", "rect 100 100 500 500 pen=5\n");
  File("zero.dm", std::string(1316, '\0'));
  const std::string cannot = "the ZARVO KRT-4100 Advanced on its NT 4.0 driver cannot take it; printing with ";
  RunCases(this, {
                     {"--road nt40 --set copies=2 --set layout=4 --set layout-order=3 --set cache=off box.txt", 0, ""},
                     {"--road nt40 --set resolution=150 --set duplex=left --set source=5 box.txt", 0,
                      "krtprint: source=5: " + cannot + "source=1\n" + "krtprint: resolution=150: " + cannot +
                          "resolution=300\n" +
                          "krtprint: duplex=left: the ZARVO KRT-4100 Advanced on its NT 4.0 driver cannot take it: "
                          "both sides need a duplex unit (duplex-unit=installed), and this model takes none; printing "
                          "with duplex=off\n"},
                     {"--road nt40 --set paper=A3 --set layout=2 box.txt", 2,
                      "krtprint: A3 297 x 420 mm: Printing is not possible with the selected paper when the Print "
                      "Layout is checked.\n"},
                     {"--road nt40 --set layout=3 box.txt", 2,
                      "krtprint: layout=3: the NT 4.0 driver puts 2 or 4 pages on a sheet\n"},
                     {"--road nt40 --set overlay=print:x box.txt", 2,
                      "krtprint: bad value \"print:x\" for overlay (krtprint --help lists the values)\n"},
                     {"--road nt40 --set paper=9999 box.txt", 2,
                      "krtprint: no paper has the id 9999 (krtprint --help lists each model's papers)\n"},
                     {"--road nt40 --set duplex=on box.txt", 2,
                      "krtprint: bad value \"on\" for duplex (krtprint --help lists the values)\n"},
                     {"--road nt40 --devmode zero.dm box.txt", 2,
                      "krtprint: --devmode zero.dm is not a settings record of the NT 4.0 driver's version\n"},
                     {"--road nt40 --printer 'The office printer on the second floor' box.txt", 1,
                      "krtprint: \"The office printer on the second floor\": the NT 4.0 driver takes printer names "
                      "of at most 32 characters\n"},
                     {"--road nt40 --printer '" + std::string(kM2) + "' box.txt", 0, ""},
                 });
}

// The NT 4.0 driver feeds a page from the tray loaded with its paper: a
// source holding none is named with the tray the job's bytes then ask for.
TEST_F(KrtprintTable, Nt40RoadNamesTheTrayThatFeedsThePaper) {
  File("box.txt", "rect 100 100 500 500 pen=5\n");
  const std::string feeds = " on its NT 4.0 driver feeds A4 210 x 297 mm from the tray loaded with it; printing from source=1\n";
  const struct {
    std::string args, said, tray;
  } cases[] = {
      {"--road nt40 --set source=4 box.txt", "krtprint: source=4: the " + std::string(kM1) + feeds, " PU=1 "},
      {"--road nt40 --printer '" + std::string(kM2) + "' --set source=3 box.txt",
       "krtprint: source=3: the " + std::string(kM2) + feeds, " PU=1 "},
      {"--road nt40 --set source=1 box.txt", "", " PU=1 "},
      {"--road nt40 --set source=7 box.txt", "", " PU=AU "},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(RunPublic(c.args, &err), 0) << c.args;
    EXPECT_EQ(err, c.said) << c.args;
    EXPECT_NE(Slurp(dir_ + "/job.prn").find(c.tray), std::string::npos) << c.args;
  }
}

// A duplex unit is fitted to the NT 4.0 printer, or taken off, as its
// device settings record it: jobs print on both sides while it is there,
// later ones too, and a job that asks for both sides without one is told
// how to fit it. A model that takes no unit refuses one.
TEST_F(KrtprintCli, Nt40RoadDuplexUnit) {
  File("box.txt", "rect 100 100 500 500 pen=5\n");
  const std::string m2 = "--road nt40 --printer '" + std::string(kM2) + "' ";
  const std::string noUnit = "krtprint: duplex=top: the " + std::string(kM2) +
                             " on its NT 4.0 driver cannot take it without a duplex unit (duplex-unit=installed "
                             "fits one); printing with duplex=off\n";
  const struct {
    std::string args;
    int status;
    std::string said, duplex;  // the job's duplex setting, empty: no job
  } cases[] = {
      {m2 + "--set duplex=top", 0, noUnit, " DX=OFF "},
      {m2 + "--set duplex-unit=installed --set duplex=left", 0, "", " DX=ON BD=LE "},
      {m2 + "--set duplex=top", 0, "", " DX=ON BD=SE "},  // the unit stays
      {m2 + "--set duplex-unit=none --set duplex=top", 0, noUnit, " DX=OFF "},
      {m2 + "--set duplex=top", 0, noUnit, " DX=OFF "},
      {m2 + "--set duplex-unit=yes", 2, "krtprint: bad value \"yes\" for duplex-unit (krtprint --help lists the values)\n", ""},
      {"--road nt40 --set duplex-unit=installed", 2,
       "krtprint: duplex-unit=installed: the " + std::string(kM1) + " takes no duplex unit\n", ""},
  };
  bool first = true;
  for (const auto& c : cases) {
    std::remove((dir_ + "/job.prn").c_str());
    std::string err;
    EXPECT_EQ(Run(c.args + " -o job.prn box.txt", &err, !first), c.status) << c.args;
    first = false;
    EXPECT_EQ(err, c.said) << c.args;
    if (!c.duplex.empty()) {
      EXPECT_NE(Slurp(dir_ + "/job.prn").find(c.duplex), std::string::npos) << c.args;
    }
  }
}

// The NT 4.0 road holds a page at a time, not the job: 150 raster pages
// take no more memory at their peak than half as much again as 10 pages
// (their bytes alone would double it). The peak is the process's own,
// with the sanitizer's quarantine of freed memory off.
TEST_F(KrtprintCli, Nt40RoadHoldsAPageNotTheJob) {
  const std::string page = "image 100 300 1700 1500 photo\nrect 100 1600 900 2200 fill=50\n";
  long peak[2] = {};
  size_t bytes[2] = {};
  const int pages[2] = {10, 150};
  for (int k = 0; k < 2; ++k) {
    std::string doc;
    for (int n = 0; n < pages[k]; ++n) doc += (n ? "page\n" : "") + page;
    File("doc.txt", doc);
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = (asan ? std::string(asan) + ":" : "") + "quarantine_size_mb=0";
    const std::string cmd = "cd '" + dir_ + "' && rm -rf state && ASAN_OPTIONS='" + asanOptions + "' KRT_ROOT='" +
                            dir_ + "/state' exec '" + KRTPRINT_PROGRAM +
                            "' --road nt40 --set graphics-mode=raster -o job.prn doc.txt 2> stderr.txt";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    ASSERT_EQ(wait4(pid, &status, 0, &ru), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Slurp(dir_ + "/stderr.txt");
    bytes[k] = Slurp(dir_ + "/job.prn").size();
    peak[k] = ru.ru_maxrss;
  }
  EXPECT_GT(bytes[1], bytes[0] * 10);  // each page's bytes reached the job
  EXPECT_LE(peak[1] * 2, peak[0] * 3) << "kilobytes at the peak: " << peak[0] << " for " << pages[0] << " pages, "
                                      << peak[1] << " for " << pages[1];
}

// --help lists the papers and sources each road numbers, and the duplex
// unit field: A2 is paper 66 on rendr351's road and 519 on the nt40 road.
TEST_F(KrtprintCli, HelpListsEachRoadsOwnPapersAndSources) {
  const std::string out = dir_ + "/help.txt";
  ASSERT_EQ(std::system(("'" + std::string(KRTPRINT_PROGRAM) + "' --help > '" + out + "'").c_str()), 0);
  const std::string help = Slurp(out);
  const size_t nt40 = help.find("Papers and sources of each model on the nt40 road");
  ASSERT_NE(nt40, std::string::npos) << help;
  const std::string own = help.substr(nt40), other = help.substr(0, nt40);
  for (const char* model : {kM1, kM2}) {
    const size_t at = own.find(std::string(model) + ":\n  paper=9 A4 210 x 297 mm, 518 Wide A4");
    ASSERT_NE(at, std::string::npos) << own;
    const std::string papers = own.substr(at, own.find('\n', own.find("paper=", at)) - at);
    EXPECT_NE(papers.find(", 519 A2 420 x 594 mm (reduced),"), std::string::npos) << papers;
    EXPECT_EQ(papers.find(" 66 "), std::string::npos) << papers;
  }
  EXPECT_NE(other.find(", 66 A2 420 x 594 mm (reduced),"), std::string::npos) << other;
  EXPECT_EQ(other.find(" 519 "), std::string::npos) << other;
  EXPECT_NE(own.find("\n  source=4 Manual Feed, 1 MP Tray, 7 Auto Selection, 2 Lower Cassette (when installed)\n" +
                     std::string(kM2) + ":\n"),
            std::string::npos)
      << own;
  EXPECT_NE(own.find("\n  source=1 MP Tray, 7 Auto Selection, 3 Lower Cassette1, 2 Lower Cassette2 (when installed)\n"),
            std::string::npos)
      << own;
  // rendr351 numbers the first model's manual feed 3.
  EXPECT_NE(other.find("source=1 MP Tray, 7 Auto Selection, 3 Manual Feed"), std::string::npos);
  EXPECT_NE(help.find("duplex-unit=installed|none"), std::string::npos);
}

// The demonstration names the road it is printed through on its first
// page: in vector mode and in raster mode rendr351's and rendr40's pages
// differ along that line and nowhere else.
TEST_F(KrtprintCli, DemonstrationNamesItsRoad) {
  // The road's line: 12 points from 20 mm down the page, at 600 dpi.
  const long long top = 20 * 600 * 10 / 254, bottom = top + 12 * 600 / 72 * 3 / 2;
  const struct {
    const char *nt351, *nt40;
  } modes[] = {{"--set graphics-mode=vector", "--road nt40"},
               {"--set graphics-mode=raster", "--road nt40 --set graphics-mode=raster"}};
  for (const auto& mode : modes) {
    std::vector<krtdecode::Page351> pages[2];
    const std::string args[2] = {mode.nt351, mode.nt40};
    for (int k = 0; k < 2; ++k) {
      std::string err;
      ASSERT_EQ(Run("--demo " + args[k] + " -o job.prn", &err, k > 0), 0) << args[k] << ": " << err;
      const std::string bytes = Slurp(dir_ + "/job.prn");
      std::vector<krtdecode::Item> items;
      std::string error;
      ASSERT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &items, &error))
          << args[k] << ": " << error;
      ASSERT_TRUE(krtdecode::DecodePages351(items, &pages[k], &error)) << args[k] << ": " << error;
      ASSERT_EQ(pages[k].size(), 4u) << args[k];
    }
    long long differing = 0, outside = 0;
    for (size_t n = 0; n < 4; ++n) {
      const krtdecode::Page351 &a = pages[0][n], &b = pages[1][n];
      ASSERT_EQ(a.width, b.width) << args[1] << " page " << n + 1;
      ASSERT_EQ(a.height, b.height) << args[1] << " page " << n + 1;
      for (long long y = 0; y < a.height; ++y)
        for (long long x = 0; x < a.width; ++x) {
          if (a.Black(x, y) == b.Black(x, y)) continue;
          const bool onTheLine = n == 0 && y >= top && y < bottom;
          ++(onTheLine ? differing : outside);
        }
    }
    EXPECT_GT(differing, 100) << args[1];
    EXPECT_EQ(outside, 0) << args[1];
  }
}

// Wrong command lines name the bad argument and point to --help.
TEST_F(KrtprintTable, UsageErrors) {
  RunCases(this, {
                     {"--bogus", 2, "krtprint: unknown option \"--bogus\" (krtprint --help lists the options)\n"},
                     {"--road win31", 2,
                      "krtprint: --road is rendr351, nt40 or win95, not \"win31\" (krtprint --help lists the options)\n"},
                     {"one.txt two.txt", 2,
                      "krtprint: one FILE only, not both \"one.txt\" and \"two.txt\" (krtprint --help lists the options)\n"},
                 });
  File("box.txt", "rect 100 100 500 500 fill=50\n");
  File("-dash.txt", "rect 100 100 500 500 fill=50\n");
  const std::string help = " (krtprint --help lists the options)\n";
  RunCases(this, {
                     // The option where the printer should be is no printer.
                     {"--printer -o other.prn box.txt", 2,
                      "krtprint: --printer needs a value, not the option \"-o\"" + help},
                     {"--set --demo", 2, "krtprint: --set needs a value, not the option \"--demo\"" + help},
                     {"--demo box.txt", 2, "krtprint: --demo prints the demonstration document, not FILE \"box.txt\"" + help},
                     {"-dash.txt", 2, "krtprint: unknown option \"-dash.txt\"" + help},
                     // An empty name (an unset variable) names no file, after "--" too.
                     {"''", 2, "krtprint: FILE is an empty name" + help},
                     {"-- ''", 2, "krtprint: FILE is an empty name" + help},
                 });
  std::string err;
  // -- ends the options: a file whose name starts with - prints.
  EXPECT_EQ(Run("-o job.prn -- -dash.txt", &err), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_FALSE(Slurp(dir_ + "/job.prn").empty());
  EXPECT_EQ(Run("-o job.prn -- -dash.txt box.txt", &err), 2);
  EXPECT_EQ(err, "krtprint: one FILE only, not both \"-dash.txt\" and \"box.txt\"" + help);
  EXPECT_EQ(Run("--printer", &err), 2);
  EXPECT_EQ(err, "krtprint: --printer needs a value (krtprint --help lists the options)\n");
  EXPECT_EQ(Run("--set", &err), 2);
  EXPECT_EQ(err, "krtprint: --set needs a value (krtprint --help lists the options)\n");
  EXPECT_EQ(Run("-o ''", &err), 2);
  EXPECT_EQ(err, "krtprint: -o needs a value (krtprint --help lists the options)\n");
  EXPECT_EQ(Run("missing.txt -o job.prn", &err), 1);
  EXPECT_EQ(err.rfind("krtprint: ", 0), 0u) << err;
  EXPECT_NE(err.find("missing.txt"), std::string::npos) << err;
}

// A bad word of the user's is quoted by its start and its length, never
// whole: a 5,000-byte word in a page description (with its line and
// column), a --set field or value, an option or a printer name gives a
// message of a line.
TEST_F(KrtprintCli, ABadWordIsQuotedByItsStart) {
  const std::string word(5000, 'w'), start = "\"" + std::string(40, 'w') + "...\" (5000 bytes)";
  const std::string digits = std::string(4999, '0') + "2";
  File("box.txt", "rect 100 100 500 500 fill=50\n");
  const struct {
    std::string document, args, said;  // said: a part of the message
    int status = 2;
  } cases[] = {
      {word + " 1 2\n", "doc.txt", "doc.txt: line 1, column 1: unknown request " + start},
      {"rect 0 0 10 10 fill=5\nimage 0 0 10 10 " + word + "\n", "doc.txt",
       "line 2: cannot read image " + std::string(40, 'w') + "... (5000 bytes): File name too long", 1},
      {"rect 0 0 10 10 fill=5\n  rect 0 0 10 10 " + word + "\n", "doc.txt", "line 2, column 18: unexpected " + start},
      {"rect 0 0 10 10 " + word + "=3\n", "doc.txt", "line 1, column 16: unknown option " + start},
      {"", "--set " + word + " box.txt", "--set wants FIELD=VALUE, not " + start},
      {"", "--set paper=" + word + " box.txt", "bad value " + start + " for paper"},
      {"", "--set " + word + "=1 box.txt", "unknown setting " + start},
      {"", "--road nt40 --set " + word + "=1 box.txt", "unknown setting " + start},
      {"", "--set paper=" + digits + " box.txt", "no paper has the id 2 "},
      {"", "--road win95 --set " + word + "=1 box.txt", "--set " + std::string(40, 'w') + "... (5002 bytes): the Windows 95 road"},
      {"", "--" + word + " box.txt", "unknown option \"--" + std::string(38, 'w') + "...\" (5002 bytes)"},
      {"", "--road " + word + " box.txt", "--road is rendr351, nt40 or win95, not " + start},
      {"", word + " box.txt", "one FILE only, not both " + start},
      {"", "--printer " + word + " box.txt", "no printer " + start + ": File name too long", 1},
      {"", "--road nt40 --printer " + word + " box.txt", start + ": the NT 4.0 driver takes printer names", 1},
  };
  for (const auto& c : cases) {
    if (!c.document.empty()) File("doc.txt", c.document);
    std::string err;
    EXPECT_EQ(Run(c.args + " -o job.prn", &err), c.status) << c.said;
    EXPECT_LT(err.size(), 400u) << c.said;
    EXPECT_NE(err.find(c.said), std::string::npos) << c.said << "\n" << err.substr(0, 400);
  }
}

// The model's printer with the NT 4.0 driver named on a road that prints
// through the NT 3.51 driver: a wrong command line, named with the road
// that prints on it, and nothing printed.
TEST_F(KrtprintCli, APrinterOfTheOtherDriverNamesItsRoad) {
  std::string err;
  ASSERT_EQ(Run("--demo --road nt40 -o job.prn", &err), 0) << err;  // makes the NT 4.0 printer
  for (const char* road : {"rendr351", "win95"}) {
    std::remove((dir_ + "/other.prn").c_str());
    EXPECT_EQ(Run(std::string("--demo --road ") + road + " --printer '" + kM1 + " (NT4)' -o other.prn", &err, true), 2)
        << road;
    EXPECT_EQ(err, std::string("krtprint: \"") + kM1 +
                       " (NT4)\" is not a ZARVO KRT printer with the NT 3.51 driver; it has the NT 4.0 driver, which "
                       "--road nt40 prints through\n")
        << road;
    EXPECT_FALSE(std::ifstream(dir_ + "/other.prn").good()) << road;
  }
}

// Page descriptions: long texts, sizes beyond the engine and angles past a
// turn are refused with their line; text styles and angles print; an empty
// document is refused, as nothing to print; a byte-order mark is skipped.
TEST_F(KrtprintTable, PageDescriptions) {
  File("long.txt", "page\ntext 10 10 12 \"" + std::string(5000, 'x') + "\"\n");
  File("limit.txt", "text 10 10 12 \"" + std::string(4096, 'x') + "\"\n");
  File("huge.txt", "rect 0 0 10 10 fill=50\ntext 10 10 490 \"Wy\"\n");
  File("tall.txt", "text 10 10 480 \"Wy\" bold italic\n");
  File("empty.txt", "# nothing but a comment\n\n");
  File("bom.txt", "\xEF\xBB\xBFrect 10 10 100 100 fill=50\n");
  File("styled.txt", "text 100 500 12 \"Up\" font=\"Courier SWC\" angle=90 bold underline strikeout\n");
  File("angle.txt", "text 100 500 12 \"Up\" angle=400\n");
  File("letter.txt", "Dear Sir or Madam,\n\nrect 0 0 10 10 fill=5\n");
  RunCases(this, {
                     {"long.txt", 2, "krtprint: long.txt: line 2: a text is at most 4096 characters, this one has 5000\n"},
                     {"--set graphics-mode=raster limit.txt", 0, ""},
                     {"huge.txt", 2, "krtprint: huge.txt: line 2: text size is more than 0 and at most 480 points\n"},
                     {"--set graphics-mode=raster tall.txt", 0, ""},
                     {"empty.txt", 2, "krtprint: empty.txt has no drawing request: nothing to print\n"},
                     {"--set graphics-mode=raster bom.txt", 0, ""},
                     {"--set graphics-mode=vector styled.txt", 0, ""},
                     {"angle.txt", 2, "krtprint: angle.txt: line 1: angle wants degrees -360..360\n"},
                     {"letter.txt", 2,
                      "krtprint: letter.txt: line 1, column 1: unknown request \"Dear\" (a page description is "
                      "expected: one drawing request a line, which krtprint --help lists)\n"},
                 });
}

// A picture file a document names is taken from the document's folder,
// whichever folder krtprint runs in (from the current one for standard
// input), on every road; one that cannot be read is named with the
// document and its line, as parse errors are.
TEST_F(KrtprintTable, APictureIsTakenFromTheDocumentsFolder) {
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/doc'").c_str()), 0);
  File("doc/letter.txt", "rect 100 100 500 500 fill=50\nimage 100 600 400 900 pic.pgm\n");
  File("doc/pic.pgm", "P2 1 1 255 0\n");
  File("doc/none.txt", "rect 100 100 500 500 fill=50\nimage 100 600 400 900 none.pgm\n");
  File("doc/abs.txt", "rect 100 100 500 500 fill=50\nimage 100 600 400 900 " + dir_ + "/doc/pic.pgm\n");
  for (const std::string road : {"rendr351", "nt40", "win95"}) {
    const std::string r = "--road " + road + " ";
    RunCases(this, {
                       {r + "doc/letter.txt", 0, ""},
                       {r + "doc/abs.txt", 0, ""},
                       {r + "doc/none.txt", 1,
                        "krtprint: doc/none.txt: line 2: cannot read image doc/none.pgm: No such file or directory\n"},
                       {r + "< doc/letter.txt", 1,
                        "krtprint: standard input: line 2: cannot read image pic.pgm: No such file or directory\n"},
                       {r + "- < doc/letter.txt", 1,
                        "krtprint: standard input: line 2: cannot read image pic.pgm: No such file or directory\n"},
                   });
  }
}

// A settings record that cannot be read is named with --devmode, as an
// input that cannot be read (exit status 1), on every road.
TEST_F(KrtprintTable, ASettingsRecordThatCannotBeReadIsNamed) {
  File("box.txt", "rect 100 100 500 500 fill=50\n");
  for (const char* road : {"rendr351", "nt40", "win95"})
    RunCases(this, {{std::string("--road ") + road + " --devmode nosuch.dm box.txt", 1,
                     "krtprint: --devmode nosuch.dm: No such file or directory\n"}});
}

// A paper larger than the model's largest prints reduced onto the zoom
// output paper, fit to page: the job asks for A4 and its drawing area is the
// big paper's, scaled by the ratio the driver takes.
TEST_F(KrtprintTable, OversizePapersPrintReduced) {
  struct Paper {
    const char* name;
    const char* message;
    long long width, length;  // drawing area of the paper itself at 600 dpi
    int percent;              // the ratio the message names
  };
  const Paper papers[] = {
      {"A3", "A3 297 x 420 mm", 6814, 9720, 69},
      {"B4", "B4 257 x 364 mm", 5871, 8398, 81},
      // Its width fits at 75 %, its length at 68 %: the page prints at 68.
      {"3", "B 11 x 17 in", 6400, 10000, 68},
  };
  auto area = [&](long long* w, long long* h, std::string* vkt) {
    const std::string bytes = Slurp(dir_ + "/job.prn");
    std::vector<krtdecode::Item> items;
    std::string error;
    ASSERT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &items, &error))
        << error;
    for (const auto& it : items) {
      if (it.kind == krtdecode::Kind::Vkt && it.name.find(" PS=") != std::string::npos) *vkt = it.name;
      if (it.name == "caE") {
        *w = it.Num(2), *h = it.Num(3);
        return;
      }
    }
    FAIL() << "no drawing area";
  };
  std::string err, vkt;
  long long a4w = 0, a4h = 0;
  ASSERT_EQ(RunPublic("--demo --set paper=A4", &err), 0) << err;
  area(&a4w, &a4h, &vkt);
  for (const char* model : {kM1, kM2}) {
    for (const Paper& p : papers) {
      const std::string args = std::string("--demo --printer '") + model + "' --set paper=" + p.name;
      ASSERT_EQ(RunPublic(args, &err), 0) << args;
      EXPECT_EQ(err, "krtprint: " + std::string(p.message) + " is larger than the " + model +
                         " prints: printing it reduced to " + std::to_string(p.percent) +
                         "% on A4 210 x 297 mm (zoom on, fit to page)\n" + kDemoRasterBarcodes);
      long long w = 0, h = 0;
      area(&w, &h, &vkt);
      EXPECT_NE(vkt.find(" PS=A4 "), std::string::npos) << vkt;
      // Scaled to fit the A4 page, by the ratio within a point.
      EXPECT_LE(w, a4w) << p.name;
      EXPECT_LE(h, a4h) << p.name;
      EXPECT_NEAR(static_cast<double>(w), p.width * p.percent / 100.0, p.width / 100.0 + 1) << p.name;
      EXPECT_NEAR(static_cast<double>(h), p.length * p.percent / 100.0, p.length / 100.0 + 1) << p.name;
    }
  }
}

// On the NT 4.0 road too the reduction named is the one the driver prints
// at, fit to page: the smaller of the width and length ratios.
TEST_F(KrtprintTable, Nt40OversizePapersNameTheirPrintedZoom) {
  File("box.txt", "rect 100 100 500 500 fill=50\n");
  struct Paper {
    const char* model;
    const char* id;
    const char* message;
    int percent;
  };
  const Paper papers[] = {
      {kM1, "A3", "A3 297 x 420 mm", 69},      {kM1, "B4", "B4 257 x 364 mm", 80},
      {kM1, "517", "A3 Plus 329 x 483 mm", 60}, {kM2, "519", "A2 420 x 594 mm", 48},
  };
  for (const Paper& p : papers) {
    std::string err;
    const std::string args = std::string("--road nt40 --printer '") + p.model + "' --set paper=" + p.id + " box.txt";
    ASSERT_EQ(RunPublic(args, &err), 0) << args << err;
    EXPECT_EQ(err, "krtprint: " + std::string(p.message) + " is larger than the " + p.model +
                       " prints: printing it reduced to " + std::to_string(p.percent) +
                       "% on A4 210 x 297 mm (zoom on, fit to page)\n")
        << args;
  }
}

// Without -o the job goes to the printer's port and krtprint says where.
TEST_F(KrtprintCli, SaysWhereTheJobWent) {
  std::string err;
  ASSERT_EQ(Run("--demo", &err), 0);
  const std::string out = dir_ + "/state/output";
  EXPECT_EQ(err, "krtprint: the job went to port dir:" + out + " of \"" + kM1 + "\": " + out + "/job1.prn\n" +
                     kDemoRasterBarcodes);
  EXPECT_FALSE(Slurp(out + "/job1.prn").empty());
  // The next job lands beside it, and is named.
  ASSERT_EQ(Run("--demo", &err, true), 0);
  const std::string prefix = "krtprint: the job went to port dir:" + out + " of \"" + kM1 + "\": " + out + "/job";
  EXPECT_EQ(err.compare(0, prefix.size(), prefix), 0) << err;
  EXPECT_EQ(err.find("job1.prn"), std::string::npos) << err;
}

// The watermark settings: values in the record's ranges print, others are
// refused; a text watermark in no device font prints in the model's first.
TEST_F(KrtprintTable, WatermarkSettings) {
  File("box.txt", "rect 100 100 500 500 pen=5\n");
  // A 32-bit bitmap as image editors save it: a 124-byte header with colour
  // space and alpha, one pixel.
  std::string argb(14 + 124 + 4, '\0');
  const auto put32 = [&argb](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) argb[at + k] = static_cast<char>(v >> (8 * k));
  };
  argb[0] = 'B';
  argb[1] = 'M';
  put32(2, static_cast<uint32_t>(argb.size()));
  put32(10, 14 + 124);
  put32(14, 124);
  put32(18, 1);
  put32(22, 1);
  argb[26] = 1;
  argb[28] = 32;
  put32(30, 3);  // bit-field masks
  File("argb.bmp", argb);
  const std::string set = "--set graphics-mode=vector --set ";
  RunCases(this, {
                     {(set + "watermark-text=Draft --set watermark-font=49 --set watermark-size=100 --set "
                             "watermark-angle=-180 --set watermark-density=0 --set watermark-position=bottom-right "
                             "--set watermark-offset=-50,-50 --set watermark-layer=front --set watermark-first=on box.txt")
                          .c_str(),
                      0, ""},
                     // The default record's font 1 is no font the user chose: it
                     // prints in the first device font unsaid, as the dialog
                     // gives it; one the user names is said.
                     {(set + "watermark-text=Draft box.txt").c_str(), 0, ""},
                     {(set + "watermark=on box.txt").c_str(), 0, ""},
                     {(set + "watermark-text=Draft --set watermark-font=1 box.txt").c_str(), 0,
                      "krtprint: watermark-font=1 is no device font of the ZARVO KRT-4100 Advanced; printing the "
                      "watermark in Courier SWC (41)\n"},
                     {(set + "watermark-size=101 box.txt").c_str(), 2,
                      "krtprint: bad value \"101\" for watermark-size (krtprint --help lists the values)\n"},
                     {(set + "watermark-angle=181 box.txt").c_str(), 2,
                      "krtprint: bad value \"181\" for watermark-angle (krtprint --help lists the values)\n"},
                     {(set + "watermark-density=-1 box.txt").c_str(), 2,
                      "krtprint: bad value \"-1\" for watermark-density (krtprint --help lists the values)\n"},
                     {(set + "watermark-offset=10 box.txt").c_str(), 2,
                      "krtprint: bad value \"10\" for watermark-offset (krtprint --help lists the values)\n"},
                     {(set + "watermark-position=middle box.txt").c_str(), 2,
                      "krtprint: bad value \"middle\" for watermark-position (krtprint --help lists the values)\n"},
                     {(set + "watermark-layer=top box.txt").c_str(), 2,
                      "krtprint: bad value \"top\" for watermark-layer (krtprint --help lists the values)\n"},
                     {(set + "watermark-text= box.txt").c_str(), 2,
                      "krtprint: watermark-text wants 1 to 259 bytes\n"},
                     {(set + "watermark-bitmap=" + std::string(300, 'x') + " box.txt").c_str(), 2,
                      "krtprint: watermark-bitmap wants 1 to 259 bytes of path\n"},
                     {(set + "watermark-colour=red box.txt").c_str(), 2,
                      "krtprint: unknown setting \"watermark-colour\" (krtprint --help lists the settings)\n"},
                     // A bitmap the drivers could not read would print no
                     // watermark, unsaid: refused before the job, one that
                     // cannot be read at all as any input (exit status 1).
                     {(set + "watermark-bitmap=missing.bmp box.txt").c_str(), 1,
                      "krtprint: watermark-bitmap: missing.bmp: No such file or directory\n"},
                     {(set + "watermark-bitmap=. box.txt").c_str(), 1, "krtprint: watermark-bitmap: .: Is a directory\n"},
                     {(set + "watermark-bitmap=box.txt box.txt").c_str(), 2,
                      "krtprint: watermark-bitmap: box.txt: not a BMP file a watermark can print: it does not start as a BMP "
                      "file (\"BM\")\n"},
                     {(set + "watermark-bitmap=argb.bmp box.txt").c_str(), 2,
                      "krtprint: watermark-bitmap: argb.bmp: not a BMP file a watermark can print: its header is of the "
                      "108- or 124-byte kind (with colour space or alpha); only the 40-byte and 12-byte headers are "
                      "taken (save it without colour space information)\n"},
                     {"--road nt40 --set watermark-bitmap=missing.bmp box.txt", 1,
                      "krtprint: watermark-bitmap: missing.bmp: No such file or directory\n"},
                 });
}
