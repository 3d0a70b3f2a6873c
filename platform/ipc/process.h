// Starting programs as child processes (posix_spawn) and reaping them.
//
// A process handle is a value of the process's handle table (handles.h;
// CloseHandle also closes it). Closing the
// handle of a child that still runs does not forget it: the child is reaped
// when it ends, by the next call into this service or by IpcReapChildren,
// so no child of ours stays a zombie.
#pragma once
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

#define STILL_ACTIVE 259
#define WAIT_OBJECT_0 0
#define WAIT_TIMEOUT 258
#define WAIT_FAILED 0xFFFFFFFF
#define INFINITE 0xFFFFFFFF
#define ERROR_TIMEOUT 1460L

typedef struct IPC_PROCESS_INFORMATION {
  HANDLE hProcess;
  DWORD dwProcessId;
} IPC_PROCESS_INFORMATION;

// Starts `program` (a native path; NULL: the first word of the command line,
// searched in PATH) with the command line split at blanks into its
// arguments (the first word becomes argv[0]), the caller's environment and
// working folder. No handle of ours is inherited (all are close-on-exec).
// FALSE with ERROR_FILE_NOT_FOUND when the program cannot be started.
KRT_API BOOL IpcCreateProcess(LPCSTR program, LPCSTR command_line, IPC_PROCESS_INFORMATION* info);
// There is no input queue to wait on: returns 0 at once for a live handle,
// WAIT_FAILED for an unknown one.
KRT_API DWORD IpcWaitForInputIdle(HANDLE process, DWORD timeout_ms);
// Waits for the child to end (INFINITE, or a time in ms; 0 only looks).
// WAIT_OBJECT_0 once it has ended (it is reaped then), WAIT_TIMEOUT, or
// WAIT_FAILED for an unknown handle.
KRT_API DWORD IpcWaitForProcess(HANDLE process, DWORD timeout_ms);
// STILL_ACTIVE while it runs; else its exit status (128 + signal when killed).
KRT_API BOOL IpcGetExitCodeProcess(HANDLE process, LPDWORD code);
// Ends the child at once (SIGKILL) and reaps it; its exit code becomes
// `code`. TRUE also when it had ended already.
KRT_API BOOL IpcTerminateProcess(HANDLE process, UINT code);
// Releases the handle (see above: a running child is still reaped later).
KRT_API BOOL IpcCloseProcess(HANDLE process);
// The window of exactly this caption that the child shows (its owner must be
// the child itself: another process that shows the same caption does not
// count). Waits up to timeout_ms (INFINITE: no limit), looking again every
// millisecond. NULL with ERROR_TIMEOUT when the child still runs without it
// at the end of the wait, ERROR_NOT_FOUND when the child ended without it
// (it is reaped then), ERROR_INVALID_HANDLE for an unknown handle.
KRT_API HWND IpcWaitForProcessWindow(HANDLE process, LPCSTR caption, DWORD timeout_ms);
// TRUE when this process may run `program` (a native path).
KRT_API BOOL IpcIsProgram(LPCSTR program);
// Waits up to timeout_ms for the children whose handles were closed while
// they ran, reaping each that ends; returns how many still run.
KRT_API DWORD IpcReapChildren(DWORD timeout_ms);

// ---- The Win32 form ----

typedef struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize;
  DWORD dwXCountChars, dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// Splits a command line into its arguments by the platform's rule: blanks
// and tabs separate; a double quote opens or closes a quoted part, in
// which blanks belong to the argument ("" inside one is a quote); 2n
// backslashes before a quote give n backslashes and the quote acts, 2n + 1
// give n and a literal quote; other backslashes stand as they are. The
// first argument, the program, ends at the next quote when it starts with
// one, else at the first blank, and takes no backslash rule.
KRT_CPP_API std::vector<std::string> IpcSplitCommandLine(const char* command_line);

// Starts the program named by application (a native path, run as it is:
// never through a shell, no search), or without it the first argument of
// the command line (searched in PATH when it holds no '/'), with the
// command line split as above as its arguments. Security attributes,
// inheritance, flags, environment and folder must be the defaults (NULL, 0,
// the caller's): anything else is refused with ERROR_INVALID_PARAMETER. The
// process and thread handles go into info; CloseHandle releases each, and
// a child whose process handle was closed is reaped when it ends. FALSE
// with ERROR_FILE_NOT_FOUND when the program cannot be started.
KRT_API BOOL CreateProcessA(LPCSTR application, LPSTR command_line, void* process_attributes, void* thread_attributes,
                            BOOL inherit_handles, DWORD creation_flags, void* environment, LPCSTR current_directory,
                            LPSTARTUPINFOA startup_info, LPPROCESS_INFORMATION info);
