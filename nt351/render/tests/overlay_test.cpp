// Overlay form files read and written by the command generation: the file
// types, the commands a form sends as macro or inline, unreadable headers,
// the state restored after a form, and the file a form is created into.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/devrec.h"
#include "nt351/render/core/overlay.h"
#include "nt351/render/tests/corerecs.h"
#include "nt351/render/tests/fixture.h"
#include "platform/base/file.h"
#include "platform/base/formfile.h"
#include "platform/base/handles.h"
#include "settings/modelcaps.h"

namespace {

// Records of their own printing a form, the channel's bytes read back.
struct Device : qvcore::Device {
  Device() {
    ovl.ovlOn = 1;
    ovl.ovlKind = QV_OVL_KIND_PRINT;
  }
  std::string Sent() {
    QVFlushChnl(&chnl);
    return out.taken;
  }
  void Name(const std::string& path) { std::snprintf(ovl.formPath, sizeof ovl.formPath, "%s", path.c_str()); }
};

std::string TempPath(const char* name) {
  const char* root = std::getenv("KRT_ROOT");
  return std::string(root ? root : "/tmp") + "/ovl-" + std::to_string(getpid()) + "-" + name;
}

void Put(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A ".GVY" file: a header of `header` bytes whose first four give its size
// (`stored`), then the commands.
std::string Gvy(uint32_t stored, size_t header, const std::string& commands) {
  std::string s(header, 'h');
  for (int i = 0; i < 4 && i < static_cast<int>(header); ++i) s[i] = static_cast<char>((stored >> (8 * i)) & 0xFF);
  return s + commands;
}

// n bytes of a form's commands: GS first, as every form begins.
std::string Commands(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + i % 23);
  if (n > 0) s[0] = '\x1d';
  return s;
}

TEST(OverlayForm, TypeByTheNamesLastFourCharactersInAnyCase) {
  const struct {
    const char* name;
    INT type;
  } cases[] = {{"C:\\forms\\LETTER.GVX", QV_FORM_GVX}, {"letter.gvx", QV_FORM_GVX}, {"letter.gvy", QV_FORM_GVY},
               {"Letter.GvY", QV_FORM_GVY},         {".GVY", QV_FORM_GVY},         {"GVY", QV_FORM_NONE},
               {"letter.gv", QV_FORM_NONE},         {"letter.gvyx", QV_FORM_NONE}, {"", QV_FORM_NONE},
               {nullptr, QV_FORM_NONE}};
  for (const auto& c : cases) EXPECT_EQ(CheckFormType(c.name), c.type) << (c.name ? c.name : "(null)");
}

TEST(OverlayForm, HeaderOfAGvyFileIsSkippedInlineAndAsMacro) {
  const std::string path = TempPath("h16.gvy");
  const std::string commands = Commands(84);
  Put(path, Gvy(16, 16, commands));  // 100 bytes in all
  for (BOOL asMacro : {FALSE, TRUE}) {
    Device d;
    d.Name(path);
    EXPECT_EQ(QVOvlGetFileSize(&d.ovl, path.c_str()), 84);
    EXPECT_EQ(WriteFormFile(&d.dev, path.c_str(), asMacro), 1);
    EXPECT_EQ(d.Sent(), asMacro ? "\x1d" "0bmM" + commands + "\x1d" "emM" : commands);
  }
  // The type is the form's, not the local copy's: a copy with a temporary
  // name still has its header skipped.
  const std::string copy = TempPath("JPN1.tmp");
  Put(copy, Gvy(16, 16, commands));
  Device d;
  d.Name(path);
  EXPECT_EQ(QVOvlGetFileSize(&d.ovl, copy.c_str()), 84);
  EXPECT_EQ(WriteFormFile(&d.dev, copy.c_str(), FALSE), 1);
  EXPECT_EQ(d.Sent(), commands);
  std::remove(path.c_str());
  std::remove(copy.c_str());
}

TEST(OverlayForm, FormsLargerThanTheReadBufferArriveWholeAndInOrder) {
  const std::string path = TempPath("big.GVX");
  const std::string commands = Commands(3 * 1024 + 77);
  Put(path, commands);
  Device d;
  d.Name(path);
  EXPECT_EQ(QVOvlGetFileSize(&d.ovl, path.c_str()), static_cast<LONG>(commands.size()));
  EXPECT_EQ(WriteFormFile(&d.dev, path.c_str(), FALSE), 1);
  EXPECT_EQ(d.Sent(), commands);
  std::remove(path.c_str());
}

TEST(OverlayForm, UnreadableFormsSendNothingAndWeighNothing) {
  const struct {
    const char* what;
    std::string bytes;  // "" with missing: no file at all
    bool missing;
  } cases[] = {{"header size 0", Gvy(0, 16, Commands(10)), false},
               {"header size 3", Gvy(3, 16, Commands(10)), false},
               {"header beyond the file", Gvy(27, 16, Commands(10)), false},
               {"header size far beyond", Gvy(0xFFFFFFF0u, 16, Commands(10)), false},
               {"shorter than its header size field", std::string("\x10\x00", 2), false},
               {"no page-language commands", Gvy(16, 16, "PK\x03\x04 no form at all"), false},
               {"empty", std::string(), false},
               {"no file", std::string(), true}};
  const std::string path = TempPath("bad.gvy");
  for (const auto& c : cases) {
    std::remove(path.c_str());
    if (!c.missing) Put(path, c.bytes);
    Device d;
    d.Name(path);
    EXPECT_EQ(QVOvlGetFileSize(&d.ovl, path.c_str()), 0) << c.what;
    EXPECT_EQ(WriteFormFile(&d.dev, path.c_str(), TRUE), 0) << c.what;
    EXPECT_EQ(d.Sent(), "") << c.what;
    // Executed inline, only the restoration follows.
    d.ovl.ovlTooLarge = 1;
    QVOvlExecuteOverlay(&d.dev, path.c_str());
    const std::string sent = d.Sent();
    EXPECT_EQ(sent.rfind("\x1d" "0csE", 0), 0u) << c.what;
  }
  // More commands than a page holds (a sparse file) are not sent either.
  Put(path, Gvy(16, 16, Commands(10)));
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(16 + KRT_FORM_COMMANDS_MAX + 1)), 0);
  {
    Device big;
    big.Name(path);
    EXPECT_EQ(QVOvlGetFileSize(&big.ovl, path.c_str()), 0);
    EXPECT_EQ(WriteFormFile(&big.dev, path.c_str(), TRUE), 0);
    EXPECT_EQ(big.Sent(), "");
  }
  // A header size exactly the file's size: a form of no commands.
  Put(path, Gvy(16, 16, ""));
  Device d;
  d.Name(path);
  EXPECT_EQ(QVOvlGetFileSize(&d.ovl, path.c_str()), 0);
  EXPECT_EQ(WriteFormFile(&d.dev, path.c_str(), TRUE), 1);
  EXPECT_EQ(d.Sent(), "\x1d" "0bmM" "\x1d" "emM");
  std::remove(path.c_str());
}

