// The printer's drawing of rendr351's vector-mode commands, as a model of
// the printer: paths filled under their fill rule and stroked with their
// width, dashes, caps and joins, figures and rectangles, clip rectangles
// and clip paths, gray levels halftoned through the printer's screen,
// hatch and downloaded patterns, and the logic modes that combine pattern,
// source and page. The page decoder hands it the page and every command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"

namespace krtdecode {

// Whether the printer's screen prints a pixel of gray v (0 black .. 255
// white) black: an 8 x 8 ordered screen from the page's corner.
bool ScreenBlack(long long x, long long y, int v);

struct VecModel;
VecModel* NewVecModel();
void FreeVecModel(VecModel* m);

// A new page of the model's page: the clip is the whole page again.
void VecNewPage(VecModel* m, const Page351& page);

// Takes a vector command: *handled tells whether it was one. False with a
// message on a command that cannot be drawn as it stands (a path command
// outside a path, a figure whose numbers do not add up).
bool VecCommand(VecModel* m, const Item& it, Page351* page, bool* handled, std::string* error);

// Lays a 1-bit source (1 = black, rows of (width + 7) / 8 bytes) onto the
// page at x, y: images, glyph cells and halftoned gray images go through
// the page's clip and, in the logic mode, through the logic of their draw
// object with the pattern of the line and text slot; otherwise black bits
// are added to the page. The part beyond the page is not drawn.
void VecPlaceSource(VecModel* m, Page351* page, long long x, long long y, long long width, long long rows,
                    const std::vector<uint8_t>& data);

// Lays a device-font character's bitmap (as VecPlaceSource takes it) onto
// the page: through the clip, and in the logic mode through the logic of
// draw object 3 with the pattern of the text colour's slot; otherwise its
// black takes that pattern, adding the pattern's black to the page over a
// transparent background and its white too over an opaque one.
void VecPlaceText(VecModel* m, Page351* page, long long x, long long y, long long width, long long rows,
                  const std::vector<uint8_t>& data);

// The page was widened (its old rows `oldBytesPerRow` bytes long): the clip
// path keeps its pixels where they were.
void VecPageGrown(VecModel* m, size_t oldBytesPerRow, const Page351& page);

// A clip rectangle of the page: left, top, right and bottom, the last two
// the first column and row outside it, cut to the page.
void VecClipRect(VecModel* m, const Page351& page, long long l, long long t, long long r, long long b);

}  // namespace krtdecode
