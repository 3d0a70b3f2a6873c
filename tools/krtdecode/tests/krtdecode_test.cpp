// krtdecode on jobs that are not whole: cut short anywhere, damaged, or
// crafted to make it build pages larger than any paper. Each ends with
// exit status 1 and a message naming where the job stops; a whole job
// decodes with 0. Pages are decoded one at a time, so memory stays that of
// one page however long the job.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/quote.h"
#include "tools/krtdecode/tests/printedjob.h"
#include "tools/streamdecode/streamdecode.h"

namespace {

const std::string GS = "\x1d";
const std::string kStart = "\x1b\x01@VKT \n@VKT SE LA=VX/SHEET\n@VKT EN LA=VX/SHEET\n" + GS + "rhE";
const std::string kEnd = GS + "rhE" + "\x1b\x01@VKT \n" + "\x1b\x01@VKT \n";
// A page of 64 x 8 pixels with one black byte, its copies and its end.
const std::string kPageBody = GS + "0;0;64;8caE" + GS + "0X" + GS + "0Y" + GS + "1;8;1;0bi{I" + "\xff" + GS + "1coO";
const std::string kPage = kPageBody + "\x0c";

using krtdecodetest::Slurp;

struct Outcome {
  int status = -1;
  std::string err;
  long maxRssKb = 0;
};

class Krtdecode : public krtdecodetest::FolderTest {
 public:
  Krtdecode() : FolderTest("krtdecode_") {}
  // krtdecode on `bytes`, with its exit status, stderr and peak memory.
  Outcome Decode(const std::string& bytes, const std::vector<std::string>& extra = {}) {
    const std::string job = dir_ + "/job.prn", err = dir_ + "/stderr.txt";
    std::ofstream(job, std::ios::binary) << bytes;
    Outcome r;
    pid_t pid = fork();
    if (pid == 0) {
      if (!freopen("/dev/null", "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(99);
      // Freed pages go back at once, so the peak is what the decoder holds.
      setenv("ASAN_OPTIONS", "quarantine_size_mb=0", 1);
      std::vector<const char*> argv{KRTDECODE_PROGRAM};
      for (const auto& a : extra) argv.push_back(a.c_str());
      argv.push_back(job.c_str());
      argv.push_back(nullptr);
      execv(KRTDECODE_PROGRAM, const_cast<char* const*>(argv.data()));
      _exit(98);
    }
    // The peak memory of the decoder's own image, read while it runs (the
    // exit status's usage would count this test's memory, which the child
    // shared before its exec).
    int st = 0;
    while (pid > 0) {
      std::ifstream status("/proc/" + std::to_string(pid) + "/status");
      bool decoder = false;  // past the exec
      for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 5, "Name:") == 0) decoder = line.find("krtdecode_test") == std::string::npos;
        if (decoder && line.compare(0, 6, "VmHWM:") == 0)
          r.maxRssKb = std::max(r.maxRssKb, std::atol(line.c_str() + 6));
      }
      const pid_t done = waitpid(pid, &st, WNOHANG);
      if (done == pid) {
        if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
        break;
      }
      if (done < 0) break;
      usleep(2000);
    }
    r.err = Slurp(err);
    return r;
  }
};

struct Case {
  std::string name;
  std::string bytes;
  std::string message;  // krtdecode's stderr line, without "krtdecode: "
};

void ExpectRefused(Krtdecode* t, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Outcome r = t->Decode(c.bytes);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, "krtdecode: " + c.message + "\n") << c.name;
  }
}

std::string N(size_t n) { return std::to_string(n); }

}  // namespace

using KrtdecodeJobs = Krtdecode;

// A wrong command line is named in one line that points to --help, with
// status 2; what it quotes of the command line is cut short.
TEST_F(KrtdecodeJobs, WrongCommandLinesAreNamed) {
  const std::string longWord(5000, 'x');
  const struct {
    std::vector<std::string> args;  // before the job's file name
    std::string what;               // the message, without "krtdecode: " and the pointer
  } cases[] = {
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"-p"}, "unknown option \"-p\""},
      {{"--" + longWord}, "unknown option \"--" + longWord.substr(0, 38) + "...\" (5002 bytes)"},
      {{"other.prn"}, "one FILE only, not both \"other.prn\" and " + KrtQuoted(dir_ + "/job.prn")},
      {{longWord}, "one FILE only, not both \"" + longWord.substr(0, 40) + "...\" (5000 bytes) and " +
                       KrtQuoted(dir_ + "/job.prn")},
      // An empty name (an unset variable) is no file to pass over.
      {{""}, "FILE is an empty name"},
  };
  for (const auto& c : cases) {
    Outcome r = Decode(kStart + kPage + kEnd, c.args);
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.err, "krtdecode: " + c.what + " (krtdecode --help lists the options)\n");
    EXPECT_LT(r.err.size(), 400u);
  }
}

