// krtprint's overlay forms: a new form made from a document's page
// (--set overlay=create-file), the forms the service holds (--forms), and
// what is said of a form the service cannot give.
#pragma once
#include <functional>
#include <string>

#include "platform/base/wintypes.h"
#include "settings/formsinfo.h"
#include "settings/nt40/qvforms40.h"

namespace krtprint {

// A form registered for this job's page, to be made by the job.
struct NewForm {
  long id = 0;        // the service's number; 0 while none is registered
  std::string name;   // named after the document
};

// Registers with the printer's forms service a new form file named after
// the document (its file name without folders and extension, at most as
// long as the service lists) for the job's page (info), over the model's
// function levels. True with *form set; false with why: the service cannot
// be loaded, a form of that name is there already (the message names its
// number and how to make it anew or print over it), or the service made
// none. The NT 4.0 road hands its own record.
bool RegisterNewForm(HANDLE printer, PQVFORMPINFO info, const WORD* levels, WORD levelCount,
                     const std::string& document, NewForm* form, std::string* error);
bool RegisterNewForm(HANDLE printer, PQVFORMPINFO40 info, const WORD* levels, WORD levelCount,
                     const std::string& document, NewForm* form, std::string* error);
// Says on stderr, after the job, the number and name of the form it made,
// or, when the job did not print (printed false) or left no form in the
// form's file, that the form is registered without its page and how to
// make it. Nothing when no form was registered.
void ReportNewForm(const NewForm& form, bool printed);

// Says on stderr why an overlay asked for is refused before the job, and,
// for a form the service does not hold, how forms are listed and made.
void ReportOverlayRefused(const std::string& fault);

// Lists on stdout the forms the service holds, one line a form: number,
// name, the paper (paperName names an id) and orientation it was made for,
// and its kind, tab-separated. The exit status: 0, also with none; 1 when
// the index cannot be read (said on stderr) or stdout fails.
int ListForms(const std::function<std::string(int)>& paperName);

}  // namespace krtprint
