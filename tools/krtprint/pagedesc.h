// The page-description format of krtprint: one drawing request a line,
// lengths in tenths of a millimetre from the top-left corner of the
// printable area, gray as percent black (0 white .. 100 black).
#pragma once
#include <functional>
#include <string>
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

// Parses a whole description; false with "line N: ..." in *error.
bool Parse(const std::string& text, std::vector<Request>* out, std::string* error, const ProgressFn& onLine = {});
// The built-in demonstration document; its first page names the road it is
// printed through ("rendr351").
std::string DemoDocument(const std::string& road);
// The logical font of a text request on a page of dpiY pixels per inch
// (height in pixels, negative: the em).
LOGFONTW TextFont(const Request& r, double dpiY);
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
