// The services the NT 4.0 settings code runs on. The same code runs in the
// kernel-mode graphics DLL (engine pool memory, the engine's resource
// lookup in the module it loaded, EngGetPrinter...) and in the user-mode
// settings DLL (global memory, FindResource in its own module,
// GetPrinterW...): it calls everything through one services record, and
// each DLL selects its table once before its first call.
#pragma once
#include "settings/nt40/qvmodel40.h"
#include "platform/base/wintypes.h"

typedef struct QV40SERVICES {
  const char* name;  // "kernel" or "user"
  // Zero-filled memory, and the size of a block it gave.
  PVOID (*alloc)(ULONG cb);
  void (*free)(PVOID p);
  ULONG (*blockSize)(PVOID p);
  // The bytes of resource (type, id) of the module, read-only, and their
  // count; NULL when missing.
  const void* (*findResource)(HANDLE module, INT id, INT type, ULONG* size);
  BOOL (*getPrinter)(HANDLE hPrinter, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed);
  DWORD (*getPrinterData)(HANDLE hPrinter, LPWSTR name, LPDWORD type, LPBYTE buf, DWORD cb, LPDWORD needed);
  BOOL (*enumForms)(HANDLE hPrinter, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned);
  // ANSI code-page conversions counted in bytes; the bytes written, what
  // does not fit is cut.
  ULONG (*toAnsi)(LPSTR out, ULONG cbOut, LPCWSTR in, ULONG cbIn);
  ULONG (*toWide)(LPWSTR out, ULONG cbOut, LPCSTR in, ULONG cbIn);
  // Whether the localised (Spanish) texts are wanted: for the user
  // interface, and for the language of paper names.
  BOOL (*langIsSupport)(void);
  BOOL (*langIsSupportString)(void);
} QV40SERVICES;

// The kernel table (over the engine services) and the user table (over the
// Win32 services).
extern const QV40SERVICES QV40KernelServices;
extern const QV40SERVICES QV40UserServices;
// Selects the table every call uses from now on (default: the user table).
void QV40UseServices(const QV40SERVICES* services);
const QV40SERVICES* QV40Svc(void);

// The engine's OEM code page (the first result of EngGetCurrentCodePage);
// 0xFFFF on a double-byte system.
USHORT GETACP(void);

// --- memory and code pages over the services -----------------------------------------
PVOID QV40Alloc(ULONG cb);
void QV40Free(PVOID p);
ULONG QV40Size(PVOID p);
// New ANSI / wide copies (caller frees with QV40Free); NULL on failure.
LPSTR QVUnicodeToMultibyte40(LPCWSTR s);
LPWSTR QVMultibyteToUnicode40(LPCSTR s);
// A new ANSI string of the first count characters (2 count + 1 bytes), its
// length through *length; NULL when nothing converts.
LPSTR QVUnicodeToMultibyteN(LPCWSTR wide, INT count, INT* length);

// --- resources --------------------------------------------------------------------------
// A copy of resource (type, id) of the module (length taken modulo 65536),
// or NULL when missing, empty or memory is short; the caller frees it.
PVOID QVGetResource(HANDLE module, INT id, INT type);
// Model id of the first model table (ids 1, 2) whose name equals the ANSI
// name; 0 when none does; -1 when a table cannot be loaded.
INT QVGetPrinterID(HANDLE module, LPCSTR modelName);
// The model table of that id, or NULL (callers free with QV40Free).
PQVMODELINFO40 QVGetModelInfo40(HANDLE module, INT modelId);
// n words of the model's word area from index, or NULL when they do not lie
// inside the table.
const WORD* QV40ModelWords(const QVMODELINFO40* model, INT index, INT n);
// The model's list of count entries of `each` words from index; NULL when
// it has none or they do not lie inside the table.
const WORD* QV40ModelList(const QVMODELINFO40* model, INT index, INT count, INT each);
// Source entry k of the standard (optional FALSE) or optional list.
const QVSOURCE40* QV40ModelSource(const QVMODELINFO40* model, BOOL optional, INT k);
// TRUE when a paper in 0.1 mm exceeds the model's largest paper.
BOOL QVIsOverSizePaper(LONG width, LONG length, const QVMODELINFO40* model);
// Model size limits in 0.1 mm (rounded), for the form base and validation.
void QV40SizeLimits(const QVMODELINFO40* model, LONG* minW, LONG* minL, LONG* maxW, LONG* maxL);
// The same in the unit of the devmode's user size (customUnit:
// QV40_CUSTOM_MM or QV40_CUSTOM_INCH): (dots x 254 or 100 + dpi / 2) / dpi.
void QV40UnitSizeLimits(const QVMODELINFO40* model, DWORD unit, LONG* minW, LONG* minL, LONG* maxW, LONG* maxL);

