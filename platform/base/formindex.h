// The overlay forms service's index of its forms, <state root>/formsvc/
// forms.idx: one line a form, replaced whole by the service on every
// change, so a reader needs no lock:
//   id <TAB> kind <TAB> number <TAB> paper <TAB> orientation <TAB> dpi
//      <TAB> level <TAB> name <TAB> file
// Read here for the service and for the tools that list its forms.
#pragma once
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

#define KRT_FORM_KIND_FILE 'F'    // a form file of the service's folder; positive id
#define KRT_FORM_KIND_DEVICE 'D'  // a form kept in the printer; negative id

struct KrtFormEntry {
  LONG id = 0;
  char kind = KRT_FORM_KIND_FILE;
  DWORD number = 0;  // a printer form's macro number (0: known by name)
  WORD paper = 0;    // the paper id the form was made for (0: any)
  WORD orientation = 0;  // 1 portrait, 2 landscape (0: any)
  WORD dpi = 0;
  WORD level = 0;
  std::string name;
  std::string file;  // a form file's base name in the service's folder
};

// The service's folder (made when missing) and its index.
KRT_CPP_API std::string KrtFormIndexDir();
KRT_CPP_API std::string KrtFormIndexPath();

// The registered forms, in the index's order. false when the index is
// there but cannot be read (a link, a pipe, a folder, too large, or bytes
// of which no line is a form): stderr then names it once a process, and
// *forms is empty. A missing index holds no forms; a line that is not a
// form among forms is passed over.
KRT_CPP_API bool KrtLoadFormIndex(std::vector<KrtFormEntry>* forms);
