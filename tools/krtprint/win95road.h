// krtprint's Windows 95 road: the page description is played as the 16-bit
// driver plays a job — libbridge32.so starts the replay program through the
// thunk, the job's records go into the shared ring, and pdlgen95 renders
// them into the printer's byte stream.
#pragma once
#include <string>
#include <vector>

#include "tools/krtprint/pagedesc.h"

namespace krtprint {

struct JobFrame;

struct Win95Job {
  std::string printer;   // spooler printer name
  std::string document;  // document name
  std::string output;    // file for the job's bytes; empty: the printer's port
  JobFrame* frame;       // the job's framing for its settings
};

// Prints the requests on pages of the frame's printable area, framed as
// rendr351 frames a job of the same settings; false with a message when the
// job cannot be started or finished. *undrawn counts the requests nothing drew (text, and any
// request the engine refused or that does not fit the ring).
bool PrintWin95(const Win95Job& job, const std::vector<Request>& reqs, std::string* error, size_t* undrawn);

}  // namespace krtprint
