// Overlay forms in rendr351's stream: a form defined as printer macro draws
// nothing where it is defined and draws its commands wherever it is
// executed; malformed definitions and executions are errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"
#include "tools/streamdecode/tests/pages351.h"

namespace {

const std::string GS = "\x1d";

using krtdecodetest::Pages;

// A form of one 8 x 1 black image at (x, 0).
std::string Form(int x) {
  return GS + "0bmM" + GS + std::to_string(x) + "X" + GS + "0Y" + GS + "1;8;1;0bi{I" + "\xff" + GS + "emM";
}
const std::string kPage = GS + "0;0;32;4caE";
const std::string kRun = GS + "0;0smM";

TEST(Forms, DrawnWhereExecutedAndNotWhereDefined) {
  const std::string s = kPage + Form(8) + "\x0c" + kPage + kRun + "\x0c" + kPage + kRun + GS + "0X" + GS + "2Y" +
                        GS + "1;8;1;0bi{I" + "\xff" + "\x0c";
  std::vector<krtdecode::Page351> pages;
  std::string err;
  ASSERT_TRUE(Pages(s, &pages, &err)) << err;
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_FALSE(pages[0].Black(8, 0));
  EXPECT_EQ(pages[0].formExecutions, 0u);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_TRUE(pages[i].Black(8, 0) && pages[i].Black(15, 0) && !pages[i].Black(7, 0)) << i;
    EXPECT_EQ(pages[i].formExecutions, 1u);
  }
  EXPECT_TRUE(pages[2].Black(0, 2));  // the page's own drawing after the form

  std::vector<krtdecode::Item> items, expanded;
  std::vector<krtdecode::Form351> forms;
  std::vector<uint8_t> b(s.begin(), s.end());
  ASSERT_TRUE(krtdecode::DecodeStream(b, &items, &err)) << err;
  ASSERT_TRUE(krtdecode::ExpandForms351(items, &expanded, &forms, &err)) << err;
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].number, 0);
  EXPECT_EQ(forms[0].commands, 3u);
  EXPECT_EQ(forms[0].executions, 2u);
  EXPECT_EQ(forms[0].offset, kPage.size());
}

TEST(Forms, ErrorsOfTheStream) {
  krtdecodetest::ExpectRefused({
      {kPage + kRun, "form 0 executed before its definition"},
      {kPage + GS + "0bmM" + GS + "0bmM", "form definition inside a form definition"},
      {kPage + GS + "emM", "form end without a definition"},
      {kPage + GS + "0bmM" + GS + "0X", "form definition not ended"},
      {kPage + GS + "0bmM" + kRun + GS + "emM", "form executed inside a form definition"},
      {kPage + GS + "-1bmM" + GS + "emM", "form number out of range"},
  });
}

}  // namespace
