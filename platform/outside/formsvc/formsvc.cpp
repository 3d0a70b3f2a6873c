// formsvc: the overlay-forms service the drivers load by name.
//
// It keeps a registry of forms in <state root>/formsvc/forms.idx, one line
// per form, rewritten whole (write, then rename) on every change:
//   id <TAB> kind <TAB> number <TAB> paper <TAB> orientation <TAB> dpi
//      <TAB> level <TAB> name <TAB> file
// Two kinds of form:
//   'F'  a form file kept in <state root>/formsvc/ (FORMnnnn.GVX, named by
//        the service, never by a caller), listed by QVGetFormList; its
//        handle (the id) is positive.
//   'D'  a form kept in the printer, known by name or by macro number
//        (QVSetDevOverlay selectors 1 and 2, or an unnamed form created
//        into the printer); its handle is negative.
// The dialogs run without a window: each acts on the arguments it is
// given, as if the user had accepted them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/paths.h"
#include "platform/base/wintypes.h"
#include "platform/outside/formsvc/formsvc.h"

namespace {

constexpr DWORD kByName = 0xFFFFFFFFu;  // QVSearchForm: the form is known by name
constexpr size_t kNameMax = 63;         // longest form name kept

struct Form {
  LONG id = 0;
  char kind = 'F';
  DWORD number = 0;    // 'D': printer macro number (0: by name)
  WORD paper = 0;      // the page the form was made for (0: any)
  WORD orientation = 0;
  WORD dpi = 0;
  WORD level = 0;
  std::string name;
  std::string file;    // 'F': base name in the service's folder
};

// The NT 4.0 drivers hand in their own 56-byte record: 32-bit fields, the
// papers at 4 and 28 with their names as handles of the handle table, the
// resolution at 44 followed by the words 2 and 2. In the 80-byte record the
// same bytes 46 to 49 are the printed paper's printable length and id,
// which are never 2 and 2, so those words tell the layouts apart.
constexpr size_t kRecord40 = 56;
bool IsRecord40(const void* info) {
  const BYTE* b = static_cast<const BYTE*>(info);
  return b[46] == 2 && b[47] == 0 && b[48] == 2 && b[49] == 0;
}
WORD Word(const BYTE* b, size_t at) { return static_cast<WORD>(b[at] | (b[at + 1] << 8)); }
QVFORMPAPER Paper40(const BYTE* b) {
  QVFORMPAPER p{};
  p.wWidth = Word(b, 0);
  p.wLength = Word(b, 2);
  p.wPrintWidth = Word(b, 4);
  p.wPrintLength = Word(b, 6);
  p.wPaperID = Word(b, 8);
  const DWORD name = static_cast<DWORD>(Word(b, 12)) | (static_cast<DWORD>(Word(b, 14)) << 16);
  p.pszName = name ? static_cast<LPSTR>(KrtHandleFind(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(name)), nullptr))
                   : nullptr;
  return p;
}
// The caller's record in the 80-byte layout: itself, or a copy of the NT
// 4.0 record's fields in *local; NULL stays NULL.
const QVFORMPINFO* Page(const QVFORMPINFO* info, QVFORMPINFO* local) {
  if (info == nullptr || !IsRecord40(info)) return info;
  const BYTE* b = reinterpret_cast<const BYTE*>(info);
  *local = QVFORMPINFO{};
  local->wOrientation = Word(b, 0);
  local->Paper = Paper40(b + 4);
  local->wPagesPerSheet = Word(b, 20);
  local->wZoom = Word(b, 24);
  local->PhysPaper = Paper40(b + 28);
  local->wResolution = Word(b, 44);
  local->wReserved1 = local->wReserved2 = 2;
  local->wFuncLevel = Word(b, 50);
  local->wModelID = Word(b, 52);
  local->wGraphics = Word(b, 54);
  return local;
}
static_assert(kRecord40 < sizeof(QVFORMPINFO));

std::string Dir() { return KrtStateDir("formsvc"); }
std::string IndexPath() { return Dir() + "/forms.idx"; }

// Names come from callers: kept to one line of printable text.
std::string CleanName(const char* s) {
  std::string out;
  for (; s && *s && out.size() < kNameMax; ++s) {
    unsigned char c = static_cast<unsigned char>(*s);
    out.push_back(c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c));
  }
  return out;
}

