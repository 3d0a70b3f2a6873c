// Draws the printer's device-font text of a rendr351 stream onto its decoded
// pages with the free fonts the driver's device-font widths were taken from,
// so that a page image shows the text where the printer would print it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/streamdecode/rendr351.h"

namespace krtdecode {

// The folder of the free fonts (the OpenType build of the fonts whose AFM
// widths tools/fontgen turned into the device-font metrics).
inline constexpr const char* kDevTextFontDir = "/usr/share/fonts/opentype/urw-base35";

struct DevTextResult {
  size_t strings = 0;   // text runs drawn
  size_t unfonted = 0;  // text runs left undrawn: no free font for their face
};

// Follows the selection (typeface, style, weight, height, slant, angle),
// position (X, Y, H, V, kept and taken back), pitch and page ends of `items`
// and draws each text run on its page of `pages` (as DecodePages351 made
// them), baseline at the current position, each character advancing by the
// pitch when one is set, else by its own width. Forms are expanded first.
DevTextResult DrawDeviceText351(const std::vector<Item>& items, std::vector<Page351>* pages,
                                const std::string& fontDir = kDevTextFontDir);

}  // namespace krtdecode
