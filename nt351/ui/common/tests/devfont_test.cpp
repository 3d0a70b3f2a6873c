// The device-font list over small directories of its own: faces merged
// across the model's and the cards' directories in order, the style slots
// and flags, the language rule, and all or nothing on a failure.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "nt351/ui/common/devfont.h"
#include "platform/base/globalmem.h"

namespace {

struct Font {
  const char* face;
  WORD weight;
  bool italic;
  WORD id;
  BYTE charSet = 0;
};

void Put16(std::vector<BYTE>* b, size_t at, WORD v) {
  (*b)[at] = static_cast<BYTE>(v);
  (*b)[at + 1] = static_cast<BYTE>(v >> 8);
}

// A directory as the resources lay it out: the count, then per font its
// size, the offset of its metrics id, the font header and the device and
// face names.
std::vector<BYTE> Directory(const std::vector<Font>& fonts, bool damageLast = false) {
  std::vector<BYTE> dir(2);
  Put16(&dir, 0, static_cast<WORD>(fonts.size()));
  for (size_t k = 0; k < fonts.size(); ++k) {
    const Font& f = fonts[k];
    std::vector<BYTE> e(62, 0);
    const std::string device = "VX/Sheet";
    const DWORD deviceAt = 62 - 4, faceAt = deviceAt + static_cast<DWORD>(device.size()) + 1;
    e.insert(e.end(), device.begin(), device.end());
    e.push_back(0);
    e.insert(e.end(), f.face, f.face + std::strlen(f.face));
    e.push_back(0);
    const WORD d = static_cast<WORD>(e.size() - 4);
    e.resize(e.size() + 2);
    Put16(&e, 4 + d, f.id);
    Put16(&e, 0, static_cast<WORD>(e.size()));
    Put16(&e, 2, d);
    e[4 + 14] = f.italic ? 1 : 0;
    Put16(&e, 4 + 18, f.weight);
    e[4 + 20] = f.charSet;
    std::memcpy(&e[4 + 40], &deviceAt, 4);
    std::memcpy(&e[4 + 44], &faceAt, 4);
    if (damageLast && k + 1 == fonts.size()) Put16(&e, 0, 0xFFF0);  // runs past the directory
    dir.insert(dir.end(), e.begin(), e.end());
  }
  return dir;
}

using Dirs = std::map<INT, std::vector<BYTE>>;

const BYTE* Load(void* ctx, INT id, DWORD* cb) {
  const Dirs& dirs = *static_cast<const Dirs*>(ctx);
  auto it = dirs.find(id);
  if (it == dirs.end()) return nullptr;
  auto* copy = static_cast<BYTE*>(GlobalAlloc(GPTR, it->second.size()));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, it->second.data(), it->second.size());
  *cb = static_cast<DWORD>(it->second.size());
  return copy;
}
void Release(void*, const BYTE* dir) { GlobalFree(GlobalHandle(dir)); }

struct Listed {
  std::u16string face;
  DWORD bold, italic;
  WORD regular, boldId, italicId, boldItalic;
  bool operator==(const Listed&) const = default;
};

std::vector<Listed> Build(Dirs& dirs, BOOL localised, std::vector<INT> cards, INT* result) {
  const QVFONTDIRSOURCE src{&dirs, Load, Release, localised};
  HGLOBAL block = nullptr;
  PQVDEVFONT list = nullptr;
  WORD count = 0;
  *result = QVBuildDevFontList(&src, 1, cards.data(), static_cast<INT>(cards.size()), &block, &list, &count);
  std::vector<Listed> out;
  for (WORD i = 0; i < count; ++i) {
    const QVDEVFONT& f = list[i];
    out.push_back({reinterpret_cast<const char16_t*>(f.szFace), f.dwBold, f.dwItalic, f.wRegularId, f.wBoldId,
                   f.wItalicId, f.wBoldItalicId});
  }
  if (*result) {
    // The lookups: the exact name; the first face holding an id.
    EXPECT_EQ(QVDevFontFindName(list, count, u"Alpha"), 0);
    EXPECT_EQ(QVDevFontFindName(list, count, u"alpha"), -1);
    EXPECT_EQ(QVDevFontFindID(list, count, out[0].regular), 0);
    EXPECT_EQ(QVDevFontFindID(list, count, 0), -1);
    EXPECT_EQ(QVDevFontFindID(list, count, 9999), -1);
  } else {
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
  }
  QVFreeDevFontList(&block, &list, &count);
  return out;
}

