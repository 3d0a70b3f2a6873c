// The device-font list of the shipped directories: model 1 alone, with its
// font cards, and the lookups by name and by id.
#include "nt351/ui/devfonts.h"
#include "nt351/ui/tests/dialogcase.h"

namespace {

class DevFonts : public DialogHost {
 protected:
  // The list of model 1's default settings with the given cards.
  std::vector<std::u16string> Faces(QVDEVFONTCTX* ctx, std::initializer_list<DWORD> cards) {
    dm_ = Default(model_.model);
    dm_.lFontCardCount = static_cast<LONG>(cards.size());
    INT k = 0;
    for (DWORD c : cards) dm_.dwFontCards[k++] = c;
    *ctx = QVDEVFONTCTX{&dm_, model_.model, nullptr, nullptr, 0};
    std::vector<std::u16string> faces;
    if (QVDevFontMakeList(ctx) != 1) return faces;
    for (WORD i = 0; i < ctx->wDevFontCount; ++i)
      faces.push_back(reinterpret_cast<const char16_t*>(ctx->pDevFont[i].szFace));
    return faces;
  }
  ModelBlock model_{1, {}};
  QVDEVMODE351 dm_{};
};

TEST_F(DevFonts, ModelFacesWithTheirStyles) {
  const LONG live = KrtGlobalLiveBlocks();
  QVDEVFONTCTX ctx{};
  const std::vector<std::u16string> faces = Faces(&ctx, {});
  ASSERT_EQ(faces.size(), 21u);
  EXPECT_EQ(faces.front(), u"Courier SWC");
  EXPECT_EQ(faces.back(), u"ZARVO Prestige");

  const INT clarendon = QVDevFontGetPosByName(&ctx, u"Clarendon Condensed SWC");
  ASSERT_GE(clarendon, 0);
  const QVDEVFONT& c = ctx.pDevFont[clarendon];
  EXPECT_NE(c.wBoldId, 0);
  EXPECT_EQ(c.wRegularId | c.wItalicId | c.wBoldItalicId, 0);
  EXPECT_EQ(c.dwBold, 0u);
  EXPECT_EQ(c.dwItalic, 0u);

  const INT incised = QVDevFontGetPosByName(&ctx, u"Incised 901 SWC");
  ASSERT_GE(incised, 0);
  const QVDEVFONT& i = ctx.pDevFont[incised];
  EXPECT_NE(i.wRegularId, 0);
  EXPECT_NE(i.wBoldId, 0);
  EXPECT_NE(i.wItalicId, 0);
  EXPECT_EQ(i.wBoldItalicId, 0);
  EXPECT_EQ(i.dwBold, 1u);
  EXPECT_EQ(i.dwItalic, 1u);

  // The lookups: exact names only; any style's id finds its face.
  EXPECT_EQ(QVDevFontGetPosByName(&ctx, u"incised 901 SWC"), -1);
  EXPECT_EQ(QVDevFontGetPosByName(&ctx, u"Incised 901"), -1);
  EXPECT_EQ(QVDevFontGetPosByID(&ctx, i.wItalicId), incised);
  ASSERT_NE(QVDevFontGetNameByID(&ctx, c.wBoldId), nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(QVDevFontGetNameByID(&ctx, c.wBoldId)->szFace)),
            u"Clarendon Condensed SWC");
  EXPECT_EQ(QVDevFontGetNameByID(&ctx, 0), nullptr);
  QVDevFontFreeList(&ctx);
  EXPECT_EQ(ctx.pDevFont, nullptr);
  EXPECT_EQ(KrtGlobalLiveBlocks(), live);
}

TEST_F(DevFonts, FontCardsFollowTheModelInListOrder) {
  const LONG live = KrtGlobalLiveBlocks();
  QVDEVFONTCTX ctx{};
  const std::vector<std::u16string> faces = Faces(&ctx, {514, 513});
  // 21 faces of the model, 7 of card 514, then the 4 of card 513.
  ASSERT_EQ(faces.size(), 32u);
  EXPECT_EQ(faces[21], u"ZARVO Roman P");
  EXPECT_EQ(faces[28], u"Courier");
  EXPECT_EQ(faces[31], u"Symbolic Character Set");
  QVDevFontFreeList(&ctx);
  // A card without a directory: no list at all.
  EXPECT_TRUE(Faces(&ctx, {513, 777}).empty());
  EXPECT_EQ(ctx.pDevFont, nullptr);
  EXPECT_EQ(ctx.wDevFontCount, 0);
  EXPECT_EQ(KrtGlobalLiveBlocks(), live);
}

}  // namespace
