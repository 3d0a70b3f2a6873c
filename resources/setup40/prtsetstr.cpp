// The Printer Setting dialogs' list entries, by id without the language
// offset: standby (300 to 306), the seconds of the time-out list (307),
// speed, Bi-D, buffer size, error code and page protect (308 to 319). The
// English text goes to id + 10000, the Spanish one to id + 20000.
#include "resources/ressetup40.h"

namespace {

struct Text {
  WORD id;
  const char16_t* english;
  const char16_t* spanish;
};

const Text kTexts[] = {
    {300, u"OFF", u"Desactivado"},  {301, u"5 min", u"5 min"},      {302, u"15 min", u"15 min"},
    {303, u"30 min", u"30 min"},    {304, u"60 min", u"60 min"},    {305, u"Enable", u"Activar"},
    {306, u"Disable", u"Desactivar"}, {307, u"sec", u"seg"},        {308, u"Fast", u"R\u00E1pida"},
    {309, u"Normal", u"Normal"},    {310, u"OFF", u"Desactivado"},  {311, u"Nibble", u"Nibble"},
    {312, u"ECP", u"ECP"},          {313, u"Normal", u"Normal"},    {314, u"Maximum", u"M\u00E1ximo"},
    {315, u"Minimum", u"M\u00EDnimo"}, {316, u"Ignore", u"Ignorar"}, {317, u"Space", u"Espacio"},
    {318, u"Auto", u"Auto"},        {319, u"ON", u"ON"},
};

}  // namespace

KRT_RESSETUP40_PART(prtsetstr) {
  for (const Text& t : kTexts) {
    KrtResAddString(set, static_cast<WORD>(10000 + t.id), t.english);
    KrtResAddString(set, static_cast<WORD>(20000 + t.id), t.spanish);
  }
}
