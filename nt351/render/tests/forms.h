// Test support: the forms service's registry as a test sets it up.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/paths.h"

namespace qvtest {

// The service's registry holds exactly the forms a test lists: file forms
// with their handle (id) and the base name of their file in the service's
// folder.
struct Forms {
  std::string dir = KrtStateDir("formsvc");
  void Set(const std::vector<std::pair<long, std::string>>& files) {
    FILE* f = std::fopen((dir + "/forms.idx").c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (const auto& [id, file] : files) std::fprintf(f, "%ld\tF\t0\t0\t0\t0\t0\tform %ld\t%s\n", id, id, file.c_str());
    std::fclose(f);
  }
  std::string Path(const std::string& file) const { return dir + "/" + file; }
  void Write(const std::string& file, const std::string& bytes) const {
    FILE* f = std::fopen(Path(file).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  ~Forms() { std::remove((dir + "/forms.idx").c_str()); }
};

}  // namespace qvtest
