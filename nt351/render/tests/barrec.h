// Test support for the barcode fonts: a barcode record of a face and the
// glyphs of a text laid out as an application lays them out.
#pragma once
#include <string>
#include <vector>

#include "nt351/render/core/barcode.h"

namespace qvbar {

// A record of face at em pixels and angle, with its glyph table and cell.
inline QVBARREC Face(WORD face, WORD em, LONG angle = 0) {
  QVBARREC r{};
  r.faceId = face;
  r.emSize = em;
  r.angle = angle;
  QVBARGlyphToChar(&r);
  QVBARFontWidths(&r);
  return r;
}

// The glyphs of text from at along the record's angle, each at its
// predecessor's advance.
inline std::vector<GLYPHPOS> Layout(const QVBARREC& r, const std::string& text, POINTL at = {1000, 1000}) {
  std::vector<GLYPHPOS> g;
  for (char c : text) {
    GLYPHPOS p{};
    p.hg = r.glyphTable[static_cast<BYTE>(c)];
    p.ptl = at;
    g.push_back(p);
    const LONG w = QVBARScreenWidths(&r, &g.back());
    switch (r.angle) {
      case 0: at.x += w; break;
      case 900: at.y -= w; break;
      case 1800: at.x -= w; break;
      default: at.y += w; break;
    }
  }
  return g;
}

}  // namespace qvbar