// "--" ends the options, so that a file whose name begins with "-" is
// read; the picture folder is made with its parents; the usage names
// FILE and "-".
TEST_F(KrtdecodeJobs, OptionsEndAtTwoDashesAndThePictureFolderIsMade) {
  std::ofstream(dir_ + "/-dash.prn", std::ios::binary) << kStart + kPage + kEnd;
  const std::string krtdecode = "'" + std::string(KRTDECODE_PROGRAM) + "'";
  EXPECT_EQ(std::system(("cd '" + dir_ + "' && " + krtdecode + " --png made/on/the/way -- -dash.prn > list.txt 2> err.txt")
                            .c_str()),
            0)
      << Slurp(dir_ + "/err.txt");
  EXPECT_NE(Slurp(dir_ + "/list.txt").find("1 page(s)"), std::string::npos);
  EXPECT_EQ(Slurp(dir_ + "/made/on/the/way/page-1.png").substr(1, 3), "PNG");
  // Without "--" the name is an option.
  EXPECT_NE(std::system(("cd '" + dir_ + "' && " + krtdecode + " -dash.prn > /dev/null 2> err.txt").c_str()), 0);
  EXPECT_EQ(Slurp(dir_ + "/err.txt"), "krtdecode: unknown option \"-dash.prn\" (krtdecode --help lists the options)\n");
  EXPECT_EQ(std::system((krtdecode + " --help > '" + dir_ + "/help.txt'").c_str()), 0);
  EXPECT_NE(Slurp(dir_ + "/help.txt").find("[--] [FILE|-]\n"), std::string::npos) << Slurp(dir_ + "/help.txt");
}