TEST(OverlayForm, ExecutionRunsTheMacroOrCopiesTheFormThenRestoresTheState) {
  const std::string path = TempPath("exec.GVX");
  Put(path, "\x1d" "FORM");
  for (LONG tooLarge : {0, 1}) {
    for (LONG fineshade : {0, 1}) {
      Device d;
      d.Name(path);
      d.ovl.ovlTooLarge = tooLarge;
      d.ovl.formDefined = 1;  // registered at the page set-up
      d.job.fineshadeOn = fineshade;
      // The ROP logic mode on the model with it, the plain mode without.
      const bool logic = fineshade == 0;
      d.caps.caps1 = logic ? QV_CAP_ROP_LOGIC : 0;
      d.ps.colorKind[0] = 1;  // slot 0: a hatch was selected
      d.ps.colorValue[0] = 3;
      d.ps.colorKind[1] = -1;  // slot 1: nothing sent
      d.ps.colorValue[1] = 40;
      d.ps.textScreenMode = -1;
      QVOvlExecuteOverlay(&d.dev, path.c_str());
      const std::string sent = d.Sent();
      const std::string head = tooLarge ? "\x1d" "FORM" : "\x1d" "0;0smM";
      EXPECT_EQ(sent.rfind(head, 0), 0u) << sent;
      EXPECT_EQ(sent.find("\x1d" "0csE") == head.size(), !fineshade) << sent;
      // Slot 0 gets its value back as a percentage; slot 1 had nothing.
      EXPECT_NE(sent.find("\x1d" "0;0;3spE"), std::string::npos) << sent;
      EXPECT_EQ(sent.find("\x1d" "1;0;"), std::string::npos) << sent;
      EXPECT_NE(sent.find("\x1d" "1;1;"), std::string::npos) << sent;  // the colour, slot 1
      EXPECT_EQ(sent.size() - sent.rfind(logic ? "\x1d" "2tsE" : "\x1d" "1tsE"), 5u) << sent;
      // The screen mode sent is the one in force: the page draws on in it,
      // with its own logic codes, not the form's.
      EXPECT_EQ(d.ps.textScreenMode, logic ? 1 : 0);
      // Whatever else the form changed is sent again when next needed.
      EXPECT_EQ(d.ps.colorKind[0], -1);
      EXPECT_EQ(d.ps.colorValue[0], -1);
    }
  }
  std::remove(path.c_str());
}

