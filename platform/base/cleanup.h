// Names a process removes when a signal ends it: its spool files and the
// shared sections it created. A program that may be stopped from outside
// (the replay program, killed with its producer) installs the handlers;
// the services register and forget names as they make and remove them.
#pragma once
#include <string>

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

// A file a process makes and uses for a while (a job's spool file, a
// port's temporary, a note between processes) is told from one that a
// process that is gone left by a lock, not by the process id in its name:
// a process of another process namespace (a container) or of another host
// sharing the folder has an id that means nothing here. The maker holds a
// shared lock (flock) on the file for as long as it uses it; a sweep
// removes only a file whose lock it can take.
//
// Takes that lock on the open file fd: a descriptor of its own that holds
// it (closing it, and every other descriptor of that open file, lets it
// go), or -1 with errno. ENOENT: the file was removed before the lock was
// had (a sweep took it for a dead process's), so it is to be made anew;
// ETIMEDOUT: somebody held it for more than 5 s.
KRT_API int KrtHoldFile(int fd);
// Makes the file at *path exclusively (mode 0600, never through a link)
// and takes its lock (KrtHoldFile). unique: *path is a pattern whose
// "XXXXXX" before its last four characters (".spl") are filled in, and
// then names the file made; else it is the file's whole name. A file a
// sweep elsewhere removed before its lock was had is made anew, three
// times at most. Returns the file's descriptor and *hold the one that
// holds its lock; -1 with errno otherwise, *made telling whether the file
// itself failed (it was made, then could not be held: it is gone again) or
// its folder (nothing was made).
KRT_CPP_API int KrtMakeHeldFile(std::string* path, bool unique, int* hold, bool* made);
// Removes the file name of the folder dir (a descriptor) when nobody holds
// its lock: TRUE when it removed it.
KRT_API BOOL KrtRemoveUnheldFile(int dir, LPCSTR name);
// Whether the file name of the folder dir is one nobody holds the lock of
// (a file that cannot be opened is not).
KRT_API BOOL KrtFileUnheld(int dir, LPCSTR name);
