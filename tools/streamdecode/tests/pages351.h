// Test support: rendr351's stream decoded into pages, and streams the page
// decoder must refuse with a given error.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"

namespace krtdecodetest {

inline bool Pages(const std::string& s, std::vector<krtdecode::Page351>* pages, std::string* err) {
  std::vector<krtdecode::Item> items;
  std::vector<uint8_t> b(s.begin(), s.end());
  return krtdecode::DecodeStream(b, &items, err) && krtdecode::DecodePages351(items, pages, err);
}

struct Refused {
  std::string s;
  const char* error;
};

inline void ExpectRefused(const std::vector<Refused>& cases) {
  for (const auto& c : cases) {
    std::vector<krtdecode::Page351> pages;
    std::string err;
    EXPECT_FALSE(Pages(c.s, &pages, &err)) << c.error;
    EXPECT_EQ(err, c.error);
  }
}

}  // namespace krtdecodetest
