// Message-box captions and texts, and the version box's lines. Captions:
// 10200 for the warnings (10201 and up), 10300 for the errors (10301 and
// up). String 200 is the version line's format, the same for everyone.
#include "resources/ressetup351.h"

namespace {

struct Text {
  WORD id;
  const char16_t* spanish;
  const char16_t* english;
};

const Text kTexts[] = {
    {10200, u"¡CUIDADO!", u"WARNING!"},
    {10300, u"¡ERROR!", u"ERROR!"},
    {10301, u"Error ajuste de Impresora", u"Printer setup error!"},
    {10312, u"el parámetro de Entrada es INCORRECTO !!", u"Input parameter is INVALID !!"},
    {30000, u"Controlador de impresora ZARVO KRT para Windows NT 3.51",
     u"ZARVO KRT Printer Driver for Windows NT 3.51"},
};

}  // namespace

KRT_RESSETUP351_PART(messages) {
  for (const Text& t : kTexts) {
    KrtResAddString(set, t.id, t.spanish);
    KrtResAddString(set, static_cast<WORD>(t.id + 10000), t.english);
  }
  KrtResAddString(set, 200, u"Version %u.%.2u");
}
