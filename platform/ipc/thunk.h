// The flat-thunk stand-in: the 16-bit side's calls into a 32-bit DLL become
// plain calls through the DLL's target table.
//
// The 32-bit DLL exports a THUNKDATA32 block and connects it with
// ThunkConnect32 when it loads. The 16-bit side (a test, or a tool playing
// the 16-bit driver) connects with ThunkConnect16, giving its own block of
// the same thunk script (signature and checksum must match), and calls
// targets by index with ThunkCall16. Each call hands the target its
// argument in the table's width (a 2-byte argument is zero-extended from 16
// bits) and hands the 16-bit side the result in the table's width.
//
// 32-bit addresses that cross the thunk are view tokens: 32-bit values that
// stand for a native address of this process (ThunkViewToken), and that the
// 16-bit side turns back into an address to read and write through
// (ThunkViewAddress), the way a 16-bit program maps a linear address.
#pragma once
#include "platform/base/wintypes.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

typedef DWORD (*THUNKPROC)(DWORD argument);

typedef struct THUNKTARGET {
  THUNKPROC proc;
  BYTE argument_bytes;  // 2 or 4: bytes the 16-bit caller pushed (and that are removed on return)
  BYTE result_bytes;    // 2 or 4: width of the result the 16-bit caller receives
} THUNKTARGET;

typedef struct THUNKDATA32 {
  DWORD signature;      // the thunk script's signature
  DWORD checksum;       // the thunk script's checksum
  const THUNKTARGET* targets;
  DWORD target_count;
} THUNKDATA32;

typedef struct THUNKDATA16 {
  DWORD signature;
  DWORD checksum;
} THUNKDATA16;

// Called by the 32-bit DLL for every load notification. Attach registers the
// block under module32 (e.g. "bridge32.dll"); detach removes it. FALSE when
// the block is malformed or another block holds that module name.
KRT_API BOOL ThunkConnect32(const THUNKDATA32* data, LPCSTR name16, LPCSTR module16, LPCSTR module32,
                            HMODULE instance, DWORD reason);
// Bracket every target call (kept for the shape of the targets; nothing to do).
KRT_API void K32Thk1632Prolog(void);
KRT_API void K32Thk1632Epilog(void);
// The 16-bit side's connection: TRUE when module32 has connected a block
// whose signature and checksum equal data's.
KRT_API BOOL ThunkConnect16(LPCSTR module32, const THUNKDATA16* data);
// Calls target `index` of module32 with the argument; FALSE with
// ERROR_PROC_NOT_FOUND when there is no such connected target (the result is
// then 0).
KRT_API BOOL ThunkCall16(LPCSTR module32, WORD index, DWORD argument, DWORD* result);

// A 32-bit token for a native address (the same token for the same address
// until it is released); 0 when the table is full or address is NULL.
KRT_API DWORD ThunkViewToken(LPVOID address);
// The address a token stands for, or NULL.
KRT_API LPVOID ThunkViewAddress(DWORD token);
// Forgets the token; FALSE for an unknown one.
KRT_API BOOL ThunkViewRelease(DWORD token);