TEST(OverlayForm, RegistrationDefinesTheMacroOnlyWhenTheFormFits) {
  const std::string path = TempPath("reg.GVX");
  Put(path, "\x1d" "FORM");
  for (LONG tooLarge : {0, 1}) {
    Device d;
    d.Name(path);
    d.ovl.ovlTooLarge = tooLarge;
    EXPECT_EQ(QVOvlRegistOverlay(&d.dev, path.c_str()), 1);
    EXPECT_EQ(d.Sent(), tooLarge ? "" : "\x1d" "0bmM\x1d" "FORM\x1d" "emM");
    EXPECT_EQ(d.ovl.formDefined, tooLarge ? 0 : 1);
  }
  // A form file gone by the job's set-up defines nothing, and its pages
  // run no macro (the printer may hold another job's): only the state
  // the page relies on is put back.
  std::remove(path.c_str());
  Device d;
  d.Name(path);
  EXPECT_EQ(QVOvlRegistOverlay(&d.dev, path.c_str()), 1);
  EXPECT_EQ(d.Sent(), "");
  EXPECT_EQ(d.ovl.formDefined, 0);
  QVOvlExecuteOverlay(&d.dev, path.c_str());
  const std::string sent = d.Sent();
  EXPECT_EQ(sent.find("smM"), std::string::npos) << sent;
  EXPECT_EQ(sent.rfind("\x1d" "0csE", 0), 0u) << sent;
}

TEST(OverlayForm, CreatedFormFilesGvxAnewGvyAfterTheirHeader) {
  const std::string gvx = TempPath("new.GVX");
  Put(gvx, "old content that goes");
  const std::string gvy = TempPath("new.gvy");
  Put(gvy, Gvy(8, 8, "old"));
  const std::string missing = TempPath("missing.gvy");
  std::remove(missing.c_str());
  const std::string bad = TempPath("badhdr.gvy");
  Put(bad, Gvy(2, 8, ""));
  const std::string other = TempPath("form.txt");
  QVOVLREC ovl{};
  for (const std::string* p : {&gvx, &gvy}) {
    HANDLE h = QVOvlOpenFormFile(&ovl, p->c_str());
    ASSERT_NE(h, nullptr) << *p;
    DWORD written = 0;
    EXPECT_EQ(QVOvlWriteFormFile(h, reinterpret_cast<const BYTE*>("NEW"), 3, &written), 1);
    EXPECT_EQ(written, 3u);
    QVOvlCloseFormFile(h);
  }
  EXPECT_EQ(qvtest::ReadFile(gvx), "NEW");
  EXPECT_EQ(qvtest::ReadFile(gvy), Gvy(8, 8, "NEW"));
  EXPECT_EQ(QVOvlOpenFormFile(&ovl, missing.c_str()), nullptr);
  EXPECT_EQ(QVOvlOpenFormFile(&ovl, bad.c_str()), nullptr);
  EXPECT_EQ(QVOvlOpenFormFile(&ovl, other.c_str()), nullptr);
  EXPECT_EQ(GetFileAttributesA(missing.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(other.c_str()), INVALID_FILE_ATTRIBUTES);
  for (const std::string* p : {&gvx, &gvy, &bad}) std::remove(p->c_str());
}

TEST(OverlayForm, CommandLevelOfAnUnreadableModelCountsAsTheSame) {
  qvtest::EnsureModule();
  QVOVLREC ovl{};
  ovl.functionLevel = 7;
  EXPECT_TRUE(QVOvlIsSameCommandLevel(&ovl, 999));
  const WORD levels[] = {1, 3, 2};
  EXPECT_FALSE(QVOvlIsSameCommandLevel(&ovl, levels, 3));
  ovl.functionLevel = 3;
  EXPECT_TRUE(QVOvlIsSameCommandLevel(&ovl, levels, 3));
}

}  // namespace
