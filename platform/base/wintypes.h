// Fixed-width Windows types, handles and constants used throughout the
// package. Stored and transmitted records are built from these, so their
// widths never depend on the host compiler: DWORD and LONG are 32 bits,
// WCHAR is 16 bits, and records keep the byte layout they have on disk.
#pragma once

#include <cstddef>
#include <cstdint>

// Maps the Windows type names onto fixed-width types for 64-bit Linux, and adds the handles,
// geometry records, packing macros and status values that go with them. Handles, WPARAM, LPARAM
// and the _PTR types are pointer-wide, while DWORD, LONG and BOOL stay at 32 bits, so a pointer
// must travel only in the first group. The packing macros cut their operands to width before
// shifting, and the matching extractors take the same fields back out. The compile-time checks
// stop the build where pointer size, byte order or a record size would break these assumptions.
static_assert(sizeof(void*) == 8, "the host layer targets 64-bit Linux");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are little-endian on disk and on the wire");

// Exported from a deliverable or outside module (found with dlsym by name).
#define KRT_EXPORT extern "C" __attribute__((visibility("default")))
// Exported from libplatform.so: the host services, called like system DLLs.
#define KRT_API extern "C" __attribute__((visibility("default")))
// C++ helpers exported from libplatform.so for the other platform services
// (std::string arguments, so not callable from C).
#define KRT_CPP_API __attribute__((visibility("default")))

// x86-64 has a single calling convention; these keep prototypes readable.
#define WINAPI
#define APIENTRY
#define CALLBACK
#define FAR
#define NEAR

typedef uint8_t BYTE;
typedef char CHAR;
typedef uint8_t UCHAR;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// Cannot be the built-in long, which is 8 bytes on 64-bit Linux and would double the size of every
// record field using it.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int32_t BOOL;
// One byte, unlike the four-byte BOOL, so the two are not interchangeable in a record or behind a
// pointer.
typedef uint8_t BOOLEAN;
// The compiler's wchar_t is 4 bytes on Linux, so text for this type is written as u"..." and not
// L"...".
typedef char16_t WCHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORDLONG;
typedef float FLOAT;
typedef uintptr_t ULONG_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef WORD ATOM;
typedef WORD LANGID;
typedef DWORD LCID;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef DWORD COLORREF;

typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef WORD* PWORD;
typedef WORD* LPWORD;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef ULONG* PULONG;
typedef SHORT* PSHORT;
typedef INT* PINT;
typedef INT* LPINT;
typedef UINT* PUINT;
typedef BOOL* PBOOL;
typedef BOOL* LPBOOL;
typedef CHAR* PSTR;
typedef CHAR* LPSTR;
typedef const CHAR* PCSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* PWSTR;
typedef WCHAR* LPWSTR;
typedef WCHAR* PWCHAR;
typedef WCHAR* PWCH;
typedef const WCHAR* PCWCH;
typedef CHAR* PCHAR;
typedef CHAR* PCH;
typedef const CHAR* PCCH;
typedef const WCHAR* PCWSTR;
typedef const WCHAR* LPCWSTR;

typedef void* HANDLE;
typedef HANDLE* PHANDLE;
// Gives each handle a struct of its own, so passing an HDC where an HWND is expected fails to
// compile. The struct only makes the pointer types distinct; its member carries no data.
#define KRT_DECLARE_HANDLE(name) struct name##_tag { int unused; }; typedef struct name##_tag* name
KRT_DECLARE_HANDLE(HINSTANCE);
// The same type as HINSTANCE, so the two mix without a cast.
typedef HINSTANCE HMODULE;
KRT_DECLARE_HANDLE(HRSRC);
KRT_DECLARE_HANDLE(HWND);
KRT_DECLARE_HANDLE(HDC);
KRT_DECLARE_HANDLE(HBITMAP);
KRT_DECLARE_HANDLE(HFONT);
KRT_DECLARE_HANDLE(HBRUSH);
KRT_DECLARE_HANDLE(HPEN);
KRT_DECLARE_HANDLE(HRGN);
KRT_DECLARE_HANDLE(HPALETTE);
KRT_DECLARE_HANDLE(HICON);
KRT_DECLARE_HANDLE(HMENU);
KRT_DECLARE_HANDLE(HHOOK);
KRT_DECLARE_HANDLE(HKEY);
// Being void*, it accepts a typed handle such as HFONT implicitly, but C++ needs a cast to get the
// typed handle back.
typedef HANDLE HGDIOBJ;
typedef HICON HCURSOR;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
// The generic function type: reinterpret_cast from it to the real
// prototype is warning-free (-Wcast-function-type exempts void (*)()).
typedef void (*FARPROC)(void);

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define MAX_PATH 260
// The -1 is widened to pointer size before the cast, giving all 64 bits set. It is not null, so a
// null test does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))
#define INVALID_FILE_SIZE (static_cast<DWORD>(0xFFFFFFFF))

