/*
 * Holds one failure text per thread, replaced by each NoteFailure and emptied by ClearFailure;
 * IpcLastFailure returns a copy.
 */
#include "platform/ipc/ipcfailure.h"

#include "platform/base/statefile.h"

namespace {

std::string& Failure() {
  thread_local std::string text;
  return text;
}

}  // namespace

std::string IpcLastFailure() { return Failure(); }

namespace krt_ipc {

void NoteFailure(const std::string& file, int err) { Failure() = file + ": " + KrtErrnoText(err); }

void ClearFailure() { Failure().clear(); }

}  // namespace krt_ipc
