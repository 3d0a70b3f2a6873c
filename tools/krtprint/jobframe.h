// A job's framing as rendr351 writes it for a settings record: the job
// start with the first page's full set-up, each later page's set-up, each
// page's end (copies, form feed, manual feed) and the job's end. A road
// whose pages are drawn by something else (the Windows 95 engine's bands)
// puts its drawing between these pieces, so the printer receives the job
// rendr351 would have framed.
#pragma once
#include <string>

#include "platform/base/wintypes.h"
#include "platform/gdi/ddi_host.h"

namespace krtprint {

struct JobFrame;

// The page as rendr351 gives it to the engine for the settings.
struct FrameGeometry {
  LONG dpi;                      // the printer's resolution
  LONG logX, logY;               // pixels per inch of the drawing (a zoomed page's differ)
  LONG printWidth, printHeight;  // the printable area in pixels: the page's drawing area
};

// rendr351's device record for the settings (made on a device context of
// the driver), kept for the job's framing. NULL with a message when the
// driver refuses the settings.
JobFrame* OpenJobFrame(KRT_DDI_DRIVER* drv, const DEVMODEW* devmode, LPCWSTR deviceName, HANDLE printer,
                       std::string* error);
void CloseJobFrame(JobFrame* frame);
FrameGeometry JobFrameGeometry(const JobFrame* frame);

// Each piece's bytes, in the order of the job: JobStart, then per page
// PageStart (the first one carries the job header and full set-up) and
// PageEnd, and JobEnd.
std::string FrameJobStart(JobFrame* frame);
// False when the set-up could not be written whole (a command block of the
// model's resources is missing).
bool FramePageStart(JobFrame* frame, std::string* bytes);
std::string FramePageEnd(JobFrame* frame);
std::string FrameJobEnd(JobFrame* frame);

}  // namespace krtprint
