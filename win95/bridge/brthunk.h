// The brthunk thunk script: what both halves of the thunk agree on (the
// 16-bit half, imgview2, is outside this package; tests and tools that play
// it include this header). Targets are called by index.
#pragma once
#include "platform/base/wintypes.h"

constexpr DWORD kBrthunkSignature = 0x4B485442;  // "BTHK"
constexpr DWORD kBrthunkChecksum = 0x9E3A5C01;

enum : WORD {
  BRTHUNK_START_REPLAY = 0,        // uint32 job id -> 16-bit window handle
  BRTHUNK_CLOSE_PAGE_MAPPING = 1,  // 16-bit section handle -> BOOL
  BRTHUNK_UNMAP_PAGE_VIEW = 2,     // 32-bit view address -> BOOL
  BRTHUNK_MAP_PAGE_VIEW = 3,       // 16-bit section handle -> 32-bit view address
  BRTHUNK_OPEN_PAGE_MAPPING = 4,   // uint32 job id -> 16-bit section handle
  BRTHUNK_TARGETS = 5,
};

constexpr const char kBridgeModule32[] = "bridge32.dll";
constexpr const char kBridgeModule16[] = "imgview2.dll";
