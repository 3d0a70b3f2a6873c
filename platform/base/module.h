// Modules and resources.
//
// An HMODULE points at the platform's record of one loaded shared library
// (or of the main program). LoadLibrary("x.dll") loads "libx.so": from the
// folder the name gives (a Windows path is translated, see paths.h) or, for
// a bare name, from the driver directory. Names ending in ".so" are taken as
// they stand; any other extension (or none) maps to lib<stem>.so.
// The record is reference-counted per module; the library is dlclose'd when
// the count reaches 0.
//
// A library finds its own handle ("hInstance") with KrtModuleOf(&something
// inside it); it is the same record LoadLibrary returns for it.
//
// Resources are registered by the library that carries them, normally from
// a static constructor:
//     static const KRT_RESOURCE kTable[] = {{513, 1, kPaper, sizeof kPaper}, ...};
//     __attribute__((constructor)) static void reg() {
//       KrtRegisterResources(KrtModuleOf(kTable), kTable, sizeof kTable / sizeof *kTable);
//     }
// and looked up with FindResource / LoadResource / SizeofResource /
// LockResource / LoadString. Integer types and names (MAKEINTRESOURCE) and
// string ones (matched case-insensitively, "#123" meaning 123) are allowed.
// String tables are RT_STRING blocks (see strblock.h), or registered from
// (id, text) lists with KrtRegisterStrings.
#pragma once
#include "platform/base/wintypes.h"

#define RT_STRING MAKEINTRESOURCE(6)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_STRINGA MAKEINTRESOURCEA(6)
#define RT_STRINGW MAKEINTRESOURCEW(6)
#define RT_RCDATA_ID 10
#ifndef MAKEINTRESOURCE
#define MAKEINTRESOURCE(i) MAKEINTRESOURCEA(i)
#endif

// --- Modules -----------------------------------------------------------------
// NULL with ERROR_MOD_NOT_FOUND when the file is missing or the path is
// longer than MAX_PATH characters; ERROR_BAD_EXE_FORMAT when dlopen refuses it.
KRT_API HMODULE LoadLibraryA(LPCSTR lpLibFileName);
KRT_API HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
// FALSE with ERROR_INVALID_HANDLE for an unknown handle. Freeing a module
// that LoadLibrary did not count (the main program, a module known only
// through KrtModuleOf) does nothing and succeeds.
KRT_API BOOL FreeLibrary(HMODULE hLibModule);
// dlsym by name; NULL with ERROR_PROC_NOT_FOUND (ordinals are not exported).
KRT_API FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// NULL: the main program. A name ("x.dll", "libx.so", or a path) finds an
// already loaded module without counting it; NULL + ERROR_MOD_NOT_FOUND.
KRT_API HMODULE GetModuleHandleA(LPCSTR lpModuleName);
KRT_API HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
// The module's native file path (NULL = the main program). Returns the
// characters copied without terminator; a short buffer gets a truncated,
// terminated copy, nSize is returned and ERROR_INSUFFICIENT_BUFFER set.
KRT_API DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
KRT_API DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
// The module that contains the given code or data address (NULL when the
// address is in no loaded object).
KRT_API HMODULE KrtModuleOf(const void* address_inside_it);

// --- Resources -----------------------------------------------------------------
typedef struct KRT_RESOURCE {
  WORD type;              // integer type (e.g. 513, RT_STRING_ID); 0 when type_name is set
  WORD id;                // integer id; 0 when name is set
  const BYTE* data;       // must stay valid while registered (RT_STRING blocks 2-byte aligned)
  DWORD size;
  const char* type_name;  // optional string type (NULL for an integer type)
  const char* name;       // optional string name (NULL for an integer id)
} KRT_RESOURCE;

// Adds a table to the module's resources (the table and its data are not
// copied). A (type, id) already present keeps its first registration.
// FALSE + ERROR_INVALID_PARAMETER for a bad module or table.
KRT_API BOOL KrtRegisterResources(HMODULE module, const KRT_RESOURCE* table, DWORD count);
// Removes every table the module registered. The platform forgets them by
// itself when FreeLibrary unloads the library; a library that may be
// unloaded some other way calls this from its destructor.
KRT_API BOOL KrtUnregisterResources(HMODULE module);

typedef struct KRT_STRING {
  WORD id;
  const char16_t* text;  // NUL-terminated UTF-16
} KRT_STRING;
// Lays the strings out as RT_STRING blocks (copied; the platform owns them)
// and registers them. FALSE when a string would land in a block that is
// already registered for the module.
KRT_API BOOL KrtRegisterStrings(HMODULE module, const KRT_STRING* strings, DWORD count);

// Test hooks. Hide makes (type, id) look missing; Replace makes it return a
// copy of the given bytes (adding it if missing). Restore undoes every hide
// and replace of a module (module NULL: of all modules).
KRT_API BOOL KrtHideResource(HMODULE module, WORD type, WORD id);
KRT_API BOOL KrtReplaceResource(HMODULE module, WORD type, WORD id, const void* data, DWORD size);
KRT_API void KrtRestoreResources(HMODULE module);

// module NULL: the main program. Missing -> NULL with
// ERROR_RESOURCE_TYPE_NOT_FOUND (no resource of that type) or
// ERROR_RESOURCE_NAME_NOT_FOUND (type present, name missing).
KRT_API HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
KRT_API HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
KRT_API HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);  // the data; no copy
KRT_API DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);  // 0 on a bad handle
KRT_API LPVOID LockResource(HGLOBAL hResData);                  // the data pointer itself
KRT_API BOOL FreeResource(HGLOBAL hResData);                    // nothing to do; FALSE

// String tables. Return the characters copied without the terminator, 0 when
// the string is missing or empty (and, for a missing one,
// ERROR_RESOURCE_NAME_NOT_FOUND). A short buffer gets cchBufferMax - 1
// characters and a terminator. LoadStringW with cchBufferMax 0 stores a
// read-only pointer to the string (not terminated) in *(LPCWSTR*)lpBuffer and
// returns its length. LoadStringA converts to the ANSI code page and counts
// bytes; cchBufferMax 0 gives 0.
KRT_API INT LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, INT cchBufferMax);
KRT_API INT LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, INT cchBufferMax);
