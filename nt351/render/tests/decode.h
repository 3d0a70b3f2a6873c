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
      EXPECT_TRUE(krtdecode::IsKnownCommand(it.name)) << it.name;
    }
}

}  // namespace qvtest
