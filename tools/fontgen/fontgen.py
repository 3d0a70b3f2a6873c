#!/usr/bin/env python3
"""Writes resources/nt351/fontdata.h: the device-font data the NT drivers
carry (font directories, per-font metrics values, selection commands and
code-translation tables).

The data is authored for this package: it is NOT the printer's own font
metrics. Proportional widths are taken once from free fonts of the same kind
(serif, sans, condensed, script, symbol, dingbats) found in the AFM files of
the Debian package fonts-urw-base35, and scaled to a 1000-unit em. The
output is committed; the build never reads installed fonts, so CI needs
neither this script nor the font package.

    python3 tools/fontgen/fontgen.py [--afm DIR] [--out FILE]
"""
import argparse
import os
import sys

AFM_DIR = "/usr/share/fonts/type1/urw-base35"

# Device code -> Unicode, the driver's code table (0x20..0xFF).
SPECIAL = {
    0x82: 0x201A, 0x83: 0x0192, 0x84: 0x201E, 0x85: 0x2026, 0x86: 0x2020, 0x87: 0x2021,
    0x88: 0x02C6, 0x89: 0x2030, 0x8A: 0x0160, 0x8B: 0x2039, 0x8C: 0x0152, 0x91: 0x2018,
    0x92: 0x2019, 0x93: 0x201C, 0x94: 0x201D, 0x95: 0x2022, 0x96: 0x2013, 0x97: 0x2014,
    0x98: 0x02DC, 0x99: 0x2122, 0x9A: 0x0161, 0x9B: 0x203A, 0x9C: 0x0153, 0x9F: 0x0178,
}

ASCII_NAMES = (
    "space exclam quotedbl numbersign dollar percent ampersand quotesingle parenleft parenright "
    "asterisk plus comma hyphen period slash zero one two three four five six seven eight nine "
    "colon semicolon less equal greater question at A B C D E F G H I J K L M N O P Q R S T U V W "
    "X Y Z bracketleft backslash bracketright asciicircum underscore grave a b c d e f g h i j k l "
    "m n o p q r s t u v w x y z braceleft bar braceright asciitilde").split()
LATIN1_NAMES = (
    "space exclamdown cent sterling currency yen brokenbar section dieresis copyright ordfeminine "
    "guillemotleft logicalnot hyphen registered macron degree plusminus twosuperior threesuperior "
    "acute mu paragraph periodcentered cedilla onesuperior ordmasculine guillemotright onequarter "
    "onehalf threequarters questiondown Agrave Aacute Acircumflex Atilde Adieresis Aring AE "
    "Ccedilla Egrave Eacute Ecircumflex Edieresis Igrave Iacute Icircumflex Idieresis Eth Ntilde "
    "Ograve Oacute Ocircumflex Otilde Odieresis multiply Oslash Ugrave Uacute Ucircumflex "
    "Udieresis Yacute Thorn germandbls agrave aacute acircumflex atilde adieresis aring ae "
    "ccedilla egrave eacute ecircumflex edieresis igrave iacute icircumflex idieresis eth ntilde "
    "ograve oacute ocircumflex otilde odieresis divide oslash ugrave uacute ucircumflex udieresis "
    "yacute thorn ydieresis").split()
HIGH_NAMES = {
    0x82: "quotesinglbase", 0x83: "florin", 0x84: "quotedblbase", 0x85: "ellipsis",
    0x86: "dagger", 0x87: "daggerdbl", 0x88: "circumflex", 0x89: "perthousand", 0x8A: "Scaron",
    0x8B: "guilsinglleft", 0x8C: "OE", 0x91: "quoteleft", 0x92: "quoteright",
    0x93: "quotedblleft", 0x94: "quotedblright", 0x95: "bullet", 0x96: "endash",
    0x97: "emdash", 0x98: "tilde", 0x99: "trademark", 0x9A: "scaron", 0x9B: "guilsinglright",
    0x9C: "oe", 0x9F: "Ydieresis",
}
assert len(ASCII_NAMES) == 95 and len(LATIN1_NAMES) == 96


