// The printer's device fonts and the free fonts made with their widths (the
// fonts whose metrics tools/fontgen turned into the drivers' device-font
// data): the engine draws a printer face it has no font file of in its free
// twin, in the printer's widths and cell, and krtdecode draws the printer's
// text in the same files, so a page prints alike whether the printer or the
// engine sets its text.
#pragma once
#include <cstddef>
#include <string_view>

namespace krtprinterfonts {

// A free font family: the family name its files carry and its files (names
// without the extension) for regular, italic, bold and bold italic.
struct FreeFace {
  std::u16string_view family;
  const char* files[4];
  bool symbolic;  // its codes are the font's own encoding, not Unicode
};

inline constexpr FreeFace kFixed{u"Nimbus Mono PS",
                                 {"NimbusMonoPS-Regular", "NimbusMonoPS-Italic", "NimbusMonoPS-Bold",
                                  "NimbusMonoPS-BoldItalic"},
                                 false};
inline constexpr FreeFace kSerif{u"Nimbus Roman",
                                 {"NimbusRoman-Regular", "NimbusRoman-Italic", "NimbusRoman-Bold",
                                  "NimbusRoman-BoldItalic"},
                                 false};
inline constexpr FreeFace kSerif2{u"C059", {"C059-Roman", "C059-Italic", "C059-Bold", "C059-BdIta"}, false};
inline constexpr FreeFace kSerif3{u"P052", {"P052-Roman", "P052-Italic", "P052-Bold", "P052-BoldItalic"}, false};
inline constexpr FreeFace kBookman{u"URW Bookman",
                                   {"URWBookman-Light", "URWBookman-LightItalic", "URWBookman-Demi",
                                    "URWBookman-DemiItalic"},
                                   false};
inline constexpr FreeFace kSans{u"Nimbus Sans",
                                {"NimbusSans-Regular", "NimbusSans-Italic", "NimbusSans-Bold",
                                 "NimbusSans-BoldItalic"},
                                false};
inline constexpr FreeFace kGothic{u"URW Gothic",
                                  {"URWGothic-Book", "URWGothic-BookOblique", "URWGothic-Demi",
                                   "URWGothic-DemiOblique"},
                                  false};
inline constexpr FreeFace kCondensed{u"Nimbus Sans Narrow",
                                     {"NimbusSansNarrow-Regular", "NimbusSansNarrow-Oblique", "NimbusSansNarrow-Bold",
                                      "NimbusSansNarrow-BoldOblique"},
                                     false};
inline constexpr FreeFace kScript{
    u"Z003", {"Z003-MediumItalic", "Z003-MediumItalic", "Z003-MediumItalic", "Z003-MediumItalic"}, false};
inline constexpr FreeFace kSymbol{
    u"Standard Symbols PS", {"StandardSymbolsPS", "StandardSymbolsPS", "StandardSymbolsPS", "StandardSymbolsPS"}, true};
inline constexpr FreeFace kDingbats{u"D050000L", {"D050000L", "D050000L", "D050000L", "D050000L"}, true};

// The styles a printer face comes in, a bit each by the index StyleFile
// takes: regular, italic, bold, bold italic.
inline constexpr unsigned char kRegular = 1, kItalic = 2, kBold = 4, kBoldItalic = 8;
inline constexpr unsigned char kAllStyles = kRegular | kItalic | kBold | kBoldItalic;

// A printer face: its name, the typeface number its selection command sends,
// its free twin, for a fixed-pitch face its pitch in its 1000-unit em (0:
// each character as wide as its twin's) and the styles it comes in.
struct PrinterFace {
  std::u16string_view face;
  long typeface;
  const FreeFace* twin;
  long pitch = 0;
  unsigned char styles = kAllStyles;
};

inline constexpr PrinterFace kPrinterFaces[] = {
    {u"Courier SWC", 80, &kFixed, 600},
    {u"Dutch801 SWM", 81, &kSerif},
    {u"Swiss721 SWM", 82, &kSans},
    {u"Symbol Set SWA", 83, &kSymbol, 0, kRegular},
    {u"MoreWingBats SWM", 84, &kDingbats, 0, kRegular},
    {u"Dutch801 SWC", 85, &kSerif2},
    {u"Zapf Humanist 601", 86, &kSans},
    {u"Ribbon 131 SWC", 87, &kScript, 0, kRegular},
    {u"Clarendon Condensed SWC", 88, &kCondensed, 0, kBold},
    {u"Swiss 742 SWC", 89, &kSans},
    {u"Swiss 742 Condensed", 90, &kCondensed},
    {u"Incised 901 SWC", 91, &kSans, 0, kRegular | kItalic | kBold},
    {u"Original Garamond", 92, &kSerif3},
    {u"Audrey Two SWC", 93, &kScript, 0, kRegular},
    {u"Flareserif 821", 94, &kSerif, 0, kRegular},
    {u"Flareserif 821 Extra Bold", 95, &kSerif, 0, kBold},
    {u"Letter Gothic SWC", 96, &kFixed, 500, kRegular | kItalic | kBold},
    {u"ZARVO Roman", 97, &kSerif, 0, kRegular},
    {u"ZARVO Sans serif", 98, &kSans, 0, kRegular},
    {u"ZARVO Script", 99, &kScript, 0, kRegular},
    {u"ZARVO Prestige", 100, &kFixed, 500, kRegular},
    {u"Courier", 101, &kFixed, 600},
    {u"ZARVO Roman T", 102, &kSerif},
    {u"ZARVO Sans serif H", 103, &kSans},
    {u"Symbolic Character Set", 104, &kSymbol, 0, kRegular},
    {u"ZARVO Roman P", 105, &kSerif3},
    {u"ITC Avant Garde Gothic", 106, &kGothic},
    {u"ITC Bookman", 107, &kBookman},
    {u"ZARVO Sans serif HN", 108, &kCondensed},
    {u"ZARVO Roman CS", 109, &kSerif2},
    {u"ITC Zapf Chancery", 110, &kScript, 0, kItalic},
    {u"ITC Zapf Dingbats", 111, &kDingbats, 0, kRegular},
};

// The printer face of that name (as the drivers spell it), or NULL.
inline const PrinterFace* ByFace(std::u16string_view face) {
  for (const PrinterFace& p : kPrinterFaces)
    if (p.face == face) return &p;
  return nullptr;
}

// The printer face a selection command's typeface number names, or NULL.
inline const PrinterFace* ByTypeface(long long typeface) {
  for (const PrinterFace& p : kPrinterFaces)
    if (p.typeface == typeface) return &p;
  return nullptr;
}

// The style of the printer face the printer sets a request for that style
// in, as its index: the nearest one, a style the request does not want
// counting more than one it lacks.
inline int NearestStyle(const PrinterFace& p, bool bold, bool italic) {
  int best = -1, bestDistance = 0;
  for (int style = 0; style < 4; ++style) {
    if (!(p.styles & (1 << style))) continue;
    const bool fi = (style & 1) != 0, fb = (style & 2) != 0;
    const int d = (italic != fi ? (italic ? 32 : 64) : 0) + (bold != fb ? (bold ? 16 : 48) : 0);
    if (best < 0 || d < bestDistance) best = style, bestDistance = d;
  }
  return best < 0 ? 0 : best;
}

// The file of a style: italic 1, bold 2, both 3.
inline const char* StyleFile(const FreeFace& f, bool bold, bool italic) {
  return f.files[(italic ? 1 : 0) + (bold ? 2 : 0)];
}

}  // namespace krtprinterfonts
