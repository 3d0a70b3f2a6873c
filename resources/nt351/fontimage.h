// Byte images of the device-font resources, made from the authored tables
// in fontdata.h: the font metrics (520), the font directories (519) and the
// code-translation tables (521). The NT 3.51 parts add them to their set;
// the NT 4.0 drivers can build theirs from the same tables.
#pragma once
#include <cstring>

#include "resources/nt351/fontdata.h"
#include "resources/resset.h"

// Bytes of the font header that a directory entry repeats.
#define KRT_FONT_HEADER_SIZE 56
// Where the width table starts, and the size of the extension that follows it.
#define KRT_FONT_WIDTHS_AT 58
// The extension: its size word, two zero bytes, then seven offsets, so
// that dfExtMetricsOffset sits at +4 and dfDriverInfo at +24 (where the
// driver reads them) and the size word says 32.
#define KRT_FONT_EXT_SIZE 32
#define KRT_FONT_ETM_WORDS 26
#define KRT_FONT_DRVINFO_SIZE 24
#define KRT_FONT_DEVICE_NAME "VX/Sheet"

inline bool KrtDevFontFixed(const KrtDevFont& f) { return (f.pitchFamily & 1) == 0; }

// The font header (the first 56 bytes of the metrics), with the device and
// face names placed at devAt and faceAt.
inline void KrtDevFontPutHeader(KrtResWriter* w, const KrtDevFont& f, DWORD devAt, DWORD faceAt) {
  KrtResPutU16(w, 0x0080);                                          // dfType
  KrtResPutU16(w, static_cast<WORD>(f.pixHeight * 72 / kKrtDevFontRes));  // dfPoints
  KrtResPutU16(w, kKrtDevFontRes);                                  // dfVertRes
  KrtResPutU16(w, kKrtDevFontRes);                                  // dfHorizRes
  KrtResPutU16(w, f.ascent);
  KrtResPutU16(w, f.intLeading);
  KrtResPutU16(w, f.extLeading);
  KrtResPutU8(w, f.italic);
  KrtResPutU8(w, 0);  // underline
  KrtResPutU8(w, 0);  // strike-out
  KrtResPutU8(w, 0);
  KrtResPutU16(w, f.weight);
  KrtResPutU8(w, f.charSet);
  KrtResPutU8(w, 0);
  KrtResPutU16(w, KrtDevFontFixed(f) ? f.avgWidth : 0);  // dfPixWidth
  KrtResPutU16(w, f.pixHeight);
  KrtResPutU8(w, f.pitchFamily);
  KrtResPutU8(w, 0);
  KrtResPutU16(w, f.avgWidth);
  KrtResPutU16(w, f.maxWidth);
  KrtResPutU8(w, kKrtDevFontFirst);
  KrtResPutU8(w, kKrtDevFontLast);
  KrtResPutU8(w, f.defaultChar);
  KrtResPutU8(w, f.breakChar);
  KrtResPutU16(w, 0);  // dfWidthBytes
  KrtResPutU16(w, 0);
  KrtResPutU32(w, devAt);
  KrtResPutU32(w, faceAt);
  KrtResPutU32(w, 0);  // dfBitsPointer
  KrtResPutU32(w, 0);  // dfBitsOffset
}

inline void KrtResAlign(KrtResWriter* w, size_t to) {
  while (w->bytes.size() % to) KrtResPutU8(w, 0);
}