TEST_F(KrtdecodeJobs, WholeJobsDecode) {
  const std::string noJobControl =
      std::string("\x1bS\x1b\x1bS\x1c\x1bz\0\0", 10) + kPage + GS + "rhE" + GS + "1pmE" + "\x1bS\x1b\x1bSK";
  const std::string panel = "\x1b\x01@VKT \n@VKT SE LA=VX/SHEET\n@VKT DE ST=EN\n@VKT PR EXEC\n";
  for (const std::string& job : {kStart + kPage + kPage + kEnd, kStart + kEnd, noJobControl, panel}) {
    Outcome r = Decode(job);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(KrtdecodeJobs, TruncatedJobsNameWhereTheyStop) {
  const std::string whole = kStart + kPage + kPage + kEnd;
  const size_t page2 = kStart.size() + kPage.size();
  const size_t end = page2 + kPage.size();
  const size_t image = kStart.size() + kPageBody.find(GS + "1;8;1;0bi{I");
  auto cut = [&](size_t n) { return whole.substr(0, n); };
  ExpectRefused(this,
                {{"empty", "", "not a whole job: empty file: no job"},
                 {"inside a VKT line", cut(20), "not a whole job: VKT line at offset 8 has no end"},
                 {"after the job start", cut(kStart.size()),
                  "not a whole job: the job stops at offset " + N(kStart.size()) + " before its first page"},
                 {"inside a command", cut(kStart.size() + 3),
                  "not a whole job: command at offset " + N(kStart.size()) + " has no end"},
                 {"inside image data", cut(image + 12),
                  "not a whole job: data of bi{I at offset " + N(image) + " runs past the stream"},
                 {"before the first page end", cut(page2 - 1),
                  "not a whole job: the job stops at offset " + N(page2 - 1) + " before the end of its first page"},
                 {"inside the second page", cut(end - 1),
                  "not a whole job: the job stops at offset " + N(end - 1) + " inside page 2, without its page end"},
                 {"without the job end", cut(end),
                  "not a whole job: the job stops at offset " + N(end) + " after page 2, without its job end"},
                 {"with half the job end", cut(whole.size() - 8),
                  "not a whole job: the job stops at offset " + N(whole.size() - 8) + " after page 2, without its job end"},
                 {"a last page without its end or the job end", kStart + kPage + kPageBody + kEnd.substr(0, 4),
                  "not a whole job: the job stops at offset " + N(page2 + kPageBody.size() + 4) +
                      " inside page 2, without its page end"}});
}

// A last page without a form feed is ejected by the printer at the job
// end, and drawn.
TEST_F(KrtdecodeJobs, TheLastPageIsEjectedAtTheJobEnd) {
  Outcome r = Decode(kStart + kPage + kPageBody + kEnd, {"--png", dir_ + "/png"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Slurp(dir_ + "/png/page-2.png").substr(1, 3), "PNG");
}

TEST_F(KrtdecodeJobs, DamagedJobsNameTheCommand) {
  const size_t at = kStart.size();
  const std::string page = GS + "0;0;64;8caE";
  const size_t after = at + page.size();
  ExpectRefused(
      this,
      {{"no job start", kPage + kEnd, "not a whole job: no job start at offset 0"},
       {"page beyond the largest paper", kStart + GS + "0;0;9923;14032caE" + "\x0c" + kEnd,
        "at offset " + N(at) + " (caE): clip rectangle out of range"},
       {"long side beyond the largest paper", kStart + GS + "0;0;4000;14033caE" + "\x0c" + kEnd,
        "at offset " + N(at) + " (caE): clip rectangle out of range"},
       {"image beyond what a position reaches", kStart + page + GS + "2147483648X" + GS + "0Y" + GS + "2;16;1;0bi{I" +
                                                    "\xff\xff" + "\x0c" + kEnd,
        "at offset " + N(after + 15) + " (bi{I): image at 2147483648,0 beyond what a position command carries"},
       {"row-delta rows of a huge header", kStart + page + GS + "4;65535;65535;0brI" + GS + "1r{I" + "\x80" + GS + "erI" +
                                                "\x0c" + kEnd,
        "at offset " + N(after + 19) + " (r{I): rows end early in row 1"},
       {"row-delta data not closed", kStart + page + GS + "4;8;1;0brI" + GS + "1r{I" + "\x80" + "\x0c" + kEnd,
        "at offset " + N(after + 17) + " (bytes): row-delta data not closed"},
       {"gray band of a huge image", kStart + page + GS + "2;10bct{I" + "ab" + GS + "0;0;0;0;20000;20000;0bcrI" + GS +
                                         "1;20000cr{I" + "\x00" + "\x0c" + kEnd,
        "at offset " + N(after + 38) + " (cr{I): gray rows end early"},
       {"form executed before its definition", kStart + page + GS + "3;0smM" + "\x0c" + kEnd,
        "at offset " + N(after) + " (smM): form 3 executed before its definition"},
       {"form definition not ended", kStart + page + GS + "0bmM" + GS + "1coO" + "\x0c" + kEnd,
        "at the end of the stream: form definition not ended"},
       // With a device font selected the bytes between commands are text,
       // which never holds a zero: one there is a counted download's last
       // byte left over, named where it stands.
       {"glyph download one byte short", kStart + page + GS + "80;0ssF" + GS + "1;5;1;1;0db{I" + std::string(2, '\0') +
                                             "\x0c" + kEnd,
        "at offset " + N(after + 23) + ": bytes \"\\x00\\x0c\" outside any command, job-control line or text"},
       {"zero inside device-font text", kStart + page + GS + "80;0ssF" + "AB" + std::string(1, '\0') + "CD\x0c" + kEnd,
        "at offset " + N(after + 10) + ": bytes \"\\x00CD\\x0c\" outside any command, job-control line or text"}});
}

// Every cut of a job rendr351 wrote, at each item and inside it, is told
// from the whole job.
TEST_F(KrtdecodeJobs, EveryCutOfAPrintedJobIsNotWhole) {
  const std::string out = dir_ + "/demo.prn";
  ASSERT_EQ(std::system(("KRT_ROOT='" + dir_ + "/state' '" + std::string(KRTPRINT_PROGRAM) + "' --demo -o '" + out +
                         "' > /dev/null 2>&1")
                            .c_str()),
            0);
  const std::string job = Slurp(out);
  ASSERT_FALSE(job.empty());
  const auto* bytes = reinterpret_cast<const uint8_t*>(job.data());
  // The check of the items before a cut, and then of what is left of the
  // item the cut falls in.
  auto wholeCut = [&](const krtdecode::JobCheck& before, size_t from, size_t n, std::string* why) {
    krtdecode::StreamReader r{bytes, n, from};
    krtdecode::JobCheck check = before;
    krtdecode::Item it;
    int got;
    while ((got = krtdecode::NextItem(&r, &it, why)) > 0) krtdecode::CheckJobItem(&check, it);
    return got == 0 && krtdecode::JobIsWhole(check, n, why);
  };
  std::string why;
  ASSERT_TRUE(wholeCut(krtdecode::JobCheck{}, 0, job.size(), &why)) << why;
  std::vector<krtdecode::Item> items;
  ASSERT_TRUE(krtdecode::DecodeStream(bytes, job.size(), &items, &why));
  krtdecode::JobCheck before;
  for (const krtdecode::Item& it : items) {
    for (size_t n : {it.offset, it.offset + 1}) {
      why.clear();
      EXPECT_FALSE(wholeCut(before, it.offset, n, &why)) << "cut at " << n;
      EXPECT_FALSE(why.empty());
    }
    krtdecode::CheckJobItem(&before, it);
  }
}

TEST_F(KrtdecodeJobs, LongJobsKeepOnePageAtATime) {
  // Thirty A4 pages at 600 dpi, each with one image: about 4 MB a page.
  std::string job = kStart;
  for (int i = 0; i < 30; ++i) job += GS + "0;0;4760;6816caE" + GS + "0X" + GS + "0Y" + GS + "1;8;1;0bi{I" + "\xff" + "\x0c";
  job += kEnd;
  Outcome r = Decode(job, {"--png", dir_ + "/png"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(dir_ + "/png/page-30.png").substr(1, 3), "PNG");
  EXPECT_LT(r.maxRssKb, 64 * 1024) << "a page is about 4 MB, thirty of them 120 MB";
}

// A damaged copy of a job the drivers wrote exits 1 naming the offset of
// what no driver writes: a command name, a parameter, a job-control line
// whose prefix is broken, a line or an item whose value is garbled.
TEST_F(KrtdecodeJobs, DamagedCopiesOfRealJobsNameTheOffset) {
  for (const char* road : {"rendr351", "nt40"}) {
    SCOPED_TRACE(road);
    const std::string out = dir_ + "/demo.prn";
    ASSERT_EQ(std::system(("KRT_ROOT='" + dir_ + "/state' '" + std::string(KRTPRINT_PROGRAM) + "' --demo --road " + road +
                           " --set graphics-mode=vector -o '" + out + "' > /dev/null 2>&1")
                              .c_str()),
              0);
    const std::string job = Slurp(out);
    ASSERT_EQ(Decode(job).status, 0) << "the job as the driver wrote it";
    const size_t se = job.find("@VKT SE LA=VX/SHEET"), sn = job.find("SN=OFF"), clip = job.find("caE"),
                 dr = job.find(GS + "2;"), drE = job.find("drE", dr);
    ASSERT_TRUE(se != std::string::npos && sn != std::string::npos && clip != std::string::npos &&
                dr != std::string::npos && drE != std::string::npos);
    const size_t clipAt = job.rfind(GS, clip), dr2 = job.find(';', dr) + 1;
    const size_t setLine = job.rfind("@VKT", sn);
    auto damaged = [&](size_t at, char byte) {
      std::string d = job;
      d[at] = byte;
      return d;
    };
    ExpectRefused(
        this,
        {{"a byte in a command name", damaged(clip - 1, '\xec'),
          "at offset " + N(clipAt) + ": command \"\\xeccaE\" is none the drivers write"},
         {"a byte in a parameter", damaged(dr2, '\xcc'),
          "at offset " + N(dr) + " (drE): parameter 2 \"\\xcc" + job.substr(dr2 + 1, job.find(';', dr2) - dr2 - 1) +
              "\" is not a number"},
         {"a broken job-control prefix", damaged(se + 2, 'X'),
          "at offset " + N(se) + ": bytes \"@VXT SE LA=VX/SH...\" (" + N(job.find('\n', se) + 1 - se) +
              " bytes) outside any command, job-control line or text"},
         {"a garbled language", damaged(se + 12, '|'),
          "at offset " + N(se) + ": job-control line \"@VKT SE LA=V|/SHEET\" is none the drivers send"},
         {"a garbled item value", damaged(sn + 3, '\xb0'),
          "at offset " + N(job[setLine - 1] == '\x01' ? setLine - 2 : setLine) +
              ": job-control item \"SN=\\xb0FF\" is none the drivers send"}});
  }
}

// Device-font text reading "begin " in a delivered job is text: a job
// holds no records once the user-mode driver module has taken them out,
// and rendr351's never did.
TEST_F(KrtdecodeJobs, TextReadingBeginIsText) {
  std::ofstream(dir_ + "/begin.txt") << "text 100 100 14 \"begin begin begin\" font=\"Courier SWC\"\n";
  ASSERT_EQ(std::system(("cd '" + dir_ + "' && KRT_ROOT='" + dir_ + "/state' '" + KRTPRINT_PROGRAM +
                         "' --set graphics-mode=vector -o begin.prn begin.txt 2> krtprint.txt")
                            .c_str()),
            0)
      << Slurp(dir_ + "/krtprint.txt");
  const std::string list = dir_ + "/begin.lst";
  EXPECT_EQ(std::system(("'" + std::string(KRTDECODE_PROGRAM) + "' '" + dir_ + "/begin.prn' > '" + list + "'").c_str()),
            0);
  const std::string text = Slurp(list);
  EXPECT_NE(text.find(": \"begin begin begin\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("  begin "), std::string::npos) << text;
}

// rendr40's own stream, read with --driver-stream, lists its records; a
// copy with the code or the value of any one record changed is refused,
// naming the record's offset.
TEST_F(KrtdecodeJobs, DamagedRecordsOfTheDriversStreamAreRefused) {
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/state/formsvc'").c_str()), 0);
  std::ofstream(dir_ + "/state/formsvc/forms.idx") << "2\tF\t0\t0\t0\t0\t0\tfull\tFULL.GVX\n";
  std::ofstream(dir_ + "/form.txt") << "rect 50 50 1900 2700 pen=5\n";
  std::ofstream(dir_ + "/pages.txt") << "rect 100 100 500 500 fill=100\npage\nrect 100 600 500 900 fill=100\npage\n"
                                        "rect 100 1000 500 1300 fill=100\n";
  const std::string krtprint = "cd '" + dir_ + "' && KRT_ROOT='" + dir_ + "/state' '" + KRTPRINT_PROGRAM +
                               "' --road nt40 --set graphics-mode=vector ";
  // The form is made for the printing jobs; its creation and the printing
  // jobs are then kept as rendr40 wrote them.
  ASSERT_EQ(std::system((krtprint + "--set overlay=create-file:2 -o made.prn form.txt 2> err.txt").c_str()), 0)
      << Slurp(dir_ + "/err.txt");
  // A form's creation is the form's commands for its file, no job.
  const struct {
    const char *file, *args, *asWritten;  // krtdecode's stderr on the stream as written
  } jobs[] = {
      {"create.prn", "--set overlay=create-file:2 form.txt", "krtdecode: not a whole job: no job start at offset 0\n"},
      {"booklet.prn", "--set overlay=print:2 --set booklet=2 pages.txt", ""},
      {"twoup.prn", "--set overlay=print:2 --set layout=2 pages.txt", ""},
  };
  size_t records = 0;
  for (const auto& job : jobs) {
    SCOPED_TRACE(job.args);
    ASSERT_EQ(std::system((krtprint + "--driver-stream -o " + job.file + " " + job.args + " 2> err.txt").c_str()), 0)
        << Slurp(dir_ + "/err.txt");
    const std::string bytes = Slurp(dir_ + "/" + job.file);
    ASSERT_EQ(Decode(bytes, {"--driver-stream"}).err, job.asWritten) << "the stream as the driver wrote it";
    std::vector<krtdecode::Item> items;
    std::string err;
    ASSERT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &items, &err,
                                        true))
        << err;
    for (const krtdecode::Item& it : items) {
      if (it.kind != krtdecode::Kind::Record) continue;
      ++records;
      // A bit of the code's or the value's low byte: no pair rendr40
      // writes becomes another.
      for (size_t at : {it.offset + 6, it.offset + 10}) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x40);
        const long long code = at == it.offset + 6 ? it.Num(0) ^ 0x40 : it.Num(0);
        const long long value = at == it.offset + 10 ? it.Num(1) ^ 0x40 : it.Num(1);
        Outcome r = Decode(damaged, {"--driver-stream"});
        EXPECT_EQ(r.status, 1) << at;
        EXPECT_EQ(r.err, "krtdecode: at offset " + N(it.offset) + ": record " + std::to_string(code) + "/" +
                             std::to_string(value) + " is none rendr40 writes\n");
      }
    }
  }
  EXPECT_GT(records, 10u) << "the jobs hold records of every kind";
}
