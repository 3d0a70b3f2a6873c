// Where the host layer keeps its state, where driver modules are found, and
// how the Windows-style paths that driver code builds become native paths.
//
// State root: $KRT_ROOT, else $XDG_STATE_HOME/krt, else ~/.local/state/krt
// (under a home folder that is there); created on first use (mode 0700)
// together with printers/, registry/ and spool/. It serves only when it is
// the user's own and nobody else may write in it (KrtStateRootFault).
// Driver directory: $KRT_DRIVER_DIR, else the folder this library was loaded
// from (the build's lib folder, or PREFIX/lib/krt where it is installed).
//
// Path translation (KrtNativePath):
//   "C:\dir\file.ext", "c:/dir/file", "C:file" -> <root>/drives/c/dir/file...
//   "\dir\file" (root of the current drive)     -> <root>/drives/c/dir/file
//   "\\server\share\rest", "//server/share/rest" -> <root>/unc/server/share/rest
//   "/native/abs/path" (one leading '/')         -> unchanged (back slashes
//                                                   become '/')
//   "relative\name"                              -> <cwd>/relative/name
//   "\\?\C:\dir"                                  -> as "C:\dir"
// Back and forward slashes are both separators. In the mapped forms "." and
// ".." are resolved lexically and ".." never climbs above the drive or
// share it started in. A relative name means what it means to the shell:
// ".." goes up from the working folder, above it too (through a link as
// the system goes, to the folder the link's target lies in), and "."
// vanishes. A drive or share folder is created when first named. A name that cannot be translated (empty, "\\server" without
// a share, a device path such as "\\.\x") gives an empty string.
#pragma once
#include <sys/stat.h>

#include <string>

#include "platform/base/wintypes.h"

// --- C++ helpers for the other platform services --------------------------
// The state root, created if missing, without a trailing '/'. The one
// under HOME is made only when the home folder is there: a home that is
// not is never made (KrtStateRootFault says so).
KRT_CPP_API std::string KrtStateRoot();
// Why the state root is not to be used, "" when it serves (it is made
// first, as KrtStateRoot makes it): the home folder it would be made under
// is not there, it could not be made, or it (or its printers, registry or
// spool folder) is another user's or writable by others
// (KrtStateOwnerFault), with what the user may do about it.
KRT_CPP_API std::string KrtStateRootFault();
// Whether the native path names the state root or something in it, by its
// text (nothing is made or looked up).
KRT_CPP_API bool KrtInStateFolder(const std::string& path);
// The mode to make a file or folder at the native path with: mode without
// the group and other write bits in the state folder, whatever the umask
// (the state folder refuses what others may write, KrtStateOwnerFault), the
// mode as given, left to the umask, anywhere else.
KRT_CPP_API unsigned KrtCreationMode(const std::string& path, unsigned mode);
// True when making dir would make that home folder: the state folder's
// makers (KrtStateDir, KrtMakeStateDirs, the drive and share folders of
// the path translation) then make nothing.
KRT_CPP_API bool KrtMakesMissingHome(const std::string& dir);
// A folder under the root ("printers", "registry", "spool", ...), created if
// missing, without a trailing '/'.
KRT_CPP_API std::string KrtStateDir(const char* name);
// The driver directory (not created), without a trailing '/'.
KRT_CPP_API std::string KrtDriverDir();
// Windows-style (ANSI code page) or wide path -> native path ("" when the
// name cannot be translated).
KRT_CPP_API std::string KrtNativePath(LPCSTR path);
KRT_CPP_API std::string KrtNativePath(LPCWSTR path);
// The native path with every symbolic link, "." and ".." resolved against
// the file system ("" when it does not exist).
KRT_CPP_API std::string KrtResolvedPath(const std::string& native);
// The native path with every link, "." and ".." resolved as far as it
// exists, and the rest as named, its "." and ".." taken lexically.
KRT_CPP_API std::string KrtResolvedAsFar(const std::string& native);
// The folder under the session's runtime folder where the Windows 95
// road's processes may meet ($XDG_RUNTIME_DIR/krt where that is an
// absolute path), else ipc/ in the state folder: a folder no job writes
// into, whether or not the runtime folder passes the names folder's rule.
KRT_CPP_API std::string KrtNamesBaseFolder();
// Why nothing may be written at native, "" when it is none of the
// package's own files or folders and lies in none: the state folder's
// settings, forms databases, indexes and form files, locks, spool files,
// registry, fonts, driver files and the names folder (what the package
// keeps, not its output folder nor a file of the user's own beside them).
// Found by identity (device and inode), so that links, "..", bind mounts
// and hard links change nothing: st is what the file is (as opened), or
// null for a file not there yet, of which the folder it would be made in
// is looked at. The answer names the part by the package's name for it (a
// path in the state folder): "is <part>, a file the package keeps in its
// state folder: ..." or "lies in <part>, a folder ...".
KRT_CPP_API std::string KrtPackagePartFault(const std::string& native, const struct stat* st);
// Creates a folder and its parents (mkdir -p); true when it exists after,
// else false with errno set (ENOTDIR where a name on the way is no folder).
KRT_CPP_API bool KrtMakeDirs(const std::string& native_dir);

// --- Windows calls ----------------------------------------------------------
// The process's temporary folder ($TMPDIR, else /tmp) with a trailing '/'.
// Returns the length copied (without terminator), or the size needed
// (with terminator) when the buffer is too small.
KRT_API DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
KRT_API DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
// "<path><sep><first 3 chars of prefix><hex>.TMP" into a MAX_PATH buffer.
// uUnique 0: picks a free number, creates the empty file and returns the
// number; otherwise only forms the name and returns uUnique. 0 on failure
// (ERROR_DIRECTORY when the folder does not exist).
KRT_API UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);
KRT_API UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName);
