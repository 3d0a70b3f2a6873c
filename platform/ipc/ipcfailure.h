// Why the last making, opening or mapping of a name (a section, a window's
// socket) failed, in words: the name's file and the system's reason
// ("<names folder>/s.Driver Page Shared Memory 1a2b: No space left on
// device"), so that a program that cannot tell anybody itself can hand it
// on to the process that started it. Kept per thread.
#pragma once
#include <string>

#include "platform/base/wintypes.h"

// The text of this thread's last such failure; "" when the last call that
// failed said no more than its error code.
KRT_CPP_API std::string IpcLastFailure();

namespace krt_ipc {

// Keeps "<file>: <the system's text for err>" as this thread's failure.
void NoteFailure(const std::string& file, int err);
// Forgets it, at the start of a call that may fail.
void ClearFailure();

}  // namespace krt_ipc