TEST(DevFontList, FacesMergeAcrossDirectoriesWithTheirStyles) {
  Dirs dirs;
  dirs[1] = Directory({{"Alpha", 400, false, 10}, {"Alpha", 700, false, 11}, {"Beta", 700, true, 20},
                       {"Gamma", 500, false, 40}, {"Kanji", 400, false, 50, 255}});
  dirs[513] = Directory({{"Delta", 400, true, 30}, {"Alpha", 400, true, 12}});
  dirs[514] = Directory({{"Epsilon", 700, false, 60}, {"Zeta", 400, false, 70, 0}, {"Broken", 400, false, 71}},
                        true);
  const LONG live = KrtGlobalLiveBlocks();
  INT result = 0;
  const std::vector<Listed> all = Build(dirs, TRUE, {513, 514}, &result);
  ASSERT_EQ(result, 1);
  const std::vector<Listed> want = {
      // Regular and bold from the model, italic from a card.
      {u"Alpha", 1, 1, 10, 11, 12, 0},
      // One style only: no style to choose, whichever it is.
      {u"Beta", 0, 0, 0, 0, 0, 20},
      // A weight between the two sets no style.
      {u"Gamma", 0, 0, 0, 0, 0, 0},
      {u"Kanji", 0, 0, 50, 0, 0, 0},
      {u"Delta", 0, 0, 0, 0, 30, 0},
      {u"Epsilon", 0, 0, 0, 60, 0, 0},
      // A damaged entry ends its directory.
      {u"Zeta", 0, 0, 70, 0, 0, 0},
  };
  EXPECT_EQ(all, want);
  // Users of the other language are not offered double-byte faces.
  std::vector<Listed> english = Build(dirs, FALSE, {513, 514}, &result);
  ASSERT_EQ(result, 1);
  std::vector<Listed> noKanji = want;
  noKanji.erase(noKanji.begin() + 3);
  EXPECT_EQ(english, noKanji);
  EXPECT_EQ(KrtGlobalLiveBlocks(), live);
}

TEST(DevFontList, AMissingDirectoryLeavesNoList) {
  Dirs dirs;
  dirs[1] = Directory({{"Alpha", 400, false, 10}, {"Alpha", 400, true, 12}});
  const LONG live = KrtGlobalLiveBlocks();
  INT result = 1;
  EXPECT_TRUE(Build(dirs, TRUE, {513}, &result).empty());
  EXPECT_EQ(result, 0);
  dirs.erase(1);
  EXPECT_TRUE(Build(dirs, TRUE, {}, &result).empty());
  EXPECT_EQ(result, 0);
  EXPECT_EQ(KrtGlobalLiveBlocks(), live);
  // Memory refused while the list grows: no list either.
  dirs[1] = Directory({{"Alpha", 400, false, 10}, {"Beta", 400, false, 11}, {"Gamma", 400, false, 12}});
  for (LONG at = 1; at <= 6; ++at) {
    KrtGlobalFailAfter(at);
    const std::vector<Listed> got = Build(dirs, TRUE, {}, &result);
    KrtGlobalFailAfter(0);
    EXPECT_TRUE(result == 0 || got.size() == 3) << "failing allocation " << at;
  }
  EXPECT_EQ(KrtGlobalLiveBlocks(), live);
}

}  // namespace
