// Installing the barcode test fonts into a fresh state folder.
#include "tools/krtprint/testfonts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/statefile.h"

namespace krtprint {

namespace {

// 16u << 20 is 16,777,216 bytes, the limit InstallTestFonts hands to the read of each font.
constexpr size_t kMaxFontBytes = 16u << 20;

}  // namespace

std::string TestFontDir(const std::string& built) {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return built;
  // The link gives the program's full path, so for /usr/bin/krtprint the two parent steps leave
  // /usr and the folder tried is /usr/share/krt/fonts.
  const std::filesystem::path installed = program.parent_path().parent_path() / "share/krt/fonts";
  return std::filesystem::is_directory(installed, ec) ? installed.string() : built;
}

void InstallTestFonts(const std::string& fromDir) {
  const std::string fonts = KrtStateRoot() + "/fonts";
  struct stat st {};
  // lstat does not follow links, so even a dangling link named fonts counts as the user's; an
  // error other than ENOENT also ends here, with nothing touched.
  if (lstat(fonts.c_str(), &st) == 0 || errno != ENOENT) return;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(fromDir, ec))
    if (e.path().extension() == ".ttf") files.push_back(e.path());
  // This must come before any folder is made: an empty fonts folder left behind would make every
  // later run return at the lstat check.
  if (ec || files.empty()) return;  // a build without the test fonts
  // A state folder that cannot be had is the job's to name, as it fails
  // there first.
  if (!KrtMakeDirs(KrtStateRoot())) return;
  // Directory order is unspecified; sorting keeps the order of copies and messages the same from
  // run to run.
  std::sort(files.begin(), files.end());
  if (!KrtMakeStateDirs(fonts)) {
    std::fprintf(stderr, "krtprint: %s\n", KrtFailureText("the test fonts cannot be installed in " + fonts, errno).c_str());
    return;
  }
  for (const auto& f : files) {
    std::vector<BYTE> bytes;
    int err = 0;
    if (!KrtReadStateFile(f.string(), kMaxFontBytes, &bytes, &err)) {
      std::fprintf(stderr, "krtprint: %s\n", KrtFailureText("cannot read the test font " + f.string(), err).c_str());
      continue;
    }
    const std::string to = fonts + "/" + f.filename().string();
    if (!KrtWriteStateFile(to, bytes.data(), bytes.size(), 0644))
      std::fprintf(stderr, "krtprint: %s\n", KrtFailureText("cannot install the test font " + to, errno).c_str());
  }
}

}  // namespace krtprint