// The metrics resource (520) of one font.
inline KrtResWriter KrtDevFontMetricsImage(const KrtDevFont& f) {
  KrtResWriter w;
  const bool fixed = KrtDevFontFixed(f);
  const DWORD E = KRT_FONT_WIDTHS_AT + (fixed ? 0 : 2 * kKrtDevFontWidthCount);
  const DWORD devAt = E + KRT_FONT_EXT_SIZE;
  const DWORD faceAt = devAt + sizeof KRT_FONT_DEVICE_NAME;
  DWORD etmAt = faceAt + static_cast<DWORD>(std::strlen(f.face)) + 1;
  etmAt = (etmAt + 3) & ~3u;
  const DWORD drvAt = etmAt + 2 * KRT_FONT_ETM_WORDS;
  const DWORD cmdAt = drvAt + KRT_FONT_DRVINFO_SIZE;
  KrtDevFontPutHeader(&w, f, devAt, faceAt);
  KrtResPutU16(&w, 0);
  if (!fixed)
    for (int i = 0; i < kKrtDevFontWidthCount; ++i) KrtResPutU16(&w, kKrtDevFontWidths[f.widths][i]);
  // Extension.
  KrtResPutU16(&w, KRT_FONT_EXT_SIZE);
  KrtResPutU16(&w, 0);
  KrtResPutU32(&w, etmAt);
  for (int i = 0; i < 4; ++i) KrtResPutU32(&w, 0);  // extents, origins, pair and track kerning
  KrtResPutU32(&w, drvAt);
  KrtResPutU32(&w, 0);
  KrtResPutStr(&w, KRT_FONT_DEVICE_NAME);
  KrtResPutStr(&w, f.face);
  KrtResAlign(&w, 4);
  // Extended text metrics, in the font's units.
  const WORD points = static_cast<WORD>(f.pixHeight * 72 / kKrtDevFontRes);
  const WORD etm[KRT_FONT_ETM_WORDS] = {
      2 * KRT_FONT_ETM_WORDS, static_cast<WORD>(points * 20), 0, f.pixHeight,
      static_cast<WORD>(4 * kKrtDevFontRes / 72), static_cast<WORD>(999 * kKrtDevFontRes / 72), f.pixHeight,
      0, 0, 0, 0, 0, 0, 0, 0, 0,
      static_cast<WORD>(f.pixHeight / 12), static_cast<WORD>(f.pixHeight / 12), 0, 0, 0, 0,
      static_cast<WORD>(f.ascent / 3), static_cast<WORD>(f.pixHeight / 12), 0, 0};
  for (WORD v : etm) KrtResPutU16(&w, v);
  // Driver information: the code table at +12, the command descriptor's
  // offset at +20.
  KrtResPutU16(&w, KRT_FONT_DRVINFO_SIZE);
  for (int i = 0; i < 5; ++i) KrtResPutU16(&w, 0);
  KrtResPutU16(&w, f.codeTable);
  for (int i = 0; i < 3; ++i) KrtResPutU16(&w, 0);
  KrtResPutU32(&w, cmdAt);
  // Command descriptor: size, 0, length, bytes.
  const WORD L = static_cast<WORD>(std::strlen(f.command));
  KrtResPutU16(&w, static_cast<WORD>(6 + L));
  KrtResPutU16(&w, 0);
  KrtResPutU16(&w, L);
  KrtResPutBytes(&w, f.command, L);
  KrtResAlign(&w, 2);
  return w;
}

// The directory resource (519) of one directory id: the count, then one
// entry per font in the order of the table.
inline KrtResWriter KrtDevFontDirImage(WORD dir) {
  KrtResWriter w;
  KrtResPutU16(&w, 0);
  WORD n = 0;
  for (const KrtDevFont& f : kKrtDevFonts) {
    if (f.dir != dir) continue;
    const size_t start = w.bytes.size();
    // Names after the header copy and its two zero bytes (entry byte 62,
    // offset 58 from entry byte 4); the metrics id follows, word-aligned.
    const DWORD devAt = KRT_FONT_HEADER_SIZE + 2;
    const DWORD faceAt = devAt + sizeof KRT_FONT_DEVICE_NAME;
    DWORD idAt = faceAt + static_cast<DWORD>(std::strlen(f.face)) + 1;
    idAt = (idAt + 1) & ~1u;
    KrtResPutU16(&w, static_cast<WORD>(4 + idAt + 2));
    KrtResPutU16(&w, static_cast<WORD>(idAt));
    KrtDevFontPutHeader(&w, f, devAt, faceAt);
    KrtResPutU16(&w, 0);
    KrtResPutStr(&w, KRT_FONT_DEVICE_NAME);
    KrtResPutStr(&w, f.face);
    while (w.bytes.size() - start < 4 + idAt) KrtResPutU8(&w, 0);
    KrtResPutU16(&w, f.id);
    ++n;
  }
  KrtResSetU16(&w, 0, n);
  return w;
}

// A part's report of an image it finds inconsistent; it does not return.
typedef void (*KrtDevFontBroken)(const char* what, WORD type, WORD id);

// Adds the directories, as resources of dirType: the built-in fonts of both
// models (ids 1 and 2 carry the same list) and the fonts of font cards 513
// and 514.
inline void KrtDevFontAddDirs(KrtResSet* set, WORD dirType, KrtDevFontBroken broken) {
  const KrtResWriter model = KrtDevFontDirImage(1);
  KrtResAdd(set, dirType, 1, model);
  KrtResAdd(set, dirType, 2, model);
  for (WORD card : {WORD(513), WORD(514)}) {
    KrtResWriter w = KrtDevFontDirImage(card);
    if (w.bytes.size() < 4) broken("font card directory without fonts", dirType, card);
    KrtResAdd(set, dirType, card, w);
  }
}

// Adds the metrics of every font, as resources of metricsType, and the
// older ids 12-29, which repeat the first text faces of the model directory so
// that a stored setting naming one still finds a font.
inline void KrtDevFontAddMetrics(KrtResSet* set, WORD metricsType, KrtDevFontBroken broken) {
  for (const KrtDevFont& f : kKrtDevFonts) {
    if (std::strlen(f.command) > 102) broken("selection command longer than 102 bytes", metricsType, f.id);
    KrtResAdd(set, metricsType, f.id, KrtDevFontMetricsImage(f));
  }
  for (const auto& alias : kKrtDevFontAliases) {
    const KrtDevFont* of = nullptr;
    for (const KrtDevFont& f : kKrtDevFonts)
      if (f.id == alias[1]) of = &f;
    if (of == nullptr) {
      broken("older font id repeats no font", metricsType, alias[0]);
      continue;
    }
    KrtResAdd(set, metricsType, alias[0], KrtDevFontMetricsImage(*of));
  }
}
