// The pattern resources of the SetScreen record, built when the program
// starts from their rules: hatches are lines 2 pixels thick every P pixels
// in a 32-pixel-wide tile, grays are nested threshold patterns given by one
// step matrix per resolution (a pixel is black at level s when its step is
// at most s).
#include <array>
#include <cstring>

#include "platform/base/module.h"
#include "win95/replay/replay.h"

namespace {

constexpr BYTE kGray300Steps[8][8] = {
    {20, 10, 6, 1, 2, 5, 13, 20},  {17, 15, 6, 4, 5, 7, 16, 17}, {9, 14, 11, 8, 8, 12, 9, 9},
    {3, 7, 16, 18, 19, 15, 8, 4},  {2, 5, 13, 20, 20, 10, 6, 1}, {5, 7, 16, 17, 17, 15, 6, 4},
    {8, 12, 9, 9, 9, 14, 11, 8},   {19, 15, 8, 4, 3, 7, 16, 18},
};

constexpr BYTE kGray600Steps[12][12] = {
    {57, 37, 26, 27, 39, 51, 62, 70, 78, 77, 69, 60},  {49, 24, 4, 6, 20, 41, 63, 84, 99, 97, 80, 68},
    {36, 18, 3, 1, 8, 28, 71, 86, 100, 100, 95, 76},   {35, 16, 2, 1, 10, 29, 72, 88, 100, 100, 94, 75},
    {47, 22, 14, 12, 21, 43, 64, 79, 90, 92, 82, 67},  {55, 45, 33, 31, 44, 53, 59, 65, 73, 74, 66, 61},
    {62, 70, 78, 77, 69, 60, 58, 38, 26, 27, 40, 52},  {63, 85, 99, 98, 81, 68, 50, 25, 5, 7, 20, 42},
    {71, 87, 100, 100, 96, 76, 36, 19, 3, 1, 9, 28},   {72, 89, 100, 100, 94, 75, 35, 17, 2, 1, 11, 30},
    {64, 79, 91, 93, 83, 67, 48, 23, 15, 13, 21, 43},  {59, 65, 73, 74, 66, 61, 56, 46, 34, 32, 44, 54},
};

constexpr int kHatchWidth = 32;

// Whether pixel (x, y) of hatch `index` with line period p is black.
constexpr bool HatchBit(int index, int p, int x, int y) {
  auto horizontal = [&] { return y == p / 2 || y == p / 2 + 1; };
  auto vertical = [&] { return x == p / 2 || x == p / 2 + 1 || x == p / 2 + p || x == p / 2 + p + 1; };
  // Rows 2k and 2k + 1 (k < p / 2) hold the columns 2k, 2k + 1, 2k + p, 2k + p + 1.
  auto diagonal = [&] {
    int k = y / 2;
    return x == 2 * k || x == 2 * k + 1 || x == 2 * k + p || x == 2 * k + p + 1;
  };
  auto mirrored = [&] {
    int k = y / 2;
    return x == p - 2 - 2 * k || x == p - 1 - 2 * k || x == 2 * p - 2 - 2 * k || x == 2 * p - 1 - 2 * k;
  };
  switch (index) {
    case 0: return horizontal();
    case 1: return vertical();
    case 2: return diagonal();
    case 3: return mirrored();
    case 4: return horizontal() || vertical();
    default: return diagonal() || mirrored();
  }
}

template <int P>
constexpr std::array<BYTE, 6 * 4 * P> BuildHatches() {
  std::array<BYTE, 6 * 4 * P> out{};
  for (int i = 0; i < 6; ++i)
    for (int y = 0; y < P; ++y)
      for (int x = 0; x < kHatchWidth; ++x)
        if (HatchBit(i, P, x, y)) out[i * 4 * P + y * 4 + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
  return out;
}

constexpr std::array<BYTE, 21 * 8> BuildGray300() {
  std::array<BYTE, 21 * 8> out{};
  for (int s = 0; s <= 20; ++s)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (kGray300Steps[y][x] <= s) out[s * 8 + y] |= static_cast<BYTE>(0x80 >> x);
  return out;
}

constexpr std::array<BYTE, 101 * 144> BuildGray600() {
  std::array<BYTE, 101 * 144> out{};
  for (int s = 0; s <= 100; ++s)
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 96; ++x)
        if (kGray600Steps[y][x % 12] <= s) out[s * 144 + y * 12 + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
  return out;
}

constexpr auto kHatch300 = BuildHatches<16>();
constexpr auto kHatch600 = BuildHatches<32>();
constexpr auto kGray300 = BuildGray300();
constexpr auto kGray600 = BuildGray600();

struct PatternSet {
  const char* type;
  WORD first_id;
  WORD count;
  DWORD bytes;  // per pattern
  const BYTE* data;
};

const PatternSet kSets[] = {
    {"HATCH300", 400, 6, 64, kHatch300.data()},
    {"HATCH600", 500, 6, 128, kHatch600.data()},
    {"GRAY300", 100, 21, 8, kGray300.data()},
    {"GRAY600", 200, 101, 144, kGray600.data()},
};

constexpr DWORD kPatternCount = 6 + 6 + 21 + 101;
KRT_RESOURCE g_resources[kPatternCount];

// The patterns are the program's custom resources, registered with its
// module when it loads.
__attribute__((constructor)) void RegisterPatterns() {
  DWORD n = 0;
  for (const PatternSet& s : kSets)
    for (WORD i = 0; i < s.count; ++i)
      g_resources[n++] = KRT_RESOURCE{0, static_cast<WORD>(s.first_id + i), s.data + static_cast<size_t>(i) * s.bytes,
                                      s.bytes, s.type, nullptr};
  KrtRegisterResources(KrtModuleOf(g_resources), g_resources, n);
}

}  // namespace

const BYTE* ReplayFindPattern(const char* type, WORD id, DWORD* size) {
  if (!type) return nullptr;
  HMODULE module = KrtModuleOf(g_resources);
  HRSRC res = FindResourceA(module, MAKEINTRESOURCEA(id), type);
  if (!res) return nullptr;
  HGLOBAL data = LoadResource(module, res);
  const BYTE* bits = data ? static_cast<const BYTE*>(LockResource(data)) : nullptr;
  if (bits && size) *size = SizeofResource(module, res);
  return bits;
}
