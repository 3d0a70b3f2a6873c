// Test-support decoding of a printer byte stream: VKT job-control lines,
// VX/Sheet commands (GS, parameters, a command name, and for commands that
// carry binary data, that data), and the raster band commands turned back
// into a page bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/quote.h"

namespace krtdecode {

// The largest page the decoder takes, in pixels: the largest paper (A2,
// 420 x 594 mm) at the highest resolution (600 dpi), either way round.
constexpr long long kLargestPaperShort = 9922;
constexpr long long kLargestPaperLong = 14032;

// Record: an in-band record for the user-mode driver module ("begin ", a
// u32 code and a u32 value; numbers holds both, data the form name of a
// code 100 / value 101 record with its terminating zero). Only rendr40's
// own stream holds records: the module takes them out of what reaches the
// port.
enum class Kind { Vkt, Command, Bytes, Record };

struct Item {
  Kind kind = Kind::Bytes;
  size_t offset = 0;               // where it starts in the stream
  std::string name;                // command name ("bi{I", "Y"); VKT: the line without its end
  std::vector<std::string> params; // parameters as written
  std::vector<long long> numbers;  // the same as numbers (0 where not numeric)
  std::vector<uint8_t> data;       // binary data of a data command; raw bytes of a Bytes item
  long long Num(size_t i) const { return i < numbers.size() ? numbers[i] : 0; }
};

// Commands followed by binary data, and which parameter gives its length.
struct DataCommand {
  const char* name;
  int lengthParam;
};
const std::vector<DataCommand>& DataCommands();

// Reads a stream one item at a time, so that a long job needs no more than
// its current item.
struct StreamReader {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t at = 0;  // offset of the next item
  // The stream is rendr40's own, before the user-mode driver module: its
  // records are read. In a delivered job "begin " is text or bytes like
  // any other.
  bool driverStream = false;
};
// 1 with the next item, 0 at the end of the stream, -1 (with a message
// naming the offset) on a command or VKT line without an end, data that
// runs past the stream or a record's form name without its end.
int NextItem(StreamReader* r, Item* out, std::string* error);

// The check of a job against what the drivers write: every command by the
// name of one of their templates, with as many parameters as it prints and
// each of the characters it prints them with; every job-control line of a
// kind they send, each item with a key and a value of theirs; bytes outside
// commands only the page language's switches, form feeds and, after a
// device-font selection, text; every record by a code and value rendr40
// writes.
struct DriverCheck {
  bool fontSelected = false;  // a device font is selected: bytes are text
};
// False with a message naming the item's offset and what is wrong with it.
bool CheckDriverItem(DriverCheck* check, const Item& it, std::string* error);
// Whether a command name is one the drivers write.
bool IsDriverCommand(const std::string& name);
// The text with every byte outside printable ASCII written as \xNN.
std::string PrintableText(const std::string& s);
// The text as a message quotes what it read, however long that is: as
// KrtQuoted quotes the user's words, at most `most` bytes of it, those
// written as PrintableText.
std::string QuotedText(const std::string& s, size_t most = KRT_QUOTED_BYTES);

// Splits a stream into items, with its records when it is rendr40's own
// stream (`driverStream`). False with NextItem's message where it stops.
bool DecodeStream(const uint8_t* bytes, size_t n, std::vector<Item>* out, std::string* error,
                  bool driverStream = false);
inline bool DecodeStream(const std::vector<uint8_t>& s, std::vector<Item>* out, std::string* error,
                         bool driverStream = false) {
  return DecodeStream(s.data(), s.size(), out, error, driverStream);
}

// Whether a job is whole, fed its items in order: it opens with a job
// start (a VKT line, or the page-language switch of a printer without job
// control), every page is ended by a form feed or, the last one, by the
// job end ("rhE" and two VKT end lines, or "1pmE" and the switch back),
// at which the printer ejects the page it holds.
// VKT lines alone ending in a "PR" line are a whole job-control job (panel
// settings, counter clears).
struct JobCheck {
  size_t items = 0;
  bool started = false;      // the first item is a job start
  bool commands = false;     // any VX/Sheet command seen
  bool lastExec = false;     // the last item is a VKT "PR" (execute) line
  size_t pages = 0;          // page ends seen
  bool pageOpen = false;     // page content after the last page end
  bool resetSeen = false;    // "rhE" after the last page content
  size_t endLines = 0;       // VKT end lines since the reset
  bool ended = false;        // the job end is the last thing seen
};
void CheckJobItem(JobCheck* check, const Item& it);
// True when the job fed to `check`, `size` bytes long, is whole; otherwise
// a message saying where it stops.
bool JobIsWhole(const JobCheck& check, size_t size, std::string* error);

// Decompresses rows coded against the row above (the raster band row code).
// False when the data does not code exactly `rows` rows of `bytesPerRow`.
bool DecodeRasterRows(const uint8_t* src, size_t n, size_t bytesPerRow, size_t rows, std::vector<uint8_t>* out,
                      std::string* error);

// A page rebuilt from raster band commands: rows of bytesPerRow bytes, 1 = black.
struct PageBitmap {
  size_t bytesPerRow = 0;
  size_t rows = 0;
  std::vector<uint8_t> bits;
  size_t bands = 0;               // band commands seen
  std::vector<long long> bandTops;  // page row of each band, in stream order
  uint8_t Byte(size_t row, size_t col) const {
    return row < rows && col < bytesPerRow ? bits[row * bytesPerRow + col] : 0;
  }
};

// Rebuilds the page from the raster band commands of `items` (both the
// uncompressed and the row-compressed form). False on a malformed band.
bool DecodeRasterPage(const std::vector<Item>& items, PageBitmap* page, std::string* error);

// Splits items into pages at each page start ("0X" opens every band, so a
// page is told by the band tops starting again). Convenience for job tests:
// every band whose top is not above the previous one's continues the page.
std::vector<std::vector<Item>> SplitPagesByBandTop(const std::vector<Item>& items);

}  // namespace krtdecode