std::vector<Form> Load() {
  std::vector<Form> forms;
  FILE* f = std::fopen(IndexPath().c_str(), "r");
  if (!f) return forms;
  char line[1024];
  while (std::fgets(line, sizeof line, f)) {
    line[std::strcspn(line, "\r\n")] = 0;
    std::vector<std::string> fields;
    std::string cur;
    for (const char* p = line;; ++p) {
      if (*p == '\t' || *p == 0) {
        fields.push_back(cur);
        cur.clear();
        if (!*p) break;
      } else {
        cur.push_back(*p);
      }
    }
    if (fields.size() != 9 || fields[1].size() != 1) continue;  // not a line of ours
    Form fm;
    fm.id = static_cast<LONG>(std::strtol(fields[0].c_str(), nullptr, 10));
    fm.kind = fields[1][0];
    fm.number = static_cast<DWORD>(std::strtoul(fields[2].c_str(), nullptr, 10));
    fm.paper = static_cast<WORD>(std::strtoul(fields[3].c_str(), nullptr, 10));
    fm.orientation = static_cast<WORD>(std::strtoul(fields[4].c_str(), nullptr, 10));
    fm.dpi = static_cast<WORD>(std::strtoul(fields[5].c_str(), nullptr, 10));
    fm.level = static_cast<WORD>(std::strtoul(fields[6].c_str(), nullptr, 10));
    fm.name = fields[7];
    fm.file = fields[8];
    if (fm.id == 0 || (fm.kind != 'F' && fm.kind != 'D')) continue;
    if (fm.kind == 'F' && (fm.file.empty() || fm.file.find('/') != std::string::npos)) continue;
    forms.push_back(fm);
  }
  std::fclose(f);
  return forms;
}

