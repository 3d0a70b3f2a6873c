// What the host layer says on stderr: each line begins with the running
// program's name, as the program's own lines do ("krtprint: ..."), so a
// user reads one voice whichever layer spoke.
#pragma once
#include "platform/base/wintypes.h"

// The name the lines begin with: the one the program set, else the name it
// was started by (without its folder).
KRT_CPP_API const char* KrtProgramName();
// Sets the name; a program whose command line names it otherwise (a Windows
// style "pgreplay.exe") sets its own.
KRT_CPP_API void KrtSetProgramName(const char* name);
// For a helper process that works for the process that started it (the
// replay program for its producer): its lines are said in the starter's
// name, as the user met only the starter; own is the name when the starter
// is gone or cannot be named.
KRT_CPP_API void KrtSetProgramNameOfStarter(const char* own);
// Writes "<program>: " and the formatted text to stderr in one write, so
// that lines of processes sharing the stream do not interleave. The format
// carries its own newline.
KRT_CPP_API void KrtSay(const char* format, ...) __attribute__((format(printf, 1, 2)));
