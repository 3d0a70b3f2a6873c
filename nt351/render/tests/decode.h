// Test support: the bytes of a job read back through the test decoder.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"

namespace qvtest {

// The decoder's items and pages of a job's bytes, both steps expected to
// succeed; with knownOnly every command must also be one the decoder knows.
inline void DecodeJob(const std::string& bytes, std::vector<krtdecode::Item>* items,
                      std::vector<krtdecode::Page351>* pages, bool knownOnly) {
  std::string err;
  EXPECT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), items, &err))
      << err;
  EXPECT_TRUE(krtdecode::DecodePages351(*items, pages, &err)) << err;
  if (!knownOnly) return;
  for (const auto& it : *items)
    if (it.kind == krtdecode::Kind::Command) {
      EXPECT_TRUE(krtdecode::IsDriverCommand(it.name)) << it.name;
    }
}

// The decoder's reading of a stream as one line: each command as its
// parameters and name, each run of other bytes in brackets, separated by
// blanks ("80;0ssF 50hmF 100X 200Y [AB]").
inline std::string Listing(const std::string& bytes) {
  std::vector<krtdecode::Item> items;
  std::string err;
  EXPECT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &items, &err))
      << err;
  std::string s;
  for (const auto& it : items) {
    if (!s.empty()) s += ' ';
    if (it.kind == krtdecode::Kind::Bytes) {
      s += "[" + std::string(it.data.begin(), it.data.end()) + "]";
      continue;
    }
    for (size_t i = 0; i < it.params.size(); ++i) s += (i ? ";" : "") + it.params[i];
    s += it.name;
  }
  return s;
}

}  // namespace qvtest
