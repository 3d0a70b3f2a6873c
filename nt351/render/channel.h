// Output channel of a device record: every byte for the printer is appended
// here and delivered at a flush to the book file (bookbinding passes), the
// form file (while a form is created into a file) or the spooler.
#pragma once
#include <cstdarg>

#include "nt351/render/pdev.h"

void QVWriteBYTEChnl(PQVPDEV351 pdev, const void* bytes, DWORD count);
void QVWriteCharChnl(PQVPDEV351 pdev, BYTE c);
void QVWriteStrChnl(PQVPDEV351 pdev, LPCSTR s);
// printf-like: %% %c %d %l %u<letter> %s %F (16.16) %T (thousandths) %w
// (double). Does nothing while the channel is dead (job id negative).
void QVPrintChnl(PQVPDEV351 pdev, LPCSTR templ, ...);
void QVVPrintChnl(PQVPDEV351 pdev, LPCSTR templ, va_list ap);
void QVFlushChnl(PQVPDEV351 pdev);

// One value each, taken from the argument list (which moves past it).
void QVIntToChnl(PQVPDEV351 pdev, va_list* ap);
void QVUIntToChnl(PQVPDEV351 pdev, va_list* ap);
void QVStrToChnl(PQVPDEV351 pdev, va_list* ap);
void QVFixedToChnl(PQVPDEV351 pdev, va_list* ap);
void QVDoubleToChnl(PQVPDEV351 pdev, va_list* ap);
void QV1000thLongToChnl(PQVPDEV351 pdev, va_list* ap);

// Frees the side buffer (when the record goes away).
void QVFreeChnl(PQVPDEV351 pdev);

// The spooler write the channel delivers through (replaceable by tests).
typedef BOOL (*QV_WRITEPRINTER)(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
extern QV_WRITEPRINTER g_pfnQVWritePrinter;