def glyph_name(code):
    if 0x20 <= code <= 0x7E:
        return ASCII_NAMES[code - 0x20]
    if code >= 0xA0:
        return LATIN1_NAMES[code - 0xA0]
    return HIGH_NAMES.get(code)


# Kinds: which free font stands in for the widths, per style R, I, B, BI.
KINDS = {
    "fixed": ["NimbusMonoPS-Regular", "NimbusMonoPS-Italic", "NimbusMonoPS-Bold", "NimbusMonoPS-BoldItalic"],
    "serif": ["NimbusRoman-Regular", "NimbusRoman-Italic", "NimbusRoman-Bold", "NimbusRoman-BoldItalic"],
    "serif2": ["C059-Roman", "C059-Italic", "C059-Bold", "C059-BdIta"],
    "serif3": ["P052-Roman", "P052-Italic", "P052-Bold", "P052-BoldItalic"],
    "bookman": ["URWBookman-Light", "URWBookman-LightItalic", "URWBookman-Demi", "URWBookman-DemiItalic"],
    "sans": ["NimbusSans-Regular", "NimbusSans-Italic", "NimbusSans-Bold", "NimbusSans-BoldItalic"],
    "gothic": ["URWGothic-Book", "URWGothic-BookOblique", "URWGothic-Demi", "URWGothic-DemiOblique"],
    "condensed": ["NimbusSansNarrow-Regular", "NimbusSansNarrow-Oblique", "NimbusSansNarrow-Bold",
                  "NimbusSansNarrow-BoldOblique"],
    "script": ["Z003-MediumItalic"] * 4,
    "symbol": ["StandardSymbolsPS"] * 4,
    "dingbats": ["D050000L"] * 4,
}
FAMILY = {"fixed": 0x30, "serif": 0x10, "serif2": 0x10, "serif3": 0x10, "bookman": 0x10, "sans": 0x20,
          "gothic": 0x20, "condensed": 0x20, "script": 0x40, "symbol": 0x50, "dingbats": 0x50}
STYLE = {"R": 0, "I": 1, "B": 2, "BI": 3}
FOUR = ["R", "I", "B", "BI"]

# (face, styles, kind, typeface number, fixed advance or 0, code table id)
DIR_MODEL = [
    ("Courier SWC", FOUR, "fixed", 80, 600, 0),
    ("Dutch801 SWM", FOUR, "serif", 81, 0, 0),
    ("Swiss721 SWM", FOUR, "sans", 82, 0, 0),
    ("Symbol Set SWA", ["R"], "symbol", 83, 0, 1),
    ("MoreWingBats SWM", ["R"], "dingbats", 84, 0, 2),
    ("Dutch801 SWC", FOUR, "serif2", 85, 0, 0),
    ("Zapf Humanist 601", FOUR, "sans", 86, 0, 0),
    ("Ribbon 131 SWC", ["R"], "script", 87, 0, 3),
    ("Clarendon Condensed SWC", ["B"], "condensed", 88, 0, 0),
    ("Swiss 742 SWC", FOUR, "sans", 89, 0, 0),
    ("Swiss 742 Condensed", FOUR, "condensed", 90, 0, 0),
    ("Incised 901 SWC", ["R", "B", "I"], "sans", 91, 0, 0),
    ("Original Garamond", FOUR, "serif3", 92, 0, 0),
    ("Audrey Two SWC", ["R"], "script", 93, 0, 3),
    ("Flareserif 821", ["R"], "serif", 94, 0, 0),
    ("Flareserif 821 Extra Bold", ["B"], "serif", 95, 0, 0),
    ("Letter Gothic SWC", ["R", "I", "B"], "fixed", 96, 500, 10),
    ("ZARVO Roman", ["R"], "serif", 97, 0, 0),
    ("ZARVO Sans serif", ["R"], "sans", 98, 0, 0),
    ("ZARVO Script", ["R"], "script", 99, 0, 3),
    ("ZARVO Prestige", ["R"], "fixed", 100, 500, 10),
]
DIR_513 = [
    ("Courier", FOUR, "fixed", 101, 600, 0),
    ("ZARVO Roman T", FOUR, "serif", 102, 0, 0),
    ("ZARVO Sans serif H", FOUR, "sans", 103, 0, 0),
    ("Symbolic Character Set", ["R"], "symbol", 104, 0, 1),
]
DIR_514 = [
    ("ZARVO Roman P", FOUR, "serif3", 105, 0, 0),
    ("ITC Avant Garde Gothic", FOUR, "gothic", 106, 0, 0),
    ("ITC Bookman", FOUR, "bookman", 107, 0, 0),
    ("ZARVO Sans serif HN", FOUR, "condensed", 108, 0, 0),
    ("ZARVO Roman CS", FOUR, "serif2", 109, 0, 0),
    ("ITC Zapf Chancery", ["I"], "script", 110, 0, 3),
    ("ITC Zapf Dingbats", ["R"], "dingbats", 111, 0, 2),
]
# Directory id -> (faces, first metrics id).
DIRS = [(1, DIR_MODEL, 41), (513, DIR_513, 101), (514, DIR_514, 114)]
# Older ids 12..29 repeat the first text faces of the model directory, in
# order, passing over its symbol and dingbat faces: an old id (the watermark's
# default font among them) must never land on a face without letters.
FIRST_OLD_ID, OLD_IDS = 12, 18


