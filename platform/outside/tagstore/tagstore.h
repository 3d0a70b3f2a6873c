// tagstore: the outside store of named entries (watermark records are
// kind 1) that the settings DLLs load by name ("tagstore.DLL") from the
// printer-driver directory. The exports and their function-pointer types;
// callers find them with GetProcAddress by name.
//
// A store is opened on two paths: the shipped definitions
// ("<dir>\marklist.DAT") and the pattern of the numbered user files
// ("<dir>\uprset%d.STM", %d being the entry kind). Entry 0 holds the
// default settings; shipped entries (ids below QVTAG_FIRST_USER_ID) cannot be
// deleted. Ids are 16 bits; 0xFFFF means none.
#pragma once
#include "platform/base/wintypes.h"

#define QVTAG_NO_ID 0xFFFF
#define QVTAG_FIRST_USER_ID 100
#define QVTAG_NAME_SIZE 260
#define QVTAG_KIND_STAMP 1

// 1 and *phTag set, or 0.
typedef INT (*PFN_QVTAGOpenTag)(LPCSTR pszMarkList, LPCSTR pszUserSet, HANDLE* phTag);
typedef INT (*PFN_QVTAGCloseTag)(HANDLE hTag);
// Number of entries of the kind; with ids, their ids in store order.
typedef WORD (*PFN_QVTAGGetSubID)(HANDLE hTag, WORD* ids, WORD kind);
typedef WORD (*PFN_QVTAGGetIDFromName)(HANDLE hTag, LPCSTR name, WORD kind);
// Name into a QVTAG_NAME_SIZE buffer; 1 shipped entry, 0 user entry, -1 none.
typedef INT (*PFN_QVTAGGetSubName)(HANDLE hTag, WORD id, LPSTR name, WORD kind);
// 1 when the entry's record (exactly size bytes) was copied to buffer.
typedef WORD (*PFN_QVTAGGetSubstance)(HANDLE hTag, WORD id, LPVOID buffer, WORD size, WORD kind);
typedef WORD (*PFN_QVTAGSubChange)(HANDLE hTag, WORD id, LPCVOID record, WORD size, WORD kind);
typedef WORD (*PFN_QVTAGSubDelete)(HANDLE hTag, WORD id, WORD kind);
// The new entry's id, or QVTAG_NO_ID.
typedef WORD (*PFN_QVTAGSubInsert)(HANDLE hTag, LPCVOID record, LPCSTR name, WORD size, WORD kind);
// Puts every shipped definition missing from the store back; 1 or 0.
typedef WORD (*PFN_QVTAGMergeDat)(HANDLE hTag, WORD mode);
