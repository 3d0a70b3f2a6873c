// Paper strings of the job framing: string 300 + paper id holds the
// page-language paper code, a semicolon and the job-control paper name;
// string 400 the zoom keyword. They are protocol, the same in both
// languages.
#include "resources/res351.h"

namespace {

struct PaperCode {
  WORD paper;
  const char16_t* text;
};

const PaperCode kCodes[] = {
    {1, u"30;LT"},   {3, u"36;B"},    {5, u"32;LGL"},   {6, u"31;HLT"},  {7, u"33;EXE"},     {8, u"13;A3"},
    {9, u"14;A4"},   {11, u"15;A5"},  {12, u"24;B4"},   {13, u"25;B5"},  {14, u"34;GLG"},    {20, u"81;C10"},
    {27, u"90;DL"},  {28, u"91;C5"},  {31, u"92;C6"},   {34, u"99;IB5"}, {37, u"80;MON"},    {66, u"12;A2"},
    {256, u"-1;"},   {513, u"38;PC"}, {515, u"35;GLT"}, {516, u"37;F4"}, {517, u"72;A3PLUS"}, {518, u"14;A4"},
    {519, u"75;A3WIDE"},
};

}  // namespace

KRT_RES351_PART(paperstr300) {
  for (const PaperCode& c : kCodes) KrtRes351AddString(set, static_cast<WORD>(300 + c.paper), c.text);
  KrtRes351AddString(set, 400, u"OFF");
}