def aliases():
    text_ids, mid = [], DIRS[0][2]
    for face, styles, kind, typeface, fixed, table in DIRS[0][1]:
        for _ in styles:
            if kind not in ("symbol", "dingbats"):
                text_ids.append(mid)
            mid += 1
    return [(FIRST_OLD_ID + i, m) for i, m in enumerate(text_ids[:OLD_IDS])]


ALIASES = aliases()

FIRST, LAST = 0x20, 0xFF
NWIDTHS = LAST - FIRST + 2  # 225: one per code and one more
RES = 600  # dpi of the metric values


def read_afm(path):
    by_name, by_code = {}, {}
    asc = desc = 0
    with open(path, encoding="latin-1") as f:
        for line in f:
            if not line.startswith("C "):
                continue
            fields = {}
            for part in line.split(";"):
                p = part.split()
                if p:
                    fields[p[0]] = p[1:]
            code = int(fields["C"][0])
            wx = round(float(fields["WX"][0]))
            name = fields["N"][0]
            box = [int(float(v)) for v in fields.get("B", ["0", "0", "0", "0"])]
            by_name.setdefault(name, wx)
            if code >= 0:
                by_code[code] = wx
            if 0x20 <= code <= 0x7E:
                asc = max(asc, box[3])
                desc = max(desc, -box[1])
    return by_name, by_code, asc, desc


def widths_of(afm, kind):
    by_name, by_code, _, _ = afm
    symbolic = kind in ("symbol", "dingbats")
    out = []
    for code in range(FIRST, LAST + 1):
        if symbolic:
            out.append(by_code.get(code))
        else:
            name = glyph_name(code)
            out.append(by_name.get(name) if name else None)
    return out


def build(afm_dir):
    cache = {}

    def afm(name):
        if name not in cache:
            cache[name] = read_afm(os.path.join(afm_dir, name + ".afm"))
        return cache[name]

    # Each distinct width row is written once; fonts with the same widths
    # (faces that share a stand-in font) name the same row.
    fonts, widths, row_of = [], [], {}
    for dir_id, faces, first_id in DIRS:
        mid = first_id
        for face, styles, kind, typeface, fixed, table in faces:
            symbolic = kind in ("symbol", "dingbats")
            for st in styles:
                s = STYLE[st]
                a = afm(KINDS[kind][s])
                asc, desc = a[2], a[3]
                if asc + desc < 1000:
                    asc = 1000 - desc
                default = 0 if symbolic else ord("?") - FIRST
                wtab = None
                row = -1
                if not fixed:
                    raw = widths_of(a, kind)
                    # Bold is never narrower than the upright or slanted face it emboldens.
                    if s >= 2 and not symbolic and kind != "script":
                        base = widths_of(afm(KINDS[kind][s - 2]), kind)
                        raw = [None if w is None else max(w, b or 0) for w, b in zip(raw, base)]
                    dw = raw[default] or 500
                    wtab = [dw if w is None else w for w in raw]
                    wtab.append(wtab[0])  # the one entry past the last code: the break width
                    avg = round(sum(wtab[0:0x5F]) / 0x5F)
                    mx = max(wtab)
                    key = tuple(wtab)
                    if key not in row_of:
                        row_of[key] = len(widths)
                        widths.append(wtab)
                    row = row_of[key]
                else:
                    avg = mx = fixed
                fonts.append(dict(
                    dir=dir_id, id=mid, face=face, italic=1 if s in (1, 3) else 0,
                    weight=700 if s >= 2 else 400, charset=2 if symbolic else 0,
                    pitch=FAMILY[kind] | (0 if fixed else 1), typeface=typeface,
                    ascent=asc, pixheight=asc + desc, intlead=asc + desc - 1000,
                    extlead=0 if fixed else 50, avg=avg, max=mx, default=default, brk=0,
                    table=table, widths=row,
                    cmd="\x1d%d;0ssF\x1d%dspF\x1d2tfF\x1d%dstF\x1d%dweF" % (
                        typeface, 0 if fixed else 1, 1 if s in (1, 3) else 0, 3 if s >= 2 else 0),
                ))
                mid += 1
    return fonts, widths


