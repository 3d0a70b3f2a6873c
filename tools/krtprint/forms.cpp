/*
 * Registers a new overlay form under a document's name, says on stderr what became of it, and
 * lists the forms in the service's index. Both RegisterNewForm overloads go through one template,
 * which looks for a form of that name in the index before it asks the service for a new one. The
 * NewForm it fills goes to ReportNewForm after the job, because the form's file can only be judged
 * then. Each lookup loads the index again, so nothing is kept between calls.
 */
#include "tools/krtprint/forms.h"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "platform/base/formindex.h"
#include "platform/base/quote.h"
#include "platform/outside/formsvc/formsvc.h"
#include "tools/common/toolcli.h"
#include "tools/krtprint/jobsettings.h"

namespace krtprint {

namespace {

constexpr WORD kCreateMode = 2;     // QVSetDevOverlay: a form to create
constexpr WORD kByRegisteredName = 0;  // selector: a registered form by name
constexpr WORD kCreateModeWord = 1;

// The document's file name without its folders and extension, cut to the
// longest name the service lists (at a character's start, as names are
// UTF-8).
std::string FormName(const std::string& document) {
  // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole name is taken.
  // "in/report.v2.txt" becomes "report.v2".
  std::string name = document.substr(document.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  // A dot in first place starts a hidden file's name, not an extension: ".notes" stays whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  // A document ending in a slash leaves nothing after it, so its full text serves as the name.
  if (name.empty()) name = document;
  // The limit is in bytes, one less than QV_FORM_LIST_NAME. If the first byte cut off is a
  // continuation byte (10xxxxxx), the end moves back to that character's lead byte and the whole
  // character is dropped.
  size_t end = name.size() < QV_FORM_LIST_NAME - 1 ? name.size() : QV_FORM_LIST_NAME - 1;
  while (end > 0 && end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// The form file of that name the service holds, or 0.
long FormNamed(const std::string& name) {
  std::vector<KrtFormEntry> forms;
  KrtLoadFormIndex(&forms);
  // Only forms of the file kind count, so a printer's own form of the same name does not stand in
  // the way.
  for (const KrtFormEntry& fm : forms)
    if (fm.kind == KRT_FORM_KIND_FILE && fm.name == name) return fm.id;
  return 0;
}

// One body serves both record types; the type of info picks the matching QVCallSetDevOverlay. The
// form is cleared first, so after a failure its id is 0 and ReportNewForm stays silent.
template <typename Info>
bool Register(HANDLE printer, Info info, const WORD* levels, WORD levelCount, const std::string& document,
              NewForm* form, std::string* error) {
  *form = NewForm{};
  if (!QVCallDriverFormService(printer)) {
    *error = kNoFormServiceText;
    return false;
  }
  const std::string name = FormName(document);
  // The name is compared after the cut, so two long document names with the same beginning clash
  // here, and the second is refused.
  if (const long there = FormNamed(name); there != 0) {
    const std::string n = std::to_string(there);
    *error = "a form named " + KrtQuoted(name) + " is there already, form " + n + ": print over it with --set overlay=print:" +
             n + ", or make it anew from this page with --set overlay=create-file:" + n;
    return false;
  }
  // A registered form by a name none has: the service makes it anew.
  LONG id = 0;
  // Success takes both a return of 1 and a positive id, as 0 means "none registered" in NewForm.
  if (info == nullptr || QVCallSetDevOverlay(printer, info, levelCount, levels, kCreateMode, kByRegisteredName,
                                             name.c_str(), 0, kCreateModeWord, "", "", &id) != 1 ||
      id <= 0) {
    *error = "the forms service made no new form";
    return false;
  }
  form->id = id;
  form->name = name;
  return true;
}

// 0 is any, 1 is portrait, and every other value reads as landscape.
const char* Orientation(WORD o) {
  if (o == 0) return "any orientation";
  return o == 1 ? "portrait" : "landscape";
}

}  // namespace

bool RegisterNewForm(HANDLE printer, PQVFORMPINFO info, const WORD* levels, WORD levelCount,
                     const std::string& document, NewForm* form, std::string* error) {
  return Register(printer, info, levels, levelCount, document, form, error);
}

bool RegisterNewForm(HANDLE printer, PQVFORMPINFO40 info, const WORD* levels, WORD levelCount,
                     const std::string& document, NewForm* form, std::string* error) {
  return Register(printer, info, levels, levelCount, document, form, error);
}

namespace {

// Whether the form's file holds a form: a job that printed may still have
// made none (the driver could not open the file the service named).
bool FormFileMade(long id) {
  std::vector<KrtFormEntry> forms;
  KrtLoadFormIndex(&forms);
  for (const KrtFormEntry& fm : forms) {
    if (fm.id != id || fm.kind != KRT_FORM_KIND_FILE) continue;
    // The index gives the file's name relative to its own folder.
    const std::string path = KrtFormIndexDir() + "/" + fm.file;
    struct stat st{};
    // lstat does not follow links, so a symbolic link is not taken for a form. The content check
    // runs last, on a regular file that is not empty.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
           FormFileFault(id, path.c_str()).empty();
  }
  return false;
}

}  // namespace

void ReportNewForm(const NewForm& form, bool printed) {
  if (form.id == 0) return;
  const std::string n = std::to_string(form.id);
  // The file is looked at only after a job that printed; a failed job and an unusable file get the
  // same advice.
  if (printed && FormFileMade(form.id))
    std::fprintf(stderr, "krtprint: made form %s %s from the document's first page (print over it with --set "
                 "overlay=print:%s)\n", n.c_str(), KrtQuoted(form.name).c_str(), n.c_str());
  else
    std::fprintf(stderr, "krtprint: form %s %s is registered, but its page was not made: make it with --set "
                 "overlay=create-file:%s\n", n.c_str(), KrtQuoted(form.name).c_str(), n.c_str());
}

void ReportOverlayRefused(const std::string& fault) {
  std::fprintf(stderr, "krtprint: overlay: %s\n", fault.c_str());
  // rfind with position 0 tests only the start of the text, so the hint follows just those
  // refusals that begin with kNoFormLead.
  if (fault.rfind(kNoFormLead, 0) == 0)
    std::fprintf(stderr, "krtprint: a form is made from a document's first page with --set overlay=create-file; "
                 "krtprint --forms lists the forms there are\n");
}

int ListForms(const std::function<std::string(int)>& paperName) {
  std::vector<KrtFormEntry> forms;
  if (!KrtLoadFormIndex(&forms)) return 1;
  for (const KrtFormEntry& fm : forms) {
    std::string kind = "file";
    if (fm.kind == KRT_FORM_KIND_DEVICE)
      kind = fm.number ? "printer, macro " + std::to_string(fm.number) : "printer";
    // The string paperName returns lives until the end of this full expression, so its c_str() is
    // still valid while printf reads it.
    std::printf("%ld\t%s\t%s\t%s\t%s\n", static_cast<long>(fm.id), fm.name.c_str(),
                fm.paper ? paperName(fm.paper).c_str() : "any paper", Orientation(fm.orientation), kind.c_str());
  }
  return krttools::FinishStdout("krtprint") ? 0 : 1;
}

}  // namespace krtprint
