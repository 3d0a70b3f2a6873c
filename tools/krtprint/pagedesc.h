// The page-description format of krtprint: one drawing request a line,
// lengths in tenths of a millimetre from the top-left corner of the
// printable area, gray as percent black (0 white .. 100 black).
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/ddi_draw.h"

namespace krtprint {

struct Request {
  std::string verb;               // page, clip, rect, line, polyline, polygon, bezier, text, image
  std::vector<double> numbers;    // coordinates and sizes in the order the verb takes them
  std::string text;               // text: the string; image: the pattern or PGM file
  int fill = -1;                  // percent black, -1 none
  int gray = 100;                 // pen or text gray, percent black
  double pen = 0;                 // outline width, 0.1 mm
  std::string font = "DejaVu Sans";
  bool bold = false, italic = false;
  bool underline = false, strikeout = false;  // text styles
  int angle = 0;                  // text: the baseline turned counter-clockwise, tenths of a degree
  // Pen and brush of the vector requests.
  std::vector<double> dash;       // dash and gap lengths, 0.1 mm
  int cap = 0, join = 0;          // KRT_CAP_* + 1, KRT_JOIN_* + 1; 0 the default
  int hatch = 0;                  // HS_* + 1, 0 solid
  bool winding = false;
  int line = 0;
};

// Longest text of one request, in UTF-16 units: the engine's string limit.
constexpr size_t kMaxTextChars = 4096;
// Most dash and gap lengths of one pen.
constexpr size_t kMaxDashes = 16;
// Largest text size in points that a page at 600 dpi takes.
constexpr double kMaxTextPoints = 480;

// Where a job is: the page it prints (counted from 1) and the line of the
// request it is at. The roads tell it at each page's start and as they draw;
// Parse tells the line it reads with page 0.
using ProgressFn = std::function<void(size_t page, int line)>;

// A page description parsed as it is read: each line as soon as it is
// whole, and a line's first word as soon as it ends, so that reading stops
// at the first bad line (a letter fed in place of a description is refused
// at its first word, not once megabytes of it are in memory).
struct DescriptionParser {
  std::vector<Request>* out = nullptr;
  ProgressFn onLine;        // hears each line's number, with page 0
  std::string folder;       // a relative picture file is taken from here ("" the current folder; else ends in '/')
  std::string pending;      // the line not yet ended
  int line = 0;             // lines parsed
  size_t scanned = 0;       // of pending, the bytes looked at for its first word
  size_t wordAt = std::string::npos;  // where in pending its first word starts, once found
  bool firstWordSeen = false;
  // A first word too long for any request: the bytes of it counted so far
  // (pending then holds only its start, for the message) and the column
  // it starts at, less one.
  size_t skipped = 0;
  size_t wordColumn = 0;
};
// Parses the next piece of the description; false with "line N: ..." in
// *error at the first bad line (then stop feeding it).
bool ParseMore(DescriptionParser* p, std::string_view piece, std::string* error);
// Parses what follows the last line end; false with the message as above.
bool ParseEnd(DescriptionParser* p, std::string* error);
// Parses a whole description; false with "line N: ..." in *error.
bool Parse(const std::string& text, std::vector<Request>* out, std::string* error, const ProgressFn& onLine = {});
// The folder of a document's name, as DescriptionParser::folder takes it:
// "doc/" for "doc/letter.txt", "" for "letter.txt" and for "-" (standard
// input).
std::string DocumentFolder(const std::string& name);
// The built-in demonstration document; its first page names the road it is
// printed through ("rendr351").
std::string DemoDocument(const std::string& road);
// The logical font of a text request on a page of dpiY pixels per inch
// (height in pixels, negative: the em).
LOGFONTW TextFont(const Request& r, double dpiY);
// A length of the page description (tenths of a millimetre) in pixels of
// dpi per inch, to the nearest.
LONG Pixels(double tenthsMm, double dpi);
// The rectangles of a clip request in pixels of dpiX by dpiY per inch
// (right and bottom exclusive); none for a clip that removes the clip.
std::vector<RECTL> ClipRects(const Request& r, double dpiX, double dpiY);
// Plays the requests through a device context whose pixels are dpi per
// inch: pages are started and sent; the document must be open. False with
// a message when a page fails, or when a request fails and undrawn is NULL;
// otherwise *undrawn counts the requests nothing drew.
// onStep, when set, hears where the job is before each request.
bool Play(KRT_DDI_PDEV* dc, const std::vector<Request>& reqs, double dpiX, double dpiY, std::string* error,
          size_t* undrawn, const ProgressFn& onStep = {});
// Whether any request draws (page and clip alone draw nothing).
bool HasDrawing(const std::vector<Request>& reqs);
// The pages the requests make: 0 for none.
size_t PageCount(const std::vector<Request>& reqs);

}  // namespace krtprint
