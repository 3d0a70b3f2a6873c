// The NT 4.0 paper table (resource 513, id 1025, 650 bytes): sizes in
// 0.1 mm, the job-control and page-language paper names, the display
// string and the printable size in pixels at 600 dpi.
#include <iterator>

#include "settings/nt40/qvmodel40.h"
#include "resources/res40.h"

namespace {

// Writes the paper table as a 32-bit row count, a 16-bit resolution and then one packed row per
// paper. The rows are written field by field, so the layout in the image does not depend on how
// the compiler pads Paper.
struct Paper {
  WORD id, width, length;
  const char* job;
  const char* code;
  // Index of the display name without its language offset: 7 stands for the strings 10007 and
  // 20007.
  WORD str;
  DWORD pw, pl;
};

// Inch sizes are converted too: 8.5 in is 215.9 mm, so 2159. The printable size leaves out the
// margins: 2159 is 5100 pixels at 600 dpi, and 100 on either side leaves 4900.
const Paper kPapers[] = {
    {9, 2100, 2970, "A4", "14", 7, 4760, 6816},          {518, 2100, 2970, "A4", "14", 22, 4800, 6816},
    {13, 1820, 2570, "B5", "25", 10, 4100, 5872},        {12, 2570, 3640, "B4", "24", 9, 5872, 8400},
    {519, 4200, 5940, "A2", "00", 25, 9240, 13040},      {8, 2970, 4200, "A3", "13", 6, 6816, 9720},
    {517, 3290, 4830, "A3PLUS", "72", 20, 7572, 11210},  {11, 1480, 2100, "A5", "15", 8, 3296, 4760},
    {1, 2159, 2794, "LT", "30", 1, 4900, 6400},          {3, 2794, 4318, "B", "36", 2, 6400, 10000},
    {5, 2159, 3556, "LGL", "32", 3, 4900, 8200},         {6, 1397, 2159, "HLT", "31", 4, 3100, 4900},
    {7, 1841, 2667, "EXE", "33", 5, 4150, 6100},         {14, 2159, 3302, "GLG", "34", 11, 4900, 7600},
    {20, 1047, 2413, "C10", "81", 12, 2274, 5500},       {27, 1100, 2200, "DL", "90", 13, 2398, 4996},
    {28, 1620, 2290, "C5", "91", 14, 3626, 5208},        {31, 1140, 1620, "C6", "92", 23, 2492, 3626},
    {37, 984, 1905, "MON", "80", 15, 2124, 4300},        {513, 1000, 1480, "PC", "38", 16, 2162, 3296},
    {515, 2032, 2667, "GLT", "35", 18, 4600, 6100},      {516, 2100, 3300, "F4", "37", 19, 4760, 7596},
    {34, 1760, 2500, "IB5", "99", 24, 3956, 5705},
};

}  // namespace

KRT_RES40_PART(paper513_40) {
  KrtResWriter w;
  KrtResPutU32(&w, static_cast<DWORD>(std::size(kPapers)));
  KrtResPutU16(&w, 600);
  for (const Paper& p : kPapers) {
    KrtResPutU16(&w, p.id);
    KrtResPutU16(&w, p.width);
    KrtResPutU16(&w, p.length);
    KrtResPutFixedStr(&w, p.job, 7);
    KrtResPutFixedStr(&w, p.code, 5);
    KrtResPutU16(&w, p.str);
    KrtResPutU32(&w, p.pw);
    KrtResPutU32(&w, p.pl);
  }
  // The header takes 6 bytes and each row 2+2+2+7+5+2+4+4 = 28, so 23 rows give 6 + 644 = 650. A
  // new row needs a new total here.
  if (w.bytes.size() != 650) KrtRes40Broken("paper table of the wrong size", QV40RES_PAPER, QV40_PAPER_TABLE_ID);
  KrtResAdd(set, QV40RES_PAPER, QV40_PAPER_TABLE_ID, w);
}
