// Printer data and printer information as both settings DLLs read and
// write them.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/spooler/spooler.h"

// SetPrinterDataW of a value named by a literal; TRUE on ERROR_SUCCESS.
BOOL QVSetPrinterValue(HANDLE hPrinter, const char16_t* value, DWORD type, const void* data, DWORD size);
// PRINTER_INFO_2 in a fresh global block (size query first: the first call
// must fail with ERROR_INSUFFICIENT_BUFFER), or NULL. The caller frees it.
PRINTER_INFO_2W* QVReadPrinterInfo2(HANDLE hPrinter);
// Whether the user may change the printer's settings: writes printer data
// "QVPermission" (REG_DWORD 1) and reports whether that worked.
BOOL QVCheckPermission(HANDLE hPrinter);
