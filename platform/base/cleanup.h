// Names a process removes when a signal ends it: its spool files and the
// shared sections it created. A program that may be stopped from outside
// (the replay program, killed with its producer) installs the handlers;
// the services register and forget names as they make and remove them.
#pragma once
#include "platform/base/wintypes.h"

// Registers (add TRUE) or forgets a name; shm TRUE for a shared-memory
// name (shm_unlink), else a file path. At most 16 names, each shorter than
// PATH_MAX (the longest path the system opens), are held; a name that does
// not fit is not held.
KRT_API void KrtCleanupName(LPCSTR name, BOOL shm, BOOL add);
// Installs handlers for SIGTERM, SIGINT, SIGHUP and SIGQUIT that remove
// every registered name and then end the process with the signal; a signal
// ignored when it is called stays ignored.
KRT_API void KrtInstallSignalCleanup(void);
