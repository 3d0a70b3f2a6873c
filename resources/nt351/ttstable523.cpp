// Default font-substitution pairs (resource 523): a count, then (TrueType
// face, device face) pairs of NUL-terminated names, packed.
#include <cstring>

#include "resources/res351.h"
#include "settings/qvres.h"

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
static_assert(sizeof kPairs / sizeof kPairs[0] == 17);

}  // namespace

KRT_RES351_PART(ttstable523) {
  KrtResWriter w;
  KrtResPutU16(&w, static_cast<WORD>(sizeof kPairs / sizeof kPairs[0]));
  for (const auto& pair : kPairs) {
    for (const char* name : pair) {
      // An entry holds 31 characters and the terminator.
      if (std::strlen(name) > 31) KrtRes351Broken("substitution name longer than 31 characters", QVRES_TTSTABLE, 1);
      KrtResPutStr(&w, name);
    }
  }
  KrtRes351Add(set, QVRES_TTSTABLE, 1, w);
}
