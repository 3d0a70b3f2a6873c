#!/usr/bin/env python3
"""Writes the barcode test fonts: one TrueType font per barcode face of the
NT drivers (string ids 500 to 525), each with the glyph layout the drivers
rely on.

The fonts are made for the tests and the demonstration only; the drivers
do not ship them. Each has the face's exact family name, 1024 units per em,
glyph 1 the space, every glyph at the index the drivers use, a cmap for the
characters an application types and their layout advances. Bar glyphs draw
the published bar and space pattern of their symbology character at the
module width of the face's cell and the face's piece height; human-readable
glyphs are plain boxes within their cell's side bearings; the typed
characters are small marks at the top of the em.

    python3 tools/barfont/barfont.py OUTDIR
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1024
TOP = 800  # where every glyph's ink begins, from the baseline up

FACES = {
    500: "ZARVO JAN-8", 501: "ZARVO JAN-8 Short", 502: "ZARVO JAN-13", 503: "ZARVO JAN-13 Short",
    504: "ZARVO Code39", 505: "ZARVO Code39 Num", 506: "ZARVO Code39 CD", 507: "ZARVO Code39 CD Num",
    508: "ZARVO Code128", 509: "ZARVO ITF", 510: "ZARVO ITF Num", 511: "ZARVO ITF CD",
    512: "ZARVO ITF CD Num", 513: "ZARVO NW-7", 514: "ZARVO NW-7 Num", 515: "ZARVO NW-7 CD",
    516: "ZARVO NW-7 CD Num", 517: "ZARVO J-Postal Code", 518: "ZARVO UPC-A", 519: "ZARVO UPC-E",
    520: "ZARVO EAN-8", 521: "ZARVO EAN-13", 522: "ZARVO Codabar", 523: "ZARVO Codabar Num",
    524: "ZARVO Codabar CD", 525: "ZARVO Codabar CD Num",
}
SAME = {520: 500, 521: 502, 522: 513, 523: 514, 524: 515, 525: 516}


def group(face):
    face = SAME.get(face, face)
    if face in (500, 501, 502, 503, 518, 519):
        return "ean"
    if 504 <= face <= 507:
        return "code39"
    if face == 508:
        return "code128"
    if 509 <= face <= 512:
        return "itf"
    if 513 <= face <= 516:
        return "nw7"
    return "postal"


# Character codes -> glyph indices, by group: (first code, last code, first glyph).
MAPS = {
    "ean": [(48, 57, 3), (130, 139, 18), (154, 156, 15), (166, 175, 28), (176, 182, 38), (184, 186, 45),
            (192, 201, 48), (208, 217, 58), (224, 233, 70), (240, 249, 80)],
    "code39": [(95, 95, 3), (36, 36, 4), (37, 37, 5), (43, 43, 6), (45, 45, 7), (46, 46, 8), (47, 47, 9),
               (48, 57, 10), (65, 90, 20), (130, 130, 48), (132, 132, 49), (133, 133, 50), (140, 140, 51),
               (139, 139, 52), (189, 189, 53), (190, 190, 54), (191, 191, 55), (134, 138, 56), (149, 153, 61),
               (161, 164, 66), (166, 182, 70), (184, 188, 87), (192, 192, 94), (196, 196, 95), (197, 197, 96),
               (203, 203, 97), (205, 205, 98), (206, 206, 99), (207, 207, 100), (208, 217, 101),
               (225, 250, 111)],
    "code128": [(32, 126, 3), (130, 134, 100), (135, 139, 113), (140, 140, 139), (149, 156, 105),
                (161, 164, 118), (166, 182, 122), (184, 250, 140)],
    "itf": [(48, 57, 3), (130, 140, 15), (149, 156, 26), (159, 159, 34), (161, 164, 35), (166, 182, 39),
            (184, 239, 56), (240, 249, 119), (250, 254, 112)],
    "nw7": [(36, 36, 3), (43, 43, 4), (45, 45, 5), (46, 46, 6), (47, 47, 7), (48, 58, 8), (65, 68, 19),
            (164, 164, 25), (171, 171, 26), (173, 173, 27), (174, 174, 28), (175, 175, 29), (176, 182, 30),
            (184, 187, 37), (193, 196, 41), (212, 212, 47), (219, 219, 48), (221, 221, 49), (222, 222, 50),
            (223, 223, 51), (224, 234, 52), (241, 244, 63)],
    "postal": [(45, 45, 3), (48, 57, 4), (65, 90, 14), (192, 201, 42), (205, 205, 52), (208, 217, 53)],
}


def glyph_of(g, code):
    for first, last, glyph in MAPS[g]:
        if first <= code <= last:
            return glyph + code - first
    return 1


# The cell of each face (units of the 1024 em) and its module count.
CELL = {500: 103, 501: 149, 503: 149, 502: 89, 518: 89, 519: 89, 504: 412, 506: 412, 505: 300, 507: 300,
        508: 312, 509: 228, 511: 228, 510: 164, 512: 164, 513: 312, 515: 312, 514: 228, 516: 228, 517: EM}
MODULES = {"ean": 7, "code39": 14.5, "code128": 11, "itf": 8, "nw7": 11, "postal": 6}
# The bar height (piece height) of each face as a fraction of the em.
PIECE = {500: 1823 / 2131, 501: 1166 / 1474, 503: 1166 / 1474, 502: 2286 / 2591, 518: 2286 / 2591,
         519: 2286 / 2591, 504: 12 / 13, 506: 12 / 13, 505: 2 / 3, 507: 2 / 3, 508: 12 / 13, 509: 12 / 13,
         511: 12 / 13, 510: 2 / 3, 512: 2 / 3, 513: 12 / 13, 515: 12 / 13, 514: 2 / 3, 516: 2 / 3, 517: 1.0}
# How much longer the guards and long bars of the EAN/UPC faces are.
LONGER = {500: 43 / 600, 501: 163 / 1474, 503: 163 / 1474, 502: 37 / 600, 518: 37 / 600, 519: 37 / 600}
# Layout advances of the typed characters, per 1024 em units.
ADVANCE = {500: 172, 501: 248, 502: 120, 503: 200, 504: 552, 505: 404, 506: 592, 507: 432, 508: 468,
           509: 296, 510: 212, 511: 336, 512: 240, 513: 440, 514: 320, 515: 476, 516: 348, 517: 1320,
           518: 132, 519: 144}

# --- Published patterns ---------------------------------------------------------
EAN_A = ["0001101", "0011001", "0010011", "0111101", "0100011", "0110001", "0101111", "0111011", "0110111",
         "0001011"]
EAN_C = ["".join("1" if b == "0" else "0" for b in a) for a in EAN_A]
EAN_B = [c[::-1] for c in EAN_C]

# Code 39: 9 elements (bar, space, ...), 1 = wide.
CODE39 = {
    "0": "000110100", "1": "100100001", "2": "001100001", "3": "101100000", "4": "000110001",
    "5": "100110000", "6": "001110000", "7": "000100101", "8": "100100100", "9": "001100100",
    "A": "100001001", "B": "001001001", "C": "101001000", "D": "000011001", "E": "100011000",
    "F": "001011000", "G": "000001101", "H": "100001100", "I": "001001100", "J": "000011100",
    "K": "100000011", "L": "001000011", "M": "101000010", "N": "000010011", "O": "100010010",
    "P": "001010010", "Q": "000000111", "R": "100000110", "S": "001000110", "T": "000010110",
    "U": "110000001", "V": "011000001", "W": "111000000", "X": "010010001", "Y": "110010000",
    "Z": "011010000", "-": "010000101", ".": "110000100", "_": "011000100", "*": "010010100",
    "$": "010101000", "/": "010100010", "+": "010001010", "%": "000101010",
}
CODE39_BARS = {130: "_", 132: "$", 133: "%", 140: "*", 139: "+", 189: "-", 190: ".", 191: "/"}
for i, c in enumerate("01234"):
    CODE39_BARS[134 + i] = c
for i, c in enumerate("56789"):
    CODE39_BARS[149 + i] = c
for i, c in enumerate("ABCD"):
    CODE39_BARS[161 + i] = c
for i, c in enumerate("EFGHIJKLMNOPQRSTU"):
    CODE39_BARS[166 + i] = c
for i, c in enumerate("VWXYZ"):
    CODE39_BARS[184 + i] = c
CODE39_TEXT = [192, 196, 197, 203, 205, 206, 207] + list(range(208, 218)) + list(range(225, 251))

# Code 128 symbols 0 to 106 as element widths in modules.
CODE128 = (
    "212222 222122 222221 121223 121322 131222 122213 122312 132212 221213 221312 231212 112232 122132 "
    "122231 113222 123122 123221 223211 221132 221231 213212 223112 312131 311222 321122 321221 312212 "
    "322112 322211 212123 212321 232121 111323 131123 131321 112313 132113 132311 211313 231113 231311 "
    "112133 112331 132131 113123 113321 133121 313121 211331 231131 213113 213311 213131 311123 311321 "
    "331121 312113 312311 332111 314111 221411 431111 111224 111422 121124 121421 141122 141221 112214 "
    "112412 122114 122411 142112 142211 241211 221114 413111 241112 134111 111242 121142 121241 114212 "
    "124112 124211 411212 421112 421211 212141 214121 412121 111143 111341 131141 114113 114311 411113 "
    "411311 113141 114131 311141 411131 211412 211214 211232 2331112").split()
assert len(CODE128) == 107

# Interleaved 2 of 5: 5 elements per digit, 1 = wide.
ITF = ["00110", "10001", "01001", "11000", "00101", "10100", "01100", "00011", "10010", "01010"]

# NW-7 / Codabar: 7 elements, 1 = wide.
NW7 = {"0": "0000011", "1": "0000110", "2": "0001001", "3": "1100000", "4": "0010010", "5": "1000010",
       "6": "0100001", "7": "0100100", "8": "0110000", "9": "1001000", "-": "0001100", "$": "0011000",
       ":": "1000101", "/": "1010001", ".": "1010100", "+": "0010101", "A": "0011010", "B": "0101001",
       "C": "0001011", "D": "0001110"}
NW7_BARS = {164: "$", 171: "+", 173: "-", 174: ".", 175: "/", 187: ":"}
for i, c in enumerate("0123456"):
    NW7_BARS[176 + i] = c
for i, c in enumerate("789"):
    NW7_BARS[184 + i] = c
for i, c in enumerate("ABCD"):
    NW7_BARS[193 + i] = c
NW7_TEXT = [212, 219, 221, 222, 223] + list(range(224, 235)) + list(range(241, 245))

# Side bearings of the human-readable glyphs (front, back) in 1/N of the cell.
def text_bearings(face, glyph):
    face = SAME.get(face, face)
    g = group(face)
    if g == "ean":
        n, rows = {500: (103, 0), 501: (149, 2), 503: (149, 2)}.get(face, (89, 1))
        front = {0: [12, 22, 16, 15, 14, 19, 12, 15, 12, 12],
                 1: [10, 18, 14, 13, 12, 16, 10, 13, 10, 10, 10, 17, 13, 12, 12, 15, 10, 12, 10, 10],
                 2: [17, 31, 23, 22, 20, 27, 17, 22, 17, 17]}[rows]
        back = {0: [11, 36, 15, 12, 12, 17, 11, 10, 11, 11],
                1: [9, 32, 13, 11, 11, 15, 9, 9, 9, 9, 27, 43, 29, 27, 27, 31, 27, 26, 27, 27],
                2: [18, 54, 24, 20, 20, 27, 18, 16, 18, 18]}[rows]
        k = glyph - 70
        if 0 <= k < len(front):
            return front[k] / n, back[k] / n
        return 0.15, 0.15
    if g == "code39":
        return 102 / 300, 102 / 300
    if g == "itf":
        return 57 / 164, 57 / 164
    if g == "nw7":
        return 78 / 228, 78 / 228
    return 0.2, 0.2


def rect(pen, x0, y0, x1, y1):
    x0, y0, x1, y1 = round(x0), round(y0), round(x1), round(y1)
    if x1 <= x0 or y1 <= y0:
        return
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def bars(pen, widths, module, height):
    """Elements alternating bar, space from the left, widths in modules."""
    x = 0.0
    for i, w in enumerate(widths):
        if i % 2 == 0:
            rect(pen, x, TOP - height, x + w * module, TOP)
        x += w * module


def wide(pattern, ratio=2.5):
    return [ratio if b == "1" else 1 for b in pattern]


def make_font(face, out_dir):
    base = SAME.get(face, face)
    g = group(face)
    cell = CELL[base]
    module = cell / MODULES[g]
    piece = PIECE[base] * EM
    count = {"ean": 90, "code39": 137, "code128": 207, "itf": 129, "nw7": 67, "postal": 63}[g]
    names = [".notdef", "space"] + ["g%d" % i for i in range(2, count)]
    glyphs, advances = {}, {}

    def empty():
        return TTGlyphPen(None).glyph()

    for i, name in enumerate(names):
        glyphs[name] = empty()
        advances[name] = cell

    def put(index, draw, advance=None):
        pen = TTGlyphPen(None)
        draw(pen)
        glyphs[names[index]] = pen.glyph()
        if advance is not None:
            advances[names[index]] = advance

    # The typed characters: a mark at the top of their advance.
    typed = [c for c in range(32, 127) if glyph_of(g, c) != 1]
    cmap = {32: 1}
    for c in typed:
        cmap[c] = glyph_of(g, c)
    for c, index in cmap.items():
        if base == 508:
            adv = 234 if 48 <= c <= 57 else 468
        elif base == 517:
            adv = 2640 if 65 <= c <= 90 else 1320
        else:
            adv = ADVANCE[base]
        if index == 1:
            advances["space"] = adv
            continue
        put(index, lambda pen, a=adv: rect(pen, a * 0.2, TOP - 60, a * 0.8, TOP), adv)

    def text_box(index, small=False):
        front, back = text_bearings(face, index)
        h = (0.08 if small else 0.12) * EM
        put(index, lambda pen: rect(pen, cell * front, TOP - h, cell * (1 - back), TOP))

    if g == "ean":
        longer = piece + LONGER[base] * EM
        put(15, lambda pen: bars(pen, [1, 1, 1], module, longer))  # normal guard 101
        put(16, lambda pen: bars(pen, [0, 1, 1, 1, 1, 1, 1], module, longer))  # end guard 010101
        put(17, lambda pen: bars(pen, [0, 1, 1, 1, 1, 1, 1], module, longer))  # centre guard 01010
        def runs(bits):
            out, cur, n = [], "1", 0
            for b in bits:
                if b == cur:
                    n += 1
                else:
                    out.append(n)
                    cur, n = b, 1
            out.append(n)
            return out
        for d in range(10):
            put(18 + d, lambda pen, p=EAN_A[d]: bars(pen, runs(p), module, piece))
            put(28 + d, lambda pen, p=EAN_C[d]: bars(pen, runs(p), module, piece))
            put(38 + d, lambda pen, p=EAN_B[d]: bars(pen, runs(p), module, piece))
            put(48 + d, lambda pen, p=EAN_A[d]: bars(pen, runs(p), module, longer))
            put(58 + d, lambda pen, p=EAN_C[d]: bars(pen, runs(p), module, longer))
            text_box(70 + d)
            text_box(80 + d, small=True)
    elif g == "code39":
        for code, ch in CODE39_BARS.items():
            put(glyph_of(g, code), lambda pen, p=CODE39[ch]: bars(pen, wide(p), module, piece))
        for code in CODE39_TEXT:
            text_box(glyph_of(g, code))
    elif g == "code128":
        for v, pattern in enumerate(CODE128):
            put(100 + v, lambda pen, p=pattern: bars(pen, [int(c) for c in p], module, piece))
    elif g == "itf":
        for v in range(100):
            a, b = ITF[v // 10], ITF[v % 10]
            els = []
            for k in range(5):
                els += [2.5 if a[k] == "1" else 1, 2.5 if b[k] == "1" else 1]
            put(15 + v, lambda pen, e=els: bars(pen, e, module, piece))
        put(115, lambda pen: bars(pen, [1, 1, 1, 1], module, piece))
        put(116, lambda pen: bars(pen, [2.5, 1, 1], module, piece))
        for d in range(10):
            text_box(119 + d)
    elif g == "nw7":
        for code, ch in NW7_BARS.items():
            put(glyph_of(g, code), lambda pen, p=NW7[ch]: bars(pen, wide(p), module, piece))
        for code in NW7_TEXT:
            text_box(glyph_of(g, code))
    else:
        # Postal: three bars to a character, two to the start and stop.
        for index in range(42, 63):
            n = 2 if index in (50, 51) else 3
            put(index, lambda pen, k=n: bars(pen, [1] * (2 * k - 1), module, piece))

    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({c: names[i] for c, i in cmap.items()})
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (int(round(advances[n])), 0) for n in names})
    fb.setupHorizontalHeader(ascent=EM, descent=-400)
    family = FACES[face]
    fb.setupNameTable({"familyName": family, "styleName": "Regular",
                       "uniqueFontIdentifier": family + " test font", "fullName": family,
                       "psName": family.replace(" ", "").replace("-", "")})
    fb.setupOS2(sTypoAscender=EM, sTypoDescender=-400, usWinAscent=EM, usWinDescent=400)
    fb.setupPost()
    # Left side bearings from the outlines.
    for n in names:
        g1 = fb.font["glyf"][n]
        lsb = getattr(g1, "xMin", 0) if g1.numberOfContours else 0
        fb.font["hmtx"][n] = (fb.font["hmtx"][n][0], lsb)
    fb.save(os.path.join(out_dir, "barcode-%d.ttf" % face))


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for face in FACES:
        make_font(face, out_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
