// krtprint's Windows 95 road: the page description is played as the 16-bit
// driver plays a job — libbridge32.so starts the replay program through the
// thunk, the job's records go into the shared ring, and pdlgen95 renders
// them into the printer's byte stream.
#pragma once
#include <functional>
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
// job cannot be started or finished. *undrawn gets the lines of the requests
// that had something to print and did not (the engine refused them, or they
// do not fit the ring); a blank text is no loss. onStep, when set, hears
// where the job is at each page's start and as it draws.
bool PrintWin95(const Win95Job& job, const std::vector<Request>& reqs, std::string* error, std::vector<int>* undrawn,
                const ProgressFn& onStep = {});

}  // namespace krtprint
