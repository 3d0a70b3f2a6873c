// The state folder of one benchmark run: made under /tmp on first use,
// given to the platform as KRT_ROOT, removed when the program ends.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

struct KrtBenchFolder {
  std::string path;
  explicit KrtBenchFolder(const char* name) {
    std::string tmpl = std::string("/tmp/krt-") + name + "-XXXXXX";
    if (mkdtemp(tmpl.data())) path = tmpl;
    if (!path.empty()) setenv("KRT_ROOT", path.c_str(), 1);
  }
  ~KrtBenchFolder() {
    if (!path.empty()) {
      const std::string cmd = "rm -rf '" + path + "'";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path.c_str());
    }
  }
};

// The one state folder of a benchmark program whose benchmarks sit in
// several files: made on the first call (the name of that call is used),
// removed when the program ends.
inline const std::string& KrtBenchRoot(const char* name) {
  static KrtBenchFolder folder(name);
  return folder.path;
}
