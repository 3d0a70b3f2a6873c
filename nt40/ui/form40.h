// setup40 and the forms service: the five exports through which the
// service asks this driver about its models (the same names as setup351's,
// over the NT 4.0 model set), and the service's confirmation of a form
// (the overlay-file helpers are the settings core's).
#pragma once
#include "nt40/ui/setup40.h"
#include "settings/nt40/qvforms40.h"

#define QV40_FORM_SPEC_WORDS 10     // kind 0: the summary's words
#define QV40_FORM_SPEC_POINTERS 11  // kind 1: the targets
#define QV40_FORM_MODEL_NAME 32     // kind 1 target 9: the model name's bytes
#define QV40_FIT_NONE 65535u

// Kind 0: the numbers of model ids and command levels (u16 each); kind 1:
// the tables. TRUE.
KRT_EXPORT BOOL QVFormDrvSupportCapabilities(LPVOID reserved, INT kind, WORD* models, WORD* levels);
// Kind 0: the 20-byte summary into out; kind 1: out is an array of eleven
// pointers to the service's memory, the paper lists entries of
// QVFORMPAPER40 whose name slot names the service's buffer by a buffer
// handle. FALSE when the model table or a paper cannot be read.
KRT_EXPORT BOOL QVFormPrinterSpec(LPVOID reserved, INT kind, INT modelId, LPVOID out);
// a and b: four signed words each (width, length, second width, second
// length). Layout 0: the fit ratios of the second pairs, y high, x low,
// each 50 to 200; other layouts: the n-up ratio of a; 65535 for a missing
// record.
KRT_EXPORT DWORD QVFormFitMagnification(const SHORT* a, const SHORT* b, INT layout);
// Language 1 "setup40e.HLP", else "setup40.HLP", in ANSI.
KRT_EXPORT BOOL QVFormHelpFile(LPVOID reserved, INT language, LPSTR out);
// Service 0: the model's form-service word or 0; service 1: text (at least
// QV_FORM_COMMAND_BUFFER bytes, the face ending inside them; "@" for the
// vertical variant) becomes the font's selection command; its length, 0
// when none or when it does not fit.
KRT_EXPORT SHORT QVFormService(INT service, LPCSTR modelName, LPSTR text);

// 1 when the service lets the devmode's overlay form be used on its page
// (handed this driver's configuration path); 0 otherwise.
INT QVFormConfirm(HANDLE module, HWND hwnd, HANDLE hPrinter, const QVDEVMODE40* pdm, const QVMODELINFO40* model);