def code_tables():
    tables = []
    # 1: symbol faces, one byte per code: the printer's symbol page starts its
    # upper half at 0xA1, so 0xA0 (no glyph) prints as a blank.
    t = [1, 0, FIRST, LAST] + [c if c != 0xA0 else 0x20 for c in range(FIRST, LAST + 1)]
    tables.append((1, t))
    # 2: dingbat faces, two bytes per code: page 2 of the printer's symbol
    # codes, then the code.
    t = [2, 0, FIRST, LAST]
    for c in range(FIRST, LAST + 1):
        t += [0x02, c]
    tables.append((2, t))
    # 3: script faces, composed: the typographic marks the script faces lack
    # are built from plain characters.
    composed = {0x84: b",,", 0x85: b"...", 0x8C: b"OE", 0x91: b"'", 0x92: b"'", 0x93: b'"', 0x94: b'"',
                0x96: b"-", 0x97: b"--", 0x99: b"TM", 0x9C: b"oe"}
    f, l = 0x80, 0x9F
    n = l - f + 2
    head = 4 + 2 * n
    body, offs = b"", []
    for c in range(f, l + 1):
        offs.append(head + len(body))
        body += composed.get(c, bytes([c]))
    offs.append(head + len(body))
    t = [0, 0, f, l]
    for o in offs:
        t += [o & 0xFF, o >> 8]
    t += list(body)
    tables.append((3, t))
    # 10: fixed-pitch text faces, one byte per code over the upper half: the
    # marks outside the printer's fixed-pitch set print as their nearest plain
    # character.
    plain = {0x82: ord(","), 0x84: ord('"'), 0x8B: ord("<"), 0x91: ord("'"), 0x92: ord("'"),
             0x93: ord('"'), 0x94: ord('"'), 0x95: ord("o"), 0x96: ord("-"), 0x97: ord("-"),
             0x98: ord("~"), 0x9B: ord(">")}
    t = [1, 0, 0x80, 0xFF] + [plain.get(c, c) for c in range(0x80, 0x100)]
    tables.append((10, t))
    # 20: identity over the whole single-byte range; no shipped font names it.
    t = [1, 0, FIRST, LAST] + list(range(FIRST, LAST + 1))
    tables.append((20, t))
    return tables


def c_str(s):
    return '"' + "".join(c if 0x20 <= ord(c) < 0x7F and c not in '"\\' else "\\x%02X\"\"" % ord(c)
                         for c in s) + '"'