typedef struct tagPOINT { LONG x; LONG y; } POINT, *PPOINT, *LPPOINT;
// Same layout as POINT but a separate type, so one cannot be assigned to the other; SIZEL, by
// contrast, is just another name for SIZE.
typedef struct POINTL { LONG x; LONG y; } POINTL, *PPOINTL;
typedef struct tagPOINTS { SHORT x; SHORT y; } POINTS, *PPOINTS;
typedef struct tagRECT { LONG left; LONG top; LONG right; LONG bottom; } RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;
typedef struct RECTL { LONG left; LONG top; LONG right; LONG bottom; } RECTL, *PRECTL;
typedef struct tagSIZE { LONG cx; LONG cy; } SIZE, *PSIZE, *LPSIZE;
typedef SIZE SIZEL;
typedef SIZE* PSIZEL;
// Padding or a widened field would shift data in stored records; this turns such a change into a
// build error.
static_assert(sizeof(POINT) == 8 && sizeof(POINTL) == 8 && sizeof(RECT) == 16 && sizeof(RECTL) == 16 &&
              sizeof(SIZE) == 8 && sizeof(POINTS) == 4);

#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xff))
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
// The mask drops the sign bits that widening a negative LONG brings in: HIWORD(-1) is 0xFFFF, and
// HIWORD(0x12345678) is 0x1234.
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
// The first argument is the low byte: MAKEWORD(0x34, 0x12) is 0x1234.
#define MAKEWORD(a, b) (static_cast<WORD>((static_cast<BYTE>(a)) | (static_cast<WORD>(static_cast<BYTE>(b)) << 8)))
// The high half becomes a DWORD before the shift, so a value of 0x8000 or more is not shifted into
// the sign bit of an int.
#define MAKELONG(a, b) (static_cast<LONG>((static_cast<WORD>(a)) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
// Passing through DWORD prevents sign extension: MAKELPARAM(0, 0x8000) is 0x80000000, not
// 0xFFFFFFFF80000000.
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
// Red sits in the low byte, so RGB(1, 2, 3) is 0x030201.
#define RGB(r, g, b) (static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                                             (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))

// Languages: a LANGID keeps the primary language in its low 10 bits and the
// sublanguage in the high 6.
#define MAKELANGID(p, s) (static_cast<WORD>((static_cast<WORD>(s) << 10) | static_cast<WORD>(p)))
// For US English, MAKELANGID(0x09, 0x01) is 0x0409; the mask gives back 0x09 and the shift in
// SUBLANGID gives 0x01.
#define PRIMARYLANGID(l) (static_cast<WORD>(l) & 0x3ff)
#define SUBLANGID(l) (static_cast<WORD>(l) >> 10)
#define LANG_NEUTRAL 0x00
#define LANG_CATALAN 0x03
#define LANG_ENGLISH 0x09
#define LANG_SPANISH 0x0a
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_ENGLISH_US 0x01
// Sublanguage numbers mean something only beside their primary language: 0x01 is also
// SUBLANG_DEFAULT and SUBLANG_ENGLISH_US.
#define SUBLANG_SPANISH 0x01
#define SUBLANG_SPANISH_MEXICAN 0x02

// Integer resource names and types.
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)
// Carries a 16-bit number in a pointer, so the result must never be dereferenced. Larger ids are
// cut: 0x10001 becomes 1. IS_INTRESOURCE recognises such values by their zero upper bits, and so
// also accepts a null pointer.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define RT_STRING_ID 6
#define RT_DIALOG_ID 5

// Error codes (GetLastError).
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_PRINT_CANCELLED 63L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_NO_DATA 232L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_CANCELLED 1223L
#define ERROR_UNKNOWN_PRINTER_DRIVER 1797L
#define ERROR_INVALID_PRINTER_NAME 1801L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_INVALID_FORM_NAME 1902L
#define ERROR_INVALID_FORM_SIZE 1903L
#define ERROR_INVALID_PRINTER_STATE 1906L
#define ERROR_NOT_FOUND 1168L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_DIRECTORY 267L
#define ERROR_INVALID_ADDRESS 487L
#define ERROR_FILE_INVALID 1006L
#define ERROR_MAPPED_ALIGNMENT 1132L

// Status codes of the run-time (Rtl*) calls.
typedef LONG NTSTATUS;
#define STATUS_SUCCESS (static_cast<NTSTATUS>(0x00000000L))
// The top bit is set, so the value is negative as an NTSTATUS and NT_SUCCESS reports false for it.
#define STATUS_BUFFER_OVERFLOW (static_cast<NTSTATUS>(0x80000005L))
#define STATUS_INVALID_PARAMETER (static_cast<NTSTATUS>(0xC000000DL))
#define STATUS_BUFFER_TOO_SMALL (static_cast<NTSTATUS>(0xC0000023L))
// Tests the sign rather than equality with STATUS_SUCCESS, so positive codes count as success too.
#define NT_SUCCESS(s) (static_cast<NTSTATUS>(s) >= 0)
