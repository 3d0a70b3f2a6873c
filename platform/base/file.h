// Files and file mappings on native paths. Every name goes through the path
// translation of paths.h, so driver code may pass "C:\..." or "\\server\..."
// names as well as native ones. Handles come from the handle table
// (handles.h); CloseHandle closes them. Share modes and security attributes
// are accepted and ignored.
#pragma once
#include "platform/base/wintypes.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_ALL 0x10000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
// This host's own flag: opens only a regular file, and not through a
// symbolic link in the name's last part (opening does not wait on a pipe or
// device either); anything else fails with ERROR_ACCESS_DENIED.
#define KRT_FILE_FLAG_PLAIN_FILE 0x00400000
#define INVALID_FILE_ATTRIBUTES (static_cast<DWORD>(0xFFFFFFFF))
#define INVALID_SET_FILE_POINTER (static_cast<DWORD>(0xFFFFFFFF))

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008

#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define PAGE_WRITECOPY 0x08
#define FILE_MAP_COPY 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS 0x000F001F

typedef struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Only Offset/OffsetHigh are used: I/O with an OVERLAPPED is a synchronous
// read or write at that offset.
typedef struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

// INVALID_HANDLE_VALUE on failure: ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_FILE_EXISTS (CREATE_NEW), ERROR_ACCESS_DENIED (also for a folder),
// ERROR_INVALID_PARAMETER. CREATE_ALWAYS and OPEN_ALWAYS on an existing file
// succeed with last error ERROR_ALREADY_EXISTS, otherwise 0.
// FILE_FLAG_DELETE_ON_CLOSE removes the file when the handle is closed.
KRT_API HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                           LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                           DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
KRT_API HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                           LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                           DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Reading at the end of the file succeeds with 0 bytes read.
KRT_API BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                      LPOVERLAPPED lpOverlapped);
KRT_API BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                       LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
// Returns the new position's low 32 bits (high bits in *lpDistanceToMoveHigh
// when given); INVALID_SET_FILE_POINTER with ERROR_NEGATIVE_SEEK or
// ERROR_INVALID_HANDLE on failure (last error 0 on success).
KRT_API DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
KRT_API BOOL SetEndOfFile(HANDLE hFile);
// This host's own: the descriptor behind a handle CreateFile gave, for the
// platform's checks that read a file where it lies (formfile.h); it stays
// the handle's. -1 with ERROR_INVALID_HANDLE for any other handle.
KRT_API int KrtFileDescriptor(HANDLE hFile);
KRT_API DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);  // INVALID_FILE_SIZE on failure
KRT_API BOOL FlushFileBuffers(HANDLE hFile);

KRT_API BOOL DeleteFileA(LPCSTR lpFileName);
KRT_API BOOL DeleteFileW(LPCWSTR lpFileName);
// bFailIfExists: ERROR_FILE_EXISTS when the target exists.
KRT_API BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
KRT_API BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
// MoveFile refuses an existing target (ERROR_ALREADY_EXISTS); MoveFileEx with
// MOVEFILE_REPLACE_EXISTING replaces it atomically (rename), and with
// MOVEFILE_COPY_ALLOWED moves across file systems by copy and delete.
KRT_API BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
KRT_API BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
KRT_API BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
KRT_API BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
// FILE_ATTRIBUTE_DIRECTORY, or FILE_ATTRIBUTE_NORMAL, plus
// FILE_ATTRIBUTE_READONLY when the owner may not write;
// INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND.
KRT_API DWORD GetFileAttributesA(LPCSTR lpFileName);
KRT_API DWORD GetFileAttributesW(LPCWSTR lpFileName);
// The parent must exist (ERROR_PATH_NOT_FOUND); ERROR_ALREADY_EXISTS.
KRT_API BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
KRT_API BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
KRT_API BOOL RemoveDirectoryA(LPCSTR lpPathName);
KRT_API BOOL RemoveDirectoryW(LPCWSTR lpPathName);

// --- Old-style file calls ---------------------------------------------------------
// HFILE values are handle-table values (CloseHandle also closes them).
typedef INT HFILE;
#define HFILE_ERROR (static_cast<HFILE>(-1))
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040
// Opens an existing file (share flags ignored); HFILE_ERROR on failure.
KRT_API HFILE _lopen(LPCSTR lpPathName, INT iReadWrite);
// Bytes read, or HFILE_ERROR as a UINT.
KRT_API UINT _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes);
// The new position, or HFILE_ERROR. Origin 0, 1, 2 as FILE_BEGIN/CURRENT/END.
KRT_API LONG _llseek(HFILE hFile, LONG lOffset, INT iOrigin);
KRT_API HFILE _lclose(HFILE hFile);  // 0, or HFILE_ERROR

// --- File mapping ---------------------------------------------------------------
// Mapping of an open file: PAGE_READONLY (file opened for reading) or
// PAGE_READWRITE (opened for reading and writing; a larger maximum size
// grows the file). Size 0 = the file's size (an empty file fails with
// ERROR_FILE_INVALID). hFile INVALID_HANDLE_VALUE without a name: an
// anonymous memory section of the given size. A name is handed to the
// named-section provider (KrtSetNamedMappingProvider); without one,
// ERROR_NOT_SUPPORTED.
KRT_API HANDLE CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES lpAttributes, DWORD flProtect,
                                  DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName);
KRT_API HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpAttributes, DWORD flProtect,
                                  DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName);
// Offset a multiple of 64 KB (ERROR_MAPPED_ALIGNMENT); bytes 0 = to the end;
// beyond the end: ERROR_INVALID_PARAMETER; write access to a read-only
// mapping: ERROR_ACCESS_DENIED. FILE_MAP_COPY gives a private writable view.
// Views stay valid after the mapping handle is closed.
KRT_API LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                             DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
// FALSE with ERROR_INVALID_ADDRESS for an address that is no view's start.
KRT_API BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);

// For the named-section service: makes a mapping handle over a descriptor
// (ownership of fd passes to the mapping, which closes it). on_close, when
// given, runs once with ctx when the handle is closed (e.g. to remove a
// section its creator owns). NULL on failure (fd is then closed).
KRT_API HANDLE KrtCreateMappingHandle(int fd, ULONGLONG size, DWORD flProtect, void (*on_close)(void* ctx),
                                      void* ctx);
// Provider of named sections for CreateFileMapping(..., name). It gets the
// name as UTF-16 and returns a mapping handle (from KrtCreateMappingHandle)
// or NULL with the last error set (ERROR_ALREADY_EXISTS is set by the
// provider on success when the section existed, as the system does).
typedef HANDLE (*KrtNamedMappingProvider)(HANDLE hFile, DWORD flProtect, ULONGLONG size, LPCWSTR name);
KRT_API void KrtSetNamedMappingProvider(KrtNamedMappingProvider provider);
