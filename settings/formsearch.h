// What a form search of the forms service named, for both drivers' callers.
#pragma once
#include "platform/base/wintypes.h"

// A search's form number above QV_FORM_NUMBER_BY_NAME: the form is known by
// name, given in the file name buffer.
#define QV_FORM_NUMBER_BY_NAME 65534u

// Whether a search named a form: its result is nonzero and it gave a form
// number or a file name. The search wrappers answer 1 without the service,
// so a caller presets the number above QV_FORM_NUMBER_BY_NAME and the name
// empty and asks this before it prints a form.
BOOL QVFormSearchNamed(DWORD found, DWORD number, LPCSTR fileName);
