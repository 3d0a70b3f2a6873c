// rendr351's sink of the output channel: the book file during a
// bookbinding pass, the form file while a form is created into a file, and
// otherwise the spooler (holding the bytes while a form's output is not
// ready).
#pragma once
#include "nt351/render/core/channel.h"
#include "nt351/render/pdev.h"

// The spooler write the channel delivers through (replaceable by tests).
typedef BOOL (*QV_WRITEPRINTER)(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
extern QV_WRITEPRINTER g_pfnQVWritePrinter;

// Gives the record's channel its buffer and this sink.
void QVAttachChnl(PQVPDEV351 pdev);
