// The texts of the Option Equipment page and of the equipment check: the
// paper-source names the printer's report is matched by, the output trays,
// the lists' "nothing installed" entries and the report's "No Detect".
#include "resources/ressetup40.h"

namespace {

struct Text {
  WORD id;
  const char16_t* english;
  const char16_t* spanish;
};

const Text kTexts[] = {
    {101, u"Paper Cassette", u"Bandeja de Papel"},
    {102, u"Lower Cassette1", u"Bandeja Inferior1"},
    {103, u"Lower Cassette2", u"Bandeja Inferior2"},
    {104, u"Lower Cassette3", u"Bandeja Inferior3"},
    {106, u"Front Tray", u"Bandeja Frontal"},
    {130, u"FaceDownTray", u"Bandeja boca abajo"},
    {131, u"FaceUpTray", u"Bandeja boca arriba"},
    {167, u"No Detect", u"No Detectado"},
    {202, u"No Option Font", u"Sin Fuente Opcional"},
    {203, u"No Option Source", u"Sin Bandeja Opcional"},
    {215, u"No Option OutputTray", u"Sin Bandeja de Salida Opcional"},
};

}  // namespace

KRT_RESSETUP40_PART(equipstr) {
  for (const Text& t : kTexts) {
    KrtResAddString(set, static_cast<WORD>(t.id + 10000), t.english);
    KrtResAddString(set, static_cast<WORD>(t.id + 20000), t.spanish);
  }
}
