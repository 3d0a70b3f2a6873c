// The family names of the barcode fonts: string 500 + n names face n. The
// driver takes a TrueType font for a barcode only when its family equals
// one of them exactly.
#include "resources/res351.h"

namespace {

const char16_t* const kFaces[] = {
    u"ZARVO JAN-8",        u"ZARVO JAN-8 Short",   u"ZARVO JAN-13",        u"ZARVO JAN-13 Short",
    u"ZARVO Code39",       u"ZARVO Code39 Num",    u"ZARVO Code39 CD",     u"ZARVO Code39 CD Num",
    u"ZARVO Code128",      u"ZARVO ITF",           u"ZARVO ITF Num",       u"ZARVO ITF CD",
    u"ZARVO ITF CD Num",   u"ZARVO NW-7",          u"ZARVO NW-7 Num",      u"ZARVO NW-7 CD",
    u"ZARVO NW-7 CD Num",  u"ZARVO J-Postal Code", u"ZARVO UPC-A",         u"ZARVO UPC-E",
    u"ZARVO EAN-8",        u"ZARVO EAN-13",        u"ZARVO Codabar",       u"ZARVO Codabar Num",
    u"ZARVO Codabar CD",   u"ZARVO Codabar CD Num",
};

}  // namespace

KRT_RES351_PART(barfaces500) {
  WORD id = 500;
  for (const char16_t* name : kFaces) KrtRes351AddString(set, id++, name);
}