// --- paper table ---------------------------------------------------------------------------
PQVPAPERTABLE40 QVGetPaperTable40(HANDLE module);
const QVPAPERENTRY40* QV40PaperEntry(const QVPAPERTABLE40* table, INT id);
BOOL QVGetPaperMMSize(INT id, const QVPAPERTABLE40* table, WORD* width, WORD* length);
BOOL QVGetPaperSelectCommand(INT id, const QVPAPERTABLE40* table, LPSTR buffer, INT* length, INT kind);
INT QVGetPaperNameString(HANDLE module, INT id, const QVPAPERTABLE40* table, LPWSTR buffer, INT size, BOOL english);
BOOL QVGetPaperImageSize(INT id, const QVPAPERTABLE40* table, DWORD* width, DWORD* length, INT dpi);

// --- strings -------------------------------------------------------------------------------
// String 10000 + id (english) or 20000 + id; at most size - 1 characters,
// always terminated; the characters copied (0 when missing).
INT QVLoadString(HANDLE module, INT id, LPWSTR buffer, INT size, BOOL english);
INT QVLoadComString(HANDLE module, INT id, LPWSTR buffer, INT size);

// --- form base -----------------------------------------------------------------------------
PQVFORMBASE40 QVGetFormBase(HANDLE module, HANDLE hPrinter, const QVMODELINFO40* model);
BOOL QVIsUsableForm(const void* form /* FORM_INFO_1W */, const QVMODELINFO40* model);
INT QVFillForm(const void* form /* FORM_INFO_1W */, PQVFORMENTRY40 entry, const QVMODELINFO40* model, WORD formId,
               const QVPAPERTABLE40* paperTable);
const QVFORMENTRY40* QV40FindForm(const QVFORMBASE40* base, INT id);
// The entries the base holds: its count, never more than its block holds.
WORD QV40FormCount(const QVFORMBASE40* base);
WORD QVGetFormId(const QVFORMBASE40* base, LPCWSTR name);
WORD QVGetPrnFormId(INT id, const QVFORMBASE40* base);
BOOL QVGetFormMMSize(INT id, const QVFORMBASE40* base, WORD* width, WORD* length);
BOOL QVGetFormImageArea(INT id, const QVFORMBASE40* base, DWORD* rect);
BOOL QVGetFormName(INT id, const QVFORMBASE40* base, LPWSTR name);
void QVGetZoomRatio(const QVFORMBASE40* base, INT zoomId, INT paperId, LONG* ratios);
// The percentage the driver prints a paper at fitted to the zoom paper
// (fit to page): the smaller of the ratios of the two papers' widths and
// lengths within their 5 mm margins. FALSE, *percent untouched, when a
// paper is not in the base or leaves nothing within its margins.
BOOL QVFitZoomPercent(const QVFORMBASE40* base, INT zoomId, INT paperId, LONG* percent);

// --- substitution table, units -----------------------------------------------------------
// count 128-byte entries (QVTTSENTRY); resource 515 id 1026 for id 1 or
// 1026, else id 1027 (not shipped: NULL).
PVOID QVGetDefaultSubstTable(HANDLE module, HANDLE hPrinter, INT id, DWORD* count);
LONG Convertmminch(LONG value, BOOL toInch);
void QVOrderXcg(LONG* a, LONG* b);
