// Fuzz support: a fresh state root of the target's own under $KRT_ROOT
// (else $TMPDIR, else /tmp), made the process's KRT_ROOT and removed when
// the target exits, so no run sees another's files.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

inline std::string& KrtFuzzRootPath() {
  static std::string root;
  return root;
}

inline const std::string& KrtFuzzPrivateRoot(const char* name) {
  const char* base = getenv("KRT_ROOT");
  if (!base || !*base) base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + name + "XXXXXX";
  std::filesystem::create_directories(std::filesystem::path(tmpl).parent_path());
  std::vector<char> dir(tmpl.begin(), tmpl.end());
  dir.push_back('\0');
  if (!mkdtemp(dir.data())) abort();
  // Absolute, as the ports a target gives its printers must be: a relative
  // port path would be taken under the state folder itself.
  KrtFuzzRootPath() = std::filesystem::absolute(dir.data()).string();
  atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(KrtFuzzRootPath(), ec);
  });
  setenv("KRT_ROOT", KrtFuzzRootPath().c_str(), 1);
  return KrtFuzzRootPath();
}
