// The default font-substitution pairs that both driver generations ship:
// a count, then (TrueType face, device face) pairs of NUL-terminated ANSI
// names, packed. One table, so the two sets can never drift apart.
#pragma once
#include <cstring>
#include <iterator>

#include "resources/resset.h"

inline constexpr const char* kKrtDefaultSubstPairs[][2] = {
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
static_assert(std::size(kKrtDefaultSubstPairs) == 17);

// Writes the table; a name longer than the 31 characters an entry holds
// breaks the set (type and id name the resource in the message).
inline void KrtResPutSubstPairs(const KrtResSet* set, KrtResWriter* w, WORD type, WORD id) {
  KrtResPutU16(w, static_cast<WORD>(std::size(kKrtDefaultSubstPairs)));
  for (const auto& pair : kKrtDefaultSubstPairs) {
    for (const char* name : pair) {
      if (std::strlen(name) > 31) KrtResBroken(set, "substitution name longer than 31 characters", type, id);
      KrtResPutStr(w, name);
    }
  }
}
