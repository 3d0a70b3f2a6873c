// The user-mode driver module stage of a job: for a printer whose printer
// data "SPLUserModePrinterDriver" names a module, every write of the job
// goes through that module (loaded by name from the driver directory) on
// its way to the spool file, and the module's end comes before delivery.
#pragma once
#include <string>
#include <vector>

#include "platform/spooler/spool_internal.h"

namespace krtspl {

struct UmpdStage;

// The stage for a job of the printer spooling into fd (the spool file
// spool, which a failed write names), printed with the
// settings devmode (the handle's job devmode; empty when it has none),
// which the module is given; or NULL when the printer names no module (or
// the stage is bypassed). *failed with the failure noted when the named
// module cannot be loaded or will not start the job.
UmpdStage* OpenUmpdStage(HANDLE printer, const std::string& folder, int fd, const std::string& spool,
                         const std::vector<BYTE>& devmode, bool* failed);
// One write of the job through the module: false with *err (a system error
// code) and *why when the job has failed.
bool UmpdStageWrite(UmpdStage* s, const BYTE* bytes, DWORD count, DWORD* err, std::string* why);
// The driver's stream has ended: what the module holds goes into the spool
// file. The stage is freed; false with *err and *why on failure.
bool CloseUmpdStage(UmpdStage* s, DWORD* err, std::string* why);
// The job ends without output; the stage is freed.
void AbortUmpdStage(UmpdStage* s);

}  // namespace krtspl
