// One call into a companion DLL of the printer driver (the forms service
// for both generations): the DLL is loaded with the caller's loader
// (QVLoadDLL, QVLoadDLL40), the export fetched by name and called, and the
// DLL freed again; nothing survives the call. A missing DLL or export gives
// the caller's "missing" value.
#pragma once
#include "platform/base/module.h"
#include "platform/base/wintypes.h"
#include "settings/qvcommon.h"

typedef HMODULE (*QVDLLLOADER)(HANDLE hPrinter, LPCWSTR fileName);

template <typename Fn, typename R, typename... A>
R QVCallDLLExport(QVDLLLOADER load, HANDLE hPrinter, LPCWSTR dllName, LPCSTR exportName, R missing, A... args) {
  HMODULE dll = load(hPrinter, dllName);
  if (reinterpret_cast<UINT_PTR>(dll) < 33) return missing;
  R result = missing;
  if (FARPROC proc = GetProcAddress(dll, exportName)) result = reinterpret_cast<Fn>(proc)(args...);
  QVFreeDLL(dll);
  return result;
}
