// The default font-substitution table of the NT 4.0 set (resource 515, id
// 1026): a count, then (TrueType face, printer font) pairs of ANSI strings.
#include <iterator>

#include "nt40/render/settings/qvmodel40.h"
#include "resources/res40.h"

namespace {

const char* const kPairs[][2] = {
    {"Arial", "Swiss721 SWM"},
    {"Courier New", "Courier SWC"},
    {"Symbol", "Symbol Set SWA"},
    {"Times New Roman", "Dutch801 SWM"},
    {"Wingdings", "MoreWingBats SWM"},
    {"CG Times", "Dutch801 SWC"},
    {"CG Omega", "Zapf Humanist 601"},
    {"Clarendon Condensed", "Clarendon Condensed SWC"},
    {"Coronet", "Ribbon 131 SWC"},
    {"Univers", "Swiss 742 SWC"},
    {"Univers Condensed", "Swiss 742 Condensed"},
    {"Antique Olive", "Incised 901 SWC"},
    {"Garamond", "Original Garamond"},
    {"Marigold", "Audrey Two SWC"},
    {"Albertus Medium", "Flareserif 821"},
    {"Albertus Extra Bold", "Flareserif 821 Extra Bold"},
    {"Letter Gothic", "Letter Gothic SWC"},
};

}  // namespace

KRT_RES40_PART(subst515) {
  KrtResWriter w;
  KrtResPutU16(&w, static_cast<WORD>(std::size(kPairs)));
  for (const auto& p : kPairs) {
    KrtResPutStr(&w, p[0]);
    KrtResPutStr(&w, p[1]);
  }
  KrtResAdd(set, QV40RES_SUBST, QV40_SUBST_TABLE_ID, w);
}
