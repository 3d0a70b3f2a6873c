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
  size_t unsized = 0;   // text runs left undrawn: a height no font is set to (none, or above 65535 pixels)
};

// The device-font text of a job, drawn as the page decoder goes: follows
// the selection (typeface, style, weight, height, slant, angle), position
// (X, Y, H, V, kept and taken back) and pitch, and gives each character of
// a run of text in the free font of its face, baseline at the current
// position, advancing by the pitch when one is set, else by its own width.
struct DevText351;
DevText351* StartDeviceText351(const std::string& fontDir = kDevTextFontDir);
void FreeDeviceText351(DevText351* t);
// The drawer to hand StartPages351; it draws for `t`, which outlives it.
TextDrawer351 DeviceTextDrawer351(DevText351* t);
DevTextResult DeviceTextResult351(const DevText351* t);

// Decodes the pages of `items` again with their device-font text drawn
// through the printer model, in place of `pages` (as DecodePages351 made
// them; left as they are when the items do not decode).
DevTextResult DrawDeviceText351(const std::vector<Item>& items, std::vector<Page351>* pages,
                                const std::string& fontDir = kDevTextFontDir);

}  // namespace krtdecode