def emit(fonts, widths, tables):
    o = []
    o.append("// Generated by tools/fontgen/fontgen.py; do not edit by hand.")
    o.append("//")
    o.append("// Device-font data of the NT drivers, AUTHORED for this package: these")
    o.append("// are not the printer's own font metrics. Proportional widths come from")
    o.append("// free fonts of the same kind, scaled to a 1000-unit em; the build makes")
    o.append("// the font directory, metrics and code-table resources from these tables.")
    o.append("#pragma once")
    o.append('#include "platform/base/wintypes.h"')
    o.append("")
    o.append("// One device font: its directory, its metrics-resource id, the values of")
    o.append("// its metrics (font units, %d units per inch; em = pixHeight -" % RES)
    o.append("// intLeading = 1000) and its selection command.")
    o.append("struct KrtDevFont {")
    o.append("  WORD dir;          // resource-519 id that lists it")
    o.append("  WORD id;           // resource-520 id")
    o.append("  const char* face;")
    o.append("  BYTE italic;")
    o.append("  WORD weight;")
    o.append("  BYTE charSet;      // 0, or 2 for symbol faces")
    o.append("  BYTE pitchFamily;  // bit 0 variable pitch, high nibble family")
    o.append("  WORD ascent, pixHeight, intLeading, extLeading;")
    o.append("  WORD avgWidth, maxWidth;")
    o.append("  BYTE defaultChar, breakChar;  // relative to the first code")
    o.append("  WORD codeTable;    // resource-521 id, 0 none")
    o.append("  SHORT widths;      // row of kKrtDevFontWidths (shared by fonts of equal widths), -1 fixed pitch")
    o.append("  const char* command;")
    o.append("};")
    o.append("")
    o.append("inline constexpr BYTE kKrtDevFontFirst = 0x%02X, kKrtDevFontLast = 0x%02X;" % (FIRST, LAST))
    o.append("inline constexpr WORD kKrtDevFontRes = %d;" % RES)
    o.append("inline constexpr int kKrtDevFontWidthCount = %d;" % NWIDTHS)
    o.append("")
    o.append("inline constexpr WORD kKrtDevFontWidths[%d][%d] = {" % (len(widths), NWIDTHS))
    for w in widths:
        rows = [", ".join(str(v) for v in w[i:i + 16]) for i in range(0, len(w), 16)]
        o.append("    {" + (",\n     ".join(rows)) + "},")
    o.append("};")
    o.append("")
    o.append("inline constexpr KrtDevFont kKrtDevFonts[%d] = {" % len(fonts))
    for f in fonts:
        o.append("    {%d, %d, %s, %d, %d, %d, 0x%02X, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %s}," % (
            f["dir"], f["id"], c_str(f["face"]), f["italic"], f["weight"], f["charset"], f["pitch"],
            f["ascent"], f["pixheight"], f["intlead"], f["extlead"], f["avg"], f["max"], f["default"],
            f["brk"], f["table"], f["widths"], c_str(f["cmd"])))
    o.append("};")
    o.append("")
    o.append("// Older metrics ids of the first text faces: {old id, id whose data it repeats}.")
    o.append("inline constexpr WORD kKrtDevFontAliases[%d][2] = {" % len(ALIASES))
    o.append("    " + ", ".join("{%d, %d}" % a for a in ALIASES) + "};")
    o.append("")
    o.append("// Code-translation tables (resource 521), as stored.")
    for tid, t in tables:
        o.append("inline constexpr BYTE kKrtCodeTable%d[%d] = {" % (tid, len(t)))
        for i in range(0, len(t), 20):
            o.append("    " + ", ".join(str(v) for v in t[i:i + 20]) + ",")
        o.append("};")
    o.append("struct KrtCodeTableImage {")
    o.append("  WORD id;")
    o.append("  const BYTE* bytes;")
    o.append("  WORD size;")
    o.append("};")
    o.append("inline constexpr KrtCodeTableImage kKrtCodeTables[%d] = {" % len(tables))
    for tid, t in tables:
        o.append("    {%d, kKrtCodeTable%d, %d}," % (tid, tid, len(t)))
    o.append("};")
    return "\n".join(o) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--afm", default=AFM_DIR)
    ap.add_argument("--out", default=os.path.join(here, "..", "..", "resources", "nt351", "fontdata.h"))
    args = ap.parse_args()
    if not os.path.isdir(args.afm):
        sys.exit("fontgen: no AFM folder %s (install fonts-urw-base35)" % args.afm)
    fonts, widths = build(args.afm)
    text = emit(fonts, widths, code_tables())
    with open(args.out, "w") as f:
        f.write(text)
    print("fontgen: %d fonts, %d width tables -> %s" % (len(fonts), len(widths), os.path.normpath(args.out)))


if __name__ == "__main__":
    main()
