/*
 * Keeps a last-error code for each thread, and translates errno values into such codes and codes
 * into short English phrases. The two translations neither read nor change the stored code, so a
 * caller that wants an errno reported must pass the result to SetLastError itself. Both map
 * several inputs to one result, so the original value cannot be recovered from it.
 */
#include "platform/base/lasterror.h"

namespace {
// Each thread starts at 0, and one thread's failure never shows in another. The value stays until
// the same thread sets it again, so it means something only right after a call that reports
// failure through it.
thread_local DWORD t_last_error = 0;
}

DWORD GetLastError(void) { return t_last_error; }
void SetLastError(DWORD code) { t_last_error = code; }

#include <cerrno>

// Takes the errno as an argument, so the caller should save it before other calls can overwrite
// it.
DWORD KrtErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    // The system gives ENOENT for a missing folder along the path as well; ENOTDIR means that a
    // part of the path is there but is no folder.
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    // errno does not tell a read from a write, so ERROR_READ_FAULT never comes from here.
    case EIO: return ERROR_WRITE_FAULT;
    default: return ERROR_INVALID_FUNCTION;
  }
}

// Returns string literals, never NULL: they stay valid for the whole run and must not be freed.
const char* KrtErrorText(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS: return "no error";
    case ERROR_FILE_NOT_FOUND: return "a file was not found";
    case ERROR_PATH_NOT_FOUND: return "a folder on the path was not found";
    case ERROR_ACCESS_DENIED: return "access was denied";
    case ERROR_INVALID_HANDLE: return "the handle is not valid";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "memory ran out";
    case ERROR_INVALID_DATA: return "the data is not valid";
    case ERROR_WRITE_FAULT: return "a write failed";
    case ERROR_READ_FAULT: return "a read failed";
    case ERROR_SHARING_VIOLATION: return "the file is in use";
    case ERROR_NOT_SUPPORTED: return "the request is not supported";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "the file already exists";
    case ERROR_INVALID_PARAMETER: return "a parameter is not valid";
    case ERROR_DISK_FULL: return "the disk is full";
    case ERROR_INSUFFICIENT_BUFFER: return "the data grew larger than the space read for it";
    case ERROR_MOD_NOT_FOUND: return "a module was not found";
    case ERROR_PROC_NOT_FOUND: return "a module lacks a procedure";
    case ERROR_MORE_DATA: return "more data is available";
    case ERROR_FILE_INVALID: return "a file is damaged";
    case ERROR_CANCELLED: return "the operation was cancelled";
    case ERROR_INVALID_PRINTER_NAME: return "the printer name is not valid";
    case ERROR_INVALID_FORM_NAME: return "the form name is not valid";
    case ERROR_INVALID_FORM_SIZE: return "the form size is not valid";
    case ERROR_INVALID_PRINTER_STATE: return "the printer is not in a state for this";
    case ERROR_RESOURCE_DATA_NOT_FOUND:
    case ERROR_RESOURCE_TYPE_NOT_FOUND:
    case ERROR_RESOURCE_NAME_NOT_FOUND: return "a resource was not found";
    // Codes without a case end here, among them ERROR_INVALID_FUNCTION, the result for an errno
    // not listed above.
    default: return "an unknown error";
  }
}
