// Display-list block output: the wire form of the band items, the blocks that
// carry them and the definitions, deletions and resets that go with a band.
#pragma once

#include "win95/engine/engine.h"

// Wire codes beyond the in-memory ones of the band set.
constexpr BYTE DL_BLOCK_PACKED = 0x21;         // 0x22: two planes
constexpr BYTE DL_BAND_BITMAP_PACKED = 0x71;   // 0x72: two levels
constexpr BYTE DL_PATTERN_DEFINE = 0x82;
constexpr BYTE DL_PATTERN_RESET = 0x84;
constexpr BYTE DL_IMAGE_DEFINE = 0x90;
constexpr BYTE DL_IMAGE_DELETE = 0x92;
constexpr BYTE kWholeBlockPacked = 0xB0;

// The block length field has six decimal digits.
constexpr LONG kMaxBlockData = 999996;

struct BlockBuffer {
  BYTE* start;        // header text, then the data
  LONG used;          // data bytes after the header
  LONG capacity;      // data bytes the block may hold
  LONG headerLength;
  LONG threshold;     // block items above this many dwords are tried compressed
  WORD itemCompressed;
  LONG digitsEnd;     // where the six length digits end in the header
};

// Block buffer data size for a band: its bitmap (twice for two-level content)
// plus 5000 for a band rendered here, 1000 otherwise, less 5; never below
// `largestDefinition` and never above what six digits can count.
LONG BlockCapacity(const BandContext* ctx, LONG largestDefinition);

// Merges two planes into two-bit pixels (plane 1 bit high): each dword of a
// plane gives two dwords, in pixel order.
void MergePlanes(const BYTE* plane1, const BYTE* plane2, LONG dwords, BYTE* merged);
