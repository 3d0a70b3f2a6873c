// String-table layout as resources carry it: string id n lives in RT_STRING
// block (n >> 4) + 1 at slot n & 15; a block holds 16 slots, each a WORD
// count followed by that many UTF-16 code units (no terminator); a missing
// string is a count of 0. Header-only so that resource generators and tests
// can build the bytes without the platform library.
#pragma once
#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

struct KrtStringBlock {
  WORD block_id;            // resource id of the RT_STRING block
  std::vector<BYTE> bytes;  // the block as stored
};

// Builds the blocks for (id, text) pairs, ordered by block id. A later
// duplicate id replaces the earlier text.
inline std::vector<KrtStringBlock> KrtBuildStringBlocks(const std::vector<std::pair<WORD, std::u16string>>& strings) {
  std::map<WORD, std::u16string[16]> blocks;
  for (const auto& s : strings) blocks[static_cast<WORD>((s.first >> 4) + 1)][s.first & 15] = s.second;
  std::vector<KrtStringBlock> out;
  for (const auto& b : blocks) {
    KrtStringBlock blk;
    blk.block_id = b.first;
    for (const std::u16string& text : b.second) {
      WORD n = static_cast<WORD>(text.size() > 0xFFFF ? 0xFFFF : text.size());
      blk.bytes.push_back(static_cast<BYTE>(n & 0xFF));
      blk.bytes.push_back(static_cast<BYTE>(n >> 8));
      for (WORD i = 0; i < n; ++i) {
        blk.bytes.push_back(static_cast<BYTE>(text[i] & 0xFF));
        blk.bytes.push_back(static_cast<BYTE>(text[i] >> 8));
      }
    }
    out.push_back(std::move(blk));
  }
  return out;
}

// Finds string id in one block's bytes: sets *text to its first code unit
// (possibly unaligned: read with memcpy) and returns its length, or -1 when
// the block is too short for the slot (a count of 0 returns 0).
inline int KrtFindInStringBlock(const BYTE* block, size_t size, WORD id, const BYTE** text) {
  size_t pos = 0;
  for (unsigned slot = 0;; ++slot) {
    if (pos + 2 > size) return -1;
    WORD n = static_cast<WORD>(block[pos] | (block[pos + 1] << 8));
    pos += 2;
    if (slot == (id & 15u)) {
      if (pos + size_t(n) * 2 > size) return -1;
      *text = block + pos;
      return n;
    }
    pos += size_t(n) * 2;
  }
}
