// The family names of the barcode fonts that both driver generations carry
// as strings 500 + n (face n). A driver takes a TrueType font for a barcode
// only when its family equals one of them exactly. One table, so the two
// sets can never drift apart.
#pragma once
#include <iterator>

inline constexpr const char16_t* kKrtBarFaces[] = {
    u"ZARVO JAN-8",        u"ZARVO JAN-8 Short",   u"ZARVO JAN-13",        u"ZARVO JAN-13 Short",
    u"ZARVO Code39",       u"ZARVO Code39 Num",    u"ZARVO Code39 CD",     u"ZARVO Code39 CD Num",
    u"ZARVO Code128",      u"ZARVO ITF",           u"ZARVO ITF Num",       u"ZARVO ITF CD",
    u"ZARVO ITF CD Num",   u"ZARVO NW-7",          u"ZARVO NW-7 Num",      u"ZARVO NW-7 CD",
    u"ZARVO NW-7 CD Num",  u"ZARVO J-Postal Code", u"ZARVO UPC-A",         u"ZARVO UPC-E",
    u"ZARVO EAN-8",        u"ZARVO EAN-13",        u"ZARVO Codabar",       u"ZARVO Codabar Num",
    u"ZARVO Codabar CD",   u"ZARVO Codabar CD Num",
};
static_assert(std::size(kKrtBarFaces) == 26);
inline constexpr unsigned short kKrtBarFirstString = 500;
