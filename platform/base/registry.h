// The registry: the keys of HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER kept
// under the state root's registry/ folder, so what one process stores the
// next one reads.
//
// A key is a folder (registry/HKEY_LOCAL_MACHINE/<key>/<subkey>...); a
// value is one file in its key's folder, its type and bytes, replaced whole
// (write-then-rename), so a reader sees the old value or the new one, never
// a mix. Key and value names do not depend on case; names are escaped into
// file names that cannot leave their folder, and no folder or file is
// reached through a symbolic link.
//
// Access: a handle carries the rights it was opened with; a value is read
// with KEY_QUERY_VALUE and written with KEY_SET_VALUE. Opening or creating
// a key of HKEY_LOCAL_MACHINE for writing needs the administrator setting
// (KrtIsAdministrator), as does writing through the HKEY_LOCAL_MACHINE
// handle itself; HKEY_CURRENT_USER is the user's own.
//
// Results are error codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND for a key or
// value that is not there, ERROR_ACCESS_DENIED, ERROR_MORE_DATA ...), not
// the last error. The ANSI forms take and give names and string values in
// the ANSI code page; string values are kept wide.
#pragma once
#include "platform/base/file.h"
#include "platform/base/wintypes.h"

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
typedef HKEY* PHKEY;
typedef DWORD REGSAM;

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

// Access rights.
#define KRT_KEY_DELETE 0x00010000
#define READ_CONTROL 0x00020000
#define WRITE_DAC 0x00040000
#define WRITE_OWNER 0x00080000
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_READ (READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY)
#define KEY_WRITE (READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY)
#define KEY_ALL_ACCESS 0x000F003F

#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

#define ERROR_BAD_PATHNAME 161L
#define ERROR_NOACCESS 998L
#define ERROR_KEY_DELETED 1018L

// The largest value kept (a larger one is refused or, on disk, damaged).
#define KRT_REG_MAX_VALUE_BYTES (1024 * 1024)

// lpSubKey NULL or "" opens the key itself again. A missing key gives
// ERROR_FILE_NOT_FOUND. ulOptions must be 0.
KRT_API LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
KRT_API LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// Opens the key, creating it and the keys on its path when missing;
// *lpdwDisposition (when given) says which. Creating needs the right to
// write where the key is made. The class and security are not kept.
KRT_API LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                             REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                             LPDWORD lpdwDisposition);
KRT_API LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                             REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                             LPDWORD lpdwDisposition);
// lpValueName NULL or "" is the key's default value. *lpcbData receives the
// value's size; lpData NULL asks only for it. A buffer smaller than the
// value gives ERROR_MORE_DATA and leaves it alone.
KRT_API LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                              LPDWORD lpcbData);
KRT_API LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                              LPDWORD lpcbData);
KRT_API LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                            DWORD cbData);
KRT_API LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                            DWORD cbData);
KRT_API LONG RegCloseKey(HKEY hKey);

// Number of key handles open (for leak checks).
KRT_API LONG KrtRegOpenKeys(void);
