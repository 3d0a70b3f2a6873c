// Paper names of the NT 4.0 set: English at 10000 + id, localised (Spanish)
// at 20000 + id. The two sets differ in 0 and 21.
#include "settings/nt40/qvmodel40.h"
#include "resources/res40.h"

namespace {

// Registers each paper name twice, once per language range, using its position in this array as
// the id within the range. The paper table refers to names by that position, so entries must not
// be reordered or removed.
const char16_t* const kNames[26] = {
    u"No Assignment",       u"LT 8.5 x 11 in",     u"B 11 x 17 in",        u"LGL 8.5 x 14 in",
    u"HLT 5.5 x 8.5 in",    u"EXE 7.25 x 10.5 in", u"A3 297 x 420 mm",     u"A4 210 x 297 mm",
    u"A5 148 x 210 mm",     u"B4 257 x 364 mm",    u"B5 182 x 257 mm",     u"GLG 8.5 x 13 in",
    u"C10 4.125 x 9.5 in",  u"DL 110 x 220 mm",    u"C5 162 x 229 mm",     u"MON 3.875 x 7.5 in",
    u"Hagaki 100 x 148 mm", u"A6 105 x 148 mm",    u"GLT 8 x 10.5 in",     u"F4 210 x 330 mm",
    u"A3 Plus 329 x 483 mm", u"User Defined Size", u"Wide A4 210 x 297 mm", u"C6 114 x 162 mm",
    u"IB5 176 x 250 mm",    u"A2 420 x 594 mm",
};

}  // namespace

KRT_RES40_PART(paperstr) {
  for (WORD id = 0; id < 26; ++id) {
    KrtResAddString(set, static_cast<WORD>(QV40_STR_ENGLISH + id), kNames[id]);
    const char16_t* local = kNames[id];
    // The local text starts as the English one and is replaced for just these two ids, so size
    // names read alike in both languages.
    if (id == QV40_STR_NO_ASSIGNMENT) local = u"Sin Papel";
    if (id == QV40_STR_USER_SIZE) local = u"Tama\u00F1o definido por el usuario";
    KrtResAddString(set, static_cast<WORD>(QV40_STR_LOCAL + id), local);
  }
}
