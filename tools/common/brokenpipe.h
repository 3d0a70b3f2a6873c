// Standard output whose reader went away (`krtdecode job.prn | head -1`):
// a listing, a report or help then ends as other listing programs end,
// quietly, by SIGPIPE at its default action. The tools ignore the signal
// otherwise, so that a job or record written onto a closed pipe fails with
// EPIPE and is reported: what was cut short must not count as delivered.
#pragma once
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace krttools {

// Whether standard output is a pipe or socket whose reading end is closed
// (or a terminal that hung up): what is written there reaches nobody.
inline bool StdoutReaderGone() {
  pollfd p{STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

// Ends the program without a word, by SIGPIPE at its default action, as
// the shell and the programs around it expect of a pipe's writer.
[[noreturn]] inline void EndForGoneReader() {
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ::sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  ::raise(SIGPIPE);
  ::_exit(128 + SIGPIPE);
}

}  // namespace krttools