bool Save(const std::vector<Form>& forms) {
  const std::string path = IndexPath();
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return false;
  for (const Form& fm : forms)
    std::fprintf(f, "%ld\t%c\t%lu\t%u\t%u\t%u\t%u\t%s\t%s\n", static_cast<long>(fm.id), fm.kind,
                 static_cast<unsigned long>(fm.number), fm.paper, fm.orientation, fm.dpi, fm.level, fm.name.c_str(),
                 fm.file.c_str());
  bool ok = std::fflush(f) == 0;
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

const Form* Find(const std::vector<Form>& forms, LONG id) {
  if (id == 0) return nullptr;
  for (const Form& fm : forms)
    if (fm.id == id) return &fm;
  return nullptr;
}

// The page the form is made for, taken from the caller's record.
void Describe(Form* fm, const QVFORMPINFO* info, WORD level) {
  if (!info) return;
  fm->paper = info->Paper.wPaperID;
  fm->orientation = info->wOrientation;
  fm->dpi = info->wResolution;
  fm->level = level ? level : info->wFuncLevel;
}

LONG NextId(const std::vector<Form>& forms, bool device) {
  LONG id = 0;
  for (const Form& fm : forms) {
    if (device && fm.id < id) id = fm.id;
    if (!device && fm.id > id) id = fm.id;
  }
  return device ? id - 1 : id + 1;
}

// A new form file entry; its file name is the service's own.
Form* AddFileForm(std::vector<Form>* forms, const std::string& name, const QVFORMPINFO* info, WORD level) {
  Form fm;
  fm.id = NextId(*forms, false);
  if (fm.id <= 0 || fm.id > 9999) return nullptr;
  char file[32];
  std::snprintf(file, sizeof file, "FORM%04ld.GVX", static_cast<long>(fm.id));
  fm.file = file;
  fm.name = name.empty() ? "Form " + std::to_string(fm.id) : name;
  Describe(&fm, info, level);
  forms->push_back(fm);
  return &forms->back();
}

// Copies a text into a caller's buffer of QV_FORM_PATH_SIZE bytes.
bool PutText(LPSTR out, const std::string& s) {
  if (!out) return true;
  if (s.size() >= MAX_PATH) return false;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

// What a handle names: a form file's full path, or a printer form's name.
std::string Target(const Form& fm) { return fm.kind == 'F' ? Dir() + "/" + fm.file : fm.name; }

}  // namespace

KRT_EXPORT DWORD QVSearchForm(PQVFORMPINFO info, WORD level, const WORD* levels, LONG handle, DWORD* number,
                              LPSTR fileName) {
  QVFORMPINFO local;
  const QVFORMPINFO* page = Page(info, &local);
  const std::vector<Form> forms = Load();
  const Form* fm = Find(forms, handle);
  if (!fm) return 0;
  if (!PutText(fileName, fm->kind == 'D' && fm->number ? std::string() : Target(*fm))) return 0;
  const DWORD macro = fm->kind == 'D' && fm->number ? fm->number : kByName;
  // The NT 4.0 record's caller keeps the macro number in a word.
  if (number && info && IsRecord40(info)) {
    const WORD w = macro > 0xFFFF ? 0xFFFF : static_cast<WORD>(macro);
    std::memcpy(number, &w, sizeof w);
  } else if (number) {
    *number = macro;
  }
  DWORD dpi = fm->dpi ? fm->dpi : page ? page->wResolution : 0;
  // Page selection 2: the form goes down before the page content.
  return (dpi << 16) | 2;
}

KRT_EXPORT INT QVGetOverlayForm(PQVFORMPINFO info, LPCSTR caller, LONG handle, LPSTR fileName) {
  const std::vector<Form> forms = Load();
  const Form* fm = Find(forms, handle);
  if (!fm || !fileName) return 0;
  return PutText(fileName, Target(*fm)) ? 1 : 0;
}

// Without a window the report goes to the service's log.
KRT_EXPORT INT QVErrorForm(LONG handle, LPCSTR fileName) {
  FILE* f = std::fopen((Dir() + "/errors.log").c_str(), "a");
  if (!f) return 0;
  std::fprintf(f, "%ld\t%s\n", static_cast<long>(handle), CleanName(fileName).c_str());
  std::fclose(f);
  return 1;
}

KRT_EXPORT INT QVGetFormListNum(void) {
  INT n = 0;
  for (const Form& fm : Load())
    if (fm.kind == 'F') ++n;
  return n;
}

KRT_EXPORT INT QVGetFormList(HWND owner, INT first, INT last, INT reserved, DWORD* filled, LONG* ids,
                             LPSTR names) {
  if (!ids || !names || first < 0 || last < first) return 0;
  INT index = 0;
  DWORD k = 0;
  for (const Form& fm : Load()) {
    if (fm.kind != 'F') continue;
    if (index >= first && index <= last) {
      ids[k] = fm.id;
      char* slot = names + k * QV_FORM_LIST_NAME;
      std::memset(slot, 0, QV_FORM_LIST_NAME);
      std::memcpy(slot, fm.name.c_str(), fm.name.size() < QV_FORM_LIST_NAME ? fm.name.size() : QV_FORM_LIST_NAME - 1);
      ++k;
    }
    ++index;
  }
  if (filled) *filled = k;
  return 1;
}

KRT_EXPORT INT QVFormDetailsDlg(HWND owner, PQVFORMPINFO info, WORD formService, INT reserved, LPCSTR config,
                                LPCSTR port, LONG* handle) {
  if (!handle) return 0;
  const std::vector<Form> forms = Load();
  return Find(forms, *handle) ? 1 : 0;
}

// Registers a new form file for the page described and hands back its
// handle; the driver writes the form into it (file kind 0).
KRT_EXPORT INT QVCreateFormDlg(HWND owner, PQVFORMPINFO info, INT reserved, LPCSTR config, LONG* handle,
                               WORD* fileKind, WORD* level) {
  QVFORMPINFO local;
  const QVFORMPINFO* page = Page(info, &local);
  if (!handle) return 0;
  std::vector<Form> forms = Load();
  const Form* fm = AddFileForm(&forms, std::string(), page, level ? *level : 0);
  if (!fm) return 0;
  const LONG id = fm->id;
  const WORD lv = fm->level;
  if (!Save(forms)) return 0;
  *handle = id;
  if (fileKind) *fileKind = 0;
  if (level) *level = lv;
  return 1;
}

KRT_EXPORT INT QVEntryFormEditDlg(HWND owner, PQVFORMPINFO info, INT reserved, LPCSTR config, LONG* handle) {
  return handle ? 1 : 0;
}

// Printing needs a form made for the same paper and orientation (a form
// made for no particular page fits any); creating needs a form to write.
KRT_EXPORT INT QVSetFormConfirm(HWND owner, PQVFORMPINFO info, INT reserved, LPCSTR config, LONG handle,
                                WORD kind) {
  QVFORMPINFO local;
  const QVFORMPINFO* page = Page(info, &local);
  if (!page) return 0;
  const std::vector<Form> forms = Load();
  const Form* fm = Find(forms, handle);
  if (!fm) return 0;
  if (kind == 2 || kind == 3) return 1;
  if (kind != 1) return 0;
  if (fm->kind == 'D' || fm->paper == 0) return 1;
  return fm->paper == page->Paper.wPaperID && fm->orientation == page->wOrientation ? 1 : 0;
}

KRT_EXPORT INT QVDriverFormService(void) { return 1; }

KRT_EXPORT INT QVSetDevOverlay(PQVFORMPINFO info, WORD levelCount, const WORD* levels, WORD mode, WORD selector,
                               LPCSTR name, WORD number, WORD modeWord, LPCSTR text1, LPCSTR text2, LONG* handle) {
  QVFORMPINFO local;
  const QVFORMPINFO* page = Page(info, &local);
  if (!handle || (mode != 1 && mode != 2)) return 0;
  std::vector<Form> forms = Load();
  const std::string nm = CleanName(name);
  LONG id = 0;
  if (selector == 0 && !nm.empty()) {
    // A registered form by name; creating under a new name registers it.
    for (const Form& fm : forms)
      if (fm.kind == 'F' && fm.name == nm) id = fm.id;
    if (!id && mode == 2) {
      const Form* fm = AddFileForm(&forms, nm, page, 0);
      if (!fm) return 0;
      id = fm->id;
    }
  } else if (selector == 1 || selector == 2 || (selector == 0 && mode == 2)) {
    // A form kept in the printer: by name, by macro number, or (creating)
    // under no name at all.
    if (selector == 1 && nm.empty()) return 0;
    if (selector == 2 && (number < 1 || number > 512)) return 0;
    const DWORD num = selector == 2 ? number : 0;
    const std::string key = selector == 2 ? std::string() : nm;
    for (const Form& fm : forms)
      if (fm.kind == 'D' && fm.number == num && fm.name == key) id = fm.id;
    if (!id) {
      Form fm;
      fm.id = NextId(forms, true);
      fm.kind = 'D';
      fm.number = num;
      fm.name = key;
      Describe(&fm, page, 0);
      forms.push_back(fm);
      id = fm.id;
    }
  }
  if (!id || !Save(forms)) return 0;
  *handle = id;
  return 1;
}
