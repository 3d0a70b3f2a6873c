// What a form file must be for a driver to print it: a regular file,
// reached without a link and without waiting on a pipe, whose commands fit
// a page and begin as page-language commands.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/base/formfile.h"
#include "platform/base/paths.h"

namespace {

// The file is closed even after a short write, because fclose comes first in the condition. Its
// result counts too, since buffered bytes may fail to reach the disk only then.
bool Write(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A ".GVY" header of the given size, then the commands.
std::string Gvy(unsigned header, const std::string& commands) {
  // The size takes the first 4 bytes, low byte first, and counts those bytes itself. A size of 16
  // gives 10 00 00 00, then 12 zero bytes, then the commands.
  std::string b(header < 4 ? 4 : header, '\0');
  for (int k = 0; k < 4; ++k) b[k] = static_cast<char>((header >> (8 * k)) & 0xFF);
  return b + commands;
}

TEST(FormFiles, OnlyAPageOfCommandsInARegularFileIsAForm) {
  const std::string dir = KrtStateDir("formfile-test");
  const std::string path = dir + "/FORM.GVX";
  // The literals are split after \x1d because the digits that follow would otherwise become part
  // of the escape.
  const std::string made = "\x1d" "0;.12muE\x1d" "2;600;600drE\x1d" "100X\x1d" "1;8;1;0bi{I\xff";
  // Each row makes its own object at the same path and names the expected fault. In the row with
  // header size 127 the file has only 44 bytes, 4 of header and 40 of commands, so the header
  // would end past the file.
  struct Case {
    const char* what;
    bool gvy;
    bool (*make)(const std::string& path, const std::string& made);
    const char* fault;  // how the fault begins, "" for a form
  } cases[] = {
      {"a created form", false, [](const std::string& p, const std::string& m) { return Write(p, m); }, ""},
      {"its header first", true, [](const std::string& p, const std::string& m) { return Write(p, Gvy(16, m)); }, ""},
      {"an empty form", false, [](const std::string& p, const std::string&) { return Write(p, ""); }, ""},
      {"garbage", false, [](const std::string& p, const std::string& m) { return Write(p, "PK\x03\x04" + m); },
       "holds no page-language commands (they begin with byte 0x50, not GS)"},
      {"a header past its end", true,
       [](const std::string& p, const std::string& m) { return Write(p, Gvy(4, m).replace(0, 1, "\x7f")); },
       "has a header size of 127 outside"},
      {"a header below its own bytes", true,
       [](const std::string& p, const std::string& m) { return Write(p, std::string("\x02\0\0\0", 4) + m); },
       "has a header size of 2 outside"},
      {"no header", true, [](const std::string& p, const std::string&) { return Write(p, "\x1d" "X"); },
       "has no header size in its 2 bytes"},
      {"sparse, larger than a page", false,
       [](const std::string& p, const std::string& m) {
         // truncate extends the file here, to one byte over the limit. The commands at its start
         // are good, so size is the only fault to find.
         if (!Write(p, m)) return false;
         return ::truncate(p.c_str(), static_cast<off_t>(KRT_FORM_COMMANDS_MAX) + 1) == 0;
       },
       "holds 120489601 bytes of commands, more than a page holds (at most 120489600)"},
      {"a link to a form", false,
       [](const std::string& p, const std::string& m) {
         // The target is a good form, so the link alone is the reason for refusal.
         return Write(p + ".real", m) && ::symlink((p + ".real").c_str(), p.c_str()) == 0;
       },
       "is a symbolic link"},
      {"a pipe", false, [](const std::string& p, const std::string&) { return ::mkfifo(p.c_str(), 0600) == 0; },
       "is a named pipe"},
      {"a folder", false, [](const std::string& p, const std::string&) { return ::mkdir(p.c_str(), 0700) == 0; },
       "is a folder"},
      {"missing", false, [](const std::string&, const std::string&) { return true; },
       "cannot be read: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::rmdir(path.c_str());
    // rmdir clears a folder and remove clears a file, pipe or link; whichever does not apply fails
    // harmlessly. Without both, the next row would find the previous object in its way.
    std::remove(path.c_str());
    std::remove((path + ".real").c_str());
    ASSERT_TRUE(c.make(path, made));
    const std::string fault = KrtFormFileFault(path, c.gvy);
    if (*c.fault == '\0') {
      EXPECT_EQ(fault, "");
    } else {
      // rfind from position 0 can match only at the start, so this is a prefix test. The message
      // may go on, for instance after "outside".
      EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
    }
  }
  // A device is named by its kind, not read.
  EXPECT_EQ(KrtFormFileFault("/dev/zero", false), "is a character device");
  // Where a form is to be created, only a regular file or nothing may lie.
  ::rmdir(path.c_str());
  std::remove(path.c_str());
  EXPECT_EQ(KrtFormTargetFault(path), "");
  ASSERT_TRUE(Write(path, made));
  EXPECT_EQ(KrtFormTargetFault(path), "");
  std::remove(path.c_str());
  // The link's target is not created by this test, so the link has to be examined itself.
  // Following it could look like an empty place.
  ASSERT_EQ(::symlink((dir + "/elsewhere").c_str(), path.c_str()), 0);
  // This text is a bare noun phrase, whereas KrtFormFileFault puts "is" in front, so the two
  // results fit different sentences.
  EXPECT_EQ(KrtFormTargetFault(path), "a symbolic link");
  std::remove(path.c_str());
  std::remove((path + ".real").c_str());
}

}  // namespace
